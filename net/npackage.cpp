/*
 * Converts package headers to and from their 8-byte form and keeps a package's header in step with
 * its body. Despite the names, serial reads a header and unserial writes one, each for streams and
 * for raw buffers.
 */
#include "net/npackage.h"

namespace clib {

namespace {

// Assembles the value byte by byte, independent of host byte order and alignment: 08 01 00 00
// gives 264.
std::uint32_t load_u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void store_u32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

bool npackage_header::serial(sistream* in) {
    if (!in) return false;
    std::uint32_t id = 0, length = 0;
    // Reads into locals first, so a short read leaves the header's fields unchanged.
    if (!in->read_uint(id) || !in->read_uint(length)) return false;
    message_id = id;
    total_length = length;
    return true;
}

bool npackage_header::unserial(sostream* out) {
    return out && out->write_uint(message_id) && out->write_uint(total_length);
}

bool npackage_header::serial(const unsigned char* data, unsigned len) {
    if (!data || len < get_header_size()) return false;
    message_id = load_u32(data);
    total_length = load_u32(data + 4);
    return true;
}

bool npackage_header::unserial(unsigned char* data, unsigned len) {
    if (!data || len < get_header_size()) return false;
    store_u32(data, message_id);
    store_u32(data + 4, total_length);
    return true;
}

npackage::npackage(const unsigned char* data, unsigned len) : smem_stream(data, len) {}

npackage::~npackage() {
    if (header_) header_->del_ref();
}

void npackage::set_header(npackage_header* h) {
    // The new reference is taken before the old one is released, so attaching the same header
    // again cannot destroy it.
    if (h) h->add_ref();
    if (header_) header_->del_ref();
    header_ = h;
    update_length();
}

bool npackage::write_bytes(const void* source, std::size_t n) {
    // A failed growth empties the stream, so the length is brought up to date either way.
    bool ok = smem_stream::write_bytes(source, n);
    update_length();
    return ok;
}

void npackage::update_length() {
    // A 20-byte body gives 28 and an empty one gives 8 with the default header size.
    if (header_) header_->total_length = std::uint32_t(get_data_size() + header_->get_header_size());
}

}  // namespace clib
