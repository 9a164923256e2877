// test-labels: unit
// The gfile module driven from Lua over a temporary root: a write root, a read root, a folder of
// packaged assets and a bigp database made by our writer.
#include "bindings/gfile.h"

#include <filesystem>
#include <string>
#include <vector>

#include "bindings/gbuff.h"
#include "core/file_db.h"
#include "tests/bindings/service_script.h"
#include "tests/support/file_root.h"

namespace {

// No terminating zero is added, so "packed!" becomes exactly 7 bytes, the size fsize has to report
// for the database entry.
std::vector<char> text_bytes(const std::string& s) {
    return std::vector<char>(s.begin(), s.end());
}

// The folders come from file_root and the Lua engine from script_host. A test passes a chunk to
// run, which answers an empty string when the chunk's checks hold and an error text otherwise, so
// a failing eq shows up as the difference from "". What Lua cannot see, such as the bytes on disk,
// is checked from C++ afterwards.
class gfile_test : public test_support::file_root, protected test_support::script_host {
protected:
    // The order matters: file_root::SetUp has to make the folders before anything is put into
    // them, and open has to create the engine before set_text uses its state.
    void SetUp() override {
        file_root::SetUp();
        open({&luaopen_gbuff, &luaopen_gfile});
        put_copy("a/copy.txt", text_bytes("0123456789"));
        // The letters a to y make 25 bytes. The three sources hold 10, 25 and 7 bytes, so a size
        // alone tells which one answered.
        put_asset("a/asset.txt", text_bytes("abcdefghijklmnopqrstuvwxy"));
        // The entry is found by its own name, a/packed.txt, without mention of data.bigp; the
        // database's name matters in the test that tries to overwrite it.
        register_db("data.bigp", {{"a/packed.txt", text_bytes("packed!")}});
        // The folders are known at run time while the chunks are fixed raw strings, so the paths
        // reach Lua as globals.
        set_text("write_root", write_);
        set_text("read_root", read_);
        set_text("temp_root", temp_);
    }
    // Reverse of SetUp: the engine goes before the folders, because file objects still held by a
    // script may have files open below them.
    void TearDown() override {
        close();
        file_root::TearDown();
    }
    // lua_setglobal pops the pushed string, so the stack is as high afterwards as before. The text
    // goes through c_str and would end at an embedded zero.
    void set_text(const char* name, const std::string& value) {
        lua_pushstring(engine->get_vm(), value.c_str());
        lua_setglobal(engine->get_vm(), name);
    }
    // copy_path turns the logical name into the place of the stored copy, whose name on disk is
    // hashed. Building the string from a byte range keeps zeros, which the tests on binary output
    // rely on.
    std::string copy_text(const char* name) {
        std::vector<char> bytes = test_support::read_file(copy_path(name));
        return std::string(bytes.begin(), bytes.end());
    }
};

// A missing name gives the size 4294967295 (2^32 - 1) and not 0, because 0 is the size of an
// existing empty file. Temporary and read paths are plain root plus name, while a write path
// replaces the name by hex digits: 16 + 1 + 16 = 33 characters. The chunk ends by setting
// temp_root again, since the temporary path is a setting that outlasts the call.
TEST_F(gfile_test, names_from_every_source) {
    EXPECT_EQ(run(R"(
        eq(gfile.fexist('a/copy.txt'), true, 'copy') eq(gfile.fsize('a/copy.txt'), 10)
        eq(gfile.fexist('a/asset.txt'), true, 'asset') eq(gfile.fsize('a/asset.txt'), 25)
        eq(gfile.fexist('a/packed.txt'), true, 'database') eq(gfile.fsize('a/packed.txt'), 7)
        eq(gfile.fexist('nowhere'), false) eq(gfile.fsize('nowhere'), 4294967295, 'missing')
        eq(gfile.fexist(nil), false) eq(gfile.fsize(nil), 4294967295, 'nil name')
        eq(gfile.get_temp_path('x.tmp'), temp_root .. 'x.tmp') eq(gfile.get_res_path('r'), read_root .. 'r')
        local w = gfile.get_write_path('a/copy.txt')
        eq(w:sub(1, #write_root), write_root, 'below the write root')
        assert(w:sub(#write_root + 1):match('^%x+/%x+$'), 'the hashed name: ' .. w)
        eq(#w - #write_root, 33, '16 digits, a slash, 16 digits')
        eq(gfile.get_temp_path(nil), nil, 'nil name') eq(gfile.get_write_path(nil), nil)
        gfile.set_temp_path(nil) eq(gfile.get_temp_path(''), temp_root, 'nil changes nothing')
        gfile.set_temp_path('/elsewhere/') eq(gfile.get_temp_path('t'), '/elsewhere/t')
        gfile.set_temp_path(temp_root)
    )"),
              "");
}

// The 25 asset bytes are used up step by step: read_char takes a, read_uchar takes b (98),
// read_buff(f, 10) takes c to l, so its first byte is 99, and the second read_buff gets the
// remaining 13, m to y. The counting loop stops at the 0 an exhausted buffer gives, which works
// because the asset has no zero byte. select('#', ...) tells "no result at all" from a returned
// nil. After the failed opens f has no content left, yet close still answers true while flush
// answers false.
TEST_F(gfile_test, reading_from_memory_copies_and_buffers) {
    EXPECT_EQ(run(R"(
        local f = gfile.create()
        eq(f:open('a/asset.txt', 'rb'), true, 'an asset opens') eq(f:is_open(), false, 'in memory')
        eq(f:read_char(), 'a') eq(f:read_uchar(), 98) eq(f:write_int(1), false, 'in memory: no writes')
        local first = gfile.read_buff(f, 10)
        eq(first:sread_uchar(), 99, 'from the position') 
        local rest = gfile.read_buff(f)
        local n = 0 while rest:sread_uchar() ~= 0 do n = n + 1 end
        eq(n, 13, 'the remaining bytes')
        eq(f:read_char(), '', 'char at the end') eq(f:read_int(), 0, 'int at the end')
        eq(f:open('a/packed.txt', nil), true) eq(f:read_string(), 'packed!', 'a database entry to its end')
        eq(f:open('nowhere', 'rb'), false) eq(f:open(nil, 'rb'), false, 'nil name')
        eq(select('#', gfile.read_buff(f)), 0, 'a closed file')
        eq(select('#', gfile.read_buff(gbuff.create())), 0, 'a buffer is no file')
        eq(select('#', gfile.read_buff()), 0) eq(select('#', gfile.read_buff(nil, 3)), 0)
        eq(f:close(), true) eq(f:flush(), false)
    )"),
              "");
}

// The values probe the edges of each width: 300 does not fit a byte and comes back as 300 - 256 =
// 44, 2^40 needs more than 32 bits, and 2^53 is the end of the range in which a Lua number holds
// every integer. 0.5 and -1.25 are exact in binary, so they can be compared with eq. The refused
// write_string(nil) must add no bytes, or the sum of the widths would not match. Reads have to
// follow the order of the writes, as the file stores no type marks.
TEST_F(gfile_test, written_values_read_back) {
    EXPECT_EQ(run(R"(
        local f = gfile.create()
        eq(f:open('save/slot.dat', 'wb'), true)
        eq(gfile.fexist('save/slot.dat'), true, 'the copy exists') eq(gfile.fsize('save/slot.dat'), 0, 'empty')
        eq(f:is_open(), true)
        f:write_bool(true) f:write_char('z') f:write_uchar(300) f:write_short(-5) f:write_ushort(65535)
        f:write_int(-7) f:write_uint(4294967295) f:write_long(-(2^40)) f:write_ulong(2^53)
        f:write_float(0.5) f:write_double(-1.25)
        eq(f:write_string('abc'), true) eq(f:write_string(nil), false, 'nil text')
        eq(f:flush(), true) eq(f:close(), true)
        eq(gfile.fsize('save/slot.dat'), 1 + 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8 + 4, 'the widths')
        eq(f:open('save/slot.dat', 'rb'), true)
        eq(f:read_bool(), true) eq(f:read_char(), 'z') eq(f:read_uchar(), 44) eq(f:read_short(), -5)
        eq(f:read_ushort(), 65535) eq(f:read_int(), -7) eq(f:read_uint(), 4294967295)
        eq(f:read_long(), -(2^40)) eq(f:read_ulong(), 2^53) eq(f:read_float(), 0.5) eq(f:read_double(), -1.25)
        eq(f:read_string(), 'abc') eq(f:read_char(), '', 'after the zero byte: the end')
        f:close()
        eq(f:write_int(1), false, 'closed')
    )"),
              "");
    // The values before the text take 1+1+1+2+2+4+4+8+8+4+8 = 43 bytes, so the string starts at
    // offset 43. The length 4 is given because a string built from the bare literal would stop
    // before the zero.
    EXPECT_EQ(copy_text("save/slot.dat").substr(43), std::string("abc\0", 4)) << "three letters and a zero";
}

// Reading the 1 moves the buffer's read position, so four of its five bytes are left to write. The
// refused call with no open file must leave that position alone, otherwise the later call would
// have less to write.
TEST_F(gfile_test, write_buff_writes_the_unread_bytes) {
    EXPECT_EQ(run(R"(
        local b = gbuff.create()
        b:swrite_uchar(1) b:swrite_int(0x64636261)
        eq(b:sread_uchar(), 1)
        local f = gfile.create()
        eq(f:write_buff(b), false, 'no file open')
        f:open('out.bin', 'wb')
        eq(f:write_buff(nil), false, 'nil buffer') eq(f:write_buff(b), true) f:close()
    )"),
              "");
    // 0x64636261 is stored low byte first as 61 62 63 64, which is "abcd". A leading byte 1 here
    // would mean that write_buff started at the beginning of the buffer instead of at the read
    // position.
    EXPECT_EQ(copy_text("out.bin"), "abcd");
}

// An empty mode reuses the one from the object's previous open. Opening other.dat with 'wb' is
// there to leave that mode behind, so that open('data.bigp', '') becomes a write and has to be
// refused as well. Reading the entry afterwards shows that the refused attempts did not truncate
// the database.
TEST_F(gfile_test, a_registered_database_is_never_written_over) {
    EXPECT_EQ(run(R"(
        local f = gfile.create()
        eq(f:open('data.bigp', 'wb'), false, 'open for writing')
        f:open('other.dat', 'wb') f:close()
        eq(f:open('data.bigp', ''), false, 'the stored mode writes')
        eq(gfile.fcopy('a/copy.txt', 'data.bigp'), false, 'copy onto it')
        eq(gfile.fexist('a/packed.txt'), true)
        local g = gfile.create() g:open('a/packed.txt', 'rb') eq(g:read_string(), 'packed!', 'still readable')
        eq(g:open('data.bigp', 'rb'), true, 'reading it is fine')
    )"),
              "");
}

// The steps build on each other: the copied file is renamed, then moved, then removed, so an early
// failure makes the later checks fail too. Copying from an asset gives a real copy with its 25
// bytes, whereas fremove works on copies and so refuses the asset's own name.
TEST_F(gfile_test, copy_move_rename_remove_and_folders) {
    EXPECT_EQ(run(R"(
        eq(gfile.fcopy('a/copy.txt', 'b/copied.txt'), true) eq(gfile.fsize('b/copied.txt'), 10)
        eq(gfile.fcopy('a/asset.txt', 'b/from_asset.txt'), true) eq(gfile.fsize('b/from_asset.txt'), 25)
        eq(gfile.fcopy('nowhere', 'b/x'), false) eq(gfile.fcopy(nil, 'b/x'), false)
        eq(gfile.frename('b/copied.txt', 'b/renamed.txt'), true) eq(gfile.fexist('b/copied.txt'), false)
        eq(gfile.fmove('b/renamed.txt', 'b/moved.txt'), true) eq(gfile.fsize('b/moved.txt'), 10)
        eq(gfile.fremove('b/moved.txt'), true) eq(gfile.fexist('b/moved.txt'), false)
        eq(gfile.fremove('b/moved.txt'), false, 'already gone') eq(gfile.fremove(nil), false)
        eq(gfile.fremove('a/asset.txt'), false, 'an asset has no copy to remove')
        eq(gfile.mkdir('made'), true) eq(gfile.mkfiledir('deep/er/file.txt'), true)
        eq(gfile.mkdir(nil), false) eq(gfile.mkfiledir(nil), false) eq(gfile.remove_folder(nil), false)
    )"),
              "");
    EXPECT_TRUE(std::filesystem::is_directory(copy_path("made")));
    // mkfiledir takes a file name and creates the folder for it, hence the parent of the copy's
    // path is checked and not the path itself.
    EXPECT_TRUE(
        std::filesystem::is_directory(std::filesystem::path(copy_path("deep/er/file.txt")).parent_path()));
}

// list_file takes a logical folder and finds it under the read root by its plain name; with an
// empty name it shows the hashed folders of the write root instead. remove_folder differs from
// both: it is given the full path, root included.
TEST_F(gfile_test, remove_folder_and_list_file) {
    test_support::write_file(read_ + "ui/one.sui", text_bytes("1"));
    test_support::write_file(read_ + "ui/two.sui", text_bytes("2"));
    // One folder inside another tells the recursive listing (sub and sub/inner) from the flat one
    // (just sub).
    std::filesystem::create_directories(read_ + "tree/sub/inner");
    std::filesystem::create_directories(root_ + "gone/a/b");
    // A file at the bottom means that removing gone has to empty each level before the folder
    // above it can go.
    test_support::write_file(root_ + "gone/a/b/f", text_bytes("f"));
    // kept holds one empty folder, so with the flag false kept itself is refused while kept/a can
    // be removed.
    std::filesystem::create_directories(root_ + "kept/a");
    set_text("root", root_);
    EXPECT_EQ(run(R"(
        local function sorted(t) table.sort(t) return table.concat(t, ',') end
        eq(sorted(gfile.list_file('ui', true, false, false)), 'one.sui,two.sui', 'files')
        eq(sorted(gfile.list_file('ui/', true, false, false)), 'one.sui,two.sui', 'a trailing slash')
        eq(sorted(gfile.list_file('ui', false, false, false)), '', 'no folders')
        local r = gfile.list_file('tree', false, true, false)
        eq(#r, 2) eq(r[1], 'sub', 'the sub-folder first') eq(r[2], 'sub/inner')
        eq(#gfile.list_file('tree', false, false, false), 1, 'not recursive')
        eq(#gfile.list_file('tree', false, 'yes', false), 1, 'a flag that is no boolean is false')
        eq(#gfile.list_file('nowhere', true, false, false), 0, 'a folder that cannot be opened')
        eq(select('#', gfile.list_file()), 0) eq(select('#', gfile.list_file({})), 0)
        local top = {} for _, n in ipairs(gfile.list_file('')) do top[n] = true end
        assert(next(top), 'the folders under the write root')
        for n in pairs(top) do assert(n:match('^%x+$'), 'a hashed folder: ' .. n) end

        eq(gfile.remove_folder(root .. 'kept', false), false, 'not empty')
        eq(gfile.remove_folder(root .. 'kept/a', false), true, 'an empty folder')
        eq(gfile.remove_folder(root .. 'gone'), true, 'everything below it')
        eq(err(gfile.remove_folder, root, 1),
           "Wrong arguments for overloaded function 'remove_folder'\n  Possible C/C++ prototypes are:\n" ..
           "    remove_folder(char const *,bool)\n    remove_folder(char const *)\n")
    )"),
              "");
    EXPECT_FALSE(std::filesystem::exists(root_ + "gone"));
    // The refused call remove_folder(root, 1) named the whole root. That kept is still there shows
    // that the wrong argument type stopped the call before anything was deleted.
    EXPECT_TRUE(std::filesystem::exists(root_ + "kept"));
}

// The database is written to the place where a copy named more.bigp belongs, then registered
// through the script by that logical name. Unknown names, nil and a second registration of the
// same name must pass without an error, and since the function returns nothing, the outcome is
// read from the manager.
TEST_F(gfile_test, regist_package_registers_a_database_copy) {
    clib::file_write_db writer;
    std::vector<char> body = text_bytes("from the second database");
    ASSERT_TRUE(writer.add("b/inside.txt", body.data(), body.size()));
    // The copy's hashed path lies in a folder that may not exist yet, so it is made before the
    // writer saves there.
    std::filesystem::create_directories(std::filesystem::path(copy_path("more.bigp")).parent_path());
    ASSERT_GT(writer.save(copy_path("more.bigp").c_str()), 0u);
    // The script does the registering here and not register_db, so the name is added to the
    // fixture's list by hand.
    registered_.push_back("more.bigp");
    // The asset gets the same bytes as the working copy, so its refusal comes from where it is
    // stored and not from its content.
    put_asset("asset.bigp", test_support::read_file(copy_path("more.bigp")));
    EXPECT_EQ(run(R"(
        eq(select('#', gfile.regist_package('more.bigp')), 0, 'no result')
        gfile.regist_package('asset.bigp') gfile.regist_package('nowhere') gfile.regist_package(nil)
        gfile.regist_package('more.bigp')
    )"),
              "");
    EXPECT_NE(clib::file_db_manager::get_instance().find("more.bigp"), nullptr);
    EXPECT_EQ(clib::file_db_manager::get_instance().find("asset.bigp"), nullptr) << "an asset does not load";
}

// A method counts its object as the first argument, which is why f.open called with f and one name
// reports 2 of 3. The last line of the chunk drops a file that is still open for writing, without
// closing it, to set up the check after the collection.
TEST_F(gfile_test, refused_calls_and_collection) {
    EXPECT_EQ(run(R"(
        local f = gfile.create()
        eq(err(f.open, f, 'x'), 'Error in clib::file::open expected 3..3 args, got 2')
        eq(err(f.open, gbuff.create(), 'x', 'rb'),
           "Error in file_open (arg 1), expected 'clib::file *' got 'clib::sbuff *'")
        eq(err(f.write_bool, f, 1), "Error in clib::file::write_bool (arg 2), expected 'bool' got 'number'")
        eq(err(f.write_uint, f, -1), 'number must not be negative')
        eq(err(f.write_buff, f, f), "Error in file_write_buff (arg 2), expected 'clib::sbuff *' got 'clib::file *'")
        eq(err(gfile.fexist, {}), "Error in fexist (arg 1), expected 'char const *' got 'table'")
        eq(err(gfile.fcopy, 'a'), 'Error in fcopy expected 2..2 args, got 1')
        eq(swrap_type(f), 'clib::file *')
        eq(swrap_equal(gfile.create(), gfile.create()), false, 'two files')
        local w = gfile.create() w:open('kept.dat', 'wb') w:write_int(42) w = nil
    )"),
              "");
    // Setting w to nil merely makes the object collectable; a forced collection is needed for it
    // to be finalised before the bytes are read.
    collect();
    // 42 is 0x2A, the character '*', followed by three zero bytes because the int is stored low
    // byte first.
    EXPECT_EQ(copy_text("kept.dat"), std::string("*\0\0\0", 4)) << "collecting the file closed it";
}

}  // namespace
