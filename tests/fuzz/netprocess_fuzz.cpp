// The script bridge's receiving side on arbitrary package bodies: the first byte picks one of the
// functions of a fixed description, the rest is the body whose values are pushed to a script function.
// Nothing may crash, hang or leave the script stack changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <lua.hpp>

#include "core/script_engine.h"
#include "core/singleton.h"
#include "net/netprocess.h"
#include "net/npackage.h"
#include "net/snet/ndes_text.h"
#include "tests/support/scalar_params.h"

namespace {

// The same text as the seed writer's (tools/netprocess_seeds.cpp).
const char description[] = R"(
struct item
    int id
    string name
    uint[] counts
end
struct node
    struct:item value
    struct:node[] children
end
module fuzz 100 199
    function scalars 100
)" TEST_SUPPORT_SCALAR_PARAMS R"(    end
    function shapes 101
        struct:item one
        int[] numbers
        struct:node tree
        struct:item[] items
    end
end
)";

class null_session : public clib::session {
public:
    clib::npackage_header* create_package_header() override { return new clib::npackage_header; }
    clib::npackage* create_package() override { return new clib::npackage; }
    bool send(clib::npackage*) override { return false; }
};

struct harness {
    clib::snet::nstruct_manager structs;
    clib::snet::nmodule_manager modules{structs};
    clib::netprocess* bridge = nullptr;
    null_session* session = new null_session;
    lua_State* L = nullptr;

    harness() {
        if (!clib::snet::parse_description_text(description, sizeof description - 1, structs, modules))
            std::abort();
        bridge = new clib::netprocess(nullptr, modules, structs);
        auto* engine = clib::singleton<clib::script_engine_manager>::get_instance().get_engine(
            clib::app_script_engine_name);
        if (engine->init() != 1) std::abort();
        L = engine->get_vm();
        const char script[] =
            "local function walk(v, d) if type(v) == 'table' and d < 100 then for k, x in pairs(v) do "
            "walk(x, d + 1) end end end "
            "fuzz = {} function fuzz.scalars(...) walk({...}, 0) end function fuzz.shapes(...) walk({...}, "
            "0) end";
        if (luaL_dostring(L, script) != 0) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static harness h;
    if (size < 1) return 0;
    std::uint32_t id = 100 + (data[0] & 1);
    auto* p = new clib::npackage(data + 1, unsigned(size - 1));
    clib::snet::nmodule* m = h.modules.find_module(id);
    int height = lua_gettop(h.L);
    h.bridge->process(h.session, p, id, m, m->get_function(id));
    if (lua_gettop(h.L) != height) std::abort();
    p->del_ref();
    lua_gc(h.L, LUA_GCSTEP, 0);
    return 0;
}
