// Feeds arbitrary text to the hexadecimal digest parser and the scrambler.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::uint64_t a = 0, b = 0;
    clib::math::str_to_md5(text.c_str(), a, b);
    std::vector<std::uint8_t> copy(data, data + size);
    // The key is the first 16 bytes of the input, or all of it when shorter, so an empty input
    // also tries an empty key.
    std::size_t key_len = size < 16 ? size : 16;
    clib::math::nor_process(copy.data(), copy.size(), data, key_len);
    // Running it twice with the same key must restore the bytes.
    clib::math::nor_process(copy.data(), copy.size(), data, key_len);
    if (copy != std::vector<std::uint8_t>(data, data + size)) __builtin_trap();
    return 0;
}
