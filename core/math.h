// clib::math: digests and hashes (MD5 in its raw, hexadecimal and numeric forms, CRC-32, the hash-table
// hashes of texts and digests), random UUIDs and integers, and the data scrambler nor_process.
// All functions are pure and thread-safe except md5_byte (one static buffer) and rand (one generator).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory_allocator.h"

namespace clib {
namespace math {

// An MD5 digest as a value: bytes 0-7 and 8-15, each read little-endian.
struct md5long {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
};
bool operator==(const md5long& a, const md5long& b);
inline bool operator!=(const md5long& a, const md5long& b) {
    return !(a == b);
}
std::uint32_t hash_value(const md5long& key);

// Each returns 1 with the digest, or 0 (outputs untouched) when data is null or length is 0.
int md5(const void* data, std::size_t length, clib::string& hex);
int md5(const void* data, std::size_t length, std::uint64_t& first, std::uint64_t& second);
int md5(const void* data, std::size_t length, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
        std::uint32_t& d);
// The raw 16-byte digest in one static buffer, overwritten by the next call; 0 for empty input.
const unsigned char* md5_byte(const void* data, std::size_t length);
// The raw digest into out (16 bytes); false for empty input.
bool md5_raw(const void* data, std::size_t length, unsigned char out[16]);
// How many digests every form above has computed in this process (relaxed; a seam for tests that check
// how often a lookup digests a name).
std::uint64_t md5_count();

// 32 hexadecimal digits (either case) to the digest's numeric forms; 0 unless exactly 32 hex digits.
int str_to_md5(const char* text, std::uint64_t& first, std::uint64_t& second);
int str_to_md5(const char* text, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d);
// "0".."9", "a".."f" and "A".."F" give their value; every other character 0.
int char_value(char c);
// True when the first length characters are all decimal digits (and length > 0).
bool is_all_number(const char* text, std::size_t length);

// The hashed path form of a logical name: its MD5 as 16 lowercase hex digits, "/", the other 16.
// An empty or null name gives an empty text.
clib::string md5_path(const char* name);
// The same form from a name's digest (md5 of the name in its numeric form).
clib::string md5_path(const md5long& digest);

// Hash-table hash of a text up to its first NUL.
std::uint32_t hash_value(const char* text);
std::uint32_t hash_value(const clib::string& text);

// Standard CRC-32 (polynomial 0x04C11DB7, reflected, init and final XOR 0xFFFFFFFF).
std::uint32_t crc(const void* data, std::size_t length);
// The CRC-32 of running's bytes followed by these: crc(crc(a), b) is crc(a then b), and crc(0, ...) is
// crc(...). For a checksum taken as the bytes arrive.
std::uint32_t crc(std::uint32_t running, const void* data, std::size_t length);

// A random RFC 4122 version-4 UUID, 36 lowercase characters. Returns 1.
int gen_uuid(clib::string& out);
// A uniform integer in the closed range between a and b (either order).
int rand(int a, int b);
// |a - b|.
std::uint32_t d_value(std::uint32_t a, std::uint32_t b);

// The keyed, self-inverse scrambler over whole 32-bit words: word j is complemented when j mod 4 != 0,
// then XORed with key word (j mod key words). Trailing length mod 4 bytes stay. A key shorter than
// 4 bytes leaves the data untouched. Returns 1.
int nor_process(void* data, std::size_t length, const void* key, std::size_t key_length);

}  // namespace math
}  // namespace clib
