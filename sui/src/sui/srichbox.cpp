/*
 * Builds the flow by appending to the current line, opening a new line when the next piece does
 * not fit. Insertions, removals and scroll steps only mark the layout pending; child_layout()
 * later stacks the lines from the scroll position and stores the content height that the scrolling
 * works with. Drawing takes the scroll step first, then draws the component's frames, then the
 * lines inside the clip. Touches and drops go to the lines' pieces before the component's own
 * children.
 */
#include "sui/srichbox.h"

#include "sui/font_util.h"
#include "sui/slabel.h"
#include "sui/smultibase.h"
#include "sui/spainter.h"
#include "sui/srichbox_line.h"
#include "sui/ui_clip.h"

namespace sui {

// The rules given here: a move without the followed touch keeps the last travel, intervals are
// timed only after a begin, and the move-end script does not run.
srichbox::srichbox(sui_type type) : sscroll(type, {true, true, false}) {}

srichbox::~srichbox() {
    remove_all();
}

// The line copies item_spacing now, so a later change of the spacing reaches only lines opened
// after it.
srichbox_line* srichbox::new_line() {
    current_ = new srichbox_line(item_spacing);
    lines_.push_back(current_);
    return current_;
}

// The lines are moved out of the box before they are destroyed, so a call that comes back in
// during the teardown finds an empty flow and no current line.
bool srichbox::remove_all() {
    current_ = nullptr;
    auto lines = std::move(lines_);
    lines_.clear();
    for (srichbox_line* l : lines) {
        // A piece that someone else still holds must not point at this box any more.
        for (std::size_t i = 0; i < l->piece_count(); ++i) {
            sbase* piece = l->get_piece(i);
            if (piece && piece->get_parent() == this) piece->set_parent(nullptr, false);
        }
        delete l;
    }
    touch_child_.reset();
    set_hover_child(nullptr);
    // The next height asked for is that of the empty flow.
    layout_dirty_ = true;
    return true;
}

void srichbox::remove_child(sbase* child) {
    if (!child || child->get_parent() != this) return;
    // The group's reference may be the last one, and the child is still used after the line has
    // dropped it.
    clib::ref_ptr<sbase> keep(child);
    bool dropped = false;
    // drop_piece() stands before the "or" so that it runs for each line; the other way round, the
    // first hit would skip the rest.
    for (srichbox_line* l : lines_) dropped = l->drop_piece(child) || dropped;
    // In no line, so it is one of the component's own children.
    if (!dropped) {
        scomponent::remove_child(child);
        return;
    }
    child->stop_run();
    child->set_parent(nullptr, false);
    layout_dirty_ = true;
}

// With a box 200 wide, a line at 150 and a spacing of 5, a widget of width 45 ends at 200 and
// stays, while one of 46 opens a new line. A widget wider than the box is placed all the same.
// Each widget gets a group of its own.
bool srichbox::insert(sbase* widget, bool new_line_flag) {
    if (!widget || refuses_child(widget)) return false;
    clib::ref_ptr<sbase> keep(widget);
    if (new_line_flag || !current_) new_line();
    current_->layout();
    // The piece would sit at width + item spacing: it fits only when its right edge stays inside.
    if (width_ < (long long)current_->get_width() + item_spacing + widget->get_width()) new_line();
    widget->set_parent(this, true);
    widget->start_run();
    auto* group = new smultibase();
    int index = group->add_child(widget);
    current_->add(group, index);
    // The line's entry took its own reference in add(), so this gives up the creator's and leaves
    // the line as holder.
    group->del_ref();
    layout_dirty_ = true;
    return true;
}

int srichbox::insert_gbk(const char* text, const char* font, int size, double color, int spacing, bool nl) {
    return insert_gbk(text, font, size, color, spacing, 0.0, 0.0f, nl);
}

int srichbox::insert_utf8(const char* text, const char* font, int size, double color, int spacing, bool nl) {
    return insert_utf8(text, font, size, color, spacing, 0.0, 0.0f, nl);
}

int srichbox::insert_gbk(const char* text, const char* font, int size, double color, int spacing,
                         double border_color, float border_weight, bool nl) {
    if (!text || !*text) return 0;
    clib::string utf8;
    convert(text, utf8, "GBK", "UTF-8");
    if (utf8.empty()) return 0;
    return insert_text(utf8.c_str(), font, size, color, spacing, border_color, border_weight, nl);
}

int srichbox::insert_utf8(const char* text, const char* font, int size, double color, int spacing,
                          double border_color, float border_weight, bool nl) {
    if (!text || !*text) return 0;
    return insert_text(text, font, size, color, spacing, border_color, border_weight, nl);
}

// Cuts the text into labels, one per pass: measure what fits, place it, erase it from the rest,
// and close the line while text remains. All labels share one group, though they may lie on
// several lines. The result sums the full heights of the lines touched, including what already
// stood on the first one, without line spacing.
int srichbox::insert_text(const char* utf8, const char* font, int size, double color, int spacing,
                          double border_color, float border_weight, bool nl) {
    if (nl || !current_) new_line();
    auto* group = new smultibase();
    int result = 0;
    clib::string rest = utf8;
    clib::string piece;
    while (!rest.empty()) {
        // The spacing that add() puts before the piece is taken off too: box 200, spacing 4, line
        // at 96 leaves 100 for the text.
        int available = clamp_int((long long)width_ - item_spacing - current_->get_width());
        font_util::measure_by(rest.c_str(), font, size, spacing, available, piece);
        bool place = true;
        // Nothing fits. A used line is closed and the text tried again on a new one; on a fresh
        // line one character is forced in, since otherwise the loop would not end in a very narrow
        // box.
        if (piece.empty()) {
            if (current_->get_width() > 0)
                place = false;  // a fresh line gets the text
            else
                font_util::sub_text(rest.c_str(), 1, piece);  // always moves on
        }
        if (place) {
            auto* label = new slabel(sui_type_label);
            label->set_font_name(font);
            label->set_parent(this, true);
            label->set_font_size(size);
            label->set_font_color(double_t_uint(color));
            label->border_color = double_t_uint(border_color);
            label->update_border_color();
            label->dirty = true;
            label->border_weight = border_weight;
            label->set_text_utf8(piece.c_str());
            label->set_position(current_->get_width(), 0);
            int index = group->add_child(label);
            label->del_ref();
            // add() gives the label its final x, one spacing past the line's width, and widens the
            // line, which the next measurement relies on.
            current_->add(group, index);
            rest.erase(0, piece.size());
        }
        if (!rest.empty()) {
            current_->layout();
            result += current_->get_height();
            new_line();
        }
    }
    current_->layout();
    result += current_->get_height();
    group->del_ref();
    layout_dirty_ = true;
    return result;
}

// Only outward motion is held; a target heading back inside passes unchanged. With height 100,
// content 300 and boundary 50, a target of 50 passes and 51 is held at the top, while -249 passes
// and -250 is held at the bottom (100 + 250 - 300 = 50).
void srichbox::calc_can_move_end(int target, int& out) {
    out = target;
    if (!need_boundary_) return;
    if (target > action_boundary_ && target >= real_distance_) {
        out = real_distance_;
    } else if (target < 0 && (long long)height_ - target - content_h_ >= action_boundary_ &&
               target < real_distance_) {
        out = real_distance_;
    }
}

// A painter of another type leaves both spacings as they were. This belongs before the first
// insertion, because lines copy the item spacing when they are made.
bool srichbox::init(spainter* painter) {
    if (!scomponent::init(painter)) return false;
    if (auto* p = dynamic_cast<spainter_richbox*>(painter)) {
        line_spacing = p->line_spacing;
        item_spacing = p->item_spacing;
    }
    return true;
}

void srichbox::child_layout() {
    if (!layout_dirty_) return;
    layout_dirty_ = false;
    show_x_ = x_offset_;
    // The elastic offset uses the content height stored by the previous layout; the new one is
    // known only after the loop.
    show_y_ = elastic_offset(height_, content_h_, true);
    long long y = show_y_, total = 0;
    for (srichbox_line* l : lines_) {
        l->set_position(show_x_, clamp_int(y));
        l->layout();
        // The spacing follows the last line as well: heights 20 and 30 with spacing 5 put the
        // lines at 0 and 25 and give a content height of 60.
        long long h = (long long)l->get_height() + line_spacing;
        y += h;
        total += h;
    }
    content_h_ = clamp_int(total);
}

int srichbox::get_all_height() {
    child_layout();
    return content_h_;
}

// ---- touch and scrolling

clib::ref_ptr<sbase> srichbox::choose_event_child(touch_list& touches) {
    // The lines are drawn over the component's children, so their pieces are asked first.
    for (srichbox_line* l : lines_)
        if (sbase* piece = l->on_touch_begin(touches)) return clib::ref_ptr<sbase>(piece);
    return scomponent::choose_event_child(touches);
}

// The script comes first and, if it handles the touch, no drag begins. Otherwise the old drag
// state is cleared, a running motion stops where it is, and a piece or child may take the touch.
// With no taker and no move or end script, the box accepts only if it can be moved.
bool srichbox::on_touch_begin(touch_list& touches) {
    if (touches.empty() || !check_touch(touches)) return false;
    clib::ref_ptr<srichbox> keep(this);
    drag_touch_ = touches.front();
    bool handled = false;
    if (call_script_begin(touches, handled) && handled) return handled;
    touch_child_.reset();
    begin_drag(touches);
    moving_ = false;
    touch_child_ = choose_event_child(touches);
    if (touch_child_) return true;
    if (script_end_.empty() && script_move_.empty()) return move_;
    return true;
}

bool srichbox::on_touch_end(touch_list& touches) {
    if (!check_touch(touches)) return on_touch_canel(touches);
    clib::ref_ptr<srichbox> keep(this);
    // The release starts the fling or bounce and clears the drag before the child and the script
    // hear of the end. Without a drag under way it does nothing.
    move_process(true);
    end_current_item(touches);
    bool handled = false;
    call_script_end(touches, handled);
    return handled;
}

bool srichbox::check_return(int& from, bool& need, int& to) {
    need = bounce_due(from, to, height_, content_h_);
    return need;
}

// ---- drops, drawing, running

clib::ref_ptr<sbase> srichbox::choose_drop_child(sbase* item, touch_list& touches) {
    for (srichbox_line* l : lines_) {
        bool accepted = false;
        if (sbase* piece = l->on_drag_enter(item, touches, accepted)) return clib::ref_ptr<sbase>(piece);
    }
    return scomponent::choose_drop_child(item, touches);
}

void srichbox::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    if (!shown_) return;
    clib::ref_ptr<srichbox> keep(this);
    // Must precede the drawing: it updates the position and places the lines for this frame.
    frame_step();
    child_space c(*this, x, y, alpha, sx, sy, gray);
    frame_visit(c.x, c.y, c.alpha, c.sx, c.sy, c.gray);
    // Made after frame_visit(), so the clip applies to the lines and not to the frames.
    ui_clip clip(engine::rect{{draw_rect_.x, draw_rect_.y}, {draw_rect_.width, draw_rect_.height}});
    if (clip.visible())
        for (srichbox_line* l : lines_) l->visit(c.x, c.y, c.alpha, c.sx, c.sy, c.gray);
}

bool srichbox::start_run() {
    bool r = scomponent::start_run();
    // The pieces hang on the lines, so the run state is passed on to them here; the result is the
    // component's alone.
    for (srichbox_line* l : lines_) l->start_run();
    return r;
}

bool srichbox::stop_run() {
    bool r = scomponent::stop_run();
    for (srichbox_line* l : lines_) l->stop_run();
    return r;
}

}  // namespace sui
