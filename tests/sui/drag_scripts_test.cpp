// Drag-and-drop end to end with the widgets' own drag handlers and real scripts: touches go through the
// engine's dispatcher to the UI manager, drop targets answer through their drag-enter scripts, hover is
// kept without asking the script again, drag out and drop reach the scripts with the dragged item, a
// container hands the drop to the child that accepted it, a list offers its items first, and the source
// hears a drag cancel when nobody took the item.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/director.h"
#include "sui/scomponent.h"
#include "sui/slist.h"
#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/script_text.h"
#include "tests/sui/test_widgets.h"

namespace {

using test_widgets::box;

class drag_scripts : public ::testing::Test, protected test_support::script_host {
protected:
    sui::smanager& m = sui::smanager::get_instance();
    engine::director& d = engine::director::get_instance();
    std::vector<clib::ref_ptr<sui::sbase>> held;

    void SetUp() override {
        m.init_event();
        open({});
        // Each handler notes "<event> <widget> <item>"; drag enter answers accept[widget].
        ASSERT_EQ(run("log = {}\n names = {}\n accept = {}\n"
                      "local function note(e) log[#log + 1] = e.type .. ' ' .. names[e.id] .. ' ' .. "
                      "(names[e.did] or '-') end\n"
                      "function enter(e) note(e); return accept[names[e.id]] == true end\n"
                      "function out(e) note(e); return true end\n"
                      "function drop(e) note(e); return true end\n"
                      "function canel(e) note(e); return true end\n"),
                  "");
    }
    void TearDown() override {
        sui::touch_list none;
        m.on_touch_canel(none);
        m.clear();
        held.clear();
        close();
    }
    // A touch-enabled widget with the drag scripts, known to the scripts by its name.
    template <class W = box>
    W* make(const char* name, int x, int y, int w, int h) {
        W* b = new W();
        held.push_back(clib::ref_ptr<sui::sbase>::adopt(b));
        b->set_name(name);
        b->set_position(x, y);
        b->set_width_height(w, h);
        b->set_touch_event(true);
        b->set_script_drag_enter("enter");
        b->set_script_drag_out("out");
        b->set_script_drag_end("drop");
        b->set_script_drag_cancel("canel");
        EXPECT_EQ(run("names[" + std::to_string(b->get_pid()) + "] = '" + name + "'"), "");
        return b;
    }
    void accept(const char* name, bool on) {
        ASSERT_EQ(run(std::string("accept['") + name + "'] = " + (on ? "true" : "false")), "");
    }
    void touch(engine::touch_phase phase, float x, float y) {
        engine::touch_set set{engine::touch{1, {x, y}, {x, y}}};
        d.get_touch_dispatcher().touches(&set, phase);
    }
    void draw() { m.visit(0, 0, 1, 1, 1, false); }
    std::string log() { return script_text::result(engine->get_vm(), "return table.concat(log, ', ')"); }
    void clear_log() { ASSERT_EQ(run("log = {}"), ""); }
};

TEST_F(drag_scripts, targets_answer_by_script_keep_hover_and_hear_out_and_drop) {
    box* a = make("a", 0, 0, 10, 10);
    box* b = make("b", 20, 0, 10, 10);
    box* item = make("item", 50, 50, 4, 4);
    box* source = make("source", 60, 60, 4, 4);
    a->show();
    b->show();
    draw();
    accept("a", true);
    ASSERT_TRUE(m.drag_start(item, source));
    touch(engine::touch_phase_moved, 100, 100);  // the drag touch is captured
    touch(engine::touch_phase_moved, 5, 5);
    EXPECT_EQ(m.get_drag_target(), a);
    EXPECT_TRUE(a->is_hover());
    touch(engine::touch_phase_moved, 6, 6);
    EXPECT_EQ(log(), "drag_enter a item") << "a hovered target is not asked by script again";

    // Over b, which refuses: a hears drag out; b, refusing under the finger, ends the search.
    touch(engine::touch_phase_moved, 25, 5);
    EXPECT_EQ(log(), "drag_enter a item, drag_out a item, drag_enter b item");
    EXPECT_EQ(m.get_drag_target(), nullptr);
    EXPECT_FALSE(a->is_hover());
    accept("b", true);
    touch(engine::touch_phase_moved, 26, 5);
    EXPECT_EQ(m.get_drag_target(), b);
    // Letting the target go without telling it, then finding it again on the next move.
    const int b_refs = b->get_ref();
    clear_log();
    m.clear_drag_enter_item();
    EXPECT_EQ(m.get_drag_target(), nullptr);
    EXPECT_EQ(b->get_ref(), b_refs - 1);
    EXPECT_EQ(log(), "");
    touch(engine::touch_phase_moved, 26, 6);
    EXPECT_EQ(m.get_drag_target(), b);
    EXPECT_EQ(log(), "") << "still hovered: accepted without asking the script";

    clear_log();
    touch(engine::touch_phase_ended, 26, 5);
    EXPECT_EQ(log(), "drag_end b item") << "the source is not told when a target took the drop";
    EXPECT_FALSE(b->is_hover());
    EXPECT_EQ(m.get_drag_item(), nullptr);
    EXPECT_EQ(item->get_ref(), 1);
    EXPECT_EQ(source->get_ref(), 1);

    // Nobody takes the next drop: the source hears the drag cancel.
    clear_log();
    m.drag_start(item, source);
    touch(engine::touch_phase_moved, 100, 100);
    touch(engine::touch_phase_moved, 90, 90);
    touch(engine::touch_phase_ended, 90, 90);
    EXPECT_EQ(log(), "drag_canel source item");
}

TEST_F(drag_scripts, a_widget_without_touch_or_drop_switch_is_never_offered_the_item) {
    box* a = make("a", 0, 0, 10, 10);
    box* item = make("item", 50, 50, 4, 4);
    a->set_touch_event(false);
    a->show();
    draw();
    accept("a", true);
    m.drag_start(item, nullptr);
    touch(engine::touch_phase_moved, 100, 100);
    touch(engine::touch_phase_moved, 5, 5);
    EXPECT_EQ(log(), "");
    a->set_touch_event(true);
    a->set_drag_event(false);
    touch(engine::touch_phase_moved, 6, 6);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(m.get_drag_target(), nullptr);
}

TEST_F(drag_scripts, a_container_hands_out_and_drop_to_the_child_that_accepted) {
    auto* panel = make<sui::scomponent>("panel", 40, 0, 30, 30);
    panel->set_script_drag_enter("");  // no script of its own: its children are asked
    panel->set_drag_event(true);
    box* c = make("c", 0, 0, 10, 10);
    box* e = make("e", 15, 0, 10, 10);
    panel->add(0, c);
    panel->add(0, e);
    box* item = make("item", 90, 90, 4, 4);
    panel->show();
    draw();
    accept("c", true);
    const int refs = c->get_ref();  // the fixture's, the frame's and the show list's
    m.drag_start(item, nullptr);
    touch(engine::touch_phase_moved, 100, 100);
    touch(engine::touch_phase_moved, 45, 5);
    EXPECT_EQ(m.get_drag_target(), panel);
    EXPECT_EQ(panel->get_hover_child(), c);
    EXPECT_EQ(c->get_ref(), refs + 1) << "hover_child holds one";

    // Moving onto a refusing sibling: c hears drag out, the panel finds no other taker and is let go
    // itself (its own drag-out script runs), then the layer walk asks the sibling once more.
    touch(engine::touch_phase_moved, 60, 5);
    EXPECT_EQ(panel->get_hover_child(), nullptr);
    EXPECT_EQ(c->get_ref(), refs);
    EXPECT_EQ(log(),
              "drag_enter c item, drag_out c item, drag_enter e item, drag_out panel item, "
              "drag_enter e item");
    EXPECT_EQ(m.get_drag_target(), nullptr);
    touch(engine::touch_phase_moved, 45, 6);
    ASSERT_EQ(panel->get_hover_child(), c);
    clear_log();
    touch(engine::touch_phase_ended, 45, 6);
    EXPECT_EQ(log(), "drag_end c item");
    EXPECT_EQ(panel->get_hover_child(), nullptr);
    EXPECT_EQ(c->get_ref(), refs);
}

TEST_F(drag_scripts, a_list_offers_the_item_to_its_items_last_first) {
    auto* list = make<sui::slist>("list", 0, 40, 40, 10);
    list->set_script_drag_enter("");
    list->set_drag_event(true);
    list->set_direction_style(sui::sui_direction_horz);
    box* one = make("one", 0, 0, 10, 10);
    box* two = make("two", 0, 0, 10, 10);
    list->add(one);
    list->add(two);
    box* item = make("item", 90, 90, 4, 4);
    list->show();
    draw();
    draw();
    const sui::_srect& r = two->get_draw_rect();
    ASSERT_GT(r.x, 0) << "the items are side by side";
    accept("one", true);
    accept("two", true);
    m.drag_start(item, nullptr);
    touch(engine::touch_phase_moved, 100, 100);
    touch(engine::touch_phase_moved, r.x + 2, r.y + 2);
    EXPECT_EQ(log(), "drag_enter two item");
    EXPECT_EQ(list->get_hover_child(), two);
    touch(engine::touch_phase_ended, r.x + 2, r.y + 2);
    EXPECT_EQ(log(), "drag_enter two item, drag_end two item");
}

}  // namespace
