#include "bindings/stextbox.h"

namespace {

using sui::stextbox;
using swrap::adopted;
using swrap::bound_function;
using swrap::bound_method;

// The new text box's first reference goes to the script's object.
adopted<stextbox> create_stextbox() {
    return {new stextbox(sui::sui_type_textbox)};
}

bool keyboard_is_show() {
    return stextbox::keyboard_is_show_;
}

bool unfocus(stextbox* t) {
    t->unfocus();
    return false;
}

// An event callback setter: a string replaces the name, nil clears it (no call for that event).
template <clib::string stextbox::*Name>
void set_script(stextbox* t, const char* name) {
    (t->*Name).assign(name ? name : "");
}

#define STEXTBOX_METHOD(name, fn) \
    { #name, bound_method < fn, "sui::stextbox::" #name, "stextbox_" #name> }
#define STEXTBOX_SCRIPT(name) STEXTBOX_METHOD(set_##name, &set_script<&stextbox::name>)

swrap::class_record stextbox_class{
    "stextbox",
    &swrap::type_of<stextbox>(),
    nullptr,
    nullptr,
    {
        STEXTBOX_METHOD(set_max_length, &stextbox::set_max_length),
        STEXTBOX_METHOD(get_max_length, &stextbox::get_max_length),
        STEXTBOX_METHOD(focus, &stextbox::focus),
        STEXTBOX_METHOD(unfocus, &unfocus),
        STEXTBOX_SCRIPT(script_focus),
        STEXTBOX_SCRIPT(script_unfocus),
        STEXTBOX_SCRIPT(script_onenter),
        STEXTBOX_SCRIPT(script_oninsert),
        STEXTBOX_SCRIPT(script_ondelete),
        STEXTBOX_SCRIPT(script_onchange),
        STEXTBOX_SCRIPT(script_keyboard_will_show),
        STEXTBOX_SCRIPT(script_keyboard_did_show),
        STEXTBOX_SCRIPT(script_keyboard_will_hide),
        STEXTBOX_SCRIPT(script_keyboard_did_hide),
    },
    {},
    {{&swrap::type_of<sui::slabel>(),
      [](void* p) -> void* { return static_cast<sui::slabel*>(static_cast<stextbox*>(p)); }}},
};

#undef STEXTBOX_SCRIPT
#undef STEXTBOX_METHOD

swrap::module_decl stextbox_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<stextbox>(), &swrap::type_of<sui::slabel>()};
    m.classes = {&stextbox_class};
    m.functions = {
        {"create_stextbox", bound_function<&create_stextbox, "create_stextbox">},
        {"keyboard_is_show", bound_function<&keyboard_is_show, "keyboard_is_show">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(stextbox, stextbox_module, "")
