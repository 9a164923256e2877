// The body shared by the texture-parser fuzz targets: the first byte chooses the packed form (odd) or
// the plain one, the rest is the file. Damaged files must give false, never a crash, a hang or an
// overrun; every level of a parsed file must lie inside its bytes and have its format's size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/android/android_log.h"
#include "platform/engine/texture_data.h"

inline int fuzz_texture_parser(engine::texture_family family, const std::uint8_t* data, std::size_t size) {
    platform::set_log_to_stderr(false);
    if (size < 2) return 0;
    engine::texture_data t(family);
    if (t.init_with_contents_of_data(data + 1, size - 1, (data[0] & 1) != 0)) {
        for (int i = 0; i < t.get_levels(); ++i) {
            const engine::texture_level& l = t.get_level(i);
            if (l.length !=
                engine::level_size(t.get_pixel_format(), std::uint64_t(l.width), std::uint64_t(l.height)))
                __builtin_trap();
            volatile std::uint8_t sink = l.data[0];
            sink = l.data[l.length - 1];
            (void)sink;
        }
    }
    return 0;
}
