// engine::node: the scene-graph node. A node has children ordered by z order (then by arrival), a
// position in its parent's space (y upwards, GL style), a scale, a rotation in degrees (positive turns
// clockwise on screen), an anchor point (0..1 of the content size; the point that sits at the
// position, and the pivot of scale and rotation) and a content size.
//
// What the UI needs beyond that:
// - a window position, y growing downwards: set_win_position stores it and, whenever the node has a
//   parent, converts it to the position (x, parent's content height - y) through the virtual
//   update_win_position, which a widget may override;
// - a parent pointer that can be set without joining the parent's child list (set_parent); a widget
//   node is drawn by its owner's visit, never by the engine's own traversal;
// - an alpha byte (the node's opacity; what is drawn takes alpha x the alpha its parent displayed);
// - an integer z order within a map (a free sort key, separate from the child z order);
// - a gray flag with a second shader program used while gray;
// - a virtual visit and a transform() that applies the node's transform to the current model-view.
//
// Ownership: the child list holds one reference per child; the parent pointer holds none. Destroying
// a node releases its children; a node that only points at it (set_parent) is not told, so its
// owner clears that pointer first. GL thread only.
#pragma once

#include "core/memory_allocator.h"
#include "platform/engine/gl_program.h"
#include "platform/engine/matrix.h"
#include "platform/engine/ref_object.h"
#include "platform/engine/types.h"

namespace engine {

class node : public ref_object {
public:
    node();
    ~node() override;

    // Children. add_child takes a reference and sets the child's parent; a child that already has a
    // parent in whose list it is is refused (false).
    bool add_child(node* child, int z_order = 0, int tag = -1);
    // Takes the child out of this node's list (releasing the list's reference); nothing when absent.
    void remove_child(node* child);
    void remove_from_parent();
    void remove_all_children();
    void reorder_child(node* child, int z_order);
    const clib::vector<node*>& get_children() const { return children_; }
    node* get_child_by_tag(int tag) const;

    node* get_parent() const { return parent_; }
    // Sets the parent pointer only (no child list is changed); converts the window position.
    void set_parent(node* parent);

    int get_z_order() const { return z_order_; }
    // Reorders the node in its parent's list when it is in one.
    void set_z_order(int z_order);
    int get_z_order_in_map() const { return z_order_in_map_; }
    void set_z_order_in_map(int value) { z_order_in_map_ = value; }
    int get_tag() const { return tag_; }
    void set_tag(int tag) { tag_ = tag; }

    const point& get_position() const { return position_; }
    void set_position(const point& p) { position_ = p; }
    void set_position(float x, float y) { position_ = {x, y}; }
    float get_scale_x() const { return scale_x_; }
    float get_scale_y() const { return scale_y_; }
    void set_scale(float s) { scale_x_ = scale_y_ = s; }
    void set_scale_x(float s) { scale_x_ = s; }
    void set_scale_y(float s) { scale_y_ = s; }
    float get_rotation() const { return rotation_; }
    void set_rotation(float degrees) { rotation_ = degrees; }
    const point& get_anchor_point() const { return anchor_; }
    void set_anchor_point(const point& p) { anchor_ = p; }
    point get_anchor_point_in_points() const;
    // When true (scenes and layers) the node's origin, not its anchor point, sits at the position;
    // the anchor point stays the pivot of scale and rotation.
    bool is_ignore_anchor_point_for_position() const { return ignore_anchor_; }
    void set_ignore_anchor_point_for_position(bool on) { ignore_anchor_ = on; }
    const size& get_content_size() const { return content_size_; }
    virtual void set_content_size(const size& s) { content_size_ = s; }
    bool is_visible() const { return visible_; }
    void set_visible(bool on) { visible_ = on; }

    // Window position (y downwards against the parent's content height).
    const point& get_win_position() const { return win_position_; }
    virtual void set_win_position(const point& p);
    // Converts the window position to the position; true when the position changed, false when it
    // was already there or the node has no parent.
    virtual bool update_win_position();

    std::uint8_t get_alpha() const { return alpha_; }
    void set_alpha(std::uint8_t alpha) { alpha_ = alpha; }
    // The alpha computed by the last visit: alpha x the parent's displayed alpha / 255.
    std::uint8_t get_displayed_alpha() const { return displayed_alpha_; }

    bool is_gray() const { return gray_; }
    void set_gray(bool on) { gray_ = on; }
    // Programs are held by the shader cache; the node keeps plain pointers.
    gl_program* get_shader_program() const { return program_; }
    void set_shader_program(gl_program* p) { program_ = p; }
    gl_program* get_gray_shader_program() const { return gray_program_; }
    void set_gray_shader_program(gl_program* p) { gray_program_ = p; }
    // The gray program while gray and one is set, else the normal program.
    gl_program* get_current_shader_program() const;

    // Draws the node and its children: nothing when invisible; otherwise pushes the model-view,
    // applies transform(), visits children with z order below 0, draws itself, visits the others, and
    // pops.
    virtual void visit();
    // Draws the node itself in its own space (nothing for a plain node).
    virtual void draw() {}
    // Multiplies the current model-view by node_to_parent_transform().
    void transform();
    mat4 node_to_parent_transform() const;
    // Through the parent pointers up to the root.
    mat4 node_to_world_transform() const;

protected:
    void update_displayed_alpha();

private:
    void sort_children();

    clib::vector<node*> children_;
    node* parent_ = nullptr;
    bool in_parent_list_ = false;
    bool children_dirty_ = false;
    int z_order_ = 0;
    int z_order_in_map_ = 0;
    unsigned arrival_ = 0;
    int tag_ = -1;
    point position_;
    float scale_x_ = 1;
    float scale_y_ = 1;
    float rotation_ = 0;
    point anchor_;
    bool ignore_anchor_ = false;
    size content_size_;
    bool visible_ = true;
    point win_position_;
    bool has_win_position_ = false;
    std::uint8_t alpha_ = 255;
    std::uint8_t displayed_alpha_ = 255;
    bool gray_ = false;
    gl_program* program_ = nullptr;
    gl_program* gray_program_ = nullptr;
};

}  // namespace engine
