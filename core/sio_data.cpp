/*
 * A tagged value is a type code beside a 64-bit cell, and the code here builds, encodes, decodes,
 * orders and hashes such values. The cell holds either the bits of a number or the address of a
 * reference-counted string, byte array, map or list; adopt puts an object in and held_object finds
 * it again. Encoding and decoding each have two paths, one straight over memory and one through
 * stream calls, and both must keep to the same byte format. Decoding starts from a cleared bool,
 * fills it in, and goes back to that state on failure.
 */
#include "core/sio_data.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <typeinfo>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/limits.h"
#include "core/math.h"
#include "core/memory_manager.h"
#include "core/sdata_map.h"
#include "core/sio_codec.h"
#include "core/sio_list.h"

namespace clib {
namespace {

using sio_cell::as_double;
using sio_cell::as_float;
using sio_cell::lo_of;

std::uint32_t hi_of(std::uint64_t v) {
    return std::uint32_t(v >> 32);
}

// A block of n bytes from the shared manager, or null beyond the input cap.
void* get_block(std::uint64_t n) {
    // The cap is tested on the 64-bit count, before the cast to unsigned. The string code passes
    // its length plus one at that width, so the sum cannot wrap to a small request.
    if (n == 0 || n > max_input_alloc) return nullptr;
    return memory_manager::shared().get_memory(unsigned(n));
}

// The hash of a floating-point number as the hash tables of 32-bit builds computed it: 0 for zero, fixed
// codes for infinities and NaN, else the IEEE bits folded into 32 bits word by word.
template <class F>
std::uint32_t float_hash(F v) {
    // Zeros of either sign share the code 0, as they must, since operator< finds them equal. A NaN
    // gets one code whatever its payload bits are.
    switch (std::fpclassify(v)) {
        case FP_ZERO:
            return 0;
        case FP_INFINITE:
            return v > 0 ? 0xFFFFFFFFu : 0xFFFFFFFEu;
        case FP_NAN:
            return 0xFFFFFFFDu;
        default:
            break;
    }
    if constexpr (sizeof(F) == 4) {
        return std::bit_cast<std::uint32_t>(v);
    } else {
        // For example, 1.0 has the bits 0x3FF0000000000000, so seed is 0 and the result is 0 ^
        // (0x3FF00000 + 0 + 0) = 0x3FF00000.
        std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
        std::uint32_t seed = lo_of(bits);
        return seed ^ (hi_of(bits) + (seed << 6) + (seed >> 2));
    }
}

// The tag and the little-endian bytes of a floating-point number, bits unchanged.
bool write_fixed(sostream* out, std::uint8_t code, std::uint64_t bits, unsigned width) {
    unsigned char buf[1 + 8] = {code};
    // The first bytes in memory are the low-order ones on a little-endian host, which this copy
    // relies on. With width 4 they are the float's bits from the lower half of the cell. The
    // buffer allows a width of 8 at most.
    std::memcpy(buf + 1, &bits, width);
    return out->write_bytes(buf, 1 + width);
}

// data may be null when len is 0: the tag and length are written and the pointer is not used.
bool write_text(sostream* out, std::uint8_t code, const void* data, std::uint32_t len) {
    if (!sio_codec::write_form32(out, code, len)) return false;
    return len == 0 || out->write_bytes(data, len);
}

// The value of an address in the 64-bit forms: on a 32-bit build sign-extended, here the whole address.
std::uint64_t address_cell(const void* p) {
    return std::uint64_t(std::int64_t(std::intptr_t(p)));
}

}  // namespace

// ---- sio_string

sio_string::~sio_string() {
    // Inline text is part of the object's own block and goes with it, so just a separate text
    // block is released here.
    if (!has_inline_text()) memory_manager::shared().release_memory(data_);
}

// text is the number of extra bytes wanted behind the object, so one request covers both. Because
// this is noexcept, a null result makes the new expression yield null without running the
// constructor, which the null test in create_room relies on.
void* sio_string::operator new(std::size_t size, std::size_t text) noexcept {
    return memory_manager::shared().get_memory(unsigned(size + text));
}

void sio_string::operator delete(void* p, std::size_t) noexcept {
    object::operator delete(p);
}

sio_string* sio_string::create() {
    return new sio_string;
}

// A string with room for n bytes of text and the 0 after them: a short text lives in the object's own
// block, right behind it; a longer one in a block of its own.
sio_string* sio_string::create_room(unsigned n) {
    // Widened before the 1 is added: n = 0xFFFFFFFF gives 0x100000000 and not 0. The text bytes
    // stay unset in this method, so its callers have to fill them and write the final 0.
    const std::uint64_t room = std::uint64_t(n) + 1;
    if (room <= max_inline_text) {
        sio_string* s = new (std::size_t(room)) sio_string;
        if (!s) return nullptr;
        s->data_ = s->inline_text();
        s->capacity_ = n + 1;
        s->length_ = n;
        return s;
    }
    sio_string* s = new sio_string;
    if (!s) return nullptr;
    s->data_ = static_cast<char*>(get_block(room));
    if (!s->data_) {
        // The object itself exists by now, so its first reference has to be dropped to free it.
        s->del_ref();
        return nullptr;
    }
    s->capacity_ = n + 1;
    s->length_ = n;
    return s;
}

// All n + 1 bytes are zeroed and length_ is already n, so a caller can write n bytes into the
// buffer afterwards and the text stays terminated. unserializ_string depends on this.
sio_string* sio_string::create(unsigned n) {
    sio_string* s = create_room(n);
    if (s) std::memset(s->data_, 0, std::size_t(n) + 1);
    return s;
}

// Copies exactly n bytes, zeros among them included; data need not be terminated.
sio_string* sio_string::create_copy(const char* data, unsigned n) {
    sio_string* s = create_room(n);
    if (!s) return nullptr;
    std::memcpy(s->data_, data, n);
    s->data_[n] = 0;
    return s;
}

// Null or empty text gives an empty string object, not null. When reset cannot get memory, del
// sets s to null, and that is how the caller learns of the failure.
sio_string* sio_string::create(const char* text) {
    sio_string* s = new sio_string;
    if (s && text && *text && !s->reset(text, 0)) sio_string::del(s);
    return s;
}

// Gives up the caller's reference and clears the caller's pointer. The object lives on while
// others hold references.
void sio_string::del(sio_string*& p) {
    if (p) p->del_ref();
    p = nullptr;
}

// An n of 0 means that the text is measured up to its final 0. The text must lie outside this
// string's own buffer, which is released or zeroed before the copy.
bool sio_string::reset(const char* text, unsigned n) {
    if (!text) return false;
    const std::uint64_t len = n ? n : std::strlen(text);
    if (len + 1 > capacity_) {
        // The new block is obtained before the old one is released, so after a failure data_ still
        // points to memory the object owns.
        void* block = get_block(len + 1);
        if (!block) {
            length_ = 0;
            return false;
        }
        if (!has_inline_text()) memory_manager::shared().release_memory(data_);
        data_ = static_cast<char*>(block);
    }
    std::memset(data_, 0, len + 1);
    std::memcpy(data_, text, len);
    length_ = unsigned(len);
    // capacity_ follows the text and not the block: after 9 characters and then 3 it is 4, so a
    // following text of 5 characters, needing 6 bytes, takes a new block.
    capacity_ = unsigned(len + 1);
    return true;
}

// ---- sio_bytearray

sio_bytearray::~sio_bytearray() {
    memory_manager::shared().release_memory(data_);
}

// Makes room but does not carry the old content over, and leaves size_ to the caller, which must
// write the whole array afterwards. A len of 0 succeeds without asking for a block.
bool sio_bytearray::allocate(unsigned len) {
    if (len <= capacity_) return true;
    void* block = get_block(len);
    if (!block) return false;
    memory_manager::shared().release_memory(data_);
    data_ = static_cast<unsigned char*>(block);
    capacity_ = len;
    return true;
}

sio_bytearray* sio_bytearray::create() {
    return new sio_bytearray;
}

sio_bytearray* sio_bytearray::create(unsigned len, unsigned char fill) {
    sio_bytearray* a = new sio_bytearray;
    if (!a) return nullptr;
    if (!a->allocate(len)) {
        a->del_ref();
        return nullptr;
    }
    if (len) std::memset(a->data_, fill, len);
    a->size_ = len;
    return a;
}

sio_bytearray* sio_bytearray::create(const unsigned char* data, unsigned len) {
    sio_bytearray* a = new sio_bytearray;
    if (a && !a->reset(data, len)) sio_bytearray::del(a);
    return a;
}

void sio_bytearray::del(sio_bytearray*& p) {
    if (p) p->del_ref();
    p = nullptr;
}

// Null data means len zero bytes. data may point into this same array: such a range fits within
// capacity_, so the block stays where it is and memmove copes with the overlap.
bool sio_bytearray::reset(const unsigned char* data, unsigned len) {
    if (!allocate(len)) {
        size_ = 0;
        return false;
    }
    if (len) {
        if (data)
            std::memmove(data_, data, len);
        else
            std::memset(data_, 0, len);
    }
    size_ = len;
    return true;
}

// ---- sio_data: construction and ownership

sio_data::sio_data(float v) : type(SIO_FLOAT), value(std::bit_cast<std::uint32_t>(v)) {}
sio_data::sio_data(double v) : type(SIO_DOUBLE), value(std::bit_cast<std::uint64_t>(v)) {}

// Null data or a negative len leaves an empty byte value, that is SIO_BYTES with a cell of 0; so
// does a failed create, because adopt accepts null. The cell is set to 0 first since adopt clears
// it and must find no object there.
sio_data::sio_data(const unsigned char* data, int len) : type(SIO_BYTES), value(0) {
    if (data && len >= 0) adopt(SIO_BYTES, sio_bytearray::create(data, unsigned(len)));
}

sio_data::sio_data(const char* text) : type(SIO_STRING), value(0) {
    if (text) adopt(SIO_STRING, sio_string::create(text));
}

// The text passes through c_str, so it ends at the first 0 even if the string object is longer.
sio_data::sio_data(const clib::string& text) : sio_data(text.c_str()) {}
sio_data::sio_data(const std::string& text) : sio_data(text.c_str()) {}

// The operator adds a reference for the cell, so the caller keeps its own and still has to drop
// it.
sio_data::sio_data(sdata_map* map) : type(SIO_MAP), value(0) {
    *this << map;
}
sio_data::sio_data(sio_list* list) : type(SIO_LIST), value(0) {
    *this << list;
}

// Numbers, raw addresses and empty cells hold no counted object and are passed over, so this can
// be called on a value of any type.
void sio_data::add_object_ref() const {
    if (refobject* o = held_object()) o->add_ref();
}

// The reference is added before adopt clears the cell. If s is the object already held there, the
// other order could free it in between. The caller's own reference is left alone, whereas a direct
// adopt would take it over.
sio_data& sio_data::operator<<(sio_string* s) {
    if (s) s->add_ref();
    adopt(SIO_STRING, s);
    return *this;
}

sio_data& sio_data::operator<<(sdata_map* map) {
    if (map) map->add_ref();
    adopt(SIO_MAP, map);
    return *this;
}

sio_data& sio_data::operator<<(sio_list* list) {
    if (list) list->add_ref();
    adopt(SIO_LIST, list);
    return *this;
}

// The cell is cast back to the object's own class, and the return converts that to the base.
// Casting straight to refobject would be wrong wherever the base does not sit at the start of the
// object. SIO_POINTER gives null because its address is not counted.
refobject* sio_data::held_object() const {
    if (!value) return nullptr;
    switch (type) {
        case SIO_STRING:
            return reinterpret_cast<sio_string*>(std::uintptr_t(value));
        case SIO_BYTES:
            return reinterpret_cast<sio_bytearray*>(std::uintptr_t(value));
        case SIO_MAP:
            return reinterpret_cast<sdata_map*>(std::uintptr_t(value));
        case SIO_LIST:
            return reinterpret_cast<sio_list*>(std::uintptr_t(value));
        default:
            return nullptr;
    }
}

// Takes over one reference from the caller and adds none, which suits a newly created object. The
// casts are unchecked, so new_type must name the object's real class. A null object is allowed and
// leaves the cell at 0.
void sio_data::adopt(std::uint32_t new_type, refobject* object) {
    clear();
    type = new_type;
    // The cell holds the address of the object as its own class, which is what held_object reads back.
    switch (new_type) {
        case SIO_STRING:
            value = std::uintptr_t(static_cast<sio_string*>(object));
            break;
        case SIO_BYTES:
            value = std::uintptr_t(static_cast<sio_bytearray*>(object));
            break;
        case SIO_MAP:
            value = std::uintptr_t(static_cast<sdata_map*>(object));
            break;
        case SIO_LIST:
            value = std::uintptr_t(static_cast<sio_list*>(object));
            break;
        default:
            value = 0;
            break;
    }
}

// The cell keeps its address, so the caller must overwrite value afterwards; otherwise held_object
// would return an object whose reference has been given up.
void sio_data::release_object() {
    if (refobject* o = held_object()) o->del_ref();
}

// ---- sio_data: access

const char* sio_data::get_string() const {
    // Another type or an empty cell gives "" and not null. Otherwise the text belongs to the held
    // string and is valid as long as that string lives and is not reset.
    if (type != SIO_STRING || !value) return "";
    return reinterpret_cast<sio_string*>(std::uintptr_t(value))->get_data();
}

// No reference is added for the caller. Null can mean another type or a map value without a map.
sdata_map* sio_data::get_map() const {
    return type == SIO_MAP ? reinterpret_cast<sdata_map*>(std::uintptr_t(value)) : nullptr;
}

sio_list* sio_data::get_list() const {
    return type == SIO_LIST ? reinterpret_cast<sio_list*>(std::uintptr_t(value)) : nullptr;
}

// An empty array and a cell without an array look the same to the caller: null, with len 0.
const unsigned char* sio_data::get_bytes(unsigned& len) const {
    len = 0;
    if (type != SIO_BYTES || !value) return nullptr;
    const sio_bytearray* a = reinterpret_cast<sio_bytearray*>(std::uintptr_t(value));
    if (!a->get_size()) return nullptr;
    len = a->get_size();
    return a->get_data();
}

const unsigned char* sio_data::get_bytes() const {
    unsigned len;
    return get_bytes(len);
}

// Takes the cell's bits as they stand, without a look at type and without converting from an
// integer, so the caller has to know that a float is stored.
void sio_data::read_payload(float& out) const {
    out = as_float(value);
}
void sio_data::read_payload(double& out) const {
    out = as_double(value);
}

// ---- encoding

bool sio_data::encode_into(somem_stream& m) const {
    using namespace sio_codec::direct;
    // By the high nibble itself, so that the cases form one dense table; a type with other bits is
    // none of them.
    if (type & ~std::uint32_t(0xF0)) return false;
    switch (type >> 4) {
        case SIO_BOOL >> 4:
            // A bool has no payload: bit 0 of the tag is the value. The tag is written without
            // SIO_BOOL, so that code has to be 0 for the decoders' test of the high nibble to
            // match it.
            return put_tag(m, std::uint8_t(value & 1));
        case SIO_CHAR >> 4:
        case SIO_UCHAR >> 4:
            // The cast cuts the cell to the width of the type, so that any sign bits above it are
            // not encoded: a char of -1 goes out as 0xFF.
            return put_form(m, std::uint8_t(type), std::uint8_t(value), 1);
        case SIO_SHORT >> 4:
        case SIO_USHORT >> 4:
            return put_form(m, std::uint8_t(type), std::uint16_t(value), 2);
        case SIO_INT >> 4:
        case SIO_UINT >> 4:
            return put_form(m, std::uint8_t(type), std::uint32_t(value), 4);
        case SIO_FLOAT >> 4:
            return put_fixed(m, SIO_FLOAT, lo_of(value), 4);
        case SIO_DOUBLE >> 4:
            return put_fixed(m, SIO_DOUBLE, value, 8);
        case SIO_INT64 >> 4:
        case SIO_UINT64 >> 4:
            return put_form64(m, std::uint8_t(type), value);
        case SIO_POINTER >> 4:
            // The same conversion as in serializ_ex for addresses, so both paths write the same
            // number.
            return put_form64(m, SIO_POINTER, address_cell(reinterpret_cast<void*>(std::uintptr_t(value))));
        case SIO_STRING >> 4: {
            const sio_string* s = reinterpret_cast<sio_string*>(std::uintptr_t(value));
            // A cell without an object is encoded like an empty string; it is not an error.
            return s ? put_text(m, SIO_STRING, s->get_data(), s->get_length())
                     : put_text(m, SIO_STRING, nullptr, 0);
        }
        case SIO_BYTES >> 4: {
            const sio_bytearray* a = reinterpret_cast<sio_bytearray*>(std::uintptr_t(value));
            return a ? put_text(m, SIO_BYTES, a->get_data(), a->get_size())
                     : put_text(m, SIO_BYTES, nullptr, 0);
        }
        case SIO_MAP >> 4: {
            sdata_map* map = get_map();
            // Without a map this fails before the tag is written. A failure inside the map comes
            // after it, so a false result can leave part of the value in the stream.
            return map && put_tag(m, SIO_MAP) && map->serializ(&m);
        }
        case SIO_LIST >> 4: {
            sio_list* list = get_list();
            return list && put_tag(m, SIO_LIST) && list->serializ(&m);
        }
        default:
            return false;
    }
}

bool sio_data::serializ(sostream* out) const {
    if (!out) return false;
    // A memory stream takes the direct encoder, and the switch below serves other streams. A
    // reader cannot tell which of them wrote the bytes, so a change of format has to be made in
    // both.
    if (somem_stream* m = out->as_memory_output()) return encode_into(*m);
    switch (type) {
        case SIO_BOOL:
            return out->write_uchar(value & 1);
        case SIO_CHAR:
        case SIO_UCHAR:
            return sio_codec::write_form8(out, std::uint8_t(type), std::uint8_t(value));
        case SIO_SHORT:
        case SIO_USHORT:
            return sio_codec::write_form16(out, std::uint8_t(type), std::uint16_t(value));
        case SIO_INT:
        case SIO_UINT:
            return sio_codec::write_form32(out, std::uint8_t(type), std::uint32_t(value));
        case SIO_FLOAT:
            return write_fixed(out, SIO_FLOAT, lo_of(value), 4);
        case SIO_DOUBLE:
            return write_fixed(out, SIO_DOUBLE, value, 8);
        case SIO_INT64:
        case SIO_UINT64:
            return sio_codec::write_form64(out, std::uint8_t(type), value);
        case SIO_POINTER:
            return serializ_ex(out, reinterpret_cast<void*>(std::uintptr_t(value)), SIO_POINTER);
        case SIO_STRING: {
            const sio_string* s = reinterpret_cast<sio_string*>(std::uintptr_t(value));
            return s ? write_text(out, SIO_STRING, s->get_data(), s->get_length())
                     : write_text(out, SIO_STRING, nullptr, 0);
        }
        case SIO_BYTES: {
            const sio_bytearray* a = reinterpret_cast<sio_bytearray*>(std::uintptr_t(value));
            return a ? write_text(out, SIO_BYTES, a->get_data(), a->get_size())
                     : write_text(out, SIO_BYTES, nullptr, 0);
        }
        case SIO_MAP:
            return serializ_map_ex(out, get_map());
        case SIO_LIST:
            return serializ_list_ex(out, get_list());
        default:
            return false;
    }
}

bool sio_data::serializ_ex(sostream* out, bool v, unsigned char code) {
    // The value sits in the tag: false writes code itself, true writes code | 1. The low nibble of
    // code therefore has to be 0.
    return out && out->write_uchar(std::uint8_t(code | (v ? 1 : 0)));
}

bool sio_data::serializ_ex(sostream* out, char v, unsigned char code) {
    return out && sio_codec::write_form8(out, code, std::uint8_t(v));
}

bool sio_data::serializ_ex(sostream* out, unsigned char v, unsigned char code) {
    return out && sio_codec::write_form8(out, code, v);
}

bool sio_data::serializ_ex(sostream* out, short v, unsigned char code) {
    return out && sio_codec::write_form16(out, code, std::uint16_t(v));
}

bool sio_data::serializ_ex(sostream* out, unsigned short v, unsigned char code) {
    return out && sio_codec::write_form16(out, code, v);
}

bool sio_data::serializ_ex(sostream* out, int v, unsigned char code) {
    return out && sio_codec::write_form32(out, code, std::uint32_t(v));
}

bool sio_data::serializ_ex(sostream* out, unsigned int v, unsigned char code) {
    return out && sio_codec::write_form32(out, code, v);
}

bool sio_data::serializ_ex(sostream* out, float v, unsigned char code) {
    return out && write_fixed(out, code, std::bit_cast<std::uint32_t>(v), 4);
}

bool sio_data::serializ_ex(sostream* out, double v, unsigned char code) {
    return out && write_fixed(out, code, std::bit_cast<std::uint64_t>(v), 8);
}

bool sio_data::serializ_ex(sostream* out, long long v, unsigned char code) {
    return out && sio_codec::write_form64(out, code, std::uint64_t(v));
}

bool sio_data::serializ_ex(sostream* out, unsigned long long v, unsigned char code) {
    return out && sio_codec::write_form64(out, code, v);
}

// Writes the address as a number; what lies behind it is not read.
bool sio_data::serializ_ex(sostream* out, void* v, unsigned char code) {
    return out && sio_codec::write_form64(out, code, address_cell(v));
}

bool sio_data::serializ_ex(sostream* out, const clib::string& text) {
    return serializ_string_ex(out, text.c_str());
}

// Null text fails here, unlike a string value without an object, which serializ writes as empty.
// The length is tested at full width before it is narrowed to 32 bits.
bool sio_data::serializ_string_ex(sostream* out, const char* text) {
    if (!out || !text) return false;
    const std::size_t len = std::strlen(text);
    return len <= max_input_alloc && write_text(out, SIO_STRING, text, std::uint32_t(len));
}

// Null data fails even when len is 0, so an empty value needs a pointer that is not null.
bool sio_data::serializ_data_ex(sostream* out, const void* data, unsigned len) {
    return out && data && write_text(out, SIO_BYTES, data, len);
}

bool sio_data::serializ_map_ex(sostream* out, sdata_map* map) {
    return out && map && out->write_uchar(SIO_MAP) && map->serializ(out);
}

bool sio_data::serializ_list_ex(sostream* out, sio_list* list) {
    return out && list && out->write_uchar(SIO_LIST) && list->serializ(out);
}

// ---- decoding

bool sio_data::unserializ(sistream* in) {
    clear();
    type = SIO_BOOL;
    if (in) {
        // A plain value read from memory is decoded by pointer; a class with its own decode hooks, and a
        // stream without memory, go through the hooks.
        const unsigned char* start = typeid(*this) == typeid(sio_data) ? in->get_current_point() : nullptr;
        if (start) {
            // The stream moves over what was read, as a decode through it would have.
            const unsigned char* p = start;
            const bool ok = decode_plain(p, start + in->avaible());
            // skip_point comes before ok so that the stream moves even when decoding failed. With
            // a float tag and 2 more bytes, for example, p stops behind the tag, the stream moves
            // by 1 and the result is false.
            if (in->skip_point(std::size_t(p - start)) && ok) return true;
        } else if (decode(in)) {
            return true;
        }
    }
    clear();
    type = SIO_BOOL;
    return false;
}

// Does for a byte range what unserializ does for a stream, with the same reset on failure. p is
// left where decoding stopped, also when it failed.
bool sio_data::decode_from(const unsigned char*& p, const unsigned char* end) {
    clear();
    type = SIO_BOOL;
    if (decode_plain(p, end)) return true;
    clear();
    type = SIO_BOOL;
    return false;
}

// Expects a cleared cell, because the plain cases overwrite type and value without releasing an
// object. On false the cell may be half set, and both callers clear it. p must not lie beyond end.
bool sio_data::decode_plain(const unsigned char*& p, const unsigned char* end) {
    if (p == end) return false;
    const std::uint8_t tag = *p++;
    const std::uint32_t t = tag & 0xF0;
    // The low nibble is the value of a bool, or else the mask handed to read_masked, with one bit
    // for each byte of the type's width: n & 1 for one byte, n & 3 for two, all four bits for
    // four. Bits above that width are ignored.
    const unsigned n = tag & 0x0F;
    // By the high nibble itself, so that the cases form one dense table.
    switch (t >> 4) {
        case SIO_BOOL >> 4:
            type = t;
            value = n & 1;
            return true;
        case SIO_CHAR >> 4:
        case SIO_UCHAR >> 4:
            type = t;
            return sio_codec::read_masked(p, end, n & 1, value);
        case SIO_SHORT >> 4:
        case SIO_USHORT >> 4:
            type = t;
            return sio_codec::read_masked(p, end, n & 3, value);
        case SIO_INT >> 4:
        case SIO_UINT >> 4:
            type = t;
            return sio_codec::read_masked(p, end, n, value);
        case SIO_FLOAT >> 4: {
            // Compared as a distance, because p + 4 could already lie outside the buffer.
            if (end - p < 4) return false;
            std::uint32_t bits;
            std::memcpy(&bits, p, 4);
            p += 4;
            type = t;
            value = bits;
            return true;
        }
        case SIO_DOUBLE >> 4:
            if (end - p < 8) return false;
            std::memcpy(&value, p, 8);
            p += 8;
            type = t;
            return true;
        case SIO_INT64 >> 4:
        case SIO_UINT64 >> 4:
        case SIO_POINTER >> 4: {
            // An address from outside is only a number: it is kept, never followed.
            if (p == end) return false;
            // Eight bytes need eight mask bits, more than the nibble holds, so the mask has a byte
            // of its own behind the tag.
            const unsigned mask = *p++;
            type = t;
            return sio_codec::read_masked(p, end, mask, value);
        }
        case SIO_STRING >> 4:
        case SIO_BYTES >> 4: {
            std::uint64_t len;
            if (!sio_codec::read_masked(p, end, n, len)) return false;
            // Tested before any memory is requested: a length of 1000 with 10 bytes left is
            // refused here. The 1 taken off the cap leaves room for the final 0 of a text.
            if (len > max_input_alloc - 1 || len > std::uint64_t(end - p)) return false;
            const unsigned count = unsigned(len);
            if (t == SIO_BYTES) {
                type = t;
                // Empty bytes need no object, as the cleared cell already stands for them. An
                // empty string does get one below.
                if (!count) return true;
                sio_bytearray* a = sio_bytearray::create(p, count);
                if (!a) return false;
                p += count;
                adopt(SIO_BYTES, a);
                return true;
            }
            sio_string* s = count ? sio_string::create_copy(reinterpret_cast<const char*>(p), count)
                                  : sio_string::create();
            if (!s) return false;
            p += count;
            adopt(SIO_STRING, s);
            return true;
        }
        case SIO_MAP >> 4: {
            sdata_map* m = sdata_map::create();
            if (!m) return false;
            // The cell owns the map before it is filled, so if unserial_from fails, the caller's
            // clear releases it together with what it had read.
            adopt(SIO_MAP, m);
            return m->unserial_from(p, end);
        }
        // The 15 codes above leave a single value of the nibble, so no unknown tag can end up
        // here.
        default: {  // SIO_LIST
            sio_list* l = sio_list::create();
            if (!l) return false;
            adopt(SIO_LIST, l);
            return l->unserial_from(p, end);
        }
    }
}

// The stream counterpart of decode_plain, with the same need for a cleared cell. Strings, bytes
// and containers go through the unserializ_ methods, which hand back one reference for adopt to
// take over. sio_data_buf has its own versions for maps and lists.
bool sio_data::decode(sistream* in) {
    std::uint8_t tag;
    if (!in->read_bytes(&tag, 1)) return false;
    const std::uint32_t t = tag & 0xF0;
    const unsigned n = tag & 0x0F;
    switch (t) {
        case SIO_BOOL:
            type = t;
            value = n & 1;
            return true;
        case SIO_CHAR:
        case SIO_UCHAR:
            type = t;
            return sio_codec::read_masked(in, n & 1, value);
        case SIO_SHORT:
        case SIO_USHORT:
            type = t;
            return sio_codec::read_masked(in, n & 3, value);
        case SIO_INT:
        case SIO_UINT:
            type = t;
            return sio_codec::read_masked(in, n, value);
        case SIO_FLOAT: {
            std::uint32_t bits;
            if (!in->read_uint(bits)) return false;
            type = t;
            value = bits;
            return true;
        }
        case SIO_DOUBLE:
            type = t;
            return in->read_ulong(value);
        case SIO_INT64:
        case SIO_UINT64:
            type = t;
            return sio_codec::read_form64(in, value);
        case SIO_POINTER: {
            // An address from outside is only a number: it is kept, never followed.
            std::uint64_t cell;
            if (!sio_codec::read_form64(in, cell)) return false;
            type = t;
            // On a 32-bit build this cast drops the upper half, which undoes the sign extension
            // made by address_cell.
            value = std::uint64_t(std::uintptr_t(cell));
            return true;
        }
        case SIO_STRING: {
            sio_string* s = nullptr;
            if (!unserializ_string(in, tag, s)) return false;
            adopt(SIO_STRING, s);
            return true;
        }
        case SIO_BYTES: {
            sio_bytearray* a = nullptr;
            // For length 0 this succeeds with a null array, and adopt then stores 0 in the cell.
            if (!unserializ_data(in, tag, a)) return false;
            adopt(SIO_BYTES, a);
            return true;
        }
        case SIO_MAP: {
            sdata_map* m = nullptr;
            if (!unserializ_map(in, tag, m)) return false;
            adopt(SIO_MAP, m);
            return true;
        }
        default: {  // SIO_LIST
            sio_list* l = nullptr;
            if (!unserializ_list(in, tag, l)) return false;
            adopt(SIO_LIST, l);
            return true;
        }
    }
}

namespace {

// The length of a text or byte value, checked against the bytes the stream really holds and the cap.
bool read_length(sistream* in, unsigned char tag, std::uint32_t& len) {
    std::uint64_t v;
    if (!sio_codec::read_masked(in, tag & 0x0F, v)) return false;
    if (v > max_input_alloc - 1 || v > in->avaible()) return false;
    len = std::uint32_t(v);
    return true;
}

}  // namespace

// out is set once the text is complete. When the read fails, the partly filled string is dropped
// and out stays null.
bool sio_data::unserializ_string(sistream* in, unsigned char tag, sio_string*& out) {
    out = nullptr;
    std::uint32_t len;
    if (!read_length(in, tag, len)) return false;
    sio_string* s = len ? sio_string::create(len) : sio_string::create();
    if (!s) return false;
    if (len && !in->read_bytes(s->get_writable_data(), len)) {
        sio_string::del(s);
        return false;
    }
    out = s;
    return true;
}

bool sio_data::unserializ_data(sistream* in, unsigned char tag, sio_bytearray*& out) {
    out = nullptr;
    std::uint32_t len;
    if (!read_length(in, tag, len)) return false;
    if (!len) return true;
    sio_bytearray* a = sio_bytearray::create(len, 0);
    if (!a) return false;
    if (!in->read_bytes(a->get_writable_data(), len)) {
        sio_bytearray::del(a);
        return false;
    }
    out = a;
    return true;
}

// The tag is not needed, as nothing is taken from the low nibble of a container's tag. On failure
// del also sets out to null.
bool sio_data::unserializ_map(sistream* in, unsigned char, sdata_map*& out) {
    out = sdata_map::create();
    if (out && out->unserial(in)) return true;
    sdata_map::del(out);
    return false;
}

bool sio_data::unserializ_list(sistream* in, unsigned char, sio_list*& out) {
    out = sio_list::create();
    if (out && out->unserial(in)) return true;
    sio_list::del(out);
    return false;
}

// ---- sio_data_buf

sdata_map_reader* sio_data_buf::get_map_reader() const {
    // Gives null if the held map is a plain one, which can be the case after operator<<.
    return dynamic_cast<sdata_map_reader*>(get_map());
}

sio_list_reader* sio_data_buf::get_list_reader() const {
    return dynamic_cast<sio_list_reader*>(get_list());
}

// Creates the reader class in place of the plain map, so that get_map_reader finds it by its cast.
// The reader is handed to out after it has been read in full; until then it is owned here and
// dropped on failure.
bool sio_data_buf::unserializ_map(sistream* in, unsigned char, sdata_map*& out) {
    sdata_map_reader* reader = sdata_map_reader::create();
    if (reader && reader->unserial(in)) {
        out = reader;
        return true;
    }
    sdata_map_reader::del(reader);
    out = nullptr;
    return false;
}

bool sio_data_buf::unserializ_list(sistream* in, unsigned char, sio_list*& out) {
    sio_list_reader* reader = sio_list_reader::create();
    if (reader && reader->unserial(in)) {
        out = reader;
        return true;
    }
    sio_list_reader::del(reader);
    out = nullptr;
    return false;
}

// ---- comparison and hashing

bool sio_data::operator<(const sio_data& other) const {
    // The type decides first, so a short 1 and an int 1 are different values, in an order that
    // does not depend on the numbers.
    if (type != other.type) return type < other.type;
    switch (type) {
        case SIO_FLOAT:
            return as_float(value) < as_float(other.value);
        case SIO_DOUBLE:
            return as_double(value) < as_double(other.value);
        case SIO_STRING:
            return std::strcmp(get_string(), other.get_string()) < 0;
        default:
            // Both halves together give the order of signed 64-bit numbers: -1 has the upper half
            // -1 and comes before 0. This holds for all types left here, so an unsigned 64-bit
            // value with its top bit set sorts below 0 too. Bytes, maps and lists are ordered by
            // address and not by content.
            if (hi_of(value) != hi_of(other.value))
                return std::int32_t(hi_of(value)) < std::int32_t(hi_of(other.value));
            return lo_of(value) < lo_of(other.value);
    }
}

// Values that operator< finds equal must hash alike. The type is not mixed in: a short 7 and an
// int 7 both give 7, and comparison has to tell them apart.
std::uint32_t hash_value(const sio_data& v) {
    const std::uint32_t lo = lo_of(v.value), hi = hi_of(v.value);
    switch (v.type) {
        case SIO_BOOL:
        case SIO_CHAR:
        case SIO_UCHAR:
            return std::uint8_t(v.value);
        case SIO_SHORT:
            // Extended from 16 bits whatever the upper part of the cell holds: 0xFFFF gives
            // 0xFFFFFFFF, the same as an int of -1.
            return std::uint32_t(std::int32_t(std::int16_t(v.value)));
        case SIO_USHORT:
            return std::uint16_t(v.value);
        case SIO_INT:
        case SIO_UINT:
            return lo;
        case SIO_FLOAT:
            return float_hash(as_float(v.value));
        case SIO_DOUBLE:
            return float_hash(as_double(v.value));
        case SIO_STRING:
            return math::hash_value(v.get_string());
        case SIO_INT64: {
            // Folds the sign out of the upper half, so small numbers of either sign hash to their
            // lower half: 5 gives 5, and for -1 h becomes 0 and the result is 0xFFFFFFFF.
            const std::uint32_t h = hi ^ std::uint32_t(std::int32_t(hi) >> 31);
            return h ^ ((h << 6) + (h >> 2) + lo);
        }
        default:
            // With an upper half of 0 this is the lower half. For hi = 1 and lo = 5 it is 1 ^ (64
            // + 0 + 5) = 68. Bytes, maps and lists are hashed by address, in line with operator<.
            return hi ^ ((hi << 6) + (hi >> 2) + lo);
    }
}

// ---- ssecurity

bool ssecurity::encrypt(ssecurity_type, char* src, unsigned len, char* dst, unsigned& out_len, const char*) {
    if (!src || !dst) return false;
    if (len) std::memmove(dst, src, len);
    out_len = len;
    return true;
}

bool ssecurity::decrypt(ssecurity_type kind, char* src, unsigned len, char* dst, unsigned& out_len,
                        const char* key) {
    return encrypt(kind, src, len, dst, out_len, key);
}

namespace {

// One walk over nested containers without recursion (a hostile depth cannot exhaust the stack); each
// container is entered once.
std::size_t walk_values(const sio_data* first, const sdata_map* map, const sio_list* list) {
    // Counts values, not containers. A list of 1, m and m, where m is one shared map with a single
    // entry, gives 3 for the elements and 2 for the key and value, so 5.
    std::size_t walked = 0;
    std::unordered_set<const void*> seen;
    std::vector<std::pair<const sdata_map*, const sio_list*>> todo;
    auto visit = [&](const sio_data& v) {
        ++walked;
        const void* held = nullptr;
        if (v.type == SIO_MAP && v.get_map()) held = v.get_map();
        if (v.type == SIO_LIST && v.get_list()) held = v.get_list();
        // A container value without an object is counted but has nothing to enter. insert reports
        // false for an address met before, which also ends cycles.
        if (!held || !seen.insert(held).second) return;
        todo.emplace_back(v.type == SIO_MAP ? v.get_map() : nullptr,
                          v.type == SIO_LIST ? v.get_list() : nullptr);
    };
    if (first) visit(*first);
    if (map || list) {
        // The starting container is marked as well, or one that holds itself would be entered a
        // second time.
        seen.insert(map ? static_cast<const void*>(map) : static_cast<const void*>(list));
        todo.emplace_back(map, list);
    }
    while (!todo.empty()) {
        auto [m, l] = todo.back();
        todo.pop_back();
        if (m) {
            for (const auto& entry : *m) {
                visit(entry.first);
                visit(entry.second);
            }
        }
        if (l) {
            for (const sio_data& v : *l) visit(v);
        }
    }
    return walked;
}

}  // namespace

// The value itself is counted, so a plain number gives 1.
std::size_t sio_data::Debug() const {
    return walk_values(this, nullptr, nullptr);
}

// The map itself is not counted, just what it holds, so an empty map gives 0.
std::size_t sdata_map::Debug() const {
    return walk_values(nullptr, this, nullptr);
}

std::size_t sio_list::Debug() const {
    return walk_values(nullptr, nullptr, this);
}

}  // namespace clib
