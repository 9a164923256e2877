// Loads arbitrary bytes as a packed file database (the whole file is outside input) and reads every
// entry the loader accepted, whole, in place and across pages.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_db.h"
#include "core/file_util.h"
#include "tests/support/temp_folder.h"

namespace {

// A scratch write root for the whole run, removed at exit.
bool make_scratch() {
    static test_support::temp_folder scratch("clib_bigp_fuzz");
    if (!scratch.ok()) return false;
    clib::file_util::set_write_path((scratch.path() + "/").c_str());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = make_scratch();
    if (!ready) return 0;
    clib::string path;
    clib::file_util::get_write_path("fuzz.bigp", path);
    clib::file_util::mkfiledir(path.c_str(), true);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    auto db = clib::ref_ptr<clib::file_read_db>::adopt(new clib::file_read_db);
    if (!db->load("fuzz.bigp")) return 0;
    clib::vector<clib::file_des> entries;
    db->get_file_des_list(entries);
    std::vector<char> buffer;
    for (const clib::file_des& des : entries) {
        auto entry = clib::ref_ptr<clib::file_chunk_wrap>::adopt(db->get_chunk_wrap(des.md5));
        if (!entry) __builtin_trap();
        buffer.assign(entry->get_file_size(), 0);
        char* dst = buffer.data();
        if (entry->get_data(0, buffer.size(), dst) != buffer.size()) __builtin_trap();
        std::uint64_t usable = 0;
        if (const unsigned char* at = entry->get_data_ref(0, buffer.size(), usable)) {
            if (usable > buffer.size() ||
                (usable && (at[0] != static_cast<unsigned char>(buffer[0]) ||
                            at[usable - 1] != static_cast<unsigned char>(buffer[usable - 1]))))
                __builtin_trap();
        }
        entry->in_one_page();
        entry->in_one_page(1, 3);
    }
    return 0;
}
