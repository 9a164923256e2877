/*
 * Keeps lists of script function names by kind and calls them through the engine found under the
 * stored name. Additions and removals only join queues; update, create and exit first apply both
 * queues and then walk their own list. A change requested during a walk therefore waits for the
 * next time the queues are applied.
 */
#include "core/script_manager.h"

#include <algorithm>

#include "core/singleton.h"

namespace clib {

script_manager::script_manager() : engine_manager_(&singleton<script_engine_manager>::get_instance()) {}

int script_manager::set_engine_name(const char* name) {
    if (!name) return 0;
    engine_name_ = name;
    return 1;
}

int script_manager::add(int kind, const char* name) {
    additions_.push_back({kind, name ? name : ""});
    return 1;
}

int script_manager::remove(int kind, const char* name) {
    removals_.push_back({kind, name ? name : ""});
    return 1;
}

// An unknown kind falls into the update list, so its function is called on every update.
script_manager::name_list& script_manager::list_of(int kind) {
    switch (kind) {
        case FUNCTION_ONCREATE:
            return create_list_;
        case FUNCTION_ONEXIT:
            return exit_list_;
        case FUNCTION_EVENT:
            return event_list_;
        default:
            return update_list_;
    }
}

const script_manager::name_list& script_manager::list_of(int kind) const {
    return const_cast<script_manager*>(this)->list_of(kind);
}

// Additions go in before removals, so a name both added and removed since the last pass loses one
// entry, whichever request came first.
void script_manager::apply_queues() {
    // Taken out first: a queue is never walked while something can add to it.
    clib::vector<temp_struct> additions;
    clib::vector<temp_struct> removals;
    additions.swap(additions_);
    removals.swap(removals_);
    for (temp_struct& entry : additions) list_of(entry.kind).push_back(std::move(entry.name));
    for (const temp_struct& entry : removals) {
        name_list& list = list_of(entry.kind);
        // Only the first match goes: a name added twice needs two removals. A removal without a
        // match is dropped, not kept for later.
        auto found = std::find(list.begin(), list.end(), entry.name);
        if (found != list.end()) list.erase(found);
    }
}

void script_manager::call_list(name_list& list, bool with_dt, float dt) {
    script_engine* engine = engine_manager_->get_engine(engine_name_.c_str());
    std::size_t count = list.size();
    // A called function may apply the queues (create_script), so the list can change under the walk:
    // each name is copied before its call and the walk stops when the list has become shorter.
    for (std::size_t i = 0; i < count && i < list.size(); ++i) {
        clib::string name = list[i];
        if (with_dt)
            engine->call_func(name.c_str(), 0, dt);
        else
            engine->call_func(name.c_str(), 0, false);
        engine->clear_call(true);
    }
}

int script_manager::update(float dt) {
    apply_queues();
    call_list(update_list_, true, dt);
    return 1;
}

int script_manager::create() {
    apply_queues();
    call_list(create_list_, false, 0.0f);
    return 1;
}

int script_manager::exit() {
    apply_queues();
    call_list(exit_list_, false, 0.0f);
    return 1;
}

// Queued changes are not counted until they have been applied.
std::size_t script_manager::get_function_count(int kind) const {
    return list_of(kind).size();
}

std::size_t script_manager::get_all_count() const {
    return update_list_.size() + exit_list_.size() + create_list_.size() + event_list_.size();
}

}  // namespace clib
