// The ".sad" reader and the "CBB" hit-mask parser from memory, on files made by our writer: the table
// layouts of every mode, the forms that make a file bad (cut anywhere, counts past the end, unknown
// layouts), the forms that only drop a part (frame count 0, repeated ids, interval 0), and the masks:
// every bad section gives no mask, bits past the data drop one mask, and hit tests reach far corners.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sui/animated_resource.h"
#include "tools/sad_writer.h"

namespace {

using sad_writer::bytes;
using sui::sad_read_result;

// Builds the file description the layout tests read back number by number, so a value changed here
// must change in their expectations too. The two images differ in type (0 and 2) and in length (5
// and 7 bytes), so a reader that mixes up their ranges or types is noticed.
sad_writer::animation two_images(std::uint8_t mode, bool offset) {
    sad_writer::animation a;
    a.anchor_x = 20;
    a.anchor_y = 30;
    a.mode = mode;
    a.table_offset = offset;
    a.images = {sad_writer::picture(0, bytes(5, 0xaa)), sad_writer::picture(2, bytes(7, 0xbb))};
    a.images[0].name = "first.png";
    a.images[1].name = "second.png";
    // The image index comes first and the height last. 0xffff names no image; the reader is
    // expected to hand it on unchanged and not refuse the file.
    a.regions = {{0, 1, 2, 3, 4}, {1, 5, 6, 7, 8}, {0xffff, 0, 0, 1, 1}};
    // A sprite is region, x, y, z, alpha. The negative x and z would come back as large positive
    // numbers if they were read unsigned.
    a.states = {{3, 120, {{{0, -4, 5, -9, 200}, {1, 0, 0, 7, 255}}, {{2, 1, 1, 0, 10}}}}};
    // Pairs are written as value, then key, and the reader's map is looked up by key: {9, 1} is
    // found under 1 and gives 9.
    a.keys = {{3, {{9, 1}, {4, 2}}}};
    return a;
}

// Fills r from the bytes and, when search is given, passes on the position the reader reports,
// which is stored whatever the result is.
sad_read_result read(const bytes& file, sui::animated_resource& r, std::uint64_t* search = nullptr) {
    std::uint64_t at = 0;
    sad_read_result result = sui::read_animated_resource(file.data(), file.size(), r, at);
    if (search) *search = at;
    return result;
}

TEST(sad_reader, every_layout_places_the_tables_and_the_image_ranges) {
    struct layout_case {
        std::uint8_t mode;
        bool offset;
    };
    // Mode 1 appears with T=0 alone, because with any other T its table cannot be placed; modes 0
    // and 2 are run both ways.
    for (layout_case c : {layout_case{0, false}, {0, true}, {2, false}, {2, true}, {1, false}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.offset ? " T!=0" : " T=0"));
        sad_writer::animation a = two_images(c.mode, c.offset);
        sad_writer::layout at;
        bytes file = sad_writer::write(a, &at);
        sui::animated_resource r;
        std::uint64_t search = 0;
        ASSERT_EQ(read(file, r, &search), sad_read_result::ok);
        // After the tables the reader must stand exactly where the writer put the mask section,
        // since the search for the masks begins there.
        EXPECT_EQ(search, at.cbb);
        EXPECT_EQ(r.anchor_x, 20);
        EXPECT_EQ(r.anchor_y, 30);
        if (c.mode == 1) {
            // Mode 1 yields no image entries even though the description holds two, while the
            // regions below keep their image indices.
            EXPECT_TRUE(r.images.empty());
        } else {
            ASSERT_EQ(r.images.size(), 2u);
            EXPECT_EQ(r.images[1].type, 2);
            for (std::size_t i = 0; i < 2; ++i) {
                const auto& im = r.images[i];
                // Image ranges count from byte 58 and last is inclusive, so a 5-byte image has
                // last = first + 4 and the end iterator needs + 1. The bound is asserted first
                // because building iterators past the end would be undefined.
                ASSERT_LT(58 + std::uint64_t(im.last), file.size());
                EXPECT_EQ(bytes(file.begin() + 58 + im.first, file.begin() + 58 + im.last + 1),
                          a.images[i].data);
            }
        }
        ASSERT_EQ(r.regions.size(), 3u);
        EXPECT_EQ(r.regions[1].image_index, 1);
        EXPECT_EQ(r.regions[1].height, 8);
        const sui::animated_state_data* s = r.find_state(3);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->interval, 120);
        ASSERT_EQ(s->frame_count, 2);
        ASSERT_EQ(s->frames[0].sprites.size(), 2u);
        EXPECT_EQ(s->frames[0].sprites[0].x, -4);
        EXPECT_EQ(s->frames[0].sprites[0].z, -9);
        EXPECT_EQ(s->frames[0].sprites[0].alpha, 200);
        EXPECT_EQ(s->frames[1].sprites[0].region, 2);
        EXPECT_EQ(r.key_frames.at(3).at(1), 9);  // value first, then key
        EXPECT_EQ(r.key_frames.at(3).at(2), 4);
        // Regions are found by their position in the table, so with three of them 2 is the last
        // valid id and 3 gives null.
        EXPECT_EQ(r.find_region(2)->image_index, 0xffff);
        EXPECT_EQ(r.find_region(3), nullptr);
    }
}

TEST(sad_reader, unknown_layouts_ask_for_deletion_and_cut_files_are_bad) {
    sad_writer::animation one = two_images(1, false);
    one.raw_offset = 4;  // mode 1 cannot place its table with T != 0
    sui::animated_resource r1;
    EXPECT_EQ(read(sad_writer::write(one), r1), sad_read_result::bad_layout);
    for (bool offset : {false, true}) {
        sad_writer::animation three = two_images(0, offset);
        // The mode is switched only after the description was built as mode 0, so everything but
        // the mode byte and T is ordinary content.
        three.mode = 3;
        three.raw_offset = offset ? 12u : 0u;
        sui::animated_resource r;
        EXPECT_EQ(read(sad_writer::write(three), r), sad_read_result::bad_layout);
    }
    // Cut anywhere before the end of the key-frame table: bad; cut inside the mask section: still read.
    for (std::uint8_t mode : {std::uint8_t(0), std::uint8_t(2)}) {
        sad_writer::animation a = two_images(mode, true);
        // Gives the file bytes behind at.cbb; without them no cut could fall inside the mask
        // section.
        a.masks = sad_writer::hit_masks{};
        sad_writer::layout at;
        bytes file = sad_writer::write(a, &at);
        for (std::size_t n = 0; n < file.size(); ++n) {
            sui::animated_resource r;
            // A cut at exactly at.cbb already reads as ok: n bytes are kept, so every table is
            // whole and just the optional masks are gone.
            EXPECT_EQ(read(sad_writer::cut(file, n), r),
                      n < at.cbb ? sad_read_result::truncated : sad_read_result::ok)
                << "cut at " << n;
        }
    }
}

TEST(sad_reader, counts_past_the_end_make_the_file_bad) {
    sad_writer::layout at;
    bytes file = sad_writer::write(two_images(0, false), &at);
    struct count_case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
    };
    // Image and region counts are signed, so 0x7fff is the largest one that still asks for
    // entries; state and key counts take the full 0xffff. For the sprite case, 2 bytes of state
    // count and 5 bytes at the head of the first state lead to the one-byte sprite count.
    for (count_case c : {count_case{"regions", at.region_table, 0x7fff},
                         {"states", at.state_table, 0xffff},
                         {"keys", at.key_table, 0xffff},
                         {"images", at.image_table, 0x7fff},
                         {"sprites of a frame", at.state_table + 2 + 5, 0xff},
                         {"T far past the end", 54, 0xfffffff0u}}) {
        SCOPED_TRACE(c.what);
        // Each case starts from a good copy, so one field alone is wrong. The patch must match the
        // width of that field: four bytes for T, one for the sprite count, two for the others, or
        // neighbouring fields would change as well.
        bytes broken = file;
        if (c.offset == 54)
            sad_writer::patch32(broken, c.offset, c.value);
        else if (std::string(c.what) == "sprites of a frame")
            broken.at(c.offset) = std::uint8_t(c.value);
        else
            sad_writer::patch16(broken, c.offset, c.value);
        sui::animated_resource r;
        EXPECT_EQ(read(broken, r), sad_read_result::truncated);
    }
    // A "negative" image or region count means no entries.
    sad_writer::animation none;
    none.states = {{1, 50, {{}}}};
    // The layout is filled again here, because the offsets of the earlier file do not fit this
    // one.
    bytes empty = sad_writer::write(none, &at);
    // 0x8000 is -32768 and 0xffff is -1, the two ends of the negative range.
    sad_writer::patch16(empty, at.image_table, 0x8000);
    sad_writer::patch16(empty, at.region_table, 0xffff);
    sui::animated_resource r;
    ASSERT_EQ(read(empty, r), sad_read_result::ok);
    EXPECT_TRUE(r.images.empty());
    EXPECT_TRUE(r.regions.empty());
    // The state table comes through intact, which shows that the negative counts did not move the
    // read position.
    EXPECT_NE(r.find_state(1), nullptr);
}

TEST(sad_reader, empty_states_repeats_and_interval_zero) {
    sad_writer::animation a;
    a.states = {{1, 0, {{}, {}}}, {2, 80, {}}, {1, 300, {{}}}, {4, 65535, {{}}}};
    a.keys = {{1, {{5, 7}, {6, 7}}}, {1, {{9, 9}}}};
    sui::animated_resource r;
    ASSERT_EQ(read(sad_writer::write(a), r), sad_read_result::ok);
    ASSERT_NE(r.find_state(1), nullptr);
    EXPECT_EQ(r.find_state(1)->interval, 1);     // 0 would divide by zero later
    EXPECT_EQ(r.find_state(1)->frame_count, 2);  // the first entry of a repeated id holds
    EXPECT_EQ(r.find_state(2), nullptr);         // frame count 0: absent
    EXPECT_EQ(r.find_state(4)->interval, 65535);
    // Two rules meet in this size: {5, 7} and {6, 7} share key 7 and the first value stays, and
    // the second entry for id 1, which would add key 9, is dropped whole.
    EXPECT_EQ(r.key_frames.at(1).size(), 1u);
    EXPECT_EQ(r.key_frames.at(1).at(7), 5);
}

// ---- hit masks ----

sad_writer::hit_masks one_mask(std::uint16_t w, std::uint16_t h, bool compressed) {
    // The lookup runs from state 3, frame 0, to placement 0, which puts mask 0 at (0, 0).
    sad_writer::hit_masks m;
    m.compressed = compressed;
    m.masks = {sad_writer::solid_mask(w, h)};
    m.placements = {{0, 0, 0}};
    m.states = {{3, {{0}}}};
    return m;
}

// The prefix is taken by value because the section is appended to it before parsing.
bool parse(const sad_writer::hit_masks& h, sui::click_bitmap_data& out, bytes prefix = {}) {
    bytes s = sad_writer::cbb_section(h);
    prefix.insert(prefix.end(), s.begin(), s.end());
    return sui::parse_click_bit_bitmap(prefix.data(), prefix.size(), out);
}

// A state without an entry is passed on as a null frame list, which must count as a miss.
bool hit(const sui::click_bitmap_data& m, std::uint16_t state, int frame, short x, short y) {
    auto it = m.frames.find(state);
    return sui::click_mask_contains(m, it == m.frames.end() ? nullptr : &it->second, frame, x, y);
}

TEST(click_masks, plain_and_zlib_masks_hit_to_their_far_corner) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "zlib" : "plain");
        sui::click_bitmap_data m;
        // Bytes before the section are searched past.
        ASSERT_TRUE(parse(one_mask(200, 200, compressed), m, bytes{'C', 'B', 'x', 0, 1}));
        EXPECT_EQ(m.has_mask, 1);
        EXPECT_EQ(m.enabled, 1);
        ASSERT_EQ(m.masks.size(), 1u);
        ASSERT_NE(m.masks[0].bits, nullptr);
        // Bit 39,999 lies far past what a 16-bit index can reach.
        EXPECT_TRUE(hit(m, 3, 0, 199, 199));
        EXPECT_TRUE(hit(m, 3, 0, 1, 1));
        EXPECT_FALSE(hit(m, 3, 0, 0, 50));  // first column
        EXPECT_FALSE(hit(m, 3, 0, 50, 0));  // first row
        // One past the last column. Without a width check this would land on bit 5 * 200 + 200 =
        // 1200, the start of the next row, which is set.
        EXPECT_FALSE(hit(m, 3, 0, 200, 5));
        EXPECT_FALSE(hit(m, 3, 1, 5, 5));  // no such frame
        EXPECT_FALSE(hit(m, 4, 0, 5, 5));  // no such state
    }
}

TEST(click_masks, scale_and_placements_pick_single_bits) {
    sad_writer::hit_masks h;
    // Touch coordinates are divided by 2 before the placement offset is taken off.
    h.scale = 2;
    sad_writer::mask m = sad_writer::solid_mask(4, 4, false);
    m.bits[1 * 4 + 2] = true;  // (2, 1)
    h.masks = {m};
    // A placement is mask index, x, y. The third one names mask 5, which does not exist.
    h.placements = {{0, 3, 0}, {0, -7, 0}, {5, 0, 0}};
    // The frame lists the bad placement first and a missing one, 9, last, so the hit test has to
    // step over them and still try 0 and 1.
    h.states = {{0, {{2, 0, 1, 9}}}};
    sui::click_bitmap_data c;
    ASSERT_TRUE(parse(h, c));
    // x 11 -> gx 5: 5 - 3 = 2 hits through the first placement.
    EXPECT_TRUE(hit(c, 0, 0, 11, 3));
    // 13 / 2 = 6 and 6 - 3 = 3, a column whose bit is clear; through the second placement 6 + 7 =
    // 13 lies outside the mask.
    EXPECT_FALSE(hit(c, 0, 0, 13, 3));
    // x -11 -> gx -5 (toward zero): -5 - -7 = 2 through the second placement.
    EXPECT_TRUE(hit(c, 0, 0, -11, 3));
    // -13 / 2 = -6 and -6 + 7 = 1, again a clear bit. Rounding down instead would turn the hit at
    // -11 above into this same miss.
    EXPECT_FALSE(hit(c, 0, 0, -13, 3));
}

TEST(click_masks, bad_sections_give_no_mask) {
    struct bad_case {
        const char* what;
        // Alters the description before it is written, while patch alters the finished bytes, for
        // damage the writer cannot be asked to produce.
        std::function<void(sad_writer::hit_masks&)> change;
        std::function<void(bytes&)> patch;
    };
    auto none = [](bytes&) {};
    // The 200 x 200 mask takes 40,000 bits, or 5,000 bytes, so a U of 5001 is too large by a
    // single byte.
    std::vector<bad_case> cases = {
        {"first flag 0", [](auto& h) { h.flag1 = 0; }, none},
        {"second flag 0", [](auto& h) { h.flag2 = 0; }, none},
        {"scale 0", [](auto& h) { h.scale = 0; }, none},
        {"length below 7", [](auto& h) { h.length = 6; }, none},
        {"length past the end", [](auto& h) { h.length = 100000; }, none},
        {"length cuts the bit data", [](auto& h) { h.length = 40; }, none},
        {"U larger than the data", [](auto& h) { h.compressed = true, h.uncompressed = 5001; }, none},
        {"U smaller than the data", [](auto& h) { h.compressed = true, h.uncompressed = 10; }, none},
        {"U huge", [](auto& h) { h.compressed = true, h.uncompressed = 0xffffffffu; }, none},
        {"zlib data damaged", [](auto& h) { h.compressed = true; },
         [](bytes& b) { b[b.size() - 6] ^= 0x5a; }},
        {"placement count past L", [](auto&) {},
         [](bytes& b) { sad_writer::patch16(b, 13 + 2 + 1 + 1 + 2, 0x4000); }},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.what);
        sad_writer::hit_masks h = one_mask(200, 200, false);
        c.change(h);
        bytes s = sad_writer::cbb_section(h);
        c.patch(s);
        sui::click_bitmap_data m;
        EXPECT_FALSE(sui::parse_click_bit_bitmap(s.data(), s.size(), m));
        // A failed parse must leave nothing half filled, even when the failure comes late, as with
        // damaged zlib data.
        EXPECT_EQ(m.has_mask, 0);
        EXPECT_TRUE(m.masks.empty());
    }
    sui::click_bitmap_data m;
    // The mark is found at byte 1, but only four bytes follow it.
    bytes short_tail{'x', 'C', 'B', 'B', 9, 0, 0};
    EXPECT_FALSE(sui::parse_click_bit_bitmap(short_tail.data(), short_tail.size(), m));
    EXPECT_FALSE(sui::parse_click_bit_bitmap(nullptr, 0, m));
}

TEST(click_masks, out_of_range_parts_count_as_absent) {
    sad_writer::hit_masks h;
    h.masks = {sad_writer::solid_mask(8, 8), sad_writer::solid_mask(8, 8)};
    h.masks[1].offset = 12;  // its 8 bytes would end 4 bytes past the 16 there are
    h.placements = {{0, 0, 0}, {1, 0, 0}, {7, 0, 0}};
    // Frame 0 uses just parts that cannot be resolved; frame 1 uses the good placement 0.
    h.states = {{0, {{1, 2, 300}, {0}}}};
    sui::click_bitmap_data m;
    ASSERT_TRUE(parse(h, m));
    // The dropped mask keeps its slot with null bits, so the indices held by the placements still
    // fit.
    EXPECT_EQ(m.masks[1].bits, nullptr);
    // Frame 0 names only the dropped mask, a missing mask and a missing placement.
    EXPECT_FALSE(hit(m, 0, 0, 3, 3));
    EXPECT_TRUE(hit(m, 0, 1, 3, 3));
}

}  // namespace
