/*
 * Turns zlib, gzip and LZMA-alone input into blocks of the shared memory manager, and packs plain
 * bytes into zlib, MINZ or LZMA-alone form. data::decompress picks the coder by type and passes
 * LZMA on to the shared LzmaCompress, whose options are set up once in its constructor and then
 * read by the encoders. The in-memory decoders bound the size first, take a block, run the coder
 * and report the bytes produced. The file-to-file pair streams through two fixed chunks instead.
 * lzma and lzma_data code a whole buffer and then write the outcome to a path.
 */
#include "core/data.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "core/file_util.h"
#include "core/limits.h"
#include "core/log.h"
#include "core/mem_stream.h"
#include "core/memory_allocator.h"
#include "core/memory_manager.h"
#include "core/singleton.h"

namespace clib {

namespace {

memory_manager& mm() {
    return memory_manager::shared();
}

// The cap is compared on the full 64-bit length, before the cast to unsigned: 4294967297 would
// otherwise reach the allocator as 1. Null stands for both a refused length and a failed
// allocation, so callers answer the two alike.
unsigned char* take_block(std::uint64_t length) {
    if (length > max_input_alloc) return nullptr;
    return static_cast<unsigned char*>(mm().get_memory(unsigned(length)));
}

constexpr std::uint64_t lzma_unknown_size = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t file_chunk = 64 * 1024;

// The LZMA results for what liblzma reports, in the codes the callers know.
int lzma_code_of(lzma_ret rc, const lzma_stream& s) {
    switch (rc) {
        case LZMA_MEM_ERROR:
        case LZMA_MEMLIMIT_ERROR:
            return lzma_result_mem;
        case LZMA_OPTIONS_ERROR:
        case LZMA_FORMAT_ERROR:
            return lzma_result_unsupported;
        // liblzma gives LZMA_BUF_ERROR when it can make no progress, for want of input or of
        // output room. A full output buffer tells the two apart; with room left, it was the input
        // that ended too soon.
        case LZMA_BUF_ERROR:
            return s.avail_out == 0 ? lzma_result_output_eof : lzma_result_data;
        // LZMA_STREAM_END would land here too and read as damaged data, so callers test for it
        // before asking for a code.
        default:
            return lzma_result_data;
    }
}

// Runs the coder to its end over what it has been given.
lzma_ret finish(lzma_stream& s) {
    lzma_ret rc;
    // The loop ends even when input or room runs out: after repeated calls without progress
    // liblzma answers LZMA_BUF_ERROR instead of LZMA_OK.
    do rc = lzma_code(&s, LZMA_FINISH);
    while (rc == LZMA_OK);
    return rc;
}

// Closes the file on every way out of a scope. The result of fclose is dropped, so a function that
// writes calls fflush itself first to learn whether the bytes were stored.
struct file_closer {
    std::FILE* f;
    ~file_closer() {
        if (f) std::fclose(f);
    }
};

}  // namespace

// ---- clib::data

bool data::decompress(int type, const void* source, std::size_t source_length, unsigned char*& out,
                      std::size_t& length) {
    if (!source || source_length == 0) return false;
    if (type == scompress_type_lzma) {
        // length serves twice: its incoming value is the limit, handed on by value, while the same
        // variable receives the decoded size.
        const std::size_t limit = length;
        return LzmaCompress::shared().LzmaMemDecode(source, source_length, out, length, limit) == 0;
    }
    if (type != scompress_type_zlib) return false;
    if (length == 0 || length > max_input_alloc) {
        if (length) log::print_error("[data] zlib expected size %zu refused", length);
        return false;
    }
    out = take_block(length);
    if (!out) return false;
    // uncompress2 takes the room in produced and replaces it with the bytes written. A stream
    // shorter than expected is still Z_OK and length shrinks to fit; one that needs more room
    // fails. consumed is not examined afterwards, so bytes after the stream's end do not cause a
    // failure.
    uLongf produced = length;
    uLong consumed = source_length;
    const int rc = uncompress2(out, &produced, static_cast<const Bytef*>(source), &consumed);
    length = produced;
    return rc == Z_OK;
}

// The type is ignored. out_length is written but not read as a capacity, so buffer must already
// have room for length bytes, and it must not overlap source.
bool data::compress(int, const void* source, std::size_t length, unsigned char* buffer,
                    std::size_t& out_length) {
    if (!source || !buffer) return false;
    std::memcpy(buffer, source, length);
    out_length = length;
    return true;
}

int data::ZlipInflateMemoryWithHint(const void* source, std::size_t length, unsigned char*& out,
                                    std::size_t& out_length, std::size_t hint) {
    out = nullptr;
    out_length = 0;
    if (!source || length == 0 || length > max_input_alloc) return Z_STREAM_ERROR;
    // A buffer of 0 bytes could never double into room.
    std::size_t capacity = hint ? hint : 1;
    // A hint above the cap gets no block and ends as Z_MEM_ERROR, before any zlib state exists.
    unsigned char* buf = take_block(capacity);
    if (!buf) return Z_MEM_ERROR;
    z_stream s{};
    // 15 is zlib's largest window, and adding 32 makes inflate recognise a zlib or a gzip header
    // by itself.
    if (inflateInit2(&s, 15 + 32) != Z_OK) {
        mm().release_memory(buf);
        return Z_MEM_ERROR;
    }
    s.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    s.avail_in = uInt(length);
    s.next_out = buf;
    s.avail_out = uInt(capacity);
    int result;
    // Each pass inflates until the stream ends, fails or fills the buffer. With a hint of 100 and
    // 350 unpacked bytes, the capacity goes 100, 200, 400 and the end is reached with 50 bytes to
    // spare.
    for (;;) {
        const int rc = inflate(&s, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            out_length = s.total_out;
            result = inflateEnd(&s);
            break;
        }
        // Z_BUF_ERROR is left out of this list because it is not final here: it may just mean that
        // the buffer is full, which the avail_out test below decides.
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
            inflateEnd(&s);
            // Z_STREAM_ERROR becomes Z_DATA_ERROR so that -2 keeps meaning bad arguments to the
            // caller.
            result = rc == Z_NEED_DICT || rc == Z_STREAM_ERROR ? Z_DATA_ERROR : rc;
            break;
        }
        if (s.avail_out != 0) {
            // Room is left, so inflate stopped for want of input: the stream is cut short.
            inflateEnd(&s);
            result = Z_BUF_ERROR;
            break;
        }
        // Growth is by doubling or not at all: once the capacity is above half the cap, a full
        // buffer ends in Z_MEM_ERROR even if a few more bytes would do. The product is formed in
        // 64 bits so it is compared with the cap before being narrowed.
        const std::uint64_t grown = std::uint64_t(capacity) * 2;
        // The new pointer goes into fresh first, so that on failure buf still holds the old one to
        // hand out below.
        void* fresh = grown <= max_input_alloc ? mm().realloc_memory(buf, unsigned(grown)) : nullptr;
        if (!fresh) {
            inflateEnd(&s);
            result = Z_MEM_ERROR;
            break;
        }
        buf = static_cast<unsigned char*>(fresh);
        // The block may have moved, so next_out is rebuilt from buf, and from the old capacity,
        // which is why capacity is updated last. Going from 100 to 200, writing resumes at offset
        // 100 with 100 bytes of room.
        s.next_out = buf + capacity;
        s.avail_out = uInt(grown - capacity);
        capacity = std::size_t(grown);
    }
    out = buf;
    // inflateEnd frees zlib's inner state but leaves the counters in s, so total_out still tells
    // how many bytes the failed stream gave.
    if (result != Z_OK) out_length = s.total_out;
    return result;
}

bool data::zlib_compress(sostream& out, const void* source, std::size_t length) {
    if (!source || length > max_input_alloc) return false;
    // compressBound is the worst case for this length, so compress2 cannot run out of room. room
    // then becomes the real size, and nothing reaches out unless compression succeeded.
    uLongf room = compressBound(uLong(length));
    clib::vector<unsigned char> packed(room);
    if (compress2(packed.data(), &room, static_cast<const Bytef*>(source), uLong(length),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    return out.write_bytes(packed.data(), room);
}

// The length sits at offset 12, where ccinflateMINZData reads it back. The header is written
// before compression starts, so a false result can leave those 16 bytes in out.
bool data::write_minz(sostream& out, const void* source, std::size_t length) {
    if (!source || length > max_input_alloc) return false;
    unsigned char header[16] = {'M', 'I', 'N', 'Z'};
    const std::uint32_t unpacked = std::uint32_t(length);
    std::memcpy(header + 12, &unpacked, 4);
    return out.write_bytes(header, sizeof header) && zlib_compress(out, source, length);
}

// ---- LzmaCompress

LzmaCompress::LzmaCompress() {
    // lzma_lzma_preset returns true on failure, hence the negation. The coding methods refuse to
    // run while valid_ is false.
    valid_ = !lzma_lzma_preset(&options_, LZMA_PRESET_DEFAULT);
}

LzmaCompress& LzmaCompress::shared() {
    return singleton<LzmaCompress>::get_instance();
}

int LzmaCompress::LzmaMemDecode(const void* source, std::size_t source_length, unsigned char*& out,
                                std::size_t& out_length, std::size_t limit) const {
    // Cleared before any check, so that an early return hands out no buffer and a length of 0.
    out = nullptr;
    out_length = 0;
    if (!valid_ || !source) return -1;
    if (source_length < header_size) return lzma_result_input_eof;
    const auto* src = static_cast<const unsigned char*>(source);
    // Only the low 32 bits of a stated length count (all ones means unknown); the decoder is given the
    // header with the length it is to produce.
    unsigned char head[header_size];
    std::memcpy(head, src, header_size);
    std::uint64_t stated;
    std::memcpy(&stated, head + 5, 8);
    // This has to be decided before the masking below, which would turn all ones into 0xFFFFFFFF,
    // an ordinary length.
    const bool unknown = stated == lzma_unknown_size;
    if (!unknown) {
        // A stated 0x100000010 becomes 16, and the patched copy in head makes the decoder work to
        // 16 as well. The caller's source stays untouched.
        stated &= 0xFFFFFFFFull;
        std::memcpy(head + 5, &stated, 8);
    }
    const std::uint64_t room = unknown ? limit : stated;
    // With a limit of 100, a stated 100 passes and 101 is refused; with a limit of 0, just the cap
    // bounds a stated length. An unknown length needs a limit, since nothing else says how large
    // the buffer should be.
    if ((unknown && limit == 0) || (!unknown && limit && stated > limit) || room > max_input_alloc) {
        log::print_error("[data] lzma stated size %llu refused (limit %zu)", (unsigned long long)stated,
                         limit ? limit : std::size_t(max_input_alloc));
        return lzma_result_mem;
    }
    // A stated length of 0 still takes a one-byte buffer: the decoder needs room to run to the stream's
    // end, and the result is empty, not missing (a byte produced there fails the length check).
    const std::size_t space = std::size_t(room ? room : 1);
    unsigned char* buf = take_block(space);
    if (!buf) return lzma_result_mem;
    // Zeroed because the buffer is handed out even if decoding stops halfway; the part not reached
    // then reads as zeros.
    std::memset(buf, 0, space);
    out = buf;
    // room, not space: for a stated 0 the caller sees length 0 although the block has one byte.
    out_length = std::size_t(room);

    lzma_stream s = LZMA_STREAM_INIT;
    // The second argument limits the decoder's own memory, chiefly the dictionary named in the
    // header. Asking for more gives LZMA_MEMLIMIT_ERROR, which comes out as lzma_result_mem.
    if (lzma_alone_decoder(&s, max_input_alloc) != LZMA_OK) return -1;
    s.next_in = head;
    s.avail_in = header_size;
    s.next_out = buf;
    s.avail_out = space;
    // The decoder sees one stream in two pieces: the patched header, fed with LZMA_RUN because
    // more follows, then the source from byte 13 on, run to the end by finish. A header it rejects
    // skips the second piece.
    lzma_ret rc = LZMA_OK;
    while (rc == LZMA_OK && s.avail_in > 0) rc = lzma_code(&s, LZMA_RUN);
    if (rc == LZMA_OK) {
        s.next_in = src + header_size;
        s.avail_in = source_length - header_size;
        rc = finish(s);
    }
    const int code = rc == LZMA_STREAM_END ? 0 : lzma_code_of(rc, s);
    const std::uint64_t produced = s.total_out;
    const bool whole_input = s.avail_in == 0;
    lzma_end(&s);
    if (code) return code;
    // The stream must end exactly at the end of the source and give exactly the stated length.
    if (!whole_input || (!unknown && produced != stated)) return lzma_result_data;
    // For a known length the check above has already shown that produced equals the out_length set
    // earlier.
    if (unknown) out_length = std::size_t(produced);
    return 0;
}

int LzmaCompress::LzmaMemEncode(const void* source, std::size_t length, unsigned char*& out,
                                std::size_t& out_length) const {
    out = nullptr;
    out_length = 0;
    if (!valid_ || !source) return -1;
    // Written as a subtraction so that a huge length cannot wrap in length + header_size.
    if (length > max_input_alloc - header_size) return -2;
    // This leaves length bytes for the stream itself. Input that would grow when coded fills the
    // buffer and ends as lzma_result_output_eof: one byte leaves one byte of room, less than an
    // LZMA stream takes.
    const std::size_t room = length + header_size;
    unsigned char* buf = take_block(room);
    if (!buf) return -2;
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&s, &options_) != LZMA_OK) {
        mm().release_memory(buf);
        return -2;
    }
    s.next_in = static_cast<const std::uint8_t*>(source);
    s.avail_in = length;
    s.next_out = buf;
    s.avail_out = room;
    const lzma_ret rc = finish(s);
    const std::size_t produced = std::size_t(s.total_out);
    const int code = rc == LZMA_STREAM_END ? 0 : lzma_code_of(rc, s);
    lzma_end(&s);
    if (code) {
        mm().release_memory(buf);
        return code;
    }
    // The encoder marks the length unknown; the form carries the real one.
    const std::uint64_t stated = length;
    std::memcpy(buf + 5, &stated, 8);
    out = buf;
    out_length = produced;
    return 0;
}

int LzmaCompress::LzmaFileEncode(const char* source_path, const char* destination_path) const {
    if (!valid_ || !source_path || !destination_path) return -1;
    file_closer in{std::fopen(source_path, "rb")};
    if (!in.f || std::fseek(in.f, 0, SEEK_END) != 0) return -1;
    const long file_size = std::ftell(in.f);
    if (file_size < 0 || std::fseek(in.f, 0, SEEK_SET) != 0) return -1;
    // Opened after the source has been opened and measured, since "wb" empties the file: a missing
    // source leaves an existing destination as it was.
    file_closer dst{std::fopen(destination_path, "wb")};
    if (!dst.f) return -1;
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&s, &options_) != LZMA_OK) return -1;
    clib::vector<std::uint8_t> inbuf(file_chunk), outbuf(file_chunk);
    bool header_done = false;
    lzma_action action = LZMA_RUN;
    int result = 0;
    for (;;) {
        // A new chunk is read just when the last is used up. After LZMA_FINISH no more input may
        // be added, so reading stops there. A file of exactly 65536 bytes fills the first read
        // without reaching the end; the second read gives 0 bytes and sets the end flag.
        if (s.avail_in == 0 && action == LZMA_RUN) {
            s.next_in = inbuf.data();
            s.avail_in = std::fread(inbuf.data(), 1, inbuf.size(), in.f);
            if (std::ferror(in.f)) {
                result = lzma_result_data;
                break;
            }
            if (std::feof(in.f)) action = LZMA_FINISH;
        }
        s.next_out = outbuf.data();
        s.avail_out = outbuf.size();
        const lzma_ret rc = lzma_code(&s, action);
        std::size_t produced = outbuf.size() - s.avail_out;
        // The 13 header bytes come out at the front of the first output block, so offset 5 is the
        // length field there. header_done keeps later blocks, where bytes 5 to 12 are stream data,
        // from being overwritten.
        if (!header_done && produced >= header_size) {
            // The encoder marks the length unknown; the header carries the source file's size.
            const std::uint64_t stated = std::uint64_t(file_size);
            std::memcpy(outbuf.data() + 5, &stated, 8);
            header_done = true;
        }
        // Written before rc is judged, because the call that returns LZMA_STREAM_END can also
        // deliver the last bytes.
        if (produced && std::fwrite(outbuf.data(), 1, produced, dst.f) != produced) {
            result = lzma_result_write;
            break;
        }
        if (rc == LZMA_STREAM_END) break;
        if (rc != LZMA_OK) {
            result = lzma_code_of(rc, s);
            break;
        }
    }
    lzma_end(&s);
    // Bytes still in the stdio buffer may fail to reach the file, and file_closer would not report
    // that.
    if (result == 0 && std::fflush(dst.f) != 0) result = lzma_result_write;
    return result;
}

// Unlike LzmaMemDecode, this gives the header to the decoder unchanged, so all 64 bits of the
// stated length count, and it does not look at bytes after the stream's end.
int LzmaCompress::LzmaFileDecode(const char* source_path, const char* destination_path) const {
    if (!valid_ || !source_path || !destination_path) return -1;
    file_closer in{std::fopen(source_path, "rb")};
    if (!in.f) return -1;
    clib::vector<std::uint8_t> inbuf(file_chunk), outbuf(file_chunk);
    const std::size_t head = std::fread(inbuf.data(), 1, header_size, in.f);
    // A source too short for a header is turned away before the destination is opened and emptied.
    if (head < header_size) return lzma_result_input_eof;
    file_closer dst{std::fopen(destination_path, "wb")};
    if (!dst.f) return -1;
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&s, max_input_alloc) != LZMA_OK) return -1;
    s.next_in = inbuf.data();
    s.avail_in = head;
    bool input_done = false;
    int result = 0;
    for (;;) {
        if (s.avail_in == 0 && !input_done) {
            s.next_in = inbuf.data();
            s.avail_in = std::fread(inbuf.data(), 1, inbuf.size(), in.f);
            // An empty read, not a short one, marks the end of input; from then on LZMA_FINISH
            // tells the decoder that nothing more will come.
            input_done = s.avail_in == 0;
        }
        // The whole chunk is offered again on each pass, so a lack of output room cannot be what
        // stops the decoder.
        s.next_out = outbuf.data();
        s.avail_out = outbuf.size();
        const lzma_ret rc = lzma_code(&s, input_done ? LZMA_FINISH : LZMA_RUN);
        const std::size_t produced = outbuf.size() - s.avail_out;
        if (produced && std::fwrite(outbuf.data(), 1, produced, dst.f) != produced) {
            result = lzma_result_write;
            break;
        }
        if (rc == LZMA_STREAM_END) break;
        if (rc != LZMA_OK) {
            // LZMA_BUF_ERROR here means the input ended before the stream was complete.
            result = rc == LZMA_BUF_ERROR ? lzma_result_data : lzma_code_of(rc, s);
            break;
        }
    }
    lzma_end(&s);
    if (result == 0 && std::fflush(dst.f) != 0) result = lzma_result_write;
    return result;
}

int lzma_data(bool encode, const void* data, std::size_t length, const char* destination_path) {
    if (!data || !destination_path) return -1;
    unsigned char* out = nullptr;
    std::size_t out_length = 0;
    const LzmaCompress& coder = LzmaCompress::shared();
    const int rc = encode ? coder.LzmaMemEncode(data, length, out, out_length)
                          : coder.LzmaMemDecode(data, length, out, out_length);
    int result = -1;
    if (rc == 0) {
        // The destination is opened after coding succeeded, so a failure there leaves an existing
        // file alone. An empty result still creates an empty file.
        file_closer f{std::fopen(destination_path, "wb")};
        if (f.f && std::fwrite(out, 1, out_length, f.f) == out_length && std::fflush(f.f) == 0) result = 0;
    }
    // Released whatever rc says, because a failed LzmaMemDecode can still have handed out its
    // buffer.
    mm().release_memory(out);
    return result;
}

int lzma(bool encode, const char* source, const char* destination_path) {
    if (!source || !destination_path) return -1;
    simem_stream whole;
    if (!file_util::read_whole(source, file_util::lookup_copy_asset_database, whole)) return -1;
    const unsigned char* bytes = whole.get_data();
    // If there is no data pointer, a non-null one is passed in its place, so that the null check
    // in lzma_data does not take empty content for a missing argument.
    return lzma_data(encode, bytes ? bytes : reinterpret_cast<const unsigned char*>(""), whole.avaible(),
                     destination_path);
}

}  // namespace clib

int ccinflateMINZData(const unsigned char* data, std::size_t length, unsigned char** out) {
    if (out) *out = nullptr;
    if (!data || !out || length < 16) return 0;
    std::uint32_t stated;
    std::memcpy(&stated, data + 12, 4);
    // 0 is this function's failure answer, so a stated length of 0 could not be told from an error
    // anyway.
    if (stated == 0 || stated > clib::max_input_alloc) {
        clib::log::print_error("[data] MINZ unpacked length %u refused", stated);
        return 0;
    }
    *out = static_cast<unsigned char*>(clib::memory_manager::shared().get_memory(stated));
    if (!*out) return 0;
    uLongf produced = stated;
    uLong consumed = uLong(length - 16);
    // On failure *out stays set, and the caller has to release it. A stream that ends early is
    // still Z_OK: with 1000 stated and 900 inflated, the return is 900.
    if (uncompress2(*out, &produced, data + 16, &consumed) != Z_OK) return 0;
    return int(produced);
}
