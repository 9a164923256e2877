// test-labels: unit
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/mem_stream.h"
#include "core/memory_manager.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "core/sio_list.h"
#include "tests/support/sio_walk.h"

namespace {

using sio_test::bytes;
using sio_test::decode;
using sio_test::encode;
using sio_test::file_like_stream;
using sio_test::to_plain;

// Whether two plain values hold the same content: scalars and texts by value, maps by their keys, lists
// in order, byte data by its bytes.
bool same(const clib::sio_data& a, const clib::sio_data& b) {
    // Types are compared before content, so an int 1 and an unsigned 1 count as different although
    // their numbers match. Everything below can then rely on both sides being of one type.
    if (a.type != b.type) return false;
    if (a.type == clib::SIO_MAP) {
        // A value can carry the map type with no map behind it, which is why both pointers are
        // checked. Once the sizes match, looking up the keys of x in y is enough: keys are unique
        // within a map, so y has no room for an extra one.
        const clib::sdata_map *x = a.get_map(), *y = b.get_map();
        if (!x || !y || x->get_size() != y->get_size()) return false;
        for (const auto& [k, v] : *x) {
            clib::sio_data other;
            // The stored order of the pairs plays no part, since each key is looked up. The
            // recursion follows nested containers and would not end on a map that holds itself.
            if (!y->read(k, other) || !same(v, other)) return false;
        }
        return true;
    }
    if (a.type == clib::SIO_LIST) {
        const clib::sio_list *x = a.get_list(), *y = b.get_list();
        if (!x || !y || x->get_size() != y->get_size()) return false;
        // Equal sizes were established above, so every index is valid in both lists and the
        // results of the reads need no check.
        for (unsigned i = 0; i < x->get_size(); ++i) {
            clib::sio_data u, w;
            x->read(i, u);
            y->read(i, w);
            if (!same(u, w)) return false;
        }
        return true;
    }
    if (a.type == clib::SIO_BYTES) {
        // get_bytes fills in the lengths, so both calls must come before the comparison. The test
        // for length zero keeps memcmp from being called with pointers that may be null for empty
        // data.
        unsigned la, lb;
        const unsigned char *p = a.get_bytes(la), *q = b.get_bytes(lb);
        return la == lb && (la == 0 || std::memcmp(p, q, la) == 0);
    }
    return a == b;
}

// A package-like value: a map of scalars and texts, a nested map, and a list of small maps.
clib::sio_data sample() {
    // Each create hands out one reference that this function must give back with del. Wrapping a
    // container in a sio_data takes a further reference, so the value keeps the container alive on
    // its own.
    clib::sdata_map* root = clib::sdata_map::create();
    root->write(clib::sio_data(1), clib::sio_data(-40000));
    root->write(clib::sio_data("name"), clib::sio_data("quorvel"));
    // The length is passed explicitly because the first byte is zero, where reading it as a C
    // string would stop at once.
    root->write(clib::sio_data(2.5), clib::sio_data((const unsigned char*)"\x00\x01\x02", 3));
    root->write(clib::sio_data(7ull), clib::sio_data(true));
    clib::sdata_map* inner = clib::sdata_map::create();
    inner->write(clib::sio_data(short(3)), clib::sio_data(1.0f));
    root->write(clib::sio_data("inner"), clib::sio_data(inner));
    clib::sio_list* items = clib::sio_list::create();
    // Text lengths run from 0 to 4, so the empty text is covered too: item 0 is {0: 0, 1: ""} and
    // item 4 is {0: 4, 1: "xxxx"}.
    for (int i = 0; i < 5; ++i) {
        clib::sdata_map* item = clib::sdata_map::create();
        item->write(clib::sio_data(0), clib::sio_data(i));
        item->write(clib::sio_data(1), clib::sio_data(std::string(std::size_t(i), 'x')));
        items->push(clib::sio_data(item));
        // The list holds its own reference by now, so dropping the creator's one leaves the item
        // alive inside the list.
        clib::sdata_map::del(item);
    }
    clib::sio_list* empty = clib::sio_list::create();
    // This is the sixth element, after the five maps; readers_outlive_their_source counts on a
    // total of 6.
    items->push(clib::sio_data(empty));
    root->write(clib::sio_data("items"), clib::sio_data(items));
    // The value must take its reference before root is released below. After the four del calls it
    // is the sole owner of the whole tree.
    clib::sio_data v(root);
    clib::sdata_map::del(inner);
    clib::sio_list::del(items);
    clib::sio_list::del(empty);
    clib::sdata_map::del(root);
    return v;
}

TEST(sio_containers, example_encodings) {
    clib::sdata_map* m = clib::sdata_map::create();
    clib::sio_list* l = clib::sio_list::create();
    // An empty container still carries its full header: the type byte, then the size of the
    // entries in bytes and the number of entries, both zero here and each one byte long.
    EXPECT_EQ(encode(clib::sio_data(m)), (bytes{0xC0, 0x60, 0x60}));
    EXPECT_EQ(encode(clib::sio_data(l)), (bytes{0xD0, 0x60, 0x60}));
    m->write(clib::sio_data(1), clib::sio_data(true));
    // After the type byte, 0x61 0x03 announces three bytes of entries and 0x61 0x01 one pair. The
    // three bytes are the key, 0x51 0x01 for the int 1, and the value, 0x01 for true.
    const bytes single = {0xC0, 0x61, 0x03, 0x61, 0x01, 0x51, 0x01, 0x01};
    EXPECT_EQ(encode(clib::sio_data(m)), single);
    clib::sdata_map::del(m);
    clib::sio_list::del(l);

    clib::sio_data back;
    clib::simem_stream s(single.data(), single.size(), false);
    ASSERT_TRUE(back.unserializ(&s));
    // A fatal assertion, because the lines below go through the pointer.
    ASSERT_NE(back.get_map(), nullptr);
    bool flag = false;
    EXPECT_TRUE(back.get_map()->read(clib::sio_data(1), flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(encode(back), single);

    for (const bytes& empty : {bytes{0xC0, 0x60, 0x60}, bytes{0xD0, 0x60, 0x60}}) {
        clib::sio_data plain;
        clib::sio_data_buf lazy;
        // Decoding consumes a stream, so the plain and the lazy value each get one of their own
        // over the same bytes.
        clib::simem_stream a(empty.data(), empty.size(), false), b(empty.data(), empty.size(), false);
        ASSERT_TRUE(plain.unserializ(&a));
        ASSERT_TRUE(lazy.unserializ(&b));
        EXPECT_EQ(encode(plain), empty);
        EXPECT_EQ(encode(lazy), empty);
        clib::sio_data_buf k, v;
        // The getter gives null for a value of the other kind, so the same loop body serves the
        // empty map here and the empty list in the else branch.
        if (clib::sdata_map_reader* r = lazy.get_map_reader()) {
            EXPECT_EQ(plain.get_map()->get_size(), 0u);
            EXPECT_FALSE(r->next(k, v));
        } else {
            ASSERT_NE(lazy.get_list_reader(), nullptr);
            EXPECT_EQ(plain.get_list()->get_size(), 0u);
            EXPECT_FALSE(lazy.get_list_reader()->next(v));
        }
    }
}

TEST(sio_containers, two_pair_map_size_and_count_in_any_order) {
    clib::sdata_map* m = clib::sdata_map::create();
    m->write(clib::sio_data(1), clib::sio_data(true));
    m->write(clib::sio_data(2), clib::sio_data("a"));
    const bytes b = encode(clib::sio_data(m));
    clib::sdata_map::del(m);
    // One type byte, four header bytes and eight entry bytes: the pair 1 and true takes 2 + 1, the
    // pair 2 and "a" takes 2 + 3, as the text needs two bytes for its length ahead of the letter.
    ASSERT_EQ(b.size(), 1u + 4u + 8u);
    // Just the first five bytes are compared, since the order in which the map yields its two
    // pairs is not fixed. Size and count are the same in either order.
    EXPECT_EQ(bytes(b.begin(), b.begin() + 5), (bytes{0xC0, 0x61, 0x08, 0x61, 0x02}));

    clib::sio_data back;
    ASSERT_TRUE(decode(b, back));
    clib::string text;
    EXPECT_TRUE(back.get_map()->read(clib::sio_data(2), text));
    EXPECT_EQ(text, "a");
    const bytes again = encode(back);
    EXPECT_EQ(bytes(again.begin(), again.begin() + 5), bytes(b.begin(), b.begin() + 5));
}

TEST(sio_containers, map_write_read_and_typed_reads) {
    clib::sdata_map* m = clib::sdata_map::create();
    EXPECT_TRUE(m->write(clib::sio_data("k"), clib::sio_data(1)));
    // Writing to a stored key replaces the value and still returns true, so the size stays 1. The
    // -1 left here is what the typed reads of "k" further down work on.
    EXPECT_TRUE(m->write(clib::sio_data("k"), clib::sio_data(-1)));
    EXPECT_EQ(m->get_size(), 1u);
    m->write(clib::sio_data(2), clib::sio_data(1.5));
    m->write(clib::sio_data(3), clib::sio_data(0.5f));

    // The starting value 99 shows that a failed read leaves its output alone; a default value
    // could not be told apart from one that had been reset.
    clib::sio_data out(99);
    EXPECT_FALSE(m->read(clib::sio_data("absent"), out));
    EXPECT_TRUE(out == clib::sio_data(99));
    int untouched = 5;
    EXPECT_FALSE(m->read(clib::sio_data("absent"), untouched));
    EXPECT_EQ(untouched, 5);

    // The int -1 is stored as the 32 bits FFFFFFFF. Reading them into 64 bits does not extend the
    // sign, which gives 4294967295.
    long long wide = 0;
    ASSERT_TRUE(m->read(clib::sio_data("k"), wide));
    EXPECT_EQ(wide, 0xFFFFFFFFll);  // the payload's bits, not the number
    // As a double, 1.5 has the bits 3FF80000 00000000, so the lower 32 bits are zero. A typed read
    // succeeds when the key is found, without converting between types.
    int low = 0;
    ASSERT_TRUE(m->read(clib::sio_data(2), low));
    EXPECT_EQ(low, 0);  // the low word of 1.5's bits
    double d = 0;
    ASSERT_TRUE(m->read(clib::sio_data(2), d));
    EXPECT_EQ(d, 1.5);
    float f = 0;
    ASSERT_TRUE(m->read(clib::sio_data(3), f));
    EXPECT_EQ(f, 0.5f);
    // The lower 16 bits of FFFFFFFF are FFFF, which as a short is -1 again.
    short sh = 0;
    ASSERT_TRUE(m->read(clib::sio_data("k"), sh));
    EXPECT_EQ(sh, -1);
    bool b = false;
    ASSERT_TRUE(m->read(clib::sio_data("k"), b));
    EXPECT_TRUE(b);
    // Reading a number as text also returns true but empties the string. The result tells whether
    // the key exists, not whether the stored type fits, so callers have to check the type
    // themselves.
    clib::string text = "kept";
    ASSERT_TRUE(m->read(clib::sio_data("k"), text));
    EXPECT_EQ(text, "");
    clib::sdata_map::del(m);
    // The del call takes the pointer by reference and clears it, so the variable cannot be used by
    // mistake afterwards.
    EXPECT_EQ(m, nullptr);
}

// Debug walks every nested value once, enters a container met again only once (a map holding itself
// ends) and needs no stack for depth.
TEST(sio_containers, debug_walks_nested_values_once) {
    clib::sdata_map* m = clib::sdata_map::create();
    clib::sdata_map* inner = clib::sdata_map::create();
    clib::sio_list* l = clib::sio_list::create();
    inner->write(clib::sio_data("x"), clib::sio_data(3));
    l->push(clib::sio_data(2));
    l->push(clib::sio_data(inner));
    m->write(clib::sio_data("a"), clib::sio_data(1));
    m->write(clib::sio_data("l"), clib::sio_data(l));
    m->write(clib::sio_data("self"), clib::sio_data(m));
    // The map's own three pairs give 6 values, the list adds 2 and the inner map 2 more. The value
    // under "self" is counted, but the map behind it is not entered a second time.
    EXPECT_EQ(m->Debug(), 10u);  // five pairs of key and value
    // Starting from a value instead of the container counts that value too, hence 10 + 1.
    EXPECT_EQ(clib::sio_data(m).Debug(), 11u);
    // The number 2, the inner map as a value, and that map's key and value.
    EXPECT_EQ(l->Debug(), 4u);
    EXPECT_EQ(clib::sio_data(7).Debug(), 1u);
    // As long as the map holds a reference to itself, its count cannot fall to zero and the del at
    // the end would not free it. The 0 takes the place of the map as a value, so the total below
    // is still 10.
    m->write(clib::sio_data("self"), clib::sio_data(0));  // break the cycle before the references go
    EXPECT_EQ(m->Debug(), 10u);

    clib::sio_list* top = clib::sio_list::create();
    clib::sio_list* at = top;
    for (int depth = 0; depth < 5000; ++depth) {
        clib::sio_list* next = clib::sio_list::create();
        at->push(clib::sio_data(next));
        // Unlike del, del_ref is a plain member call and leaves the local pointer as it is; the
        // next line still needs it to go one level down.
        next->del_ref();  // held by its parent alone
        at = next;
    }
    // Each of the 5000 lists below the top is the single element of its parent, so it counts once.
    EXPECT_EQ(top->Debug(), 5000u);
    clib::sio_list::del(top);
    clib::sio_list::del(l);
    clib::sdata_map::del(inner);
    clib::sdata_map::del(m);
}

TEST(sio_containers, list_insert_read_and_typed_reads) {
    clib::sio_list* l = clib::sio_list::create();
    l->push(clib::sio_data(1));
    l->push(clib::sio_data(2));
    // wite inserts ahead of the given index and moves the rest up: 1, 2 becomes 0, 1, 2. An index
    // beyond the end, like the 5 below on a list of three, appends.
    l->wite(0, clib::sio_data(0));
    l->wite(5, clib::sio_data(3));
    ASSERT_EQ(l->get_size(), 4u);
    for (unsigned i = 0; i < 4; ++i) {
        int v = -1;
        ASSERT_TRUE(l->read(i, v));
        EXPECT_EQ(v, int(i));
    }
    clib::sio_data out(7);
    // Index 4 equals the size and is the first invalid one. As with maps, a failed read leaves the
    // output unchanged.
    EXPECT_FALSE(l->read(4, out));
    EXPECT_TRUE(out == clib::sio_data(7));
    unsigned long long u = 0;
    EXPECT_FALSE(l->read(4, u));
    clib::sio_list::del(l);
}

TEST(sio_containers, encoding_stops_at_a_value_without_container_and_fails) {
    // Setting the type by hand gives a value that claims to be a map but has no container behind
    // it, the one input here that the encoder cannot write.
    clib::sio_data no_map;
    no_map.type = clib::SIO_MAP;
    clib::sio_list* l = clib::sio_list::create();
    l->push(clib::sio_data(5));
    l->push(no_map);
    l->push(clib::sio_data(6));
    bool ok = true;
    // The header describes what was really written, not what the list holds: two entry bytes and
    // one entry, the 5. The 6 behind the bad value is not encoded even though it would be fine.
    EXPECT_EQ(encode(clib::sio_data(l), &ok), (bytes{0xD0, 0x61, 0x02, 0x61, 0x01, 0x51, 0x05}));
    EXPECT_FALSE(ok);
    clib::sio_list::del(l);

    clib::sdata_map* m = clib::sdata_map::create();
    m->write(clib::sio_data(1), no_map);
    // The key 1 could be encoded on its own, yet it does not stay in the output without its value,
    // so the result is that of an empty map.
    EXPECT_EQ(encode(clib::sio_data(m), &ok), (bytes{0xC0, 0x60, 0x60}));
    EXPECT_FALSE(ok);
    clib::sdata_map::del(m);
}

TEST(sio_containers, damaged_headers_fail) {
    // The readers take the bytes without decoding them, so a count beyond the entries shows only when
    // walking.
    struct {
        bytes in;
        bool reader_takes;
    } cases[] = {
        {{}, false},                                    // header missing
        {{0x61, 0x01}, false},                          // count missing
        {{0x51, 0x00, 0x60}, false},                    // size as a signed int
        {{0x00, 0x00}, false},                          // size and count as booleans
        {{0x60, 0xA0}, false},                          // count as a text
        {{0x6F, 0xFF, 0xFF, 0xFF, 0xFF, 0x60}, false},  // 4 GiB of entries, none there
        {{0x61, 0x04, 0x61, 0x01, 0x51, 0x01}, false},  // fewer bytes than the size
        {{0x61, 0x02, 0x61, 0x02, 0x51, 0x01}, true},   // fewer entries than the count
    };
    // The container and reader classes are called directly here, so the input starts at the size
    // field, without the type byte a sio_data would have consumed. Lists and maps share this
    // header, which lets one table serve all four.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case of " << c.in.size() << " bytes");
        clib::simem_stream s1(c.in.data(), c.in.size(), false), s2(c.in.data(), c.in.size(), false);
        clib::simem_stream s3(c.in.data(), c.in.size(), false), s4(c.in.data(), c.in.size(), false);
        clib::sdata_map* m = clib::sdata_map::create();
        clib::sio_list* l = clib::sio_list::create();
        clib::sio_list_reader* lr = clib::sio_list_reader::create();
        clib::sdata_map_reader* mr = clib::sdata_map_reader::create();
        EXPECT_FALSE(m->unserial(&s1));
        EXPECT_FALSE(l->unserial(&s2));
        // Fatal, because next may be called below just for a reader that took its input.
        ASSERT_EQ(lr->unserial(&s3), c.reader_takes);
        ASSERT_EQ(mr->unserial(&s4), c.reader_takes);
        // The accepted case announces two entries but holds the bytes of one int. The list reader
        // returns that int and then stops; the map reader finds a key without a value and so
        // returns nothing at all.
        if (c.reader_takes) {
            clib::sio_data_buf k, v;
            EXPECT_TRUE(lr->next(v));
            EXPECT_FALSE(lr->next(v));
            EXPECT_FALSE(mr->next(k, v));
        }
        clib::sdata_map::del(m);
        clib::sio_list::del(l);
        clib::sio_list_reader::del(lr);
        clib::sdata_map_reader::del(mr);
    }
    // A list value whose header is missing.
    const bytes d0 = {0xD0};
    clib::sio_data v;
    clib::simem_stream s(d0.data(), d0.size(), false);
    EXPECT_FALSE(v.unserializ(&s));
    // After the failure the value is a plain boolean, so no caller meets a list type without a
    // list.
    EXPECT_EQ(v.type, clib::SIO_BOOL);
}

TEST(sio_containers, failed_container_keeps_what_was_decoded) {
    // Three pairs announced, the third damaged: the first two stay in the map.
    const bytes c = {0x61, 0x07, 0x61, 0x03, 0x51, 0x01, 0x01, 0x51, 0x02, 0x00, 0xA5};
    clib::sdata_map* m = clib::sdata_map::create();
    clib::simem_stream s(c.data(), c.size(), false);
    EXPECT_FALSE(m->unserial(&s));
    // The seven entry bytes are 3 for the pair 1 and true, 3 for 2 and false, and the single 0xA5,
    // which announces a text that is not there. A false result thus does not mean an empty map,
    // and callers must not take the content for complete.
    EXPECT_EQ(m->get_size(), 2u);
    EXPECT_EQ(s.avaible(), 0u);  // the stream is behind the entry bytes
    clib::sdata_map::del(m);
}

TEST(sio_containers, decoded_maps_reserve_by_count_within_their_bytes) {
    // Maps on both sides of the bucket steps decode whole, whatever order their pairs come back in.
    for (int n : {1, 4, 5, 11, 12, 17, 1000}) {
        SCOPED_TRACE(testing::Message() << n << " pairs");
        clib::sdata_map* m = clib::sdata_map::create();
        // Multiples of 7919 are distinct and spread the keys out, and the largest, 999 * 7919 =
        // 7911081, fits an int.
        for (int i = 0; i < n; ++i) m->write(clib::sio_data(i * 7919), clib::sio_data(std::to_string(i)));
        const clib::sio_data original(m);
        clib::sdata_map::del(m);
        const bytes b = encode(original);
        clib::sio_data back;
        ASSERT_TRUE(decode(b, back));
        // Compared by content instead of by bytes, as the decoded map may list its pairs in
        // another order.
        EXPECT_TRUE(same(back, original));
    }
    // A count of ten million over one pair of bytes: the reservation follows the two bytes there, not
    // the count (which would take a bucket array of 128 MiB).
    const bytes c = {0x61, 0x02, 0x67, 0x80, 0x96, 0x98, 0x50, 0x50};
    clib::memory_manager& shared = clib::memory_manager::shared();
    // The reading has to be taken before the map exists, so that the difference covers its
    // creation and decoding.
    const std::uint64_t before = shared.get_all_malloc_memory();
    clib::sdata_map* m = clib::sdata_map::create();
    clib::simem_stream s(c.data(), c.size(), false);
    EXPECT_FALSE(m->unserial(&s));
    // The two bytes 0x50 0x50 are a key and a value, both the int 0. That pair is stored; the
    // second of the ten million finds no bytes left and the decoding fails.
    EXPECT_EQ(m->get_size(), 1u);
    clib::sdata_map::del(m);
    EXPECT_LT(shared.get_all_malloc_memory() - before, 64u * 1024u);
}

// Keys of nine types that all hash to the same small number k.
std::vector<clib::sio_data> same_hash_keys(unsigned k) {
    // The casts select the constructor and with it the stored type. The callers pass 1 to 8, which
    // even the narrowest type holds, so the number stays the same in all nine.
    return {clib::sio_data(int(k)),
            clib::sio_data(k),
            clib::sio_data(char(k)),
            clib::sio_data((unsigned char)k),
            clib::sio_data(short(k)),
            clib::sio_data((unsigned short)k),
            clib::sio_data((long long)k),
            clib::sio_data((unsigned long long)k),
            clib::sio_data(reinterpret_cast<void*>(std::uintptr_t(k)))};
}

// Keys whose hashes collide stay apart by type, written and decoded alike, in a small map and one that
// grows past several bucket counts.
TEST(sio_containers, keys_of_one_hash_stay_apart) {
    // One group gives 9 keys sharing one hash, eight groups give 72 keys over eight hashes.
    for (unsigned groups : {1u, 8u}) {
        SCOPED_TRACE(testing::Message() << groups << " hashes");
        std::vector<clib::sio_data> keys;
        for (unsigned k = 1; k <= groups; ++k)
            for (const clib::sio_data& key : same_hash_keys(k)) keys.push_back(key);
        clib::sdata_map* m = clib::sdata_map::create();
        // Each key stores its own index, so if two types were taken for one key, the reads below
        // would return the wrong number.
        for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_TRUE(m->write(keys[i], clib::sio_data(int(i))));
        const clib::sio_data original(m);
        clib::sdata_map::del(m);
        const bytes b = encode(original);
        clib::sio_data back;
        ASSERT_TRUE(decode(b, back));
        for (const clib::sio_data& v : {original, back}) {
            // Had two keys been merged, the size would already be too small here, both in the map
            // that was written and in the one decoded from its bytes.
            ASSERT_EQ(v.get_map()->get_size(), keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i) {
                int read = -1;
                EXPECT_TRUE(v.get_map()->read(keys[i], read));
                EXPECT_EQ(read, int(i)) << "key " << i;
            }
        }
    }
}

// Pairs with equal keys in the bytes: the later pair replaces the value and the key (0.0 and -0.0 are
// equal keys). A value cut short stores nothing of its pair, whether its key is new or stored.
TEST(sio_containers, decoded_equal_keys_replace_and_a_damaged_value_stores_nothing) {
    // A writer is used because it appends each pair as given, whereas a map would merge equal keys
    // before they ever reached the bytes.
    clib::sdata_map_writer* w = clib::sdata_map_writer::create();
    w->write(clib::sio_data(0.0), clib::sio_data("first"));
    w->write(clib::sio_data(1), clib::sio_data(1));
    w->write(clib::sio_data(-0.0), clib::sio_data("again"));
    w->write(clib::sio_data(1), clib::sio_data(100));
    const bytes b = encode(clib::sio_data(w));
    clib::sdata_map_writer::del(w);
    clib::sio_data back;
    ASSERT_TRUE(decode(b, back));
    const clib::sdata_map* m = back.get_map();
    ASSERT_EQ(m->get_size(), 2u);
    int one = 0;
    EXPECT_TRUE(m->read(clib::sio_data(1), one));
    EXPECT_EQ(one, 100);
    clib::sio_data text;
    // The lookup with 0.0 finds the entry although its stored key is by now -0.0, because the two
    // compare equal.
    EXPECT_TRUE(m->read(clib::sio_data(0.0), text));
    EXPECT_STREQ(text.get_string(), "again");
    // A lookup cannot show which of the two zeros is stored, so the loop visits the keys
    // themselves and inspects the sign bit.
    for (const auto& [key, value] : *m) {
        if (key.type != clib::SIO_DOUBLE) continue;
        // Starting at 1, whose sign bit is clear, makes the check fail if read_payload writes
        // nothing.
        double d = 1;
        key.read_payload(d);
        EXPECT_TRUE(std::signbit(d));
    }

    // Both cases begin with the intact pair 1 and 1. The second pair has the key 2 or again 1, and
    // its text announces nine bytes while only one follows.
    const struct {
        const char* name;
        bytes entries;
    } damaged[] = {
        {"new key", {0x51, 0x01, 0x51, 0x01, 0x51, 0x02, 0xA1, 0x09, 'x'}},
        {"stored key", {0x51, 0x01, 0x51, 0x01, 0x51, 0x01, 0xA1, 0x09, 'x'}},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        // The size fits in one byte, as the entries are just nine bytes long; the count of two
        // covers the intact and the damaged pair.
        bytes c = {0x61, std::uint8_t(d.entries.size()), 0x61, 0x02};
        c.insert(c.end(), d.entries.begin(), d.entries.end());
        clib::sdata_map* plain = clib::sdata_map::create();
        clib::simem_stream in(c.data(), c.size(), false);
        EXPECT_FALSE(plain->unserial(&in));
        EXPECT_EQ(plain->get_size(), 1u);
        int v = 0;
        EXPECT_TRUE(plain->read(clib::sio_data(1), v));
        // In the "stored key" case this shows that the old value survives: it is not cleared
        // before its replacement has been decoded in full.
        EXPECT_EQ(v, 1);
        EXPECT_FALSE(plain->read(clib::sio_data(2), v));
        clib::sdata_map::del(plain);
    }
}

// A write whose key and value are the map's own stored pair, at every fill (and so across the bucket
// growths): the pair stays whole.
TEST(sio_containers, a_pair_written_again_from_its_own_key_and_value) {
    clib::sdata_map* m = clib::sdata_map::create();
    for (int n = 1; n <= 20; ++n) {
        ASSERT_TRUE(m->write(clib::sio_data(std::to_string(n)), clib::sio_data("v" + std::to_string(n))));
        for (int j = 0; j < n; ++j) {
            // The iterator is fetched anew for every write, so the test does not rely on iterators
            // staying valid across one.
            auto it = m->begin();
            std::advance(it, j);
            // Both arguments refer to memory inside the map. If write released or moved the stored
            // pair before it was done reading them, it would copy from a value that is already
            // gone.
            ASSERT_TRUE(m->write(it->first, it->second));
        }
        ASSERT_EQ(m->get_size(), std::size_t(n));
        // All pairs are read back after each round, not just the rewritten ones, so damage to a
        // neighbour shows at the fill where it happens.
        for (int i = 1; i <= n; ++i) {
            clib::sio_data out;
            ASSERT_TRUE(m->read(clib::sio_data(std::to_string(i)), out)) << i;
            EXPECT_EQ(std::string(out.get_string()), "v" + std::to_string(i));
        }
    }
    clib::sdata_map::del(m);
}

TEST(sio_containers, round_trip_plain_and_lazy_from_memory_and_file) {
    const clib::sio_data original = sample();
    const bytes b = encode(original);

    clib::sio_data plain;
    clib::simem_stream s(b.data(), b.size(), false);
    ASSERT_TRUE(plain.unserializ(&s));
    EXPECT_EQ(s.avaible(), 0u);
    EXPECT_TRUE(same(plain, original));

    for (int from_file = 0; from_file < 2; ++from_file) {
        SCOPED_TRACE(from_file ? "file-like source" : "memory source");
        clib::simem_stream mem(b.data(), b.size(), false);
        file_like_stream file(b);
        // The cast gives both branches of the conditional a common type; pointers to two different
        // stream classes would not convert to each other.
        clib::sistream* in = from_file ? static_cast<clib::sistream*>(&file) : &mem;
        clib::sio_data_buf lazy;
        ASSERT_TRUE(lazy.unserializ(in));
        // The lazy value takes all its bytes from the source at once, although it decodes the
        // entries later.
        EXPECT_EQ(in->avaible(), 0u);
        clib::sio_data walked;
        // to_plain walks the readers and builds ordinary containers, so entries that the lazy
        // decoding has not looked at yet are checked here.
        ASSERT_TRUE(to_plain(lazy, walked));
        EXPECT_TRUE(same(walked, original));
        // The held reader re-encodes the bytes it read, so a decoded value can be sent on.
        EXPECT_EQ(encode(lazy), b);
        clib::sio_data plain_again;
        file_like_stream file_again(b);
        ASSERT_TRUE(plain_again.unserializ(&file_again));
        EXPECT_TRUE(same(plain_again, original));
    }
}

TEST(sio_containers, readers_outlive_their_source) {
    // The bytes live on the heap so that the test can end their lifetime while the reader is still
    // in use.
    bytes* b = new bytes(encode(sample()));
    clib::sio_data_buf lazy;
    {
        clib::simem_stream s(b->data(), b->size(), false);
        ASSERT_TRUE(lazy.unserializ(&s));
    }
    // Overwriting before freeing matters: freed memory often keeps its content, so a reader still
    // pointing into it could otherwise appear to work.
    std::memset(b->data(), 0xEE, b->size());
    delete b;

    // Take a nested reader out, then drop the value that held the outer one.
    clib::sdata_map_reader* root = lazy.get_map_reader();
    ASSERT_NE(root, nullptr);
    clib::sio_data_buf k, v, items;
    // The assignment keeps the nested value beyond the next call of next, which overwrites v. The
    // loop runs to the end because the position of "items" among the pairs is not fixed.
    while (root->next(k, v))
        if (std::strcmp(k.get_string(), "items") == 0) items = v;
    ASSERT_NE(items.get_list_reader(), nullptr);
    // This gives up the value through which root was obtained, so root is not used from here on;
    // items has to stand on its own.
    lazy = clib::sio_data_buf();
    clib::sio_data walked;
    ASSERT_TRUE(to_plain(items, walked));
    ASSERT_EQ(walked.get_list()->get_size(), 6u);
    clib::sio_data first;
    walked.get_list()->read(0, first);
    int zero = -1;
    ASSERT_TRUE(first.get_map()->read(clib::sio_data(0), zero));
    EXPECT_EQ(zero, 0);
}

TEST(sio_containers, reader_next_counts_and_stops) {
    clib::sdata_map* m = clib::sdata_map::create();
    m->write(clib::sio_data(1), clib::sio_data(10));
    m->write(clib::sio_data(2), clib::sio_data(20));
    const bytes b = encode(clib::sio_data(m));
    clib::sdata_map::del(m);
    clib::sio_data_buf lazy;
    clib::simem_stream s(b.data(), b.size(), false);
    ASSERT_TRUE(lazy.unserializ(&s));
    clib::sdata_map_reader* r = lazy.get_map_reader();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(lazy.get_list_reader(), nullptr);
    EXPECT_EQ(r->get_count(), 2u);
    clib::sio_data_buf k, v;
    // Adding up the values makes the check independent of which pair comes first: 10 + 20 and 20 +
    // 10 both give 30.
    int sum = 0;
    EXPECT_TRUE(r->next(k, v));
    sum += int(v.value);
    EXPECT_TRUE(r->next(k, v));
    sum += int(v.value);
    EXPECT_EQ(sum, 30);
    // The end is a lasting state, and further calls keep returning false.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(r->next(k, v));
    // Walking does not change what the reader re-encodes.
    EXPECT_EQ(encode(lazy), b);

    // A damaged entry ends the reader.
    const bytes damaged = {0xD0, 0x61, 0x03, 0x61, 0x02, 0xA5, 0x51, 0x01};
    clib::sio_data_buf list;
    clib::simem_stream d(damaged.data(), damaged.size(), false);
    // Taking the list succeeds, as its header is sound and the three announced bytes are there;
    // the bad entry shows when it is read.
    ASSERT_TRUE(list.unserializ(&d));
    EXPECT_FALSE(list.get_list_reader()->next(v));
    // The second entry, 0x51 0x01, would decode on its own, but the reader does not skip ahead to
    // it after the failure.
    EXPECT_FALSE(list.get_list_reader()->next(v));
}

TEST(sio_containers, writers_encode_like_containers_and_take_back_failed_pairs) {
    clib::sdata_map_writer* w = clib::sdata_map_writer::create();
    clib::sdata_map* m = clib::sdata_map::create();
    clib::sio_data no_list;
    no_list.type = clib::SIO_LIST;
    const clib::sio_data pairs[][2] = {
        {clib::sio_data(1), clib::sio_data("one")},
        {clib::sio_data("two"), clib::sio_data(2.0)},
        {clib::sio_data(3ll), sample()},
    };
    for (const auto& p : pairs) {
        EXPECT_TRUE(w->write(p[0], p[1]));
        m->write(p[0], p[1]);
        // A key whose value cannot be encoded: nothing of the pair stays.
        EXPECT_FALSE(w->write(clib::sio_data("bad"), no_list));
    }
    EXPECT_EQ(w->get_count(), 3u);
    EXPECT_EQ(w->get_size(), 0u);

    const clib::sio_data written(w), expected(m);
    const bytes b = encode(written);
    EXPECT_EQ(encode(written), b);  // encoding does not reset the writer
    clib::sio_data back;
    ASSERT_TRUE(decode(b, back));
    // The writer keeps the order of the calls while the map has its own, so the two are compared
    // by content.
    EXPECT_TRUE(same(back, expected));
    clib::sdata_map_writer::del(w);
    clib::sdata_map::del(m);

    clib::sio_list_writer* lw = clib::sio_list_writer::create();
    clib::sio_list* l = clib::sio_list::create();
    clib::sio_list* failing = clib::sio_list::create();
    failing->push(clib::sio_data(1));
    failing->push(no_list);  // fails part-way, after bytes of its own were written
    // The 1 at the front of this list encodes before the failure, so the writer has to drop the
    // list's own partial bytes, not just refuse the entry.
    EXPECT_FALSE(lw->push(clib::sio_data(failing)));
    for (const auto& p : pairs) {
        EXPECT_TRUE(lw->push(p[1]));
        l->push(p[1]);
    }
    const bytes lb = encode(clib::sio_data(lw));
    // Lists keep their order, so here the bytes themselves must match. The nested maps are the
    // same objects on both sides and yield their pairs alike.
    EXPECT_EQ(lb, encode(clib::sio_data(l)));
    clib::sio_list_writer::del(lw);
    clib::sio_list::del(l);
    clib::sio_list::del(failing);
}

TEST(sio_containers, nesting_is_bounded) {
    const int limit = clib::max_decode_depth;
    // Build the deepest accepted nesting and one more with lists of lists around an int.
    auto build = [](int depth) {
        clib::sio_data v(42);
        for (int i = 0; i < depth; ++i) {
            clib::sio_list* l = clib::sio_list::create();
            l->push(v);
            // The new list already holds the previous value, so v can be overwritten without
            // losing it, and the reference v takes lets the next line drop the creator's one. With
            // depth 2 the result is [[42]].
            v = clib::sio_data(l);
            clib::sio_list::del(l);
        }
        return v;
    };
    const bytes ok_bytes = encode(build(limit));
    ASSERT_FALSE(ok_bytes.empty());
    bool ok = true;
    // The encoder may return nothing or a partial result for a value that is too deep; what counts
    // is that it reports the failure.
    EXPECT_TRUE(encode(build(limit + 1), &ok).empty() || !ok);
    EXPECT_FALSE(ok);

    // One level deeper than accepted, framed around the accepted encoding.
    clib::somem_stream frame;
    // The outer list is framed by hand because the encoder refuses this depth: type byte, size of
    // the inner encoding, and a count of one.
    frame.write_uchar(clib::SIO_LIST);
    clib::sio_data::serializ_ex(&frame, unsigned(ok_bytes.size()), clib::SIO_UINT);
    clib::sio_data::serializ_ex(&frame, 1u, clib::SIO_UINT);
    bytes deeper(frame.get_data(), frame.get_data() + frame.get_data_size());
    deeper.insert(deeper.end(), ok_bytes.begin(), ok_bytes.end());

    struct {
        const bytes* in;
        bool accepted;
    } cases[] = {{&ok_bytes, true}, {&deeper, false}};
    for (const auto& c : cases) {
        clib::sio_data plain;
        clib::simem_stream s(c.in->data(), c.in->size(), false);
        EXPECT_EQ(plain.unserializ(&s), c.accepted);
        clib::sio_data_buf lazy;
        clib::simem_stream s2(c.in->data(), c.in->size(), false);
        // The lazy decoding accepts even the deeper input, since it keeps the entries undecoded.
        // The depth limit takes effect in the walk below, where the nested readers are opened.
        ASSERT_TRUE(lazy.unserializ(&s2));
        clib::sio_data walked;
        EXPECT_EQ(to_plain(lazy, walked), c.accepted);
    }
}

}  // namespace
