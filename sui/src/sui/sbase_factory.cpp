#include "sui/sbase_factory.h"

#include "sui/slabel.h"

namespace sui {

sbase* sbase_factory::create_sbase(sui_type type) {
    switch (type) {
        case sui_type_label:
            return new slabel(sui_type_label);
        // Kinds without a class: the placeholder is built only by the library loader.
        case sui_type_start:
        case sui_type_custom:
        case sui_type_placeholder:
        case sui_type_end:
        default:
            return nullptr;
    }
}

sbase* sbase_factory::create_sbase(spainter*) {
    return nullptr;
}

sbase* sbase_factory::create_sbase(sdata*) {
    return nullptr;
}

}  // namespace sui
