// The parser of ETC files (PKM, plain or in the MINZ container).
#include "tests/fuzz/texture_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz_texture_parser(engine::texture_family_etc, data, size);
}
