// sui::ani_cache_manager: preloads lists of ".sad" animations for the scripts. One request per list asks
// the animation cache for every file in the background, holds one reference on each entry that arrives,
// and when nothing is pending calls the request's script with its number and lets the entries go back
// to the cache (which keeps them for their keep time). A file the cache cannot have counts as done.
//
// A finished request leaves the list before its script runs and releases its entries after, so a script
// that starts another list, or empties the cache, is safe.
//
// Main (GL) thread only.
#pragma once

#include "core/memory_allocator.h"
#include "sui/animated_resource.h"

namespace sui {

struct _ani_cache_task {
    int id = 0;
    clib::string script;
    clib::list<clib::string> pending;
    clib::list<animated_resource_data*> loaded;
};

class ani_cache_manager {
public:
    ani_cache_manager();
    ani_cache_manager(const ani_cache_manager&) = delete;
    ani_cache_manager& operator=(const ani_cache_manager&) = delete;

    static ani_cache_manager& get_instance();

    void cache_ani_lst(int id, const char* script, const clib::list<clib::string>& files);
    void ani_res_data_loaded(animated_resource_data* data);
    std::size_t request_count() const { return requests_.size(); }

private:
    void call_script_loaded(_ani_cache_task* request);

    ani_loaded_callback loaded_callback_;
    int ready_sign_ = 100000;
    clib::list<_ani_cache_task*> requests_;
};

}  // namespace sui
