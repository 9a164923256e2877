/*
 * Holds one line as pairs of group and index, looking the widget up in its group on each use, so a
 * dropped piece simply reads as null and is skipped. Adding a piece fixes its x and grows the
 * line; its y has to wait for layout(), because a taller piece added later moves the common
 * bottom. The laid-out flag ties the two together.
 */
#include "sui/srichbox_line.h"

#include <algorithm>

#include "sui/sbase.h"
#include "sui/smultibase.h"

namespace sui {

// One release per entry, matching the add_ref() in add(), even when several entries share a group.
srichbox_line::~srichbox_line() {
    for (auto& [group, index] : pieces_) group->del_ref();
}

sbase* srichbox_line::get_piece(std::size_t i) const {
    return i < pieces_.size() ? pieces_[i].first->get_child(unsigned(pieces_[i].second)) : nullptr;
}

// The entry and the line's width and height stay as they are, so the neighbours do not move.
bool srichbox_line::drop_piece(sbase* piece) {
    for (std::size_t i = 0; i < pieces_.size(); ++i)
        if (piece && get_piece(i) == piece) return pieces_[i].first->remove_child(piece);
    return false;
}

void srichbox_line::add(smultibase* group, int index) {
    if (!group || index < 0 || index >= group->max_size()) return;
    group->add_ref();
    pieces_.emplace_back(group, index);
    if (sbase* piece = group->get_child(unsigned(index))) {
        int x = clamp_int((long long)width_ + item_spacing_);
        width_ = x;
        piece->set_position(x, 0);
        width_ = std::max(width_, clamp_int((long long)x + piece->get_width()));
        height_ = std::max(height_, piece->get_height());
    }
    laid_out_ = false;
}

void srichbox_line::set_position(int x, int y) {
    if (x == x_ && y == y_) return;
    x_ = x;
    y_ = y;
    laid_out_ = false;
}

void srichbox_line::layout() {
    if (laid_out_) return;
    // Keeps x and aligns the bottoms: in a line at y 100 with height 30, a piece 20 high goes to
    // 110.
    for (std::size_t i = 0; i < pieces_.size(); ++i)
        if (sbase* piece = get_piece(i))
            piece->set_position(piece->get_x(), clamp_int((long long)y_ + height_ - piece->get_height()));
    laid_out_ = true;
}

void srichbox_line::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    layout();
    for (std::size_t i = 0; i < pieces_.size(); ++i)
        if (sbase* piece = get_piece(i)) piece->visit(x, y, alpha, sx, sy, gray);
}

void srichbox_line::start_run() {
    for (std::size_t i = 0; i < pieces_.size(); ++i)
        if (sbase* piece = get_piece(i)) piece->start_run();
}

void srichbox_line::stop_run() {
    for (std::size_t i = 0; i < pieces_.size(); ++i)
        if (sbase* piece = get_piece(i)) piece->stop_run();
}

sbase* srichbox_line::on_touch_begin(touch_list& touches) {
    for (std::size_t i = 0; i < pieces_.size(); ++i)
        if (sbase* piece = get_piece(i); piece && piece->on_touch_begin(touches)) return piece;
    return nullptr;
}

sbase* srichbox_line::on_drag_enter(sbase* item, touch_list& touches, bool& accepted) {
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
        sbase* piece = get_piece(i);
        if (!piece) continue;
        // Reset for each piece, so that a value left by one that refused does not count for the
        // next.
        accepted = false;
        if (piece->on_drag_enter(item, touches, accepted) && accepted) return piece;
    }
    return nullptr;
}

}  // namespace sui
