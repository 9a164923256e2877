#include "bindings/sline.h"

#include "core/memory_allocator.h"

namespace {

using sui::sline;
using swrap::adopted;
using swrap::bound_function;

// The new line's first reference goes to the script's object.
adopted<sline> create_sline() {
    return {new sline()};
}

// Reads t[1..#t] (raw, in index order; a value that is not a number counts 0) into the line's points.
// Nothing here raises a Lua error while the list is alive: the stack room is made first and the raw
// reads cannot fail.
void read_points(lua_State* L, int table, sline* line) {
    clib::list<float> numbers;
    int n = static_cast<int>(lua_objlen(L, table));
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, table, i);
        numbers.push_back(static_cast<float>(lua_tonumber(L, -1)));
        lua_pop(L, 1);
    }
    line->set_points(numbers);
}

// set_points(line, table): a nil line, or a second argument that is not a table, does nothing.
int set_points(lua_State* L) {
    int got = lua_gettop(L);
    if (got != 2) swrap::raise_count(L, "sui::sline.set_points", 2, 2, got);
    if (lua_isnil(L, 1)) return 0;
    bool ok = swrap::to_bound(L, 1) != nullptr;
    auto* line = ok ? static_cast<sline*>(swrap::to_object(L, 1, swrap::type_of<sline>(), ok)) : nullptr;
    if (!ok) swrap::raise_kind(L, "sui::sline.set_points", 1, "sui::sline *", 1);
    if (!line || !lua_istable(L, 2)) return 0;
    if (!lua_checkstack(L, 2)) return 0;
    bool failed = false;
    try {
        read_points(L, 2, line);
    } catch (...) {
        failed = true;
    }
    if (failed) swrap::raise_message(L, "Error in sui::sline.set_points: native exception");
    return 0;
}

// The colour is "unsigned int": a negative number is refused.
swrap::class_record sline_class{
    "sline",
    &swrap::type_of<sline>(),
    nullptr,
    nullptr,
    {
        SWRAP_METHOD(sui::sline, set_color),
        SWRAP_METHOD_AS(sui::sline, get_line_color, &sline::get_color),
        SWRAP_METHOD(sui::sline, set_line_width),
        SWRAP_METHOD(sui::sline, get_line_width),
    },
    {},
    {swrap::sbase_base<sline>()},
};

swrap::module_decl sline_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<sline>(), &swrap::type_of<sui::sbase>()};
    m.classes = {&sline_class};
    m.functions = {
        {"create_sline", bound_function<&create_sline, "create_sline">},
    };
    m.natives = {
        {"set_points", &set_points},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(sline, sline_module, "")
