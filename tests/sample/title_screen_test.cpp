// test-labels: gl
// The sample game's title screen as the game runs it: sample/logic/title.sdt builds the element
// "screen" of ui/title.sui, and the files are the ones the build makes from sample/ui and sample/ani
// with our writers (SAMPLE_UI_DIR). Checked in a 960 x 640 view: each widget's colours at its place,
// ink in the title and answer boxes, nothing right of the screen's part; a tap on the text box gives it
// the focus and typed text, the held send button shows its pressed frame, its release plays
// "sound/0.mp3" and sends the typed text as chat, the answer fills the answer label; the star turns
// while nothing else on the screen changes, and the click ring shows where a touch ends and goes.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bindings/sui.h"
#include "core/singleton.h"
#include "core/task.h"
#include "platform/engine/audio_engine.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/ime_dispatcher.h"
#include "platform/engine/shader_cache.h"
#include "platform/engine/texture_cache.h"
#include "platform/engine/touch_dispatcher.h"
#include "sui/sanimation.h"
#include "sui/smanager.h"
#include "sui/stextbox.h"
#include "sui/sui_frame.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/script_text.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"
#include "tests/support/manual_tick.h"
#include "tests/support/sui_fixture.h"

namespace {

constexpr int width = 960, height = 640;

struct box {
    int x, y, w, h;
    bool holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
// Places of the description (screen pixels, y from the top).
constexpr box panel{20, 20, 540, 600}, title_box{40, 40, 500, 70}, star_box{240, 130, 100, 100},
    input_box{60, 270, 440, 50}, answer_box{40, 470, 500, 50};

using rgb = std::array<int, 3>;
constexpr rgb panel_colour{32, 48, 80}, edge_colour{144, 192, 255}, input_colour{16, 24, 40},
    button_up{79, 157, 231}, button_down{35, 93, 163};

class title_screen_test : public test_support::sui_fixture, protected test_support::script_host {
protected:
    // One GL context and one running scene for every test, as in the game: the animation cache keeps
    // the star's textures from one test to the next.
    static inline test_support::gl_context* context = nullptr;
    static inline test_support::gl_scene* scene = nullptr;
    test_support::gl_context& ctx = *context;
    test_support::manual_tick tick{10000};
    sui::smanager& ui = sui::smanager::get_instance();
    engine::audio_engine& audio = engine::audio_engine::get_instance();

    // Made on first use and kept until the process ends (a repeated run finds them in place).
    static void SetUpTestSuite() {
        if (context) return;
        context = new test_support::gl_context(width, height);
        scene = new test_support::gl_scene;
        if (context->ok()) scene->start(width, height);
    }
    void SetUp() override {
        sui_fixture::SetUp();
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene->root()->add_child(&ui);
        ui.set_position(0, 0);
        ui.set_default_ui_path("ui/");
        sui::click_ani::install();
        // The packaged assets: the built UI files and the button's sound.
        std::filesystem::copy(SAMPLE_UI_DIR, assets_, std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(assets_ + "sound");
        std::filesystem::copy_file(std::string(CLIB_SOURCE_DIR) + "/sample/sound/0.mp3",
                                   assets_ + "sound/0.mp3");
        audio.clear_calls();
        open({&swrap::luaopen_sui});
        // What the game has before title.sdt: a session and a gnet that records what is sent.
        ASSERT_EQ(run("sent = {} net = { session = {} } "
                      "gnet = { send = function(s, id, text) sent[#sent + 1] = id .. ':' .. text return true "
                      "end }"),
                  "");
        const std::vector<char> file =
            test_support::read_file(std::string(CLIB_SOURCE_DIR) + "/sample/logic/title.sdt");
        const std::string script(file.begin(), file.end());
        ASSERT_FALSE(script.empty());
        ASSERT_EQ(run(script), "");
        ASSERT_EQ(run("title.build()"), "");
        frames(3);
        // The pictures are decoded on the task worker: wait until the star and the button are drawn.
        ASSERT_TRUE(
            settle([&] { return ink(star_box, panel_colour) > 1000 && colour_at(195, 375, button_up); }));
    }
    void TearDown() override {
        run("title = nil");
        collect();
        ui.set_curr_focus(nullptr);
        ui.clear();
        ui.set_click_animation(nullptr);
        ui.set_default_ui_path("");
        ui.remove_from_parent();
        close();
        sui_fixture::TearDown();
    }

    void frames(int n, unsigned ms = 16) {
        for (int i = 0; i < n; ++i) {
            tick.advance(ms);
            // As the application's frame: the background tasks' results, then the UI's steps.
            clib::singleton<clib::taskmanager>::get_instance().onupdate(0);
            sui::update_ui_frame(unsigned(tick.get()), ms);
            scene->frame();
        }
    }
    // Frames at a standing UI clock until done() holds: pictures are decoded by the task worker, which
    // takes real time. False after five seconds.
    bool settle(const std::function<bool()>& done) {
        for (int i = 0; i < 5000; ++i) {
            frames(1, 0);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void touch(bool begin, float x, float y) {
        engine::touch_set set{engine::touch{1, {x, y}, {x, y}}};
        begin ? ui.touches_began(&set) : ui.touches_ended(&set);
    }
    void tap(float x, float y) {
        touch(true, x, y);
        frames(1);
        touch(false, x, y);
        frames(1);
    }
    std::string value(const std::string& expr) { return script_text::value(engine->get_vm(), expr); }

    static bool near(const std::array<std::uint8_t, 4>& p, const rgb& c) {
        for (int i = 0; i < 3; ++i)
            if (p[i] - c[i] > 3 || c[i] - p[i] > 3) return false;
        return true;
    }
    ::testing::AssertionResult colour_at(int x, int y, const rgb& c) {
        auto p = ctx.pixel(x, y);
        if (near(p, c)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "(" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
               << ", want " << c[0] << "," << c[1] << "," << c[2];
    }
    // Pixels of the box that differ from the colour behind them (ink).
    int ink(const box& b, const rgb& behind) {
        int n = 0;
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x) n += !near(ctx.pixel(x, y), behind);
        return n;
    }
    // The smallest box around every pixel that differs between two read-backs; w 0 when none does.
    static box changed(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::size_t i = (std::size_t(y) * width + x) * 4;
                if (a[i] == b[i] && a[i + 1] == b[i + 1] && a[i + 2] == b[i + 2]) continue;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        return x1 < 0 ? box{0, 0, 0, 0} : box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    static bool inside(const box& inner, const box& outer) {
        return inner.w > 0 && outer.holds(inner.x, inner.y) &&
               outer.holds(inner.x + inner.w - 1, inner.y + inner.h - 1);
    }
    int effects_of(const char* path) {
        int n = 0;
        for (const engine::audio_call& c : audio.get_calls())
            n += c.op == std::string("play_effect") && c.path == std::string(path);
        return n;
    }
};

TEST_F(title_screen_test, every_widget_shows_at_its_place_and_the_right_part_stays_empty) {
    EXPECT_EQ(value("title.input and title.input:get_type()"), "10");
    EXPECT_EQ(value("title.send and title.send:get_frame_count()"), "2");
    EXPECT_EQ(value("title.star:get_res_count()"), "1");
    EXPECT_EQ(value("title.answer:get_text_utf8()"), "...");

    EXPECT_TRUE(colour_at(19, 300, edge_colour));
    EXPECT_TRUE(colour_at(561, 300, edge_colour));
    for (auto [x, y] : {std::pair{30, 30}, {100, 600}, {530, 250}, {60, 400}})
        EXPECT_TRUE(colour_at(x, y, panel_colour));
    EXPECT_TRUE(colour_at(59, 280, {96, 128, 176}));
    EXPECT_TRUE(colour_at(280, 300, input_colour));
    EXPECT_TRUE(colour_at(195, 375, button_up));
    EXPECT_TRUE(colour_at(195, 415, {50, 122, 208}));
    // The rounded corner of the button shows the panel.
    EXPECT_TRUE(colour_at(180, 360, panel_colour));
    EXPECT_GT(ink(title_box, panel_colour), 500);
    EXPECT_GT(ink(answer_box, panel_colour), 20);
    EXPECT_GT(ink(star_box, panel_colour), 1000);
    EXPECT_EQ(ink(input_box, input_colour), 0);
    // Right of the screen's part nothing is drawn.
    EXPECT_EQ(ctx.pixel(700, 300)[3], 0);
    EXPECT_EQ(ctx.pixel(590, 30)[3], 0);
}

TEST_F(title_screen_test, typed_text_is_sent_as_chat_on_release_with_the_click_sound) {
    // An empty text box sends nothing, but the button still clicks.
    tap(280, 395);
    EXPECT_EQ(value("#sent"), "0");
    EXPECT_EQ(effects_of("sound/0.mp3"), 1);

    tap(280, 295);
    auto* input = dynamic_cast<sui::stextbox*>(ui.get_curr_focus());
    ASSERT_NE(input, nullptr) << "the tapped text box has no focus";
    engine::ime_dispatcher::shared_dispatcher().dispatch_insert_text("\xE5\xAF\xBB\xE9\xBE\x99 hello 42", 15);
    frames(2);
    EXPECT_GT(ink(input_box, input_colour), 300);

    touch(true, 280, 395);
    frames(2);
    EXPECT_EQ(value("title.send:get_cur_frame()"), "1");
    // Held: the pressed picture, grown about the button's centre.
    EXPECT_TRUE(colour_at(195, 375, button_down));
    EXPECT_TRUE(colour_at(175, 365, {70, 122, 184}));
    touch(false, 280, 395);
    frames(2);
    // The end of the touch takes the focus from the text box.
    EXPECT_EQ(ui.get_curr_focus(), nullptr);
    EXPECT_EQ(value("title.send:get_cur_frame()"), "0");
    EXPECT_TRUE(colour_at(195, 375, button_up));
    EXPECT_EQ(value("sent[1]"), "1200:\xE5\xAF\xBB\xE9\xBE\x99 hello 42");
    EXPECT_EQ(effects_of("sound/0.mp3"), 2);

    // The server's answer fills the answer label.
    const int before = ink(answer_box, panel_colour);
    ASSERT_EQ(run("title.show_answer('\xE5\xAF\xBB\xE9\xBE\x99 hello 42 and more from the server')"), "");
    frames(1);
    EXPECT_EQ(value("title.answer:get_text_utf8()"),
              "\xE5\xAF\xBB\xE9\xBE\x99 hello 42 and more from the server");
    EXPECT_GT(ink(answer_box, panel_colour), before);
}

TEST_F(title_screen_test, only_the_star_changes_and_the_click_ring_comes_and_goes) {
    std::vector<std::uint8_t> first = ctx.read_pixels();
    // A third of a second later: a different frame of the star, nothing else changed.
    frames(20);
    box star = changed(first, ctx.read_pixels());
    EXPECT_TRUE(inside(star, star_box)) << star.x << "," << star.y << " " << star.w << "x" << star.h;

    // A touch that ends on the bare panel shows the ring at that point, once; then it is gone and
    // again only the star differs.
    const box ring_box{418, 528, 64, 64};
    tap(450, 560);
    EXPECT_TRUE(settle([&] { return ink(ring_box, panel_colour) > 50; }));
    frames(30);
    EXPECT_EQ(ink(ring_box, panel_colour), 0);
    box left = changed(first, ctx.read_pixels());
    EXPECT_TRUE(left.w == 0 || inside(left, star_box))
        << left.x << "," << left.y << " " << left.w << "x" << left.h;
}

TEST_F(title_screen_test, a_gl_context_lost_while_stopped_comes_back_with_the_restart_reload) {
    ASSERT_TRUE(colour_at(195, 375, button_up));
    // A new context, rebuilt as the renderer's init does: GL state, shaders, the engine's textures.
    ASSERT_TRUE(ctx.recreate());
    engine::draw_primitives::init();
    engine::gl_state::invalidate();
    ASSERT_TRUE(engine::shader_cache::get_instance().reload_default_shaders());
    engine::texture_cache::get_instance().reload_all_textures();
    frames(2);
    // The UI's own pictures and glyphs are gone until the game remakes them.
    EXPECT_FALSE(colour_at(195, 375, button_up));
    EXPECT_LT(ink(star_box, panel_colour), 100);
    // What the sample game's restart handler runs.
    ASSERT_EQ(run("smanager.reload_all_textures()"), "");
    frames(2);
    EXPECT_TRUE(colour_at(195, 375, button_up));
    EXPECT_TRUE(colour_at(195, 415, {50, 122, 208}));
    EXPECT_GT(ink(title_box, panel_colour), 500);
    EXPECT_GT(ink(star_box, panel_colour), 1000);
}

}  // namespace
