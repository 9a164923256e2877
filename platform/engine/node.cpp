/*
 * Keeps the child lists and their references, places nodes in their parent's space and draws the
 * tree depth first. visit computes the displayed alpha before going down, because a child scales
 * its own by its parent's, and multiplies the transform onto the model-view between a push and a
 * pop. Adding or reordering a child only marks the list dirty; the sort waits for the next visit.
 */
#include "platform/engine/node.h"

#include <algorithm>
#include <numbers>

namespace engine {

namespace {

// One counter serves all nodes. It breaks ties between equal z orders, since std::sort alone may
// swap equal elements.
unsigned next_arrival() {
    static unsigned counter = 0;
    return ++counter;
}

}  // namespace

node::node() = default;

node::~node() {
    remove_all_children();
}

bool node::add_child(node* child, int z_order, int tag) {
    // The test is on list membership, so a child whose parent was set only through set_parent can
    // still be added.
    if (!child || child == this || child->in_parent_list_) return false;
    child->add_ref();
    children_.push_back(child);
    child->z_order_ = z_order;
    child->arrival_ = next_arrival();
    if (tag != -1) child->tag_ = tag;
    child->in_parent_list_ = true;
    children_dirty_ = true;
    child->set_parent(this);
    return true;
}

void node::remove_child(node* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    children_.erase(it);
    child->in_parent_list_ = false;
    child->parent_ = nullptr;
    // This comes last, because dropping the list's reference may delete the child.
    child->del_ref();
}

void node::remove_from_parent() {
    if (parent_ && in_parent_list_) parent_->remove_child(this);
}

void node::remove_all_children() {
    clib::vector<node*> old;
    // The list is emptied first, so code run by a child's release finds no half-released entries
    // in children_.
    old.swap(children_);
    for (node* child : old) {
        child->in_parent_list_ = false;
        child->parent_ = nullptr;
        child->del_ref();
    }
}

void node::reorder_child(node* child, int z_order) {
    if (!child || child->parent_ != this || !child->in_parent_list_) return;
    child->z_order_ = z_order;
    child->arrival_ = next_arrival();
    children_dirty_ = true;
}

node* node::get_child_by_tag(int tag) const {
    for (node* child : children_) {
        if (child->tag_ == tag) return child;
    }
    return nullptr;
}

void node::set_parent(node* parent) {
    parent_ = parent;
    if (has_win_position_) update_win_position();
}

void node::set_z_order(int z_order) {
    if (parent_ && in_parent_list_) {
        parent_->reorder_child(this, z_order);
    } else {
        z_order_ = z_order;
    }
}

point node::get_anchor_point_in_points() const {
    return {anchor_.x * content_size_.width, anchor_.y * content_size_.height};
}

void node::set_win_position(const point& p) {
    win_position_ = p;
    has_win_position_ = true;
    update_win_position();
}

bool node::update_win_position() {
    if (!parent_) return false;
    // A window y of 100 in a parent 600 high becomes 500.
    point p{win_position_.x, parent_->get_content_size().height - win_position_.y};
    if (p == position_) return false;
    position_ = p;
    return true;
}

gl_program* node::get_current_shader_program() const {
    return gray_ && gray_program_ ? gray_program_ : program_;
}

void node::update_displayed_alpha() {
    unsigned inherited = parent_ ? parent_->displayed_alpha_ : 255;
    // The division rounds down: 128 under a parent showing 128 gives 16384 / 255 = 64.
    displayed_alpha_ = std::uint8_t(alpha_ * inherited / 255);
}

void node::sort_children() {
    if (!children_dirty_) return;
    std::sort(children_.begin(), children_.end(), [](const node* a, const node* b) {
        return a->z_order_ != b->z_order_ ? a->z_order_ < b->z_order_ : a->arrival_ < b->arrival_;
    });
    children_dirty_ = false;
}

void node::visit() {
    if (!visible_) return;
    update_displayed_alpha();
    matrix_stack::push();
    transform();
    sort_children();
    std::size_t i = 0;
    // Children are visited by index: a child's visit may not keep iterators of this list valid.
    for (; i < children_.size() && children_[i]->z_order_ < 0; ++i) children_[i]->visit();
    draw();
    for (; i < children_.size(); ++i) children_[i]->visit();
    matrix_stack::pop();
}

void node::transform() {
    matrix_stack::multiply(node_to_parent_transform());
}

mat4 node::node_to_parent_transform() const {
    point ap = get_anchor_point_in_points();
    float x = position_.x, y = position_.y;
    // Without scale and rotation this offset cancels the translation by -ap below, so the node's
    // origin lands on the position.
    if (ignore_anchor_) {
        x += ap.x;
        y += ap.y;
    }
    float radians = -rotation_ * std::numbers::pi_v<float> / 180.0f;
    // Read from the right: the anchor point moves to the origin, scale and rotation act around it,
    // then the result goes to its place.
    return mat4::translation(x, y, 0) * mat4::rotation_z(radians) * mat4::scaling(scale_x_, scale_y_, 1) *
           mat4::translation(-ap.x, -ap.y, 0);
}

mat4 node::node_to_world_transform() const {
    mat4 m = node_to_parent_transform();
    // Each ancestor goes on the left, so it acts after the transforms of the nodes below it.
    for (const node* p = parent_; p; p = p->parent_) m = p->node_to_parent_transform() * m;
    return m;
}

}  // namespace engine
