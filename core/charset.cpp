/*
 * Converts text in rounds through a single iconv descriptor, opened and closed within the call;
 * each round's output is appended to out, and any failure other than a full buffer discards it
 * all.
 */
#include "core/charset.h"

#include <iconv.h>

#include <cerrno>

namespace clib {

bool convert_charset(const char* from, const char* to, const char* text, std::size_t length,
                     clib::string& out) {
    out.clear();
    if (!text || length == 0) return true;
    if (!from || !to) return false;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* in = const_cast<char*>(text);
    std::size_t in_left = length;
    char buffer[1024];
    bool ok = true;
    while (in_left > 0) {
        char* o = buffer;
        std::size_t o_left = sizeof buffer;
        std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        out.append(buffer, sizeof buffer - o_left);
        // E2BIG only means the 1024-byte buffer is full: iconv has already advanced in and
        // in_left, so the next round continues there.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok) out.clear();
    return ok;
}

}  // namespace clib
