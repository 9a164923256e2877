// The downloaded-file container check and store on arbitrary bytes: whatever the container says, the
// check reads only the bytes that are there, allocates within the cap and writes only a checked file.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/math.h"
#include "net/supdate/update_file.h"
#include "tests/support/temp_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const test_support::temp_folder folder("update_container_fuzz");
    static const std::string target = (folder.ok() ? folder.path() : std::string("/tmp")) + "/file";
    static const std::string key = [] {
        clib::string hex;
        const std::string name = "fuzz/file.bin";
        clib::math::md5(name.data(), name.size(), hex);
        return std::string(hex.c_str());
    }();
    supdate::file_analysis(data, size, target.c_str(), key.c_str());
    return 0;
}
