// texture_seeds DIR: writes the seed corpora of the texture-parser fuzz targets into DIR/<target>/
// with our own texture writers. A parser seed is one selector byte (odd: the packed form) and the file;
// a TGA seed is the file.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tools/texture_writer.h"

namespace {

namespace tw = texture_writer;
using tw::bytes;

bool save(const std::string& path, const bytes& b) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // Closing comes first so that the file is closed after a short write too, and a failure to
    // flush counts as a failed save.
    return std::fclose(f) == 0 && ok;
}

// The seeds of one target, in a directory of their own. Failures are gathered in ok_, which never
// returns to true, so main can write all seeds and ask once at the end.
class corpus {
public:
    // mkdir makes a single level, so root must exist before a corpus is built. Its result is
    // ignored since the directory may be left from an earlier run; a missing one makes save fail.
    corpus(const std::string& root, const char* name) : dir_(root + "/" + name) { mkdir(dir_.c_str(), 0755); }
    void seed(const char* name, std::uint8_t selector, const bytes& file) {
        bytes b{selector};
        tw::append(b, file);
        // save stands left of && so that it runs even when an earlier seed has failed.
        ok_ = save(dir_ + "/" + name, b) && ok_;
    }
    void file(const char* name, const bytes& file) { ok_ = save(dir_ + "/" + name, file) && ok_; }
    bool ok() const { return ok_; }

private:
    std::string dir_;
    bool ok_ = true;
};

// Levels of blocks or pixels: level i of a w x h texture has `unit` bytes per block (4 x 4 pixels) or
// per pixel (blocks false).
std::vector<bytes> levels(int w, int h, int count, std::size_t unit, bool blocks) {
    std::vector<bytes> out;
    for (int i = 0; i < count; ++i) {
        // Each level halves both sides, never below 1: 8 x 4 with four levels gives 8 x 4, 4 x 2,
        // 2 x 1 and 1 x 1.
        int lw = w >> i ? w >> i : 1, lh = h >> i ? h >> i : 1;
        // Blocks are rounded up, so a 6 x 5 picture takes 2 x 2 blocks, and a 1 x 1 level still
        // takes a whole one.
        std::size_t n = blocks ? std::size_t((lw + 3) / 4) * std::size_t((lh + 3) / 4) : std::size_t(lw * lh);
        bytes l(n * unit);
        // A repeatable pattern, modulo 256, that starts at the level's number, so levels of equal
        // size still differ: level 0 begins 0, 31, 62 and level 1 begins 1, 32, 63.
        for (std::size_t k = 0; k < l.size(); ++k) l[k] = std::uint8_t(k * 31 + i);
        out.push_back(l);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: texture_seeds DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    // Has to come before the first corpus, whose constructor creates only the directory below
    // root.
    mkdir(root.c_str(), 0755);
    bool ok = true;

    corpus pvr(root, "pvr_texture_fuzz");
    // Two bytes per pixel give levels of 64, 16, 4 and 2 bytes. The file is kept in a variable
    // because the "ccz" seed packs the same one.
    bytes legacy = tw::pvr_legacy(tw::pvr_rgb565, 8, 4, levels(8, 4, 4, 2, false));
    pvr.seed("legacy_rgb565", 0, legacy);
    pvr.seed("legacy_bgra", 0, tw::pvr_legacy(tw::pvr_bgra8888, 4, 4, levels(4, 4, 3, 4, false)));
    pvr.seed("legacy_pvrtc4", 0,
             tw::pvr_legacy(tw::pvr_pvrtc4, 8, 8, {tw::repeat(tw::pvrtc_block(1, 2, 3), 4)}));
    pvr.seed("v3_rgba4444", 0,
             tw::pvr_v3(tw::pvr3_channels("rgba", 4, 4, 4, 4), 4, 2, levels(4, 2, 3, 2, false), 8));
    pvr.seed("v3_la88", 0, tw::pvr_v3(tw::pvr3_channels("la", 8, 8, 0, 0), 2, 2, levels(2, 2, 2, 2, false)));
    pvr.seed("ccz", 1, tw::ccz(legacy));
    ok = pvr.ok() && ok;

    corpus ati(root, "ati_texture_fuzz");
    bytes ktx = tw::ktx(tw::ktx_atc_rgb, 8, 8, levels(8, 8, 4, 8, true), bytes(8, 1));
    ati.seed("atc_rgb", 0, ktx);
    ati.seed("atc_explicit", 0, tw::ktx(tw::ktx_atc_explicit, 4, 8, levels(4, 8, 1, 16, true)));
    ati.seed("atc_interpolated_minz", 1,
             tw::minz(tw::ktx(tw::ktx_atc_interpolated, 8, 4, levels(8, 4, 4, 16, true))));
    ok = ati.ok() && ok;

    corpus dds(root, "dds_texture_fuzz");
    dds.seed("dxt1", 0, tw::dds("DXT1", 8, 8, levels(8, 8, 4, 8, true)));
    dds.seed("dxt3", 0, tw::dds("DXT3", 4, 4, levels(4, 4, 1, 16, true)));
    dds.seed("dxt5_minz", 1, tw::minz(tw::dds("DXT5", 16, 8, levels(16, 8, 5, 16, true))));
    ok = dds.ok() && ok;

    corpus etc(root, "etc_texture_fuzz");
    // Only level 0 is passed on: 2 x 2 blocks of 8 bytes, 32 bytes for the 6 x 5 picture.
    etc.seed("pkm", 0, tw::pkm(6, 5, levels(6, 5, 1, 8, true)[0]));
    etc.seed("pkm_minz", 1, tw::minz(tw::pkm(8, 8, levels(8, 8, 1, 8, true)[0])));
    ok = etc.ok() && ok;

    corpus tga(root, "tga_fuzz");
    bytes rgb(3 * 4 * 3);
    // The integer division gives six bytes, two pixels, the same value, from 0 up to 200 in steps
    // of 40. The run-length seed thus has equal neighbours to work with.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i / 6 * 40);
    tga.file("rgb24_bottom", tw::tga(2, 24, 4, 3, rgb, false, false, "seed"));
    tga.file("rgb24_rle_top", tw::tga(10, 24, 4, 3, rgb, true));
    // Two bytes for each of the 4 x 3 pixels, which suits both 16-bit seeds below, the gray one
    // and "argb1555".
    bytes gray(4 * 3 * 2, 9);
    tga.file("gray16_rle", tw::tga(11, 16, 4, 3, gray, false, true));
    tga.file("gray8", tw::tga(3, 8, 4, 3, bytes(12, 77), true));
    tga.file("argb1555", tw::tga(2, 16, 4, 3, gray, false));
    ok = tga.ok() && ok;

    if (!ok) std::fprintf(stderr, "texture_seeds: a seed could not be written\n");
    return ok ? 0 : 1;
}
