// sui::sbase_factory: builds a widget from its kind, an element record or a painter record. Each widget
// class adds its case to the kind switch in sbase_factory.cpp. No state; main (GL) thread only.
#pragma once

#include "sui/sbase.h"
#include "sui/sui_types.h"

namespace sui {

class sbase_factory {
public:
    // A new widget of that kind with one reference for the caller, or null: always null for the start,
    // custom, placeholder and end kinds and for values outside the table.
    static sbase* create_sbase(sui_type type);
    // The widget of the record's kind, initialised from it (released and null when init refuses). The
    // record classes come with the UI definition libraries; until then no record is accepted (null).
    static sbase* create_sbase(spainter* painter);
    static sbase* create_sbase(sdata* record);
};

}  // namespace sui
