/*
 * Holds the ordered table of UI module openers and runs it against a Lua state. luaopen_sui gets
 * the rows from sui_module_order, calls the openers in turn and finally hands the widget pusher to
 * the sui library.
 */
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
#include "bindings/sui_push.h"
#include "sui/sui_script.h"

namespace swrap {

// The opening order. A row whose module is not built yet opens nothing.
const sui_module_row* sui_module_order(std::size_t& count) {
    // Registering a class copies its bases' members into its metatable and stops at a base not yet
    // registered; opening that base later adds nothing. With strackbar ahead of sprogress, sliders
    // would lack the inherited methods.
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
    // Taken from the array, so an added row is counted by itself: 22 rows now give 22.
    count = sizeof rows / sizeof rows[0];
    return rows;
}

int luaopen_sui(lua_State* L) {
    std::size_t count = 0;
    const sui_module_row* rows = sui_module_order(count);
    for (std::size_t i = 0; i < count; ++i)
        if (rows[i].open) rows[i].open(L);
    // Until its class is registered, an object gets the plain metatable, which has no methods, so
    // the pusher goes in after the loop.
    sui::set_push_sbase(&lua_push_sbase);
    return 1;
}

}  // namespace swrap
