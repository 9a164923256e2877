/*
 * Looks up the registry references for a dotted name through a small hash table with bounded
 * probing. A miss in the address hints goes to find, which binds the cache to the calling state
 * and asks lookup for a slot; lookup has make intern the parts and release give back those of a
 * replaced entry. A slot with count 0 is free, and every path here relies on that.
 */
#include "core/script_engine_names.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace clib {
namespace {

// Slots looked at for one name, starting at its hash's own.
constexpr std::size_t probe_count = 4;

}  // namespace

const int* script_name_cache::find(lua_State* L, const char* name, int& count) {
    if (L != state_) {
        // References are numbers in one state's registry, so entries made for another state mean
        // nothing in this one and are dropped, not unreferenced.
        forget();
        state_ = L;
    }
    entry* e = lookup(L, name);
    if (!e) return nullptr;
    recent_[(reinterpret_cast<std::uintptr_t>(name) >> 3) % recent_count] = recent{name, e};
    count = e->count;
    return e->refs;
}

void script_name_cache::forget() {
    for (entry& e : slots_) e.count = 0;
    recent_ = {};
    state_ = nullptr;
}

script_name_cache::entry* script_name_cache::lookup(lua_State* L, const char* name) {
    const std::size_t length = std::strlen(name);
    if (length == 0 || length > max_name) return nullptr;
    const std::size_t hash = std::hash<std::string_view>()(std::string_view(name, length));
    entry* free_slot = nullptr;
    for (std::size_t i = 0; i < probe_count; ++i) {
        entry& e = slots_[(hash + i) % slot_count];
        if (e.count == 0) {
            if (!free_slot) free_slot = &e;
            // A free slot does not end the search, as the name may sit in a later probed slot.
            continue;
        }
        if (e.hash == hash && e.length == length && std::memcmp(e.name, name, length) == 0) return &e;
    }
    // Giving up before make spares interning parts that could not be stored while the cache is
    // held.
    if (!free_slot && holds_ > 0) return nullptr;
    entry fresh;
    if (!make(L, fresh, name, length, hash)) return nullptr;
    // Interning may run a collection, whose finalizers may call callbacks: the free slot may be taken.
    entry& slot = free_slot && free_slot->count == 0 ? *free_slot : slots_[hash % slot_count];
    if (slot.count != 0 && holds_ > 0) {
        release(L, fresh);
        return nullptr;
    }
    release(L, slot);
    slot = fresh;
    return &slot;
}

bool script_name_cache::make(lua_State* L, entry& e, const char* name, std::size_t length, std::size_t hash) {
    // Parsed first, so that a name that is not kept takes no references.
    std::size_t starts[max_parts], lengths[max_parts];
    // For "ui.main.on_touch" the starts are 0, 3 and 8 and the lengths 2, 4 and 8; the pass at i
    // == length closes the last part.
    std::size_t n = 0, start = 0;
    for (std::size_t i = 0; i <= length; ++i) {
        if (i < length && name[i] != '.') continue;
        if (i == start || n == max_parts) return false;
        starts[n] = start;
        lengths[n] = i - start;
        ++n;
        start = i + 1;
    }
    // One slot is enough, since luaL_ref pops each string before the next is pushed.
    if (!lua_checkstack(L, 1)) return false;
    for (std::size_t i = 0; i < n; ++i) {
        lua_pushlstring(L, name + starts[i], lengths[i]);
        e.refs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    e.hash = hash;
    e.length = static_cast<unsigned char>(length);
    e.count = static_cast<unsigned char>(n);
    std::memcpy(e.name, name, length);
    e.name[length] = '\0';
    return true;
}

void script_name_cache::release(lua_State* L, entry& e) {
    for (unsigned i = 0; i < e.count; ++i) luaL_unref(L, LUA_REGISTRYINDEX, e.refs[i]);
    e.count = 0;
}

}  // namespace clib
