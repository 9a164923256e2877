// The package header's two encodings and the package's header-keeping writes.
#include "net/npackage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/mem_stream.h"

namespace {

using clib::npackage;
using clib::npackage_header;
using clib::ref_ptr;

// Fixes the 8-byte header layout in its buffer and stream forms, and the upkeep of the length by
// the package that holds the header. On the header, unserial writes the fields out and serial
// reads them back; both fail on a buffer of 7 bytes or a null stream. A package keeps a reference
// to its attached header and sets total_length to its data size plus 8.
TEST(npackage_header, buffer_form_is_little_endian_id_then_length) {
    auto h = ref_ptr<npackage_header>::adopt(new npackage_header());
    EXPECT_EQ(h->get_header_size(), 8u);
    EXPECT_EQ(h->message_id, 0u);
    EXPECT_EQ(h->total_length, 0u);
    // Four different bytes in each field make a swapped byte order or swapped fields visible.
    h->message_id = 0x04030201;
    h->total_length = 0x0C0B0A09;
    unsigned char out[8] = {};
    ASSERT_TRUE(h->unserial(out, 8));
    const unsigned char expected[8] = {1, 2, 3, 4, 9, 10, 11, 12};
    EXPECT_EQ(0, std::memcmp(out, expected, 8));
    EXPECT_FALSE(h->unserial(out, 7));

    auto back = ref_ptr<npackage_header>::adopt(new npackage_header());
    EXPECT_FALSE(back->serial(out, 7));
    ASSERT_TRUE(back->serial(out, 8));
    EXPECT_EQ(back->message_id, 0x04030201u);
    EXPECT_EQ(back->total_length, 0x0C0B0A09u);
}

TEST(npackage_header, stream_form_matches_the_buffer_form) {
    auto h = ref_ptr<npackage_header>::adopt(new npackage_header());
    h->message_id = 970;
    h->total_length = 123456;
    clib::smem_stream s;
    ASSERT_TRUE(h->unserial(&s));
    unsigned char direct[8];
    h->unserial(direct, 8);
    ASSERT_EQ(s.get_data_size(), 8u);
    EXPECT_EQ(0, std::memcmp(s.get_data(), direct, 8));

    auto back = ref_ptr<npackage_header>::adopt(new npackage_header());
    ASSERT_TRUE(back->serial(&s));
    EXPECT_EQ(back->message_id, 970u);
    EXPECT_EQ(back->total_length, 123456u);
    EXPECT_FALSE(back->serial(&s));  // nothing left
    EXPECT_FALSE(back->serial(static_cast<clib::sistream*>(nullptr)));
    EXPECT_FALSE(back->unserial(static_cast<clib::sostream*>(nullptr)));
}

TEST(npackage, every_write_keeps_the_header_length_current) {
    auto p = ref_ptr<npackage>::adopt(new npackage());
    auto h = ref_ptr<npackage_header>::adopt(new npackage_header());
    // These 4 bytes are counted when the header is attached: 8 + 4 = 12.
    p->write_uint(5);  // written before the header is attached
    p->set_header(h.get());
    EXPECT_EQ(h->get_ref(), 2);
    EXPECT_EQ(h->total_length, 12u);
    ASSERT_TRUE(p->write_string("hello"));
    // A string is written as a 2-byte length and its characters, so the total becomes 12 + 2 + 5 =
    // 19.
    EXPECT_EQ(h->total_length, 12u + 2 + 5);
    EXPECT_FALSE(p->write_bytes(nullptr, 3));
    EXPECT_FALSE(p->write_bytes("x", 0));
    EXPECT_EQ(h->total_length, 19u);

    auto other = ref_ptr<npackage_header>::adopt(new npackage_header());
    // Attaching another header releases the first one and brings the new one up to date at once,
    // without waiting for a write.
    p->set_header(other.get());
    EXPECT_EQ(h->get_ref(), 1);
    EXPECT_EQ(other->total_length, 19u);
    p->set_header(nullptr);
    EXPECT_EQ(other->get_ref(), 1);
    EXPECT_EQ(p->get_header(), nullptr);
}

TEST(npackage, copy_constructor_reads_from_the_start) {
    const unsigned char data[] = {7, 0, 0, 0, 9};
    auto p = ref_ptr<npackage>::adopt(new npackage(data, sizeof data));
    EXPECT_EQ(p->get_data_size(), 5u);
    std::uint32_t v = 0;
    ASSERT_TRUE(p->read_uint(v));
    EXPECT_EQ(v, 7u);
    // The integer took 4 of the 5 bytes.
    EXPECT_EQ(p->avaible(), 1u);
    EXPECT_EQ(p->get_header(), nullptr);
}

}  // namespace
