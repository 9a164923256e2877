#include "net/supdate/update_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/data.h"
#include "core/file_util.h"
#include "core/limits.h"
#include "core/math.h"
#include "core/memory_manager.h"

namespace supdate {
namespace {

std::uint32_t get_u32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}

bool digest_matches(const unsigned char* digest, const char* key) {
    if (!key || std::strlen(key) != 32) return false;
    static const char hex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        if (key[2 * i] != hex[digest[i] >> 4] || key[2 * i + 1] != hex[digest[i] & 15]) return false;
    }
    return true;
}

bool write_all(const char* target, const void* data, std::uint32_t length) {
    // The old copy stays in place until the new one is complete and renamed over it; an empty file is
    // stored as an empty copy.
    return clib::file_util::replace_file(target, data, length);
}

}  // namespace

bool file_analysis(clib::smem_stream* container, const char* target, const char* key) {
    if (!container) return false;
    const unsigned char* data = container->get_data();
    return file_analysis(data, container->get_data_size(), target, key);
}

namespace {

// The checks in their order, then the store; payload_crc is the payload's CRC-32 when it is known.
bool analyse(const unsigned char* data, std::uint64_t size, const char* target, const char* key,
             const std::uint32_t* payload_crc) {
    if (!data || size <= 5 || !target) return false;
    if (data[0] != 0 || data[1] != 0) return false;
    if (size <= container_min_size) return false;
    const std::uint64_t name_length = get_u32(data + 16);
    if (name_length > size - container_min_size) return false;
    const unsigned char* digest = data + container_head_size + name_length;
    if (!digest_matches(digest, key)) return false;
    const std::uint64_t payload_length = size - container_min_size - name_length;
    if (payload_length != get_u32(data + 2)) return false;
    const unsigned char* payload = digest + 16;
    const std::uint32_t sum =
        payload_crc ? *payload_crc : clib::math::crc(payload, std::size_t(payload_length));
    if (sum != get_u32(data + 10)) return false;
    const int type = data[14];
    if (type == 0) {
        if (data[15] != 0) return false;
        return write_all(target, payload, std::uint32_t(payload_length));
    }
    return file_uncompress(type, payload, std::uint32_t(payload_length), target, get_u32(data + 6));
}

}  // namespace

bool file_analysis(const unsigned char* data, std::uint64_t size, const char* target, const char* key) {
    return analyse(data, size, target, key, nullptr);
}

bool file_analysis(const unsigned char* data, std::uint64_t size, const char* target, const char* key,
                   std::uint32_t payload_crc) {
    return analyse(data, size, target, key, &payload_crc);
}

std::uint64_t payload_offset(const unsigned char* head, std::uint64_t have) {
    if (!head || have < container_head_size) return 0;
    return std::uint64_t(container_head_size) + get_u32(head + 16) + 16;
}

namespace {

// Bytes of unpacked data made and written at a time.
constexpr std::size_t inflate_piece = 1 << 20;

// A zlib stream unpacked piece by piece into the new copy, as the whole-buffer inflate would judge it:
// the stream must end (its checksum matching) after exactly unpacked bytes. One byte of room past
// unpacked tells a longer stream. Nothing is renamed into place unless the stream passes.
bool inflate_to(const unsigned char* payload, std::uint32_t length, const char* target,
                std::uint32_t unpacked) {
    auto& mm = clib::memory_manager::shared();
    auto* piece = static_cast<unsigned char*>(mm.get_memory(unsigned(inflate_piece + 1)));
    if (!piece) return false;
    z_stream s{};
    if (inflateInit(&s) != Z_OK) {
        mm.release_memory(piece);
        return false;
    }
    s.next_in = const_cast<Bytef*>(payload);
    s.avail_in = uInt(length);
    const bool ok =
        clib::file_util::replace_file_in_parts(target, [&](const clib::file_util::part_writer& write) {
            for (;;) {
                const std::uint64_t left = std::uint64_t(unpacked) - s.total_out;
                s.next_out = piece;
                s.avail_out = uInt(std::min<std::uint64_t>(inflate_piece, left + 1));
                const uInt room = s.avail_out;
                const int rc = inflate(&s, Z_NO_FLUSH);
                const std::size_t made = room - s.avail_out;
                if (made > left) return false;
                if (made && !write(piece, made)) return false;
                if (rc == Z_STREAM_END) return s.total_out == unpacked;
                if (rc != Z_OK) return false;
            }
        });
    inflateEnd(&s);
    mm.release_memory(piece);
    return ok;
}

}  // namespace

bool file_uncompress(int type, const unsigned char* payload, std::uint32_t length, const char* target,
                     std::uint32_t unpacked) {
    if (unpacked == 0 || unpacked > clib::max_input_alloc) return false;
    if (type == clib::scompress_type_zlib)
        return payload && length && target && inflate_to(payload, length, target, unpacked);
    unsigned char* out = nullptr;
    std::size_t out_length = unpacked;
    bool ok = clib::data::decompress(type, payload, length, out, out_length) && out &&
              out_length == unpacked && write_all(target, out, unpacked);
    if (out) clib::memory_manager::shared().release_memory(out);
    return ok;
}

std::string write_container(const std::string& logical_name, const std::string& payload, int type,
                            std::uint32_t unpacked, const std::string& name) {
    std::string out;
    out.push_back(0);
    out.push_back(0);
    put_u32(out, std::uint32_t(payload.size()));
    put_u32(out, unpacked);
    put_u32(out, clib::math::crc(payload.data(), payload.size()));
    out.push_back(char(type));
    out.push_back(0);
    put_u32(out, std::uint32_t(name.size()));
    out += name;
    unsigned char digest[16] = {};
    clib::math::md5_raw(logical_name.data(), logical_name.size(), digest);
    out.append(reinterpret_cast<const char*>(digest), 16);
    out += payload;
    return out;
}

std::string make_container(const std::string& logical_name, const std::string& data, int type) {
    std::string payload;
    if (type == 0) {
        payload = data;
    } else if (type == clib::scompress_type_zlib) {
        clib::somem_stream out;
        if (!clib::data::zlib_compress(out, data.data(), data.size())) return std::string();
        payload.assign(reinterpret_cast<const char*>(out.get_data()), out.get_data_size());
    } else if (type == clib::scompress_type_lzma) {
        unsigned char* out = nullptr;
        std::size_t out_length = 0;
        if (clib::LzmaCompress::shared().LzmaMemEncode(data.data(), data.size(), out, out_length) != 0)
            return std::string();
        payload.assign(reinterpret_cast<const char*>(out), out_length);
        clib::memory_manager::shared().release_memory(out);
    } else {
        return std::string();
    }
    return write_container(logical_name, payload, type, std::uint32_t(data.size()), logical_name);
}

}  // namespace supdate
