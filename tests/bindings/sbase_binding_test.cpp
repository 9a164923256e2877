// test-labels: unit
// The widget base class from Lua: find by path, the parent as function and as method, the box in the
// UI manager's space, callback names (nil keeps, "" clears), names, frames, extend, the value classes,
// and the reference each returned widget holds.
#include <gtest/gtest.h>

#include <string>

#include "bindings/sui.h"
#include "platform/android/android_log.h"
#include "sui/scomponent.h"
#include "sui/sdown.h"
#include "sui/slabel.h"
#include "sui/smanager.h"
#include "tests/bindings/service_script.h"
#include "tests/sui/test_widgets.h"

namespace {

// Checks the Lua side of the widget base class, with some widgets built in C++ and handed over by
// give() and others created by the scripts themselves. The recurring subject is lifetime: a script
// object holds a reference on its widget until Lua collects it, while a parent link set by
// set_parent holds none. The tests therefore drop variables, force collections and then look at
// reference counts and at two separate parent links, the one get_parent answers and the node
// parent that get_parent_sx and get_pos_by_manager follow. TearDown relies on the scripts keeping
// widgets under a fixed set of global names.
class sbase_binding_test : public test_support::service_script {
protected:
    void SetUp() override { open({&swrap::luaopen_sui}); }
    // The order matters: clearing the globals and collecting lets the script objects give back
    // their references while the engine still runs, then the manager is emptied, and the base
    // class closes the engine last. A widget stored under another global name has to be cleared by
    // its own test, as held is below.
    void TearDown() override {
        run("root, a, b, l, c = nil");
        collect();
        sui::smanager::get_instance().clear();
        service_script::TearDown();
    }
    // Hands w to the global name; the script's object holds w's only reference.
    void give(const char* name, sui::sbase* w) {
        ASSERT_EQ(swrap::lua_push_sbase(engine->get_vm(), w), 1);
        lua_setglobal(engine->get_vm(), name);
        // The reference from new is dropped after the push, when the script object already has its
        // own. Dropped earlier, the count would reach zero and the widget would be gone before Lua
        // held it.
        w->del_ref();
    }
};

TEST_F(sbase_binding_test, find_splits_the_path_and_pushes_what_it_finds) {
    // Builds root with the children a and "12", and b below a. The names are what find compares,
    // so "12" is there to be reached by a Lua number as well.
    auto* root = new test_widgets::container(nullptr, sui::sui_type_custom);
    auto* a = new test_widgets::container(nullptr, sui::sui_type_custom);
    auto* b = new sui::slabel();
    a->set_name("a");
    b->set_name("b");
    root->add(a);
    a->add(b);
    auto* twelve = new test_widgets::box(nullptr, sui::sui_type_custom);
    twelve->set_name("12");
    root->add(twelve);
    // Each container took its own reference in add, so dropping the ones from new leaves the tree
    // as the owner of its widgets.
    twelve->del_ref();
    a->del_ref();
    b->del_ref();
    give("root", root);
    // Dots and colons both separate steps, and blanks, tabs and line ends around a name are
    // ignored. Every step looks among direct children, so 'b' alone fails from root while 'a.b'
    // succeeds, and 'a.b.c' ends at a label that has none. A path that is neither text nor a
    // number yields no value instead of an error.
    struct row {
        const char* path;   // Lua expression
        const char* found;  // name, or "" for no value
    } rows[] = {
        {"'a.b'", "b"},  {"'a:b'", "b"}, {"' a  b '", "b"}, {"'a\\t.b\\r\\n'", "b"},
        {"'a: b'", "b"}, {"'a'", "a"},   {"12", "12"},      {"''", ""},
        {"' . '", ""},   {"'x.b'", ""},  {"'b'", ""},       {"'a.b.c'", ""},
        {"{}", ""},      {"nil", ""},    {"true", ""},
    };
    for (const row& r : rows) {
        // find is called twice: once inside select('#') to count the results, since "no value" and
        // one nil look alike in a variable, and once to keep the widget for the name check.
        std::string code = std::string("local n = select('#', sbase.find(root, ") + r.path +
                           ")) local f = sbase.find(root, " + r.path + ")\n";
        if (*r.found)
            code += std::string("eq(n, 1, 'one value') eq(f:get_name(), '") + r.found + "', 'name')";
        else
            code += "eq(n, 0, 'no value')";
        EXPECT_EQ(run(code), "") << r.path;
    }
    // A number, nil and an object of another class as first argument are refused with three
    // different texts, so each is compared in full.
    EXPECT_EQ(run(R"(
        eq(swrap_type(sbase.find(root, 'a.b')), 'sui::slabel *', 'most derived')
        local leaf = sbase.find(root, 'a.b')
        eq(select('#', sbase.find(leaf, 'x')), 0, 'a label has no children')
        eq(err(sbase.find, root), 'Error in sui::sbase::find expected 2..2 args, got 1')
        eq(err(sbase.find, 1, 'a'), "Error in sui::sbase::find (arg 1), expected 'sui::sbase *' got 'number'")
        eq(err(sbase.find, nil, 'a'), 'error in sui::sbase::find arg1 expected sbase* got nil')
        eq(err(sbase.find, sbase.spoint(), 'a'), "Error in sbase_find (arg 1), expected 'sui::sbase *' got 'sui::spoint *'")
    )"),
              "");
    // Each found widget holds one reference until it is collected.
    collect();
    // The collection just before this clears the script objects left by the earlier chunks;
    // otherwise their references would be part of the count and could vanish halfway through the
    // check.
    sui::sbase* leaf = root->find("a.b");
    int before = leaf->get_ref();
    ASSERT_EQ(
        run("held = sbase.find(root, 'a.b') eq(held:get_ref_count(), " + std::to_string(before + 1) + ")"),
        "");
    // Clearing the variable releases nothing by itself; the reference goes back when the collector
    // finalizes the object.
    ASSERT_EQ(run("held = nil"), "");
    collect();
    EXPECT_EQ(leaf->get_ref(), before);
}

TEST_F(sbase_binding_test, the_parent_function_pushes_the_most_derived_class_and_the_method_sbase) {
    give("l", new sui::slabel());
    give("c", new test_widgets::box(nullptr, sui::sui_type_custom));
    // The same parent arrives as slabel from the function and as sbase from the method. The chunk
    // collects before reading the count because the objects pushed for those two class checks
    // still hold references. The two parents fetched next add exactly two, and the count returns
    // to its start once they are collected.
    EXPECT_EQ(run(R"(
        eq(sbase.get_parent(c), nil, 'none yet')
        eq(sbase.get_parent(nil), nil, 'nil')
        c:set_parent(l)
        eq(swrap_type(sbase.get_parent(c)), 'sui::slabel *', 'function')
        eq(swrap_type(c:get_parent()), 'sui::sbase *', 'method')
        collectgarbage('collect')
        local before = l:get_ref_count()
        local p1, p2 = sbase.get_parent(c), c:get_parent()
        eq(l:get_ref_count(), before + 2, 'a reference each')
        p1, p2 = nil, nil
        collectgarbage('collect')
        eq(l:get_ref_count(), before, 'given back')
        c:remove_parent()
        eq(sbase.get_parent(c), nil, 'link cleared')
        eq(err(sbase.get_parent), 'Error in sui::sbase.get_parent expected 1..1 args, got 0')
    )"),
              "");
}

TEST_F(sbase_binding_test, a_child_kept_after_its_container_dies_has_no_parent) {
    auto* comp = new sui::scomponent();
    auto* child = new test_widgets::box(nullptr, sui::sui_type_custom);
    ASSERT_TRUE(comp->add(0, child));
    // The component took its own reference in add, so after this the child is held by the
    // component and by the script object. The latter keeps it alive once the component is gone.
    give("b", child);
    give("root", comp);
    EXPECT_EQ(run("eq(sbase.get_parent(b) ~= nil, true, 'has one') root = nil collectgarbage('collect')"),
              "");
    // The check above pushed an object for the parent, which holds a reference too. Collecting
    // again outside the chunk makes sure that it is gone and the component with it.
    collect();
    EXPECT_EQ(run("eq(sbase.get_parent(b), nil, 'function') eq(b:get_parent(), nil, 'method')"), "");
}

// A parent the script lets go of (held by nothing, since set_parent takes no reference) must not leave
// its child pointing at freed memory through either link.
TEST_F(sbase_binding_test, a_parent_named_by_set_parent_and_let_go_leaves_the_child_on_its_own) {
    // Each maker is tried because every widget class has to clear the links when it dies. With the
    // parent at x 10 and scale 2, the child at x 3 lands at 10 + 3 * 2 = 16; once the parent is
    // collected it answers its own 3 and a scale of 1. Setting another parent at the end shows
    // that the child remains usable.
    EXPECT_EQ(run(R"(
        local makers = {scomponent.create_scomponent, slabel.create_slabel, slist.create_slist,
                        sanimation.create_sanimation, sconveyor.create_sconveyor}
        for i, make in ipairs(makers) do
            local p = make()
            p:set_position(10, 20)
            p:set_scale(2, 2)
            local c = slabel.create_slabel()
            c:set_position(3, 4)
            c:set_parent(p)
            eq(c:get_parent_sx(), 2, i .. ': scaled by the parent')
            eq(c:get_pos_by_manager().x, 16, i .. ': placed in the parent')
            p = nil
            collectgarbage('collect')
            collectgarbage('collect')
            eq(c:get_parent(), nil, i .. ': method')
            eq(sbase.get_parent(c), nil, i .. ': function')
            eq(c:get_parent_sx(), 1, i .. ': no node parent')
            eq(c:get_pos_by_manager().x, 3, i .. ': its own position')
            local other = scomponent.create_scomponent()
            c:set_parent(other)
            eq(sbase.get_parent(c) ~= nil, true, i .. ': a new parent')
        end
    )"),
              "");
}

// remove_parent takes the widget out of whatever holds it and clears both links, so the former parent
// neither draws it nor stands above it.
TEST_F(sbase_binding_test, remove_parent_leaves_the_holder_and_clears_both_links) {
    // Each holder stores its child through a different call, so each is tried. The count taken
    // before insertion must come back after remove_parent, which proves that the holder gave up
    // its reference. The holder's scale of 2 makes the node link visible: 2 while held, 1
    // afterwards. The two components at the end swap roles, and the second add is refused because
    // it would close a loop that a walk up the parents could never leave.
    EXPECT_EQ(run(R"(
        local holders = {
            {scomponent.create_scomponent, function(p, c) p:add(0, c) end},
            {slist.create_slist, function(p, c) p:add_at_end(c) end},
            {sanimation.create_sanimation, function(p, c) p:add(0, c) end},
            {sconveyor.create_sconveyor, function(p, c) p:add(c, 0, 1) end},
            {sprogress.create_sprogress, function(p, c) p:set_track(c) end},
            {srichbox.create_srichbox, function(p, c) p:insert(c) end},
        }
        for i, h in ipairs(holders) do
            local p, c = h[1](), slabel.create_slabel()
            p:set_scale(2, 2)
            local alone = c:get_ref_count()
            h[2](p, c)
            eq(c:get_ref_count() > alone, true, i .. ': held')
            eq(c:get_parent_sx(), 2, i .. ': under the holder')
            c:remove_parent()
            eq(c:get_ref_count(), alone, i .. ': let go')
            eq(sbase.get_parent(c), nil, i .. ': no parent link')
            eq(c:get_parent_sx(), 1, i .. ': no node parent')
        end
        -- Two components: after b leaves a, b may hold a; a may then no longer hold b.
        local a, b = scomponent.create_scomponent(), scomponent.create_scomponent()
        eq(a:add(0, b), true, 'a holds b')
        b:remove_parent()
        eq(a:get_frame_element(0), 0, 'a let go of b')
        eq(b:add(0, a), true, 'b holds a')
        eq(a:add(0, b), false, 'a cannot hold its own parent')
        eq(b:get_pos_by_manager().x, 0, 'the walk up ends')
        a:show()
        b:hide()
    )"),
              "");
}

// No holder takes itself or one of its ancestors, whichever way it is asked, and no script makes a
// widget its own ancestor: each walk up the parents (hit tests, positions, scales) must end.
TEST_F(sbase_binding_test, no_widget_holds_itself_or_an_ancestor) {
    sui::smanager::get_instance().clear();
    // The script ignores what the refused calls return, so the log is where the refusal message
    // can be seen; the capture must start before the chunk.
    platform::scoped_log_capture log;
    // Every row builds the chain top, mid, p and then asks p to take top, which would close a
    // loop, and then p itself. Afterwards top must have no parent and p must still be under mid.
    // The row with 'nolib:e' reaches the same rule through a replacement widget, and the last row
    // asks from the child's side with set_parent. A loop that slipped through would keep
    // get_parent_sx from returning.
    EXPECT_EQ(run(R"(
        local holders = {
            {scomponent.create_scomponent, function(p, c) p:add(0, c) end},
            {slist.create_slist, function(p, c) p:add_at_end(c) end},
            {sanimation.create_sanimation, function(p, c) p:add(0, c) end},
            {sconveyor.create_sconveyor, function(p, c) p:add(c, 0, 1) end},
            {sprogress.create_sprogress, function(p, c) p:set_track(c) end},
            {srichbox.create_srichbox, function(p, c) p:insert(c) end},
            {sflop.create_sflop, function(p, c) p:insert(c) end},
            {scomponent.create_scomponent, function(p, c) p:add(0, 'nolib:e', c) end},
            {slabel.create_slabel, function(p, c) c:set_parent(p) end},
        }
        for i, h in ipairs(holders) do
            local p = h[1]()
            local top, mid = scomponent.create_scomponent(), scomponent.create_scomponent()
            top:add(0, mid)
            mid:add(0, p)
            h[2](p, top)
            eq(sbase.get_parent(top), nil, i .. ': the top stays on top')
            h[2](p, p)
            eq(sbase.get_parent(p):get_pid(), mid:get_pid(), i .. ': not its own parent')
            eq(p:get_parent_sx(), 1, i .. ': the walk up ends')
        end
    )"),
              "");
    EXPECT_TRUE(log.contains("cannot hold itself or an ancestor"));
    // Some adds above named a library that does not exist, so this manager is emptied before the
    // next test.
    sui::sdown_manager::get_instance().clear();
}

// A placeholder stands in for a missing library with the script's widget as its replacement; when the
// placeholder goes (its component dies, or the component refused it), the widget keeps no link to it.
TEST_F(sbase_binding_test, a_replacement_outlives_its_placeholder_without_a_link) {
    // The two frames cover both ways for the placeholder to go: frame 0 is accepted and the
    // placeholder dies with its component, while 4294967295, the largest unsigned 32-bit number,
    // is refused. The component's scale of 2 would show in get_parent_sx if a node link were left
    // behind.
    EXPECT_EQ(run(R"(
        for i, frame in ipairs({0, 4294967295}) do
            local w = slabel.create_slabel()
            local c = scomponent.create_scomponent()
            c:set_scale(2, 2)
            c:add(frame, frame, 'nolib.sui:x', w)
            c = nil
            collectgarbage('collect')
            collectgarbage('collect')
            eq(sbase.get_parent(w), nil, i .. ': no parent link')
            eq(w:get_parent_sx(), 1, i .. ': no node parent')
        end
    )"),
              "");
    sui::sdown_manager::get_instance().clear();
}

TEST_F(sbase_binding_test, the_box_in_the_managers_space) {
    auto* parent = new test_widgets::container(nullptr, sui::sui_type_custom);
    auto* child = new test_widgets::box(nullptr, sui::sui_type_custom);
    parent->place(100, 50, 200, 200);
    parent->set_scale(2, 2);
    child->place(10, 20, 30, 15);
    parent->add(child);
    give("b", child);
    give("root", parent);
    // The child's offset and size are multiplied by the parent's scale of 2 and the parent's
    // position is added: x is 100 + 10 * 2 = 120, y is 50 + 20 * 2 = 90, and 30 by 15 becomes 60
    // by 30. The parent's own size plays no part.
    EXPECT_EQ(run(R"(
        local x, y, w, h, sx, sy = sbase.get_box_by_manager(b)
        eq(x, 120, 'x') eq(y, 90, 'y') eq(w, 60, 'w') eq(h, 30, 'h') eq(sx, 2, 'sx') eq(sy, 2, 'sy')
        eq(err(sbase.get_box_by_manager, nil), 'error in sbase.get_box_by_manager arg1, expected sbase * got nil')
    )"),
              "");
}

TEST_F(sbase_binding_test, names_callbacks_frames_and_values) {
    auto* w = new test_widgets::box(nullptr, sui::sui_type_custom);
    // An extra reference for the C++ side, so that w stays valid here whatever the script does
    // with its object; it is given back after the last direct call.
    w->add_ref();
    give("b", w);
    // on_end counts its calls in the global ends, which lets the C++ steps below prove that the
    // callback really ran and not just that a name was set.
    ASSERT_EQ(run(R"(
        ends = 0
        function on_end(e) ends = ends + 1 return true end
        b:set_name(12) eq(b:get_name(), '12', 'number name')
        b:set_name(nil) eq(b:get_name(), '12', 'nil keeps')
        b:set_extend(7.9) eq(b:get_extend(), 7, 'extend')
        eq(b:next_frame(), true, 'plain widget') eq(b:next_frame(3), true, 'plain widget, count')
        eq(err(b.next_frame, b, -1), 'number must not be negative')
        eq(err(b.frame, b, -1), 'number must not be negative')
        eq(err(b.next_frame, b, 1, 2),
           "Wrong arguments for overloaded function 'sbase_next_frame'\n  Possible C/C++ prototypes are:\n" ..
           "    sui::sbase::next_frame()\n    sui::sbase::next_frame(unsigned int)\n")
        eq(b:get_type(), sbase.sui_type_custom, 'kind')
        b:set_script_end('on_end')
    )"),
              "");
    sui::touch_list touches;
    bool handled = false;
    // call_script_end answers true while a callback name is set and its function runs, and false
    // once the name is cleared.
    EXPECT_TRUE(w->call_script_end(touches, handled));
    EXPECT_EQ(run("b:set_script_end(nil)"), "");
    EXPECT_TRUE(w->call_script_end(touches, handled)) << "nil keeps the name";
    // The count is compared before the name is cleared, so it covers exactly the two calls made so
    // far.
    EXPECT_EQ(run("eq(ends, 2, 'called twice') b:set_script_end('')"), "");
    EXPECT_FALSE(w->call_script_end(touches, handled)) << "\"\" clears it";
    w->del_ref();

    // Fields are single precision, so 1.1 comes back as the nearest float. 3.75 and 4.5 are exact
    // in binary, which is why they can be compared directly, while get_x cuts 3.75 down to 3.
    EXPECT_EQ(run(R"(
        local p = sbase.spoint()
        eq(p.x, 0, 'x') eq(p.y, 0, 'y')
        p.x = 1.1
        eq(p.x, 1.100000023841858, 'single precision')
        local r = sbase.srect() r.width = 4 eq(r.width, 4, 'rect') eq(sbase.ssize().height, 0, 'size')
        eq(err(sbase.spoint, 1, 2), 'Error in sui::spoint::spoint expected 0..0 args, got 2')
        eq(err(function() r.height = 'tall' end), "Error in sui::srect::height (arg 2), expected 'float' got 'string'")
        b:set_position_ex(3.75, 4.5)
        local q = b:get_position_ex()
        eq(q.x, 3.75, 'win x') eq(q.y, 4.5, 'win y') eq(b:get_x(), 3, 'truncated x')
        eq(swrap_type(q), 'sui::spoint *', 'a point of its own')
    )"),
              "");
}

}  // namespace
