// bigp_pack FOLDER OUTPUT: packs every regular file below FOLDER into the packed file database OUTPUT.
// Each file's logical name is its path relative to FOLDER with "/" separators ("ui/login.sui"); files
// are stored in the order of their names. Prints the number of files and the database's size.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/file_db.h"
#include "core/file_util.h"

namespace {

// Appends the regular files of folder and of every folder below it.
void collect(const clib::string& folder, std::vector<clib::string>& out) {
    clib::list<clib::string> files, folders;
    clib::file_util::list_file(folder.c_str(), files);
    out.insert(out.end(), files.begin(), files.end());
    clib::file_util::list_folder(folder.c_str(), folders, true);
    for (const clib::string& f : folders) {
        files.clear();
        clib::file_util::list_file(f.c_str(), files);
        out.insert(out.end(), files.begin(), files.end());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER OUTPUT\n", argv[0]);
        return 2;
    }
    clib::string base(argv[1]);
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::vector<clib::string> paths;
    collect(base, paths);
    std::sort(paths.begin(), paths.end());

    clib::file_write_db writer;
    writer.set_base_path(base.c_str());
    for (const clib::string& path : paths) {
        const char* name = path.c_str() + base.size() + 1;
        if (!writer.add(name)) {
            std::fprintf(stderr, "%s: cannot add %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    std::uint64_t size = writer.save(argv[2]);
    if (size == 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    std::printf("%zu files, %llu bytes\n", paths.size(), static_cast<unsigned long long>(size));
    return 0;
}
