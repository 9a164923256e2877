/*
 * Routes each received package to the module whose id range holds its message id. The map owns one
 * reference per module, released on replacement, removal or clear.
 */
#include "net/sample_handle.h"

#include "net/npackage.h"

namespace clib {

sample_handle::~sample_handle() {
    clear();
}

void sample_handle::clear() {
    for (auto& entry : modules_.entries()) entry.second->del_ref();
    modules_.clear();
}

// Packages without a header or a matching module are dropped silently.
void sample_handle::receive(session* s, npackage* p) {
    if (!p || !p->get_header()) return;
    if (nmodule* m = find(p->get_header()->message_id)) m->dispatch(s, p);
}

void sample_handle::time_out(session* s) {
    if (s) s->close();
}

bool sample_handle::add(nmodule* m) {
    if (!m) return false;
    m->add_ref();
    return _add(m);
}

// Takes over the caller's reference, releasing it on refusal. One overlapping module is replaced
// whole: adding 150-160 over 100-199 leaves 100-149 unhandled. Overlapping two or more is refused.
bool sample_handle::_add(nmodule* m) {
    if (!m) return false;
    const section range = m->get_section();
    auto [first, last] = modules_.overlapping(range);
    if (first != last && std::next(first) != last) {
        m->del_ref();
        return false;
    }
    if (first != last) {
        first->second->del_ref();
        modules_.erase(first);
    }
    modules_.insert(range, m);
    return true;
}

nmodule* sample_handle::find(std::uint32_t id) const {
    nmodule* const* found = modules_.find(id);
    return found ? *found : nullptr;
}

bool sample_handle::remove(section s) {
    auto [first, last] = modules_.overlapping(s);
    if (first == last) return false;
    first->second->del_ref();
    modules_.erase(first);
    return true;
}

bool sample_handle::remove(nmodule* m) {
    return m && remove(m->get_section());
}

}  // namespace clib
