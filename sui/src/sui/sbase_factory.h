// sui::sbase_factory: builds a widget from its kind, an element record or a painter record. The kinds'
// constructors are one table, sbase_makers, declared here and filled in sbase_kinds.cpp, the one file
// that knows every widget class: a widget that makes its children from records includes only this
// header. Main (GL) thread only.
//
// Limits: building from a record is one load, however many widgets its painters and the elements they
// refer to make; a few records that refer to one another many times over (or to themselves) would make
// widgets without end. One load makes at most 65536 widgets, nested at most 64 deep (far beyond a
// hand-made screen); a load that would pass either is refused whole (null, everything it made
// released) with the line "[UI ERROR] load refused: more than %u %s\n" (the limit and what it counts).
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
    static constexpr unsigned max_load_widgets = 65536;
    static constexpr unsigned max_load_depth = 64;

    // A new widget of that kind with one reference for the caller, or null: always null for the start,
    // custom, placeholder and end kinds and for values outside the table.
    static sbase* create_sbase(sui_type type);
    // The widget of the record's kind, initialised from it (released and null when init refuses, or
    // when the load passes a limit above).
    static sbase* create_sbase(spainter* painter);
    static sbase* create_sbase(sdata* record);
};

}  // namespace sui
