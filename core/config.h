// clib::config: one INI-like settings file (named groups of key=value lines) read into memory, with
// lookups, changes and a write of the whole file back to the file's writable copy. The file is a logical
// name: it is read from the first place that holds it (writable copy, packaged assets, packed database)
// and always written to its writable copy. The four plain functions at the end name the file on every
// call and work on the one shared instance config::simply_config_, which holds the last file opened.
//
// Keys, values and group names that the file's lines could not hold (a line break anywhere; a key with
// "=" or a space, or beginning with "[", "#" or ";"; a group name with "]") are refused with false.
//
// Threading: the main thread only; nothing here is locked.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <utility>

#include "core/mem_stream.h"
#include "core/memory_allocator.h"

namespace clib {

class config_group {
public:
    explicit config_group(const char* name) : name_(name ? name : "") {}

    const clib::string& get_name() const { return name_; }
    // Replaces any entry of that key; false for a null argument.
    bool add(const char* key, const char* value);
    // The same for texts read from a file, whose bytes are kept whole.
    void add(clib::string key, clib::string value) { entries_[std::move(key)] = std::move(value); }
    // The value, or def (null for a null key).
    const char* get(const char* key, const char* def) const;
    bool is_exit(const char* key) const;
    // False when null or absent.
    bool remove(const char* key);
    void clear() { entries_.clear(); }
    // Writes key=value lines, each ended by "\n", and flushes.
    void save(std::ostream& out) const;
    std::size_t size() const { return entries_.size(); }

private:
    clib::string name_;
    clib::map<clib::string, clib::string> entries_;
};

std::ostream& operator<<(std::ostream& out, const config_group& group);

class config {
public:
    config() = default;
    // Saves the open file to its writable copy when it was changed and not saved.
    ~config();
    config(const config&) = delete;
    config& operator=(const config&) = delete;

    // Opens a logical name (true at once when it is the open file). A changed open file is saved first.
    // A name found nowhere becomes a new, empty writable copy. False for a null or empty name or when the
    // file cannot be read or created.
    bool open(const char* path);
    // Writes the saved form to the writable copy of path: replacing it through a temporary file and a
    // rename, or appending. Clears `modified` and the size-cache entry of path. False when it cannot be
    // written.
    bool save(const char* path, bool append);
    // Writes the saved form (each group: "[name]", its key=value lines, an empty line) and flushes;
    // false when the stream has already failed.
    bool save_config(std::ostream& out) const;
    // Reads text of the file format into the groups (merged with what is there).
    void parse(const char* data, std::size_t length);

    const char* get(const char* group, const char* key, const char* def) const;
    int get_int(const char* group, const char* key, int def) const;
    // False for the exact values "false" and "0"; true for any other value.
    bool get_bool(const char* group, const char* key, bool def) const;
    std::shared_ptr<config_group> get_group(const char* name) const;
    bool check_group(const char* name) const;
    // Sets a value (creating the group); false for a null argument or text the file could not hold.
    bool set_value(const char* group, const char* key, const char* value);
    // False for null arguments or an absent group; otherwise removes the key when present.
    bool remove(const char* group, const char* key);
    // Drops every group and forgets the file; the changes are dropped too.
    void clear();

    bool is_modified() const { return modified_; }
    const clib::string& get_path() const { return path_; }

    static config simply_config_;

private:
    std::shared_ptr<config_group> make_group(const char* name);

    clib::map<clib::string, std::shared_ptr<config_group>> groups_;
    std::shared_ptr<config_group> current_group_;
    bool modified_ = false;
    clib::string path_;
};

// The shared instance's functions; each first opens `file` (get: the default when that fails).
int get_config_int(const char* group, const char* key, int def, const char* file);
const char* get_config_string(const char* group, const char* key, const char* def, const char* file);
// Stores the number as decimal text and saves the file at once.
void set_config_int(const char* group, const char* key, int value, const char* file);
// False when the open fails or the value is refused; otherwise the result of saving the file.
bool set_config_string(const char* group, const char* key, const char* value, const char* file);

}  // namespace clib
