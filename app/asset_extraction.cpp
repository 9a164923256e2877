/*
 * Copies the packaged assets out to plain files, 4096 bytes at a time, and reports progress after
 * each chunk. The detached thread enters through do_onzip_file, and onzip_list then makes each
 * folder, copies each asset and finishes with the marker file. A running byte count divided by the
 * list's total gives the fraction, so the total must be set before the first copy.
 */
#include "app/asset_extraction.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/asset_list.inc"
#include "app/java_bridge.h"
#include "core/file_util.h"
#include "platform/android/asset_source.h"

namespace {

constexpr std::size_t chunk_size = 4096;
// The largest fraction reported before the list is done (the float whose bits are 0x3F7FF972).
constexpr float progress_cap = 0.9999f;

std::atomic<std::uint64_t> copied_total{0};
// Starts at 1 so that a single-asset copy made before any list has run does not divide by zero.
std::uint64_t current_total = 1;

std::string marker_path() {
    return app::get_rom_data_path() + "version.dat";
}

}  // namespace

int jni_is_onzip_all_asset_file() {
    std::FILE* f = std::fopen(marker_path().c_str(), "rb");
    if (!f) return 1;
    std::fclose(f);
    return 0;
}

void jni_onzip_all_asset_file(onzip_progress progress) {
    std::thread(do_onzip_file, progress).detach();
}

void do_onzip_file(onzip_progress progress) {
    app::onzip_list(get_asset_file_list(), get_asset_file_list_size(), get_asset_file_data_size(), progress);
}

int jni_read_file_from_assets(const char* asset, const char* destination, onzip_progress progress) {
    if (!asset || !destination) return 0;
    // Drops the cached entry for this name before the size is asked for.
    clib::file_util::clear_cache(asset, true);
    int size = platform::android_fsize(asset);
    if (size < 0) return 0;
    std::vector<char> data(static_cast<std::size_t>(size));
    if (size > 0 && !platform::android_file_data(asset, data.data(), size)) return 0;
    std::FILE* out = std::fopen(destination, "wb");
    if (!out) return 0;
    for (std::size_t at = 0; at < data.size(); at += chunk_size) {
        std::size_t n = std::min(chunk_size, data.size() - at);
        std::fwrite(data.data() + at, 1, n, out);
        std::uint64_t total = copied_total.fetch_add(n) + n;
        if (progress) {
            float fraction = static_cast<float>(double(total) / double(current_total));
            // Stays below 1 because the progress view takes 1 as finished. With a total of 8192,
            // the first chunk reports 0.5 and the second 0.9999.
            progress(fraction >= 1.0f ? progress_cap : std::min(fraction, progress_cap));
        }
    }
    std::fflush(out);
    std::fclose(out);
    return 1;
}

const char* const* get_asset_file_list() {
    return built_in_asset_names;
}
int get_asset_file_list_size() {
    return built_in_asset_count;
}
std::uint64_t get_asset_file_data_size() {
    return built_in_asset_total;
}
void get_onzip_process() {}

namespace app {

// A null progress function stops everything: no file is copied and no marker written.
void onzip_list(const char* const* names, int count, std::uint64_t total, onzip_progress progress) {
    if (!progress) return;
    current_total = total ? total : 1;
    const std::string root = get_rom_data_path();
    for (int i = 0; i < count; ++i) {
        std::string destination = root + names[i];
        clib::file_util::mkfiledir(destination.c_str(), true, '/');
        jni_read_file_from_assets(names[i], destination.c_str(), progress);
        std::this_thread::yield();
    }
    progress(1.0f);
    // Written after the loop, so a process killed while copying leaves no marker and the next
    // start extracts again.
    if (std::FILE* marker = std::fopen(marker_path().c_str(), "wb")) std::fclose(marker);
}

std::uint64_t onzip_copied_total() {
    return copied_total.load();
}

}  // namespace app
