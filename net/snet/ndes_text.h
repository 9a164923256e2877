// The readable text form of a protocol description, read into the registries by the description tool
// (tools/snd_tool.cpp), the sample game's build and the tests:
//
//   # a comment; blank lines are ignored
//   struct item [: base]        a struct type, optionally naming its parent
//       int id                  a field: type and name
//       string[] tags           "[]" after the type: a list of such values
//       struct:item[] children  a field of struct type "item"
//   end
//   module scene 1000 1099      a module owning the message ids 1000 to 1099
//       function enter 1000     a function and its message id
//           uint scene_id
//       end
//   end
//
// Types: bool char uchar short ushort int uint float double int64 string, and struct:NAME.
//
// Threading: plain functions; the registries given belong to the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/snet/nmodule_manager.h"
#include "net/snet/nstruct.h"

namespace clib {
namespace snet {

// Adds the structs and modules of the text to the registries. False on the first line that cannot be
// understood (an unknown word or type, a missing "end", a repeated name, a module range that is
// reversed or overlaps another), logged as "[snd] line %d: %s".
bool parse_description_text(const char* text, std::size_t length, nstruct_manager& structs,
                            nmodule_manager& modules);

}  // namespace snet
}  // namespace clib
