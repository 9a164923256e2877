/*
 * Parses INI-like text into named groups of string pairs, answers lookups from memory and writes
 * the whole set back as text. A file is loaded by open through parse; set_value marks the config
 * modified, and those changes reach the disk through save, the next open of another name, or the
 * destructor. The functions at the end share one instance, so a call with a different file name
 * replaces everything it held.
 */
#include "core/config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "core/file_util.h"
#include "core/limits.h"
#include "core/mem_stream.h"

namespace clib {
namespace {

constexpr const char* default_group_name = "DEFAULT_GROUP";

bool has_line_break(const char* text) {
    return std::strpbrk(text, "\r\n") != nullptr;
}

// A key the file's lines give back as it was written.
bool key_fits(const char* key) {
    // These are the characters parse treats specially: a space or "=" would end the key early,
    // while a leading "[", "#" or ";" would turn the line into a header or a comment.
    return !has_line_break(key) && !std::strpbrk(key, "= ") && key[0] != '[' && key[0] != '#' &&
           key[0] != ';';
}

}  // namespace

// Being static, this instance is destroyed at program exit, and its destructor may still write a
// file then.
config config::simply_config_;

bool config_group::add(const char* key, const char* value) {
    if (!key || !value) return false;
    entries_[clib::string(key)] = value;
    return true;
}

const char* config_group::get(const char* key, const char* def) const {
    // A null key gives null here, not def; config::get tests the key first and so returns def for
    // it.
    if (!key) return nullptr;
    auto found = entries_.find(clib::string(key));
    return found == entries_.end() ? def : found->second.c_str();
}

bool config_group::is_exit(const char* key) const {
    return key && entries_.count(clib::string(key)) > 0;
}

bool config_group::remove(const char* key) {
    return key && entries_.erase(clib::string(key)) > 0;
}

void config_group::save(std::ostream& out) const {
    for (const auto& [key, value] : entries_) out << key << '=' << value << '\n';
    out.flush();
}

std::ostream& operator<<(std::ostream& out, const config_group& group) {
    group.save(out);
    return out;
}

config::~config() {
    if (modified_ && !path_.empty()) save(path_.c_str(), false);
    clear();
}

// Assigning into groups_ would replace a group of the same name, so callers look the name up
// first. They also store the result in current_group_, which is therefore null only while there
// are no groups.
std::shared_ptr<config_group> config::make_group(const char* name) {
    auto group = std::allocate_shared<config_group>(memory_allocator<config_group>(), name);
    groups_[group->get_name()] = group;
    return group;
}

void config::parse(const char* data, std::size_t length) {
    const char* end = data + length;
    const char* line = data;
    // A UTF-8 byte order mark is stepped over, otherwise it would become part of the first key or
    // hide the first header.
    if (length >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) line += 3;
    while (line < end) {
        const char* line_end = static_cast<const char*>(std::memchr(line, '\n', std::size_t(end - line)));
        if (!line_end) line_end = end;
        const char* next = line_end < end ? line_end + 1 : end;
        const char* p = line;
        while (p < line_end && *p == ' ') ++p;
        if (p == line_end || *p == '#' || *p == ';') {
            line = next;
            continue;
        }
        if (*p == '[') {
            // A header without "]" is ignored and the previous group stays current. A repeated
            // header returns to the existing group, so its later lines are merged into it.
            const char* close = static_cast<const char*>(std::memchr(p, ']', std::size_t(line_end - p)));
            if (close) {
                clib::string name(p + 1, close);
                auto found = groups_.find(name);
                current_group_ = found != groups_.end() ? found->second : make_group(name.c_str());
            }
            line = next;
            continue;
        }
        // The key stops at the first space or "=", and anything between it and the "=" is dropped:
        // "a b=1" stores "1" under "a".
        const char* key_end = p;
        while (key_end < line_end && *key_end != ' ' && *key_end != '=') ++key_end;
        const char* equals = key_end;
        while (equals < line_end && *equals != '=') ++equals;
        if (equals == line_end) {
            line = next;
            continue;
        }
        // The value: cut at a carriage return, leading spaces skipped, trailing spaces cut unless the
        // first character is its only non-space one.
        const char* value = equals + 1;
        const char* value_end = line_end;
        const char* cr = static_cast<const char*>(std::memchr(value, '\r', std::size_t(value_end - value)));
        if (cr) value_end = cr;
        while (value < value_end && *value == ' ') ++value;
        const char* last = value_end;
        while (last > value && last[-1] == ' ') --last;
        // With "k= ab  " last - value is 2 and the value becomes "ab"; with "k= a  " it is 1, so
        // the trailing spaces stay.
        if (last - value > 1) value_end = last;
        const char* probe = value;
        while (probe < value_end && *probe == ' ') ++probe;
        // A blank value adds no entry, so a later lookup of that key gives the caller's default.
        if (probe == value_end) {
            line = next;
            continue;
        }
        if (!current_group_) current_group_ = make_group(default_group_name);
        current_group_->add(clib::string(p, key_end), clib::string(value, value_end));
        line = next;
    }
}

bool config::open(const char* path) {
    if (!path || !*path) return false;
    // The open file is not read again, so changes in memory are kept and edits made on disk
    // meanwhile are not seen.
    if (path_ == path) return true;
    // This must come before clear, which drops both the groups and the path they belong to.
    if (modified_ && !path_.empty()) save(path_.c_str(), false);
    clear();
    modified_ = false;
    simem_stream text;
    if (!file_util::read_whole(path, file_util::lookup_copy_asset_database, text)) {
        // A name that exists but could not be read fails here, before the code below would create
        // an empty file for it.
        if (file_util::fexist(path, false)) return false;
        // A new file starts as an empty writable copy, where its settings will be saved.
        clib::string real;
        file_util::get_write_path(path, real);
        if (!file_util::mkfiledir(real.c_str(), true)) return false;
        std::FILE* file = std::fopen(real.c_str(), "wb");
        if (!file) return false;
        std::fclose(file);
        file_util::clear_cache(path, false);
    }
    parse(reinterpret_cast<const char*>(text.get_current_point()), text.avaible());
    // The path is set last, so after a failed open it stays empty and the next open of that name
    // tries again.
    path_ = path;
    return true;
}

bool config::save(const char* path, bool append) {
    if (!path || !*path) return false;
    std::ostringstream form;
    if (!save_config(form)) return false;
    const std::string text = form.str();
    if (text.size() > max_input_alloc) return false;
    clib::string real;
    file_util::get_write_path(path, real);
    bool written;
    if (!append && !text.empty()) {
        // A temporary file renamed into place: a failed write leaves the old file as it was.
        written = file_util::write_data(path, text.data(), std::uint32_t(text.size()), false, false, 4) ==
                  text.size();
    } else {
        written = file_util::mkfiledir(real.c_str(), true);
        std::FILE* file = written ? std::fopen(real.c_str(), append ? "ab" : "wb") : nullptr;
        written = file && file_util::write_data(text.data(), std::uint32_t(text.size()), file) == text.size();
        // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed
        // write.
        if (file && std::fclose(file) != 0) written = false;
    }
    file_util::clear_cache(path, false);
    if (written) modified_ = false;
    return written;
}

bool config::save_config(std::ostream& out) const {
    if (!out) return false;
    for (const auto& [name, group] : groups_) {
        out << '[' << name << "]\n";
        group->save(out);
        out << '\n';
    }
    out.flush();
    // The stream state is tested again after the flush, so an error during the writing also gives
    // false.
    return bool(out);
}

const char* config::get(const char* group, const char* key, const char* def) const {
    if (!group || !key) return def;
    auto found = groups_.find(clib::string(group));
    if (found == groups_.end()) return def;
    return found->second->get(key, def);
}

int config::get_int(const char* group, const char* key, int def) const {
    const char* value = get(group, key, nullptr);
    // A stored text that is not a number gives 0, not def; "12px" gives 12.
    return value ? std::atoi(value) : def;
}

bool config::get_bool(const char* group, const char* key, bool def) const {
    const char* value = get(group, key, nullptr);
    if (!value) return def;
    // The comparison is case-sensitive, so "False" and "no" both read as true.
    return std::strcmp(value, "false") != 0 && std::strcmp(value, "0") != 0;
}

std::shared_ptr<config_group> config::get_group(const char* name) const {
    if (!name) return nullptr;
    auto found = groups_.find(clib::string(name));
    // The caller shares ownership, so a group it holds outlives clear but no longer belongs to the
    // config.
    return found == groups_.end() ? nullptr : found->second;
}

bool config::check_group(const char* name) const {
    return get_group(name) != nullptr;
}

bool config::set_value(const char* group, const char* key, const char* value) {
    if (!group || !key || !value) return false;
    // All checks precede make_group, so a refused call leaves no empty group behind. A group named
    // "a]b" would be read back as "a".
    if (has_line_break(group) || std::strchr(group, ']') || !key_fits(key) || has_line_break(value))
        return false;
    auto found = groups_.find(clib::string(group));
    std::shared_ptr<config_group> target;
    if (found != groups_.end()) {
        target = found->second;
    } else {
        target = make_group(group);
        current_group_ = target;
    }
    modified_ = true;
    return target->add(key, value);
}

bool config::remove(const char* group, const char* key) {
    if (!group || !key) return false;
    auto found = groups_.find(clib::string(group));
    if (found == groups_.end()) return false;
    found->second->remove(key);
    return true;
}

void config::clear() {
    groups_.clear();
    current_group_.reset();
    path_.clear();
    modified_ = false;
}

int get_config_int(const char* group, const char* key, int def, const char* file) {
    if (!config::simply_config_.open(file)) return def;
    return config::simply_config_.get_int(group, key, def);
}

const char* get_config_string(const char* group, const char* key, const char* def, const char* file) {
    if (!config::simply_config_.open(file)) return def;
    // The result points into the stored entry, or is def itself; it must not be used after that
    // value changes or another file is opened.
    return config::simply_config_.get(group, key, def);
}

void set_config_int(const char* group, const char* key, int value, const char* file) {
    if (!config::simply_config_.open(file)) return;
    // The longest int text, "-2147483648", takes 12 bytes with its zero, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    if (config::simply_config_.set_value(group, key, text)) config::simply_config_.save(file, false);
}

bool set_config_string(const char* group, const char* key, const char* value, const char* file) {
    // The open comes first because switching files clears the groups, which would discard a value
    // set before it.
    if (!config::simply_config_.open(file)) return false;
    if (!config::simply_config_.set_value(group, key, value)) return false;
    return config::simply_config_.save(file, false);
}

}  // namespace clib
