// The whole shell started as the Java side starts it, for the tests that drive the application singleton:
// a temporary game (its packaged assets and its ROM data path, with the version marker that makes the
// first run extract nothing) handed to the shell before the renderer's first init, and the app script
// engine's answer to a chunk of Lua.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/java_bridge.h"
#include "bindings/module_list.h"
#include "core/script_engine.h"
#include "core/singleton.h"
#include "platform/android/asset_source.h"
#include "tests/support/temp_folder.h"

namespace test_support {

// Writes text to p, making its folders first.
inline void write_text(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// assets/ holds the packaged files, rom/ is the ROM data path; the folder goes with the object.
class app_game {
public:
    explicit app_game(const std::string& prefix) : folder_(prefix) {
        if (!folder_.ok()) return;
        assets = std::filesystem::path(folder_.path()) / "assets";
        rom = std::filesystem::path(folder_.path()) / "rom";
        write_text(rom / "version.dat", "");
    }

    bool ok() const { return folder_.ok(); }

    // What the Java side hands over before the renderer's first init: the asset folder, the package
    // name and the ROM data path (with its "/"); then the shell's bindings, as the shared library
    // installs them when it is loaded.
    void install() const {
        platform::set_asset_source(std::make_shared<platform::folder_asset_source>(assets.string()));
        app::set_package_name("com.quorvel.brin.zk");
        app::set_rom_data_path((rom.string() + "/").c_str());
        swrap::install_shell_bindings();
    }

    std::filesystem::path assets;
    std::filesystem::path rom;

private:
    temp_folder folder_;
};

// The app script engine's string result of chunk; "ERR:" and the message when it fails; "" when the
// result is no string.
inline std::string app_script_text(const char* chunk) {
    lua_State* L = clib::singleton<clib::script_engine_manager>::get_instance()
                       .get_engine(clib::app_script_engine_name)
                       ->get_vm();
    int top = lua_gettop(L);
    std::string out;
    if (luaL_dostring(L, chunk) == 0 && lua_isstring(L, -1))
        out = lua_tostring(L, -1);
    else if (lua_isstring(L, -1))
        out = std::string("ERR:") + lua_tostring(L, -1);
    lua_settop(L, top);
    return out;
}

}  // namespace test_support
