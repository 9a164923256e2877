// The machinery behind the forms of bindings/swrap.h: argument kinds, result pushing, the generated call
// (count, kinds, objects, values, the native call) and overload dispatch. swrap.h includes this header
// where its forms need it; a module author reads swrap.h and never names what is here.
//
// Threading: everything runs on the thread that owns the Lua state (the GL thread).
#pragma once

namespace swrap::detail {

// --- results -----------------------------------------------------------------------------------------

template <class T>
struct is_owned : std::false_type {};
template <class T>
struct is_owned<owned<T>> : std::true_type {};
template <class T>
struct is_adopted : std::false_type {};
template <class T>
struct is_adopted<adopted<T>> : std::true_type {};

template <class R>
int push_result(lua_State* L, R value) {
    if constexpr (std::is_same_v<R, bool>) {
        lua_pushboolean(L, value);
    } else if constexpr (std::is_same_v<R, char>) {
        if (value)
            lua_pushlstring(L, &value, 1);
        else
            lua_pushstring(L, "");
    } else if constexpr (std::is_arithmetic_v<R>) {
        lua_pushnumber(L, static_cast<lua_Number>(value));
    } else if constexpr (std::is_enum_v<R>) {
        lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::underlying_type_t<R>>(value)));
    } else if constexpr (std::is_same_v<R, const char*> || std::is_same_v<R, char*>) {
        if (value)
            lua_pushstring(L, value);
        else
            lua_pushnil(L);
    } else if constexpr (std::is_pointer_v<R> && is_bound<std::remove_pointer_t<R>>::value) {
        push(L, value);
    } else if constexpr (is_adopted<R>::value) {
        using T = std::remove_pointer_t<decltype(value.object)>;
        push_adopt<T>(L, value.object);
    } else if constexpr (is_owned<R>::value) {
        using T = std::remove_pointer_t<decltype(value.object)>;
        push_object(L, value.object, type_of<T>(), 1);
    } else {
        static_assert(sizeof(R) == 0, "unsupported result type");
    }
    return 1;
}

// --- generated functions -------------------------------------------------------------------------------

// The Lua-facing symbol of a method from its operation's name: the class name without its namespace,
// "_" and the method's name ("sui::slist::get_count" gives "slist_get_count").
template <fixed_string Op>
constexpr fixed_string<sizeof Op.s> symbol_of() {
    constexpr std::size_t length = sizeof Op.s - 1;
    std::size_t class_at = 0;
    std::size_t name_at = 0;
    for (std::size_t i = 0; i + 1 < length; ++i) {
        if (Op.s[i] == ':' && Op.s[i + 1] == ':') {
            class_at = name_at;
            name_at = i + 2;
        }
    }
    fixed_string<sizeof Op.s> out;
    std::size_t k = 0;
    for (std::size_t i = class_at; i + 2 < name_at; ++i) out.s[k++] = Op.s[i];
    out.s[k++] = '_';
    for (std::size_t i = name_at; i < length; ++i) out.s[k++] = Op.s[i];
    return out;
}

// What a generated function calls: its result, its arguments as converted (a member function's object
// first) and whether it is a member function. Object is the class a member function's object converts
// as: the member's own class unless given (a class that inherits the member).
template <class F, class Object = void>
struct fn_traits;
template <class R, class... A, class Object>
struct fn_traits<R (*)(A...), Object> {
    using result = R;
    using args = std::tuple<std::decay_t<A>...>;
    static constexpr bool is_method = false;
};
template <class R, class C, class... A, class Object>
struct fn_traits<R (C::*)(A...), Object> {
    using object = std::conditional_t<std::is_void_v<Object>, C, Object>;
    static_assert(std::is_base_of_v<C, object>, "the member belongs to the object's class or a base of it");
    using result = R;
    using args = std::tuple<object*, std::decay_t<A>...>;
    static constexpr bool is_method = true;
};
template <class R, class C, class... A, class Object>
struct fn_traits<R (C::*)(A...) const, Object> : fn_traits<R (C::*)(A...), Object> {};

// The class a method's object converts as, for a method of Class calling F: a member function of a bound
// class takes it as that class, one of a part of Class that is not bound as Class; a free function's
// first parameter says it (void).
template <class Class, class F>
struct object_of_method {
    using type = void;
};
template <class Class, class R, class C, class... A>
struct object_of_method<Class, R (C::*)(A...)> {
    using type = std::conditional_t<is_bound<C>::value, C, Class>;
};
template <class Class, class R, class C, class... A>
struct object_of_method<Class, R (C::*)(A...) const> : object_of_method<Class, R (C::*)(A...)> {};
template <class Class, class F>
using object_of = typename object_of_method<Class, std::remove_cv_t<F>>::type;

// Builds "symbol(type,type)" for the overload message.
template <class Tuple, std::size_t... I>
void append_prototype(std::string& out, std::index_sequence<I...>) {
    [[maybe_unused]] bool first = true;
    ((out += first ? "" : ",", out += arg_kind<std::tuple_element_t<I, Tuple>>::text(), first = false), ...);
}

// The same from argument First on.
template <class Tuple, std::size_t First, std::size_t... I>
void append_prototype_from(std::string& out, std::index_sequence<I...>) {
    [[maybe_unused]] bool first = true;
    ((out += first ? "" : ",", out += arg_kind<std::tuple_element_t<I + First, Tuple>>::text(),
      first = false),
     ...);
}

// The operation behind one generated function: F is a function or member function pointer, Op the
// native operation's qualified name (count and kind messages), Sym the Lua-facing symbol (object
// conversion messages, overload lists). SelfFirst says that argument 1 is the object of a method call,
// which may not be nil; it is true for member functions and, through method_op, for a free function
// that stands as a method (its first parameter the object). Object as in fn_traits.
template <auto F, fixed_string Op, fixed_string Sym, bool SelfFirst, class Object = void>
struct operation {
    using traits = fn_traits<decltype(F), Object>;
    using args = typename traits::args;
    static constexpr int arity = static_cast<int>(std::tuple_size_v<args>);
    static constexpr const char* op = Op.s;
    static constexpr const char* sym = Sym.s;

    template <std::size_t I>
    using arg_t = std::tuple_element_t<I, args>;

    // True when every argument passes its kind check and every object converts.
    static bool matches(lua_State* L) {
        if (lua_gettop(L) != arity) return false;
        return matches_each(L, std::make_index_sequence<arity>());
    }

    // A function lists its symbol and every argument; a method lists its operation and the arguments
    // after the object, e.g. "sui::sabstract::show(long,int)".
    static std::string prototype() {
        if constexpr (SelfFirst) {
            std::string out = op;
            out += "(";
            append_prototype_from<args, 1>(out, std::make_index_sequence<arity - 1>());
            out += ")";
            return out;
        } else {
            std::string out = sym;
            out += "(";
            append_prototype<args>(out, std::make_index_sequence<arity>());
            out += ")";
            return out;
        }
    }

    static void ranks(std::vector<int>& out) { ranks_each(out, std::make_index_sequence<arity>()); }

    static int call(lua_State* L) {
        int got = lua_gettop(L);
        if (got != arity) raise_count(L, op, arity, arity, got);
        read n{};
        int bad = first_bad_kind(L, n, std::make_index_sequence<arity>());
        if (bad) {
            // A method's own object may not be nil: it is refused as a kind failure.
            raise_kind(L, op, bad, bad_text(bad, std::make_index_sequence<arity>()), bad);
        }
        args values{};
        int bad_object = convert_objects(L, values, n, std::make_index_sequence<arity>());
        if (bad_object)
            raise_kind(L, sym, bad_object, bad_text(bad_object, std::make_index_sequence<arity>()),
                       bad_object);
        if (any_negative(L, n, std::make_index_sequence<arity>())) raise_negative(L);
        convert_values(L, values, n, std::make_index_sequence<arity>());
        return invoke(L, values, std::make_index_sequence<arity>());
    }

private:
    template <std::size_t... I>
    static bool matches_each(lua_State* L, std::index_sequence<I...>) {
        read n{};
        if (first_bad_kind(L, n, std::index_sequence<I...>())) return false;
        args values{};
        return convert_objects(L, values, n, std::index_sequence<I...>()) == 0;
    }

    template <std::size_t... I>
    static void ranks_each(std::vector<int>& out, std::index_sequence<I...>) {
        (out.push_back(static_cast<int>(arg_kind<arg_t<I>>::rank)), ...);
    }

    // What the kind checks read from the stack, once per argument: the number of a number argument and
    // the lua_touserdata answer of an object argument.
    struct read {
        std::array<double, arity ? arity : 1> numbers;
        std::array<void*, arity ? arity : 1> userdata;
    };

    template <std::size_t I>
    static bool kind_ok(lua_State* L, [[maybe_unused]] read& n) {
        int idx = static_cast<int>(I) + 1;
        if constexpr (is_object_arg<arg_t<I>>::value) {
            // Any userdata passes, and nil where the argument is not the method's own object.
            void* userdata = lua_touserdata(L, idx);
            n.userdata[I] = userdata;
            if (userdata) return true;
            if constexpr (SelfFirst && I == 0) return false;
            return lua_isnil(L, idx);
        } else {
            if constexpr (SelfFirst && I == 0) {
                if (lua_isnil(L, idx)) return false;
            }
            if constexpr (number_arg<arg_t<I>>) {
                // lua_tonumber answers 0 for what is not a number, so only a 0 needs the check.
                const double d = lua_tonumber(L, idx);
                if (d == 0 && !lua_isnumber(L, idx)) return false;
                n.numbers[I] = d;
                return true;
            } else {
                return arg_kind<arg_t<I>>::check(L, idx);
            }
        }
    }

    template <std::size_t... I>
    static int first_bad_kind([[maybe_unused]] lua_State* L, [[maybe_unused]] read& n,
                              std::index_sequence<I...>) {
        int bad = 0;
        ((bad == 0 && !kind_ok<I>(L, n) ? (bad = static_cast<int>(I) + 1) : 0), ...);
        return bad;
    }

    template <std::size_t... I>
    static const char* bad_text(int position, std::index_sequence<I...>) {
        const char* text = "void*";
        ((position == static_cast<int>(I) + 1 ? (text = arg_kind<arg_t<I>>::text()) : nullptr), ...);
        return text;
    }

    template <std::size_t I>
    static bool convert_object(lua_State* L, args& values, [[maybe_unused]] const read& n) {
        if constexpr (is_object_arg<arg_t<I>>::value) {
            bool ok = true;
            if constexpr (SelfFirst && I == 0)
                std::get<I>(values) = arg_kind<arg_t<I>>::convert_self(L, n.userdata[I], ok);
            else
                std::get<I>(values) =
                    arg_kind<arg_t<I>>::convert_userdata(L, static_cast<int>(I) + 1, n.userdata[I], ok);
            if constexpr (SelfFirst && I == 0) {
                if (ok && !std::get<I>(values)) return false;  // a cleared object cannot be called
            }
            return ok;
        }
        return true;
    }

    template <std::size_t... I>
    static int convert_objects([[maybe_unused]] lua_State* L, [[maybe_unused]] args& values,
                               [[maybe_unused]] const read& n, std::index_sequence<I...>) {
        int bad = 0;
        ((bad == 0 && !convert_object<I>(L, values, n) ? (bad = static_cast<int>(I) + 1) : 0), ...);
        return bad;
    }

    template <std::size_t I>
    static bool negative([[maybe_unused]] const read& n) {
        if constexpr (number_arg<arg_t<I>>) return arg_kind<arg_t<I>>::negative_number(n.numbers[I]);
        return false;
    }

    template <std::size_t... I>
    static bool any_negative([[maybe_unused]] lua_State* L, [[maybe_unused]] const read& n,
                             std::index_sequence<I...>) {
        return (negative<I>(n) || ...);
    }

    template <std::size_t I>
    static void convert_value(lua_State* L, args& values, [[maybe_unused]] const read& n) {
        if constexpr (number_arg<arg_t<I>>)
            std::get<I>(values) = arg_kind<arg_t<I>>::from_number(n.numbers[I]);
        else if constexpr (!is_object_arg<arg_t<I>>::value)
            std::get<I>(values) = arg_kind<arg_t<I>>::get(L, static_cast<int>(I) + 1);
    }

    template <std::size_t... I>
    static void convert_values([[maybe_unused]] lua_State* L, [[maybe_unused]] args& values,
                               [[maybe_unused]] const read& n, std::index_sequence<I...>) {
        (convert_value<I>(L, values, n), ...);
    }

    template <std::size_t... I>
    static int invoke(lua_State* L, args& values, std::index_sequence<I...>) {
        using R = typename traits::result;
        bool failed = false;
        int pushed = 0;
        try {
            if constexpr (traits::is_method) {
                auto* self = std::get<0>(values);
                if constexpr (std::is_void_v<R>) {
                    call_method(self, values, std::make_index_sequence<arity - 1>());
                } else {
                    pushed =
                        push_result<R>(L, call_method(self, values, std::make_index_sequence<arity - 1>()));
                }
            } else {
                if constexpr (std::is_void_v<R>) {
                    F(std::get<I>(values)...);
                } else {
                    pushed = push_result<R>(L, F(std::get<I>(values)...));
                }
            }
        } catch (...) {
            failed = true;
        }
        if (failed) raise_native_failure(L, op);
        return pushed;
    }

    template <class Self, std::size_t... J>
    static decltype(auto) call_method(Self* self, args& values, std::index_sequence<J...>) {
        return (self->*F)(std::get<J + 1>(values)...);
    }

    [[noreturn]] static void raise_native_failure(lua_State* L, const char* name) {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "Error in %s: native exception", name);
        raise_message(L, buffer);
    }
};

// An overloaded generated function (swrap::overload): picks the first matching variant in rank order
// among those taking the given number of arguments, or raises the list of every variant in declaration
// order.
template <fixed_string Sym, class... Variants>
struct overload_set {
    struct variant {
        int arity;
        std::vector<int> ranks;
        bool (*matches)(lua_State*);
        int (*call)(lua_State*);
        std::string prototype;
    };

    static const std::vector<variant>& declared() {
        static const std::vector<variant> list = [] {
            std::vector<variant> v;
            (v.push_back(make<Variants>()), ...);
            return v;
        }();
        return list;
    }

    template <class V>
    static variant make() {
        variant out{V::arity, {}, &V::matches, &V::call, V::prototype()};
        V::ranks(out.ranks);
        return out;
    }

    // Declaration order stable-sorted by argument count, then by argument ranks, position by position.
    // A call only looks at the variants of its argument count, so ordering the counts changes no
    // choice; it keeps the comparison a strict weak order, which the sort needs.
    static const std::vector<const variant*>& ranked() {
        static const std::vector<const variant*> list = [] {
            std::vector<const variant*> v;
            for (const variant& x : declared()) v.push_back(&x);
            std::stable_sort(v.begin(), v.end(), [](const variant* a, const variant* b) {
                if (a->arity != b->arity) return a->arity < b->arity;
                return a->ranks < b->ranks;
            });
            return v;
        }();
        return list;
    }

    static int call(lua_State* L) {
        int (*chosen)(lua_State*) = nullptr;
        int count = lua_gettop(L);
        for (const variant* v : ranked()) {
            if (v->arity == count && v->matches(L)) {
                chosen = v->call;
                break;
            }
        }
        if (chosen) return chosen(L);
        char buffer[2048];
        format_list(buffer, sizeof buffer);
        raise_message(L, buffer);
    }

    static void format_list(char* buffer, std::size_t size) {
        std::string text = "Wrong arguments for overloaded function '";
        text += Sym.s;
        text += "'\n  Possible C/C++ prototypes are:\n";
        for (const variant& v : declared()) text += "    " + v.prototype + "\n";
        std::snprintf(buffer, size, "%s", text.c_str());
    }
};

}  // namespace swrap::detail
