// sui::sdrag: a component that follows one finger and drags by it: the base of the list, the rich box
// (through sui::sscroll) and the flop. It keeps the followed touch and whether a drag is under way, and
// runs the touch steps these widgets share; each says through the hooks below what a step of its own
// drag is.
//
// A move is first offered to the move script; one that the widget's rule takes as a drag step then
// cancels the touched child and moves the widget; any other move goes to the touched child. A cancel
// ends the drag, runs the cancel script and cancels the touched child.
//
// Main (GL) thread only.
#pragma once

#include "sui/scomponent.h"
#include "sui/sui_types.h"

namespace sui {

class sdrag : public scomponent {
public:
    explicit sdrag(sui_type type) : scomponent(type) {}

    bool on_touch_move(touch_list& touches) override;
    bool on_touch_canel(touch_list& touches) override;
    bool is_dragging() const { return dragging_; }

protected:
    // The widget's rule: is this move a step of its drag (its state updated when it is).
    virtual bool drag_step(touch_list& touches) = 0;
    // A drag step was taken and the touched child cancelled: the widget follows it.
    virtual void drag_moved() {}
    // The finger is gone (lifted or cancelled): the widget ends a drag under way.
    virtual void drag_released() {}
    // A move that is no drag step, for the touched child (there is one): here it is passed on.
    virtual void move_touch_child(touch_list& touches);
    // Forgets the drag: no drag under way, the next touch is taken as the followed one.
    virtual void clear_drag_state();

    // The first touch of touches with the followed touch's id, or null. The widget decides when it
    // becomes the followed place.
    const stouch* find_followed(const touch_list& touches) const;

    stouch drag_touch_{0, 0, 0, 0, 0, 1};
    bool dragging_ = false;
};

}  // namespace sui
