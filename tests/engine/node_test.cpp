// Nodes without GL: window positions against the parent's height, the parent pointer outside the
// child list, child order, references, transforms, and a UI object that is also a node living by a
// single count with a single id.
#include "platform/engine/node.h"

#include <gtest/gtest.h>

#include "core/memory_manager.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/sprite.h"

namespace {

TEST(engine_node, window_position_converts_against_the_parent_height) {
    engine::node parent;
    parent.set_content_size({100, 80});
    auto* child = new engine::node();
    child->set_win_position({10, 30});
    EXPECT_EQ(child->get_position(), (engine::point{0, 0})) << "no parent yet: nothing to convert against";
    EXPECT_FALSE(child->update_win_position());

    parent.add_child(child);
    EXPECT_EQ(child->get_position(), (engine::point{10, 50}));
    EXPECT_FALSE(child->update_win_position()) << "already there";
    child->set_win_position({2.5f, 80});
    EXPECT_EQ(child->get_position(), (engine::point{2.5f, 0}));
    EXPECT_EQ(child->get_win_position(), (engine::point{2.5f, 80}));

    // A parent pointer alone: the conversion uses it, the parent's list is untouched.
    engine::node other;
    other.set_content_size({0, 20});
    engine::node loose;
    loose.set_win_position({1, 5});
    loose.set_parent(&other);
    EXPECT_EQ(loose.get_position(), (engine::point{1, 15}));
    EXPECT_TRUE(other.get_children().empty());
    other.remove_child(&loose);
    EXPECT_EQ(loose.get_parent(), &other);
    loose.set_parent(nullptr);
    child->del_ref();
}

TEST(engine_node, children_keep_z_order_then_arrival_and_one_reference_each) {
    auto* parent = new engine::node();
    engine::node* kids[4];
    const int z[] = {3, -1, 3, 0};
    for (int i = 0; i < 4; ++i) {
        kids[i] = new engine::node();
        kids[i]->set_tag(i);
        EXPECT_TRUE(parent->add_child(kids[i], z[i]));
        EXPECT_EQ(kids[i]->get_ref(), 2);
    }
    EXPECT_FALSE(parent->add_child(kids[0])) << "a child cannot join twice";
    parent->visit();  // sorts (no GL needed: plain nodes draw nothing)
    auto order = [&] {
        std::vector<int> tags;
        for (engine::node* n : parent->get_children()) tags.push_back(n->get_tag());
        return tags;
    };
    EXPECT_EQ(order(), (std::vector<int>{1, 3, 0, 2}));
    kids[0]->set_z_order(3);  // reordering counts as a new arrival
    parent->visit();
    EXPECT_EQ(order(), (std::vector<int>{1, 3, 2, 0}));
    kids[2]->set_z_order_in_map(-7);
    EXPECT_EQ(kids[2]->get_z_order(), 3) << "the map order is a key of its own";

    kids[1]->remove_from_parent();
    EXPECT_EQ(kids[1]->get_ref(), 1);
    EXPECT_EQ(kids[1]->get_parent(), nullptr);
    EXPECT_EQ(parent->get_child_by_tag(3), kids[3]);
    parent->del_ref();  // releases the three remaining children
    for (engine::node* k : kids) {
        EXPECT_EQ(k->get_ref(), 1) << "only the creator's reference is left";
        EXPECT_EQ(k->get_parent(), nullptr);
        k->del_ref();
    }
}

TEST(engine_node, transform_places_anchor_scale_and_rotation) {
    engine::node parent;
    parent.set_position(100, 50);
    engine::node n;
    n.set_parent(&parent);
    n.set_content_size({20, 10});
    n.set_anchor_point({0.5f, 0.5f});
    n.set_position(10, 10);
    n.set_scale(2);
    n.set_rotation(90);  // clockwise
    float x, y;
    // The node's top-right corner (20, 10): 10 right and 5 up of the anchor, scaled, turned clockwise.
    n.node_to_world_transform().apply(20, 10, x, y);
    EXPECT_NEAR(x, 110 + 10, 1e-4);
    EXPECT_NEAR(y, 60 - 20, 1e-4);
    // Scenes and layers put their origin at the position; the anchor is only the pivot.
    n.set_rotation(0);
    n.set_ignore_anchor_point_for_position(true);
    n.node_to_parent_transform().apply(0, 0, x, y);
    EXPECT_NEAR(x, 10 + 10 - 20, 1e-4);
    EXPECT_NEAR(y, 10 + 5 - 10, 1e-4);
}

TEST(engine_node, displayed_alpha_takes_the_parents) {
    engine::node parent;
    engine::node child;
    child.set_parent(&parent);
    parent.set_alpha(128);
    child.set_alpha(128);
    parent.visit();
    child.visit();
    EXPECT_EQ(parent.get_displayed_alpha(), 128);
    EXPECT_EQ(child.get_displayed_alpha(), 64);
    child.set_parent(nullptr);
}

// What the UI does: a reference-counted UI object that is also a node.
class widget : public virtual clib::refobject, public engine::node {
public:
    explicit widget(bool* gone) : gone_(gone) {}
    explicit widget(int* deaths) : deaths_(deaths) {}
    ~widget() override {
        if (gone_) *gone_ = true;
        if (deaths_) ++*deaths_;
    }

private:
    bool* gone_ = nullptr;
    int* deaths_ = nullptr;
};

TEST(engine_node, a_widget_node_has_one_id_one_count_and_pooled_memory) {
    bool gone = false;
    auto* w = new widget(&gone);
    ASSERT_NE(w, nullptr);
    const clib::object& as_ui = static_cast<clib::refobject&>(*w);
    const clib::object& as_node = static_cast<engine::ref_object&>(*w);
    EXPECT_EQ(&as_ui, &as_node);
    EXPECT_EQ(as_ui.get_pid(), as_node.get_pid());
    EXPECT_GT(clib::memory_manager::usable_size(dynamic_cast<const void*>(w)), 0u);

    // An engine holder (a parent's list) and the UI count are the same count.
    engine::node parent;
    parent.add_child(w);
    EXPECT_EQ(w->get_ref(), 2);
    w->del_ref();
    EXPECT_FALSE(gone);
    parent.remove_child(w);
    EXPECT_TRUE(gone);
}

TEST(engine_node, a_widget_node_released_through_each_base_dies_once) {
    int deaths = 0;
    auto* w = new widget(&deaths);
    clib::refobject* as_ui = w;
    engine::ref_object* as_engine = w;
    as_engine->add_ref();
    EXPECT_EQ(as_ui->get_ref(), 2);
    EXPECT_EQ(as_engine->get_ref(), 2) << "the engine side reads the same count";
    as_ui->del_ref();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(w->get_ref(), 1);
    as_engine->del_ref();
    EXPECT_EQ(deaths, 1);

    // Held by engine holders and a UI holder at once: the last one out frees it.
    deaths = 0;
    auto* held = new widget(&deaths);
    {
        engine::node parent;
        parent.add_child(held);
        clib::ref_ptr<clib::refobject> ui_holder(held);
        clib::ref_ptr<engine::node> engine_holder = clib::ref_ptr<engine::node>::adopt(held);
        EXPECT_EQ(held->get_ref(), 3);
        parent.remove_child(held);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(engine_node, sprite_holds_its_texture_and_takes_the_rectangle_size) {
    auto* t = new engine::texture2d();  // no GL texture: draws nothing, still counted and listed
    EXPECT_TRUE(engine::texture2d::is_live(t));
    unsigned live = engine::texture2d::live_count();
    {
        engine::sprite s;
        EXPECT_FALSE(s.init_with_texture(nullptr));
        EXPECT_TRUE(s.init_with_texture(t, {{2, 3}, {10, 6}}));
        EXPECT_EQ(t->get_ref(), 2);
        EXPECT_EQ(s.get_content_size(), (engine::size{10, 6}));
        EXPECT_EQ(s.get_anchor_point(), (engine::point{0.5f, 0.5f}));
        s.visit();
    }
    EXPECT_EQ(t->get_ref(), 1);
    t->set_reload_record({true, "ui/a.png", 44, 0, 0});
    ASSERT_NE(t->get_reload_record(), nullptr);
    EXPECT_EQ(t->get_reload_record()->path, "ui/a.png");
    t->del_ref();
    EXPECT_EQ(engine::texture2d::live_count(), live - 1);
}

}  // namespace

namespace {

TEST(engine_gl_state, intersect_keeps_touching_boxes_and_refuses_disjoint_ones) {
    struct overlap {
        engine::rect a, b;
        bool ok;
        engine::rect out;
    };
    const overlap cases[] = {
        {{{0, 0}, {10, 10}}, {{5, 5}, {10, 10}}, true, {{5, 5}, {5, 5}}},
        {{{0, 0}, {10, 10}}, {{10, 0}, {5, 5}}, true, {{10, 0}, {0, 5}}},
        {{{0, 0}, {10, 10}}, {{2, 3}, {4, 4}}, true, {{2, 3}, {4, 4}}},
        {{{0, 0}, {10, 10}}, {{11, 0}, {5, 5}}, false, {}},
        {{{0, 0}, {10, 10}}, {{0, -6}, {5, 5}}, false, {}},
    };
    for (const overlap& c : cases) {
        engine::rect out;
        EXPECT_EQ(engine::gl_state::intersect(c.a, c.b, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, c.out);
        }
    }
}

}  // namespace
