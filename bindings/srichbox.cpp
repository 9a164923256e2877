#include "bindings/srichbox.h"

#include "bindings/motion.h"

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
         &overloaded<overload<"srichbox_move_effect",
                              SRICHBOX_VARIANT(move_effect, swrap::motion::move_effect_speed<srichbox>),
                              SRICHBOX_VARIANT(move_effect, swrap::motion::move_effect<srichbox>)>>},
        SRICHBOX_METHOD(move_svt, &swrap::motion::move_svt<srichbox>),
        SRICHBOX_METHOD(move_sat, &swrap::motion::move_sat<srichbox>),
        SRICHBOX_METHOD(move_sva, &swrap::motion::move_sva<srichbox>),
        SRICHBOX_METHOD(move_vat, &swrap::motion::move_vat<srichbox>),
        SRICHBOX_METHOD(move_vvt, &swrap::motion::move_vvt<srichbox>),
        SRICHBOX_METHOD(move_vva, &swrap::motion::move_vva<srichbox>),
        SRICHBOX_METHOD(stop_move, &swrap::motion::stop_move<srichbox>),
        SRICHBOX_METHOD(is_move, &swrap::motion::is_move<srichbox>),
        SRICHBOX_METHOD(get_real_distance, &swrap::motion::get_real_distance<srichbox>),
        SRICHBOX_METHOD(set_real_distance, &swrap::motion::set_real_distance<srichbox>),
        SRICHBOX_METHOD(child_layout, &srichbox::child_layout),
        SRICHBOX_METHOD(set_need_boundary, &swrap::motion::set_need_boundary<srichbox>),
        SRICHBOX_METHOD(set_move_end_script, &swrap::motion::set_move_end_script<srichbox>),
        SRICHBOX_METHOD(set_move_action_length, &swrap::motion::set_move_action_length<srichbox>),
        SRICHBOX_METHOD(get_move_return_time, &swrap::motion::get_move_return_time<srichbox>),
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
