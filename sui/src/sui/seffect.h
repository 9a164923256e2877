// Timed effects: every sui::sabstract owns one sui::seffect_manager, a queue of effects that fade, move,
// scale, show, hide, wait or call a script on that object, measured with the UI clock
// (smanager::get_cur_time). An effect made with the id of an earlier, unfinished effect of the same
// queue as its parent waits until that parent finishes; several effects may wait on one parent. The
// queue sits in the UI manager's update list only while it has running effects.
//
// Ownership: the queue owns its effects and deletes them; every effect holds one reference on the
// target (the queue's owner), so the owner lives at least as long as any of its effects (a queue with
// effects that never finish keeps its owner alive). The update list holds one reference on the queue
// while it is registered.
//
// Main (GL) thread only.
#pragma once

#include "core/memory_allocator.h"
#include "core/object.h"
#include "sui/sui_object.h"

namespace sui {

class sabstract;
class seffect_manager;

class seffect_base : public clib::object {
public:
    // Takes one reference on target.
    seffect_base(sabstract* target, int duration_ms);
    ~seffect_base() override;
    seffect_base(const seffect_base&) = delete;
    seffect_base& operator=(const seffect_base&) = delete;

    // One step; true when the effect has finished. The base has nothing to do.
    virtual bool process() { return true; }
    virtual bool pause() { return true; }
    virtual bool cancel() { return true; }

    // Leaves the previous parent's children, then joins p's (listed once).
    void set_parent(seffect_base* p);
    seffect_base* get_parent() const { return parent_; }
    const clib::vector<seffect_base*>& get_children() const { return children_; }
    int get_duration() const { return duration_; }
    bool is_finished() const { return finished_; }

protected:
    // Starts the clock at the first call; milliseconds of UI clock since then (unsigned 32-bit
    // difference, so a wrap of the clock is harmless).
    unsigned elapsed();
    // elapsed / duration, 1 when the duration is 0 or the ratio exceeds 1.
    float progress();
    bool is_started() const { return started_; }

    sabstract* target_;

private:
    friend class seffect_manager;

    int duration_;
    bool started_ = false;
    bool finished_ = false;
    unsigned start_time_ = 0;
    seffect_base* parent_ = nullptr;
    clib::vector<seffect_base*> children_;
};

class seffect_alpha : public seffect_base {
public:
    seffect_alpha(sabstract* target, int from, int to, int ms)
        : seffect_base(target, ms), from_(from), to_(to) {}
    bool process() override;

private:
    int from_, to_;
};

class seffect_move : public seffect_base {
public:
    seffect_move(sabstract* target, int x, int y, int ms)
        : seffect_base(target, ms), goal_x_(x), goal_y_(y) {}
    bool process() override;

private:
    int start_x_ = 0, start_y_ = 0;
    int goal_x_, goal_y_;
};

class seffect_scale : public seffect_base {
public:
    seffect_scale(sabstract* target, float from_x, float from_y, float to_x, float to_y, int ms)
        : seffect_base(target, ms), from_x_(from_x), from_y_(from_y), to_x_(to_x), to_y_(to_y) {}
    bool process() override;

private:
    float from_x_, from_y_, to_x_, to_y_;
};

class seffect_show : public seffect_base {
public:
    seffect_show(sabstract* target, int ms) : seffect_base(target, ms) {}
    seffect_show(sabstract* target, int x, int y, int ms)
        : seffect_base(target, ms), x_(x), y_(y), with_position_(true) {}
    bool process() override;

private:
    int x_ = 0, y_ = 0;
    bool with_position_ = false;
};

class seffect_hide : public seffect_base {
public:
    seffect_hide(sabstract* target, int ms) : seffect_base(target, ms) {}
    bool process() override;
};

class seffect_pause : public seffect_base {
public:
    seffect_pause(sabstract* target, int ms) : seffect_base(target, ms) {}
    bool process() override;
};

class seffect_execute : public seffect_base {
public:
    seffect_execute(sabstract* target, const char* script, int ms)
        : seffect_base(target, ms), script_(script ? script : "") {}
    bool process() override;

private:
    clib::string script_;
};

class seffect_manager : public sui_object {
public:
    // target: the owner (plain pointer; the owner releases the queue in its destructor).
    explicit seffect_manager(sabstract* target);
    ~seffect_manager() override;

    // The creators return the new effect's id. A parent id that names no unfinished effect of this
    // queue makes the effect start at the next update.
    long move_to(long parent, int x, int y, int ms);
    long show(long parent, int x, int y, int ms);
    long show(long parent, int ms);
    long hide(long parent, int ms);
    long alpha(long parent, int from, int to, int ms);
    long pause(long parent, int ms);
    long scale(long parent, float from_x, float from_y, float to_x, float to_y, int ms);
    long execute(long parent, const char* script, int ms);

    // The unfinished effect of this queue with that id, or null. A finished effect is deleted at the
    // next update and no longer found from the moment it finishes.
    seffect_base* get_child(long id) const;
    // Queues a parentless effect to run (nothing for null or an effect that waits on a parent).
    void add_child(seffect_base* e);

    void start_effect();
    void stop_effect();
    // Unregisters and deletes every effect and queued change without finishing any. Called from a
    // script during this queue's own update, it applies once the running effect's step returns; effects
    // made after the call survive it.
    void clear_effect();

    // Called by the UI manager's update walk (the list's reference keeps the queue alive meanwhile).
    bool update(unsigned int elapsed_ms) override;

    bool is_running() const { return running_; }
    bool is_registered() const { return registered_; }
    size_t effect_count() const { return owned_.size(); }
    // The owner is going away: no effect acts on it any more (called by the owner's destructor).
    void detach_target() { target_ = nullptr; }

private:
    enum oper_kind { oper_start = 0, oper_finish = 1 };
    struct oper {
        seffect_base* effect;
        oper_kind kind;
    };

    long adopt(seffect_base* e, long parent);
    void apply_operations();
    void destroy(seffect_base* e);
    void destroy_all(clib::vector<seffect_base*>& effects);
    void register_update();
    void unregister_update();

    bool running_ = true;
    clib::vector<seffect_base*> running_list_;
    clib::vector<seffect_base*> owned_;
    clib::vector<oper> operations_;
    sabstract* target_;
    bool registered_ = false;
    bool processing_ = false;
    bool clear_pending_ = false;
    clib::vector<seffect_base*> doomed_;  // owned at a clear made during processing
};

}  // namespace sui
