/*
 * Binds the rich text box for script. Scrolling and layout rows point directly at members of
 * sui::srichbox, while the helpers here supply default arguments and reach the line spacing field.
 * The text runs come in four argument lists and two encodings; every one of them ends in run(),
 * which picks insert_utf8 or insert_gbk at compile time.
 */
#include "bindings/srichbox.h"

namespace {

using sui::sbase;
using sui::srichbox;
using swrap::adopted;
using swrap::bound_function;
using swrap::overloaded;

// The new rich box's first reference goes to the script's object.
adopted<srichbox> create_srichbox() {
    return {new srichbox(sui::sui_type_richbox)};
}

int get_line_space(srichbox* r) {
    return r->line_spacing;
}
// Only the field is written; no layout is asked for here. Script can call child_layout, which is
// bound as well.
void set_line_space(srichbox* r, int space) {
    r->line_spacing = space;
}
unsigned get_line_size(srichbox* r) {
    return static_cast<unsigned>(r->get_line_count());
}
// The forms without a new-line flag continue the current line; the one without a speed moves at speed 0.
bool insert(srichbox* r, sbase* w) {
    // This free function and srichbox::insert share a name but not a signature: the table binds
    // the member for two arguments and this one for the widget alone.
    return r->insert(w, false);
}
// A call with 0, 200, 400 is passed on as 0, 200, 400, 0.0f.
void move_effect_at_rest(srichbox* r, int from, int to, unsigned ms) {
    r->move_effect(from, to, ms, 0.0f);
}

// The text runs: the forms without a new-line flag continue the current line, those without border
// values draw no outline.
template <bool Utf8>
int run(srichbox* r, const char* text, const char* font, int size, double color, int spacing,
        double border_color, float border_weight, bool new_line) {
    // The colours travel as double, which holds every 32-bit unsigned value exactly: 4294967295
    // would not fit an int but survives here.
    if constexpr (Utf8)
        return r->insert_utf8(text, font, size, color, spacing, border_color, border_weight, new_line);
    else
        return r->insert_gbk(text, font, size, color, spacing, border_color, border_weight, new_line);
}
// The single flag after the spacing is new_line; both border values become 0.
template <bool Utf8>
int run_short_line(srichbox* r, const char* text, const char* font, int size, double color, int spacing,
                   bool new_line) {
    return run<Utf8>(r, text, font, size, color, spacing, 0, 0, new_line);
}
// The shortest form: text, font, size, colour and spacing, with no border and no new line.
template <bool Utf8>
int run_short(srichbox* r, const char* text, const char* font, int size, double color, int spacing) {
    return run<Utf8>(r, text, font, size, color, spacing, 0, 0, false);
}
// Has both border values but no flag, so new_line is false.
template <bool Utf8>
int run_long(srichbox* r, const char* text, const char* font, int size, double color, int spacing,
             double border_color, float border_weight) {
    return run<Utf8>(r, text, font, size, color, spacing, border_color, border_weight, false);
}

// Not counting the box itself, the four variants take 6, 5, 8 and 7 arguments in the order listed,
// so the count alone tells them apart. A new variant with one of these counts would have to differ
// by argument type.
template <bool Utf8, swrap::fixed_string Op>
using run_overload = swrap::method_overload<Op, swrap::method_variant<srichbox, &run_short_line<Utf8>, Op>,
                                            swrap::method_variant<srichbox, &run_short<Utf8>, Op>,
                                            swrap::method_variant<srichbox, &run<Utf8>, Op>,
                                            swrap::method_variant<srichbox, &run_long<Utf8>, Op>>;

// insert_gbk and insert_utf8 are written out as plain rows, because their overload sets come from
// the run_overload template; its text argument is the full method name.
swrap::class_record srichbox_class{
    "srichbox",
    &swrap::type_of<srichbox>(),
    nullptr,
    nullptr,
    {
        SWRAP_OVERLOAD(sui::srichbox, move_effect,
                       SWRAP_VARIANT(sui::srichbox, move_effect, &srichbox::move_effect),
                       SWRAP_VARIANT(sui::srichbox, move_effect, &move_effect_at_rest)),
        SWRAP_METHOD(sui::srichbox, move_svt),
        SWRAP_METHOD(sui::srichbox, move_sat),
        SWRAP_METHOD(sui::srichbox, move_sva),
        SWRAP_METHOD(sui::srichbox, move_vat),
        SWRAP_METHOD(sui::srichbox, move_vvt),
        SWRAP_METHOD(sui::srichbox, move_vva),
        SWRAP_METHOD(sui::srichbox, stop_move),
        SWRAP_METHOD(sui::srichbox, is_move),
        SWRAP_METHOD(sui::srichbox, get_real_distance),
        SWRAP_METHOD(sui::srichbox, set_real_distance),
        SWRAP_METHOD(sui::srichbox, child_layout),
        SWRAP_METHOD(sui::srichbox, set_need_boundary),
        SWRAP_METHOD(sui::srichbox, set_move_end_script),
        SWRAP_METHOD(sui::srichbox, set_move_action_length),
        SWRAP_METHOD(sui::srichbox, get_move_return_time),
        SWRAP_METHOD_AS(sui::srichbox, get_line_space, &get_line_space),
        SWRAP_METHOD_AS(sui::srichbox, set_line_space, &set_line_space),
        SWRAP_METHOD_AS(sui::srichbox, get_line_size, &get_line_size),
        SWRAP_METHOD(sui::srichbox, remove_all),
        SWRAP_OVERLOAD(sui::srichbox, insert, SWRAP_VARIANT(sui::srichbox, insert, &srichbox::insert),
                       SWRAP_VARIANT(sui::srichbox, insert, &insert)),
        {"insert_gbk", &overloaded<run_overload<false, "sui::srichbox::insert_gbk">>},
        {"insert_utf8", &overloaded<run_overload<true, "sui::srichbox::insert_utf8">>},
        SWRAP_METHOD(sui::srichbox, get_all_height),
    },
    {},
    {swrap::scomponent_base<srichbox>()},
};

swrap::module_decl srichbox_module() {
    swrap::module_decl m;
    // sbase is listed as the type of the widget that insert takes.
    m.types = {&swrap::type_of<srichbox>(), &swrap::type_of<sui::scomponent>(), &swrap::type_of<sbase>()};
    m.classes = {&srichbox_class};
    m.functions = {
        {"create_srichbox", bound_function<&create_srichbox, "create_srichbox">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(srichbox, srichbox_module, "")
