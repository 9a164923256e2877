// The TGA decoder: the input is the file. Damaged files must give false, never a crash, a hang or an
// overrun; a decoded picture's pixels must all be there.
#include <cstddef>
#include <cstdint>

#include "platform/android/android_log.h"
#include "platform/engine/tga_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::set_log_to_stderr(false);
    engine::tga_image img;
    if (img.init_with_data(data, size)) {
        std::size_t n =
            std::size_t(img.get_width()) * std::size_t(img.get_height()) * std::size_t(img.bytes_per_pixel());
        volatile std::uint8_t sink = img.get_data()[n - 1];
        (void)sink;
    }
    return 0;
}
