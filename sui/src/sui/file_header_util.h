// sui::file_header_util: the check of a stored resource file's common 44-byte header before its bytes
// are used. A damaged file (too short, of another type, or whose header and body sizes do not add up to
// its length) is deleted, so that it can be fetched again; a file that cannot be opened is left alone.
//
// Any thread (the texture factory runs it on the task worker).
#pragma once

#include "core/file_header.h"

namespace sui {
namespace file_header_util {

using file_type = clib::file_util::file_type;

// Checks the file at the real path against the requested type; type 30 (any) accepts every type and
// hands the header's type back through the pointer. The file's size is stored through size when given.
// Sums are 64-bit; a header size below 44 fails like a wrong length. False (and the file deleted) on a
// mismatch, with the messages "[file_header_util]: error check_and_remove file_type:..." or
// "[file_header_util]:error check_and_remove file_size:..."; a file below 44 bytes is deleted silently.
bool check_and_remove(const char* path, file_type* type, int* size);
bool check_and_remove(const char* path, file_type type, int* size);

}  // namespace file_header_util
}  // namespace sui
