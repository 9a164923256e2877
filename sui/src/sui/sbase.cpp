/*
 * Implements the widget base: set-up from records, parent links with a nesting limit, drawing
 * geometry, hit tests, and default touch and drag handling through scripts. A draw pass carries
 * origin, opacity and scale down from the parent; each visit stores the resulting screen
 * rectangle, and the later touch and visibility tests read that rectangle rather than recomputing
 * it. Touch and drag handlers test the widget's state and then call the script whose name is
 * stored for that event. Parent links are kept in both directions, so a dying widget can detach
 * the children that still point at it. Holders are expected to call refuses_child before linking a
 * child, because set_parent does not check for cycles or depth.
 */
#include "sui/sbase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "platform/engine/director.h"
#include "platform/engine/gl_view.h"
#include "platform/engine/matrix.h"
#include "sui/sdata.h"
#include "sui/sdata_library.h"
#include "sui/smanager.h"
#include "sui/spainter.h"
#include "sui/sui_script.h"

namespace sui {

namespace {

constexpr double pi = 3.14159265;

// Turns (px, py) about the pivot by the angle (radians, computed in float as the rule has it).
_spoint rotate_about(float px, float py, float pivot_x, float pivot_y, float angle) {
    // A quarter turn takes (10, 0) about (0, 0) to about (0, 10); passing the negative angle
    // undoes it, which is how the hit test uses this.
    double c = std::cos(double(angle)), s = std::sin(double(angle));
    double dx = px - pivot_x, dy = py - pivot_y;
    return {float(pivot_x + dx * c - dy * s), float(pivot_y + dx * s + dy * c)};
}

float radians(float degrees) {
    return float(degrees * pi / 180);
}

// All four edges count as inside: with x 10 and width 20, both 10 and 30 pass.
bool inside(const _srect& r, float x, float y) {
    return x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height;
}

// The conversion to engine::node* matters: the geometry walks compare node pointers, so the
// manager has to be seen through the same base.
engine::node* manager_node() {
    return &smanager::get_instance();
}

// The scale the geometry walks use for an ancestor node: the engine's for the running scene, the
// owning object's for a widget or the manager.
float node_scale(engine::node* n, bool horizontal) {
    engine::scene* running = engine::director::get_instance().get_running_scene();
    if (n != running) {
        // A cross-cast between two unrelated bases of one object. It yields null for a plain
        // engine node, which then falls through to the engine's own scale below.
        if (auto* owner = dynamic_cast<sabstract*>(n))
            return horizontal ? owner->get_scale_x() : owner->get_scale_y();
    }
    return horizontal ? n->get_scale_x() : n->get_scale_y();
}

}  // namespace

sbase::sbase(sui_type type) : type_(type) {
    // The two filter switches start from what the manager reports at the moment of construction.
    smanager& m = smanager::get_instance();
    filter_by_screen_ = m.get_filter_by_screen();
    filter_by_scene_ = m.get_filter_by_scene();
}

sbase::~sbase() {
    link_parent(nullptr);
    // Children that outlive this widget answer from themselves from now on.
    engine::node* self = this;
    // The links are cleared directly, not through link_parent, since that would edit the list this
    // loop is walking. The node's parent is cleared only if it still points here, because it may
    // have been pointed elsewhere or taken off.
    for (sbase* c : linked_children_) {
        c->parent_ = nullptr;
        if (c->engine::node::get_parent() == self) c->engine::node::set_parent(nullptr);
    }
    linked_children_.clear();
    if (hover_child_) hover_child_->del_ref();
    if (library_) library_->del_ref();
}

bool sbase::init(sdata* record) {
    // The kind is fixed at construction, so a record of another kind is turned away before
    // anything in the widget changes.
    if (!record || record->get_type() != type_) return false;
    set_width_height(record->get_width(), record->get_height());
    name_ = record->name;
    origin_x_ = record->origin_x;
    origin_y_ = record->origin_y;
    // A record's empty callback name leaves the widget's own.
    const std::pair<clib::string*, const clib::string*> names[] = {
        {&script_begin_, &record->script_begin},
        {&script_canel_, &record->script_canel},
        {&script_move_, &record->script_move},
        {&script_end_, &record->script_end},
        {&script_drag_start_, &record->script_drag_start},
        {&script_drag_canel_, &record->script_drag_canel},
        {&script_drag_enter_, &record->script_drag_enter},
        {&script_drag_out_, &record->script_drag_out},
        {&script_drag_end_, &record->script_drag_end}};
    for (const auto& n : names)
        if (!n.second->empty()) *n.first = *n.second;
    touch_event_ = record->touch_event != 0;
    drag_event_ = record->drag_event != 0;
    set_library(record->get_library());
    return true;
}

bool sbase::init(spainter* painter) {
    if (!painter || painter->get_type() != type_) return false;
    // The element record goes first so that the painter's values below override it. Being virtual,
    // this call reaches a derived widget's own record set-up.
    init(painter->get_sdata());
    set_position(painter->get_x(), painter->get_y());
    set_scale(painter->scale_x, painter->scale_y);
    if (!painter->name.empty()) name_ = painter->name;
    set_alpha(painter->get_alpha());
    const std::pair<clib::string*, const clib::string*> names[] = {
        {&script_begin_, &painter->on_touch_began},     {&script_canel_, &painter->on_touch_cancel},
        {&script_end_, &painter->on_touch_end},         {&script_move_, &painter->on_touch_moved},
        {&script_drag_start_, &painter->on_drag_start}, {&script_drag_canel_, &painter->on_drag_cancel},
        {&script_drag_enter_, &painter->on_drag_enter}, {&script_drag_out_, &painter->on_drag_out},
        {&script_drag_end_, &painter->on_drag_end}};
    // A name left empty by the painter keeps what the element record or the widget supplied, so a
    // painter can replace a callback but not remove one.
    for (const auto& n : names)
        if (!n.second->empty()) *n.first = *n.second;
    // Unlike the names, the switches are overwritten unconditionally: a zero in the painter turns
    // off what the element record turned on.
    touch_event_ = painter->touch_event != 0;
    drag_event_ = painter->drag_event != 0;
    return true;
}

void sbase::set_position(int x, int y) {
    x_ = x;
    y_ = y;
    engine::node::set_win_position({float(x), float(y)});
}

void sbase::set_win_position(float x, float y) {
    // The conversion drops the fraction towards zero: 10.7 is stored as 10 and -10.7 as -10.
    // Drawing reads the node's exact position, while get_view_rect and the manager and screen
    // walks read the stored integers.
    x_ = int(x);
    y_ = int(y);
    engine::node::set_win_position({x, y});
}

_spoint sbase::get_win_position() {
    const engine::point& p = engine::node::get_win_position();
    return {p.x, p.y};
}

void sbase::set_rotation(float degrees) {
    engine::node::set_rotation(degrees);
}

float sbase::get_rotation() {
    return engine::node::get_rotation();
}

void sbase::show() {
    shown_ = true;
    // A widget with a parent only has to start running, as its parent draws it; one without goes
    // to the manager to be shown.
    if (parent_)
        start_run();
    else
        smanager::get_instance().show_sui(this, unsigned(-1));
}

void sbase::show_top() {
    shown_ = true;
    if (parent_)
        start_run();
    else
        smanager::get_instance().show_sui_top(this, unsigned(-1));
}

void sbase::hide() {
    // A second hide does nothing, so stop_run and the manager's hide_sui are not repeated for a
    // widget already hidden.
    if (!shown_) return;
    shown_ = false;
    stop_run();
    if (!parent_) smanager::get_instance().hide_sui(this);
}

sbase* sbase::_find(const char*) {
    return nullptr;
}

sbase* sbase::find(const char* path) {
    if (!path) return nullptr;
    static constexpr const char* separators = " .:\t\r\n";
    // A private copy, split without shared tokeniser state: a lookup may run a script that finds too.
    clib::string copy(path);
    char* save = nullptr;
    // Each name is looked up in the widget found by the one before: "panel.list:item" makes three
    // _find calls, the first on this widget. The tokeniser writes terminators into its text, hence
    // the copy above.
    sbase* at = this;
    bool any = false;
    for (char* token = strtok_r(copy.data(), separators, &save); token;
         token = strtok_r(nullptr, separators, &save)) {
        any = true;
        at = at->_find(token);
        if (!at) return nullptr;
    }
    // A path that is empty or holds separators only gives null, not this widget.
    return any ? at : nullptr;
}

void sbase::set_name(const char* name) {
    name_.assign(name ? name : "");
}

void sbase::set_script_begin(const char* s) {
    script_begin_.assign(s ? s : "");
}

void sbase::set_script_move(const char* s) {
    script_move_.assign(s ? s : "");
}

void sbase::set_script_canel(const char* s) {
    script_canel_.assign(s ? s : "");
}

void sbase::set_script_end(const char* s) {
    script_end_.assign(s ? s : "");
}

void sbase::set_script_play_end(const char* s) {
    script_play_end_.assign(s ? s : "");
}

void sbase::set_script_drag_start(const char* s) {
    script_drag_start_.assign(s ? s : "");
}

void sbase::set_script_drag_cancel(const char* s) {
    script_drag_canel_.assign(s ? s : "");
}

void sbase::set_script_drag_enter(const char* s) {
    script_drag_enter_.assign(s ? s : "");
    // on_drag_enter tests this switch before it looks at the script, so a stored name alone would
    // never be called. Passing null or an empty name switches it on as well.
    drag_event_ = true;
}

void sbase::set_script_drag_out(const char* s) {
    script_drag_out_.assign(s ? s : "");
}

void sbase::set_script_drag_end(const char* s) {
    script_drag_end_.assign(s ? s : "");
}

void sbase::set_z(int z) {
    if (z == z_) return;
    z_ = z;
    // Only marks the parent's child order as stale; nothing is sorted here. An unchanged z returns
    // above and so leaves the mark alone.
    if (parent_) parent_->z_dirty_ = true;
}

void sbase::set_hover_child(sbase* child) {
    // The new reference is taken before the old one is dropped, so setting the same child again
    // cannot release it in between.
    if (child) child->add_ref();
    if (hover_child_) hover_child_->del_ref();
    hover_child_ = child;
}

void sbase::set_library(clib::refobject* library) {
    // Same order as set_hover_child: add first, release second, so that storing the library
    // already held is harmless.
    if (library) library->add_ref();
    if (library_) library_->del_ref();
    library_ = library;
}

void sbase::remove_child(sbase*) {}

void sbase::replace(sbase*, sbase*) {}

void sbase::set_parent(sbase* parent, bool notify) {
    // The old parent's remove_child may drop the last reference on this widget.
    clib::ref_ptr<sbase> keep(this);
    if (parent_ && notify) parent_->remove_child(this);
    // Runs whatever remove_child did to the link: link_parent works from the current parent_ and
    // returns at once if it already matches. The node's parent is set in either case, since it may
    // differ from the link.
    link_parent(parent);
    engine::node::set_parent(parent);
}

bool sbase::refuses_child(const sbase* child) const {
    // Widgets from this one up to its top, this one included; a longer chain than the limit is refused
    // without walking further.
    int above = 0;
    // above ends up as the number of links from the top to a child held here. A chain that is too
    // long leaves it at max_nesting + 1, which makes room negative and refuses any child.
    for (const sbase* p = this; p && above <= max_nesting; p = p->parent_, ++above) {
        if (p == child) {
            clib::log::print_error("[UI ERROR] add: a widget cannot hold itself or an ancestor\n");
            return true;
        }
    }
    // The links the child's own descendants may add below it.
    const int room = max_nesting - above;
    // nest_height_ may be too high after descendants have left, but not too low. The costly
    // recount is therefore needed only when the stored value would cause a refusal.
    if (room >= 0 && child->nest_height_ > room) {
        int exact = child->height_within(room);
        // A result above room is only where the walk gave up, not the true height, so it is not
        // stored.
        if (exact <= room) child->nest_height_ = exact;
    }
    if (room >= 0 && child->nest_height_ <= room) return false;
    clib::log::print_error("[UI ERROR] add: a widget nested more than %d deep is refused\n", max_nesting);
    return true;
}

int sbase::height_within(int limit) const {
    struct at {
        const sbase* widget;
        int level;
    };
    // An explicit list of pending widgets replaces recursion, so measuring a deep tree does not
    // use up the call stack it is meant to protect.
    clib::vector<at> pending{{this, 0}};
    int height = 0;
    while (!pending.empty()) {
        at a = pending.back();
        pending.pop_back();
        height = std::max(height, a.level);
        // Leaving at the first level past the limit also ends the walk if the links form a cycle,
        // as the level grows with every step.
        if (height > limit) return height;
        for (const sbase* c : a.widget->linked_children_) pending.push_back({c, a.level + 1});
    }
    return height;
}

void sbase::remove_parent() {
    set_parent(nullptr, true);
}

void sbase::link_parent(sbase* parent) {
    // Needed for correctness too: relinking to the same parent would otherwise shuffle the list
    // for no gain.
    if (parent == parent_) return;
    if (parent_) {
        clib::vector<sbase*>& siblings = parent_->linked_children_;
        // Constant-time removal: the last sibling moves into the freed slot and its link_slot_ is
        // updated before the pop. When this widget is itself the last one, the steps change
        // nothing but the size. The order of linked_children_ therefore carries no meaning.
        sbase* last = siblings.back();
        siblings[link_slot_] = last;
        last->link_slot_ = link_slot_;
        siblings.pop_back();
    }
    parent_ = parent;
    if (!parent) return;
    // The slot must be read before the push, when the size is still the index the new entry will
    // get.
    link_slot_ = unsigned(parent->linked_children_.size());
    parent->linked_children_.push_back(this);
    // Capped, so that a height past the limit reads as too deep and the walk ends even on a cycle.
    constexpr int cap = max_nesting + 1;
    int need = std::min(nest_height_ + 1, cap);
    // Stops at the first ancestor already high enough, since those above it were raised when it
    // was. Linking a widget of height 2 asks for 3 at the parent, 4 at the grandparent, and so on
    // up to the cap.
    for (sbase* p = parent; p && p->nest_height_ < need; p = p->parent_) {
        p->nest_height_ = need;
        need = std::min(need + 1, cap);
    }
}

void sbase::visit(float x0, float y0, float alpha, float sx, float sy, bool) {
    const engine::point& w = engine::node::get_win_position();
    // tx and ty include the widget's own scale, but its position is scaled by the parent's space
    // only. With x0 100, sx 2, position 10, own scale 0.5, origin 5 and width 40, tx is 1, the
    // left edge is 100 + 20 + 5 = 125 and the width is 40.
    float tx = sx * own_scale_x_, ty = sy * own_scale_y_;
    draw_rect_ = {x0 + sx * w.x + origin_x_ * tx, y0 + sy * w.y + origin_y_ * ty, width_ * tx, height_ * ty};
    set_render_alpha(combine_alpha(alpha));
}

sbase::child_space::child_space(sbase& w, float x0, float y0, float a, float sx0, float sy0, bool g,
                                bool own_scale)
    : gray(g || w.enable_gray_) {
    // The qualified call skips virtual dispatch; a plain visit would enter the container's
    // override, which is what creates this object, and recurse without end.
    w.sbase::visit(x0, y0, a, sx0, sy0, gray);
    const engine::point& p = w.engine::node::get_win_position();
    // The children's origin leaves out the origin offset, which shifts only the widget's own
    // rectangle. With the numbers used in visit, children start at 120 while the rectangle starts
    // at 125.
    x = x0 + sx0 * p.x;
    y = y0 + sy0 * p.y;
    alpha = w.combine_alpha(a);
    // sx and sy include the widget's scale even when own_scale is false; that flag governs only
    // the drawing matrix.
    sx = sx0 * w.own_scale_x_;
    sy = sy0 * w.own_scale_y_;
    // Pushed before the transform so that the destructor's pop restores the caller's matrix.
    // Objects of this class must be destroyed in reverse order of creation, which scoping ensures.
    engine::matrix_stack::push();
    w.transform();
    if (own_scale) w.scale();
}

sbase::child_space::~child_space() {
    engine::matrix_stack::pop();
}

void sbase::get_origin(int& ox, int& oy) {
    ox = int(draw_rect_.x) - origin_x_;
    oy = int(draw_rect_.y) - origin_y_;
}

void sbase::set_width_height(int width, int height) {
    width_ = width;
    height_ = height;
}

void sbase::set_width(int width) {
    width_ = width;
}

void sbase::set_height(int height) {
    height_ = height;
}

_srect sbase::get_view_rect() {
    return {float(x_), float(y_), float(width_), float(height_)};
}

bool sbase::contain_point(const _spoint& p) {
    // The rectangle is stored unrotated, so the point is turned back instead. With a rotation of
    // 90 about (0, 0), a touch at (0, 10) is tested as (10, 0).
    float r = get_rotation();
    if (r != 0) {
        _spoint q = rotate_about(p.x, p.y, draw_rect_.x - origin_x_, draw_rect_.y - origin_y_, radians(-r));
        return inside(draw_rect_, q.x, q.y);
    }
    for (sbase* a = parent_; a; a = a->parent_) {
        float ar = a->get_rotation();
        if (ar == 0) continue;
        int ox, oy;
        a->get_origin(ox, oy);
        _spoint q = rotate_about(p.x, p.y, float(ox), float(oy), radians(-ar));
        // Returns at the nearest rotated ancestor; rotations further up are not combined with it.
        return inside(draw_rect_, q.x, q.y);
    }
    return inside(draw_rect_, p.x, p.y);
}

bool sbase::check_touch(touch_list& touches) {
    if (!shown_ || !touch_event_) return false;
    // One point outside is enough to fail, so a touch with two fingers needs both on the widget.
    for (const stouch& t : touches)
        if (!contain_point({t.x, t.y})) return false;
    return true;
}

bool sbase::on_touch_begin(touch_list& touches) {
    if (!check_touch(touches)) return false;
    if (!script_begin_.empty()) return script_touch_begin(touches, this, script_begin_.c_str());
    // Without a begin script the touch is still claimed if an end or move script is waiting for
    // it. A widget with a cancel script alone does not claim it.
    return !script_end_.empty() || !script_move_.empty();
}

bool sbase::on_touch_move(touch_list& touches) {
    // No hit test here or in the cancel and end handlers, so a finger that has slid off the widget
    // still reaches its scripts.
    return !script_move_.empty() && script_touch_move(touches, this, script_move_.c_str());
}

bool sbase::on_touch_canel(touch_list& touches) {
    return !script_canel_.empty() && script_touch_canel(touches, this, script_canel_.c_str());
}

bool sbase::on_touch_end(touch_list& touches) {
    return !script_end_.empty() && script_touch_end(touches, this, script_end_.c_str());
}

bool sbase::call_script_begin(touch_list& touches, bool& handled) {
    // handled is left untouched when there is no script, so the caller should read it only after a
    // true result. The move, cancel and end forms behave alike.
    if (script_begin_.empty()) return false;
    handled = script_touch_begin(touches, this, script_begin_.c_str());
    return true;
}

bool sbase::call_script_move(touch_list& touches, bool& handled) {
    if (script_move_.empty()) return false;
    handled = script_touch_move(touches, this, script_move_.c_str());
    return true;
}

bool sbase::call_script_canel(touch_list& touches, bool& handled) {
    if (script_canel_.empty()) return false;
    handled = script_touch_canel(touches, this, script_canel_.c_str());
    return true;
}

bool sbase::call_script_end(touch_list& touches, bool& handled) {
    if (script_end_.empty()) return false;
    handled = script_touch_end(touches, this, script_end_.c_str());
    return true;
}

bool sbase::on_drag_start(sbase* item) {
    // The script's outcome does not affect the return value; a drag start is reported as true even
    // without a script.
    call_script_drag_start(item);
    return true;
}

bool sbase::on_drag_canel(sbase* item) {
    call_script_drag_canel(item);
    hover_ = false;
    return true;
}

bool sbase::on_drag_enter(sbase* item, touch_list& touches, bool& accepted) {
    if (!drag_event_ || !check_touch(touches)) return false;
    // Once the script has accepted, further enter calls are answered from hover_ without running
    // it again, until an out, end or cancel clears the flag.
    if (hover_) {
        accepted = true;
        return true;
    }
    // Both parts are needed: the call returns true whenever a script exists, while accepted
    // carries that script's answer.
    if (call_script_drag_enter(item, touches, accepted) && accepted) {
        hover_ = true;
        return true;
    }
    return false;
}

bool sbase::on_drag_out(sbase* item) {
    hover_ = false;
    if (hover_child_) {
        // The exchange empties hover_child_ before the child's handler runs, so a nested call does
        // not find it again. adopt takes over the reference already held, which keeps the child
        // alive through the call and is dropped on return. This widget's own script is then not
        // run.
        clib::ref_ptr<sbase> child = clib::ref_ptr<sbase>::adopt(std::exchange(hover_child_, nullptr));
        return child->on_drag_out(item);
    }
    return call_script_drag_out(item);
}

bool sbase::on_drag_end(sbase* item) {
    hover_ = false;
    if (hover_child_) {
        // Same hand-over as in on_drag_out: the drop goes to the hovering child, and this widget's
        // script runs only if there is none.
        clib::ref_ptr<sbase> child = clib::ref_ptr<sbase>::adopt(std::exchange(hover_child_, nullptr));
        return child->on_drag_end(item);
    }
    return call_script_drag_end(item);
}

bool sbase::call_script_drag_start(sbase* item) {
    if (!script_drag_start_.empty()) script_drag_start(this, item, script_drag_start_.c_str());
    return true;
}

bool sbase::call_script_drag_canel(sbase* item) {
    if (!script_drag_canel_.empty()) script_drag_canel(this, item, script_drag_canel_.c_str());
    return true;
}

bool sbase::call_script_drag_enter(sbase* item, touch_list& touches, bool& accepted) {
    if (script_drag_enter_.empty()) return false;
    accepted = script_drag_enter(item, touches, this, script_drag_enter_.c_str());
    return true;
}

bool sbase::call_script_drag_out(sbase* item) {
    return !script_drag_out_.empty() && script_drag_out(this, item, script_drag_out_.c_str());
}

bool sbase::call_script_drag_end(sbase* item) {
    return !script_drag_end_.empty() && script_drag_end(this, item, script_drag_end_.c_str());
}

bool sbase::call_script_play_end() {
    return !script_play_end_.empty() && script_play_end(this, script_play_end_.c_str());
}

bool sbase::call_script_frame_change(int frame) {
    if (script_frame_change_.empty()) return false;
    script_frame_change(frame, this, script_frame_change_.c_str());
    return true;
}

void sbase::scale() {
    // Skips the matrix multiplication for the common unscaled widget.
    if (own_scale_x_ != 1 || own_scale_y_ != 1) engine::matrix_stack::scale(own_scale_x_, own_scale_y_, 1);
}

float sbase::get_parent_sx() {
    float s = 1;
    // The product starts at the parent, so this widget's own scale is left out: a parent at 2
    // under a grandparent at 0.5 gives 1.
    for (engine::node* n = engine::node::get_parent(); n; n = n->get_parent()) s *= node_scale(n, true);
    return s;
}

float sbase::get_parent_sy() {
    float s = 1;
    for (engine::node* n = engine::node::get_parent(); n; n = n->get_parent()) s *= node_scale(n, false);
    return s;
}

_spoint sbase::get_pos_by_manager() {
    float x, y, w, h, sx, sy;
    get_box_by_manager(x, y, w, h, sx, sy);
    return {x, y};
}

void sbase::get_box_by_manager(float& x, float& y, float& w, float& h, float& sx, float& sy) {
    x = float(x_);
    y = float(y_);
    sx = own_scale_x_;
    sy = own_scale_y_;
    engine::node* root = manager_node();
    // The walk ends at the manager, or at the first node that is not a widget, so the result is
    // relative to that node and leaves out its position and scale.
    for (engine::node* n = engine::node::get_parent(); n && n != root;) {
        auto* p = dynamic_cast<sbase*>(n);
        if (!p) break;
        // Scale first, then add: the running position is in the parent's space. A child at 5 in a
        // parent at 10 with scale 2 comes out at 5 * 2 + 10 = 20.
        x = x * p->own_scale_x_ + float(p->x_);
        y = y * p->own_scale_y_ + float(p->y_);
        sx *= p->own_scale_x_;
        sy *= p->own_scale_y_;
        n = p->engine::node::get_parent();
    }
    w = float(width_) * sx;
    h = float(height_) * sy;
}

_spoint sbase::get_screen_pos() {
    engine::scene* running = engine::director::get_instance().get_running_scene();
    if (!running) return {0, 0};
    smanager& m = smanager::get_instance();
    float px = 0, py = 0;
    engine::node* n = this;
    while (n) {
        if (n == running) {
            const engine::point& w = n->get_win_position();
            px += w.x;
            py += w.y;
            break;
        }
        // From the manager the walk jumps straight to the running scene instead of asking for the
        // node's parent, applying the scene's scale on the way. The next pass then adds the
        // scene's position and stops.
        if (n == &m) {
            px += float(m.get_x());
            py += float(m.get_y());
            px *= running->get_scale_x();
            py *= running->get_scale_y();
            n = running;
            continue;
        }
        // A node that is not a widget adds no position, though its scale still counts for what
        // lies below it.
        auto* w = dynamic_cast<sbase*>(n);
        if (w) {
            px += float(w->x_);
            py += float(w->y_);
        }
        // Each pass has added a position in the parent's space and now multiplies by that parent's
        // scale. A widget at 5 under a manager at 10 with scale 2, in an unscaled scene at 0, ends
        // at 20.
        engine::node* up = n->get_parent();
        if (!up) break;
        float kx, ky;
        if (up == running) {
            kx = running->get_scale_x();
            ky = running->get_scale_y();
        } else if (up == &m) {
            kx = m.get_scale_x();
            ky = m.get_scale_y();
        } else {
            kx = node_scale(up, true);
            ky = node_scale(up, false);
        }
        px *= kx;
        py *= ky;
        n = up;
    }
    // The direct parent's rotation is applied last, about its origin as of its last draw, so this
    // step depends on the parent having been drawn.
    if (parent_ && parent_->get_rotation() != 0) {
        int ox, oy;
        parent_->get_origin(ox, oy);
        _spoint q = rotate_about(px, py, float(ox), float(oy), radians(parent_->get_rotation()));
        px = q.x;
        py = q.y;
    }
    return {px, py};
}

bool sbase::is_screen_pos_in(float x, float y) {
    _spoint s = get_screen_pos();
    return s.x <= x && x <= s.x + float(width_) && s.y <= y && y <= s.y + float(height_);
}

_spoint sbase::get_loc_pos_by_screen(float x, float y) {
    // Collected from the widget upwards, then walked backwards, because each origin needs the
    // accumulated scale of everything above it.
    clib::vector<engine::node*> chain;
    for (engine::node* n = this; n; n = n->get_parent()) chain.push_back(n);
    float ax = 1, ay = 1, ox = 0, oy = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const engine::point& w = (*it)->get_win_position();
        ox += w.x * ax;
        oy += w.y * ay;
        ax *= node_scale(*it, true);
        ay *= node_scale(*it, false);
    }
    // Inverts the mapping built above. With a root at 100 and scale 2 and this widget at 10 with
    // scale 1, ox is 120 and ax is 2, so screen x 130 gives 5. Scales along the chain must be
    // non-zero, and rotation is not considered.
    return {(x - ox) / ax, (y - oy) / ay};
}

bool sbase::is_in_screen_view() {
    // The view's geometry is read once and kept for the life of the process.
    struct view_geometry {
        float fw = 0, fh = 0, kx = 1, ky = 1, vx = 0, vy = 0;
    };
    static const view_geometry g = [] {
        view_geometry v;
        engine::gl_view* view = engine::director::get_instance().get_open_gl_view();
        if (!view) view = &engine::gl_view::shared_open_gl_view();
        v.fw = view->get_frame_size().width;
        v.fh = view->get_frame_size().height;
        v.kx = view->get_scale_x();
        v.ky = view->get_scale_y();
        v.vx = view->get_viewport_rect().origin.x;
        v.vy = view->get_viewport_rect().origin.y;
        return v;
    }();
    // Converts the drawn corner to frame pixels: with kx 2 and vx 10, a left edge at 5 becomes 20.
    // A rectangle that merely touches the frame's edge still counts as visible.
    float l = g.kx * draw_rect_.x + g.vx;
    float t = g.ky * draw_rect_.y + g.vy;
    return !(l + g.kx * float(width_) < 0 || l > g.fw || t + g.ky * float(height_) < 0 || t > g.fh);
}

bool sbase::is_in_scene_view() {
    engine::scene* running = engine::director::get_instance().get_running_scene();
    // With no scene to compare against, the widget counts as in view.
    if (!running) return true;
    const engine::size& s = running->get_content_size();
    return !(draw_rect_.x + float(width_) < 0 || draw_rect_.x > s.width ||
             draw_rect_.y + float(height_) < 0 || draw_rect_.y > s.height);
}

bool _compare_zorder(sbase* a, sbase* b) {
    // Strictly less, as the standard sorts require: equal z values compare false both ways, so
    // their relative order is kept only by a stable sort.
    return a->get_z() < b->get_z();
}

}  // namespace sui
