// test-labels: unit threads
#include "platform/android/asset_source.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

// Asset sizes and reads are checked against a folder source rooted in a temporary assets
// directory. The source is shared by the whole process: SetUp installs it and TearDown clears it,
// before the temporary folder member is destroyed. One test walks through names and buffer
// capacities; the other reads from three threads while a fourth keeps swapping the source.
class asset_source_test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        root_ = folder_.path();
        std::filesystem::create_directories(root_ + "/assets/ui");
        put("ui/login.sui", std::string(100, 'u'));
        put("empty", "");
        std::filesystem::create_directories(root_ + "/assets/folder");
        // This file really exists one level above the assets root, so the -1 for "../secret" shows
        // a refused path and not a missing file.
        std::ofstream(root_ + "/secret") << "outside";
        platform::set_asset_source(std::make_shared<platform::folder_asset_source>(root_ + "/assets"));
    }
    void TearDown() override { platform::set_asset_source(nullptr); }
    void put(const std::string& name, const std::string& bytes) {
        // The stream creates no directories and a failed open goes unnoticed here, so the parent
        // folder must be made first.
        std::ofstream(root_ + "/assets/" + name, std::ios::binary) << bytes;
    }
    test_support::temp_folder folder_{"clib_assets"};
    std::string root_;
};

TEST_F(asset_source_test, sizes_and_reads) {
    EXPECT_EQ(platform::android_fsize("ui/login.sui"), 100);
    EXPECT_EQ(platform::android_fsize("empty"), 0);
    for (const char* absent : {"missing", "folder", "", "/etc/passwd", "../secret", "ui/../../secret"})
        EXPECT_EQ(platform::android_fsize(absent), -1) << absent;
    EXPECT_EQ(platform::android_fsize(nullptr), -1);

    struct row {
        const char* name;
        int capacity;
        int result;
    };
    // A capacity of exactly 100 is enough, while 99 fails outright instead of giving a cut-off
    // copy. An empty file exists with size 0, yet reading it returns 0.
    const row rows[] = {{"ui/login.sui", 100, 1}, {"ui/login.sui", 4096, 1}, {"ui/login.sui", 99, 0},
                        {"empty", 10, 0},         {"missing", 10, 0},        {"../secret", 100, 0},
                        {"ui/login.sui", 0, 0}};
    for (const row& r : rows) {
        // At least one byte is allocated, so the row with capacity 0 still has a byte that can
        // show an unwanted write.
        std::vector<char> buffer(std::max(r.capacity, 1), 'z');
        EXPECT_EQ(platform::android_file_data(r.name, buffer.data(), r.capacity), r.result) << r.name;
        if (r.result) {
            EXPECT_EQ(std::string(buffer.data(), 100), std::string(100, 'u'));
        } else {
            EXPECT_EQ(buffer, std::vector<char>(buffer.size(), 'z')) << "buffer touched for " << r.name;
        }
    }
    EXPECT_EQ(platform::android_file_data("ui/login.sui", nullptr, 100), 0);

    platform::set_asset_source(nullptr);
    char b[200];
    EXPECT_EQ(platform::android_fsize("ui/login.sui"), -1);
    EXPECT_EQ(platform::android_file_data("ui/login.sui", b, 200), 0);
}

// The GL thread, the task worker and the extraction thread read assets at once, while the source may
// be replaced.
TEST_F(asset_source_test, concurrent_readers_and_replacement) {
    std::atomic<int> bad{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            char buffer[128];
            for (int i = 0; i < 2000; ++i) {
                int n = platform::android_fsize("ui/login.sui");
                int ok = platform::android_file_data("ui/login.sui", buffer, sizeof buffer);
                // The source may change between the two calls, so each result is judged alone: 100
                // or -1 for the size, and for a successful read the last of the 100 bytes.
                if ((n != 100 && n != -1) || (ok && buffer[99] != 'u')) ++bad;
            }
        });
    }
    std::thread swapper([&] {
        for (int i = 0; i < 200 && !stop; ++i) {
            // Odd rounds clear the source. If all 200 rounds finish early, the last one (199)
            // leaves none, and the remaining reads simply fail.
            platform::set_asset_source(
                i % 2 ? nullptr : std::make_shared<platform::folder_asset_source>(root_ + "/assets"));
        }
    });
    for (auto& r : readers) r.join();
    stop = true;
    // The swapper must have ended before TearDown, or it could install a source again after the
    // clearing.
    swapper.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
