// clib::file_util: the three path roots, logical names and their real paths, the existence and size
// lookups (through clib::file_cache_manager), the folder and file operations the updater and the
// scripts use, and the read-only memory mapping classes.
//
// A logical name ("ui/login.sui") lives in up to three places: its writable copy (write root + the
// name's hashed path form), the packaged asset of that name, and the entry of that name in the lookup
// database (clib::file_db_manager). A "path" argument is a real path of the file system.
//
// Threading: the roots are set at start-up before other threads run and only read afterwards; every
// other function may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "core/memory_allocator.h"
#include "core/object.h"

namespace clib {
namespace file_util {

// Roots: used as prefixes without change, so each should end with "/". A null text is ignored.
void set_read_path(const char* path);
void set_write_path(const char* path);
void set_temp_path(const char* path);
const clib::string& read_root();
const clib::string& write_root();
const clib::string& temp_root();

// The hashed path form of a name (16 hex digits, "/", 16 more); empty for a null or empty name.
void path_md5(const char* name, clib::string& out);
// Each returns 1: write root + hashed form, read root + name, temp root + name.
int get_write_path(const char* name, clib::string& out);
int get_res_path(const char* name, clib::string& out);
int get_temp_path(const char* name, clib::string& out);

// True when the name exists anywhere. size = the writable copy's size, else the packaged asset's, else
// the database entry's. path receives the writable copy's real path when it exists, is emptied when
// only a database entry exists, and is left untouched otherwise. The pointer form accepts a null path.
bool fsize(const char* name, int& size, clib::string& path);
bool fsize(const char* name, int& size, clib::string* path);
bool fexist(const char* name, clib::string& path);
bool fexist(const char* name, clib::string* path);
// The size of a name by the order above (is_path false), or of a real path (is_path true): a path
// below the read root answers the packaged-asset size of the rest; any other path (the write root's
// included) its size on disk. -1 when absent.
int fsize(const char* name_or_path, bool is_path);
bool fexist(const char* name_or_path, bool is_path);
// The three cached values of a name (file_cache_not_probed when not probed); the result carries no
// meaning.
bool fsize(const char* name, int& write, int& res, int& page);
bool fexist(const char* name, bool& write, bool& res, bool& page);

// For a name: forgets the name, its writable copy's path and read root + name. For a path: the path
// and, below the write root (else the read root), the rest of the path.
void clear_cache(const char* name_or_path, bool is_path);

// A name argument means its writable copy; a path argument a real path.
// Removes the file; true when it was removed.
bool fremove(const char* name_or_path, bool is_path);
// Creates every missing folder of the path, first to last; true when the whole path is a folder
// afterwards (an existing folder is fine).
bool mkdir_ex(const char* name_or_path, bool is_path);
// Makes one folder (permissions 0777); true when it was made or already is a folder.
bool _mkdir_ex(const char* path);
// mkdir_ex of the path up to the last separator (the whole path when there is none).
bool mkfiledir(const char* name_or_path, bool is_path, char separator = '/');
// Removes the folder (recursive: with everything below it first). Symbolic links are removed as links,
// never followed. True when the folder itself was removed.
bool remove_folder(const char* path, bool recursive);
// Appends the full path of every sub-folder (not "." or ".."; symbolic links are not folders); when
// recursive each is followed by its own sub-folders, depth first. False when the folder cannot be read.
bool list_folder(const char* path, clib::list<clib::string>& out, bool recursive);
// Appends the full path of every regular file in the folder (not recursive).
bool list_file(const char* path, clib::list<clib::string>& out);
// Copies the source name (its writable copy, else its database entry, else its packaged asset) into
// the destination's writable copy. The source is opened first; the destination is replaced only by a
// complete copy; its folder is created. True when every byte was copied.
bool fcopy(const char* source, const char* destination);
// Reads the name's database entry (when with_database and the lookup database has one), else its
// packaged asset, whole into the buffer that buffer_for(size) returns (a null buffer refuses). False
// when neither exists, the size exceeds clib::max_input_alloc, or fewer bytes than the size were read.
bool read_entry_or_asset(const char* name, bool with_database,
                         const std::function<char*(std::uint32_t)>& buffer_for);
// Renames the old name's writable copy to the new name's (creating its folder); the new name's old copy
// is replaced only when the rename succeeds. fmove is the same. False for a null name.
bool frename(const char* old_name, const char* new_name);
bool fmove(const char* old_name, const char* new_name);
// Writes length bytes to the target (a name's writable copy or a path), creating its folder. The data
// goes to a temporary file in the target's folder that is flushed to the device and renamed into place
// once complete, so a failed write (a full disk, a file-size limit) never leaves a partial copy or a
// temporary file; remove_first removes the old file before writing, so that a failed write leaves none.
// Returns length, or 0 when nothing was written (null target or data, length 0, or a failure). The last
// argument, the mapping window of earlier versions, is kept for callers and has no effect.
std::uint32_t write_data(const char* name_or_path, const void* data, std::uint32_t length, bool is_path,
                         bool remove_first, int pages_per_window);
// Transfers in pieces of at most 1024 bytes, stopping at the first piece that moves nothing. Returns the
// bytes moved; 0 for a null file or buffer.
std::uint32_t write_data(const void* data, std::uint32_t length, std::FILE* file);
std::uint32_t read_data(void* buffer, std::uint32_t length, std::FILE* file);

// Stored by a region and never used: every mapping is read-only and private.
enum _file_mode_ { file_mode_read = 0 };

// One open read-only descriptor (-1 after closing). Any thread may create and release one.
class gmap_object : public refobject {
public:
    // A new object (one reference for the caller), or 0 when the file cannot be opened.
    static gmap_object* create_gmap_object(const char* path);
    static void release_gmap_object(const char* path, gmap_object* object);
    // Live objects in the process.
    static int get_count() { return obj_count_.load(std::memory_order_relaxed); }

    int get_fd() const { return fd_; }
    ~gmap_object() override;

private:
    explicit gmap_object(int fd);
    int fd_;
    static std::atomic<int> obj_count_;
};

// A file to be mapped: its path and its shared descriptor. One thread loads it; loaded, any thread may
// map regions of it.
class gfile_map : public refobject {
public:
    explicit gfile_map(const char* path = nullptr);
    ~gfile_map() override;
    // With a path: opens that file (dropping the descriptor held before) and keeps the path. With a null
    // path: opens the kept path unless a descriptor is held. True when a descriptor is held.
    bool load(const char* path);
    const clib::string& get_file_path() const { return path_; }
    // The current size of the open file (fstat), -1 without a descriptor.
    std::int64_t get_file_size() const;
    int get_fd() const { return object_ ? object_->get_fd() : -1; }
    // The system page size when it is larger than 65535, else 65536.
    static std::uint32_t get_page_size();

private:
    clib::string path_;
    ref_ptr<gmap_object> object_;
};

// A read-only, private mapping of [offset, offset + length) of a loaded map; the window starts at
// offset rounded down to the map page size. The range must lie inside the file's real size, else
// nothing is mapped and every get_data answers 0. Holds a reference on the map. Any thread.
class gmap_region : public refobject {
public:
    gmap_region(gfile_map* map, _file_mode_ mode, std::uint64_t offset, std::uint64_t length);
    ~gmap_region() override;
    // The address of the byte at offset + i, or 0 when nothing is mapped or it lies outside the window.
    void* get_data(std::uint64_t i) const;
    void* get_address() const { return address_; }
    std::uint64_t get_start_offset() const { return start_; }
    std::uint64_t get_data_offset() const { return offset_; }
    std::uint64_t get_size() const { return size_; }
    _file_mode_ get_mode() const { return mode_; }
    int flush() { return 0; }

private:
    void* address_ = nullptr;
    std::uint64_t start_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t size_ = 0;
    _file_mode_ mode_;
    ref_ptr<gfile_map> map_;
};

}  // namespace file_util
}  // namespace clib
