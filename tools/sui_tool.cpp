// sui_tool DESCRIPTION OUT: writes a UI definition library (".sui") from a text description.
//
// One statement per line; "#" starts a comment. Sections are written in the order they appear.
//   libs "name" ...                      dependency names
//   version N | magic TEXT | type N | size_delta N     header and start fields (for broken forms)
//   ress [length=N] [count=N]            starts a texture section; its textures follow:
//     texture KIND @FILE [length=N]      bytes of FILE (relative to the description's folder)
//     texture KIND "TEXT" [length=N]     the text's bytes
//   elem [length=N] [count=VALUE]        starts an element section; its elements follow:
//     element KIND VALUE                 VALUE is the element's field map
//   names [length=N] [count=N]           starts a name section; its pairs follow:
//     name "TEXT" INDEX
//   pain                                 the empty section
//   raw "TEXT" | raw x'HEX'              bytes as they are
// Values: iN int, uN unsigned, bN byte, hN 16-bit, fX float, "text" string, [v ...] list,
// {key=v ...} map keyed by field number.
// Example: element 6 {1="panel" 2=i100 23=[{25=[i1 {5="icon" 6=i4}]}]}
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sui_writer.h"

namespace {

// A cursor over one line of the description. The reading methods skip leading blanks, move pos
// past what they took and return false through fail when the text does not fit. After a failure
// pos is left wherever reading stopped, so the caller must give up on the line.
struct parser {
    explicit parser(std::string line) : text(std::move(line)) {}

    std::string text;
    std::size_t pos = 0;
    // Empty until the first failure.
    std::string error;

    void blank() {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    }
    // Moves pos over blanks first, so trailing spaces count as the end of the line.
    bool at_end() {
        blank();
        return pos >= text.size();
    }
    // Returns false so that callers can write "return fail(...)". Only the first message is kept:
    // the innermost method, which knows the real cause, reports first. The column counts from 1.
    bool fail(const std::string& what) {
        if (error.empty()) error = what + " at column " + std::to_string(pos + 1);
        return false;
    }
    // Stops at blanks, "=" and brackets without consuming them, so "6=i4}" yields "6" and, once
    // the caller has stepped over the "=", "i4". The result is empty at the end of the line or
    // directly before such a character; number and value refuse an empty word.
    std::string word() {
        blank();
        std::size_t start = pos;
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])) &&
               text[pos] != '=' && text[pos] != ']' && text[pos] != '}' && text[pos] != '[' &&
               text[pos] != '{')
            ++pos;
        return text.substr(start, pos - start);
    }
    bool quoted(std::string& out) {
        blank();
        if (pos >= text.size() || text[pos] != '"') return fail("expected a quoted text");
        out.clear();
        for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
            // A backslash makes the next character literal, so \" puts a quote into the text and
            // \n puts in the letter n, not a line break.
            if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
            out.push_back(text[pos]);
        }
        // The loop ends either on the closing quote or at the end of the line; only the first is a
        // complete text.
        if (pos >= text.size()) return fail("unterminated text");
        ++pos;
        return true;
    }
    bool hex(std::string& out) {
        // x'0A0B...'
        blank();
        if (text.compare(pos, 2, "x'") != 0) return fail("expected x'HEX'");
        pos += 2;
        std::size_t end = text.find('\'', pos);
        // An odd count is refused here, so the loop below can take two characters per byte:
        // x'0A0B' gives the bytes 0x0A and 0x0B, and x'' gives none.
        if (end == std::string::npos || (end - pos) % 2) return fail("bad hex bytes");
        out.clear();
        for (; pos < end; pos += 2) out.push_back(char(std::stoi(text.substr(pos, 2), nullptr, 16)));
        ++pos;
        return true;
    }
    // Base 0 lets the prefix choose the base: 10 is ten, 0x10 is sixteen and 010 is eight. The
    // whole word has to be used up, so "12a" fails. The empty word needs its own test because
    // strtoll would stop at its terminating zero and look successful.
    bool number(const std::string& w, long long& out) {
        char* end = nullptr;
        out = std::strtoll(w.c_str(), &end, 0);
        return !w.empty() && *end == 0 ? true : fail("bad number '" + w + "'");
    }
    // Recursive descent: the first character picks the form, and lists and maps call value again
    // for their members, so they nest to any depth the description uses. out is assigned only once
    // the whole value has been read.
    bool value(clib::sio_data& out) {
        blank();
        if (pos >= text.size()) return fail("expected a value");
        char c = text[pos];
        if (c == '"') {
            std::string s;
            if (!quoted(s)) return false;
            out = clib::sio_data(s);
            return true;
        }
        if (c == '[') {
            ++pos;
            std::vector<clib::sio_data> items;
            // Items need no separator other than blanks. If the "]" is missing, blank runs to the
            // end of the line and the nested value call fails with "expected a value", so the loop
            // always ends.
            for (;;) {
                blank();
                if (pos < text.size() && text[pos] == ']') break;
                clib::sio_data v;
                if (!value(v)) return false;
                items.push_back(v);
            }
            ++pos;
            out = sui_writer::list(items);
            return true;
        }
        if (c == '{') {
            ++pos;
            std::vector<sui_writer::field> entries;
            for (;;) {
                blank();
                if (pos < text.size() && text[pos] == '}') break;
                long long key = 0;
                // For {1="panel" 2=i100} word stops at the "=", giving key 1, then value reads the
                // text, and the next round starts at 2. A missing "}" ends here, because word is
                // empty at the end of the line and number refuses it.
                if (!number(word(), key)) return false;
                blank();
                if (pos >= text.size() || text[pos] != '=') return fail("expected '='");
                ++pos;
                clib::sio_data v;
                if (!value(v)) return false;
                entries.push_back({unsigned(key), v});
            }
            ++pos;
            out = sui_writer::fields(entries);
            return true;
        }
        std::string w = word();
        // A scalar is a type letter and at least one more character: "i100" splits into 'i' and
        // "100". This test also catches the empty word, so w[0] below is always a real character.
        if (w.size() < 2) return fail("bad value '" + w + "'");
        std::string rest = w.substr(1);
        long long n = 0;
        switch (w[0]) {
            case 'f':
                out = clib::sio_data(std::strtof(rest.c_str(), nullptr));
                return true;
            case 'i':
                if (!number(rest, n)) return false;
                out = clib::sio_data(int(n));
                return true;
            case 'u':
                if (!number(rest, n)) return false;
                out = clib::sio_data(unsigned(n));
                return true;
            case 'b':
                if (!number(rest, n)) return false;
                // The number is narrowed to the type of its letter, so b300 stores 44 (300 - 256),
                // and h65537 stores 1.
                out = clib::sio_data((unsigned char)n);
                return true;
            case 'h':
                if (!number(rest, n)) return false;
                out = clib::sio_data((unsigned short)n);
                return true;
            default:
                return fail("bad value '" + w + "'");
        }
    }
    // Options key=N after a statement.
    bool options(std::optional<long long>& length, std::optional<long long>& count) {
        // The "=" must follow the key directly, unlike in a map, where blanks may come before it.
        // An option that is not given leaves its argument as it was, and a repeated one takes the
        // last number.
        while (!at_end()) {
            std::string k = word();
            if (pos >= text.size() || text[pos] != '=') return fail("expected key=N");
            ++pos;
            long long n = 0;
            if (!number(word(), n)) return false;
            if (k == "length")
                length = n;
            else if (k == "count")
                count = n;
            else
                return fail("unknown option " + k);
        }
        return true;
    }
};

// The section now being collected. The lines "texture", "element" and "name" are accepted only
// while their own section is open.
enum class section { none, ress, elem, names };

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sui_tool DESCRIPTION OUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "sui_tool: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]).parent_path();
    sui_writer::library lib;
    section open = section::none;
    // Left unset unless the description gives the option; the library then writes the real length
    // or count.
    std::optional<long long> sec_length, sec_count;
    // Kept apart from sec_count because an element section stores its count as a tagged value,
    // which may be of any type.
    std::optional<clib::sio_data> elem_count;
    std::vector<sui_writer::texture> textures;
    std::vector<sui_writer::element> elements;
    std::vector<sui_writer::name> names;
    // Hands the collected records to the library and clears the state for the next section. The
    // library appends sections in call order, so this must run before anything else is appended: a
    // new section, "pain", "raw" or the end of the input. With no section open it only resets.
    auto close = [&] {
        std::optional<std::uint32_t> len, count32;
        std::optional<std::uint16_t> count16;
        if (sec_length) len = std::uint32_t(*sec_length);
        if (sec_count) {
            count32 = std::uint32_t(*sec_count);
            // Both widths are prepared because a texture section stores a 16-bit count and a name
            // section a 32-bit one. A count of 70000 is therefore written as 4464 for textures but
            // unchanged for names.
            count16 = std::uint16_t(*sec_count);
        }
        if (open == section::ress) lib.ress(textures, len, count16);
        if (open == section::elem) lib.elem(elements, len, elem_count);
        if (open == section::names) lib.names(names, len, count32);
        open = section::none;
        sec_length.reset();
        sec_count.reset();
        elem_count.reset();
        textures.clear();
        elements.clear();
        names.clear();
    };

    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // The line is cut at "#" only when no quote comes before it, since a "#" after a quote may
        // belong to a text. find gives npos, the largest value, when there is no quote, so the
        // comparison then holds.
        if (std::size_t hash = line.find('#'); hash != std::string::npos && line.find('"') > hash)
            line.resize(hash);
        parser p(line);
        // Blank and comment lines are skipped after number was raised, so messages show the line
        // number an editor would.
        if (p.at_end()) continue;
        const std::string what = p.word();
        bool ok = true;
        long long n = 0;
        // The statements for names and header fields only set members that the library reads in
        // file() at the end. They may stand anywhere, even inside an open section, without closing
        // it; "libs" adds to the list, while the others keep the last value.
        if (what == "libs") {
            while (ok && !p.at_end()) {
                std::string s;
                ok = p.quoted(s);
                lib.libs.push_back(s);
            }
        } else if (what == "version" || what == "type" || what == "size_delta") {
            ok = p.number(p.word(), n);
            if (what == "version") lib.version = std::int8_t(n);
            if (what == "type") lib.file_type = std::uint8_t(n);
            if (what == "size_delta") lib.size_delta = n;
        } else if (what == "magic") {
            lib.magic = p.word();
        } else if (what == "ress" || what == "names") {
            // The previous section has to be written before open and the options are overwritten.
            close();
            open = what == "ress" ? section::ress : section::names;
            ok = p.options(sec_length, sec_count);
        } else if (what == "elem") {
            close();
            open = section::elem;
            // options() is not used here because count takes a full VALUE such as i60000, not a
            // bare number.
            while (ok && !p.at_end()) {
                std::string k = p.word();
                if (p.pos >= p.text.size() || p.text[p.pos] != '=') {
                    ok = p.fail("expected key=value");
                    break;
                }
                ++p.pos;
                if (k == "length") {
                    ok = p.number(p.word(), n);
                    sec_length = n;
                } else if (k == "count") {
                    clib::sio_data v;
                    ok = p.value(v);
                    elem_count = v;
                } else {
                    ok = p.fail("unknown option " + k);
                }
            }
        } else if (what == "texture" && open == section::ress) {
            ok = p.number(p.word(), n);
            std::string bytes;
            p.blank();
            // The parser holds a copy of line made after the comment was cut off, so p.pos is a
            // valid index into both.
            if (ok && p.pos < line.size() && line[p.pos] == '@') {
                ++p.pos;
                // The file name is read as a word, so it ends at a blank, "=" or a bracket. An
                // absolute path replaces folder, as usual for path's "/".
                std::ifstream f(folder / p.word(), std::ios::binary);
                std::ostringstream all;
                all << f.rdbuf();
                bytes = all.str();
                // Reading through rdbuf leaves the state of f as opening set it, so an empty file
                // is accepted as a texture without bytes and a file that did not open is refused.
                ok = bool(f) || !bytes.empty() ? true : p.fail("cannot read the texture file");
            } else if (ok) {
                ok = p.quoted(bytes);
            }
            std::optional<long long> length, unused;
            if (ok) ok = p.options(length, unused);
            textures.emplace_back(
                std::uint8_t(n), bytes,
                length ? std::optional<std::uint32_t>(std::uint32_t(*length)) : std::nullopt);
        } else if (what == "element" && open == section::elem) {
            clib::sio_data map;
            ok = p.number(p.word(), n) && p.value(map);
            elements.emplace_back(unsigned(n), map);
        } else if (what == "name" && open == section::names) {
            std::string s;
            ok = p.quoted(s) && p.number(p.word(), n);
            names.push_back({s, std::uint16_t(n)});
        } else if (what == "pain") {
            close();
            lib.pain();
        } else if (what == "raw") {
            close();
            std::string bytes;
            p.blank();
            // Anything but a quote goes to hex, including the end of the line, which fails there
            // with "expected x'HEX'".
            ok = p.pos < line.size() && line[p.pos] == '"' ? p.quoted(bytes) : p.hex(bytes);
            lib.raw(bytes);
        } else {
            // Also reached by "texture", "element" and "name" lines outside their own section,
            // because the tests above include the open section.
            ok = p.fail("unknown statement '" + what + "'");
        }
        if (!ok) {
            std::fprintf(stderr, "sui_tool: %s:%d: %s\n", argv[1], number, p.error.c_str());
            // Leaves before OUT is opened, so a bad description does not touch an existing output
            // file.
            return 1;
        }
    }
    // The last section has no following statement to close it. This must come before file(), which
    // takes the header's size from the finished body.
    close();
    const std::string file = lib.file();
    std::ofstream out(argv[2], std::ios::binary);
    out.write(file.data(), std::streamsize(file.size()));
    if (!out) {
        std::fprintf(stderr, "sui_tool: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
