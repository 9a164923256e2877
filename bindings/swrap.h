// The script binding layer: how native objects and functions cross into the one Lua state.
//
// A native object reaches a script as a bound_object (a full userdata: type record, own flag, object
// pointer) whose metatable is its class metatable; methods of base classes are found through it. A
// module is a declaration (module_decl: its types, classes, generated functions, constants, hand-written
// natives and embedded chunk) opened by open_module. Generated functions are made by the templates
// below from ordinary C++ functions and member functions: they check the argument count and kinds,
// convert objects and values, call the native operation and push its result, refusing a bad call with
// one of the four fixed messages.
//
// Lua errors unwind with longjmp, so nothing here raises while a C++ object with a destructor is alive:
// arguments are converted into trivially destructible values, messages are formatted into stack
// buffers, and exceptions from native operations are caught and turned into an error after the catch.
//
// Threading: everything runs on the thread that owns the Lua state (the GL thread).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <lua.hpp>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/memory_allocator.h"
#include "core/number_cast.h"
#include "core/object.h"

namespace swrap {

struct class_record;

// One per native type that crosses the boundary; every module naming the type meets the same record.
struct type_record {
    const char* key;    // unique key (the type text)
    const char* text;   // the type as messages show it, e.g. "clib::file *"
    class_record* cls;  // the class record when the type is a bound class
};

using cast_fn = void* (*)(void*);

struct method_entry {
    const char* name;  // a name beginning with "__" is a metamethod (stored on the metatable only)
    lua_CFunction fn;
};

struct attribute_entry {
    const char* name;
    lua_CFunction get;
    lua_CFunction set;  // null for a read-only attribute
};

struct base_entry {
    type_record* type;  // the direct base
    cast_fn cast;       // turns a pointer to this class into a pointer to the base
};

struct class_record {
    const char* name;  // the Lua name: the native class name without namespace
    type_record* type;
    lua_CFunction constructor;
    void (*destructor)(void*);
    std::vector<method_entry> methods;
    std::vector<attribute_entry> attributes;
    std::vector<base_entry> bases;
    // True when the class's collector releases a reference ("__gc" among the methods).
    bool collects() const;
};

// The script value of a native object.
struct bound_object {
    type_record* type;
    std::int32_t own;  // 1: the script owns the object and its collection destroys it
    void* object;      // cleared once the collector has released it
};

// type_of<T>() is the type record of T; binding_type<T> says its text. A module header declares the
// types it binds with SWRAP_TYPE(native type, "text"), e.g. SWRAP_TYPE(clib::file, "clib::file *").
template <class T>
struct binding_type {};

template <class T>
type_record& type_of() {
    static type_record record{binding_type<T>::text, binding_type<T>::text, nullptr};
    return record;
}

#define SWRAP_TYPE(native, text_value)                  \
    template <>                                         \
    struct swrap::binding_type<native> {                \
        static constexpr const char* text = text_value; \
    }

// Enumerations pass as "int"; their messages show the enumeration's name.
template <class E>
struct enum_name {};
#define SWRAP_ENUM(native, text_value)                  \
    template <>                                         \
    struct swrap::enum_name<native> {                   \
        static constexpr const char* text = text_value; \
    }

template <class T, class = void>
struct is_bound : std::false_type {};
template <class T>
struct is_bound<T, std::void_t<decltype(binding_type<T>::text)>> : std::true_type {};

struct function_entry {
    const char* name;
    lua_CFunction fn;
};

struct constant_entry {
    const char* name;
    double value;
};

struct module_decl {
    const char* name;                       // the module table's global name
    std::vector<type_record*> types;        // every type the module declares or refers to
    std::vector<class_record*> classes;     // the classes this module declares (their own module)
    std::vector<function_entry> functions;  // generated functions
    std::vector<constant_entry> constants;
    std::vector<function_entry> natives;  // hand-written natives, stored by the user hook in this order
    const char* luacode = "";             // the embedded chunk
};

// Opens a module into the state: (re)defines the two global functions, creates the module table,
// stores its functions, registers its classes (members of registered bases first), its constants, then
// runs the user hook (open_user) on the module table. Leaves the stack as it found it; returns 1.
int open_module(lua_State* L, const module_decl& m);

// The user hook: stores the module's hand-written natives into the module table on top of the stack,
// in order, then runs its embedded chunk (run_luacode). Leaves the stack as it found it; returns 0.
int open_user(lua_State* L, const module_decl& m);

// Runs a module's embedded chunk: an empty text does nothing; a failure is written to standard error.
void run_luacode(lua_State* L, const char* code);

// Every module has three entry points: the opener luaopen_M, the user hook luaopen_M_user and the
// embedded chunk luaopen_M_luacode, a text. A module's header declares them with
// SWRAP_DECLARE_MODULE(M); its source defines them with SWRAP_DEFINE_MODULE(M, describe, "text"), where
// describe() returns the module's declaration (the macro fills in its name and its embedded text).
#define SWRAP_DECLARE_MODULE(m)           \
    int luaopen_##m(lua_State* L);        \
    int luaopen_##m##_user(lua_State* L); \
    extern const char luaopen_##m##_luacode[]

#define SWRAP_DEFINE_MODULE(m, describe, text)            \
    const char luaopen_##m##_luacode[] = text;            \
    static const swrap::module_decl& swrap_module_##m() { \
        static const swrap::module_decl decl = [] {       \
            swrap::module_decl d = describe();            \
            d.name = #m;                                  \
            d.luacode = luaopen_##m##_luacode;            \
            return d;                                     \
        }();                                              \
        return decl;                                      \
    }                                                     \
    int luaopen_##m(lua_State* L) {                       \
        return swrap::open_module(L, swrap_module_##m()); \
    }                                                     \
    int luaopen_##m##_user(lua_State* L) {                \
        return swrap::open_user(L, swrap_module_##m());   \
    }

// --- values and objects -------------------------------------------------------------------------

// The value's type as messages show it (the global type-name function's answer).
const char* type_name(lua_State* L, int index);

// Our own bound object at index, or null for any other value (recognised by its size and a class
// metatable of this layer).
bound_object* to_bound(lua_State* L, int index);

// Converts the value at index to a pointer of type `want`: nil and a cleared bound object give null
// with ok true; a bound object of the type or of a class derived from it gives the adjusted pointer;
// anything else sets ok false.
void* to_object(lua_State* L, int index, const type_record& want, bool& ok);
// The same for a value the caller has read with lua_touserdata and found nil or a userdata: userdata is
// that answer (null for nil).
void* to_object_userdata(lua_State* L, int index, void* userdata, const type_record& want, bool& ok);
// The same for argument 1 of a running class member: each member a class registers holds, as upvalue 1,
// the metatable it is stored in, so the object of a method call is recognised by comparing its metatable
// with that upvalue before falling back to the marker lookup.
void* to_self_object(lua_State* L, void* userdata, const type_record& want, bool& ok);

// Pushes an object as a bound object of its class (nil for null). own 1: the script owns it and its
// class destructor runs on collection. For a collecting class the caller hands over one reference.
void push_object(lua_State* L, void* object, type_record& type, int own);

// Pushes an object of a collecting class, handing over a reference the caller owns.
template <class T>
void push_adopt(lua_State* L, T* object) {
    push_object(L, object, type_of<T>(), 0);
}
// LuaPush: pushes with own 0; for a collecting class a reference of its own is added.
template <class T>
void push(lua_State* L, T* object) {
    type_record& t = type_of<T>();
    if constexpr (std::is_base_of_v<clib::refobject, T>) {
        if (object && t.cls && t.cls->collects()) object->add_ref();
    }
    push_object(L, object, t, 0);
}

// --- raising errors -------------------------------------------------------------------------------

// Each formats its message into a stack buffer and raises it as a Lua error; none returns.
[[noreturn]] void raise_message(lua_State* L, const char* message);
[[noreturn]] void raise_count(lua_State* L, const char* op, int min, int max, int got);
[[noreturn]] void raise_kind(lua_State* L, const char* op, int arg, const char* expected, int index);
[[noreturn]] void raise_negative(lua_State* L);

// --- number conversions (saturating, no undefined behaviour) ------------------------------------------

using clib::to_int32;
using clib::to_int64;
using clib::to_uint32;
using clib::to_uint64;

// --- argument kinds ---------------------------------------------------------------------------------

// Ranks for overload order: an object before a number before a string before anything else.
enum arg_rank { rank_object = 0, rank_number = 1, rank_string = 2, rank_other = 3 };

template <class T, class = void>
struct arg_kind;

template <>
struct arg_kind<const char*> {
    static constexpr arg_rank rank = rank_string;
    static const char* text() { return "char const *"; }
    static bool check(lua_State* L, int i) { return lua_isstring(L, i) || lua_isnil(L, i); }
    static const char* get(lua_State* L, int i) { return lua_isnil(L, i) ? nullptr : lua_tostring(L, i); }
};
template <>
struct arg_kind<char*> : arg_kind<const char*> {};

template <>
struct arg_kind<char> {
    static constexpr arg_rank rank = rank_string;
    static const char* text() { return "char"; }
    static bool check(lua_State* L, int i) { return lua_isstring(L, i) || lua_isnil(L, i); }
    static char get(lua_State* L, int i) {
        const char* s = lua_isnil(L, i) ? nullptr : lua_tostring(L, i);
        return s ? s[0] : '\0';
    }
};

template <>
struct arg_kind<bool> {
    static constexpr arg_rank rank = rank_other;
    static const char* text() { return "bool"; }
    static bool check(lua_State* L, int i) { return lua_isboolean(L, i); }
    static bool get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
};

template <class T>
constexpr const char* integer_text() {
    if constexpr (std::is_same_v<T, short>)
        return "short";
    else if constexpr (std::is_same_v<T, int>)
        return "int";
    else if constexpr (std::is_same_v<T, long>)
        return "long";
    else if constexpr (std::is_same_v<T, unsigned char>)
        return "unsigned char";
    else if constexpr (std::is_same_v<T, unsigned short>)
        return "unsigned short";
    else if constexpr (std::is_same_v<T, unsigned int>)
        return "unsigned int";
    else if constexpr (std::is_same_v<T, unsigned long>)
        return "unsigned long";
    else if constexpr (std::is_same_v<T, long long>)
        return "long long";
    else if constexpr (std::is_same_v<T, unsigned long long>)
        return "unsigned long long";
    else if constexpr (std::is_same_v<T, signed char>)
        return "signed char";
    else if constexpr (std::is_same_v<T, float>)
        return "float";
    else
        return "double";
}

// Integers and floating point: a number or a numeric string. Widths up to 32 bits truncate toward zero
// into 32 bits (saturating) and keep the low bits; "long" follows the 32-bit rule on every build.
template <class T>
struct arg_kind<
    T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>>> {
    static constexpr arg_rank rank = rank_number;
    static constexpr bool is_unsigned_checked =
        std::is_unsigned_v<T> && std::is_integral_v<T> && sizeof(T) <= 4;
    static const char* text() { return integer_text<T>(); }
    static bool check(lua_State* L, int i) { return lua_isnumber(L, i) != 0; }
    static bool negative(lua_State* L, int i) { return negative_number(lua_tonumber(L, i)); }
    static T get(lua_State* L, int i) { return from_number(lua_tonumber(L, i)); }
    // The same on a number already read from the stack.
    static bool negative_number(double d) {
        if constexpr (is_unsigned_checked) return !(d >= 0);
        return false;
    }
    static T from_number(double d) {
        if constexpr (std::is_floating_point_v<T>) {
            return static_cast<T>(d);
        } else if constexpr (sizeof(T) == 8 &&
                             (std::is_same_v<T, long long> || std::is_same_v<T, unsigned long long>)) {
            if constexpr (std::is_signed_v<T>)
                return to_int64(d);
            else
                return to_uint64(d);
        } else if constexpr (std::is_signed_v<T>) {
            return static_cast<T>(to_int32(d));
        } else {
            return static_cast<T>(to_uint32(d));
        }
    }
};

// An argument kind read as one number: its check takes the number once and the conversion uses it.
template <class T>
concept number_arg = requires(double d) {
    arg_kind<T>::from_number(d);
};

// Only an enumeration with a fixed underlying type takes any number a script passes; without one, a
// value outside its enumerators would be undefined.
template <class E>
concept fixed_enum = std::is_enum_v<E> && requires {
    E{std::underlying_type_t<E>{}};
};

template <class E>
struct arg_kind<E, std::enable_if_t<std::is_enum_v<E>>> {
    static_assert(fixed_enum<E>, "an enumeration a script passes needs a fixed underlying type");
    static constexpr arg_rank rank = rank_number;
    static const char* text() { return enum_name<E>::text; }
    static bool check(lua_State* L, int i) { return lua_isnumber(L, i) != 0; }
    static E get(lua_State* L, int i) { return static_cast<E>(to_int32(lua_tonumber(L, i))); }
};

template <class C>
struct arg_kind<C*, std::enable_if_t<is_bound<C>::value>> {
    static constexpr arg_rank rank = rank_object;
    static const char* text() { return type_of<C>().text; }
    // Any userdata passes the kind check; conversion decides.
    static bool check(lua_State* L, int i) { return lua_isuserdata(L, i) || lua_isnil(L, i); }
    static C* convert(lua_State* L, int i, bool& ok) {
        return static_cast<C*>(to_object(L, i, type_of<C>(), ok));
    }
    // The conversion of a value whose lua_touserdata answer the kind check kept.
    static C* convert_userdata(lua_State* L, int i, void* userdata, bool& ok) {
        return static_cast<C*>(to_object_userdata(L, i, userdata, type_of<C>(), ok));
    }
    static C* convert_self(lua_State* L, void* userdata, bool& ok) {
        return static_cast<C*>(to_self_object(L, userdata, type_of<C>(), ok));
    }
};

template <class T>
struct is_object_arg : std::false_type {};
template <class C>
struct is_object_arg<C*> : is_bound<C> {};

// --- results -----------------------------------------------------------------------------------------

// A generated function pushes a result of an argument kind, or one of these two wrappers.

// A result that the script owns (own 1): constructor functions return it.
template <class T>
struct owned {
    T* object;
};

// A result of a collecting class whose reference the native operation hands over (a session it has just
// created): pushed with own 0 and no reference added.
template <class T>
struct adopted {
    T* object;
};

// --- generated functions -------------------------------------------------------------------------------

// A text as a template argument: operation names and symbols.
template <std::size_t N>
struct fixed_string {
    char s[N] = {};
    constexpr fixed_string() = default;
    constexpr fixed_string(const char (&v)[N]) {
        for (std::size_t i = 0; i < N; ++i) s[i] = v[i];
    }
};

}  // namespace swrap

#include "bindings/swrap_detail.h"

namespace swrap {

// A generated function from one operation.
template <class Op>
int generated(lua_State* L) {
    return Op::call(L);
}

// bound_function: a module function calling F (a free function); Op names the operation in count and
// kind messages, Sym in object conversion messages (both `Op` unless given).
template <auto F, fixed_string Op, fixed_string Sym = Op>
constexpr lua_CFunction bound_function = &generated<detail::operation<F, Op, Sym, false>>;
// One variant of an overloaded module function (for overload): operation name and symbol are both
// `Name`.
template <auto F, fixed_string Name>
using function_op = detail::operation<F, Name, Name, false>;

// bound_method: a method of a class calling F, a member function of it or a free function F(C*, ...)
// whose first parameter is the object; the object may not be nil or cleared.
template <auto F, fixed_string Op, fixed_string Sym>
constexpr lua_CFunction bound_method = &generated<detail::operation<F, Op, Sym, true>>;
// One variant of an overloaded method (for overload): F as in bound_method.
template <auto F, fixed_string Op, fixed_string Sym>
using method_op = detail::operation<F, Op, Sym, true>;

// An overloaded generated function: among the variants taking the call's number of arguments, the first
// that matches in rank order (an object before a number before a string, position by position) is
// called; when none matches, the list of every variant in declaration order is raised under Sym.
template <fixed_string Sym, class... Variants>
using overload = detail::overload_set<Sym, Variants...>;
template <class O>
int overloaded(lua_State* L) {
    return O::call(L);
}

// The methods of a bound class, as its class record lists them. Each names the class by its qualified
// name and the method by its Lua name: the operation in count and kind messages is "class::name", the
// Lua-facing symbol the class name without its namespace, "_" and the name (SWRAP_METHOD(sui::slist,
// get_count): "sui::slist::get_count", "slist_get_count").
// - SWRAP_METHOD(class, name) binds the member function class::name itself. A member the class inherits
//   from a part that is not a bound class (no SWRAP_TYPE) takes the object as the class; one of a bound
//   base class takes it as that base.
// - SWRAP_METHOD_AS(class, name, fn) binds fn instead, where the method's rule differs from the member's
//   (a cast, a default, a member of another name): a member function, or a free function whose first
//   parameter is the object.
// - SWRAP_OVERLOAD(class, name, variants...) binds an overloaded method, its variants in declaration order
//   made with SWRAP_VARIANT(class, name, fn) (fn as in SWRAP_METHOD_AS).
template <class C, auto F, fixed_string Op>
using method_variant =
    detail::operation<F, Op, detail::symbol_of<Op>(), true, detail::object_of<C, decltype(F)>>;
template <fixed_string Op, class... Variants>
using method_overload = overload<detail::symbol_of<Op>(), Variants...>;
// clang-format off
#define SWRAP_METHOD(cls, name) SWRAP_METHOD_AS(cls, name, &cls::name)
#define SWRAP_METHOD_AS(cls, name, fn) {#name, &::swrap::generated<SWRAP_VARIANT(cls, name, fn)>}
#define SWRAP_VARIANT(cls, name, fn) ::swrap::method_variant<cls, fn, #cls "::" #name>
#define SWRAP_OVERLOAD(cls, name, ...) \
    {#name, &::swrap::overloaded<::swrap::method_overload<#cls "::" #name, __VA_ARGS__>>}
// clang-format on

// --- classes --------------------------------------------------------------------------------------------

// A constructor function: creates T from the arguments and pushes it with own 1; destroy is the class
// destructor that the collector runs for objects the script owns.
template <class T, class... A>
struct construct {
    static owned<T> make(A... a) { return owned<T>{new T(a...)}; }
    static void destroy(void* p) { delete static_cast<T*>(p); }
};
template <class T, fixed_string Op, class... A>
using constructor_op = detail::operation<&construct<T, A...>::make, Op, Op, false>;

// Value-class attributes: a field of type V of class C, read and written as a number. Op names the
// accessor in the message of a refused assignment (the class's type text when not given).
template <class C, class V, V C::*Field, fixed_string Op = "">
struct attribute_op {
    static int get(lua_State* L) {
        bool ok = true;
        C* self = static_cast<C*>(to_object(L, 1, type_of<C>(), ok));
        if (!ok || !self) return 0;
        return detail::push_result<V>(L, self->*Field);
    }
    static int set(lua_State* L) {
        bool ok = true;
        C* self = static_cast<C*>(to_object(L, 1, type_of<C>(), ok));
        if (!ok || !self) return 0;
        if (!arg_kind<V>::check(L, 2))
            raise_kind(L, Op.s[0] ? Op.s : binding_type<C>::text, 2, arg_kind<V>::text(), 2);
        self->*Field = arg_kind<V>::get(L, 2);
        return 0;
    }
};

// The collector of a collecting class: releases the bound object's reference once.
template <class T, fixed_string Op>
int release_collector(lua_State* L) {
    int got = lua_gettop(L);
    if (got != 1) raise_count(L, Op.s, 1, 1, got);
    bound_object* b = to_bound(L, 1);
    if (!b) raise_kind(L, Op.s, 1, type_of<T>().text, 1);
    bool ok = true;
    T* object = static_cast<T*>(to_object(L, 1, type_of<T>(), ok));
    b->object = nullptr;
    if (ok && object) object->del_ref();
    return 0;
}

}  // namespace swrap
