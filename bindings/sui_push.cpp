#include "bindings/sui_push.h"

#include "bindings/sanimation.h"
#include "bindings/sbase.h"
#include "bindings/sbutton.h"
#include "bindings/scircle.h"
#include "bindings/scomponent.h"
#include "bindings/sconveyor.h"
#include "bindings/sflop.h"
#include "bindings/simage.h"
#include "bindings/slabel.h"
#include "bindings/sline.h"
#include "bindings/slist.h"
#include "bindings/slistview.h"
#include "bindings/sprogress.h"
#include "bindings/srectangle.h"
#include "bindings/srichbox.h"
#include "bindings/stextbox.h"
#include "bindings/strackbar.h"
#include "bindings/swrap.h"
#include "sui/sbase.h"

namespace swrap {

namespace {

// The script class of a widget kind: its type record and the checked cast from sbase to its native
// class. A null type is pushed as sbase, with no cast.
struct kind_class {
    type_record* type = nullptr;
    void* (*cast)(sui::sbase*) = nullptr;
};

template <class T>
void* cast_to(sui::sbase* w) {
    return dynamic_cast<T*>(w);
}

template <class T>
kind_class bound_as() {
    return {&type_of<T>(), &cast_to<T>};
}

// Widget kind -> script class. Kinds without a row of their own, and rows left empty because their
// class is not bound yet, push as sbase.
const kind_class& class_of(sui::sui_type kind) {
    static const kind_class table[sui::sui_type_end] = {
        {},                           // 0
        bound_as<sui::simage>(),      // 1 image: simage
        bound_as<sui::slabel>(),      // 2 label: slabel
        bound_as<sui::sline>(),       // 3 line: sline
        bound_as<sui::sprogress>(),   // 4 progress: sprogress
        bound_as<sui::sanimation>(),  // 5 animation: sanimation
        bound_as<sui::scomponent>(),  // 6 component: scomponent
        bound_as<sui::slist>(),       // 7 list: slist
        bound_as<sui::slistview>(),   // 8 list view: slistview
        bound_as<sui::sbutton>(),     // 9 button: sbutton
        bound_as<sui::stextbox>(),    // 10 text box: stextbox
        bound_as<sui::scircle>(),     // 11 circle: scircle
        bound_as<sui::srectangle>(),  // 12 rectangle: srectangle
        bound_as<sui::scomponent>(),  // 13 check box: scomponent, not scheckbox
        bound_as<sui::strackbar>(),   // 14 track bar: strackbar
        bound_as<sui::srichbox>(),    // 15 rich box: srichbox
        {},                           // 16 custom: sbase
        bound_as<sui::sflop>(),       // 17 flop: sflop
        bound_as<sui::sconveyor>(),   // 18 conveyor: sconveyor
        {},                           // 19 placeholder: sbase
    };
    static const kind_class plain{};
    int k = static_cast<int>(kind);
    return k >= 0 && k < sui::sui_type_end ? table[k] : plain;
}

}  // namespace

int lua_push_sbase(lua_State* L, sui::sbase* w) {
    if (!L || !w) return 0;
    const kind_class& k = class_of(w->get_type());
    type_record* type = k.type ? k.type : &type_of<sui::sbase>();
    void* object = k.type ? k.cast(w) : static_cast<void*>(w);
    // Pushed before the reference is added: a failed allocation then leaves the count as it was.
    push_object(L, object, *type, 0);
    if (object) w->add_ref();
    return 1;
}

}  // namespace swrap
