// test-labels: unit
// The UI modules opened as one: their order, the UI constants, the script class a widget is pushed as
// (by its kind, checked against its native class), the reference each pushed object holds and gives
// back when collected, and the class lookup through the bases.
#include <gtest/gtest.h>

#include <string>

#include "bindings/sui.h"
#include "bindings/swrap.h"
#include "sui/sanimation.h"
#include "sui/sbutton.h"
#include "sui/scheckbox.h"
#include "sui/scircle.h"
#include "sui/scomponent.h"
#include "sui/sconveyor.h"
#include "sui/sflop.h"
#include "sui/simage.h"
#include "sui/slabel.h"
#include "sui/sline.h"
#include "sui/slist.h"
#include "sui/smanager.h"
#include "sui/sprogress.h"
#include "sui/srectangle.h"
#include "sui/srichbox.h"
#include "sui/stextbox.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/test_widgets.h"

namespace {

// Opens the UI modules into a fresh script state for each test, where put makes a native widget
// visible to Lua and collect shows what the script gives back.
class sui_push_test : public test_support::service_script {
protected:
    void SetUp() override { open({&swrap::luaopen_sui}); }
    void TearDown() override {
        // The manager is one instance for the whole process, so it is emptied before the base
        // class tears the script down.
        sui::smanager::get_instance().clear();
        service_script::TearDown();
    }
    lua_State* L() { return engine->get_vm(); }
    // Pushes w into the global `name`; the push's result.
    int put(const char* name, sui::sbase* w) {
        // The result is the number of values pushed. lua_setglobal pops the top of the stack, so
        // after a push of nothing it must be skipped or it would take away an unrelated value.
        int pushed = swrap::lua_push_sbase(L(), w);
        if (pushed) lua_setglobal(L(), name);
        return pushed;
    }
};

TEST_F(sui_push_test, modules_open_in_order_and_the_constants_are_in_sbase) {
    std::size_t count = 0;
    // The call returns the table and stores its length in count.
    const swrap::sui_module_row* rows = swrap::sui_module_order(count);
    // The expected order, spelled out here so that moving, adding or dropping a module fails the
    // test until this list is changed as well.
    const char* order[] = {"sabstract", "sbase",      "scircle",    "simage",    "slabel",     "srectangle",
                           "stextbox",  "scomponent", "sbutton",    "scheckbox", "sanimation", "sani_mgr",
                           "sline",     "slist",      "slistview",  "sprogress", "strackbar",  "srichbox",
                           "sconveyor", "sflop",      "sfont_util", "smanager"};
    // Has to hold before the loop, which uses one index for both arrays.
    ASSERT_EQ(count, std::size(order));
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_STREQ(rows[i].name, order[i]) << i;
        // Every module is built and left its table under its name.
        EXPECT_NE(rows[i].open, nullptr) << rows[i].name;
        // The expectation above does not stop the test, so a row without an open function is
        // reported and the remaining rows are still checked.
        if (rows[i].open) {
            EXPECT_EQ(run(std::string("assert(type(") + rows[i].name + ") == 'table')"), "") << rows[i].name;
        }
    }
    // kinds maps each value back to its sui_type_ name, so a gap in the numbering shows as nil: 13
    // and 19 are kinds the script gets no constant for. Only number entries are counted, because
    // the table holds other things too; a new constant means raising 29. The centred layout is the
    // sum of two flags, 34.
    EXPECT_EQ(run(R"(
        eq(sbase.sui_type_button, 9, 'button')
        eq(sbase.sui_type_end, 20, 'end')
        eq(sbase.sui_type_start, 0, 'start')
        eq(sbase.sui_text_layout_center + sbase.sui_text_layout_middle, 34, 'centred')
        eq(sbase.sui_direction_vert, 1, 'vert')
        eq(sbase.sui_convey_model_loop, 1, 'loop')
        local kinds, n = {}, 0
        for k, v in pairs(sbase) do
            if type(v) == 'number' then n = n + 1 end
            if type(v) == 'number' and k:find('^sui_type_') then kinds[v] = k end
        end
        eq(n, 29, 'constants')
        eq(kinds[13], nil, 'no check box constant')
        eq(kinds[19], nil, 'no placeholder constant')
        eq(kinds[18], 'sui_type_conveyor', 'conveyor')
    )"),
              "");
}

// A widget of its kind's own native class (a plain test widget for the kinds pushed as sbase).
sui::sbase* make(sui::sui_type kind) {
    // The class built has to fit the kind, because a push checks the two against each other and
    // gives nil on a mismatch. The caller owns the one reference of the widget it gets.
    switch (kind) {
        case sui::sui_type_label:
            return new sui::slabel();
        case sui::sui_type_image:
            return new sui::simage();
        case sui::sui_type_checkbox:
            // A real check box natively, though the script sees it as an sui::scomponent.
            return new sui::scheckbox();
        case sui::sui_type_line:
            return new sui::sline();
        case sui::sui_type_component:
            return new sui::scomponent();
        case sui::sui_type_button:
            return new sui::sbutton();
        case sui::sui_type_textbox:
            return new sui::stextbox();
        case sui::sui_type_circle:
            return new sui::scircle();
        case sui::sui_type_rectangle:
            return new sui::srectangle();
        case sui::sui_type_richbox:
            return new sui::srichbox();
        case sui::sui_type_list:
            return new sui::slist();
        case sui::sui_type_listview:
            return new sui::slistview();
        case sui::sui_type_progress:
            return new sui::sprogress();
        case sui::sui_type_trackbar:
            return new sui::strackbar();
        case sui::sui_type_flop:
            return new sui::sflop();
        case sui::sui_type_conveyor:
            return new sui::sconveyor();
        case sui::sui_type_animation:
            return new sui::sanimation();
        default:
            // Reached by the custom and placeholder kinds, the start and end markers and the
            // values outside the enumeration. The box reports the kind it was given, so the push
            // sees even 99 or -1 unchanged.
            return new test_widgets::box(nullptr, kind);
    }
}

TEST_F(sui_push_test, a_widget_is_pushed_as_the_class_of_its_kind) {
    // Kinds whose class is bound push as it; the others (and any unknown value) as sbase.
    struct row {
        sui::sui_type kind;
        const char* cls;
    } rows[] = {
        {sui::sui_type_label, "sui::slabel *"},
        {sui::sui_type_image, "sui::simage *"},
        {sui::sui_type_checkbox, "sui::scomponent *"},
        {sui::sui_type_line, "sui::sline *"},
        {sui::sui_type_component, "sui::scomponent *"},
        {sui::sui_type_button, "sui::sbutton *"},
        {sui::sui_type_textbox, "sui::stextbox *"},
        {sui::sui_type_circle, "sui::scircle *"},
        {sui::sui_type_rectangle, "sui::srectangle *"},
        {sui::sui_type_richbox, "sui::srichbox *"},
        {sui::sui_type_list, "sui::slist *"},
        {sui::sui_type_listview, "sui::slistview *"},
        {sui::sui_type_progress, "sui::sprogress *"},
        {sui::sui_type_trackbar, "sui::strackbar *"},
        {sui::sui_type_flop, "sui::sflop *"},
        {sui::sui_type_conveyor, "sui::sconveyor *"},
        {sui::sui_type_animation, "sui::sanimation *"},
        {sui::sui_type_custom, "sui::sbase *"},
        {sui::sui_type_placeholder, "sui::sbase *"},
        {sui::sui_type_start, "sui::sbase *"},
        {sui::sui_type_end, "sui::sbase *"},
        {static_cast<sui::sui_type>(99), "sui::sbase *"},
        {static_cast<sui::sui_type>(-1), "sui::sbase *"},
    };
    // Each row goes through the whole life of a pushed object: made with one reference, two once
    // pushed, and back to one after collection.
    for (const row& r : rows) {
        sui::sbase* w = make(r.kind);
        ASSERT_EQ(put("w", w), 1);
        // swrap_type gives the class the script object was made as, which for a check box or an
        // unknown kind is not its native class.
        EXPECT_EQ(run(std::string("eq(swrap_type(w), '") + r.cls + "', 'class')"), "") << r.kind;
        // One reference is the test's and one belongs to the script object.
        EXPECT_EQ(w->get_ref(), 2) << r.kind;
        // Clearing the global only makes the object unreachable; its reference comes back when the
        // collector finalizes it, hence the forced collection that follows.
        EXPECT_EQ(run("w = nil"), "");
        collect();
        EXPECT_EQ(w->get_ref(), 1) << "collected: " << r.kind;
        w->del_ref();
    }
}

TEST_F(sui_push_test, two_pushes_hold_two_references_until_both_are_collected) {
    auto* w = new sui::slabel();
    ASSERT_EQ(put("a", w), 1);
    ASSERT_EQ(put("b", w), 1);
    // The test's own reference plus one for each of the two pushes.
    EXPECT_EQ(w->get_ref(), 3);
    // A second push makes a new script object and does not find the first again. The two are
    // therefore different values to rawequal, though both lead to the same widget and report the
    // same count of 3.
    EXPECT_EQ(run("assert(not rawequal(a, b)) eq(a:get_ref_count(), 3, 'count')"), "");
    EXPECT_EQ(run("a = nil"), "");
    collect();
    // Collecting a returns one reference only, so b still keeps the widget alive without help from
    // the test.
    EXPECT_EQ(w->get_ref(), 2);
    EXPECT_EQ(run("b = nil"), "");
    collect();
    EXPECT_EQ(w->get_ref(), 1);
    w->del_ref();
}

TEST_F(sui_push_test, null_and_a_widget_not_of_its_kinds_class) {
    // Remembered so that each push can be checked for what it leaves on the stack, and the stack
    // put back afterwards.
    int top = lua_gettop(L());
    EXPECT_EQ(swrap::lua_push_sbase(L(), nullptr), 0);
    // With a null widget even the Lua state may be null, so the widget has to be checked before
    // the state is touched.
    EXPECT_EQ(swrap::lua_push_sbase(nullptr, nullptr), 0);
    EXPECT_EQ(lua_gettop(L()), top);

    // A box that says it is a label: nil, and no reference taken.
    auto* fake = new test_widgets::box(nullptr, sui::sui_type_label);
    // Unlike a null widget, which pushes nothing and returns 0, a mismatch pushes nil and returns
    // 1. A caller that tests only the count would take it for a success.
    EXPECT_EQ(swrap::lua_push_sbase(L(), fake), 1);
    EXPECT_EQ(lua_gettop(L()), top + 1);
    EXPECT_TRUE(lua_isnil(L(), -1));
    lua_settop(L(), top);
    // Still the test's reference alone: a refused widget must not be retained, as no script object
    // exists to give the reference back.
    EXPECT_EQ(fake->get_ref(), 1);
    fake->del_ref();
}

TEST_F(sui_push_test, classes_answer_their_bases_methods_only) {
    ASSERT_EQ(put("l", new sui::slabel()), 1);
    // A custom kind has no class of its own and is pushed as sbase, which makes it the object to
    // show that lookup does not reach down into label methods.
    sui::sbase* w = new test_widgets::box(nullptr, sui::sui_type_custom);
    ASSERT_EQ(put("b", w), 1);
    w->del_ref();  // the script's object holds it alone
    // Lookup goes from a class to its bases: the label finds methods of its own, of sbase and of
    // sabstract, while the manager has sabstract as a base but not sbase. An unknown name reads as
    // nil and raises no error. The last line calls a method found this way, and an alpha of 300
    // comes back as 255.
    EXPECT_EQ(run(R"(
        local m = smanager.smanager_get_instance()
        eq(type(l.set_font_size), 'function', 'label: own')
        eq(type(l.find_me), 'nil', 'label: unknown')
        eq(type(l.get_ref_count), 'function', 'label: sbase')
        eq(type(l.set_alpha), 'function', 'label: sabstract')
        eq(type(b.set_font_size), 'nil', 'sbase: no label method')
        eq(type(m.set_alpha), 'function', 'manager: sabstract')
        eq(type(m.get_ref_count), 'nil', 'manager: no sbase method')
        eq(type(m.show_sui), 'function', 'manager: own')
        l:set_alpha(300) eq(l:get_alpha(), 255, 'through the base')
    )"),
              "");
}

}  // namespace
