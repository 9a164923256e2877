// snd_tool: writes a protocol description file ("net/netdes.snd") from its readable text form (see
// net/snet/ndes_text.h for the text).
//
//   snd_tool [--binary] [--header] [--key HEX32] INPUT.txt OUTPUT.snd
//
// --binary writes the binary form of the schema (default: the tagged-value map form); --header puts the
// common file header in front; --key scrambles the body under the given 16-byte key (32 hexadecimal
// digits; implies --header). The key comes from the caller: the tool holds none of its own.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/mem_stream.h"
#include "net/snet/ndes_text.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: snd_tool [--binary] [--header] [--key HEX32] INPUT.txt OUTPUT.snd\n");
    return 2;
}

// 32 hexadecimal digits, read as the 16 bytes they spell.
bool parse_key(const char* text, std::uint8_t key[16]) {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    if (!clib::math::str_to_md5(text, first, second)) return false;
    for (int i = 0; i < 8; ++i) {
        key[i] = std::uint8_t(first >> (8 * i));
        key[8 + i] = std::uint8_t(second >> (8 * i));
    }
    return true;
}

bool read_file(const char* path, std::vector<char>& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool write_file(const char* path, const unsigned char* data, std::size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool binary = false;
    bool headed = false;
    bool keyed = false;
    std::uint8_t key[16] = {};
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--binary") == 0) {
            binary = true;
        } else if (std::strcmp(argv[i], "--header") == 0) {
            headed = true;
        } else if (std::strcmp(argv[i], "--key") == 0) {
            if (++i >= argc || !parse_key(argv[i], key)) {
                std::fprintf(stderr, "snd_tool: --key takes 32 hexadecimal digits\n");
                return 2;
            }
            keyed = true;
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2) return usage();

    std::vector<char> text;
    if (!read_file(paths[0], text)) {
        std::fprintf(stderr, "snd_tool: cannot read %s\n", paths[0]);
        return 1;
    }
    clib::snet::nstruct_manager structs;
    clib::snet::nmodule_manager modules(structs);
    if (!clib::snet::parse_description_text(text.data(), text.size(), structs, modules)) {
        std::fprintf(stderr, "snd_tool: %s is not a valid description\n", paths[0]);
        return 1;
    }
    clib::somem_stream out;
    if (!modules.write_description(out, binary, headed, keyed ? key : nullptr) ||
        !write_file(paths[1], out.get_data(), out.get_data_size())) {
        std::fprintf(stderr, "snd_tool: cannot write %s\n", paths[1]);
        return 1;
    }
    return 0;
}
