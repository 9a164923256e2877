// sui::srichbox_line: one laid-out line of a rich box: pieces (group, index) placed left to right with
// the item spacing before each, standing on the line's bottom. The rich box owns its lines (plain
// objects); each entry of a line holds one reference on its group.
//
// Main (GL) thread only.
#pragma once

#include <utility>

#include "core/memory_allocator.h"
#include "sui/sui_types.h"

namespace sui {

class sbase;
class smultibase;

class srichbox_line {
public:
    explicit srichbox_line(int item_spacing) : item_spacing_(item_spacing) {}
    ~srichbox_line();
    srichbox_line(const srichbox_line&) = delete;
    srichbox_line& operator=(const srichbox_line&) = delete;

    // Appends piece index of group (nothing for a null group or an index out of its range) at
    // x = width + item spacing.
    void add(smultibase* group, int index);
    // Clears the laid-out state when the position changes.
    void set_position(int x, int y);
    // Sets every piece on the line's bottom (once per change).
    void layout();
    void visit(float x, float y, float alpha, float sx, float sy, bool gray);
    void start_run();
    void stop_run();
    // The first piece, in order, that accepts; no reference for the caller.
    sbase* on_touch_begin(touch_list& touches);
    sbase* on_drag_enter(sbase* item, touch_list& touches, bool& accepted);

    int get_width() const { return width_; }
    int get_height() const { return height_; }
    int get_x() const { return x_; }
    int get_y() const { return y_; }
    bool is_laid_out() const { return laid_out_; }
    std::size_t piece_count() const { return pieces_.size(); }
    // The widget of piece i, or null.
    sbase* get_piece(std::size_t i) const;
    // The piece's group lets go of it (its place stays, empty); false when no piece here is it.
    bool drop_piece(sbase* piece);

private:
    clib::vector<std::pair<smultibase*, int>> pieces_;
    int item_spacing_;
    int width_ = 0;
    int height_ = 0;
    int x_ = 0;
    int y_ = 0;
    bool laid_out_ = false;
};

}  // namespace sui
