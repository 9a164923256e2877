/*
 * Serves packaged assets through one installed source shared by all threads. The two android_
 * functions take their own reference to that source and then work without the lock, so slow file
 * reads do not hold up other threads. The folder source maps an asset name to a path below its
 * root and refuses names that would lead outside by their spelling.
 */
#include "platform/android/asset_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::mutex& source_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

std::shared_ptr<asset_source>& installed() {
    static auto* s = new std::shared_ptr<asset_source>;
    return *s;
}

// Returns a copy, so a source replaced by another thread stays alive until the calls using it are
// done.
std::shared_ptr<asset_source> current_source() {
    std::lock_guard<std::mutex> lock(source_mutex());
    return installed();
}

// True when some "/"-separated part of the name is "..".
bool has_parent_part(const char* name) {
    const char* part = name;
    for (;;) {
        const char* end = std::strchr(part, '/');
        std::size_t len = end ? std::size_t(end - part) : std::strlen(part);
        // Compares whole parts: "ui/../x" is refused, while "a..b" is an ordinary name.
        if (len == 2 && part[0] == '.' && part[1] == '.') return true;
        if (!end) return false;
        part = end + 1;
    }
}

}  // namespace

folder_asset_source::folder_asset_source(std::string root) : root_(std::move(root)) {
    // An empty root stays empty, so names are then relative to the working directory; adding "/"
    // would make them absolute.
    if (!root_.empty() && root_.back() != '/') root_ += '/';
}

bool folder_asset_source::path_of(const char* name, std::string& path) const {
    if (!name || !*name || name[0] == '/' || has_parent_part(name)) return false;
    path = root_ + name;
    return true;
}

std::int64_t folder_asset_source::size(const char* name) {
    std::string path;
    struct stat st;
    if (!path_of(name, path) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

std::int64_t folder_asset_source::read(const char* name, char* buffer, std::int64_t capacity) {
    std::string path;
    if (!buffer || capacity < 0 || !path_of(name, path)) return -1;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // The length is taken from the open file, so a file replaced between size() and read() is judged
    // by what is really read.
    struct stat st;
    std::int64_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= capacity) {
        got = 0;
        // read() may deliver less than asked or be interrupted by a signal, so it is repeated
        // until the full length is in.
        while (got < st.st_size) {
            ssize_t n = ::read(fd, buffer + got, std::size_t(st.st_size - got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        // The file shrank or a read failed; a partial asset is not passed on as a whole one.
        if (got != st.st_size) got = -1;
    }
    ::close(fd);
    return got;
}

std::shared_ptr<asset_source> set_asset_source(std::shared_ptr<asset_source> source) {
    std::lock_guard<std::mutex> lock(source_mutex());
    std::shared_ptr<asset_source> old = std::move(installed());
    installed() = std::move(source);
    return old;
}

int android_fsize(const char* path) {
    std::shared_ptr<asset_source> source = current_source();
    if (!source || !path) return -1;
    std::int64_t n = source->size(path);
    // A length above INT_MAX would not survive the cast, so it counts as no asset.
    return n < 0 || n > INT_MAX ? -1 : int(n);
}

int android_file_data(const char* path, char* buffer, int capacity) {
    std::shared_ptr<asset_source> source = current_source();
    if (!source || !path || !buffer || capacity < 1) return 0;
    // Asking the size first keeps a too-large asset from touching the buffer at all.
    std::int64_t n = source->size(path);
    if (n < 1 || n > capacity) return 0;
    // The source checks the capacity again, in case the asset grew after size().
    return source->read(path, buffer, capacity) >= 1 ? 1 : 0;
}

}  // namespace platform
