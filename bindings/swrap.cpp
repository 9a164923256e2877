#include "bindings/swrap.h"

#include <cstdlib>

namespace swrap {
namespace {

// Registry keys of this layer.
const char* const classes_key = "swrap.classes";   // class name -> class metatable
const char* const plain_meta_key = "swrap.plain";  // metatable of objects whose type has no class
const char* const marker_key = ".swrap";           // field present in every metatable of ours
const char* const name_key = ".name";
const char* const getters_key = ".get";
const char* const setters_key = ".set";
const char* const methods_key = ".fn";
const char* const record_key = ".record";
const char* const type_fn_name = "swrap_type";
const char* const equal_fn_name = "swrap_equal";
// The address whose light userdata keys the marker in every metatable of ours, next to the named field
// scripts see: a lookup by it costs no string hashing.
const char marker_tag = 0;

void push_marker_key(lua_State* L) {
    lua_pushlightuserdata(L, const_cast<char*>(&marker_tag));
}

// Marks the metatable at the top of the stack as ours.
void mark_ours(lua_State* L) {
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, marker_key);
    push_marker_key(L);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
}

// Pushes the registry table stored under key, creating it when absent.
void push_registry_table(lua_State* L, const char* key) {
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
}

// Pushes the class metatable registered under the class's name, or nothing (returns false).
bool push_class_metatable(lua_State* L, const class_record& cls) {
    push_registry_table(L, classes_key);
    lua_getfield(L, -1, cls.name);
    lua_remove(L, -2);
    if (lua_istable(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

bool is_registered(lua_State* L, const class_record& cls) {
    if (!push_class_metatable(L, cls)) return false;
    lua_pop(L, 1);
    return true;
}

void push_plain_metatable(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, plain_meta_key);
    if (lua_istable(L, -1)) return;
    lua_pop(L, 1);
    lua_newtable(L);
    mark_ours(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, plain_meta_key);
}

// Member lookup: attribute getter, then method, else nothing. Upvalue 1 is the getter table, upvalue 2
// the method table. A class without getters has the method table itself as __index.
int member_index(lua_State* L) {
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(2));
    if (lua_isfunction(L, -1)) return 1;
    return 0;
}

// Member assignment: an attribute setter, else ignored.
int member_newindex(lua_State* L) {
    lua_getfield(L, lua_upvalueindex(1), setters_key);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
    }
    return 0;
}

// Default collector: destroys an object the script owns through its class destructor, once.
int default_collector(lua_State* L) {
    bound_object* b = to_bound(L, 1);
    if (!b || !b->object || b->own != 1 || !b->type->cls || !b->type->cls->destructor) return 0;
    void* object = b->object;
    b->object = nullptr;
    b->type->cls->destructor(object);
    return 0;
}

int global_type_name(lua_State* L) {
    lua_pushstring(L, type_name(L, 1));
    return 1;
}

int global_equal(lua_State* L) {
    if (!lua_isuserdata(L, 1) || !lua_isuserdata(L, 2)) return 0;
    bound_object* a = to_bound(L, 1);
    bound_object* b = to_bound(L, 2);
    void* pa = a ? a->object : lua_touserdata(L, 1);
    void* pb = b ? b->object : lua_touserdata(L, 2);
    lua_pushboolean(L, pa == pb);
    return 1;
}

// Fills the metatable at index mt with the members of cls: bases first (recursively, only those
// already registered in this state), then its own attributes and methods. Metamethods go on the
// metatable itself and never into the method table.
void fill_members(lua_State* L, int mt, const class_record& cls) {
    for (const base_entry& base : cls.bases) {
        if (!base.type->cls || !is_registered(L, *base.type->cls)) break;
        fill_members(L, mt, *base.type->cls);
    }
    lua_getfield(L, mt, getters_key);
    lua_getfield(L, mt, setters_key);
    for (const attribute_entry& a : cls.attributes) {
        lua_pushcfunction(L, a.get);
        lua_setfield(L, -3, a.name);
        if (a.set) {
            lua_pushcfunction(L, a.set);
            lua_setfield(L, -2, a.name);
        }
    }
    lua_pop(L, 2);
    lua_getfield(L, mt, methods_key);
    for (const method_entry& m : cls.methods) {
        // Upvalue 1 of every member is the metatable it is stored in (see to_self_object).
        lua_pushvalue(L, mt);
        lua_pushcclosure(L, m.fn, 1);
        if (m.name[0] == '_' && m.name[1] == '_')
            lua_setfield(L, mt, m.name);
        else
            lua_setfield(L, -2, m.name);
    }
    lua_pop(L, 1);
}

void register_class(lua_State* L, int module_table, const class_record& cls) {
    if (cls.constructor) {
        lua_pushcfunction(L, cls.constructor);
        lua_setfield(L, module_table, cls.name);
    }
    lua_newtable(L);
    int mt = lua_gettop(L);
    mark_ours(L);
    lua_pushstring(L, cls.name);
    lua_setfield(L, mt, name_key);
    lua_pushlightuserdata(L, const_cast<class_record*>(&cls));
    lua_setfield(L, mt, record_key);
    lua_newtable(L);
    lua_setfield(L, mt, getters_key);
    lua_newtable(L);
    lua_setfield(L, mt, setters_key);
    lua_newtable(L);
    lua_setfield(L, mt, methods_key);
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, member_newindex, 1);
    lua_setfield(L, mt, "__newindex");
    lua_pushcfunction(L, default_collector);
    lua_setfield(L, mt, "__gc");
    // Registered before filling, so that a class's own bases are found by name.
    push_registry_table(L, classes_key);
    lua_pushvalue(L, mt);
    lua_setfield(L, -2, cls.name);
    lua_pop(L, 1);
    fill_members(L, mt, cls);
    // Without getters (own or inherited) a member lookup is a plain table lookup of the methods.
    lua_getfield(L, mt, getters_key);
    lua_pushnil(L);
    const bool has_getters = lua_next(L, -2) != 0;
    if (has_getters) lua_pop(L, 2);
    if (has_getters) {
        lua_getfield(L, mt, methods_key);
        lua_pushcclosure(L, member_index, 2);
    } else {
        lua_pop(L, 1);
        lua_getfield(L, mt, methods_key);
    }
    lua_setfield(L, mt, "__index");
    lua_pop(L, 1);
}

// Finds `want` among cls and its bases, adjusting the pointer along the way.
void* find_cast(const class_record* cls, const type_record& want, void* object, bool& found) {
    if (cls->type == &want) {
        found = true;
        return object;
    }
    for (const base_entry& base : cls->bases) {
        if (base.type == &want) {
            found = true;
            return base.cast(object);
        }
        if (base.type->cls) {
            void* adjusted = find_cast(base.type->cls, want, base.cast(object), found);
            if (found) return adjusted;
        }
    }
    return nullptr;
}

// to_bound for a userdata (full or light) that lua_touserdata found at index: a light one has no length.
bound_object* bound_at(lua_State* L, int index, void* userdata) {
    if (lua_objlen(L, index) != sizeof(bound_object)) return nullptr;
    if (!lua_getmetatable(L, index)) return nullptr;
    push_marker_key(L);
    lua_rawget(L, -2);
    bool ours = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    return ours ? static_cast<bound_object*>(userdata) : nullptr;
}

// The object of b as a pointer of type want (to_object's rules); a null b sets ok false.
void* adjust(bound_object* b, const type_record& want, bool& ok) {
    if (!b) {
        ok = false;
        return nullptr;
    }
    if (!b->object) return nullptr;
    if (b->type == &want) return b->object;
    bool found = false;
    void* adjusted = b->type->cls ? find_cast(b->type->cls, want, b->object, found) : nullptr;
    if (!found) ok = false;
    return adjusted;
}

}  // namespace

bool class_record::collects() const {
    for (const method_entry& m : methods)
        if (std::strcmp(m.name, "__gc") == 0) return true;
    for (const base_entry& b : bases)
        if (b.type->cls && b.type->cls->collects()) return true;
    return false;
}

const char* type_name(lua_State* L, int index) {
    if (bound_object* b = to_bound(L, index)) return b->type->text;
    if (lua_isuserdata(L, index)) return "userdata (unknown type)";
    return lua_typename(L, lua_type(L, index));
}

bound_object* to_bound(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TUSERDATA ? bound_at(L, index, lua_touserdata(L, index)) : nullptr;
}

void* to_object(lua_State* L, int index, const type_record& want, bool& ok) {
    ok = true;
    if (lua_isnil(L, index)) return nullptr;
    return adjust(to_bound(L, index), want, ok);
}

void* to_self_object(lua_State* L, void* userdata, const type_record& want, bool& ok) {
    ok = true;
    if (!userdata) return nullptr;
    if (lua_getmetatable(L, 1)) {
        // A class metatable is only ever set on a bound object (push_object), so the same table proves
        // the value ours without the length check. A native without upvalues sees no table there and
        // takes the marker check below.
        const bool same = lua_topointer(L, -1) == lua_topointer(L, lua_upvalueindex(1));
        lua_pop(L, 1);
        if (same) {
            auto* b = static_cast<bound_object*>(userdata);
            if (b->type == &want) return b->object;
            return adjust(b, want, ok);
        }
    }
    return adjust(bound_at(L, 1, userdata), want, ok);
}

void* to_object_userdata(lua_State* L, int index, void* userdata, const type_record& want, bool& ok) {
    ok = true;
    if (!userdata) return nullptr;
    return adjust(bound_at(L, index, userdata), want, ok);
}

void push_object(lua_State* L, void* object, type_record& type, int own) {
    if (!object) {
        lua_pushnil(L);
        return;
    }
    auto* b = static_cast<bound_object*>(lua_newuserdata(L, sizeof(bound_object)));
    b->type = &type;
    b->own = own;
    b->object = object;
    if (!type.cls || !push_class_metatable(L, *type.cls)) push_plain_metatable(L);
    lua_setmetatable(L, -2);
}

void raise_message(lua_State* L, const char* message) {
    lua_pushstring(L, message);
    lua_error(L);
    std::abort();  // lua_error does not return
}

void raise_count(lua_State* L, const char* op, int min, int max, int got) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "Error in %s expected %d..%d args, got %d", op, min, max, got);
    raise_message(L, buffer);
}

void raise_kind(lua_State* L, const char* op, int arg, const char* expected, int index) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "Error in %s (arg %d), expected '%s' got '%s'", op, arg, expected,
                  type_name(L, index));
    raise_message(L, buffer);
}

void raise_negative(lua_State* L) {
    raise_message(L, "number must not be negative");
}

void run_luacode(lua_State* L, const char* code) {
    if (!code || !*code) return;
    int top = lua_gettop(L);
    if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    }
    lua_settop(L, top);
}

int open_module(lua_State* L, const module_decl& m) {
    int top = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    int globals = lua_gettop(L);
    lua_pushstring(L, type_fn_name);
    lua_pushcfunction(L, global_type_name);
    lua_rawset(L, globals);
    lua_pushstring(L, equal_fn_name);
    lua_pushcfunction(L, global_equal);
    lua_rawset(L, globals);

    lua_newtable(L);
    int module_table = lua_gettop(L);
    lua_pushstring(L, m.name);
    lua_pushvalue(L, module_table);
    lua_rawset(L, globals);

    for (const function_entry& f : m.functions) {
        lua_pushcfunction(L, f.fn);
        lua_setfield(L, module_table, f.name);
    }
    for (class_record* cls : m.classes) cls->type->cls = cls;
    // The module's own classes and the already registered classes it refers to.
    for (type_record* t : m.types) {
        if (!t->cls) continue;
        bool own = false;
        for (class_record* cls : m.classes) own = own || cls == t->cls;
        if (own) {
            register_class(L, module_table, *t->cls);
        } else if (t->cls->constructor && is_registered(L, *t->cls)) {
            lua_pushcfunction(L, t->cls->constructor);
            lua_setfield(L, module_table, t->cls->name);
        }
    }
    for (class_record* cls : m.classes) {
        bool listed = false;
        for (type_record* t : m.types) listed = listed || t == cls->type;
        if (!listed) register_class(L, module_table, *cls);
    }
    for (const constant_entry& c : m.constants) {
        lua_pushnumber(L, c.value);
        lua_setfield(L, module_table, c.name);
    }
    lua_pushvalue(L, module_table);
    open_user(L, m);
    lua_settop(L, top);
    return 1;
}

int open_user(lua_State* L, const module_decl& m) {
    int top = lua_gettop(L);
    if (top > 0 && lua_istable(L, top)) {
        for (const function_entry& f : m.natives) {
            lua_pushcfunction(L, f.fn);
            lua_setfield(L, top, f.name);
        }
    }
    run_luacode(L, m.luacode);
    lua_settop(L, top);
    return 0;
}

}  // namespace swrap
