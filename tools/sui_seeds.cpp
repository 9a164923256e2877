// sui_seeds DIR: writes the seed corpus of the UI library fuzz target into DIR/sui_library_fuzz/: the
// bodies (everything after the common header, which the target puts in front) of libraries with every
// section and record kind, references by index and by name, and broken forms (lengths and counts past
// the end, a cut body).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/sui_writer.h"

using clib::sio_data;
using sui_writer::fields;
using sui_writer::frame;
using sui_writer::i32;
using sui_writer::list;
using sui_writer::painter;
using sui_writer::text;
using sui_writer::u8;

namespace {

std::filesystem::path root;

bool save(const char* name, const std::string& bytes) {
    const std::filesystem::path dir = root / "sui_library_fuzz";
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// Every record kind, with frames, painters of each kind, a thumb and indicators.
sui_writer::library full() {
    sio_data base =
        fields({{5, text("child")}, {6, i32(3)}, {7, i32(4)}, {8, sio_data(1.5f)}, {12, u8(200)}});
    sio_data frames = list({frame({{1, base},
                                   {2, fields({{25, text("text")}})},
                                   {3, fields({{31, sio_data(0xFF00FF00u)}})},
                                   {12, fields({{25, sio_data(0x80FFFFFFu)}, {27, i32(10)}})}}),
                            frame({{6, fields({{0, u8(0)}, {1, sio_data((unsigned short)1)}})},
                                   {9, fields({{0, u8(1)}, {2, text("full:label")}})}})});
    sui_writer::library lib;
    lib.libs = {"full", "other"};
    lib.ress({{0, "png bytes"}, {1, "jpg bytes"}})
        .elem({{6, fields({{1, text("panel")}, {2, i32(100)}, {3, i32(80)}, {23, frames}})},
               {1, fields({{18, i32(0)}, {19, i32(1)}, {21, i32(16)}, {22, i32(16)}})},
               {2, fields({{1, text("label")}, {19, sio_data(18.7f)}, {21, sio_data(0xFF000000u)}})},
               {10, fields({{24, u8(1)}, {30, u8(0)}})},
               {4, fields({{28, painter(1, base)}})},
               {7, fields({{25, u8(0x10)}, {28, fields({{1, i32(3)}, {15, painter(12, base)}})}})},
               {8, fields({{46, i32(2)}, {47, i32(3)}})},
               {17, fields({{24, i32(2)}})},
               {18, fields({{18, i32(30)}})},
               {5, fields({{18, sio_data((unsigned short)2)}})},
               {16, fields({})}})
        .names({{"panel", 0}, {"image", 1}, {"far", 900}})
        .pain();
    return lib;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sui_seeds DIR\n");
        return 2;
    }
    root = argv[1];
    bool ok = save("full", full().body());

    sui_writer::library order;
    order.names({{"a", 0}}).pain().elem({{12, fields({{1, text("x")}})}}).ress({});
    ok &= save("any_order", order.body());

    sui_writer::library texture_past;
    texture_past.ress({{0, "ok"}, {0, "short", 0xFFFFFFFFu}});
    ok &= save("texture_past_end", texture_past.body());

    sui_writer::library names_huge;
    names_huge.elem({{2, fields({})}}).names({{"n", 0}}, std::nullopt, 0xFFFFFFFFu);
    ok &= save("names_huge_count", names_huge.body());

    sui_writer::library elem_long;
    elem_long.elem({{2, fields({})}}, 0x7FFFFFFFu).elem({{2, fields({})}}, std::nullopt, i32(60000));
    ok &= save("elem_lengths", elem_long.body());

    const std::string whole = full().body();
    ok &= save("cut", whole.substr(0, whole.size() / 2));
    if (!ok) {
        std::fprintf(stderr, "sui_seeds: cannot write the seeds\n");
        return 1;
    }
    return 0;
}
