// The pieces of the tagged-value encoding shared by clib::sio_data and its containers: the compact
// integer forms (one tag byte whose low bits say which bytes follow, or a tag and a mask byte for the
// 64-bit forms), the container header (byte size and count as two SIO_UINT values), the block of entry
// bytes a container decodes from, and the nesting bound.
//
// Threading: every function works on the streams it is given; the nesting state is per thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

#include "core/mem_stream.h"
#include "core/object.h"
#include "core/sio_data.h"
#include "core/stream.h"

namespace clib {
namespace sio_codec {

// The compact forms. Each writes its bytes with one stream write and returns the stream's result.
bool write_form8(sostream* out, std::uint8_t code, std::uint8_t v);
bool write_form16(sostream* out, std::uint8_t code, std::uint16_t v);
bool write_form32(sostream* out, std::uint8_t code, std::uint32_t v);
bool write_form64(sostream* out, std::uint8_t code, std::uint64_t v);

// Reads the bytes selected by mask (bit i: byte i of the number is present, i < 8) in ascending order;
// the missing bytes are 0. False when the stream holds fewer bytes than the mask asks for.
bool read_masked(sistream* in, unsigned mask, std::uint64_t& v);
// The 64-bit forms after their tag: the mask byte, then the bytes it selects.
bool read_form64(sistream* in, std::uint64_t& v);

// The same forms written straight into a memory stream's buffer, room reserved once per value. Each
// returns false when the stream cannot grow (it is then empty).
namespace direct {

// Places the non-zero bytes of the low width bytes of v at p, in ascending order; returns the mask.
inline unsigned place(std::uint64_t v, unsigned width, unsigned char*& p) {
    if (v < 0x100) {
        if (!v) return 0;
        *p++ = std::uint8_t(v);
        return 1;
    }
    unsigned mask = 0;
    for (unsigned i = 0; i < width; ++i) {
        const unsigned char b = std::uint8_t(v >> (8 * i));
        if (b) {
            mask |= 1u << i;
            *p++ = b;
        }
    }
    return mask;
}

inline bool put_tag(somem_stream& m, std::uint8_t tag) {
    unsigned char* p = m.room(1);
    if (!p) return false;
    *p = tag;
    m.advance(1);
    return true;
}

// One tag (code | mask) and the selected bytes of a number of width 1, 2 or 4 bytes.
inline bool put_form(somem_stream& m, std::uint8_t code, std::uint32_t v, unsigned width) {
    unsigned char* start = m.room(1 + 4);
    if (!start) return false;
    unsigned char* p = start + 1;
    start[0] = std::uint8_t(code | place(v, width, p));
    m.advance(std::size_t(p - start));
    return true;
}

// A tag, a mask byte and the selected bytes of a 64-bit number.
inline bool put_form64(somem_stream& m, std::uint8_t code, std::uint64_t v) {
    unsigned char* start = m.room(2 + 8);
    if (!start) return false;
    unsigned char* p = start + 2;
    start[0] = code;
    start[1] = std::uint8_t(place(v, 8, p));
    m.advance(std::size_t(p - start));
    return true;
}

// A tag and the little-endian bytes of a floating-point number.
inline bool put_fixed(somem_stream& m, std::uint8_t code, std::uint64_t bits, unsigned width) {
    unsigned char* p = m.room(1 + 8);
    if (!p) return false;
    p[0] = code;
    std::memcpy(p + 1, &bits, width);
    m.advance(1 + width);
    return true;
}

// The length form and the bytes of a text or byte value.
inline bool put_text(somem_stream& m, std::uint8_t code, const void* data, std::uint32_t len) {
    unsigned char* start = m.room(std::size_t(1) + 4 + len);
    if (!start) return false;
    unsigned char* p = start + 1;
    start[0] = std::uint8_t(code | place(len, 4, p));
    if (len) std::memcpy(p, data, len);
    m.advance(std::size_t(p - start) + len);
    return true;
}

}  // namespace direct

// Reads the bytes selected by mask (as read_masked) from memory at p, not beyond end; p moves past them.
inline bool read_masked(const unsigned char*& p, const unsigned char* end, unsigned mask, std::uint64_t& v) {
    mask &= 0xFF;
    switch (mask) {
        case 0:
            v = 0;
            return true;
        case 1:
            if (p == end) return false;
            v = *p++;
            return true;
        case 3:
            if (end - p < 2) return false;
            v = std::uint64_t(p[0]) | std::uint64_t(p[1]) << 8;
            p += 2;
            return true;
        default: {
            const unsigned count = unsigned(__builtin_popcount(mask));
            if (std::size_t(end - p) < count) return false;
            v = 0;
            for (unsigned i = 0; i < 8; ++i)
                if (mask & (1u << i)) v |= std::uint64_t(*p++) << (8 * i);
            return true;
        }
    }
}

// The container header: byte size and entry count, each a complete SIO_UINT value. Reading accepts
// only the SIO_UINT form, which is what every writer emits.
bool write_header(sostream* out, std::uint64_t size, std::uint32_t count);
// The header, then the size bytes of data.
bool write_block(sostream* out, const unsigned char* data, std::size_t size, std::uint32_t count);
bool read_header(sistream* in, std::uint32_t& size, std::uint32_t& count);
bool read_header(const unsigned char*& p, const unsigned char* end, std::uint32_t& size,
                 std::uint32_t& count);
// The most bytes a header takes.
constexpr std::size_t max_header_size = 2 * (1 + 4);
// The header's bytes at p (max_header_size room); returns how many. False when size is beyond the cap.
bool place_header(unsigned char* p, std::uint64_t size, std::uint32_t count, std::size_t& length);

// The entry bytes of one container, taken from the stream right after its header. When the stream is
// the one a lazy reader is decoding from, the bytes are a view into that reader's buffer and owner holds
// a reference to it; otherwise they are copied into a new buffer that owner holds. The stream is left
// behind them. False when the stream holds fewer than size bytes or the copy cannot be made.
struct entry_block {
    const unsigned char* data = nullptr;
    std::uint32_t size = 0;
    ref_ptr<sio_bytearray> owner;
};
bool take_block(sistream* in, std::uint32_t size, entry_block& block);
// The same for a decode that uses the bytes only while it runs (a plain container copies what it
// keeps): a stream with memory of its own hands out a view without a copy.
bool take_transient_block(sistream* in, std::uint32_t size, entry_block& block);

// Bounds the nesting of containers being decoded or encoded on this thread. A level that would go
// beyond max_decode_depth is refused: ok() is then false and the caller fails.
class nesting {
public:
    nesting();
    ~nesting();
    nesting(const nesting&) = delete;
    nesting& operator=(const nesting&) = delete;
    bool ok() const { return ok_; }
    // The level of the innermost container open on this thread (0 outside any).
    static int depth();

private:
    bool ok_;
};

// Set by a lazy reader while it decodes one entry from its stream: the stream, the owner of its bytes
// and the reader's own nesting level, so that readers nested in the entry share the bytes in place and
// count their level from the reader's.
class reader_scope {
public:
    reader_scope(const sistream* stream, sio_bytearray* owner, int depth);
    ~reader_scope();
    reader_scope(const reader_scope&) = delete;
    reader_scope& operator=(const reader_scope&) = delete;

private:
    const sistream* stream_;
    sio_bytearray* owner_;
    int depth_;
};

// The entries of a lazy reader: the header's count and the entry bytes, kept alive through a reference
// to the buffer they live in, decoded one entry per next().
class lazy_entries {
public:
    // Reads the header and takes the entry bytes; false when the header is damaged, the bytes are not all
    // there or the nesting is too deep.
    bool take(sistream* in);
    // The header and the entry bytes as they were taken.
    bool write(sostream* out) const;
    // Runs decode(stream) for the next entry. False after the last entry and when decode fails, which
    // ends the entries (what follows a damaged entry cannot be found).
    template <class F>
    bool next(F&& decode) {
        if (calls_ >= count_) return false;
        ++calls_;
        reader_scope scope(&stream_, owner_.get(), depth_);
        if (std::forward<F>(decode)(static_cast<sistream*>(&stream_))) return true;
        calls_ = count_;
        return false;
    }
    std::uint32_t count() const { return count_; }

private:
    ref_ptr<sio_bytearray> owner_;
    const unsigned char* data_ = nullptr;
    std::uint32_t size_ = 0;
    simem_stream stream_;
    std::uint32_t count_ = 0;
    std::uint32_t calls_ = 0;
    // The nesting level of the reader; what next() decodes counts from it.
    int depth_ = 0;
};

// The entries of a streaming writer: each entry is encoded into the stream as it is added.
class encoded_entries {
public:
    // Runs encode(stream) and counts the entry; when it fails, its bytes are taken back and the result is
    // false.
    template <class F>
    bool add(F&& encode) {
        const std::size_t mark = stream_.get_data_size();
        if (std::forward<F>(encode)(static_cast<sostream*>(&stream_))) {
            ++count_;
            return true;
        }
        rollback(mark);
        return false;
    }
    // The header and the encoded entries.
    bool write(sostream* out) const;
    std::uint32_t count() const { return count_; }
    // Bytes of the encoded entries so far.
    std::size_t size() const { return stream_.get_data_size(); }

private:
    // Takes the stream back to its first mark bytes, after an entry that failed to encode part-way.
    void rollback(std::size_t mark);

    somem_stream stream_;
    std::uint32_t count_ = 0;
};

// One value written by the container encoders, into a memory stream directly or through a stream.
inline bool encode_value(somem_stream& m, const sio_data& v) {
    return v.encode_into(m);
}
inline bool encode_value(sostream* s, const sio_data& v) {
    return v.serializ(s);
}

// The encoded form of a plain container into a memory stream, in place: a gap for the header, then
// encode(stream, entry) for each entry of the range, stopping at the first that fails (its bytes are
// taken back), then the header is placed and the gap closed by one move. False for too deep a nesting,
// a failed entry, a size beyond the cap (nothing of the container stays) or a failed growth.
template <class Range, class F>
bool write_container_in_place(somem_stream& m, const Range& entries, F&& encode) {
    nesting level;
    if (!level.ok()) return false;
    const std::size_t head = m.get_data_size();
    if (!m.room(max_header_size)) return false;
    m.advance(max_header_size);
    std::uint32_t count = 0;
    bool whole = true;
    for (const auto& entry : entries) {
        const std::size_t mark = m.get_data_size();
        if (!encode(m, entry)) {
            whole = false;
            if (m.get_data_size() < mark) return false;  // the growth failed: the stream is empty
            m.truncate(mark);
            break;
        }
        ++count;
    }
    const std::size_t body = head + max_header_size;
    const std::size_t size = m.get_data_size() - body;
    unsigned char header[max_header_size];
    std::size_t length;
    if (!place_header(header, size, count, length)) {
        m.truncate(head);
        return false;
    }
    unsigned char* start = m.get_writable_data() + head;
    if (length != max_header_size) std::memmove(start + length, start + max_header_size, size);
    std::memcpy(start, header, length);
    m.truncate(head + length + size);
    return whole;
}

// The encoded form of a plain container: encode(stream, entry) for each entry of the range, stopping at
// the first that fails, then the header and the bytes of the entries before it (in place when out is
// a memory stream, through a temporary stream otherwise). False for a null stream, too deep a
// nesting, a failed entry or a refused write.
template <class Range, class F>
bool write_container(sostream* out, const Range& entries, F&& encode) {
    if (!out) return false;
    if (somem_stream* m = out->as_memory_output()) return write_container_in_place(*m, entries, encode);
    nesting level;
    if (!level.ok()) return false;
    encoded_entries bytes;
    bool whole = true;
    for (const auto& entry : entries) {
        if (!bytes.add([&](sostream* s) { return encode(s, entry); })) {
            whole = false;
            break;
        }
    }
    return bytes.write(out) && whole;
}

// Decodes a plain container: the header, then decode(p, end, count) over its entry bytes in memory
// (read in place when the stream has memory of its own, else copied once). False for a null stream,
// too deep a nesting, a damaged header, missing bytes or a failed entry.
template <class F>
bool read_container(sistream* in, F&& decode) {
    if (!in) return false;
    nesting level;
    std::uint32_t size, count;
    if (!level.ok() || !read_header(in, size, count)) return false;
    entry_block block;
    if (!take_transient_block(in, size, block)) return false;
    return decode(block.data, block.data + block.size, count);
}

// The same over memory: the header at p, then the entry bytes; p moves past the container.
template <class F>
bool read_container(const unsigned char*& p, const unsigned char* end, F&& decode) {
    nesting level;
    std::uint32_t size, count;
    if (!level.ok() || !read_header(p, end, size, count)) return false;
    if (size > max_input_alloc || std::size_t(end - p) < size) return false;
    const unsigned char* block = p;
    p += size;
    return decode(block, block + size, count);
}

}  // namespace sio_codec
}  // namespace clib
