#include "sui/sui_release_manager.h"

#include "core/singleton.h"

namespace sui {

sui_release_manager& sui_release_manager::get_instance() {
    return clib::singleton<sui_release_manager>::get_instance();
}

void sui_release_manager::add_object(clib::refobject* o) {
    if (!o) return;
    o->add_ref();
    queue_.push_back(o);
}

void sui_release_manager::release_front() {
    clib::refobject* o = queue_.front();
    queue_.pop_front();
    o->del_ref();
}

void sui_release_manager::update() {
    if (queue_.empty()) return;
    // Fixed before the first release: objects queued by these releases wait for a later frame (the batch
    // never exceeds the entries present, so the new ones at the back are never reached).
    std::size_t batch = queue_.size() / std::size_t(divisor_) + 1;
    for (std::size_t i = 0; i < batch && !queue_.empty(); ++i) release_front();
}

void sui_release_manager::clear() {
    while (!queue_.empty()) release_front();
}

}  // namespace sui
