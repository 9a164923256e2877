// clib::sistream / clib::sostream: the binary input and output streams every format of the program is
// read and written through. The typed operations are written once here on top of two raw operations
// (read_bytes, write_bytes) that each variant supplies; the variants differ only in where the bytes live.
//
// Encoding: little-endian, no padding, no tags. long is a 32-bit signed value carried in 8 bytes (sign
// extended on writing, the low 32 bits kept on reading); ulong and longlong are 64-bit; a point is an
// address carried in 8 bytes; a string is an unsigned 16-bit length and the bytes, no terminator.
//
// Threading: a stream belongs to one thread at a time; none is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory_allocator.h"

namespace clib {

class somem_stream;

class sstream {
public:
    virtual ~sstream() = default;
};

class sistream : public virtual sstream {
public:
    // Bytes left to read (0 for a stream that cannot tell).
    virtual std::size_t avaible();
    // Copies n bytes to dst and advances; false (nothing consumed) when they are not all there.
    virtual bool read_bytes(void* dst, std::size_t n) = 0;

    // Each typed read returns true when all its bytes were read; on failure the target keeps its value.
    virtual bool read_int(std::int32_t& v);
    virtual bool read_uint(std::uint32_t& v);
    virtual bool read_float(float& v);
    virtual bool read_double(double& v);
    virtual bool read_short(std::int16_t& v);
    virtual bool read_ushort(std::uint16_t& v);
    virtual bool read_bool(bool& v);
    virtual bool read_long(std::int32_t& v);
    virtual bool read_ulong(std::uint64_t& v);
    virtual bool read_point(void*& v);
    virtual bool read_longlong(std::int64_t& v);
    virtual bool read_char(char& v);
    virtual bool read_uchar(std::uint8_t& v);
    // Reads a 16-bit length n and n bytes, and appends them up to the first NUL among them to s (s is
    // not cleared). False when fewer than 2 bytes are left, or when fewer than n bytes follow the length
    // (the two length bytes then stay consumed).
    virtual bool read_string(clib::string& s);
    virtual bool read_string(std::string& s);

    // The address of the next n bytes, advancing past them; 0 (no move) when they are not all there or
    // the stream has no memory of its own.
    virtual const unsigned char* get_bytes(std::size_t n) = 0;
    // Start of the stream's memory and the read position (0 for a stream without memory).
    virtual const unsigned char* get_data();
    virtual const unsigned char* get_current_point();
    virtual std::size_t get_current_offset() = 0;
    // Advances by n; false (no move) when fewer than n bytes are left.
    virtual bool skip_point(std::size_t n) = 0;

private:
    template <class S>
    bool read_text(S& s);
};

class sostream : public virtual sstream {
public:
    // Appends n bytes; what n == 0 gives is the variant's rule.
    virtual bool write_bytes(const void* src, std::size_t n) = 0;

    // Each typed write returns the result of write_bytes.
    virtual bool write_bool(bool v);
    virtual bool write_char(char v);
    virtual bool write_uchar(std::uint8_t v);
    virtual bool write_short(std::int16_t v);
    virtual bool write_ushort(std::uint16_t v);
    virtual bool write_int(std::int32_t v);
    virtual bool write_uint(std::uint32_t v);
    virtual bool write_long(std::int32_t v);
    virtual bool write_ulong(std::uint64_t v);
    virtual bool write_point(const void* v);
    virtual bool write_longlong(std::int64_t v);
    virtual bool write_float(float v);
    virtual bool write_double(double v);
    // Writes the 16-bit length and the bytes. A text longer than max_string_length cannot be carried by
    // the length field: it is refused (false, nothing written, an error logged). A null C text is false.
    virtual bool write_string(const clib::string& s);
    virtual bool write_string(const std::string& s);
    virtual bool write_string(const char* s);

    static constexpr std::size_t max_string_length = 0xFFFF;

    // The stream as a growable memory buffer that encoders may write into directly, or null.
    virtual somem_stream* as_memory_output() { return nullptr; }

private:
    bool write_text(const char* s, std::size_t n);
};

}  // namespace clib
