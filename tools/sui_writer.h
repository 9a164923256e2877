// Writer of UI definition libraries (".sui"), for the tools and the tests: the common header, "SUI",
// the version and the "LIBS" list, then the sections "RESS" (embedded textures), "ELEM" (element
// records), "NAME" (element names) and "PAIN" in any order, each also in broken forms (a section
// length, a count or a texture length that is not the real one, raw bytes, truncation anywhere), so
// that every check of the reader can be reached.
//
// Field maps are tagged maps keyed by the field number; the helpers below build the nested forms the
// records use: a painter is the list (kind, field map), a component frame is the map {25: painters as
// consecutive kind and map entries}.
//
// Threading: plain values; any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/file_header.h"
#include "core/mem_stream.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "core/sio_list.h"

namespace sui_writer {

// Values of the field types: int, 32-bit unsigned, byte, 16-bit unsigned, float and string.
inline clib::sio_data i32(int v) {
    return clib::sio_data(v);
}
inline clib::sio_data u32(unsigned v) {
    return clib::sio_data(v);
}
inline clib::sio_data u8(int v) {
    return clib::sio_data((unsigned char)v);
}
inline clib::sio_data u16(int v) {
    return clib::sio_data((unsigned short)v);
}
inline clib::sio_data f32(float v) {
    return clib::sio_data(v);
}
inline clib::sio_data text(const char* v) {
    return clib::sio_data(v);
}

// One field of a record: its number and its value.
using field = std::pair<unsigned, clib::sio_data>;

// A tagged map value of the fields, keyed by the field number as an int value.
inline clib::sio_data fields(const std::vector<field>& entries) {
    clib::sdata_map* m = clib::sdata_map::create();
    for (const field& f : entries) m->write(clib::sio_data(int(f.first)), f.second);
    clib::sio_data v(m);
    clib::sdata_map::del(m);
    return v;
}

inline clib::sio_data list(std::initializer_list<clib::sio_data> values) {
    clib::sio_list* l = clib::sio_list::create();
    for (const clib::sio_data& v : values) l->push(v);
    clib::sio_data out(l);
    clib::sio_list::del(l);
    return out;
}
inline clib::sio_data list(const std::vector<clib::sio_data>& values) {
    clib::sio_list* l = clib::sio_list::create();
    for (const clib::sio_data& v : values) l->push(v);
    clib::sio_data out(l);
    clib::sio_list::del(l);
    return out;
}

// A painter as it sits inside an element: the list (kind, field map).
inline clib::sio_data painter(unsigned kind, const clib::sio_data& field_map) {
    return list({clib::sio_data(int(kind)), field_map});
}

// A component frame: the map {25: kind, map, kind, map, ...}. Each painter is (kind, field map).
inline clib::sio_data frame(const std::vector<std::pair<unsigned, clib::sio_data>>& painters) {
    std::vector<clib::sio_data> flat;
    for (const auto& p : painters) {
        flat.push_back(clib::sio_data(int(p.first)));
        flat.push_back(p.second);
    }
    return fields({{25, list(flat)}});
}

// The encoded bytes of one tagged value.
inline std::string encode(const clib::sio_data& v) {
    clib::somem_stream out;
    v.serializ(&out);
    return std::string(reinterpret_cast<const char*>(out.get_data()), out.get_data_size());
}

inline void put_u8(std::string& s, std::uint8_t v) {
    s.push_back(char(v));
}
inline void put_u16(std::string& s, std::uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
inline void put_u32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

struct texture {
    texture(std::uint8_t kind, std::string bytes, std::optional<std::uint32_t> length = {})
        : kind(kind), bytes(std::move(bytes)), length(length) {}

    std::uint8_t kind = 0;
    std::string bytes;
    // When set: the data length written instead of the real one (the bytes follow as they are).
    std::optional<std::uint32_t> length;
};

struct element {
    element(unsigned kind, clib::sio_data field_map, std::optional<clib::sio_data> kind_value = {})
        : kind(kind), field_map(std::move(field_map)), kind_value(std::move(kind_value)) {}

    unsigned kind = 0;
    clib::sio_data field_map;
    // When set: this value is written in place of the kind.
    std::optional<clib::sio_data> kind_value;
};

struct name {
    std::string text;
    std::uint16_t index = 0;
};

class library {
public:
    // The dependency names of "LIBS".
    std::vector<std::string> libs;
    // The version byte after "SUI".
    std::int8_t version = 0;
    // The magic written in place of "SUI" / "LIBS".
    std::string magic = "SUI";
    std::string libs_tag = "LIBS";
    // When set: these bytes stand in place of the encoded "LIBS" list.
    std::optional<std::string> libs_raw;
    // The header's file type.
    std::uint8_t file_type = clib::file_util::file_type_ui_library;
    // Added to the header's body size (a header that does not match the bytes after it).
    std::int64_t size_delta = 0;

    // Each section call appends a section in call order. length: the section length written instead of
    // the real one; count: the texture or pair count written instead of the real one.
    library& ress(const std::vector<texture>& textures, std::optional<std::uint32_t> length = {},
                  std::optional<std::uint16_t> count = {}) {
        std::string body;
        put_u16(body, count ? *count : std::uint16_t(textures.size()));
        for (const texture& t : textures) {
            put_u8(body, t.kind);
            put_u32(body, t.length ? *t.length : std::uint32_t(t.bytes.size()));
            body += t.bytes;
        }
        return section("RESS", body, length);
    }
    library& elem(const std::vector<element>& elements, std::optional<std::uint32_t> length = {},
                  std::optional<clib::sio_data> count = {}) {
        std::string body = encode(count ? *count : clib::sio_data(int(elements.size())));
        for (const element& e : elements) {
            body += encode(e.kind_value ? *e.kind_value : clib::sio_data(int(e.kind)));
            body += encode(e.field_map);
        }
        return section("ELEM", body, length);
    }
    library& names(const std::vector<name>& entries, std::optional<std::uint32_t> length = {},
                   std::optional<std::uint32_t> count = {}) {
        std::string body;
        put_u32(body, count ? *count : std::uint32_t(entries.size()));
        for (const name& n : entries) {
            put_u16(body, std::uint16_t(n.text.size()));
            body += n.text;
            put_u16(body, n.index);
        }
        return section("NAME", body, length);
    }
    library& pain() {
        sections_ += "PAIN";
        return *this;
    }
    // Bytes appended as they are (an unknown tag, a cut section).
    library& raw(const std::string& bytes) {
        sections_ += bytes;
        return *this;
    }

    // Everything after the common header.
    std::string body() const {
        std::string b = magic;
        put_u8(b, std::uint8_t(version));
        b += libs_tag;
        if (libs_raw) {
            b += *libs_raw;
        } else {
            std::vector<clib::sio_data> names;
            for (const std::string& n : libs) names.push_back(clib::sio_data(n));
            b += encode(list(names));
        }
        return b + sections_;
    }
    // The whole file: the common header, then the body.
    std::string file() const {
        std::string b = body();
        clib::file_util::file_header h;
        h.file_type = file_type;
        h.size = std::uint32_t(std::int64_t(b.size()) + size_delta);
        unsigned char head[clib::file_util::file_header::serial_size];
        std::size_t n = 0;
        h.serial(head, n);
        return std::string(reinterpret_cast<const char*>(head), n) + b;
    }

private:
    library& section(const char* tag, const std::string& body, std::optional<std::uint32_t> length) {
        sections_ += tag;
        put_u32(sections_, length ? *length : std::uint32_t(body.size()));
        sections_ += body;
        return *this;
    }

    std::string sections_;
};

}  // namespace sui_writer
