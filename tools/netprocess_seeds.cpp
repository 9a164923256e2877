// netprocess_seeds DIR: writes the seed corpus of the script bridge's fuzz target into
// DIR/netprocess_fuzz/: a selector byte (0 the scalar function, 1 the shapes function of the target's
// description) followed by package bodies made with our own encoders.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/mem_stream.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "core/sio_list.h"

namespace {

using bytes = std::vector<unsigned char>;

// Serializes the values back to back behind the selector, adding no count or separator of its own.
// With no values the result is the selector alone, and the size check skips the copy from an empty
// stream.
bytes body(unsigned char selector, const std::vector<clib::sio_data>& values) {
    clib::somem_stream out;
    for (const auto& v : values) v.serializ(&out);
    bytes b(1 + out.get_data_size());
    b[0] = selector;
    if (out.get_data_size()) std::memcpy(b.data() + 1, out.get_data(), out.get_data_size());
    return b;
}

// Creates missing parent folders too, and an existing folder is no error. A folder that cannot be
// made throws instead of returning false; a file that cannot be opened or fully written returns
// false.
bool save(const std::filesystem::path& dir, const std::string& name, const bytes& b) {
    std::filesystem::create_directories(dir);
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// Builds a map with the id under key 1, the name under key 2 and a list of two unsigned numbers
// under key 3, the first being the largest 32-bit value. The local handle to the list ends on
// return, so the map's value has to keep the list alive.
clib::ref_ptr<clib::sdata_map> item(int id, const char* name) {
    auto m = clib::ref_ptr<clib::sdata_map>::adopt(clib::sdata_map::create());
    auto counts = clib::ref_ptr<clib::sio_list>::adopt(clib::sio_list::create());
    counts->push(clib::sio_data(4294967295u));
    counts->push(clib::sio_data(7u));
    m->write(clib::sio_data(1), clib::sio_data(id));
    m->write(clib::sio_data(2), clib::sio_data(name));
    m->write(clib::sio_data(3), clib::sio_data(counts.get()));
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: netprocess_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / "netprocess_fuzz";
    // &= evaluates save whatever ok already holds, so one failed seed does not skip the rest.
    bool ok = true;
    // The casts pick the type each value is stored with. Several values need exactly that type:
    // 200 does not fit a signed char, 60000 a signed 16-bit short, nor 1 << 40 a 32-bit integer.
    ok &= save(dir, "scalars",
               body(0, {true, char(-2), (unsigned char)200, short(-300), (unsigned short)60000, -7,
                        4294967295u, 1.5f, 2.25, (long long)(1ll << 40), "text"}));
    // Same selector as above but only two values, so the package ends long before the eleven of
    // the full one.
    ok &= save(dir, "scalars_short", body(0, {false, char(1)}));
    // The length is passed separately because the bytes contain a zero.
    const unsigned char raw[] = {1, 0, 2};
    ok &=
        save(dir, "odd_types", body(0, {clib::sio_data(raw, 3), (unsigned long long)5, clib::sio_data("x")}));

    auto numbers = clib::ref_ptr<clib::sio_list>::adopt(clib::sio_list::create());
    for (int i = 0; i < 4; ++i) numbers->push(clib::sio_data(i));
    // The leaf has only key 1, while the tree also has key 2, a list of child maps. That gives a
    // nesting of two levels which ends at a node without children.
    auto leaf = clib::ref_ptr<clib::sdata_map>::adopt(clib::sdata_map::create());
    leaf->write(clib::sio_data(1), clib::sio_data(item(2, "leaf").get()));
    auto children = clib::ref_ptr<clib::sio_list>::adopt(clib::sio_list::create());
    children->push(clib::sio_data(leaf.get()));
    auto tree = clib::ref_ptr<clib::sdata_map>::adopt(clib::sdata_map::create());
    tree->write(clib::sio_data(1), clib::sio_data(item(1, "root").get()));
    tree->write(clib::sio_data(2), clib::sio_data(children.get()));
    auto items = clib::ref_ptr<clib::sio_list>::adopt(clib::sio_list::create());
    items->push(clib::sio_data(item(3, "a").get()));
    items->push(clib::sio_data(item(4, "b").get()));
    // The maps returned by item are temporaries that live until this whole statement ends, so
    // their raw pointers stay valid while body serializes them.
    ok &= save(dir, "shapes",
               body(1, {clib::sio_data(item(9, "one").get()), clib::sio_data(numbers.get()),
                        clib::sio_data(tree.get()), clib::sio_data(items.get())}));

    // Each round wraps the previous value in a new one-element list: 1, then [1], then [[1]], up
    // to 40 levels. The push must come before nested is replaced, or the inner levels would be
    // lost.
    clib::sio_data nested = clib::sio_data(1);
    for (int i = 0; i < 40; ++i) {
        auto l = clib::ref_ptr<clib::sio_list>::adopt(clib::sio_list::create());
        l->push(nested);
        nested = clib::sio_data(l.get());
    }
    // The deep list takes the second place, where the shapes seed has its flat list of numbers,
    // and a plain false stands where that seed has a map.
    ok &= save(dir, "deep_list", body(1, {clib::sio_data(false), nested}));
    if (!ok) std::fprintf(stderr, "netprocess_seeds: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
