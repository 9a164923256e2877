// clib::script_name_cache: the parts of dotted script callback names ("ui.main.on_touch"), interned once
// per state. Each part's string is held by a registry reference of the state, so that a call pushes its
// keys with one array read each instead of hashing and comparing the text again. Only the keys are kept:
// the walk through the tables is done on every call, because scripts may replace any table on the way.
//
// The cache is bounded: a fixed number of slots, names of at most max_name bytes and max_parts parts;
// a name beyond that (or one with an empty part, which never resolves) is not kept and its caller looks it
// up from the text. A slot taken for another name releases the references it held. The owner (the
// script engine) calls forget() before closing its state, so no reference outlives the state it was
// made in.
//
// Threading: the thread that owns the state (the GL thread).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <lua.hpp>

namespace clib {

class script_name_cache {
public:
    static constexpr std::size_t max_name = 63;
    static constexpr std::size_t max_parts = 8;
    static constexpr std::size_t slot_count = 128;

    // The registry references of the parts of name, in order, with their number in count; null when the
    // name is not kept. Made on first use: interning the parts may raise a memory error, like any push.
    // Leaves the stack as it found it.
    const int* parts(lua_State* L, const char* name, int& count) {
        const recent& r = recent_[(reinterpret_cast<std::uintptr_t>(name) >> 3) % recent_count];
        if (L == state_ && r.name == name && r.slot->count != 0 && std::strcmp(r.slot->name, name) == 0) {
            count = r.slot->count;
            return r.slot->refs;
        }
        return find(L, name, count);
    }

    // Drops every entry without touching a state (the state is closing or gone).
    void forget();

    // While the cache is held (nested holds count), no entry is replaced, so the references handed out
    // stay valid: a walk that runs a metamethod, which may call further callbacks, holds it. A name that
    // would need a slot taken meanwhile is not kept.
    void hold() { ++holds_; }
    void unhold() { --holds_; }

private:
    struct entry {
        std::size_t hash;
        unsigned char length;
        unsigned char count;  // 0: the slot is free
        char name[max_name + 1];
        int refs[max_parts];
    };

    // Fills e for name in L; false when the name is not kept.
    static bool make(lua_State* L, entry& e, const char* name, std::size_t length, std::size_t hash);
    static void release(lua_State* L, entry& e);

    // The slot last found for a name at a given address: callers mostly pass the same text at the same
    // address, which is then recognised by one comparison, without measuring and hashing it. A hint only:
    // the slot's name is compared every time.
    struct recent {
        const char* name;
        entry* slot;
    };
    static constexpr std::size_t recent_count = 32;

    // parts() past the address hint: finds or makes the slot and records the hint.
    const int* find(lua_State* L, const char* name, int& count);
    // The slot holding name, made when absent; null when the name is not kept.
    entry* lookup(lua_State* L, const char* name);

    lua_State* state_ = nullptr;
    int holds_ = 0;
    std::array<entry, slot_count> slots_{};
    std::array<recent, recent_count> recent_{};
};

}  // namespace clib
