// The UI's events to the scripts: each is one call of clib::call_script_callback with its argument form
// and the log endings of its event. Object ids are clib::object::get_pid (0 for a null object). fn is a
// script callback name; callers pass a non-empty one.
//
// Touch rules (the script-touch-only element t, as the UI manager's touch router answers it with bars; a
// null widget stands for the manager): begin and move are dropped (false, no call) while t is set and is
// not the widget; an end in that case cancels the touch on the widget instead; an end on a button plays
// "sound/0.mp3" once when that logical name exists; cancel always calls the script.
//
// Main (GL) thread only.
#pragma once

#include "sui/sui_types.h"

struct lua_State;

namespace sui {

class sabstract;
class sbase;

// fn({type = kind, id = id of w, [1..n] = {cur_x, cur_y, pre_x, pre_y, vid} per touch}); the boolean.
bool script_touch_func(touch_list& touches, sbase* w, const char* fn, const char* kind);
bool script_touch_begin(touch_list& touches, sbase* w, const char* fn);
bool script_touch_move(touch_list& touches, sbase* w, const char* fn);
bool script_touch_end(touch_list& touches, sbase* w, const char* fn);
bool script_touch_canel(touch_list& touches, sbase* w, const char* fn);

// fn({id, type = "play_end"}).
bool script_play_end(sbase* w, const char* fn);
// fn({id, frame = frame}).
bool script_frame_change(int frame, sbase* w, const char* fn);

// fn({id = id of w, did = id of other, type = "drag_..."}).
bool script_drag_start(sbase* w, sbase* other, const char* fn);
bool script_drag_canel(sbase* w, sbase* other, const char* fn);
bool script_drag_out(sbase* w, sbase* other, const char* fn);
bool script_drag_end(sbase* w, sbase* other, const char* fn);
// fn({type = "drag_enter", id = id of w, did = id of other, [1..n] = touches}); true: accepted.
bool script_drag_enter(sbase* other, touch_list& touches, sbase* w, const char* fn);

// fn(id of o): the timed execute effect.
bool script_execute(sabstract* o, const char* fn);
// fn({type = "move_effect_end", id}).
bool script_move_effect_end(sbase* w, const char* fn);
// fn(id of c): a conveyor's strip became empty.
bool script_conveyed(sbase* c, const char* fn);

// The download events of UI libraries (sui_script_down.cpp); true when the call succeeded.
// fn({type = "prpcess", name = name, allsize = allsize, cursize = cursize}); no name for null.
bool script_process(const char* name, unsigned allsize, unsigned cursize, const char* fn);
// fn({type = "read", handle = w as the scripts see it, or nil}).
bool script_read(sbase* w, const char* fn);
// What pushes a widget as its script object (the UI script bindings install it); it returns the
// values it pushed, and nil stands in while none is installed or it pushes nothing.
using push_sbase_fn = int (*)(lua_State* L, sbase* w);
void set_push_sbase(push_sbase_fn push);

}  // namespace sui
