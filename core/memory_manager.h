// clib::memory_manager: the pooled allocator. Six size classes of 8, 16, 32, 64, 128 and 256 bytes serve
// small blocks from free lists; larger blocks come from the system heap. Every block carries a header
// of header_size bytes (8 on 64-bit builds, so every block is 8-byte aligned) holding its class index,
// or for a heap block its usable length plus the header size.
//
// Threading: the shared instance (memory_manager::shared(), built as memory_manager(6, true)) may be
// used from any thread. A locked manager gives each thread a cache of free blocks per class (one
// manager at a time per thread): a pooled get or release is a pop or push on that cache (inline), and the
// cache is filled from, or drained into, the pools in batches under the mutex. The lock therefore covers a
// batch, not each block; the blocks handed out are the same blocks from the same pools. Pool growth and
// release_idle_memory also take the mutex; heap blocks take none (their byte count is kept per thread
// and summed by get_all_malloc_memory). release_idle_memory flushes the calling thread's cache first; a
// thread's cache goes back to the pools when the thread ends or starts using another locked manager.
// A manager built with lock == false keeps no cache, never touches its mutex and belongs to one thread
// (the Lua state's private one).
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "core/limits.h"

namespace clib {

class memory_manager {
public:
    static constexpr unsigned header_size = sizeof(void*) >= 8 ? 8 : 4;
    // Requests above this are refused (0): the project-wide allocation cap.
    static constexpr unsigned max_request = max_input_alloc;

    explicit memory_manager(unsigned class_count = 6, bool lock = true);
    virtual ~memory_manager();
    memory_manager(const memory_manager&) = delete;
    memory_manager& operator=(const memory_manager&) = delete;

    // A block of at least len usable bytes, or 0 when len exceeds max_request or the heap is exhausted.
    // A block the calling thread has cached is handed out inline; the rest goes through get_slow.
    void* get_memory(unsigned len) {
        if (len <= max_cached_len && lock_) {
            thread_cache& c = tls_cache_;
            const unsigned need = len + header_size;
            const unsigned cls = class_for(need);
            void* block = c.head[cls];
            if (c.serial == serial_ && block && cls < class_count_) {
                c.head[cls] = next_of(block);
                --c.count[cls];
                c.handed_out.store(c.handed_out.load(std::memory_order_relaxed) + need,
                                   std::memory_order_relaxed);
                *static_cast<std::uint32_t*>(block) = cls;
                return static_cast<unsigned char*>(block) + header_size;
            }
        }
        return get_slow(len);
    }
    // Gives a block back; 0 is ignored. A pooled block goes onto the calling thread's cache inline while
    // the cache has room; the rest goes through release_slow.
    void release_memory(void* p) {
        if (p && lock_) {
            unsigned char* block = static_cast<unsigned char*>(p) - header_size;
            const std::uint32_t h = *reinterpret_cast<const std::uint32_t*>(block);
            thread_cache& c = tls_cache_;
            if (h < class_count_ && h < thread_cache::classes && c.serial == serial_ &&
                c.count[h] + 1 < 2 * thread_cache::batch) {
                set_next(block, c.head[h]);
                c.head[h] = block;
                ++c.count[h];
                return;
            }
        }
        release_slow(p);
    }
    // A new block holding min(old usable size, len) bytes of the old one; the old block is released.
    // p == 0 acts as get_memory(len). On failure returns 0 and leaves the old block untouched.
    void* realloc_memory(void* p, unsigned len);
    // Gives every wholly free pool chunk back to the system heap (after the calling thread's cached
    // blocks went back to the pools).
    void release_idle_memory();
    // Running total of (len + header_size) over every successful get_memory.
    std::uint64_t get_all_malloc_memory() const;

    // Usable bytes of a block handed out by some manager (0 for p == 0).
    static unsigned usable_size(const void* p);
    // Size class of a pooled block, or -1 for a heap block.
    static int class_of(const void* p);

    // The process-wide locked instance (never destroyed).
    static memory_manager& shared() {
        memory_manager* m = shared_instance_.load(std::memory_order_acquire);
        return m ? *m : make_shared();
    }
    // The unlocked instance private to the thread that runs the Lua state (never destroyed).
    static memory_manager& lua_private();

    // Statistics for tests: chunks currently held by class i.
    unsigned chunk_count(unsigned class_index) const;
    // How often the mutex was taken (always 0 for a manager built with lock == false).
    std::uint64_t lock_acquisitions() const;
    // Blocks of class i in the calling thread's cache for this manager (0 when it caches for another).
    unsigned cached_blocks(unsigned class_index) const;

private:
    // One thread's free blocks for the locked manager it last used. Constant-initialised and trivially
    // destructible, so it stays reachable while the thread's other thread-local objects are destroyed;
    // a reaper hands its blocks back when the thread ends.
    struct thread_cache {
        static constexpr unsigned classes = 8;
        // Blocks taken from a pool per refill, and drained back per overflow (the cache holds at most
        // twice this many per class: at most 512 x 504 bytes in all). Large enough that decoding and
        // dropping a package body of a few hundred entries runs from the cache alone: a refill or drain
        // walks its blocks one by one, and the walk over cold pool blocks is what it costs.
        static constexpr unsigned batch = 256;

        std::uint64_t serial = 0;  // the owner's serial (0: none)
        memory_manager* owner = nullptr;
        void* head[classes] = {};
        unsigned count[classes] = {};
        std::atomic<std::uint64_t> handed_out{0};  // written by the thread, summed under the owner's mutex
        thread_cache* next = nullptr;              // in the owner's list of caches
        bool dead = false;                         // the thread is ending: no caching any more
        bool reaper_armed = false;
    };

    // The largest request whose block may come from a thread cache (the largest class, 256 bytes).
    static constexpr unsigned max_cached_len = 256 - header_size;
    // The class whose blocks (2^(i+3) bytes) hold need bytes, header included.
    static unsigned class_for(unsigned need) {
        return need <= 8 ? 0 : unsigned(std::bit_width(need - 1)) - 3;
    }
    // The free-list link kept in the first word of a free block.
    static void* next_of(void* block) {
        void* next;
        std::memcpy(&next, block, sizeof(void*));
        return next;
    }
    static void set_next(void* block, void* next) { std::memcpy(block, &next, sizeof(void*)); }

    void* get_slow(unsigned len);
    void release_slow(void* p);
    static constinit thread_local thread_cache tls_cache_;

    struct chunk;
    struct pool {
        void* free_list = nullptr;  // singly linked through the first word of each free block
        chunk* chunks = nullptr;
        unsigned next_blocks = 32;  // blocks in the next chunk (doubles on each growth)
        unsigned block_size = 0;
    };

    static memory_manager& make_shared();

    void* pop_block(pool& p);
    bool grow(pool& p);
    void release_idle(pool& p);
    void* get_pooled_locked(unsigned cls);
    void release_pooled_locked(unsigned cls, void* block);
    void count_locked(std::uint64_t bytes);
    thread_cache* attach_cache();
    void refill(thread_cache& c, unsigned cls);
    void drain(thread_cache& c, unsigned cls, unsigned count);
    void flush_locked(thread_cache& c);
    friend struct cache_reaper;

    unsigned class_count_;
    pool* pools_;
    bool lock_;
    std::uint64_t serial_;  // unique per manager, never reused: tells a thread's cache whose it is
    mutable std::mutex mutex_;
    mutable std::uint64_t lock_acquisitions_ = 0;
    thread_cache* caches_ = nullptr;  // the threads' caches attached to this manager (under mutex_)
    // Bytes counted outside any thread cache, and the totals of caches that went away.
    alignas(64) std::atomic<std::uint64_t> handed_out_{0};

    static std::atomic<memory_manager*> shared_instance_;
};

}  // namespace clib
