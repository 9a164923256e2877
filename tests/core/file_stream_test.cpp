// test-labels: unit
#include "core/file_stream.h"

#include "tests/support/file_root.h"

using test_support::pattern_bytes;
using test_support::read_file;

namespace {

// Places files under a temporary root as writable copies, packaged assets or database entries,
// opens them by name through each stream and checks bytes, offsets and failures. The two C-file
// readers go through one templated check, so any difference between them shows up as a failure of
// one. The in-memory reader runs over a table of names, and the writer is checked by reading its
// file back from disk.
class file_stream_test : public test_support::file_root {
protected:
    // Both C-file readers read the writable copy only, and the same way.
    template <class Stream>
    void check_reads_only_the_writable_copy();
};

template <class Stream>
void file_stream_test::check_reads_only_the_writable_copy() {
    // The eight bytes are a little-endian length of 2, the text "hi", and the int 9, so one string
    // and one int use them up exactly.
    put_copy("s/copy", {'\x02', '\x00', 'h', 'i', '\x09', '\x00', '\x00', '\x00'});
    put_asset("s/asset", pattern_bytes(8));
    Stream in;
    EXPECT_FALSE(in.open("s/asset"));
    EXPECT_FALSE(in.open(nullptr));
    EXPECT_FALSE(in.is_open());
    ASSERT_TRUE(in.open("s/copy"));
    EXPECT_EQ(in.avaible(), 8u);
    clib::string text;
    EXPECT_TRUE(in.read_string(text));
    EXPECT_EQ(text, "hi");
    EXPECT_EQ(in.get_current_offset(), 4u);
    std::int32_t v = -1;
    // Four bytes are left at offset 4. The refused skip must not move the position, or the next
    // read would miss the 9.
    EXPECT_FALSE(in.skip_point(5));
    EXPECT_TRUE(in.read_int(v));
    EXPECT_EQ(v, 9);
    EXPECT_FALSE(in.read_int(v));
    EXPECT_EQ(v, 9);
    EXPECT_EQ(in.get_bytes(1), nullptr);
    EXPECT_TRUE(in.close());
    EXPECT_FALSE(in.read_int(v));
}

TEST_F(file_stream_test, sifstream_reads_only_the_writable_copy) {
    check_reads_only_the_writable_copy<clib::sifstream>();
}

TEST_F(file_stream_test, sifmap_stream_reads_like_sifstream) {
    check_reads_only_the_writable_copy<clib::sifmap_stream>();
}

TEST_F(file_stream_test, sifmem_stream_loads_copy_or_asset) {
    put_copy("m/copy", pattern_bytes(70000, 1));
    put_copy("m/empty", {});
    put_asset("m/asset", pattern_bytes(300, 2));
    // Shares its name with the 70000-byte copy, so a reader that preferred the asset would report
    // 10 bytes.
    put_asset("m/copy", pattern_bytes(10, 3));
    ASSERT_NE(register_db("m.bigp", {{"m/db", pattern_bytes(20)}}), nullptr);
    struct row {
        const char* name;
        bool opens;
        std::vector<char> data;
    };
    const row rows[] = {{"m/copy", true, pattern_bytes(70000, 1)},
                        {"m/empty", true, {}},
                        {"m/asset", true, pattern_bytes(300, 2)},
                        {"m/db", false, {}},
                        {"m/none", false, {}}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        clib::sifmem_stream in;
        EXPECT_EQ(in.open(r.name), r.opens);
        EXPECT_EQ(in.is_open(), r.opens);
        ASSERT_EQ(in.avaible(), r.data.size());
        if (!r.data.empty()) {
            EXPECT_EQ(std::vector<char>(in.get_data(), in.get_data() + r.data.size()), r.data);
            EXPECT_TRUE(in.skip_point(1));
            EXPECT_EQ(in.get_current_offset(), 1u);
            EXPECT_EQ(in.get_current_point(), in.get_data() + 1);
        }
        in.close();
        char c;
        EXPECT_FALSE(in.read_bytes(&c, 1));
        EXPECT_EQ(in.get_data(), nullptr);
    }
}

TEST_F(file_stream_test, sofstream_writes_over_an_existing_copy) {
    clib::sofstream out;
    // No copy exists under this name, and the writer does not create one.
    EXPECT_FALSE(out.open("o/new"));
    EXPECT_EQ(out.flush(), 0);
    put_copy("o/old", pattern_bytes(100));
    ASSERT_TRUE(out.open("o/old"));
    EXPECT_TRUE(out.write_int(0x01020304));
    EXPECT_TRUE(out.write_bytes(nullptr, 0));
    EXPECT_TRUE(out.write_string("xy"));
    // After the flush the disk holds 8 bytes: 4 for the int, 2 for the length and 2 for "xy". The
    // zero-length write added nothing.
    EXPECT_EQ(out.flush(), 0);
    // A probe while the file is being written sees a passing state; closing forgets it.
    EXPECT_EQ(clib::file_util::fsize("o/old", false), 8);
    EXPECT_TRUE(out.write_int(5));
    out.close();
    EXPECT_FALSE(out.write_int(1));
    EXPECT_EQ(read_file(copy_path("o/old")), (std::vector<char>{4, 3, 2, 1, 2, 0, 'x', 'y', 5, 0, 0, 0}));
    EXPECT_EQ(clib::file_util::fsize("o/old", false), 12);
}

}  // namespace
