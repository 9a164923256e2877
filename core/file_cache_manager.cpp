#include "core/file_cache_manager.h"

#include <sys/stat.h>

#include <climits>
#include <string_view>

#include "core/file_db.h"
#include "core/file_util.h"
#include "platform/android/asset_source.h"

namespace clib {

void file_cache_manager::fsize(const char* name, int& res, int& write, int& page, bool is_path) {
    if (!name || !*name) {
        res = write = page = -1;
        return;
    }
    const bool on = is_on();
    _file_cache_info info;
    std::uint64_t generation = 0;
    if (on) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = entries_.find(std::string_view(name));
        if (it != entries_.end()) info = it->second;
        generation = generation_;
    }
    bool probed = false;
    if (is_path) {
        if (info.write == file_cache_not_probed) {
            info.write = _fsize(name);
            probed = true;
        }
    } else {
        if (info.write == file_cache_not_probed) {
            clib::string path;
            file_util::get_write_path(name, path);
            info.write = _fsize(path.c_str());
            probed = true;
        }
        if (info.write == -1 && info.res == file_cache_not_probed) {
            info.res = platform::android_fsize(name);
            probed = true;
        }
        if (info.res == -1 && info.page == file_cache_not_probed) {
            info.page = -1;
            if (file_chunk_wrap* entry = file_db_manager::get_instance().find_file(name)) {
                info.page = int(entry->get_file_size());
                entry->del_ref();
            }
            probed = true;
        }
    }
    if (probed && on) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A clear since the entry was read means the file may have changed under the probe.
        if (generation == generation_) {
            auto it = entries_.find(std::string_view(name));
            if (it == entries_.end())
                entries_.emplace(clib::string(name), info);
            else
                it->second = info;
        }
    }
    res = info.res;
    write = info.write;
    page = info.page;
}

int file_cache_manager::fsize(const char* name, bool is_path) {
    int res, write, page;
    fsize(name, res, write, page, is_path);
    if (write >= 0) return write;
    if (res >= 0) return res;
    if (page >= 0) return page;
    return -1;
}

void file_cache_manager::fexist(const char* name, bool& res, bool& write, bool& page) {
    int r, w, p;
    fsize(name, r, w, p, false);
    res = r != -1;
    write = w != -1;
    page = p != -1;
}

void file_cache_manager::clear_cache(const char* name) {
    if (!name || !is_on()) return;
    std::lock_guard<std::mutex> lock(mutex_);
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
