// clib::log: the program's log. A message is formatted printf-style into a 1024-byte buffer (cut at its
// end) and written as text to the device log under the tag "quorvel": info, warning or error priority.
// The program's own messages go through print_error. Any thread may log.
#pragma once

namespace clib {

inline constexpr const char* log_tag = "quorvel";

class log {
public:
    static int print_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static int print_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static int print_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // The debug switches (bit 0 error, 1 warning, 2 log, 4 file; all set at start) are recorded only:
    // they do not change what is written. Each returns its argument.
    static bool start_debug_error(bool on);
    static bool start_debug_warning(bool on);
    static bool start_debug_log(bool on);
    static bool start_debug_file(bool on);
    static unsigned debug_switches();

    static void close_log() {}
    // Writes the text to standard output; a null text does nothing.
    static void sprint_ex(const char* text);
};

// Records the log folder (cut to 255 characters; null ignored). No log file is written.
void set_log_dir(const char* path);
const char* get_log_dir();

}  // namespace clib
