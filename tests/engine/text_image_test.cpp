// Text to image over FreeType and fontconfig: one height per font and size, ink that is premultiplied
// white, CJK from the fallback font of a family this machine lacks, blank spaces with their advance,
// characters no font covers and damaged UTF-8 adding nothing, and fonts read by logical file name from
// a writable copy, a packaged asset and a database entry.
#include "platform/engine/text_image.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "tests/support/file_root.h"

namespace {

const char* const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const wqy = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

struct picture {
    int width = 0, height = 0;
    long coverage = 0;  // sum of alpha
    bool premultiplied_white = true;
    bool ok = false;
};

picture draw(const char* text, const char* font, int size, bool font_file = false) {
    engine::image img;
    picture p;
    p.ok = engine::render_text_to_image(text, font, size, font_file, img);
    p.width = img.get_width();
    p.height = img.get_height();
    if (p.width > 0) {
        EXPECT_TRUE(img.has_alpha());
        const unsigned char* d = img.get_data();
        for (int i = 0; i < p.width * p.height; ++i, d += 4) {
            p.coverage += d[3];
            if (d[0] != d[3] || d[1] != d[3] || d[2] != d[3]) p.premultiplied_white = false;
        }
    } else {
        EXPECT_EQ(img.get_data(), nullptr);
    }
    return p;
}

// What bare FreeType gives for one character of a font file: the coverage sum and the advance.
struct bare {
    long coverage = 0;
    long advance = 0;
};
bare bare_glyph(const char* file, int index, unsigned long cp, int size) {
    FT_Library lib;
    FT_Face face;
    bare b;
    if (FT_Init_FreeType(&lib) != 0) return b;
    if (FT_New_Face(lib, file, index, &face) == 0) {
        FT_Set_Pixel_Sizes(face, FT_UInt(size), FT_UInt(size));
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER) == 0) {
            const FT_Bitmap& bm = face->glyph->bitmap;
            for (unsigned r = 0; r < bm.rows; ++r)
                for (unsigned c = 0; c < bm.width; ++c) b.coverage += bm.buffer[long(r) * bm.pitch + c];
            b.advance = (face->glyph->advance.x + 63) >> 6;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return b;
}

TEST(text_image, one_height_ink_and_premultiplied_white) {
    picture a = draw("A", "Thonburi-Bold", 20);
    picture g = draw("g", "Thonburi-Bold", 20);
    picture zh = draw("\xE4\xB8\xAD", "Thonburi-Bold", 20);
    for (const picture* p : {&a, &g, &zh}) {
        ASSERT_TRUE(p->ok);
        EXPECT_GT(p->width, 0);
        EXPECT_GT(p->coverage, 0) << "ink";
        EXPECT_TRUE(p->premultiplied_white);
    }
    EXPECT_EQ(a.height, g.height);
    EXPECT_EQ(a.height, zh.height);
    EXPECT_GE(a.height, 20);
    EXPECT_EQ(draw("Ag", "Thonburi-Bold", 20).height, a.height);
    EXPECT_GT(draw("A", "Thonburi-Bold", 40).height, a.height);
    // The descender of "g" lies below the baseline and is inside the picture: its ink is whole.
    EXPECT_EQ(g.coverage, bare_glyph(dejavu, 0, 'g', 20).coverage);
}

TEST(text_image, cjk_comes_from_the_fallback_font) {
    picture zh = draw("\xE4\xB8\xAD", "Thonburi-Bold", 20);
    bare from_wqy = bare_glyph(wqy, 0, 0x4E2D, 20);
    ASSERT_GT(from_wqy.coverage, 0);
    EXPECT_EQ(zh.coverage, from_wqy.coverage);
    EXPECT_EQ(zh.width, from_wqy.advance);
    EXPECT_EQ(draw("A", "Thonburi-Bold", 20).coverage, bare_glyph(dejavu, 0, 'A', 20).coverage);
}

TEST(text_image, widths_of_spaces_uncovered_and_damaged_text) {
    picture space = draw(" ", "Thonburi-Bold", 20);
    ASSERT_TRUE(space.ok);
    EXPECT_EQ(space.width, bare_glyph(dejavu, 0, ' ', 20).advance);
    EXPECT_GT(space.width, 0);
    EXPECT_EQ(space.coverage, 0) << "blank";
    const char* nothing[] = {
        "\xF4\x8F\xBF\xBD",  // U+10FFFD: no font covers it
        "",
        "\xC3",  // cut short
        "\xFF",
        "\xE4\xB8",          // cut short
        "\xC0\xAF",          // overlong
        "\xED\xA0\x80",      // surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "\x80\x80",
    };
    for (const char* t : nothing) {
        SCOPED_TRACE(testing::PrintToString(std::string(t)));
        picture p = draw(t, "Thonburi-Bold", 20);
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.width, 0);
    }
    // A damaged byte adds nothing to the characters around it.
    EXPECT_EQ(draw("A\xFF"
                   "A",
                   "Thonburi-Bold", 20)
                  .width,
              draw("AA", "Thonburi-Bold", 20).width);
    EXPECT_FALSE(draw("A", "Thonburi-Bold", 0).ok);
    EXPECT_FALSE(draw(nullptr, "Thonburi-Bold", 20).ok);
    EXPECT_FALSE(draw("A", nullptr, 20).ok);
}

class text_image_files : public test_support::file_root {};

TEST_F(text_image_files, font_files_by_logical_name) {
    std::vector<char> font = test_support::read_file(dejavu);
    ASSERT_FALSE(font.empty());
    put_copy("fonts/copy.ttf", font);
    put_asset("fonts/asset.ttf", font);
    register_db("fonts.bigp", {{"fonts/packed.ttf", font}});
    const long want = bare_glyph(dejavu, 0, 'A', 24).coverage;
    for (const char* name : {"fonts/copy.ttf", "fonts/asset.ttf", "fonts/packed.ttf"}) {
        SCOPED_TRACE(name);
        picture p = draw("A", name, 24, true);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.coverage, want);
        EXPECT_TRUE(p.premultiplied_white);
        // A character the file lacks comes from the default family's list.
        EXPECT_GT(draw("\xE4\xB8\xAD", name, 24, true).coverage, 0);
    }
    EXPECT_FALSE(draw("A", "fonts/missing.ttf", 24, true).ok);
    put_copy("fonts/broken.ttf", std::vector<char>(100, 'x'));
    EXPECT_FALSE(draw("A", "fonts/broken.ttf", 24, true).ok);
}

}  // namespace
