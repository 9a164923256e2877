// The read-only memory mapping classes of clib::file_util, with which the packed file database, the
// whole-file stream, the animation loader and the texture factory read large files without copying
// them through the C library: gmap_object (one open descriptor), gfile_map (a file to be mapped and its
// shared descriptor) and gmap_region (one mapped window of it).
//
// Threading: see each class.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/memory_allocator.h"
#include "core/object.h"

namespace clib {
namespace file_util {

// Stored by a region and never used: every mapping is read-only and private.
enum _file_mode_ { file_mode_read = 0 };

// One open read-only descriptor (-1 after closing). Any thread may create and release one.
class gmap_object : public refobject {
public:
    // A new object (one reference for the caller), or 0 when the file cannot be opened.
    static gmap_object* create_gmap_object(const char* path);
    static void release_gmap_object(const char* path, gmap_object* object);
    // Live objects in the process.
    static int get_count() { return obj_count_.load(std::memory_order_relaxed); }

    int get_fd() const { return fd_; }
    ~gmap_object() override;

private:
    explicit gmap_object(int fd);
    int fd_;
    static std::atomic<int> obj_count_;
};

// A file to be mapped: its path and its shared descriptor. One thread loads it; loaded, any thread may
// map regions of it.
class gfile_map : public refobject {
public:
    explicit gfile_map(const char* path = nullptr);
    ~gfile_map() override;
    // With a path: opens that file (dropping the descriptor held before) and keeps the path. With a null
    // path: opens the kept path unless a descriptor is held. True when a descriptor is held.
    bool load(const char* path);
    const clib::string& get_file_path() const { return path_; }
    // The current size of the open file (fstat), -1 without a descriptor.
    std::int64_t get_file_size() const;
    int get_fd() const { return object_ ? object_->get_fd() : -1; }
    // The system page size when it is larger than 65535, else 65536.
    static std::uint32_t get_page_size();

private:
    clib::string path_;
    ref_ptr<gmap_object> object_;
};

// A read-only, private mapping of [offset, offset + length) of a loaded map; the window starts at
// offset rounded down to the map page size. The range must lie inside the file's real size, else
// nothing is mapped and every get_data answers 0. Holds a reference on the map. Any thread.
class gmap_region : public refobject {
public:
    gmap_region(gfile_map* map, _file_mode_ mode, std::uint64_t offset, std::uint64_t length);
    ~gmap_region() override;
    // The address of the byte at offset + i, or 0 when nothing is mapped or it lies outside the window.
    void* get_data(std::uint64_t i) const;
    void* get_address() const { return address_; }
    std::uint64_t get_start_offset() const { return start_; }
    std::uint64_t get_data_offset() const { return offset_; }
    std::uint64_t get_size() const { return size_; }
    _file_mode_ get_mode() const { return mode_; }
    int flush() { return 0; }

private:
    void* address_ = nullptr;
    std::uint64_t start_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t size_ = 0;
    _file_mode_ mode_;
    ref_ptr<gfile_map> map_;
};

}  // namespace file_util
}  // namespace clib
