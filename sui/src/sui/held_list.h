// Helpers for lists of counted pointers that hold one reference per entry (the UI manager's layers,
// update list and script-touch-only stack). Main (GL) thread only, like the lists they serve.
#pragma once

#include <algorithm>

#include "core/memory_allocator.h"
#include "core/object.h"

namespace sui {

// Empties the list first, then drops the reference of every entry it held, so that a release that
// reaches the list again finds it empty.
template <class T>
void release_all(clib::vector<T*>& list) {
    clib::vector<T*> gone;
    gone.swap(list);
    for (T* o : gone) o->del_ref();
}

// Moves the entries, with their references, to the end of parked and empties the list.
template <class T>
void park_all(clib::vector<T*>& list, clib::vector<clib::refobject*>& parked) {
    parked.insert(parked.end(), list.begin(), list.end());
    list.clear();
}

// Takes the first entry equal to o out of the list (its reference is the caller's now); false when
// there is none.
template <class T>
bool erase_one(clib::vector<T*>& list, T* o) {
    auto it = std::find(list.begin(), list.end(), o);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace sui
