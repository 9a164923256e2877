// clib::file: the script-facing file object, a reference-counted handle on one logical name. Opened for
// writing it is a C file on the name's writable copy; opened for reading it is a C file on the writable
// copy when there is one, else a read-only copy in memory of the lookup database's entry or of the
// packaged asset. Values are read and written in the device's byte order (little-endian) with fixed
// widths and no tags; texts as their bytes and one NUL.
//
// Threading: one thread at a time; only the reference count may be touched from elsewhere.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/mem_stream.h"
#include "core/memory_allocator.h"
#include "core/object.h"

namespace clib {

class sbuff;

class file : public refobject {
public:
    file() = default;
    ~file() override;
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    // Closes what was open; false for a null name. A non-empty mode replaces the stored mode ("rb" at
    // first). A stored mode with "w" in it opens the writable copy for writing (its folder is made);
    // otherwise the name is opened for reading as above. True when something was opened.
    bool open(const char* name, const char* mode);
    // Closes the C file and drops the in-memory copy. True.
    bool close();
    // The stored mode ("rb" until an open names another).
    const clib::string& get_mode() const { return mode_; }
    // Whether a C file is open (an in-memory copy answers false).
    bool is_open() const { return file_ != nullptr; }
    // Flushes the C file; false without one.
    bool flush();

    // The next value, or 0 when nothing is open. At the end of the data the in-memory copy gives 0; the
    // C file gives the bytes that were still there, the rest of the value zero.
    bool read_bool();
    char read_char();
    std::uint8_t read_uchar();
    std::int16_t read_short();
    std::uint16_t read_ushort();
    std::int32_t read_int();
    std::uint32_t read_uint();
    float read_float();
    double read_double();
    std::int64_t read_long();
    std::uint64_t read_ulong();

    // True when the C file stored the value whole; false without a C file.
    bool write_bool(bool v);
    bool write_char(char v);
    bool write_uchar(std::uint8_t v);
    bool write_short(std::int16_t v);
    bool write_ushort(std::uint16_t v);
    bool write_int(std::int32_t v);
    bool write_uint(std::uint32_t v);
    bool write_float(float v);
    bool write_long(std::int64_t v);
    bool write_ulong(std::uint64_t v);
    bool write_double(double v);

    // Writes the text's bytes and one NUL; false for a null text, without a C file or on a short write.
    bool write_string(const char* text);
    // Reads bytes up to a NUL (consumed, not stored) or the end of the data; the text stays valid until
    // the next read_string or close.
    const char* read_string();
    // Writes the buffer's unread bytes (from its read position) in pieces of 1024; true when all were
    // written; false for a null buffer or without a C file.
    bool write_buff(sbuff* buffer);
    // A new buffer (one reference for the caller) holding up to count bytes from the current position
    // (all remaining bytes when count < 1), the position moving past them; 0 when nothing is open or
    // the bytes wanted exceed clib::max_input_alloc.
    sbuff* read_buff(std::int32_t count);

private:
    // Fills n bytes of v from the open data, zeroing what could not be read.
    void read_raw(void* v, std::size_t n);
    bool write_raw(const void* v, std::size_t n);
    template <class T>
    T read_value() {
        T v;
        read_raw(&v, sizeof v);
        return v;
    }

    std::FILE* file_ = nullptr;
    clib::string mode_ = "rb";
    clib::string text_;
    // The in-memory copy of a database entry or a packaged asset.
    simem_stream memory_;
    bool in_memory_ = false;
    // The name open for writing: forgotten by the size cache again when the file closes.
    clib::string written_name_;
};

}  // namespace clib
