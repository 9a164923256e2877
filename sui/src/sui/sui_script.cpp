/*
 * Turns UI events into script calls. Each event supplies a lambda that pushes its arguments on the
 * Lua stack and returns how many it pushed; clib::call_script_callback runs it for the named
 * function and gives back a boolean. Begin, move and end first ask the batch's router whether the
 * script may hear the touch, while cancel skips that question. Touch events share
 * script_touch_func, and the drag events without touches share drag_event.
 */
#include "sui/sui_script.h"

#include "core/script_engine_callback.h"
#include "sui/sbase.h"
#include "sui/sound_path.h"
#include "sui/touch_router.h"

namespace sui {

namespace {

// Endings of the three failure messages per event ("blank" is one space; see script_callback_endings).
constexpr clib::script_callback_endings endings_touch{" ", "", "\n"};
constexpr clib::script_callback_endings endings_play_end{" ", "", ""};
constexpr clib::script_callback_endings endings_drag_start_end{" ", " ", ""};
constexpr clib::script_callback_endings endings_drag_other{" ", "", ""};
constexpr clib::script_callback_endings endings_none{"", "", ""};

// Null gives 0, so an event without a widget still carries a number as its id.
double id_of(const clib::object* o) {
    return o ? double(o->get_pid()) : 0;
}

// Needs the table on top of the stack: the push moves it to -2, and lua_setfield pops the value,
// which leaves the table on top for the next field.
void set_number(lua_State* L, const char* key, double v) {
    lua_pushnumber(L, v);
    lua_setfield(L, -2, key);
}

void set_text(lua_State* L, const char* key, const char* v) {
    lua_pushstring(L, v);
    lua_setfield(L, -2, key);
}

// [1..n] = {cur_x, cur_y, pre_x, pre_y, vid} into the table on top.
void set_touches(lua_State* L, const touch_list& touches) {
    int i = 0;
    for (const stouch& t : touches) {
        lua_newtable(L);
        set_number(L, "cur_x", t.x);
        set_number(L, "cur_y", t.y);
        set_number(L, "pre_x", t.pre_x);
        set_number(L, "pre_y", t.pre_y);
        set_number(L, "vid", t.id);
        // i is raised before use, so the first touch lands at [1]; an empty batch adds nothing.
        lua_rawseti(L, -2, ++i);
    }
}

bool call_boolean(const char* fn, clib::script_arguments args, const clib::script_callback_endings& e) {
    return clib::call_script_callback(fn, args, clib::script_result_boolean, e);
}

// The answer of the router that dispatches the batch: whether the script-touch-only element keeps the
// touch from w's script (the router's own hooks for null).
bool touch_is_barred(const touch_list& touches, const sbase* w) {
    return touches.router && touches.router->bars(w);
}

// For a w of id 7 and a null other the script gets {id = 7, did = 0, type = kind}.
bool drag_event(sbase* w, sbase* other, const char* fn, const char* kind,
                const clib::script_callback_endings& e) {
    return call_boolean(
        fn,
        [&](lua_State* L) {
            lua_newtable(L);
            set_number(L, "id", id_of(w));
            set_number(L, "did", id_of(other));
            set_text(L, "type", kind);
            return 1;
        },
        e);
}

}  // namespace

// For a widget of id 12 and two touches the script gets one table: type and id as named fields,
// the touches at [1] and [2].
bool script_touch_func(touch_list& touches, sbase* w, const char* fn, const char* kind) {
    return call_boolean(
        fn,
        [&](lua_State* L) {
            lua_newtable(L);
            set_text(L, "type", kind);
            set_number(L, "id", id_of(w));
            set_touches(L, touches);
            return 1;
        },
        endings_touch);
}

bool script_touch_begin(touch_list& touches, sbase* w, const char* fn) {
    if (touch_is_barred(touches, w)) return false;
    return script_touch_func(touches, w, fn, "begin");
}

bool script_touch_move(touch_list& touches, sbase* w, const char* fn) {
    if (touch_is_barred(touches, w)) return false;
    return script_touch_func(touches, w, fn, "move");
}

bool script_touch_end(touch_list& touches, sbase* w, const char* fn) {
    if (touch_is_barred(touches, w)) {
        if (w) {
            // Holds w through the cancel, whose handlers could otherwise drop its last reference
            // while it is still running.
            clib::ref_ptr<sbase> keep(w);
            w->on_touch_canel(touches);
        } else {
            // The router is not null here: touch_is_barred answers true only for a batch that has
            // one.
            touches.router->on_touch_canel(touches);
        }
        return false;
    }
    // The sound comes before the script call, so it depends neither on the script's answer nor on
    // what the script does to w.
    if (w && w->get_type() == sui_type_button) {
        // The click sound, when it exists: a downloaded copy from its writable path, a packaged one
        // under its own name.
        play_named_effect("sound/0.mp3", false, true);
    }
    return script_touch_func(touches, w, fn, "end");
}

// There is no bar check because script_touch_end turns a barred end into a cancel; a check here
// would keep the script from hearing it.
bool script_touch_canel(touch_list& touches, sbase* w, const char* fn) {
    return script_touch_func(touches, w, fn, "canel");
}

bool script_play_end(sbase* w, const char* fn) {
    return call_boolean(
        fn,
        [&](lua_State* L) {
            lua_newtable(L);
            set_number(L, "id", id_of(w));
            set_text(L, "type", "play_end");
            return 1;
        },
        endings_play_end);
}

// The table has no type field, so a function shared with other events must recognise this one by
// its frame field.
bool script_frame_change(int frame, sbase* w, const char* fn) {
    return call_boolean(
        fn,
        [&](lua_State* L) {
            lua_newtable(L);
            set_number(L, "id", id_of(w));
            set_number(L, "frame", frame);
            return 1;
        },
        endings_none);
}

bool script_drag_start(sbase* w, sbase* other, const char* fn) {
    return drag_event(w, other, fn, "drag_start", endings_drag_start_end);
}

bool script_drag_canel(sbase* w, sbase* other, const char* fn) {
    return drag_event(w, other, fn, "drag_canel", endings_drag_other);
}

bool script_drag_out(sbase* w, sbase* other, const char* fn) {
    return drag_event(w, other, fn, "drag_out", endings_drag_other);
}

bool script_drag_end(sbase* w, sbase* other, const char* fn) {
    return drag_event(w, other, fn, "drag_end", endings_drag_start_end);
}

// Here other comes first and w third, unlike in the other drag calls. Both have the same type, so
// swapped arguments compile and silently exchange id and did.
bool script_drag_enter(sbase* other, touch_list& touches, sbase* w, const char* fn) {
    return call_boolean(
        fn,
        [&](lua_State* L) {
            lua_newtable(L);
            set_text(L, "type", "drag_enter");
            set_number(L, "id", id_of(w));
            set_number(L, "did", id_of(other));
            set_touches(L, touches);
            return 1;
        },
        endings_drag_other);
}

// The argument is the bare id, not a table.
bool script_execute(sabstract* o, const char* fn) {
    return call_boolean(
        fn,
        [&](lua_State* L) {
            lua_pushnumber(L, id_of(o));
            return 1;
        },
        endings_none);
}

bool script_move_effect_end(sbase* w, const char* fn) {
    return call_boolean(
        fn,
        [&](lua_State* L) {
            lua_newtable(L);
            set_text(L, "type", "move_effect_end");
            set_number(L, "id", id_of(w));
            return 1;
        },
        endings_none);
}

bool script_conveyed(sbase* c, const char* fn) {
    return call_boolean(
        fn,
        [&](lua_State* L) {
            lua_pushnumber(L, id_of(c));
            return 1;
        },
        endings_play_end);
}

}  // namespace sui
