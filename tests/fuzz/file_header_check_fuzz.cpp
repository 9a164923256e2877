// The stored-file header check on a file of the input's bytes: the first byte is the requested file type
// (30 for any), the rest the file. Whatever the header says, the check must answer without a crash or an
// overrun, and the file must be kept exactly when the check passes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sui/file_header_util.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const std::string path = "/tmp/file_header_check_fuzz." + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    auto type = sui::file_header_util::file_type(data[0]);
    int length = -1;
    bool ok = sui::file_header_util::check_and_remove(path.c_str(), &type, &length);
    bool kept = ::access(path.c_str(), F_OK) == 0;
    if (ok != kept || length != int(size - 1)) std::abort();
    std::remove(path.c_str());
    return 0;
}
