// The ".sad" reader on the input as a whole file: whatever its counts and offsets say, the reader must
// answer without reading outside the bytes; a file it accepts names a mask search offset within them,
// and every state it keeps has frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sui/animated_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sui::animated_resource r;
    std::uint64_t search = 0;
    if (sui::read_animated_resource(data, size, r, search) != sui::sad_read_result::ok) return 0;
    if (search > size) std::abort();
    for (const auto& [id, state] : r.states)
        if (state.frame_count == 0 || state.frames.size() != state.frame_count || state.interval == 0)
            std::abort();
    return 0;
}
