// clib::task: one background job. Its run_func runs on a worker thread; its process, error and complete
// callbacks run on the main thread. clib::taskmanager: the shared runner (one worker thread) and the
// three locked lists (process, error, complete) that onupdate drains on the main thread once per frame,
// in that order.
//
// Ownership: the creator makes a task (one reference), hands it to add_task and drops its reference;
// the queue, the id map and the lists each hold one. Every reference is dropped on the main thread, so
// a task and its callbacks are destroyed there, never on the worker.
// Threading: add_task, onupdate, get_task, remove_task, start, exit, pause, resume and dispose on the
// main thread; run_func on the worker, where it may call add_process. Each list has its own mutex,
// held only to append, swap, find or erase; no two are held at once and callbacks run without any.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "core/memory_allocator.h"
#include "core/object.h"

namespace clib {

class task : public refobject {
public:
    using task_func = std::function<bool(task*)>;

    task();
    task(void* data, task_func run);
    task(void* data, task_func run, task_func complete, task_func error, task_func process);

    // The key of the manager's id map: the task's object id, unique among live objects.
    const unsigned long long id;
    // The creator's pointer, read back by the callbacks.
    void* data = nullptr;
    // Worker thread: true means done, false (or an exception) failed.
    task_func run_func;
    // Main thread: a progress report requested with add_process.
    task_func process_func;
    // Main thread, after run_func returned true.
    task_func complete_func;
    // Main thread, after run_func failed.
    task_func error_func;
    // Zero at construction; free for the creator's use.
    std::uint32_t words[5] = {};
};

class taskmanager {
public:
    taskmanager() = default;
    // Joins the worker and drops every reference (dispose).
    ~taskmanager();
    taskmanager(const taskmanager&) = delete;
    taskmanager& operator=(const taskmanager&) = delete;

    // Queues t (one reference in the queue, one in the id map) and starts the worker when no worker
    // thread exists. With own_thread, runs t once on a new detached thread instead, outside the queue
    // and the id map. False for null, or when the thread cannot be made (logged).
    bool add_task(task* t, bool own_thread = false);
    // Drains the process list, then the error list, then the complete list, calling each task's
    // callback in filing order; an exception from any callback is logged and the next task follows.
    // The argument is not used. True.
    bool onupdate(unsigned int);

    // From run_func: have t's process_func called on the main thread (at most one pending report per
    // task). Nothing for null or without process_func.
    void add_process(task* t);
    // File t as done, respectively failed (only when it has an error_func); one reference each.
    void add_complete(task* t);
    void add_error(task* t);

    // The task under id, from queuing until its completion is reported or it fails; no reference
    // added.
    task* get_task(unsigned long long id);
    // Takes the task out of the complete list, the error list, the queue, the process list and the id
    // map; true when the id map held it. A queued task then never runs.
    bool remove_task(unsigned long long id);
    int get_task_count();
    int get_complete_count();

    // Makes the worker run: a worker that is still looping keeps going, one that has left its loop
    // (after exit or pause) is replaced by a new one. False when no thread can be made (logged).
    bool start();
    // The worker leaves its loop after the task it is running; queued tasks stay queued and add_task
    // does not restart it. True.
    bool exit();
    bool pause();
    bool isrun() const;
    // exit, then start: the worker runs again. True unless start fails.
    bool resume();
    // Stops and joins the worker (and waits for own-thread runs), then drops every reference held by
    // the queue, the id map and the lists. A later add_task or start makes a new worker.
    void dispose();

    // The worker's steps: single_func runs one task (the caller keeps its reference), thread_func is
    // the worker loop.
    void single_func(task* t);
    void thread_func();

private:
    using task_list = vector<ref_ptr<task>>;

    // References the worker is done with; dropped by the next onupdate on the main thread.
    void release(ref_ptr<task> t);
    void drain(std::mutex& mutex, task_list& list, task::task_func task::*callback, const char* kind);
    // Takes the id-map entry of id out of the map (empty when there is none).
    ref_ptr<task> take_entry(unsigned long long id);
    void wake_worker();

    std::mutex queue_mutex_;
    std::condition_variable queue_ready_;
    deque<ref_ptr<task>> queue_;
    std::mutex id_mutex_;
    map<unsigned long long, ref_ptr<task>> id_map_;
    std::mutex complete_mutex_;
    task_list complete_;
    std::mutex process_mutex_;
    task_list process_;
    std::mutex error_mutex_;
    task_list error_;
    std::mutex release_mutex_;
    task_list release_;

    // Guards the worker thread object, whether it is still in its loop, and the own-thread count;
    // running is also read without it by the worker's wait.
    mutable std::mutex state_mutex_;
    std::condition_variable own_done_;
    std::thread worker_;
    bool worker_looping_ = false;
    int own_threads_ = 0;
    std::atomic<bool> running_{false};
};

}  // namespace clib
