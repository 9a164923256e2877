// clib::sbuff: the script buffer. A reference-counted clib::smem_stream (one reference at creation,
// memory from the shared manager) whose typed reads and writes are the ones the script methods call:
// writes append at the write end, reads take the bytes between the read position and the write end.
//
// Threading: one thread at a time (the scripts' thread); only the reference count may be touched from
// elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mem_stream.h"
#include "core/object.h"

namespace clib {

class sbuff : public smem_stream, public refobject {
public:
    sbuff() = default;
    // A copy of the bytes, read from the start.
    sbuff(const void* source, std::size_t length);

    // Each read gives the value of the matching typed read, or 0 (false) when too few bytes are left,
    // the read position then staying where it was.
    bool sread_bool();
    char sread_char();
    std::uint8_t sread_uchar();
    std::int16_t sread_short();
    std::uint16_t sread_ushort();
    std::int32_t sread_int();
    std::uint32_t sread_uint();
    float sread_float();
    double sread_double();
    std::int64_t sread_long();
    std::uint64_t sread_ulong();
    // The next string (read_string); each call replaces the previous text, and a failed read gives the
    // empty text. The characters stay valid until the next sread_string or the buffer's end.
    const char* sread_string();

    // Each write returns the result of the matching typed write.
    bool swrite_bool(bool v);
    bool swrite_char(char v);
    bool swrite_uchar(std::uint8_t v);
    bool swrite_short(std::int16_t v);
    bool swrite_ushort(std::uint16_t v);
    bool swrite_int(std::int32_t v);
    bool swrite_uint(std::uint32_t v);
    bool swrite_float(float v);
    bool swrite_double(double v);
    bool swrite_long(std::int64_t v);
    bool swrite_ulong(std::uint64_t v);
    // False for a null text or a text longer than 65,535 bytes.
    bool swrite_string(const char* text);

private:
    clib::string text_;
};

}  // namespace clib
