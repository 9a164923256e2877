/*
 * Exposes the sui::sanimation widget to scripts: creation, file timing queries, the class's
 * methods and a few natives. Most methods are bound directly or through typed overload pointers.
 * Calls that take a table, return one or give several results are natives: native_widget checks
 * the arguments, each_entry reads the table into a native container, and the widget gets or
 * answers the result. guarded surrounds the steps that fill containers, so a C++ exception reaches
 * the script as a Lua error. Part types, states and frames are narrowed to 16 or 8 bits on the way
 * in.
 */
#include "bindings/sanimation.h"

#include <cstdint>

#include "core/memory_allocator.h"

namespace {

using sui::sanimation;
using swrap::adopted;
using swrap::bound_function;
using u16 = unsigned short;
using u8 = unsigned char;

// The new widget's first reference goes to the script's object.
adopted<sanimation> create_sanimation() {
    return {new sanimation()};
}

// The file timing functions give 0 for a nil file.
unsigned file_play_total_time(const char* file, u16 state) {
    return file ? sanimation::get_play_total_time(file, state) : 0;
}
unsigned file_interval_time(const char* file, u16 state, u8 frame) {
    return file ? sanimation::get_interval_time(file, state, frame) : 0;
}

// The variants of the overloaded operations, picked by their parameters.
constexpr void (sanimation::*remove_type_part)(u16) = &sanimation::remove_part;
// In both pairs the longer form starts with a part type, so set_state(state, flag) and
// set_part_state(type, state, flag) differ by one argument.
constexpr void (sanimation::*set_state)(u16, bool) = &sanimation::set_curr_state;
constexpr void (sanimation::*set_part_state)(u16, u16, bool) = &sanimation::set_curr_state;
constexpr u16 (sanimation::*get_state)() const = &sanimation::get_curr_state;
constexpr u16 (sanimation::*get_part_state)(u16) = &sanimation::get_curr_state;
constexpr u8 (sanimation::*get_frame)() const = &sanimation::get_curr_frame;
constexpr u8 (sanimation::*get_part_frame)(u16) = &sanimation::get_curr_frame;
constexpr void (sanimation::*set_type_loopcount)(u16, int, bool) = &sanimation::set_loopcount;
constexpr bool (sanimation::*part_is_end_frame)(u16, unsigned) = &sanimation::get_is_end_frame;
constexpr bool (sanimation::*is_end_frame)(unsigned) = &sanimation::get_is_end_frame;
// The timing queries exist in three forms: by file, by part and for the whole widget. The file
// form is called without an object and is bound as a module function above; the pointer types here
// select the two member forms.
constexpr unsigned (sanimation::*part_play_total_time)(u16, u16) = &sanimation::get_play_total_time;
constexpr unsigned (sanimation::*play_total_time)(u16) = &sanimation::get_play_total_time;
constexpr unsigned (sanimation::*part_interval_time)(u16, u16, u8) = &sanimation::get_interval_time;
constexpr unsigned (sanimation::*interval_time)(u16, u8) = &sanimation::get_interval_time;

// Frames pass through int and keep their low 8 bits.
char frame_bits(int frame) {
    // The step through unsigned char keeps the bit pattern whether or not char is signed: 300
    // (0x12c) becomes 0x2c, which is 44, and -1 becomes 0xff.
    return static_cast<char>(static_cast<unsigned char>(frame & 0xff));
}
void set_frame(sanimation* a, int frame) {
    a->set_curr_frame(frame_bits(frame));
}
void set_part_frame(sanimation* a, u16 type, int frame) {
    a->set_curr_frame(static_cast<std::uint16_t>(type), frame_bits(frame));
}
// Without a state: the operation's default one.
u8 get_frame_count(sanimation* a, u16 type) {
    // Calling by name lets the compiler fill in the default state, which a pointer to member could
    // not do.
    return a->get_frame_count(type);
}

// --- the natives ----------------------------------------------------------------------------------

// The widget in argument 1 of a native taking `count` arguments: null for nil (the native then answers
// as its rule says); any other value that is not an sanimation raises the argument message.
sanimation* native_widget(lua_State* L, const char* name, int count) {
    // The count is checked before nil, so a call with the wrong number of arguments raises even
    // when the first one is nil.
    int got = lua_gettop(L);
    if (got != count) swrap::raise_count(L, name, count, count, got);
    if (lua_isnil(L, 1)) return nullptr;
    // to_object runs only for a value that to_bound accepts, so plain numbers, strings and tables
    // go straight to the argument message.
    bool ok = swrap::to_bound(L, 1) != nullptr;
    auto* a =
        ok ? static_cast<sanimation*>(swrap::to_object(L, 1, swrap::type_of<sanimation>(), ok)) : nullptr;
    if (!ok) swrap::raise_kind(L, name, 1, "sui::sanimation *", 1);
    return a;
}

// A script number cut to its low 16 bits.
std::uint16_t low16(lua_State* L, int index) {
    // A value that is no number reads as 0, and 65537 becomes 1. Callers therefore do not reject
    // odd table entries; they store the cut value.
    return static_cast<std::uint16_t>(swrap::to_uint32(lua_tonumber(L, index)) & 0xffffu);
}

// Walks a table (a non-table is empty). Only lua_next and number reads run while the caller's native
// containers are alive: neither raises for a table left unchanged.
template <class F>
void each_entry(lua_State* L, int table, F&& f) {
    if (!lua_istable(L, table)) return;
    // A nil key asks lua_next for the first entry. From then on the key is at -2 and the value at
    // -1 whenever f runs, and f must leave the stack as it found it.
    lua_pushnil(L);
    // The key must stay unchanged for the next step. Reading it with lua_tonumber is fine, whereas
    // lua_tostring would turn a number key into a string in place and break the walk.
    while (lua_next(L, table) != 0) {
        f();
        // Drops the value only; lua_next needs the key to find the following entry.
        lua_pop(L, 1);
    }
}

// Builds the spare map from the table (the first entry for a key wins) and hands it to the widget.
void replace_spare_map(lua_State* L, sanimation* a) {
    // Keys are compared after the cut to 16 bits, so 1 and 65537 collide and the one met first in
    // traversal order stays. An argument that is not a table leaves the map empty, and the widget
    // is handed that empty map.
    sui::ani_spare_map map;
    each_entry(L, 2, [&] { map.emplace(low16(L, -2), low16(L, -1)); });
    a->set_spare_map(map);
}

// The part types the table's values name, in traversal order.
template <class R, R (sanimation::*Query)(const clib::vector<std::uint16_t>&)>
R query_types(lua_State* L, sanimation* a) {
    // The keys are ignored and duplicates are kept: {5, 5} asks about type 5 twice. The member to
    // call is a template argument, so the rectangle and the height query share this body.
    clib::vector<std::uint16_t> types;
    each_entry(L, 2, [&] { types.push_back(low16(L, -1)); });
    return (a->*Query)(types);
}

// Runs f, turning a native exception into a Lua error once nothing with a destructor is alive.
template <class F>
void guarded(lua_State* L, const char* name, F&& f) {
    bool failed = false;
    try {
        f();
    } catch (...) {
        // Only noted here, because a Lua error may leave by a long jump, which must not skip the
        // end of the handler or the destructors of f's locals.
        failed = true;
    }
    if (failed) {
        // A plain array needs no destructor, so raising past it loses nothing; snprintf cuts a
        // longer text to fit.
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "Error in %s: native exception", name);
        swrap::raise_message(L, buffer);
    }
}

int set_spare_state_map(lua_State* L) {
    sanimation* a = native_widget(L, "set_spare_state_map", 2);
    // The walk keeps a key and a value on the stack at once. The room is reserved before any
    // container exists, and when it cannot be had the call ends without a result and without
    // touching the widget.
    if (!a || !lua_checkstack(L, 3)) return 0;
    guarded(L, "set_spare_state_map", [&] { replace_spare_map(L, a); });
    return 0;
}

int get_spare_state_map(lua_State* L) {
    sanimation* a = native_widget(L, "get_spare_state_map", 1);
    if (!a) return 1;  // the nil argument
    const sui::ani_spare_map& map = a->get_spare_map();
    // The size is only a hint that spares the table from growing during the loop.
    lua_createtable(L, 0, static_cast<int>(map.size()));
    for (auto it = map.begin(); it != map.end(); ++it) {
        lua_pushnumber(L, it->first);
        lua_pushnumber(L, it->second);
        // With key and value on top the table sits at -3; rawset pops both, so the table is on top
        // again for the next round and for the return.
        lua_rawset(L, -3);
    }
    return 1;
}

// Gives x, y, width and height as four separate results in that order, not as a table. When the
// stack cannot grow it gives none, so a script sees nil in all four places.
int push_rect(lua_State* L, const sui::_srect& r) {
    if (!lua_checkstack(L, 4)) return 0;
    lua_pushnumber(L, r.x);
    lua_pushnumber(L, r.y);
    lua_pushnumber(L, r.width);
    lua_pushnumber(L, r.height);
    return 4;
}

int get_bounds_by_anchor(lua_State* L) {
    sanimation* a = native_widget(L, "get_bounds_by_anchor", 1);
    // A nil widget gives no results here, while get_spare_state_map answers nil explicitly.
    if (!a) return 0;
    return push_rect(L, a->get_bounds_by_anchor());
}

int get_bounds_by_anchor2(lua_State* L) {
    sanimation* a = native_widget(L, "get_bounds_by_anchor2", 2);
    if (!a || !lua_checkstack(L, 3)) return 0;
    // Declared outside the guarded call so that the answer outlives the vector of types, which is
    // gone before anything is pushed.
    sui::_srect r;
    guarded(L, "get_bounds_by_anchor2",
            [&] { r = query_types<sui::_srect, &sanimation::get_bounds_by_anchor2>(L, a); });
    // The answer is already held by value, so the widget and the table can leave the stack and
    // make room for the results.
    lua_settop(L, 0);
    return push_rect(L, r);
}

int get_view_height_by_anchor2(lua_State* L) {
    sanimation* a = native_widget(L, "get_view_height_by_anchor2", 2);
    if (!a || !lua_checkstack(L, 3)) return 0;
    int height = 0;
    guarded(L, "get_view_height_by_anchor2",
            [&] { height = query_types<int, &sanimation::get_view_height_by_anchor2>(L, a); });
    // As above, the arguments are finished with once the height is known.
    lua_settop(L, 0);
    lua_pushnumber(L, height);
    return 1;
}

// The module declaration keeps this record's address, hence static storage. Where a name has
// several variants, they differ in argument count: set_curr_frame takes a frame, or a part type
// and a frame. get_frame_count pairs the full member with the short function above. The last entry
// links the class to sbase.
swrap::class_record sanimation_class{
    "sanimation",
    &swrap::type_of<sanimation>(),
    nullptr,
    nullptr,
    {
        SWRAP_METHOD(sui::sanimation, play),
        SWRAP_METHOD(sui::sanimation, stop),
        SWRAP_METHOD(sui::sanimation, is_stop),
        SWRAP_METHOD(sui::sanimation, load_async_ex),
        SWRAP_METHOD(sui::sanimation, load_async_start),
        SWRAP_METHOD(sui::sanimation, load_file_ex),
        SWRAP_METHOD_AS(sui::sanimation, remove_part, remove_type_part),
        SWRAP_METHOD(sui::sanimation, clear_all),
        SWRAP_METHOD(sui::sanimation, update_view),
        SWRAP_OVERLOAD(sui::sanimation, set_curr_state,
                       SWRAP_VARIANT(sui::sanimation, set_curr_state, set_state),
                       SWRAP_VARIANT(sui::sanimation, set_curr_state, set_part_state)),
        SWRAP_OVERLOAD(sui::sanimation, get_curr_state,
                       SWRAP_VARIANT(sui::sanimation, get_curr_state, get_state),
                       SWRAP_VARIANT(sui::sanimation, get_curr_state, get_part_state)),
        SWRAP_OVERLOAD(sui::sanimation, set_curr_frame,
                       SWRAP_VARIANT(sui::sanimation, set_curr_frame, &set_frame),
                       SWRAP_VARIANT(sui::sanimation, set_curr_frame, &set_part_frame)),
        SWRAP_OVERLOAD(sui::sanimation, get_curr_frame,
                       SWRAP_VARIANT(sui::sanimation, get_curr_frame, get_frame),
                       SWRAP_VARIANT(sui::sanimation, get_curr_frame, get_part_frame)),
        SWRAP_OVERLOAD(sui::sanimation, get_frame_count,
                       SWRAP_VARIANT(sui::sanimation, get_frame_count, &sanimation::get_frame_count),
                       SWRAP_VARIANT(sui::sanimation, get_frame_count, &get_frame_count)),
        SWRAP_METHOD(sui::sanimation, get_state_count),
        SWRAP_METHOD(sui::sanimation, set_curr_offsety),
        SWRAP_METHOD(sui::sanimation, reset_all_offsety),
        SWRAP_METHOD(sui::sanimation, get_ani_offset_y),
        SWRAP_METHOD(sui::sanimation, set_ani_offset_y),
        SWRAP_METHOD(sui::sanimation, set_curr_loopcount),
        SWRAP_METHOD_AS(sui::sanimation, set_loopcount, set_type_loopcount),
        SWRAP_METHOD(sui::sanimation, reset_all_loop),
        SWRAP_METHOD(sui::sanimation, set_curr_interval),
        SWRAP_METHOD(sui::sanimation, get_curr_interval),
        SWRAP_METHOD(sui::sanimation, clear_curr_interval),
        SWRAP_METHOD(sui::sanimation, set_excluded_state),
        SWRAP_METHOD(sui::sanimation, set_excluded_frame),
        SWRAP_METHOD(sui::sanimation, set_excluded_offsety),
        SWRAP_METHOD(sui::sanimation, set_excluded_loop),
        SWRAP_METHOD(sui::sanimation, set_stop_by),
        SWRAP_METHOD(sui::sanimation, get_stop_by),
        SWRAP_OVERLOAD(sui::sanimation, get_is_end_frame,
                       SWRAP_VARIANT(sui::sanimation, get_is_end_frame, part_is_end_frame),
                       SWRAP_VARIANT(sui::sanimation, get_is_end_frame, is_end_frame)),
        SWRAP_OVERLOAD(sui::sanimation, get_play_total_time,
                       SWRAP_VARIANT(sui::sanimation, get_play_total_time, part_play_total_time),
                       SWRAP_VARIANT(sui::sanimation, get_play_total_time, play_total_time)),
        SWRAP_OVERLOAD(sui::sanimation, get_interval_time,
                       SWRAP_VARIANT(sui::sanimation, get_interval_time, part_interval_time),
                       SWRAP_VARIANT(sui::sanimation, get_interval_time, interval_time)),
        SWRAP_METHOD(sui::sanimation, get_flip_x),
        SWRAP_METHOD(sui::sanimation, get_view_width),
        SWRAP_METHOD(sui::sanimation, get_view_height),
        SWRAP_METHOD(sui::sanimation, get_view_height_by_anchor),
        SWRAP_METHOD(sui::sanimation, get_type_count),
        SWRAP_METHOD(sui::sanimation, get_res_count),
        SWRAP_METHOD(sui::sanimation, is_contain_type),
        SWRAP_METHOD(sui::sanimation, get_spare_map_size),
        SWRAP_METHOD(sui::sanimation, add),
        SWRAP_METHOD(sui::sanimation, remove_child),
        SWRAP_METHOD(sui::sanimation, set_script_loaded),
        SWRAP_METHOD(sui::sanimation, set_script_ani_loop_end),
    },
    {},
    {swrap::sbase_base<sanimation>()},
};

swrap::module_decl sanimation_module() {
    swrap::module_decl m;
    // sbase is listed as well because the class record refers to it as the base.
    m.types = {&swrap::type_of<sanimation>(), &swrap::type_of<sui::sbase>()};
    m.classes = {&sanimation_class};
    m.functions = {
        {"create_sanimation", bound_function<&create_sanimation, "create_sanimation">},
        {"get_play_total_time", bound_function<&file_play_total_time, "get_play_total_time">},
        {"get_interval_time", bound_function<&file_interval_time, "get_interval_time">},
    };
    // These are stored as plain Lua functions, so each one does its own argument checks through
    // native_widget.
    m.natives = {
        {"set_spare_state_map", &set_spare_state_map},
        {"get_spare_state_map", &get_spare_state_map},
        {"get_bounds_by_anchor", &get_bounds_by_anchor},
        {"get_bounds_by_anchor2", &get_bounds_by_anchor2},
        {"get_view_height_by_anchor2", &get_view_height_by_anchor2},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(sanimation, sanimation_module, "")
