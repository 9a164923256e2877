// Feeds arbitrary bytes to the zlib decoders: one-shot decompress with an expected size taken from the
// input, and the growing inflater.
#include <cstddef>
#include <cstdint>

#include "core/data.h"
#include "core/memory_manager.h"
#include "platform/android/android_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::set_log_to_stderr(false);
    if (size < 2) return 0;
    auto& mm = clib::memory_manager::shared();
    unsigned char* out = nullptr;
    std::size_t length = (std::size_t(data[0]) << 12) | (std::size_t(data[1]) << 4);
    const std::size_t expected = length;
    if (clib::data::decompress(clib::scompress_type_zlib, data + 2, size - 2, out, length) &&
        length > expected)
        __builtin_trap();
    mm.release_memory(out);
    out = nullptr;
    clib::data::ZlipInflateMemoryWithHint(data + 2, size - 2, out, length, data[0]);
    mm.release_memory(out);
    return 0;
}
