#include "sui/sbase_factory.h"

#include <cstddef>

#include "sui/sdata.h"
#include "sui/spainter.h"

namespace sui {

sbase* sbase_factory::create_sbase(sui_type type) {
    auto kind = static_cast<std::size_t>(type);
    sbase_maker make = kind < sbase_makers.size() ? sbase_makers[kind] : nullptr;
    return make ? make() : nullptr;
}

namespace {

// A widget of the record's kind initialised from it; released and null when init refuses.
template <class R>
sbase* create_from(R* record) {
    if (!record) return nullptr;
    sbase* w = sbase_factory::create_sbase(record->get_type());
    if (w && !w->init(record)) {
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
