// The stored-file header check (a table over temporary files: which are kept, which deleted, which
// messages) and the name-to-kind rules of the image decoder.
#include "sui/file_header_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/mem_stream.h"
#include "platform/android/android_log.h"
#include "sui/bitmap_util.h"
#include "tests/support/file_root.h"

namespace {

using clib::file_util::file_type;
using sui::bitmap_util;

// A headed file: header fields as given, then body_bytes bytes.
std::vector<char> headed(std::uint16_t header_size, std::uint32_t body_size, std::uint8_t type,
                         std::size_t body_bytes) {
    // The size field is set apart from the real body length, so a row can describe a damaged file:
    // headed(44, 5, 10, 4) claims 49 bytes but makes 48.
    clib::file_util::file_header h;
    h.header_size = header_size;
    h.size = body_size;
    h.file_type = type;
    std::vector<char> out(44 + body_bytes, 'b');
    std::size_t n = 0;
    // The header is written over the first 44 bytes whatever its header_size says, so the row with
    // 40 still makes a file of 44 + 4 = 48 bytes.
    h.serial(out.data(), n);
    return out;
}

std::string all_text(const platform::scoped_log_capture& log) {
    std::string s;
    // The bar after each line makes even an empty logged line visible, so an empty result means
    // that nothing was logged.
    for (const auto& l : log.lines()) s += l.text + "|";
    return s;
}

class file_header_check : public test_support::file_root {};

TEST_F(file_header_check, keeps_good_files_and_deletes_damaged_ones) {
    struct row {
        const char* what;
        std::vector<char> bytes;
        std::uint8_t requested;
        bool ok;
        bool kept;
        std::uint8_t type_back;  // for requests of type 30
        const char* message;     // part of the logged line, or null for none
    };
    // header_file_size is header_size plus size. The row with 40 adds up, 40 + 8 = 48, and fails
    // only because its header is too short. In the last row 44 + 4294967280 gives 4294967324; in
    // 32 bits it would wrap to 28.
    const row rows[] = {
        {"43 bytes", std::vector<char>(43, 'x'), 10, false, false, 0, nullptr},
        {"44 bytes, empty body", headed(44, 0, 10, 0), 10, true, true, 0, nullptr},
        {"wrong type", headed(44, 4, 2, 4), 10, false, false, 0, "file_type:10 header_type:2"},
        {"body one short", headed(44, 5, 10, 4), 10, false, false, 0, "file_size:48 header_file_size:49"},
        {"any type hands it back", headed(44, 8, 14, 8), 30, true, true, 14, nullptr},
        {"header size below 44", headed(40, 8, 10, 4), 10, false, false, 0,
         "file_size:48 header_file_size:48"},
        {"sizes that wrap in 32 bits", headed(44, 0xFFFFFFF0u, 10, 4), 10, false, false, 0,
         "header_file_size:4294967324"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string path = root_ + "check.bin";
        test_support::write_file(path, r.bytes);
        platform::scoped_log_capture log;
        file_type type = file_type(r.requested);
        int size = -5;
        EXPECT_EQ(sui::file_header_util::check_and_remove(path.c_str(), &type, &size), r.ok);
        // The size is reported for refused and deleted files too, so it must be taken before the
        // removal.
        EXPECT_EQ(size, int(r.bytes.size()));
        EXPECT_EQ(std::filesystem::exists(path), r.kept);
        if (r.requested == 30 && r.ok) {
            EXPECT_EQ(type, r.type_back);
            // The 14 handed back selects dds although png is the fallback, so the returned type
            // can be passed straight on to the decoder.
            EXPECT_EQ(bitmap_util::from_file_type(type, bitmap_util::bitmap_type_png),
                      bitmap_util::bitmap_type_dds);
        }
        if (r.message) {
            EXPECT_TRUE(log.contains(r.message)) << all_text(log);
            EXPECT_TRUE(log.contains(path.c_str()));
        } else {
            // The 43-byte file is deleted without a message, unlike the other damaged ones.
            EXPECT_EQ(all_text(log), "");
        }
    }
}

TEST_F(file_header_check, an_unopenable_file_fails_and_stays) {
    std::string dir = root_ + "a_folder";
    std::filesystem::create_directories(dir);
    int size = -5;
    EXPECT_FALSE(sui::file_header_util::check_and_remove((root_ + "missing").c_str(), file_type(10), &size));
    // The caller's size is left untouched when the file cannot be opened.
    EXPECT_EQ(size, -5);
    EXPECT_FALSE(sui::file_header_util::check_and_remove(nullptr, file_type(10), nullptr));
}

TEST(bitmap_type, by_the_ending_of_the_name) {
    struct row {
        const char* name;
        int type;
    };
    // An ending counts only near the end of the name: in x.png.jpg the .png still wins with four
    // characters after it, while ten after it in a.png_and_more_ give 17.
    const row rows[] = {
        {"a.png", 0},
        {"UI/ICON.PNG", 0},
        {"x.jpg", 2},
        {"photo.jpeg", 2},
        {"t.tga", 1},
        {"t.pvr", 3},
        {"t.pvr.ccz", 3},
        {"t.dds", 7},
        {"t.ati", 5},
        {"t.pkm", 9},
        {"t.bmp", 17},
        {"x.png.jpg", 0},
        {"a.png_and_more_", 17},
        {"dir.png/abcdefghij", 17},
        {"", 17},
        {nullptr, 17},
    };
    for (const row& r : rows)
        EXPECT_EQ(int(bitmap_util::get_bitmap_type(r.name)), r.type) << (r.name ? r.name : "null");
}

TEST(bitmap_type, from_the_header_file_type) {
    // File types 10 to 17 map to the value minus 7, so 10 gives 3 and 17 gives 10. The neighbours
    // 9 and 18, like 30, return the fallback, jpg.
    const int expect[][2] = {{10, 3}, {11, 4},  {12, 5}, {13, 6}, {14, 7}, {15, 8},
                             {16, 9}, {17, 10}, {2, 2},  {30, 2}, {9, 2},  {18, 2}};
    for (const auto& e : expect)
        EXPECT_EQ(int(bitmap_util::from_file_type(e[0], bitmap_util::bitmap_type_jpg)), e[1]) << e[0];
}

}  // namespace
