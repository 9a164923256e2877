/*
 * Keeps the indicator's one counted reference on its child widget through replacement and
 * destruction.
 */
#include "sui/sui_indicate.h"

#include "sui/sbase.h"

namespace sui {

sui_indicate::~sui_indicate() {
    if (child_) child_->del_ref();
}

void sui_indicate::set_child(sbase* w) {
    if (w) w->add_ref();
    sbase* old = child_;
    child_ = w;
    if (old) old->del_ref();
}

}  // namespace sui
