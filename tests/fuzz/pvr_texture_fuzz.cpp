// The parser of PVR files (legacy and version-3 headers, plain or in the CCZ container).
#include "tests/fuzz/texture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_texture_parser(engine::texture_family_pvr, data, size);
}
