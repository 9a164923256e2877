// clib::file_util: the three path roots, logical names and their real paths, the one resolver of
// logical names (locate, with the sizes it probes remembered by clib::file_cache_manager), whole-file
// reads on top of it, and the folder and file operations the updater and the scripts use. The mapping
// classes are in core/file_map.h.
//
// A logical name ("ui/login.sui") lives in up to three places: its writable copy (write root + the
// name's hashed path form), the packaged asset of that name, and the entry of that name in the lookup
// database (clib::file_db_manager). A "path" argument is a real path of the file system.
//
// Threading: the roots are set at start-up before other threads run and only read afterwards; every
// other function may be called from any thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "core/math.h"
#include "core/memory_allocator.h"
#include "core/object.h"

namespace clib {

class file_chunk_wrap;
class simem_stream;

namespace file_util {

// Where a logical name is looked for, in which order; the first place that has it wins. Each lookup
// first asks the size memo (writable copy, then packaged asset, then database entry, probing what it
// does not know), so a name the memo knows as absent is absent in every order.
enum lookup_order {
    lookup_copy_asset_database,  // sizes and existence; whole reads of settings, scripts, descriptions
    lookup_copy_database_asset,  // clib::file opened for reading, fcopy's source
    lookup_copy_asset,           // clib::sifmem_stream: a database entry is not read there
    lookup_copy,                 // clib::sifstream: the writable copy only
    lookup_database,             // the lookup database's entry only (no memo)
};

enum location_kind { location_none, location_copy, location_asset, location_database };

// What locate found: the kind of place, the size there, the writable copy's real path (location_copy),
// and for location_database a reference on the entry handle. The orders that read the database take
// the entry; lookup_copy_asset_database, which mostly answers sizes, holds it only when this lookup
// probed it, and read_located takes it otherwise through the name's digest kept here, so that no call
// digests a name twice.
struct location {
    location();
    ~location();
    location(location&&) noexcept;
    location& operator=(location&&) noexcept;

    location_kind kind = location_none;
    int size = -1;
    clib::string path;
    ref_ptr<file_chunk_wrap> entry;
    math::md5long digest;  // the name's digest, valid when digested
    bool digested = false;
};

// Finds the name by the order; false (where.kind location_none) when no place of the order has it or
// the name is null or empty. The only place that probes the three sources.
bool locate(const char* name, lookup_order order, location& where);
// Reads the name whole, from where locate(name, order) finds it, into the buffer that buffer_for(size)
// returns (a null buffer refuses a non-empty read). False when it is nowhere, the size exceeds
// clib::max_input_alloc, an asset is empty, or fewer bytes than the size were read. In the order
// lookup_copy_asset_database a copy or asset that cannot be read falls back to the database entry.
bool read_whole(const char* name, lookup_order order, const std::function<char*(std::uint32_t)>& buffer_for);
// The same into an owned buffer of out, read from its start.
bool read_whole(const char* name, lookup_order order, simem_stream& out);
// Reads what locate found (the name is the one it was given).
bool read_located(const char* name, location& where, const std::function<char*(std::uint32_t)>& buffer_for);
// The database entry of what locate found in a database: the one it kept, else the one found through the
// name's digest (kept in where from then on). False for a null or empty name without a kept entry, or
// when the database has no entry of the name.
bool located_entry(const char* name, location& where);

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
// write_data of a real path without removing first, where length may be 0 (the file is then replaced by
// an empty one). True when the whole file was written; false for a null path, null data with a length,
// or a failure (the old file stays).
bool replace_file(const char* path, const void* data, std::uint32_t length);
// Appends bytes to the file being made; false when they could not all be written.
using part_writer = std::function<bool(const void* data, std::size_t length)>;
// replace_file for data made in parts: fill writes the parts through the writer it is given and returns
// true when the whole file was written; only then is it flushed to the device and renamed over path.
// When fill (or the store) fails the old file stays, no temporary file is left, and the folders made
// for the copy are removed again.
bool replace_file_in_parts(const char* path, const std::function<bool(const part_writer&)>& fill);

// A new copy of a real path written in parts over any length of time, replace_file_in_parts spread
// over calls: the folders of the path are made and a temporary file is opened beside it; write appends,
// commit flushes the file to the device and renames it over the path. The old file stays until the
// commit; a replacement destroyed without a commit, or whose commit fails, removes its temporary file
// and the folders made for it.
// Threading: one thread at a time; its file operations run on the thread that calls them.
class part_replacement {
public:
    // Nothing is made for a null path (ok() is then false).
    explicit part_replacement(const char* path);
    ~part_replacement();
    part_replacement(const part_replacement&) = delete;
    part_replacement& operator=(const part_replacement&) = delete;

    // True while the temporary file is open and every write so far went through.
    bool ok() const { return fd_ >= 0 && !failed_; }
    // Appends the bytes; false (and the copy can no longer be committed) when they cannot all be written.
    bool write(const void* data, std::size_t length);
    // Flushes and renames the copy over the path; true when the path now holds exactly what was written.
    bool commit();

private:
    void discard();

    clib::string target_;
    clib::string temp_;
    clib::vector<clib::string> made_;  // folders made for the copy, deepest first
    std::uint64_t at_ = 0;
    std::uint64_t started_ = 0;  // bytes whose writeback to the device was started
    int fd_ = -1;
    bool created_ = false;  // the temporary file exists and is not renamed yet
    bool failed_ = false;
};
// Transfers in pieces of at most 1024 bytes, stopping at the first piece that moves nothing. Returns the
// bytes moved; 0 for a null file or buffer.
std::uint32_t write_data(const void* data, std::uint32_t length, std::FILE* file);
std::uint32_t read_data(void* buffer, std::uint32_t length, std::FILE* file);

}  // namespace file_util
}  // namespace clib
