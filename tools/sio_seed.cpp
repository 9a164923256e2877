// sio_seed DIR: writes the seed corpora of the tagged-value fuzz targets, made with our own encoders:
// DIR/sio_value_fuzz/ (whole encoded values), DIR/sio_map_fuzz/ and DIR/sio_list_fuzz/ (container
// bodies, what follows the tag byte).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/limits.h"
#include "core/mem_stream.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "core/sio_list.h"

namespace {

using bytes = std::vector<unsigned char>;

// The bytes are copied out because the stream ends with this function. The first byte is the
// value's tag, which body_of() relies on.
bytes encode(const clib::sio_data& v) {
    clib::somem_stream out;
    v.serializ(&out);
    return bytes(out.get_data(), out.get_data() + out.get_data_size());
}

// Creates the directory when needed and replaces an existing file of the same name.
bool save(const std::filesystem::path& dir, const std::string& name, const bytes& b) {
    std::filesystem::create_directories(dir);
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose comes first so that the file is closed after a short write as well; it also reports a
    // failure to write bytes that were still buffered.
    return std::fclose(f) == 0 && ok;
}

// Holds the container in a value and drops the creation reference.
template <class C>
clib::sio_data hold(C* c) {
    // v has to take its reference before del_ref() gives up the creation one; the other way round
    // the container could be gone before v held it.
    clib::sio_data v(c);
    c->del_ref();
    return v;
}

// A list of n small maps.
clib::sio_data items(int n) {
    clib::sio_list* list = clib::sio_list::create();
    for (int i = 0; i < n; ++i) {
        clib::sdata_map* item = clib::sdata_map::create();
        // Number and text both grow with i: item 0 holds 0 and an empty text, item 3 holds 900 and
        // "aaa".
        item->write(clib::sio_data(short(1)), clib::sio_data((unsigned short)(i * 300)));
        item->write(clib::sio_data(short(2)), clib::sio_data(std::string(std::size_t(i), 'a')));
        list->push(hold(item));
    }
    return hold(list);
}

// A package body: fields of mixed widths and kinds, a nested map and a list of small maps.
clib::sio_data package() {
    clib::sdata_map* body = clib::sdata_map::create();
    body->write(clib::sio_data(1), clib::sio_data(7));
    body->write(clib::sio_data(2), clib::sio_data(-300));
    body->write(clib::sio_data(3), clib::sio_data(0x12345678u));
    body->write(clib::sio_data(4), clib::sio_data(-5000000000ll));
    body->write(clib::sio_data(5), clib::sio_data("player"));
    body->write(clib::sio_data(6), clib::sio_data(0.25f));
    body->write(clib::sio_data(7), clib::sio_data(1e100));
    // The length is passed because the data starts with a zero byte, which would end a C string at
    // once.
    body->write(clib::sio_data(8), clib::sio_data((const unsigned char*)"\x00\xFF\x10", 3));
    body->write(clib::sio_data("flag"), clib::sio_data(true));
    body->write(clib::sio_data(9), items(4));
    return hold(body);
}

// Wraps 42 in depth lists, from the inside out: depth 0 gives the bare 42, depth 2 gives [[42]].
clib::sio_data nested(int depth) {
    clib::sio_data v(42);
    for (int i = 0; i < depth; ++i) {
        clib::sio_list* l = clib::sio_list::create();
        l->push(v);
        v = hold(l);
    }
    return v;
}

// Built through the map writer instead of a map, with a whole package() nested under "pos".
clib::sio_data written_map() {
    clib::sdata_map_writer* w = clib::sdata_map_writer::create();
    w->write(clib::sio_data("id"), clib::sio_data(12));
    w->write(clib::sio_data("pos"), package());
    return hold(w);
}

// The body of an encoded container: its bytes after the tag.
bytes body_of(const clib::sio_data& v) {
    // Needs an encoding of at least one byte, the tag; with an empty one begin() + 1 would pass
    // the end.
    bytes b = encode(v);
    return bytes(b.begin() + 1, b.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sio_seed DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::filesystem::path value_dir = root / "sio_value_fuzz", map_dir = root / "sio_map_fuzz",
                                list_dir = root / "sio_list_fuzz";
    // The casts and literal suffixes choose the sio_data constructor, and with it the type that is
    // encoded. The names become the file names.
    const std::vector<std::pair<std::string, clib::sio_data>> values = {
        {"bool", clib::sio_data(true)},
        {"char", clib::sio_data(char(0x41))},
        {"short", clib::sio_data(short(-2))},
        {"uint", clib::sio_data(0x00120034u)},
        {"float", clib::sio_data(1.0f)},
        {"double", clib::sio_data(-2.5)},
        {"int64", clib::sio_data(0x100000000ll)},
        {"uint64", clib::sio_data(~0ull)},
        {"pointer", clib::sio_data(reinterpret_cast<void*>(std::uintptr_t(0x80000000u)))},
        {"text", clib::sio_data("abc")},
        {"bytes", clib::sio_data((const unsigned char*)"\x01\x02", 2)},
        {"package", package()},
        {"written_map", written_map()},
        {"deepest", nested(clib::max_decode_depth)},
    };
    bool ok = true;
    // save() stands before && ok so that it runs even after an earlier failure; with ok first, one
    // failed file would skip all the later ones.
    for (const auto& [name, v] : values) ok = save(value_dir, name, encode(v)) && ok;
    ok = save(map_dir, "package", body_of(package())) && ok;
    ok = save(map_dir, "written_map", body_of(written_map())) && ok;
    ok = save(map_dir, "empty", body_of(hold(clib::sdata_map::create()))) && ok;
    ok = save(list_dir, "items", body_of(items(6))) && ok;
    ok = save(list_dir, "nested", body_of(nested(8))) && ok;
    ok = save(list_dir, "empty", body_of(hold(clib::sio_list::create()))) && ok;
    if (!ok) std::fprintf(stderr, "sio_seed: cannot write under %s\n", argv[1]);
    return ok ? 0 : 1;
}
