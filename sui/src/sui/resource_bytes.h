// sui::resource_bytes: the bytes of a logical name, or of a range inside it, for the texture loaders
// (image decoding, lazy UI textures, the texture factory, the GL reload). The name is looked up once
// (clib::file_util::locate), in the order writable copy, packaged asset, lookup database, unless the
// caller located it already; the bytes are then held for the object's
// life: a writable copy is mapped (only the range), a database entry is read in place when the range
// lies in one page and copied otherwise, an asset is read whole. Every range is checked in 64 bits
// against the real size of what was found, before anything is mapped or read.
//
// Any thread (the texture factory's worker reads through it); one object belongs to one thread.
#pragma once

#include <cstdint>

#include "core/file_db.h"
#include "core/file_map.h"
#include "core/file_util.h"
#include "core/memory_allocator.h"
#include "core/object.h"

namespace sui {

// Looks the name up in the loaders' order; false (kind none) when no source has it.
bool find_resource(const char* name, clib::file_util::location& place);

class resource_bytes {
public:
    resource_bytes() = default;
    resource_bytes(const resource_bytes&) = delete;
    resource_bytes& operator=(const resource_bytes&) = delete;

    // The whole of what the name holds; false when it is absent or unreadable.
    bool open(const char* name);
    // [offset, offset + length) of the name; false when it is absent, the range is empty, negative or
    // beyond the end, or the bytes cannot be had. A place located before may be passed to skip the
    // lookup (a database entry found through it stays held by it).
    bool open(const char* name, std::int64_t offset, std::int64_t length);
    bool open(const char* name, clib::file_util::location& place, std::int64_t offset, std::int64_t length);
    // Forgets the bytes and everything that held them.
    void reset();

    const unsigned char* data() const { return data_; }
    std::uint32_t size() const { return size_; }
    clib::file_util::location_kind kind() const { return kind_; }

private:
    const unsigned char* data_ = nullptr;
    std::uint32_t size_ = 0;
    clib::file_util::location_kind kind_ = clib::file_util::location_none;
    clib::ref_ptr<clib::file_util::gfile_map> map_;
    clib::ref_ptr<clib::file_util::gmap_region> region_;
    clib::ref_ptr<clib::file_chunk_wrap> entry_;
    clib::vector<unsigned char> copy_;
};

}  // namespace sui
