// Feeds arbitrary bytes to the protocol description reader in both forms, then writes what was read
// and reads that back: the second read must give the same counts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/mem_stream.h"
#include "net/snet/ndes_text.h"
#include "net/snet/nmodule_manager.h"
#include "platform/android/android_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (platform::set_log_to_stderr(false), true);
    (void)quiet;
    for (bool binary : {false, true}) {
        std::vector<unsigned char> copy(data, data + size);
        clib::snet::nstruct_manager structs;
        clib::snet::nmodule_manager modules(structs);
        if (!modules.load_data(copy.data(), copy.size(), binary)) continue;
        structs.init();
        clib::somem_stream out;
        if (!modules.write_description(out, binary, false, nullptr)) continue;
        std::vector<unsigned char> again(out.get_data(), out.get_data() + out.get_data_size());
        clib::snet::nstruct_manager structs2;
        clib::snet::nmodule_manager modules2(structs2);
        if (!modules2.load_data(again.data(), again.size(), binary)) __builtin_trap();
        if (structs2.size() != structs.size() || modules2.modules().size() != modules.modules().size()) {
            __builtin_trap();
        }
    }
    return 0;
}
