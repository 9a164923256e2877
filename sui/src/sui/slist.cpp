/*
 * Arranges child widgets in a row or column, or for the list view in pages of grid cells, and
 * scrolls, pages and draws them. Changes to items, spacing, axis or box set layout_dirty_;
 * child_layout then turns the scroll position into item positions, shows or hides items against
 * the box and measures the content. Paging works in multiples of the largest item size plus
 * spacing. Touches go to the script first, then to an item. visit steps the frame, then draws the
 * shown items, clipped when needed, and the indicators of the scroll axis.
 */
#include "sui/slist.h"

#include <algorithm>
#include <cstdlib>

#include "sui/sbase_factory.h"
#include "sui/sdata.h"
#include "sui/ui_clip.h"

namespace sui {

namespace {

// Does an item at (x, y) of w x h show in a box of W x H.
bool item_visible(int x, int y, int w, int h, int W, int H) {
    // The sums are 64-bit, so an item placed near the int limit by clamp_int does not wrap to a
    // negative edge.
    long long right = (long long)x + w, bottom = (long long)y + h;
    if (x < 0 && y < 0) return right > 0 || bottom > 0;
    if (x < 0) return right > 0;
    if (y < 0) return bottom > 0;
    return x < W && y < H;
}

}  // namespace

slist::slist(sui_type type) : sscroll(type, {false, false, true}) {}

slist::~slist() {
    for (sbase* item : items_) let_go(item);
    items_.clear();
    for (sui_indicate*& ind : indicators_) {
        if (!ind) continue;
        // The widget can outlive its indicator if someone else holds it, so its pointer to this
        // dying list is cleared before the indicator goes. A widget that has moved to another
        // parent is left alone.
        if (sbase* w = ind->get_child(); w && w->get_parent() == this) w->set_parent(nullptr, false);
        ind->del_ref();
        ind = nullptr;
    }
}

// ---- items

void slist::raise_element_size(sbase* item) {
    // This can only raise the cell size; lowering it after a removal needs recompute_element_size.
    element_w_ = std::max(element_w_, item->get_width());
    element_h_ = std::max(element_h_, item->get_height());
}

void slist::recompute_element_size() {
    element_w_ = element_h_ = 0;
    for (sbase* item : items_) raise_element_size(item);
}

bool slist::take(sbase* item) {
    if (!item || refuses_child(item)) return false;
    // The reference comes before the change of parent, because leaving the old parent may drop the
    // last other one. A refused item returns earlier, so a false result leaves nothing to undo.
    item->add_ref();
    // Leaving an earlier parent (this list included) happens before the item is put in place.
    item->set_parent(this, true);
    return true;
}

void slist::let_go(sbase* item) {
    // The parent is cleared while the list's reference still holds the item. The release may
    // destroy it, so callers must not use the item afterwards.
    item->set_parent(nullptr, false);
    item->del_ref();
}

void slist::first_place(sbase* item, unsigned index) {
    // A provisional place that ignores spacing and scroll position until the next layout: with a
    // cell height of 40, index 3 goes to y = 120.
    if (direction_style_ == sui_direction_vert)
        item->set_position(0, clamp_int((long long)element_h_ * index));
    else
        item->set_position(clamp_int((long long)element_w_ * index), 0);
}

bool slist::add(sbase* item) {
    if (!take(item)) return false;
    items_.push_back(item);
    // The cell size must already count this item when first_place multiplies by it.
    raise_element_size(item);
    layout_dirty_ = true;
    first_place(item, unsigned(items_.size() - 1));
    return true;
}

bool slist::add_at(sbase* item, unsigned index) {
    if (!item) return false;
    if (index >= items_.size()) return add(item);
    if (!take(item)) return false;
    raise_element_size(item);
    // Taking the item may have removed it from this list: the index is checked again.
    if (index >= items_.size()) index = unsigned(items_.size());
    // The index counts places in the list without the item. Moving the first of three items to
    // index 2 leaves two after the take, so it is inserted at the end.
    items_.insert(items_.begin() + index, item);
    layout_dirty_ = true;
    first_place(item, index);
    return true;
}

bool slist::remove_at(unsigned index) {
    if (index >= items_.size()) return false;
    sbase* item = items_[index];
    // The entry is erased before the item is let go, so anything the release triggers finds no
    // pointer to it in the list.
    items_.erase(items_.begin() + index);
    let_go(item);
    layout_dirty_ = true;
    recompute_element_size();
    return true;
}

bool slist::remove(sbase* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (!item || it == items_.end()) return false;
    return remove_at(unsigned(it - items_.begin()));
}

bool slist::remove(unsigned id) {
    // Removes the first item with this id; later ones with the same id stay.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->get_pid() == id) return remove_at(unsigned(i));
    return false;
}

bool slist::remove_all() {
    clib::vector<sbase*> gone;
    // The list is already empty while its items are released, so a call back into it during the
    // loop meets no released pointer.
    gone.swap(items_);
    for (sbase* item : gone) let_go(item);
    element_w_ = element_h_ = 0;
    layout_dirty_ = true;
    return true;
}

void slist::remove_child(sbase* child) {
    if (!child || child->get_parent() != this) return;
    // A child may be an item, an indicator's widget or a plain component child, and is looked for
    // in that order.
    if (remove(child)) return;
    for (sui_indicate* ind : indicators_) {
        if (ind && ind->get_child() == child) {
            // Clearing the parent and the indicator's child may drop the last references; this one
            // keeps the widget alive until both are done.
            clib::ref_ptr<sbase> keep(child);
            child->set_parent(nullptr, false);
            ind->set_child(nullptr);
            return;
        }
    }
    scomponent::remove_child(child);
}

void slist::set_indicate(unsigned slot, sui_indicate* ind) {
    if (slot >= indicator_count) return;
    // The new indicator is referenced before the old one is released, so setting the same one
    // again cannot destroy it. Null empties the slot.
    if (ind) ind->add_ref();
    sui_indicate* old = indicators_[slot];
    indicators_[slot] = ind;
    if (old) old->del_ref();
}

void slist::set_offset(int x, int y) {
    if (x == offsetx_ && y == offsety_) return;
    offsetx_ = x;
    offsety_ = y;
    layout_dirty_ = true;
}

void slist::set_direction_style(unsigned style) {
    // Normalised before the comparison, so 2 on a vertical list counts as no change.
    style = style != 0 ? sui_direction_vert : sui_direction_horz;
    if (style == direction_style_) return;
    direction_style_ = style;
    layout_dirty_ = true;
    child_layout();
}

void slist::set_scroll_axis(unsigned axis) {
    scroll_axis_ = axis != 0 ? 1 : 0;
    layout_dirty_ = true;
}

void slist::set_width_height(int width, int height) {
    sbase::set_width_height(width, height);
    layout_dirty_ = true;
}

bool slist::start_run() {
    bool r = scomponent::start_run();
    // The size is read again on each pass, so an item that changes the list from its start_run
    // leaves no stale iterator behind.
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->start_run();
    return r;
}

bool slist::stop_run() {
    bool r = scomponent::stop_run();
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->stop_run();
    return r;
}

// ---- records

bool slist::init(sdata* record) {
    if (!scomponent::init(record)) return false;
    auto* l = dynamic_cast<sdata_list*>(record);
    // A record of another type still succeeds, with the base part alone applied.
    if (!l) return true;
    set_offset(l->spacing_x, l->spacing_y);
    // Either nibble: 0 is horizontal, anything else vertical.
    direction_style_ = (l->direction & 0x0f) != 0 ? sui_direction_vert : sui_direction_horz;
    // The two axes are independent: a direction of 0x10 lays the items out horizontally but
    // scrolls vertically.
    scroll_axis_ = (l->direction >> 4) != 0 ? 1 : 0;
    // Negative record values become 0 here and below; cast directly to unsigned they would turn
    // into huge counts or times.
    page_size_ = l->page_items > 0 ? unsigned(l->page_items) : 0;
    need_boundary_ = l->elastic != 0;
    elastic_max_ = l->elastic_distance;
    action_boundary_ = l->elastic_range;
    move_action_length_ = l->scroll_threshold > 0 ? unsigned(l->scroll_threshold) : 0;
    move_return_time_ = l->spring_back_ms > 0 ? unsigned(l->spring_back_ms) : 0;
    inertia_time_ = l->fling_ms > 0 ? unsigned(l->fling_ms) : 0;
    inertia_factor_ = l->fling_factor;
    for (int i = 0; i < indicator_count; ++i) {
        spainter_indicate* rec = l->indicators[i];
        if (!rec || !rec->get_painter()) continue;
        auto* ind = new sui_indicate();
        // Copies just the sindicate part of the record; what sui_indicate adds stays as
        // constructed.
        static_cast<sindicate&>(*ind) = *rec;
        if (sbase* w = sbase_factory::create_sbase(rec->get_painter())) {
            w->set_parent(this, true);
            ind->set_child(w);
            w->del_ref();
        }
        set_indicate(unsigned(i), ind);
        // The creation reference is dropped after set_indicate has taken the slot's own, so the
        // indicator survives with the list as holder.
        ind->del_ref();
    }
    layout_dirty_ = true;
    return true;
}

// ---- layout

void slist::calc_offset_position() {
    // Only the position along the scroll axis is derived here. It runs before the items are
    // placed, so it works with the content size of the previous layout.
    bool vert = scroll_axis_ == 1;
    (vert ? show_y_ : show_x_) = elastic_offset(box_len(), content_len(), vert);
}

void slist::place_item(sbase* item, int x, int y) {
    item->set_position(x, y);
    int w = item->get_width(), h = item->get_height();
    if (item_visible(x, y, w, h, width_, height_)) {
        item->start_run();
        item->set_shown(true);
        // An item that overhangs the box turns clipping on for the whole list: at y = 90 with
        // height 20 in a box 100 high it ends at 110. If every shown item fits, the clip is saved.
        if (x < 0 || y < 0 || (long long)x + w > width_ || (long long)y + h > height_) clip_items_ = true;
    } else {
        item->set_shown(false);
    }
}

void slist::child_layout() {
    if (!layout_dirty_) return;
    // The plain list keeps the mark: it follows its items' sizes at every draw.
    calc_offset_position();
    clip_items_ = false;
    // Positions accumulate in 64 bits from the scroll position and are clamped per item, so a long
    // list cannot overflow on the way.
    long long x = show_x_, y = show_y_;
    int widest = 0, tallest = 0;
    bool vert = direction_style_ == sui_direction_vert;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        sbase* item = items_[i];
        place_item(item, clamp_int(x), clamp_int(y));
        widest = std::max(widest, item->get_width());
        tallest = std::max(tallest, item->get_height());
        if (vert)
            y += (long long)item->get_height() + offsety_;
        else
            x += (long long)item->get_width() + offsetx_;
    }
    if (vert) {
        content_w_ = widest;
        // The spacing after the last item is included: three items of height 30 with spacing 5
        // give 105, whatever the scroll position.
        content_h_ = clamp_int(y - show_y_);
    } else {
        content_h_ = tallest;
        content_w_ = clamp_int(x - show_x_);
    }
}

// ---- paging

int slist::page_pitch() {
    // With 4 items per page, a cell height of 30 and spacing 5, one page is 140.
    long long p = scroll_axis_ == 1 ? (long long)page_size_ * ((long long)element_h_ + offsety_)
                                    : (long long)page_size_ * ((long long)element_w_ + offsetx_);
    return clamp_int(p);
}

unsigned slist::select_page(unsigned page) {
    unsigned per = items_per_page();
    if (per == 0) return 0;
    // Pages count from 1 and a partial page counts as one: 10 items at 4 per page give (10 + 3) /
    // 4 = 3, so page 9 becomes 3 and page 0 becomes 1. The result 0 means that paging is off, and
    // callers test for it.
    unsigned pages = unsigned((items_.size() + per - 1) / per);
    if (pages == 0) pages = 1;  // an empty list has one page
    if (page > pages)
        page = pages;
    else if (page == 0)
        page = 1;
    cur_page_ = page;
    // A list that has not been measured yet is laid out now, so the content size is known before
    // the caller moves it.
    if (content_w_ == 0 || content_h_ == 0) {
        layout_dirty_ = true;
        child_layout();
    }
    return page;
}

void slist::set_cur_page(unsigned page) {
    page = select_page(page);
    if (page == 0) return;
    // Content moves against the page number: page 1 is at 0, and page 3 with a pitch of 140 at
    // -280.
    int to = clamp_int((1 - (long long)page) * page_pitch());
    if (scroll_axis_ == 1)
        show_x_ = 0;
    else
        show_y_ = 0;
    // The shown position is not touched here; the next layout derives it in calc_offset_position.
    real_distance_ = to;
    layout_dirty_ = true;
}

void slist::calc_page_offset(unsigned page, int& x, int& y) {
    x = y = 0;
    // Besides computing the offset this makes the page current, though nothing moves yet. With
    // paging off both offsets stay 0.
    page = select_page(page);
    if (page == 0) return;
    int to = clamp_int((1 - (long long)page) * page_pitch());
    (scroll_axis_ == 1 ? y : x) = to;
    layout_dirty_ = true;
}

unsigned slist::get_cur_page() {
    if (items_per_page() == 0) return 1;
    if (layout_dirty_) child_layout();
    int b = show_pos();
    // A positive position means that the list is pulled beyond its start, which still counts as
    // the first page.
    if (b > 0) return 1;
    int d = page_pitch();
    // Guards the division below, since empty cells without spacing give a pitch of 0.
    if (d == 0) return 1;
    // Mid-page this answers the next page (b div d counts the pages passed, the remainder one more).
    return unsigned(std::llabs((long long)b / d) + ((long long)b % d != 0 ? 1 : 0) + 1);
}

void slist::move_page_effect(unsigned page, unsigned ms) {
    // Laid out first, so that the move starts from an up-to-date shown position.
    if (layout_dirty_) child_layout();
    int x = 0, y = 0;
    calc_page_offset(page, x, y);
    if (scroll_axis_ == 1) {
        move_effect(show_y_, y, ms, 0);
        show_x_ = 0;
    } else {
        move_effect(show_x_, x, ms, 0);
        show_y_ = 0;
    }
}

void slist::page_way(unsigned page, int& from, int& to) {
    int x = 0, y = 0;
    // The page's offset first: finding it may lay the list out, which moves the shown position.
    calc_page_offset(page, x, y);
    bool vert = scroll_axis_ == 1;
    // Both ends are taken along the scroll axis. With paging off the target is 0, so the move
    // leads back to the start.
    from = vert ? show_y_ : show_x_;
    to = vert ? y : x;
}

void slist::move_page_svt(unsigned page, float v, unsigned ms) {
    int from = 0, to = 0;
    page_way(page, from, to);
    move_svt(from, to, v, ms);
}

void slist::move_page_sva(unsigned page, float v, float a) {
    int from = 0, to = 0;
    page_way(page, from, to);
    move_sva(from, to, v, a);
}

void slist::move_page_sat(unsigned page, float a, unsigned ms) {
    int from = 0, to = 0;
    page_way(page, from, to);
    move_sat(from, to, a, ms);
}

// ---- boundaries and motion

void slist::calc_can_move_end(int target, int& out) {
    out = target;
    if (!need_boundary_) return;
    // The gap is the blank space after the content's end: box 300, content 500 and target -250
    // give 50. With a boundary of 40 and a present distance of -240 the move is refused and out
    // stays at -240. A target back towards the content passes, so an overstretched list can still
    // be pulled in.
    long long gap = (long long)box_len() - target - content_len();
    if ((target > action_boundary_ && target >= real_distance_) ||
        (target < 0 && gap > action_boundary_ && target <= real_distance_))
        out = real_distance_;
}

bool slist::return_check(int& from, int& to) {
    return bounce_due(from, to, box_len(), content_len());
}

// ---- touch

clib::ref_ptr<sbase> slist::choose_event_child(touch_list& touches) {
    if (moving_) return {};
    // An item's handler may change the list, so the loop runs over a copy that holds references;
    // the parent test skips items removed meanwhile. The first item to accept wins.
    clib::vector<clib::ref_ptr<sbase>> held(items_.begin(), items_.end());
    for (auto& item : held)
        if (item->get_parent() == this && item->on_touch_begin(touches)) return item;
    return {};
}

clib::ref_ptr<sbase> slist::choose_drop_child(sbase* item, touch_list& touches) {
    clib::vector<clib::ref_ptr<sbase>> held(items_.begin(), items_.end());
    // Later items are drawn over earlier ones, so they are asked first.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        bool accepted = false;
        if ((*it)->on_drag_enter(item, touches, accepted) && accepted) return *it;
    }
    return scomponent::choose_drop_child(item, touches);
}

bool slist::on_touch_begin(touch_list& touches) {
    if (!check_touch(touches)) return false;
    // Script and item handlers may release the list; this reference keeps it valid until the
    // return.
    clib::ref_ptr<slist> keep(this);
    bool handled = false;
    if (call_script_begin(touches, handled) && handled) return true;
    touch_child_.reset();
    touch_child_ = choose_event_child(touches);
    begin_drag(touches);
    // moving_ is cleared only after choose_event_child has seen it, so a touch that stops a moving
    // list does not also press an item.
    if (moving_) {
        moving_ = false;
        move_end(this);
    }
    return true;
}

void slist::move_touch_child(touch_list& touches) {
    // Needs a current touch child. The local reference keeps it alive if its handler resets
    // touch_child_.
    clib::ref_ptr<sbase> child = touch_child_;
    if (child->check_touch(touches)) {
        child->on_touch_move(touches);
    } else {
        // Once the touch leaves the item, that item is cancelled before another is offered a touch
        // begin, so two items are not pressed at once.
        canel_current_item(touches);
        touch_child_ = choose_event_child(touches);
    }
}

bool slist::on_touch_end(touch_list& touches) {
    // A touch that ends outside the list is treated as cancelled.
    if (!check_touch(touches)) return on_touch_canel(touches);
    clib::ref_ptr<slist> keep(this);
    move_process(true);
    // A child that takes the end answers false for the list (kept as it always was).
    if (touch_child_ && end_current_item(touches)) return false;
    bool handled = false;
    call_script_end(touches, handled);
    return handled;
}

// ---- drawing

void slist::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    if (!shown_) return;
    clib::ref_ptr<slist> keep(this);
    // Motion is stepped before anything is drawn, so the items appear at this frame's position.
    frame_step();
    child_space c(*this, x, y, alpha, sx, sy, gray);
    frame_visit(c.x, c.y, c.alpha, c.sx, c.sy, c.gray);
    auto draw_shown = [&] {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i]->is_show()) items_[i]->visit(c.x, c.y, c.alpha, c.sx, c.sy, c.gray);
    };
    bool draw_items = true;
    if (clip_items_) {
        // The clip lives in this block, so the indicators below are drawn outside it. If nothing
        // of the clip is visible, they are skipped as well.
        ui_clip clip(engine::rect{{draw_rect_.x, draw_rect_.y}, {draw_rect_.width, draw_rect_.height}});
        draw_items = clip.visible();
        if (draw_items) draw_shown();
    } else {
        draw_shown();
    }
    if (draw_items && c.alpha != 0) {
        // Slots 0 and 1 belong to horizontal scrolling, 2 and 3 to vertical, and 4 is drawn for
        // both.
        const int horizontal[] = {0, 1, 4}, vertical[] = {2, 3, 4};
        for (int slot : scroll_axis_ == 1 ? vertical : horizontal) {
            sui_indicate* ind = indicators_[slot];
            if (!ind || !indicator_shown_[slot] || !ind->get_child()) continue;
            // The indicator's own opacity under the list's.
            ind->get_child()->visit(c.x, c.y, indicator_alpha_[slot] / 255.0f * c.alpha, c.sx, c.sy, c.gray);
        }
    }
}

// ---- list view

slistview::slistview() : slist(sui_type_listview) {}

bool slistview::init(sdata* record) {
    if (!slist::init(record)) return false;
    if (auto* v = dynamic_cast<sdata_listview*>(record)) {
        // With rows or columns at 0 a page holds no cells, and child_layout hides every item.
        rows_ = v->rows > 0 ? unsigned(v->rows) : 0;
        columns_ = v->columns > 0 ? unsigned(v->columns) : 0;
    }
    return true;
}

int slistview::page_pitch() {
    // A page is the whole grid: 3 rows with a cell height of 40 and spacing 10 make 150.
    long long p = scroll_axis_ == 1 ? (long long)rows_ * ((long long)element_h_ + offsety_)
                                    : (long long)columns_ * ((long long)element_w_ + offsetx_);
    return clamp_int(p);
}

void slistview::first_place(sbase* item, unsigned index) {
    // Without columns the division below would be by zero, so the item keeps its position.
    if (columns_ == 0) return;
    // Fills row by row whatever the direction: with 3 columns index 5 goes to column 2, row 1. The
    // next layout sets the final cell.
    item->set_position(clamp_int((long long)(index % columns_) * element_w_),
                       clamp_int((long long)(index / columns_) * element_h_));
}

void slistview::child_layout() {
    if (!layout_dirty_) return;
    calc_offset_position();
    clip_items_ = false;
    // All cells share the size of the largest item plus spacing, so smaller items still line up in
    // the grid.
    long long cw = (long long)element_w_ + offsetx_, ch = (long long)element_h_ + offsety_;
    unsigned per = rows_ * columns_;
    long long right = show_x_, bottom = show_y_;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        sbase* item = items_[i];
        if (per == 0) {
            item->set_shown(false);
            continue;
        }
        // With 2 rows and 3 columns item 8 is on page 1 with k = 2. Filling vertically puts it in
        // row 0, column 1; horizontally in row 0, column 2.
        long long page = (long long)(i / per), k = (long long)(i % per), col, row;
        if (direction_style_ == sui_direction_vert) {
            row = k % rows_;
            col = k / rows_;
        } else {
            col = k % columns_;
            row = k / columns_;
        }
        long long x = show_x_ + col * cw, y = show_y_ + row * ch;
        // Later pages are shifted by whole grids along the scroll axis: page 1 of a 2-row grid
        // starts 2 cell heights lower when scrolling vertically.
        if (scroll_axis_ == 1)
            y += page * rows_ * ch;
        else
            x += page * columns_ * cw;
        place_item(item, clamp_int(x), clamp_int(y));
        // A hidden item or the start of a second page means that the content may exceed the box,
        // so the items are clipped.
        if (!item->is_show() || (page > 0 && k == 0)) clip_items_ = true;
        right = std::max(right, x + item->get_width());
        bottom = std::max(bottom, y + item->get_height());
    }
    // Measured to the farthest item edge, so unlike the plain list it leaves out trailing spacing.
    // With no items it is 0.
    content_w_ = clamp_int(right - show_x_);
    content_h_ = clamp_int(bottom - show_y_);
    // Unlike the plain list this clears the mark, so an item that changes its size is not followed
    // until something sets it again.
    layout_dirty_ = false;
}

}  // namespace sui
