/*
 * Finds a named resource and exposes a byte range of it through one pointer, whichever kind of
 * source holds it. Each open first resets the object, then takes the branch for the located kind;
 * a branch succeeds by setting data_, and leaving it null is the common failure path. The map and
 * region, the database entry or the private copy stay as members because data_ points into one of
 * them.
 */
#include "sui/resource_bytes.h"

#include "core/limits.h"

namespace sui {

bool find_resource(const char* name, clib::file_util::location& place) {
    return clib::file_util::locate(name, clib::file_util::lookup_copy_asset_database, place);
}

void resource_bytes::reset() {
    data_ = nullptr;
    size_ = 0;
    kind_ = clib::file_util::location_none;
    // The region was made from the map, so it is let go first.
    region_.reset();
    map_.reset();
    entry_.reset();
    // Swapping with an empty vector gives the memory back, which clear would not.
    clib::vector<unsigned char>().swap(copy_);
}

bool resource_bytes::open(const char* name) {
    clib::file_util::location place;
    if (!find_resource(name, place)) return false;
    return open(name, place, 0, place.size);
}

bool resource_bytes::open(const char* name, std::int64_t offset, std::int64_t length) {
    clib::file_util::location place;
    if (!find_resource(name, place)) return false;
    return open(name, place, offset, length);
}

bool resource_bytes::open(const char* name, clib::file_util::location& place, std::int64_t offset,
                          std::int64_t length) {
    using namespace clib::file_util;
    reset();
    if (!name || place.kind == location_none) return false;
    if (offset < 0 || length <= 0 || std::uint64_t(length) > clib::max_input_alloc) return false;
    // Both values are non-negative and length is capped by now, so the 64-bit sum cannot wrap.
    const std::uint64_t end = std::uint64_t(offset) + std::uint64_t(length);
    switch (place.kind) {
        case location_copy: {
            map_ = clib::ref_ptr<gfile_map>::adopt(new gfile_map(place.path.c_str()));
            // The real size now, not the cached one: the file may have changed since it was looked up.
            if (!map_->load(nullptr) || end > std::uint64_t(map_->get_file_size())) break;
            region_ = clib::ref_ptr<gmap_region>::adopt(
                new gmap_region(map_.get(), file_mode_read, std::uint64_t(offset), std::uint64_t(length)));
            data_ = static_cast<const unsigned char*>(region_->get_data(0));
            break;
        }
        case location_database: {
            located_entry(name, place);
            entry_ = place.entry;
            if (!entry_ || end > entry_->get_file_des().size) break;
            std::uint64_t usable = 0;
            const unsigned char* in_place =
                entry_->get_data_ref(std::uint64_t(offset), std::uint64_t(length), usable);
            // In-place data is used only when it covers the whole range: if 60 of 100 bytes are
            // contiguous, all 100 are copied instead.
            if (in_place && usable == std::uint64_t(length)) {
                data_ = in_place;
                break;
            }
            copy_.resize(std::size_t(length));
            char* dst = reinterpret_cast<char*>(copy_.data());
            if (entry_->get_data(std::uint64_t(offset), std::uint64_t(length), dst) == std::uint64_t(length))
                data_ = copy_.data();
            break;
        }
        case location_asset: {
            bool read = read_located(name, place, [&](std::uint32_t n) {
                copy_.resize(n);
                return reinterpret_cast<char*>(copy_.data());
            });
            // The copy holds the whole asset, so the range is checked after the read: offset 16
            // with length 32 fails on a 40-byte asset.
            if (!read || end > copy_.size()) break;
            data_ = copy_.data() + offset;
            break;
        }
        case location_none:
            break;
    }
    if (!data_) {
        // Also releases what a failed branch had already acquired, such as a map whose file proved
        // too short.
        reset();
        return false;
    }
    size_ = std::uint32_t(length);
    kind_ = place.kind;
    return true;
}

}  // namespace sui
