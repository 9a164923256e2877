// The device log, standing in for the Android log: lines go to standard error as "P/tag: text" and to
// any sink a test installs. Priorities are the Android log's: 4 info, 5 warning, 6 error.
// Any thread may call these; the sink is called under the log's own lock.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

enum log_priority { log_info = 4, log_warn = 5, log_error = 6 };

// Writes one line of text as it is (never interpreted as a format). Returns 1.
int android_log_write(int priority, const char* tag, const char* text);

using log_sink = std::function<void(int priority, const char* tag, const char* text)>;

// Installs a sink that receives every line after it is written to standard error; an empty function
// removes it. Returns the sink that was installed before.
log_sink set_log_sink(log_sink sink);

// Turns the standard-error copy off or on (tests that log thousands of lines switch it off).
void set_log_to_stderr(bool on);

// Test helper: captures every line written while it lives; restores the previous sink afterwards.
class scoped_log_capture {
public:
    struct line {
        int priority;
        std::string tag;
        std::string text;
    };
    scoped_log_capture();
    ~scoped_log_capture();
    scoped_log_capture(const scoped_log_capture&) = delete;
    scoped_log_capture& operator=(const scoped_log_capture&) = delete;

    std::vector<line> lines() const;
    // True when some captured line's text contains the given piece.
    bool contains(const std::string& piece) const;
    void clear();

private:
    struct state;
    state* state_;
    log_sink previous_;
};

}  // namespace platform
