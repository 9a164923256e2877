// The UI's events on a real script engine: the tables they pass, their exact failure lines, the script
// stack, the touch rules of the script-touch-only element, the button sound and the global begin hook.
#include "sui/sui_script.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/android/android_log.h"
#include "platform/engine/audio_engine.h"
#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/script_text.h"
#include "tests/sui/test_widgets.h"
#include "tests/support/file_root.h"

namespace {

using test_widgets::box;

// Runs the UI's event helpers against a live script engine. The script function record keeps its
// first argument in last and counts its calls, so a test raises an event and then checks last with
// a script expression. The first three tests call the helpers directly with the touches batch; the
// others mostly go through the manager, which must visit the shown widgets before it is given a
// touch. The manager and the audio engine are shared by the whole process, so what a test sets
// there has to be undone before its widgets and its script engine go away.
class ui_events : public test_support::file_root, protected test_support::script_host {
protected:
    sui::smanager& m = sui::smanager::get_instance();
    // Both widgets are held by the reference they are created with, which TearDown gives back.
    box* w = nullptr;
    box* other = nullptr;
    // The values are the touch's id, its current x and y, then its previous x and y. The first
    // touch therefore reaches the script as vid 3, cur_x 1.5, cur_y 2, pre_x 0.5 and pre_y 1.
    sui::touch_list touches{{3, 1.5f, 2, 0.5f, 1}, {7, 10, 20, 9, 19}};

    void SetUp() override {
        file_root::SetUp();
        open({});
        // notfn is a number, so its name resolves to something that cannot be called. Level 0 in
        // error() keeps Lua from putting a position in front of the message, which lets the
        // failure test expect exactly "bad". ui.on is the same function as record, reached through
        // a dotted name.
        ASSERT_EQ(run("notfn = 1\n"
                      "function raising() error('bad', 0) end\n"
                      "calls = 0\n"
                      "function record(e, more) calls = calls + 1; last = e; extra = more; return true end\n"
                      "function one() return 1 end\n"
                      "ui = {on = record}\n"),
                  "");
        w = new box();
        other = new box();
        // The engine keeps its list of calls from one test to the next, and the sound checks need
        // an empty one.
        engine::audio_engine::get_instance().clear_calls();
    }
    void TearDown() override {
        // The manager outlives the test. Its touches, widgets and hooks are dropped first, while
        // the widgets still exist and the script engine is still open for a cancel script.
        sui::touch_list none;
        m.send_canel(none);
        m.clear();
        m.set_event_script("", "", "", "");
        w->del_ref();
        other->del_ref();
        close();
        file_root::TearDown();
    }
    std::string id(const sui::sbase* b) const { return std::to_string(b->get_pid()); }
    std::vector<std::string> texts(const platform::scoped_log_capture& log) const {
        return script_text::log_texts(log);
    }
    // text() hands back a string, so the count is turned into one in the script and parsed here.
    int calls() { return std::stoi(text("return tostring(calls)")); }
    std::string text(const std::string& expr) { return script_text::result(engine->get_vm(), expr); }
};

TEST_F(ui_events, each_event_passes_its_table) {
    // The check is a Lua condition, built while the two widgets exist so that their ids can be
    // written into it as numbers. An absent widget is expected as id 0, not as nil.
    struct row {
        const char* what;
        std::function<bool()> raise;
        std::string check;
    } rows[] = {
        {"touch", [&] { return sui::script_touch_begin(touches, w, "ui.on"); },
         "last.type == 'begin' and last.id == " + id(w) +
             " and #last == 2 and last[1].cur_x == 1.5 and last[1].cur_y == 2 and last[1].pre_x == 0.5"
             " and last[1].pre_y == 1 and last[1].vid == 3 and last[2].vid == 7 and last[2].pre_y == 19"},
        {"touch without a widget", [&] { return sui::script_touch_move(touches, nullptr, "record"); },
         "last.type == 'move' and last.id == 0"},
        {"cancel", [&] { return sui::script_touch_canel(touches, w, "record"); }, "last.type == 'canel'"},
        {"play end", [&] { return sui::script_play_end(w, "record"); },
         "last.type == 'play_end' and last.id == " + id(w)},
        {"frame change", [&] { return sui::script_frame_change(4, w, "record"); },
         "last.frame == 4 and last.id == " + id(w) + " and last.type == nil"},
        {"drag start", [&] { return sui::script_drag_start(w, other, "record"); },
         "last.type == 'drag_start' and last.id == " + id(w) + " and last.did == " + id(other)},
        {"drag cancel", [&] { return sui::script_drag_canel(w, nullptr, "record"); },
         "last.type == 'drag_canel' and last.did == 0"},
        {"drag out", [&] { return sui::script_drag_out(nullptr, other, "record"); },
         "last.type == 'drag_out' and last.id == 0"},
        {"drag end", [&] { return sui::script_drag_end(w, other, "record"); }, "last.type == 'drag_end'"},
        {"drag enter, plain global", [&] { return sui::script_drag_enter(other, touches, w, "record"); },
         "last.type == 'drag_enter' and last.id == " + id(w) + " and last.did == " + id(other) +
             " and last[2].cur_y == 20"},
        {"execute", [&] { return sui::script_execute(w, "record"); },
         "last == " + id(w) + " and extra == nil"},
        {"move effect end", [&] { return sui::script_move_effect_end(w, "record"); },
         "last.type == 'move_effect_end' and last.id == " + id(w)},
    };
    lua_State* L = engine->get_vm();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Without this reset a helper that called nothing could pass on the table left by the
        // previous row.
        ASSERT_EQ(run("last = nil"), "");
        int top = lua_gettop(L);
        EXPECT_TRUE(r.raise());
        // The helper has to take its function, argument and result off the stack again, whatever
        // the event.
        EXPECT_EQ(lua_gettop(L), top);
        // A false condition makes assert raise, and run() then returns the error text; an empty
        // string means the condition held.
        EXPECT_EQ(run("assert(" + r.check + ")"), "");
    }
    // Lua itself counts 1 as true in a condition, so this tells a test for the boolean true from a
    // test for any truthy value.
    EXPECT_FALSE(sui::script_touch_end(touches, w, "one")) << "a number 1 is not a handled event";
}

TEST_F(ui_events, failures_write_each_events_own_endings) {
    // The last three fields are what an event adds after the common text of its three log lines,
    // compared to the character. For a touch, the line about notfn ends in a space, the line
    // naming the failed function ends plainly, and the line with the error is "[DAT ERROR]:bad"
    // plus a line break.
    struct row {
        const char* what;
        std::function<bool(const char*)> raise;
        const char *not_function, *call_failed, *error_text;
    } rows[] = {
        {"touch", [&](const char* fn) { return sui::script_touch_begin(touches, w, fn); }, " ", "", "\n"},
        {"play end", [&](const char* fn) { return sui::script_play_end(w, fn); }, " ", "", ""},
        {"frame change", [&](const char* fn) { return sui::script_frame_change(1, w, fn); }, "", "", ""},
        {"drag start", [&](const char* fn) { return sui::script_drag_start(w, other, fn); }, " ", " ", ""},
        {"drag end", [&](const char* fn) { return sui::script_drag_end(w, other, fn); }, " ", " ", ""},
        {"drag cancel", [&](const char* fn) { return sui::script_drag_canel(w, other, fn); }, " ", "", ""},
        {"drag enter", [&](const char* fn) { return sui::script_drag_enter(other, touches, w, fn); }, " ", "",
         ""},
        {"drag out", [&](const char* fn) { return sui::script_drag_out(w, other, fn); }, " ", "", ""},
        {"execute", [&](const char* fn) { return sui::script_execute(w, fn); }, "", "", ""},
        {"move effect end", [&](const char* fn) { return sui::script_move_effect_end(w, fn); }, "", "", ""},
    };
    lua_State* L = engine->get_vm();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        int top = lua_gettop(L);
        {
            // Each failure has its own block and its own capture, so the list compared holds the
            // lines of that one call.
            platform::scoped_log_capture log;
            EXPECT_FALSE(r.raise("notfn"));
            EXPECT_EQ(texts(log),
                      (std::vector<std::string>{std::string("[DAT ERROR]:notfn function is not exits") +
                                                r.not_function}));
        }
        {
            platform::scoped_log_capture log;
            // A raising script gives two lines in a fixed order, first the function's name and
            // then Lua's own message, and the event counts as not handled.
            EXPECT_FALSE(r.raise("raising"));
            EXPECT_EQ(texts(log),
                      (std::vector<std::string>{
                          std::string("[DAT ERROR]:CALL DAT M FUNCTION raising error") + r.call_failed,
                          std::string("[DAT ERROR]:bad") + r.error_text}));
        }
        {
            platform::scoped_log_capture log;
            // ui exists but ui.none does not, so the lookup fails before there is anything to
            // call. This line is the same for all rows and takes none of the endings.
            EXPECT_FALSE(r.raise("ui.none.f"));
            EXPECT_EQ(texts(log), (std::vector<std::string>{"LUA FEILD, NOT FIND FUNCTION: ui.none.f"}));
        }
        // One check covers the three failures above: the error value and whatever the dotted
        // lookup pushed must be gone as well.
        EXPECT_EQ(lua_gettop(L), top);
    }
}

TEST_F(ui_events, the_script_touch_only_element_bars_other_widgets) {
    touches.router = &m.get_touch_router();  // the batch stands for one the manager dispatches
    m.set_script_touch_only(other);
    EXPECT_FALSE(sui::script_touch_begin(touches, w, "record"));
    EXPECT_FALSE(sui::script_touch_move(touches, nullptr, "record"));
    EXPECT_EQ(calls(), 0) << "begin and move are dropped";
    EXPECT_TRUE(sui::script_touch_begin(touches, other, "record")) << "the element itself is served";
    EXPECT_TRUE(sui::script_touch_canel(touches, w, "record")) << "cancel always calls";
    // The two calls are the begin on the element itself and the cancel on w; the two barred events
    // added none.
    EXPECT_EQ(calls(), 2);

    // An end on a barred button cancels the touch on it: its cancel script, no sound, no end script.
    put_asset("sound/0.mp3", {1, 2, 3});
    // The sound file is in place and the widget is a button, so the silence checked below comes
    // from the bar and not from a missing file.
    auto* button = new box(nullptr, sui::sui_type_button);
    button->set_script_canel("record");
    // The end script named here would raise if it ran. The cancel script runs in its place, and
    // the result is still false.
    EXPECT_FALSE(sui::script_touch_end(touches, button, "raising"));
    EXPECT_EQ(text("return last.type"), "canel");
    EXPECT_TRUE(engine::audio_engine::get_instance().get_calls().empty());
    button->del_ref();
    // The bar belongs to the manager and would otherwise outlast this test.
    m.clear_all_script_touch_only();
}

// The element that holds the touches, which lets them go when its own end has been handled.
struct closing_box : box {
    // The end script runs while this box still holds the touches. The result is kept across the
    // clear, so the caller learns what the script answered.
    bool on_touch_end(sui::touch_list& t) override {
        bool handled = box::on_touch_end(t);
        sui::smanager::get_instance().clear_all_script_touch_only();
        return handled;
    }
};

TEST_F(ui_events, the_bar_is_the_dispatching_routers_answer_when_a_script_would_run) {
    sui::touch_list at{{1, 5, 5, 5, 5}};
    w->place(0, 0, 10, 10)->set_touch_event(true);
    w->set_script_begin("record");
    w->show();
    // The visit comes after place and show and before the first touch; the other tests that send
    // touches through the manager keep the same order.
    m.visit(0, 0, 1, 1, 1, false);
    m.set_script_touch_only(other);

    // Through the manager the widget's script is kept from the batch; the widget called with a batch
    // no router dispatches is not.
    EXPECT_FALSE(m.on_touch_begin(at));
    // The point (5, 5) lies inside w's 10 by 10 area, so it is the bar that keeps the script from
    // running and w from becoming the target.
    EXPECT_EQ(calls(), 0);
    EXPECT_EQ(m.get_touch_target(), nullptr);
    // A new batch is used because the other one has already been through the manager, and this one
    // must carry no router.
    sui::touch_list loose{{1, 5, 5, 5, 5}};
    EXPECT_TRUE(w->on_touch_begin(loose));
    EXPECT_EQ(calls(), 1);

    // The element's end script runs and the element lets the touches go; the end hook that follows in
    // the same batch is then served, not cancelled: the answer is asked when the hook would run.
    auto* dialog = new closing_box();
    dialog->place(0, 0, 10, 10)->set_touch_event(true);
    dialog->set_script_begin("record");
    dialog->set_script_end("record");
    dialog->show();
    m.visit(0, 0, 1, 1, 1, false);
    m.set_script_touch_only(dialog);
    // The fourth argument is the end hook, the first the begin hook.
    m.set_event_script(nullptr, nullptr, nullptr, "record");
    EXPECT_TRUE(m.on_touch_begin(at));
    EXPECT_EQ(m.get_touch_target(), dialog);
    EXPECT_TRUE(m.on_touch_end(at));
    // The count goes from 1, the direct call on w, to 2 and 3 with the dialog's begin and end, and
    // to 4 with the hook.
    EXPECT_EQ(calls(), 4) << "the dialog's begin and end, then the end hook";
    // The id tells the two end events apart: the dialog's own would carry its id, while a hook
    // passes no widget and gives 0.
    EXPECT_EQ(text("return last.type .. ' ' .. last.id"), "end 0");
    EXPECT_EQ(m.get_script_touch_only(), nullptr);
    dialog->del_ref();
}

TEST_F(ui_events, a_button_end_plays_its_sound_by_the_copy_or_the_name) {
    auto* button = new box(nullptr, sui::sui_type_button);
    // Returns the paths of the effects played since the last look and empties the record, so each
    // check sees the calls made after the one before it.
    auto plays = [] {
        std::vector<std::string> paths;
        for (const engine::audio_call& c : engine::audio_engine::get_instance().get_calls())
            if (c.op == "play_effect") paths.push_back(c.path.c_str());
        engine::audio_engine::get_instance().clear_calls();
        return paths;
    };
    EXPECT_TRUE(sui::script_touch_end(touches, button, "record"));
    EXPECT_EQ(plays(), std::vector<std::string>{}) << "absent: no sound";
    EXPECT_EQ(text("return last.type"), "end");

    put_asset("sound/0.mp3", {1});
    // The cache is emptied after a file is added, so that the next lookup cannot answer from what
    // it knew before.
    clib::file_cache_manager::get_instance().clear_all();
    sui::script_touch_end(touches, button, "record");
    EXPECT_EQ(plays(), std::vector<std::string>{"sound/0.mp3"}) << "packaged: by its name";

    // The packaged file stays where it is, so this shows that the copy wins when both exist.
    put_copy("sound/0.mp3", {2});
    clib::file_cache_manager::get_instance().clear_all();
    sui::script_touch_end(touches, button, "record");
    EXPECT_EQ(plays(), std::vector<std::string>{copy_path("sound/0.mp3")}) << "downloaded: by its copy";

    // The file can still be found; w is left silent because its type is an image.
    sui::script_touch_end(touches, w, "record");
    EXPECT_EQ(plays(), std::vector<std::string>{}) << "not a button: no sound";
    button->del_ref();
}

TEST_F(ui_events, a_begin_hook_that_takes_the_touch_cancels_the_target_and_offers_no_widget) {
    w->set_touch_event(true);
    w->set_script_begin("ui.on");
    w->set_script_canel("record");
    w->place(0, 0, 100, 100)->visit(0, 0, 1, 1, 1, false);
    w->show();
    m.visit(0, 0, 1, 1, 1, false);
    sui::touch_list at{{1, 5, 5}};
    // No hook is set yet, so this begin reaches w and makes it the target that the second begin
    // must cancel.
    ASSERT_TRUE(m.on_touch_begin(at));
    ASSERT_EQ(m.get_touch_target(), w);
    ASSERT_EQ(run("function hook(e) hooked = e.id; return true end"), "");
    m.set_event_script("hook", nullptr, nullptr, nullptr);
    // w's begin script also leads to record, so the count restarts here. The cancel alone gives 1;
    // a begin offered to w again would give 2.
    ASSERT_EQ(run("calls = 0"), "");
    EXPECT_TRUE(m.on_touch_begin(at));
    EXPECT_EQ(text("return tostring(hooked)"), "0") << "the hooks pass no widget";
    EXPECT_EQ(m.get_touch_target(), nullptr);
    EXPECT_EQ(text("return last.type"), "canel") << "the old target was cancelled";
    EXPECT_EQ(calls(), 1) << "and no widget was offered the touch";
}

TEST_F(ui_events, the_move_end_and_cancel_hooks_run_around_the_target) {
    w->set_touch_event(true);
    w->set_script_begin("ui.on");
    w->set_script_move("record");
    w->set_script_end("record");
    w->set_script_canel("record");
    w->place(0, 0, 100, 100);
    w->show();
    m.visit(0, 0, 1, 1, 1, false);
    sui::touch_list at{{1, 5, 5}};
    // The hooks share one function that notes the type of each event and returns the global
    // answer, which lets the test change their reply between touches.
    ASSERT_EQ(run("hooks = {}\n"
                  "function hook(e) hooks[#hooks + 1] = e.type; return answer end\n"
                  "answer = false"),
              "");
    // There is no begin hook, so the begin goes straight to w and leaves no entry in the list.
    m.set_event_script(nullptr, "hook", "hook", "hook");
    ASSERT_TRUE(m.on_touch_begin(at));
    // A move hook answering false: the target gets the move.
    ASSERT_EQ(run("calls = 0"), "");
    m.on_touch_move(at);
    EXPECT_EQ(text("return last.type"), "move");
    EXPECT_EQ(m.get_touch_target(), w);
    // Answering true: the target is cancelled and nothing else hears the move.
    ASSERT_EQ(run("answer = true; calls = 0"), "");
    EXPECT_TRUE(m.on_touch_move(at));
    EXPECT_EQ(text("return last.type"), "canel");
    // The one call is the cancel; a move passed on as well would make it 2.
    EXPECT_EQ(calls(), 1);
    EXPECT_EQ(m.get_touch_target(), nullptr);
    // The end hook runs after the target's end (none here) and its answer is the result.
    ASSERT_EQ(run("answer = false"), "");
    // The target was lost in the move above, so only the hook can decide the result here.
    EXPECT_FALSE(m.on_touch_end(at));
    ASSERT_EQ(run("answer = true"), "");
    EXPECT_TRUE(m.on_touch_canel(at));
    // Both moves are listed, the one answered false and the one answered true, so a move hook is
    // asked before the target in either case.
    EXPECT_EQ(text("return table.concat(hooks, ',')"), "move,move,end,canel");
}

}  // namespace
