// test-labels: unit
// The tagged values have two ways through each direction: a memory stream is written in place and read
// by pointer, any other stream goes through its virtual reads and writes. Both must give the same bytes,
// the same results and leave the stream at the same place, for good and for damaged input alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/mem_stream.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "core/sio_list.h"
#include "tests/support/sio_walk.h"

namespace {

using sio_test::bytes;
using sio_test::file_like_stream;

template <class C>
clib::sio_data hold(C* c) {
    clib::sio_data v(c);
    c->del_ref();
    return v;
}

clib::sio_data list_of(std::initializer_list<clib::sio_data> values) {
    clib::sio_list* l = clib::sio_list::create();
    for (const clib::sio_data& v : values) l->push(v);
    return hold(l);
}

clib::sio_data map_of(std::initializer_list<std::pair<clib::sio_data, clib::sio_data>> pairs) {
    clib::sdata_map* m = clib::sdata_map::create();
    for (const auto& [k, v] : pairs) m->write(k, v);
    return hold(m);
}

// A value of every kind, with texts long enough that container headers take 1 to 3 size bytes.
clib::sio_data rich_value() {
    std::string long_text(300, 'q'), huge_text(70000, 'z');
    const unsigned char raw[] = {0, 1, 2, 0xFF};
    return map_of({
        {clib::sio_data(1), clib::sio_data(true)},
        {clib::sio_data(2), clib::sio_data(char(-3))},
        {clib::sio_data(3), clib::sio_data(short(-2))},
        {clib::sio_data(4), clib::sio_data(0x00120034u)},
        {clib::sio_data(5), clib::sio_data(0x0000012345678901ll)},
        {clib::sio_data(6), clib::sio_data(0.75)},
        {clib::sio_data(7), clib::sio_data(1.5f)},
        {clib::sio_data("name"), clib::sio_data("player01")},
        {clib::sio_data("empty"), clib::sio_data("")},
        {clib::sio_data(8), clib::sio_data(raw, 4)},
        {clib::sio_data(9), clib::sio_data(long_text)},
        {clib::sio_data(10),
         list_of({clib::sio_data(1), map_of({{clib::sio_data(0), clib::sio_data(huge_text)}}), list_of({}),
                  map_of({})})},
        {clib::sio_data(11), clib::sio_data(0ull)},
    });
}

// An output stream that is not a memory buffer, so encoders go through write_bytes.
class plain_output : public clib::sostream {
public:
    bool write_bytes(const void* src, std::size_t n) override {
        if (n == 0) return true;
        if (!src) return false;
        const auto* p = static_cast<const unsigned char*>(src);
        b.insert(b.end(), p, p + n);
        return true;
    }
    bytes b;
};

struct encoded {
    bool ok;
    bytes b;
};

encoded in_place(const clib::sio_data& v, const bytes& prefix) {
    clib::somem_stream out;
    out.write_bytes(prefix.data(), prefix.size());
    const bool ok = v.serializ(&out);
    return {ok, bytes(out.get_data() + prefix.size(), out.get_data() + out.get_data_size())};
}

encoded streamed(const clib::sio_data& v) {
    plain_output out;
    const bool ok = v.serializ(&out);
    return {ok, out.b};
}

TEST(sio_paths, in_place_encoding_matches_the_streamed_one) {
    const clib::sio_data no_container(static_cast<clib::sdata_map*>(nullptr));
    const struct {
        const char* name;
        clib::sio_data value;
    } cases[] = {
        {"rich", rich_value()},
        {"empty map", map_of({})},
        {"empty list", list_of({})},
        {"a number", clib::sio_data(70000)},
        {"a list failing at its third value",
         list_of({clib::sio_data(1), clib::sio_data("two"), no_container, clib::sio_data(4)})},
        {"a failure nested two deep",
         map_of({{clib::sio_data(1),
                  list_of({clib::sio_data(5), map_of({{clib::sio_data(2), no_container}})})}})},
    };
    for (const auto& c : cases) {
        const encoded ref = streamed(c.value);
        for (const bytes& prefix : {bytes{}, bytes{0xAA, 0xBB, 0xCC}}) {
            const encoded got = in_place(c.value, prefix);
            EXPECT_EQ(got.ok, ref.ok) << c.name;
            EXPECT_EQ(got.b, ref.b) << c.name << " after " << prefix.size() << " bytes";
        }
    }
    EXPECT_FALSE(streamed(cases[4].value).ok);
    EXPECT_TRUE(streamed(cases[0].value).ok);
}

// Decodes b from memory and through a stream without memory; both must agree on the result, the bytes
// consumed and, when they succeed, what the value encodes to again.
void expect_same_decoding(const bytes& b, const std::string& what) {
    clib::simem_stream mem(b.data(), b.size(), false);
    file_like_stream file(b);
    clib::sio_data a, c;
    const bool ok_mem = a.unserializ(&mem);
    const bool ok_file = c.unserializ(&file);
    ASSERT_EQ(ok_mem, ok_file) << what;
    ASSERT_EQ(mem.get_current_offset(), file.get_current_offset()) << what;
    if (ok_mem) {
        bytes x = sio_test::encode(a), y = sio_test::encode(c);
        if (x != y) {
            // Damage can turn a map key into a container, whose hash is its address: the two maps then
            // hold the same pairs in different orders.
            std::sort(x.begin(), x.end());
            std::sort(y.begin(), y.end());
            ASSERT_EQ(x, y) << what;
        }
    } else {
        ASSERT_EQ(a.type, clib::SIO_BOOL) << what;
        ASSERT_EQ(a.value, 0u) << what;
    }
}

TEST(sio_paths, pointer_decoding_matches_the_streamed_one_on_whole_cut_and_damaged_input) {
    std::string text(300, 'q');
    const clib::sio_data small = map_of({
        {clib::sio_data(1), clib::sio_data(-5)},
        {clib::sio_data("t"), clib::sio_data(text)},
        {clib::sio_data(2), list_of({clib::sio_data(0.5), clib::sio_data(7ll),
                                     map_of({{clib::sio_data(3), clib::sio_data(true)}})})},
        {clib::sio_data(4), clib::sio_data(short(513))},
    });
    const bytes whole = sio_test::encode(small);
    expect_same_decoding(whole, "whole");
    expect_same_decoding(sio_test::encode(rich_value()), "rich");
    for (std::size_t n = 0; n < whole.size(); ++n)
        expect_same_decoding(bytes(whole.begin(), whole.begin() + std::ptrdiff_t(n)),
                             "cut at " + std::to_string(n));
    for (std::size_t i = 0; i < whole.size(); ++i)
        for (unsigned char flip : {0x01, 0x0F, 0x80, 0xF0}) {
            bytes damaged = whole;
            damaged[i] ^= flip;
            expect_same_decoding(damaged, "byte " + std::to_string(i) + " ^ " + std::to_string(flip));
        }
}

TEST(sio_paths, a_decoded_map_keeps_the_last_of_equal_keys) {
    // Two pairs with the key 1: the later one wins, as with write.
    plain_output out;
    const unsigned char body[] = {0x51, 1, 0x51, 10, 0x51, 1, 0x51, 20};
    out.write_bytes("\xC0", 1);
    ASSERT_TRUE(clib::sio_codec::write_block(&out, body, sizeof body, 2));
    clib::simem_stream in(out.b.data(), out.b.size(), false);
    clib::sio_data v;
    ASSERT_TRUE(v.unserializ(&in));
    int got = 0;
    ASSERT_TRUE(v.get_map()->read(clib::sio_data(1), got));
    EXPECT_EQ(got, 20);
    EXPECT_EQ(v.get_map()->get_size(), 1u);
}

}  // namespace
