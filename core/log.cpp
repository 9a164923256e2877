/*
 * Formats each message into a stack buffer and hands it to the Android log. The three print
 * functions differ only in priority and return 1 whatever the write returns. The process-wide
 * debug switches (an atomic mask) and the log folder text are kept apart: the message path reads
 * neither.
 */
#include "core/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/android/android_log.h"

namespace clib {
namespace {

// 0x17 is 1 + 2 + 4 + 16, so bits 0, 1, 2 and 4 start set and bit 3 clear.
std::atomic<unsigned> switches{0x17};
char log_dir[256];

int write_formatted(int priority, const char* format, va_list args) {
    char buffer[1024];
    if (!format) format = "";
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    // After a formatting failure the buffer's content cannot be relied on, so an empty message is
    // sent.
    if (n < 0) buffer[0] = '\0';
    return platform::android_log_write(priority, log_tag, buffer);
}

bool set_switch(unsigned bit, bool on) {
    if (on)
        switches.fetch_or(1u << bit);
    else
        switches.fetch_and(~(1u << bit));
    return on;
}

}  // namespace

int log::print_log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_formatted(platform::log_info, format, args);
    va_end(args);
    return 1;
}

int log::print_warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_formatted(platform::log_warn, format, args);
    va_end(args);
    return 1;
}

int log::print_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_formatted(platform::log_error, format, args);
    va_end(args);
    return 1;
}

bool log::start_debug_error(bool on) {
    return set_switch(0, on);
}
bool log::start_debug_warning(bool on) {
    return set_switch(1, on);
}
bool log::start_debug_log(bool on) {
    return set_switch(2, on);
}
bool log::start_debug_file(bool on) {
    return set_switch(4, on);
}
unsigned log::debug_switches() {
    return switches.load();
}

void log::sprint_ex(const char* text) {
    if (text) std::fputs(text, stdout);
}

void set_log_dir(const char* path) {
    if (!path) return;
    std::strncpy(log_dir, path, sizeof log_dir - 1);
    // strncpy adds no terminator when path has 255 or more characters.
    log_dir[sizeof log_dir - 1] = '\0';
}

const char* get_log_dir() {
    return log_dir;
}

}  // namespace clib
