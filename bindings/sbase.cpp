/*
 * Makes the widget base class and the three value types point, size and rectangle usable from
 * scripts. Class records list what a script may call or read, and small adapters stand between a
 * script call and a widget method where null, ownership or a cycle of parents needs care. Widgets
 * belong to the UI and a script holds a counted reference to them, while points returned by the
 * adapters are fresh copies that the script owns. Natives that return a widget work on the Lua
 * stack by hand so that the result appears as its actual class. The module function gathers all
 * this for registration, and the widget record is shared with the derived widget classes.
 */
#include "bindings/sbase.h"

#include "bindings/sui_push.h"
#include "core/script_engine_boundary.h"

namespace {

using sui::sbase;
using swrap::attribute_op;
using swrap::owned;

// A callback setter: nil keeps the stored name, "" clears it.
template <void (sbase::*Set)(const char*)>
void set_script(sbase* w, const char* name) {
    if (name) (w->*Set)(name);
}
// Follows the rule of the callback setters: nil leaves the present name alone, and an empty text
// is passed on.
void set_name(sbase* w, const char* name) {
    if (name) w->set_name(name);
}
unsigned get_pid(sbase* w) {
    return w->get_pid();
}
// A parent that is the widget itself or lies below it is refused (logged): the walks up the parents
// would never end; so is one that would nest the widget too deep (sui::sbase::max_nesting).
void set_parent(sbase* w, sbase* parent) {
    // The question goes to the new parent, with the widget as the child to be. On refusal the
    // widget keeps its old parent and the script gets no error. A null parent has nothing to check
    // and is passed on directly.
    if (parent && parent->refuses_child(w)) return;
    w->set_parent(parent, true);
}
// Copies the point to the heap and marks it as owned, so the script's collector frees it through
// the point's destroy function. Because it is a copy, writing x or y on the result doesn't move
// the widget.
owned<sui::spoint> new_point(const sui::spoint& p) {
    return owned<sui::spoint>{new sui::spoint(p)};
}
owned<sui::spoint> get_screen_pos(sbase* w) {
    return new_point(w->get_screen_pos());
}
owned<sui::spoint> get_pos_by_manager(sbase* w) {
    return new_point(w->get_pos_by_manager());
}
owned<sui::spoint> get_loc_pos_by_screen(sbase* w, float x, float y) {
    return new_point(w->get_loc_pos_by_screen(x, y));
}
// Reads the window position, the counterpart of set_position_ex, and hands it out as a point. The
// plain set_position binding calls a different widget method, so the two pairs shouldn't be mixed
// without checking both.
owned<sui::spoint> get_position_ex(sbase* w) {
    return new_point(w->get_win_position());
}
void set_position_ex(sbase* w, float x, float y) {
    w->set_win_position(x, y);
}

// next_frame is overloaded, so its bare name doesn't say which function is meant. The declared
// type of each constant picks one: the first takes no argument, the second an unsigned count. The
// overload entry in sbase_class needs both.
constexpr bool (sbase::*next_frame_one)() = &sbase::next_frame;
constexpr bool (sbase::*next_frame_many)(unsigned) = &sbase::next_frame;

// The cast goes through sbase first because a void pointer carries no type. Only from the real
// type can the compiler adjust the address to the sabstract part; casting straight to sabstract
// would keep the address unchanged even where the two differ.
void* sbase_to_sabstract(void* p) {
    return static_cast<sui::sabstract*>(static_cast<sbase*>(p));
}

template <class T>
void destroy(void* p) {
    // T has to be the very type that was created, since the void pointer tells delete neither the
    // size nor the destructor. The records below keep type, constructor and destroy function on
    // the same class for this reason.
    delete static_cast<T*>(p);
}

swrap::class_record spoint_class{
    "spoint",
    &swrap::type_of<sui::spoint>(),
    &swrap::generated<swrap::constructor_op<sui::spoint, "sui::spoint::spoint">>,
    &destroy<sui::spoint>,
    {},
    {
        {"x", &attribute_op<sui::spoint, float, &sui::spoint::x, "sui::spoint::x">::get,
         &attribute_op<sui::spoint, float, &sui::spoint::x, "sui::spoint::x">::set},
        {"y", &attribute_op<sui::spoint, float, &sui::spoint::y, "sui::spoint::y">::get,
         &attribute_op<sui::spoint, float, &sui::spoint::y, "sui::spoint::y">::set},
    },
    {},
};

// Built like the point record, with width and height as the attributes. Both are plain members, so
// setting one changes this object and no widget.
swrap::class_record ssize_class{
    "ssize",
    &swrap::type_of<sui::ssize>(),
    &swrap::generated<swrap::constructor_op<sui::ssize, "sui::ssize::ssize">>,
    &destroy<sui::ssize>,
    {},
    {
        {"width", &attribute_op<sui::ssize, float, &sui::ssize::width, "sui::ssize::width">::get,
         &attribute_op<sui::ssize, float, &sui::ssize::width, "sui::ssize::width">::set},
        {"height", &attribute_op<sui::ssize, float, &sui::ssize::height, "sui::ssize::height">::get,
         &attribute_op<sui::ssize, float, &sui::ssize::height, "sui::ssize::height">::set},
    },
    {},
};

// The four attributes are independent floats: moving x leaves width as it is, so the right edge
// moves along with it.
swrap::class_record srect_class{
    "srect",
    &swrap::type_of<sui::srect>(),
    &swrap::generated<swrap::constructor_op<sui::srect, "sui::srect::srect">>,
    &destroy<sui::srect>,
    {},
    {
        {"x", &attribute_op<sui::srect, float, &sui::srect::x, "sui::srect::x">::get,
         &attribute_op<sui::srect, float, &sui::srect::x, "sui::srect::x">::set},
        {"y", &attribute_op<sui::srect, float, &sui::srect::y, "sui::srect::y">::get,
         &attribute_op<sui::srect, float, &sui::srect::y, "sui::srect::y">::set},
        {"width", &attribute_op<sui::srect, float, &sui::srect::width, "sui::srect::width">::get,
         &attribute_op<sui::srect, float, &sui::srect::width, "sui::srect::width">::set},
        {"height", &attribute_op<sui::srect, float, &sui::srect::height, "sui::srect::height">::get,
         &attribute_op<sui::srect, float, &sui::srect::height, "sui::srect::height">::set},
    },
    {},
};

// The widget at index 1 of a hand-written function: a bound object of sbase or a derived class, else a
// raised message (op names the function in the kind message, sym when the object does not convert).
// nil gives null with ok true.
sbase* widget_arg(lua_State* L, const char* op, const char* sym, bool& ok) {
    ok = true;
    // nil has to be sorted out before the test for a bound object, which would raise for it. The
    // callers then decide: find and get_box_by_manager raise their own message, while get_parent
    // answers nil.
    if (lua_isnil(L, 1)) return nullptr;
    if (!swrap::to_bound(L, 1)) swrap::raise_kind(L, op, 1, "sui::sbase *", 1);
    auto* w = static_cast<sbase*>(swrap::to_object(L, 1, swrap::type_of<sbase>(), ok));
    if (!ok) swrap::raise_kind(L, sym, 1, "sui::sbase *", 1);
    return w;
}

// find(widget, path): the widget the path names below it, as its kind's class; no value when nothing is
// found (also for a path that is not text).
int find(lua_State* L) {
    int got = lua_gettop(L);
    if (got != 2) swrap::raise_count(L, "sui::sbase::find", 2, 2, got);
    bool ok = true;
    sbase* w = widget_arg(L, "sui::sbase::find", "sbase_find", ok);
    if (!w) swrap::raise_message(L, "error in sui::sbase::find arg1 expected sbase* got nil");
    // lua_isstring also accepts numbers, so 12 is searched as the path "12". For other types the
    // native returns no value at all, which an assignment in the script sees as nil.
    if (!lua_isstring(L, 2)) return 0;
    sbase* found = w->find(lua_tostring(L, 2));
    if (!found) return 0;
    // The push function's return value serves as the number of results, so it has to equal what
    // was put on the stack.
    return swrap::lua_push_sbase(L, found);
}

// get_parent(widget): the parent as its kind's class; nil without a parent or for nil.
int get_parent(lua_State* L) {
    int got = lua_gettop(L);
    if (got != 1) swrap::raise_count(L, "sui::sbase.get_parent", 1, 1, got);
    bool ok = true;
    sbase* w = widget_arg(L, "sui::sbase.get_parent", "sbase.get_parent", ok);
    sbase* parent = w ? w->get_parent() : nullptr;
    // For a null parent nothing is pushed and 0 comes back, so nil is added to keep the promised
    // single result. Without it, return 1 would hand the script its own argument back.
    if (!swrap::lua_push_sbase(L, parent)) lua_pushnil(L);
    return 1;
}

// get_box_by_manager(widget): x, y, width, height, scale x, scale y in the UI manager's space.
int get_box_by_manager(lua_State* L) {
    int got = lua_gettop(L);
    if (got != 1) swrap::raise_count(L, "sui::sbase.get_box_by_manager", 1, 1, got);
    bool ok = true;
    sbase* w = widget_arg(L, "sui::sbase.get_box_by_manager", "sbase.get_box_by_manager", ok);
    if (!w) swrap::raise_message(L, "error in sbase.get_box_by_manager arg1, expected sbase * got nil");
    // The array starts at zero, and its order is the order of the results: box[0] is x and box[5]
    // is scale y.
    float box[6] = {};
    w->get_box_by_manager(box[0], box[1], box[2], box[3], box[4], box[5]);
    if (!lua_checkstack(L, 6)) return 0;
    for (float v : box) lua_pushnumber(L, v);
    return 6;
}

// The class list holds pointers to the records, so these have to outlive the declaration; they are
// static objects for that reason and can't become locals of this function.
swrap::module_decl sbase_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<sbase>(), &swrap::type_of<sui::sabstract>(), &swrap::type_of<sui::spoint>(),
               &swrap::type_of<sui::ssize>(), &swrap::type_of<sui::srect>()};
    m.classes = {&swrap::sbase_class(), &spoint_class, &ssize_class, &srect_class};
    // The text layout values are separate bits, so one horizontal and one vertical value add up
    // without a clash: center 2 plus middle 32 gives 34. The widget types take their numbers from
    // the enum and follow it, while the literal values here have to be kept in step by hand.
    m.constants = {
        {"sui_direction_horz", 0},
        {"sui_direction_vert", 1},
        {"sui_text_layout_left", 1},
        {"sui_text_layout_center", 2},
        {"sui_text_layout_right", 4},
        {"sui_text_layout_top", 16},
        {"sui_text_layout_middle", 32},
        {"sui_text_layout_bottom", 64},
        {"sui_convey_model_roll", 0},
        {"sui_convey_model_loop", 1},
        {"sui_type_start", sui::sui_type_start},
        {"sui_type_image", sui::sui_type_image},
        {"sui_type_label", sui::sui_type_label},
        {"sui_type_line", sui::sui_type_line},
        {"sui_type_progress", sui::sui_type_progress},
        {"sui_type_animation", sui::sui_type_animation},
        {"sui_type_component", sui::sui_type_component},
        {"sui_type_list", sui::sui_type_list},
        {"sui_type_listview", sui::sui_type_listview},
        {"sui_type_button", sui::sui_type_button},
        {"sui_type_textbox", sui::sui_type_textbox},
        {"sui_type_circle", sui::sui_type_circle},
        {"sui_type_rectangle", sui::sui_type_rectangle},
        {"sui_type_trackbar", sui::sui_type_trackbar},
        {"sui_type_richbox", sui::sui_type_richbox},
        {"sui_type_custom", sui::sui_type_custom},
        {"sui_type_flop", sui::sui_type_flop},
        {"sui_type_conveyor", sui::sui_type_conveyor},
        {"sui_type_end", sui::sui_type_end},
    };
    // get_parent exists twice: as this native, which pushes the parent as its kind's class, and as
    // a bound method in sbase_class. A change to one doesn't reach the other.
    m.natives = {
        {"find", &find},
        {"get_parent", &get_parent},
        {"get_box_by_manager", &get_box_by_manager},
    };
    return m;
}

}  // namespace

namespace swrap {

// The record is a local static, built on the first call. Modules in other files can therefore
// refer to it during their own static initialization, whatever order the files are initialized in.
class_record& sbase_class() {
    // Constructor and destroy function are null: a script can't create a bare widget, and
    // collection goes through the __gc entry, which gives back a reference instead of deleting.
    // Entries made with SWRAP_METHOD_AS call the adapters above in place of the widget's own
    // method, so the null and parent rules hold only through them.
    static class_record record{
        "sbase",
        &type_of<sbase>(),
        nullptr,
        nullptr,
        {
            SWRAP_METHOD(sui::sbase, is_show),
            SWRAP_METHOD(sui::sbase, show_top),
            SWRAP_METHOD_AS(sui::sbase, get_pid, &get_pid),
            SWRAP_METHOD(sui::sbase, get_type),
            SWRAP_METHOD_AS(sui::sbase, set_script_begin, &set_script<&sbase::set_script_begin>),
            SWRAP_METHOD_AS(sui::sbase, set_script_move, &set_script<&sbase::set_script_move>),
            SWRAP_METHOD_AS(sui::sbase, set_script_end, &set_script<&sbase::set_script_end>),
            SWRAP_METHOD_AS(sui::sbase, set_script_canel, &set_script<&sbase::set_script_canel>),
            SWRAP_METHOD_AS(sui::sbase, set_script_drag_start, &set_script<&sbase::set_script_drag_start>),
            SWRAP_METHOD_AS(sui::sbase, set_script_drag_cancel, &set_script<&sbase::set_script_drag_cancel>),
            SWRAP_METHOD_AS(sui::sbase, set_script_drag_enter, &set_script<&sbase::set_script_drag_enter>),
            SWRAP_METHOD_AS(sui::sbase, set_script_drag_out, &set_script<&sbase::set_script_drag_out>),
            SWRAP_METHOD_AS(sui::sbase, set_script_drag_end, &set_script<&sbase::set_script_drag_end>),
            SWRAP_METHOD_AS(sui::sbase, set_script_play_end, &set_script<&sbase::set_script_play_end>),
            SWRAP_METHOD(sui::sbase, set_touch_event),
            SWRAP_METHOD(sui::sbase, set_drag_event),
            SWRAP_METHOD(sui::sbase, receive_touch_event),
            SWRAP_METHOD(sui::sbase, receive_drag_event),
            SWRAP_METHOD(sui::sbase, remove_child),
            SWRAP_METHOD_AS(sui::sbase, set_parent, &set_parent),
            SWRAP_METHOD(sui::sbase, set_position),
            SWRAP_METHOD(sui::sbase, set_width_height),
            SWRAP_METHOD(sui::sbase, set_width),
            SWRAP_METHOD(sui::sbase, set_height),
            SWRAP_METHOD(sui::sbase, get_frame_count),
            SWRAP_METHOD(sui::sbase, get_cur_frame),
            SWRAP_METHOD(sui::sbase, get_rep_count),
            SWRAP_METHOD(sui::sbase, is_run),
            SWRAP_OVERLOAD(sui::sbase, next_frame, SWRAP_VARIANT(sui::sbase, next_frame, next_frame_one),
                           SWRAP_VARIANT(sui::sbase, next_frame, next_frame_many)),
            SWRAP_METHOD(sui::sbase, frame),
            SWRAP_METHOD(sui::sbase, start_run),
            SWRAP_METHOD(sui::sbase, stop_run),
            SWRAP_METHOD(sui::sbase, get_name),
            SWRAP_METHOD_AS(sui::sbase, set_name, &set_name),
            SWRAP_METHOD(sui::sbase, remove_parent),
            SWRAP_METHOD(sui::sbase, get_height),
            SWRAP_METHOD(sui::sbase, get_width),
            SWRAP_METHOD(sui::sbase, get_x),
            SWRAP_METHOD(sui::sbase, get_y),
            SWRAP_METHOD(sui::sbase, get_parent_sx),
            SWRAP_METHOD(sui::sbase, get_parent_sy),
            SWRAP_METHOD_AS(sui::sbase, get_screen_pos, &get_screen_pos),
            SWRAP_METHOD_AS(sui::sbase, get_pos_by_manager, &get_pos_by_manager),
            SWRAP_METHOD_AS(sui::sbase, get_loc_pos_by_screen, &get_loc_pos_by_screen),
            SWRAP_METHOD(sui::sbase, is_screen_pos_in),
            SWRAP_METHOD(sui::sbase, set_move),
            SWRAP_METHOD(sui::sbase, get_ref_count),
            SWRAP_METHOD(sui::sbase, get_extend),
            SWRAP_METHOD(sui::sbase, set_extend),
            SWRAP_METHOD(sui::sbase, set_z),
            SWRAP_METHOD(sui::sbase, get_z),
            SWRAP_METHOD(sui::sbase, is_zsort),
            SWRAP_METHOD(sui::sbase, set_zsort),
            {"__gc", &release_collector<sbase, "sui::sbase::__gc">},
            SWRAP_METHOD(sui::sbase, get_parent),
            SWRAP_METHOD_AS(sui::sbase, set_position_ex, &set_position_ex),
            SWRAP_METHOD_AS(sui::sbase, get_position_ex, &get_position_ex),
        },
        {},
        {{&type_of<sui::sabstract>(), &sbase_to_sabstract}},
    };
    // Callers get the one shared record by reference, so a change made through it is seen by every
    // class that derives from it.
    return record;
}

}  // namespace swrap

SWRAP_DEFINE_MODULE(sbase, sbase_module, "")
