// Feeds arbitrary bytes to the LZMA-alone decoder through decompress, with a 1 MiB limit on the size
// the data may state.
#include <cstddef>
#include <cstdint>

#include "core/data.h"
#include "core/memory_manager.h"
#include "platform/android/android_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::set_log_to_stderr(false);
    unsigned char* out = nullptr;
    std::size_t length = 1 << 20;
    if (clib::data::decompress(clib::scompress_type_lzma, data, size, out, length) && length > (1u << 20))
        __builtin_trap();
    clib::memory_manager::shared().release_memory(out);
    return 0;
}
