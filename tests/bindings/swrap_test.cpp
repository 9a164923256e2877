// The binding layer over a toy module: a class, a derived class, a grandchild (all collecting, with
// counted releases), an unrelated collecting class, a value class with attributes and a constructor,
// module functions and overloads.
#include "bindings/swrap.h"

#include <gtest/gtest.h>

#include <string>

namespace toy {

// Raised by the destructors of base and other. A derived or grandchild object adds one as well,
// since its destruction ends in ~base().
int destroyed = 0;

// The echo methods take and return one type, so what a script gets back shows just what the
// conversions into and out of C++ did to the value. The virtual who() gives 1, 2 or 3 by the
// object's real class.
struct base : clib::refobject {
    ~base() override { ++destroyed; }
    virtual int who() { return 1; }
    int add(int a, int b) { return a + b; }
    unsigned int echo_u(unsigned int v) { return v; }
    unsigned char echo_uc(unsigned char v) { return v; }
    short echo_short(short v) { return v; }
    long echo_long(long v) { return v; }
    float echo_float(float v) { return v; }
    long long echo_ll(long long v) { return v; }
    char first(char c) { return c; }
    bool negate(bool b) { return !b; }
    // Turns a null argument into visible text. A script can so tell a nil that arrived as a null
    // pointer from a null result, which null_text() provides and which comes back as nil.
    const char* echo_s(const char* s) { return s ? s : "(null)"; }
    const char* null_text() { return nullptr; }
    // Hands out the same object a second time, so the binding has to make another userdata for a
    // pointer that a script already holds.
    base* self() { return this; }
};

struct derived : base {
    int who() override { return 2; }
    int twice(int v) { return 2 * v; }
};

// Adds nothing but its own who(); twice() and add() have to be found one and two inheritance steps
// up.
struct grandchild : derived {
    int who() override { return 3; }
};

struct other : clib::refobject {
    ~other() override { ++destroyed; }
};

// Kept apart from destroyed because point has no reference count: its destructor runs when the
// userdata that owns it is collected.
int points_destroyed = 0;
struct point {
    float x = 0;
    float y = 0;
    point(float a, float b) : x(a), y(b) {}
    ~point() { ++points_destroyed; }
};

// The -1 for null lies outside the values who() returns, so a nil that reached the function is
// told apart from an object.
int who_of(base* b) {
    return b ? b->who() : -1;
}
const char* text_of(const char* s) {
    return s ? s : "(null)";
}
// Each pick function returns its own number, so the result seen by the script names the overload
// that was chosen.
int pick_object(base*) {
    return 1;
}
int pick_number(double) {
    return 2;
}
int pick_text(const char*) {
    return 3;
}
int pick_pair(double, double) {
    return 4;
}
int folder_two(const char*, bool) {
    return 2;
}
int folder_one(const char*) {
    return 1;
}
// A free function standing as a method of base.
long long widened(base* b, long long v) {
    // The int from who() is widened before the multiplication, so 2^40 keeps all its bits. There
    // is no null check here: the binding has to refuse nil as argument 1 before this line runs.
    return b->who() * v;
}

}  // namespace toy

// The text given with each type is what error messages and swrap_type() print, so the expected
// strings below depend on it to the character.
SWRAP_TYPE(toy::base, "toy::base *");
SWRAP_TYPE(toy::derived, "toy::derived *");
SWRAP_TYPE(toy::grandchild, "toy::grandchild *");
SWRAP_TYPE(toy::other, "toy::other *");
SWRAP_TYPE(toy::point, "toy::point *");

namespace {

using namespace swrap;

// The void pointer must hold a toy::derived address. It is cast back to that exact type first,
// because only the second, typed cast lets the compiler adjust the address to the base part.
void* derived_to_base(void* p) {
    return static_cast<toy::base*>(static_cast<toy::derived*>(p));
}
// Climbs one level only. A grandchild passed where toy::base is expected needs this step followed
// by derived_to_base.
void* grandchild_to_derived(void* p) {
    return static_cast<toy::derived*>(static_cast<toy::grandchild*>(p));
}

// Each method carries two names for messages. The qualified one, such as toy::base::add, appears
// for a wrong count or kind of argument; the flat one, base_add, appears when a userdata cannot be
// converted to the object type. There is no constructor, so the tests put objects into the state
// through set_global.
class_record base_class{
    "base",
    &type_of<toy::base>(),
    nullptr,
    nullptr,
    {
        {"who", bound_method<&toy::base::who, "toy::base::who", "base_who">},
        {"add", bound_method<&toy::base::add, "toy::base::add", "base_add">},
        {"echo_u", bound_method<&toy::base::echo_u, "toy::base::echo_u", "base_echo_u">},
        {"echo_uc", bound_method<&toy::base::echo_uc, "toy::base::echo_uc", "base_echo_uc">},
        {"echo_short", bound_method<&toy::base::echo_short, "toy::base::echo_short", "base_echo_short">},
        {"echo_long", bound_method<&toy::base::echo_long, "toy::base::echo_long", "base_echo_long">},
        {"echo_float", bound_method<&toy::base::echo_float, "toy::base::echo_float", "base_echo_float">},
        {"echo_ll", bound_method<&toy::base::echo_ll, "toy::base::echo_ll", "base_echo_ll">},
        {"first", bound_method<&toy::base::first, "toy::base::first", "base_first">},
        {"negate", bound_method<&toy::base::negate, "toy::base::negate", "base_negate">},
        {"echo_s", bound_method<&toy::base::echo_s, "toy::base::echo_s", "base_echo_s">},
        {"null_text", bound_method<&toy::base::null_text, "toy::base::null_text", "base_null_text">},
        {"self", bound_method<&toy::base::self, "toy::base::self", "base_self">},
        {"widened", bound_method<&toy::widened, "toy::base::widened", "base_widened">},
        {"__gc", &release_collector<toy::base, "toy::base::__gc">},
    },
    {},
    {},
};

// Lists twice but not who: d:who() finds the entry of base_class, and the virtual call still
// reaches the override.
class_record derived_class{
    "derived",
    &type_of<toy::derived>(),
    nullptr,
    nullptr,
    {{"twice", bound_method<&toy::derived::twice, "toy::derived::twice", "derived_twice">}},
    {},
    {{&type_of<toy::base>(), &derived_to_base}},
};

// The empty method list makes g:twice(4) and g:add(1, 2) depend wholly on the link to
// derived_class and, through it, to base_class.
class_record grandchild_class{
    "grandchild",
    &type_of<toy::grandchild>(),
    nullptr,
    nullptr,
    {},
    {},
    {{&type_of<toy::derived>(), &grandchild_to_derived}},
};

// Names no base, so there is no conversion path from toy::other to toy::base, and passing one
// object for the other must fail.
class_record other_class{
    "other",
    &type_of<toy::other>(),
    nullptr,
    nullptr,
    {{"__gc", &release_collector<toy::other, "toy::other::__gc">}},
    {},
    {},
};

// The only class here that scripts can construct, under the name spoint, and the only one given a
// destroy function. Its x has a getter and no setter, while the y entry just holds the place that
// SetUp fills by index.
class_record point_class{
    "spoint",
    &type_of<toy::point>(),
    &generated<constructor_op<toy::point, "toy::point::point", float, float>>,
    &construct<toy::point, float, float>::destroy,
    {},
    {{"x", &attribute_op<toy::point, float, &toy::point::x>::get, nullptr}, {"y", nullptr, nullptr}},
    {},
};

// A plain Lua C function, entered as a native without a generated wrapper, so no argument check
// stands in front of it. The returned 1 is the number of results on the stack.
int hand_written(lua_State* L) {
    lua_pushnumber(L, 42);
    return 1;
}

// Returns a fresh declaration on each call, but its classes are pointers to the records above. Two
// declarations therefore share those records, and a change to point_class shows in both.
module_decl toy_module() {
    module_decl m;
    m.name = "toy";
    m.types = {&type_of<toy::base>(), &type_of<toy::derived>(), &type_of<toy::grandchild>(),
               &type_of<toy::other>(), &type_of<toy::point>()};
    m.classes = {&base_class, &derived_class, &grandchild_class, &other_class, &point_class};
    // For pick the number variant is declared last, yet a call with '5' must choose it over the
    // text variant. Declaration order fixes the prototype list in the error text, not the choice.
    m.functions = {
        {"who_of", bound_function<&toy::who_of, "who_of">},
        {"text_of", bound_function<&toy::text_of, "text_of">},
        {"pick",
         &overloaded<
             overload<"pick", function_op<&toy::pick_object, "pick">, function_op<&toy::pick_text, "pick">,
                      function_op<&toy::pick_pair, "pick">, function_op<&toy::pick_number, "pick">>>},
        {"remove_folder",
         &overloaded<overload<"remove_folder", function_op<&toy::folder_two, "remove_folder">,
                              function_op<&toy::folder_one, "remove_folder">>>},
    };
    m.constants = {{"toy_kind_one", 1}, {"toy_kind_big", 300}};
    m.natives = {{"hand_written", &hand_written}};
    return m;
}

// The two natives return different texts, so a call shows which function ended up stored under a
// name.
int first_native(lua_State* L) {
    lua_pushstring(L, "first");
    return 1;
}
int second_native(lua_State* L) {
    lua_pushstring(L, "second");
    return 1;
}

// Natives stored in order (a later one of the same name wins) and seen by the embedded chunk.
module_decl text_module() {
    module_decl m;
    m.natives = {{"one", &first_native}, {"two", &first_native}, {"two", &second_native}};
    return m;
}

}  // namespace

SWRAP_DECLARE_MODULE(toy_text);
SWRAP_DECLARE_MODULE(toy_broken);
// The chunk reaches its table through the global toy_text, so both the global and the natives must
// be in place before it runs. toy_broken uses the same natives, but its chunk raises an error at
// level 0, which leaves the chunk position out of the message.
SWRAP_DEFINE_MODULE(toy_text, text_module, "toy_text.seen = toy_text.one() .. '+' .. toy_text.two()")
SWRAP_DEFINE_MODULE(toy_broken, text_module, "error('broken chunk', 0)")

namespace {

// Gives each test a new Lua state with the toy module opened in it. The class records and the
// module declaration are static and outlive every one of these states.
class swrap_test : public ::testing::Test {
protected:
    void SetUp() override {
        // The value class's attribute set needs a real setter; give "y" one here.
        point_class.attributes[1] = {"y", &attribute_op<toy::point, float, &toy::point::y>::get,
                                     &attribute_op<toy::point, float, &toy::point::y>::set};
        L = luaL_newstate();
        luaL_openlibs(L);
        // Built on the first SetUp only; later tests open the same declaration again in their own
        // state.
        static module_decl m = toy_module();
        open_module(L, m);
        // The counters are global, and closing the previous test's state may have raised them, so
        // they start from zero here.
        toy::destroyed = 0;
        toy::points_destroyed = 0;
    }
    void TearDown() override {
        // Closing the state runs the collectors of objects still held in globals, so tests need
        // not clear what they set.
        if (L) lua_close(L);
    }

    // Runs a chunk; returns the text of its first result, or "ERR:" and the error message.
    std::string run(const std::string& code) {
        // The stack height is restored at the end whichever branch ran, so a test can mix run()
        // with direct stack work.
        int top = lua_gettop(L);
        std::string out;
        // The call is made only if the chunk compiled; after either failure the message is on top.
        // Exactly one result is asked for, so a chunk without a return reads as "nil", and of
        // pcall's results only the first is seen.
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            out = std::string("ERR:") + lua_tostring(L, -1);
        } else if (lua_isnil(L, -1)) {
            out = "nil";
        } else if (lua_isboolean(L, -1)) {
            out = lua_toboolean(L, -1) ? "true" : "false";
        } else {
            // Lua's own tostring formats the value, so the expected numbers are written as a
            // script would print them. After the function is pushed, the value lies at -2.
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, -2);
            lua_call(L, 1, 1);
            out = lua_tostring(L, -1);
        }
        lua_settop(L, top);
        return out;
    }

    // The reference that came with new passes to the userdata: push_adopt adds none of its own.
    // The caller must not release it afterwards, and needs its own add_ref() to watch the object
    // beyond collection.
    template <class T>
    void set_global(const char* name, T* object) {
        push_adopt(L, object);
        lua_setglobal(L, name);
    }

    // Lua keeps a userdata through the cycle that runs its collector and frees it in a later one,
    // so a second full pass completes the work.
    void collect() {
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
    }

    lua_State* L = nullptr;
};

TEST_F(swrap_test, messages_of_refused_calls) {
    set_global("b", new toy::base);
    set_global("o", new toy::other);
    set_global("d", new toy::derived);
    // Only the address is used. A light userdata has no bound object behind it, and this target is
    // a single char, so the binding has to refuse it without reading fields through it.
    static char light_target = 0;
    lua_pushlightuserdata(L, &light_target);
    lua_setglobal(L, "light");
    struct row {
        const char* code;
        const char* expect;
    };
    // Counts and positions include the object: b:add(1) passes b and 1, hence "got 2", and the
    // first written argument is arg 2. NaN is not below zero, yet echo_u must refuse it with the
    // same text as -1.
    const row rows[] = {
        {"return b:add(1)", "ERR:Error in toy::base::add expected 3..3 args, got 2"},
        {"return b:add(1, 2, 3)", "ERR:Error in toy::base::add expected 3..3 args, got 4"},
        {"return b:add({}, 2)", "ERR:Error in toy::base::add (arg 2), expected 'int' got 'table'"},
        {"return b.add(o, 1, 2)", "ERR:Error in base_add (arg 1), expected 'toy::base *' got 'toy::other *'"},
        {"return b.add(nil, 1, 2)", "ERR:Error in toy::base::add (arg 1), expected 'toy::base *' got 'nil'"},
        {"return b.add(io.stdout, 1, 2)",
         "ERR:Error in base_add (arg 1), expected 'toy::base *' got 'userdata (unknown type)'"},
        {"return b:echo_s({})",
         "ERR:Error in toy::base::echo_s (arg 2), expected 'char const *' got 'table'"},
        {"return b:negate(1)", "ERR:Error in toy::base::negate (arg 2), expected 'bool' got 'number'"},
        {"return b:echo_u(-1)", "ERR:number must not be negative"},
        {"return b.widened(nil, 1)",
         "ERR:Error in toy::base::widened (arg 1), expected 'toy::base *' got 'nil'"},
        {"return b.widened(o, 1)",
         "ERR:Error in base_widened (arg 1), expected 'toy::base *' got 'toy::other *'"},
        {"return b:echo_u(0/0)", "ERR:number must not be negative"},
        {"return toy.who_of(5)", "ERR:Error in who_of (arg 1), expected 'toy::base *' got 'number'"},
        // A derived class's method given an object of its base, or anything that is not our object.
        {"return d.twice(b, 1)",
         "ERR:Error in derived_twice (arg 1), expected 'toy::derived *' got 'toy::base *'"},
        {"return b.add(light, 1, 2)",
         "ERR:Error in base_add (arg 1), expected 'toy::base *' got 'userdata (unknown type)'"},
        {"return toy.who_of(light)",
         "ERR:Error in who_of (arg 1), expected 'toy::base *' got 'userdata (unknown type)'"},
    };
    for (const row& r : rows) EXPECT_EQ(run(r.code), r.expect) << r.code;
}

// Checking runs in two passes. With (o, -1) both kinds fit, a userdata and a number, so the
// conversion of o fails first and the flat name is reported. With (o, {}) the table already fails
// the kind pass, before o is converted, and the qualified name is reported.
TEST_F(swrap_test, object_error_comes_before_a_negative_number) {
    set_global("o", new toy::other);
    set_global("b", new toy::base);
    EXPECT_EQ(run("return b.echo_u(o, -1)"),
              "ERR:Error in base_echo_u (arg 1), expected 'toy::base *' got 'toy::other *'");
    // A kind failure of a later argument comes before the object conversion of an earlier one.
    EXPECT_EQ(run("return b.echo_u(o, {})"),
              "ERR:Error in toy::base::echo_u (arg 2), expected 'unsigned int' got 'table'");
}

TEST_F(swrap_test, conversions) {
    set_global("b", new toy::base);
    struct row {
        const char* code;
        const char* expect;
    };
    // Fractions are cut toward zero. Values beyond int or unsigned int stop at the limit, while
    // narrower types keep the low bits: 300 - 256 = 44 and 70000 - 65536 = 4464. A C string ends
    // at the first zero byte, so 'ab\0cd' gives ab. 0.1 loses digits as a float and no longer
    // equals Lua's double. The zero char from first('') is compared inside Lua, where it must
    // equal the empty string.
    const row rows[] = {
        {"return b:echo_s(12)", "12"},
        {"return b:echo_s(2.5)", "2.5"},
        {"return b:echo_s(nil)", "(null)"},
        {"return b:echo_s('ab\\0cd')", "ab"},
        {"return b:null_text()", "nil"},
        {"return b:widened(2^40)", "1099511627776"},
        {"return b:echo_uc(300)", "44"},
        {"return b:add(2.9, 0)", "2"},
        {"return b:add(-2.9, 0)", "-2"},
        {"return b:add('7', '8')", "15"},
        {"return b:add(1e300, 0)", "2147483647"},
        {"return b:add(-1e300, 0)", "-2147483648"},
        {"return b:add(0/0, 0)", "0"},
        {"return b:echo_u(1e300)", "4294967295"},
        {"return b:echo_u(4294967295)", "4294967295"},
        {"return b:echo_short(70000)", "4464"},
        {"return b:echo_long(5000000000)", "2147483647"},
        {"return b:echo_float(0.1) == 0.1", "false"},
        {"return b:echo_ll(2^40)", "1099511627776"},
        {"return b:first('xyz')", "x"},
        {"return b:first('') == ''", "true"},
        {"return b:negate(false)", "true"},
    };
    for (const row& r : rows) EXPECT_EQ(run(r.code), r.expect) << r.code;
}

TEST_F(swrap_test, inheritance_overriding_and_members) {
    set_global("g", new toy::grandchild);
    set_global("d", new toy::derived);
    EXPECT_EQ(run("return g:who()"), "3");
    EXPECT_EQ(run("return g:twice(4)"), "8");
    EXPECT_EQ(run("return g:add(1, 2)"), "3");
    EXPECT_EQ(run("return toy.who_of(g)"), "3") << "a grandchild is accepted where the base is expected";
    EXPECT_EQ(run("return toy.who_of(d)"), "2");
    EXPECT_EQ(run("return toy.who_of(nil)"), "-1") << "nil reaches the operation as a null object";
    EXPECT_EQ(run("return d.unknown_member"), "nil");
    // Writing an unknown member of a bound object raises no error and stores nothing. The module
    // table differs: toy.added below keeps its value.
    EXPECT_EQ(run("d.unknown_member = 5 return d.unknown_member"), "nil");
    EXPECT_EQ(run("return pcall(function() return d:unknown_member() end)"), "false");
    EXPECT_EQ(run("return swrap_type(g)"), "toy::grandchild *");
    EXPECT_EQ(run("return swrap_type(io.stdout)"), "userdata (unknown type)");
    EXPECT_EQ(run("return swrap_type({})"), "table");
    EXPECT_EQ(run("return toy.toy_kind_big"), "300");
    EXPECT_EQ(run("return toy.hand_written()"), "42");
    EXPECT_EQ(run("return toy.nothing_here"), "nil");
    EXPECT_EQ(run("toy.added = 'yes' return toy.added"), "yes");
}

// A bound object is recognised by the identity of its metatable, not by its size or by a field
// that a script could set as well.
TEST_F(swrap_test, only_our_metatables_make_a_bound_object) {
    set_global("b", new toy::base);
    EXPECT_EQ(run("return getmetatable(b)['.swrap']"), "true") << "scripts still see the marker field";
    // A userdata of a bound object's size under a foreign metatable that merely has the marker field.
    auto* fake = static_cast<swrap::bound_object*>(lua_newuserdata(L, sizeof(swrap::bound_object)));
    // Neither this address nor the one in object can be followed, so the checks below pass only if
    // the binding rejects the userdata before using its fields.
    fake->type = reinterpret_cast<swrap::type_record*>(std::uintptr_t(0x10));
    fake->own = 0;
    fake->object = reinterpret_cast<void*>(std::uintptr_t(0x20));
    lua_newtable(L);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, ".swrap");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "fake");
    EXPECT_EQ(run("return swrap_type(fake)"), "userdata (unknown type)");
    EXPECT_EQ(run("return b.echo_u(fake, 1)"),
              "ERR:Error in base_echo_u (arg 1), expected 'toy::base *' got 'userdata (unknown type)'");
}

// Each push makes a new userdata, so Lua's own comparison finds b and b:self() different, while
// swrap_equal compares the objects behind them. Its nil for a number keeps "not comparable" apart
// from false.
TEST_F(swrap_test, two_pushes_are_two_values_of_one_object) {
    auto* b = new toy::base;
    set_global("b", b);
    EXPECT_EQ(run("local s = b:self() return s ~= b"), "true");
    EXPECT_EQ(run("return swrap_equal(b, b:self())"), "true");
    EXPECT_EQ(run("return swrap_equal(b, 1)"), "nil");
    set_global("b2", new toy::base);
    EXPECT_EQ(run("return swrap_equal(b, b2)"), "false");
}

// The count goes 1 for new, 2 with add_ref, still 2 after the adopting push and 3 once self() is
// pushed. Collecting s brings it to 2, the manual collector call to 1, and the final del_ref
// destroys the object.
TEST_F(swrap_test, collection_releases_each_reference_once) {
    auto* b = new toy::base;
    b->add_ref();  // our own reference, so we can watch the count
    set_global("b", b);
    EXPECT_EQ(run("local s = b:self() s = nil return 1"), "1");
    EXPECT_EQ(b->get_ref(), 3) << "the returned object carries a reference of its own";
    collect();
    EXPECT_EQ(b->get_ref(), 2);
    // The collector is not reachable as a member, so the next line fetches it from the metatable.
    EXPECT_EQ(run("b:__gc()"), "ERR:[string \"b:__gc()\"]:1: attempt to call method '__gc' (a nil value)");
    EXPECT_EQ(run("getmetatable(b).__gc(b) getmetatable(b).__gc(b) return 1"), "1");
    EXPECT_EQ(b->get_ref(), 1) << "a second collector call releases nothing";
    // The cleared userdata keeps its type but has no object, which is why the expected and the
    // given type read the same.
    EXPECT_EQ(run("return b:who()"),
              "ERR:Error in base_who (arg 1), expected 'toy::base *' got 'toy::base *'")
        << "a cleared object cannot be called";
    EXPECT_EQ(run("return toy.who_of(b)"), "-1") << "a cleared object converts like nil";
    // The userdata is collected now, after its collector was already called by hand; the count
    // must stay at 1, which is our own reference.
    run("b = nil");
    collect();
    EXPECT_EQ(b->get_ref(), 1);
    EXPECT_EQ(toy::destroyed, 0);
    b->del_ref();
    EXPECT_EQ(toy::destroyed, 1);
}

// The numbers used have exact float values, so the sums and reads print without rounding. An
// attribute failure names the class type instead of a function and counts the new value as arg 2.
TEST_F(swrap_test, value_class_constructor_attributes_and_owned_collection) {
    EXPECT_EQ(run("p = toy.spoint(1.5, 2) return p.x + p.y"), "3.5");
    EXPECT_EQ(run("p.y = 10 return p.y"), "10");
    EXPECT_EQ(run("p.x = 10 return p.x"), "1.5") << "x has no setter: the assignment is ignored";
    EXPECT_EQ(run("p.y = 'no'"), "ERR:Error in toy::point * (arg 2), expected 'float' got 'string'");
    EXPECT_EQ(run("return toy.spoint(1)"), "ERR:Error in toy::point::point expected 2..2 args, got 1");
    // One destruction is expected: the call with a single argument was refused before a point was
    // made.
    run("p = nil");
    collect();
    EXPECT_EQ(toy::points_destroyed, 1);
}

// The expected choices rank an object parameter before a number, and a number before text. nil
// would also do for the text variant, but the object one takes it.
TEST_F(swrap_test, overloads_follow_rank_and_report_in_declaration_order) {
    set_global("b", new toy::base);
    EXPECT_EQ(run("return toy.pick(b)"), "1");
    EXPECT_EQ(run("return toy.pick(5)"), "2") << "a number matches the number variant before the text one";
    EXPECT_EQ(run("return toy.pick('5')"), "2") << "a numeric string passes the number kind, ranked first";
    EXPECT_EQ(run("return toy.pick('x')"), "3");
    EXPECT_EQ(run("return toy.pick(nil)"), "1") << "nil matches an object parameter";
    // The two-argument variant declared between the text and number ones changes none of their ranking.
    EXPECT_EQ(run("return toy.pick(1, 2)"), "4");
    EXPECT_EQ(run("return toy.remove_folder('a', true)"), "2");
    EXPECT_EQ(run("return toy.remove_folder('a')"), "1");
    // Neither variant fits: 1 is a number and not a bool, and the other prototype takes a single
    // argument.
    EXPECT_EQ(run("return toy.remove_folder('a', 1)"),
              "ERR:Wrong arguments for overloaded function 'remove_folder'\n"
              "  Possible C/C++ prototypes are:\n"
              "    remove_folder(char const *,bool)\n"
              "    remove_folder(char const *)\n");
    EXPECT_EQ(run("return toy.pick({})"),
              "ERR:Wrong arguments for overloaded function 'pick'\n"
              "  Possible C/C++ prototypes are:\n"
              "    pick(toy::base *)\n"
              "    pick(char const *)\n"
              "    pick(double,double)\n"
              "    pick(double)\n");
}

// Opens the module a second time in a state where SetUp already opened it. open_module returns 1
// while adding nothing to the stack.
TEST_F(swrap_test, opening_leaves_the_stack_as_it_was) {
    lua_pushnumber(L, 1);
    int top = lua_gettop(L);
    // Static, so the declaration still exists when TearDown closes the state after this body has
    // ended.
    static module_decl m = toy_module();
    EXPECT_EQ(open_module(L, m), 1);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(run("return toy.who_of(nil)"), "-1");
}

// Uses its own state instead of the fixture, since the toy module is not needed and the stack has
// to start empty.
TEST(swrap_entry_points, opener_user_hook_and_embedded_text) {
    EXPECT_STREQ(luaopen_toy_text_luacode, "toy_text.seen = toy_text.one() .. '+' .. toy_text.two()");
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The 7 stays at index 1 throughout as a marker; every later settop(1) goes back to it.
    lua_pushnumber(L, 7);
    EXPECT_EQ(luaopen_toy_text(L), 1);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_getglobal(L, "toy_text");
    ASSERT_TRUE(lua_istable(L, -1));
    lua_getfield(L, -1, "seen");
    EXPECT_STREQ(lua_tostring(L, -1), "first+second") << "natives stored in order, before the chunk runs";
    lua_settop(L, 1);

    // The user hook alone fills the table on top of the stack.
    lua_newtable(L);
    // The hook returns 0 because it leaves no new value: the natives go into the table at index 2.
    EXPECT_EQ(luaopen_toy_text_user(L), 0);
    EXPECT_EQ(lua_gettop(L), 2);
    lua_getfield(L, 2, "one");
    EXPECT_TRUE(lua_iscfunction(L, -1));
    lua_settop(L, 1);

    // A failing chunk is written to standard error; the module is still opened and the stack kept.
    testing::internal::CaptureStderr();
    // The return value is the same as for a chunk that succeeds, so the caller learns of the
    // failure only from the text on standard error.
    EXPECT_EQ(luaopen_toy_broken(L), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "broken chunk\n");
    EXPECT_EQ(lua_gettop(L), 1);
    lua_getglobal(L, "toy_broken");
    // The natives were stored before the chunk failed, so they remain usable.
    lua_getfield(L, -1, "two");
    EXPECT_TRUE(lua_iscfunction(L, -1));
    lua_close(L);
}

}  // namespace
