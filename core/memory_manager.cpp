/*
 * Serves memory blocks in power-of-two size classes, with malloc behind both the pools and the
 * requests too large for a class. What the inline path cannot serve enters get_slow, which pops
 * from the thread's cache, refilled from a pool that in turn grows by a chunk; release_slow runs
 * the same route backwards. A block's first word is a free-list link while it is free and holds
 * the header while it is in use. Where both are needed, the live-manager mutex is taken before a
 * manager's own mutex_. Caches name their manager by serial, so one that is gone can be
 * recognised.
 */
#include "core/memory_manager.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/singleton.h"

namespace clib {

// A pool chunk: this record, then block_count blocks of the pool's block size.
struct memory_manager::chunk {
    chunk* next;
    unsigned block_count;
    unsigned pad;
    unsigned char* blocks() { return reinterpret_cast<unsigned char*>(this + 1); }
};

namespace {

using header_t = std::uint32_t;

// The header shares its bytes with the free-list link, so the link must be read before the header
// is written.
inline header_t& header_of(void* block_start) {
    return *static_cast<header_t*>(block_start);
}

inline unsigned char* block_of(const void* p) {
    return static_cast<unsigned char*>(const_cast<void*>(p)) - memory_manager::header_size;
}

// With on == false the stored pointer is null and neither the mutex nor the counter is touched.
// The counter is raised after locking, so the mutex protects it too.
class scoped_lock {
public:
    scoped_lock(std::mutex& m, bool on, std::uint64_t& acquisitions) : m_(on ? &m : nullptr) {
        if (m_) {
            m_->lock();
            ++acquisitions;
        }
    }
    ~scoped_lock() {
        if (m_) m_->unlock();
    }

private:
    std::mutex* m_;
};

// The serials of the live locked managers. A thread's cache may outlive its manager; before handing
// blocks back it checks here that the manager still exists, and a manager's destructor waits for any
// hand-back in progress. Never destroyed: threads may end after static destruction.
struct live_managers {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, memory_manager*>> list;
    // The caller holds mutex, and keeps holding it while it uses the result; otherwise the manager
    // could be destroyed in between.
    memory_manager* find(std::uint64_t serial) {
        for (const auto& [s, m] : list)
            if (s == serial) return m;
        return nullptr;
    }
};

live_managers& live() {
    static live_managers* l = new live_managers;
    return *l;
}

// Starts at 1 because serial 0 marks a cache that belongs to no manager.
std::atomic<std::uint64_t> next_serial{1};

}  // namespace

constinit thread_local memory_manager::thread_cache memory_manager::tls_cache_;

// Hands the thread's cache back to its manager when the thread ends.
struct cache_reaper {
    ~cache_reaper() {
        memory_manager::thread_cache& c = memory_manager::tls_cache_;
        // Set first, so that releases made later in this thread's shutdown get null from
        // attach_cache and go straight to the pools instead of refilling a cache that nobody would
        // hand back.
        c.dead = true;
        std::lock_guard<std::mutex> g(live().mutex);
        if (memory_manager* m = live().find(c.serial)) m->flush_locked(c);
        c.owner = nullptr;
        c.serial = 0;
    }
};

namespace {
thread_local cache_reaper tls_reaper;
}  // namespace

std::atomic<memory_manager*> memory_manager::shared_instance_{nullptr};

memory_manager::memory_manager(unsigned class_count, bool lock)
    : class_count_(class_count),
      pools_(new pool[class_count]),
      lock_(lock),
      serial_(next_serial.fetch_add(1, std::memory_order_relaxed)) {
    // Class 0 has 8-byte blocks and class 5 has 256-byte blocks, header included.
    for (unsigned i = 0; i < class_count_; ++i) pools_[i].block_size = 8u << i;
    // An unlocked manager has no thread caches, so no thread ever needs to look it up.
    if (lock_) {
        std::lock_guard<std::mutex> g(live().mutex);
        live().list.emplace_back(serial_, this);
    }
}

memory_manager::~memory_manager() {
    // Once the entry is gone, caches of other threads that still carry this serial find no manager
    // and drop their block pointers without following them.
    if (lock_) {
        std::lock_guard<std::mutex> g(live().mutex);
        auto& l = live().list;
        l.erase(std::remove_if(l.begin(), l.end(), [this](const auto& e) { return e.first == serial_; }),
                l.end());
    }
    thread_cache& c = tls_cache_;
    if (c.serial == serial_) {
        // The blocks go with the chunks below.
        std::fill(std::begin(c.head), std::end(c.head), nullptr);
        std::fill(std::begin(c.count), std::end(c.count), 0u);
        c.owner = nullptr;
        c.serial = 0;
    }
    for (unsigned i = 0; i < class_count_; ++i) {
        chunk* ch = pools_[i].chunks;
        while (ch) {
            chunk* next = ch->next;
            std::free(ch);
            ch = next;
        }
    }
    delete[] pools_;
}

memory_manager& memory_manager::make_shared() {
    memory_manager& m = singleton<memory_manager>::get_instance();
    // The release store pairs with the acquire load in shared(): a thread that sees the pointer
    // also sees the constructed manager.
    shared_instance_.store(&m, std::memory_order_release);
    return m;
}

memory_manager& memory_manager::lua_private() {
    // Placement into static storage means no destructor is registered, so the instance outlives
    // static destruction.
    alignas(memory_manager) static unsigned char storage[sizeof(memory_manager)];
    static memory_manager* instance = new (storage) memory_manager(6, false);
    return *instance;
}

// The first chunk of the 32-byte class holds 32 blocks, the next 64, then 128. A locked manager
// must hold mutex_ here. When malloc fails the pool is left as it was.
bool memory_manager::grow(pool& p) {
    std::size_t bytes = sizeof(chunk) + std::size_t(p.next_blocks) * p.block_size;
    chunk* c = static_cast<chunk*>(std::malloc(bytes));
    if (!c) return false;
    c->next = p.chunks;
    c->block_count = p.next_blocks;
    p.chunks = c;
    // Thread the new blocks onto the free list in address order.
    unsigned char* first = c->blocks();
    for (unsigned b = 0; b < c->block_count; ++b) {
        unsigned char* block = first + std::size_t(b) * p.block_size;
        // The last block links to the previous free list, so blocks already there are kept.
        set_next(block, b + 1 < c->block_count ? block + p.block_size : p.free_list);
    }
    p.free_list = first;
    p.next_blocks *= 2;
    return true;
}

void* memory_manager::pop_block(pool& p) {
    if (!p.free_list && !grow(p)) return nullptr;
    void* block = p.free_list;
    p.free_list = next_of(block);
    return block;
}

// Takes no lock itself: get_slow calls it without the mutex, hence the atomic add for a locked
// manager. An unlocked one has a single thread, so a plain load and store will do.
void memory_manager::count_locked(std::uint64_t bytes) {
    if (lock_)
        handed_out_.fetch_add(bytes, std::memory_order_relaxed);
    else
        handed_out_.store(handed_out_.load(std::memory_order_relaxed) + bytes, std::memory_order_relaxed);
}

// Bypasses the thread cache, for unlocked managers, ending threads and classes beyond the cached
// ones.
void* memory_manager::get_pooled_locked(unsigned cls) {
    scoped_lock lock(mutex_, lock_, lock_acquisitions_);
    return pop_block(pools_[cls]);
}

void memory_manager::release_pooled_locked(unsigned cls, void* block) {
    scoped_lock lock(mutex_, lock_, lock_acquisitions_);
    pool& pl = pools_[cls];
    set_next(block, pl.free_list);
    pl.free_list = block;
}

// Moves the calling thread's cache to this manager: the blocks it holds for another manager go back
// to that one first (or are dropped when that manager no longer exists, its chunks being gone).
memory_manager::thread_cache* memory_manager::attach_cache() {
    thread_cache& c = tls_cache_;
    if (c.dead) return nullptr;
    if (!c.reaper_armed) {
        c.reaper_armed = true;
        (void)&tls_reaper;  // registers the hand-back at thread end
    }
    if (c.serial != 0) {
        // Held across the flush so that the old manager's destructor waits. It is released before
        // this manager's mutex_ is taken below.
        std::lock_guard<std::mutex> g(live().mutex);
        if (memory_manager* old = live().find(c.serial)) old->flush_locked(c);
    }
    // If the old manager is gone these heads point into freed chunks, so they are cleared and not
    // walked.
    std::fill(std::begin(c.head), std::end(c.head), nullptr);
    std::fill(std::begin(c.count), std::end(c.count), 0u);
    c.handed_out.store(0, std::memory_order_relaxed);
    scoped_lock lock(mutex_, true, lock_acquisitions_);
    c.next = caches_;
    caches_ = &c;
    c.owner = this;
    c.serial = serial_;
    return &c;
}

// Gives all of a cache's blocks back to the pools and detaches it (its count joins the manager's).
void memory_manager::flush_locked(thread_cache& c) {
    // Takes the mutex itself, so the caller must not hold it already: std::mutex is not recursive.
    scoped_lock lock(mutex_, true, lock_acquisitions_);
    for (unsigned i = 0; i < thread_cache::classes && i < class_count_; ++i) {
        void* b = c.head[i];
        while (b) {
            void* next = next_of(b);
            set_next(b, pools_[i].free_list);
            pools_[i].free_list = b;
            b = next;
        }
        c.head[i] = nullptr;
        c.count[i] = 0;
    }
    // The count moves to the manager under the same lock that get_all_malloc_memory sums under, so
    // a reader sees these bytes exactly once.
    handed_out_.fetch_add(c.handed_out.load(std::memory_order_relaxed), std::memory_order_relaxed);
    c.handed_out.store(0, std::memory_order_relaxed);
    // link points at the pointer that leads to the current cache, so unlinking the first entry
    // needs no special case.
    for (thread_cache** link = &caches_; *link; link = &(*link)->next)
        if (*link == &c) {
            *link = c.next;
            break;
        }
    c.next = nullptr;
    c.owner = nullptr;
    c.serial = 0;
}

// Takes up to one batch of free blocks of a class; the pool grows only when it has none.
void memory_manager::refill(thread_cache& c, unsigned cls) {
    scoped_lock lock(mutex_, true, lock_acquisitions_);
    pool& p = pools_[cls];
    // On failure the cache stays empty, which get_slow sees as a null head.
    if (!p.free_list && !grow(p)) return;
    void* first = p.free_list;
    void* last = first;
    unsigned n = 1;
    // Stops at a full batch or at the end of the list. A new pool's first chunk has 32 blocks, so
    // the first refill takes 32, not 256.
    for (void* next; n < thread_cache::batch && (next = next_of(last)); ++n) last = next;
    p.free_list = next_of(last);
    set_next(last, c.head[cls]);
    c.head[cls] = first;
    c.count[cls] += n;
}

// Gives the first count cached blocks of a class back to its pool in one splice.
void memory_manager::drain(thread_cache& c, unsigned cls, unsigned count) {
    void* first = c.head[cls];
    void* last = first;
    for (unsigned n = 1; n < count; ++n) last = next_of(last);
    c.head[cls] = next_of(last);
    c.count[cls] -= count;
    scoped_lock lock(mutex_, true, lock_acquisitions_);
    pool& p = pools_[cls];
    set_next(last, p.free_list);
    p.free_list = first;
}

void* memory_manager::get_slow(unsigned len) {
    // Tested before the header is added, because a len near the top of the unsigned range would
    // wrap round to a small need.
    if (len > max_request) return nullptr;
    const unsigned need = len + header_size;
    // Example: len 24 needs 32 bytes and gets class 2; len 25 needs 33 and gets class 3 (64
    // bytes). With six classes, len 248 is the last pooled size and 249 goes to malloc.
    const unsigned cls = class_for(need);
    if (cls < class_count_) {
        void* block;
        thread_cache* c = nullptr;
        if (lock_ && cls < thread_cache::classes)
            c = tls_cache_.serial == serial_ ? &tls_cache_ : attach_cache();
        if (c) {
            if (!c->head[cls]) refill(*c, cls);
            block = c->head[cls];
            if (!block) return nullptr;
            c->head[cls] = next_of(block);
            --c->count[cls];
            // Only the owning thread writes this counter, so a load and a store are enough; it is
            // atomic for the threads that sum it.
            c->handed_out.store(c->handed_out.load(std::memory_order_relaxed) + need,
                                std::memory_order_relaxed);
        } else {
            block = get_pooled_locked(cls);
            if (!block) return nullptr;
            count_locked(need);
        }
        header_of(block) = cls;
        return static_cast<unsigned char*>(block) + header_size;
    }
    void* block = std::malloc(need);
    if (!block) return nullptr;
    // A heap block's need exceeds the largest class size, so its header cannot be mistaken for a
    // class index. For len 300 it is 308 on 64-bit builds.
    header_of(block) = header_t(need);
    if (lock_ && tls_cache_.serial == serial_)
        tls_cache_.handed_out.store(tls_cache_.handed_out.load(std::memory_order_relaxed) + need,
                                    std::memory_order_relaxed);
    else
        count_locked(need);
    return static_cast<unsigned char*>(block) + header_size;
}

void memory_manager::release_slow(void* p) {
    if (!p) return;
    unsigned char* block = block_of(p);
    header_t h = header_of(block);
    if (h >= class_count_) {
        std::free(block);
        return;
    }
    thread_cache* c = nullptr;
    // The block joins the cache of the releasing thread, whichever thread obtained it.
    if (lock_ && h < thread_cache::classes) c = tls_cache_.serial == serial_ ? &tls_cache_ : attach_cache();
    if (!c) {
        release_pooled_locked(h, block);
        return;
    }
    set_next(block, c->head[h]);
    c->head[h] = block;
    // The inline path stops at 511 blocks; the release that makes 512 drains 256 and leaves 256,
    // so alternating gets and releases do not take the mutex each time.
    if (++c->count[h] >= 2 * thread_cache::batch) drain(*c, h, thread_cache::batch);
}

unsigned memory_manager::usable_size(const void* p) {
    if (!p) return 0;
    header_t h = header_of(block_of(p));
    // Every manager has at most 6 classes in this program; a header of 6 or more is a heap block.
    if (h < 6) return (8u << h) - header_size;
    return h - header_size;
}

// Reads the header without a null test, so p must be a block that was handed out.
int memory_manager::class_of(const void* p) {
    header_t h = header_of(block_of(p));
    return h < 6 ? int(h) : -1;
}

void* memory_manager::realloc_memory(void* p, unsigned len) {
    void* fresh = get_memory(len);
    if (!p || !fresh) return fresh;
    unsigned char* block = block_of(p);
    header_t h = header_of(block);
    unsigned old_usable = h >= class_count_ ? h - header_size : (8u << h) - header_size;
    // The old request length is not stored for pooled blocks, so the whole usable size counts: a
    // 10-byte request grown to 100 copies 24 bytes on 64-bit builds.
    std::memcpy(fresh, p, std::min(old_usable, len));
    release_memory(p);
    return fresh;
}

void memory_manager::release_idle(pool& p) {
    if (!p.chunks) return;
    // Count the free blocks of each chunk, then drop the chunks whose blocks are all free and rebuild
    // the free list from the blocks of the chunks that stay.
    std::vector<chunk*> chunks;
    // The scratch vectors use the default allocator; clib::vector would call into the shared
    // manager while its mutex may be held here.
    for (chunk* c = p.chunks; c; c = c->next) chunks.push_back(c);
    std::sort(chunks.begin(), chunks.end());
    std::vector<unsigned> free_count(chunks.size(), 0);
    auto owner = [&](void* block) -> std::size_t {
        // The owner is the last chunk that starts below the block. With chunks at 1000 and 5000, a
        // block at 1816 gives upper_bound index 1, so owner 0.
        auto it = std::upper_bound(chunks.begin(), chunks.end(), static_cast<chunk*>(block),
                                   [](chunk* a, chunk* b) { return a < b; });
        return std::size_t(it - chunks.begin()) - 1;
    };
    for (void* b = p.free_list; b;) {
        ++free_count[owner(b)];
        void* next;
        std::memcpy(&next, b, sizeof(void*));
        b = next;
    }
    std::vector<bool> drop(chunks.size());
    bool any = false;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // Blocks in use or in a thread's cache are not on the free list, so their chunk falls
        // short of block_count and stays.
        drop[i] = free_count[i] == chunks[i]->block_count;
        any = any || drop[i];
    }
    if (!any) return;
    void* kept = nullptr;
    // tail is the slot that takes the next kept block: first kept itself, then the link word of
    // the last kept block. If no block is kept, the final null lands in kept.
    void** tail = &kept;
    for (void* b = p.free_list; b;) {
        void* next;
        std::memcpy(&next, b, sizeof(void*));
        if (!drop[owner(b)]) {
            std::memcpy(tail, &b, sizeof(void*));
            tail = static_cast<void**>(b);
        }
        b = next;
    }
    void* null = nullptr;
    std::memcpy(tail, &null, sizeof(void*));
    p.free_list = kept;
    // Chunks are freed only after the free list is rebuilt, because the old links run through
    // blocks inside them.
    chunk** link = &p.chunks;
    while (*link) {
        chunk* c = *link;
        std::size_t i = std::size_t(std::lower_bound(chunks.begin(), chunks.end(), c) - chunks.begin());
        if (drop[i]) {
            *link = c->next;
            std::free(c);
        } else {
            link = &c->next;
        }
    }
}

void memory_manager::release_idle_memory() {
    // Must come before the lock below, since flush_locked takes the same mutex. Other threads'
    // caches are not flushed and keep their chunks alive.
    if (lock_ && tls_cache_.serial == serial_) flush_locked(tls_cache_);
    scoped_lock lock(mutex_, lock_, lock_acquisitions_);
    for (unsigned i = 0; i < class_count_; ++i) release_idle(pools_[i]);
}

std::uint64_t memory_manager::get_all_malloc_memory() const {
    // The mutex keeps caches from joining or leaving the list during the sum; their owners may
    // still be counting, so the total is a snapshot.
    scoped_lock lock(mutex_, lock_, lock_acquisitions_);
    std::uint64_t total = handed_out_.load(std::memory_order_relaxed);
    for (const thread_cache* c = caches_; c; c = c->next)
        total += c->handed_out.load(std::memory_order_relaxed);
    return total;
}

unsigned memory_manager::cached_blocks(unsigned class_index) const {
    // Reads only the calling thread's own cache, so no lock is needed.
    const thread_cache& c = tls_cache_;
    return c.serial == serial_ && class_index < thread_cache::classes ? c.count[class_index] : 0;
}

unsigned memory_manager::chunk_count(unsigned class_index) const {
    scoped_lock lock(mutex_, lock_, lock_acquisitions_);
    unsigned n = 0;
    if (class_index < class_count_)
        for (chunk* c = pools_[class_index].chunks; c; c = c->next) ++n;
    return n;
}

}  // namespace clib

namespace clib {
std::uint64_t memory_manager::lock_acquisitions() const {
    if (!lock_) return lock_acquisitions_;
    // A plain lock_guard instead of scoped_lock, so reading the statistic does not raise it.
    std::lock_guard<std::mutex> lock(mutex_);
    return lock_acquisitions_;
}
}  // namespace clib
