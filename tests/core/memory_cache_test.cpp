// test-labels: unit threads
// The per-thread block caches of a locked memory manager: blocks find their way back to the pools when
// a thread ends or moves to another manager, the byte count stays exact across threads, and a manager
// that goes away while another thread still caches its blocks is never written to afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/memory_manager.h"

namespace {

using clib::memory_manager;
constexpr unsigned H = memory_manager::header_size;

// Lets two threads take turns at fixed points.
class baton {
public:
    void pass(int to) {
        std::lock_guard<std::mutex> g(m_);
        turn_ = to;
        cv_.notify_all();
    }
    void wait_for(int me) {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [&] { return turn_ == me; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int turn_ = 0;
};

TEST(memory_cache, a_finished_threads_blocks_return_to_the_pools) {
    memory_manager m;
    std::thread t([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 20; ++i) blocks.push_back(m.get_memory(50));
        for (void* b : blocks) m.release_memory(b);
        EXPECT_GT(m.cached_blocks(3), 0u) << "the thread keeps freed blocks in its cache";
    });
    t.join();
    ASSERT_EQ(m.chunk_count(3), 1u);
    EXPECT_EQ(m.cached_blocks(3), 0u) << "another thread's cache is not this thread's";
    m.release_idle_memory();
    EXPECT_EQ(m.chunk_count(3), 0u) << "every block of the chunk came back when the thread ended";
}

TEST(memory_cache, release_idle_memory_takes_the_calling_threads_cache_first) {
    memory_manager m;
    void* p = m.get_memory(100);
    m.release_memory(p);
    ASSERT_GT(m.cached_blocks(4), 0u);
    m.release_idle_memory();
    EXPECT_EQ(m.cached_blocks(4), 0u);
    EXPECT_EQ(m.chunk_count(4), 0u);
}

TEST(memory_cache, moving_to_another_manager_returns_blocks_to_their_own_pools) {
    memory_manager a, b;
    std::vector<void*> from_a;
    for (int i = 0; i < 10; ++i) from_a.push_back(a.get_memory(20));
    for (void* p : from_a) a.release_memory(p);
    void* q = b.get_memory(20);  // the thread's cache now serves b
    EXPECT_EQ(a.cached_blocks(2), 0u);
    a.release_idle_memory();
    EXPECT_EQ(a.chunk_count(2), 0u) << "a's blocks went back to a";
    EXPECT_EQ(b.chunk_count(2), 1u);
    b.release_memory(q);
    b.release_idle_memory();
    EXPECT_EQ(b.chunk_count(2), 0u);
}

TEST(memory_cache, byte_count_is_exact_while_threads_run_and_after_they_end) {
    memory_manager m;
    baton turn;
    const unsigned small = 30, large = 5000;
    std::thread t([&] {
        void* p = m.get_memory(small);
        void* q = m.get_memory(large);
        turn.pass(1);
        turn.wait_for(2);
        m.release_memory(p);
        m.release_memory(q);
    });
    turn.wait_for(1);
    EXPECT_EQ(m.get_all_malloc_memory(), small + H + large + H) << "a live thread's count is included";
    void* r = m.get_memory(7);
    EXPECT_EQ(m.get_all_malloc_memory(), small + H + large + H + 7 + H);
    turn.pass(2);
    t.join();
    EXPECT_EQ(m.get_all_malloc_memory(), small + H + large + H + 7 + H) << "an ended thread's count stays";
    m.release_memory(r);
}

TEST(memory_cache, a_destroyed_manager_is_not_touched_by_a_thread_that_cached_its_blocks) {
    auto doomed = std::make_unique<memory_manager>();
    memory_manager other;
    baton turn;
    std::thread t([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 8; ++i) blocks.push_back(doomed->get_memory(40));
        for (void* b : blocks) doomed->release_memory(b);
        turn.pass(1);
        turn.wait_for(2);
        // The cache still names the destroyed manager: using another one must drop it, not flush it.
        void* p = other.get_memory(40);
        std::memset(p, 1, 40);
        other.release_memory(p);
    });
    turn.wait_for(1);
    doomed.reset();
    turn.pass(2);
    t.join();
    other.release_idle_memory();
    EXPECT_EQ(other.chunk_count(3), 0u);
}

TEST(memory_cache, blocks_passed_between_threads_are_never_handed_out_twice) {
    memory_manager& m = memory_manager::shared();
    constexpr int threads = 4, rounds = 4000;
    // Each thread fills blocks with its own byte, hands half of them to its neighbour to free, and
    // checks every block it reads still holds the byte it was given: a block served to two owners at
    // once shows up as a foreign byte.
    struct mailbox {
        std::mutex m;
        std::vector<std::pair<unsigned char*, unsigned>> items;
    };
    std::vector<mailbox> boxes(threads);
    std::atomic<int> bad{0};
    std::vector<std::thread> pool;
    for (int id = 0; id < threads; ++id)
        pool.emplace_back([&, id] {
            const unsigned char mark = static_cast<unsigned char>(0x40 + id);
            std::vector<std::pair<unsigned char*, unsigned>> mine;
            for (int r = 0; r < rounds; ++r) {
                unsigned len = 1 + unsigned(r * 37 + id * 11) % 300;
                auto* p = static_cast<unsigned char*>(m.get_memory(len));
                std::memset(p, mark, len);
                mine.emplace_back(p, len);
                if (mine.size() >= 16) {
                    std::lock_guard<std::mutex> g(boxes[(id + 1) % threads].m);
                    for (std::size_t i = 0; i < 8; ++i) boxes[(id + 1) % threads].items.push_back(mine[i]);
                    mine.erase(mine.begin(), mine.begin() + 8);
                }
                std::vector<std::pair<unsigned char*, unsigned>> inbox;
                {
                    std::lock_guard<std::mutex> g(boxes[id].m);
                    inbox.swap(boxes[id].items);
                }
                for (auto [q, n] : inbox) {
                    const unsigned char sender =
                        static_cast<unsigned char>(0x40 + (id + threads - 1) % threads);
                    for (unsigned i = 0; i < n; ++i)
                        if (q[i] != sender) {
                            ++bad;
                            break;
                        }
                    m.release_memory(q);
                }
                for (auto [q, n] : mine)
                    if (q[0] != mark || q[n - 1] != mark) ++bad;
            }
            for (auto [q, n] : mine) m.release_memory(q);
        });
    for (auto& t : pool) t.join();
    for (auto& b : boxes)
        for (auto [q, n] : b.items) m.release_memory(q);
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
