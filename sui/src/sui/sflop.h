// sui::sflop: a carousel. A component that shows a window of consecutive items from its own item list
// in a row, each scaled and stacked by a depth that depends on its place in the window and the layout
// mode (1 rising, 2 falling, 3 peak, 4 valley, else flat), paging one item per drag step as the finger
// moves sideways. The component's frames draw below the items.
//
// Ownership: each item holds one reference, and so does each entry of the shown window; an item's parent
// is the flop from its insertion. An item another container takes leaves the flop. Main (GL) thread
// only.
#pragma once

#include "core/memory_allocator.h"
#include "sui/sdrag.h"

namespace sui {

// True when a's engine depth (z order in map) is below b's; false when either is null.
bool _sbase_zorder_compare(sbase* a, sbase* b);

class sflop : public sdrag {
public:
    explicit sflop(sui_type type = sui_type_flop);
    ~sflop() override;

    virtual bool insert(sbase* item);
    // Before index when it lies inside the list, else appended.
    virtual bool insert(sbase* item, unsigned index);
    // True for null; false when the item is not held.
    virtual bool remove(sbase* item);
    virtual bool remove(unsigned index);
    virtual bool remove_all();
    // Rebuilds the shown window when marked.
    virtual void layout();
    virtual void child_visit(float x, float y, float alpha, float sx, float sy, bool gray);

    bool init(sdata* record) override;
    bool on_touch_begin(touch_list& touches) override;
    bool on_touch_end(touch_list& touches) override;
    void remove_child(sbase* child) override;
    using scomponent::visit;
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override;

    int get_interval_x() const { return interval_x_; }
    void set_interval_x(int v) { interval_x_ = v; }
    int get_interval_y() const { return interval_y_; }
    void set_interval_y(int v) { interval_y_ = v; }
    float get_interval_scale_x() const { return interval_scale_x_; }
    float get_interval_scale_y() const { return interval_scale_y_; }
    void set_interval_scale_x(float v) { interval_scale_x_ = v; }
    void set_interval_scale_y(float v) { interval_scale_y_ = v; }
    void set_interval_scale(float x, float y) {
        interval_scale_x_ = x;
        interval_scale_y_ = y;
    }
    void set_layout_mode(int mode) {
        layout_mode_ = mode;
        flop_dirty_ = true;
    }
    int get_layout_mode() const { return layout_mode_; }
    void set_show_count(unsigned n) {
        show_count_ = n;
        flop_dirty_ = true;
    }
    unsigned get_show_count() const { return show_count_; }
    void set_first(int first) {
        first_ = first;
        flop_dirty_ = true;
    }
    int get_first() const { return first_; }
    int get_drag_locked() const { return drag_locked_; }
    float get_drag_step() const { return drag_step_; }
    float get_drag_sum() const { return drag_sum_; }
    bool is_flop_dirty() const { return flop_dirty_; }
    unsigned get_count() const { return unsigned(items_.size()); }
    sbase* get_at(unsigned i) const { return i < items_.size() ? items_[i] : nullptr; }
    // The shown window in drawing order.
    const clib::vector<sbase*>& get_flop_show_list() const { return flop_show_list_; }

protected:
    // The flop's drag: the followed finger's travel along x is summed, and each drag step's worth of it
    // pages one item while there is one that way. A locked flop does not drag.
    bool check_move_process(touch_list& touches);
    bool drag_step(touch_list& touches) override { return check_move_process(touches); }
    void clear_drag_state() override;
    void clear_window();

    clib::vector<sbase*> items_;
    int first_ = 0;
    unsigned show_count_ = 5;
    clib::vector<sbase*> flop_show_list_;
    int interval_x_ = 0;
    int interval_y_ = 0;
    float interval_scale_x_ = 0;
    float interval_scale_y_ = 0;
    bool flop_dirty_ = false;
    int layout_mode_ = 3;
    int drag_locked_ = 0;
    float drag_sum_ = 0;
    float drag_step_ = 15.0f;
};

}  // namespace sui
