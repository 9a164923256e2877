#include "core/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/file_cache_manager.h"
#include "core/file_db.h"
#include "core/limits.h"
#include "core/math.h"
#include "core/mem_stream.h"
#include "core/memory_manager.h"
#include "platform/android/asset_source.h"

namespace clib {
namespace file_util {
namespace {

// The roots live in storage that is never destroyed: threads still running at exit may read them.
clib::string& g_read_path_() {
    static auto* s = new clib::string;
    return *s;
}
clib::string& g_write_path_() {
    static auto* s = new clib::string;
    return *s;
}
clib::string& g_temp_path_() {
    static auto* s = new clib::string;
    return *s;
}

// The part of path after root, or null when root is empty or not a prefix of path.
const char* after_root(const char* path, const clib::string& root) {
    if (root.empty() || std::strncmp(path, root.c_str(), root.size()) != 0) return nullptr;
    return path + root.size();
}

bool is_folder(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

clib::string join(const char* folder, const char* name) {
    clib::string full(folder);
    if (full.empty() || !is_separator(full.back())) full += '/';
    full += name;
    return full;
}

// A file written next to its target and renamed over it once complete, so that readers only ever see
// the old file or the whole new one.
class temp_file {
public:
    explicit temp_file(const clib::string& target) : target_(target), temp_(target + ".XXXXXX") {
        fd_ = ::mkstemp(temp_.data());
        created_ = fd_ >= 0;
        if (created_) ::fchmod(fd_, 0660);
    }
    ~temp_file() {
        if (fd_ >= 0) ::close(fd_);
        if (created_ && !committed_) ::unlink(temp_.c_str());
    }
    temp_file(const temp_file&) = delete;
    temp_file& operator=(const temp_file&) = delete;

    int fd() const { return fd_; }
    // Hands the descriptor to a C file that now owns it.
    std::FILE* take_file() {
        std::FILE* f = fd_ >= 0 ? ::fdopen(fd_, "wb") : nullptr;
        if (f) fd_ = -1;
        return f;
    }
    // Closes the descriptor (when still held) and renames the file into place.
    bool commit() {
        if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0) return false;
        committed_ = ::rename(temp_.c_str(), target_.c_str()) == 0;
        return committed_;
    }

private:
    clib::string target_;
    clib::string temp_;
    int fd_ = -1;
    bool created_ = false;
    bool committed_ = false;
};

// Copies an open C file into a new temporary file and renames it over target.
bool copy_file_to(std::FILE* in, const clib::string& target) {
    temp_file out(target);
    std::FILE* f = out.take_file();
    if (!f) return false;
    char piece[16384];
    bool ok = true;
    for (;;) {
        std::size_t n = std::fread(piece, 1, sizeof piece, in);
        if (n > 0 && std::fwrite(piece, 1, n, f) != n) ok = false;
        if (n < sizeof piece || !ok) break;
    }
    if (std::ferror(in)) ok = false;
    if (std::fclose(f) != 0) ok = false;
    return ok && out.commit();
}

// The durable replace: the data goes into a temporary file with plain writes (a full disk or a size
// limit is a failed call, never a signal as it would be through a mapping), is flushed to the device
// once, and only then renamed over the target.
// Writes length bytes at offset at of fd, going on after short writes; false when they cannot all be
// written.
bool pwrite_all(int fd, const char* data, std::size_t length, std::uint64_t at) {
    for (std::size_t done = 0; done < length;) {
        ssize_t n = ::pwrite(fd, data + done, length - done, off_t(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

bool write_durable(const clib::string& target, const char* data, std::uint32_t length) {
    temp_file out(target);
    if (out.fd() < 0) return false;
    return pwrite_all(out.fd(), data, length, 0) && ::fdatasync(out.fd()) == 0 && out.commit();
}

// Removes the entries of a folder opened as dirfd; sub-folders are entered through their own
// descriptors opened without following links, so a link is removed and never followed.
bool remove_contents(int dirfd, const clib::string& path) {
    DIR* dir = ::fdopendir(dirfd);
    if (!dir) {
        ::close(dirfd);
        return false;
    }
    bool ok = true;
    while (dirent* e = ::readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        clib::string full = join(path.c_str(), e->d_name);
        struct stat st;
        if (::fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            int sub = ::openat(dirfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !remove_contents(sub, full) || ::unlinkat(dirfd, e->d_name, AT_REMOVEDIR) != 0)
                ok = false;
        } else {
            if (::unlinkat(dirfd, e->d_name, 0) != 0) ok = false;
            clear_cache(full.c_str(), true);
        }
    }
    ::closedir(dir);
    return ok;
}

// A logical name and its digest, computed at most once per lookup and kept in the location.
struct name_key {
    const char* name;
    location& where;

    const math::md5long& digest() {
        if (!where.digested) {
            math::md5(name, std::strlen(name), where.digest.first, where.digest.second);
            where.digested = true;
        }
        return where.digest;
    }
    clib::string write_path() { return g_write_path_() + math::md5_path(digest()); }
};

// The sizes of a name in its three places, from the memo, probing what it does not know in the order
// writable copy, packaged asset, database entry (each only when the one before is absent) and storing
// what was probed. A database entry found by the probe is handed to entry when it is given.
_file_cache_info probe(name_key& key, ref_ptr<file_chunk_wrap>* entry) {
    _file_cache_info info;
    if (!key.name || !*key.name) {
        info.res = info.write = info.page = -1;
        return info;
    }
    file_cache_manager& memo = file_cache_manager::get_instance();
    const std::uint64_t generation = memo.get(key.name, info);
    bool probed = false;
    if (info.write == file_cache_not_probed) {
        info.write = file_cache_manager::_fsize(key.write_path().c_str());
        probed = true;
    }
    if (info.write == -1 && info.res == file_cache_not_probed) {
        info.res = platform::android_fsize(key.name);
        probed = true;
    }
    if (info.res == -1 && info.page == file_cache_not_probed) {
        auto found = ref_ptr<file_chunk_wrap>::adopt(file_db_manager::get_instance().find_file(key.digest()));
        info.page = found ? int(found->get_file_size()) : -1;
        if (entry) *entry = std::move(found);
        probed = true;
    }
    if (probed) memo.store(key.name, info, generation);
    return info;
}

// The size on disk of a real path, through the memo (only its write value is used).
int probe_path(const char* path) {
    if (!path || !*path) return -1;
    file_cache_manager& memo = file_cache_manager::get_instance();
    _file_cache_info info;
    const std::uint64_t generation = memo.get(path, info);
    if (info.write == file_cache_not_probed) {
        info.write = file_cache_manager::_fsize(path);
        memo.store(path, info, generation);
    }
    return info.write;
}

// Reads a real file whole (its size as it is now).
bool read_copy(const char* path, const std::function<char*(std::uint32_t)>& buffer_for) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 0 && std::uint64_t(st.st_size) <= max_input_alloc;
    if (ok) {
        const auto size = std::uint32_t(st.st_size);
        char* buffer = buffer_for(size);
        ok = buffer || size == 0;
        std::uint32_t done = 0;
        while (ok && done < size) {
            ssize_t n = ::read(fd, buffer + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                ok = false;
            else
                done += std::uint32_t(n);
        }
    }
    ::close(fd);
    return ok;
}

enum entry_kind { entry_folder, entry_file };

bool list_entries(const char* path, clib::list<clib::string>& out, entry_kind kind, bool recursive) {
    if (!path) return false;
    DIR* dir = ::opendir(path);
    if (!dir) return false;
    while (dirent* e = ::readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        clib::string full = join(path, e->d_name);
        struct stat st;
        if (::lstat(full.c_str(), &st) != 0) continue;
        if (kind == entry_file) {
            if (S_ISREG(st.st_mode)) out.push_back(full);
        } else if (S_ISDIR(st.st_mode)) {
            out.push_back(full);
            if (recursive) list_entries(full.c_str(), out, kind, true);
        }
    }
    ::closedir(dir);
    return true;
}

}  // namespace

void set_read_path(const char* path) {
    if (path) g_read_path_() = path;
}
void set_write_path(const char* path) {
    if (path) g_write_path_() = path;
}
void set_temp_path(const char* path) {
    if (path) g_temp_path_() = path;
}
const clib::string& read_root() {
    return g_read_path_();
}
const clib::string& write_root() {
    return g_write_path_();
}
const clib::string& temp_root() {
    return g_temp_path_();
}

void path_md5(const char* name, clib::string& out) {
    out = math::md5_path(name);
}

int get_write_path(const char* name, clib::string& out) {
    out = g_write_path_() + math::md5_path(name);
    return 1;
}

int get_res_path(const char* name, clib::string& out) {
    out = g_read_path_();
    if (name) out += name;
    return 1;
}

int get_temp_path(const char* name, clib::string& out) {
    out = g_temp_path_();
    if (name) out += name;
    return 1;
}

location::location() = default;
location::~location() = default;
location::location(location&&) noexcept = default;
location& location::operator=(location&&) noexcept = default;

bool locate(const char* name, lookup_order order, location& where) {
    where = location();
    if (!name || !*name) return false;
    name_key key{name, where};
    if (order == lookup_database) {
        where.entry =
            ref_ptr<file_chunk_wrap>::adopt(file_db_manager::get_instance().find_file(key.digest()));
        if (!where.entry) return false;
        where.kind = location_database;
        where.size = int(where.entry->get_file_size());
        return true;
    }
    ref_ptr<file_chunk_wrap> probed;
    _file_cache_info info = probe(key, &probed);
    if (info.write >= 0) {
        where.kind = location_copy;
        where.size = info.write;
        where.path = key.write_path();
        return true;
    }
    switch (order) {
        case lookup_copy_asset_database:
            if (info.res >= 0) {
                where.kind = location_asset;
                where.size = info.res;
            } else if (info.page >= 0) {
                where.kind = location_database;
                where.size = info.page;
                where.entry = std::move(probed);
            }
            break;
        case lookup_copy_database_asset:
            if (info.res < 0 && info.page < 0) break;
            // The database is asked as it is now, ahead of the asset that the memo may have found.
            where.entry = probed ? std::move(probed)
                                 : ref_ptr<file_chunk_wrap>::adopt(
                                       file_db_manager::get_instance().find_file(key.digest()));
            if (where.entry) {
                where.kind = location_database;
                where.size = int(where.entry->get_file_size());
            } else if (info.res >= 0) {
                where.kind = location_asset;
                where.size = info.res;
            }
            break;
        case lookup_copy_asset:
            if (info.res >= 0) {
                where.kind = location_asset;
                where.size = info.res;
            }
            break;
        case lookup_copy:
        case lookup_database:
            break;
    }
    return where.kind != location_none;
}

bool read_located(const char* name, location& where, const std::function<char*(std::uint32_t)>& buffer_for) {
    switch (where.kind) {
        case location_copy:
            return read_copy(where.path.c_str(), buffer_for);
        case location_asset: {
            int size = where.size;
            if (!name || size < 1 || std::uint32_t(size) > max_input_alloc) return false;
            char* buffer = buffer_for(std::uint32_t(size));
            return buffer && platform::android_file_data(name, buffer, size) == 1;
        }
        case location_database: {
            if (!located_entry(name, where)) return false;
            std::uint32_t size = where.entry->get_file_size();
            if (size > max_input_alloc) return false;
            char* buffer = buffer_for(size);
            if (!buffer && size > 0) return false;
            char* dst = buffer;
            return size == 0 || where.entry->get_data(0, size, dst) == size;
        }
        case location_none:
            break;
    }
    return false;
}

bool located_entry(const char* name, location& where) {
    if (!where.entry && name && *name) {
        name_key key{name, where};
        where.entry =
            ref_ptr<file_chunk_wrap>::adopt(file_db_manager::get_instance().find_file(key.digest()));
    }
    return bool(where.entry);
}

bool read_whole(const char* name, lookup_order order, const std::function<char*(std::uint32_t)>& buffer_for) {
    location where;
    if (!locate(name, order, where)) return false;
    if (read_located(name, where, buffer_for)) return true;
    // A copy or an asset that cannot be read leaves the database entry of the name.
    if (order != lookup_copy_asset_database || where.kind == location_database) return false;
    location entry;
    entry.kind = location_database;
    entry.digest = where.digest;
    entry.digested = where.digested;
    return read_located(name, entry, buffer_for);
}

bool read_whole(const char* name, lookup_order order, simem_stream& out) {
    bool read = read_whole(name, order, [&out](std::uint32_t n) -> char* {
        if (n == 0) {
            out.reset(nullptr, 0, false);
            return nullptr;
        }
        return out.reset(n) ? reinterpret_cast<char*>(out.get_writable_data()) : nullptr;
    });
    if (!read) out.reset(nullptr, 0, true);
    return read;
}

bool fsize(const char* name, int& size, clib::string* path) {
    location where;
    if (!locate(name, lookup_copy_asset_database, where)) return false;
    size = where.size;
    if (path && where.kind == location_copy)
        *path = std::move(where.path);
    else if (path && where.kind == location_database)
        path->clear();
    return true;
}

bool fsize(const char* name, int& size, clib::string& path) {
    return fsize(name, size, &path);
}

bool fexist(const char* name, clib::string* path) {
    int size;
    return fsize(name, size, path);
}

bool fexist(const char* name, clib::string& path) {
    return fexist(name, &path);
}

int fsize(const char* name, bool is_path) {
    if (!name) return -1;
    if (!is_path) {
        int size = -1;
        return fsize(name, size, nullptr) ? size : -1;
    }
    // The write root is tested first: it may lie below the read root. Real paths below it are probed as
    // the files they are (their rest is already a hashed name).
    if (!after_root(name, g_write_path_())) {
        if (const char* rest = after_root(name, g_read_path_())) {
            location unused;
            name_key key{rest, unused};
            int res = probe(key, nullptr).res;
            return res == file_cache_not_probed ? platform::android_fsize(rest) : res;
        }
    }
    return probe_path(name);
}

bool fexist(const char* name, bool is_path) {
    return fsize(name, is_path) != -1;
}

bool fsize(const char* name, int& write, int& res, int& page) {
    location unused;
    name_key key{name, unused};
    _file_cache_info info = probe(key, nullptr);
    write = info.write;
    res = info.res;
    page = info.page;
    return true;
}

bool fexist(const char* name, bool& write, bool& res, bool& page) {
    int w, r, p;
    fsize(name, w, r, p);
    write = w != -1;
    res = r != -1;
    page = p != -1;
    return true;
}

void clear_cache(const char* name, bool is_path) {
    if (!name) return;
    file_cache_manager& cache = file_cache_manager::get_instance();
    cache.clear_cache(name);
    clib::string other;
    if (is_path) {
        const char* rest = after_root(name, g_write_path_());
        if (!rest) rest = after_root(name, g_read_path_());
        if (rest) cache.clear_cache(rest);
        return;
    }
    get_write_path(name, other);
    cache.clear_cache(other.c_str());
    get_res_path(name, other);
    cache.clear_cache(other.c_str());
}

bool fremove(const char* name, bool is_path) {
    if (!name) return false;
    clib::string target(name);
    if (!is_path) get_write_path(name, target);
    clear_cache(name, is_path);
    bool removed = std::remove(target.c_str()) == 0;
    clear_cache(name, is_path);
    return removed;
}

bool _mkdir_ex(const char* path) {
    if (!path || !*path) return false;
    clear_cache(path, true);
    bool made = ::mkdir(path, 0777) == 0 || (errno == EEXIST && is_folder(path));
    clear_cache(path, true);
    return made;
}

bool mkdir_ex(const char* name, bool is_path) {
    if (!name) return false;
    clib::string path(name);
    if (!is_path) get_write_path(name, path);
    if (path.empty()) return false;
    // A leading separator, or a drive prefix such as "C:\", stays part of the first component.
    std::size_t first = 0;
    if (is_separator(path[0]))
        first = 1;
    else if (path.size() > 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
             path[2] == '\\')
        first = 3;
    for (std::size_t i = first; i < path.size(); ++i) {
        if (!is_separator(path[i])) continue;
        clib::string prefix = path.substr(0, i);
        if (!is_folder(prefix.c_str()) && !_mkdir_ex(prefix.c_str())) return false;
    }
    if (!is_folder(path.c_str()) && !_mkdir_ex(path.c_str())) return false;
    return true;
}

bool mkfiledir(const char* name, bool is_path, char separator) {
    if (!name) return false;
    clib::string path(name);
    if (!is_path) get_write_path(name, path);
    std::size_t pos = path.rfind(separator);
    if (pos == 0) return true;
    if (pos != clib::string::npos) path.resize(pos);
    return mkdir_ex(path.c_str(), true);
}

bool remove_folder(const char* path, bool recursive) {
    if (!path || !*path) return false;
    if (recursive) {
        int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        remove_contents(fd, clib::string(path));
    }
    clear_cache(path, true);
    return ::rmdir(path) == 0;
}

bool list_folder(const char* path, clib::list<clib::string>& out, bool recursive) {
    return list_entries(path, out, entry_folder, recursive);
}

bool list_file(const char* path, clib::list<clib::string>& out) {
    return list_entries(path, out, entry_file, false);
}

bool fcopy(const char* source, const char* destination) {
    if (!source || !destination) return false;
    location from;
    if (!locate(source, lookup_copy_database_asset, from)) return false;
    clib::string to;
    get_write_path(destination, to);
    mkfiledir(to.c_str(), true);
    bool copied = false;
    if (from.kind == location_copy) {
        std::FILE* in = std::fopen(from.path.c_str(), "rb");
        if (!in) return false;
        copied = copy_file_to(in, to);
        std::fclose(in);
    } else {
        memory_manager& mm = memory_manager::shared();
        char* block = nullptr;
        std::uint32_t length = 0;
        bool read = read_located(source, from, [&](std::uint32_t n) {
            length = n;
            block = static_cast<char*>(mm.get_memory(n ? n : 1));
            return block;
        });
        if (read) copied = write_durable(to, block, length);
        mm.release_memory(block);
    }
    clear_cache(destination, false);
    return copied;
}

bool frename(const char* old_name, const char* new_name) {
    if (!old_name || !new_name) return false;
    clib::string from, to;
    get_write_path(old_name, from);
    get_write_path(new_name, to);
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return false;
    mkfiledir(to.c_str(), true);
    bool renamed = ::rename(from.c_str(), to.c_str()) == 0;
    clear_cache(old_name, false);
    clear_cache(new_name, false);
    return renamed;
}

bool fmove(const char* old_name, const char* new_name) {
    return frename(old_name, new_name);
}

namespace {

bool store(const char* name, const void* data, std::uint32_t length, bool is_path, bool remove_first) {
    clib::string target(name);
    if (!is_path) get_write_path(name, target);
    mkfiledir(target.c_str(), true);
    if (remove_first) std::remove(target.c_str());
    bool written = write_durable(target, static_cast<const char*>(data), length);
    // Cleared after the write as well: a probe that ran while the file was being written must not
    // leave its answer behind.
    clear_cache(target.c_str(), true);
    if (!is_path) clear_cache(name, false);
    return written;
}

}  // namespace

std::uint32_t write_data(const char* name, const void* data, std::uint32_t length, bool is_path,
                         bool remove_first, int) {
    if (!name || !data || length == 0) return 0;
    return store(name, data, length, is_path, remove_first) ? length : 0;
}

bool replace_file(const char* path, const void* data, std::uint32_t length) {
    if (!path || (!data && length > 0)) return false;
    return store(path, length ? data : "", length, true, false);
}

bool replace_file_in_parts(const char* path, const std::function<bool(const part_writer&)>& fill) {
    if (!path || !fill) return false;
    part_replacement copy(path);
    const part_writer write = [&copy](const void* data, std::size_t length) {
        return copy.write(data, length);
    };
    return copy.ok() && fill(write) && copy.commit();
}

part_replacement::part_replacement(const char* path) {
    if (!path) return;
    target_ = path;
    // The folders that do not exist yet, deepest first.
    for (clib::string dir = target_;;) {
        const std::size_t slash = dir.find_last_of('/');
        if (slash == clib::string::npos || slash == 0) break;
        dir.resize(slash);
        struct stat st;
        if (::stat(dir.c_str(), &st) == 0) break;
        made_.push_back(dir);
    }
    mkfiledir(target_.c_str(), true);
    temp_ = target_ + ".XXXXXX";
    fd_ = ::mkstemp(temp_.data());
    created_ = fd_ >= 0;
    if (created_)
        ::fchmod(fd_, 0660);
    else
        discard();
}

part_replacement::~part_replacement() {
    if (created_ || !made_.empty()) discard();
}

bool part_replacement::write(const void* data, std::size_t length) {
    if (!ok()) return false;
    if (!pwrite_all(fd_, static_cast<const char*>(data), length, at_)) {
        failed_ = true;
        return false;
    }
    at_ += length;
    // A copy made over time starts going to the device as it grows, so that the flush of the commit
    // has only the last part left to wait for. Only a start: the commit's flush is what makes it
    // durable, so a refusal here changes nothing.
    constexpr std::uint64_t writeback_step = 4u << 20;
    if (at_ - started_ >= writeback_step) {
        ::sync_file_range(fd_, off_t(started_), off_t(at_ - started_), SYNC_FILE_RANGE_WRITE);
        started_ = at_;
    }
    return true;
}

bool part_replacement::commit() {
    bool written = ok() && ::fdatasync(fd_) == 0;
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0) written = false;
    if (written && ::rename(temp_.c_str(), target_.c_str()) == 0) {
        created_ = false;
        made_.clear();
        clear_cache(target_.c_str(), true);
        return true;
    }
    discard();
    return false;
}

void part_replacement::discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (created_) ::unlink(temp_.c_str());
    created_ = false;
    for (const clib::string& dir : made_) ::rmdir(dir.c_str());
    made_.clear();
    if (!target_.empty()) clear_cache(target_.c_str(), true);
}

std::uint32_t write_data(const void* data, std::uint32_t length, std::FILE* file) {
    if (!data || !file) return 0;
    const char* p = static_cast<const char*>(data);
    std::uint32_t done = 0;
    while (done < length) {
        std::size_t n = std::fwrite(p + done, 1, std::min<std::uint32_t>(1024, length - done), file);
        if (n == 0) break;
        done += std::uint32_t(n);
    }
    return done;
}

std::uint32_t read_data(void* buffer, std::uint32_t length, std::FILE* file) {
    if (!buffer || !file) return 0;
    char* p = static_cast<char*>(buffer);
    std::uint32_t done = 0;
    while (done < length) {
        std::size_t n = std::fread(p + done, 1, std::min<std::uint32_t>(1024, length - done), file);
        if (n == 0) break;
        done += std::uint32_t(n);
    }
    return done;
}

}  // namespace file_util
}  // namespace clib
