// sui::sui_indicate: a list indicator at run time: the thirteen indicator settings of a UI definition
// together with the widget that shows them. The list draws only the widget; the settings travel with it.
//
// Ownership: child holds one reference. Main (GL) thread only.
#pragma once

#include "sui/spainter.h"

namespace sui {

class sbase;

class sui_indicate : public sindicate {
public:
    sui_indicate() = default;
    ~sui_indicate() override;

    // One reference on w is taken before the previous child is released (the same widget again changes
    // nothing); null empties the indicator.
    void set_child(sbase* w);
    sbase* get_child() const { return child_; }

private:
    sbase* child_ = nullptr;
};

}  // namespace sui
