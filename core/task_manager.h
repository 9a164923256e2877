// clib::task_manager: a general background runner beside clib::taskmanager. A pool of back threads runs
// the back function of each clib::call; a call with a front function then waits in the front queue
// until the thread that pumps front_update runs it. A call can carry two lazily made memory streams for
// its input and output, a clib::slist of referenced objects and one referenced object.
//
// Ownership: each queue holds one reference per call; a call holds one reference to its list and its
// object. Threading: add, add_back and add_front from any thread; back functions on the back threads,
// front functions on the thread calling front_update; init, start, exit and dispose from one owner
// thread. Each queue has its own mutex, held only to append or swap; functions run without locks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/mem_stream.h"
#include "core/memory_allocator.h"
#include "core/object.h"
#include "core/sio_list.h"

namespace clib {

// A list of tagged values (unused here) that also holds one reference to each pushed object.
class slist : public sio_list {
public:
    static slist* create();
    // Drops the reference held through p and sets p to null; nothing for null.
    static void del(slist*& p);

    using sio_list::push;
    // Holds o with a reference of its own; false for null.
    bool push(refobject* o);
    // The object at i, or null beyond the end; no reference added.
    refobject* get(unsigned int i) const;
    refobject* operator[](unsigned int i) const { return get(i); }
    unsigned int size() const { return unsigned(objects_.size()); }
    // Drops every held reference.
    void dispose();

protected:
    slist() = default;
    ~slist() override;

private:
    vector<refobject*> objects_;
};

class call : public refobject {
public:
    using call_func = std::function<bool(call*)>;

    explicit call(call_func front);
    call(call_func front, call_func back);
    ~call() override;
    // A new call with one reference (null when memory is exhausted).
    static call* create(call_func front, call_func back);

    // The input and output streams, made on the first request (null when memory is exhausted).
    smem_stream* get_buf();
    smem_stream* get_call_buf();
    // Hold a new list or object (null allowed) with a reference added, dropping the previous one.
    void set_list(slist* list);
    void set_object(refobject* object);
    slist* get_list() const { return list_; }
    refobject* get_object() const { return object_; }
    const call_func& get_front_func() const { return front_; }
    const call_func& get_back_func() const { return back_; }

private:
    smem_stream* buf_ = nullptr;
    smem_stream* call_buf_ = nullptr;
    call_func front_;
    call_func back_;
    slist* list_ = nullptr;
    refobject* object_ = nullptr;
};

class task_manager {
public:
    task_manager() = default;
    // Stops and joins the back threads and drops the queued calls.
    virtual ~task_manager();
    task_manager(const task_manager&) = delete;
    task_manager& operator=(const task_manager&) = delete;

    // Stores the thread count and the pause between back passes and starts the threads; false (nothing
    // changed) while back threads exist.
    bool init(int thread_count, unsigned int pause_ms);
    // Starts the back threads when there are none; false when a thread cannot be made (logged).
    bool start();
    // Stops the back threads and joins them; queued calls stay queued.
    void exit();
    // exit, then drops every queued call.
    void dispose();

    // To the back queue when c has a back function, else to the front queue when it has a front
    // function; false for null or a call without either.
    bool add(call* c);
    // A new call of the two functions, added; the creation reference is dropped.
    bool add(call::call_func back, call::call_func front);
    // Append c with a reference of its own; false for null.
    bool add_back(call* c);
    bool add_front(call* c);

    // Runs the front function of every call queued so far, in order, and drops their references.
    void front_update();
    // One call's back step: its back function, then to the front queue when it has a front function.
    void single_call(call* c);

private:
    using call_list = vector<ref_ptr<call>>;
    void back_thread_fun();

    call_list back_;
    std::mutex back_mutex_;
    call_list front_;
    std::mutex front_mutex_;
    unsigned int pause_ms_ = 10;
    int thread_count_ = 1;
    vector<std::thread> threads_;
    // Wakes the back threads early from their pause when running is cleared.
    std::mutex pause_mutex_;
    std::condition_variable pause_wake_;
    std::atomic<bool> running_{false};
};

}  // namespace clib
