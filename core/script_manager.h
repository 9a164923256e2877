// clib::script_manager: four lists of script function names by kind (update, exit, create, event) and
// the calls of the per-frame and create lists in the engine it is told to use. Additions and removals are
// queued and applied at the start of the next update, create or exit, so a script function may change
// the lists while they are being called.
//
// Threading: the GL thread only. A singleton that is never destroyed.
#pragma once

#include "core/memory_allocator.h"
#include "core/script_engine.h"

namespace clib {

class script_manager {
public:
    script_manager();
    virtual ~script_manager() = default;

    // 0 for null; else stores the engine name; 1.
    int set_engine_name(const char* name);
    // Queue an addition or a removal; 1. A kind outside the four selects the update list.
    int add(int kind, const char* name);
    int remove(int kind, const char* name);
    // Applies the queues, then calls every update function with dt (seconds); 1.
    int update(float dt);
    // Applies the queues, then calls every create function (exit: every exit function); 1.
    int create();
    int exit();

    std::size_t get_function_count(int kind) const;
    std::size_t get_all_count() const;

private:
    struct temp_struct {
        int kind;
        clib::string name;
    };
    using name_list = clib::vector<clib::string>;

    name_list& list_of(int kind);
    const name_list& list_of(int kind) const;
    void apply_queues();
    // Calls each name of the list once, over the names it held when the calls began.
    void call_list(name_list& list, bool with_dt, float dt);

    clib::vector<temp_struct> additions_;
    clib::vector<temp_struct> removals_;
    clib::string engine_name_;
    name_list update_list_;
    name_list exit_list_;
    name_list create_list_;
    name_list event_list_;
    script_engine_manager* engine_manager_;
};

}  // namespace clib
