/*
 * Gives the script methods plain-value reads and bool-result writes over the stream's typed
 * methods. The numeric reads share one helper that turns an out-parameter read into a return
 * value, so a caller cannot tell a stored 0 from a failed read. Strings pass through text_, which
 * owns the characters handed out.
 */
#include "core/sbuff.h"

namespace clib {

namespace {

// T is named by the caller and R is deduced from the member pointer. The value-initialised v is
// what comes back when the read leaves it untouched.
template <class T, class R>
T read_or_zero(sbuff& b, R read) {
    T v{};
    (b.*read)(v);
    return v;
}

}  // namespace

sbuff::sbuff(const void* source, std::size_t length) : smem_stream(source, length) {}

bool sbuff::sread_bool() {
    return read_or_zero<bool>(*this, &sbuff::read_bool);
}
char sbuff::sread_char() {
    return read_or_zero<char>(*this, &sbuff::read_char);
}
std::uint8_t sbuff::sread_uchar() {
    return read_or_zero<std::uint8_t>(*this, &sbuff::read_uchar);
}
std::int16_t sbuff::sread_short() {
    return read_or_zero<std::int16_t>(*this, &sbuff::read_short);
}
std::uint16_t sbuff::sread_ushort() {
    return read_or_zero<std::uint16_t>(*this, &sbuff::read_ushort);
}
std::int32_t sbuff::sread_int() {
    return read_or_zero<std::int32_t>(*this, &sbuff::read_int);
}
std::uint32_t sbuff::sread_uint() {
    return read_or_zero<std::uint32_t>(*this, &sbuff::read_uint);
}
float sbuff::sread_float() {
    return read_or_zero<float>(*this, &sbuff::read_float);
}
double sbuff::sread_double() {
    return read_or_zero<double>(*this, &sbuff::read_double);
}
std::int64_t sbuff::sread_long() {
    return read_or_zero<std::int64_t>(*this, &sbuff::read_longlong);
}
std::uint64_t sbuff::sread_ulong() {
    return read_or_zero<std::uint64_t>(*this, &sbuff::read_ulong);
}

// Cleared first, so a failed read cannot show the previous string again. As a C string, the result
// appears to end at the first zero byte in the text.
const char* sbuff::sread_string() {
    text_.clear();
    read_string(text_);
    return text_.c_str();
}

bool sbuff::swrite_bool(bool v) {
    return write_bool(v);
}
bool sbuff::swrite_char(char v) {
    return write_char(v);
}
bool sbuff::swrite_uchar(std::uint8_t v) {
    return write_uchar(v);
}
bool sbuff::swrite_short(std::int16_t v) {
    return write_short(v);
}
bool sbuff::swrite_ushort(std::uint16_t v) {
    return write_ushort(v);
}
bool sbuff::swrite_int(std::int32_t v) {
    return write_int(v);
}
bool sbuff::swrite_uint(std::uint32_t v) {
    return write_uint(v);
}
bool sbuff::swrite_float(float v) {
    return write_float(v);
}
bool sbuff::swrite_double(double v) {
    return write_double(v);
}
// Must stay paired with sread_long: both use the stream's longlong form.
bool sbuff::swrite_long(std::int64_t v) {
    return write_longlong(v);
}
bool sbuff::swrite_ulong(std::uint64_t v) {
    return write_ulong(v);
}
bool sbuff::swrite_string(const char* text) {
    return write_string(text);
}

}  // namespace clib
