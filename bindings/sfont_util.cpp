#include "bindings/sfont_util.h"

#include "core/memory_allocator.h"
#include "core/script_engine_boundary.h"
#include "sui/font_util.h"

namespace {

using sui::font_util;
using swrap::bound_function;

int get_font_item_len(const char* text) {
    return font_util::get_font_item_len(text);
}
int get_character_len(const char* text) {
    return font_util::get_character_len(text);
}
// A nil text measures as no text.
int measure_width(const char* text, const char* font, int size, int spacing) {
    return text ? font_util::measure_width(text, font, size, spacing) : 0;
}
// Each result lives in a buffer of its function until the next call; the script gets a copy.
const char* measure_by(const char* text, const char* font, int size, int spacing, int max_width) {
    static clib::string out;
    out.clear();
    if (text) font_util::measure_by(text, font, size, spacing, max_width, out);
    return out.c_str();
}
const char* sub_text(const char* text, int count) {
    static clib::string out;
    out.clear();
    if (text) font_util::sub_text(text, count, out);
    return out.c_str();
}

// The converters' own checks: one argument, a string or a number; the result is empty when the text
// does not convert. The result buffer is static, so nothing with a destructor lives in this frame when
// pushing the copy raises.
int convert_text(lua_State* L, const char* count_op, const char* kind_op, const char* from, const char* to) {
    int got = lua_gettop(L);
    if (got != 1) return clib::script_raise(L, "Error in %s expected 1 args, got %d ", count_op, got);
    if (!lua_isstring(L, 1))
        return clib::script_raise(L, "Error in %s (arg %d) expected %s, got %s", kind_op, 1, "string",
                                  lua_typename(L, lua_type(L, 1)));
    static clib::string out;
    out.clear();
    if (sui::convert(lua_tostring(L, 1), out, from, to) != 0) out.clear();
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}
int utf8_to_gbk(lua_State* L) {
    return convert_text(L, "sfont_util::utf8_to_gbk", "sfont_util:utf8_to_gbk", "UTF-8", "GBK");
}
int gbk_to_utf8(lua_State* L) {
    return convert_text(L, "sfont_util::gbk_to_utf8", "sfont_util:gbk_to_utf8", "GBK", "UTF-8");
}

swrap::module_decl sfont_util_module() {
    swrap::module_decl m;
    m.functions = {
        {"get_font_item_len", bound_function<&get_font_item_len, "get_font_item_len">},
        {"get_character_len", bound_function<&get_character_len, "get_character_len">},
        {"measure_width", bound_function<&measure_width, "measure_width">},
        {"measure_by", bound_function<&measure_by, "measure_by">},
        {"sub_text", bound_function<&sub_text, "sub_text">},
    };
    m.natives = {
        {"utf8_to_gbk", &clib::script_boundary<&utf8_to_gbk>},
        {"gbk_to_utf8", &clib::script_boundary<&gbk_to_utf8>},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(sfont_util, sfont_util_module, "")
