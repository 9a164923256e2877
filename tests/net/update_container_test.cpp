// test-labels: net
// The downloaded-file container: every check refuses a damaged container without touching the old copy,
// and a good one replaces it whole (stored, zlib and LZMA payloads).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "core/data.h"
#include "net/supdate/update.h"
#include "net/supdate/update_file.h"
#include "tests/support/file_root.h"
#include "tools/update_server.h"

namespace {

// The tests build containers for this name, damage or cut them, and pass them either whole to
// store or in pieces to an update record. The result is then judged by the copy on disk, which
// holds "old" beforehand in most cases. The name is 12 bytes long, so its payload starts at 36 +
// 12 = 48.
const char* const name = "ui/login.sui";

// Overwrites four bytes in place, lowest byte first: 0xFFFFFFF0 becomes F0 FF FF FF. The string
// must already reach at + 4.
void put_u32(std::string& c, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) c[at + i] = char(v >> (8 * i));
}

// The same length gives the same text each time, so a test can call it again for the expected
// value. The running offset makes each repeat of the phrase differ, while it still compresses
// well.
std::string text(std::size_t n) {
    std::string s;
    while (s.size() < n) s += "the quick brown fox jumps over the lazy dog " + std::to_string(s.size());
    s.resize(n);
    return s;
}

class update_container : public test_support::file_root {
protected:
    // Runs the check and store of the container against the name's key.
    bool store(const std::string& container, const char* logical = name) {
        clib::smem_stream s(container.data(), container.size());
        return supdate::file_analysis(&s, copy_path(logical).c_str(),
                                      update_tool::update_server::key_of(logical).c_str());
    }
    // Returns the bytes on disk; the tests compare them with "old" to see whether the copy was
    // replaced.
    std::string copy(const char* logical = name) {
        auto v = test_support::read_file(copy_path(logical));
        return std::string(v.begin(), v.end());
    }
};

TEST_F(update_container, good_containers_replace_the_copy) {
    const std::string data = text(5000);
    for (int type : {0, int(clib::scompress_type_zlib), int(clib::scompress_type_lzma)}) {
        // The old copy is put back for each type, so the data of the previous round cannot pass
        // for a successful store.
        put_copy(name, {'o', 'l', 'd'});
        ASSERT_TRUE(store(supdate::make_container(name, data, type))) << type;
        EXPECT_EQ(copy(), data) << type;
    }
    put_copy(name, {'o', 'l', 'd'});
    ASSERT_TRUE(store(supdate::make_container(name, "0123456789", 0)));
    EXPECT_EQ(copy(), "0123456789");
}

TEST_F(update_container, damaged_containers_are_refused_and_the_old_copy_stays) {
    const std::string data = text(3000);
    const std::string stored = supdate::make_container(name, data, 0);
    const std::string zlib = supdate::make_container(name, data, clib::scompress_type_zlib);
    const std::string lzma = supdate::make_container(name, data, clib::scompress_type_lzma);
    const std::size_t n = std::string(name).size();
    struct damage {
        const char* what;
        std::string container;
    };
    // Takes the container by value, so each case damages its own copy and the good ones stay
    // usable for the next.
    auto with = [](std::string c, const std::function<void(std::string&)>& f) {
        f(c);
        return c;
    };
    // Offsets patched here: marker 0, payload size 2, unpacked size 6, compression 14, flag 15,
    // name length 16. For "one past", the 3048 byte container gets a name length of 3013; with 20
    // bytes before the name and 16 for the digest that needs 3049. The crc case changes the last
    // payload byte and leaves the stored sum alone.
    const damage cases[] = {
        {"empty", ""},
        {"five bytes", stored.substr(0, 5)},
        {"exactly 36 bytes", supdate::write_container(name, "", 0, 0).substr(0, 36)},
        {"marker 1", with(stored, [](std::string& c) { c[0] = 1; })},
        {"name length beyond the data", with(stored, [](std::string& c) { put_u32(c, 16, 0xFFFFFFFFu); })},
        {"name length one past",
         with(stored, [&](std::string& c) { put_u32(c, 16, std::uint32_t(c.size() - 35)); })},
        {"digest of another name", supdate::make_container("ui/other.sui", data, 0)},
        {"payload longer than its field", stored + "x"},
        {"payload field too large",
         with(stored, [&](std::string& c) { put_u32(c, 2, std::uint32_t(data.size() + 1)); })},
        {"bad crc", with(stored, [](std::string& c) { c.back() = char(c.back() ^ 1); })},
        {"stored with flag 1", with(stored, [](std::string& c) { c[15] = 1; })},
        {"unknown compression", with(stored, [](std::string& c) { c[14] = 3; })},
        {"zlib unpacked size too small",
         with(zlib, [&](std::string& c) { put_u32(c, 6, std::uint32_t(data.size() - 1)); })},
        {"zlib unpacked size too large",
         with(zlib, [&](std::string& c) { put_u32(c, 6, std::uint32_t(data.size() + 1)); })},
        {"zlib unpacked size zero", with(zlib, [&](std::string& c) { put_u32(c, 6, 0); })},
        {"zlib unpacked size beyond the cap",
         with(zlib, [&](std::string& c) { put_u32(c, 6, 0xFFFFFFF0u); })},
        {"lzma unpacked size disagrees with the stream",
         with(lzma, [&](std::string& c) { put_u32(c, 6, std::uint32_t(data.size() - 1)); })},
    };
    for (const damage& d : cases) {
        put_copy(name, {'o', 'l', 'd'});
        EXPECT_FALSE(store(d.container)) << d.what;
        // Checked as well as the result, since a refusal that came after the old file was opened
        // for writing would still return false.
        EXPECT_EQ(copy(), "old") << d.what;
    }
    // The flag is not looked at for a compressed payload.
    EXPECT_TRUE(store(with(zlib, [](std::string& c) { c[15] = 1; })));
    EXPECT_EQ(copy(), data);
    // Ties the offsets used above to the real layout: 12 + 36 + 3000 = 3048 bytes.
    EXPECT_EQ(n + 36 + data.size(), stored.size());
    EXPECT_FALSE(supdate::file_analysis(static_cast<clib::smem_stream*>(nullptr), "x", "y"));
}

// A record checks what it received against what the server announced before it looks at the container.
TEST_F(update_container, record_refuses_a_count_that_differs_from_the_announced_size) {
    const std::string c = supdate::make_container(name, text(200), 0);
    auto r = clib::ref_ptr<supdate::update>::adopt(new supdate::update());
    r->set_path(name);
    EXPECT_FALSE(r->oncomplete());  // nothing received
    // Announces one byte more than will come. The container itself is good, so only the comparison
    // of the two counts can refuse it.
    r->onstart(unsigned(c.size()) + 1, "");
    r->ondata(unsigned(c.size()), reinterpret_cast<const unsigned char*>(c.data()), "");
    EXPECT_FALSE(r->oncomplete());
    // No copy was put there before, so a refused file must not create one.
    EXPECT_FALSE(test_support::read_file(copy_path(name)).size());

    // A record is reused only after its data is discarded; onstart alone keeps the bytes already
    // received.
    r->discard_data();
    r->onstart(unsigned(c.size()), "");
    r->ondata(unsigned(c.size()), reinterpret_cast<const unsigned char*>(c.data()), "");
    EXPECT_TRUE(r->oncomplete());
    EXPECT_EQ(copy(), text(200));

    // Bytes past the announced size fail the file, however the rest adds up.
    r->discard_data();
    r->onstart(unsigned(c.size()) - 10, "");
    r->ondata(unsigned(c.size()), reinterpret_cast<const unsigned char*>(c.data()), "");
    // Ten bytes too many set the flag and bring the received count back to zero, so the surplus
    // cannot be mistaken for a complete file.
    EXPECT_TRUE(r->overrun);
    EXPECT_EQ(r->received, 0u);
    EXPECT_FALSE(r->oncomplete());
}

// A record takes the payload's checksum as the pieces arrive: whatever the cut into pieces, its verdict
// and the stored copy are those of the whole container checked at once.
TEST_F(update_container, pieces_of_any_size_give_the_verdict_of_the_whole_container) {
    const std::string data = text(9000);
    const std::string stored = supdate::make_container(name, data, 0);
    const std::string zlib = supdate::make_container(name, data, clib::scompress_type_zlib);
    const std::string empty = supdate::make_container(name, "", 0);
    // Flips one bit, so the byte is certain to change. In the name length it turns 12 into 28,
    // which moves every later field by 16 bytes.
    auto flip = [](std::string c, std::size_t at) {
        c[at] = char(c[at] ^ 0x10);
        return c;
    };
    // The start of the payload, 48 for this name; the digest fills the 16 bytes before it.
    const std::size_t payload = 36 + std::string(name).size();
    struct container_case {
        const char* what;
        std::string container;
    };
    const container_case containers[] = {
        {"stored", stored},
        {"zlib", zlib},
        {"empty payload", empty},
        {"first payload byte", flip(stored, payload)},
        {"middle payload byte", flip(stored, payload + data.size() / 2)},
        {"last payload byte", flip(zlib, zlib.size() - 1)},
        {"zlib middle byte", flip(zlib, payload + (zlib.size() - payload) / 2)},
        {"crc field", flip(stored, 11)},
        {"name length", flip(stored, 16)},
        {"digest", flip(stored, payload - 3)},
    };
    for (const container_case& c : containers) {
        put_copy(name, {'o', 'l', 'd'});
        // The check in one go sets the standard, and no verdict is written down per case: the
        // pieces must agree with it for good and damaged containers alike.
        const bool whole = store(c.container);
        const std::string whole_copy = copy();
        // The fields up to and including the name length take 20 bytes, so pieces of 20 end
        // exactly before the name and pieces of 21 one byte into it. Pieces of 1 cut through every
        // field.
        for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(20), std::size_t(21),
                                  std::size_t(64), std::size_t(4096), c.container.size()}) {
            // Needed for each size, because the whole store or the previous round may have
            // replaced the copy.
            put_copy(name, {'o', 'l', 'd'});
            auto r = clib::ref_ptr<supdate::update>::adopt(new supdate::update());
            r->set_path(name);
            r->onstart(unsigned(c.container.size()), "");
            const auto* bytes = reinterpret_cast<const unsigned char*>(c.container.data());
            // The last piece is whatever remains: 9048 bytes in pieces of 4096 go in as 4096, 4096
            // and 856.
            for (std::size_t at = 0; at < c.container.size(); at += piece)
                r->ondata(unsigned(std::min(piece, c.container.size() - at)), bytes + at, "");
            EXPECT_EQ(r->oncomplete(), whole) << c.what << " in pieces of " << piece;
            EXPECT_EQ(copy(), whole_copy) << c.what << " in pieces of " << piece;
        }
    }
    EXPECT_TRUE(store(stored));
}

// The checksum goes on across a resumed transfer and starts again with a discarded one.
TEST_F(update_container, a_resumed_record_keeps_its_checksum_and_a_discarded_one_starts_anew) {
    const std::string data = text(20000);
    const std::string good = supdate::make_container(name, data, clib::scompress_type_zlib);
    std::string bad = good;
    bad[bad.size() / 2] = char(bad[bad.size() / 2] ^ 1);
    auto r = clib::ref_ptr<supdate::update>::adopt(new supdate::update());
    r->set_path(name);
    // Passes on the bytes from from up to but not including to, so that two calls meeting at 1000
    // neither repeat nor skip a byte.
    auto feed = [&](const std::string& c, std::size_t from, std::size_t to) {
        r->ondata(unsigned(to - from), reinterpret_cast<const unsigned char*>(c.data()) + from, "");
    };
    put_copy(name, {'o', 'l', 'd'});
    r->onstart(unsigned(bad.size()), "");
    feed(bad, 0, bad.size());
    EXPECT_FALSE(r->oncomplete());
    EXPECT_EQ(copy(), "old");

    // Without this the damaged bytes and their checksum would still count towards the next
    // transfer.
    r->discard_data();
    r->onstart(unsigned(good.size()), "");
    feed(good, 0, 1000);
    // The connection dropped: the next start announces the file again and goes on from byte 1000.
    r->onstart(unsigned(good.size()), "");
    // The same announcement again leaves the received count alone. The checksum must go on too:
    // started afresh here, it would cover only the bytes after the first 1000 and the good file
    // would be refused.
    EXPECT_EQ(r->received, 1000u);
    feed(good, 1000, good.size());
    EXPECT_TRUE(r->oncomplete());
    EXPECT_EQ(copy(), data);
}

// A zlib payload is unpacked piece by piece into the new copy; the verdict is the whole stream's: it
// must end, its checksum matching, after exactly the stated size, and nothing else is left on disk.
TEST_F(update_container, zlib_payloads_over_many_pieces_are_stored_whole_or_not_at_all) {
    // 2,900,000 bytes in all, so that unpacking takes more than one piece of output. The run of
    // one letter packs very tightly, which makes a little input yield a lot of output.
    const std::string data = text(2600000) + std::string(300000, 'z');
    clib::somem_stream packed;
    ASSERT_TRUE(clib::data::zlib_compress(packed, data.data(), data.size()));
    const std::string payload(reinterpret_cast<const char*>(packed.get_data()), packed.get_data_size());
    const std::uint32_t size = std::uint32_t(data.size());
    // The payload is wrapped as given and the stated size is chosen freely. The container's own
    // checksum therefore matches even a damaged payload, and only the unpacking can find the
    // fault.
    auto container = [&](const std::string& p, std::uint32_t unpacked) {
        return supdate::write_container(name, p, clib::scompress_type_zlib, unpacked);
    };
    std::string bad_sum = payload;
    bad_sum.back() = char(bad_sum.back() ^ 1);  // the stream's own checksum
    std::string bad_middle = payload;
    bad_middle[bad_middle.size() / 2] = char(bad_middle[bad_middle.size() / 2] ^ 0x40);
    struct stream_case {
        const char* what;
        std::string container;
        bool stored;
    };
    // Bytes after the end of the stream are accepted, as the stream is complete without them.
    // Cutting 5 bytes takes the 4 byte checksum that ends a zlib stream and one byte before it.
    // The size of one piece is 1,048,576, well short of what the stream yields.
    const stream_case cases[] = {
        {"whole", container(payload, size), true},
        {"bytes after the stream", container(payload + "tail", size), true},
        {"stated size one less", container(payload, size - 1), false},
        {"stated size one more", container(payload, size + 1), false},
        {"stated size of one piece", container(payload, 1u << 20), false},
        {"stream cut short", container(payload.substr(0, payload.size() - 5), size), false},
        {"stream cut in the middle", container(payload.substr(0, payload.size() / 2), size), false},
        {"checksum of the stream", container(bad_sum, size), false},
        {"damage in the middle", container(bad_middle, size), false},
    };
    for (const stream_case& c : cases) {
        put_copy(name, {'o', 'l', 'd'});
        EXPECT_EQ(store(c.container), c.stored) << c.what;
        // Compared inside EXPECT_TRUE, so a failure reports the case name and does not print two
        // strings of up to 2,900,000 bytes.
        EXPECT_TRUE(copy() == (c.stored ? data : std::string("old"))) << c.what;
        auto folder = std::filesystem::path(copy_path(name)).parent_path();
        // Exactly one entry, the copy itself, may be in the folder: a partly written new file left
        // behind would make it two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << c.what;
    }
    // A failed file in a folder that did not exist leaves no folder behind.
    const char* fresh = "new/folder/file.txt";
    // The checks below mean something only if the folder is absent at the start.
    ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(copy_path(fresh)).parent_path()));
    // Container and key are both made for the fresh name, so the name check passes and the failure
    // comes from the stream's checksum, after unpacking has begun.
    EXPECT_FALSE(store(supdate::write_container(fresh, bad_sum, clib::scompress_type_zlib, size), fresh));
    const auto folder = std::filesystem::path(copy_path(fresh)).parent_path();
    EXPECT_FALSE(std::filesystem::exists(folder));
    // Only the innermost folder is gone again; its parent "new" stays.
    EXPECT_TRUE(std::filesystem::exists(folder.parent_path()));
}

}  // namespace
