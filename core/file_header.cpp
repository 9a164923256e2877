/*
 * Converts between a header's fields and their 44 raw bytes, decides whether a header fits its
 * data, and reads or builds headed files. Both directions copy field by field through a moving
 * pointer, so the order of the calls is the layout. Reading and judging are separate steps:
 * read_header fills the fields, check_header compares them with the real length, and
 * open_data_file runs both before it touches the body. Writing goes through write_header, which
 * passes the bytes from serial to the stream.
 */
#include "core/file_header.h"

#include <cstring>

#include "core/limits.h"
#include "core/log.h"
#include "core/math.h"
#include "core/memory_allocator.h"

namespace clib {
namespace file_util {

namespace {

// Copies with memcpy because p may be unaligned for T. An array field arrives as an array type, so
// sizeof covers all its bytes.
template <class T>
void get(const unsigned char*& p, T& v) {
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
}

template <class T>
void put(unsigned char*& p, const T& v) {
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}

}  // namespace

bool file_header::unserial(const void* data) {
    auto* p = static_cast<const unsigned char*>(data);
    get(p, header_size);
    get(p, version);
    get(p, size);
    get(p, file_type);
    get(p, scramble);
    get(p, reserved);
    get(p, key);
    get(p, check);
    return true;
}

bool file_header::serial(void* data, std::size_t& length) const {
    auto* p = static_cast<unsigned char*>(data);
    // Same order as in unserial; the widths 2+2+4+1+1+2+16+16 add up to serial_size.
    put(p, header_size);
    put(p, version);
    put(p, size);
    put(p, file_type);
    put(p, scramble);
    put(p, reserved);
    put(p, key);
    put(p, check);
    length += serial_size;
    return true;
}

bool read_header(const void* data, std::size_t length, file_header& h) {
    if (!data || length < file_header::serial_size) return false;
    return h.unserial(data);
}

bool read_header(sistream& in, file_header& h) {
    unsigned char raw[file_header::serial_size];
    if (!in.read_bytes(raw, sizeof raw)) return false;
    // Parsed into a local so that h keeps its old values on every failure.
    file_header got;
    got.unserial(raw);
    // Must precede the subtraction, which would wrap for a smaller header_size. A header_size of
    // 60 leaves 16 bytes to skip.
    if (got.header_size < file_header::serial_size) return false;
    const std::size_t rest = got.header_size - file_header::serial_size;
    if (in.avaible() < rest || !in.skip_point(rest)) return false;
    h = got;
    return true;
}

header_check check_header(const file_header& h, std::uint8_t requested_type, std::uint64_t length) {
    if (length < file_header::serial_size) return header_too_short;
    if (h.header_size < file_header::serial_size || h.header_size > length) return header_bad_length;
    if (requested_type != file_type_any && h.file_type != requested_type) return header_bad_type;
    // Widened to 64 bits because a size of 0xFFFFFFFF plus 44 would wrap to 43 in 32 bits.
    if (std::uint64_t(h.header_size) + h.size != length) return header_bad_length;
    return header_ok;
}

bool open_data_file(unsigned char* data, std::size_t length, std::size_t& body_offset,
                    std::size_t& body_size) {
    file_header h;
    if (!data || length <= file_header::serial_size || !read_header(data, length, h)) return false;
    // More bytes than the header itself: an empty body never makes a headed file.
    if (h.header_size >= length) return false;
    // Once this passes, body_offset + body_size equals length, which keeps nor_process inside
    // data.
    if (h.version != 1 || check_header(h, file_type_data, length) != header_ok) return false;
    body_offset = h.header_size;
    body_size = h.size;
    // The scramble byte in data stays 2 afterwards, so a second call on the same buffer would
    // process the body again.
    if (h.scramble == file_header::scramble_nor)
        math::nor_process(data + body_offset, body_size, h.key, file_header::key_length);
    return true;
}

bool write_header(sostream& out, const file_header& h) {
    unsigned char raw[file_header::serial_size];
    std::size_t length = 0;
    h.serial(raw, length);
    return out.write_bytes(raw, length);
}

bool write_headed_file(sostream& out, std::uint8_t type, const void* body, std::size_t length,
                       const std::uint8_t* key) {
    if (length > max_input_alloc || (length && !body)) {
        log::print_error("[file_header_util] a body of %zu bytes cannot be written", length);
        return false;
    }
    file_header h;
    h.file_type = type;
    h.size = std::uint32_t(length);
    if (!key) return write_header(out, h) && (length == 0 || out.write_bytes(body, length));
    h.scramble = file_header::scramble_nor;
    std::memcpy(h.key, key, file_header::key_length);
    // The body belongs to the caller and is const, so a full copy is scrambled; this needs another
    // length bytes of memory.
    clib::vector<unsigned char> scrambled(static_cast<const unsigned char*>(body),
                                          static_cast<const unsigned char*>(body) + length);
    math::nor_process(scrambled.data(), scrambled.size(), h.key, file_header::key_length);
    return write_header(out, h) && (length == 0 || out.write_bytes(scrambled.data(), length));
}

}  // namespace file_util
}  // namespace clib
