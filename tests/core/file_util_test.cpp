// test-labels: unit
#include "core/file_util.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/file.h"
#include "core/file_cache_manager.h"
#include "core/file_map.h"
#include "core/mem_stream.h"
#include "tests/support/file_root.h"
#include "tests/support/small_disk.h"

namespace fu = clib::file_util;
using test_support::pattern_bytes;
using test_support::read_file;
using test_support::write_file;

namespace {

// Checks path building, lookup order, the size cache, writes, copies, moves, folder work and file
// mapping on real files under a temporary root. Tests put bytes down as a writable copy, a
// packaged asset or a database entry, then ask by name and compare sizes, paths or the bytes on
// disk; different sizes tell which place answered. The cache manager and the write path are shared
// state. Files placed directly do not update the cache, so a test that has already asked for a
// name must clear it, or switch the cache off, to see the new file.
class file_util_test : public test_support::file_root {};

TEST_F(file_util_test, path_forms) {
    fu::set_write_path("W/");
    clib::string out;
    EXPECT_EQ(fu::get_write_path("abc", out), 1);
    // The MD5 digest of "abc" in hex, cut into two halves of 16 digits: the first names the
    // folder, the second the file.
    EXPECT_EQ(out, "W/900150983cd24fb0/d6963f7d28e17f72");
    fu::path_md5("abc", out);
    EXPECT_EQ(out, "900150983cd24fb0/d6963f7d28e17f72");
    // The empty name gives an empty path, not the digest of zero bytes.
    fu::path_md5("", out);
    EXPECT_EQ(out, "");
    // A null path is ignored, so the root set above stays in force.
    fu::set_write_path(nullptr);
    EXPECT_EQ(fu::write_root(), "W/");
    fu::get_res_path("ui/a.sui", out);
    EXPECT_EQ(std::string(out.c_str()), read_ + "ui/a.sui");
    fu::get_temp_path("x", out);
    EXPECT_EQ(std::string(out.c_str()), temp_ + "x");
}

// Where a name is found, by which places hold it: writable copy, packaged asset, lookup database.
TEST_F(file_util_test, lookup_precedence) {
    struct row {
        const char* name;
        bool copy, asset, db;
        int size;          // expected size, -1 absent
        const char* path;  // expected path: "copy", "kept" (untouched) or "empty"
    };
    // Each place stores its own size, 11, 22 or 33 bytes, so the size alone tells which one was
    // used.
    const row rows[] = {
        {"all/three", true, true, true, 11, "copy"},
        {"asset/db", false, true, true, 22, "kept"},
        {"db/only", false, false, true, 33, "empty"},
        {"no/where", false, false, false, -1, "kept"},
    };
    std::vector<std::pair<std::string, std::vector<char>>> entries;
    for (const row& r : rows) {
        if (r.copy) put_copy(r.name, pattern_bytes(11));
        if (r.asset) put_asset(r.name, pattern_bytes(22));
        if (r.db) entries.push_back({r.name, pattern_bytes(33)});
    }
    ASSERT_NE(register_db("pkg/a.bigp", entries), nullptr);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        int size = -5;
        // The starting text separates a path left alone from one that was cleared: an asset hit
        // does not touch it, while a database hit empties it.
        clib::string path = "kept";
        bool found = fu::fsize(r.name, size, path);
        EXPECT_EQ(found, r.size >= 0);
        if (found) {
            EXPECT_EQ(size, r.size);
        }
        std::string want = r.path == std::string("copy")    ? copy_path(r.name)
                           : r.path == std::string("empty") ? ""
                                                            : "kept";
        EXPECT_EQ(std::string(path.c_str()), want);
        EXPECT_EQ(fu::fsize(r.name, false), r.size);
        EXPECT_EQ(fu::fexist(r.name, nullptr), r.size >= 0);
    }
    // Removing the writable copy uncovers the asset.
    EXPECT_TRUE(fu::fremove("all/three", false));
    EXPECT_EQ(fu::fsize("all/three", false), 22);
}

// Which place each lookup order takes, by the places that hold the name.
TEST_F(file_util_test, locate_by_order) {
    put_copy("all/three", pattern_bytes(11));
    put_asset("all/three", pattern_bytes(22));
    put_asset("asset/db", pattern_bytes(22));
    put_asset("asset/only", pattern_bytes(22));
    ASSERT_NE(register_db("pkg/a.bigp", {{"all/three", pattern_bytes(33)},
                                         {"asset/db", pattern_bytes(33)},
                                         {"db/only", pattern_bytes(33)}}),
              nullptr);
    using k = fu::location_kind;
    struct row {
        const char* name;
        k existence, read, whole_file, copy_only, database;
    };
    // The name held by asset and database is the one that separates the orders: the existence
    // order stops at the asset, the reading order takes the database entry, and the whole-file
    // order does not look in the database.
    const row rows[] = {
        {"all/three", fu::location_copy, fu::location_copy, fu::location_copy, fu::location_copy,
         fu::location_database},
        {"asset/db", fu::location_asset, fu::location_database, fu::location_asset, fu::location_none,
         fu::location_database},
        {"asset/only", fu::location_asset, fu::location_asset, fu::location_asset, fu::location_none,
         fu::location_none},
        {"db/only", fu::location_database, fu::location_database, fu::location_none, fu::location_none,
         fu::location_database},
        {"no/where", fu::location_none, fu::location_none, fu::location_none, fu::location_none,
         fu::location_none},
    };
    // Indexed by location_kind, so the kinds must keep the values none 0, copy 1, asset 2 and
    // database 3. A miss reports -1.
    const int size_of[] = {-1, 11, 22, 33};  // by kind
    for (const row& r : rows) {
        const std::pair<fu::lookup_order, k> cases[] = {{fu::lookup_copy_asset_database, r.existence},
                                                        {fu::lookup_copy_database_asset, r.read},
                                                        {fu::lookup_copy_asset, r.whole_file},
                                                        {fu::lookup_copy, r.copy_only},
                                                        {fu::lookup_database, r.database}};
        for (const auto& [order, want] : cases) {
            SCOPED_TRACE(std::string(r.name) + " order " + std::to_string(order));
            // A new object for each order, so a result left by the previous lookup cannot satisfy
            // the checks.
            fu::location where;
            EXPECT_EQ(fu::locate(r.name, order, where), want != fu::location_none);
            EXPECT_EQ(where.kind, want);
            EXPECT_EQ(where.size, size_of[want]);
            EXPECT_EQ(std::string(where.path.c_str()), want == fu::location_copy ? copy_path(r.name) : "");
            // The existence order may report a database hit without holding the entry, so nothing
            // is asked of it here.
            if (order != fu::lookup_copy_asset_database) {
                EXPECT_EQ(bool(where.entry), want == fu::location_database)
                    << "the reading orders hold the entry";
            }
        }
    }
    fu::location where;
    EXPECT_FALSE(fu::locate(nullptr, fu::lookup_copy_asset_database, where));
    EXPECT_FALSE(fu::locate("", fu::lookup_database, where));
}

// Each call digests the name once at most, whichever places it probes: the writable copy's path and
// the database entry come from the same digest.
TEST_F(file_util_test, one_digest_per_call) {
    ASSERT_NE(register_db("pkg/a.bigp", {{"db/entry", pattern_bytes(40, 4)}}), nullptr);
    for (bool memo : {true, false}) {
        SCOPED_TRACE(memo ? "memo on" : "memo off");
        clib::file_cache_manager::get_instance().set_on(memo);
        // Without this a remembered answer could serve the first size query, and it would take no
        // digest at all.
        clib::file_cache_manager::get_instance().clear_all();
        // The counter only runs up, so each check compares it with the value taken just before the
        // call.
        std::uint64_t before = clib::math::md5_count();
        EXPECT_EQ(fu::fsize("db/entry", false), 40);
        EXPECT_EQ(clib::math::md5_count() - before, 1u) << "fsize";

        before = clib::math::md5_count();
        clib::file f;
        ASSERT_TRUE(f.open("db/entry", "rb"));
        EXPECT_EQ(clib::math::md5_count() - before, 1u) << "file::open";
        std::vector<char> want = pattern_bytes(40, 4);
        EXPECT_EQ(f.read_char(), want[0]);

        before = clib::math::md5_count();
        std::vector<char> got;
        // The reader is told the size first and returns the memory to fill, so the vector is
        // resized before its data pointer is handed out.
        EXPECT_TRUE(fu::read_whole("db/entry", fu::lookup_copy_asset_database, [&got](std::uint32_t n) {
            got.resize(n);
            return got.data();
        }));
        EXPECT_EQ(got, want);
        EXPECT_EQ(clib::math::md5_count() - before, 1u) << "read_whole";
    }
    // The manager is a single shared instance; left off, it would change what later tests in the
    // process see.
    clib::file_cache_manager::get_instance().set_on(true);
}

// A writable copy that cannot be read: the whole read of settings and scripts falls back to the
// database entry, while the reading order of clib::file fails on the copy, as each always did.
TEST_F(file_util_test, read_whole_falls_back_only_in_its_order) {
    std::filesystem::create_directories(copy_path("cfg/x"));  // a folder where the copy would be
    ASSERT_NE(register_db("pkg/a.bigp", {{"cfg/x", pattern_bytes(9, 5)}}), nullptr);
    std::vector<char> got;
    auto into = [&got](std::uint32_t n) {
        got.resize(n);
        return got.data();
    };
    EXPECT_TRUE(fu::read_whole("cfg/x", fu::lookup_copy_asset_database, into));
    EXPECT_EQ(got, pattern_bytes(9, 5));
    // The same name and the same database entry as above; only the order differs, and here the
    // unreadable copy ends the search.
    EXPECT_FALSE(fu::read_whole("cfg/x", fu::lookup_copy_database_asset, into));

    put_copy("cfg/empty", {});
    clib::simem_stream out;
    // An empty copy is a successful read of zero bytes, unlike the empty asset below, which counts
    // as not there.
    EXPECT_TRUE(fu::read_whole("cfg/empty", fu::lookup_copy_asset_database, out));
    EXPECT_EQ(out.avaible(), 0u);
    put_asset("cfg/empty_asset", {});
    EXPECT_FALSE(fu::read_whole("cfg/empty_asset", fu::lookup_copy_asset, out))
        << "an empty asset reads as none";
    EXPECT_FALSE(fu::read_whole("cfg/none", fu::lookup_copy_asset_database, out));
}

TEST_F(file_util_test, real_paths_are_probed_as_paths) {
    put_copy("some/name", pattern_bytes(7));
    put_asset("cfg/x.txt", pattern_bytes(9));
    write_file(root_ + "other.bin", pattern_bytes(5));
    // With true the text is used as a path as it stands, without digesting. The three files lie
    // below the write root, below the asset folder and outside both.
    EXPECT_EQ(fu::fsize(copy_path("some/name").c_str(), true), 7);
    EXPECT_EQ(fu::fsize((read_ + "cfg/x.txt").c_str(), true), 9);
    EXPECT_EQ(fu::fsize((root_ + "other.bin").c_str(), true), 5);
    EXPECT_EQ(fu::fsize((root_ + "missing").c_str(), true), -1);
    // Existing folders, below the write root and elsewhere, are accepted.
    std::string folder = std::filesystem::path(copy_path("some/name")).parent_path().string();
    EXPECT_TRUE(fu::mkdir_ex(folder.c_str(), true));
    EXPECT_TRUE(fu::mkdir_ex((write_ + "a/b/c").c_str(), true));
    // Making a folder that is already there must succeed, so callers need not check first.
    EXPECT_TRUE(fu::mkdir_ex((write_ + "a/b/c").c_str(), true));
    EXPECT_TRUE(std::filesystem::is_directory(write_ + "a/b/c"));
    // Only the part before the last slash is made into folders; the file itself is not created.
    EXPECT_TRUE(fu::mkfiledir((write_ + "d/e/file.txt").c_str(), true));
    EXPECT_TRUE(std::filesystem::is_directory(write_ + "d/e"));
    write_file(root_ + "plain", {'x'});
    // A regular file stands where a parent folder is needed, so the folder cannot be made.
    EXPECT_FALSE(fu::mkdir_ex((root_ + "plain/sub").c_str(), true));
}

TEST_F(file_util_test, cache_hit_clear_and_off) {
    auto& cache = clib::file_cache_manager::get_instance();
    // This miss is stored, and the stored -1 is what the next query gives back although the file
    // exists by then.
    EXPECT_EQ(fu::fsize("late/name", false), -1);
    put_copy("late/name", pattern_bytes(4));  // behind the cache's back
    EXPECT_EQ(fu::fsize("late/name", false), -1);
    int res, write, page;
    fu::fsize("late/name", write, res, page);
    EXPECT_EQ(write, -1);
    EXPECT_EQ(res, -1);
    EXPECT_EQ(page, -1);
    fu::clear_cache("late/name", false);
    EXPECT_EQ(fu::fsize("late/name", false), 4);
    fu::fsize("late/name", write, res, page);
    // After the clear, the lookup stopped at the writable copy, so the asset was not asked for.
    // That state differs from -1, which means asked for and absent.
    EXPECT_EQ(res, clib::file_cache_not_probed);

    // With the cache off each query goes to the disk, so 6 and then 8 bytes are seen with no clear
    // in between.
    cache.set_on(false);
    put_copy("late/name", pattern_bytes(6));
    EXPECT_EQ(fu::fsize("late/name", false), 6);
    put_copy("late/name", pattern_bytes(8));
    EXPECT_EQ(fu::fsize("late/name", false), 8);
    cache.set_on(true);
}

// An asset source whose probe lets a "writer" run while the size lookup is under way, the way another
// thread could write the file between the probe of the writable copy and the store.
class racing_source : public platform::asset_source {
public:
    std::function<void()> during_probe;
    std::int64_t size(const char*) override {
        // The callback is emptied before it runs, so it fires once, and a probe made from inside
        // it cannot start it again.
        if (during_probe) std::exchange(during_probe, nullptr)();
        // Reports no asset, so the writable copy alone decides the answers in this test.
        return -1;
    }
    std::int64_t read(const char*, char*, std::int64_t) override { return -1; }
};

TEST_F(file_util_test, probe_overlapping_a_write_is_not_stored) {
    auto source = std::make_shared<racing_source>();
    platform::set_asset_source(source);
    auto data = pattern_bytes(300);
    // The asset is probed only after the writable copy was found missing, so this write lands
    // between that miss and the moment its result would be stored.
    source->during_probe = [&] { EXPECT_EQ(fu::write_data("racy", data.data(), 300, false, true, 4), 300u); };
    // The probe saw no writable copy; the write finished (and cleared) before the probe's store.
    EXPECT_EQ(fu::fsize("racy", false), -1);
    // If the outdated miss had been stored, this query would answer -1 from the cache instead of
    // 300 from the disk.
    EXPECT_EQ(fu::fsize("racy", false), 300);
}

TEST_F(file_util_test, writes_clear_the_cache_after_writing) {
    // Puts a miss in the cache, so the 5000 below can appear only if the write clears the entry.
    EXPECT_EQ(fu::fsize("w/one", false), -1);
    auto data = pattern_bytes(5000);
    EXPECT_EQ(fu::write_data("w/one", data.data(), 5000, false, true, 4), 5000u);
    EXPECT_EQ(fu::fsize("w/one", false), 5000);
    std::string p = copy_path("w/one");
    EXPECT_EQ(fu::fsize(p.c_str(), true), 5000);
    // Writing by real path has to clear the cached size as well, or the query after it would still
    // say 5000.
    EXPECT_EQ(fu::write_data(p.c_str(), data.data(), 100, true, true, 4), 100u);
    EXPECT_EQ(fu::fsize(p.c_str(), true), 100);
}

TEST_F(file_util_test, write_data_sizes_around_pages_and_windows) {
    const std::uint32_t page = std::uint32_t(::sysconf(_SC_PAGESIZE));
    // The sizes sit on and beside 1024 bytes, one page and a window of four pages, and then run
    // past two windows. With 4096-byte pages, 9 * page + 7 is 36871 bytes: two windows of 16384
    // and a last one of 4103.
    const std::uint32_t sizes[] = {1,        1023,         1024,     1025,         page - 1, page,
                                   page + 1, 4 * page - 1, 4 * page, 4 * page + 1, 9 * page, 9 * page + 7};
    for (int pages : {1, 4}) {
        for (std::uint32_t n : sizes) {
            SCOPED_TRACE(testing::Message() << n << " bytes, " << pages << " pages per window");
            auto data = pattern_bytes(n, n);
            // An old, longer copy must not leave its tail behind.
            put_copy("sized", pattern_bytes(10 * page + 3, 99));
            ASSERT_EQ(fu::write_data("sized", data.data(), n, false, false, pages), n);
            EXPECT_EQ(read_file(copy_path("sized")), data);
        }
    }
    auto data = pattern_bytes(10);
    // A null name, null data and a length of zero each write nothing and return 0.
    EXPECT_EQ(fu::write_data(nullptr, data.data(), 10, false, true, 4), 0u);
    EXPECT_EQ(fu::write_data("x", nullptr, 10, false, true, 4), 0u);
    EXPECT_EQ(fu::write_data("x", data.data(), 0, false, true, 4), 0u);
}

// Writes with a file-size limit below the data, so that the write itself fails.
std::uint32_t write_with_limit(const char* name, const std::vector<char>& data, bool remove_first) {
    // Both the limit and the signal handler belong to the whole process, so the old ones are kept
    // here and put back before returning.
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit low = old;
    // Only the soft limit is lowered, so the old value can be set again without privileges. 2048
    // is above the 1000-byte old copy and below both sizes the caller writes.
    low.rlim_cur = 2048;
    // Crossing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write return an error that write_data can handle.
    auto previous = ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &low);
    std::uint32_t n = fu::write_data(name, data.data(), std::uint32_t(data.size()), false, remove_first, 4);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
    return n;
}

TEST_F(file_util_test, failed_write_leaves_no_copy) {
    put_asset("res/big", pattern_bytes(50));
    // The small size fits in one 4096-byte page and the large one spans many windows, so the
    // failure is met both in a short write and in a long one.
    for (std::size_t n : {std::size_t(3000), std::size_t(300000)}) {
        SCOPED_TRACE(n);
        put_copy("res/big", pattern_bytes(1000, 7));
        // The copy was put down directly, and from the second round on the cache still holds the
        // 50 found at the end of the round before.
        fu::clear_cache("res/big", false);
        // Without removing first the old copy stays whole.
        EXPECT_EQ(write_with_limit("res/big", pattern_bytes(n), false), 0u);
        EXPECT_EQ(read_file(copy_path("res/big")), pattern_bytes(1000, 7));
        // Removing first leaves no copy at all, so the packaged asset shows again.
        EXPECT_EQ(write_with_limit("res/big", pattern_bytes(n), true), 0u);
        EXPECT_FALSE(std::filesystem::exists(copy_path("res/big")));
        EXPECT_EQ(fu::fsize("res/big", false), 50);
        // No temporary file is left in the folder.
        auto folder = std::filesystem::path(copy_path("res/big")).parent_path();
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

// The replace in parts: the parts make the file only when every one was written and the filler says so;
// otherwise the old copy stays, no temporary file is left and folders made for it are gone again.
TEST_F(file_util_test, replace_in_parts_stores_all_or_nothing) {
    const std::string path = copy_path("parts/a/b/file");
    const auto one = pattern_bytes(70000, 1), two = pattern_bytes(5, 2);
    auto fill = [&](bool finish) {
        // The flag is captured by value because the returned filler outlives this call's
        // parameter; the two data blocks live in the test body and can be taken by reference.
        return [&, finish](const fu::part_writer& write) {
            // Three parts of 70000, 5 and 0 bytes. The empty part must be accepted and add
            // nothing, and with finish false the filler refuses after everything was written.
            return write(one.data(), one.size()) && write(two.data(), two.size()) && write(two.data(), 0) &&
                   finish;
        };
    };
    const auto folder = std::filesystem::path(path).parent_path();
    // The name is digested, so its slashes make no folders: the path has one folder below the
    // write root. The test needs that folder to be absent, to see that a failed replace takes it
    // away again.
    ASSERT_FALSE(std::filesystem::exists(folder));
    EXPECT_FALSE(fu::replace_file_in_parts(path.c_str(), fill(false)));
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The write root was there before the call, so the cleanup must stop at it.
    EXPECT_TRUE(std::filesystem::exists(folder.parent_path()));

    ASSERT_TRUE(fu::replace_file_in_parts(path.c_str(), fill(true)));
    auto whole = one;
    whole.insert(whole.end(), two.begin(), two.end());
    EXPECT_EQ(read_file(path), whole);

    // A failure over an existing copy keeps it and the folders that were there.
    EXPECT_FALSE(fu::replace_file_in_parts(path.c_str(), fill(false)));
    EXPECT_EQ(read_file(path), whole);
    // The single entry is the old copy itself; a second would be a temporary file left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    // Nothing written at all makes an empty file.
    ASSERT_TRUE(fu::replace_file_in_parts(path.c_str(), [](const fu::part_writer&) { return true; }));
    EXPECT_TRUE(read_file(path).empty());
    EXPECT_FALSE(fu::replace_file_in_parts(nullptr, fill(true)));
}

// A write on a full disk is a failed write: the old copy stays and no temporary file is left, whether
// the data is below a page or spans many.
TEST_F(file_util_test, full_disk_write_fails_and_keeps_the_old_copy) {
    test_support::small_disk disk(256 * 1024);
    // Mounting can be refused where the test runs, so the test is skipped there instead of
    // failing.
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here; the size-limit test covers the failure";
    // Moves the write root onto the small disk, so the writes below are the ones that run out of
    // space.
    fu::set_write_path(disk.path().c_str());
    put_copy("cfg/save", pattern_bytes(1000, 7));
    auto folder = std::filesystem::path(copy_path("cfg/save")).parent_path();
    // The disk is filled only after the old copy is stored, since there would be no room for it
    // later.
    ASSERT_TRUE(disk.fill());
    for (std::size_t n : {std::size_t(3000), std::size_t(65536), std::size_t(300000)}) {
        SCOPED_TRACE(n);
        auto data = pattern_bytes(n);
        EXPECT_EQ(fu::write_data("cfg/save", data.data(), std::uint32_t(n), false, false, 4), 0u);
        EXPECT_EQ(read_file(copy_path("cfg/save")), pattern_bytes(1000, 7));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    }
}

TEST_F(file_util_test, fcopy_from_every_source_kind) {
    put_copy("src/copy", pattern_bytes(70000, 1));
    put_asset("src/asset", pattern_bytes(3000, 2));
    ASSERT_NE(register_db("pkg.bigp", {{"src/db", pattern_bytes(100000, 3)}, {"src/empty", {}}}), nullptr);
    struct row {
        const char* source;
        std::vector<char> want;
    };
    // The order matters: 3000 bytes over 70000 shows that the old tail is cut off, and the empty
    // entry comes last because the check after the loop expects an empty destination.
    const row rows[] = {{"src/copy", pattern_bytes(70000, 1)},
                        {"src/asset", pattern_bytes(3000, 2)},
                        {"src/db", pattern_bytes(100000, 3)},
                        {"src/empty", {}}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.source);
        // The destination is missing only in the first round. The query also stores the old size
        // in the cache, so the check after the copy passes only if fcopy clears it.
        EXPECT_EQ(fu::fsize("dst/x", false) >= 0, r.source != rows[0].source);
        EXPECT_TRUE(fu::fcopy(r.source, "dst/x"));
        EXPECT_EQ(read_file(copy_path("dst/x")), r.want);
        EXPECT_EQ(fu::fsize("dst/x", false), int(r.want.size()));
    }
    // A source that cannot be read leaves the destination as it was.
    EXPECT_FALSE(fu::fcopy("src/missing", "dst/x"));
    EXPECT_EQ(read_file(copy_path("dst/x")), std::vector<char>{});
    put_copy("src/locked", pattern_bytes(10));
    std::filesystem::permissions(copy_path("src/locked"), std::filesystem::perms::none);
    // Root can read a file whatever its permission bits say, so the refusal can be tested only as
    // another user.
    if (::geteuid() != 0) {
        EXPECT_FALSE(fu::fcopy("src/locked", "dst/x"));
        EXPECT_TRUE(std::filesystem::exists(copy_path("dst/x")));
    }
}

TEST_F(file_util_test, frename_keeps_the_target_when_the_source_is_missing) {
    put_copy("r/new", pattern_bytes(10, 1));
    // The missing source must be noticed before the target is replaced or removed.
    EXPECT_FALSE(fu::frename("r/missing", "r/new"));
    EXPECT_EQ(read_file(copy_path("r/new")), pattern_bytes(10, 1));
    put_copy("r/old", pattern_bytes(20, 2));
    // Puts 20 in the cache for the old name, so the -1 after the move shows that the move cleared
    // it.
    EXPECT_EQ(fu::fsize("r/old", false), 20);
    EXPECT_TRUE(fu::fmove("r/old", "r/new"));
    EXPECT_EQ(fu::fsize("r/old", false), -1);
    EXPECT_EQ(fu::fsize("r/new", false), 20);
    EXPECT_FALSE(fu::frename(nullptr, "r/new"));
}

TEST_F(file_util_test, folders_listing_and_removal) {
    std::string a = root_ + "a";
    for (const char* d : {"a/b/c", "a/d"}) std::filesystem::create_directories(root_ + d);
    write_file(a + "/f1", {'1'});
    write_file(a + "/b/f2", {'2'});
    clib::list<clib::string> folders, files;
    ASSERT_TRUE(fu::list_folder(a.c_str(), folders, true));
    std::vector<std::string> got;
    for (auto& f : folders) got.push_back(f.c_str());
    // Gives the index in the listing, or the list's size when the path is absent, so a value below
    // 3 means it was found.
    auto pos = [&](const std::string& s) { return std::find(got.begin(), got.end(), s) - got.begin(); };
    // The folders are b, b/c and d; the starting folder is not listed.
    EXPECT_EQ(got.size(), 3u);
    EXPECT_LT(pos(a + "/b"), pos(a + "/b/c"));
    EXPECT_LT(pos(a + "/d"), 3);
    ASSERT_TRUE(fu::list_file(a.c_str(), files));
    // Only files directly in the folder are listed, so f2 inside b is left out.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.front(), clib::string((a + "/f1").c_str()));
    EXPECT_FALSE(fu::list_folder((root_ + "none").c_str(), folders, false));

    // Links inside the tree are removed as links; what they point at survives.
    std::string outside = root_ + "outside";
    std::filesystem::create_directories(outside);
    write_file(outside + "/keep", {'k'});
    std::filesystem::create_directory_symlink(outside, a + "/b/link");
    std::filesystem::create_symlink(outside + "/keep", a + "/filelink");
    // With false a folder that still has contents is refused. The next call, with true, takes the
    // contents away too.
    EXPECT_FALSE(fu::remove_folder(a.c_str(), false));
    EXPECT_TRUE(fu::remove_folder(a.c_str(), true));
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_TRUE(std::filesystem::exists(outside + "/keep"));
    // A link to a folder is not removed as a folder.
    std::filesystem::create_directory_symlink(outside, root_ + "dirlink");
    EXPECT_FALSE(fu::remove_folder((root_ + "dirlink").c_str(), true));
    EXPECT_TRUE(std::filesystem::exists(outside + "/keep"));
}

TEST_F(file_util_test, mapped_regions) {
    std::string path = root_ + "map.bin";
    auto data = pattern_bytes(200000);
    write_file(path, data);
    // Counts the live map objects. It is compared with the count after the inner block, where the
    // references and local objects have gone.
    int before = fu::gmap_object::get_count();
    {
        auto map = clib::ref_ptr<fu::gfile_map>::adopt(new fu::gfile_map);
        ASSERT_TRUE(map->load(path.c_str()));
        EXPECT_EQ(fu::gmap_object::get_count(), before + 1);
        EXPECT_EQ(fu::gfile_map::get_page_size(), 65536u);
        auto region = clib::ref_ptr<fu::gmap_region>::adopt(
            new fu::gmap_region(map.get(), fu::file_mode_read, 70000, 10));
        // The start is rounded down to a multiple of the 65536-byte page: 70000 / 65536 is 1, so
        // the region begins at 65536.
        EXPECT_EQ(region->get_start_offset(), 65536u);
        // The rounding puts 70000 - 65536 = 4464 extra bytes in front, and the 10 requested make
        // 4474.
        EXPECT_EQ(region->get_size(), 4474u);
        ASSERT_NE(region->get_data(0), nullptr);
        // Index 0 means the requested offset 70000, not the rounded start, so the 4464 leading
        // bytes stay out of sight.
        EXPECT_EQ(std::memcmp(region->get_data(0), data.data() + 70000, 10), 0);
        EXPECT_NE(region->get_data(9), nullptr);
        // Ten bytes were requested, so 9 is the last valid index.
        EXPECT_EQ(region->get_data(10), nullptr);
        // Ranges beyond the file's real size are not mapped.
        fu::gmap_region past(map.get(), fu::file_mode_read, 199990, 11);
        // 199990 + 11 is 200001, one byte past the end of the file. The whole range is refused,
        // not cut short.
        EXPECT_EQ(past.get_address(), nullptr);
        EXPECT_EQ(past.get_data(0), nullptr);
        // This range ends exactly at the file's size, the largest that can still be mapped.
        fu::gmap_region whole(map.get(), fu::file_mode_read, 0, 200000);
        EXPECT_NE(whole.get_address(), nullptr);
        fu::gfile_map missing;
        EXPECT_FALSE(missing.load((root_ + "nope").c_str()));
    }
    EXPECT_EQ(fu::gmap_object::get_count(), before);
}

}  // namespace
