// stream_seeds DIR: writes the seed corpora of the stream, header and decompression fuzz targets into
// DIR/<target>/ with our own writers (memory streams, the headed-file builder, zlib, LZMA-alone and
// MINZ writers).
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/data.h"
#include "core/file_header.h"
#include "core/mem_stream.h"
#include "core/memory_manager.h"

namespace {

// Set once by main before the first save. The directory it names must already exist, since save
// creates only the one level below it.
std::string root;

// The result of mkdir is ignored because a second seed of the same target finds its directory
// already there; a directory that is really missing shows up when fopen fails.
bool save(const char* target, const char* name, const void* data, std::size_t n) {
    const std::string dir = root + "/" + target;
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, n, f) == n;
    // fclose stands first so that the file is closed even after a short write, and its result
    // counts because buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

bool save(const char* target, const char* name, const clib::somem_stream& s) {
    return save(target, name, s.get_data(), s.get_data_size());
}

std::string sample_text() {
    std::string t;
    for (int i = 0; i < 200; ++i)
        t += "local value_" + std::to_string(i % 17) + " = " + std::to_string(i * 31) + "\n";
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: stream_seeds DIR\n");
        return 2;
    }
    root = argv[1];
    const std::string text = sample_text();
    bool ok = true;

    // Stream operations: op bytes followed by their operands.
    clib::somem_stream ops;
    // &= evaluates its right side even when ok is already false, so one failed seed does not keep
    // the later ones from being made; only the && chain within a statement stops early.
    ok &= ops.write_uchar(0) && ops.write_int(-7);
    ok &= ops.write_uchar(1) && ops.write_long(-2);
    ok &= ops.write_uchar(3) && ops.write_double(2.5);
    ok &= ops.write_uchar(5) && ops.write_bool(true);
    ok &= ops.write_uchar(8) && ops.write_string("a text") && ops.write_uchar(8) && ops.write_string("");
    ok &= ops.write_uchar(6 + 9 * 2) && ops.write_ushort(0xFFFF);
    ok &= save("stream_fuzz", "ops", ops);
    clib::somem_stream strings;
    ok &=
        strings.write_string("first") && strings.write_short(-3) && strings.write_string(text.substr(0, 300));
    ok &= save("stream_fuzz", "strings", strings);

    const std::uint8_t key[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                  0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x0F};
    clib::somem_stream plain, scrambled, library;
    ok &= clib::file_util::write_headed_file(plain, clib::file_util::file_type_data, text.data(), 400);
    ok &=
        clib::file_util::write_headed_file(scrambled, clib::file_util::file_type_data, text.data(), 400, key);
    ok &= clib::file_util::write_headed_file(library, clib::file_util::file_type_ui_library, "sui", 3);
    ok &= save("header_fuzz", "plain", plain) && save("header_fuzz", "scrambled", scrambled) &&
          save("header_fuzz", "library", library);

    // The zlib target reads a 2-byte expected-size prefix: 0x01 0x00 asks for 4 KiB.
    clib::somem_stream z;
    // The prefix goes in before the compressed data, and the 3000 bytes of text stay below the
    // 4096 it asks for.
    ok &= z.write_uchar(1) && z.write_uchar(0) && clib::data::zlib_compress(z, text.data(), 3000);
    ok &= save("zlib_fuzz", "text", z);

    unsigned char* lz = nullptr;
    std::size_t lz_length = 0;
    // The encoder reports success as 0 and hands its buffer back through lz, which must live until
    // save has written it and is then given to the memory manager.
    ok &= clib::LzmaCompress::shared().LzmaMemEncode(text.data(), text.size(), lz, lz_length) == 0;
    ok &= save("lzma_fuzz", "text", lz, lz_length);
    clib::memory_manager::shared().release_memory(lz);

    clib::somem_stream minz;
    ok &= clib::data::write_minz(minz, text.data(), text.size());
    ok &= save("minz_fuzz", "text", minz);

    if (!ok) std::fprintf(stderr, "stream_seeds: a seed could not be made\n");
    return ok ? 0 : 1;
}
