// The "CBB" hit-mask parser on the input, then hit tests over every state and frame of the result at
// points spread over and around each placed mask: nothing may be read outside the bit data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sui/animated_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sui::click_bitmap_data m;
    if (!sui::parse_click_bit_bitmap(data, size, m)) {
        if (m.has_mask || !m.masks.empty()) std::abort();
        return 0;
    }
    if (m.scale == 0) std::abort();
    for (const auto& [state, frames] : m.frames) {
        for (int f = 0; f <= int(frames.size()); ++f) {
            for (const auto& p : m.placements) {
                int w = p.mask < m.masks.size() ? m.masks[p.mask].width : 4;
                int h = p.mask < m.masks.size() ? m.masks[p.mask].height : 4;
                for (int dy : {-1, 0, 1, h / 2, h - 1, h, h + 1})
                    for (int dx : {-1, 0, 1, w / 2, w - 1, w, w + 1})
                        sui::click_mask_contains(m, &frames, f, short((p.x + dx) * m.scale),
                                                 short((p.y + dy) * m.scale));
            }
            sui::click_mask_contains(m, &frames, f, 32767, -32768);
        }
    }
    return 0;
}
