// The container in which the update server sends every file, its check and its store:
//   marker (u16, 0), payload length (u32), unpacked size (u32), payload CRC-32 (u32), compression type
//   (u8: 0 stored, 1 LZMA-alone, 2 zlib), flag (u8, 0 when stored), name length N (u32), the name (N
//   bytes, not used), the MD5 digest of the requested logical name (16 bytes), the payload.
// All numbers are little-endian. Every check passes before the good copy is replaced, and a file is
// replaced only by a complete new copy (temporary file, then rename), so a failure keeps the old copy
// and leaves no temporary file. supdate::payload_unpacker makes the new copy of a zlib payload while
// its pieces arrive; the checks then judge the finished copy before it is renamed into place.
//
// Threading: any thread; the updater unpacks the pieces and runs the check and the store on the task
// worker. One payload_unpacker is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/file_util.h"
#include "core/mem_stream.h"
#include "core/object.h"

namespace supdate {

// A zlib payload unpacked into a new copy of a target as its pieces come, judged as the unpack of the
// whole payload judges it: the stream must end (its checksum matching) after exactly the unpacked size,
// and input past its end is not looked at. The copy replaces the target only in finish; after finish or
// drop, pieces are counted but touch nothing.
// Threading: any thread; each call runs under the unpacker's own lock.
class payload_unpacker : public clib::refobject {
public:
    // Nothing is touched before the first piece. An unpacked size of 0 or beyond clib::max_input_alloc
    // can never finish.
    payload_unpacker(const char* target, std::uint32_t unpacked);
    ~payload_unpacker() override;

    // Unpacks length payload bytes that start at payload offset at into the copy; a piece that does not
    // follow the bytes taken so far fails the copy, as does a damaged stream or a failed write.
    void feed(std::uint64_t at, const unsigned char* bytes, std::size_t length);
    // Payload bytes taken so far, in order.
    std::uint64_t taken() const;
    // True when the stream ended after exactly the unpacked size without a failure and the copy then
    // replaced the target; otherwise the copy is dropped and the target stays.
    bool finish();
    // Drops the copy (its temporary file and the folders made for it); the target stays.
    void drop();

private:
    bool unpack(const unsigned char* bytes, std::size_t length);
    void drop_locked();

    struct stream;
    mutable std::mutex mutex_;
    clib::string target_;
    std::uint32_t unpacked_;
    std::uint64_t taken_ = 0;
    std::unique_ptr<stream> stream_;
    std::unique_ptr<clib::file_util::part_replacement> copy_;
    bool failed_ = false;  // also set once finished or dropped
    bool ended_ = false;
};

// Bytes in front of the name, and the smallest container (an empty name and no payload).
inline constexpr std::uint32_t container_head_size = 20;
inline constexpr std::uint32_t container_min_size = 36;

// True when the container passed every check and its payload (unpacked when compressed) was written
// to the real path target. key is the requested logical name's MD5 as 32 lowercase hex digits.
bool file_analysis(clib::smem_stream* container, const char* target, const char* key);
bool file_analysis(const unsigned char* data, std::uint64_t size, const char* target, const char* key);
// The same checks and store with the payload's CRC-32 already taken (as the pieces arrived), so the
// payload is not read once more for it. When unpacking has taken the whole zlib payload, its copy is
// the one stored (finished once every check passed); otherwise the payload is unpacked here. The
// caller drops the unpacker's copy when this fails before its finish.
bool file_analysis(const unsigned char* data, std::uint64_t size, const char* target, const char* key,
                   std::uint32_t payload_crc, payload_unpacker* unpacking = nullptr);
// Where the payload of a container starts, read from its first have bytes: 0 while the name length has
// not arrived yet.
std::uint64_t payload_offset(const unsigned char* head, std::uint64_t have);

// The unpacked size that the head of a container (its first have bytes) states for a zlib payload,
// when the head is there through the digest, its marker is 0 and the digest is key's (as
// file_analysis checks them); 0 otherwise.
std::uint32_t zlib_unpacked_size(const unsigned char* head, std::uint64_t have, const char* key);

// Unpacks a payload of the given type into exactly unpacked bytes and writes them to target; true when
// the whole output was written. For LZMA the size the stream states must equal unpacked.
bool file_uncompress(int type, const unsigned char* payload, std::uint32_t length, const char* target,
                     std::uint32_t unpacked);

// The writer: a container of payload (already compressed as type says, unpacked being its size once
// unpacked) for the logical name, with name as the informational name field.
std::string write_container(const std::string& logical_name, const std::string& payload, int type,
                            std::uint32_t unpacked, const std::string& name = std::string());
// A container of data compressed with type (0 stored, 1 LZMA-alone, 2 zlib); empty when the data
// cannot be compressed that way.
std::string make_container(const std::string& logical_name, const std::string& data, int type);

}  // namespace supdate
