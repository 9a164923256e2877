#include "bindings/sui.h"

#include "bindings/sabstract.h"
#include "bindings/sani_mgr.h"
#include "bindings/sanimation.h"
#include "bindings/sbase.h"
#include "bindings/sbutton.h"
#include "bindings/scheckbox.h"
#include "bindings/scircle.h"
#include "bindings/scomponent.h"
#include "bindings/sconveyor.h"
#include "bindings/sflop.h"
#include "bindings/sfont_util.h"
#include "bindings/simage.h"
#include "bindings/slabel.h"
#include "bindings/sline.h"
#include "bindings/slist.h"
#include "bindings/slistview.h"
#include "bindings/smanager.h"
#include "bindings/sprogress.h"
#include "bindings/srectangle.h"
#include "bindings/srichbox.h"
#include "bindings/stextbox.h"
#include "bindings/strackbar.h"
#include "bindings/swrap.h"
#include "sui/sbase.h"
#include "sui/sui_script.h"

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

// The opening order. A row whose module is not built yet opens nothing.
const sui_module_row* sui_module_order(std::size_t& count) {
    static const sui_module_row rows[] = {
        {"sabstract", &luaopen_sabstract},   {"sbase", &luaopen_sbase},
        {"scircle", &luaopen_scircle},       {"simage", &luaopen_simage},
        {"slabel", &luaopen_slabel},         {"srectangle", &luaopen_srectangle},
        {"stextbox", &luaopen_stextbox},     {"scomponent", &luaopen_scomponent},
        {"sbutton", &luaopen_sbutton},       {"scheckbox", &luaopen_scheckbox},
        {"sanimation", &luaopen_sanimation}, {"sani_mgr", &luaopen_sani_mgr},
        {"sline", &luaopen_sline},           {"slist", &luaopen_slist},
        {"slistview", &luaopen_slistview},   {"sprogress", &luaopen_sprogress},
        {"strackbar", &luaopen_strackbar},   {"srichbox", &luaopen_srichbox},
        {"sconveyor", &luaopen_sconveyor},   {"sflop", &luaopen_sflop},
        {"sfont_util", &luaopen_sfont_util}, {"smanager", &luaopen_smanager},
    };
    count = sizeof rows / sizeof rows[0];
    return rows;
}

int luaopen_sui(lua_State* L) {
    std::size_t count = 0;
    const sui_module_row* rows = sui_module_order(count);
    for (std::size_t i = 0; i < count; ++i)
        if (rows[i].open) rows[i].open(L);
    sui::set_push_sbase(&lua_push_sbase);
    return 1;
}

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
