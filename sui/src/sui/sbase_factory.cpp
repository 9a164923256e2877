#include "sui/sbase_factory.h"

#include <cstddef>

#include "core/log.h"
#include "sui/sdata.h"
#include "sui/spainter.h"

namespace sui {

sbase* sbase_factory::create_sbase(sui_type type) {
    auto kind = static_cast<std::size_t>(type);
    sbase_maker make = kind < sbase_makers.size() ? sbase_makers[kind] : nullptr;
    return make ? make() : nullptr;
}

namespace {

// The load under way: the widgets it made, how deep the building is now, and whether a limit was
// passed. A build from a record outside any load starts one.
struct load_budget {
    unsigned widgets = 0;
    unsigned depth = 0;
    bool refused = false;
};
load_budget g_load;

bool refuse_load(unsigned limit, const char* what) {
    if (!g_load.refused) clib::log::print_error("[UI ERROR] load refused: more than %u %s\n", limit, what);
    g_load.refused = true;
    return false;
}

bool admit_widget() {
    if (g_load.refused) return false;
    if (g_load.depth >= sbase_factory::max_load_depth)
        return refuse_load(sbase_factory::max_load_depth, "levels of nesting");
    if (g_load.widgets >= sbase_factory::max_load_widgets)
        return refuse_load(sbase_factory::max_load_widgets, "widgets");
    ++g_load.widgets;
    return true;
}

// A widget of the record's kind initialised from it; released and null when init refuses or when the
// load it belongs to was refused.
template <class R>
sbase* create_from(R* record) {
    if (!record) return nullptr;
    const bool outer = g_load.depth == 0;
    if (outer) g_load = load_budget{};
    if (!admit_widget()) return nullptr;
    ++g_load.depth;
    sbase* w = sbase_factory::create_sbase(record->get_type());
    if (w && !w->init(record)) {
        w->del_ref();
        w = nullptr;
    }
    --g_load.depth;
    if (outer && g_load.refused && w) {
        w->del_ref();
        w = nullptr;
    }
    return w;
}

}  // namespace

sbase* sbase_factory::create_sbase(spainter* painter) {
    return create_from(painter);
}

sbase* sbase_factory::create_sbase(sdata* record) {
    return create_from(record);
}

}  // namespace sui
