// The memory streams:
//   clib::simem_stream  reads a buffer it owns (a block of the shared memory manager) or borrows from
//                       the caller (read in place, never released; it must outlive the stream);
//   clib::smem_stream   one growable owned buffer, written at its write end and read from its read
//                       position (the network package's body and the script buffer are built on it);
//   clib::somem_stream  a growable owned output buffer.
// Growth is bounded by clib::max_input_alloc; a refused or failed growth empties the stream (its block
// is released) and reports false.
//
// Threading: a stream belongs to one thread at a time; none is locked.
#pragma once

#include <cstddef>

#include "core/stream.h"

namespace clib {

// A read position over [start, end) of a memory block: the reading that both memory input streams do.
struct mem_cursor {
    const unsigned char* start = nullptr;
    const unsigned char* read = nullptr;
    const unsigned char* end = nullptr;

    std::size_t avaible() const { return std::size_t(end - read); }
    std::size_t offset() const { return std::size_t(read - start); }
    // Copies n bytes to dst and advances; false (no move) for n == 0, no block or too few bytes.
    bool read_bytes(void* dst, std::size_t n);
    // The address of the next n bytes, advancing past them; 0 (no move) as for read_bytes.
    const unsigned char* get_bytes(std::size_t n);
    // Advances by n; false (no move) when fewer than n bytes are left.
    bool skip(std::size_t n);
};

// The reading of the memory input streams: every clib::sistream operation over one cursor, which the
// stream points into its block.
class mem_reader : public sistream {
public:
    std::size_t avaible() override { return in_.avaible(); }
    bool read_bytes(void* dst, std::size_t n) override { return in_.read_bytes(dst, n); }
    const unsigned char* get_bytes(std::size_t n) override { return in_.get_bytes(n); }
    const unsigned char* get_data() override { return in_.start; }
    const unsigned char* get_current_point() override { return in_.read; }
    std::size_t get_current_offset() override { return in_.offset(); }
    bool skip_point(std::size_t n) override { return in_.skip(n); }

protected:
    mem_cursor in_;
};

class simem_stream : public mem_reader {
public:
    simem_stream() = default;
    // An owned, zero-filled buffer of length bytes (empty when it cannot be had).
    explicit simem_stream(std::size_t length);
    // copy: an owned copy of the bytes; otherwise the caller's buffer is borrowed.
    simem_stream(const void* source, std::size_t length, bool copy);
    // An owned copy of the other stream's whole buffer, read from its start.
    simem_stream(const simem_stream& other);
    simem_stream& operator=(const simem_stream& other);
    ~simem_stream() override;

    // Releases an owned buffer and empties the stream; a borrowed buffer is left as it is.
    void clear();
    // copy false: drops the current buffer (releasing an owned one) and borrows source. copy true: copies
    // the bytes into an owned buffer (the present one when it is large enough). The read position goes
    // to the start. False (stream unchanged) for a null source with a length, or when memory runs out.
    bool reset(const void* source, std::size_t length, bool copy);
    // Makes the stream own a buffer of at least length bytes for the caller to fill through
    // get_writable_data (contents kept, new bytes zero). A borrowed buffer is dropped first; an owned
    // buffer that already holds length bytes is left as it is. False when memory runs out.
    bool reset(std::size_t length);
    // The start of an owned buffer for filling; 0 for a borrowed buffer or none.
    unsigned char* get_writable_data();
    bool is_owner() const { return owns_; }

private:
    void release();
    std::size_t size() const { return std::size_t(in_.end - in_.start); }

    bool owns_ = false;
};

class smem_stream : public mem_reader, public sostream {
public:
    smem_stream() = default;
    // An owned copy of the bytes, read from the start (empty for a null source or length 0).
    smem_stream(const void* source, std::size_t length);
    smem_stream(const smem_stream&) = delete;
    smem_stream& operator=(const smem_stream&) = delete;
    ~smem_stream() override;

    static smem_stream* create();
    // Deletes the stream and sets the pointer to 0 (nothing for 0).
    static void remove(smem_stream*& stream);

    // Appends n bytes; false for n == 0, a null source or a failed growth.
    bool write_bytes(const void* source, std::size_t n) override;
    // Makes room for n bytes after the write end, growing the buffer by steps of 256 bytes and at least
    // doubling it (new room zero-filled). False when the growth is refused or fails, which empties the
    // stream.
    bool check_size(std::size_t n);
    bool set_container(std::size_t n) { return check_size(n); }
    // Moves the write end forward over bytes the caller placed at get_write_point, at most to the
    // capacity end.
    void skip_write(std::size_t n);
    // Zero-fills from the write end to the capacity end.
    void clear_memory();
    // Sets the capacity to n bytes. A smaller capacity drops the data (both positions go to the start);
    // otherwise the positions keep their offsets. The room after the write end is zero. False (stream
    // unchanged) when memory runs out or n is beyond the cap.
    bool resize(std::size_t n);

    // The write end: where the next written byte goes.
    unsigned char* get_write_point() { return write_end(); }
    // Bytes from the buffer start to the write end, and the whole capacity.
    std::size_t get_data_size() const { return std::size_t(in_.end - start_); }
    std::size_t get_capacity() const { return std::size_t(cap_end_ - start_); }

private:
    // Room for n bytes after the write end (the new room not zero-filled); false as check_size.
    bool grow(std::size_t n);
    // The cursor reads up to the write end, which is where writes append.
    unsigned char* write_end() const { return const_cast<unsigned char*>(in_.end); }
    // Points the cursor into the block at start_ with the given offsets.
    void place(std::size_t write_off, std::size_t read_off);

    unsigned char* start_ = nullptr;  // the block, also in_.start
    unsigned char* cap_end_ = nullptr;
};

class somem_stream : public sostream {
public:
    somem_stream() = default;
    // An owned copy of the bytes (capacity = length).
    somem_stream(const void* source, std::size_t length);
    // A copy of the other stream's data (capacity = its data size).
    somem_stream(const somem_stream& other);
    somem_stream& operator=(const somem_stream& other);
    ~somem_stream() override;

    // Appends n bytes (n == 0 is a successful no-op); false for a null source with n > 0 or when the
    // growth fails.
    bool write_bytes(const void* source, std::size_t n) override;
    // Makes room for n bytes, growing by steps of 1024 bytes and at least doubling the buffer (the new
    // room is not zero-filled). False
    // when the growth is refused or fails, which empties the stream.
    bool check_size(std::size_t n);
    // Appends the other stream's data.
    somem_stream& operator+(const somem_stream& other);
    somem_stream* as_memory_output() override { return this; }

    // Direct writing: room for n bytes at the write end for the caller to fill (null when the growth
    // fails, which empties the stream), then advance over the k <= n bytes placed there.
    unsigned char* room(std::size_t n) {
        return std::size_t(cap_end_ - write_end_) >= n || check_size(n) ? write_end_ : nullptr;
    }
    void advance(std::size_t k) { write_end_ += k; }
    // Drops the data after the first n bytes (n <= the data size).
    void truncate(std::size_t n) { write_end_ = start_ + n; }
    unsigned char* get_writable_data() { return start_; }
    // Releases the buffer.
    void clear();

    const unsigned char* get_data() const { return start_; }
    std::size_t get_data_size() const { return std::size_t(write_end_ - start_); }
    std::size_t get_capacity() const { return std::size_t(cap_end_ - start_); }

private:
    unsigned char* start_ = nullptr;
    unsigned char* cap_end_ = nullptr;
    unsigned char* write_end_ = nullptr;
};

}  // namespace clib
