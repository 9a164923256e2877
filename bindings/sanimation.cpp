#include "bindings/sanimation.h"

#include <cstdint>

#include "core/memory_allocator.h"

namespace {

using sui::sanimation;
using swrap::adopted;
using swrap::bound_function;
using swrap::bound_method;
using swrap::method_op;
using swrap::overload;
using swrap::overloaded;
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

void play(sanimation* a) {
    a->play();
}
void stop(sanimation* a) {
    a->stop();
}
bool is_stop(sanimation* a) {
    return a->is_stop();
}
void load_async_ex(sanimation* a, const char* file, u16 type, int keep, bool hit) {
    a->load_async_ex(file, type, keep, hit);
}
void load_async_start(sanimation* a) {
    a->load_async_start();
}
void load_file_ex(sanimation* a, const char* file, u16 type, int keep, bool hit) {
    a->load_file_ex(file, type, keep, hit);
}
void remove_part(sanimation* a, u16 type) {
    a->remove_part(static_cast<std::uint16_t>(type));
}
void clear_all(sanimation* a) {
    a->clear_all();
}
void update_view(sanimation* a) {
    a->update_view();
}
void set_state(sanimation* a, u16 state, bool flip) {
    a->set_curr_state(static_cast<std::uint16_t>(state), flip);
}
void set_part_state(sanimation* a, u16 type, u16 state, bool flip) {
    a->set_curr_state(type, state, flip);
}
u16 get_state(sanimation* a) {
    return a->get_curr_state();
}
u16 get_part_state(sanimation* a, u16 type) {
    return a->get_curr_state(static_cast<std::uint16_t>(type));
}
// Frames pass through int and keep their low 8 bits.
char frame_bits(int frame) {
    return static_cast<char>(static_cast<unsigned char>(frame & 0xff));
}
void set_frame(sanimation* a, int frame) {
    a->set_curr_frame(frame_bits(frame));
}
void set_part_frame(sanimation* a, u16 type, int frame) {
    a->set_curr_frame(static_cast<std::uint16_t>(type), frame_bits(frame));
}
u8 get_frame(sanimation* a) {
    return a->get_curr_frame();
}
u8 get_part_frame(sanimation* a, u16 type) {
    return a->get_curr_frame(static_cast<std::uint16_t>(type));
}
u8 get_state_frame_count(sanimation* a, u16 type, u16 state) {
    return a->get_frame_count(type, state);
}
u8 get_frame_count(sanimation* a, u16 type) {
    return a->get_frame_count(type);
}
unsigned get_state_count(sanimation* a, u16 type) {
    return a->get_state_count(type);
}
void set_curr_offsety(sanimation* a, int y) {
    a->set_curr_offsety(y);
}
void reset_all_offsety(sanimation* a) {
    a->reset_all_offsety();
}
int get_ani_offset_y(sanimation* a, u16 type) {
    return a->get_ani_offset_y(type);
}
void set_ani_offset_y(sanimation* a, u16 type, int y) {
    a->set_ani_offset_y(type, y);
}
void set_curr_loopcount(sanimation* a, int count, bool remove) {
    a->set_curr_loopcount(count, remove);
}
void set_loopcount(sanimation* a, u16 type, int count, bool remove) {
    a->set_loopcount(static_cast<std::uint16_t>(type), count, remove);
}
void reset_all_loop(sanimation* a) {
    a->reset_all_loop();
}
void set_curr_interval(sanimation* a, u16 state, u16 ms) {
    a->set_curr_interval(state, ms);
}
u16 get_curr_interval(sanimation* a, u16 state) {
    return a->get_curr_interval(state);
}
void clear_curr_interval(sanimation* a, u16 state) {
    a->clear_curr_interval(state);
}
void set_excluded_state(sanimation* a, u16 type) {
    a->set_excluded_state(type);
}
void set_excluded_frame(sanimation* a, u16 type) {
    a->set_excluded_frame(type);
}
void set_excluded_offsety(sanimation* a, u16 type) {
    a->set_excluded_offsety(type);
}
void set_excluded_loop(sanimation* a, u16 type) {
    a->set_excluded_loop(type);
}
void set_stop_by(sanimation* a, u16 type, bool stop) {
    a->set_stop_by(type, stop);
}
bool get_stop_by(sanimation* a, u16 type) {
    return a->get_stop_by(type);
}
bool part_is_end_frame(sanimation* a, u16 type, unsigned now) {
    return a->get_is_end_frame(static_cast<std::uint16_t>(type), now);
}
bool is_end_frame(sanimation* a, unsigned now) {
    return a->get_is_end_frame(now);
}
unsigned part_play_total_time(sanimation* a, u16 type, u16 state) {
    return a->get_play_total_time(static_cast<std::uint16_t>(type), static_cast<std::uint16_t>(state));
}
unsigned play_total_time(sanimation* a, u16 state) {
    return a->get_play_total_time(static_cast<std::uint16_t>(state));
}
unsigned part_interval_time(sanimation* a, u16 type, u16 state, u8 frame) {
    return a->get_interval_time(static_cast<std::uint16_t>(type), static_cast<std::uint16_t>(state), frame);
}
unsigned interval_time(sanimation* a, u16 state, u8 frame) {
    return a->get_interval_time(static_cast<std::uint16_t>(state), frame);
}
bool get_flip_x(sanimation* a) {
    return a->get_flip_x();
}
int get_view_width(sanimation* a) {
    return a->get_view_width();
}
int get_view_height(sanimation* a) {
    return a->get_view_height();
}
int get_view_height_by_anchor(sanimation* a) {
    return a->get_view_height_by_anchor();
}
unsigned get_type_count(sanimation* a) {
    return a->get_type_count();
}
unsigned get_res_count(sanimation* a) {
    return a->get_res_count();
}
bool is_contain_type(sanimation* a, u16 type) {
    return a->is_contain_type(type);
}
unsigned get_spare_map_size(sanimation* a) {
    return a->get_spare_map_size();
}
void add(sanimation* a, unsigned number, sui::sbase* child) {
    a->add(number, child);
}
void remove_child(sanimation* a, sui::sbase* child) {
    a->remove_child(child);
}
// nil clears the name (no call).
void set_script_loaded(sanimation* a, const char* name) {
    a->set_script_loaded(name);
}
void set_script_ani_loop_end(sanimation* a, const char* name) {
    a->set_script_ani_loop_end(name);
}

// --- the natives ----------------------------------------------------------------------------------

// The widget in argument 1 of a native taking `count` arguments: null for nil (the native then answers
// as its rule says); any other value that is not an sanimation raises the argument message.
sanimation* native_widget(lua_State* L, const char* name, int count) {
    int got = lua_gettop(L);
    if (got != count) swrap::raise_count(L, name, count, count, got);
    if (lua_isnil(L, 1)) return nullptr;
    bool ok = swrap::to_bound(L, 1) != nullptr;
    auto* a =
        ok ? static_cast<sanimation*>(swrap::to_object(L, 1, swrap::type_of<sanimation>(), ok)) : nullptr;
    if (!ok) swrap::raise_kind(L, name, 1, "sui::sanimation *", 1);
    return a;
}

// A script number cut to its low 16 bits.
std::uint16_t low16(lua_State* L, int index) {
    return static_cast<std::uint16_t>(swrap::to_uint32(lua_tonumber(L, index)) & 0xffffu);
}

// Walks a table (a non-table is empty). Only lua_next and number reads run while the caller's native
// containers are alive: neither raises for a table left unchanged.
template <class F>
void each_entry(lua_State* L, int table, F&& f) {
    if (!lua_istable(L, table)) return;
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        f();
        lua_pop(L, 1);
    }
}

// Builds the spare map from the table (the first entry for a key wins) and hands it to the widget.
void replace_spare_map(lua_State* L, sanimation* a) {
    sui::ani_spare_map map;
    each_entry(L, 2, [&] { map.emplace(low16(L, -2), low16(L, -1)); });
    a->set_spare_map(map);
}

// The part types the table's values name, in traversal order.
template <class R, R (sanimation::*Query)(const clib::vector<std::uint16_t>&)>
R query_types(lua_State* L, sanimation* a) {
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
        failed = true;
    }
    if (failed) {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "Error in %s: native exception", name);
        swrap::raise_message(L, buffer);
    }
}

int set_spare_state_map(lua_State* L) {
    sanimation* a = native_widget(L, "set_spare_state_map", 2);
    if (!a || !lua_checkstack(L, 3)) return 0;
    guarded(L, "set_spare_state_map", [&] { replace_spare_map(L, a); });
    return 0;
}

int get_spare_state_map(lua_State* L) {
    sanimation* a = native_widget(L, "get_spare_state_map", 1);
    if (!a) return 1;  // the nil argument
    const sui::ani_spare_map& map = a->get_spare_map();
    lua_createtable(L, 0, static_cast<int>(map.size()));
    for (auto it = map.begin(); it != map.end(); ++it) {
        lua_pushnumber(L, it->first);
        lua_pushnumber(L, it->second);
        lua_rawset(L, -3);
    }
    return 1;
}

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
    if (!a) return 0;
    return push_rect(L, a->get_bounds_by_anchor());
}

int get_bounds_by_anchor2(lua_State* L) {
    sanimation* a = native_widget(L, "get_bounds_by_anchor2", 2);
    if (!a || !lua_checkstack(L, 3)) return 0;
    sui::_srect r;
    guarded(L, "get_bounds_by_anchor2",
            [&] { r = query_types<sui::_srect, &sanimation::get_bounds_by_anchor2>(L, a); });
    lua_settop(L, 0);
    return push_rect(L, r);
}

int get_view_height_by_anchor2(lua_State* L) {
    sanimation* a = native_widget(L, "get_view_height_by_anchor2", 2);
    if (!a || !lua_checkstack(L, 3)) return 0;
    int height = 0;
    guarded(L, "get_view_height_by_anchor2",
            [&] { height = query_types<int, &sanimation::get_view_height_by_anchor2>(L, a); });
    lua_settop(L, 0);
    lua_pushnumber(L, height);
    return 1;
}

#define SANIMATION_METHOD(name, fn) \
    { #name, bound_method < &fn, "sui::sanimation::" #name, "sanimation_" #name> }
#define SANIMATION_VARIANT(name, fn) method_op<&fn, "sui::sanimation::" #name, "sanimation_" #name>
// clang-format off
#define SANIMATION_OVERLOAD(name, first, second) \
    { #name, &overloaded<overload<"sanimation_" #name, SANIMATION_VARIANT(name, first), \
                                  SANIMATION_VARIANT(name, second)>> }
// clang-format on

swrap::class_record sanimation_class{
    "sanimation",
    &swrap::type_of<sanimation>(),
    nullptr,
    nullptr,
    {
        SANIMATION_METHOD(play, play),
        SANIMATION_METHOD(stop, stop),
        SANIMATION_METHOD(is_stop, is_stop),
        SANIMATION_METHOD(load_async_ex, load_async_ex),
        SANIMATION_METHOD(load_async_start, load_async_start),
        SANIMATION_METHOD(load_file_ex, load_file_ex),
        SANIMATION_METHOD(remove_part, remove_part),
        SANIMATION_METHOD(clear_all, clear_all),
        SANIMATION_METHOD(update_view, update_view),
        SANIMATION_OVERLOAD(set_curr_state, set_state, set_part_state),
        SANIMATION_OVERLOAD(get_curr_state, get_state, get_part_state),
        SANIMATION_OVERLOAD(set_curr_frame, set_frame, set_part_frame),
        SANIMATION_OVERLOAD(get_curr_frame, get_frame, get_part_frame),
        SANIMATION_OVERLOAD(get_frame_count, get_state_frame_count, get_frame_count),
        SANIMATION_METHOD(get_state_count, get_state_count),
        SANIMATION_METHOD(set_curr_offsety, set_curr_offsety),
        SANIMATION_METHOD(reset_all_offsety, reset_all_offsety),
        SANIMATION_METHOD(get_ani_offset_y, get_ani_offset_y),
        SANIMATION_METHOD(set_ani_offset_y, set_ani_offset_y),
        SANIMATION_METHOD(set_curr_loopcount, set_curr_loopcount),
        SANIMATION_METHOD(set_loopcount, set_loopcount),
        SANIMATION_METHOD(reset_all_loop, reset_all_loop),
        SANIMATION_METHOD(set_curr_interval, set_curr_interval),
        SANIMATION_METHOD(get_curr_interval, get_curr_interval),
        SANIMATION_METHOD(clear_curr_interval, clear_curr_interval),
        SANIMATION_METHOD(set_excluded_state, set_excluded_state),
        SANIMATION_METHOD(set_excluded_frame, set_excluded_frame),
        SANIMATION_METHOD(set_excluded_offsety, set_excluded_offsety),
        SANIMATION_METHOD(set_excluded_loop, set_excluded_loop),
        SANIMATION_METHOD(set_stop_by, set_stop_by),
        SANIMATION_METHOD(get_stop_by, get_stop_by),
        SANIMATION_OVERLOAD(get_is_end_frame, part_is_end_frame, is_end_frame),
        SANIMATION_OVERLOAD(get_play_total_time, part_play_total_time, play_total_time),
        SANIMATION_OVERLOAD(get_interval_time, part_interval_time, interval_time),
        SANIMATION_METHOD(get_flip_x, get_flip_x),
        SANIMATION_METHOD(get_view_width, get_view_width),
        SANIMATION_METHOD(get_view_height, get_view_height),
        SANIMATION_METHOD(get_view_height_by_anchor, get_view_height_by_anchor),
        SANIMATION_METHOD(get_type_count, get_type_count),
        SANIMATION_METHOD(get_res_count, get_res_count),
        SANIMATION_METHOD(is_contain_type, is_contain_type),
        SANIMATION_METHOD(get_spare_map_size, get_spare_map_size),
        SANIMATION_METHOD(add, add),
        SANIMATION_METHOD(remove_child, remove_child),
        SANIMATION_METHOD(set_script_loaded, set_script_loaded),
        SANIMATION_METHOD(set_script_ani_loop_end, set_script_ani_loop_end),
    },
    {},
    {swrap::sbase_base<sanimation>()},
};

#undef SANIMATION_OVERLOAD
#undef SANIMATION_VARIANT
#undef SANIMATION_METHOD

swrap::module_decl sanimation_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<sanimation>(), &swrap::type_of<sui::sbase>()};
    m.classes = {&sanimation_class};
    m.functions = {
        {"create_sanimation", bound_function<&create_sanimation, "create_sanimation">},
        {"get_play_total_time", bound_function<&file_play_total_time, "get_play_total_time">},
        {"get_interval_time", bound_function<&file_interval_time, "get_interval_time">},
    };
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
