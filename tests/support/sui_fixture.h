// A file root for tests of UI libraries: writes libraries made by tools/sui_writer.h as writable
// copies, packaged assets or database entries, loads them through the library manager and empties
// the manager again at the end.
#pragma once

#include <string>
#include <vector>

#include "sui/sdata.h"
#include "sui/sdata_library.h"
#include "sui/spainter.h"
#include "sui/sui_release_manager.h"
#include "tests/support/file_root.h"
#include "tools/sui_writer.h"

namespace test_support {

inline std::vector<char> to_bytes(const std::string& s) {
    return std::vector<char>(s.begin(), s.end());
}

class sui_fixture : public file_root {
protected:
    void TearDown() override {
        sui::sdata_manager::get_instance().clear();
        sui::sdata_manager::get_instance().set_default_ui_path("");
        sui::sui_release_manager::get_instance().clear();
        file_root::TearDown();
    }

    // Writes the library as the writable copy of "ui/<name>.sui" and loads it under name.
    sui::sdata_library* load(const std::string& name, const sui_writer::library& lib) {
        const std::string path = "ui/" + name + ".sui";
        put(path, lib);
        return sui::sdata_manager::get_instance().load(path.c_str(), name.c_str());
    }
    void put(const std::string& path, const sui_writer::library& lib) {
        put_copy(path.c_str(), to_bytes(lib.file()));
        clib::file_util::clear_cache(path.c_str(), false);
    }

    // A library of one element, loaded under "t"; its record (null when it has none).
    sui::sdata* one(unsigned kind, const clib::sio_data& field_map) {
        sui_writer::library lib;
        lib.elem({{kind, field_map}});
        sui::sdata_library* l = load("t" + std::to_string(serial_++), lib);
        return l ? l->get_sdata(0u) : nullptr;
    }

    int serial_ = 0;
};

}  // namespace test_support
