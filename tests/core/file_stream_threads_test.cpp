// test-labels: unit threads
// A writable copy read whole on one thread while another truncates and rewrites it: the reader gets
// bytes or a failure, never a signal.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "core/file_stream.h"
#include "tests/support/file_root.h"

namespace {

class file_stream_threads : public test_support::file_root {};

TEST_F(file_stream_threads, a_copy_rewritten_while_it_is_read_never_raises_a_signal) {
    const std::size_t size = 5 * 1024 * 1024;
    const std::vector<char> first = test_support::pattern_bytes(size, 1);
    const std::vector<char> second = test_support::pattern_bytes(size / 2, 2);
    put_copy("des/big.des", first);
    std::atomic<bool> writing{true};
    std::atomic<int> loads{0};
    std::thread reader([&] {
        for (int i = 0; i < 100000 && (writing.load() || i < 5); ++i) {
            clib::sifmem_stream in;
            if (!in.open("des/big.des")) continue;
            ++loads;
            EXPECT_LE(in.avaible(), size);
        }
    });
    for (int round = 0; round < 120; ++round) {
        // The way a script rewrites it: opened for writing (truncated), then written.
        std::FILE* f = std::fopen(copy_path("des/big.des").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::vector<char>& data = round % 2 ? first : second;
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    writing.store(false);
    reader.join();
    EXPECT_GT(loads.load(), 0);
}

}  // namespace
