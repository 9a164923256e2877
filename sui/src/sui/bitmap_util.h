// sui::bitmap_util: image bytes to engine textures in two steps. Decoding (load_by_filestream,
// load_by_filestream_ex, load_by_file) is GL-free and may run on the task worker; GL texture creation
// (create_texture) runs on the GL thread. A created texture can carry a reload record telling how to
// decode the same image again after the GL context was lost.
//
// One layout rule for every source: bytes that begin with a valid common header (44 <= header size,
// header size + body size = the length) are decoded from the body, the header's file type 10..17
// choosing the kind; other bytes are decoded from their first byte as the given kind. The reload fields
// say where decoding started, so that a reload reads exactly the decoded bytes.
//
// A bitmap_info belongs to one thread at a time; nothing here locks.
#pragma once

#include <cstdint>
#include <memory>

#include "core/file_header.h"
#include "core/memory_allocator.h"
#include "platform/engine/image.h"
#include "platform/engine/texture2d.h"
#include "platform/engine/texture_data.h"
#include "platform/engine/tga_image.h"

namespace sui {

class resource_bytes;

// One decoded image: at most one decoded field is set. The texture holds one reference (dispose_tex).
// A compressed kind parsed from plain data borrows its bytes: source keeps them when the decoder read
// them itself (by name); other callers keep the bytes alive until create_texture has run.
struct bitmap_info {
    engine::texture2d* texture = nullptr;
    engine::image* image = nullptr;
    engine::tga_image* tga = nullptr;
    engine::pvr_texture* pvr = nullptr;
    engine::dds_texture* dds = nullptr;
    engine::ati_texture* ati = nullptr;
    engine::etc_texture* etc = nullptr;
    std::shared_ptr<resource_bytes> source;

    // The reload fields: plain_file = the whole file is loaded by its logical name.
    bool plain_file = false;
    clib::string path;
    int offset = 0;
    int length = 0;
    int type = 0;
};

class bitmap_util {
public:
    // A fixed underlying type, so that no stored value is outside what the type can hold; a kind read
    // from a file becomes one through checked_type.
    enum bitmap_type : int {
        bitmap_type_png = 0,
        bitmap_type_tga = 1,
        bitmap_type_jpg = 2,
        bitmap_type_pvr = 3,
        bitmap_type_pvr_ccz = 4,
        bitmap_type_ati = 5,
        bitmap_type_ati_minz = 6,
        bitmap_type_dds = 7,
        bitmap_type_dds_minz = 8,
        bitmap_type_etc = 9,
        bitmap_type_etc_minz = 10,
        bitmap_type_none = 16,
        bitmap_type_unknown = 17,
    };

    // A kind read from a file as a bitmap type: one of the kinds above (0..10, 16, 17) as it is; any
    // other value is refused with the decoder's "error unsupported format %d" and gives
    // bitmap_type_none, so that nothing decodes it.
    static bitmap_type checked_type(int value);
    // By the ending among the name's last ten characters, any case: .png 0, .jpg/.jpeg 2, .tga 1, .pvr 3,
    // .dds 7, .ati 5, .pkm 9, else 17 (searched in that order).
    static bitmap_type get_bitmap_type(const char* name);
    // The file types 10..17 of the common header as bitmap types; any other type keeps the given one.
    static bitmap_type from_file_type(int file_type, bitmap_type keep);
    // When data begins with a valid common header: its size (where the body starts), and the kind its
    // file type names in type. Else 0, type unchanged.
    static std::uint32_t headed_body(const unsigned char* data, std::uint32_t length, bitmap_type& type);

    // Decodes into info (the layout rule above); false for a zero length, a refused kind (tga from
    // memory) or a failed decode, with the messages of each kind.
    static bool load_by_filestream(const unsigned char* data, unsigned length, bitmap_type type,
                                   bitmap_info& info);
    // Sets the reload fields (not a plain file, the path, where decoding starts, its length and kind),
    // then decodes.
    static bool load_by_filestream_ex(const unsigned char* data, unsigned length, bitmap_type type,
                                      bitmap_info& info, const char* path, int offset);
    // Decodes the whole image a logical name holds (writable copy, packaged asset or database entry),
    // of the kind its name says; the reload fields are plain file and the name.
    static bool load_by_file(const char* name, bitmap_info& info);

    // GL thread: makes the GL texture from the decoded field, into target (in place, a reference added
    // for info) or into a new texture; frees the decoded data; with set_record, stores the reload record
    // (marked as the UI loader's). False when nothing is decoded or creation fails (the decoded data then
    // stays for dispose_data).
    static bool create_texture(bitmap_info& info, engine::texture2d* target, bool set_record);
    // Releases info's texture reference.
    static void dispose_tex(bitmap_info& info);
    // Releases whatever decoded data info still holds.
    static void dispose_data(bitmap_info& info);
    // width x height of a decoded image; 0 otherwise.
    static int get_acreage(const bitmap_info& info);

    // Test seams: called at the start of every create_texture (GL thread), so that tests on a
    // hand-driven tick can give each texture a cost in milliseconds, and of every decode (on the thread
    // that decodes), so that tests can hold a decode. Null (the default) calls nothing.
    using create_hook = void (*)();
    static void set_create_hook(create_hook hook);
    static void set_decode_hook(create_hook hook);

private:
    // Decodes data as type (tga allowed when allow_tga); the layout rule is applied by the callers.
    static bool decode(const unsigned char* data, std::uint32_t length, int type, bitmap_info& info,
                       bool allow_tga);
    // Makes t's GL texture from the decoded field and frees it; false (logged per kind) on failure.
    static bool make_gl(bitmap_info& info, engine::texture2d* t);
};

}  // namespace sui
