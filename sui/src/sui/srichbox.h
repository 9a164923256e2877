// sui::srichbox: a flow of text runs and widgets laid out left to right in lines that break at the box
// width, stacked top to bottom, scrolled vertically by dragging (an elastic pull past the ends, a fling,
// a bounce back) and clipped to its box. Text is cut at the box edge into labels; one insertion makes one
// group (sui::smultibase) whose pieces the lines share. It is a component (its frames and show list are
// kept and drawn, unclipped, under the flow) and a motion effect (the scroll state).
//
// Ownership: the box owns its lines; each line entry holds a reference on its group, each group one on
// its widgets; every piece has the box as its parent. Main (GL) thread only.
#pragma once

#include "core/memory_allocator.h"
#include "sui/sscroll.h"

namespace sui {

class srichbox_line;

class srichbox : public sscroll {
public:
    // The drag starts after this many pixels of vertical travel.
    static constexpr int drag_threshold = 10;

    explicit srichbox(sui_type type = sui_type_richbox);
    ~srichbox() override;

    // Destroys every line (and so its pieces) and lets go of the touch and hover children. The layout
    // is pending afterwards: the content height reads 0 until something is inserted.
    virtual bool remove_all();
    // A widget at the end of the flow: on a new line when asked, when there is none, or when it does
    // not fit the current one (item spacing counted). False for null.
    virtual bool insert(sbase* widget, bool new_line);
    // Text runs cut into labels at the box edge (a line feed ends a line); the height added. 0 for a
    // null or empty text (or GBK text that does not convert).
    virtual int insert_gbk(const char* text, const char* font, int size, double color, int spacing,
                           bool new_line);
    virtual int insert_utf8(const char* text, const char* font, int size, double color, int spacing,
                            bool new_line);
    virtual int insert_gbk(const char* text, const char* font, int size, double color, int spacing,
                           double border_color, float border_weight, bool new_line);
    virtual int insert_utf8(const char* text, const char* font, int size, double color, int spacing,
                            double border_color, float border_weight, bool new_line);
    // The motions' clamp: an outward motion past the action boundary is cut where it stands.
    void calc_can_move_end(int target, int& out) override;

    // After the component's: the painter's line and item spacing.
    bool init(spainter* painter) override;
    using scomponent::init;
    clib::ref_ptr<sbase> choose_event_child(touch_list& touches) override;
    bool on_touch_begin(touch_list& touches) override;
    bool on_touch_end(touch_list& touches) override;
    using scomponent::visit;
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override;
    bool start_run() override;
    bool stop_run() override;
    // A piece leaving the box (for another parent or none) leaves its line; the rest stays in place.
    void remove_child(sbase* child) override;

    // Places the lines from the scroll position (only while the layout is pending).
    void child_layout() override;
    // child_layout(), then the content height.
    int get_all_height();

    // A bounce due from the current position: need and the result true with from and to set.
    bool check_return(int& from, bool& need, int& to);

    int line_spacing = 0;
    int item_spacing = 0;

    std::size_t get_line_count() const { return lines_.size(); }
    const srichbox_line* get_line(std::size_t i) const { return i < lines_.size() ? lines_[i] : nullptr; }
    int get_show_y() const { return show_y_; }

protected:
    // The lines' pieces in order, then the component's show list from the top.
    clib::ref_ptr<sbase> choose_drop_child(sbase* item, touch_list& touches) override;
    // The scroll axis is y.
    int box_len() const override { return height_; }
    int content_len() const override { return content_h_; }
    int show_pos() const override { return show_y_; }
    // The rich box's drag: the finger's vertical travel cut to whole pixels, past drag_threshold.
    float drag_travel(const stouch& now, const stouch& before) const override {
        return float(int(now.y - before.y));
    }
    float drag_start_travel() const override { return float(drag_threshold); }

private:
    srichbox_line* new_line();
    int insert_text(const char* utf8, const char* font, int size, double color, int spacing,
                    double border_color, float border_weight, bool new_line);

    int x_offset_ = 0;
    clib::vector<srichbox_line*> lines_;
    srichbox_line* current_ = nullptr;
};

}  // namespace sui
