/*
 * Opens files read-only and maps windows of them into memory. A gfile_map holds the descriptor,
 * and a gmap_region asks it for the file's size and descriptor while constructing. The region
 * keeps its own mapping from then on, so load must have succeeded before a region is built.
 */
#include "core/file_map.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clib {
namespace file_util {

std::atomic<int> gmap_object::obj_count_{0};

gmap_object::gmap_object(int fd) : fd_(fd) {
    // Relaxed order is enough for a plain count that publishes no other data.
    obj_count_.fetch_add(1, std::memory_order_relaxed);
}

gmap_object::~gmap_object() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    obj_count_.fetch_sub(1, std::memory_order_relaxed);
}

gmap_object* gmap_object::create_gmap_object(const char* path) {
    if (!path) return nullptr;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    gmap_object* object = new gmap_object(fd);
    if (!object) ::close(fd);
    return object;
}

void gmap_object::release_gmap_object(const char*, gmap_object* object) {
    if (object) object->del_ref();
}

gfile_map::gfile_map(const char* path) {
    if (path) path_ = path;
}

gfile_map::~gfile_map() = default;

bool gfile_map::load(const char* path) {
    if (path) {
        path_ = path;
        // A failed open leaves object_ empty, yet path_ is already the new one, so a later
        // load(nullptr) tries it again.
        object_ = ref_ptr<gmap_object>::adopt(gmap_object::create_gmap_object(path));
    } else if (!object_ && !path_.empty()) {
        object_ = ref_ptr<gmap_object>::adopt(gmap_object::create_gmap_object(path_.c_str()));
    }
    return bool(object_);
}

std::int64_t gfile_map::get_file_size() const {
    struct stat st;
    if (!object_ || ::fstat(object_->get_fd(), &st) != 0) return -1;
    return st.st_size;
}

std::uint32_t gfile_map::get_page_size() {
    static const std::uint32_t size = [] {
        long system = ::sysconf(_SC_PAGESIZE);
        // A 4096-byte system page gives 65536, a multiple of it, so window starts remain valid
        // mmap offsets.
        return system > 65535 ? std::uint32_t(system) : 65536u;
    }();
    return size;
}

gmap_region::gmap_region(gfile_map* map, _file_mode_ mode, std::uint64_t offset, std::uint64_t length)
    : offset_(offset), mode_(mode), map_(map) {
    std::uint32_t page = gfile_map::get_page_size();
    // With a 65536 page, offset 70000 and length 100 give start_ 65536 and size_ 4564: 4464 lead
    // bytes plus the 100 requested.
    start_ = offset - offset % page;
    size_ = offset + length - start_;
    std::int64_t real = map ? map->get_file_size() : -1;
    // The window must lie inside the file as it is now: touching a mapped page beyond the end of a file
    // kills the process.
    if (real < 0 || length == 0 || offset > std::uint64_t(real) || length > std::uint64_t(real) - offset) {
        size_ = 0;
        return;
    }
    void* m = ::mmap(nullptr, std::size_t(size_), PROT_READ, MAP_PRIVATE, map->get_fd(), off_t(start_));
    if (m == MAP_FAILED) {
        size_ = 0;
        return;
    }
    address_ = m;
}

gmap_region::~gmap_region() {
    if (address_) ::munmap(address_, std::size_t(size_));
}

void* gmap_region::get_data(std::uint64_t i) const {
    std::uint64_t lead = offset_ - start_;
    // Testing address_ first matters, since size_ is 0 without a mapping and the subtraction could
    // wrap. In the 4564-byte window above, i may run from 0 to 99.
    if (!address_ || i >= size_ - lead) return nullptr;
    return static_cast<char*>(address_) + lead + i;
}

}  // namespace file_util
}  // namespace clib
