// The game's script engine (clib::app_script_engine_name) started afresh for a test: restart() adds the
// given openers, restarts the engine (closing what ran before) and keeps it; stop() closes it. The
// engines are process-wide, so every test that runs scripts starts from a new state this way.
#pragma once

#include <initializer_list>
#include <lua.hpp>

#include "core/script_engine.h"
#include "core/singleton.h"

namespace test_support {

class engine_restart {
protected:
    using opener = int (*)(lua_State*);

    // True when the engine started; engine and L are then the running engine and its state.
    bool restart(std::initializer_list<opener> openers = {}) {
        engine = clib::singleton<clib::script_engine_manager>::get_instance().get_engine(
            clib::app_script_engine_name);
        for (opener o : openers) engine->add_init(o);
        if (engine->re_start() != 1) return false;
        L = engine->get_vm();
        return true;
    }
    void stop() {
        if (engine) engine->close();
    }

    clib::script_engine* engine = nullptr;
    lua_State* L = nullptr;
};

}  // namespace test_support
