// A fixture for UI library downloads through the real updater: a GL context with the default shaders,
// the game's script engine, a net manager pumped on the test's thread, the sample update server on
// loopback, and the downloader installed on the updater as start-up installs it. start() opens the
// engine with the given openers; TearDown() stops the updater and the server and gives every
// process-wide setting back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "bindings/gupdate.h"
#include "core/singleton.h"
#include "core/task.h"
#include "net/supdate/update_manager.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/shader_cache.h"
#include "sui/sdown.h"
#include "sui/smanager.h"
#include "sui/sui_down.h"
#include "sui/sui_script.h"
#include "tests/bindings/service_script.h"
#include "tests/net/net_fixture.h"
#include "tests/sui/script_text.h"
#include "tests/support/gl_context.h"
#include "tests/support/sui_fixture.h"
#include "tools/update_server.h"

namespace test_support {

class update_download_fixture : public sui_fixture, protected script_host {
protected:
    gl_context ctx{16, 16};
    update_tool::update_server server;
    clib::net_manager* manager = nullptr;

    void start(std::initializer_list<opener> openers) {
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        engine::gl_state::invalidate();
        ASSERT_TRUE(engine::shader_cache::get_instance().reload_default_shaders());
        open(openers);
        manager = new clib::net_manager();
        ASSERT_TRUE(manager->init(1, 1));
        ASSERT_TRUE(manager->start_run());
        ASSERT_TRUE(server.listen(manager));
        sui::sui_down_manager::get_instance().install();
        um().init();
        gupdate_set_net_manager(manager);
    }
    void TearDown() override {
        collect();
        sui::smanager::get_instance().clear();
        sui::sdown_manager::get_instance().clear();
        um().remove_all();
        um().stop();
        supdate::net_handler::instance().disconnect();
        server.stop();
        if (manager) {
            pump([] { return clib::singleton<clib::taskmanager>::get_instance().get_task_count() == 0; });
            manager->dispose();
            manager->del_ref();
            manager = nullptr;
        }
        gupdate_set_net_manager(nullptr);
        supdate::set_ui_downloader(nullptr);
        sui::set_push_sbase(nullptr);
        sui::sdown_manager::get_instance().set_down(nullptr);
        sui::smanager::get_instance().set_default_ui_path("");
        close();
        sui_fixture::TearDown();
    }
    static supdate::update_manager& um() { return supdate::update_manager::instance(); }

    // Pumps the net manager and the task manager until done() or the time-out; done()'s last answer.
    bool pump(const std::function<bool()>& done) {
        return nettest::pump(
            [this] {
                manager->update(0);
                clib::singleton<clib::taskmanager>::get_instance().onupdate(0);
            },
            done);
    }
    std::string value(const std::string& expr) { return script_text::value(engine->get_vm(), expr); }
};

}  // namespace test_support
