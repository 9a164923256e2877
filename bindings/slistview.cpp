#include "bindings/slistview.h"

namespace {

using swrap::adopted;
using swrap::bound_function;

// The new list view's first reference goes to the script's object; its scroll axis is the horizontal
// one.
adopted<sui::slistview> create_slistview() {
    return {new sui::slistview()};
}

swrap::class_record slistview_class{
    "slistview",
    &swrap::type_of<sui::slistview>(),
    nullptr,
    nullptr,
    {},
    {},
    {{&swrap::type_of<sui::slist>(),
      [](void* p) -> void* { return static_cast<sui::slist*>(static_cast<sui::slistview*>(p)); }}},
};

swrap::module_decl slistview_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<sui::slistview>(), &swrap::type_of<sui::slist>()};
    m.classes = {&slistview_class};
    m.functions = {
        {"create_slistview", bound_function<&create_slistview, "create_slistview">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(slistview, slistview_module, "")
