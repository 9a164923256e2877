// sui::sprogress and sui::strackbar: the progress bar and the track bar. A progress bar is a component
// whose shown children (the bar's artwork) are drawn clipped to the value's share of its width, from
// the left or, mirrored, from the right, with an optional marker widget (the track) placed at the value.
// The track bar draws the whole artwork and turns the track into a thumb that a touch drags sideways to
// set the value.
//
// The share is (value - min) / (max - min) of the width, kept within [0, width]; a range of 0 shows no
// artwork and no track. Ownership: the track holds one reference; its parent is the bar. Main (GL)
// thread only.
#pragma once

#include "core/memory_allocator.h"
#include "sui/scomponent.h"

namespace sui {

class sprogress : public scomponent {
public:
    explicit sprogress(sui_type type = sui_type_progress);
    ~sprogress() override;

    // value = v kept within [min, max].
    virtual void change_value(int v);
    void add_value(int d) { change_value(int((long long)value_ + d)); }
    // min = the smaller, max = the larger, value = min.
    void set_min_max(int a, int b);
    // The new track (null removes it) becomes the bar's child; the old one is let go.
    void set_track(sbase* w);
    sbase* get_track() const { return track_; }
    void set_offset(int x, int y) {
        track_x_ = x;
        track_y_ = y;
    }
    void set_show_mirror(bool on) { show_mirror_ = on; }
    bool get_show_mirror() const { return show_mirror_; }
    int get_min() const { return min_; }
    int get_max() const { return max_; }
    int get_cur_value() const { return value_; }
    int get_track_x() const { return track_x_; }
    int get_track_y() const { return track_y_; }

    bool init(sdata* record) override;
    bool init(spainter* painter) override;
    bool start_run() override;
    bool stop_run() override;
    void remove_child(sbase* child) override;
    using scomponent::visit;
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override;

protected:
    // The value's share of the range, 0..1; 0 for an empty range.
    double share() const;
    clib::ref_ptr<sbase> choose_drop_child(sbase* item, touch_list& touches) override;
    // The bar's drawing; clip: the artwork through the value's share of the box.
    using sbase::draw;
    void draw(float x, float y, float alpha, float sx, float sy, bool gray, bool clip);

    int min_ = 0;
    int max_ = 100;
    int value_ = 0;
    int track_x_ = 0;
    int track_y_ = 0;
    sbase* track_ = nullptr;
    bool show_mirror_ = false;
};

class strackbar : public sprogress {
public:
    strackbar();

    void change_value(int v) override;
    bool init(sdata* record) override;
    bool init(spainter* painter) override;
    bool on_touch_begin(touch_list& touches) override;
    bool on_touch_move(touch_list& touches) override;
    bool on_touch_canel(touch_list& touches) override;
    bool on_touch_end(touch_list& touches) override;
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override;

    // Places the thumb at the value.
    void init_track();
    bool is_thumb_dragging() const { return thumb_dragging_; }

private:
    // The thumb's travel: width less the scaled thumb width.
    double travel() const;
    void grab(touch_list& touches);

    bool thumb_dragging_ = false;
    int drag_touch_id_ = 0;
    int grab_x_ = 0;
    int grab_value_ = 0;
    int unused_30_ = 0;
};

}  // namespace sui
