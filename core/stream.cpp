/*
 * Turns typed values into raw byte copies and back. Each fixed-size operation passes the memory
 * and size of a value to read_value or write_value, which call the variant's read_bytes or
 * write_bytes; strings add a 16-bit length in front through read_text and write_text. No state is
 * kept here, so the position moves only in the variant. Nothing in the bytes tells the types
 * apart, so reads must follow the order and types of the writes.
 */
#include "core/stream.h"

#include <bit>
#include <cstring>

#include "core/log.h"

namespace clib {

// Values are copied as they lie in memory with no byte swap: the ushort 0x0102 goes out as 02 01.
// A big-endian build would write 01 02, so it is stopped here.
static_assert(std::endian::native == std::endian::little, "the stream encoding is the host's byte order");

namespace {

// Reads sizeof(T) bytes into a temporary and stores it only when all of them were there.
template <class T>
bool read_value(sistream& in, T& v) {
    T tmp;
    if (!in.read_bytes(&tmp, sizeof tmp)) return false;
    v = tmp;
    return true;
}

template <class T>
bool write_value(sostream& out, T v) {
    return out.write_bytes(&v, sizeof v);
}

}  // namespace

std::size_t sistream::avaible() {
    return 0;
}
const unsigned char* sistream::get_data() {
    return nullptr;
}
const unsigned char* sistream::get_current_point() {
    return nullptr;
}

bool sistream::read_int(std::int32_t& v) {
    return read_value(*this, v);
}
bool sistream::read_uint(std::uint32_t& v) {
    return read_value(*this, v);
}
bool sistream::read_float(float& v) {
    return read_value(*this, v);
}
bool sistream::read_double(double& v) {
    return read_value(*this, v);
}
bool sistream::read_short(std::int16_t& v) {
    return read_value(*this, v);
}
bool sistream::read_ushort(std::uint16_t& v) {
    return read_value(*this, v);
}
bool sistream::read_ulong(std::uint64_t& v) {
    return read_value(*this, v);
}
bool sistream::read_longlong(std::int64_t& v) {
    return read_value(*this, v);
}
bool sistream::read_char(char& v) {
    return read_value(*this, v);
}
bool sistream::read_uchar(std::uint8_t& v) {
    return read_value(*this, v);
}

bool sistream::read_bool(bool& v) {
    // Read as a byte, since a bool may only hold 0 or 1; a stored 2 becomes true through the
    // comparison.
    std::uint8_t b;
    if (!read_value(*this, b)) return false;
    v = b != 0;
    return true;
}

bool sistream::read_long(std::int32_t& v) {
    std::uint64_t wide;
    if (!read_value(*this, wide)) return false;
    // -2 is carried as 0xFFFFFFFFFFFFFFFE; its low half 0xFFFFFFFE gives -2 again.
    v = std::int32_t(std::uint32_t(wide));
    return true;
}

// An address is carried in 8 bytes; on this 64-bit build all of them make up the address.
bool sistream::read_point(void*& v) {
    std::uint64_t wide;
    if (!read_value(*this, wide)) return false;
    v = reinterpret_cast<void*>(std::uintptr_t(wide));
    return true;
}

template <class S>
bool sistream::read_text(S& s) {
    // A variant that keeps the base avaible, which gives 0, fails here for every string.
    if (avaible() < 2) return false;
    std::uint16_t n;
    if (!read_ushort(n)) return false;
    if (n == 0) return true;
    // Checked before the resize, so a length with too few bytes behind it never grows s.
    if (avaible() < n) return false;
    const std::size_t old = s.size();
    s.resize(old + n);
    if (!read_bytes(s.data() + old, n)) {
        s.resize(old);
        return false;
    }
    // With s = "ab" and the 4 bytes c, NUL, d, e, s grows to 6 and is cut to 2 + 1, giving "abc";
    // the stream has still moved past all 4.
    s.resize(old + strnlen(s.data() + old, n));
    return true;
}

bool sistream::read_string(clib::string& s) {
    return read_text(s);
}
bool sistream::read_string(std::string& s) {
    return read_text(s);
}

bool sostream::write_bool(bool v) {
    return write_value<std::uint8_t>(*this, v ? 1 : 0);
}
bool sostream::write_char(char v) {
    return write_value(*this, v);
}
bool sostream::write_uchar(std::uint8_t v) {
    return write_value(*this, v);
}
bool sostream::write_short(std::int16_t v) {
    return write_value(*this, v);
}
bool sostream::write_ushort(std::uint16_t v) {
    return write_value(*this, v);
}
bool sostream::write_int(std::int32_t v) {
    return write_value(*this, v);
}
bool sostream::write_uint(std::uint32_t v) {
    return write_value(*this, v);
}
bool sostream::write_long(std::int32_t v) {
    return write_value<std::int64_t>(*this, v);
}
bool sostream::write_ulong(std::uint64_t v) {
    return write_value(*this, v);
}
bool sostream::write_point(const void* v) {
    return write_longlong(std::int64_t(std::intptr_t(v)));
}
bool sostream::write_longlong(std::int64_t v) {
    return write_value(*this, v);
}
bool sostream::write_float(float v) {
    return write_value(*this, v);
}
bool sostream::write_double(double v) {
    return write_value(*this, v);
}

bool sostream::write_text(const char* s, std::size_t n) {
    // Must precede the cast below, which would turn a length of 65536 into 0.
    if (n > max_string_length) {
        log::print_error("[stream] write_string: a text of %zu bytes is longer than %zu", n,
                         max_string_length);
        return false;
    }
    if (!write_ushort(std::uint16_t(n))) return false;
    // An empty text skips write_bytes, whose result for 0 bytes depends on the variant.
    return n == 0 || write_bytes(s, n);
}

bool sostream::write_string(const clib::string& s) {
    return write_text(s.data(), s.size());
}
bool sostream::write_string(const std::string& s) {
    return write_text(s.data(), s.size());
}
bool sostream::write_string(const char* s) {
    // The null test comes first because strlen must not see a null pointer.
    return s && write_text(s, std::strlen(s));
}

}  // namespace clib
