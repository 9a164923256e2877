// 500 images in a packed file database (ten animation files of 50 pictures each; BENCH_FACTORY_IMAGES
// sets the total, rounded up to a multiple of ten) made into GL textures through the texture factory (decoded
// on the task worker, created on this thread as results arrive, no per-frame limit) against a loop on one
// thread that reads, decodes and creates each image in turn. The "ratio" line is the factory's time over the
// loop's (below 1: the factory is faster). The factory's counter longest_frame_ms is the longest single frame
// step (task results and the factory's update): the stall a frame sees, where the loop stalls one frame for
// its whole time. Between steps this thread pauses 0.2 ms, as a frame loop leaves the processor to others,
// instead of spinning on the queues.
#include "sui/texture_factory.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/file_setup.h"
#include "bench/ratio.h"
#include "core/file_db.h"
#include "core/file_header.h"
#include "core/mem_stream.h"
#include "core/singleton.h"
#include "core/task.h"
#include "platform/engine/image.h"
#include "platform/engine/texture2d.h"
#include "platform/surface/picture_writer.h"
#include "tests/support/gl_context.h"

namespace {

constexpr int file_count = 10;
const int images_per_file = int((bench::env_size("BENCH_FACTORY_IMAGES", 500) + file_count - 1) / file_count);
constexpr int side = 64;

struct fixture {
    test_support::gl_context ctx{64, 64};
    std::string root;
    clib::ref_ptr<clib::file_read_db> db;
    std::vector<std::string> names;
    std::vector<std::pair<int, int>> places;  // the same layout in every file

    fixture() {
        if (!ctx.ok()) std::abort();
        root = bench::temp_write_root("clib_bench_tex");
        std::vector<char> body;
        for (int i = 0; i < images_per_file; ++i) {
            std::vector<std::uint8_t> px(side * side * 4);
            for (std::size_t p = 0; p < px.size(); ++p) px[p] = std::uint8_t(p * 7 + i * 13);
            std::vector<std::uint8_t> png = picture_writer::encode_png(px.data(), side, side, 4);
            places.push_back({44 + int(body.size()), int(png.size())});
            body.insert(body.end(), png.begin(), png.end());
        }
        clib::somem_stream file;
        clib::file_util::write_headed_file(file, clib::file_util::file_type_animation, body.data(),
                                           body.size());
        clib::file_write_db writer;
        for (int f = 0; f < file_count; ++f) {
            names.push_back("anim/a" + std::to_string(f) + ".sad");
            writer.add(names.back().c_str(), file.get_data(), file.get_data_size());
        }
        db = bench::register_packed(writer);
    }
    ~fixture() {
        clib::file_db_manager::get_instance().remove(db.get());
        std::filesystem::remove_all(root);
    }
};

fixture& shared() {
    static fixture f;
    return f;
}

void release(std::vector<engine::texture2d*>& textures) {
    for (engine::texture2d* t : textures)
        if (t) t->del_ref();
    textures.clear();
}

void factory_500_images(benchmark::State& state) {
    fixture& f = shared();
    sui::texture_factory factory;
    factory.set_work_time(-1);
    auto& tasks = clib::singleton<clib::taskmanager>::get_instance();
    std::vector<engine::texture2d*> made;
    double longest = 0;
    for (auto _ : state) {
        int completed = 0;
        for (int n = 0; n < file_count; ++n) {
            auto* t = new sui::tf_task;
            t->id = n;
            for (const auto& p : f.places) {
                sui::texture_parm image;
                image.path = f.names[n].c_str();
                image.offset = p.first;
                image.length = p.second;
                image.file_type = clib::file_util::file_type_animation;
                t->images.push_back(image);
            }
            t->complete = [&](int, clib::vector<engine::texture2d*>& v) {
                made.insert(made.end(), v.begin(), v.end());
                ++completed;
            };
            factory.add_task(t);
        }
        while (completed < file_count || factory.is_busy()) {
            auto start = std::chrono::steady_clock::now();
            tasks.onupdate(0);
            factory.update();
            longest = std::max(
                longest,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (made.size() != std::size_t(file_count * images_per_file)) state.SkipWithError("missing textures");
        state.PauseTiming();
        release(made);
        state.ResumeTiming();
    }
    state.counters["longest_frame_ms"] = longest;
}

void one_thread_loop_500_images(benchmark::State& state) {
    fixture& f = shared();
    std::vector<engine::texture2d*> made;
    std::vector<char> buffer;
    for (auto _ : state) {
        for (int n = 0; n < file_count; ++n) {
            clib::ref_ptr<clib::file_chunk_wrap> entry = clib::ref_ptr<clib::file_chunk_wrap>::adopt(
                clib::file_db_manager::get_instance().find_file(f.names[n].c_str()));
            for (const auto& p : f.places) {
                buffer.resize(std::size_t(p.second));
                char* dst = buffer.data();
                entry->get_data(std::uint64_t(p.first), std::uint64_t(p.second), dst);
                clib::ref_ptr<engine::image> img = clib::ref_ptr<engine::image>::adopt(new engine::image);
                auto* t = new engine::texture2d;
                if (!img->init_with_image_data(reinterpret_cast<const unsigned char*>(buffer.data()),
                                               buffer.size(), engine::image_format_png) ||
                    !t->init_with_image(img.get()))
                    state.SkipWithError("decode failed");
                made.push_back(t);
            }
        }
        state.PauseTiming();
        release(made);
        state.ResumeTiming();
    }
}

BENCHMARK(factory_500_images)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(one_thread_loop_500_images)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_with_ratios(argc, argv,
                                  {{"factory_500_images/real_time", "one_thread_loop_500_images/real_time"}});
}
