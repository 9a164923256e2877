#include "bindings/srichbox.h"

namespace {

using sui::sbase;
using sui::srichbox;
using swrap::adopted;
using swrap::bound_function;
using swrap::bound_method;
using swrap::method_op;
using swrap::overload;
using swrap::overloaded;

// The new rich box's first reference goes to the script's object.
adopted<srichbox> create_srichbox() {
    return {new srichbox(sui::sui_type_richbox)};
}

// The scroll motions and their values live in the box's motion part.
void move_effect_speed(srichbox* r, int from, int to, unsigned ms, float v) {
    r->move_effect(from, to, ms, v);
}
void move_effect(srichbox* r, int from, int to, unsigned ms) {
    r->move_effect(from, to, ms, 0.0f);
}
void move_svt(srichbox* r, int from, int to, float v, unsigned t) {
    r->move_svt(from, to, v, t);
}
void move_sat(srichbox* r, int from, int to, float a, unsigned t) {
    r->move_sat(from, to, a, t);
}
void move_sva(srichbox* r, int from, int to, float v, float a) {
    r->move_sva(from, to, v, a);
}
void move_vat(srichbox* r, float v, float a, unsigned t) {
    r->move_vat(v, a, t);
}
void move_vvt(srichbox* r, float vs, float ve, unsigned t) {
    r->move_vvt(vs, ve, t);
}
void move_vva(srichbox* r, float vs, float ve, float a) {
    r->move_vva(vs, ve, a);
}
void stop_move(srichbox* r) {
    r->stop_move();
}
bool is_move(srichbox* r) {
    return r->is_move();
}
int get_real_distance(srichbox* r) {
    return r->get_real_distance();
}
void set_real_distance(srichbox* r, int d) {
    r->set_real_distance(d);
}
void set_need_boundary(srichbox* r, bool on) {
    r->set_need_boundary(on);
}
// nil clears the name.
void set_move_end_script(srichbox* r, const char* name) {
    r->set_move_end_script(name);
}
void set_move_action_length(srichbox* r, unsigned len) {
    r->set_move_action_length(len);
}
unsigned get_move_return_time(srichbox* r) {
    return r->get_move_return_time();
}
int get_line_space(srichbox* r) {
    return r->line_spacing;
}
void set_line_space(srichbox* r, int space) {
    r->line_spacing = space;
}
unsigned get_line_size(srichbox* r) {
    return static_cast<unsigned>(r->get_line_count());
}
bool insert_line(srichbox* r, sbase* w, bool new_line) {
    return r->insert(w, new_line);
}
bool insert(srichbox* r, sbase* w) {
    return r->insert(w, false);
}

// The text runs: the forms without a new-line flag continue the current line, those without border
// values draw no outline.
template <bool Utf8>
int run(srichbox* r, const char* text, const char* font, int size, double color, int spacing,
        double border_color, float border_weight, bool new_line) {
    if constexpr (Utf8)
        return r->insert_utf8(text, font, size, color, spacing, border_color, border_weight, new_line);
    else
        return r->insert_gbk(text, font, size, color, spacing, border_color, border_weight, new_line);
}
template <bool Utf8>
int run_short_line(srichbox* r, const char* text, const char* font, int size, double color, int spacing,
                   bool new_line) {
    return run<Utf8>(r, text, font, size, color, spacing, 0, 0, new_line);
}
template <bool Utf8>
int run_short(srichbox* r, const char* text, const char* font, int size, double color, int spacing) {
    return run<Utf8>(r, text, font, size, color, spacing, 0, 0, false);
}
template <bool Utf8>
int run_long(srichbox* r, const char* text, const char* font, int size, double color, int spacing,
             double border_color, float border_weight) {
    return run<Utf8>(r, text, font, size, color, spacing, border_color, border_weight, false);
}

template <bool Utf8, swrap::fixed_string Op, swrap::fixed_string Sym>
using run_overload =
    overload<Sym, method_op<&run_short_line<Utf8>, Op, Sym>, method_op<&run_short<Utf8>, Op, Sym>,
             method_op<&run<Utf8>, Op, Sym>, method_op<&run_long<Utf8>, Op, Sym>>;

#define SRICHBOX_METHOD(name, fn) \
    { #name, bound_method < fn, "sui::srichbox::" #name, "srichbox_" #name> }
#define SRICHBOX_VARIANT(name, fn) method_op<&fn, "sui::srichbox::" #name, "srichbox_" #name>

swrap::class_record srichbox_class{
    "srichbox",
    &swrap::type_of<srichbox>(),
    nullptr,
    nullptr,
    {
        {"move_effect",
         &overloaded<overload<"srichbox_move_effect", SRICHBOX_VARIANT(move_effect, move_effect_speed),
                              SRICHBOX_VARIANT(move_effect, move_effect)>>},
        SRICHBOX_METHOD(move_svt, &move_svt),
        SRICHBOX_METHOD(move_sat, &move_sat),
        SRICHBOX_METHOD(move_sva, &move_sva),
        SRICHBOX_METHOD(move_vat, &move_vat),
        SRICHBOX_METHOD(move_vvt, &move_vvt),
        SRICHBOX_METHOD(move_vva, &move_vva),
        SRICHBOX_METHOD(stop_move, &stop_move),
        SRICHBOX_METHOD(is_move, &is_move),
        SRICHBOX_METHOD(get_real_distance, &get_real_distance),
        SRICHBOX_METHOD(set_real_distance, &set_real_distance),
        SRICHBOX_METHOD(child_layout, &srichbox::child_layout),
        SRICHBOX_METHOD(set_need_boundary, &set_need_boundary),
        SRICHBOX_METHOD(set_move_end_script, &set_move_end_script),
        SRICHBOX_METHOD(set_move_action_length, &set_move_action_length),
        SRICHBOX_METHOD(get_move_return_time, &get_move_return_time),
        SRICHBOX_METHOD(get_line_space, &get_line_space),
        SRICHBOX_METHOD(set_line_space, &set_line_space),
        SRICHBOX_METHOD(get_line_size, &get_line_size),
        SRICHBOX_METHOD(remove_all, &srichbox::remove_all),
        {"insert", &overloaded<overload<"srichbox_insert", SRICHBOX_VARIANT(insert, insert_line),
                                        SRICHBOX_VARIANT(insert, insert)>>},
        {"insert_gbk", &overloaded<run_overload<false, "sui::srichbox::insert_gbk", "srichbox_insert_gbk">>},
        {"insert_utf8",
         &overloaded<run_overload<true, "sui::srichbox::insert_utf8", "srichbox_insert_utf8">>},
        SRICHBOX_METHOD(get_all_height, &srichbox::get_all_height),
    },
    {},
    {swrap::scomponent_base<srichbox>()},
};

#undef SRICHBOX_VARIANT
#undef SRICHBOX_METHOD

swrap::module_decl srichbox_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<srichbox>(), &swrap::type_of<sui::scomponent>(), &swrap::type_of<sbase>()};
    m.classes = {&srichbox_class};
    m.functions = {
        {"create_srichbox", bound_function<&create_srichbox, "create_srichbox">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(srichbox, srichbox_module, "")
