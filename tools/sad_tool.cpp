// sad_tool: frame-animation files (".sad").
//
//   sad_tool build OUT DESCRIPTION   writes OUT from a text description and the pictures it names
//   sad_tool seeds DIR               writes the seed corpora of the animation fuzz targets into
//                                    DIR/sad_table_fuzz/ and DIR/sad_mask_fuzz/
//
// The description has one item per line ("#" starts a comment); numbers are decimal:
//   anchor X Y                  the animation's origin
//   mode M [offset]             image mode 0, 1 or 2; "offset" puts the image table behind the pictures
//   image KIND FILE             a picture (bitmap kind, file relative to the description); mode 1: a name
//   region IMAGE X Y W H        a rectangle of a picture
//   state ID INTERVAL           a state; its frames follow
//   frame                       a new frame of the last state
//   sprite REGION X Y [Z [A]]   a sprite of the last frame
//   key STATE VALUE KEY         a key-frame pair
//   masks SCALE [zlib]          a hit-mask section
//   mask W H solid|empty        a mask
//   bits MASK X Y               sets one bit of a mask
//   place MASK X Y              a placement of a mask
//   mstate ID                   a state of the masks; its frames follow
//   mframe [PLACEMENT...]       a frame of the last mask state
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/sad_pictures.h"
#include "tools/sad_writer.h"

namespace {

using sad_writer::bytes;

bool save(const std::filesystem::path& path, const bytes& b) {
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(out);
}

bool fail(int line, const std::string& text) {
    std::fprintf(stderr, "sad_tool: line %d: %s\n", line, text.c_str());
    return false;
}

bool describe(const std::filesystem::path& desc, sad_writer::animation& a) {
    std::ifstream in(desc);
    if (!in) return fail(0, "cannot read " + desc.string());
    std::string text;
    int n = 0;
    while (std::getline(in, text)) {
        ++n;
        if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream line(text);
        std::string word;
        if (!(line >> word)) continue;
        long v[6] = {};
        auto numbers = [&](int count) {
            for (int i = 0; i < count; ++i)
                if (!(line >> v[i])) return false;
            return true;
        };
        if (word == "anchor" && numbers(2)) {
            a.anchor_x = std::uint16_t(v[0]);
            a.anchor_y = std::uint16_t(v[1]);
        } else if (word == "mode" && numbers(1)) {
            a.mode = std::uint8_t(v[0]);
            std::string more;
            a.table_offset = (line >> more) && more == "offset";
        } else if (word == "image" && numbers(1)) {
            std::string file;
            if (!(line >> file)) return fail(n, "image without a file");
            sad_writer::image im;
            im.kind = std::uint8_t(v[0]);
            if (a.mode == 1) {
                im.name = file;
            } else {
                std::ifstream pic(desc.parent_path() / file, std::ios::binary);
                if (!pic) return fail(n, "cannot read " + file);
                im.data.assign(std::istreambuf_iterator<char>(pic), std::istreambuf_iterator<char>());
            }
            a.images.push_back(std::move(im));
        } else if (word == "region" && numbers(5)) {
            a.regions.push_back({std::uint16_t(v[0]), std::uint16_t(v[1]), std::uint16_t(v[2]),
                                 std::uint16_t(v[3]), std::uint16_t(v[4])});
        } else if (word == "state" && numbers(2)) {
            sad_writer::state s;
            s.id = std::uint16_t(v[0]);
            s.interval = std::uint16_t(v[1]);
            a.states.push_back(s);
        } else if (word == "frame") {
            if (a.states.empty()) return fail(n, "frame outside a state");
            a.states.back().frames.emplace_back();
        } else if (word == "sprite" && numbers(3)) {
            if (a.states.empty() || a.states.back().frames.empty()) return fail(n, "sprite outside a frame");
            long z = 0, alpha = 255;
            line >> z >> alpha;
            a.states.back().frames.back().push_back({std::uint16_t(v[0]), std::int16_t(v[1]),
                                                     std::int16_t(v[2]), std::int32_t(z),
                                                     std::uint8_t(alpha)});
        } else if (word == "key" && numbers(3)) {
            a.keys.push_back({std::uint16_t(v[0]), {{std::uint8_t(v[1]), std::uint8_t(v[2])}}});
        } else if (word == "masks" && numbers(1)) {
            a.masks = sad_writer::hit_masks{};
            a.masks->scale = std::uint8_t(v[0]);
            std::string more;
            a.masks->compressed = (line >> more) && more == "zlib";
        } else if (!a.masks && (word == "mask" || word == "bits" || word == "place" || word == "mstate" ||
                                word == "mframe")) {
            return fail(n, word + " before masks");
        } else if (word == "mask" && numbers(2)) {
            std::string fill;
            line >> fill;
            a.masks->masks.push_back(
                sad_writer::solid_mask(std::uint16_t(v[0]), std::uint16_t(v[1]), fill == "solid"));
        } else if (word == "bits" && numbers(3)) {
            if (std::size_t(v[0]) >= a.masks->masks.size()) return fail(n, "no such mask");
            sad_writer::mask& m = a.masks->masks[std::size_t(v[0])];
            std::size_t k = std::size_t(v[2]) * m.width + std::size_t(v[1]);
            if (v[1] < 0 || v[2] < 0 || v[1] >= m.width || k >= m.bits.size())
                return fail(n, "bit outside the mask");
            m.bits[k] = true;
        } else if (word == "place" && numbers(3)) {
            a.masks->placements.push_back({std::uint16_t(v[0]), std::int16_t(v[1]), std::int16_t(v[2])});
        } else if (word == "mstate" && numbers(1)) {
            a.masks->states.push_back({std::uint16_t(v[0]), {}});
        } else if (word == "mframe") {
            if (a.masks->states.empty()) return fail(n, "mframe outside an mstate");
            std::vector<std::uint16_t> indexes;
            long i = 0;
            while (line >> i) indexes.push_back(std::uint16_t(i));
            a.masks->states.back().frames.push_back(indexes);
        } else {
            return fail(n, "cannot read \"" + text + "\"");
        }
    }
    return true;
}

sad_writer::animation figure(std::uint8_t mode, bool offset) {
    sad_writer::animation a;
    a.anchor_x = 8;
    a.anchor_y = 12;
    a.mode = mode;
    a.table_offset = offset;
    a.images = {sad_writer::picture(0, sad_writer::solid_png(200, 10, 10, 8, 8)),
                sad_writer::picture(0, sad_writer::solid_png(10, 200, 10, 4, 4))};
    a.images[0].name = "a.png";
    a.images[1].name = "b.png";
    a.regions = {{0, 0, 0, 8, 8}, {1, 0, 0, 4, 4}, {0xffff, 0, 0, 2, 2}, {9, 0, 0, 2, 2}};
    a.states = {{0, 100, {{{0, 0, 0, 1, 255}, {1, 2, 2, 0, 128}}, {{2, 0, 0, 0, 255}, {40, 1, 1, 0, 255}}}},
                {4, 0, {{{3, -5, -5, -1, 255}}}}};
    a.keys = {{0, {{3, 1}, {1, 2}}}, {4, {}}};
    return a;
}

sad_writer::hit_masks mask_section(bool compressed, std::uint8_t scale) {
    sad_writer::hit_masks h;
    h.compressed = compressed;
    h.scale = scale;
    h.masks = {sad_writer::solid_mask(200, 200), sad_writer::solid_mask(3, 5, false)};
    h.masks[1].bits[7] = true;
    h.placements = {{0, 0, 0}, {1, -2, 4}, {7, 0, 0}};
    h.states = {{0, {{0, 1}, {2, 1, 90}}}, {4, {{}}}, {0, {{1}}}};
    return h;
}

bool seeds(const std::filesystem::path& dir) {
    bool ok = true;
    const std::filesystem::path tables = dir / "sad_table_fuzz";
    int i = 0;
    for (std::uint8_t mode : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(2)}) {
        for (bool offset : {false, true}) {
            sad_writer::animation a = figure(mode, offset);
            if (offset) a.masks = mask_section(mode == 2, 1);
            sad_writer::layout at;
            bytes file = sad_writer::write(a, &at);
            ok &= save(tables / ("layout_" + std::to_string(i++)), file);
            // Broken forms: cut inside the state table, a count past the end.
            ok &= save(tables / ("cut_" + std::to_string(i)), sad_writer::cut(file, at.state_table + 9));
            bytes count = file;
            sad_writer::patch16(count, at.region_table, 0x7fff);
            ok &= save(tables / ("count_" + std::to_string(i)), count);
        }
    }
    sad_writer::animation bad = figure(3, false);
    bad.raw_offset = 20;
    ok &= save(tables / "mode_3", sad_writer::write(bad));

    const std::filesystem::path masks = dir / "sad_mask_fuzz";
    ok &= save(masks / "plain", sad_writer::cbb_section(mask_section(false, 1)));
    ok &= save(masks / "zlib_scale_2", sad_writer::cbb_section(mask_section(true, 2)));
    sad_writer::hit_masks wrong_u = mask_section(true, 1);
    wrong_u.uncompressed = 100;
    ok &= save(masks / "wrong_u", sad_writer::cbb_section(wrong_u));
    sad_writer::hit_masks past = mask_section(false, 3);
    past.masks[1].offset = 5000;
    ok &= save(masks / "bits_past", sad_writer::cbb_section(past));
    sad_writer::hit_masks scale0 = mask_section(false, 0);
    ok &= save(masks / "scale_0", sad_writer::cbb_section(scale0));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "build" && argc == 4) {
        sad_writer::animation a;
        if (!describe(argv[3], a)) return 1;
        if (!save(argv[2], sad_writer::write(a))) {
            std::fprintf(stderr, "sad_tool: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (what == "seeds" && argc == 3) return seeds(argv[2]) ? 0 : 1;
    std::fprintf(stderr, "usage: sad_tool build OUT DESCRIPTION | sad_tool seeds DIR\n");
    return 2;
}
