// The container in which the update server sends every file, its check and its store:
//   marker (u16, 0), payload length (u32), unpacked size (u32), payload CRC-32 (u32), compression type
//   (u8: 0 stored, 1 LZMA-alone, 2 zlib), flag (u8, 0 when stored), name length N (u32), the name (N
//   bytes, not used), the MD5 digest of the requested logical name (16 bytes), the payload.
// All numbers are little-endian. Nothing is written unless every check passes, and a file is replaced
// only by a complete new copy (temporary file, then rename), so a failure keeps the old copy.
//
// Threading: any thread; the updater runs the check and the store on the task worker.
#pragma once

#include <cstdint>
#include <string>

#include "core/mem_stream.h"

namespace supdate {

// Bytes in front of the name, and the smallest container (an empty name and no payload).
inline constexpr std::uint32_t container_head_size = 20;
inline constexpr std::uint32_t container_min_size = 36;

// True when the container passed every check and its payload (unpacked when compressed) was written
// to the real path target. key is the requested logical name's MD5 as 32 lowercase hex digits.
bool file_analysis(clib::smem_stream* container, const char* target, const char* key);
bool file_analysis(const unsigned char* data, std::uint64_t size, const char* target, const char* key);
// The same checks and store with the payload's CRC-32 already taken (as the pieces arrived), so the
// payload is not read once more for it.
bool file_analysis(const unsigned char* data, std::uint64_t size, const char* target, const char* key,
                   std::uint32_t payload_crc);
// Where the payload of a container starts, read from its first have bytes: 0 while the name length has
// not arrived yet.
std::uint64_t payload_offset(const unsigned char* head, std::uint64_t have);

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
