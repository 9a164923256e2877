// The file-backed operations of the module registry: loading a description by logical name, at once
// or through the task worker, and writing description files.
#include <memory>

#include "core/file_util.h"
#include "core/limits.h"
#include "core/mem_stream.h"
#include "core/singleton.h"
#include "core/task.h"
#include "net/snet/nmodule_manager.h"

namespace clib {
namespace snet {

namespace {

// The whole content of a logical name in a buffer of our own (it is unscrambled in place): the written
// copy or packaged asset, else the entry of the lookup database.
bool fetch(const char* name, clib::vector<unsigned char>& out) {
    return file_util::read_whole(name, file_util::lookup_copy_asset_database, [&out](std::uint32_t n) {
        out.resize(n);
        return reinterpret_cast<char*>(out.data());
    });
}

}  // namespace

bool nmodule_manager::load(const char* name, bool binary) {
    clib::vector<unsigned char> bytes;
    return fetch(name, bytes) && load_data(bytes.data(), bytes.size(), binary);
}

bool nmodule_manager::load_asyc(const char* name, bool binary) {
    if (!name || !*name) return false;
    {
        std::lock_guard<std::mutex> lock(loading_mutex_);
        if (loading_) return false;
        loading_ = true;
    }
    // The task owns the fresh registries: the worker fills them, the main thread installs them.
    auto pending = std::allocate_shared<description>(memory_allocator<description>());
    clib::string path = name;
    auto run = [pending, path, binary](task*) {
        clib::vector<unsigned char> bytes;
        return fetch(path.c_str(), bytes) && read_description(bytes.data(), bytes.size(), binary, *pending);
    };
    auto complete = [this, pending](task*) {
        install(*pending);
        end_loading();
        return true;
    };
    auto failed = [this](task*) {
        end_loading();
        return true;
    };
    auto t = ref_ptr<task>::adopt(new task(nullptr, run, complete, failed, nullptr));
    if (!t || !singleton<taskmanager>::get_instance().add_task(t.get(), false)) {
        end_loading();
        return false;
    }
    return true;
}

bool nmodule_manager::is_loading() const {
    std::lock_guard<std::mutex> lock(loading_mutex_);
    return loading_;
}

void nmodule_manager::end_loading() {
    std::lock_guard<std::mutex> lock(loading_mutex_);
    loading_ = false;
}

bool nmodule_manager::save(const char* path, bool binary) const {
    somem_stream out;
    if (!path || !write_description(out, binary, false, nullptr) || out.get_data_size() > max_input_alloc) {
        return false;
    }
    const auto size = std::uint32_t(out.get_data_size());
    return file_util::write_data(path, out.get_data(), size, true, false, 4) == size;
}

}  // namespace snet
}  // namespace clib
