// sui::sbase_factory: builds a widget from its kind, an element record or a painter record. The kinds'
// constructors are one table, sbase_makers, declared here and filled in sbase_kinds.cpp, the one file
// that knows every widget class: a widget that makes its children from records includes only this
// header. No state; main (GL) thread only.
#pragma once

#include <array>

#include "sui/sbase.h"
#include "sui/sui_types.h"

namespace sui {

// Makes a new widget of one kind with one reference for the caller.
using sbase_maker = sbase* (*)();

// Kind -> maker; null for the kinds without a class of their own (start, custom, placeholder: the
// library loader builds the placeholder itself).
extern const std::array<sbase_maker, sui_type_end> sbase_makers;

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
