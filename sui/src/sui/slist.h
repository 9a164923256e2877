// sui::slist and sui::slistview: the scrolling lists. A list is a component (its frames draw below the
// items as background) that also carries a motion effect, and keeps an ordered row of items laid out
// one after another, scrolled by dragging past a threshold, with an elastic pull at both ends, a fling
// when the finger lifts, a bounce back, paging by a number of items, up to five indicators drawn above
// the items, and a clip of the items to its box. The list view lays its items out in a grid of equal
// cells, rows x columns to a page.
//
// Ownership: each item and each indicator holds one reference; an item's parent is the list. An item
// another container takes leaves the list (remove_child). Time is clib::time_ex::get_tick, the clock
// of the motion effect. Main (GL) thread only.
#pragma once

#include "core/memory_allocator.h"
#include "sui/sscroll.h"
#include "sui/sui_indicate.h"

namespace sui {

enum sui_direction_style : unsigned { sui_direction_horz = 0, sui_direction_vert = 1 };

class slist : public sscroll {
public:
    static constexpr int indicator_count = 5;

    explicit slist(sui_type type = sui_type_list);
    ~slist() override;

    // Items (true on success). add and add_at take one reference and make the list the item's parent.
    virtual bool add_at(sbase* item, unsigned index);
    virtual bool add(sbase* item);
    bool remove(sbase* item);
    // The first item whose object id is id.
    bool remove(unsigned id);
    bool remove_at(unsigned index);
    virtual bool remove_all();
    sbase* get_at(unsigned index) const { return index < items_.size() ? items_[index] : nullptr; }
    sbase* get_component(unsigned index) const { return get_at(index); }
    unsigned get_count() const { return unsigned(items_.size()); }
    using scomponent::add;

    virtual void set_offset(int x, int y);
    int get_offsetx() const { return offsetx_; }
    int get_offsety() const { return offsety_; }
    // A new value lays the items out at once.
    void set_direction_style(unsigned style);
    unsigned get_direction_style() const { return direction_style_; }
    void set_scroll_axis(unsigned axis);
    unsigned get_scroll_axis() const { return scroll_axis_; }
    void set_page_size(unsigned n) { page_size_ = n; }
    unsigned get_page_size() const { return page_size_; }
    int get_element_w() const { return element_w_; }
    int get_element_h() const { return element_h_; }
    bool is_clip_items() const { return clip_items_; }
    int get_show_x() const { return show_x_; }
    int get_show_y() const { return show_y_; }

    // Indicators: slot 0..4; the slot's earlier indicator is released. Null empties the slot.
    void set_indicate(unsigned slot, sui_indicate* ind);
    sui_indicate* get_indicate(unsigned slot) const {
        return slot < indicator_count ? indicators_[slot] : nullptr;
    }
    void set_indicate_show(unsigned slot, bool on) {
        if (slot < indicator_count) indicator_shown_[slot] = on;
    }
    void set_indicate_alpha(unsigned slot, unsigned char a) {
        if (slot < indicator_count) indicator_alpha_[slot] = a;
    }

    // Paging.
    virtual unsigned get_cur_page();
    virtual void set_cur_page(unsigned page);
    void child_layout() override;
    virtual void calc_page_offset(unsigned page, int& x, int& y);
    void calc_can_move_end(int target, int& out) override;
    void move_page_effect(unsigned page, unsigned ms);
    void move_page_svt(unsigned page, float v, unsigned ms);
    void move_page_sva(unsigned page, float v, float a);
    void move_page_sat(unsigned page, float a, unsigned ms);

    bool init(sdata* record) override;
    bool on_touch_begin(touch_list& touches) override;
    bool on_touch_end(touch_list& touches) override;
    void remove_child(sbase* child) override;
    using scomponent::visit;
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override;
    void set_width_height(int width, int height) override;
    bool start_run() override;
    bool stop_run() override;
    clib::ref_ptr<sbase> choose_event_child(touch_list& touches) override;

    // A bounce due from the current position: true with from and to set.
    bool return_check(int& from, int& to);

protected:
    // The page pitch along the scroll axis; 0 disables paging.
    virtual int page_pitch();
    // The number of items on a page; 0 disables paging.
    virtual unsigned items_per_page() { return page_size_; }
    // Items from last to first, then the shown frame from the top.
    clib::ref_ptr<sbase> choose_drop_child(sbase* item, touch_list& touches) override;
    // The first place of a new item at index.
    virtual void first_place(sbase* item, unsigned index);
    void calc_offset_position();
    // Position, visibility, start and shown of one item at (x, y).
    void place_item(sbase* item, int x, int y);
    void raise_element_size(sbase* item);
    void recompute_element_size();
    bool take(sbase* item);
    void let_go(sbase* item);
    // The scroll axis: the box's stretch, the content's and the shown position along it.
    int box_len() const override { return scroll_axis_ == 1 ? height_ : width_; }
    int content_len() const override { return scroll_axis_ == 1 ? content_h_ : content_w_; }
    int show_pos() const override { return scroll_axis_ == 1 ? show_y_ : show_x_; }
    // The list's drag: the finger's travel along the scroll axis, in fractions of a pixel, past the
    // move action length.
    float drag_travel(const stouch& now, const stouch& before) const override {
        return scroll_axis_ == 1 ? now.y - before.y : now.x - before.x;
    }
    float drag_start_travel() const override { return float(move_action_length_); }
    // A move that is no drag step: a child the finger left is cancelled and the touch offered again.
    void move_touch_child(touch_list& touches) override;
    // The start and the goal of a motion to page: the shown position and the page's offset.
    void page_way(unsigned page, int& from, int& to);
    // Clamps the page, stores it and lays out first when no content size is known yet; 0 when paging
    // is off.
    unsigned select_page(unsigned page);

    clib::vector<sbase*> items_;
    int offsetx_ = 2;
    int offsety_ = 2;
    unsigned direction_style_ = sui_direction_horz;
    unsigned scroll_axis_ = 0;
    bool clip_items_ = false;
    sui_indicate* indicators_[indicator_count] = {};
    unsigned page_size_ = 0;
    bool indicator_shown_[indicator_count] = {true, true, true, true, true};
    unsigned char indicator_alpha_[indicator_count] = {255, 255, 255, 255, 255};
    int element_w_ = 0;
    int element_h_ = 0;
    unsigned cur_page_ = 1;
};

class slistview : public slist {
public:
    slistview();

    bool init(sdata* record) override;
    void child_layout() override;

    void set_rows_columns(unsigned rows, unsigned columns) {
        rows_ = rows;
        columns_ = columns;
        layout_dirty_ = true;
    }
    unsigned get_rows() const { return rows_; }
    unsigned get_columns() const { return columns_; }

protected:
    int page_pitch() override;
    unsigned items_per_page() override { return rows_ * columns_; }
    void first_place(sbase* item, unsigned index) override;

    unsigned rows_ = 3;
    unsigned columns_ = 3;
};

}  // namespace sui
