// The bookkeeping shared by the net manager and the server:
//   clib::event_list  the events (sessions) waiting for their main-thread delivery, one reference each;
//                     io threads add, the main thread swaps the list out and delivers it outside the lock;
//   clib::filing<T>   a table of sessions or servers by key, changed by additions and removals that any
//                     thread may queue and the main thread applies in the order they were queued (so a
//                     removal queued after an addition wins, and an addition after a removal files again).
//
// Threading: add/remove of both may come from any thread; deliver, apply, each and take_all are the main
// thread's. Each keeps an atomic "something is queued" flag, set under the lock by the queuing side, so
// that a frame with nothing queued takes no lock at all.
#pragma once

#include <atomic>
#include <mutex>

#include "core/memory_allocator.h"
#include "net/session.h"

namespace clib {

class event_list {
public:
    event_list() = default;
    ~event_list() { clear(); }
    event_list(const event_list&) = delete;
    event_list& operator=(const event_list&) = delete;

    bool add(nevent* e) {
        if (!e) return false;
        e->add_ref();
        std::lock_guard<std::mutex> lock(lock_);
        filling_.push_back(e);
        queued_.store(true, std::memory_order_release);
        return true;
    }

    // Runs nupdate of every entry in the order of registration. The lock is released first, so an
    // entry that registers during its own delivery waits for the next one.
    void deliver() {
        if (!queued_.exchange(false, std::memory_order_acq_rel)) return;
        {
            std::lock_guard<std::mutex> lock(lock_);
            delivering_.swap(filling_);
        }
        for (nevent* e : delivering_) {
            e->nupdate();
            e->del_ref();
        }
        delivering_.clear();
    }

    // Drops every waiting entry without delivering it.
    void clear() {
        vector<nevent*> taken;
        {
            std::lock_guard<std::mutex> lock(lock_);
            taken.swap(filling_);
        }
        for (nevent* e : taken) e->del_ref();
    }

private:
    std::mutex lock_;
    std::atomic<bool> queued_{false};
    vector<nevent*> filling_;
    vector<nevent*> delivering_;
};

template <class T>
class filing {
public:
    filing() = default;
    ~filing() {
        take_all([](T* item) { item->del_ref(); });
    }
    filing(const filing&) = delete;
    filing& operator=(const filing&) = delete;

    // Queues item for filing under key (the queue takes a reference); null is ignored.
    void add(T* item, unsigned key) {
        if (!item) return;
        item->add_ref();
        std::lock_guard<std::mutex> lock(lock_);
        pending_.push_back({item, key});
        queued_.store(true, std::memory_order_release);
    }
    void remove(unsigned key) {
        std::lock_guard<std::mutex> lock(lock_);
        pending_.push_back({nullptr, key});
        queued_.store(true, std::memory_order_release);
    }

    // Applies the queued changes in order. drop(T*) takes back a reference the table lets go (a
    // replaced or removed entry); added(T*) is told of each filing.
    template <class Drop, class Added>
    void apply(Drop drop, Added added) {
        if (!queued_.exchange(false, std::memory_order_acq_rel)) return;
        vector<change> changes;
        {
            std::lock_guard<std::mutex> lock(lock_);
            changes.swap(pending_);
        }
        for (const change& c : changes) {
            auto found = table_.find(c.key);
            if (c.item) {
                if (found != table_.end()) {
                    T* old = found->second;
                    found->second = c.item;
                    drop(old);
                } else {
                    table_.emplace(c.key, c.item);
                }
                added(c.item);
            } else if (found != table_.end()) {
                T* old = found->second;
                table_.erase(found);
                drop(old);
            }
        }
    }

    // The filed items, each with a reference of the snapshot, so that callbacks may change the table.
    vector<ref_ptr<T>> snapshot() const {
        vector<ref_ptr<T>> out;
        out.reserve(table_.size());
        for (const auto& entry : table_) out.emplace_back(entry.second);
        return out;
    }

    // Empties the table, then the queue of additions (removals are forgotten); each item's reference is
    // handed to take(T*).
    template <class Take>
    void take_all(Take take) {
        map<unsigned, T*> filed;
        filed.swap(table_);
        for (auto& entry : filed) take(entry.second);
        vector<change> changes;
        {
            std::lock_guard<std::mutex> lock(lock_);
            changes.swap(pending_);
        }
        for (const change& c : changes)
            if (c.item) take(c.item);
    }

    T* find(unsigned key) const {
        auto found = table_.find(key);
        return found == table_.end() ? nullptr : found->second;
    }
    std::size_t size() const { return table_.size(); }

private:
    struct change {
        T* item;  // null for a removal
        unsigned key;
    };

    std::mutex lock_;
    std::atomic<bool> queued_{false};
    vector<change> pending_;
    map<unsigned, T*> table_;  // main thread only
};

}  // namespace clib
