// Picture decoding from memory: the first byte chooses the format (even: png, odd: jpg), the rest is
// the picture. Damaged pictures must give false, never a crash, a hang or an overrun.
#include <cstddef>
#include <cstdint>

#include "platform/engine/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    engine::image img;
    engine::image_format format = (data[0] & 1) ? engine::image_format_jpg : engine::image_format_png;
    if (img.init_with_image_data(data + 1, size - 1, format)) {
        std::size_t n =
            std::size_t(img.get_width()) * std::size_t(img.get_height()) * std::size_t(img.bytes_per_pixel());
        volatile std::uint8_t sink = img.get_data()[n - 1];
        (void)sink;
    }
    return 0;
}
