// The package framing shared by every TCP connection: an 8-byte header (little-endian message id, then
// the total length counting the header) followed by the body.
//
// clib::npackage_header is one package's header; clib::npackage is one package, a growable memory
// stream whose attached header every write keeps current (total length = body bytes + header size).
//
// Threading: a package or header belongs to one thread at a time; it is handed between threads under
// a session's queue locks, and only the reference count is shared.
#pragma once

#include <cstdint>

#include "core/mem_stream.h"
#include "core/object.h"

namespace clib {

// The largest total length of a package, header included. Senders refuse larger packages; a receiver
// takes a larger announced length for a broken stream.
inline constexpr std::uint32_t max_package_size = 819200;
// The wire size of a header.
inline constexpr std::uint32_t package_header_size = 8;
// Heartbeat message ids; with an empty body they never reach a handler.
inline constexpr std::uint32_t heartbeat_ping = 0;
inline constexpr std::uint32_t heartbeat_pong = 1;

class npackage_header : public refobject {
public:
    npackage_header() = default;

    virtual unsigned get_header_size() { return package_header_size; }
    // Fills the header from a stream: message id, then total length. False for a null stream or a short
    // read.
    virtual bool serial(sistream* in);
    // Writes the header to a stream in the same order. False for a null stream or a failed write.
    virtual bool unserial(sostream* out);
    // Fills the header from the first 8 bytes of a buffer; false when len is smaller than the header.
    virtual bool serial(const unsigned char* data, unsigned len);
    // Writes the header into a buffer; false when len is smaller than the header.
    virtual bool unserial(unsigned char* data, unsigned len);

    std::uint32_t message_id = 0;
    std::uint32_t total_length = 0;
};

class npackage : public smem_stream, public refobject {
public:
    npackage() = default;
    // The body is a copy of the len bytes, read from the start; no header.
    npackage(const unsigned char* data, unsigned len);
    ~npackage() override;

    // Releases the previous header and attaches h (null allowed), taking a reference on it and setting
    // its total length to the body length plus its header size.
    void set_header(npackage_header* h);
    // The attached header (no reference for the caller), or null.
    npackage_header* get_header() const { return header_; }

    // Appends by the stream's rules; then keeps the attached header's total length current.
    bool write_bytes(const void* source, std::size_t n) override;
    // Sets the attached header's total length from the body as it is (for bytes placed by skip_write).
    void update_length();

private:
    npackage_header* header_ = nullptr;
};

}  // namespace clib
