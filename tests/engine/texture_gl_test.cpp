// test-labels: gl
// Textures from parsed files drawn for real: DXT1/3/5, ETC1 and uncompressed PVR files of 2 x 2 blocks
// of known colours drawn by a sprite and read back in the right corners, with levels (drawn at half
// size, the next level shows) and re-made in place; PVRTC and ATITC refused with no GL name left, also
// when the flags are forced on; names of a lost context never deleted in the new one; and the
// compression flags of the extension string.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/draw_primitives.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/shader_cache.h"
#include "platform/engine/sprite.h"
#include "platform/engine/texture_data.h"
#include "tests/support/gl_context.h"
#include "tests/support/gl_scene.h"
#include "tools/texture_writer.h"

namespace {

namespace tw = texture_writer;
using tw::bytes;
using rgba = std::array<std::uint8_t, 4>;
// The 8 x 8 test textures are shown at scale 8, so one of them covers this 64 x 64 window exactly.
constexpr int W = 64;
constexpr int H = 64;

const rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255};
// Indexed as 2 * row + column, so 3 - i is the corner diagonally opposite to i.
const rgba quadrant[4] = {red, green, blue, white};  // top-left, top-right, bottom-left, bottom-right
const rgba small_level{255, 0, 255, 255};            // every level below the largest

// A block maker: the block of one colour in the file's format.
using block_fn = std::function<bytes(const rgba&)>;

// Levels of a w x h texture (w, h multiples of 8): the largest in four quadrants, the rest one colour.
std::vector<bytes> block_levels(const block_fn& block, int w, int h, int levels) {
    // The grid counts blocks of 4 x 4 pixels, not pixels: for 8 x 8 it is 2 x 2 blocks and w / 8
    // is 1, so block (1, 0) takes quadrant[1], green.
    std::vector<bytes> out;
    out.push_back(tw::block_grid(w / 4, h / 4, [&](int x, int y) {
        return block(quadrant[(y >= h / 8 ? 2 : 0) + (x >= w / 8 ? 1 : 0)]);
    }));
    for (int i = 1; i < levels; ++i) {
        // Sizes round up to whole blocks: the 4, 2 and 1 pixel levels of an 8 x 8 texture each
        // take one block, as (1 + 3) / 4 is 1. Nothing holds a side at 1 here, so callers must not
        // ask for levels below 1 x 1 (at most 4 levels for 8 x 8).
        int bw = ((w >> i) + 3) / 4, bh = ((h >> i) + 3) / 4;
        out.push_back(tw::repeat(block(small_level), std::size_t(bw * bh)));
    }
    return out;
}

// The same for an uncompressed format of `size` bytes per pixel made by `pixel`.
std::vector<bytes> pixel_levels(const std::function<bytes(const rgba&)>& pixel, int w, int h, int levels) {
    // Starts with one empty level, which the loops fill pixel by pixel in rows from the top.
    std::vector<bytes> out(1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            tw::append(out[0], pixel(quadrant[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)]));
    for (int i = 1; i < levels; ++i) {
        // A side that has shifted down to 0 counts as 1, so a texture that isn't square can go on
        // until both sides are 1.
        int lw = w >> i ? w >> i : 1, lh = h >> i ? h >> i : 1;
        bytes l;
        for (int n = 0; n < lw * lh; ++n) tw::append(l, pixel(small_level));
        out.push_back(l);
    }
    return out;
}

// The block makers take no alpha from the colour; this loses nothing, since every colour used here
// has alpha 255.
bytes dxt1(const rgba& c) {
    return tw::dxt1_block(c[0], c[1], c[2]);
}
bytes dxt3(const rgba& c) {
    return tw::dxt3_block(c[0], c[1], c[2]);
}
bytes dxt5(const rgba& c) {
    return tw::dxt5_block(c[0], c[1], c[2]);
}
bytes etc1(const rgba& c) {
    return tw::etc1_block(c[0], c[1], c[2]);
}
bytes rgba8888(const rgba& c) {
    return bytes(c.begin(), c.end());
}
bytes rgb565(const rgba& c) {
    bytes b;
    tw::put16(b, tw::rgb565(c[0], c[1], c[2]));
    return b;
}

// One file format to draw. The file is made by a function rather than stored, so that each test
// can ask for its own number of levels; packed is handed to the parser and is true for the files
// wrapped in a container.
struct drawn_case {
    const char* name;
    engine::texture_family family;
    bool packed;
    // The etc1 case ignores the count and makes one level.
    std::function<bytes(int levels)> file;  // an 8 x 8 texture with the given levels
    // Largest difference allowed in each channel, alpha included.
    int tolerance;
};

std::vector<drawn_case> drawn_cases() {
    using engine::texture_family_dds;
    using engine::texture_family_etc;
    using engine::texture_family_pvr;
    // ETC1 adds its smallest modifier (2) to each channel.
    return {
        {"dxt1", texture_family_dds, false,
         [](int l) { return tw::dds("DXT1", 8, 8, block_levels(dxt1, 8, 8, l)); }, 1},
        {"dxt3", texture_family_dds, false,
         [](int l) { return tw::dds("DXT3", 8, 8, block_levels(dxt3, 8, 8, l)); }, 1},
        {"dxt5 in minz", texture_family_dds, true,
         [](int l) { return tw::minz(tw::dds("DXT5", 8, 8, block_levels(dxt5, 8, 8, l))); }, 1},
        {"etc1", texture_family_etc, false, [](int) { return tw::pkm(8, 8, block_levels(etc1, 8, 8, 1)[0]); },
         3},
        {"pvr rgba8888", texture_family_pvr, false,
         [](int l) { return tw::pvr_legacy(tw::pvr_rgba8888, 8, 8, pixel_levels(rgba8888, 8, 8, l)); }, 1},
        {"pvr v3 rgb565 in ccz", texture_family_pvr, true,
         [](int l) {
             return tw::ccz(
                 tw::pvr_v3(tw::pvr3_channels("rgb", 5, 6, 5, 0), 8, 8, pixel_levels(rgb565, 8, 8, l)));
         },
         1},
    };
}

// Holds the GL context and the scene for each test. The context is declared before the scene, so
// it is constructed first and destroyed last. The usual path of a test is show, frame, then
// expect_pixel or expect_quadrants.
class texture_gl : public ::testing::Test {
protected:
    test_support::gl_context ctx{W, H};
    test_support::gl_scene scene;
    engine::scene* root = nullptr;

    void SetUp() override {
        // If this fails, gtest skips the test body but still runs TearDown, so scene.stop() is
        // then called without a start.
        ASSERT_TRUE(ctx.ok()) << ctx.error();
        scene.start(W, H);
        root = scene.root();
        engine::configuration::get_instance().gather_gpu_info();
    }
    void TearDown() override {
        // The forced flags live in a singleton and would otherwise carry over into the next test;
        // the refusal test below leaves them set and relies on this.
        engine::configuration::get_instance().clear_forced_support();
        scene.stop();
    }
    // What the renderer does with a new GL context.
    void rebuild() {
        engine::gl_state::invalidate();
        // A failed ASSERT returns from rebuild alone: the two steps after it are skipped, but the
        // calling test goes on.
        ASSERT_TRUE(engine::shader_cache::get_instance().reload_default_shaders());
        engine::draw_primitives::init();
        engine::configuration::get_instance().gather_gpu_info();
    }
    void frame() { scene.frame(); }

    // A sprite of the texture, top-left at window (0, 0), scaled.
    engine::sprite* show(engine::texture2d* t, float scale) {
        // Only one sprite is in the scene at a time, so the pixels read back can come from no
        // earlier texture.
        root->remove_all_children();
        auto* s = new engine::sprite();
        EXPECT_TRUE(s->init_with_texture(t));
        s->set_anchor_point({0, 1});
        s->set_win_position({0, 0});
        s->set_scale(scale);
        root->add_child(s, 0);
        // Gives up the reference from new; the parent's reference keeps the sprite alive. The
        // returned pointer is therefore borrowed, and good only until the next show or
        // remove_all_children.
        s->del_ref();
        return s;
    }

    void expect_pixel(int x, int y, rgba want, int tolerance) {
        rgba got = ctx.pixel(x, y);
        bool ok = true;
        // Differences are taken as int, so a channel below the wanted value gives a negative
        // number for abs rather than wrapping round.
        for (int i = 0; i < 4; ++i) ok = ok && std::abs(int(got[i]) - int(want[i])) <= tolerance;
        EXPECT_TRUE(ok) << "pixel (" << x << ", " << y << ") is " << int(got[0]) << "," << int(got[1]) << ","
                        << int(got[2]) << "," << int(got[3]) << " not " << int(want[0]) << "," << int(want[1])
                        << "," << int(want[2]) << "," << int(want[3]);
    }
    // The 8 x 8 texture drawn 64 x 64: each quadrant's colour in its corner.
    void expect_quadrants(int tolerance) {
        // Each texel covers 8 window pixels and the colours change at 32. Pixel 8 falls in texel 1
        // and pixel 55 in texel 6, so even when neighbouring texels are blended, only texels of
        // the same quadrant take part.
        expect_pixel(8, 8, quadrant[0], tolerance);
        expect_pixel(55, 8, quadrant[1], tolerance);
        expect_pixel(8, 55, quadrant[2], tolerance);
        expect_pixel(55, 55, quadrant[3], tolerance);
    }

    // The next name GL would hand out (names are given in rising order by this GL).
    static GLuint next_name() {
        // The probe is deleted at once, so the name is free again when returned. It marks a
        // starting point: a texture made later and left behind would have this name or a higher
        // one.
        GLuint probe = 0;
        glGenTextures(1, &probe);
        glDeleteTextures(1, &probe);
        return probe;
    }
    static bool any_texture_name_from(GLuint first) {
        // Looks at 16 names, from first to first + 15.
        for (GLuint n = first; n < first + 16; ++n) {
            if (glIsTexture(n)) return true;
        }
        return false;
    }
};

// The expected flags are those of the software GL the tests run on. The forced sets then show the
// order of choice when several formats are supported, without needing a GL that has them.
TEST_F(texture_gl, compression_flags_of_this_gl) {
    auto& c = engine::configuration::get_instance();
    EXPECT_TRUE(c.supports_s3tc());
    EXPECT_TRUE(c.supports_etc());
    EXPECT_FALSE(c.supports_pvrtc()) << "llvmpipe has no PVRTC";
    EXPECT_FALSE(c.supports_atitc());
    EXPECT_GE(c.get_max_texture_size(), 2048);
    EXPECT_EQ(c.get_read_generation(), engine::gl_state::context_generation());
    struct forced {
        engine::compression_support flags;
        int code;
    };
    // Each row drops the format that won in the row before. The set with only s3tc and etc on
    // isn't listed because this GL reports just that itself, and the check before the loop shows
    // that s3tc wins there.
    const forced cases[] = {
        {{true, true, true, true}, engine::texture_compression_pvrtc},
        {{false, true, true, true}, engine::texture_compression_atitc},
        {{false, false, false, true}, engine::texture_compression_etc},
        {{false, false, false, false}, engine::texture_compression_none},
    };
    // Exists only to have an object to call get_texture_compression on; the callbacks are never
    // needed.
    struct app : engine::application {
        bool application_did_finish_launching() override { return true; }
        void application_did_enter_background() override {}
        void application_will_enter_foreground() override {}
    } a;
    EXPECT_EQ(a.get_texture_compression(), engine::texture_compression_s3tc);
    for (const forced& f : cases) {
        c.force_support(f.flags);
        // Reading again after forcing is the point of the loop: the real flags must not replace
        // the forced ones.
        c.gather_gpu_info();
        EXPECT_EQ(a.get_texture_compression(), f.code) << "a forced set holds over a new read";
    }
    c.clear_forced_support();
    // No gather_gpu_info follows the clear, so the flags of this GL must come back without a new
    // read.
    EXPECT_EQ(a.get_texture_compression(), engine::texture_compression_s3tc);
}

// Needs no fixture, as the parser works on a plain string and no GL context.
TEST(texture_flags, whole_extension_tokens) {
    struct ext_case {
        const char* ext;
        bool pvrtc, atitc, s3tc, etc;
    };
    // A name counts only as a whole token between spaces: s3tc_srgb, pvrtc2 and the name with an X
    // in front each contain a known name but set nothing. The dxt1 extension alone isn't s3tc,
    // either ATC name sets atitc, repeated spaces are skipped, and an empty or null string sets no
    // flag.
    const ext_case cases[] = {
        {"GL_EXT_texture_compression_s3tc GL_OES_compressed_ETC1_RGB8_texture", false, false, true, true},
        {"GL_EXT_texture_compression_s3tc_srgb", false, false, false, false},
        {"GL_EXT_texture_compression_dxt1", false, false, false, false},
        {"GL_EXT_texture_compression_dxt1 GL_EXT_texture_compression_s3tc", false, false, true, false},
        {"GL_IMG_texture_compression_pvrtc2 GL_AMD_compressed_ATC_texture", false, true, false, false},
        {"  GL_IMG_texture_compression_pvrtc  GL_ATI_texture_compression_atitc ", true, true, false, false},
        {"XGL_OES_compressed_ETC1_RGB8_texture", false, false, false, false},
        {"", false, false, false, false},
        {nullptr, false, false, false, false},
    };
    for (const ext_case& c : cases) {
        SCOPED_TRACE(c.ext ? c.ext : "null");
        engine::compression_support s = engine::configuration::parse_extensions(c.ext);
        EXPECT_EQ(s.pvrtc, c.pvrtc);
        EXPECT_EQ(s.atitc, c.atitc);
        EXPECT_EQ(s.s3tc, c.s3tc);
        EXPECT_EQ(s.etc, c.etc);
    }
}

// Takes each format the whole way: file bytes, parser, GL texture, sprite, pixels. One level is
// enough here; chains are tested separately.
TEST_F(texture_gl, compressed_and_pvr_files_draw_their_blocks) {
    for (const drawn_case& c : drawn_cases()) {
        SCOPED_TRACE(c.name);
        bytes file = c.file(1);
        engine::texture_data data(c.family);
        ASSERT_TRUE(data.init_with_contents_of_data(file.data(), file.size(), c.packed));
        auto* t = new engine::texture2d();
        ASSERT_TRUE(t->init_with_texture_data(&data));
        EXPECT_NE(t->get_name(), 0u);
        EXPECT_EQ(t->get_pixel_format(), data.get_pixel_format());
        EXPECT_EQ(t->get_pixels_wide(), 8);
        show(t, 8);
        frame();
        expect_quadrants(c.tolerance);
        // Drops the test's own reference only after the last use; the sprite stays in the scene
        // until the next show or the end of the test.
        t->del_ref();
    }
}

TEST_F(texture_gl, levels_are_used_when_the_chain_is_whole) {
    for (const drawn_case& c : drawn_cases()) {
        if (c.family == engine::texture_family_etc) continue;  // PKM files hold one level
        SCOPED_TRACE(c.name);
        // From 8 x 8, four levels reach 1 x 1 (8, 4, 2, 1), while two stop at 4 x 4.
        bytes whole = c.file(4), short_chain = c.file(2);
        engine::texture_data data(c.family), cut(c.family);
        ASSERT_TRUE(data.init_with_contents_of_data(whole.data(), whole.size(), c.packed));
        ASSERT_TRUE(cut.init_with_contents_of_data(short_chain.data(), short_chain.size(), c.packed));
        auto* t = new engine::texture2d();
        ASSERT_TRUE(t->init_with_texture_data(&data));
        EXPECT_EQ(t->get_levels(), 4);
        show(t, 8);
        frame();
        expect_quadrants(c.tolerance);
        // Drawn at half size (4 x 4 pixels), the second level shows.
        show(t, 0.5f);
        frame();
        // The largest level would give white here, since pixel (2, 2) of the 4 x 4 sprite lies in
        // the bottom-right quadrant. The colour of the small levels proves that the second level
        // was sampled.
        expect_pixel(2, 2, small_level, c.tolerance);
        // A chain short of 1 x 1 is drawn from its largest level alone (not black).
        ASSERT_TRUE(t->init_with_texture_data(&cut));
        // GL samples an incomplete chain as black when the filter uses levels, so the texture must
        // count only its largest one. The same sprite, still at half size, now draws the re-made
        // texture.
        EXPECT_EQ(t->get_levels(), 1);
        frame();
        rgba got = ctx.pixel(1, 1);
        // Each quadrant colour adds up to at least 255 over red, green and blue, and black to 0,
        // so 200 tells them apart whatever the blending within a quadrant.
        EXPECT_GT(int(got[0]) + got[1] + got[2], 200) << "sampled, not black";
        t->del_ref();
    }
}

TEST_F(texture_gl, remade_in_place_from_another_file) {
    bytes dxt = tw::dds("DXT1", 8, 8, block_levels(dxt1, 8, 8, 1));
    bytes swapped = tw::pkm(8, 8, tw::block_grid(2, 2, [](int x, int y) {
                                // Puts each colour in the opposite corner: block (0, 0) gets
                                // quadrant[3], white, and block (1, 1) gets quadrant[0], red.
                                // Pixels left over from the first file can't pass for the second.
                                const rgba& c = quadrant[3 - (y * 2 + x)];
                                return tw::etc1_block(c[0], c[1], c[2]);
                            }));
    engine::dds_texture a;
    engine::etc_texture b;
    ASSERT_TRUE(a.init_with_contents_of_data(dxt.data(), dxt.size(), false));
    ASSERT_TRUE(b.init_with_contents_of_data(swapped.data(), swapped.size(), false));
    auto* t = new engine::texture2d();
    ASSERT_TRUE(t->init_with_texture_data(&a));
    GLuint first = t->get_name();
    show(t, 8);
    frame();
    expect_quadrants(1);
    ASSERT_TRUE(t->init_with_texture_data(&b));
    // Passes both when the texture keeps its name and when it takes a new one; it fails only if
    // the old name is still a texture that t no longer uses.
    EXPECT_FALSE(glIsTexture(first) && t->get_name() != first) << "the old name was deleted";
    // There is no new show: the sprite already in the scene must pick up the new contents through
    // the same texture object.
    frame();
    expect_pixel(8, 8, quadrant[3], 3);
    expect_pixel(55, 55, quadrant[0], 3);
    t->drop_gl_texture();
    EXPECT_FALSE(t->has_gl_texture());
    t->del_ref();
}

TEST_F(texture_gl, pvrtc_and_atitc_are_refused_without_a_name_left) {
    // An 8 x 8 picture at 4 bits per pixel is 32 bytes, or four blocks of 8 bytes.
    bytes pvrtc = tw::pvr_legacy(tw::pvr_pvrtc4, 8, 8, {tw::repeat(tw::pvrtc_block(255, 0, 0), 4)});
    bytes atc = tw::ktx(tw::ktx_atc_rgb, 8, 8, {tw::repeat(tw::atc_rgb_block(255, 0, 0), 4)});
    engine::pvr_texture p;
    engine::ati_texture a;
    // Both files must parse, so that the refusal below comes from making the GL texture and not
    // from reading the file.
    ASSERT_TRUE(p.init_with_contents_of_data(pvrtc.data(), pvrtc.size(), false));
    ASSERT_TRUE(a.init_with_contents_of_data(atc.data(), atc.size(), false));
    // The unforced pass has to come first, as nothing clears the forced flags before TearDown. The
    // forced pass shows that the refusal doesn't rest on the flags alone.
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "flags forced on" : "flags as read");
        if (forced) engine::configuration::get_instance().force_support({true, true, true, true});
        for (engine::texture_data* d :
             {static_cast<engine::texture_data*>(&p), static_cast<engine::texture_data*>(&a)}) {
            // Taken before the texture is made, so that any name the failed attempt leaves behind
            // is found from here on.
            GLuint next = next_name();
            auto* t = new engine::texture2d();
            EXPECT_FALSE(t->init_with_texture_data(d));
            EXPECT_FALSE(t->has_gl_texture());
            EXPECT_EQ(t->get_name(), 0u);
            EXPECT_FALSE(any_texture_name_from(next)) << "no GL name is left behind";
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "no GL error is left behind";
            t->del_ref();
        }
    }
}

// GL names are plain numbers that a new context hands out again, so deleting a lost texture's name
// there would destroy a stranger's texture. The test brings about that clash on purpose, for both
// ways of making a texture and both ways of letting it go.
TEST_F(texture_gl, a_lost_contexts_name_is_never_deleted_in_the_new_one) {
    bytes dxt = tw::dds("DXT1", 8, 8, block_levels(dxt1, 8, 8, 4));
    engine::dds_texture data;
    ASSERT_TRUE(data.init_with_contents_of_data(dxt.data(), dxt.size(), false));
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "lost texture destroyed" : "lost texture dropped");
        for (bool compressed : {true, false}) {
            SCOPED_TRACE(compressed ? "compressed" : "raw pixels");
            auto make = [&](engine::texture2d* t) {
                if (compressed) return t->init_with_texture_data(&data);
                bytes px = pixel_levels(rgba8888, 8, 8, 1)[0];
                return t->init_with_data(px.data(), engine::pixel_format_rgba8888, 8, 8);
            };
            auto* lost = new engine::texture2d();
            ASSERT_TRUE(make(lost));
            GLuint old_name = lost->get_name();
            // From here the old name means nothing to GL, though the lost object still exists;
            // rebuild then prepares the engine for the new context.
            ASSERT_TRUE(ctx.recreate());
            rebuild();
            EXPECT_FALSE(lost->has_gl_texture());
            // New textures until one is given the lost one's name (names are handed out in rising order).
            std::vector<engine::texture2d*> others;
            auto* fresh = new engine::texture2d();
            ASSERT_TRUE(make(fresh));
            // The spares are kept alive because a released name could be handed out again and the
            // count would not rise. If the lost name were 5 and the first new one 3, textures 3
            // and 4 would be kept and the third would get 5. The limit of 16 ends the search if
            // the name never comes.
            while (fresh->get_name() < old_name && others.size() < 16) {
                others.push_back(fresh);
                fresh = new engine::texture2d();
                ASSERT_TRUE(make(fresh));
            }
            // Without the shared name the checks below would prove nothing, so the test stops
            // here.
            ASSERT_EQ(fresh->get_name(), old_name) << "the new context hands out the same name";
            if (destroy) {
                lost->del_ref();
            } else {
                lost->drop_gl_texture();
                lost->del_ref();
            }
            // The name now belongs to fresh, so it is gone if either path above passed the lost
            // name to glDeleteTextures.
            EXPECT_TRUE(glIsTexture(old_name));
            EXPECT_TRUE(fresh->has_gl_texture());
            show(fresh, 8);
            frame();
            expect_quadrants(1);
            // Empties the scene before the textures are released, so no sprite of this context is
            // left when the next pass replaces it.
            root->remove_all_children();
            fresh->del_ref();
            for (engine::texture2d* t : others) t->del_ref();
        }
    }
}

}  // namespace
