/*
 * Sends each log line to standard error and to one replaceable sink, both under a single
 * process-wide mutex, so lines from different threads do not mix. The capture class builds on this
 * by installing a sink that appends to its own locked list and putting the previous sink back when
 * it ends.
 */
#include "platform/android/android_log.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// Allocated once and not freed, so logging still works while static objects are being destroyed at
// exit.
std::mutex& log_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

log_sink& current_sink() {
    static log_sink* s = new log_sink;
    return *s;
}

bool to_stderr = true;

char priority_letter(int priority) {
    switch (priority) {
        case log_info:
            return 'I';
        case log_warn:
            return 'W';
        case log_error:
            return 'E';
        default:
            return 'D';
    }
}

}  // namespace

int android_log_write(int priority, const char* tag, const char* text) {
    if (!tag) tag = "";
    if (!text) text = "";
    std::lock_guard<std::mutex> lock(log_mutex());
    if (to_stderr) std::fprintf(stderr, "%c/%s: %s\n", priority_letter(priority), tag, text);
    // The mutex is held and is not recursive, so a sink must not log or call set_log_sink()
    // itself.
    if (current_sink()) current_sink()(priority, tag, text);
    return 1;
}

log_sink set_log_sink(log_sink sink) {
    std::lock_guard<std::mutex> lock(log_mutex());
    log_sink old = std::move(current_sink());
    current_sink() = std::move(sink);
    return old;
}

void set_log_to_stderr(bool on) {
    std::lock_guard<std::mutex> lock(log_mutex());
    to_stderr = on;
}

struct scoped_log_capture::state {
    mutable std::mutex mutex;
    std::vector<line> lines;
};

scoped_log_capture::scoped_log_capture() : state_(new state) {
    // The sink captures this pointer rather than the capture object.
    state* s = state_;
    previous_ = set_log_sink([s](int priority, const char* tag, const char* text) {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->lines.push_back({priority, tag, text});
    });
}

scoped_log_capture::~scoped_log_capture() {
    // Must come before the delete: set_log_sink() waits for a running sink call, after which
    // nothing uses state_.
    set_log_sink(std::move(previous_));
    delete state_;
}

std::vector<scoped_log_capture::line> scoped_log_capture::lines() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->lines;
}

bool scoped_log_capture::contains(const std::string& piece) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (const line& l : state_->lines)
        if (l.text.find(piece) != std::string::npos) return true;
    return false;
}

void scoped_log_capture::clear() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->lines.clear();
}

}  // namespace platform
