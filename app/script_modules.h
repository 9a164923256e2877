// The script modules that start-up opens into the engine "appclient_script", in registration order.
// The list lives in the bindings layer (bindings/module_list.cpp, one line per module; a module that is
// not built has no opener and is skipped). The bindings bind the application, so the application does
// not link them: whoever assembles the program (the shared library, a test) installs the list.
#pragma once

#include <cstddef>
#include <lua.hpp>

namespace app {

struct script_module {
    const char* name;
    int (*opener)(lua_State*);
};

using script_module_list = const script_module* (*)(std::size_t& count);

// Installs the list start-up registers; without one no module is opened.
void set_script_modules(script_module_list list);
// The installed list and its length (an empty list when none is installed).
const script_module* script_modules(std::size_t& count);

}  // namespace app
