// A UI library of 2,000 elements (components with two frames of three painters, labels, images,
// lists with an indicator), written by tools/sui_writer.h into a writable copy. Pair:
//   load:   the library read from its file (header, "LIBS", "ELEM", "NAME") into element records and
//           released again / the same "ELEM" bytes, already in memory, decoded into plain tagged maps.
// The "ratio" line is ours over the baseline (above 1: slower than the plain decode).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/file_setup.h"
#include "bench/ratio.h"
#include "core/file_cache_manager.h"
#include "core/file_util.h"
#include "core/mem_stream.h"
#include "core/sio_data.h"
#include "sui/sdata.h"
#include "sui/sdata_library.h"
#include "tools/sui_writer.h"

namespace {

using clib::sio_data;
using sui_writer::fields;
using sui_writer::frame;
using sui_writer::list;

constexpr int element_count = 2000;

sui_writer::library make_library() {
    std::vector<sui_writer::element> elements;
    std::vector<sui_writer::name> names;
    for (int i = 0; i < element_count; ++i) {
        const std::string n = "element_" + std::to_string(i);
        sio_data painter = fields({{5, sio_data("child")},
                                   {6, sio_data(i % 300)},
                                   {7, sio_data(i % 200)},
                                   {12, sio_data((unsigned char)200)},
                                   {15, sio_data("on_touch_began")},
                                   {0, sio_data((unsigned char)1)},
                                   {2, sio_data("bench:element_0")}});
        switch (i % 4) {
            case 0:
                elements.emplace_back(
                    6, fields({{1, sio_data(n)},
                               {2, sio_data(120)},
                               {3, sio_data(40)},
                               {18, sio_data(100)},
                               {23, list({frame({{1, painter}, {2, painter}, {12, painter}}),
                                          frame({{1, painter}, {9, painter}, {3, painter}})})}}));
                break;
            case 1:
                elements.emplace_back(2, fields({{1, sio_data(n)},
                                                 {18, sio_data("serif")},
                                                 {19, sio_data(18.0f)},
                                                 {21, sio_data(0xFF203040u)},
                                                 {24, sio_data((unsigned char)1)}}));
                break;
            case 2:
                elements.emplace_back(1, fields({{1, sio_data(n)}, {19, sio_data(4)}, {21, sio_data(32)}}));
                break;
            default:
                elements.emplace_back(
                    7, fields({{1, sio_data(n)},
                               {25, sio_data((unsigned char)0x10)},
                               {28, fields({{1, sio_data(3)}, {15, sui_writer::painter(12, painter)}})}}));
                break;
        }
        names.push_back({n, std::uint16_t(i)});
    }
    sui_writer::library lib;
    lib.elem(elements).names(names);
    return lib;
}

struct setup {
    std::string root;
    std::string elem_bytes;  // the "ELEM" section's body

    setup() {
        root = bench::temp_write_root("bench_sui");
        const sui_writer::library lib = make_library();
        const std::string file = lib.file();
        clib::string path;
        clib::file_util::get_write_path("ui/bench.sui", path);
        clib::file_util::mkfiledir(path.c_str(), true);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        const std::string body = lib.body();
        elem_bytes = body.substr(body.find("ELEM") + 8);
    }
    ~setup() { std::filesystem::remove_all(root); }
};

setup& env() {
    static setup s;
    return s;
}

void load(benchmark::State& state) {
    env();
    sui::sdata_manager& m = sui::sdata_manager::get_instance();
    for (auto _ : state) {
        sui::sdata_library* l = m.load("ui/bench.sui", "bench");
        if (!l || l->get_element_count() != element_count) state.SkipWithError("library did not load");
        benchmark::DoNotOptimize(l);
        m.unload("bench");
    }
}
BENCHMARK(load)->Unit(benchmark::kMillisecond);

void load_plain_maps(benchmark::State& state) {
    const std::string& bytes = env().elem_bytes;
    for (auto _ : state) {
        clib::simem_stream in(bytes.data(), bytes.size(), false);
        sio_data count;
        count.unserializ(&in);
        std::vector<sio_data> decoded;
        decoded.reserve(2 * element_count);
        for (int i = 0; i < element_count; ++i) {
            sio_data kind, map;
            kind.unserializ(&in);
            map.unserializ(&in);
            decoded.push_back(std::move(kind));
            decoded.push_back(std::move(map));
        }
        benchmark::DoNotOptimize(decoded.data());
    }
}
BENCHMARK(load_plain_maps)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv, {{"load", "load_plain_maps"}});
}
