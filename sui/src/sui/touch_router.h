// sui::touch_router: the touch and drag half of the UI manager. It takes the manager's touch batches
// (begin, move, end, cancel) to the draw-only element or to the top and normal layers, keeps the touch
// target (the widget that took the touch begin), the four global touch hook names, the
// script-touch-only stack and the drag-and-drop state (item, source, hovered drop target, the touch that
// moves the item), and tells focus and the click animation about a touch end.
//
// The script-touch-only rule lives here: while the stack is not empty, only its top element's scripts
// hear touches (bars); the bar applies where a widget's script would be called, not to the widget's own
// handling of the touch. Every batch the router takes is stamped with the router before it is offered
// (touch_list::router), and the script calls ask the batch's router; the answer is given when the script
// would be called, not fixed for the batch, because a script the batch reaches may change the stack.
//
// Owned by sui::smanager, whose touch methods forward here; every widget or element it keeps holds one
// reference. Scripts run from any step may release widgets, start a drag or clear the fields, so a
// widget is always taken out of its field (or held by a local reference) before it is called.
// Main (GL) thread only.
#pragma once

#include "core/memory_allocator.h"
#include "sui/sui_types.h"

namespace sui {

class sabstract;
class sbase;
class smanager;

class touch_router {
public:
    explicit touch_router(smanager& owner) : owner_(owner) {}
    touch_router(const touch_router&) = delete;
    touch_router& operator=(const touch_router&) = delete;

    bool on_touch_begin(touch_list& touches);
    bool on_touch_move(touch_list& touches);
    bool on_touch_end(touch_list& touches);
    bool on_touch_canel(touch_list& touches);
    // The touch target gets cancel / end and is let go.
    void send_canel(touch_list& touches);
    void send_end(touch_list& touches);

    // Starts dragging item (shown at top level when there is no source). False for null.
    bool drag_start(sbase* item, sbase* source);
    bool drag_item_move(touch_list& touches);
    // The hovered drop target gets drag out and is let go.
    void cancel_current_drag_item();
    // Lets go of the drop target without telling it.
    void clear_drag_enter_item();

    // Moves e to the top of the stack (one reference). Null ignored.
    void set_script_touch_only(sabstract* e);
    // The top of the stack or null; no reference for the caller.
    sabstract* get_script_touch_only() const;
    void clear_script_touch_only(sabstract* e);
    void clear_all_script_touch_only();
    // Whether the script-touch-only element keeps touches from the scripts of w (the manager's own
    // hooks for null): true when the stack is not empty and its top is neither w nor, for null, the
    // manager.
    bool bars(const sbase* w) const;

    // Each non-null name replaces that global hook.
    void set_event_script(const char* begin, const char* move, const char* cancel, const char* end);

    // For the manager's clear(): a drag ends without telling anyone (an item without a source is hidden)
    // and the script-touch-only stack is emptied; the touch target and the hook names stay.
    void clear();

    sbase* get_touch_target() const { return touch_target_; }
    sbase* get_drag_item() const { return drag_item_; }
    sbase* get_drag_target() const { return drag_target_; }

private:
    // Marks the batch as dispatched by this router (see touch_list).
    void stamp(touch_list& touches) { touches.router = this; }
    void set_touch_target(sbase* w, touch_list& touches);
    bool offer_begin(const clib::vector<sbase*>& layer, touch_list& touches);
    // 1: a new or kept target; -1: a refusing widget under the drag point ended the walk; 0: nobody.
    int offer_drop(const clib::vector<sbase*>& layer, touch_list& touches, const stouch& at);
    void end_drag_for_new_one();

    smanager& owner_;
    clib::string event_begin_;
    clib::string event_move_;
    clib::string event_canel_;
    clib::string event_end_;
    sbase* touch_target_ = nullptr;
    sbase* drag_item_ = nullptr;
    stouch drag_touch_{0, 0, 0, 0, 0, 1};
    sbase* drag_source_ = nullptr;
    sbase* drag_target_ = nullptr;
    clib::vector<sabstract*> script_touch_only_;
};

}  // namespace sui
