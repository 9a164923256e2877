// clib::file_util::file_header: the common 44-byte header in front of scripts, UI libraries, animation
// resources, textures and packed databases, with its reader and writer, the acceptance rules the readers
// share, and a builder of headed files (plain or scrambled) for tools and tests.
//
// Layout (little-endian, no padding): header size u16 (44), version u16 (1), body size u32, file type
// u8, scramble u8 (2 = the body is scrambled with clib::math::nor_process under the key block), two
// reserved bytes, a 16-byte key block, a 16-byte check block.
//
// Threading: plain values and pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/stream.h"

namespace clib {
namespace file_util {

enum file_type : std::uint8_t {
    file_type_animation = 1,
    file_type_ui_library = 2,
    file_type_data = 3,
    file_type_default = 6,
    file_type_package = 7,
    file_type_pvr = 10,
    file_type_pvr_ccz = 11,
    file_type_ati = 12,
    file_type_ati_minz = 13,
    file_type_dds = 14,
    file_type_dds_minz = 15,
    file_type_etc = 16,
    file_type_etc_minz = 17,
    // Never stored: a request meaning that any type the header names is accepted.
    file_type_any = 30,
};

class file_header {
public:
    static constexpr std::uint16_t serial_size = 44;
    static constexpr std::size_t key_length = 16;
    // The scramble value that marks a scrambled body.
    static constexpr std::uint8_t scramble_nor = 2;

    file_header() = default;
    file_header(const file_header&) = default;
    file_header& operator=(const file_header&) = default;
    virtual ~file_header() = default;

    // The bytes a reader skips to reach the body.
    virtual std::uint16_t get_header_size() const { return header_size; }
    // Copies 44 bytes into the fields; checks nothing (the caller makes sure the bytes are there).
    virtual bool unserial(const void* data);
    // Writes the 44 bytes and adds 44 to length.
    virtual bool serial(void* data, std::size_t& length) const;

    std::uint16_t header_size = serial_size;
    std::uint16_t version = 1;
    std::uint32_t size = 0;
    std::uint8_t file_type = file_type_default;
    std::uint8_t scramble = 0;
    std::uint8_t reserved[2] = {};
    std::uint8_t key[key_length] = {};
    std::uint8_t check[16] = {};
};

// What a header says about the data it stands in front of.
enum header_check {
    header_ok,
    header_too_short,    // fewer than 44 bytes
    header_bad_length,   // header_size below 44 or beyond the data, or header_size + size != the length
    header_bad_type,     // not the requested type
    header_bad_version,  // not version 1 (checked by the data-file rule only)
};

// Reads the header at the start of data; false (h untouched) when fewer than 44 bytes are there.
bool read_header(const void* data, std::size_t length, file_header& h);
// Reads 44 bytes from the stream and skips to header_size. False when fewer than 44 bytes are there,
// or when header_size is below 44 or beyond the bytes available (then nothing past the 44 bytes is
// skipped).
bool read_header(sistream& in, file_header& h);

// The common rule for a file of length bytes: 44 <= header_size <= length, header_size + size = length
// (64-bit), and file_type is the requested one (any for file_type_any).
header_check check_header(const file_header& h, std::uint8_t requested_type, std::uint64_t length);

// Script and data files: when data holds more bytes than the header (and more than 44) and a header of
// version 1 and type 3 whose body is exactly the rest of the data, the body is unscrambled in place (scramble
// 2) and its offset and length are given; otherwise false, and the data is to be used as it stands from its
// first byte.
bool open_data_file(unsigned char* data, std::size_t length, std::size_t& body_offset,
                    std::size_t& body_size);

// Writes h (44 bytes) to out.
bool write_header(sostream& out, const file_header& h);
// Writes a headed file: a new header of the given type with size = the body length, then the body.
// With a key (16 bytes), scramble is 2, the key block is the key and the body is written scrambled.
// False when the body is longer than a header can state or a write fails.
bool write_headed_file(sostream& out, std::uint8_t type, const void* body, std::size_t length,
                       const std::uint8_t* key = nullptr);

}  // namespace file_util
}  // namespace clib
