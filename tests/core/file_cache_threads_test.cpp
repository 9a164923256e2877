// test-labels: unit threads
#include <atomic>
#include <thread>

#include "core/file_cache_manager.h"
#include "core/file_util.h"
#include "tests/support/file_root.h"

using test_support::pattern_bytes;

namespace {

class file_cache_threads_test : public test_support::file_root {};

// The GL thread, the task worker and the extraction thread probe and write names at once. Whatever the
// interleaving, once the writers are done every name reads as what was written last.
TEST_F(file_cache_threads_test, probes_and_writes_at_once) {
    const int names = 8, rounds = 200;
    std::atomic<int> bad{0};
    auto name_of = [](int i) { return "shared/n" + std::to_string(i); };
    std::thread writer([&] {
        for (int r = 1; r <= rounds; ++r) {
            int i = r % names;
            auto data = pattern_bytes(std::size_t(r), unsigned(r));
            if (clib::file_util::write_data(name_of(i).c_str(), data.data(), std::uint32_t(r), false, true,
                                            4) != std::uint32_t(r))
                ++bad;
        }
    });
    auto prober = [&] {
        for (int r = 0; r < rounds * 4; ++r) {
            int size = clib::file_util::fsize(name_of(r % names).c_str(), false);
            if (size < -1 || size > rounds) ++bad;
            if (r % 50 == 0) clib::file_util::clear_cache(name_of(r % names).c_str(), false);
        }
    };
    std::thread p1(prober), p2(prober);
    writer.join();
    p1.join();
    p2.join();
    EXPECT_EQ(bad.load(), 0);
    for (int i = 0; i < names; ++i) {
        int last = rounds - ((rounds - i) % names);
        EXPECT_EQ(clib::file_util::fsize(name_of(i).c_str(), false), last) << name_of(i);
    }
}

}  // namespace
