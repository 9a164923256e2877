/*
 * Lets scripts own timers by numeric id. create builds a timer, hands it to the scheduler,
 * registers it and starts it; each firing then calls the stored script function with the id.
 * Scheduler and registry hold separate references, so a timer leaving one survives through the
 * other. The id is the registry key and also what scripts pass back to start, stop or pause it.
 */
#include "app/script_timer.h"

#include "core/script_engine_callback.h"
#include "core/singleton.h"

namespace {

script_timer_manager& registry() {
    return clib::singleton<script_timer_manager>::get_instance();
}

long long id_of(const script_timer* t) {
    return (long long)(unsigned long long)t->get_pid();
}

}  // namespace

script_timer* script_timer::create() {
    return new script_timer();
}

void script_timer::del(script_timer*& t) {
    if (!t) return;
    t->del_ref();
    t = nullptr;
}

// A null or empty name keeps the one stored before, so a name can be replaced but not cleared.
void script_timer::set_script_fun(const char* run, const char* complete) {
    if (run && *run) run_name_ = run;
    if (complete && *complete) complete_name_ = complete;
}

int script_timer::call(const clib::string& name) {
    if (name.empty()) return 1;
    // Lua gets the id as a double, which is exact up to 2^53. The lambda captures this copy and
    // not the timer.
    double id = double(get_pid());
    bool called = clib::call_script_callback(
        name.c_str(),
        [id](lua_State* L) {
            lua_pushnumber(L, id);
            return 1;
        },
        clib::script_result_success, clib::script_endings_timer);
    return called ? 1 : 0;
}

int script_timer::_run() {
    return call(run_name_);
}

int script_timer::_complete() {
    // The scheduler's reference keeps this timer alive once the registry lets go of it.
    clib::ref_ptr<script_timer> self(this);
    registry().remove(this);
    // The name passed here is a member of this timer, so the object must outlive the call even
    // though the registry has dropped it.
    return call(complete_name_);
}

script_timer_manager::script_timer_manager()
    : scheduler_(&clib::singleton<clib::timer_manager_ex>::get_instance()) {}

long long script_timer_manager::create(const char* run, unsigned interval_ms, int times,
                                       const char* complete) {
    if (!run || !*run) return 0;
    script_timer* t = script_timer::create();
    if (!t) return 0;
    t->set_script_fun(run, complete);
    t->set_interval(interval_ms);
    t->set_run_times(times);
    long long id = 0;
    // If the scheduler refuses, id stays 0 and nothing is registered or started.
    if (scheduler_->insert(t)) {
        add(t);
        id = id_of(t);
        t->start();
    }
    // Gives up the creator's reference on both paths; an accepted timer lives on through the
    // references of the scheduler and the registry.
    script_timer::del(t);
    return id;
}

int script_timer_manager::add(script_timer* t) {
    if (!t) return 0;
    // For an id already present, emplace keeps the old entry and the temporary reference is
    // released again.
    return timers_.emplace(id_of(t), clib::ref_ptr<script_timer>(t)).second ? 1 : 0;
}

int script_timer_manager::remove(script_timer* t) {
    if (!t) return 0;
    auto found = timers_.find(id_of(t));
    // The pointer is compared as well as the id, so a different timer registered under the same id
    // keeps its entry.
    if (found != timers_.end() && found->second.get() == t) timers_.erase(found);
    return 1;
}

script_timer* script_timer_manager::find(long long id) const {
    auto found = timers_.find(id);
    return found == timers_.end() ? nullptr : found->second.get();
}

int script_timer_manager::start(long long id) {
    script_timer* t = find(id);
    return t ? (t->start() ? 1 : 0) : 0;
}

int script_timer_manager::stop(long long id) {
    script_timer* t = find(id);
    return t ? (t->stop() ? 1 : 0) : 1;
}

int script_timer_manager::pause(long long id) {
    script_timer* t = find(id);
    if (!t) return 0;
    t->pause();
    return 1;
}

void script_timer_manager::dispose() {
    // Taken out first: releasing a timer may run code that looks at the registry.
    clib::map<long long, clib::ref_ptr<script_timer>> old;
    old.swap(timers_);
}
