// The script modules that start-up opens into the engine "appclient_script", in registration order.
// The list lives in the bindings layer (bindings/module_list.cpp), one line per module; a module that
// is not built has no opener and is skipped.
#pragma once

#include <lua.hpp>

#include <cstddef>

namespace app {

struct script_module {
    const char* name;
    int (*opener)(lua_State*);
};

// The list and its length.
const script_module* script_modules(std::size_t& count);

}  // namespace app
