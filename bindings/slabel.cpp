/*
 * Binds the text label to scripts. Text, font and layout calls go directly to sui::slabel, while
 * wrappers cover the outline and clipping fields, which they read and write on the label itself,
 * and the colours that arrive as doubles. The class record sits behind swrap::slabel_class so that
 * derived classes can reach it.
 */
#include "bindings/slabel.h"

#include "sui/font_util.h"

namespace {

using sui::slabel;
using swrap::adopted;
using swrap::bound_function;

// The new label's first reference goes to the script's object.
adopted<slabel> create_slabel() {
    return {new slabel(sui::sui_type_label)};
}

void set_border_weight(slabel* l, float weight) {
    // The field is written directly, so the wrapper has to set the dirty flag itself.
    l->border_weight = weight;
    l->dirty = true;
}
float get_border_weight(slabel* l) {
    return l->border_weight;
}
// The result is unsigned, so an outline colour set as -1 reads back as 4294967295.
unsigned get_border_color(slabel* l) {
    return l->border_color;
}
void set_is_need_scissor(slabel* l, bool on) {
    l->need_scissor = on;
}
// Colours come as script numbers: the unsigned 0xAARRGGBB value or the same bits read as signed.
void set_font_color(slabel* l, double color) {
    // Opaque white may arrive as 4294967295 or as -1. The helper is needed because casting a
    // negative double straight to unsigned is undefined in C++.
    l->set_font_color(sui::double_t_uint(color));
}
void set_border_color(slabel* l, double color) {
    // The field must be stored first: update_border_color takes no argument, so it cannot receive
    // the new colour from this call.
    l->border_color = sui::double_t_uint(color);
    l->update_border_color();
    l->dirty = true;
}

}  // namespace

namespace swrap {

class_record& slabel_class() {
    // Built on the first call and then shared by reference, which keeps its use independent of the
    // order in which source files are initialised.
    static class_record record{
        "slabel",
        &type_of<slabel>(),
        nullptr,
        nullptr,
        {
            SWRAP_METHOD(sui::slabel, set_font_name),
            SWRAP_METHOD(sui::slabel, get_font_name),
            SWRAP_METHOD(sui::slabel, set_font_size),
            SWRAP_METHOD(sui::slabel, get_font_size),
            SWRAP_METHOD(sui::slabel, set_text_gbk),
            SWRAP_METHOD(sui::slabel, set_text_utf8),
            SWRAP_METHOD(sui::slabel, get_text_gbk),
            SWRAP_METHOD(sui::slabel, get_text_utf8),
            SWRAP_METHOD(sui::slabel, get_character_len),
            SWRAP_METHOD(sui::slabel, get_text_len),
            SWRAP_METHOD(sui::slabel, get_font_color),
            SWRAP_METHOD(sui::slabel, set_is_multiline),
            SWRAP_METHOD(sui::slabel, get_is_multiline),
            SWRAP_METHOD_AS(sui::slabel, set_border_weight, &set_border_weight),
            SWRAP_METHOD_AS(sui::slabel, get_border_weight, &get_border_weight),
            SWRAP_METHOD_AS(sui::slabel, get_border_color, &get_border_color),
            SWRAP_METHOD(sui::slabel, set_layout),
            SWRAP_METHOD(sui::slabel, get_layout),
            SWRAP_METHOD_AS(sui::slabel, set_is_need_scissor, &set_is_need_scissor),
            SWRAP_METHOD_AS(sui::slabel, set_font_color, &set_font_color),
            SWRAP_METHOD_AS(sui::slabel, set_border_color, &set_border_color),
        },
        {},
        {sbase_base<slabel>()},
    };
    return record;
}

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
