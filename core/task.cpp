/*
 * Moves jobs from the main thread to a worker and their outcomes back. add_task files a task in
 * the id map and the queue; thread_func takes it out and single_func runs it, filing it as
 * complete or failed. The next onupdate swaps each list out under its mutex and runs the callbacks
 * unlocked. References the worker has finished with travel through the release list, so that the
 * worker does not destroy tasks. An own-thread run shares single_func and these lists but skips
 * the queue, and is counted so that dispose can wait for it.
 */
#include "core/task.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "core/log.h"

namespace clib {
namespace {

// Calls one callback; whatever it throws is logged and counts as a failure.
bool call_guarded(const task::task_func& f, task* t, const char* kind) {
    try {
        return f(t);
    } catch (const std::exception& e) {
        log::print_error("[taskmanager] %s function of task %llu threw: %s", kind, t->id, e.what());
    } catch (...) {
        log::print_error("[taskmanager] %s function of task %llu threw an unknown exception", kind, t->id);
    }
    // Reached only after a throw. For run_func this false sends the task down the error path;
    // drain ignores the result.
    return false;
}

// Removes and returns the first entry of the list holding the task with that id.
template <class List>
ref_ptr<task> take_first(std::mutex& mutex, List& list, unsigned long long id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = std::find_if(list.begin(), list.end(), [id](const ref_ptr<task>& t) { return t->id == id; });
    if (it == list.end()) return {};
    // Moved out before the erase and returned, so the reference is dropped by the caller after the
    // mutex is free.
    ref_ptr<task> found = std::move(*it);
    list.erase(it);
    return found;
}

}  // namespace

// The refobject base is built before id, so get_pid can already be called here.
task::task() : id(get_pid()) {}

task::task(void* data, task_func run) : id(get_pid()), data(data), run_func(std::move(run)) {}

// The parameters come as run, complete, error, process, while the members are declared run,
// process, complete, error. All four have one type, so swapped arguments still compile.
task::task(void* data, task_func run, task_func complete, task_func error, task_func process)
    : id(get_pid()),
      data(data),
      run_func(std::move(run)),
      process_func(std::move(process)),
      complete_func(std::move(complete)),
      error_func(std::move(error)) {}

taskmanager::~taskmanager() {
    // The worker must be joined before the members go: destroying a std::thread that is still
    // joinable ends the program.
    dispose();
}

bool taskmanager::add_task(task* t, bool own_thread) {
    if (!t) return false;
    if (own_thread) {
        {
            std::lock_guard<std::mutex> lock(state_mutex_);
            // Counted before the thread exists, so a dispose that follows cannot see 0 while the
            // run is still starting.
            ++own_threads_;
        }
        try {
            std::thread([this, held = ref_ptr<task>(t)]() mutable {
                single_func(held.get());
                // The reference is filed before the count drops, so dispose finds it in the
                // release list once its wait is over.
                release(std::move(held));
                std::lock_guard<std::mutex> lock(state_mutex_);
                // Notified with the lock held: dispose cannot return from its wait, and the
                // manager cannot be destroyed, until the notification is done.
                if (--own_threads_ == 0) own_done_.notify_all();
            }).detach();
        } catch (const std::system_error& e) {
            log::print_error("[taskmanager] cannot start a thread for task %llu: %s", t->id, e.what());
            std::lock_guard<std::mutex> lock(state_mutex_);
            --own_threads_;
            return false;
        }
        return true;
    }
    // The id map first: a worker that fails the task at once must find its entry to remove.
    {
        std::lock_guard<std::mutex> lock(id_mutex_);
        id_map_[t->id] = ref_ptr<task>(t);
    }
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        queue_.emplace_back(t);
    }
    queue_ready_.notify_one();
    bool no_worker;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        // A worker that left its loop after exit stays joinable until start or dispose joins it.
        // So only a manager that has no thread object starts here; a paused one just keeps the
        // task queued.
        no_worker = !worker_.joinable();
    }
    return no_worker ? start() : true;
}

bool taskmanager::onupdate(unsigned int) {
    drain(process_mutex_, process_, &task::process_func, "process");
    drain(error_mutex_, error_, &task::error_func, "error");
    drain(complete_mutex_, complete_, &task::complete_func, "complete");
    // Declared outside the lock scope, so the tasks are destroyed at the end of the function with
    // the mutex free.
    task_list done;
    {
        std::lock_guard<std::mutex> lock(release_mutex_);
        done.swap(release_);
    }
    return true;
}

void taskmanager::drain(std::mutex& mutex, task_list& list, task::task_func task::*callback,
                        const char* kind) {
    task_list filed;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The callbacks work on a private list: they may file into the same list without a
        // deadlock, and what they file there waits for the next onupdate.
        filed.swap(list);
    }
    for (ref_ptr<task>& t : filed) {
        // A completion ends the task's life in the id map before its callback runs.
        if (callback == &task::complete_func) take_entry(t->id);
        // f refers into the task itself; t keeps it alive until the reset, even if the callback
        // removes its own id.
        const task::task_func& f = t.get()->*callback;
        if (f) call_guarded(f, t.get(), kind);
        t.reset();
    }
}

ref_ptr<task> taskmanager::take_entry(unsigned long long id) {
    std::lock_guard<std::mutex> lock(id_mutex_);
    auto it = id_map_.find(id);
    if (it == id_map_.end()) return {};
    ref_ptr<task> entry = std::move(it->second);
    id_map_.erase(it);
    return entry;
}

void taskmanager::add_process(task* t) {
    if (!t || !t->process_func) return;
    std::lock_guard<std::mutex> lock(process_mutex_);
    // Only pending reports are compared: a hundred calls between two frames give one callback, and
    // a call after the drain files a new one.
    for (const ref_ptr<task>& filed : process_) {
        if (filed.get() == t) return;
    }
    process_.emplace_back(t);
}

void taskmanager::add_complete(task* t) {
    if (!t) return;
    std::lock_guard<std::mutex> lock(complete_mutex_);
    complete_.emplace_back(t);
}

void taskmanager::add_error(task* t) {
    if (!t || !t->error_func) return;
    std::lock_guard<std::mutex> lock(error_mutex_);
    error_.emplace_back(t);
}

task* taskmanager::get_task(unsigned long long id) {
    std::lock_guard<std::mutex> lock(id_mutex_);
    auto it = id_map_.find(id);
    // The pointer leaves the lock without a reference, so it is good only until the last one is
    // dropped, for example by onupdate or remove_task. Hold a ref_ptr to keep the task longer.
    return it == id_map_.end() ? nullptr : it->second.get();
}

bool taskmanager::remove_task(unsigned long long id) {
    // Each returned reference dies at the end of its statement, after that list's mutex is free. A
    // task the worker has already taken is not interrupted.
    take_first(complete_mutex_, complete_, id);
    take_first(error_mutex_, error_, id);
    take_first(queue_mutex_, queue_, id);
    take_first(process_mutex_, process_, id);
    return bool(take_entry(id));
}

int taskmanager::get_task_count() {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    // Counts waiting tasks only; the one being run has left the queue.
    return int(queue_.size());
}

int taskmanager::get_complete_count() {
    std::lock_guard<std::mutex> lock(complete_mutex_);
    return int(complete_.size());
}

bool taskmanager::start() {
    std::lock_guard<std::mutex> lock(state_mutex_);
    running_.store(true);
    if (worker_looping_) return true;
    // The old worker has left its loop (or is just leaving it), so the join is short.
    if (worker_.joinable()) worker_.join();
    try {
        worker_looping_ = true;
        worker_ = std::thread(&taskmanager::thread_func, this);
    } catch (const std::system_error& e) {
        // worker_ is not joinable at this point, so the next add_task tries to start again.
        worker_looping_ = false;
        running_.store(false);
        log::print_error("[taskmanager] cannot start the worker thread: %s", e.what());
        return false;
    }
    return true;
}

bool taskmanager::exit() {
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        running_.store(false);
    }
    wake_worker();
    return true;
}

bool taskmanager::pause() {
    return exit();
}

bool taskmanager::isrun() const {
    return running_.load();
}

bool taskmanager::resume() {
    // If the worker has not yet acted on the stop, start sets running_ back and the same thread
    // goes on; otherwise start joins it and makes a new one.
    exit();
    return start();
}

void taskmanager::wake_worker() {
    // Taking the queue lock orders the change of running before the worker's next look at it.
    { std::lock_guard<std::mutex> lock(queue_mutex_); }
    queue_ready_.notify_all();
}

void taskmanager::dispose() {
    // Moved out so that the join runs without the state lock, which the worker needs to leave its
    // loop.
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        running_.store(false);
        worker = std::move(worker_);
    }
    wake_worker();
    if (worker.joinable()) worker.join();
    {
        // Own-thread runs still file into the lists, so they must end before the lists are
        // emptied.
        std::unique_lock<std::mutex> lock(state_mutex_);
        own_done_.wait(lock, [this] { return own_threads_ == 0; });
    }
    // Each container is emptied under its lock and its references dropped after it, since a task's
    // destruction may run code that reaches this manager.
    deque<ref_ptr<task>> queued;
    map<unsigned long long, ref_ptr<task>> ids;
    task_list lists[4];
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        queued.swap(queue_);
    }
    {
        std::lock_guard<std::mutex> lock(id_mutex_);
        ids.swap(id_map_);
    }
    std::pair<std::mutex*, task_list*> filed[4] = {{&complete_mutex_, &complete_},
                                                   {&process_mutex_, &process_},
                                                   {&error_mutex_, &error_},
                                                   {&release_mutex_, &release_}};
    for (int i = 0; i < 4; ++i) {
        std::lock_guard<std::mutex> lock(*filed[i].first);
        lists[i].swap(*filed[i].second);
    }
}

void taskmanager::single_func(task* t) {
    if (!t->run_func) return;
    if (call_guarded(t->run_func, t, "run")) {
        // The id-map entry stays for now; drain takes it just before complete_func runs, so
        // get_task still finds the task until then.
        add_complete(t);
        return;
    }
    add_error(t);
    // The map's reference goes to the release list instead of being dropped on this thread. This
    // also happens without an error_func, when add_error files nothing.
    release(take_entry(t->id));
}

void taskmanager::release(ref_ptr<task> t) {
    if (!t) return;
    std::lock_guard<std::mutex> lock(release_mutex_);
    release_.push_back(std::move(t));
}

void taskmanager::thread_func() {
    for (;;) {
        ref_ptr<task> t;
        {
            std::unique_lock<std::mutex> lock(queue_mutex_);
            queue_ready_.wait(lock, [this] { return !running_.load() || !queue_.empty(); });
            if (running_.load()) {
                t = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (!t) {
            // Leaving is decided under the state lock, so that a start in between keeps this worker.
            std::lock_guard<std::mutex> lock(state_mutex_);
            if (running_.load()) continue;
            worker_looping_ = false;
            return;
        }
        single_func(t.get());
        // By now the complete or error list holds a reference of its own where one was filed; this
        // one is handed over too, not dropped at the end of the loop body.
        release(std::move(t));
    }
}

}  // namespace clib
