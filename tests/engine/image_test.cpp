// Picture decoding without GL: png and jpg from memory and from files behind a skip, and damaged or
// impossible input refused with a false result.
#include "platform/engine/image.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/android/android_log.h"
#include "platform/engine/application.h"
#include "platform/engine/file_utils.h"
#include "platform/engine/message_box.h"
#include "platform/surface/picture_writer.h"
#include "tests/support/temp_folder.h"

namespace {

// Encodes small pictures with picture_writer and decodes them again through engine::image,
// comparing single bytes so that channel order, row order and row packing are all pinned down.
// SetUp makes the three sources anew for each test, and write() puts one behind a prefix in a
// temporary folder for the tests of file reading. The refusal tests expect a false result, and for
// damaged bytes no pixel data either. The tests at the end cover the application object and the
// message box, which need no picture.
class engine_image : public ::testing::Test {
protected:
    test_support::temp_folder folder{"engine_image"};
    std::string dir;
    std::vector<std::uint8_t> png, png_rgb, jpg;

    void SetUp() override {
        // Without the folder the later writes could not work, so a failure here stops the test
        // before its body runs.
        ASSERT_TRUE(folder.ok());
        dir = folder.path();
        // 3 x 2 RGBA with a transparent pixel; 2 x 2 RGB; 8 x 8 jpg of one colour.
        const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                                     1,   2, 3, 255, 4, 5,   6, 255, 7, 8, 9,   255};
        png = picture_writer::encode_png(rgba, 3, 2, 4);
        const std::uint8_t rgb[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
        png_rgb = picture_writer::encode_png(rgb, 2, 2, 3);
        std::vector<std::uint8_t> solid(8 * 8 * 3);
        for (std::size_t i = 0; i < solid.size(); i += 3)
            solid[i] = 50, solid[i + 1] = 100, solid[i + 2] = 150;
        jpg = picture_writer::encode_jpg(solid.data(), 8, 8, 100);
    }

    // Binary mode keeps the bytes free of newline translation. The stream closes when the function
    // returns, so the file is complete before a caller opens it.
    std::string write(const char* name, const std::string& prefix, const std::vector<std::uint8_t>& bytes) {
        std::string path = dir + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(prefix.data(), std::streamsize(prefix.size()));
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
};

TEST_F(engine_image, decodes_png_and_jpg_from_memory) {
    engine::image a;
    ASSERT_TRUE(a.init_with_image_data(png.data(), png.size(), engine::image_format_png));
    EXPECT_EQ(a.get_width(), 3);
    EXPECT_EQ(a.get_height(), 2);
    EXPECT_TRUE(a.has_alpha());
    const std::uint8_t* p = a.get_data();
    // The second pixel is half transparent and keeps its full green of 255, so colours are not
    // multiplied by alpha; that would give about 128.
    EXPECT_EQ(std::vector<int>(p + 4, p + 8), (std::vector<int>{0, 255, 0, 128}));
    // A row is 3 x 4 = 12 bytes, so byte 20 starts the third pixel of the second row. With the
    // rows upside down it would read 0, 0, 255, 0.
    EXPECT_EQ(std::vector<int>(p + 20, p + 24), (std::vector<int>{7, 8, 9, 255})) << "rows from the top";

    engine::image b;
    ASSERT_TRUE(b.init_with_image_data(png_rgb.data(), png_rgb.size(), engine::image_format_png));
    EXPECT_FALSE(b.has_alpha());
    EXPECT_EQ(b.bytes_per_pixel(), 3);
    // Rows are packed without padding: 6 bytes a row puts byte 9 at the red of the last pixel.
    // Rows padded to 8 bytes would give 80 here.
    EXPECT_EQ(b.get_data()[9], 100);

    engine::image c;
    ASSERT_TRUE(c.init_with_image_data(jpg.data(), jpg.size(), engine::image_format_jpg));
    EXPECT_EQ(c.get_width(), 8);
    EXPECT_FALSE(c.has_alpha());
    // Jpg is lossy, so the colour is only expected to be close.
    EXPECT_NEAR(c.get_data()[0], 50, 3);
    EXPECT_NEAR(c.get_data()[2], 150, 3);
}

TEST_F(engine_image, sixteen_bit_png_keeps_its_samples_and_eight_bit_is_untouched) {
    // A 16-bit picture without a colour chunk is sRGB like an 8-bit one: each sample becomes its
    // nearest 8-bit value (v / 257), not a brightened linear reading of it.
    struct row {
        int channels;
        int pixels;
        std::vector<std::uint16_t> samples;
        // Grey comes back as three equal channels, so the first row lists each of its values three
        // times.
        std::vector<int> expected;
    };
    // 0x1300 is 4864, and 4864 / 257 is about 18.9, so 19. 0xC000 tells rounding from simply
    // keeping the high byte: 49152 / 257 = 191.25 gives 191, where the high byte is 192.
    const row rows[] = {
        {1, 4, {0x1300, 0x8000, 0x0000, 0xFFFF}, {19, 19, 19, 128, 128, 128, 0, 0, 0, 255, 255, 255}},
        {3, 2, {0x1300, 0x8000, 0x4000, 0xFFFF, 0x0101, 0xC000}, {19, 128, 64, 255, 1, 191}},
        {4, 1, {0x1300, 0x8000, 0x4000, 0xFFFF}, {19, 128, 64, 255}},
    };
    for (const row& r : rows) {
        const int pixels = r.pixels;
        std::vector<std::uint8_t> bytes =
            picture_writer::encode_png16(r.samples.data(), pixels, 1, r.channels);
        ASSERT_FALSE(bytes.empty());
        engine::image im;
        ASSERT_TRUE(im.init_with_image_data(bytes.data(), bytes.size(), engine::image_format_png))
            << r.channels;
        ASSERT_EQ(im.get_width(), pixels);
        const int bpp = im.bytes_per_pixel();
        const std::uint8_t* p = im.get_data();
        // The vectors must also match in length, so a wrong number of bytes per pixel fails here
        // as well.
        EXPECT_EQ(std::vector<int>(p, p + std::size_t(pixels) * bpp), r.expected)
            << r.channels << " channels";
    }
    // The same samples at 8 bits come out exactly as written.
    const std::uint8_t gray8[] = {19, 128, 0, 255, 77};
    std::vector<std::uint8_t> bytes = picture_writer::encode_png(gray8, 5, 1, 1);
    engine::image im;
    ASSERT_TRUE(im.init_with_image_data(bytes.data(), bytes.size(), engine::image_format_png));
    ASSERT_EQ(im.bytes_per_pixel(), 3);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::vector<int>(im.get_data() + 3 * i, im.get_data() + 3 * i + 3),
                  std::vector<int>(3, gray8[i]));
}

TEST_F(engine_image, refuses_damaged_or_impossible_input) {
    std::vector<std::uint8_t> cut_png(png.begin(), png.begin() + long(png.size() / 2));
    // The first 40 bytes hold the start of the jpg but no complete picture.
    std::vector<std::uint8_t> cut_jpg(jpg.begin(), jpg.begin() + 40);
    std::vector<std::uint8_t> garbage(300, 0x5A);
    // A png header claiming 60000 x 60000 pixels (over the allocation cap).
    std::vector<std::uint8_t> huge = png;
    // Width and height as the png header stores them, four bytes each with the highest first:
    // 0xEA60 is 60000.
    const std::uint8_t dims[] = {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60};
    // In a png, 8 bytes of signature and 8 of chunk length and type come before the width, so it
    // starts at byte 16.
    std::copy(std::begin(dims), std::end(dims), huge.begin() + 16);
    struct bad {
        const char* name;
        const std::vector<std::uint8_t>* bytes;
        engine::image_format format;
    };
    // The format argument decides which decoder runs: an intact png announced as jpg is refused,
    // not recognised by its content.
    const bad cases[] = {
        {"truncated png", &cut_png, engine::image_format_png},
        {"truncated jpg", &cut_jpg, engine::image_format_jpg},
        {"garbage as png", &garbage, engine::image_format_png},
        {"garbage as jpg", &garbage, engine::image_format_jpg},
        {"png read as jpg", &png, engine::image_format_jpg},
        {"oversized png", &huge, engine::image_format_png},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.name);
        engine::image img;
        EXPECT_FALSE(img.init_with_image_data(c.bytes->data(), c.bytes->size(), c.format));
        // After a failure the image holds no pixels, so a caller cannot pick up a partly decoded
        // picture.
        EXPECT_EQ(img.get_data(), nullptr);
    }
    engine::image img;
    EXPECT_FALSE(img.init_with_image_data(png.data(), 0, engine::image_format_png));
    EXPECT_FALSE(img.init_with_image_data(nullptr, 10, engine::image_format_png));
    // A format value outside the named ones is refused even though the bytes are a good png.
    EXPECT_FALSE(img.init_with_image_data(png.data(), png.size(), engine::image_format(7)));
}

TEST_F(engine_image, reads_files_after_a_skip) {
    const std::string header(44, 'H');
    std::string skip_png = write("a.png", header, png);
    std::string skip_jpg = write("a.jpg", header, jpg);
    struct file_case {
        const char* name;
        std::string path;
        std::size_t skip;
        engine::image_format format;
        bool ok;
    };
    // The skip must match the prefix: with 0 the decoder meets filler instead of a signature.
    // Skipping 44 plus the png's size leaves nothing to decode, and a skip past the end must fail
    // too, not wrap round when taken from the file size.
    const file_case cases[] = {
        {"png behind 44 bytes", skip_png, 44, engine::image_format_png, true},
        {"jpg behind 44 bytes", skip_jpg, 44, engine::image_format_jpg, true},
        {"png without the skip", skip_png, 0, engine::image_format_png, false},
        {"skip of the whole file", skip_png, 44 + png.size(), engine::image_format_png, false},
        {"skip beyond the end", skip_png, 1u << 20, engine::image_format_png, false},
        {"missing file", dir + "/none.png", 0, engine::image_format_png, false},
        {"a folder", dir, 0, engine::image_format_png, false},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::image img;
        EXPECT_EQ(img.init_with_image_file(c.path.c_str(), c.skip, c.format), c.ok);
    }
    engine::image_format f;
    // The extension is compared without regard to case, and an unsupported one is reported by a
    // false result.
    EXPECT_TRUE(engine::image_format_for_path("ui/A.PNG", f));
    EXPECT_EQ(f, engine::image_format_png);
    EXPECT_TRUE(engine::image_format_for_path("x.jpeg", f));
    EXPECT_EQ(f, engine::image_format_jpg);
    EXPECT_FALSE(engine::image_format_for_path("x.bmp", f));
    EXPECT_EQ(engine::file_utils::full_path_for_filename(""), "");
}

// Counts its launches and returns a result the test can change, so both outcomes of run() can be
// tried on one object.
struct app : engine::application {
    int launches = 0;
    bool result = true;
    bool application_did_finish_launching() override {
        ++launches;
        return result;
    }
    void application_did_enter_background() override {}
    void application_will_enter_foreground() override {}
};

// The application registers itself when constructed and is forgotten when destroyed; the inner
// block ends its life so that the last line can check this. run() calls the launch hook each time
// and turns true into 0 and false into 1.
TEST(engine_application, run_calls_the_launch_hook_and_answers_for_the_device) {
    {
        app a;
        EXPECT_EQ(engine::application::shared_application(), &a);
        EXPECT_EQ(a.run(), 0);
        a.result = false;
        EXPECT_EQ(a.run(), 1);
        EXPECT_EQ(a.launches, 2);
        EXPECT_EQ(a.get_target_platform(), 3);
        EXPECT_EQ(a.get_texture_compression(), engine::texture_compression_none) << "no GL context";
        std::string opened;
        // No hook is set yet, so this call only has to return without trying to call one.
        a.open_url("https://example.invalid/");
        a.set_open_url_hook([&](const char* url) { opened = url; });
        // A null address must stop before the hook, which would otherwise assign a null pointer to
        // a string.
        a.open_url(nullptr);
        a.open_url("https://example.invalid/pay");
        EXPECT_EQ(opened, "https://example.invalid/pay");
        a.set_device_model("desk-1");
        EXPECT_STREQ(a.get_device_model(), "desk-1");
    }
    EXPECT_EQ(engine::application::shared_application(), nullptr);
}

TEST(engine_message_box, writes_title_and_message_to_the_log) {
    platform::scoped_log_capture capture;
    // The message comes first and the title second, but the log line puts the title in front. The
    // %s must come out unchanged: the text is data, not a format with missing arguments.
    engine::message_box("no shader program for %s", "Assert error");
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, platform::log_error);
    EXPECT_EQ(lines[0].text, "Assert error: no shader program for %s");
}

}  // namespace
