// The pieces of the tagged-value encoding shared by clib::sio_data and its containers: the compact
// integer forms (one tag byte whose low bits say which bytes follow, or a tag and a mask byte for the
// 64-bit forms), the container header (byte size and count as two SIO_UINT values), the block of entry
// bytes a container decodes from, and the nesting bound.
//
// Threading: every function works on the streams it is given; the nesting state is per thread.
#pragma once

#include <cstdint>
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

// The container header: byte size and entry count, each a complete SIO_UINT value. Reading accepts
// only the SIO_UINT form, which is what every writer emits.
bool write_header(sostream* out, std::uint64_t size, std::uint32_t count);
// The header, then the size bytes of data.
bool write_block(sostream* out, const unsigned char* data, std::size_t size, std::uint32_t count);
bool read_header(sistream* in, std::uint32_t& size, std::uint32_t& count);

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

private:
    // Takes the stream back to its first mark bytes, after an entry that failed to encode part-way.
    void rollback(std::size_t mark);

    somem_stream stream_;
    std::uint32_t count_ = 0;
};

// The encoded form of a plain container: encode(stream, entry) for each entry of the range into a
// temporary stream, stopping at the first that fails, then the header and the bytes of the entries
// before it. False for a null stream, too deep a nesting, a failed entry or a refused write.
template <class Range, class F>
bool write_container(sostream* out, const Range& entries, F&& encode) {
    if (!out) return false;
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

// Decodes a plain container: the header, then count runs of decode(stream) over the entry bytes. False
// for a null stream, too deep a nesting, a damaged header, missing bytes or a failed entry.
template <class F>
bool read_container(sistream* in, F&& decode) {
    if (!in) return false;
    nesting level;
    std::uint32_t size, count;
    if (!level.ok() || !read_header(in, size, count)) return false;
    entry_block block;
    if (!take_transient_block(in, size, block)) return false;
    simem_stream entries(block.data, block.size, false);
    for (std::uint32_t i = 0; i < count; ++i)
        if (!decode(static_cast<sistream*>(&entries))) return false;
    return true;
}

}  // namespace sio_codec
}  // namespace clib
