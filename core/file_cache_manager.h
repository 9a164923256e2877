// clib::file_cache_manager: the process-wide memo of logical-name sizes. For each name it keeps three
// sizes: the packaged asset (res), the writable copy (write) and the lookup database's entry (page);
// file_cache_not_probed (-87) means not probed yet, -1 absent. Real paths are kept too, with only the
// write value used. It only remembers: clib::file_util probes the sources (file_util::locate) and
// stores what it found here. The memo is off until the application switches it on; while it is off
// get answers nothing probed and store keeps nothing.
//
// Threading: any thread. The map is read and written under one mutex; the probes run outside it. Each
// clearing operation starts a new generation, and a store whose get came before a clear keeps nothing,
// so a size probed while a file was being written never outlives the clear that follows it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "core/memory_allocator.h"
#include "core/singleton.h"

namespace clib {

inline constexpr int file_cache_not_probed = -87;

struct _file_cache_info {
    int res = file_cache_not_probed;
    int write = file_cache_not_probed;
    int page = file_cache_not_probed;
};

class file_cache_manager {
public:
    static file_cache_manager& get_instance() { return singleton<file_cache_manager>::get_instance(); }

    void set_on(bool on) { on_.store(on, std::memory_order_release); }
    bool is_on() const { return on_.load(std::memory_order_acquire); }

    // Copies the name's entry into info (every value not probed when there is none or the memo is off)
    // and returns the generation to hand to store.
    std::uint64_t get(const char* name, _file_cache_info& info);
    // Keeps info as the name's entry (inserted or replaced) when the memo is on and nothing was cleared
    // since the get that returned generation.
    void store(const char* name, const _file_cache_info& info, std::uint64_t generation);

    // These do nothing while the cache is off.
    void clear_cache(const char* name);
    void clear_cache_res(const char* name);
    void clear_cache_write(const char* name);
    void clear_cache_page(const char* name);
    // Forgets every name (the lookup database changed).
    void clear_all();

    // The size on disk of a real path, -1 when it cannot be read; sizes above INT_MAX read as INT_MAX.
    static int _fsize(const char* path);

private:
    using entry_map = std::map<clib::string, _file_cache_info, std::less<>,
                               memory_allocator<std::pair<const clib::string, _file_cache_info>>>;
    void reset_value(const char* name, int _file_cache_info::*value);

    std::atomic<bool> on_{false};
    std::mutex mutex_;
    std::uint64_t generation_ = 0;
    entry_map entries_;
};

}  // namespace clib
