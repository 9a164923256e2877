/*
 * Turns a received update container into a file on disk, and builds such containers. Both public
 * checks run through one routine that tests marker, lengths, digest and CRC in turn and only then
 * lets anything replace the target. A zlib payload goes through the streaming unpacker, either fed
 * earlier piece by piece or fed here in one go, while other compressed types are unpacked in
 * memory and written whole. The unpacker keeps its zlib state, byte count and half-made copy under
 * one mutex; pieces must be fed in order, and its finish comes last.
 */
#include "net/supdate/update_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/data.h"
#include "core/file_util.h"
#include "core/limits.h"
#include "core/math.h"
#include "core/memory_manager.h"

namespace supdate {
namespace {

// Assembles the number byte by byte, so neither the host's byte order nor the alignment of p
// matters; the fields at offsets 2, 6 and 10 are not 4-byte aligned. The caller makes sure four
// bytes are there.
std::uint32_t get_u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}

// Compares without building a string: byte 0x3f must appear in the key as '3' then 'f'. A key with
// uppercase digits or any length but 32 never matches.
bool digest_matches(const unsigned char* digest, const char* key) {
    if (!key || std::strlen(key) != 32) return false;
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        if (key[2 * i] != hex[digest[i] >> 4] || key[2 * i + 1] != hex[digest[i] & 15]) return false;
    }
    return true;
}

bool write_all(const char* target, const void* data, std::uint32_t length) {
    // The old copy stays in place until the new one is complete and renamed over it; an empty file is
    // stored as an empty copy.
    return clib::file_util::replace_file(target, data, length);
}

}  // namespace

bool file_analysis(clib::smem_stream* container, const char* target, const char* key) {
    if (!container) return false;
    const unsigned char* data = container->get_data();
    return file_analysis(data, container->get_data_size(), target, key);
}

namespace {

// The checks in their order, then the store; payload_crc is the payload's CRC-32 when it is known, and
// unpacking the copy made while the pieces came, when there is one.
bool analyse(const unsigned char* data, std::uint64_t size, const char* target, const char* key,
             const std::uint32_t* payload_crc, payload_unpacker* unpacking) {
    if (!data || size <= 5 || !target) return false;
    if (data[0] != 0 || data[1] != 0) return false;
    // Must come before the name length is read at offset 16, and keeps the subtraction in the next
    // check from wrapping below zero.
    if (size <= container_min_size) return false;
    const std::uint64_t name_length = get_u32(data + 16);
    // Bounds an untested number from the container before it is used as an offset. With size 100
    // and a name of 10 bytes, the digest starts at 30 and the payload at 46, leaving 100 - 36 - 10
    // = 54 payload bytes.
    if (name_length > size - container_min_size) return false;
    const unsigned char* digest = data + container_head_size + name_length;
    if (!digest_matches(digest, key)) return false;
    const std::uint64_t payload_length = size - container_min_size - name_length;
    // The length must fit exactly, so a truncated container and one with trailing bytes both fail.
    // Equality with a u32 field also makes the narrowing casts below lossless.
    if (payload_length != get_u32(data + 2)) return false;
    const unsigned char* payload = digest + 16;
    // The known CRC comes as a pointer because 0 is a valid CRC value and could not mark "not
    // known".
    const std::uint32_t sum =
        payload_crc ? *payload_crc : clib::math::crc(payload, std::size_t(payload_length));
    if (sum != get_u32(data + 10)) return false;
    const int type = data[14];
    if (type == 0) {
        if (data[15] != 0) return false;
        return write_all(target, payload, std::uint32_t(payload_length));
    }
    // The count goes on after the unpacker has failed, so a copy that failed but was offered every
    // byte ends here with false and is not unpacked a second time. Only a count that differs from
    // the payload length leads to the full unpack below.
    if (type == clib::scompress_type_zlib && unpacking && unpacking->taken() == payload_length)
        return unpacking->finish();
    return file_uncompress(type, payload, std::uint32_t(payload_length), target, get_u32(data + 6));
}

}  // namespace

bool file_analysis(const unsigned char* data, std::uint64_t size, const char* target, const char* key) {
    return analyse(data, size, target, key, nullptr, nullptr);
}

bool file_analysis(const unsigned char* data, std::uint64_t size, const char* target, const char* key,
                   std::uint32_t payload_crc, payload_unpacker* unpacking) {
    return analyse(data, size, target, key, &payload_crc, unpacking);
}

// The sum is made in 64 bits, so a huge name length cannot wrap, and the result may lie beyond
// have. A name of 12 bytes gives 20 + 12 + 16 = 48; a known offset is at least 36, so 0 is
// unambiguous.
std::uint64_t payload_offset(const unsigned char* head, std::uint64_t have) {
    if (!head || have < container_head_size) return 0;
    return std::uint64_t(container_head_size) + get_u32(head + 16) + 16;
}

std::uint32_t zlib_unpacked_size(const unsigned char* head, std::uint64_t have, const char* key) {
    const std::uint64_t payload = payload_offset(head, have);
    // Requires the bytes up to the payload start, since the digest read below occupies the 16
    // bytes just before it.
    if (payload == 0 || have < payload || head[0] != 0 || head[1] != 0) return 0;
    if (head[14] != clib::scompress_type_zlib || !digest_matches(head + payload - 16, key)) return 0;
    return get_u32(head + 6);
}

namespace {

// Bytes of unpacked data made and written at a time.
constexpr std::size_t inflate_piece = 256 * 1024;

}  // namespace

// The zlib state and the room for one piece of output, plus one byte that tells a longer stream.
struct payload_unpacker::stream {
    // Zeroing leaves the allocator hooks null, which makes zlib use its own, and gives inflateInit
    // the empty input it expects.
    z_stream z{};
    bool open = false;
    unsigned char* piece = nullptr;

    ~stream() {
        if (open) inflateEnd(&z);
        if (piece) clib::memory_manager::shared().release_memory(piece);
    }
};

payload_unpacker::payload_unpacker(const char* target, std::uint32_t unpacked)
    : target_(target ? target : ""), unpacked_(unpacked) {
    if (!target || unpacked == 0 || unpacked > clib::max_input_alloc) failed_ = true;
}

// Defined here because the unique_ptr member needs the complete stream type to destroy it.
payload_unpacker::~payload_unpacker() = default;

std::uint64_t payload_unpacker::taken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_;
}

void payload_unpacker::feed(std::uint64_t at, const unsigned char* bytes, std::size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (at != taken_ || !bytes) failed_ = true;
    // Counted before the early return, so failed and ended streams keep counting too. The maximum
    // keeps a repeated piece from moving the count back: with 100 taken, 20 bytes at offset 50
    // fail the copy and leave 100.
    taken_ = std::max(taken_, at + length);
    if (failed_ || ended_ || length == 0) return;
    if (!stream_) {
        stream_ = std::make_unique<stream>();
        stream_->piece = static_cast<unsigned char*>(
            clib::memory_manager::shared().get_memory(unsigned(inflate_piece + 1)));
        stream_->open = stream_->piece && inflateInit(&stream_->z) == Z_OK;
        copy_ = std::make_unique<clib::file_util::part_replacement>(target_.c_str());
    }
    if (!stream_->open || !copy_->ok() || !unpack(bytes, length)) drop_locked();
}

// Inflates one piece of input: every byte of output it yields goes to the copy, never more than the
// unpacked size (one byte of room past it tells a longer stream).
bool payload_unpacker::unpack(const unsigned char* bytes, std::size_t length) {
    z_stream& s = stream_->z;
    s.next_in = const_cast<Bytef*>(bytes);
    s.avail_in = uInt(length);
    for (;;) {
        // Cannot go negative, because a round that makes more than was left ends the unpacking
        // with a failure. For 300000 bytes the first round has room for 262144; the second has
        // 37856 left and room for 37857, so filling that room proves the stream too long.
        const std::uint64_t left = std::uint64_t(unpacked_) - s.total_out;
        s.next_out = stream_->piece;
        s.avail_out = uInt(std::min<std::uint64_t>(inflate_piece, left + 1));
        const uInt room = s.avail_out;
        const int rc = inflate(&s, Z_NO_FLUSH);
        const std::size_t made = room - s.avail_out;
        if (made > left) return false;
        if (made && !copy_->write(stream_->piece, made)) return false;
        if (rc == Z_STREAM_END) {
            ended_ = true;
            return true;
        }
        // Z_BUF_ERROR: no progress was possible; with the input used up, the stream waits for more.
        if (rc == Z_BUF_ERROR && s.avail_in == 0) return true;
        if (rc != Z_OK) return false;
        // Room left in the output means zlib holds nothing back, so the next piece is needed. When
        // the output is full, the loop runs again even without input, as more bytes may be
        // pending.
        if (s.avail_in == 0 && s.avail_out != 0) return true;
    }
}

bool payload_unpacker::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The end of the stream alone is not enough: one that ends early, with fewer bytes than
    // stated, is refused here.
    const bool whole = !failed_ && ended_ && stream_ && stream_->z.total_out == unpacked_;
    const bool stored = whole && copy_->commit();
    // Runs after the commit and on failure alike; it marks the unpacker failed, so a second finish
    // returns false.
    drop_locked();
    return stored;
}

void payload_unpacker::drop() {
    std::lock_guard<std::mutex> lock(mutex_);
    drop_locked();
}

// The caller holds the mutex, which is not recursive; that is why finish calls this and not drop.
void payload_unpacker::drop_locked() {
    failed_ = true;
    copy_.reset();
    stream_.reset();
}

bool file_uncompress(int type, const unsigned char* payload, std::uint32_t length, const char* target,
                     std::uint32_t unpacked) {
    if (unpacked == 0 || unpacked > clib::max_input_alloc) return false;
    if (type == clib::scompress_type_zlib) {
        if (!payload || !length || !target) return false;
        payload_unpacker whole(target, unpacked);
        whole.feed(0, payload, length);
        return whole.finish();
    }
    unsigned char* out = nullptr;
    std::size_t out_length = unpacked;
    // The length passed in is the expected size and must come back unchanged. The buffer is
    // released below whenever one was handed out, even if the unpack or the write failed.
    bool ok = clib::data::decompress(type, payload, length, out, out_length) && out &&
              out_length == unpacked && write_all(target, out, unpacked);
    if (out) clib::memory_manager::shared().release_memory(out);
    return ok;
}

// The field order must match the fixed offsets the checks read: payload length at 2, unpacked size
// at 6, CRC at 10, type at 14, flag at 15, name length at 16. The digest is taken from
// logical_name, never from name, so the two may differ.
std::string write_container(const std::string& logical_name, const std::string& payload, int type,
                            std::uint32_t unpacked, const std::string& name) {
    std::string out;
    out.push_back(0);
    out.push_back(0);
    put_u32(out, std::uint32_t(payload.size()));
    put_u32(out, unpacked);
    put_u32(out, clib::math::crc(payload.data(), payload.size()));
    out.push_back(char(type));
    out.push_back(0);
    put_u32(out, std::uint32_t(name.size()));
    out += name;
    unsigned char digest[16] = {};
    clib::math::md5_raw(logical_name.data(), logical_name.size(), digest);
    out.append(reinterpret_cast<const char*>(digest), 16);
    out += payload;
    return out;
}

// Empty data works only as type 0 with a non-empty logical name: a compressed container would
// state an unpacked size of 0, which the reader refuses.
std::string make_container(const std::string& logical_name, const std::string& data, int type) {
    std::string payload;
    if (type == 0) {
        payload = data;
    } else if (type == clib::scompress_type_zlib) {
        clib::somem_stream out;
        if (!clib::data::zlib_compress(out, data.data(), data.size())) return std::string();
        payload.assign(reinterpret_cast<const char*>(out.get_data()), out.get_data_size());
    } else if (type == clib::scompress_type_lzma) {
        unsigned char* out = nullptr;
        std::size_t out_length = 0;
        if (clib::LzmaCompress::shared().LzmaMemEncode(data.data(), data.size(), out, out_length) != 0)
            return std::string();
        payload.assign(reinterpret_cast<const char*>(out), out_length);
        clib::memory_manager::shared().release_memory(out);
    } else {
        return std::string();
    }
    return write_container(logical_name, payload, type, std::uint32_t(data.size()), logical_name);
}

}  // namespace supdate
