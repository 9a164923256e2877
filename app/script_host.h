// The script file loader and the script-management API of the script host.
//
// run_script_file is the body of application::run_script: the application class forwards to it as it
// stands (int application::run_script(const char* path) { return run_script_file(path); }). A script file
// is found by logical name (writable copy, packaged asset, then the lookup database), may carry the
// common file header with a scrambled body, and runs in the engine "appclient_script" as a chunk named
// "line".
//
// Threading: the GL thread only.
#pragma once

#include "core/script_engine.h"
#include "core/stream.h"

// The start of the script text in the stream's memory, read from its current position: behind a valid
// script header (version 1, type 3, body = the rest) the stream is moved past the header and a scrambled
// body is unscrambled in place (the stream's memory must be writable); otherwise the position is kept
// and the data is the script as it stands. Null for a stream without memory.
const char* script_file_process(clib::sistream* stream);

// 0 for a null or empty path or a file that is nowhere; otherwise 1 when the script compiled and ran,
// 0 when it failed (logged by the engine).
int run_script_file(const char* path);
