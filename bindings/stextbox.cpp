/*
 * Binds the text input box for script. Focus and length go to members of sui::stextbox, and the
 * event callbacks are stored by name: one setter template, instantiated once per string field,
 * writes the name into the box. The remaining label methods come through the link to slabel.
 */
#include "bindings/stextbox.h"

namespace {

using sui::stextbox;
using swrap::adopted;
using swrap::bound_function;

// The new text box's first reference goes to the script's object.
adopted<stextbox> create_stextbox() {
    return {new stextbox(sui::sui_type_textbox)};
}

// Reads a static member, so the answer is shared by all text boxes and needs no box to ask.
bool keyboard_is_show() {
    return stextbox::keyboard_is_show_;
}

// Script gets false from every call, whatever the focus was before.
bool unfocus(stextbox* t) {
    t->unfocus();
    return false;
}

// An event callback setter: a string replaces the name, nil clears it (no call for that event).
template <clib::string stextbox::*Name>
void set_script(stextbox* t, const char* name) {
    (t->*Name).assign(name ? name : "");
}

// Each set_script row fixes its field at compile time through a member pointer, so another
// callback needs only a string field and a row. In the base link the void pointer must become
// stextbox* before slabel*; a direct cast to slabel* would skip any address adjustment between the
// two.
swrap::class_record stextbox_class{
    "stextbox",
    &swrap::type_of<stextbox>(),
    nullptr,
    nullptr,
    {
        SWRAP_METHOD(sui::stextbox, set_max_length),
        SWRAP_METHOD(sui::stextbox, get_max_length),
        SWRAP_METHOD(sui::stextbox, focus),
        SWRAP_METHOD_AS(sui::stextbox, unfocus, &unfocus),
        SWRAP_METHOD_AS(sui::stextbox, set_script_focus, &set_script<&stextbox::script_focus>),
        SWRAP_METHOD_AS(sui::stextbox, set_script_unfocus, &set_script<&stextbox::script_unfocus>),
        SWRAP_METHOD_AS(sui::stextbox, set_script_onenter, &set_script<&stextbox::script_onenter>),
        SWRAP_METHOD_AS(sui::stextbox, set_script_oninsert, &set_script<&stextbox::script_oninsert>),
        SWRAP_METHOD_AS(sui::stextbox, set_script_ondelete, &set_script<&stextbox::script_ondelete>),
        SWRAP_METHOD_AS(sui::stextbox, set_script_onchange, &set_script<&stextbox::script_onchange>),
        SWRAP_METHOD_AS(sui::stextbox, set_script_keyboard_will_show,
                        &set_script<&stextbox::script_keyboard_will_show>),
        SWRAP_METHOD_AS(sui::stextbox, set_script_keyboard_did_show,
                        &set_script<&stextbox::script_keyboard_did_show>),
        SWRAP_METHOD_AS(sui::stextbox, set_script_keyboard_will_hide,
                        &set_script<&stextbox::script_keyboard_will_hide>),
        SWRAP_METHOD_AS(sui::stextbox, set_script_keyboard_did_hide,
                        &set_script<&stextbox::script_keyboard_did_hide>),
    },
    {},
    {{&swrap::type_of<sui::slabel>(),
      [](void* p) -> void* { return static_cast<sui::slabel*>(static_cast<stextbox*>(p)); }}},
};

swrap::module_decl stextbox_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<stextbox>(), &swrap::type_of<sui::slabel>()};
    // The record's address is stored, so it must outlive this call, as the static object above
    // does.
    m.classes = {&stextbox_class};
    m.functions = {
        {"create_stextbox", bound_function<&create_stextbox, "create_stextbox">},
        {"keyboard_is_show", bound_function<&keyboard_is_show, "keyboard_is_show">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(stextbox, stextbox_module, "")
