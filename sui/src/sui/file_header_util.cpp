/*
 * Judges a stored file by its length and its 44-byte header, and deletes it when a check fails.
 * Length and header are read in one go; then the header's presence, the type and the sizes are
 * checked in that order, each failure ending the call with false. A file that cannot be opened or
 * measured is refused but kept.
 */
#include "sui/file_header_util.h"

#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdio>

#include "core/file_util.h"
#include "core/log.h"

namespace sui {
namespace file_header_util {

namespace {

// Reads the file's size and its first 44 bytes; false when it cannot be opened or its size not read.
bool read_start(const char* path, std::uint64_t& length, unsigned char (&raw)[44], bool& have_header) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    struct stat st;
    bool ok = ::fstat(fileno(f), &st) == 0;
    if (ok) {
        length = std::uint64_t(st.st_size);
        have_header = length >= sizeof raw && std::fread(raw, 1, sizeof raw, f) == sizeof raw;
    }
    std::fclose(f);
    return ok;
}

}  // namespace

bool check_and_remove(const char* path, file_type* type, int* size) {
    if (!path) return false;
    std::uint64_t length = 0;
    unsigned char raw[clib::file_util::file_header::serial_size];
    bool have_header = false;
    if (!read_start(path, length, raw, have_header)) return false;
    // Stored before the checks, so the caller gets it even for a file that is then deleted; a
    // length of 3000000000 is handed over as 2147483647.
    if (size) *size = length > std::uint64_t(INT_MAX) ? INT_MAX : int(length);
    if (!have_header) {
        clib::file_util::fremove(path, true);
        return false;
    }
    clib::file_util::file_header h;
    h.unserial(raw);
    std::uint8_t requested = type ? std::uint8_t(*type) : std::uint8_t(clib::file_util::file_type_any);
    if (requested == clib::file_util::file_type_any) {
        // The type goes out before the sizes are checked, so it may be set although the result is
        // false.
        if (type) *type = file_type(h.file_type);
    } else if (h.file_type != requested) {
        clib::log::print_error(
            "[file_header_util]: error check_and_remove file_type:%d header_type:%d, path: %s \n",
            int(requested), int(h.file_type), path);
        clib::file_util::fremove(path, true);
        return false;
    }
    // The type is settled by now, so any is passed and the sizes decide.
    if (clib::file_util::check_header(h, clib::file_util::file_type_any, length) !=
        clib::file_util::header_ok) {
        clib::log::print_error(
            "[file_header_util]:error check_and_remove file_size:%lld header_file_size:%lld path: %s \n",
            (long long)length, (long long)(std::uint64_t(h.header_size) + h.size), path);
        clib::file_util::fremove(path, true);
        return false;
    }
    return true;
}

bool check_and_remove(const char* path, file_type type, int* size) {
    return check_and_remove(path, &type, size);
}

}  // namespace file_header_util
}  // namespace sui
