// test-labels: gl
// The GL texture reload: at once and in time slices over the image loader's textures and a test
// provider's textures, the progress and completion reported to recording Lua functions, budgets that are
// zero or negative, textures destroyed while pending, and textures that are not the loader's (from
// memory, from the engine's own cache) left alone, also after the GL context was re-created.
#include "sui/reload_texture_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/engine/texture_cache.h"
#include "sui/bitmap_util.h"
#include "sui/stexture_manager.h"
#include "sui/sui_release_manager.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/texture_fixture.h"
#include "tests/support/manual_tick.h"

namespace {

using sui::reload_texture_manager;

// The create hook is a plain function without arguments, so it reaches the fixture's clock through
// this pointer. It is set only between SetUp and TearDown, and both one_ms and the provider's
// render dereference it.
test_support::manual_tick* g_tick = nullptr;
void one_ms() {
    g_tick->advance(1);
}

// Textures by key that record what the reload does to them; each render costs one millisecond.
class test_provider : public sui::texture_provider {
public:
    // The defaults describe a live atlas, so merely naming a new key in the map creates one that
    // is held and has its GL texture.
    struct entry {
        bool gl = true;
        bool held = true;
        int renders = 0;
    };
    // The map is ordered, so keys are listed from low to high and the reload gets them in a
    // repeatable order.
    std::map<texture_key, entry> textures;
    std::vector<texture_key> rendered;

    // A key that is no longer held is left out here, so it does not enter the total of a reload
    // that starts afterwards.
    void list_textures(clib::vector<texture_key>& out) override {
        for (auto& t : textures)
            if (t.second.held) out.push_back(t.first);
    }
    void drop_gl_data(texture_key key) override { textures[key].gl = false; }
    bool has_gl_texture(texture_key key) override { return textures[key].gl; }
    // The count comes first because indexing an unknown key would insert an entry whose held flag
    // is true, and a texture that never existed would then pass as held.
    bool still_held(texture_key key) override { return textures.count(key) && textures[key].held; }
    void render(texture_key key) override {
        textures[key].gl = true;
        textures[key].renders++;
        rendered.push_back(key);
        // Moving the clock is what uses up a slice's budget; without it a slice of 22 ms would
        // never run out on atlases.
        g_tick->advance(1);
    }
};

class reload_gl : public texture_test::gl_files, protected test_support::script_host {
protected:
    test_support::manual_tick tick{1000};
    reload_texture_manager& reload = reload_texture_manager::get_instance();
    test_provider provider;
    std::vector<sui::bitmap_info> made;

    // The clock pointer must be set before any hook or render can run. The Lua functions append to
    // one list, so the order of progress and completion can be compared as text; "ui.done" sits in
    // a table to cover dotted names.
    void SetUp() override {
        gl_files::SetUp();
        g_tick = &tick;
        open({});
        ASSERT_EQ(run("calls = {} "
                      "function prog(p) calls[#calls + 1] = string.format('p%.3f', p) end "
                      "ui = { done = function(x) calls[#calls + 1] = 'c' .. x end }"),
                  "");
        put_copy("ui/q.png", texture_test::png_bytes(1));
        // The manager is a singleton that outlives the fixture, so the provider has to be removed
        // again in TearDown before it is destroyed.
        reload.add_provider(&provider);
    }
    void TearDown() override {
        reload.remove_provider(&provider);
        for (sui::bitmap_info& i : made) sui::bitmap_util::dispose_tex(i);
        // The hook is global as well. Left in place, it would dereference the null clock pointer
        // when a later test creates a texture.
        sui::bitmap_util::set_create_hook(nullptr);
        close();
        g_tick = nullptr;
        gl_files::TearDown();
    }

    // n textures of the image loader (one reference each, kept in made).
    std::vector<engine::texture2d*> loader_textures(int n) {
        // The returned pointers are borrowed; the references belong to the entries in made, which
        // TearDown disposes of.
        std::vector<engine::texture2d*> out;
        for (int i = 0; i < n; ++i) {
            sui::bitmap_info info;
            EXPECT_TRUE(sui::bitmap_util::load_by_file("ui/q.png", info));
            EXPECT_TRUE(sui::bitmap_util::create_texture(info, nullptr, true));
            out.push_back(info.texture);
            made.push_back(info);
        }
        // Installed after the loop, so that making the textures here needs no hook and the time
        // counted in a slice comes from the reload remaking them.
        sui::bitmap_util::set_create_hook(&one_ms);
        return out;
    }
    void atlases(int n) {
        for (int i = 0; i < n; ++i) provider.textures[100 + i];
    }
    std::string calls() {
        lua_State* L = engine->get_vm();
        std::string out;
        lua_getglobal(L, "calls");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            // The list ends at the first nil. The break leaves that nil on the stack above the
            // table, which is why two values are popped after the loop.
            if (lua_isnil(L, -1)) break;
            out += std::string(lua_tostring(L, -1)) + " ";
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
        return out;
    }
    static int gl_count(const std::vector<engine::texture2d*>& ts) {
        int n = 0;
        for (auto* t : ts) n += t->has_gl_texture();
        return n;
    }
};

TEST_F(reload_gl, all_at_once_reports_progress_then_completion_before_returning) {
    std::vector<engine::texture2d*> ts = loader_textures(3);
    atlases(2);
    // A budget of -1 does all the work inside this call, with no update needed. Progress is
    // reported once, at 1.000, rather than per texture.
    reload.smooth_reload_all_textures(-1, "prog", "ui.done");
    EXPECT_EQ(calls(), "p1.000 c1 ");
    EXPECT_EQ(gl_count(ts), 3);
    for (auto* t : ts) EXPECT_TRUE(shows_quadrants(t, 1));
    EXPECT_EQ(provider.rendered.size(), 2u);
    EXPECT_EQ(reload.get_total(), 0);
}

TEST_F(reload_gl, slices_of_22_ms_make_textures_first_and_atlases_with_what_is_left) {
    std::vector<engine::texture2d*> ts = loader_textures(30);
    atlases(3);
    // At 1 ms each, the first slice makes 22 of 33 items, hence 0.667. The second makes the other
    // 8 textures and, with 14 ms left, all 3 atlases.
    reload.smooth_reload_all_textures(22, "prog", "ui.done");
    EXPECT_EQ(reload.get_total(), 33);
    EXPECT_EQ(gl_count(ts), 0) << "dropped at the start";
    EXPECT_FALSE(provider.textures[100].gl);
    reload.update(0);
    EXPECT_EQ(gl_count(ts), 22);
    EXPECT_TRUE(provider.rendered.empty()) << "the textures used the whole slice";
    reload.update(0);
    EXPECT_EQ(gl_count(ts), 30);
    EXPECT_EQ(provider.rendered.size(), 3u);
    EXPECT_EQ(calls(), "p0.667 p1.000 c1 ");
    reload.update(0);
    EXPECT_EQ(calls(), "p0.667 p1.000 c1 ") << "idle after the end";
    EXPECT_TRUE(shows_quadrants(ts[29], 1));
}

TEST_F(reload_gl, budgets_of_zero_and_below_finish) {
    struct row {
        int budget;
        int updates;  // to the completion
    };
    // 0: one texture a slice (the slice that makes the last one also makes an atlas), then one atlas a
    // slice; -5: no limit, one slice.
    for (row r : {row{0, 3}, row{-5, 1}}) {
        SCOPED_TRACE(r.budget);
        ASSERT_EQ(run("calls = {}"), "");
        // The previous round's textures must go before new ones are made, or the loader would
        // still own them and the next reload would count them too.
        for (sui::bitmap_info& i : made) sui::bitmap_util::dispose_tex(i);
        made.clear();
        provider.textures.clear();
        std::vector<engine::texture2d*> ts = loader_textures(2);
        atlases(2);
        reload.smooth_reload_all_textures(r.budget, "", "ui.done");
        int updates = 0;
        // The limit of 20 turns a reload that never finishes into a failed count instead of an
        // endless loop.
        while (reload.get_total() > 0 && updates < 20) {
            reload.update(0);
            ++updates;
        }
        EXPECT_EQ(updates, r.updates);
        EXPECT_EQ(calls(), "c1 ") << "only the completion is named";
        EXPECT_EQ(gl_count(ts), 2);
        // The expression comes to 2 for both budgets, the number of atlases: each is rendered
        // exactly once however the work is sliced.
        EXPECT_EQ(provider.rendered.size(),
                  std::size_t(2 * (r.budget == 0 ? 1 : 2)) / (r.budget == 0 ? 1 : 2) * 1);
        provider.rendered.clear();
    }
}

TEST_F(reload_gl, an_empty_reload_reports_nothing) {
    // With nothing to do the completion is not called either, so a caller cannot wait for it in
    // that case.
    reload.smooth_reload_all_textures(22, "prog", "ui.done");
    EXPECT_EQ(reload.get_total(), 0);
    reload.update(0);
    EXPECT_EQ(calls(), "");
}

TEST_F(reload_gl, destroyed_or_released_textures_are_skipped) {
    std::vector<engine::texture2d*> ts = loader_textures(3);
    atlases(2);
    reload.smooth_reload_all_textures(0, "prog", "ui.done");
    // The middle texture and one atlas go away while pending; a new texture (without a record) may take
    // the freed texture's place in memory and must not be taken for it.
    sui::bitmap_util::dispose_tex(made[1]);
    // Erased so that TearDown does not dispose of the same texture again.
    made.erase(made.begin() + 1);
    provider.textures[101].held = false;
    const std::uint8_t green[4] = {0, 250, 0, 255};
    auto* fresh = new engine::texture2d;
    ASSERT_TRUE(fresh->init_with_data(green, engine::pixel_format_rgba8888, 1, 1));
    int updates = 0;
    // Skipped items count as done. Of 5 items the first slice makes one (0.200); the second passes
    // the destroyed texture, makes the last one and an atlas (0.800); the third only passes the
    // released atlas (1.000).
    while (reload.get_total() > 0 && updates < 20) {
        reload.update(0);
        ++updates;
    }
    EXPECT_EQ(updates, 3) << "the slice that makes the last texture also makes an atlas";
    EXPECT_TRUE(ts[0]->has_gl_texture() && ts[2]->has_gl_texture());
    EXPECT_EQ(provider.textures[101].renders, 0);
    EXPECT_EQ(calls(), "p0.200 p0.800 p1.000 c1 ");
    // Remaking it from the old texture's record would load the picture file in place of this
    // single green pixel.
    EXPECT_EQ(fresh->get_pixels_wide(), 1) << "the new texture is not remade as the old one";
    EXPECT_EQ(shown(fresh)[0], (texture_test::rgba{0, 250, 0, 255}));
    fresh->del_ref();
}

TEST_F(reload_gl, textures_that_are_not_the_loaders_stay_untouched_also_after_a_context_loss) {
    std::vector<engine::texture2d*> ts = loader_textures(1);
    std::vector<char> png = texture_test::png_bytes(2);
    // Lazy loading is switched off so that the texture from memory already has its GL texture when
    // the reload starts. The manager is shared, so the setting is put back at the end.
    sui::stexture_manager::get_instance().set_lazy(false);
    sui::stexture* memory = sui::stexture_manager::get_instance().load_texture(
        png.data(), unsigned(png.size()), sui::stexture_type_png);
    ASSERT_NE(memory, nullptr);
    std::string path = root_ + "cache.png";
    test_support::write_file(path, png);
    engine::texture2d* cached = engine::texture_cache::get_instance().add_image(path.c_str());
    ASSERT_NE(cached, nullptr);

    reload.smooth_reload_all_textures(22, nullptr, nullptr);
    // Only the loader's texture is counted, which shows that the other two are not even listed.
    EXPECT_EQ(reload.get_total(), 1);
    EXPECT_TRUE(memory->get_prototype()->has_gl_texture());
    EXPECT_TRUE(cached->has_gl_texture());
    reload.update(0);
    EXPECT_EQ(reload.get_total(), 0);

    // The device loses the context; the renderer rebuilds the engine's cache, then the restart reloads.
    ASSERT_TRUE(ctx.recreate());
    rebuild_gl_state();
    engine::director::get_instance().set_gl_default_values();
    // The engine's cache is rebuilt before the reload, so the check on the cached texture
    // afterwards shows that the reload did not drop it again.
    ASSERT_TRUE(engine::texture_cache::get_instance().reload_all_textures());
    reload.reload_all_textures();
    EXPECT_TRUE(shows_quadrants(cached, 2)) << "the engine's rebuilt texture is kept";
    EXPECT_TRUE(shows_quadrants(ts[0], 1));
    EXPECT_FALSE(memory->get_prototype()->has_gl_texture()) << "bytes from memory cannot come back";
    memory->del_ref();
    sui::sui_release_manager::get_instance().clear();
    // The cached texture was only borrowed from the engine's cache, so it is let go by emptying
    // the cache and not by a del_ref here.
    engine::texture_cache::get_instance().remove_all_textures();
    sui::stexture_manager::get_instance().set_lazy(true);
}

TEST_F(reload_gl, the_progress_function_may_fail) {
    ASSERT_EQ(run("function bad(p) error('boom') end function no(p) return false end"), "");
    // A function that raises an error or returns nothing gives true, like a normal report. False
    // comes from an explicit false and from a name that cannot be found.
    EXPECT_TRUE(sui::script_process_reload_texture("bad", 0.5f));
    EXPECT_FALSE(sui::script_process_reload_texture("no", 0.5f));
    EXPECT_TRUE(sui::script_process_reload_texture("prog", 0.5f));
    EXPECT_FALSE(sui::script_process_reload_texture("missing.fn", 0.5f));
}

}  // namespace
