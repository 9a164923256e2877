// clib::bytebuffer: a self-contained growable byte buffer with one read/write cursor, typed
// little-endian reads and writes, three string encodings, skipping from an origin, and loading from and
// saving to files by logical name.
//
// Invariants: 0 <= size <= capacity; reads never go past size; growth keeps every byte; every length,
// position and count is checked (64-bit arithmetic) and bounded by clib::max_input_alloc. Failures are
// results (false, null, 0, or 48 for read_char); nothing is thrown or logged.
// Threading: a buffer belongs to one thread at a time; no locks.
#pragma once

#include <cstdint>

#include "core/object.h"

namespace clib {

// The origin of bytebuffer::skip; any other value leaves the cursor where it is.
enum BYTEBUFFER_SKEP_TYPE_ : int {
    bytebuffer_skip_begin = 0,
    bytebuffer_skip_current = 1,
    bytebuffer_skip_end = 2,
};

class bytebuffer : public object {
public:
    // A block of len zero bytes (none for len <= 0); step = len, size 0.
    explicit bytebuffer(int len);
    // A copy of len bytes; size = step = len (empty for a null source or len <= 0).
    bytebuffer(const char* src, int len);
    // The file of a logical name (load_from_file), cursor at the start; empty when it cannot be loaded.
    explicit bytebuffer(const char* path);
    // The same size, step, cursor offset and bytes, in a block of its own.
    bytebuffer(const bytebuffer& other);
    bytebuffer& operator=(const bytebuffer&) = delete;
    ~bytebuffer() override;

    // New buffers from the shared memory manager (null when it is exhausted); remove deletes one.
    static bytebuffer* create(int len);
    static bytebuffer* create(const char* src, int len);
    static bytebuffer* create(const char* path);
    static void remove(bytebuffer* buffer);

    char* get_data() const { return data_; }
    int get_data_size() const { return size_; }
    // Sets the count of valid bytes; false (unchanged) outside 0..capacity.
    bool set_data_size(int size);
    int get_capacity() const { return int(end_ - data_); }
    int get_position() const { return int(cursor_ - data_); }
    // Room left in the block after the cursor (not data left).
    int available() const { return int(end_ - cursor_); }
    bool is_read_end() const { return get_position() >= size_; }
    // Prints size, step, cursor, end and data to standard output; true.
    bool debug_print() const;

    // Makes n bytes available at the cursor, growing the block (to at least capacity + step) when
    // needed; false for a negative n, beyond the allocation cap, or when memory runs out (unchanged).
    bool check(int n);

    // Each writes at the cursor and moves it; size becomes max(size, cursor offset). False when the
    // room cannot be made or an argument is null.
    bool write_char(char v);
    bool write_bool(bool v);
    bool write_uchar(unsigned char v);
    bool write_short(short v);
    bool write_ushort(unsigned short v);
    bool write_int(std::int32_t v);
    bool write_uint(std::uint32_t v);
    bool write_long(std::int32_t v);
    bool write_ulong(std::uint32_t v);
    bool write_float(float v);
    bool write_double(double v);
    bool write_bytes(const char* src, int len);
    // The other buffer's size bytes from its start.
    bool write_buffer(const bytebuffer* other);
    // The characters and a terminating zero.
    bool write_string(const char* s);
    // A 16-bit count n + 1, the n characters and a zero; just a zero count for "". Texts longer than
    // 65534 characters are refused (their count would not fit).
    bool write_string_ex(const char* s);
    // A 16-bit length and the characters without terminator; longer than 65535 is refused.
    bool write_string_old(const char* s);

    // Fixed-size reads need their bytes between the cursor and size; otherwise they give 0 (read_char
    // 48, the character '0') and leave the cursor.
    char read_char();
    bool read_bool();
    unsigned char read_uchar();
    short read_short();
    unsigned short read_ushort();
    std::int32_t read_int();
    std::uint32_t read_uint();
    std::int32_t read_long();
    std::uint32_t read_ulong();
    float read_float();
    double read_double();
    // len bytes at the cursor: a pointer into the buffer (copy false) or a new block of the shared
    // memory manager that the caller releases (copy true). Null for len <= 0 or fewer bytes left.
    char* read_bytes(int len, bool copy);
    // The zero-terminated text at the cursor, which then moves past the zero: in the buffer or, with
    // copy, in a new block. Null (cursor unchanged) when no zero comes before size.
    char* read_string(bool copy);
    // The form of write_string_ex; null for a zero count, too few bytes, or bytes that do not end
    // with the zero.
    char* read_string_ex(bool copy);
    // The form of write_string_old, in a scratch block valid until the next such call (an empty text
    // when the bytes are missing); null for a zero length.
    char* read_string_old();
    char* read_string_old(unsigned short& n);
    // A new buffer of the len bytes at the cursor (size = step = len); null as for read_bytes.
    bytebuffer* read_buffer(int len);
    // read_buffer of element_size times a 32-bit count read first.
    bytebuffer* read_array(unsigned char element_size);

    // Moves the cursor to p, growing the block when p is beyond it; size is unchanged. False for a
    // negative p or when growing fails.
    bool set_position(int p);
    // Moves the cursor to n from the origin when that lands inside the data (0 <= target < size);
    // returns the cursor offset after the call.
    int skip(int n, BYTEBUFFER_SKEP_TYPE_ origin);
    int skip_bytes(int n, BYTEBUFFER_SKEP_TYPE_ origin);
    int skip_char(int n, BYTEBUFFER_SKEP_TYPE_ origin);
    int skip_bool(int n, BYTEBUFFER_SKEP_TYPE_ origin);
    int skip_short(int n, BYTEBUFFER_SKEP_TYPE_ origin);
    int skip_int(int n, BYTEBUFFER_SKEP_TYPE_ origin);
    int skip_float(int n, BYTEBUFFER_SKEP_TYPE_ origin);
    int skip_double(int n, BYTEBUFFER_SKEP_TYPE_ origin);

    // Reads the writable copy of a logical name whole at the cursor (cursor and size move past it). False
    // for a name found only in the packaged assets or the database, a missing or unreadable file, a
    // file beyond the allocation cap, or a short read; a null name also prints "assert load_from_file".
    bool load_from_file(const char* path);
    // Writes the size bytes from the start to the writable copy of a logical name, creating its folder;
    // the copy is replaced only by a complete file. False when it cannot be written; a null name also
    // prints "assert save_to_file".
    bool save_to_file(const char* path);

private:
    bool adopt_copy(const char* src, long long len);
    bool can_read(long long n) const;
    bool put(const void* src, long long n);
    bool get(void* dst, long long n);
    int skip_by(long long n, BYTEBUFFER_SKEP_TYPE_ origin);

    char* data_ = nullptr;
    std::int32_t size_ = 0;
    std::int32_t step_ = 0;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
    char* scratch_ = nullptr;
    std::int32_t scratch_size_ = 0;
};

}  // namespace clib
