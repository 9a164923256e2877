// The script host's own events to the scripts, each one call of clib::call_script_callback with the
// argument form and log endings of its event. The application calls them with the names it stores:
//   application::platformCallEvent(a, b, s1, s2, s3) -> script_platform_call(platform_call_script_.c_str(),
//   ...) application::wx_share_result_proc(code)           ->
//   script_share_result(share_result_script_.c_str(), code)
// and the reachability manager calls script_reachability_modify with its stored name on a network change.
//
// Threading: the GL thread only.
#pragma once

// fn(a, b, s1, s2, s3); true when the function returned true.
bool script_platform_call(const char* fn, int a, int b, const char* s1, const char* s2, const char* s3);
// fn(code), no result expected; true when the call succeeded.
bool script_share_result(const char* fn, int code);
// fn(status); true when the function returned true.
bool script_reachability_modify(const char* fn, int status);
