/*
 * Runs calls in two stages: a back function on one of the pool's threads, then a front function on
 * whichever thread calls front_update. add picks the first stage the call has; back_thread_fun
 * takes the waiting calls and single_call passes each on to the front list. Both lists are swapped
 * out under their mutex, so functions run unlocked and may add further calls. The lists hold
 * references, which keep a call alive between the stages.
 */
#include "core/task_manager.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "core/log.h"

namespace clib {
namespace {

// Calls one function of a call; whatever it throws is logged.
void call_guarded(const call::call_func& f, call* c, const char* kind) {
    try {
        f(c);
    } catch (const std::exception& e) {
        log::print_error("[task_manager] %s function of call %u threw: %s", kind, c->get_pid(), e.what());
    } catch (...) {
        log::print_error("[task_manager] %s function of call %u threw an unknown exception", kind,
                         c->get_pid());
    }
}

}  // namespace

slist* slist::create() {
    return new slist();
}

void slist::del(slist*& p) {
    if (p) p->del_ref();
    p = nullptr;
}

slist::~slist() {
    dispose();
}

bool slist::push(refobject* o) {
    if (!o) return false;
    // One reference per entry: an object pushed twice is held twice and released twice by dispose.
    o->add_ref();
    objects_.push_back(o);
    return true;
}

refobject* slist::get(unsigned int i) const {
    return i < objects_.size() ? objects_[i] : nullptr;
}

void slist::dispose() {
    vector<refobject*> held;
    // Emptied before the releases, so code run by an object's destruction finds an empty list, not
    // a half-released one.
    held.swap(objects_);
    for (refobject* o : held) o->del_ref();
}

call::call(call_func front) : front_(std::move(front)) {}

call::call(call_func front, call_func back) : front_(std::move(front)), back_(std::move(back)) {}

call::~call() {
    smem_stream::remove(buf_);
    smem_stream::remove(call_buf_);
    set_list(nullptr);
    set_object(nullptr);
}

call* call::create(call_func front, call_func back) {
    return new call(std::move(front), std::move(back));
}

smem_stream* call::get_buf() {
    if (!buf_) buf_ = smem_stream::create();
    return buf_;
}

smem_stream* call::get_call_buf() {
    if (!call_buf_) call_buf_ = smem_stream::create();
    return call_buf_;
}

void call::set_list(slist* list) {
    // The new reference is taken before the old one is dropped: setting the list already held goes
    // from 1 to 2 and back to 1, never to 0.
    if (list) list->add_ref();
    std::swap(list_, list);
    if (list) list->del_ref();
}

void call::set_object(refobject* object) {
    if (object) object->add_ref();
    std::swap(object_, object);
    if (object) object->del_ref();
}

task_manager::~task_manager() {
    dispose();
}

bool task_manager::init(int thread_count, unsigned int pause_ms) {
    if (!threads_.empty()) return false;
    thread_count_ = thread_count;
    pause_ms_ = pause_ms;
    return start();
}

bool task_manager::start() {
    if (!threads_.empty()) return true;
    running_.store(true);
    try {
        for (int i = 0; i < thread_count_; ++i) threads_.emplace_back(&task_manager::back_thread_fun, this);
    } catch (const std::system_error& e) {
        log::print_error("[task_manager] cannot start a back thread: %s", e.what());
        // Joins the threads already started, so a failed start leaves none behind and can be
        // repeated.
        exit();
        return false;
    }
    return true;
}

void task_manager::exit() {
    {
        // Changed under the pause mutex, so a thread between its check and its sleep cannot miss
        // the wake-up.
        std::lock_guard<std::mutex> lock(pause_mutex_);
        running_.store(false);
    }
    pause_wake_.notify_all();
    // Waits until each thread has finished the calls of its current pass. A back function must not
    // call this, as its thread would join itself.
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void task_manager::dispose() {
    // The threads end first, so nothing is filed while the lists are emptied; calls still waiting
    // are dropped without running.
    exit();
    call_list back, front;
    {
        std::lock_guard<std::mutex> lock(back_mutex_);
        back.swap(back_);
    }
    {
        std::lock_guard<std::mutex> lock(front_mutex_);
        front.swap(front_);
    }
}

bool task_manager::add(call* c) {
    if (!c) return false;
    if (c->get_back_func()) return add_back(c);
    if (c->get_front_func()) return add_front(c);
    return false;
}

bool task_manager::add(call::call_func back, call::call_func front) {
    // create takes the front function first, this overload the back function.
    call* c = call::create(std::move(front), std::move(back));
    if (!c) return false;
    bool added = add(c);
    // Drops the creator's reference; the list now holds its own, and a call that was not added is
    // freed here.
    c->del_ref();
    return added;
}

bool task_manager::add_back(call* c) {
    if (!c) return false;
    std::lock_guard<std::mutex> lock(back_mutex_);
    back_.emplace_back(c);
    return true;
}

bool task_manager::add_front(call* c) {
    if (!c) return false;
    std::lock_guard<std::mutex> lock(front_mutex_);
    front_.emplace_back(c);
    return true;
}

void task_manager::front_update() {
    call_list due;
    {
        std::lock_guard<std::mutex> lock(front_mutex_);
        due.swap(front_);
    }
    for (ref_ptr<call>& c : due) {
        if (c->get_front_func()) call_guarded(c->get_front_func(), c.get(), "front");
        c.reset();
    }
}

void task_manager::single_call(call* c) {
    if (c->get_back_func()) call_guarded(c->get_back_func(), c, "back");
    // Reached even when the back function threw. add_front takes a new reference, so the call
    // outlives the reset in the back thread.
    if (c->get_front_func()) add_front(c);
}

void task_manager::back_thread_fun() {
    while (running_.load()) {
        call_list pass;
        {
            std::lock_guard<std::mutex> lock(back_mutex_);
            // One thread takes all waiting calls: with ten queued it runs the ten in turn, while
            // another thread finds the list empty.
            pass.swap(back_);
        }
        for (ref_ptr<call>& c : pass) {
            single_call(c.get());
            c.reset();
        }
        std::unique_lock<std::mutex> lock(pause_mutex_);
        // add_back wakes nobody, so a new call can wait up to about pause_ms_ for an idle thread;
        // only exit cuts the pause short.
        pause_wake_.wait_for(lock, std::chrono::milliseconds(pause_ms_), [this] { return !running_.load(); });
    }
}

}  // namespace clib
