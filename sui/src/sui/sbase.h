// sui::sbase: the base of every widget. It is a sui::sabstract and an engine node in one object (one
// allocation, one id, one reference count), and adds the box (size and origin offset), the parent link,
// the z value, the name and kind, the script callback names, the touch and drop switches, the screen
// rectangle of the last draw, the hit test and the default touch and drag behaviour.
//
// Names the node also has (set_position, set_alpha, set_parent, get_parent, visit, rotation, the window
// position) are the widget's own: the node's forms stay reachable through engine::node.
//
// Ownership: a widget lives by its reference count; the creator holds the first reference. A container
// holds one per child, the UI manager's layers one per shown top-level widget, hover_child and library
// one each; the parent link holds none. A widget's node is never put in an engine child list: widgets are
// drawn only through their owner's visit.
//
// Parent links: the parent link and the node's parent are set together by set_parent; a container may
// take a child's node off its own (a child in a hidden frame) and the UI manager points a top-level
// widget's node at itself, but a node's parent that is a widget is always the widget's parent. Every
// widget knows the widgets that name it as their parent, and when it dies it clears both links of each,
// so no link outlives the parent, whoever set it (a script may name any widget as a parent without
// the parent holding it). Main (GL) thread only.
#pragma once

#include "core/memory_allocator.h"
#include "platform/engine/node.h"
#include "sui/sabstract.h"
#include "sui/sui_types.h"

namespace sui {

class sdata;
class spainter;

class sbase : public sabstract, public engine::node {
public:
    explicit sbase(sui_type type);
    ~sbase() override;

    // Initialise from an element record (size, name, origin, the non-empty callback names, the touch and
    // drop switches, one reference on the record's library) or from a painter record (its element
    // record first, then position, scale, name when it has one, alpha and the non-empty callback names).
    // False for null or a record of another kind.
    virtual bool init(sdata* record);
    virtual bool init(spainter* painter);

    bool update(unsigned int) override { return true; }
    void set_position(int x, int y) override;
    using sabstract::hide;
    using sabstract::show;
    void show() override;
    void hide() override;
    virtual void show_top();
    void set_rotation(float degrees) override;
    float get_rotation() override;
    using sabstract::get_alpha;
    using sabstract::get_scale_x;
    using sabstract::get_scale_y;
    using sabstract::set_alpha;
    using sabstract::set_scale;

    // A child of this widget by name (null here; containers look among their children).
    virtual sbase* _find(const char* name);

    // Touch handlers (defaults: the widget's scripts).
    virtual bool on_touch_begin(touch_list& touches);
    virtual bool on_touch_move(touch_list& touches);
    virtual bool on_touch_canel(touch_list& touches);
    virtual bool on_touch_end(touch_list& touches);
    virtual bool on_drag_start(sbase* item);
    virtual bool on_drag_canel(sbase* item);
    virtual bool on_drag_enter(sbase* item, touch_list& touches, bool& accepted);
    virtual bool on_drag_out(sbase* item);
    virtual bool on_drag_end(sbase* item);
    // false when the name is empty; else handled = the script's result and true.
    virtual bool call_script_begin(touch_list& touches, bool& handled);
    virtual bool call_script_move(touch_list& touches, bool& handled);
    virtual bool call_script_canel(touch_list& touches, bool& handled);
    virtual bool call_script_end(touch_list& touches, bool& handled);
    virtual bool call_script_drag_start(sbase* item);
    virtual bool call_script_drag_canel(sbase* item);
    virtual bool call_script_drag_enter(sbase* item, touch_list& touches, bool& accepted);
    virtual bool call_script_drag_out(sbase* item);
    virtual bool call_script_drag_end(sbase* item);
    virtual bool call_script_play_end();
    virtual bool call_script_frame_change(int frame);

    // Hit test against draw_rect (inclusive), undoing the widget's own rotation or else that of its
    // nearest rotated ancestor.
    virtual bool contain_point(const _spoint& p);
    // Shown, touch-enabled and every point inside (an empty list passes).
    virtual bool check_touch(touch_list& touches);

    // Containers override these two; nothing here.
    virtual void remove_child(sbase* child);
    virtual void replace(sbase* new_child, sbase* old_child);
    // With notify and a parent already set, that parent's remove_child(this) runs first. Then the parent
    // link and the node's parent become parent (none for null). No reference.
    virtual void set_parent(sbase* parent, bool notify);
    sbase* get_parent() const { return parent_; }
    // The most parent links above any widget that a holder accepts: drawing, touches, running, stopping
    // and releasing walk a tree one level of the GL thread's stack per level, so a deeper child is
    // refused rather than overrunning the stack.
    static constexpr int max_nesting = 256;
    // True (logged) when this widget must not hold child: child is this widget or one of its ancestors
    // (held here it would draw, run and walk up to itself for ever; the walk follows the parent links,
    // which the node's parents follow), or child or one of its descendants would sit more than
    // max_nesting links below the top. Every holder asks before it takes a child.
    bool refuses_child(const sbase* child) const;
    // Leaves the parent: it forgets this widget (remove_child), and both links are cleared.
    void remove_parent();

    // The engine's own traversal: widgets are drawn only through visit(x, y, alpha, sx, sy, gray).
    void visit() override {}
    // The base part of drawing: draw_rect and the render alpha. x0, y0: screen origin of the parent's
    // space; alpha: inherited opacity; sx, sy: accumulated scale of the parent's space.
    virtual void visit(float x0, float y0, float alpha, float sx, float sy, bool gray);
    // The opening and the close of a container's visit in one object. Made from the container's visit
    // arguments, it draws the base part (gray: the caller's or the widget's own), pushes the drawing
    // matrix and applies the node's transform and, with own_scale, the widget's scale; its members are
    // the space the children are drawn in (origin, opacity, scale, gray). The matrix is popped when it
    // goes out of scope.
    class child_space {
    public:
        child_space(sbase& w, float x0, float y0, float alpha, float sx, float sy, bool gray,
                    bool own_scale = true);
        ~child_space();
        child_space(const child_space&) = delete;
        child_space& operator=(const child_space&) = delete;

        float x, y, alpha, sx, sy;
        bool gray;
    };
    // Stores x and y truncated; the node keeps the fraction.
    using engine::node::set_win_position;
    virtual void set_win_position(float x, float y);
    virtual _spoint get_win_position();
    _spoint get_position_ex() { return get_win_position(); }
    void set_position_ex(float x, float y) { set_win_position(x, y); }
    // The widget's position on screen as of its last draw: draw_rect's corner less the origin offset.
    virtual void get_origin(int& ox, int& oy);
    virtual void set_width_height(int width, int height);
    virtual void set_width(int width);
    virtual void set_height(int height);

    // Frames: defaults for widgets without frames.
    virtual int get_frame_count() { return 1; }
    virtual int get_cur_frame() { return 1; }
    virtual int get_rep_count() { return -1; }
    virtual bool is_run() { return true; }
    virtual bool next_frame() { return true; }
    virtual bool next_frame(unsigned int) { return true; }
    virtual bool frame(unsigned int) { return true; }
    virtual bool start_run() { return true; }
    virtual bool stop_run() { return true; }
    virtual int get_height() { return height_; }
    virtual int get_width() { return width_; }
    // (x, y, width, height): relative to the parent, unscaled.
    virtual _srect get_view_rect();

    // The path is split at runs of blanks, ".", ":", tabs, CR and LF; each name is looked up with the
    // _find of the widget found so far. Null when a step fails or there is no name. The argument is not
    // changed. No reference for the caller.
    sbase* find(const char* path);

    void set_z(int z);
    int get_z() const { return z_; }
    void set_zsort(bool on) { zsort_ = on; }
    bool is_zsort() const { return zsort_; }
    bool is_z_dirty() const { return z_dirty_; }
    void set_z_dirty(bool on) { z_dirty_ = on; }

    const char* get_name() const { return name_.c_str(); }
    void set_name(const char* name);
    sui_type get_type() const { return type_; }
    int get_ref_count() const { return get_ref(); }
    bool is_show() const { return shown_; }
    // The shown switch alone (no run call, no layer): for containers that cull their children.
    void set_shown(bool on) { shown_ = on; }
    void set_touch_event(bool on) { touch_event_ = on; }
    bool receive_touch_event() const { return touch_event_; }
    void set_drag_event(bool on) { drag_event_ = on; }
    bool receive_drag_event() const { return drag_event_; }
    void set_move(bool on) { move_ = on; }
    bool get_move() const { return move_; }
    void set_extend(int v) { extend_ = v; }
    int get_extend() const { return extend_; }
    bool is_hover() const { return hover_; }
    const _srect& get_draw_rect() const { return draw_rect_; }
    int get_origin_x() const { return origin_x_; }
    int get_origin_y() const { return origin_y_; }
    void set_origin(int ox, int oy) {
        origin_x_ = ox;
        origin_y_ = oy;
    }
    // hover_child holds one reference (containers set it while a child hovers for them).
    sbase* get_hover_child() const { return hover_child_; }
    void set_hover_child(sbase* child);
    // The UI library the widget was built from; one reference held.
    clib::refobject* get_library() const { return library_; }
    void set_library(clib::refobject* library);

    // Each stores the name (null as empty); set_script_drag_enter also switches drop handling on.
    void set_script_begin(const char* s);
    void set_script_move(const char* s);
    void set_script_canel(const char* s);
    void set_script_end(const char* s);
    void set_script_play_end(const char* s);
    void set_script_drag_start(const char* s);
    void set_script_drag_cancel(const char* s);
    void set_script_drag_enter(const char* s);
    void set_script_drag_out(const char* s);
    void set_script_drag_end(const char* s);

    // Multiplies the drawing matrix by (scale_x, scale_y, 1) when either differs from 1.
    void scale();
    using sabstract::scale;

    // Geometry for the scripts.
    float get_parent_sx();
    float get_parent_sy();
    _spoint get_pos_by_manager();
    void get_box_by_manager(float& x, float& y, float& w, float& h, float& sx, float& sy);
    _spoint get_screen_pos();
    bool is_screen_pos_in(float x, float y);
    _spoint get_loc_pos_by_screen(float x, float y);
    bool is_in_screen_view();
    bool is_in_scene_view();

protected:
    int width_ = 0;
    int height_ = 0;
    int origin_x_ = 0;
    int origin_y_ = 0;
    clib::string script_begin_;
    clib::string script_canel_;
    clib::string script_end_;
    clib::string script_move_;
    clib::string script_frame_change_;
    clib::string script_play_end_;
    clib::string script_drag_start_;
    clib::string script_drag_canel_;
    clib::string script_drag_enter_;
    clib::string script_drag_out_;
    clib::string script_drag_end_;
    sui_type type_;
    clib::string name_;
    sbase* parent_ = nullptr;
    int extend_ = 0;
    bool shown_ = true;
    bool hover_ = false;
    bool touch_event_ = false;
    bool drag_event_ = false;
    sbase* hover_child_ = nullptr;
    _srect draw_rect_;
    bool move_ = true;
    clib::refobject* library_ = nullptr;
    int z_ = 0;
    bool zsort_ = false;
    bool z_dirty_ = false;

private:
    // parent_ = parent, and this widget moves from the old parent's linked_children_ to the new one's;
    // the new ancestors' nest_height_ is raised to cover it.
    void link_parent(sbase* parent);
    // The links from this widget down to its deepest linked descendant, or a value above limit as soon
    // as one lies deeper (a walk over the linked children without recursion).
    int height_within(int limit) const;

    // The widgets whose parent link names this one; link_slot_ is this widget's index in its parent's.
    clib::vector<sbase*> linked_children_;
    unsigned link_slot_ = 0;
    // At least the links from this widget down to its deepest linked descendant (0 for none), at most
    // max_nesting + 1: raised when a descendant links, left as it is when one leaves, and set to the
    // exact height when a refusal would rest on a stale value. So the check per hold is one walk up.
    mutable int nest_height_ = 0;
};

// True when a's z is less than b's: the order of the containers' z sort.
bool _compare_zorder(sbase* a, sbase* b);

}  // namespace sui
