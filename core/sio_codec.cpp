/*
 * Packs numbers by dropping their zero bytes and noting the kept ones in a mask, and builds from
 * that form the size and count header in front of a container's entry bytes. Reading goes header
 * first, then take_block or take_transient_block, which yield a view or a counted buffer.
 * Per-thread variables link the parts: nesting counts open levels, and reader_scope sets stream,
 * owner and level while a lazy reader decodes an entry, so a nested take_block can share the outer
 * buffer.
 */
#include "core/sio_codec.h"

#include "core/limits.h"
#include "core/sio_data.h"

namespace clib {
namespace sio_codec {
namespace {

thread_local int current_depth = 0;
thread_local const sistream* reader_stream = nullptr;
thread_local sio_bytearray* reader_owner = nullptr;

// Appends the bytes of v selected by its non-zero bytes (of the low width bytes) and returns the mask.
unsigned pack(std::uint64_t v, unsigned width, unsigned char*& p) {
    // Bit i marks byte i as kept: 0x010002 with width 4 gives mask 5 and the bytes 02 01, and zero
    // gives mask 0 and no bytes.
    unsigned mask = 0;
    for (unsigned i = 0; i < width; ++i) {
        unsigned char b = std::uint8_t(v >> (8 * i));
        if (b) {
            mask |= 1u << i;
            *p++ = b;
        }
    }
    return mask;
}

bool write_masked(sostream* out, std::uint8_t code, std::uint64_t v, unsigned width) {
    // Room for the tag and four bytes: width must not exceed 4, which also keeps the mask inside
    // the tag's low four bits.
    unsigned char buf[1 + 4];
    unsigned char* p = buf + 1;
    buf[0] = std::uint8_t(code | pack(v, width, p));
    return out->write_bytes(buf, std::size_t(p - buf));
}

}  // namespace

bool write_form8(sostream* out, std::uint8_t code, std::uint8_t v) {
    unsigned char buf[2] = {code, v};
    if (v) buf[0] |= 1;
    return out->write_bytes(buf, v ? 2 : 1);
}

bool write_form16(sostream* out, std::uint8_t code, std::uint16_t v) {
    return write_masked(out, code, v, 2);
}

bool write_form32(sostream* out, std::uint8_t code, std::uint32_t v) {
    return write_masked(out, code, v, 4);
}

bool write_form64(sostream* out, std::uint8_t code, std::uint64_t v) {
    unsigned char buf[2 + 8];
    unsigned char* p = buf + 2;
    buf[0] = code;
    buf[1] = std::uint8_t(pack(v, 8, p));
    return out->write_bytes(buf, std::size_t(p - buf));
}

bool read_masked(sistream* in, unsigned mask, std::uint64_t& v) {
    // Keeps the second table index below 16 and the count within the 8 bytes of buf.
    mask &= 0xFF;
    v = 0;
    if (!mask) return true;
    // Bits set in each nibble (the library's popcount is a call on this target).
    static constexpr unsigned char nibble_bits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    unsigned char buf[8];
    const unsigned count = unsigned(nibble_bits[mask & 0x0F] + nibble_bits[mask >> 4]);
    if (!in->read_bytes(buf, count)) return false;
    const unsigned char* p = buf;
    for (unsigned i = 0; i < 8; ++i)
        if (mask & (1u << i)) v |= std::uint64_t(*p++) << (8 * i);
    return true;
}

bool read_form64(sistream* in, std::uint64_t& v) {
    std::uint8_t mask;
    return in->read_bytes(&mask, 1) && read_masked(in, mask, v);
}

bool write_header(sostream* out, std::uint64_t size, std::uint32_t count) {
    unsigned char buf[max_header_size];
    std::size_t length;
    return place_header(buf, size, count, length) && out->write_bytes(buf, length);
}

bool write_block(sostream* out, const unsigned char* data, std::size_t size, std::uint32_t count) {
    // An empty body skips the second write, as data may be null then, for instance in a
    // lazy_entries that has taken nothing.
    return write_header(out, size, count) && (size == 0 || out->write_bytes(data, size));
}

bool read_header(sistream* in, std::uint32_t& size, std::uint32_t& count) {
    std::uint64_t fields[2];
    for (std::uint64_t& f : fields) {
        std::uint8_t tag;
        if (!in->read_bytes(&tag, 1) || (tag & 0xF0) != SIO_UINT || !read_masked(in, tag & 0x0F, f))
            return false;
    }
    // The casts lose nothing: a four-bit mask can select only bytes 0 to 3.
    size = std::uint32_t(fields[0]);
    count = std::uint32_t(fields[1]);
    return true;
}

bool read_header(const unsigned char*& p, const unsigned char* end, std::uint32_t& size,
                 std::uint32_t& count) {
    std::uint64_t fields[2];
    for (std::uint64_t& f : fields) {
        if (p == end) return false;
        const std::uint8_t tag = *p++;
        if ((tag & 0xF0) != SIO_UINT) return false;
        if (!read_masked(p, end, tag & 0x0F, f)) return false;
    }
    size = std::uint32_t(fields[0]);
    count = std::uint32_t(fields[1]);
    return true;
}

bool place_header(unsigned char* p, std::uint64_t size, std::uint32_t count, std::size_t& length) {
    if (size > max_input_alloc) return false;
    unsigned char* q = p + 1;
    // Size 300 (0x12C) packs to mask 3 and bytes 2C 01, count 2 to mask 1 and byte 02, so length
    // becomes 5.
    p[0] = std::uint8_t(SIO_UINT | pack(size, 4, q));
    unsigned char* tag = q++;
    *tag = std::uint8_t(SIO_UINT | pack(count, 4, q));
    length = std::size_t(q - p);
    return true;
}

bool take_block(sistream* in, std::uint32_t size, entry_block& block) {
    block = entry_block();
    if (size == 0) return true;
    // Checked before a buffer is made, so a damaged size cannot allocate more than the stream
    // holds.
    if (size > max_input_alloc || in->avaible() < size) return false;
    // Only the stream named by the current reader_scope has a known owner to keep its bytes alive;
    // bytes from another stream are copied, since the block may outlive it.
    if (in == reader_stream && reader_owner) {
        block.data = in->get_bytes(size);
        if (!block.data) return false;
        block.owner = reader_owner;
    } else {
        block.owner = ref_ptr<sio_bytearray>::adopt(sio_bytearray::create(nullptr, size));
        if (!block.owner || !in->read_bytes(block.owner->get_writable_data(), size)) {
            block.owner.reset();
            return false;
        }
        block.data = block.owner->get_data();
    }
    block.size = size;
    return true;
}

bool take_transient_block(sistream* in, std::uint32_t size, entry_block& block) {
    block = entry_block();
    if (size == 0) return true;
    if (size > max_input_alloc || in->avaible() < size) return false;
    if (const unsigned char* p = in->get_bytes(size)) {
        // No owner is set here, so the view is good only while the stream's memory stays in place.
        block.data = p;
        block.size = size;
        return true;
    }
    return take_block(in, size, block);
}

nesting::nesting() : ok_(current_depth < max_decode_depth) {
    if (ok_) ++current_depth;
}

nesting::~nesting() {
    // A refused level did not raise the count, so it must not lower it.
    if (ok_) --current_depth;
}

int nesting::depth() {
    return current_depth;
}

reader_scope::reader_scope(const sistream* stream, sio_bytearray* owner, int depth)
    : stream_(reader_stream), owner_(reader_owner), depth_(current_depth) {
    reader_stream = stream;
    reader_owner = owner;
    // A reader may decode after the containers around it have closed, so its stored level replaces
    // the thread's, keeping the depth bound across nested readers.
    current_depth = depth;
}

reader_scope::~reader_scope() {
    reader_stream = stream_;
    reader_owner = owner_;
    current_depth = depth_;
}

bool lazy_entries::take(sistream* in) {
    if (!in) return false;
    nesting level;
    std::uint32_t size, count;
    entry_block block;
    if (!level.ok() || !read_header(in, size, count) || !take_block(in, size, block)) return false;
    // Reached only after each step above succeeded, so a failed take keeps the earlier entries.
    owner_ = block.owner;
    data_ = block.data;
    size_ = block.size;
    stream_.reset(data_, size_, false);
    count_ = count;
    calls_ = 0;
    // Read while level is open, so it includes this reader: 1 when taken outside any container, 2
    // for a reader nested in its entries.
    depth_ = nesting::depth();
    return true;
}

bool lazy_entries::write(sostream* out) const {
    return out && write_block(out, data_, size_, count_);
}

bool encoded_entries::write(sostream* out) const {
    return out && write_block(out, stream_.get_data(), stream_.get_data_size(), count_);
}

void encoded_entries::rollback(std::size_t mark) {
    const std::size_t size = stream_.get_data_size();
    if (size < mark) {
        // A refused growth empties the stream and takes the entries before with it.
        count_ = 0;
    } else if (mark == 0) {
        stream_.clear();
    } else if (mark < size) {
        // With mark 40 and 47 bytes present, the first 40 stay. The count is left alone because
        // add raises it only after a successful encode.
        stream_ = somem_stream(stream_.get_data(), mark);
    }
}

}  // namespace sio_codec
}  // namespace clib
