// Feeds arbitrary bytes to the MINZ container inflater.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/data.h"
#include "core/memory_manager.h"
#include "platform/android/android_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::set_log_to_stderr(false);
    unsigned char* out = nullptr;
    const int n = ccinflateMINZData(data, size, &out);
    if (n > 0) {
        std::uint32_t stated;
        // Bytes 12 to 15 hold the stated size. They are read only after a positive result, and by
        // memcpy because the input may not be aligned; the output may be shorter but never longer.
        std::memcpy(&stated, data + 12, 4);
        if (std::uint32_t(n) > stated) __builtin_trap();
    }
    clib::memory_manager::shared().release_memory(out);
    return 0;
}
