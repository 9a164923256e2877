// A 20 MiB resource update through the whole path, against copying the same bytes from file to file.
// BM_update: the updater asks the sample update server (same process, loopback) for a zlib-compressed
// file, receives it in pieces, checks it, unpacks it and stores it under its hashed write path.
// BM_file_copy: the 20 MiB file copied to another file with plain reads and writes, then made durable
// with fdatasync as the updater makes its stored files.
// BM_inflate_file: the update's zlib payload unpacked with zlib alone into a file, then made durable
// with fdatasync: the floor of the update's own work. The "ratio" lines are the update's time over each.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/ratio.h"
#include "core/data.h"
#include "core/file_util.h"
#include "core/mem_stream.h"
#include "core/singleton.h"
#include "core/task.h"
#include "net/supdate/update_manager.h"
#include "tools/update_server.h"

namespace {

// BENCH_UPDATE_MIB sets the size of the update in MiB (20).
const std::size_t file_size = bench::env_size("BENCH_UPDATE_MIB", 20) << 20;
const char* const name = "res/bundle.bin";

std::string make_file() {
    std::string s;
    s.reserve(file_size + 128);
    std::uint32_t x = 2463534242u;
    while (s.size() < file_size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s += "local item_" + std::to_string(x % 500) + " = { id = " + std::to_string(x % 100000) + " }\n";
        for (int i = 0; i < 8; ++i) s.push_back(char(x >> (i * 4)));
    }
    s.resize(file_size);
    return s;
}

struct setting {
    setting() {
        char tmpl[] = "/tmp/bench_update_XXXXXX";
        root = std::string(::mkdtemp(tmpl)) + "/";
        clib::file_util::set_write_path((root + "Documents/").c_str());
        data = make_file();
        manager = new clib::net_manager();
        manager->init(1, 1);
        manager->start_run();
        server.listen(manager);
        server.add_file(name, data, clib::scompress_type_zlib);
        auto& um = supdate::update_manager::instance();
        um.init();
        um.create(manager, "127.0.0.1", std::to_string(server.port()).c_str(), "");
        source = root + "source.bin";
        std::FILE* f = std::fopen(source.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        clib::somem_stream packed;
        if (!clib::data::zlib_compress(packed, data.data(), data.size())) std::abort();
        payload.assign(reinterpret_cast<const char*>(packed.get_data()), packed.get_data_size());
    }
    ~setting() {
        supdate::net_handler::instance().disconnect();
        server.stop();
        manager->dispose();
        manager->del_ref();
        std::filesystem::remove_all(root);
    }
    void frame() {
        manager->update(0);
        clib::singleton<clib::taskmanager>::get_instance().onupdate(0);
    }

    std::string root, source, data, payload;
    clib::net_manager* manager = nullptr;
    update_tool::update_server server;
};

setting& the_setting() {
    static setting s;
    return s;
}

void BM_update(benchmark::State& state) {
    setting& s = the_setting();
    auto& um = supdate::update_manager::instance();
    clib::string target;
    clib::file_util::get_write_path(name, target);
    for (auto _ : state) {
        um.add(name, 1, "", "");
        while (um.record_count() != 0) {
            s.frame();
            std::this_thread::yield();
        }
    }
    if (clib::file_util::fsize(target.c_str(), true) != int(file_size))
        state.SkipWithError("file not stored");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file_size));
}

void BM_file_copy(benchmark::State& state) {
    setting& s = the_setting();
    const std::string target = s.root + "copy.bin";
    std::string buffer(64 * 1024, '\0');
    for (auto _ : state) {
        std::FILE* in = std::fopen(s.source.c_str(), "rb");
        std::FILE* out = std::fopen(target.c_str(), "wb");
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            std::fwrite(buffer.data(), 1, n, out);
        std::fflush(out);
        ::fdatasync(fileno(out));
        std::fclose(in);
        std::fclose(out);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file_size));
}

void BM_inflate_file(benchmark::State& state) {
    setting& s = the_setting();
    const std::string target = s.root + "inflated.bin";
    std::string buffer(256 * 1024, '\0');
    std::size_t total = 0;
    for (auto _ : state) {
        std::FILE* out = std::fopen(target.c_str(), "wb");
        z_stream z{};
        if (!out || inflateInit(&z) != Z_OK) std::abort();
        z.next_in = reinterpret_cast<Bytef*>(s.payload.data());
        z.avail_in = uInt(s.payload.size());
        int rc = Z_OK;
        total = 0;
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            rc = inflate(&z, Z_NO_FLUSH);
            const std::size_t made = buffer.size() - z.avail_out;
            std::fwrite(buffer.data(), 1, made, out);
            total += made;
        }
        inflateEnd(&z);
        std::fflush(out);
        ::fdatasync(fileno(out));
        std::fclose(out);
    }
    if (total != file_size) state.SkipWithError("payload not unpacked whole");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file_size));
}

BENCHMARK(BM_update)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_file_copy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_inflate_file)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"BM_update/real_time", "BM_file_copy/real_time"},
                                   {"BM_update/real_time", "BM_inflate_file/real_time"}});
}
