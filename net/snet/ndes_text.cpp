/*
 * Reads a protocol description line by line and builds struct and module objects from it.
 * parse_description_text cuts the text into lines, split cuts each line into words, and the parser
 * decides what the words mean from the object that is open at that point. A struct or module
 * reaches its registry only at its own "end", and a function reaches its module the same way. The
 * first bad line stops the reading, and blocks closed before it stay in the registries.
 */
#include "net/snet/ndes_text.h"

#include <cstdlib>
#include <cstring>

#include "core/log.h"

namespace clib {
namespace snet {

namespace {

struct type_word {
    const char* word;
    std::uint32_t code;
};

// Matched exactly, case included. Lists and struct types have no entry because to_param handles
// them before it looks here.
constexpr type_word type_words[] = {
    {"bool", SIO_BOOL},     {"char", SIO_CHAR},   {"uchar", SIO_UCHAR},   {"short", SIO_SHORT},
    {"ushort", SIO_USHORT}, {"int", SIO_INT},     {"uint", SIO_UINT},     {"float", SIO_FLOAT},
    {"double", SIO_DOUBLE}, {"int64", SIO_INT64}, {"string", SIO_STRING},
};

using words = clib::vector<clib::string>;

// Carriage returns count as blanks, so text with CR LF line ends gives the same words. Empty words
// are not produced, which lets callers read the first character of a word unchecked.
words split(const clib::string& line) {
    words out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A decimal number of at most 32 bits.
bool to_uint(const clib::string& text, std::uint32_t& out) {
    // Ten digits are enough for any 32-bit value and keep the 64-bit sum from overflowing. The
    // later check then accepts 4294967295 and refuses 4294967296.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + std::uint64_t(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    out = std::uint32_t(v);
    return true;
}

// "TYPE NAME": the type word, "[]" making it a list, "struct:NAME" naming a struct type.
bool to_param(const words& w, nparam& out) {
    if (w.size() != 2) return false;
    clib::string type = w[0];
    // The list mark comes off first, so "struct:item[]" becomes a list whose type_name is "item".
    // A bare "[]" is too short to be stripped and then matches no type.
    if (type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0) {
        out.container = nparam_container_list;
        type.resize(type.size() - 2);
    }
    out.name = w[1];
    if (type.compare(0, 7, "struct:") == 0 && type.size() > 7) {
        out.type = nparam_type_struct;
        out.type_name = type.substr(7);
        return true;
    }
    for (const type_word& t : type_words) {
        if (type == t.word) {
            out.type = t.code;
            return true;
        }
    }
    return false;
}

// Holds the state between lines: struct_, or module_ with perhaps function_ inside it, is the
// block now open. A struct and a module are not open together, and a function exists only while
// its module is open.
class parser {
public:
    parser(nstruct_manager& structs, nmodule_manager& modules) : structs_(structs), modules_(modules) {}

    bool line(int number, const clib::string& text) {
        number_ = number;
        words w = split(text);
        // Only the first word can start a comment; in "int id # key" the extra words make the line
        // fail.
        if (w.empty() || w[0][0] == '#') return true;
        if (w[0] == "end") return end();
        // Tested before module_, which stays set while one of its functions is open.
        if (function_ || struct_) return param(w);
        if (module_) return w[0] == "function" ? function(w) : fail("expected a function or end");
        if (w[0] == "struct") return open_struct(w);
        if (w[0] == "module") return open_module(w);
        return fail("expected struct or module");
    }

    // An open function needs no test of its own, since its module is then open too.
    bool finish() { return (struct_ || module_) ? fail("missing end") : true; }

private:
    bool fail(const char* what) {
        log::print_error("[snd] line %d: %s", number_, what);
        return false;
    }

    bool param(const words& w) {
        nparam p;
        if (!to_param(w, p)) return fail("expected a type and a name");
        // The cast gives both branches the common base type, so fields and function parameters
        // share one path.
        nparam_container& list = function_ ? static_cast<nparam_container&>(*function_) : *struct_;
        return list.add(p) ? true : fail("repeated parameter name");
    }

    bool open_struct(const words& w) {
        // The colon must stand as a word of its own: "struct item : base" has four words, while
        // "struct item: base" has three and is refused.
        if (!(w.size() == 2 || (w.size() == 4 && w[2] == ":")))
            return fail("expected struct NAME [: PARENT]");
        if (structs_.find(w[1])) return fail("repeated struct name");
        struct_ = ref_ptr<nstruct>::adopt(new nstruct());
        struct_->set_name(w[1].c_str());
        if (w.size() == 4) parent_ = w[3];
        return true;
    }

    bool open_module(const words& w) {
        std::uint32_t lower = 0;
        std::uint32_t upper = 0;
        if (w.size() != 4 || !to_uint(w[2], lower) || !to_uint(w[3], upper)) {
            return fail("expected module NAME LOWER UPPER");
        }
        // Both bounds belong to the range, so equal bounds make a module of one id. Overlap with
        // other modules is tested at the module's end, and that line's number appears in the
        // message.
        if (lower > upper) return fail("module range is reversed");
        module_ = ref_ptr<nmodule>::adopt(new nmodule());
        module_->set_name(w[1].c_str());
        module_->set_range(lower, upper);
        return true;
    }

    bool function(const words& w) {
        std::uint32_t id = 0;
        if (w.size() != 3 || !to_uint(w[2], id)) return fail("expected function NAME ID");
        if (module_->get_function(w[1].c_str())) return fail("repeated function name");
        if (id < module_->get_lower() || id > module_->get_upper())
            return fail("function id outside the module");
        function_ = ref_ptr<nfunction>::adopt(new nfunction());
        function_->set_name(w[1].c_str());
        function_->set_id(id);
        return true;
    }

    // Closes the innermost open block: the function goes before the module because both are set
    // while a function is open. Each reset drops the parser's reference and brings back the state
    // outside that block.
    bool end() {
        if (function_) {
            module_->add(function_.get());
            function_.reset();
            return true;
        }
        if (struct_) {
            // The parent is recorded by name; the registry resolves it when asked to (init).
            if (!parent_.empty()) struct_->record_parent_name(parent_.c_str());
            // Cleared so that the next struct without a parent does not take over this one's.
            parent_.clear();
            structs_.add(struct_.get());
            struct_.reset();
            return true;
        }
        if (module_) {
            // The section is built with the upper bound first.
            const section range(module_->get_upper(), module_->get_lower());
            for (const auto& entry : modules_.modules()) {
                if (entry.first.overlaps(range)) return fail("module range overlaps another");
            }
            modules_.add(module_.get());
            module_.reset();
            return true;
        }
        return fail("end without struct, module or function");
    }

    nstruct_manager& structs_;
    nmodule_manager& modules_;
    ref_ptr<nstruct> struct_;
    clib::string parent_;
    ref_ptr<nmodule> module_;
    ref_ptr<nfunction> function_;
    int number_ = 0;
};

}  // namespace

bool parse_description_text(const char* text, std::size_t length, nstruct_manager& structs,
                            nmodule_manager& modules) {
    if (!text) return false;
    parser p(structs, modules);
    int number = 0;
    std::size_t start = 0;
    while (start < length) {
        const void* found = std::memchr(text + start, '\n', length - start);
        // A last line without a newline runs to length, and start then passes length and ends the
        // loop. Text that ends in a newline gives no extra empty line, and empty text succeeds
        // without adding anything.
        std::size_t end = found ? std::size_t(static_cast<const char*>(found) - text) : length;
        if (!p.line(++number, clib::string(text + start, end - start))) return false;
        start = end + 1;
    }
    return p.finish();
}

}  // namespace snet
}  // namespace clib
