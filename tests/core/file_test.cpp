// test-labels: unit
#include "core/file.h"

#include <cstring>
#include <filesystem>

#include "core/sbuff.h"
#include "tests/support/file_root.h"

using clib::ref_ptr;
using test_support::pattern_bytes;
using test_support::read_file;

namespace {

// Drives one file object through its typed writes and reads, its open modes and its buffer
// transfers. Bytes are written through the object and compared with the file on disk, or placed on
// disk, in the assets or in a database and read back through it. A name that resolves to a
// writable copy is a real C file that can be written; one found only in an asset or database is
// read from memory and refuses writes. Reopening starts again at the first byte, which several
// tests use to read the same data twice.
class file_test : public test_support::file_root {
protected:
    ref_ptr<clib::file> make() { return ref_ptr<clib::file>::adopt(new clib::file); }
};

TEST_F(file_test, written_values_read_back) {
    auto f = make();
    EXPECT_FALSE(f->write_int(1));  // nothing open
    ASSERT_TRUE(f->open("save/slot1", "wb"));
    EXPECT_TRUE(f->is_open());
    EXPECT_EQ(clib::file_util::fsize("save/slot1", false), 0);
    EXPECT_TRUE(f->write_bool(true));
    EXPECT_TRUE(f->write_char('c'));
    EXPECT_TRUE(f->write_uchar(200));
    EXPECT_TRUE(f->write_short(-2));
    EXPECT_TRUE(f->write_ushort(65000));
    EXPECT_TRUE(f->write_int(-7));
    EXPECT_TRUE(f->write_uint(4000000000u));
    EXPECT_TRUE(f->write_float(1.5f));
    EXPECT_TRUE(f->write_long(-5));
    EXPECT_TRUE(f->write_ulong(1ull << 40));
    EXPECT_TRUE(f->write_double(0.25));
    EXPECT_TRUE(f->write_string("abc"));
    EXPECT_FALSE(f->write_string(nullptr));
    EXPECT_TRUE(f->flush());
    EXPECT_TRUE(f->close());
    EXPECT_FALSE(f->flush());
    auto bytes = read_file(copy_path("save/slot1"));
    // The terms follow the order of the writes and add up to 47 bytes. The string takes 4 because
    // its NUL is stored, and the refused null string adds nothing.
    ASSERT_EQ(bytes.size(), 1u + 1 + 1 + 2 + 2 + 4 + 4 + 4 + 8 + 8 + 8 + 4);
    // Three one-byte values come first, so the short starts at offset 3; -2 is 0xfffe, stored low
    // byte first.
    EXPECT_EQ(std::vector<char>(bytes.begin() + 3, bytes.begin() + 5), (std::vector<char>{'\xfe', '\xff'}));
    EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), std::string("abc\0", 4));
    // The cache saw the file while it was empty; closing forgets that.
    EXPECT_EQ(clib::file_util::fsize("save/slot1", false), int(bytes.size()));

    ASSERT_TRUE(f->open("save/slot1", "rb"));
    EXPECT_TRUE(f->read_bool());
    EXPECT_EQ(f->read_char(), 'c');
    EXPECT_EQ(f->read_uchar(), 200);
    EXPECT_EQ(f->read_short(), -2);
    EXPECT_EQ(f->read_ushort(), 65000);
    EXPECT_EQ(f->read_int(), -7);
    EXPECT_EQ(f->read_uint(), 4000000000u);
    EXPECT_EQ(f->read_float(), 1.5f);
    EXPECT_EQ(f->read_long(), -5);
    EXPECT_EQ(f->read_ulong(), 1ull << 40);
    EXPECT_EQ(f->read_double(), 0.25);
    EXPECT_STREQ(f->read_string(), "abc");
    // The string was the last value, so this read is at the end of the file and gives 0.
    EXPECT_EQ(f->read_int(), 0);
    // A failed open also gives up the file that was open before, so the object ends up closed.
    EXPECT_FALSE(f->open(nullptr, "rb"));
    EXPECT_FALSE(f->is_open());
    EXPECT_FALSE(f->open("no/such", ""));
}

// A name with only a database entry or a packaged asset opens as a read-only copy in memory, whatever
// the mode, as long as it has no "w".
// A symbolic link planted at a writable copy's path is never followed by a mode that writes: the file
// outside the write root keeps its bytes.
TEST_F(file_test, writing_modes_do_not_follow_a_link_at_the_copy) {
    const std::string outside = root_ + "outside.txt";
    test_support::write_file(outside, pattern_bytes(10, 3));
    put_copy("save/linked", {});
    // Storing an empty copy first makes the folder for the digested path; the file is then taken
    // away so the link can have its place.
    std::filesystem::remove(copy_path("save/linked"));
    std::filesystem::create_symlink(outside, copy_path("save/linked"));
    for (const char* mode : {"wb", "w+b", "ab", "a+b", "r+b"}) {
        SCOPED_TRACE(mode);
        auto f = make();
        // Whether the open succeeds is left free for each mode. Only the bytes of the outside file
        // decide the test.
        if (f->open("save/linked", mode)) f->write_int(7);
        f->close();
        EXPECT_EQ(read_file(outside), pattern_bytes(10, 3));
    }
    // Reading through the link is unchanged.
    auto f = make();
    EXPECT_TRUE(f->open("save/linked", "rb"));
}

TEST_F(file_test, database_and_asset_open_in_memory) {
    put_asset("cfg/asset", {'\x01', 'h', 'i', '\0', 'x'});
    ASSERT_NE(register_db("p.bigp", {{"cfg/db", {'\x00', 'd', 'b'}}}), nullptr);
    put_copy("cfg/copy", {'\x05', '\x00', '\x00', '\x00'});
    struct row {
        const char* name;
        bool c_file;
        bool first_bool;
    };
    for (const row& r :
         {row{"cfg/asset", false, true}, row{"cfg/db", false, false}, row{"cfg/copy", true, true}}) {
        SCOPED_TRACE(r.name);
        auto f = make();
        // The mode asks for writing but has no "w", so the asset and the database entry still
        // open, though only the copy accepts the write.
        ASSERT_TRUE(f->open(r.name, "r+b"));
        EXPECT_EQ(f->is_open(), r.c_file);
        EXPECT_EQ(f->write_char('z'), r.c_file);
        // Reopening goes back to the first byte. In the copy that byte is now 'z' instead of 5,
        // which still reads as true.
        EXPECT_TRUE(f->open(r.name, nullptr));  // the stored mode stays "r+b"
        EXPECT_EQ(f->read_bool(), r.first_bool);
    }
    auto f = make();
    ASSERT_TRUE(f->open("cfg/asset", "rb"));
    EXPECT_TRUE(f->read_bool());
    EXPECT_STREQ(f->read_string(), "hi");
    EXPECT_STREQ(f->read_string(), "x");  // no NUL: stops at the end
    EXPECT_STREQ(f->read_string(), "");
    EXPECT_EQ(f->read_char(), 0);
    // At the end the in-memory copy gives 0, the C file the bytes that were left.
    ASSERT_TRUE(f->open("cfg/asset", "rb"));
    f->read_char();
    f->read_char();
    // Two of the five bytes are used, and the three left are too few for an int.
    EXPECT_EQ(f->read_int(), 0);
    put_copy("cfg/three", {'\x07', '\x01', '\x00'});
    ASSERT_TRUE(f->open("cfg/three", "rb"));
    // The three bytes fill the low end of the int and the top byte stays 0: 0x07 + 0x01 * 256 =
    // 0x107.
    EXPECT_EQ(f->read_int(), 0x107);
}

TEST_F(file_test, read_buff_takes_at_most_what_is_left) {
    put_copy("buf/copy", pattern_bytes(25));
    ASSERT_NE(register_db("b.bigp", {{"buf/db", pattern_bytes(25)}}), nullptr);
    for (const char* name : {"buf/copy", "buf/db"}) {
        SCOPED_TRACE(name);
        auto f = make();
        ASSERT_TRUE(f->open(name, "rb"));
        auto first = ref_ptr<clib::sbuff>::adopt(f->read_buff(10));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->avaible(), 10u);
        EXPECT_EQ(std::memcmp(first->get_data(), pattern_bytes(25).data(), 10), 0);
        // A length of 0 asks for the whole rest: 25 - 10 = 15 bytes.
        auto rest = ref_ptr<clib::sbuff>::adopt(f->read_buff(0));
        ASSERT_TRUE(rest);
        EXPECT_EQ(rest->avaible(), 15u);
        EXPECT_EQ(std::memcmp(rest->get_data(), pattern_bytes(25).data() + 10, 15), 0);
        // At the end the result is an empty buffer, not null; null is what a closed file gives
        // below. The huge length must be cut to what is left.
        auto none = ref_ptr<clib::sbuff>::adopt(f->read_buff(0x7fffffff));
        ASSERT_TRUE(none);
        EXPECT_EQ(none->avaible(), 0u);
        ASSERT_TRUE(f->open(name, "rb"));
        auto all = ref_ptr<clib::sbuff>::adopt(f->read_buff(0x7fffffff));
        ASSERT_TRUE(all);
        EXPECT_EQ(all->avaible(), 25u);
        f->close();
        EXPECT_EQ(f->read_buff(5), nullptr);
    }
}

TEST_F(file_test, write_buff_writes_the_unread_bytes) {
    auto buffer = ref_ptr<clib::sbuff>::adopt(new clib::sbuff);
    for (char c : {'a', 'b', 'c', 'd', 'e', 'f'}) buffer->swrite_char(c);
    // Two of the six bytes are read first, so the write has to start at the buffer's read position
    // and store only "cdef".
    buffer->sread_char();
    buffer->sread_char();
    auto f = make();
    EXPECT_FALSE(f->write_buff(buffer.get()));
    ASSERT_TRUE(f->open("out/buff", "wb"));
    EXPECT_FALSE(f->write_buff(nullptr));
    EXPECT_TRUE(f->write_buff(buffer.get()));
    f->close();
    EXPECT_EQ(read_file(copy_path("out/buff")), (std::vector<char>{'c', 'd', 'e', 'f'}));
    auto big = ref_ptr<clib::sbuff>::adopt(new clib::sbuff(pattern_bytes(5000).data(), 5000));
    ASSERT_TRUE(f->open("out/big", "wb"));
    EXPECT_TRUE(f->write_buff(big.get()));
    f->close();
    EXPECT_EQ(read_file(copy_path("out/big")), pattern_bytes(5000));
}

}  // namespace
