/*
 * Routes session events to one installed processor and received packages to the module whose id
 * range holds the message id. Descriptions are parsed into a separate description object, struct
 * part before module part, and only a complete one is passed to install, which merges the structs
 * and then adds the modules one by one. Modules enter the table through add, which keeps reversed
 * ranges out. Writing follows the same order of parts, because the reader takes both from one
 * stream.
 */
#include "net/snet/nmodule_manager.h"

#include <utility>

#include "core/file_header.h"
#include "core/log.h"
#include "core/mem_stream.h"
#include "core/singleton.h"
#include "net/npackage.h"
#include "net/snet/nform.h"
#include "net/snet/niprocess.h"

namespace clib {
namespace snet {

namespace {

// The section is built with the upper limit first, the reverse of the order used elsewhere here;
// going through this helper keeps callers from swapping the two.
section range_of(std::uint32_t lower, std::uint32_t upper) {
    return section(upper, lower);
}

}  // namespace

nmodule_manager::nmodule_manager(nstruct_manager& structs) : structs_(structs) {}

nmodule_manager::~nmodule_manager() = default;

nmodule_manager& nmodule_manager::get_instance() {
    return singleton<nmodule_manager>::get_instance();
}

bool nmodule_manager::add(nmodule* m) {
    if (!m) return false;
    if (m->get_lower() > m->get_upper()) {
        // A reversed range would compare equal to every range and so claim every message id.
        log::print_error("[snet] module %s refused: lower id %u above upper id %u", m->get_name().c_str(),
                         m->get_lower(), m->get_upper());
        return false;
    }
    const section range = range_of(m->get_lower(), m->get_upper());
    auto overlapping = modules_.overlapping(range);
    if (overlapping.first != overlapping.second) modules_.erase(overlapping.first);
    return modules_.insert(range, ref_ptr<nmodule>(m));
}

bool nmodule_manager::remove(std::uint32_t lower, std::uint32_t upper) {
    // Any overlap is enough, and a module is dropped whole: removing 15 to 16 also takes out a
    // module registered for 10 to 19.
    auto [first, last] = modules_.overlapping(range_of(lower, upper));
    if (first == last) return false;
    modules_.erase(first, last);
    return true;
}

bool nmodule_manager::remove(nmodule* m) {
    if (!m) return false;
    // The match is by range, not by pointer, so a different module registered on overlapping ids
    // is dropped as well.
    remove(m->get_lower(), m->get_upper());
    return true;
}

nmodule* nmodule_manager::find_module(std::uint32_t id) const {
    const ref_ptr<nmodule>* found = modules_.find(id);
    return found ? found->get() : nullptr;
}

void nmodule_manager::clear() {
    // The swap empties the registry before the references are released on return, so code run by a
    // module's destruction finds no half-cleared table.
    id_range_table<ref_ptr<nmodule>> dropped;
    dropped.swap(modules_);
}

void nmodule_manager::set_process(niprocess* p) {
    processor_ = p;
}

bool nmodule_manager::read(sistream* in, bool binary) {
    // The result of add is ignored: a module it refuses is left out, and the callback reports
    // nothing to the reader.
    return form::read_part<nmodule>(in, binary, [this](nmodule* m) { add(m); });
}

bool nmodule_manager::save(sostream* out, bool binary) const {
    clib::vector<nmodule*> all;
    for (const auto& entry : modules_.entries()) all.push_back(entry.second.get());
    return form::save_part(out, binary, all);
}

bool nmodule_manager::read_description(unsigned char* data, std::size_t length, bool binary, description& d) {
    std::size_t offset = 0;
    std::size_t size = length;
    if (!file_util::open_data_file(data, length, offset, size)) {
        // Without an accepted header the whole buffer is taken as the description, so both values
        // are set again in case the call changed them.
        offset = 0;
        size = length;
    }
    simem_stream in(data + offset, size, false);
    return d.structs.read(&in, binary) && d.modules.read(&in, binary);
}

bool nmodule_manager::write_description(sostream& out, bool binary, bool headed,
                                        const std::uint8_t* key) const {
    // Both parts are built in memory first, so a part that fails to serialize leaves out
    // untouched.
    somem_stream body;
    if (!structs_.save(&body, binary) || !save(&body, binary)) return false;
    if (headed || key) {
        return file_util::write_headed_file(out, file_util::file_type_data, body.get_data(),
                                            body.get_data_size(), key);
    }
    return out.write_bytes(body.get_data(), body.get_data_size());
}

void nmodule_manager::install(description& d) {
    structs_.merge(d.structs);
    id_range_table<ref_ptr<nmodule>> incoming;
    // The swap moves the references into a local table, which keeps the modules alive while add
    // takes references of its own.
    incoming.swap(d.modules.modules_);
    for (const auto& entry : incoming.entries()) add(entry.second.get());
}

bool nmodule_manager::load_data(unsigned char* data, std::size_t length, bool binary) {
    description d;
    if (!read_description(data, length, binary, d)) return false;
    install(d);
    return true;
}

// Each event holds the processor while it runs: its scripts may install another one.
void nmodule_manager::connection(session* s) {
    if (ref_ptr<niprocess> processor = processor_) processor->connection(s);
}

void nmodule_manager::close(session* s) {
    if (ref_ptr<niprocess> processor = processor_) processor->close(s);
}

void nmodule_manager::receive(session* s, npackage* p) {
    ref_ptr<niprocess> processor = processor_;
    if (!s || !p || !p->get_header() || !processor) return;
    const std::uint32_t id = p->get_header()->message_id;
    // The bare pointer is enough here: nmodule::receive takes its own reference on the module
    // before it runs the processor.
    if (nmodule* m = find_module(id)) m->receive(s, p, id, processor.get());
}

void nmodule_manager::error(session* s, int bits) {
    if (ref_ptr<niprocess> processor = processor_) processor->error(s, bits);
}

void nmodule_manager::time_out(session* s) {
    if (ref_ptr<niprocess> processor = processor_) processor->time_out(s);
}

}  // namespace snet
}  // namespace clib
