/*
 * Serves remembered sizes by name under one mutex and uses a generation counter to refuse results
 * that a clear has overtaken. A caller runs get, probes what came back as not probed, and hands
 * the same generation to store. The counter is shared by all names, so clearing one name also
 * turns away pending stores for others, which costs them another probe.
 */
#include "core/file_cache_manager.h"

#include <sys/stat.h>

#include <climits>
#include <string_view>

namespace clib {

std::uint64_t file_cache_manager::get(const char* name, _file_cache_info& info) {
    info = _file_cache_info();
    if (!name || !is_on()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(std::string_view(name));
    if (it != entries_.end()) info = it->second;
    return generation_;
}

void file_cache_manager::store(const char* name, const _file_cache_info& info, std::uint64_t generation) {
    if (!name || !is_on()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A clear since the entry was read means the file may have changed under the probe.
    if (generation != generation_) return;
    auto it = entries_.find(std::string_view(name));
    if (it == entries_.end())
        entries_.emplace(clib::string(name), info);
    else
        it->second = info;
}

void file_cache_manager::clear_cache(const char* name) {
    if (!name || !is_on()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Raised even when the name has no entry: a probe for it may be under way, and its store must
    // then be refused.
    ++generation_;
    auto it = entries_.find(std::string_view(name));
    if (it != entries_.end()) entries_.erase(it);
}

void file_cache_manager::reset_value(const char* name, int _file_cache_info::*value) {
    if (!name || !is_on()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    auto it = entries_.find(std::string_view(name));
    if (it != entries_.end()) it->second.*value = file_cache_not_probed;
}

void file_cache_manager::clear_cache_res(const char* name) {
    reset_value(name, &_file_cache_info::res);
}
void file_cache_manager::clear_cache_write(const char* name) {
    reset_value(name, &_file_cache_info::write);
}
void file_cache_manager::clear_cache_page(const char* name) {
    reset_value(name, &_file_cache_info::page);
}

// Unlike the clears by name, this has no is_on test, so entries kept before the memo was switched
// off go too.
void file_cache_manager::clear_all() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    entries_.clear();
}

int file_cache_manager::_fsize(const char* path) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) return -1;
    return st.st_size > INT_MAX ? INT_MAX : int(st.st_size);
}

}  // namespace clib
