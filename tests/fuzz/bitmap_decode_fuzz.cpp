// Image decoding by bitmap type, as the UI decodes bytes from libraries, files and animation resources:
// the first byte chooses the type (0..17), the rest is the bytes (a common header in front is taken as
// the decoder does). Damaged bytes must give false and leave nothing decoded, never a crash, a hang or
// an overrun.
#include <cstddef>
#include <cstdint>

#include "sui/bitmap_util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    auto type = sui::bitmap_util::bitmap_type(data[0] % 18);
    sui::bitmap_info info;
    sui::bitmap_util::load_by_filestream_ex(data + 1, unsigned(size - 1), type, info, "fuzz/x.sad", 7);
    volatile int acreage = sui::bitmap_util::get_acreage(info);
    (void)acreage;
    sui::bitmap_util::dispose_data(info);
    return 0;
}
