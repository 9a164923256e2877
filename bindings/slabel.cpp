#include "bindings/slabel.h"

#include "sui/font_util.h"

namespace {

using sui::slabel;
using swrap::adopted;
using swrap::bound_function;
using swrap::bound_method;

// The new label's first reference goes to the script's object.
adopted<slabel> create_slabel() {
    return {new slabel(sui::sui_type_label)};
}

void set_border_weight(slabel* l, float weight) {
    l->border_weight = weight;
    l->dirty = true;
}
float get_border_weight(slabel* l) {
    return l->border_weight;
}
unsigned get_border_color(slabel* l) {
    return l->border_color;
}
void set_is_need_scissor(slabel* l, bool on) {
    l->need_scissor = on;
}
// Colours come as script numbers: the unsigned 0xAARRGGBB value or the same bits read as signed.
void set_font_color(slabel* l, double color) {
    l->set_font_color(sui::double_t_uint(color));
}
void set_border_color(slabel* l, double color) {
    l->border_color = sui::double_t_uint(color);
    l->update_border_color();
    l->dirty = true;
}

}  // namespace

namespace swrap {

#define SLABEL_METHOD(name, fn) \
    { #name, bound_method < fn, "sui::slabel::" #name, "slabel_" #name> }

class_record& slabel_class() {
    static class_record record{
        "slabel",
        &type_of<slabel>(),
        nullptr,
        nullptr,
        {
            SLABEL_METHOD(set_font_name, &slabel::set_font_name),
            SLABEL_METHOD(get_font_name, &slabel::get_font_name),
            SLABEL_METHOD(set_font_size, &slabel::set_font_size),
            SLABEL_METHOD(get_font_size, &slabel::get_font_size),
            SLABEL_METHOD(set_text_gbk, &slabel::set_text_gbk),
            SLABEL_METHOD(set_text_utf8, &slabel::set_text_utf8),
            SLABEL_METHOD(get_text_gbk, &slabel::get_text_gbk),
            SLABEL_METHOD(get_text_utf8, &slabel::get_text_utf8),
            SLABEL_METHOD(get_character_len, &slabel::get_character_len),
            SLABEL_METHOD(get_text_len, &slabel::get_text_len),
            SLABEL_METHOD(get_font_color, &slabel::get_font_color),
            SLABEL_METHOD(set_is_multiline, &slabel::set_is_multiline),
            SLABEL_METHOD(get_is_multiline, &slabel::get_is_multiline),
            SLABEL_METHOD(set_border_weight, &set_border_weight),
            SLABEL_METHOD(get_border_weight, &get_border_weight),
            SLABEL_METHOD(get_border_color, &get_border_color),
            SLABEL_METHOD(set_layout, &slabel::set_layout),
            SLABEL_METHOD(get_layout, &slabel::get_layout),
            SLABEL_METHOD(set_is_need_scissor, &set_is_need_scissor),
            SLABEL_METHOD(set_font_color, &set_font_color),
            SLABEL_METHOD(set_border_color, &set_border_color),
        },
        {},
        {sbase_base<slabel>()},
    };
    return record;
}

#undef SLABEL_METHOD

}  // namespace swrap

namespace {

swrap::module_decl slabel_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<slabel>(), &swrap::type_of<sui::sbase>()};
    m.classes = {&swrap::slabel_class()};
    m.functions = {
        {"create_slabel", bound_function<&create_slabel, "create_slabel">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(slabel, slabel_module, "")
