// sui::scustom: an abstract component for widgets whose two init operations are their own; the widget
// factory makes none. Its loop switch stays on.
//
// Main (GL) thread only.
#pragma once

#include "sui/scomponent.h"

namespace sui {

class scustom : public scomponent {
public:
    explicit scustom(sui_type type = sui_type_custom) : scomponent(type) {}

    bool init(sdata* record) override = 0;
    bool init(spainter* painter) override = 0;
};

}  // namespace sui
