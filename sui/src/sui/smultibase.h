// sui::smultibase: the pieces made by one insertion into a rich box (the labels of one text run, or one
// widget), shared by the lines that show them: a line refers to a piece by (group, index) and holds a
// reference on the group, so a run cut over several lines lives as long as any of them.
//
// Ownership: the group holds one reference per widget and releases them when it dies. Main (GL) thread
// only.
#pragma once

#include "core/memory_allocator.h"
#include "core/object.h"

namespace sui {

class sbase;

class smultibase : public clib::refobject {
public:
    smultibase() = default;
    ~smultibase() override;
    smultibase(const smultibase&) = delete;
    smultibase& operator=(const smultibase&) = delete;

    // The widget's index: -1 for null, its index when it is already in the group, else a new one (the
    // group takes a reference).
    int add_child(sbase* child);
    // Null out of range; no reference for the caller.
    sbase* get_child(unsigned index) const;
    // The widget's slot becomes empty (the other indices stay) and its reference is released; false
    // when the group does not hold it.
    bool remove_child(sbase* child);
    int max_size() const { return int(children_.size()); }

private:
    clib::vector<sbase*> children_;
};

}  // namespace sui
