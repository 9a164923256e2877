// clib::memory_manager: the pooled allocator. Six size classes of 8, 16, 32, 64, 128 and 256 bytes serve
// small blocks from free lists; larger blocks come from the system heap. Every block carries a header
// of header_size bytes (8 on 64-bit builds, so every block is 8-byte aligned) holding its class index,
// or for a heap block its usable length plus the header size.
//
// Threading: the shared instance (memory_manager::shared(), built as memory_manager(6, true)) may be
// used from any thread; its mutex guards only free-list pops, pushes and pool growth. A manager built
// with lock == false never touches its mutex and belongs to one thread (the Lua state's private one).
#pragma once

#include <cstddef>
#include <cstdint>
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
    void* get_memory(unsigned len);
    // Gives a block back; 0 is ignored.
    void release_memory(void* p);
    // A new block holding min(old usable size, len) bytes of the old one; the old block is released.
    // p == 0 acts as get_memory(len). On failure returns 0 and leaves the old block untouched.
    void* realloc_memory(void* p, unsigned len);
    // Gives every wholly free pool chunk back to the system heap.
    void release_idle_memory();
    // Running total of (len + header_size) over every successful get_memory.
    std::uint64_t get_all_malloc_memory() const;

    // Usable bytes of a block handed out by some manager (0 for p == 0).
    static unsigned usable_size(const void* p);
    // Size class of a pooled block, or -1 for a heap block.
    static int class_of(const void* p);

    // The process-wide locked instance (never destroyed).
    static memory_manager& shared();
    // The unlocked instance private to the thread that runs the Lua state (never destroyed).
    static memory_manager& lua_private();

    // Statistics for tests: chunks currently held by class i.
    unsigned chunk_count(unsigned class_index) const;
    // How often the mutex was taken (always 0 for a manager built with lock == false).
    std::uint64_t lock_acquisitions() const;

private:
    struct chunk;
    struct pool {
        void* free_list = nullptr;  // singly linked through the first word of each free block
        chunk* chunks = nullptr;
        unsigned next_blocks = 32;  // blocks in the next chunk (doubles on each growth)
        unsigned block_size = 0;
    };

    void* pop_block(pool& p);
    bool grow(pool& p);
    void release_idle(pool& p);

    unsigned class_count_;
    std::uint64_t handed_out_ = 0;
    pool* pools_;
    mutable std::mutex mutex_;
    mutable std::uint64_t lock_acquisitions_ = 0;
    bool lock_;
};

}  // namespace clib
