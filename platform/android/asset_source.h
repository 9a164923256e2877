// The packaged assets of the application: the files shipped inside the package, addressed by asset
// names such as "ui/login.sui". An asset_source is where they come from: on a device the platform's
// asset manager, on the desktop a folder standing in for the package's assets. One source is installed
// process-wide; android_fsize and android_file_data read through it.
//
// Threading: any thread may call android_fsize, android_file_data and set_asset_source at once (the GL
// thread, the task worker and the extraction thread do). A source's own operations must be safe to call
// from several threads at the same time; folder_asset_source is (it keeps no state beyond its root).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class asset_source {
public:
    virtual ~asset_source() = default;
    // The asset's length in bytes, or -1 when there is no such asset.
    virtual std::int64_t size(const char* name) = 0;
    // Reads the whole asset into buffer when it is no longer than capacity. Returns the bytes read, or
    // -1 when the asset is missing, does not fit or cannot be read (buffer then holds nothing useful).
    virtual std::int64_t read(const char* name, char* buffer, std::int64_t capacity) = 0;
};

// Assets as the regular files below a folder. Names are relative: an absolute name, an empty one or
// one with a ".." part is no asset (a package's assets cannot reach outside the package).
class folder_asset_source : public asset_source {
public:
    // root is the folder; a "/" is added when it does not end with one.
    explicit folder_asset_source(std::string root);
    std::int64_t size(const char* name) override;
    std::int64_t read(const char* name, char* buffer, std::int64_t capacity) override;

private:
    bool path_of(const char* name, std::string& path) const;
    std::string root_;
};

// Installs the process-wide source (an empty pointer removes it). Returns the one installed before.
std::shared_ptr<asset_source> set_asset_source(std::shared_ptr<asset_source> source);

// The asset's length in bytes; -1 when no source is installed, the asset does not exist or its length
// does not fit an int.
int android_fsize(const char* path);
// 1 when the whole asset fits in capacity bytes and at least one byte was read into buffer; 0 otherwise
// (no source, no asset, too large, empty, a null buffer or a capacity below 1).
int android_file_data(const char* path, char* buffer, int capacity);

}  // namespace platform
