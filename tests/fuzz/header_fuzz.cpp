// Feeds arbitrary bytes to the common file header's readers and rules.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/file_header.h"
#include "core/mem_stream.h"
#include "platform/android/android_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::set_log_to_stderr(false);
    namespace fu = clib::file_util;
    fu::file_header h;
    if (fu::read_header(data, size, h)) {
        for (std::uint8_t type : {std::uint8_t(fu::file_type_any), std::uint8_t(fu::file_type_ui_library)}) {
            // A header that passes must account for the whole input, header and body together. The
            // sum is made in 64 bits so that a large stated size can't wrap round to a match.
            if (fu::check_header(h, type, size) == fu::header_ok &&
                h.header_size + std::uint64_t(h.size) != size)
                __builtin_trap();
        }
    }
    clib::simem_stream in(data, size, false);
    // The stream reader must stop right after the header, where the body begins.
    if (fu::read_header(in, h) && in.get_current_offset() != h.header_size) __builtin_trap();

    // open_data_file gets a copy it may write to, since the fuzzer's input must stay unchanged.
    std::vector<unsigned char> copy(data, data + size);
    std::size_t offset = 0, body = 0;
    if (fu::open_data_file(copy.data(), copy.size(), offset, body) && offset + body != size) __builtin_trap();
    return 0;
}
