/*
 * The tests probe the pooled allocator at its edges: class boundaries, the request cap, moving
 * reallocation, and the growth and release of chunks. They build managers of their own, so chunk,
 * byte and lock counts start from zero and can be compared exactly. The container test at the end
 * uses the shared manager, whose count may already be above zero, and so compares with a value
 * read beforehand.
 */
#include "core/memory_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory_allocator.h"

namespace {

using clib::memory_manager;
// The header takes its share of the block, so the largest request a class can serve is its block
// size minus H. Writing limits this way keeps the rows tied to the real header size.
constexpr unsigned H = memory_manager::header_size;

TEST(memory_manager, size_classes_at_their_boundaries) {
    memory_manager m(6, true);
    struct row {
        unsigned len;
        int cls;  // -1: heap
    };
    // Classes 0 to 5 have blocks of 8, 16, 32, 64, 128 and 256 bytes. A request of 32 - H fills a
    // class 2 block exactly, one byte more moves to class 3, and anything beyond 256 - H goes to
    // the heap.
    const row rows[] = {
        {0, 0},       {8 - H, 0},   {8 - H + 1, 1},    {16 - H, 1}, {16 - H + 1, 2},
        {32 - H, 2},  {33 - H, 3},  {64 - H, 3},       {65 - H, 4}, {128 - H, 4},
        {129 - H, 5}, {256 - H, 5}, {256 - H + 1, -1}, {4096, -1},
    };
    for (const row& r : rows) {
        void* p = m.get_memory(r.len);
        ASSERT_NE(p, nullptr) << r.len;
        EXPECT_EQ(memory_manager::class_of(p), r.cls) << "len " << r.len;
        EXPECT_GE(memory_manager::usable_size(p), r.len);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u) << "len " << r.len;
        std::memset(p, 0xAB, r.len);
        m.release_memory(p);
    }
}

TEST(memory_manager, heap_block_records_its_length) {
    memory_manager m;
    void* p = m.get_memory(1000);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memory_manager::usable_size(p), 1000u);
    m.release_memory(p);
}

TEST(memory_manager, refuses_requests_above_the_cap_without_wrapping) {
    memory_manager m;
    // Adding the header to 0xFFFFFFFF in 32 bits would wrap to H - 1 and look like a tiny request,
    // so the cap has to be checked before the addition.
    for (unsigned len : {memory_manager::max_request + 1, 0x7FFFFFFCu, 0xFFFFFFF8u, 0xFFFFFFFFu})
        EXPECT_EQ(m.get_memory(len), nullptr) << len;
    EXPECT_EQ(m.get_all_malloc_memory(), 0u);
}

TEST(memory_manager, release_and_realloc_of_null) {
    memory_manager m;
    m.release_memory(nullptr);
    void* p = m.realloc_memory(nullptr, 20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memory_manager::class_of(p), 2);
    m.release_memory(p);
}

TEST(memory_manager, realloc_copies_the_smaller_of_old_usable_and_new_length) {
    memory_manager m;
    const unsigned small_usable = 16 - H;
    struct row {
        unsigned new_len;
        unsigned copied;
    };
    // The first row grows into a larger class, the second asks for less than the old block holds,
    // and the third moves to the heap. In the first and third the copy stops at the old block's 16
    // - H bytes.
    for (row r : {row{100, small_usable}, row{5, 5}, row{1000, small_usable}}) {
        unsigned char* p = static_cast<unsigned char*>(m.get_memory(small_usable));
        ASSERT_EQ(memory_manager::class_of(p), 1);
        for (unsigned i = 0; i < small_usable; ++i) p[i] = static_cast<unsigned char>(i + 1);
        unsigned char* q = static_cast<unsigned char*>(m.realloc_memory(p, r.new_len));
        ASSERT_NE(q, nullptr);
        ASSERT_NE(q, p) << "the data always moves";
        for (unsigned i = 0; i < r.copied; ++i) EXPECT_EQ(q[i], i + 1) << "byte " << i;
        // A successful realloc has already given up p, so only q is released. After a failed one
        // the caller still owns the old block.
        m.release_memory(q);
    }
    // A heap block shrunk into a class keeps its first bytes.
    unsigned char* big = static_cast<unsigned char*>(m.get_memory(600));
    for (unsigned i = 0; i < 600; ++i) big[i] = static_cast<unsigned char>(i);
    unsigned char* q = static_cast<unsigned char*>(m.realloc_memory(big, 10));
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(q[i], i);
    m.release_memory(q);
}

TEST(memory_manager, failed_realloc_leaves_the_old_block) {
    memory_manager m;
    char* p = static_cast<char*>(m.get_memory(10));
    std::strcpy(p, "keep");
    EXPECT_EQ(m.realloc_memory(p, 0xFFFFFFFFu), nullptr);
    EXPECT_STREQ(p, "keep");
    m.release_memory(p);
}

TEST(memory_manager, counts_bytes_handed_out) {
    memory_manager m;
    void* a = m.get_memory(10);
    void* b = m.get_memory(500);
    // A block counts as its requested length plus the header, not as its class size.
    EXPECT_EQ(m.get_all_malloc_memory(), 10u + H + 500u + H);
    m.release_memory(a);
    m.release_memory(b);
    // The figure is a running total of bytes handed out and does not tell how much is in use now.
    EXPECT_EQ(m.get_all_malloc_memory(), 10u + H + 500u + H) << "never decreased";
}

TEST(memory_manager, unlocked_manager_never_takes_its_mutex) {
    memory_manager unlocked(6, false);
    void* p = unlocked.get_memory(10);
    void* q = unlocked.get_memory(1000);
    p = unlocked.realloc_memory(p, 50);
    unlocked.release_memory(p);
    unlocked.release_memory(q);
    unlocked.release_idle_memory();
    unlocked.get_all_malloc_memory();
    EXPECT_EQ(unlocked.lock_acquisitions(), 0u);

    memory_manager locked(6, true);
    locked.release_memory(locked.get_memory(10));
    EXPECT_GT(locked.lock_acquisitions(), 0u);
}

TEST(memory_manager, pools_grow_by_doubling_and_reuse_released_blocks) {
    memory_manager m;
    std::vector<void*> blocks;
    // The first chunk of this class holds 32 blocks, so the 33rd request opens a second chunk of
    // 64. That request and the 63 after it fill the second chunk exactly.
    for (int i = 0; i < 32; ++i) blocks.push_back(m.get_memory(20));
    EXPECT_EQ(m.chunk_count(2), 1u);
    blocks.push_back(m.get_memory(20));
    EXPECT_EQ(m.chunk_count(2), 2u);
    for (int i = 0; i < 64 - 1; ++i) blocks.push_back(m.get_memory(20));  // 32 + 64 blocks in two chunks
    EXPECT_EQ(m.chunk_count(2), 2u);
    void* last = blocks.back();
    m.release_memory(last);
    // The block that comes back is the one still stored as the last entry, so the loop below
    // releases it once and not twice.
    EXPECT_EQ(m.get_memory(20), last) << "a released block is handed out again first";
    for (void* b : blocks) m.release_memory(b);
}

TEST(memory_manager, release_idle_memory_frees_only_wholly_free_chunks) {
    memory_manager m;
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 32 + 64; ++i) blocks.push_back(static_cast<unsigned char*>(m.get_memory(50)));
    ASSERT_EQ(m.chunk_count(3), 2u);
    // Keep one block of the first chunk (the first 32 handed out) alive, free everything else.
    unsigned char* kept = blocks[5];
    std::memset(kept, 0x5A, 50);
    for (unsigned char* b : blocks)
        if (b != kept) m.release_memory(b);
    // The second chunk is wholly free and goes. The first has 31 free blocks but must stay,
    // because the live block lies inside it.
    m.release_idle_memory();
    EXPECT_EQ(m.chunk_count(3), 1u);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(kept[i], 0x5A);
    // The surviving chunk's free blocks are all still usable and distinct from the live one.
    std::vector<unsigned char*> again;
    // Exactly 31 requests fit the kept chunk. If free blocks of the dropped chunk were still
    // listed, some of these writes would land in released memory.
    for (int i = 0; i < 31; ++i) {
        unsigned char* b = static_cast<unsigned char*>(m.get_memory(50));
        ASSERT_NE(b, kept);
        std::memset(b, 0, 50);
        again.push_back(b);
    }
    EXPECT_EQ(m.chunk_count(3), 1u) << "31 free blocks remained in the kept chunk";
    for (unsigned char* b : again) m.release_memory(b);
    m.release_memory(kept);
    m.release_idle_memory();
    EXPECT_EQ(m.chunk_count(3), 0u);
    // A pool that has lost its last chunk must be able to start again.
    void* p = m.get_memory(50);
    EXPECT_NE(p, nullptr);
    m.release_memory(p);
}

TEST(memory_allocator, containers_and_strings_live_in_the_shared_manager) {
    std::uint64_t before = memory_manager::shared().get_all_malloc_memory();
    clib::vector<int> v(100, 7);
    clib::string s(300, 'x');
    clib::map<clib::string, int> m;
    m["key"] = 1;
    EXPECT_GT(memory_manager::shared().get_all_malloc_memory(), before);
    EXPECT_EQ(v[99], 7);
    EXPECT_EQ(s.size(), 300u);
    EXPECT_EQ(m.at("key"), 1);
}

TEST(memory_allocator, refuses_an_oversized_container_the_standard_way) {
    clib::vector<char> v;
    // The manager answers an oversized request with null, and the allocator has to turn that into
    // bad_alloc because standard containers do not check for null.
    EXPECT_THROW(v.reserve(std::size_t(memory_manager::max_request) + 1), std::bad_alloc);
}

}  // namespace
