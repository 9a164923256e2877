/*
 * Widgets are kept in slots whose indices stay valid for the group's life, because removal empties
 * a slot and never closes the gap.
 */
#include "sui/smultibase.h"

#include <algorithm>

#include "sui/sbase.h"

namespace sui {

smultibase::~smultibase() {
    for (sbase* c : children_)
        if (c) c->del_ref();
}

int smultibase::add_child(sbase* child) {
    if (!child) return -1;
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) return int(it - children_.begin());
    child->add_ref();
    children_.push_back(child);
    return int(children_.size()) - 1;
}

sbase* smultibase::get_child(unsigned index) const {
    return index < children_.size() ? children_[index] : nullptr;
}

bool smultibase::remove_child(sbase* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    // The null test is needed besides the search: a null argument would match a slot emptied
    // earlier, and del_ref would then be called on null.
    if (!child || it == children_.end()) return false;
    *it = nullptr;
    child->del_ref();
    return true;
}

}  // namespace sui
