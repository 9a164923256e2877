// test-labels: gl
// Image bytes to GL textures: each source (writable copy, database entry, asset) and kind, with and
// without a common header, by name and as a range inside a file; created, dropped and made again from
// the reload record with the same pixels; failures that leave nothing behind.
#include "sui/bitmap_util.h"

#include <gtest/gtest.h>

#include "platform/android/android_log.h"
#include "sui/reload_texture_manager.h"
#include "sui/resource_bytes.h"
#include "tests/sui/texture_fixture.h"

namespace {

using sui::bitmap_info;
using sui::bitmap_util;
using texture_test::jpg_bytes;
using texture_test::png_bytes;
using texture_test::with_header;

enum source { copy, database, asset };
const char* source_name(source s) {
    return s == copy ? "copy" : s == database ? "database" : "asset";
}

class bitmap_util_gl : public texture_test::gl_files {
protected:
    // Each source keeps only the one copy: a writable copy would win the lookup of later sources.
    void put(source s, const char* name, const std::vector<char>& bytes) {
        clib::file_util::fremove(name, false);
        if (s == copy) put_copy(name, bytes);
        if (s == asset) put_asset(name, bytes);
        if (s == database) register_db("pack.db", {{name, bytes}});
    }
};

TEST_F(bitmap_util_gl, by_name_from_every_source_created_dropped_and_reloaded) {
    struct kind {
        const char* name;
        std::vector<char> bytes;
        int type;
        int shift;
        int tolerance;
    };
    const kind kinds[] = {
        {"ui/a.png", png_bytes(), 0, 0, 0},
        {"ui/b.jpg", jpg_bytes(), 2, 0, 8},
        {"ui/c.png", with_header(png_bytes(1), 3), 0, 1, 0},
        {"ui/d.JPEG", with_header(jpg_bytes(1), 6), 2, 1, 8},
    };
    for (source s : {copy, database, asset}) {
        for (const kind& k : kinds) {
            SCOPED_TRACE(std::string(source_name(s)) + " " + k.name);
            put(s, k.name, k.bytes);
            bitmap_info info;
            ASSERT_TRUE(bitmap_util::load_by_file(k.name, info));
            EXPECT_EQ(info.type, k.type);
            EXPECT_GT(bitmap_util::get_acreage(info), 0);
            ASSERT_TRUE(bitmap_util::create_texture(info, nullptr, true));
            EXPECT_EQ(info.image, nullptr) << "the decoded data is freed";
            engine::texture2d* t = info.texture;
            EXPECT_TRUE(shows_quadrants(t, k.shift, k.tolerance));
            const engine::reload_record* r = t->get_reload_record();
            ASSERT_NE(r, nullptr);
            EXPECT_TRUE(r->plain_file);
            EXPECT_TRUE(r->ui_loader);
            EXPECT_EQ(std::string(r->path.c_str()), k.name);
            t->drop_gl_texture();
            EXPECT_FALSE(t->has_gl_texture());
            sui::reload_texture_manager::get_instance().reload_all_textures();
            EXPECT_TRUE(shows_quadrants(t, k.shift, k.tolerance));
            bitmap_util::dispose_tex(info);
            if (s == database) {
                clib::file_db_manager::get_instance().remove("pack.db");
                registered_.clear();
            }
        }
    }
}

TEST_F(bitmap_util_gl, a_range_inside_a_file_records_where_decoding_started) {
    // Each file: 100 bytes of something else, then the picture (plain or behind a header).
    struct row {
        bool headed;
        int record_offset;
    };
    for (source s : {copy, database, asset}) {
        for (row r : {row{false, 100}, row{true, 144}}) {
            SCOPED_TRACE(std::string(source_name(s)) + (r.headed ? " headed" : " plain"));
            std::vector<char> picture = r.headed ? with_header(png_bytes(2), 3) : png_bytes(2);
            std::vector<char> file(100 + picture.size(), 'z');
            std::copy(picture.begin(), picture.end(), file.begin() + 100);
            put(s, "anim/x.sad", file);
            sui::resource_bytes bytes;
            ASSERT_TRUE(bytes.open("anim/x.sad", 100, std::int64_t(picture.size())));
            bitmap_info info;
            ASSERT_TRUE(bitmap_util::load_by_filestream_ex(
                bytes.data(), bytes.size(), bitmap_util::bitmap_type_png, info, "anim/x.sad", 100));
            EXPECT_EQ(info.offset, r.record_offset);
            EXPECT_EQ(info.length, int(picture.size()) - (r.record_offset - 100));
            ASSERT_TRUE(bitmap_util::create_texture(info, nullptr, true));
            engine::texture2d* t = info.texture;
            EXPECT_TRUE(shows_quadrants(t, 2));
            t->drop_gl_texture();
            sui::reload_texture_manager::get_instance().reload_all_textures();
            EXPECT_TRUE(shows_quadrants(t, 2));
            bitmap_util::dispose_tex(info);
            if (s == database) {
                clib::file_db_manager::get_instance().remove("pack.db");
                registered_.clear();
            }
        }
    }
}

TEST_F(bitmap_util_gl, a_range_past_the_end_reads_nothing) {
    std::vector<char> picture = png_bytes();
    for (source s : {copy, database, asset}) {
        SCOPED_TRACE(source_name(s));
        put(s, "anim/y.sad", picture);
        sui::resource_bytes bytes;
        const std::int64_t n = std::int64_t(picture.size());
        EXPECT_TRUE(bytes.open("anim/y.sad", 0, n));
        EXPECT_FALSE(bytes.open("anim/y.sad", 1, n));
        EXPECT_FALSE(bytes.open("anim/y.sad", n, 1));
        EXPECT_FALSE(bytes.open("anim/y.sad", -1, 2));
        EXPECT_FALSE(bytes.open("anim/y.sad", 0x7fffffffffffffffLL, 2)) << "the sum must not wrap";
        EXPECT_EQ(bytes.data(), nullptr);
        if (s == database) {
            clib::file_db_manager::get_instance().remove("pack.db");
            registered_.clear();
        }
    }
    sui::resource_bytes absent;
    EXPECT_FALSE(absent.open("anim/none.sad", 0, 1));
}

TEST_F(bitmap_util_gl, failures_leave_no_decoded_data) {
    platform::scoped_log_capture log;
    std::vector<char> junk(64, 'q');
    const unsigned char* p = reinterpret_cast<const unsigned char*>(junk.data());
    bitmap_info info;
    EXPECT_FALSE(bitmap_util::load_by_filestream(p, 0, bitmap_util::bitmap_type_png, info));
    EXPECT_TRUE(log.lines().empty()) << "a zero length fails before any decoder";
    EXPECT_FALSE(bitmap_util::load_by_filestream(p, 64, bitmap_util::bitmap_type_jpg, info));
    EXPECT_TRUE(log.contains("load jpg image failed.\n"));
    EXPECT_FALSE(bitmap_util::load_by_filestream(p, 64, bitmap_util::bitmap_type_tga, info));
    EXPECT_TRUE(log.contains("error unsupported image format : tga."));
    EXPECT_FALSE(bitmap_util::load_by_filestream(p, 64, bitmap_util::bitmap_type_unknown, info));
    EXPECT_TRUE(log.contains("error unsupported format 17\n"));
    EXPECT_EQ(info.image, nullptr);
    EXPECT_FALSE(bitmap_util::create_texture(info, nullptr, true)) << "nothing decoded";
    EXPECT_EQ(info.texture, nullptr);
    EXPECT_FALSE(bitmap_util::load_by_file("ui/missing.png", info));
}

}  // namespace
