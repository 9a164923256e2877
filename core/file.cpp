/*
 * Gives scripts one object for reading and writing a logical name, whichever place the name is
 * found in. open settles the source, either a C file or a copy held in memory, and closes the
 * previous one first, so the two are not active together. The typed readers all go through
 * read_raw and the typed writers through write_raw, which turn to whichever source is open;
 * writing needs the C file. A name opened for writing is remembered until close, which makes the
 * size cache forget it once the bytes are out.
 */
#include "core/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/file_util.h"
#include "core/limits.h"
#include "core/sbuff.h"

namespace clib {
namespace {

// fopen of a writable copy for a mode that writes, without following a symbolic link at the path: a
// link planted there must not redirect the write outside the write root.
std::FILE* open_for_writing(const char* path, const clib::string& mode) {
    // The flags must agree with the mode, or fdopen refuses the descriptor. "wb" gives write-only,
    // create and truncate; "a+" gives read-write, create and append; "r+b" falls to the last
    // branch, which has no O_CREAT, so the file must exist.
    const bool both = mode.find('+') != clib::string::npos;
    int flags = O_CLOEXEC | O_NOFOLLOW | (both ? O_RDWR : O_WRONLY);
    if (mode.find('w') != clib::string::npos)
        flags |= O_CREAT | O_TRUNC;
    else if (mode.find('a') != clib::string::npos)
        flags |= O_CREAT | O_APPEND;
    else
        flags = O_CLOEXEC | O_NOFOLLOW | O_RDWR;
    int fd = ::open(path, flags, 0666);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode.c_str());
    // Once fdopen succeeds the FILE owns the descriptor and fclose closes both; when it fails the
    // descriptor has to be closed here.
    if (!f) ::close(fd);
    return f;
}

}  // namespace

// Goes through close rather than a bare fclose, so that the size cache also forgets a name that
// was being written.
file::~file() {
    close();
}

bool file::open(const char* name, const char* mode) {
    close();
    if (!name) return false;
    // The mode outlives the call: after an open with "wb", an open with a null or empty mode
    // writes again.
    if (mode && *mode) mode_ = mode;
    if (mode_.find('w') != clib::string::npos) {
        clib::string path;
        file_util::get_write_path(name, path);
        file_util::mkfiledir(path.c_str(), true);
        file_ = open_for_writing(path.c_str(), mode_);
        // Opening has just created or emptied the copy, so a size cached earlier no longer holds.
        // close clears it once more, after the writes.
        file_util::clear_cache(name, false);
        if (file_) written_name_ = name;
        return file_ != nullptr;
    }
    file_util::location where;
    // A mode with "a" or "+" but no "w" also comes this way, so it writes just when a writable
    // copy already exists; a name found elsewhere becomes a read-only copy in memory.
    if (!file_util::locate(name, file_util::lookup_copy_database_asset, where)) return false;
    if (where.kind == file_util::location_copy) {
        // A mode that writes ("r+b", "a") changes the copy: the cache forgets the name when it closes.
        const bool writes = mode_.find_first_of("+a") != clib::string::npos;
        file_ = writes ? open_for_writing(where.path.c_str(), mode_)
                       : std::fopen(where.path.c_str(), mode_.c_str());
        if (file_ && writes) written_name_ = name;
        return file_ != nullptr;
    }
    // The lambda sizes memory_ to the n bytes announced and gives read_located the place to fill;
    // null tells it that no room could be had.
    in_memory_ = file_util::read_located(name, where, [this](std::uint32_t n) {
        return memory_.reset(n) ? reinterpret_cast<char*>(memory_.get_writable_data()) : nullptr;
    });
    // A failed read may have left memory_ sized or partly filled, so it is emptied again.
    if (!in_memory_) memory_.clear();
    return in_memory_;
}

bool file::close() {
    if (file_) std::fclose(std::exchange(file_, nullptr));
    memory_.clear();
    in_memory_ = false;
    // This comes after fclose, which pushes out the last buffered bytes: a size cached before that
    // point could be too small.
    if (!written_name_.empty()) {
        file_util::clear_cache(written_name_.c_str(), false);
        written_name_.clear();
    }
    return true;
}

bool file::flush() {
    return file_ && std::fflush(file_) == 0;
}

// Zeroed first because fread may fill just a part. With the two bytes 34 12 left, read_int gives
// 0x1234 on a little-endian device.
void file::read_raw(void* v, std::size_t n) {
    std::memset(v, 0, n);
    if (file_)
        std::fread(v, 1, n, file_);
    else if (in_memory_)
        memory_.read_bytes(v, n);
}

// The value is written as one item of n bytes, so the result is 1 only if it went out whole.
bool file::write_raw(const void* v, std::size_t n) {
    return file_ && std::fwrite(v, n, 1, file_) == 1;
}

bool file::read_bool() {
    // Read as a byte and compared, so that any non-zero value counts as true; a bool holding a
    // byte other than 0 or 1 would be undefined.
    return read_value<std::uint8_t>() != 0;
}
char file::read_char() {
    return read_value<char>();
}
std::uint8_t file::read_uchar() {
    return read_value<std::uint8_t>();
}
std::int16_t file::read_short() {
    return read_value<std::int16_t>();
}
std::uint16_t file::read_ushort() {
    return read_value<std::uint16_t>();
}
std::int32_t file::read_int() {
    return read_value<std::int32_t>();
}
std::uint32_t file::read_uint() {
    return read_value<std::uint32_t>();
}
float file::read_float() {
    return read_value<float>();
}
double file::read_double() {
    return read_value<double>();
}
std::int64_t file::read_long() {
    return read_value<std::int64_t>();
}
std::uint64_t file::read_ulong() {
    return read_value<std::uint64_t>();
}

bool file::write_bool(bool v) {
    std::uint8_t b = v ? 1 : 0;
    return write_raw(&b, 1);
}
bool file::write_char(char v) {
    return write_raw(&v, sizeof v);
}
bool file::write_uchar(std::uint8_t v) {
    return write_raw(&v, sizeof v);
}
bool file::write_short(std::int16_t v) {
    return write_raw(&v, sizeof v);
}
bool file::write_ushort(std::uint16_t v) {
    return write_raw(&v, sizeof v);
}
bool file::write_int(std::int32_t v) {
    return write_raw(&v, sizeof v);
}
bool file::write_uint(std::uint32_t v) {
    return write_raw(&v, sizeof v);
}
bool file::write_float(float v) {
    return write_raw(&v, sizeof v);
}
bool file::write_long(std::int64_t v) {
    return write_raw(&v, sizeof v);
}
bool file::write_ulong(std::uint64_t v) {
    return write_raw(&v, sizeof v);
}
bool file::write_double(double v) {
    return write_raw(&v, sizeof v);
}

bool file::write_string(const char* text) {
    // The + 1 takes in the NUL that read_string stops at: "abc" is 4 bytes and an empty text is 1.
    return text && file_ && std::fwrite(text, 1, std::strlen(text) + 1, file_) == std::strlen(text) + 1;
}

// The result is never null. An empty text and the end of the data both come back as "", so a
// caller cannot tell them apart from this alone.
const char* file::read_string() {
    text_.clear();
    for (;;) {
        char c = 0;
        if (file_) {
            // Kept as an int until EOF is ruled out; as a char, the byte 0xFF could be mistaken
            // for it.
            int got = std::fgetc(file_);
            if (got == EOF) break;
            c = char(got);
        } else if (!in_memory_ || !memory_.read_bytes(&c, 1)) {
            break;
        }
        // The size test stops a text without a NUL from growing past the cap.
        if (c == 0 || text_.size() >= max_input_alloc) break;
        text_ += c;
    }
    return text_.c_str();
}

bool file::write_buff(sbuff* buffer) {
    if (!buffer || !file_) return false;
    const std::size_t n = buffer->avaible();
    return n == 0 || file_util::write_data(buffer->get_current_point(), std::uint32_t(n), file_) == n;
}

sbuff* file::read_buff(std::int32_t count) {
    std::uint64_t left = 0;
    if (file_) {
        struct stat st;
        long at = std::ftell(file_);
        if (at < 0 || ::fstat(fileno(file_), &st) != 0) return nullptr;
        // Compared before subtracting, so a position beyond the end gives 0 and does not wrap. In
        // a 100-byte file at position 40, left is 60, and a count of 80 or of 0 both yield 60
        // bytes.
        left =
            std::uint64_t(st.st_size) > std::uint64_t(at) ? std::uint64_t(st.st_size) - std::uint64_t(at) : 0;
    } else if (in_memory_) {
        left = memory_.avaible();
    } else {
        return nullptr;
    }
    // What is asked is cut to what is there before anything is allocated.
    std::uint64_t n = count > 0 ? std::min<std::uint64_t>(std::uint64_t(count), left) : left;
    if (n > max_input_alloc) return nullptr;
    sbuff* buffer = new sbuff;
    if (!buffer) return nullptr;
    // Nothing left to read gives an empty buffer, not null, which keeps it distinct from a
    // failure.
    if (n == 0) return buffer;
    if (!buffer->check_size(std::size_t(n))) {
        // The new object's one reference is dropped, which is how a counted object is given up.
        buffer->del_ref();
        return nullptr;
    }
    std::size_t got;
    if (file_) {
        got = file_util::read_data(buffer->get_write_point(), std::uint32_t(n), file_);
    } else {
        got = std::size_t(n);
        // n is at most left, so the copy stays inside memory_; the read position is moved by hand
        // because memcpy does not move it.
        std::memcpy(buffer->get_write_point(), memory_.get_current_point(), got);
        memory_.skip_point(got);
    }
    // Advances by what was really read, so a short read from the file leaves a shorter buffer
    // rather than unread bytes counted as data.
    buffer->skip_write(got);
    return buffer;
}

}  // namespace clib
