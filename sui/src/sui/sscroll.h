// sui::sscroll: the drag-scroll part of the list and the rich box. A drag part (sui::sdrag) whose steps
// move the position of its motion part (sui::smove_effect) along one axis, within the boundaries and the
// elastic pull the motion part keeps; when the finger lifts, a fling or a bounce back. A running motion
// is stepped once per drawn frame. It asks its widget for what differs: the box, the content and the
// shown position along the axis, the layout, the travel of a touch, the travel a drag must pass, and
// the few rules given at construction.
//
// Main (GL) thread only.
#pragma once

#include "sui/sdrag.h"
#include "sui/smove_effect.h"

namespace sui {

class sscroll : public sdrag, public smove_effect {
public:
    // What a widget's drag does its own way.
    struct drag_rule {
        // A move without the followed touch keeps the last travel for the release (else it clears it).
        bool keep_travel;
        // The time between moves is measured only once a begin gave a time (else from any last time).
        bool interval_needs_begin;
        // The move-end script runs when a motion ends or a drag stops it (else never).
        bool runs_move_end;
    };

    sscroll(sui_type type, drag_rule rule) : sdrag(type), rule_(rule) {}

    // Places the content from the position (only while the layout is pending).
    virtual void child_layout() = 0;

    // A move of the followed touch: false until its travel passes the threshold, then each move is a
    // step (its travel in drag_delta_, the time since the last step in move_interval_).
    bool check_move_process(touch_list& touches);
    // One step of a drag under way; end: the finger lifted: no step, the fling or the bounce back.
    void move_process(bool end);
    // One step of a running motion (from the widget's drawing): the position follows the clock while
    // allowed, and at its end or at the elastic limit the motion stops and a bounce back is due.
    void _move_process();
    // Once per drawn frame, before drawing: a running motion takes its step, else a pending layout is
    // done.
    void frame_step() {
        if (moving_)
            _move_process();
        else
            child_layout();
    }
    // May the position become p.
    bool check_real_distance(int p);
    // Starts the bounce back when one is due.
    void check_move();
    // May a running motion stop early at the elastic limit.
    bool move_check_bounder();

protected:
    // The box, the content and the shown position along the scroll axis.
    virtual int box_len() const = 0;
    virtual int content_len() const = 0;
    virtual int show_pos() const = 0;
    // The travel of the followed touch from before to now along the scroll axis.
    virtual float drag_travel(const stouch& now, const stouch& before) const = 0;
    // The travel a drag must pass to start.
    virtual float drag_start_travel() const = 0;

    // A touch begins: the drag is forgotten, its first touch is followed from now.
    void begin_drag(const touch_list& touches);
    bool drag_step(touch_list& touches) override { return move_ && check_move_process(touches); }
    void drag_moved() override { move_process(false); }
    void drag_released() override { move_process(true); }
    void clear_drag_state() override;

    float drag_delta_ = 0;
    bool last_step_allowed_ = true;
    bool layout_dirty_ = false;

private:
    drag_rule rule_;
};

}  // namespace sui
