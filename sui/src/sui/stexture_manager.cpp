/*
 * Creates UI textures and works through a list of those whose decoding was put off. The load
 * functions build a texture and run its init, which may call back into add_lazy_object instead of
 * decoding. update() takes entries from the front, loads them and notifies their listeners. While
 * it handles a texture, the entry is already off the list but the lazy flag stays set until the
 * load returns.
 */
#include "sui/stexture_manager.h"

#include "core/singleton.h"
#include "core/time_ex.h"
#include "sui/resource_bytes.h"

namespace sui {

stexture_manager& stexture_manager::get_instance() {
    return clib::singleton<stexture_manager>::get_instance();
}

namespace {

// A new texture made by init (lazy allowed); released and null when init fails.
template <class Init>
stexture* make(Init&& init) {
    auto* t = new stexture;
    if (!t) return nullptr;
    if (!init(t)) {
        // This release goes through stexture::last_release, so a failed texture ends in the
        // release queue and is not deleted here.
        t->del_ref();
        return nullptr;
    }
    return t;
}

}  // namespace

stexture* stexture_manager::load_texture_ex(const char* data, unsigned length, stexture_type kind,
                                            const char* path, int offset) {
    if (!data || length == 0) return nullptr;
    return make([&](stexture* t) { return t->init_texture_ex(data, length, kind, path, offset, true); });
}

stexture* stexture_manager::load_texture(const char* path) {
    if (!path || !*path) return nullptr;
    return make([&](stexture* t) { return t->init_texture(path, true); });
}

stexture* stexture_manager::load_texture(const char* data, unsigned length, stexture_type kind) {
    if (!data || length == 0) return nullptr;
    return make([&](stexture* t) { return t->init_texture(data, length, kind); });
}

clib::list<stexture_manager::lazy_entry>::iterator stexture_manager::find(stexture* texture) {
    for (auto it = lazy_list_.begin(); it != lazy_list_.end(); ++it)
        if (it->texture == texture) return it;
    return lazy_list_.end();
}

void stexture_manager::add_lazy_object(stexture* texture, const _texure_position_info& position) {
    if (!texture) return;
    texture->set_lazy(true);
    lazy_list_.push_back(lazy_entry{texture, position, {}});
}

void stexture_manager::remove_lazy_object(stexture* texture) {
    // stexture::last_release calls this for each texture it queues; the flag spares the list walk
    // for those that are not lazy.
    if (!texture || !texture->is_lazy()) return;
    texture->set_lazy(false);
    auto it = find(texture);
    if (it != lazy_list_.end()) lazy_list_.erase(it);
}

void stexture_manager::add_lazy_loaded_listener(stexture* texture, stexture_load_listener* listener) {
    // A listener added once the texture has loaded is dropped, so it gets no call.
    if (!texture || !texture->is_lazy()) return;
    auto it = find(texture);
    if (it != lazy_list_.end()) it->listeners.push_back(listener);
}

void stexture_manager::remove_lazy_loaded_listener(stexture* texture, stexture_load_listener* listener) {
    if (!texture || !texture->is_lazy()) return;
    auto it = find(texture);
    if (it == lazy_list_.end()) return;
    for (auto l = it->listeners.begin(); l != it->listeners.end(); ++l) {
        if (*l == listener) {
            it->listeners.erase(l);
            return;
        }
    }
}

void stexture_manager::load(stexture* texture, const _texure_position_info& position) {
    if (position.whole_file) {
        // Passing false keeps init from putting the texture back on the lazy list, where update()
        // would meet it again.
        texture->init_texture(position.path.c_str(), false);
        return;
    }
    resource_bytes bytes;
    if (!bytes.open(position.path.c_str(), position.offset, position.length)) return;
    texture->init_texture_ex(reinterpret_cast<const char*>(bytes.data()), bytes.size(), position.kind,
                             position.path.c_str(), position.offset, false);
}

void stexture_manager::update() {
    if (lazy_list_.empty()) return;
    const unsigned long long start = clib::time_ex::get_tick();
    while (!lazy_list_.empty()) {
        lazy_entry entry = std::move(lazy_list_.front());
        lazy_list_.pop_front();
        load(entry.texture, entry.position);
        entry.texture->set_lazy(false);
        for (stexture_load_listener* l : entry.listeners) l->stexture_loaded(entry.texture);
        // Tested after each texture, so at least one is handled. With a budget of 2 and loads of
        // 1, 1 and 5 ms, the second brings the total to 2 and the third waits for the next call.
        if (lazy_budget_ >= 0 && clib::time_ex::get_tick() - start >= (unsigned long long)lazy_budget_) break;
    }
}

}  // namespace sui
