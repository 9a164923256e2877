// test-labels: unit
#include "core/file_db.h"

#include <cstring>

#include "core/file.h"
#include "tests/support/file_root.h"

using clib::ref_ptr;
using test_support::pattern_bytes;
using test_support::read_file;
using test_support::write_file;

namespace {

using entry_list = std::vector<std::pair<std::string, std::vector<char>>>;

// Packed databases are built by file_write_db, read back through file_read_db, and checked down to
// bytes, page references and registry lookups. save() writes to the writable copy and returns the
// bytes, load() opens the database by its short name, and read_entry() pulls one entry through a
// chunk handle. The malformed and duplicate cases edit the saved bytes and write them again before
// loading. Expected offsets follow from a 92-byte header, a table of 32-byte descriptors, then the
// entry data in the order of adding.
class file_db_test : public test_support::file_root {
protected:
    // Saves a database to the writable copy of name and returns its bytes.
    std::vector<char> save(const char* name, const entry_list& files) {
        clib::file_write_db writer;
        for (const auto& f : files)
            EXPECT_TRUE(writer.add(f.first.c_str(), f.second.data(), f.second.size()));
        std::string path = copy_path(name);
        // The writer doesn't create folders: its save() returns 0 when the target folder is
        // missing.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_GT(writer.save(path.c_str()), 0u);
        return read_file(path);
    }
    // Returns a null reference when the database is refused. The name is dropped from the
    // file_util cache first, because the tests write straight to disk and an earlier answer for
    // that name could hide the new file.
    ref_ptr<clib::file_read_db> load(const char* name) {
        auto db = ref_ptr<clib::file_read_db>::adopt(new clib::file_read_db);
        clib::file_util::clear_cache(name, false);
        return db->load(name) ? db : ref_ptr<clib::file_read_db>();
    }
    std::vector<char> read_entry(clib::file_read_db* db, const char* name) {
        auto entry = ref_ptr<clib::file_chunk_wrap>::adopt(db->get_chunk_wrap(name));
        if (!entry) return {};
        std::vector<char> out(entry->get_file_size());
        // get_data() takes the pointer by reference and moves it past the bytes it wrote, so it
        // needs a variable of its own that is reset before each new read.
        char* dst = out.data();
        EXPECT_EQ(entry->get_data(0, out.size(), dst), out.size());
        EXPECT_EQ(dst, out.data() + out.size());
        return out;
    }
};

// Copies instead of casting because the fields aren't all aligned for 64-bit access: the table
// size sits at offset 52, which is not a multiple of 8.
std::uint64_t u64_at(const std::vector<char>& b, std::size_t at) {
    std::uint64_t v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}
void set_u64(std::vector<char>& b, std::size_t at, std::uint64_t v) {
    std::memcpy(b.data() + at, &v, 8);
}

TEST_F(file_db_test, layout_of_three_entries) {
    // The total is 92 header bytes + 3 * 32 table bytes = 188, then 5 + 6 + 7 = 18 data bytes.
    auto bytes =
        save("db/three", {{"a", pattern_bytes(5)}, {"b", pattern_bytes(6)}, {"c", pattern_bytes(7)}});
    ASSERT_EQ(bytes.size(), 188u + 18u);
    EXPECT_EQ(bytes[8], 7);  // file type: packed database
    EXPECT_EQ(std::memcmp(bytes.data() + 44, "bigp", 4), 0);
    EXPECT_EQ(u64_at(bytes, 52), 96u);      // table size
    EXPECT_EQ(u64_at(bytes, 60), 92u);      // table offset
    EXPECT_EQ(u64_at(bytes, 68), 3u);       // entry count
    EXPECT_EQ(u64_at(bytes, 76), 18u);      // data size
    EXPECT_EQ(u64_at(bytes, 84), 188u);     // data offset
    EXPECT_EQ(u64_at(bytes, 92 + 16), 5u);  // first descriptor: size, offset
    EXPECT_EQ(u64_at(bytes, 92 + 24), 188u);
    // The second entry's data starts right where the first ends, 188 + 5 = 193: there is no
    // padding.
    EXPECT_EQ(u64_at(bytes, 92 + 32 + 24), 193u);
    std::uint32_t size;
    std::memcpy(&size, bytes.data() + 4, 4);
    EXPECT_EQ(size, bytes.size());  // common header size: the whole file
    unsigned char digest[16];
    // A descriptor starts with the MD5 of the entry name. Digest, size and offset fill its 32
    // bytes, so the table doesn't hold the name itself and lookups go by digest.
    ASSERT_TRUE(clib::math::md5_raw("a", 1, digest));
    EXPECT_EQ(std::memcmp(bytes.data() + 92, digest, 16), 0);
}

TEST_F(file_db_test, round_trip_with_an_entry_crossing_a_page) {
    const std::uint32_t page = clib::file_util::gfile_map::get_page_size();
    // The table and the first entry end 40 bytes before the first page boundary, so the 100-byte entry
    // "cross" starts there.
    const std::size_t table_end = 92 + 4 * 32;
    // With 4096-byte pages the table ends at 220, so "first" takes 3836 bytes and stops at 4056.
    // "empty" has to be found although it has no bytes.
    entry_list files = {{"first", pattern_bytes(page - 40 - table_end, 1)},
                        {"cross", pattern_bytes(100, 2)},
                        {"big", pattern_bytes(3 * page + 5, 3)},
                        {"empty", {}}};
    save("db/round", files);
    auto db = load("db/round");
    ASSERT_TRUE(db);
    EXPECT_EQ(db->file_count(), 4u);
    for (const auto& f : files) {
        SCOPED_TRACE(f.first);
        EXPECT_TRUE(db->exists(f.first.c_str()));
        EXPECT_EQ(read_entry(db.get(), f.first.c_str()), f.second);
    }
    EXPECT_FALSE(db->exists("absent"));
    EXPECT_EQ(db->get_chunk_wrap("absent"), nullptr);
    EXPECT_EQ(db->get_chunk_wrap(static_cast<const char*>(nullptr)), nullptr);

    auto cross = ref_ptr<clib::file_chunk_wrap>::adopt(db->get_chunk_wrap("cross"));
    ASSERT_TRUE(cross);
    EXPECT_EQ(cross->get_file_des().offset, page - 40u);
    EXPECT_FALSE(cross->in_one_page());
    // The arguments are an offset within the entry and a length. Byte 40 of the entry is the first
    // byte of the next page, so 40..99 and 0..39 each fit in one page.
    EXPECT_TRUE(cross->in_one_page(40, 60));
    EXPECT_TRUE(cross->in_one_page(0, 40));
    std::uint64_t usable = 0;
    // A direct reference stops at the page end: 100 bytes are asked for but 40 are usable, so
    // callers must go by usable, not by the length they requested.
    const unsigned char* at = cross->get_data_ref(0, 100, usable);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(usable, 40u);
    EXPECT_EQ(std::memcmp(at, files[1].second.data(), 40), 0);
    at = cross->get_data_ref(50, 1000, usable);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(usable, 50u);  // cut at the entry's end
    EXPECT_EQ(cross->get_data_ref(100, 1, usable), nullptr);

    char buffer[200];
    char* dst = buffer;
    // Covers bytes 30..49, ten on each side of the boundary: a copying read joins pages where
    // get_data_ref() stops.
    EXPECT_EQ(cross->get_data(30, 20, dst), 20u);
    EXPECT_EQ(std::memcmp(buffer, files[1].second.data() + 30, 20), 0);
    dst = buffer;
    EXPECT_EQ(cross->get_data(90, 50, dst), 10u);
    dst = buffer;
    EXPECT_EQ(cross->get_data(100, 5, dst), 0u);
    EXPECT_EQ(cross->get_data(101, 5, dst), 0u);

    auto big = ref_ptr<clib::file_chunk_wrap>::adopt(db->get_chunk_wrap("big"));
    auto region = ref_ptr<clib::file_util::gmap_region>::adopt(
        db->get_map_region(big->get_file_des().offset, big->get_file_size()));
    ASSERT_TRUE(region);
    EXPECT_EQ(std::memcmp(region->get_data(0), files[2].second.data(), files[2].second.size()), 0);
}

TEST_F(file_db_test, later_descriptor_with_the_same_digest_wins) {
    auto bytes = save("db/dup", {{"a", pattern_bytes(5, 1)}, {"b", pattern_bytes(6, 2)}});
    // Puts the digest of "a" into the second descriptor, at 92 + 32 = 124. Both descriptors now
    // answer to "a", the second one's 6 bytes are the result, and nothing matches "b" any more.
    std::memcpy(bytes.data() + 92 + 32, bytes.data() + 92, 16);
    write_file(copy_path("db/dup"), bytes);
    auto db = load("db/dup");
    ASSERT_TRUE(db);
    EXPECT_EQ(read_entry(db.get(), "a"), pattern_bytes(6, 2));
    EXPECT_FALSE(db->exists("b"));
}

TEST_F(file_db_test, malformed_databases_are_refused) {
    const auto good = save("db/good", {{"a", pattern_bytes(5)}, {"b", pattern_bytes(70000)}});
    ASSERT_TRUE(load("db/good"));
    const std::uint64_t size = good.size();
    struct row {
        const char* what;
        std::function<void(std::vector<char>&)> damage;
    };
    // Some rows aim at sums that wrap in 64 bits. A count of 2^60 times 32 bytes wraps to 0, a
    // table offset of 2^64 - 11 plus the 64-byte table wraps to 53, and an entry size of 2^64 - 1
    // added to offset 156 wraps to 155. Without an overflow check each would seem to fit in the
    // file.
    const row rows[] = {
        {"shorter than the header", [](auto& b) { b.resize(91); }},
        {"wrong magic", [](auto& b) { b[45] = 'X'; }},
        {"header size below 44", [](auto& b) { b[0] = 10; }},
        {"header size past the file",
         [](auto& b) {
             b[0] = char(0xff);
             b[1] = char(0xff);
         }},
        {"huge entry count", [](auto& b) { set_u64(b, 68, std::uint64_t(1) << 60); }},
        {"count beyond the table", [](auto& b) { set_u64(b, 68, 3); }},
        {"table size past the file", [&](auto& b) { set_u64(b, 52, size); }},
        {"table offset past the file", [&](auto& b) { set_u64(b, 60, size + 1); }},
        {"table offset wrapping", [](auto& b) { set_u64(b, 60, ~std::uint64_t(0) - 10); }},
        {"entry offset past the file", [&](auto& b) { set_u64(b, 92 + 24, size + 1); }},
        {"entry running past the end", [&](auto& b) { set_u64(b, 92 + 32 + 16, size); }},
        {"entry size wrapping", [](auto& b) { set_u64(b, 92 + 16, ~std::uint64_t(0)); }},
        {"entry size beyond 32 bits", [](auto& b) { set_u64(b, 92 + 16, std::uint64_t(1) << 32); }},
        {"file cut inside the data", [](auto& b) { b.resize(b.size() - 1); }},
        {"file cut inside the table", [](auto& b) { b.resize(100); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto bytes = good;
        r.damage(bytes);
        write_file(copy_path("db/bad"), bytes);
        // Doesn't use load(), which gives up the object on failure: the refused database itself
        // has to be inspected, and it must hold no entries from a table that was partly read.
        auto db = ref_ptr<clib::file_read_db>::adopt(new clib::file_read_db);
        clib::file_util::clear_cache("db/bad", false);
        EXPECT_FALSE(db->load("db/bad"));
        EXPECT_EQ(db->file_count(), 0u);
        EXPECT_FALSE(db->exists("a"));
    }
    // A database is only loaded from a writable copy.
    put_asset("db/asset", good);
    EXPECT_FALSE(load("db/asset"));
    EXPECT_FALSE(load("db/none"));
}

TEST_F(file_db_test, registry_searches_the_first_name_only) {
    EXPECT_EQ(clib::file_db_manager::get_instance().find_file("x"), nullptr);
    // Leaves an absent answer in the cache, which the registration below has to undo.
    EXPECT_EQ(clib::file_util::fsize("in/second", false), -1);
    ASSERT_NE(register_db("b.bigp", {{"in/second", pattern_bytes(9)}}), nullptr);
    // Adding a database forgets what the cache had found absent.
    EXPECT_EQ(clib::file_util::fsize("in/second", false), 9);
    ASSERT_NE(register_db("a.bigp", {{"in/first", pattern_bytes(4)}}), nullptr);
    auto& manager = clib::file_db_manager::get_instance();
    EXPECT_NE(manager.find("b.bigp"), nullptr);
    EXPECT_EQ(manager.find("c.bigp"), nullptr);
    clib::file_read_db* which = nullptr;
    // b.bigp was registered earlier, but a.bigp sorts before it and is now the sole database
    // searched. A name held by b.bigp alone is therefore absent for the manager and for fsize()
    // alike.
    auto first = ref_ptr<clib::file_chunk_wrap>::adopt(manager.find_file("in/first", which));
    EXPECT_TRUE(first);
    EXPECT_EQ(which, manager.find("a.bigp"));
    EXPECT_EQ(manager.find_file("in/second"), nullptr);
    EXPECT_EQ(clib::file_util::fsize("in/second", false), -1);
    EXPECT_FALSE(manager.add(manager.find("a.bigp")));
    EXPECT_FALSE(manager.add(nullptr));
    EXPECT_TRUE(manager.remove("a.bigp"));
    EXPECT_FALSE(manager.remove("a.bigp"));
    // Removal must also undo the -1 answered above, since b.bigp is searched again.
    EXPECT_EQ(clib::file_util::fsize("in/second", false), 9);
    // The handle still held keeps its database readable after it left the registry.
    std::vector<char> out(4);
    char* dst = out.data();
    EXPECT_EQ(first->get_data(0, 4, dst), 4u);
    EXPECT_EQ(out, pattern_bytes(4));
}

TEST_F(file_db_test, last_user_release_drops_the_pages) {
    save("db/pages", {{"e", pattern_bytes(1000)}});
    auto db = load("db/pages");
    ASSERT_TRUE(db);
    {
        auto entry = ref_ptr<clib::file_chunk_wrap>::adopt(db->get_chunk_wrap("e"));
        // Both handles share one chunk for the entry, so the second adds no page reference: the
        // count below is 2, not 3.
        auto again = ref_ptr<clib::file_chunk_wrap>::adopt(db->get_chunk_wrap("e"));
        std::uint64_t usable;
        ASSERT_NE(entry->get_data_ref(0, 10, usable), nullptr);
        auto page = ref_ptr<clib::file_page>::adopt(db->get_page(0));
        EXPECT_EQ(page->get_ref(), 2);  // the entry's chunk and ours
        again.reset();                  // another user remains: the pages stay
        EXPECT_EQ(page->get_ref(), 2);
    }
    // Leaving the block released the last handle, and with it the chunk's hold on the page. A
    // count of 1 means that just this new reference exists.
    auto fresh = ref_ptr<clib::file_page>::adopt(db->get_page(0));
    EXPECT_EQ(fresh->get_ref(), 1);
    EXPECT_EQ(db->get_page(1), nullptr);
    EXPECT_EQ(read_entry(db.get(), "e"), pattern_bytes(1000));
}

TEST_F(file_db_test, writer_refuses_duplicates_and_reads_its_base_folder) {
    write_file(root_ + "src/ui/a.sui", pattern_bytes(33));
    clib::file_write_db writer;
    writer.set_base_path((root_ + "src").c_str());
    EXPECT_TRUE(writer.add("ui/a.sui"));
    EXPECT_FALSE(writer.add("ui/a.sui"));
    EXPECT_FALSE(writer.add("ui/missing.sui"));
    EXPECT_TRUE(writer.is_exist("ui/a.sui"));
    EXPECT_TRUE(writer.preprocess());
    EXPECT_TRUE(writer.is_exist("ui/a.sui"));
    // A failed save returns 0 and leaves the writer usable: the save after it writes the same
    // entry, 92 + 32 + 33 = 157 bytes.
    EXPECT_EQ(writer.save((root_ + "no/such/folder/x.bigp").c_str()), 0u);
    std::filesystem::create_directories(std::filesystem::path(copy_path("w.bigp")).parent_path());
    EXPECT_EQ(writer.save(copy_path("w.bigp").c_str()), 92u + 32u + 33u);
    auto db = load("w.bigp");
    ASSERT_TRUE(db);
    EXPECT_EQ(read_entry(db.get(), "ui/a.sui"), pattern_bytes(33));
}

// A database file cut short after it was loaded: pages past the new end are never mapped (touching them
// would kill the process), and every copy of the entry reports the failure.
TEST_F(file_db_test, file_cut_after_loading_reads_short) {
    const std::uint32_t page = clib::file_util::gfile_map::get_page_size();
    const auto data = pattern_bytes(2 * page, 5);
    ASSERT_NE(register_db("cut.bigp", {{"cut/entry", data}}), nullptr);
    // The loaded table still promises 2 * page bytes from offset 124, but the file now ends at
    // page + 10, which leaves at most page - 114 of them.
    std::filesystem::resize_file(copy_path("cut.bigp"), page + 10);
    auto entry =
        ref_ptr<clib::file_chunk_wrap>::adopt(clib::file_db_manager::get_instance().find_file("cut/entry"));
    ASSERT_TRUE(entry);
    std::vector<char> out(data.size());
    char* dst = out.data();
    const std::uint64_t got = entry->get_data(0, out.size(), dst);
    EXPECT_LT(got, out.size());
    EXPECT_EQ(std::memcmp(out.data(), data.data(), std::size_t(got)), 0);
    auto f = ref_ptr<clib::file>::adopt(new clib::file);
    // Opening is refused rather than giving a shortened file, and a failed copy leaves no
    // destination behind.
    EXPECT_FALSE(f->open("cut/entry", "rb"));
    EXPECT_FALSE(clib::file_util::fcopy("cut/entry", "cut/copy"));
    EXPECT_EQ(clib::file_util::fsize("cut/copy", false), -1);
}

// A copying read takes the bytes from the file unless a user holds the page (then from its mapping):
// both give the same bytes for entries inside one page, across a page boundary and for partial reads.
TEST_F(file_db_test, copying_reads_agree_with_and_without_held_pages) {
    const std::uint32_t page = clib::file_util::gfile_map::get_page_size();
    const entry_list files = {{"small", pattern_bytes(300, 2)},
                              {"wide", pattern_bytes(page + 500, 3)},
                              {"tail", pattern_bytes(70, 4)}};
    save("db/copies", files);
    auto db = load("db/copies");
    ASSERT_TRUE(db);
    struct read_case {
        const char* name;
        std::uint64_t offset, length;
    };
    // The entries start at 188, 488 and page + 988. {"small", 290, 100} gets the last 10 bytes,
    // {"wide", 7, page} crosses the page boundary, and {"tail", 70, 5} starts at the entry's end
    // and gets nothing.
    const read_case cases[] = {
        {"small", 0, 300},       {"small", 10, 50}, {"small", 290, 100}, {"wide", 0, page + 500},
        {"wide", page - 20, 40}, {"wide", 7, page}, {"tail", 0, 70},     {"tail", 70, 5},
    };
    auto read_part = [&](const read_case& c) {
        auto entry = ref_ptr<clib::file_chunk_wrap>::adopt(db->get_chunk_wrap(c.name));
        std::vector<char> out(std::size_t(c.length) + 1, '#');
        char* dst = out.data();
        // Trimming to the returned count lets one vector comparison check both the count and the
        // content.
        out.resize(std::size_t(entry->get_data(c.offset, c.length, dst)));
        return out;
    };
    auto expected = [&](const read_case& c) {
        for (const auto& f : files)
            if (f.first == c.name) {
                const std::size_t from = std::min<std::size_t>(std::size_t(c.offset), f.second.size());
                const std::size_t to = std::min<std::size_t>(from + std::size_t(c.length), f.second.size());
                return std::vector<char>(f.second.begin() + std::ptrdiff_t(from),
                                         f.second.begin() + std::ptrdiff_t(to));
            }
        return std::vector<char>();
    };
    for (const read_case& c : cases)
        EXPECT_EQ(read_part(c), expected(c)) << c.name << " from " << c.offset << " unheld";
    // Hold every page and map it: the same reads now come from the mappings.
    std::vector<ref_ptr<clib::file_page>> held;
    // get_page() returns null past the last page, which ends the loop.
    for (std::uint64_t i = 0;; ++i) {
        clib::file_page* p = db->get_page(i);
        if (!p) break;
        held.push_back(ref_ptr<clib::file_page>::adopt(p));
        ASSERT_NE(p->get_data(0), nullptr);
    }
    ASSERT_GE(held.size(), 2u);
    for (const read_case& c : cases)
        EXPECT_EQ(read_part(c), expected(c)) << c.name << " from " << c.offset << " held";
}

}  // namespace
