// The file streams, opened on logical names:
//   clib::sifstream      reads the name's writable copy through the C library;
//   clib::sifmem_stream  loads the whole writable copy (through a mapping) or else the packaged asset
//                        into memory and reads it there (a database entry is not read here);
//   clib::sifmap_stream  a sifstream under another name: it reads the writable copy the same way;
//   clib::sofstream      writes over the name's existing writable copy.
// Sizes are taken from the open file itself, so a size cache that is behind cannot make a read run
// past the data.
//
// Threading: a stream belongs to one thread at a time; none is locked.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/mem_stream.h"
#include "core/memory_allocator.h"
#include "core/stream.h"

namespace clib {

class sifstream : public sistream {
public:
    sifstream() = default;
    sifstream(const sifstream&) = delete;
    sifstream& operator=(const sifstream&) = delete;
    ~sifstream() override;

    // Closes first; opens the name's writable copy for binary reading. False for a null name, a name
    // without a writable copy or a file that cannot be opened.
    virtual bool open(const char* name);
    // Closes the file. True.
    virtual bool close();
    virtual bool is_open() const { return open_; }

    std::size_t avaible() override;
    // False for a null buffer, without a file, or when fewer than n bytes (n > 0) are left.
    bool read_bytes(void* dst, std::size_t n) override;
    // No memory of its own: 0.
    const unsigned char* get_bytes(std::size_t n) override;
    // The C file position (0 without a file).
    std::size_t get_current_offset() override;
    // Seeks n bytes forward when that many are left.
    bool skip_point(std::size_t n) override;

private:
    bool open_ = false;
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t consumed_ = 0;
};

class sifmem_stream : public sifstream {
public:
    sifmem_stream() = default;
    ~sifmem_stream() override = default;

    // Drops what was loaded. A writable copy is mapped whole and copied into memory (an empty copy opens
    // as an empty stream); a name that is only a packaged asset is read whole. False for a null name,
    // a name found only in a database, or a load that fails.
    bool open(const char* name) override;
    bool close() override;
    bool is_open() const override { return loaded_; }

    // Every reading operation reads the loaded copy; before a successful open and after close they
    // give 0 or false.
    std::size_t avaible() override;
    bool read_bytes(void* dst, std::size_t n) override;
    const unsigned char* get_bytes(std::size_t n) override;
    const unsigned char* get_data() override;
    const unsigned char* get_current_point() override;
    std::size_t get_current_offset() override;
    bool skip_point(std::size_t n) override;

private:
    simem_stream inner_;
    bool loaded_ = false;
};

// Reads like sifstream; it adds nothing of its own.
class sifmap_stream : public sifstream {};

class sofstream : public sostream {
public:
    sofstream() = default;
    sofstream(const sofstream&) = delete;
    sofstream& operator=(const sofstream&) = delete;
    ~sofstream() override;

    // Opens an existing writable copy of the name for binary writing, which empties it. True when the
    // file opened.
    bool open(const char* name);
    // n == 0 is true; otherwise true when the C file stored all n bytes; false without a file.
    bool write_bytes(const void* src, std::size_t n) override;
    // The C flush result (0 = flushed); 0 without a file.
    int flush();
    // Flushes and closes the file; the size cache forgets the name once it is written.
    void close();
    bool is_open() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    clib::string name_;
};

}  // namespace clib
