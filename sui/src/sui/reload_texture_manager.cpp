/*
 * Rebuilds dropped GL textures from their sources, in one call or in slices driven by update. Both
 * ways list the textures of the two families, drop their GL side and hand the lists to the two
 * load functions, which check each entry again just before use, since its texture or provider may
 * be gone by then. A non-zero total_ marks a smooth reload in progress and is the fixed base of
 * the progress value; the pending lists shrink towards empty as slices run.
 */
#include "sui/reload_texture_manager.h"

#include <algorithm>

#include "core/script_engine_callback.h"
#include "core/singleton.h"
#include "core/time_ex.h"
#include "sui/bitmap_util.h"
#include "sui/resource_bytes.h"

namespace sui {

namespace {

// The endings of this event's failure messages.
constexpr clib::script_callback_endings reload_endings{" ", " ", ""};

// Budget mode without a limit (any negative but -1, which means the all-at-once walk).
constexpr int no_limit = -2;

unsigned long long elapsed(unsigned long long start) {
    return clib::time_ex::get_tick() - start;
}

// A negative budget is never reached. A budget of 0 is reached at the first check, which gives one
// texture per call.
bool reached(int budget, unsigned long long start) {
    return budget >= 0 && elapsed(start) >= (unsigned long long)budget;
}

}  // namespace

bool script_process_reload_texture(const char* fn, float p) {
    return clib::call_script_callback(
        fn,
        [p](lua_State* L) {
            lua_pushnumber(L, p);
            return 1;
        },
        clib::script_result_unless_false, reload_endings);
}

reload_texture_manager& reload_texture_manager::get_instance() {
    return clib::singleton<reload_texture_manager>::get_instance();
}

void reload_texture_manager::add_provider(texture_provider* provider) {
    if (!provider || std::find(providers_.begin(), providers_.end(), provider) != providers_.end()) return;
    providers_.push_back(provider);
}

void reload_texture_manager::remove_provider(texture_provider* provider) {
    providers_.erase(std::remove(providers_.begin(), providers_.end(), provider), providers_.end());
    // No later slice may call into a removed provider. total_ stays as it was, so the entries
    // dropped here count as done in the next progress value.
    provided_.remove_if([provider](const pending_provided& p) { return p.provider == provider; });
}

reload_texture_manager::texture_list reload_texture_manager::loader_textures() {
    texture_list out;
    for (engine::texture2d* t : engine::texture2d::get_live_textures()) {
        const engine::reload_record* r = t->get_reload_record();
        if (r && r->ui_loader) out.push_back({t, t->get_pid()});
    }
    return out;
}

reload_texture_manager::provided_list reload_texture_manager::provided_textures() {
    provided_list out;
    clib::vector<texture_provider::texture_key> keys;
    for (texture_provider* p : providers_) {
        // The buffer is shared by the loop, so without this the keys of one provider would also be
        // paired with the next.
        keys.clear();
        p->list_textures(keys);
        for (texture_provider::texture_key k : keys) out.push_back({p, k});
    }
    return out;
}

void reload_texture_manager::remake(engine::texture2d* texture) {
    const engine::reload_record* r = texture->get_reload_record();
    if (!r || !r->ui_loader) return;
    bitmap_info info;
    bool decoded = false;
    // Plain compressed data borrows these bytes until its GL texture is made.
    resource_bytes bytes;
    if (r->plain_file) {
        decoded = bitmap_util::load_by_file(r->path.c_str(), info);
    } else {
        // Records that are not plain files name a byte range inside a resource, so only that range
        // is opened and decoded as the recorded bitmap type.
        decoded = bytes.open(r->path.c_str(), r->offset, r->length) &&
                  bitmap_util::load_by_filestream(bytes.data(), bytes.size(),
                                                  bitmap_util::bitmap_type(r->bitmap_type), info);
    }
    if (decoded && bitmap_util::create_texture(info, texture, false)) bitmap_util::dispose_tex(info);
    // Runs after a failed decode too, and while bytes is still open, because the bitmap may point
    // into it.
    bitmap_util::dispose_data(info);
}

bool reload_texture_manager::contains_by_cache(const pending_texture& t) const {
    // The address is only compared until is_live confirms it; reading the id first could touch a
    // freed texture. The id then tells the listed texture from a later one at the same address.
    return engine::texture2d::is_live(t.texture) && t.texture->get_pid() == t.pid;
}

bool reload_texture_manager::contains_by_cache(const pending_provided& t) const {
    // The provider pointer is likewise dereferenced only once it is found among the registered
    // ones.
    return std::find(providers_.begin(), providers_.end(), t.provider) != providers_.end() &&
           t.provider->still_held(t.key);
}

void reload_texture_manager::clear_all_textures() {
    for (const pending_texture& t : loader_textures()) t.texture->drop_gl_texture();
    for (const pending_provided& p : provided_textures()) p.provider->drop_gl_data(p.key);
}

void reload_texture_manager::reload_all_textures() {
    texture_list live = loader_textures();
    for (const pending_texture& t : live) t.texture->drop_gl_texture();
    load_bitmap_texture(live, -1);
    provided_list provided = provided_textures();
    for (const pending_provided& p : provided) p.provider->drop_gl_data(p.key);
    load_font_texture(provided, -1);
}

void reload_texture_manager::smooth_reload_all_textures(int budget_ms, const char* progress,
                                                        const char* complete) {
    budget_ = budget_ms;
    progress_ = progress ? progress : "";
    complete_ = complete ? complete : "";
    if (budget_ms == -1) {
        reload_all_textures();
        // Entries left from an earlier smooth reload were covered by the full reload, so they must
        // not be made again by a later slice.
        textures_.clear();
        provided_.clear();
        call_script_process(1.0f);
        // Cleared before the completion call, so that a smooth reload started by that script keeps
        // the total it sets.
        total_ = 0;
        call_script_complete();
        return;
    }
    textures_ = loader_textures();
    provided_ = provided_textures();
    for (const pending_texture& t : textures_) t.texture->drop_gl_texture();
    for (const pending_provided& p : provided_) p.provider->drop_gl_data(p.key);
    total_ = int(textures_.size() + provided_.size());
}

void reload_texture_manager::update(unsigned) {
    if (total_ == 0) return;
    load_all_texture_by_time(budget_);
}

void reload_texture_manager::load_all_texture_by_time(int budget_ms) {
    // Every negative budget becomes -2 here. Passing -1 on would choose the walk that leaves the
    // lists full, so the remaining count would not reach zero and the reload would not end.
    const int budget = budget_ms < 0 ? no_limit : budget_ms;
    int spent = load_bitmap_texture(textures_, budget);
    if (budget < 0) {
        load_font_texture(provided_, no_limit);
    } else if (textures_.empty()) {
        // Providers get what the engine textures left over: with a budget of 10 ms and 4 spent, 6
        // remain. When 12 were spent the budget is clamped to 0, which still makes one texture,
        // whereas a negative value would mean no limit.
        load_font_texture(provided_, std::max(0, budget - spent));
    }
    int remaining = int(textures_.size() + provided_.size());
    // With 10 textures at the start and 4 still pending this reports 0.6. The test avoids a
    // division by zero when the function is called with no reload running.
    if (total_ > 0) call_script_process(float(total_ - remaining) / float(total_));
    if (remaining == 0) {
        total_ = 0;
        call_script_complete();
    }
}

int reload_texture_manager::load_bitmap_texture(texture_list& list, int budget_ms) {
    if (budget_ms == -1) {
        for (const pending_texture& t : list)
            if (contains_by_cache(t)) remake(t.texture);
        return -1;
    }
    const unsigned long long start = clib::time_ex::get_tick();
    while (!list.empty()) {
        // The entry leaves the list before it is checked or made, so one that is dead or cannot be
        // decoded is not tried again. The clock is read only after a remake: skipped entries do
        // not end a slice, and a single slow texture can overrun the budget.
        pending_texture t = list.front();
        list.pop_front();
        if (!contains_by_cache(t)) continue;
        remake(t.texture);
        if (reached(budget_ms, start)) break;
    }
    return int(elapsed(start));
}

int reload_texture_manager::load_font_texture(provided_list& list, int budget_ms) {
    if (budget_ms == -1) {
        for (const pending_provided& p : list)
            if (contains_by_cache(p)) p.provider->render(p.key);
        return -1;
    }
    const unsigned long long start = clib::time_ex::get_tick();
    while (!list.empty()) {
        pending_provided p = list.front();
        list.pop_front();
        // A texture that got its GL side back after the drop needs no second render, and skipping
        // it uses up no turn of the slice.
        if (!contains_by_cache(p) || p.provider->has_gl_texture(p.key)) continue;
        p.provider->render(p.key);
        if (reached(budget_ms, start)) break;
    }
    return int(elapsed(start));
}

void reload_texture_manager::call_script_process(float x) {
    if (!progress_.empty()) script_process_reload_texture(progress_.c_str(), x);
}

void reload_texture_manager::call_script_complete() {
    if (!complete_.empty()) script_process_reload_texture(complete_.c_str(), 1.0f);
}

}  // namespace sui
