// First-run extraction: copies the built-in list of packaged assets into the ROM data path on a
// background thread, reporting the fraction of bytes copied through a progress function, then writes
// the empty marker file "version.dat" so that later starts skip the copy.
//
// Threading: the copy runs on its own detached thread; it shares only the progress value (written
// through the setter) and the file-size cache (which has its own lock) with the GL thread.
#pragma once

#include <cstdint>

using onzip_progress = void (*)(float);

// 1 when the marker file cannot be opened for reading (extraction needed), else 0.
int jni_is_onzip_all_asset_file();
// Starts a detached thread running do_onzip_file(progress).
void jni_onzip_all_asset_file(onzip_progress progress);
// The copy of the built-in list; nothing when progress is null.
void do_onzip_file(onzip_progress progress);
// Copies one packaged asset to the destination file: 1 when written, 0 when there is no such asset or
// the destination cannot be created.
int jni_read_file_from_assets(const char* asset, const char* destination, onzip_progress progress);

// The built-in list (the packaged files of the game, made at build time), its length and the total of
// its sizes (the progress denominator).
const char* const* get_asset_file_list();
int get_asset_file_list_size();
std::uint64_t get_asset_file_data_size();
void get_onzip_process();

namespace app {

// The copy over a given list (do_onzip_file uses the built-in one); the running copy total continues
// across calls, as on a device it never resets.
void onzip_list(const char* const* names, int count, std::uint64_t total, onzip_progress progress);
// Bytes copied so far in this process.
std::uint64_t onzip_copied_total();

}  // namespace app
