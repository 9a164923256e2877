// update_server FOLDER [PORT]: serves every file below FOLDER (its path relative to FOLDER is its
// logical name) to the updater on 127.0.0.1, zlib-compressed where that makes it smaller, one download
// operation per file. Prints the port it listens on, then serves until it is killed.
#include "tools/update_server.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/data.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: update_server FOLDER [PORT]\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    auto* manager = new clib::net_manager();
    if (!manager->init(1, 1) || !manager->start_run()) return 1;
    update_tool::update_server server;
    if (!server.listen(manager, argc > 2 ? argv[2] : "0")) {
        std::fprintf(stderr, "update_server: cannot listen\n");
        return 1;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = std::filesystem::relative(entry.path(), root).generic_string();
        const std::string packed = supdate::make_container(name, data, clib::scompress_type_zlib);
        const std::string stored = supdate::make_container(name, data, 0);
        server.add_file(name, data, packed.size() < stored.size() ? clib::scompress_type_zlib : 0);
    }
    std::printf("%u\n", unsigned(server.port()));
    std::fflush(stdout);
    for (;;) {
        manager->update(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
