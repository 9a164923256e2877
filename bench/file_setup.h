// Files for the benchmarks that read through the game's file layer: a fresh write path under /tmp and a
// packed file database saved there and registered as the application registers its own.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "core/file_cache_manager.h"
#include "core/file_db.h"
#include "core/file_util.h"

namespace bench {

// Makes a fresh folder /tmp/<prefix>_XXXXXX and sets it as the write path; the folder with a trailing "/".
inline std::string temp_write_root(const char* prefix) {
    std::string name = std::string("/tmp/") + prefix + "_XXXXXX";
    if (!::mkdtemp(name.data())) std::abort();
    const std::string root = name + "/";
    clib::file_util::set_write_path(root.c_str());
    return root;
}

// Saves the writer's entries as "bench.bigp" under the write path, loads that database and registers it
// with the database manager, and turns the size cache on, as the application runs. Aborts where a step
// fails. The caller removes the database from the manager when done.
inline clib::ref_ptr<clib::file_read_db> register_packed(clib::file_write_db& writer) {
    clib::string db_path;
    clib::file_util::get_write_path("bench.bigp", db_path);
    clib::file_util::mkfiledir(db_path.c_str(), true);
    if (writer.save(db_path.c_str()) == 0) std::abort();
    auto db = clib::ref_ptr<clib::file_read_db>::adopt(new clib::file_read_db);
    if (!db->load("bench.bigp") || !clib::file_db_manager::get_instance().add(db.get())) std::abort();
    clib::file_cache_manager::get_instance().set_on(true);
    return db;
}

}  // namespace bench
