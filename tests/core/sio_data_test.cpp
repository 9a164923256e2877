// test-labels: unit
#include "core/sio_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/mem_stream.h"
#include "core/sdata_map.h"
#include "core/sio_list.h"

namespace {

using bytes = std::vector<unsigned char>;

// Returns whatever reached the memory stream even when serializ fails, so a test can check both
// the result, through ok, and that nothing was written.
bytes encode(const clib::sio_data& v, bool* ok = nullptr) {
    clib::somem_stream out;
    bool r = v.serializ(&out);
    if (ok) *ok = r;
    return bytes(out.get_data(), out.get_data() + out.get_data_size());
}

// Passes on only the result of unserializ. Bytes left over after the value are not noticed here.
bool decode(const bytes& in, clib::sio_data& v) {
    clib::simem_stream s(in.data(), in.size(), false);
    return v.unserializ(&s);
}

// An output stream that refuses every write.
class refusing_stream : public clib::sostream {
public:
    // Even a write of zero bytes fails, so serializ can return false only if it passes the result
    // of its writes up.
    bool write_bytes(const void*, std::size_t) override { return false; }
};

// A value with its exact bytes. The bytes must be the form the encoder itself picks, because the
// tests go both ways and encode the decoded value once more.
struct vector_case {
    const char* name;
    clib::sio_data value;
    bytes encoded;
};

// The high nibble of the first byte is the type. For integers of up to 32 bits the low nibble is a
// mask of the bytes that follow, lowest first, with zero bytes left out: 0x00120034 is 34 00 12 00
// in memory, so bits 0 and 2 are set and the result is 65 34 12. 64-bit integers and pointers
// carry the mask in a byte of its own: 0x100000000 has only byte 4, giving 90 10 01. Text and byte
// data mask their length the same way.
std::vector<vector_case> vectors() {
    // The casts choose the constructor and with it the type nibble. A long goes out under the
    // int64 tag, and 1.0f keeps its zero bytes, since floating point values have no mask.
    std::vector<vector_case> v = {
        {"true", clib::sio_data(true), {0x01}},
        {"false", clib::sio_data(false), {0x00}},
        {"char 0", clib::sio_data(char(0)), {0x10}},
        {"char 0x41", clib::sio_data(char(0x41)), {0x11, 0x41}},
        {"uchar 0xFF", clib::sio_data((unsigned char)0xFF), {0x21, 0xFF}},
        {"short -2", clib::sio_data(short(-2)), {0x33, 0xFE, 0xFF}},
        {"ushort 0x1200", clib::sio_data((unsigned short)0x1200), {0x42, 0x12}},
        {"int 0", clib::sio_data(0), {0x50}},
        {"int 0x12", clib::sio_data(0x12), {0x51, 0x12}},
        {"int -1", clib::sio_data(-1), {0x5F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"uint 0x00120034", clib::sio_data(0x00120034u), {0x65, 0x34, 0x12}},
        {"uint 0xFF000000", clib::sio_data(0xFF000000u), {0x68, 0xFF}},
        {"float 1.0", clib::sio_data(1.0f), {0x70, 0x00, 0x00, 0x80, 0x3F}},
        {"double 1.0", clib::sio_data(1.0), {0x80, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"int64 0x100000000", clib::sio_data(0x100000000ll), {0x90, 0x10, 0x01}},
        {"long -1", clib::sio_data(-1l), {0x90, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"uint64 0", clib::sio_data(0ull), {0xF0, 0x00}},
        {"uint64 5", clib::sio_data(5ull), {0xF0, 0x01, 0x05}},
        {"text abc", clib::sio_data("abc"), {0xA1, 0x03, 0x61, 0x62, 0x63}},
        {"empty text", clib::sio_data(""), {0xA0}},
        {"bytes", clib::sio_data((const unsigned char*)"\x01\x00\x02", 3), {0xB1, 0x03, 0x01, 0x00, 0x02}},
        {"empty bytes", clib::sio_data((const unsigned char*)"", 0), {0xB0}},
    };
    // Addresses are full width here; the sign-extended 32-bit address is what a 32-bit build writes.
    if constexpr (sizeof(void*) == 4) {
        // Sign extension makes this 0xFFFFFFFF80000000: bytes 3 to 7 are not zero, so the mask is
        // F8, followed by 80 and four FF.
        v.push_back({"pointer 0x80000000",
                     clib::sio_data(reinterpret_cast<void*>(std::uintptr_t(0x80000000u))),
                     {0xE0, 0xF8, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}});
    } else {
        // With no sign extension only byte 3 is set, hence mask 08 and the single byte 80.
        v.push_back({"pointer 0x80000000",
                     clib::sio_data(reinterpret_cast<void*>(std::uintptr_t(0x80000000u))),
                     {0xE0, 0x08, 0x80}});
        // This address gives the same bytes that a 32-bit build writes for 0x80000000.
        v.push_back({"pointer high",
                     clib::sio_data(reinterpret_cast<void*>(std::uintptr_t(0xFFFFFFFF80000000ull))),
                     {0xE0, 0xF8, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}});
    }
    return v;
}

TEST(sio_data, example_vectors_encode_and_decode) {
    for (const vector_case& c : vectors()) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        EXPECT_EQ(encode(c.value, &ok), c.encoded);
        EXPECT_TRUE(ok);
        clib::sio_data back;
        ASSERT_TRUE(decode(c.encoded, back));
        EXPECT_EQ(back.type, c.value.type);
        // Two byte values with equal contents but separate objects are not equal under ==, so the
        // contents are compared by hand.
        if (c.value.type == clib::SIO_BYTES) {
            unsigned la, lb;
            const unsigned char* a = c.value.get_bytes(la);
            const unsigned char* b = back.get_bytes(lb);
            ASSERT_EQ(la, lb);
            // Byte data of length zero decodes to a null pointer, which must not reach memcmp.
            EXPECT_TRUE(la == 0 ? b == nullptr : std::memcmp(a, b, la) == 0);
        } else {
            EXPECT_TRUE(back == c.value);
            // For text, equal contents are enough. The raw value field is compared only for the
            // other types.
            if (c.value.type != clib::SIO_STRING) {
                EXPECT_EQ(back.value, c.value.value);
            }
        }
        // Encoding the decoded value again shows that the decoder lost nothing the encoder depends
        // on.
        EXPECT_EQ(encode(back), c.encoded);
    }
}

// Cuts each encoding at every length short of the whole. No cut may pass as a complete value, and
// a failed decode must leave a plain false, not a half-read value.
TEST(sio_data, every_prefix_of_an_encoding_fails_and_leaves_false) {
    std::vector<bytes> encodings;
    for (const vector_case& c : vectors()) encodings.push_back(c.encoded);
    clib::sdata_map* map = clib::sdata_map::create();
    clib::sio_list* list = clib::sio_list::create();
    list->push(clib::sio_data("inner"));
    list->push(clib::sio_data(1234567));
    // The list is nested in the map and also encoded alone below, so the cuts fall inside inner
    // headers and entries as well as outer ones.
    map->write(clib::sio_data(7), clib::sio_data(list));
    map->write(clib::sio_data("k"), clib::sio_data(2.5));
    encodings.push_back(encode(clib::sio_data(map)));
    encodings.push_back(encode(clib::sio_data(list)));
    // The encodings are plain bytes, so the containers can go as soon as both have been encoded.
    clib::sdata_map::del(map);
    clib::sio_list::del(list);

    for (const bytes& whole : encodings) {
        // Starts at 0 to cover empty input and stops before the full size, which would decode.
        for (std::size_t n = 0; n < whole.size(); ++n) {
            bytes prefix(whole.begin(), whole.begin() + std::ptrdiff_t(n));
            SCOPED_TRACE(testing::Message() << "prefix " << n << " of " << whole.size());
            // Starts out holding text, so the checks below prove that a failure drops the old
            // content.
            clib::sio_data plain("previous");
            EXPECT_FALSE(decode(prefix, plain));
            EXPECT_EQ(plain.type, clib::SIO_BOOL);
            EXPECT_EQ(plain.value, 0u);
            // sio_data_buf has to fail on the same cuts. It gets a stream of its own because
            // decode has already used up another one.
            clib::sio_data_buf lazy;
            clib::simem_stream s(prefix.data(), prefix.size(), false);
            EXPECT_FALSE(lazy.unserializ(&s));
            EXPECT_EQ(lazy.type, clib::SIO_BOOL);
        }
    }
}

TEST(sio_data, short_and_oversized_lengths_fail_without_reading) {
    // The length after the tag follows the mask too: AC has bits 2 and 3 set, so 00 01 are bytes 2
    // and 3 and the length is 0x01000000. A claimed length has to be checked against the bytes
    // that are left, and adding 1 to 0xFFFFFFFF for a terminator would give 0 in 32 bits.
    const bytes cases[] = {
        {0xA1, 0x03, 0x61},                    // text shorter than its length
        {0x90, 0x03, 0x01},                    // one value byte missing
        {0xAF, 0xFF, 0xFF, 0xFF, 0xFF},        // length 0xFFFFFFFF: would wrap the terminator
        {0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},  // byte data of 4 GiB
        {0xAC, 0x00, 0x01, 0x61},              // 16 MiB claimed, one byte there
        {0x70, 0x00, 0x00, 0x80},              // float short of a byte
        {0x80, 0x00},                          // double short
    };
    for (const bytes& c : cases) {
        clib::sio_data v;
        EXPECT_FALSE(decode(c, v));
        EXPECT_EQ(v.type, clib::SIO_BOOL);
    }
}

TEST(sio_data, decoding_accepts_what_the_masks_say) {
    // Most of these forms are ones the encoder would not choose, yet they must decode. In 36 22
    // bit 1 puts 22 into byte 1, giving 0x2200, and bit 2 takes no input byte. In 9F 81 01 02 the
    // mask 81 names bytes 0 and 7.
    struct {
        bytes in;
        std::uint32_t type;
        std::uint64_t value;
    } cases[] = {
        {{0x03}, clib::SIO_BOOL, 1},              // only bit 0 of a bool tag counts
        {{0x11, 0x00}, clib::SIO_CHAR, 0},        // a zero byte present in the form
        {{0x36, 0x22}, clib::SIO_SHORT, 0x2200},  // bit 2 of a 16-bit tag ignored
        {{0x54, 0x77}, clib::SIO_INT, 0x770000},  // byte 2 alone
        {{0x9F, 0x81, 0x01, 0x02}, clib::SIO_INT64, 0x0200000000000001ull},  // tag nibble ignored
        {{0xE0, 0x00}, clib::SIO_POINTER, 0},
        {{0x33, 0x34, 0x12}, clib::SIO_SHORT, 0x1234},  // both bytes
        {{0x37, 0x01, 0x02}, clib::SIO_SHORT, 0x0201},  // both bytes, bit 2 ignored
        {{0x43, 0x00, 0x80}, clib::SIO_USHORT, 0x8000},
        {{0x53, 0xFF, 0x01}, clib::SIO_INT, 0x01FF},  // the two low bytes
        {{0x63, 0x02, 0x00}, clib::SIO_UINT, 0x0002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << unsigned(c.in[0]));
        clib::sio_data v;
        ASSERT_TRUE(decode(c.in, v));
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(v.value, c.value);
        // The same bytes as the one value of a list, which decodes its entries by its own path.
        bytes list = {0xD0, 0x61, std::uint8_t(c.in.size()), 0x61, 0x01};
        // The list header is the tag D0, then the byte size of the entries and their count, each
        // written as an unsigned integer (61 plus one byte). The size covers the entries alone, so
        // it equals the length of the one entry added here.
        list.insert(list.end(), c.in.begin(), c.in.end());
        clib::sio_data l;
        ASSERT_TRUE(decode(list, l));
        clib::sio_data entry;
        ASSERT_TRUE(l.get_list()->read(0, entry));
        EXPECT_EQ(entry.type, c.type);
        EXPECT_EQ(entry.value, c.value);
    }
    // An entry whose mask asks for more bytes than its container holds.
    for (const bytes& cut :
         {bytes{0xD0, 0x61, 0x02, 0x61, 0x01, 0x53, 0x01}, bytes{0xD0, 0x61, 0x01, 0x61, 0x01, 0x31}}) {
        // In the first case the container holds 2 bytes, but 53 asks for two value bytes after the
        // tag and only 01 is there. In the second the size is 1, which the tag 31 uses up before
        // its value byte.
        clib::sio_data l;
        EXPECT_FALSE(decode(cut, l));
    }
}

TEST(sio_data, refused_writes_and_impossible_values_fail) {
    refusing_stream refuse;
    for (const vector_case& c : vectors()) EXPECT_FALSE(c.value.serializ(&refuse)) << c.name;
    // The map is empty, so the failure has to come from writing its header and not from an entry.
    clib::sdata_map* map = clib::sdata_map::create();
    EXPECT_FALSE(clib::sio_data(map).serializ(&refuse));
    clib::sdata_map::del(map);

    // Values whose type is set by hand with no object behind it, or whose type code is unknown.
    // They must fail before the tag goes out, or a broken value would be left in the stream.
    clib::sio_data no_map;
    no_map.type = clib::SIO_MAP;
    clib::sio_data no_list;
    no_list.type = clib::SIO_LIST;
    clib::sio_data unknown;
    unknown.type = 0x05;
    for (const clib::sio_data* v : {&no_map, &no_list, &unknown}) {
        // Starts true so that only a reported failure can make it false.
        bool ok = true;
        EXPECT_TRUE(encode(*v, &ok).empty());
        EXPECT_FALSE(ok);
    }
    EXPECT_FALSE(clib::sio_data(1).serializ(nullptr));

    // Text without a string object is no error, unlike a missing map or list: it encodes as empty
    // text.
    clib::sio_data no_string;
    no_string.type = clib::SIO_STRING;
    EXPECT_EQ(encode(no_string), bytes{0xA0});
}

TEST(sio_data, static_writers_match_the_value_encoding) {
    // Lambdas without captures convert to plain function pointers, which is why each one repeats
    // its value instead of taking it from the row.
    struct {
        clib::sio_data value;
        bool (*write)(clib::sostream*);
    } cases[] = {
        {clib::sio_data(true),
         [](clib::sostream* o) { return clib::sio_data::serializ_ex(o, true, clib::SIO_BOOL); }},
        {clib::sio_data(char(-3)),
         [](clib::sostream* o) { return clib::sio_data::serializ_ex(o, char(-3), clib::SIO_CHAR); }},
        {clib::sio_data((unsigned char)7),
         [](clib::sostream* o) { return clib::sio_data::serializ_ex(o, (unsigned char)7, clib::SIO_UCHAR); }},
        {clib::sio_data(short(0x100)),
         [](clib::sostream* o) { return clib::sio_data::serializ_ex(o, short(0x100), clib::SIO_SHORT); }},
        {clib::sio_data((unsigned short)0xFFFF),
         [](clib::sostream* o) {
             return clib::sio_data::serializ_ex(o, (unsigned short)0xFFFF, clib::SIO_USHORT);
         }},
        {clib::sio_data(-5),
         [](clib::sostream* o) { return clib::sio_data::serializ_ex(o, -5, clib::SIO_INT); }},
        {clib::sio_data(0x01000001u),
         [](clib::sostream* o) { return clib::sio_data::serializ_ex(o, 0x01000001u, clib::SIO_UINT); }},
        {clib::sio_data(-0.5f),
         [](clib::sostream* o) { return clib::sio_data::serializ_ex(o, -0.5f, clib::SIO_FLOAT); }},
        {clib::sio_data(3.25),
         [](clib::sostream* o) { return clib::sio_data::serializ_ex(o, 3.25, clib::SIO_DOUBLE); }},
        {clib::sio_data(-7ll),
         [](clib::sostream* o) { return clib::sio_data::serializ_ex(o, -7ll, clib::SIO_INT64); }},
        {clib::sio_data(1ull << 40),
         [](clib::sostream* o) { return clib::sio_data::serializ_ex(o, 1ull << 40, clib::SIO_UINT64); }},
        {clib::sio_data(reinterpret_cast<void*>(std::uintptr_t(0x1234))),
         [](clib::sostream* o) {
             // The address is never followed; only its number is written.
             return clib::sio_data::serializ_ex(o, reinterpret_cast<void*>(std::uintptr_t(0x1234)),
                                                clib::SIO_POINTER);
         }},
        {clib::sio_data("name"),
         [](clib::sostream* o) { return clib::sio_data::serializ_string_ex(o, "name"); }},
        {clib::sio_data("name"),
         [](clib::sostream* o) { return clib::sio_data::serializ_ex(o, clib::string("name")); }},
        {clib::sio_data((const unsigned char*)"ab", 2),
         [](clib::sostream* o) { return clib::sio_data::serializ_data_ex(o, "ab", 2); }},
    };
    for (auto& c : cases) {
        clib::somem_stream out;
        ASSERT_TRUE(c.write(&out));
        EXPECT_EQ(bytes(out.get_data(), out.get_data() + out.get_data_size()), encode(c.value));
        // Each writer must also refuse a null stream.
        EXPECT_FALSE(c.write(nullptr));
    }
    // A writer of another type's form under a caller's code, as the updater writes lengths.
    clib::somem_stream out;
    // The tag comes from the code passed, not from the argument type: an int goes out as SIO_UINT.
    // 0x0300 has only byte 1 set, so the mask is 2 and the bytes are 62 03.
    ASSERT_TRUE(clib::sio_data::serializ_ex(&out, 0x0300, clib::SIO_UINT));
    EXPECT_EQ(bytes(out.get_data(), out.get_data() + out.get_data_size()), (bytes{0x62, 0x03}));

    clib::somem_stream sink;
    // Null sources are refused before the tag is written, so the sink stays empty. A sio_data
    // built from a null text is different: it encodes as A0.
    EXPECT_FALSE(clib::sio_data::serializ_string_ex(&sink, nullptr));
    EXPECT_FALSE(clib::sio_data::serializ_data_ex(&sink, nullptr, 3));
    EXPECT_FALSE(clib::sio_data::serializ_map_ex(&sink, nullptr));
    EXPECT_FALSE(clib::sio_data::serializ_list_ex(&sink, nullptr));
    EXPECT_EQ(sink.get_data_size(), 0u);
}

TEST(sio_data, accessors_answer_only_for_their_type) {
    clib::sio_data i(5);
    // On a wrong type get_string gives an empty text that is never null, while get_map and
    // get_bytes give null. The length starts at 9 to show that get_bytes resets it.
    EXPECT_STREQ(i.get_string(), "");
    EXPECT_EQ(i.get_map(), nullptr);
    unsigned len = 9;
    EXPECT_EQ(i.get_bytes(len), nullptr);
    EXPECT_EQ(len, 0u);

    clib::sio_list* list = clib::sio_list::create();
    clib::sio_data l(list);
    EXPECT_EQ(l.get_map(), nullptr);
    EXPECT_EQ(l.get_list(), list);
    clib::sio_list::del(list);

    clib::sio_data empty_bytes;
    ASSERT_TRUE(decode({0xB0}, empty_bytes));
    EXPECT_EQ(empty_bytes.type, clib::SIO_BYTES);
    EXPECT_EQ(empty_bytes.get_bytes(len), nullptr);
    EXPECT_EQ(len, 0u);
    clib::sio_data_buf empty_lazy;
    clib::simem_stream s((const unsigned char*)"\xB0", 1, false);
    ASSERT_TRUE(empty_lazy.unserializ(&s));
    // Empty byte values compare equal although they were decoded separately, which does not hold
    // for separate values that have contents.
    EXPECT_TRUE(empty_lazy == empty_bytes);

    // Text ends at its first zero byte: of the three characters given only the a is kept and
    // encoded, with length 1.
    clib::sio_data text(std::string("a\0b", 3));
    EXPECT_STREQ(text.get_string(), "a");
    EXPECT_EQ(encode(text), (bytes{0xA1, 0x01, 0x61}));
    // The cast is needed to select the text constructor. A null text becomes empty text.
    EXPECT_EQ(clib::sio_data(static_cast<const char*>(nullptr)).get_string()[0], '\0');
    EXPECT_EQ(encode(clib::sio_data(static_cast<const char*>(nullptr))), bytes{0xA0});
}

// The count is 1 after create and 2 once a holds the string; b and c bring it to 4. Moving c into
// d hands the reference over, giving d a number drops one, and the end of the block releases the
// one in b, back to 2.
TEST(sio_data, copies_share_objects_and_count_references) {
    clib::sio_string* s = clib::sio_string::create("shared");
    clib::sio_data a;
    a << s;
    EXPECT_EQ(s->get_ref(), 2);
    {
        clib::sio_data b(a);
        clib::sio_data c;
        c = b;
        EXPECT_EQ(s->get_ref(), 4);
        // Assigning a value to itself must not release the object before taking it again.
        const clib::sio_data& same = c;
        c = same;
        EXPECT_EQ(s->get_ref(), 4);
        clib::sio_data d(std::move(c));
        EXPECT_EQ(c.type, clib::SIO_BOOL);
        EXPECT_EQ(s->get_ref(), 4);
        d = clib::sio_data(3);
        EXPECT_EQ(s->get_ref(), 3);
    }
    EXPECT_EQ(s->get_ref(), 2);
    a << s;  // holding the same object again keeps one reference for the value
    EXPECT_EQ(s->get_ref(), 2);
    a.clear();
    // Clearing drops the reference and zeroes the value but keeps the type, unlike a move, which
    // leaves a bool behind.
    EXPECT_EQ(a.type, clib::SIO_STRING);
    EXPECT_EQ(a.value, 0u);
    EXPECT_EQ(s->get_ref(), 1);
    // This gives up the last reference and also sets the caller's pointer to null.
    clib::sio_string::del(s);
    EXPECT_EQ(s, nullptr);
}

TEST(sio_data, equality_and_hash) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The type takes part in equality, so 1 and 1u differ, while 7ll and 7l are both stored as
    // int64. Byte data is equal only when both values share one object.
    struct {
        clib::sio_data a, b;
        bool equal;
    } pairs[] = {
        {clib::sio_data("x"), clib::sio_data(std::string("x")), true},
        {clib::sio_data("x"), clib::sio_data("y"), false},
        {clib::sio_data(1), clib::sio_data(1u), false},
        {clib::sio_data(0.0), clib::sio_data(-0.0), true},
        {clib::sio_data(0.0f), clib::sio_data(-0.0f), true},
        {clib::sio_data(nan), clib::sio_data(nan), false},
        {clib::sio_data(7ll), clib::sio_data(7l), true},
        {clib::sio_data(7ll), clib::sio_data(7ull), false},
        {clib::sio_data(short(-1)), clib::sio_data(short(-1)), true},
        {clib::sio_data((const unsigned char*)"a", 1), clib::sio_data((const unsigned char*)"a", 1), false},
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(p.a == p.b, p.equal) << p.a.type << " " << p.b.type;
        // Equal values must hash alike, or hash table lookups would miss them. Unequal ones may
        // collide, so nothing is checked for them.
        if (p.equal) {
            EXPECT_EQ(clib::hash_value(p.a), clib::hash_value(p.b));
        }
    }
    clib::sio_data bytes_value((const unsigned char*)"a", 1);
    clib::sio_data same_object(bytes_value);
    EXPECT_TRUE(bytes_value == same_object);

    // The hashes of the 32-bit hash tables, worked by hand from their formulas.
    struct {
        // Two 32-bit halves s and v fold as s ^ (v + (s << 6) + (s >> 2)). 0x100000002 starts from
        // its high half: 1 ^ (2 + 64 + 0) = 67. A double starts from its low half, so 1.0, whose
        // low half is 0, hashes to its high half 0x3FF00000. For text, "x" gives 0x9E3779B9 +
        // 0x78. Negative zero hashes like zero because the two are equal.
        clib::sio_data v;
        std::uint32_t hash;
    } hashes[] = {
        {clib::sio_data(true), 1},
        {clib::sio_data((unsigned char)0xFE), 0xFE},
        {clib::sio_data(short(-1)), 0xFFFFFFFFu},
        {clib::sio_data((unsigned short)0xFFFF), 0xFFFF},
        {clib::sio_data(-2), 0xFFFFFFFEu},
        {clib::sio_data(0.0f), 0},
        {clib::sio_data(-0.0), 0},
        {clib::sio_data(1.0f), 0x3F800000u},
        {clib::sio_data(1.0), 0x3FF00000u},
        {clib::sio_data(0.1), 0x551FFFE5u},
        {clib::sio_data(std::numeric_limits<double>::infinity()), 0xFFFFFFFFu},
        {clib::sio_data(-std::numeric_limits<float>::infinity()), 0xFFFFFFFEu},
        {clib::sio_data(nan), 0xFFFFFFFDu},
        {clib::sio_data(5ll), 5},
        {clib::sio_data(-1ll), 0xFFFFFFFFu},
        {clib::sio_data(0x100000002ull), 67},
        {clib::sio_data("x"), 0x9E377A31u},
        {clib::sio_data(""), 0},
    };
    for (const auto& h : hashes) EXPECT_EQ(clib::hash_value(h.v), h.hash) << h.v.type;
}

TEST(sio_data, ordering) {
    EXPECT_TRUE(clib::sio_data(true) < clib::sio_data(char(0)));  // by type code first
    EXPECT_TRUE(clib::sio_data(5) < clib::sio_data(-1));          // a negative int orders last
    // int64 values compare with their sign, while int values order as if unsigned; code that sorts
    // keys cannot treat the two alike.
    EXPECT_TRUE(clib::sio_data(-1ll) < clib::sio_data(1ll));
    EXPECT_TRUE(clib::sio_data(-1.5) < clib::sio_data(1.0));
    EXPECT_TRUE(clib::sio_data("ab") < clib::sio_data("b"));
    // Equal values are not less than each other, as ordered containers require.
    EXPECT_FALSE(clib::sio_data("b") < clib::sio_data("b"));
}

TEST(sio_string_and_bytearray, create_reset_and_index) {
    clib::sio_string* s = clib::sio_string::create(3u);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->get_length(), 3u);
    // Compares four bytes for a length of 3, to include the terminator.
    EXPECT_EQ(std::memcmp(s->get_data(), "\0\0\0", 4), 0);
    // A length of 0 means up to the terminator, so the capacity becomes 5 characters plus 1.
    ASSERT_TRUE(s->reset("hello", 0));
    EXPECT_STREQ(s->get_data(), "hello");
    EXPECT_EQ(s->get_capacity(), 6u);
    ASSERT_TRUE(s->reset("hello", 2));
    EXPECT_STREQ(s->get_data(), "he");
    EXPECT_FALSE(s->reset(nullptr, 1));
    s->clear();
    EXPECT_STREQ(s->get_data(), "");
    clib::sio_string::del(s);
    // del takes the pointer by reference to null it, so a named variable is needed. A null one is
    // accepted.
    clib::sio_string* none = nullptr;
    clib::sio_string::del(none);
    // Room for the terminator would wrap this length to 0 in 32 bits, so create has to return
    // null.
    EXPECT_EQ(clib::sio_string::create(0xFFFFFFFFu), nullptr);

    clib::sio_bytearray* a = clib::sio_bytearray::create(3, 0xAB);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ((*a)[0], 0xABu);
    EXPECT_EQ((*a)[2], 0xABu);
    // An index past the end reads as 0.
    EXPECT_EQ((*a)[3], 0u);
    ASSERT_TRUE(a->reset((const unsigned char*)"xy", 2));
    EXPECT_EQ(a->get_size(), 2u);
    // A shorter reset keeps the block: the size drops to 2 while the capacity stays 3.
    EXPECT_EQ(a->get_capacity(), 3u);
    EXPECT_EQ((*a)[1], unsigned('y'));
    a->clear();
    // Cleared byte data has a null pointer, while a cleared string still gives an empty text.
    EXPECT_EQ(a->get_data(), nullptr);
    clib::sio_bytearray::del(a);
    // A null source with a size gives that many zero bytes.
    clib::sio_bytearray* copy = clib::sio_bytearray::create(nullptr, 4);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ((*copy)[3], 0u);
    clib::sio_bytearray::del(copy);
}

// Short texts share their string's block, longer ones have a block of their own: texts on both sides of
// that limit decode, grow, shrink and go away intact.
TEST(sio_string_and_bytearray, texts_around_the_shared_block_limit) {
    for (unsigned n : {0u, 1u, 7u, 62u, 63u, 64u, 65u, 200u}) {
        const std::string text(n, 'a');
        clib::sio_data v;
        ASSERT_TRUE(decode(encode(clib::sio_data(text)), v)) << n;
        EXPECT_EQ(std::string(v.get_string()), text) << n;
        clib::sio_string* s = clib::sio_string::create(n);
        ASSERT_NE(s, nullptr) << n;
        EXPECT_EQ(s->get_capacity(), n + 1) << n;
        EXPECT_EQ(std::string(s->get_data(), n), std::string(n, '\0')) << n;
        // The 70 extra characters take even the empty text past the largest size near the limit,
        // so each string that starts in the shared block has to move out of it.
        const std::string longer = text + std::string(70, 'b');
        ASSERT_TRUE(s->reset(longer.c_str(), 0)) << n;
        EXPECT_EQ(std::string(s->get_data()), longer) << n;
        ASSERT_TRUE(s->reset("cd", 0)) << n;
        EXPECT_STREQ(s->get_data(), "cd") << n;
        clib::sio_string::del(s);
    }
    clib::sio_data held;
    ASSERT_TRUE(decode(encode(clib::sio_data("kept")), held));
    clib::sio_data copy = held;
    held = clib::sio_data();
    EXPECT_STREQ(copy.get_string(), "kept") << "a copy keeps the string and its text alive";
}

TEST(ssecurity, copies_through) {
    char buf[8] = "abcdef";
    unsigned out = 0;
    // Source and target overlap by two bytes. Copying must act as if through a buffer: abcd lands
    // whole after ab, while a plain forward byte copy would give ababab.
    ASSERT_TRUE(clib::ssecurity::encrypt(clib::ssecurity::ssecurity_none, buf, 4, buf + 2, out, nullptr));
    EXPECT_EQ(out, 4u);
    EXPECT_STREQ(buf, "ababcd");
    // This fills the last two bytes of buf and overwrites its terminator, so the check compares
    // memory and not a string.
    ASSERT_TRUE(clib::ssecurity::decrypt(clib::ssecurity::ssecurity_none, buf, 2, buf + 6, out, "key"));
    EXPECT_EQ(std::memcmp(buf + 6, "ab", 2), 0);
    EXPECT_FALSE(clib::ssecurity::encrypt(clib::ssecurity::ssecurity_none, nullptr, 1, buf, out, nullptr));
    EXPECT_FALSE(clib::ssecurity::decrypt(clib::ssecurity::ssecurity_none, buf, 1, nullptr, out, nullptr));
}

}  // namespace
