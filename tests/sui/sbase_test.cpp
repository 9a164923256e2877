// The widget base: rectangles, the hit test, name paths, alpha, z, the factory's kinds and refusals, drawing
// rectangles through nested containers, screen positions, and a widget's single count.
#include "sui/sbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>

#include "platform/engine/director.h"
#include "platform/engine/scene.h"
#include "sui/sanimation.h"
#include "sui/sbase_factory.h"
#include "sui/sbutton.h"
#include "sui/scheckbox.h"
#include "sui/scircle.h"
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
#include "tests/sui/test_widgets.h"

namespace {

using test_widgets::box;
using test_widgets::container;

// Edges count as part of a rectangle, so two that only touch do meet. The fourth row starts at
// 10.5, past the edge at 10, and the fifth spans y from -6 to -1. A miss yields the all-zero
// rectangle.
TEST(sui_records, rectangles_intersect_inclusively) {
    struct row {
        sui::_srect a, b;
        bool meets;
        sui::_srect common;
    } rows[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, true, {10, 0, 0, 5}},  // touching edges: width 0
        {{0, 0, 10, 10}, {5, 5, 10, 10}, true, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 3, 4, 4}, true, {2, 3, 4, 4}},  // inside
        {{0, 0, 10, 10}, {10.5f, 0, 5, 5}, false, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {0, -6, 10, 5}, false, {0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.a.is_intersect(r.b), r.meets);
        EXPECT_EQ(r.b.is_intersect(r.a), r.meets);
        sui::_srect c = r.a.get_intersect(r.b);
        EXPECT_FLOAT_EQ(c.x, r.common.x);
        EXPECT_FLOAT_EQ(c.y, r.common.y);
        EXPECT_FLOAT_EQ(c.width, r.common.width);
        EXPECT_FLOAT_EQ(c.height, r.common.height);
    }
}

// The hit test turns the point back and compares it with the unturned rectangle, edges included.
// On screen, the 20 x 10 box at (10, 10) turned by 90 degrees covers x from 0 to 10 and y from 10
// to 30.
TEST(sui_sbase, contain_point_on_edges_own_rotation_and_a_rotated_ancestor) {
    auto* plain = new box();
    plain->place(10, 10, 20, 10)->visit(0, 0, 1, 1, 1, false);
    auto* turned = new box();
    turned->place(10, 10, 20, 10)->set_rotation(90);
    turned->visit(0, 0, 1, 1, 1, false);
    // The child's own rectangle is that of `plain`; its parent at (0, 0) is turned by 90 degrees.
    auto* parent = new container();
    parent->place(0, 0, 50, 50)->set_rotation(90);
    parent->visit(0, 0, 1, 1, 1, false);
    auto* child = new box();
    child->place(10, 10, 20, 10);
    parent->add(child);
    // The parent was visited before it had this child, so the child needs a visit of its own. With
    // the parent at (0, 0) and scale 1, the offsets passed here are those the parent would hand
    // down.
    child->visit(0, 0, 1, 1, 1, false);

    struct row {
        sui::sbase* w;
        sui::_spoint p;
        bool inside;
    } rows[] = {
        {plain, {10, 10}, true},
        {plain, {30, 20}, true},
        {plain, {30.01f, 20}, false},
        {plain, {9.99f, 15}, false},
        {plain, {5, 20}, false},
        {turned, {5, 20}, true},    // turned back by 90 degrees about (10, 10): (20, 15)
        {turned, {25, 15}, false},  // inside the unturned box, outside the turned one
        {child, {-15, 20}, true},   // undone about the parent's origin (0, 0): (20, 15)
        {child, {25, 15}, false},
    };
    for (const row& r : rows) EXPECT_EQ(r.w->contain_point(r.p), r.inside) << r.p.x << "," << r.p.y;

    sui::touch_list none;
    EXPECT_FALSE(plain->check_touch(none)) << "not touch-enabled";
    plain->set_touch_event(true);
    EXPECT_TRUE(plain->check_touch(none)) << "an empty list passes";
    sui::touch_list two{{1, 10, 10}, {2, 31, 10}};
    EXPECT_FALSE(plain->check_touch(two)) << "every point must be inside";
    for (sui::sbase* w : {static_cast<sui::sbase*>(plain), static_cast<sui::sbase*>(turned),
                          static_cast<sui::sbase*>(parent)})
        w->del_ref();
}

// Each name in the path selects a child of the widget found so far. Extra separators make no empty
// names, a path without any name finds nothing, and one unknown name at either level fails the
// whole search.
TEST(sui_sbase, find_splits_a_private_copy_at_any_run_of_separators) {
    auto* root = new container();
    auto* panel = new container();
    panel->set_name("panel");
    auto* ok = new box();
    ok->set_name("ok");
    root->add(panel);
    panel->add(ok);
    panel->del_ref();
    ok->del_ref();

    struct row {
        const char* path;
        sui::sbase* want;
    } rows[] = {
        {"panel.ok", ok},        {"panel:ok", ok},   {"panel ok", ok},        {"..panel..ok.", ok},
        {" panel\t\r\nok ", ok}, {"panel", panel},   {"panel.nope", nullptr}, {"nope.ok", nullptr},
        {"", nullptr},           {" .:\t", nullptr}, {nullptr, nullptr},
    };
    for (const row& r : rows) {
        if (!r.path) {
            EXPECT_EQ(root->find(nullptr), nullptr);
            continue;
        }
        char buffer[64];
        std::strcpy(buffer, r.path);
        EXPECT_EQ(root->find(buffer), r.want) << '"' << r.path << '"';
        EXPECT_STREQ(buffer, r.path) << "the argument is left as it was";
    }
    root->del_ref();
}

// The setter limits the stored value only from above, while visit limits the product of inherited
// and own alpha to 0 through 1. Children multiply that limited product: 128 / 255 times 4 is about
// 2.01, cut to 1 before the child's 255 / 255 is applied.
TEST(sui_sbase, alpha_keeps_negatives_and_drawing_clamps_them) {
    auto* parent = new container();
    auto* child = new box();
    parent->add(child);
    child->del_ref();

    parent->set_alpha(300);
    EXPECT_EQ(parent->get_alpha(), 255);
    parent->set_alpha(-5);
    EXPECT_EQ(parent->get_alpha(), -5);
    parent->visit(0, 0, 1, 1, 1, false);
    EXPECT_FLOAT_EQ(parent->get_render_alpha(), 0) << "drawn with 0, not a negative alpha";
    EXPECT_FLOAT_EQ(child->get_render_alpha(), 0) << "and 0 is what the children inherit";

    parent->set_alpha(128);
    child->set_alpha(255);
    parent->visit(0, 0, 4, 1, 1, false);  // an inherited alpha above 1
    EXPECT_FLOAT_EQ(parent->get_render_alpha(), 1);
    EXPECT_FLOAT_EQ(child->get_render_alpha(), 1);
    parent->visit(0, 0, 1, 1, 1, false);
    EXPECT_NEAR(child->get_render_alpha(), 128 / 255.0f, 1e-6);
    parent->del_ref();
}

// A new widget has z 0 and add leaves the parent's mark clear, so the first check sees only what
// set_z did.
TEST(sui_sbase, set_z_marks_the_parent_only_on_a_change) {
    auto* parent = new container();
    auto* child = new box();
    parent->add(child);
    child->del_ref();
    child->set_z(0);
    EXPECT_FALSE(parent->is_z_dirty()) << "same value";
    child->set_z(3);
    EXPECT_TRUE(parent->is_z_dirty());
    EXPECT_EQ(child->get_z(), 3);
    parent->del_ref();
}

// True when the widget's class is exactly W.
template <class W>
bool made_as(sui::sbase* w) {
    // typeid on the dereferenced pointer gives the class of the object itself, so a class derived
    // from W does not pass as it would with dynamic_cast. The pointer must not be null, or typeid
    // throws std::bad_typeid.
    return typeid(*w) == typeid(W);
}

TEST(sui_sbase_factory, each_kind_makes_its_own_class_carrying_the_kind) {
    struct row {
        sui::sui_type kind;
        bool (*is_class)(sui::sbase*);
        const char* name;
    } rows[] = {
        {sui::sui_type_image, &made_as<sui::simage>, "simage"},
        {sui::sui_type_label, &made_as<sui::slabel>, "slabel"},
        {sui::sui_type_line, &made_as<sui::sline>, "sline"},
        {sui::sui_type_progress, &made_as<sui::sprogress>, "sprogress"},
        {sui::sui_type_animation, &made_as<sui::sanimation>, "sanimation"},
        {sui::sui_type_component, &made_as<sui::scomponent>, "scomponent"},
        {sui::sui_type_list, &made_as<sui::slist>, "slist"},
        {sui::sui_type_listview, &made_as<sui::slistview>, "slistview"},
        {sui::sui_type_button, &made_as<sui::sbutton>, "sbutton"},
        {sui::sui_type_textbox, &made_as<sui::stextbox>, "stextbox"},
        {sui::sui_type_circle, &made_as<sui::scircle>, "scircle"},
        {sui::sui_type_rectangle, &made_as<sui::srectangle>, "srectangle"},
        {sui::sui_type_checkbox, &made_as<sui::scheckbox>, "scheckbox"},
        {sui::sui_type_trackbar, &made_as<sui::strackbar>, "strackbar"},
        {sui::sui_type_richbox, &made_as<sui::srichbox>, "srichbox"},
        {sui::sui_type_flop, &made_as<sui::sflop>, "sflop"},
        {sui::sui_type_conveyor, &made_as<sui::sconveyor>, "sconveyor"},
    };
    for (const row& r : rows) {
        sui::sbase* w = sui::sbase_factory::create_sbase(r.kind);
        ASSERT_NE(w, nullptr) << r.name;
        EXPECT_TRUE(r.is_class(w)) << r.name << " made as " << typeid(*w).name();
        EXPECT_EQ(w->get_type(), r.kind) << r.name;
        EXPECT_EQ(w->get_ref_count(), 1) << r.name << ": one reference, the caller's";
        w->del_ref();
    }
}

// An unknown kind is answered with null and not with a fallback widget, so callers have to check
// the result.
TEST(sui_sbase_factory, kinds_without_a_class_give_null) {
    for (int kind : {0, 16, 19, 20, 21, -1, 1000})
        EXPECT_EQ(sui::sbase_factory::create_sbase(static_cast<sui::sui_type>(kind)), nullptr) << kind;
}

// The parent's position point is (100 + 10, 50 + 20) = (110, 70); its origin, scaled by 2, moves
// its own rectangle to (100, 60). The child starts from the position point, not from the shifted
// corner: 110 + 2 x 3 = 116 and 70 + 2 x 4 = 78. Its scale is 2 x 0.5 = 1, so it keeps its size of
// 4 x 6.
TEST(sui_sbase, nested_draw_rect_takes_positions_origins_and_scales_of_every_level) {
    auto* parent = new container();
    parent->place(10, 20, 10, 10)->set_origin(-5, -5);
    parent->set_scale(2, 2);
    auto* child = new box();
    child->place(3, 4, 4, 6)->set_scale(0.5f, 0.5f);
    parent->add(child);
    child->del_ref();
    parent->visit(100, 50, 1, 1, 1, false);

    struct row {
        sui::sbase* w;
        sui::_srect want;
    } rows[] = {{parent, {100, 60, 20, 20}}, {child, {116, 78, 4, 6}}};
    for (const row& r : rows) {
        const sui::_srect& got = r.w->get_draw_rect();
        EXPECT_FLOAT_EQ(got.x, r.want.x);
        EXPECT_FLOAT_EQ(got.y, r.want.y);
        EXPECT_FLOAT_EQ(got.width, r.want.width);
        EXPECT_FLOAT_EQ(got.height, r.want.height);
    }
    int ox, oy;
    // get_origin adds the origin without the scale: 100 + 10 - 5 = 105 and 50 + 20 - 5 = 65.
    parent->get_origin(ox, oy);
    EXPECT_EQ(ox, 105);
    EXPECT_EQ(oy, 65);
    sui::_srect view = child->get_view_rect();
    EXPECT_FLOAT_EQ(view.x, 3);
    EXPECT_FLOAT_EQ(view.width, 4) << "unscaled";
    parent->del_ref();
}

// No visit runs here, so the positions come from the parent links and each level's place and
// scale: 10 + 2 x 3 = 16 and 20 + 2 x 4 = 28. Going back, 10 screen pixels across become 10 / 2 =
// 5.
TEST(sui_sbase, screen_position_and_local_position_undo_each_other) {
    auto* scene = new engine::scene();
    engine::director::get_instance().run_with_scene(scene);
    ASSERT_EQ(engine::director::get_instance().get_running_scene(), scene);
    sui::smanager& m = sui::smanager::get_instance();
    m.engine::node::set_parent(scene);

    auto* w = new container();
    w->place(10, 20, 50, 50)->set_scale(2, 2);
    w->engine::node::set_parent(&m);  // a shown top-level widget points at the manager's node
    auto* c = new box();
    c->place(3, 4, 5, 5);
    w->add(c);
    c->del_ref();

    sui::_spoint s = c->get_screen_pos();
    EXPECT_FLOAT_EQ(s.x, 16);
    EXPECT_FLOAT_EQ(s.y, 28);
    sui::_spoint local = c->get_loc_pos_by_screen(s.x + 10, s.y + 4);
    EXPECT_FLOAT_EQ(local.x, 5) << "two screen pixels per local pixel";
    EXPECT_FLOAT_EQ(local.y, 2);
    // The corner (16, 28) plus the unscaled size of 5 gives the last point inside, (21, 33).
    // get_box_by_manager below reports the scaled width, 2 x 5 = 10.
    EXPECT_TRUE(c->is_screen_pos_in(21, 33));
    EXPECT_FALSE(c->is_screen_pos_in(21.5f, 33));

    sui::_spoint by_manager = c->get_pos_by_manager();
    EXPECT_FLOAT_EQ(by_manager.x, 16);
    EXPECT_FLOAT_EQ(by_manager.y, 28);
    float x, y, bw, bh, sx, sy;
    c->get_box_by_manager(x, y, bw, bh, sx, sy);
    EXPECT_FLOAT_EQ(bw, 10);
    EXPECT_FLOAT_EQ(sx, 2);
    EXPECT_FLOAT_EQ(c->get_parent_sx(), 2);

    // The manager is a singleton that outlives the test, so its link to this scene is taken off,
    // and the widget is detached from the manager before it is released.
    m.engine::node::set_parent(nullptr);
    w->engine::node::set_parent(nullptr);
    w->del_ref();
}

// The screen test works in frame pixels and the scene test in the scene's own 60 x 30 size, so the
// two can differ. At x = 50.5 the box starts at pixel 101 of 100 but inside the scene's 60; at y =
// 30.5 it is past the scene's 30 but at pixel 61 of 80.
TEST(sui_sbase, culling_by_the_view_and_by_the_running_scene) {
    // A 100 x 80 frame showing a 50 x 40 design area: two pixels per point.
    static engine::gl_view view;
    view.set_frame_size(100, 80);
    view.set_design_resolution_size(50, 40, engine::resolution_policy_exact_fit);
    engine::director::get_instance().set_open_gl_view(&view);
    engine::scene* scene = engine::director::get_instance().get_running_scene();
    // An earlier test in the same process may have left a scene running. Reusing it or making one
    // lets this test run alone or after others.
    if (!scene) {
        scene = new engine::scene();
        engine::director::get_instance().run_with_scene(scene);
    }
    scene->set_content_size({60, 30});

    struct row {
        float x, y;
        bool on_screen, in_scene;
    } rows[] = {
        {0, 0, true, true},        {-10, 0, true, true},  // the right edge touches 0: still in
        {-10.5f, 0, false, false}, {50, 0, true, true},   // 2 x 50 = 100: the frame's last column
        {50.5f, 0, false, true},   {0, 30, true, true},  {0, 30.5f, true, false}, {0, 40.5f, false, false},
    };
    for (const row& r : rows) {
        auto* w = new box();
        w->place(0, 0, 10, 10)->visit(r.x, r.y, 1, 1, 1, false);
        EXPECT_EQ(w->is_in_screen_view(), r.on_screen) << r.x << "," << r.y;
        EXPECT_EQ(w->is_in_scene_view(), r.in_scene) << r.x << "," << r.y;
        w->del_ref();
    }
    engine::director::get_instance().set_open_gl_view(nullptr);
}

// engine::node and clib::refobject are both bases of the widget and must share one count. It goes
// 1, 2, 1, 0 through the two pointers, and the box dies once, at the last step.
TEST(sui_sbase, one_count_through_either_base_and_set_parent_survives_its_own_release) {
    int deaths = 0;
    auto* w = new box(&deaths);
    engine::node* as_node = w;
    clib::refobject* as_ui = w;
    as_node->add_ref();
    EXPECT_EQ(w->get_ref_count(), 2);
    as_ui->del_ref();
    as_node->del_ref();
    EXPECT_EQ(deaths, 1);

    // The old parent's remove_child drops the last reference in the middle of set_parent.
    deaths = 0;
    auto* parent = new container();
    auto* child = new box(&deaths);
    parent->add(child);
    child->del_ref();
    // Only the parent's reference is left now, so this call destroys the child. Afterwards the
    // pointer is dead, and the checks read just the counter and the parent.
    child->set_parent(nullptr, true);
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(parent->children().empty());
    parent->del_ref();
}

}  // namespace
