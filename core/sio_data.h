// clib::sio_data: the tagged value that crosses every boundary of the program (package bodies,
// remote-call parameters, UI definition records, updater messages, script buffers): a type code and an
// 8-byte payload cell. Texts, byte data, maps and lists live in reference-counted objects the value
// holds one reference to. The binary encoding is one tag byte (type in the high nibble) followed by only
// the non-zero bytes of integers; containers carry their byte size and entry count up front.
//
// clib::sio_data_buf decodes maps and lists as lazy readers (core/sdata_map.h, core/sio_list.h).
// clib::sio_string and clib::sio_bytearray are the text and byte objects; clib::hash_value and the
// comparison operators let values be hash-map keys.
//
// Threading: a value is used by one thread at a time. Reference counts are atomic, so a decoded value
// may be handed to another thread, but the objects it holds must not be changed by two threads.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/memory_allocator.h"
#include "core/object.h"
#include "core/stream.h"

namespace clib {

class sdata_map;
class sdata_map_reader;
class sio_list;
class sio_list_reader;

// The type codes: the high nibble of an encoded value's tag byte.
enum sio_type : std::uint32_t {
    SIO_BOOL = 0x00,
    SIO_CHAR = 0x10,
    SIO_UCHAR = 0x20,
    SIO_SHORT = 0x30,
    SIO_USHORT = 0x40,
    SIO_INT = 0x50,
    SIO_UINT = 0x60,
    SIO_FLOAT = 0x70,
    SIO_DOUBLE = 0x80,
    SIO_INT64 = 0x90,
    SIO_STRING = 0xA0,
    SIO_BYTES = 0xB0,
    SIO_MAP = 0xC0,
    SIO_LIST = 0xD0,
    SIO_POINTER = 0xE0,
    SIO_UINT64 = 0xF0,
};

// A text object: capacity (bytes allocated), length (bytes of text) and a buffer from the shared memory
// manager that keeps a terminating 0 after the text. Created with one reference; null when memory runs
// out or the size is beyond clib::max_input_alloc.
class sio_string : public refobject {
public:
    static sio_string* create();
    // n zero bytes of text (the buffer holds n + 1).
    static sio_string* create(unsigned n);
    // A copy of the text up to its first 0; a null text gives an empty string.
    static sio_string* create(const char* text);
    // A copy of the n bytes at data (zeros included), as create(n) filled with them.
    static sio_string* create_copy(const char* data, unsigned n);
    // Drops the reference held through p and sets p to null; nothing for null.
    static void del(sio_string*& p);

    // Copies n bytes of text (n == 0: the text's own length). False for a null text or when memory runs
    // out (the string is then empty).
    bool reset(const char* text, unsigned n);
    // The text; an empty text when the length is 0. Never null.
    const char* get_data() const { return length_ ? data_ : ""; }
    unsigned get_length() const { return length_; }
    unsigned get_capacity() const { return capacity_; }
    void clear() { length_ = 0; }

    // For decoding: the buffer to fill with the length bytes of a string made by create(n).
    char* get_writable_data() { return data_; }

private:
    sio_string() = default;
    ~sio_string() override;

    // A string and the given bytes of text in one block (null when memory runs out).
    static void* operator new(std::size_t size, std::size_t text) noexcept;
    static void operator delete(void* p, std::size_t text) noexcept;
    static void* operator new(std::size_t size) noexcept { return object::operator new(size); }
    static void operator delete(void* p) noexcept { object::operator delete(p); }
    // Texts up to this many bytes (the 0 included) share the string's block.
    static constexpr unsigned max_inline_text = 64;
    static sio_string* create_room(unsigned n);
    char* inline_text() { return reinterpret_cast<char*>(this) + sizeof(sio_string); }
    bool has_inline_text() const { return data_ == reinterpret_cast<const char*>(this) + sizeof(sio_string); }

    unsigned capacity_ = 0;
    unsigned length_ = 0;
    char* data_ = nullptr;
};

// A byte-array object: capacity, size (bytes held) and a buffer from the shared memory manager.
// Created with one reference; null when memory runs out or the size is beyond clib::max_input_alloc.
class sio_bytearray : public refobject {
public:
    static sio_bytearray* create();
    // len bytes set to fill.
    static sio_bytearray* create(unsigned len, unsigned char fill);
    // len bytes copied from data (zero when data is null).
    static sio_bytearray* create(const unsigned char* data, unsigned len);
    static void del(sio_bytearray*& p);

    // Copies len bytes (zero when data is null), reusing the buffer when it is large enough. False when
    // memory runs out (the array then holds no bytes).
    bool reset(const unsigned char* data, unsigned len);
    // The bytes; null when the size is 0.
    const unsigned char* get_data() const { return size_ ? data_ : nullptr; }
    unsigned char* get_writable_data() { return size_ ? data_ : nullptr; }
    unsigned get_size() const { return size_; }
    unsigned get_capacity() const { return capacity_; }
    void clear() { size_ = 0; }
    // The byte at i as 0..255; 0 when i is not below the size.
    unsigned operator[](unsigned i) const { return i < size_ ? data_[i] : 0; }

private:
    sio_bytearray() = default;
    ~sio_bytearray() override;
    bool allocate(unsigned len);

    unsigned capacity_ = 0;
    unsigned size_ = 0;
    unsigned char* data_ = nullptr;
};

class sio_data {
public:
    // The payload cell, little-endian: a narrower number occupies the low bytes and the others are 0;
    // an object type holds the object's address (0 = no object).
    std::uint32_t type;
    std::uint64_t value;

    sio_data() : type(SIO_BOOL), value(0) {}
    sio_data(bool v) : type(SIO_BOOL), value(v ? 1 : 0) {}
    sio_data(char v) : type(SIO_CHAR), value(std::uint8_t(v)) {}
    sio_data(unsigned char v) : type(SIO_UCHAR), value(v) {}
    sio_data(short v) : type(SIO_SHORT), value(std::uint16_t(v)) {}
    sio_data(unsigned short v) : type(SIO_USHORT), value(v) {}
    sio_data(int v) : type(SIO_INT), value(std::uint32_t(v)) {}
    sio_data(unsigned int v) : type(SIO_UINT), value(v) {}
    sio_data(long v) : type(SIO_INT64), value(std::uint64_t(std::int64_t(v))) {}
    sio_data(unsigned long v) : type(SIO_UINT64), value(std::uint64_t(v)) {}
    sio_data(long long v) : type(SIO_INT64), value(std::uint64_t(v)) {}
    sio_data(unsigned long long v) : type(SIO_UINT64), value(std::uint64_t(v)) {}
    sio_data(float v);
    sio_data(double v);
    sio_data(void* p) : type(SIO_POINTER), value(std::uint64_t(std::uintptr_t(p))) {}
    // A new byte array with a copy of len bytes; no object when data is null or len is negative.
    sio_data(const unsigned char* data, int len);
    // A new string copied from the text up to its first 0; no object for a null text.
    sio_data(const char* text);
    sio_data(const clib::string& text);
    sio_data(const std::string& text);
    // The container, with a reference added; no object for null.
    sio_data(sdata_map* map);
    sio_data(sio_list* list);
    sio_data(const sio_data& other) : type(other.type), value(other.value) {
        if (holds_object()) add_object_ref();
    }
    sio_data(sio_data&& other) noexcept : type(other.type), value(other.value) {
        other.type = SIO_BOOL;
        other.value = 0;
    }
    virtual ~sio_data() { clear(); }

    sio_data& operator=(const sio_data& other) {
        if (this == &other) return *this;
        if (other.holds_object()) other.add_object_ref();
        clear();
        type = other.type;
        value = other.value;
        return *this;
    }
    sio_data& operator=(sio_data&& other) noexcept {
        if (this == &other) return *this;
        clear();
        type = other.type;
        value = other.value;
        other.type = SIO_BOOL;
        other.value = 0;
        return *this;
    }
    sio_data& operator<<(const sio_data& other) { return *this = other; }
    // Drop the held object, take the type and hold the given object with a reference added.
    sio_data& operator<<(sio_string* s);
    sio_data& operator<<(sdata_map* map);
    sio_data& operator<<(sio_list* list);

    // Drops the held object and zeroes the payload; the type is kept.
    void clear() {
        if (holds_object()) release_object();
        value = 0;
    }

    // Whether the payload is a number: a text, byte, map, list or pointer value carries an address
    // there instead, which is no value of the data.
    bool holds_number() const {
        return type != SIO_STRING && type != SIO_BYTES && type != SIO_MAP && type != SIO_LIST &&
               type != SIO_POINTER;
    }
    // The text of a SIO_STRING value holding a string; an empty text otherwise. Never null.
    const char* get_string() const;
    // The held container of a SIO_MAP / SIO_LIST value (may be null); null for other types. No
    // reference is added.
    sdata_map* get_map() const;
    sio_list* get_list() const;
    // The data of a SIO_BYTES value holding a non-empty array, with len = its size; else null, len 0.
    const unsigned char* get_bytes(unsigned& len) const;
    const unsigned char* get_bytes() const;

    // Writes the encoding. False for a null stream, a map or list value without a container, an
    // unknown type, a container nested beyond clib::max_decode_depth, or a refused stream write (the
    // bytes already written stay).
    bool serializ(sostream* out) const;
    // The same straight into a memory stream's buffer.
    bool encode_into(somem_stream& out) const;
    // Replaces the value with the next encoded value of the stream. A length or byte size is checked
    // against the stream's avaible() bytes and clib::max_input_alloc before anything is allocated;
    // containers nest at most clib::max_decode_depth deep; an address is kept as a number. On failure
    // the value is SIO_BOOL false.
    bool unserializ(sistream* in);
    // Walks the value and every map and list nested in it (a container met again is not walked twice,
    // so a map holding itself ends); writes nothing. The number of values walked.
    std::size_t Debug() const;
    // The same for a value whose bytes are in memory at p (not beyond end), decoded as a plain value
    // (maps and lists built in full, whatever class this is); p moves past the value. What the
    // containers decode their entries with.
    bool decode_from(const unsigned char*& p, const unsigned char* end);

    // Writing without a value: each writes exactly what serializ writes for a value of that native
    // type under the given type code. False for a null stream (or text, data, container).
    static bool serializ_ex(sostream* out, bool v, unsigned char code);
    static bool serializ_ex(sostream* out, char v, unsigned char code);
    static bool serializ_ex(sostream* out, unsigned char v, unsigned char code);
    static bool serializ_ex(sostream* out, short v, unsigned char code);
    static bool serializ_ex(sostream* out, unsigned short v, unsigned char code);
    static bool serializ_ex(sostream* out, int v, unsigned char code);
    static bool serializ_ex(sostream* out, unsigned int v, unsigned char code);
    static bool serializ_ex(sostream* out, float v, unsigned char code);
    static bool serializ_ex(sostream* out, double v, unsigned char code);
    static bool serializ_ex(sostream* out, long long v, unsigned char code);
    static bool serializ_ex(sostream* out, unsigned long long v, unsigned char code);
    static bool serializ_ex(sostream* out, void* v, unsigned char code);
    static bool serializ_ex(sostream* out, const clib::string& text);
    static bool serializ_string_ex(sostream* out, const char* text);
    static bool serializ_data_ex(sostream* out, const void* data, unsigned len);
    static bool serializ_map_ex(sostream* out, sdata_map* map);
    static bool serializ_list_ex(sostream* out, sio_list* list);

    // The payload cell taken as a native type without looking at the type (the typed reads of the
    // containers): 8-byte types take the whole cell, float the low 4 bytes as its bits, int, unsigned
    // int and long the low 4 bytes, short types the low 2, char types and bool the low byte (bool:
    // non-zero), a pointer the whole cell, the core string get_string().
    void read_payload(bool& out) const { out = std::uint8_t(value) != 0; }
    void read_payload(char& out) const { out = char(std::uint8_t(value)); }
    void read_payload(unsigned char& out) const { out = std::uint8_t(value); }
    void read_payload(short& out) const { out = short(std::uint16_t(value)); }
    void read_payload(unsigned short& out) const { out = std::uint16_t(value); }
    void read_payload(int& out) const { out = int(std::uint32_t(value)); }
    void read_payload(unsigned int& out) const { out = std::uint32_t(value); }
    void read_payload(long& out) const { out = long(std::int32_t(std::uint32_t(value))); }
    void read_payload(float& out) const;
    void read_payload(double& out) const;
    void read_payload(long long& out) const { out = (long long)(value); }
    void read_payload(unsigned long long& out) const { out = value; }
    void read_payload(void*& out) const { out = reinterpret_cast<void*>(std::uintptr_t(value)); }
    void read_payload(clib::string& out) const { out = get_string(); }

    bool operator<(const sio_data& other) const;

protected:
    // The decode hooks, each reading what follows the tag byte of one encoded value; unserializ calls
    // them through the virtual table so that a derived class can decode differently. Each returns false
    // on failure; on success out is the new object with one reference for the value (or null: an empty
    // byte array is no object).
    virtual bool unserializ_data(sistream* in, unsigned char tag, sio_bytearray*& out);
    virtual bool unserializ_string(sistream* in, unsigned char tag, sio_string*& out);
    virtual bool unserializ_map(sistream* in, unsigned char tag, sdata_map*& out);
    virtual bool unserializ_list(sistream* in, unsigned char tag, sio_list*& out);

    // The held object of an object type (null for other types).
    refobject* held_object() const;
    // An object type with an object: the four adjacent codes SIO_STRING .. SIO_LIST.
    bool holds_object() const { return value && type - SIO_STRING <= SIO_LIST - SIO_STRING; }
    void release_object();
    void add_object_ref() const;
    // Takes over a reference the caller owns, after dropping the held object.
    void adopt(std::uint32_t new_type, refobject* object);

private:
    friend class sdata_map;
    friend class sio_list;

    bool decode(sistream* in);
    bool decode_plain(const unsigned char*& p, const unsigned char* end);
    // decode_from for a value that holds nothing yet (a container's fresh entry): a flag and the small
    // numbers of at most two bytes are decoded inline, everything else by decode_from.
    bool decode_fresh(const unsigned char*& p, const unsigned char* end) {
        // The bits of a tag's low nibble that select bytes, for the types SIO_BOOL .. SIO_UINT.
        static constexpr unsigned char selecting[7] = {0, 1, 1, 3, 3, 15, 15};
        if (p != end) {
            const unsigned tag = *p;
            const unsigned code = tag >> 4;
            if (code == 0) {
                type = SIO_BOOL;
                value = tag & 1;
                ++p;
                return true;
            }
            if (code <= SIO_UINT >> 4) {
                const unsigned mask = tag & selecting[code];
                if (mask == 0) {
                    type = tag & 0xF0;
                    value = 0;
                    ++p;
                    return true;
                }
                if (mask == 1 && end - p >= 2) {
                    type = tag & 0xF0;
                    value = p[1];
                    p += 2;
                    return true;
                }
                if (mask == 3 && end - p >= 3) {
                    type = tag & 0xF0;
                    value = unsigned(p[1]) | unsigned(p[2]) << 8;
                    p += 3;
                    return true;
                }
            }
        }
        return decode_from(p, end);
    }
};

// A value decoded with lazy readers for its maps and lists (which must not outlive what they read: they
// hold a reference to the buffer their bytes live in).
class sio_data_buf : public sio_data {
public:
    sio_data_buf() = default;
    sio_data_buf(const sio_data& other) : sio_data(other) {}

    // The reader held by a decoded SIO_MAP / SIO_LIST value; null otherwise. No reference is added.
    sdata_map_reader* get_map_reader() const;
    sio_list_reader* get_list_reader() const;

protected:
    bool unserializ_map(sistream* in, unsigned char tag, sdata_map*& out) override;
    bool unserializ_list(sistream* in, unsigned char tag, sio_list*& out) override;
};

// The native types a typed read of a container can take a payload as (sio_data::read_payload).
template <class T>
concept sio_payload = requires(const sio_data& d, T& out) {
    d.read_payload(out);
};

// How a value's 64-bit payload cell holds its number: a 32-bit number or a float in its low half, a double
// in the whole cell.
namespace sio_cell {
inline std::uint32_t lo_of(std::uint64_t cell) {
    return std::uint32_t(cell);
}
inline float as_float(std::uint64_t cell) {
    return std::bit_cast<float>(lo_of(cell));
}
inline double as_double(std::uint64_t cell) {
    return std::bit_cast<double>(cell);
}
}  // namespace sio_cell

// Equal types and equal payloads: numbers by their type's bytes (floating point as numbers, so 0.0 equals
// -0.0 and a NaN nothing), texts by their text, objects and addresses by identity (the whole address on
// a 64-bit build). Inline: it is the key comparison of every map lookup.
inline bool operator==(const sio_data& a, const sio_data& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case SIO_BOOL:
        case SIO_CHAR:
        case SIO_UCHAR:
            return std::uint8_t(a.value) == std::uint8_t(b.value);
        case SIO_SHORT:
        case SIO_USHORT:
            return std::uint16_t(a.value) == std::uint16_t(b.value);
        case SIO_INT:
        case SIO_UINT:
            return sio_cell::lo_of(a.value) == sio_cell::lo_of(b.value);
        case SIO_FLOAT:
            return sio_cell::as_float(a.value) == sio_cell::as_float(b.value);
        case SIO_DOUBLE:
            return sio_cell::as_double(a.value) == sio_cell::as_double(b.value);
        case SIO_STRING:
            return std::strcmp(a.get_string(), b.get_string()) == 0;
        default:
            return a.value == b.value;
    }
}
inline bool operator!=(const sio_data& a, const sio_data& b) {
    return !(a == b);
}
std::uint32_t hash_value(const sio_data& v);

// The hasher of the maps whose keys are values; the small-number keys are hashed inline, to the same
// codes as hash_value.
struct sio_data_hash {
    std::size_t operator()(const sio_data& v) const {
        switch (v.type) {
            case SIO_BOOL:
            case SIO_CHAR:
            case SIO_UCHAR:
                return std::uint8_t(v.value);
            case SIO_USHORT:
                return std::uint16_t(v.value);
            case SIO_INT:
            case SIO_UINT:
                return std::uint32_t(v.value);
            default:
                return hash_value(v);
        }
    }
};

// Pass-through hooks for a future scrambling of package bodies: both copy len bytes from src to dst
// (overlap allowed) and set out_len = len; false when src or dst is null. Kind and key are not used.
class ssecurity {
public:
    enum ssecurity_type { ssecurity_none = 0 };
    static bool encrypt(ssecurity_type kind, char* src, unsigned len, char* dst, unsigned& out_len,
                        const char* key);
    static bool decrypt(ssecurity_type kind, char* src, unsigned len, char* dst, unsigned& out_len,
                        const char* key);
};

}  // namespace clib
