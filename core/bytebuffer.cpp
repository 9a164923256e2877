/*
 * Keeps a growable byte block with a single cursor shared by reading and writing. Writes pass
 * through put, which has check enlarge the block and then raises size_; reads pass through
 * can_read, which stops at size_ and not at the end of the block. Bytes just written therefore can
 * be read back once set_position or a skip has moved the cursor back. Growth replaces the block,
 * so pointers into it last until the next write that needs room.
 */
#include "core/bytebuffer.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "core/file_util.h"
#include "core/limits.h"
#include "core/memory_manager.h"

namespace clib {
namespace {

// The largest block a buffer may hold: the allocation cap, which is well inside the 32-bit size.
constexpr long long max_block = max_input_alloc;

// The range test comes before the cast to unsigned, so a negative or oversized length gives null
// and never a wrapped request. Blocks start zeroed.
char* new_block(long long len) {
    if (len <= 0 || len > max_block) return nullptr;
    char* p = static_cast<char*>(memory_manager::shared().get_memory(unsigned(len)));
    if (p) std::memset(p, 0, std::size_t(len));
    return p;
}

void free_block(char* p) {
    memory_manager::shared().release_memory(p);
}

}  // namespace

// The length is capacity, not data: size_ is left alone, so nothing can be read until something is
// written. It also becomes the growth step.
bytebuffer::bytebuffer(int len) {
    if (len <= 0) return;
    data_ = cursor_ = new_block(len);
    if (!data_) return;
    end_ = data_ + len;
    step_ = len;
}

bytebuffer::bytebuffer(const char* src, int len) {
    if (src && len > 0 && adopt_copy(src, len)) step_ = len;
}

// Loading leaves the cursor behind the last byte read; moving it back lets reading start at the
// first. A failed load is not reported here.
bytebuffer::bytebuffer(const char* path) {
    load_from_file(path);
    cursor_ = data_;
}

// The copy holds the larger of step and data size, not the source's full capacity, and the cursor
// is clamped to it. With step 16, size 20 and a source cursor at 30, the copy has 20 bytes and its
// cursor at 20. The scratch block is not shared, since each destructor releases its own.
bytebuffer::bytebuffer(const bytebuffer& other) : object(other) {
    long long capacity = other.step_ > other.size_ ? other.step_ : other.size_;
    if (capacity <= 0 || !(data_ = new_block(capacity))) return;
    if (other.size_ > 0) std::memcpy(data_, other.data_, std::size_t(other.size_));
    end_ = data_ + capacity;
    size_ = other.size_;
    step_ = other.step_;
    long long offset = other.get_position();
    cursor_ = data_ + (offset <= capacity ? offset : capacity);
}

bytebuffer::~bytebuffer() {
    free_block(data_);
    free_block(scratch_);
}

bytebuffer* bytebuffer::create(int len) {
    return new bytebuffer(len);
}
bytebuffer* bytebuffer::create(const char* src, int len) {
    return new bytebuffer(src, len);
}
bytebuffer* bytebuffer::create(const char* path) {
    return new bytebuffer(path);
}
void bytebuffer::remove(bytebuffer* buffer) {
    delete buffer;
}

// Copies before releasing the old block, so a failed allocation leaves the buffer as it was. The
// growth step is left to the caller.
bool bytebuffer::adopt_copy(const char* src, long long len) {
    char* block = new_block(len);
    if (!block) return false;
    std::memcpy(block, src, std::size_t(len));
    free_block(data_);
    data_ = cursor_ = block;
    end_ = block + len;
    size_ = int(len);
    return true;
}

// Changes how many bytes count as data without moving the cursor or clearing anything; the limit
// is the capacity, so it never allocates.
bool bytebuffer::set_data_size(int size) {
    if (size < 0 || size > get_capacity()) return false;
    size_ = size;
    return true;
}

bool bytebuffer::debug_print() const {
    std::printf("bytebuffer : size %d, capacity %d, ppos_:%p, pend :%p pdata:%p\n", size_, step_,
                static_cast<void*>(cursor_), static_cast<void*>(end_), static_cast<void*>(data_));
    return true;
}

// Makes room for n bytes from the cursor on, not from the end of the data. With capacity 16, step
// 16 and the cursor at 14, asking for 4 wants 18 bytes but allocates 32. On failure the old block
// and cursor stay in place.
bool bytebuffer::check(int n) {
    if (n < 0) return false;
    long long offset = get_position();
    long long capacity = get_capacity();
    if (offset + n <= capacity) return true;
    // Grow to at least one step more; every byte of the old block is kept.
    long long wanted = offset + n;
    long long grown = capacity + step_;
    long long len = wanted > grown ? wanted : grown;
    char* block = new_block(len);
    if (!block) return false;
    bool first = !data_;
    if (capacity > 0) std::memcpy(block, data_, std::size_t(capacity));
    free_block(data_);
    data_ = block;
    cursor_ = block + offset;
    end_ = block + len;
    // A buffer that began without a block takes its first allocation as the step for later growth.
    if (first) step_ = int(len);
    return true;
}

bool bytebuffer::put(const void* src, long long n) {
    // The source may lie in this buffer's own block (bytes just read, or the buffer written into
    // itself): keep its offset across a growth and copy with memmove.
    auto at = reinterpret_cast<std::uintptr_t>(src);
    auto start = reinterpret_cast<std::uintptr_t>(data_);
    bool own = data_ && at >= start && at < reinterpret_cast<std::uintptr_t>(end_);
    // The limit is tested before the cast, because check takes an int and a larger count would be
    // cut down.
    if (n > std::numeric_limits<int>::max() || !check(int(n))) return false;
    if (own) src = data_ + (at - start);
    if (n > 0) std::memmove(cursor_, src, std::size_t(n));
    cursor_ += n;
    // The size rises but does not shrink: writing 4 bytes at position 2 of 10 moves the cursor to
    // 6 and leaves the size at 10.
    if (get_position() > size_) size_ = get_position();
    return true;
}

bool bytebuffer::write_char(char v) {
    return put(&v, 1);
}
bool bytebuffer::write_bool(bool v) {
    unsigned char b = v ? 1 : 0;
    return put(&b, 1);
}
bool bytebuffer::write_uchar(unsigned char v) {
    return put(&v, 1);
}
bool bytebuffer::write_short(short v) {
    return write_ushort((unsigned short)v);
}
// Stores the low byte first whatever the host's order, so 0x1234 becomes 34 12; read_ushort
// rebuilds it the same way.
bool bytebuffer::write_ushort(unsigned short v) {
    unsigned char bytes[2] = {(unsigned char)(v & 0xff), (unsigned char)(v >> 8)};
    return put(bytes, 2);
}
// Copies the value's bytes in the host's own order, unlike write_ushort.
bool bytebuffer::write_int(std::int32_t v) {
    return put(&v, 4);
}
bool bytebuffer::write_uint(std::uint32_t v) {
    return put(&v, 4);
}
bool bytebuffer::write_long(std::int32_t v) {
    return put(&v, 4);
}
bool bytebuffer::write_ulong(std::uint32_t v) {
    return put(&v, 4);
}
bool bytebuffer::write_float(float v) {
    return put(&v, 4);
}
bool bytebuffer::write_double(double v) {
    return put(&v, 8);
}

bool bytebuffer::write_bytes(const char* src, int len) {
    if (!src || len < 0) return false;
    return put(src, len);
}

// Appends the other buffer's data from its start, wherever its cursor stands.
bool bytebuffer::write_buffer(const bytebuffer* other) {
    if (!other) return false;
    return put(other->data_, other->size_);
}

bool bytebuffer::write_string(const char* s) {
    if (!s) return false;
    return put(s, (long long)std::strlen(s) + 1);
}

// The prefix counts the terminator: "abc" is stored as 04 00, the three letters and 00. That is
// why 65534 is the longest text, and an empty one is a lone zero prefix.
bool bytebuffer::write_string_ex(const char* s) {
    if (!s) return false;
    std::size_t n = std::strlen(s);
    if (n > 65534) return false;
    if (n == 0) return write_ushort(0);
    // Reserves prefix, text and terminator together, so a failed allocation cannot leave a prefix
    // without its text.
    if (!check(int(n) + 3)) return false;
    return write_ushort((unsigned short)(n + 1)) && put(s, (long long)n + 1);
}

// Here the prefix counts the text alone and no terminator is stored: "abc" becomes 03 00 and three
// letters. The two string formats cannot be read with each other's reader.
bool bytebuffer::write_string_old(const char* s) {
    if (!s) return false;
    std::size_t n = std::strlen(s);
    if (n > 65535) return false;
    if (!check(int(n) + 2)) return false;
    return write_ushort((unsigned short)n) && put(s, (long long)n);
}

bool bytebuffer::can_read(long long n) const {
    return n >= 0 && data_ && get_position() + n <= size_;
}

// A failed read touches neither dst nor the cursor, so the numeric readers return the zero they
// were initialised with. A caller cannot tell that from a stored zero without asking can_read
// first.
bool bytebuffer::get(void* dst, long long n) {
    if (!can_read(n)) return false;
    std::memcpy(dst, cursor_, std::size_t(n));
    cursor_ += n;
    return true;
}

// Past the end this gives the digit character '0', not a zero byte.
char bytebuffer::read_char() {
    char v;
    return get(&v, 1) ? v : '0';
}

bool bytebuffer::read_bool() {
    unsigned char v = 0;
    get(&v, 1);
    return v != 0;
}

unsigned char bytebuffer::read_uchar() {
    unsigned char v = 0;
    get(&v, 1);
    return v;
}

short bytebuffer::read_short() {
    return (short)read_ushort();
}

unsigned short bytebuffer::read_ushort() {
    unsigned char bytes[2] = {0, 0};
    if (!get(bytes, 2)) return 0;
    return (unsigned short)(bytes[0] | (bytes[1] << 8));
}

std::int32_t bytebuffer::read_int() {
    std::int32_t v = 0;
    get(&v, 4);
    return v;
}

std::uint32_t bytebuffer::read_uint() {
    std::uint32_t v = 0;
    get(&v, 4);
    return v;
}

std::int32_t bytebuffer::read_long() {
    return read_int();
}
std::uint32_t bytebuffer::read_ulong() {
    return read_uint();
}

float bytebuffer::read_float() {
    float v = 0;
    get(&v, 4);
    return v;
}

double bytebuffer::read_double() {
    double v = 0;
    get(&v, 8);
    return v;
}

// With copy the caller owns a separate block from memory_manager, with no terminator added.
// Without it the result points into this buffer and dies with its block.
char* bytebuffer::read_bytes(int len, bool copy) {
    if (len <= 0 || !can_read(len)) return nullptr;
    char* at = cursor_;
    if (copy) {
        char* block = new_block(len);
        if (!block) return nullptr;
        std::memcpy(block, at, std::size_t(len));
        at = block;
    }
    cursor_ += len;
    return at;
}

// The search for the terminator stops at size_, so an unterminated tail gives null and the cursor
// stays. The length passed on includes the terminator.
char* bytebuffer::read_string(bool copy) {
    if (!data_ || is_read_end()) return nullptr;
    long long left = size_ - get_position();
    const void* zero = std::memchr(cursor_, 0, std::size_t(left));
    if (!zero) return nullptr;
    int len = int(static_cast<const char*>(zero) - cursor_) + 1;
    return read_bytes(len, copy);
}

// The prefix is consumed even when null is returned, which happens for an empty string, too few
// bytes or a missing terminator.
char* bytebuffer::read_string_ex(bool copy) {
    unsigned short n = read_ushort();
    if (n == 0 || !can_read(n) || cursor_[n - 1] != '\0') return nullptr;
    return read_bytes(n, copy);
}

char* bytebuffer::read_string_old() {
    unsigned short n = 0;
    return read_string_old(n);
}

// The text lands in scratch_, which the next call overwrites or replaces. A zero prefix gives
// null; a prefix longer than the remaining data gives an empty string with n set to 0.
char* bytebuffer::read_string_old(unsigned short& n) {
    n = read_ushort();
    if (n == 0) return nullptr;
    if (!scratch_ || scratch_size_ < n + 1) {
        // One byte more than the stored text, for the terminator this format lacks.
        char* block = new_block(n + 1);
        if (!block) return nullptr;
        free_block(scratch_);
        scratch_ = block;
        scratch_size_ = n + 1;
    }
    if (!get(scratch_, n)) n = 0;
    scratch_[n] = '\0';
    return scratch_;
}

bytebuffer* bytebuffer::read_buffer(int len) {
    if (len <= 0 || !can_read(len)) return nullptr;
    bytebuffer* out = new bytebuffer(cursor_, len);
    if (!out) return nullptr;
    // The constructor cannot report a failed copy, so the size reveals it. The cursor moves after
    // this test, and the caller owns the result.
    if (out->get_data_size() != len) {
        delete out;
        return nullptr;
    }
    cursor_ += len;
    return out;
}

bytebuffer* bytebuffer::read_array(unsigned char element_size) {
    // Multiplied in 64 bits: 255 times the largest count is about 1.1e12, which would wrap in 32
    // bits and pass the limit below.
    long long len = (long long)element_size * read_uint();
    if (len > max_block) return nullptr;
    return read_buffer(int(len));
}

// A position beyond the capacity grows the block but leaves size_ alone, so reads there fail until
// a write raises it; the gap then counts as data.
bool bytebuffer::set_position(int p) {
    if (p < 0) return false;
    if (p < get_capacity()) {
        cursor_ = data_ + p;
        return true;
    }
    long long offset = get_position();
    if (p - offset > std::numeric_limits<int>::max() || !check(int(p - offset))) return false;
    cursor_ = data_ + p;
    return true;
}

int bytebuffer::skip_by(long long n, BYTEBUFFER_SKEP_TYPE_ origin) {
    long long target;
    switch (origin) {
        case bytebuffer_skip_begin:
            target = n;
            break;
        case bytebuffer_skip_current:
            target = get_position() + n;
            break;
        case bytebuffer_skip_end:
            target = size_ + n;
            break;
        default:
            target = get_position();
            break;
    }
    // A target outside the data is ignored and the current position returned. With size 10, -4
    // from the end lands on 6, while 0 from the end gives 10 and does not move.
    if (target >= 0 && target < size_) cursor_ = data_ + target;
    return get_position();
}

int bytebuffer::skip(int n, BYTEBUFFER_SKEP_TYPE_ origin) {
    return skip_by(n, origin);
}
int bytebuffer::skip_bytes(int n, BYTEBUFFER_SKEP_TYPE_ origin) {
    return skip_by(n, origin);
}
int bytebuffer::skip_char(int n, BYTEBUFFER_SKEP_TYPE_ origin) {
    return skip_by(n, origin);
}
int bytebuffer::skip_bool(int n, BYTEBUFFER_SKEP_TYPE_ origin) {
    return skip_by(n, origin);
}
// The typed skips count elements, and widening before the multiplication keeps a large n from
// overflowing int.
int bytebuffer::skip_short(int n, BYTEBUFFER_SKEP_TYPE_ origin) {
    return skip_by(2LL * n, origin);
}
int bytebuffer::skip_int(int n, BYTEBUFFER_SKEP_TYPE_ origin) {
    return skip_by(4LL * n, origin);
}
int bytebuffer::skip_float(int n, BYTEBUFFER_SKEP_TYPE_ origin) {
    return skip_by(4LL * n, origin);
}
int bytebuffer::skip_double(int n, BYTEBUFFER_SKEP_TYPE_ origin) {
    return skip_by(8LL * n, origin);
}

// Reads the file in at the cursor, over or behind what is already there, and advances both cursor
// and size after a complete read.
bool bytebuffer::load_from_file(const char* path) {
    if (!path) {
        std::printf("assert %s\n", "load_from_file");
        return false;
    }
    clib::string real;
    if (!file_util::fexist(path, real) || real.empty()) return false;
    std::FILE* file = std::fopen(real.c_str(), "rb");
    if (!file) return false;
    bool loaded = false;
    long long len = -1;
    if (::fseeko(file, 0, SEEK_END) == 0) len = (long long)::ftello(file);
    // The order matters: the length is limited before the casts, the file rewound after measuring,
    // and room made before cursor_ is used as the target.
    if (len >= 0 && len <= max_block && ::fseeko(file, 0, SEEK_SET) == 0 && check(int(len)) &&
        file_util::read_data(cursor_, std::uint32_t(len), file) == std::uint64_t(len)) {
        cursor_ += len;
        if (get_position() > size_) size_ = get_position();
        loaded = true;
    }
    std::fclose(file);
    return loaded;
}

// Saves the data from its start whatever the cursor position.
bool bytebuffer::save_to_file(const char* path) {
    if (!path) {
        std::printf("assert %s\n", "save_to_file");
        return false;
    }
    if (size_ > 0)
        return file_util::write_data(path, data_, std::uint32_t(size_), false, false, 4) == unsigned(size_);
    // Nothing to write: the copy becomes an empty file.
    clib::string real;
    file_util::get_write_path(path, real);
    file_util::mkfiledir(real.c_str(), true);
    // This mode truncates an existing file, so saving an empty buffer discards old contents.
    std::FILE* file = std::fopen(real.c_str(), "wb");
    file_util::clear_cache(path, false);
    if (!file) return false;
    return std::fclose(file) == 0;
}

}  // namespace clib
