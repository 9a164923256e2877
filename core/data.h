// Decompression of the three compressed forms the program receives, and the writers that make them:
//   zlib streams (RFC 1950) and LZMA-alone data (5 property bytes, the uncompressed length as 8 bytes
//   little-endian, the stream) inside downloaded files, through clib::data::decompress;
//   the MINZ container of compressed textures (16 bytes whose u32 at offset 12 is the unpacked length,
//   then one zlib stream), through ccinflateMINZData.
// Every output buffer is a block of the shared memory manager; the caller owns it and gives it back
// with release_memory. Sizes that data states are bounded by clib::max_input_alloc (and by the caller's
// expected size where one is given) before anything is allocated.
//
// Threading: everything here may run on any thread; no state is shared between calls.
#pragma once

#include <lzma.h>

#include <cstddef>
#include <cstdint>

#include "core/stream.h"

namespace clib {

enum scompress_type { scompress_type_lzma = 1, scompress_type_zlib = 2 };

class data {
public:
    // Decompresses source into a new buffer (out). zlib: length in = the expected unpacked size (0
    // fails), out = a buffer of that size, length = the bytes produced, true when the stream was whole
    // and fitted. LZMA: length in = the largest size the caller accepts (0: any up to the cap), out = a
    // buffer of the size the data states, length = that size, true when the stream decoded to exactly
    // that size. False and no buffer for a null or empty source, an unknown type or a refused size;
    // when decoding fails after the buffer was taken, it is still handed out.
    static bool decompress(int type, const void* source, std::size_t source_length, unsigned char*& out,
                           std::size_t& length);
    // Copies source into the caller's buffer (no compression) and sets length; false for a null source
    // or buffer.
    static bool compress(int type, const void* source, std::size_t length, unsigned char* buffer,
                         std::size_t& out_length);
    // Inflates a zlib or gzip stream (detected from its header) into a buffer that starts at hint bytes
    // and doubles whenever it is full. Returns 0 with out and out_length set; -3 for a stream that needs
    // a preset dictionary or bad data, -4 when the buffer cannot grow (out of memory or beyond the cap),
    // -5 when the input ends before the stream does, -2 for a null or empty source or one beyond the cap.
    // A buffer taken is handed out whatever the result.
    static int ZlipInflateMemoryWithHint(const void* source, std::size_t length, unsigned char*& out,
                                         std::size_t& out_length, std::size_t hint);

    // Writer: appends the zlib stream of source to out.
    static bool zlib_compress(sostream& out, const void* source, std::size_t length);
    // Writer: appends a MINZ container of source (bytes 0-3 "MINZ", 4-11 zero) to out.
    static bool write_minz(sostream& out, const void* source, std::size_t length);
};

// Results of the LZMA operations besides 0 (success) and -1 (bad arguments or set-up).
enum lzma_result {
    lzma_result_data = 1,         // damaged data, or the input ended before the stream was complete
    lzma_result_mem = 2,          // out of memory, or a stated size that is refused
    lzma_result_unsupported = 4,  // properties that cannot be decoded
    lzma_result_input_eof = 6,    // fewer than 13 bytes
    lzma_result_output_eof = 7,   // the encoded form does not fit the room given
    lzma_result_write = 9,        // a file could not be written
};

// LZMA-alone coding of memory buffers and files with liblzma (default encoder properties).
class LzmaCompress {
public:
    static constexpr std::size_t header_size = 13;

    LzmaCompress();

    // Decodes LZMA-alone data into a new zero-filled buffer of the stated length (out; only its low 32
    // bits count, and a stated 0 gives an empty result in a buffer of its own). The stated length must
    // not exceed limit (when limit > 0) nor the cap; the stream after the header must be
    // exactly the source's remaining bytes and give exactly the stated length. A stated length of all
    // one bits (unknown; the stream ends with its end marker) takes a buffer of limit bytes (refused
    // without a limit) and out_length = the bytes produced. Returns 0, -1 (not valid, null source,
    // decoder set-up) or an lzma_result; a buffer taken is handed out whatever the result.
    int LzmaMemDecode(const void* source, std::size_t source_length, unsigned char*& out,
                      std::size_t& out_length, std::size_t limit = 0) const;
    // Encodes source into a new buffer (out) of length + 13 bytes: the 5 property bytes, the length as
    // 8 bytes little-endian, the stream; out_length = 13 + the stream's size. Returns 0, -1 (not valid,
    // null source), -2 (no memory) or lzma_result_output_eof when the stream does not fit in length
    // bytes. On failure no buffer is handed out.
    int LzmaMemEncode(const void* source, std::size_t length, unsigned char*& out,
                      std::size_t& out_length) const;
    // File to file (paths). Encode: the header carries the source's size; the destination is created
    // or emptied. Decode: 64 KiB buffers; a stated length of all one bits runs to the end marker.
    int LzmaFileEncode(const char* source_path, const char* destination_path) const;
    int LzmaFileDecode(const char* source_path, const char* destination_path) const;

    bool CheckEnviroment() const { return true; }
    bool is_valid() const { return valid_; }

    // The instance the program shares (never destroyed).
    static LzmaCompress& shared();

private:
    bool valid_ = false;
    lzma_options_lzma options_{};
};

// Encodes (encode true) or decodes data and writes the result to the file at destination_path.
// Returns 0 or -1.
int lzma_data(bool encode, const void* data, std::size_t length, const char* destination_path);
// The same for the logical name source, read whole from where the name lookup finds it (writable copy,
// packaged asset, lookup database). Returns 0, or -1 when the name is nowhere or cannot be read.
int lzma(bool encode, const char* source, const char* destination_path);

}  // namespace clib

// Inflates a MINZ container: a buffer of the length at offset 12 (out, handed out even on failure) is
// filled from the zlib stream at offset 16. Returns the unpacked length, or 0 for a container shorter
// than 16 bytes, a stated length of 0 or beyond the cap, or a stream that does not inflate whole into
// the stated length.
int ccinflateMINZData(const unsigned char* data, std::size_t length, unsigned char** out);
