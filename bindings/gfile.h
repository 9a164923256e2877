// The script module gfile: files by logical name (existence, size, copy, move, rename, remove), the
// three path roots, folders (make, remove, list), registering a packed file database, and file objects
// (clib::file, the collecting class "file") that read and write fixed-width values and move bytes to
// and from the buffers of gbuff.
//
// A registered database is mapped from its writable copy, so that copy is never opened for writing or
// copied onto while it is registered: truncating it would pull the file from under its own mapping.
//
// Threading: the thread that owns the Lua state.
#pragma once

#include <lua.hpp>

#include "bindings/gbuff.h"
#include "bindings/swrap.h"
#include "core/file.h"

SWRAP_TYPE(clib::file, "clib::file *");

// The user hook stores the hand-written natives create, read_buff and list_file; the embedded chunk is
// empty.
SWRAP_DECLARE_MODULE(gfile);
