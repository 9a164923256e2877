// sui::sframe and sui::scomponent: the container widget. A component holds its children in numbered
// frames, shows exactly one frame at a time (the show list: its children in drawing order), can step
// through the frames on a timer like a flip-book (delay, loop switch, repeat count), draws the shown
// children inside its own transform and forwards touches and drops to the topmost child that takes them.
//
// Ownership: each frame entry and each show-list entry holds one reference on its child; the component
// holds one per frame, one on the touch child and (sbase) one on the hover child. Every child in a frame
// has the component as its parent; a shown child's engine node points at the component's node without
// being in its child list. The engine does not tell nodes about a dying parent, so a child that loses
// its last place here, or outlives the component, gets its parent and its node's parent cleared.
// Walks that call children (touch, drop, start, stop) run over a snapshot holding references, so a
// script that changes the frames meanwhile cannot pull a child from under the walk.
//
// Frame stepping reads clib::time_ex::get_tick (64-bit); a delay of 0 or less steps one frame per update.
//
// Main (GL) thread only.
#pragma once

#include "core/memory_allocator.h"
#include "core/object.h"
#include "sui/sbase.h"

namespace sui {

class sframe : public clib::refobject {
public:
    sframe() = default;
    ~sframe() override { clear(); }

    // Append / insert before index (append at or past the end); one reference taken; null ignored.
    void add_sbase(sbase* child);
    void add_sbase(sbase* child, unsigned index);
    // Removes the first occurrence and releases it; nothing when absent or null.
    void remove_sbase(sbase* child);
    // Removes the entry at index and releases it; false when there is none.
    bool remove_at(unsigned index);
    // The first occurrence of old_child gets new_child (one reference) and old_child is released; a null
    // new_child removes the entry. Always null.
    sbase* replace(sbase* new_child, sbase* old_child);
    // The first child whose name equals name exactly; null for a null or empty name. No reference.
    sbase* find(const char* name) const;
    sbase* get_child(unsigned index) const { return index < children_.size() ? children_[index] : nullptr; }
    unsigned get_element_count() const { return unsigned(children_.size()); }
    bool contains(const sbase* child) const;
    // Releases every child.
    void clear();
    const clib::vector<sbase*>& children() const { return children_; }

private:
    clib::vector<sbase*> children_;
};

class scomponent : public sbase {
public:
    // The most frames a component makes on request (an index beyond it is refused with a log line).
    static constexpr unsigned max_frames = 65536;

    explicit scomponent(sui_type type = sui_type_component);
    ~scomponent() override;

    bool update(unsigned int elapsed_ms) override;
    // From a component record (scomponent_lib.cpp): its timing, loop, start frame, restart and repeat
    // settings and its frames, one child per painter built by the widget factory; then the start frame
    // is shown. False unless the base init succeeds and the record is a component record.
    bool init(sdata* record) override;
    // The base init (the referenced element first), then a component painter's loop, start frame,
    // restart and repeat settings; then the start frame is shown.
    bool init(spainter* painter) override;
    sbase* _find(const char* name) override;
    bool on_touch_begin(touch_list& touches) override;
    bool on_touch_move(touch_list& touches) override;
    bool on_touch_canel(touch_list& touches) override;
    bool on_touch_end(touch_list& touches) override;
    bool on_drag_enter(sbase* item, touch_list& touches, bool& accepted) override;
    void remove_child(sbase* child) override;
    void replace(sbase* new_child, sbase* old_child) override;
    using sbase::visit;
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override;
    int get_frame_count() override { return int(frames_.size()); }
    int get_cur_frame() override { return cur_frame_; }
    int get_rep_count() override { return rep_count_; }
    bool is_run() override { return running_; }
    bool next_frame() override;
    bool next_frame(unsigned int n) override;
    bool frame(unsigned int n) override;
    bool start_run() override;
    bool stop_run() override;

    // Adds child to frame (frames are made up to it); when that frame is shown the child is shown and
    // started. The child leaves any other parent. The first frame made is shown. False for null, a
    // frame index of max_frames or more, or the component itself or one of its ancestors.
    virtual bool add(unsigned frame, sbase* child);
    // As add, inserted before index (appended at or past the end); a shown frame is shown again.
    virtual bool add(unsigned frame, unsigned index, sbase* child);
    // Children by library path ("folder/library:element", smanager::load_lib; scomponent_lib.cpp).
    // An element that cannot be built: with download, a placeholder drawing fallback stands in its
    // place while the library is fetched, and is swapped for the element when it arrives; without,
    // fallback itself is added (false for a null fallback). False for a null name.
    virtual bool add(unsigned frame, const char* name, sbase* fallback, bool download);
    // As above with download always on; the placeholder draws the element named by replacement, when
    // that one can be built.
    virtual bool add(unsigned frame, const char* name, const char* replacement);
    virtual bool add(unsigned frame, unsigned index, const char* name, sbase* fallback, bool download);
    virtual bool add(unsigned frame, unsigned index, const char* name, const char* replacement);
    // Children in the frame; 0 when it does not exist.
    virtual unsigned get_frame_element(unsigned frame);
    // Releases the frame's children (and takes the shown ones down when it is shown). Always false.
    virtual bool clear_frame(unsigned frame);
    // The child at index of frame leaves that frame and the show list; false when there is none or its
    // parent is another widget.
    virtual bool remove_child(unsigned frame, unsigned index);
    virtual void set_loop(bool on) { loop_ = on; }
    // The topmost shown child whose on_touch_begin accepts, with a reference for the caller; null when
    // none does.
    virtual clib::ref_ptr<sbase> choose_event_child(touch_list& touches);

    void set_delay(int ms) { delay_ = ms; }
    int get_delay() const { return delay_; }
    bool get_loop() const { return loop_; }
    void set_start_frame(unsigned n) { start_frame_ = n; }
    unsigned get_start_frame() const { return start_frame_; }
    void set_restart_on_run(bool on) { restart_on_run_ = on; }
    void set_rep_count(int n) { rep_count_ = n; }
    int get_rep_done() const { return rep_done_; }
    sbase* get_touch_child() const { return touch_child_.get(); }
    const clib::vector<sbase*>& get_show_list() const { return show_list_; }
    sframe* get_frame(unsigned n) const { return n < frames_.size() ? frames_[n] : nullptr; }

    // Appends a frame (one reference); null ignored.
    void add_frame(sframe* f);
    // Shows frame n modulo the frame count (nothing without frames); the frame-change script runs with
    // the new index before the new children are shown.
    void _frame(unsigned n);
    // Fills the show list from frame n (each child started).
    void add_show(unsigned n);
    // Empties the show list (each child stopped, its node detached, released).
    void clear_cur_frame();
    void remove_show_list(sbase* child);
    // The old child is stopped, detached and released; the new one takes its place, z value and z sort
    // switch, and is started.
    void replace_show_list(sbase* new_child, sbase* old_child);
    // The touch child gets the cancel / the end (its result) and is let go.
    void canel_current_item(touch_list& touches);
    bool end_current_item(touch_list& touches);
    // Sorts the show list by z when marked and z sort is on; clears the mark.
    void sort_element();
    void frame_visit(float x, float y, float alpha, float sx, float sy, bool gray);

protected:
    // The child by index when one is given, else appended.
    bool place(unsigned frame, const unsigned* index, sbase* child);
    bool add_by_name(unsigned frame, const unsigned* index, const char* name, sbase* fallback, bool download,
                     const char* replacement);
    // The shown children with a reference each, for walks that call them.
    clib::vector<clib::ref_ptr<sbase>> snapshot() const;
    // The topmost shown child that accepts the drop of item; null when none does.
    virtual clib::ref_ptr<sbase> choose_drop_child(sbase* item, touch_list& touches);
    // Clears the parent and node parent of a child of this component that no frame and no show-list
    // entry holds any more.
    void detach_if_gone(sbase* child);
    bool holds(const sbase* child) const;
    // One timer step from frame f; false when the play ended.
    bool step(int& f);

    bool loop_ = true;
    unsigned start_frame_ = 0;
    bool restart_on_run_ = false;
    int rep_count_ = -1;
    int cur_frame_ = -1;
    int rep_done_ = 0;
    bool running_ = false;
    int delay_ = 120;
    long long elapsed_ = 0;
    unsigned long long last_tick_ = 0;
    bool ticked_ = false;  // last_tick_ holds a clock value
    bool first_run_ = true;
    clib::vector<sframe*> frames_;
    clib::vector<sbase*> show_list_;
    clib::ref_ptr<sbase> touch_child_;
    bool frame_pinned_ = false;
    bool started_ = false;
};

}  // namespace sui
