/*
 * Loads lists of animation files and runs a script once a whole list is settled. cache_ani_lst
 * queues a request and starts its loads, and ani_res_data_loaded moves each delivered name from
 * pending to loaded. Whichever of the two empties pending ends the request through
 * call_script_loaded, which also frees it.
 */
#include "sui/ani_cache_manager.h"

#include <algorithm>

#include "sui/sui_script_ani.h"

namespace sui {

ani_cache_manager::ani_cache_manager() {
    loaded_callback_ = [this](animated_resource_data* d) { ani_res_data_loaded(d); };
}

ani_cache_manager& ani_cache_manager::get_instance() {
    static ani_cache_manager* instance = new ani_cache_manager();
    return *instance;
}

void ani_cache_manager::cache_ani_lst(int id, const char* script, const clib::list<clib::string>& files) {
    if (files.empty()) return;
    auto* request = new _ani_cache_task();
    request->id = id;
    request->script = script ? script : "";
    request->pending = files;
    // Queued before the first load, so that a delivery made while the loop below still runs finds
    // its request.
    requests_.push_back(request);
    for (const clib::string& file : files) {
        animated_resource_data* d = animated_resource_manager::get_instance().load(
            file.c_str(), &ready_sign_, loaded_callback_, true, -1);
        if (d) continue;
        // The request may have completed (and gone) during an earlier delivery: find it again.
        if (std::find(requests_.begin(), requests_.end(), request) == requests_.end()) break;
        auto it = std::find(request->pending.begin(), request->pending.end(), file);
        if (it != request->pending.end()) request->pending.erase(it);
        if (request->pending.empty()) {
            call_script_loaded(request);
            break;
        }
    }
}

void ani_cache_manager::ani_res_data_loaded(animated_resource_data* data) {
    for (_ani_cache_task* request : requests_) {
        auto it = std::find(request->pending.begin(), request->pending.end(), data->get_name());
        if (it == request->pending.end()) continue;
        request->pending.erase(it);
        data->retain();
        request->loaded.push_back(data);
        if (request->pending.empty()) call_script_loaded(request);
        // One delivery settles one pending name of one request; a file wanted by two requests
        // needs two. Returning also ends the walk, whose iterator is invalid once
        // call_script_loaded has removed the request.
        return;
    }
}

void ani_cache_manager::call_script_loaded(_ani_cache_task* request) {
    requests_.remove(request);
    if (!request->script.empty()) script_ani_file_cached(request->script.c_str(), request->id);
    for (animated_resource_data* d : request->loaded) d->release();
    delete request;
}

}  // namespace sui
