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

// Each picture takes the same path: put stores its bytes in one source, a load call fills a
// bitmap_info, create_texture makes the GL texture, and the pixels are compared before and after a
// drop and reload. The bitmap_info carries decoded data or texture between calls and has to be
// disposed at the end. The database source also leaves pack.db registered, so the tests unregister
// it before the next picture is put. The remaining tests check what a bitmap_info or
// resource_bytes holds after a refused call.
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
        // The pack holds this one entry under a fixed name, so callers remove pack.db before they
        // put the next picture.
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
    // The number given to the byte maker returns as shift, so a row showing another row's picture
    // fails. A header's file type can override the name: ui/f.pvr carries 11 and loads as 4, while
    // the unheaded ui/e.pvr.ccz loads as 3. The headers with 3 and 6 leave the kind that the name
    // gives. The jpg, pkm and dds rows allow a colour difference of 8, the others none.
    const kind kinds[] = {
        {"ui/a.png", png_bytes(), 0, 0, 0},
        {"ui/b.jpg", jpg_bytes(), 2, 0, 8},
        {"ui/c.png", with_header(png_bytes(1), 3), 0, 1, 0},
        {"ui/d.JPEG", with_header(jpg_bytes(1), 6), 2, 1, 8},
        {"ui/e.pvr.ccz", texture_test::pvr_ccz_bytes(2), 3, 2, 0},
        {"ui/f.pvr", with_header(texture_test::pvr_ccz_bytes(3), 11), 4, 3, 0},
        {"ui/g.pkm", texture_test::pkm_bytes(1), 9, 1, 8},
        {"ui/h.pkm", with_header(texture_test::pkm_bytes(2), 16), 9, 2, 8},
        {"ui/i.dds", with_header(texture_test::dds_minz_bytes(3), 15), 8, 3, 8},
        {"ui/j.tga", texture_test::tga_bytes(1), 1, 1, 0},
    };
    for (source s : {copy, database, asset}) {
        for (const kind& k : kinds) {
            SCOPED_TRACE(std::string(source_name(s)) + " " + k.name);
            put(s, k.name, k.bytes);
            bitmap_info info;
            ASSERT_TRUE(bitmap_util::load_by_file(k.name, info));
            EXPECT_EQ(info.type, k.type);
            // Only the kinds that know their size when decoded (png, tga, jpg, PVR) tell an acreage.
            EXPECT_EQ(bitmap_util::get_acreage(info) > 0, k.type <= 4);
            ASSERT_TRUE(bitmap_util::create_texture(info, nullptr, true));
            EXPECT_EQ(info.image, nullptr) << "the decoded data is freed";
            engine::texture2d* t = info.texture;
            EXPECT_TRUE(shows_quadrants(t, k.shift, k.tolerance));
            // The decoded data is already freed here, so this record is what the later reload has
            // to work from. Its path must be the name given to load_by_file.
            const engine::reload_record* r = t->get_reload_record();
            ASSERT_NE(r, nullptr);
            EXPECT_TRUE(r->plain_file);
            EXPECT_TRUE(r->ui_loader);
            EXPECT_EQ(std::string(r->path.c_str()), k.name);
            // The GL texture is dropped and checked as gone first; otherwise the second pixel
            // check could pass on the old one.
            t->drop_gl_texture();
            EXPECT_FALSE(t->has_gl_texture());
            sui::reload_texture_manager::get_instance().reload_all_textures();
            EXPECT_TRUE(shows_quadrants(t, k.shift, k.tolerance));
            // The pointer t was borrowed from info, so disposal comes after its last use.
            bitmap_util::dispose_tex(info);
            if (s == database) {
                clib::file_db_manager::get_instance().remove("pack.db");
                // Emptying the fixture's list keeps it in step with the manager, from which the
                // pack was just removed by hand.
                registered_.clear();
            }
        }
    }
}

TEST_F(bitmap_util_gl, a_range_inside_a_file_records_where_decoding_started) {
    // Each file: 100 bytes of something else, then the picture, plain (decoded as the caller's kind) or
    // behind a header whose file type names the kind.
    struct row {
        const char* what;
        std::vector<char> picture;
        bitmap_util::bitmap_type type;
        int record_offset;
        int record_type;
        int shift;
        int tolerance;
    };
    // A plain picture is recorded at 100, where it starts; a headed one at 144, past the 44 header
    // bytes. The header's file type beats the caller's kind when it names one: the headed pvr ccz
    // is passed as jpg, but its 11 gives type 4. The headed png's 3 names no other kind, so the
    // caller's png stands.
    const row rows[] = {
        {"png", png_bytes(2), bitmap_util::bitmap_type_png, 100, 0, 2, 0},
        {"headed png", with_header(png_bytes(2), 3), bitmap_util::bitmap_type_png, 144, 0, 2, 0},
        {"dds minz", texture_test::dds_minz_bytes(1), bitmap_util::bitmap_type_dds_minz, 100, 8, 1, 8},
        {"headed dds minz", with_header(texture_test::dds_minz_bytes(1), 15), bitmap_util::bitmap_type_png,
         144, 8, 1, 8},
        {"pkm", texture_test::pkm_bytes(3), bitmap_util::bitmap_type_etc, 100, 9, 3, 8},
        {"headed pvr ccz", with_header(texture_test::pvr_ccz_bytes(0), 11), bitmap_util::bitmap_type_jpg, 144,
         4, 0, 0},
    };
    for (source s : {copy, database, asset}) {
        for (const row& r : rows) {
            SCOPED_TRACE(std::string(source_name(s)) + " " + r.what);
            // The filler is no picture, so decoding from the start of the file instead of from
            // byte 100 cannot give the expected quadrants.
            std::vector<char> file(100 + r.picture.size(), 'z');
            std::copy(r.picture.begin(), r.picture.end(), file.begin() + 100);
            put(s, "anim/x.sad", file);
            sui::resource_bytes bytes;
            ASSERT_TRUE(bytes.open("anim/x.sad", 100, std::int64_t(r.picture.size())));
            bitmap_info info;
            // The decoder sees only the opened range, so the name and the 100 are passed along to
            // let info record a position counted from the start of the file.
            ASSERT_TRUE(bitmap_util::load_by_filestream_ex(bytes.data(), bytes.size(), r.type, info,
                                                           "anim/x.sad", 100));
            EXPECT_EQ(info.offset, r.record_offset);
            // Offset plus length reaches the end of the file in each row: a headed picture of n
            // bytes is recorded as 144 and n - 44, a plain one as 100 and n.
            EXPECT_EQ(info.length, int(r.picture.size()) - (r.record_offset - 100));
            EXPECT_EQ(info.type, r.record_type);
            ASSERT_TRUE(bitmap_util::create_texture(info, nullptr, true));
            engine::texture2d* t = info.texture;
            EXPECT_TRUE(shows_quadrants(t, r.shift, r.tolerance));
            t->drop_gl_texture();
            sui::reload_texture_manager::get_instance().reload_all_textures();
            EXPECT_TRUE(shows_quadrants(t, r.shift, r.tolerance));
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
        // The whole file is the largest range allowed. The next calls step just outside it: 1 with
        // n ends one byte too far, n with 1 starts at the end, and -1 starts before the file.
        EXPECT_TRUE(bytes.open("anim/y.sad", 0, n));
        EXPECT_FALSE(bytes.open("anim/y.sad", 1, n));
        EXPECT_FALSE(bytes.open("anim/y.sad", n, 1));
        EXPECT_FALSE(bytes.open("anim/y.sad", -1, 2));
        // Wrapped in 64 bits, this sum would be negative and would pass a plain comparison with
        // the file size.
        EXPECT_FALSE(bytes.open("anim/y.sad", 0x7fffffffffffffffLL, 2)) << "the sum must not wrap";
        // The first open on this object succeeded, so this also shows that a refused open does not
        // leave the earlier bytes readable.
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
    // The capture gathers lines for the whole test, so the check for an empty log has to come
    // before the first call that logs.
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
    // The number in the message is the value of bitmap_type_unknown.
    EXPECT_TRUE(log.contains("error unsupported format 17\n"));
    EXPECT_EQ(info.image, nullptr);
    // The same info went through each failed load above, so leftovers from any of them would show
    // here.
    EXPECT_FALSE(bitmap_util::create_texture(info, nullptr, true)) << "nothing decoded";
    EXPECT_EQ(info.texture, nullptr);
    EXPECT_FALSE(bitmap_util::load_by_file("ui/missing.png", info));

    const struct {
        bitmap_util::bitmap_type type;
        const char* message;
    } parse_failures[] = {
        {bitmap_util::bitmap_type_pvr,
         "[bitmap_util] load_by_filestream pvr tex initWithContentsOfData failed\n"},
        {bitmap_util::bitmap_type_pvr_ccz,
         "[bitmap_util] load_by_filestream pvr_ccz tex initWithContentsOfData failed\n"},
        {bitmap_util::bitmap_type_ati_minz,
         "[bitmap_util] load_by_filestream patitex initWithContentsOfData failed\n"},
        {bitmap_util::bitmap_type_dds,
         "[bitmap_util] load_by_filestream pddstex initWithContentsOfData failed\n"},
        {bitmap_util::bitmap_type_etc_minz,
         "[bitmap_util] load_by_filestream petctex initWithContentsOfData failed\n"},
    };
    // Each kind has its own message, so lines kept from earlier turns cannot satisfy a later
    // check.
    for (const auto& f : parse_failures) {
        EXPECT_FALSE(bitmap_util::load_by_filestream(p, 64, f.type, info));
        EXPECT_TRUE(log.contains(f.message)) << f.message;
    }
}

TEST_F(bitmap_util_gl, a_failed_gl_creation_keeps_the_parsed_data_for_dispose) {
    // PVRTC: parsed, but this GL has no PVRTC, so creation is refused.
    texture_writer::bytes pvrtc = texture_writer::pvr_legacy(
        texture_writer::pvr_pvrtc4, 8, 8, {texture_writer::repeat(texture_writer::pvrtc_block(9, 9, 9), 4)});
    // A 16-bit TGA decodes, but only 24 and 32 bits make textures.
    std::vector<std::uint8_t> px(8 * 8 * 2, 0x7f);
    texture_writer::bytes tga16 = texture_writer::tga(2, 16, 8, 8, px, true);
    // This picture is loaded by name because load_by_filestream reports tga as an unsupported
    // format, as the failure test shows.
    put_copy("ui/t16.tga", texture_test::as_chars(tga16));
    platform::scoped_log_capture log;
    bitmap_info pvr;
    ASSERT_TRUE(bitmap_util::load_by_filestream(pvrtc.data(), unsigned(pvrtc.size()),
                                                bitmap_util::bitmap_type_pvr, pvr));
    // The acreage is 8 x 8 = 64, known from parsing alone, before any GL call.
    EXPECT_EQ(bitmap_util::get_acreage(pvr), 64);
    // The count is taken after loading, so a difference can come only from create_texture.
    const unsigned live = engine::texture2d::live_count();
    EXPECT_FALSE(bitmap_util::create_texture(pvr, nullptr, true));
    EXPECT_TRUE(log.contains("error unsupported pvr texture data.\n"));
    // A refused creation leaves the parsed data with info, and the caller has to release it with
    // dispose_data.
    EXPECT_NE(pvr.pvr, nullptr);
    EXPECT_EQ(engine::texture2d::live_count(), live) << "the new texture object is released";
    bitmap_util::dispose_data(pvr);
    EXPECT_EQ(pvr.pvr, nullptr);
    bitmap_info tga;
    ASSERT_TRUE(bitmap_util::load_by_file("ui/t16.tga", tga));
    EXPECT_FALSE(bitmap_util::create_texture(tga, nullptr, true));
    EXPECT_NE(tga.tga, nullptr);
    bitmap_util::dispose_data(tga);
}

}  // namespace
