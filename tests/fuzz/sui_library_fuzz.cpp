// Loads arbitrary bytes as the body of a UI library (behind a matching common header, so that the
// sections are reached) through the library manager, with lazy textures (their bytes only recorded),
// then resolves every element, every painter's element reference and every name.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/file_header.h"
#include "core/file_util.h"
#include "core/mem_stream.h"
#include "sui/sdata.h"
#include "sui/sdata_library.h"
#include "sui/spainter.h"
#include "tests/support/temp_folder.h"

namespace {

// The folder is a function static, so it outlives this call and serves every later input. The
// write path gets a trailing slash because relative names such as ui/fuzz.sui are resolved against
// it.
bool make_scratch() {
    static test_support::temp_folder scratch("sui_library_fuzz");
    if (!scratch.ok()) return false;
    clib::file_util::set_write_path((scratch.path() + "/").c_str());
    sui::sdata_manager::get_instance().set_default_ui_path("ui/");
    return true;
}

// A null painter, or one whose element is not found, is accepted; only an element that resolves to
// a type beyond sui_type_end traps.
void resolve(sui::spainter* p) {
    if (!p) return;
    if (sui::sdata* d = p->get_sdata())
        if (d->get_type() > sui::sui_type_end) __builtin_trap();
}

// A null element is fine here, since dynamic_cast of null gives null and each branch is then
// skipped.
void walk(sui::sdata* d) {
    if (auto* c = dynamic_cast<sui::sdata_component*>(d))
        for (sui::sdata_component_frame* f : c->frames)
            for (sui::spainter* p : f->painters) resolve(p);
    if (auto* g = dynamic_cast<sui::sdata_process*>(d)) resolve(g->thumb);
    if (auto* l = dynamic_cast<sui::sdata_list*>(d))
        for (sui::spainter_indicate* i : l->indicators)
            if (i) resolve(i->get_painter());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = make_scratch();
    if (!ready) return 0;
    clib::somem_stream file;
    if (!clib::file_util::write_headed_file(file, clib::file_util::file_type_ui_library, data, size))
        return 0;
    clib::string path;
    clib::file_util::get_write_path("ui/fuzz.sui", path);
    clib::file_util::mkfiledir(path.c_str(), true);
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file.get_data(), 1, file.get_data_size(), f);
        std::fclose(f);
    }
    // Every input is written under the same name, so anything cached for it must be dropped before
    // load, or an earlier input could be parsed again.
    clib::file_util::clear_cache("ui/fuzz.sui", false);
    sui::sdata_manager& m = sui::sdata_manager::get_instance();
    if (sui::sdata_library* l = m.load("ui/fuzz.sui", "fuzz")) {
        for (unsigned i = 0; i < l->get_element_count(); ++i) {
            sui::sdata* d = l->get_sdata(i);
            walk(d);
            // Only a null answer traps: two elements sharing a name pass even if the lookup gives
            // the other one.
            if (d && l->get_sdata(d->get_name()) == nullptr) __builtin_trap();
        }
        for (unsigned i = 0; i < l->get_texture_count(); ++i) l->get_texture(i);
    }
    // The manager is a singleton, so it is emptied for the next input, and only after the last use
    // of the library and its elements.
    m.clear();
    return 0;
}
