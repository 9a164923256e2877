// update_seeds DIR: writes the seed corpora of the updater's fuzz targets into DIR/<target>/: containers
// (stored, zlib, LZMA, with a long name) and one message of each kind the client decodes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/data.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "core/sio_list.h"
#include "net/npackage.h"
#include "net/supdate/net_update.h"
#include "net/supdate/update_file.h"

namespace {

// Main sets this once, before the first save, and each output path is built from it. Seeds are
// either finished containers passed straight to save or value lists that message encodes first.
// Failures come back as false and are gathered in one flag, so a bad seed doesn't stop the later
// ones.
std::filesystem::path root;

// Empty bytes count as a failure, though the empty file has been created by then.
bool save(const char* target, const char* name, const std::string& bytes) {
    std::filesystem::create_directories(root / target);
    std::ofstream out(root / target / name, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out) && !bytes.empty();
}

// A message seed: the id's offset from 970 in the first byte, then the encoded values.
bool message(const char* name, std::uint32_t id, const std::vector<clib::sio_data>& values) {
    clib::npackage p;
    // Values are written back to back with no count in front; a value that fails to encode returns
    // before any file is touched.
    for (const clib::sio_data& v : values)
        if (!v.serializ(&p)) return false;
    // One byte is enough for the id: 975 becomes 5.
    std::string bytes(1, char(id - supdate::msg_first));
    bytes.append(reinterpret_cast<const char*>(p.get_data()), p.get_data_size());
    return save("update_message_fuzz", name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: update_seeds DIR\n");
        return 2;
    }
    root = argv[1];
    const std::string name = "fuzz/file.bin";
    // Each line carries the length so far, so the lines are alike but not identical.
    std::string text;
    while (text.size() < 4000) text += "a line of the file " + std::to_string(text.size()) + "\n";
    bool ok = true;
    // The &= operator doesn't short-circuit, so this save and the later ones run even when ok is
    // already false.
    ok &= save("update_container_fuzz", "stored", supdate::make_container(name, text.substr(0, 300), 0));
    ok &=
        save("update_container_fuzz", "zlib", supdate::make_container(name, text, clib::scompress_type_zlib));
    ok &=
        save("update_container_fuzz", "lzma", supdate::make_container(name, text, clib::scompress_type_lzma));
    ok &= save("update_container_fuzz", "long_name",
               supdate::write_container(name, "payload", 0, 7, std::string(300, 'n')));

    ok &= message("device_error", supdate::msg_device_error,
                  {clib::sio_data("device"), clib::sio_data("banned")});
    // Version 3, then an operation count of 2, matching the two records built below.
    ok &= message("op_version", supdate::msg_op_version, {clib::sio_data(3u), clib::sio_data(2u)});
    clib::sio_list* list = clib::sio_list::create();
    // Record 1 is a download (type 1), record 2 a delete (type 3).
    for (unsigned i = 1; i <= 2; ++i) {
        supdate::op_data op;
        op.opid = i;
        op.type = std::uint8_t(i == 2 ? 3 : 1);
        op.path = i == 2 ? "old.txt" : "ui/login.sui";
        op.size = 1234;
        clib::sdata_map* m = clib::sdata_map::create();
        op.write(m);
        list->push(clib::sio_data(m));
        clib::sdata_map::del(m);
    }
    // A bare number after the two maps gives the decoder an element that is not an operation
    // record.
    list->push(clib::sio_data(5u));
    ok &= message("op_return", supdate::msg_op_return, {clib::sio_data(list)});
    // The list is released only after message has encoded it.
    clib::sio_list::del(list);
    // 32 hex digits, the length of an MD5 key in text form.
    const std::string key = "0123456789abcdef0123456789abcdef";
    ok &= message("file_start", supdate::msg_file_start,
                  {clib::sio_data(key), clib::sio_data(1000u), clib::sio_data(7u)});
    const unsigned char piece[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // File id 7 repeats the one in file_start; then come offset 0, length 16 and the 16 bytes
    // themselves.
    ok &= message("file_data", supdate::msg_file_data,
                  {clib::sio_data(7u), clib::sio_data(0u), clib::sio_data(16u), clib::sio_data(piece, 16)});
    // The last value is 0 for a finished transfer; update_server sends 1 there for an unknown key.
    ok &= message("file_complete", supdate::msg_file_complete,
                  {clib::sio_data(key), clib::sio_data(0u), clib::sio_data(0)});
    if (!ok) std::fprintf(stderr, "update_seeds: a seed could not be made\n");
    return ok ? 0 : 1;
}
