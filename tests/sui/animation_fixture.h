// Fixtures of the animation tests: ".sad" files made by our writer from solid-colour pictures, a file
// root with a GL context and a running director, the test clock, the animation cache reset around each
// test, the hit-mask parses awaited on the real task worker, and a texture factory double that keeps the
// cache's requests until a test completes them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <lua.hpp>
#include <string>
#include <vector>

#include "core/script_engine.h"
#include "core/singleton.h"
#include "core/task.h"
#include "sui/animated_resource.h"
#include "sui/texture_factory.h"
#include "tests/sui/texture_fixture.h"
#include "tests/support/manual_tick.h"
#include "tools/sad_pictures.h"
#include "tools/sad_writer.h"

namespace anim_test {

using sad_writer::bytes;

using sad_writer::solid_png;

inline std::vector<char> chars(const bytes& b) {
    return std::vector<char>(b.begin(), b.end());
}

// One solid picture of w x h shown whole at (x, y) in every frame of state 0, frames of interval ms,
// anchor (ax, ay).
inline sad_writer::animation solid_animation(std::array<std::uint8_t, 3> rgb, int w, int h, int frames = 1,
                                             std::uint16_t interval = 100, std::int16_t x = 0,
                                             std::int16_t y = 0, std::uint16_t ax = 0, std::uint16_t ay = 0,
                                             std::int32_t z = 0) {
    sad_writer::animation a;
    a.anchor_x = ax;
    a.anchor_y = ay;
    a.images = {sad_writer::picture(0, solid_png(rgb[0], rgb[1], rgb[2], w, h))};
    a.regions = {{0, 0, 0, std::uint16_t(w), std::uint16_t(h)}};
    sad_writer::state s;
    s.id = 0;
    s.interval = interval;
    for (int f = 0; f < frames; ++f) s.frames.push_back({{0, x, y, z, 255}});
    a.states = {s};
    return a;
}

// Keeps the cache's texture requests; complete() hands each its slots (null textures) on demand.
class factory_double {
public:
    factory_double() {
        sui::animated_resource_manager::get_instance().set_texture_submit(
            [this](sui::tf_task* t) { tasks.push_back(t); });
    }
    ~factory_double() {
        for (sui::tf_task* t : tasks) delete t;
        sui::animated_resource_manager::get_instance().set_texture_submit(
            [](sui::tf_task* t) { sui::texture_factory::get_instance().add_task(t); });
    }
    factory_double(const factory_double&) = delete;
    factory_double& operator=(const factory_double&) = delete;

    // Completes the oldest request: its textures made at once (a null slot per image without real ones).
    bool complete(bool real = false) {
        if (tasks.empty()) return false;
        sui::tf_task* t = tasks.front();
        tasks.erase(tasks.begin());
        clib::vector<engine::texture2d*> slots;
        if (real) sui::texture_factory::get_instance().parse_texture(t->images, slots);
        slots.resize(t->images.size(), nullptr);
        t->complete(t->id, slots);
        delete t;
        return true;
    }
    std::vector<sui::tf_task*> tasks;
};

// What the Lua expression gives as a string ("" for nil), on the engine's state.
inline std::string lua_text(clib::script_engine* engine, const char* expr) {
    lua_State* L = engine->get_vm();
    luaL_loadstring(L, expr);
    lua_pcall(L, 0, 1, 0);
    std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_pop(L, 1);
    return s;
}

class anim_files : public texture_test::gl_files {
protected:
    test_support::manual_tick tick{1000};

    void SetUp() override {
        gl_files::SetUp();
        reset_cache();
    }
    void TearDown() override {
        drain();
        reset_cache();
        pump_factory();
        drain();
        gl_files::TearDown();
    }
    static void reset_cache() {
        auto& m = sui::animated_resource_manager::get_instance();
        m.clear();
        m.set_lazy_release(true);
        m.set_default_keep_time(10000);
    }
    // Runs the GL thread's side of the task manager until cond holds (or twenty seconds pass).
    static bool wait(const std::function<bool()>& cond) {
        for (int i = 0; i < 20000; ++i) {
            clib::singleton<clib::taskmanager>::get_instance().onupdate(0);
            if (cond()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Every hit-mask parse delivered and every parse task completed (a parse of a disposed entry may
    // still run and read the file roots the next test replaces).
    static bool drain() {
        return wait([] {
            return sui::animated_resource_manager::get_instance().parse_table_size() == 0 &&
                   sui::animated_resource_manager::get_instance().parse_tasks() == 0;
        });
    }
    // The real texture factory until it has nothing left.
    static bool pump_factory() {
        return wait([] {
            sui::texture_factory::get_instance().update();
            return !sui::texture_factory::get_instance().is_busy() &&
                   sui::texture_factory::get_instance().finished_count() == 0;
        });
    }
    void put(const char* name, const sad_writer::animation& a) {
        put_copy(name, chars(sad_writer::write(a)));
    }
};

}  // namespace anim_test
