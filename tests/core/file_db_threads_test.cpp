// test-labels: unit threads
#include <atomic>
#include <cstring>
#include <thread>

#include "core/file_db.h"
#include "tests/support/file_root.h"

using clib::ref_ptr;
using test_support::pattern_bytes;

namespace {

class file_db_threads_test : public test_support::file_root {};

// Two threads take and drop handles on the same entries (one crossing a page) as fast as they can, so
// that a handle's last release keeps meeting another thread's acquisition, and check every byte read.
TEST_F(file_db_threads_test, handles_acquired_and_released_at_once) {
    const std::uint32_t page = clib::file_util::gfile_map::get_page_size();
    std::vector<std::pair<std::string, std::vector<char>>> files = {
        {"head", pattern_bytes(page - 100 - 92 - 3 * 32, 1)},
        {"cross", pattern_bytes(300, 2)},
        {"tail", pattern_bytes(2 * page, 3)}};
    ASSERT_NE(register_db("stress.bigp", files), nullptr);
    std::atomic<int> bad{0};
    auto worker = [&](int seed) {
        auto& manager = clib::file_db_manager::get_instance();
        std::vector<char> out;
        for (int i = 0; i < 3000; ++i) {
            const auto& f = files[std::size_t(i + seed) % files.size()];
            auto entry = ref_ptr<clib::file_chunk_wrap>::adopt(manager.find_file(f.first.c_str()));
            if (!entry) {
                ++bad;
                continue;
            }
            std::uint64_t usable = 0;
            const unsigned char* at = entry->get_data_ref(0, 64, usable);
            if (!at || std::memcmp(at, f.second.data(), std::size_t(usable)) != 0) ++bad;
            out.assign(f.second.size(), 0);
            char* dst = out.data();
            if (entry->get_data(0, out.size(), dst) != out.size() || out != f.second) ++bad;
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
