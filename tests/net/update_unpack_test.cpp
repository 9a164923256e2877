// test-labels: net threads
// A zlib payload unpacked into the new copy as its pieces arrive: the copy grows beside the old one,
// which stays until every check has passed; a resumed download goes on with the same copy; damage
// found at any point, the last check included, leaves the old copy and no temporary file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/data.h"
#include "core/mem_stream.h"
#include "core/singleton.h"
#include "core/task.h"
#include "net/supdate/update.h"
#include "net/supdate/update_file.h"
#include "tests/support/file_root.h"

namespace {

const char* const name = "data/items.lua";

std::string text(std::size_t n) {
    std::string s;
    while (s.size() < n)
        s +=
            "local item_" + std::to_string(s.size() % 977) + " = { id = " + std::to_string(s.size()) + " }\n";
    s.resize(n);
    return s;
}

std::string zlib(const std::string& data) {
    clib::somem_stream packed;
    EXPECT_TRUE(clib::data::zlib_compress(packed, data.data(), data.size()));
    return std::string(reinterpret_cast<const char*>(packed.get_data()), packed.get_data_size());
}

clib::taskmanager& tasks() {
    return clib::singleton<clib::taskmanager>::get_instance();
}

// Waits until the task worker has run every task queued so far (it runs them in order, so a marker
// queued last has run then), running the main thread's side meanwhile; false after a deadline.
bool settle() {
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto marker = clib::ref_ptr<clib::task>::adopt(new clib::task(nullptr, [ran](clib::task*) {
        *ran = true;
        return true;
    }));
    if (!tasks().add_task(marker.get())) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!*ran) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        tasks().onupdate(0);
        std::this_thread::yield();
    }
    tasks().onupdate(0);
    return true;
}

class update_unpack : public test_support::file_root {
protected:
    void TearDown() override {
        EXPECT_TRUE(settle());
        file_root::TearDown();
    }

    std::string copy() {
        auto v = test_support::read_file(copy_path(name));
        return std::string(v.begin(), v.end());
    }
    // The names in the copy's folder other than the copy itself.
    std::vector<std::string> others() {
        const std::filesystem::path target(copy_path(name));
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(target.parent_path()))
            if (e.path() != target) out.push_back(e.path().filename().string());
        return out;
    }
    // The size of the one temporary file beside the copy, or -1 when there is not exactly one.
    long temp_size() {
        const std::vector<std::string> names = others();
        if (names.size() != 1) return -1;
        return long(
            std::filesystem::file_size(std::filesystem::path(copy_path(name)).parent_path() / names[0]));
    }

    clib::ref_ptr<supdate::update> record(const std::string& container) {
        auto r = clib::ref_ptr<supdate::update>::adopt(new supdate::update());
        r->set_path(name);
        r->onstart(unsigned(container.size()), "");
        return r;
    }
    static void feed(supdate::update* r, const std::string& c, std::size_t from, std::size_t to,
                     std::size_t piece = 4096) {
        for (std::size_t at = from; at < to; at += piece)
            r->ondata(unsigned(std::min(piece, to - at)),
                      reinterpret_cast<const unsigned char*>(c.data()) + at, "");
    }
    // The check and store on the task worker, after the pieces queued before it, as the updater runs it.
    static bool check_on_worker(supdate::update* r) {
        std::atomic<int> verdict{-1};
        auto t = clib::ref_ptr<clib::task>::adopt(new clib::task(nullptr, [&](clib::task*) {
            verdict = r->oncomplete() ? 1 : 0;
            return true;
        }));
        EXPECT_TRUE(tasks().add_task(t.get()));
        EXPECT_TRUE(settle());
        return verdict == 1;
    }
};

// Whatever the cut into pieces, the copy is unpacked beside the old one while the pieces arrive and is
// the one that replaces it.
TEST_F(update_unpack, the_copy_grows_as_the_pieces_arrive_and_replaces_the_old_one_at_the_end) {
    const std::string data = text(3000000);
    const std::string c = supdate::make_container(name, data, clib::scompress_type_zlib);
    for (std::size_t piece : {std::size_t(1000), std::size_t(65536), std::size_t(333333)}) {
        put_copy(name, {'o', 'l', 'd'});
        auto r = record(c);
        feed(r.get(), c, 0, c.size() / 2, piece);
        ASSERT_TRUE(settle());
        // Half the payload is in: the copy beside the old one holds what it unpacked to.
        EXPECT_GT(temp_size(), long(c.size() / 2)) << piece;
        EXPECT_EQ(copy(), "old") << piece;
        feed(r.get(), c, c.size() / 2, c.size(), piece);
        ASSERT_TRUE(settle());
        ASSERT_NE(r->unpacking.get(), nullptr) << piece;
        EXPECT_EQ(r->unpacking->taken(), c.size() - (36 + std::string(name).size())) << piece;
        EXPECT_TRUE(check_on_worker(r.get())) << piece;
        EXPECT_TRUE(copy() == data) << piece;
        EXPECT_EQ(others(), std::vector<std::string>{}) << piece;
    }
}

// A transfer that stopped part-way goes on unpacking into the same copy; one discarded starts a new one.
TEST_F(update_unpack, a_resumed_download_goes_on_with_its_copy_and_a_discarded_one_starts_anew) {
    const std::string data = text(1500000);
    const std::string c = supdate::make_container(name, data, clib::scompress_type_zlib);
    put_copy(name, {'o', 'l', 'd'});
    auto r = record(c);
    feed(r.get(), c, 0, 200000);
    ASSERT_TRUE(settle());
    const supdate::payload_unpacker* first = r->unpacking.get();
    ASSERT_TRUE(first);
    const long part = temp_size();
    EXPECT_GT(part, 0);
    // The connection dropped: the file is announced again and the pieces go on from the received count.
    r->onstart(unsigned(c.size()), "");
    ASSERT_EQ(r->received, 200000u);
    feed(r.get(), c, 200000, 700000);
    ASSERT_TRUE(settle());
    EXPECT_EQ(r->unpacking.get(), first);
    EXPECT_GT(temp_size(), part);
    // Dropped (a failed check asks from byte 0): the copy goes at once, the next bytes start another.
    r->discard_data();
    EXPECT_EQ(others(), std::vector<std::string>{});
    r->onstart(unsigned(c.size()), "");
    feed(r.get(), c, 0, c.size());
    ASSERT_TRUE(settle());
    EXPECT_NE(r->unpacking.get(), nullptr);
    EXPECT_TRUE(check_on_worker(r.get()));
    EXPECT_TRUE(copy() == data);
    EXPECT_EQ(others(), std::vector<std::string>{});
}

// Damage that unpacking cannot see (the container's fields) is found by the last check, after the
// whole copy was made; damage in the stream ends the copy as soon as it arrives. Either way the old copy
// stays and nothing else is left.
TEST_F(update_unpack, damage_found_at_the_end_or_on_the_way_leaves_the_old_copy_and_no_temporary_file) {
    const std::string data = text(800000);
    const std::string payload = zlib(data);
    const std::uint32_t size = std::uint32_t(data.size());
    auto container = [&](const std::string& p, std::uint32_t unpacked) {
        return supdate::write_container(name, p, clib::scompress_type_zlib, unpacked);
    };
    auto flip = [](std::string s, std::size_t at) {
        s[at] = char(s[at] ^ 0x08);
        return s;
    };
    const std::string good = container(payload, size);
    const std::size_t head = 36;  // the name field is empty
    struct damage {
        const char* what;
        std::string container;
        bool whole_copy_made;  // the stream itself is sound: the copy is complete before the check
    };
    const damage cases[] = {
        {"payload checksum field", flip(good, 11), true},
        {"payload length field", flip(good, 3), true},
        {"a byte after the stream", flip(container(payload + "x", size), head + payload.size()), true},
        {"stated size one more", container(payload, size + 1), false},
        {"stated size one less", container(payload, size - 1), false},
        {"stream checksum", flip(good, good.size() - 1), false},
        {"middle of the stream", flip(good, head + payload.size() / 2), false},
    };
    for (const damage& d : cases) {
        put_copy(name, {'o', 'l', 'd'});
        auto r = record(d.container);
        feed(r.get(), d.container, 0, d.container.size());
        ASSERT_TRUE(settle()) << d.what;
        if (d.whole_copy_made) {
            EXPECT_GE(temp_size(), long(size)) << d.what;
        }
        EXPECT_FALSE(check_on_worker(r.get())) << d.what;
        EXPECT_EQ(copy(), "old") << d.what;
        EXPECT_EQ(others(), std::vector<std::string>{}) << d.what;
    }
}

// The unpacker on its own: pieces must follow each other; a dropped copy takes no more pieces.
TEST_F(update_unpack, pieces_out_of_order_or_after_a_drop_store_nothing) {
    const std::string data = text(400000);
    const std::string payload = zlib(data);
    const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
    const std::string target = copy_path(name);
    const std::size_t half = payload.size() / 2;
    struct order_case {
        const char* what;
        std::vector<std::pair<std::size_t, std::size_t>> pieces;  // offset and length
        bool stored;
    };
    const order_case cases[] = {
        {"in order", {{0, half}, {half, payload.size() - half}}, true},
        {"a gap", {{0, half - 10}, {half, payload.size() - half}}, false},
        {"a piece twice", {{0, half}, {0, half}, {half, payload.size() - half}}, false},
    };
    for (const order_case& c : cases) {
        put_copy(name, {'o', 'l', 'd'});
        auto u = clib::ref_ptr<supdate::payload_unpacker>::adopt(
            new supdate::payload_unpacker(target.c_str(), std::uint32_t(data.size())));
        for (const auto& [at, length] : c.pieces) u->feed(at, bytes + at, length);
        EXPECT_EQ(u->finish(), c.stored) << c.what;
        EXPECT_TRUE(copy() == (c.stored ? data : std::string("old"))) << c.what;
        EXPECT_EQ(others(), std::vector<std::string>{}) << c.what;
    }
    put_copy(name, {'o', 'l', 'd'});
    auto u = clib::ref_ptr<supdate::payload_unpacker>::adopt(
        new supdate::payload_unpacker(target.c_str(), std::uint32_t(data.size())));
    u->feed(0, bytes, half);
    EXPECT_GT(temp_size(), 0);
    u->drop();
    EXPECT_EQ(others(), std::vector<std::string>{});
    u->feed(half, bytes + half, payload.size() - half);
    EXPECT_EQ(others(), std::vector<std::string>{});
    EXPECT_FALSE(u->finish());
    EXPECT_EQ(copy(), "old");
}

}  // namespace
