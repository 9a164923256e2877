/*
 * Computes digests, checksums and table hashes, and supplies random values and a reversible word
 * scrambler. Each function that computes an MD5 goes through md5_raw, which rejects empty input
 * and counts the digest; the callers then only reshape its 16 bytes into text or little-endian
 * numbers. Parsing hexadecimal text yields the same numeric forms, so a digest can go to text and
 * back unchanged. The digest counter, the md5_byte buffer and the random generators are the state
 * that outlives a call.
 */
#include "core/math.h"

// libmd's MD5 header (the system's <md5.h>).
#include <md5.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

namespace clib {
namespace math {
namespace {

// Works from the highest byte down, so p[0] ends in the low bits whatever the host's byte order:
// bytes 01 02 followed by six zeros give 0x0201.
std::uint64_t read_le64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::uint32_t read_le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::atomic<std::uint64_t> digests_computed{0};

// One chaining step for both hash_value families. The old hash is shifted into the sum, so the
// order of the values matters. From h = 0, the value 0x61 gives 0x9E377A1A.
inline std::uint32_t mix(std::uint32_t h, std::uint32_t v) {
    return h ^ (v + 0x9E3779B9u + (h << 6) + (h >> 2));
}

// Digits are checked before decoding because char_value returns 0 for an invalid character as well
// as for '0'. The pair "7f" becomes 7 << 4 | 15 = 127. A failure midway leaves out partly written,
// so callers pass a local array and keep their own outputs untouched.
bool parse_hex32(const char* text, unsigned char out[16]) {
    if (!text || std::strlen(text) != 32) return false;
    for (int i = 0; i < 16; ++i) {
        char hi = text[2 * i], lo = text[2 * i + 1];
        if (!std::isxdigit(static_cast<unsigned char>(hi)) || !std::isxdigit(static_cast<unsigned char>(lo)))
            return false;
        out[i] = static_cast<unsigned char>(char_value(hi) << 4 | char_value(lo));
    }
    return true;
}

}  // namespace

bool operator==(const md5long& a, const md5long& b) {
    return a.first == b.first && a.second == b.second;
}

std::uint32_t hash_value(const md5long& key) {
    // Folds 64 bits into 32 with both halves taking part: hi = 1 and lo = 2 give 1 ^ (2 + 64 + 0)
    // = 67.
    auto g = [](std::uint64_t x) {
        std::uint32_t hi = std::uint32_t(x >> 32), lo = std::uint32_t(x);
        return hi ^ (lo + (hi << 6) + (hi >> 2));
    };
    std::uint32_t h = 0;
    h = mix(h, g(key.first));
    h = mix(h, g(key.second));
    return h;
}

bool md5_raw(const void* data, std::size_t length, unsigned char out[16]) {
    if (!data || length == 0) return false;
    // Counted after the empty-input test, so refused calls do not add to md5_count. Relaxed order
    // is enough because no other data is published through the counter.
    digests_computed.fetch_add(1, std::memory_order_relaxed);
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, static_cast<const std::uint8_t*>(data), length);
    MD5Final(out, &ctx);
    return true;
}

int md5(const void* data, std::size_t length, clib::string& hex) {
    unsigned char d[16];
    if (!md5_raw(data, length, d)) return 0;
    static const char digits[] = "0123456789abcdef";
    char text[33];
    for (int i = 0; i < 16; ++i) {
        text[2 * i] = digits[d[i] >> 4];
        text[2 * i + 1] = digits[d[i] & 15];
    }
    hex.assign(text, 32);
    return 1;
}

int md5(const void* data, std::size_t length, std::uint64_t& first, std::uint64_t& second) {
    unsigned char d[16];
    if (!md5_raw(data, length, d)) return 0;
    first = read_le64(d);
    second = read_le64(d + 8);
    return 1;
}

int md5(const void* data, std::size_t length, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
        std::uint32_t& d) {
    unsigned char r[16];
    if (!md5_raw(data, length, r)) return 0;
    a = read_le32(r);
    b = read_le32(r + 4);
    c = read_le32(r + 8);
    d = read_le32(r + 12);
    return 1;
}

const unsigned char* md5_byte(const void* data, std::size_t length) {
    static unsigned char buffer[16];
    return md5_raw(data, length, buffer) ? buffer : nullptr;
}

int char_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

int str_to_md5(const char* text, std::uint64_t& first, std::uint64_t& second) {
    unsigned char d[16];
    if (!parse_hex32(text, d)) return 0;
    first = read_le64(d);
    second = read_le64(d + 8);
    return 1;
}

int str_to_md5(const char* text, std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d) {
    unsigned char r[16];
    if (!parse_hex32(text, r)) return 0;
    a = read_le32(r);
    b = read_le32(r + 4);
    c = read_le32(r + 8);
    d = read_le32(r + 12);
    return 1;
}

// Reads exactly length characters without stopping at a NUL, so the caller must own that many. A
// sign, a space or a NUL makes the result false.
bool is_all_number(const char* text, std::size_t length) {
    if (!text || length == 0) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

std::uint64_t md5_count() {
    return digests_computed.load(std::memory_order_relaxed);
}

clib::string md5_path(const char* name) {
    md5long digest;
    // The last test also fills digest, and it runs only once name is known to be non-null and not
    // empty.
    if (!name || !*name || !md5(name, std::strlen(name), digest.first, digest.second)) return clib::string();
    return md5_path(digest);
}

clib::string md5_path(const md5long& digest) {
    static const char digits[] = "0123456789abcdef";
    // Holds 32 digits and the slash with no terminator, which is why the length 33 is passed
    // explicitly below.
    char text[33];
    std::uint64_t halves[2] = {digest.first, digest.second};
    char* out = text;
    for (int h = 0; h < 2; ++h) {
        // Bytes in digest order: the numeric halves hold them little-endian.
        for (int i = 0; i < 8; ++i) {
            // Shifting by 8 * i takes the lowest byte first, undoing read_le64: a first half of
            // 0x0201 starts the text with "0102".
            unsigned byte = unsigned(halves[h] >> (8 * i)) & 0xFFu;
            *out++ = digits[byte >> 4];
            *out++ = digits[byte & 15];
        }
        if (h == 0) *out++ = '/';
    }
    return clib::string(text, 33);
}

std::uint32_t hash_value(const char* text) {
    std::uint32_t h = 0;
    if (!text) return h;
    // Bytes are read as unsigned so that characters above 127 hash alike whether char is signed or
    // not. Null and empty texts both give 0.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) h = mix(h, *p);
    return h;
}

std::uint32_t hash_value(const clib::string& text) {
    return hash_value(text.c_str());
}

std::uint32_t crc(const void* data, std::size_t length) {
    return crc(std::uint32_t(::crc32(0L, Z_NULL, 0)), data, length);
}

std::uint32_t crc(std::uint32_t running, const void* data, std::size_t length) {
    // zlib's CRC-32 is the same checksum as Boost's crc_32_type, computed several bytes at a time.
    uLong c = running;
    const auto* p = static_cast<const Bytef*>(data);
    while (data && length) {
        // zlib takes a 32-bit length, so larger inputs go in pieces of at most 1 GiB, each
        // continuing from the checksum so far: 2.5 GiB takes three calls.
        const uInt n = uInt(std::min<std::size_t>(length, 1u << 30));
        c = ::crc32(c, p, n);
        p += n;
        length -= n;
    }
    return std::uint32_t(c);
}

int gen_uuid(clib::string& out) {
    static std::mutex m;
    static boost::uuids::random_generator_mt19937 generator;
    boost::uuids::uuid id;
    {
        // The generator is shared and changes its state with each draw, so the lock covers the
        // draw; the text is made outside it from the local id.
        std::lock_guard<std::mutex> lock(m);
        id = generator();
    }
    std::string text = boost::uuids::to_string(id);
    out.assign(text.data(), text.size());
    return 1;
}

int rand(int a, int b) {
    static std::once_flag seeded;
    std::call_once(seeded, [] { srand48(static_cast<long>(std::time(nullptr))); });
    // Computed in 64 bits because the full int range has a span of 2^32, which an int cannot hold.
    // For rand(5, 2), lo is 2 and span is 4, so the remainder 0 to 3 gives 2 to 5.
    std::int64_t lo = a < b ? a : b, hi = a < b ? b : a;
    std::int64_t span = hi - lo + 1;
    // lrand48 draws 31 bits; a range wider than that takes a second draw.
    std::uint64_t draw = std::uint64_t(lrand48());
    if (span > 0x7fffffff) draw = draw << 31 | std::uint64_t(lrand48());
    return static_cast<int>(lo + std::int64_t(draw % std::uint64_t(span)));
}

std::uint32_t d_value(std::uint32_t a, std::uint32_t b) {
    return a > b ? a - b : b - a;
}

// Complement and XOR cancel themselves and can be applied in either order, so a second call with
// the same key restores the data. Ten data bytes with a 6-byte key make two data words and one key
// word: the last two bytes of each are ignored. Word positions count from data, so pieces
// processed separately match a single call when each starts at a multiple of both 16 bytes and the
// key's whole-word length.
int nor_process(void* data, std::size_t length, const void* key, std::size_t key_length) {
    std::size_t n = length / 4, k = key_length / 4;
    if (!data || n == 0 || !key || k == 0) return 1;
    unsigned char* bytes = static_cast<unsigned char*>(data);
    const unsigned char* key_bytes = static_cast<const unsigned char*>(key);
    for (std::size_t j = 0; j < n; ++j) {
        std::uint32_t word, key_word;
        // memcpy lets data and key start at any address, without 4-byte alignment.
        std::memcpy(&word, bytes + 4 * j, 4);
        std::memcpy(&key_word, key_bytes + 4 * (j % k), 4);
        if (j % 4 != 0) word = ~word;
        word ^= key_word;
        std::memcpy(bytes + 4 * j, &word, 4);
    }
    return 1;
}

}  // namespace math
}  // namespace clib
