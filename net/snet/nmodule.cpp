/*
 * Keeps an ordered list of functions, unique by name at the time of adding, and stores it with the
 * module's name and id range as a keyed map or a binary record. Both readers pass new functions
 * through add, so a later one replaces an earlier one of the same name. For a received package,
 * receive looks up the function by id and hands the call to the processor.
 */
#include "net/snet/nmodule.h"

#include <algorithm>

#include "net/snet/nform.h"
#include "net/snet/niprocess.h"

namespace clib {
namespace snet {

bool nmodule::add(nfunction* f) {
    if (!f) return false;
    // The reference is taken before a function of the same name is released: that may be f itself.
    ref_ptr<nfunction> held(f);
    // Only names are compared. Two functions with the same id can both stay in the list, and the
    // lookup by id then gives the earlier one.
    auto same = std::find_if(functions_.begin(), functions_.end(),
                             [f](const ref_ptr<nfunction>& g) { return g->get_name() == f->get_name(); });
    if (same != functions_.end()) functions_.erase(same);
    functions_.push_back(std::move(held));
    return true;
}

nfunction* nmodule::get_function(std::uint32_t id) const {
    for (const auto& f : functions_) {
        if (f->get_id() == id) return f.get();
    }
    return nullptr;
}

nfunction* nmodule::get_function(const char* name) const {
    if (!name) return nullptr;
    for (const auto& f : functions_) {
        if (f->get_name() == name) return f.get();
    }
    return nullptr;
}

bool nmodule::remove(std::uint32_t id) {
    // An unknown id becomes a null pointer here, which the other overload answers with false.
    return remove(get_function(id));
}

bool nmodule::remove(nfunction* f) {
    // The match is by address and f is not dereferenced. The test of f makes null match nothing.
    auto it = std::find_if(functions_.begin(), functions_.end(),
                           [f](const ref_ptr<nfunction>& g) { return f && g.get() == f; });
    if (it == functions_.end()) return false;
    functions_.erase(it);
    return true;
}

void nmodule::clear() {
    functions_.clear();
}

bool nmodule::feild(unsigned key, sio_data_buf& value) {
    switch (key) {
        case 0:
            name_ = value.get_string();
            return true;
        case 1:
            // The two limits arrive as separate pairs, so their order is not checked here;
            // nmodule_manager::add refuses a lower limit above the upper one.
            lower_ = form::number(value);
            return true;
        case 2:
            upper_ = form::number(value);
            return true;
        case 3:
            form::read_map_list(value, [this](sdata_map_reader* map) {
                // This local reference ends with the callback, so only the one taken by add keeps
                // the function alive; a function that fails to read is not added.
                auto f = ref_ptr<nfunction>::adopt(new nfunction());
                if (f && f->unserial(map)) add(f.get());
            });
            return true;
        default:
            return false;
    }
}

bool nmodule::serial(sdata_map_writer* out) {
    return form::write(out, 0, sio_data(name_)) && form::write(out, 1, sio_data(lower_)) &&
           form::write(out, 2, sio_data(upper_)) &&
           form::write_map_list(out, 3, functions_, [](const ref_ptr<nfunction>& f, sdata_map_writer* map) {
               return f->serial(map);
           });
}

bool nmodule::unserial(sdata_map_reader* in) {
    return form::read_map(in, *this);
}

bool nmodule::serial(sostream* out) {
    if (!out || !out->write_string(name_) || !out->write_uint(lower_) || !out->write_uint(upper_) ||
        !out->write_uint(std::uint32_t(functions_.size()))) {
        return false;
    }
    for (const auto& f : functions_) {
        if (!f->serial(out)) return false;
    }
    return true;
}

bool nmodule::unserial(sistream* in) {
    std::uint32_t count = 0;
    name_.clear();
    if (!in || !in->read_string(name_) || !in->read_uint(lower_) || !in->read_uint(upper_) ||
        !form::read_count(in, nfunction::min_binary_size, count)) {
        return false;
    }
    // Functions join those already in the list, and those read before a failure stay there.
    // Records named a, b, a leave two functions, b and then the second a.
    for (std::uint32_t i = 0; i < count; ++i) {
        auto f = ref_ptr<nfunction>::adopt(new nfunction());
        if (!f || !f->unserial(in)) return false;
        add(f.get());
    }
    return true;
}

bool nmodule::receive(session* s, npackage* p, std::uint32_t id, niprocess* processor) {
    // The processor runs scripts, which may reload the description and so release this module and
    // its functions while the call is running: both are held until it returns.
    ref_ptr<nfunction> f(get_function(id));
    if (!f || !processor) return false;
    ref_ptr<nmodule> self(this);
    return processor->process(s, p, id, this, f.get());
}

}  // namespace snet
}  // namespace clib
