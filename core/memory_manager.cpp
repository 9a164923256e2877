#include "core/memory_manager.h"

#include <algorithm>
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

inline header_t& header_of(void* block_start) {
    return *static_cast<header_t*>(block_start);
}

inline unsigned char* block_of(const void* p) {
    return static_cast<unsigned char*>(const_cast<void*>(p)) - memory_manager::header_size;
}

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

}  // namespace

memory_manager::memory_manager(unsigned class_count, bool lock)
    : class_count_(class_count), pools_(new pool[class_count]), lock_(lock) {
    for (unsigned i = 0; i < class_count_; ++i) pools_[i].block_size = 8u << i;
}

memory_manager::~memory_manager() {
    for (unsigned i = 0; i < class_count_; ++i) {
        chunk* c = pools_[i].chunks;
        while (c) {
            chunk* next = c->next;
            std::free(c);
            c = next;
        }
    }
    delete[] pools_;
}

memory_manager& memory_manager::shared() {
    return singleton<memory_manager>::get_instance();
}

memory_manager& memory_manager::lua_private() {
    alignas(memory_manager) static unsigned char storage[sizeof(memory_manager)];
    static memory_manager* instance = new (storage) memory_manager(6, false);
    return *instance;
}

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
        void* next = b + 1 < c->block_count ? block + p.block_size : p.free_list;
        std::memcpy(block, &next, sizeof(void*));
    }
    p.free_list = first;
    p.next_blocks *= 2;
    return true;
}

void* memory_manager::pop_block(pool& p) {
    if (!p.free_list && !grow(p)) return nullptr;
    void* block = p.free_list;
    void* next;
    std::memcpy(&next, block, sizeof(void*));
    p.free_list = next;
    return block;
}

void* memory_manager::get_memory(unsigned len) {
    if (len > max_request) return nullptr;
    const std::uint64_t need = std::uint64_t(len) + header_size;
    for (unsigned i = 0; i < class_count_; ++i) {
        if ((std::uint64_t(8) << i) >= need) {
            scoped_lock lock(mutex_, lock_, lock_acquisitions_);
            void* block = pop_block(pools_[i]);
            if (!block) return nullptr;
            header_of(block) = i;
            handed_out_ += need;
            return static_cast<unsigned char*>(block) + header_size;
        }
    }
    void* block = std::malloc(need);
    if (!block) return nullptr;
    header_of(block) = header_t(need);
    {
        scoped_lock lock(mutex_, lock_, lock_acquisitions_);
        handed_out_ += need;
    }
    return static_cast<unsigned char*>(block) + header_size;
}

void memory_manager::release_memory(void* p) {
    if (!p) return;
    unsigned char* block = block_of(p);
    header_t h = header_of(block);
    if (h >= class_count_) {
        std::free(block);
        return;
    }
    scoped_lock lock(mutex_, lock_, lock_acquisitions_);
    pool& pl = pools_[h];
    std::memcpy(block, &pl.free_list, sizeof(void*));
    pl.free_list = block;
}

unsigned memory_manager::usable_size(const void* p) {
    if (!p) return 0;
    header_t h = header_of(block_of(p));
    // Every manager has at most 6 classes in this program; a header of 6 or more is a heap block.
    if (h < 6) return (8u << h) - header_size;
    return h - header_size;
}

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
    std::memcpy(fresh, p, std::min(old_usable, len));
    release_memory(p);
    return fresh;
}

void memory_manager::release_idle(pool& p) {
    if (!p.chunks) return;
    // Count the free blocks of each chunk, then drop the chunks whose blocks are all free and rebuild
    // the free list from the blocks of the chunks that stay.
    std::vector<chunk*> chunks;
    for (chunk* c = p.chunks; c; c = c->next) chunks.push_back(c);
    std::sort(chunks.begin(), chunks.end());
    std::vector<unsigned> free_count(chunks.size(), 0);
    auto owner = [&](void* block) -> std::size_t {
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
        drop[i] = free_count[i] == chunks[i]->block_count;
        any = any || drop[i];
    }
    if (!any) return;
    void* kept = nullptr;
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
    scoped_lock lock(mutex_, lock_, lock_acquisitions_);
    for (unsigned i = 0; i < class_count_; ++i) release_idle(pools_[i]);
}

std::uint64_t memory_manager::get_all_malloc_memory() const {
    scoped_lock lock(mutex_, lock_, lock_acquisitions_);
    return handed_out_;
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
    std::lock_guard<std::mutex> lock(mutex_);
    return lock_acquisitions_;
}
}  // namespace clib
