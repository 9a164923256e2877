/*
 * Reads and writes files found by logical name. sifstream keeps a C file and counts consumed bytes
 * against the size taken at open, while sifmem_stream loads everything into inner_ first and
 * forwards each read to it. sofstream writes through a C file and clears the name's cache entry
 * around the writing. Each open closes what was open before.
 */
#include "core/file_stream.h"

#include <sys/stat.h>

#include <cstring>

#include "core/file_util.h"
#include "core/limits.h"

namespace clib {

sifstream::~sifstream() {
    sifstream::close();
}

bool sifstream::open(const char* name) {
    // The qualified call skips overrides, so this always resets the base's own file and counters.
    sifstream::close();
    if (!name) return false;
    file_util::location where;
    if (!file_util::locate(name, file_util::lookup_copy, where)) return false;
    file_ = std::fopen(where.path.c_str(), "rb");
    struct stat st;
    if (!file_ || ::fstat(fileno(file_), &st) != 0) {
        sifstream::close();
        return false;
    }
    size_ = std::uint64_t(st.st_size);
    open_ = true;
    return true;
}

bool sifstream::close() {
    if (file_) std::fclose(std::exchange(file_, nullptr));
    open_ = false;
    size_ = 0;
    consumed_ = 0;
    return true;
}

std::size_t sifstream::avaible() {
    return std::size_t(size_ - consumed_);
}

bool sifstream::read_bytes(void* dst, std::size_t n) {
    // consumed_ never exceeds size_, so the subtraction cannot wrap. Reading one item of n bytes
    // makes a short read count as failure, and consumed_ moves only on success.
    if (!dst || !file_ || n > size_ - consumed_ || std::fread(dst, n, 1, file_) != 1) return false;
    consumed_ += n;
    return true;
}

const unsigned char* sifstream::get_bytes(std::size_t) {
    return nullptr;
}

std::size_t sifstream::get_current_offset() {
    long at = file_ ? std::ftell(file_) : 0;
    // ftell gives -1 on error, which is reported as 0.
    return at > 0 ? std::size_t(at) : 0;
}

bool sifstream::skip_point(std::size_t n) {
    if (!file_ || n > size_ - consumed_ || std::fseek(file_, long(n), SEEK_CUR) != 0) return false;
    consumed_ += n;
    return true;
}

bool sifmem_stream::open(const char* name) {
    close();
    if (!name) return false;
    file_util::location where;
    if (!file_util::locate(name, file_util::lookup_copy_asset, where)) return false;
    // A writable copy is read with plain reads, not through a mapping: a copy truncated or replaced
    // while it is read gives its old bytes, its new ones or a failure, never a signal.
    loaded_ = file_util::read_located(name, where, [this](std::uint32_t n) {
        // Sizes inner_ to n bytes and hands out its buffer to be filled; null tells the reader
        // that the memory could not be set up.
        return inner_.reset(n) ? reinterpret_cast<char*>(inner_.get_writable_data()) : nullptr;
    });
    // Discards a partly filled buffer after a failed load.
    if (!loaded_) inner_.clear();
    return loaded_;
}

bool sifmem_stream::close() {
    inner_.clear();
    loaded_ = false;
    return true;
}

std::size_t sifmem_stream::avaible() {
    return loaded_ ? inner_.avaible() : 0;
}
bool sifmem_stream::read_bytes(void* dst, std::size_t n) {
    return loaded_ && inner_.read_bytes(dst, n);
}
const unsigned char* sifmem_stream::get_bytes(std::size_t n) {
    return loaded_ ? inner_.get_bytes(n) : nullptr;
}
const unsigned char* sifmem_stream::get_data() {
    return loaded_ ? inner_.get_data() : nullptr;
}
const unsigned char* sifmem_stream::get_current_point() {
    return loaded_ ? inner_.get_current_point() : nullptr;
}
std::size_t sifmem_stream::get_current_offset() {
    return loaded_ ? inner_.get_current_offset() : 0;
}
bool sifmem_stream::skip_point(std::size_t n) {
    return loaded_ && inner_.skip_point(n);
}

sofstream::~sofstream() {
    close();
}

bool sofstream::open(const char* name) {
    close();
    clib::string path;
    if (!name || !file_util::fexist(name, path) || path.empty()) return false;
    file_ = std::fopen(path.c_str(), "wb");
    // Opening with "wb" has just emptied the file, so a size cached earlier no longer holds.
    file_util::clear_cache(name, false);
    if (file_) name_ = name;
    return file_ != nullptr;
}

bool sofstream::write_bytes(const void* src, std::size_t n) {
    if (!file_) return false;
    // Handled apart because fwrite returns 0 for a zero size, which would look like a failure.
    if (n == 0) return true;
    return src && std::fwrite(src, n, 1, file_) == 1;
}

int sofstream::flush() {
    return file_ ? std::fflush(file_) : 0;
}

void sofstream::close() {
    // Makes a repeated close harmless, as when the destructor follows an explicit one.
    if (!file_) return;
    std::fflush(file_);
    std::fclose(std::exchange(file_, nullptr));
    // Comes after fclose, when buffered bytes have been handed over and the size has settled, and
    // before name_ is cleared.
    file_util::clear_cache(name_.c_str(), false);
    name_.clear();
}

}  // namespace clib
