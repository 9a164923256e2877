// The UI manager's library operations: paths of UI libraries, widgets built from their elements, and
// the download of libraries that are missing (sui/sdown.h).
#include <cstring>

#include "core/log.h"
#include "sui/sbase_factory.h"
#include "sui/sdata.h"
#include "sui/sdata_library.h"
#include "sui/sdown.h"
#include "sui/smanager.h"

namespace sui {

namespace {

constexpr const char* sui_ending = ".sui";

}  // namespace

// Cuts from the right: element after the last colon, then the ending, then the folder.
// "ui/shop.sui:buy" gives file "ui/shop.sui", lib "shop", element "buy" and has_dir true; plain
// "shop" gives "shop.sui", "shop" and has_dir false. Without a colon, element keeps what the
// caller had in it.
bool smanager::finish_path(const char* path, clib::string& file, clib::string& lib, clib::string& element,
                           bool& has_dir) {
    if (!path) return false;
    clib::string s = path;
    if (std::size_t colon = s.rfind(':'); colon != clib::string::npos) {
        element = s.substr(colon + 1);
        s.resize(colon);
    }
    has_dir = false;
    const std::size_t ending = std::strlen(sui_ending);
    if (s.size() > 3 && s.size() >= ending && s.compare(s.size() - ending, ending, sui_ending) == 0)
        s.resize(s.size() - ending);
    if (std::size_t slash = s.rfind('/'); slash != clib::string::npos) {
        has_dir = true;
        lib = s.substr(slash + 1);
    } else {
        lib = s;
    }
    file = s + sui_ending;
    return true;
}

sbase* smanager::load_lib(const char* path) {
    clib::string file, lib, element;
    bool has_dir = false;
    if (!finish_path(path, file, lib, element, has_dir)) return nullptr;
    return _load_element(lib, has_dir, file, element);
}

// A null element keeps the one from the path, but an empty string replaces it, and then nothing is
// built.
sbase* smanager::load_lib(const char* path, const char* element) {
    clib::string file, lib, name;
    bool has_dir = false;
    if (!finish_path(path, file, lib, name, has_dir)) return nullptr;
    if (element) name = element;
    return _load_element(lib, true, file, name);
}

sbase* smanager::load_lib(const char* path, clib::string& file, clib::string& lib, clib::string& element) {
    bool has_dir = false;
    if (!finish_path(path, file, lib, element, has_dir)) return nullptr;
    // Kept without the default folder because _load_element adds that itself. With the default
    // "ui/" and path "shop:buy" the caller gets "ui/shop.sui" while "shop.sui" is passed on. The
    // two parts are joined as they are, so the default path must bring its own closing slash.
    const clib::string as_found = file;
    if (!has_dir) file = default_ui_path_ + file;
    return _load_element(lib, has_dir, as_found, element);
}

// Libraries are looked up by name alone, so once "a/shop" is loaded, "b/shop" builds from that
// same library and its file is not read. An empty lib, as from the path "ui/", gives null before
// any lookup.
sbase* smanager::_load_element(clib::string& lib, bool as_written, clib::string file, clib::string& element) {
    if (lib.empty()) return nullptr;
    sdata_manager& libraries = sdata_manager::get_instance();
    sdata_library* library = libraries.get_library(lib.c_str());
    if (!library) {
        const clib::string path = as_written ? file : default_ui_path_ + file;
        library = libraries.load(path.c_str(), lib.c_str());
        if (!library) {
            clib::log::print_error("[UI ERROR] load lib: %s error\n", lib.c_str());
            return nullptr;
        }
    }
    if (!element.empty()) {
        sdata* record = library->get_sdata(element.c_str());
        if (!record) {
            clib::log::print_error("[UI ERROR ]load lib %s , element : %s error \n", lib.c_str(),
                                   element.c_str());
            return nullptr;
        }
        return sbase_factory::create_sbase(record);
    }
    // A library carries no default painter, so a path without an element builds nothing.
    clib::log::print_error("[UI ERROR] load default lib :%s error \n", lib.c_str());
    return nullptr;
}

sbase* smanager::down_lib(const char* path, const char* read_script, const char* progress_script) {
    clib::string file, lib, element;
    bool has_dir = false;
    if (!finish_path(path, file, lib, element, has_dir)) return nullptr;
    if (sbase* built = _load_element(lib, has_dir, file, element)) {
        if (read_script) {
            clib::ref_ptr<stemp> now = clib::ref_ptr<stemp>::adopt(new stemp());
            now->set_name(element.c_str());
            now->set_script_read(read_script);
            now->finish(built);
        }
        return built;
    }
    // Stays null without a read script, and the progress script is then ignored.
    stemp* waiting = nullptr;
    if (read_script) {
        waiting = new stemp();
        waiting->set_name(element.c_str());
        waiting->set_script_read(read_script);
        if (progress_script) waiting->set_script_progress(progress_script);
    }
    // The same folder rule as in _load_element, so the file requested is the one it tried to load.
    const clib::string request = has_dir ? file : default_ui_path_ + file;
    // The placeholder's creation reference now belongs to the pending file.
    sdown_manager::get_instance().start_down(request.c_str(), lib.c_str(), element.c_str(), waiting);
    return nullptr;
}

// Cuts at the first colon, unlike finish_path: "a:b:c" gives lib "a" and element "b:c". Without a
// colon element is left as it was. s and lib must be different strings, since lib is written
// before element is cut from s.
void smanager::split_name(clib::string& s, clib::string& lib, clib::string& element) {
    const std::size_t colon = s.find(':');
    if (colon == clib::string::npos) {
        lib = s;
        return;
    }
    lib = s.substr(0, colon);
    element = s.substr(colon + 1);
}

// Takes what lies between the last slash and the last dot: "ui/shop.sui" gives "shop". A dot
// before the name belongs to a folder and is ignored, so "ui.v2/shop" also gives "shop".
void smanager::get_name_from_path(clib::string& path, clib::string& name) {
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == clib::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    const std::size_t end = dot == clib::string::npos || dot < start ? path.size() : dot;
    name = path.substr(start, end - start);
}

}  // namespace sui
