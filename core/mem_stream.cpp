#include "core/mem_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/limits.h"
#include "core/log.h"
#include "core/memory_manager.h"

namespace clib {

namespace {

memory_manager& mm() {
    return memory_manager::shared();
}

// A block of length bytes holding a copy of source; 0 when it cannot be had.
unsigned char* copy_block(const void* source, std::size_t length) {
    if (length > max_input_alloc) return nullptr;
    auto* p = static_cast<unsigned char*>(mm().get_memory(unsigned(length)));
    if (p && length) std::memcpy(p, source, length);
    return p;
}

// Grows the block at start (capacity cap, used bytes before the write end) so that n more bytes fit
// after the write end: R = room + k steps with the least k >= 1 that makes R >= n, and the capacity grows
// by R (so the old room counts twice, as it always has). The new capacity is computed in 64
// bits and bounded by the cap. On failure the old block is released, start becomes 0 and false is
// returned; on success start and cap describe the new block (contents kept).
bool grow_block(unsigned char*& start, std::size_t& cap, std::size_t used, std::size_t n, std::size_t step) {
    const std::uint64_t room = cap - used;
    const std::uint64_t steps = (std::uint64_t(n) - room + step - 1) / step;
    const std::uint64_t least = std::uint64_t(cap) + room + steps * step;
    // At least doubling, so that a stream written piece by piece is copied a bounded number of times;
    // the stepped size stays the least growth, and the cap bounds the doubling.
    std::uint64_t wanted = std::max<std::uint64_t>(least, 2 * std::uint64_t(cap));
    if (wanted > max_input_alloc) wanted = std::max<std::uint64_t>(least, max_input_alloc);
    void* fresh = wanted <= max_input_alloc ? mm().realloc_memory(start, unsigned(wanted)) : nullptr;
    if (!fresh) {
        log::print_error("[stream] cannot grow a memory stream to %llu bytes", (unsigned long long)wanted);
        mm().release_memory(start);
        start = nullptr;
        cap = 0;
        return false;
    }
    start = static_cast<unsigned char*>(fresh);
    cap = std::size_t(wanted);
    return true;
}

}  // namespace

// ---- mem_cursor

bool mem_cursor::read_bytes(void* dst, std::size_t n) {
    if (!dst || n == 0 || !start || avaible() < n) return false;
    std::memcpy(dst, read, n);
    read += n;
    return true;
}

const unsigned char* mem_cursor::get_bytes(std::size_t n) {
    if (n == 0 || !start || avaible() < n) return nullptr;
    const unsigned char* p = read;
    read += n;
    return p;
}

bool mem_cursor::skip(std::size_t n) {
    if (avaible() < n) return false;
    read += n;
    return true;
}

// ---- simem_stream

simem_stream::simem_stream(std::size_t length) {
    reset(length);
}

simem_stream::simem_stream(const void* source, std::size_t length, bool copy) {
    reset(source, length, copy);
}

simem_stream::simem_stream(const simem_stream& other) : sstream(), mem_reader() {
    reset(other.in_.start, other.size(), true);
}

simem_stream& simem_stream::operator=(const simem_stream& other) {
    if (this != &other) {
        unsigned char* p = copy_block(other.in_.start, other.size());
        const std::size_t length = other.size();
        release();
        if (p) {
            in_ = {p, p, p + length};
            owns_ = true;
        }
    }
    return *this;
}

simem_stream::~simem_stream() {
    release();
}

void simem_stream::release() {
    if (owns_) mm().release_memory(const_cast<unsigned char*>(in_.start));
    in_ = mem_cursor();
    owns_ = false;
}

void simem_stream::clear() {
    if (owns_) release();
}

bool simem_stream::reset(const void* source, std::size_t length, bool copy) {
    if (!source && length) return false;
    if (!copy) {
        release();
        const auto* p = static_cast<const unsigned char*>(source);
        in_ = {p, p, p + length};
        return true;
    }
    if (owns_ && memory_manager::usable_size(in_.start) >= length) {
        auto* p = const_cast<unsigned char*>(in_.start);
        if (length) std::memmove(p, source, length);
    } else {
        unsigned char* p = copy_block(source, length);
        if (!p) return false;
        release();
        in_.start = p;
        owns_ = true;
    }
    in_.read = in_.start;
    in_.end = in_.start + length;
    return true;
}

bool simem_stream::reset(std::size_t length) {
    if (!owns_) release();
    const std::size_t held = size();
    if (owns_ && held >= length) return true;
    if (length > max_input_alloc) return false;
    void* fresh = mm().realloc_memory(const_cast<unsigned char*>(in_.start), unsigned(length));
    if (!fresh) return false;
    auto* p = static_cast<unsigned char*>(fresh);
    std::memset(p + held, 0, length - held);
    in_ = {p, p, p + length};
    owns_ = true;
    return true;
}

unsigned char* simem_stream::get_writable_data() {
    return owns_ ? const_cast<unsigned char*>(in_.start) : nullptr;
}

// ---- smem_stream

smem_stream::smem_stream(const void* source, std::size_t length) {
    if (!source || length == 0) return;
    start_ = copy_block(source, length);
    if (!start_) return;
    cap_end_ = start_ + length;
    place(length, 0);
}

smem_stream::~smem_stream() {
    mm().release_memory(start_);
}

smem_stream* smem_stream::create() {
    return new smem_stream();
}

void smem_stream::remove(smem_stream*& stream) {
    delete stream;
    stream = nullptr;
}

void smem_stream::place(std::size_t write_off, std::size_t read_off) {
    in_ = {start_, start_ + read_off, start_ + write_off};
}

bool smem_stream::check_size(std::size_t n) {
    if (!grow(n)) return false;
    clear_memory();
    return true;
}

bool smem_stream::grow(std::size_t n) {
    if (std::size_t(cap_end_ - write_end()) >= n) return true;
    const std::size_t write_off = get_data_size();
    const std::size_t read_off = in_.offset();
    std::size_t cap = get_capacity();
    if (!grow_block(start_, cap, write_off, n, 256)) {
        cap_end_ = nullptr;
        in_ = mem_cursor();
        return false;
    }
    cap_end_ = start_ + cap;
    place(write_off, read_off);
    return true;
}

bool smem_stream::write_bytes(const void* source, std::size_t n) {
    if (n == 0 || !source) return false;
    const bool grows = std::size_t(cap_end_ - write_end()) < n;
    if (!grow(n)) return false;
    std::memcpy(write_end(), source, n);
    in_.end += n;
    // Only the new room behind the copied bytes needs zeroing (the old room was zero already).
    if (grows) clear_memory();
    return true;
}

void smem_stream::skip_write(std::size_t n) {
    in_.end += std::min(n, std::size_t(cap_end_ - write_end()));
}

void smem_stream::clear_memory() {
    if (cap_end_ != write_end()) std::memset(write_end(), 0, std::size_t(cap_end_ - write_end()));
}

bool smem_stream::resize(std::size_t n) {
    if (n > max_input_alloc) return false;
    const std::size_t cap = get_capacity();
    std::size_t write_off = get_data_size();
    std::size_t read_off = in_.offset();
    if (n < cap) {
        write_off = read_off = 0;
    } else if (n > cap) {
        void* fresh = mm().realloc_memory(start_, unsigned(n));
        if (!fresh) return false;
        start_ = static_cast<unsigned char*>(fresh);
    }
    cap_end_ = start_ + n;
    place(write_off, read_off);
    clear_memory();
    return true;
}

// ---- somem_stream

somem_stream::somem_stream(const void* source, std::size_t length) {
    if (!source || length == 0) return;
    start_ = copy_block(source, length);
    if (start_) write_end_ = cap_end_ = start_ + length;
}

somem_stream::somem_stream(const somem_stream& other) : sstream(), sostream() {
    if (other.get_data_size() == 0) return;
    start_ = copy_block(other.start_, other.get_data_size());
    if (start_) write_end_ = cap_end_ = start_ + other.get_data_size();
}

somem_stream& somem_stream::operator=(const somem_stream& other) {
    if (this == &other) return *this;
    unsigned char* p = other.get_data_size() ? copy_block(other.start_, other.get_data_size()) : nullptr;
    clear();
    if (p) {
        start_ = p;
        write_end_ = cap_end_ = p + other.get_data_size();
    }
    return *this;
}

somem_stream::~somem_stream() {
    clear();
}

void somem_stream::clear() {
    mm().release_memory(start_);
    start_ = cap_end_ = write_end_ = nullptr;
}

bool somem_stream::check_size(std::size_t n) {
    if (std::size_t(cap_end_ - write_end_) >= n) return true;
    const std::size_t used = get_data_size();
    std::size_t cap = get_capacity();
    if (!grow_block(start_, cap, used, n, 1024)) {
        cap_end_ = write_end_ = nullptr;
        return false;
    }
    cap_end_ = start_ + cap;
    write_end_ = start_ + used;
    return true;
}

bool somem_stream::write_bytes(const void* source, std::size_t n) {
    if (n == 0) return true;
    if (!source || !check_size(n)) return false;
    std::memcpy(write_end_, source, n);
    write_end_ += n;
    return true;
}

somem_stream& somem_stream::operator+(const somem_stream& other) {
    const std::size_t n = other.get_data_size();
    // Room first: when other is this stream, its data may move.
    if (n && check_size(n)) {
        std::memmove(write_end_, other.start_, n);
        write_end_ += n;
    }
    return *this;
}

}  // namespace clib
