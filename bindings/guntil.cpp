#include "bindings/guntil.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "bindings/swrap.h"
#include "core/config.h"
#include "core/math.h"
#include "core/memory_allocator.h"
#include "core/time_ex.h"

SWRAP_TYPE(application, "application *");

namespace {

// A 32-bit pattern as ug_operate_with takes it: a negative number gives its signed 32-bit pattern
// (-1 is 4294967295), any other number its unsigned value (4294967296 and above give 4294967295).
struct bits32 {
    std::uint32_t v;
};

}  // namespace

template <>
struct swrap::arg_kind<bits32> {
    [[maybe_unused]] static constexpr arg_rank rank = rank_number;
    static const char* text() { return "unsigned int"; }
    static bool check(lua_State* L, int i) { return lua_isnumber(L, i) != 0; }
    static bits32 get(lua_State* L, int i) {
        double d = lua_tonumber(L, i);
        return {d < 0 ? static_cast<std::uint32_t>(to_int32(d)) : to_uint32(d)};
    }
};

namespace {

using swrap::bound_function;

// Shift counts are the low 8 bits of the count; counts of 32 and more shift every bit out.
unsigned shift_count(std::int32_t n) {
    return static_cast<std::uint32_t>(n) & 0xFFu;
}

int operate_with(int a, int b) {
    return a & b;
}
int operate_right_shift(int a, int n) {
    unsigned count = shift_count(n);
    if (count >= 32) return a < 0 ? -1 : 0;
    return a >> count;
}
int operate_left_shift(int a, int n) {
    unsigned count = shift_count(n);
    if (count >= 32) return 0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) << count);
}
unsigned int ug_operate_with(bits32 a, bits32 b) {
    return a.v & b.v;
}
std::uint32_t ug_operate_right_shift(std::uint32_t a, std::uint32_t n) {
    unsigned count = n & 0xFFu;
    return count >= 32 ? 0 : a >> count;
}
std::uint32_t ug_operate_left_shift(std::uint32_t a, std::uint32_t n) {
    unsigned count = n & 0xFFu;
    return count >= 32 ? 0 : a << count;
}

void set_windows_title(const char*) {}

// The settings of the shared configuration object, which holds the file named last.
const char* get_config_string(const char* group, const char* key, const char* def, const char* file) {
    return clib::get_config_string(group, key, def, file);
}
void set_config_string(const char* group, const char* key, const char* value, const char* file) {
    clib::set_config_string(group, key, value, file);
}
int get_config_int(const char* group, const char* key, int def, const char* file) {
    return clib::get_config_int(group, key, def, file);
}
void set_config_int(const char* group, const char* key, int value, const char* file) {
    clib::set_config_int(group, key, value, file);
}

// The text of the last UUID; the next call overwrites it.
const char* gen_uuid() {
    static clib::string text;
    clib::math::gen_uuid(text);
    return text.c_str();
}

unsigned int get_tick() {
    return static_cast<std::uint32_t>(clib::time_ex::get_tick());
}

// The process-wide application, lent to the script (own 0).
application* application_get_mutable_instance() {
    return &application::get_instance();
}
// The scripts' application constructor: a second application that the script owns (own 1).
swrap::owned<application> make_application() {
    return {application::create_detached()};
}
void destroy_application(void* p) {
    delete static_cast<application*>(p);
}

swrap::class_record application_class{
    "application",
    &swrap::type_of<application>(),
    bound_function<&make_application, "application::application">,
    &destroy_application,
    {},
    {},
    {},
};

// The two unsigned shifts: exactly two numbers, each taken as an unsigned 32-bit value.
template <std::uint32_t (*Shift)(std::uint32_t, std::uint32_t), swrap::fixed_string Name>
int unsigned_shift(lua_State* L) {
    int got = lua_gettop(L);
    if (got != 2) swrap::raise_count(L, Name.s, 2, 2, got);
    for (int i = 1; i <= 2; ++i)
        if (!lua_isnumber(L, i)) swrap::raise_kind(L, Name.s, i, "int", i);
    std::uint32_t a = swrap::to_uint32(lua_tonumber(L, 1));
    std::uint32_t n = swrap::to_uint32(lua_tonumber(L, 2));
    lua_pushnumber(L, Shift(a, n));
    return 1;
}

// md5(text): the digest of the text's bytes up to its first zero byte as 32 lowercase hexadecimal
// digits; the empty text (and nil) give the empty string.
int md5(lua_State* L) {
    int got = lua_gettop(L);
    if (got != 1) swrap::raise_count(L, "guntil.md5", 1, 1, got);
    if (!lua_isstring(L, 1) && !lua_isnil(L, 1)) swrap::raise_kind(L, "guntil.md5", 1, "char const *", 1);
    const char* text = lua_isnil(L, 1) ? "" : lua_tostring(L, 1);
    unsigned char digest[16];
    if (!clib::math::md5_raw(text, std::strlen(text), digest)) {
        lua_pushstring(L, "");
        return 1;
    }
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    lua_pushlstring(L, hex, 32);
    return 1;
}

swrap::module_decl guntil_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<application>()};
    m.classes = {&application_class};
    m.functions = {
        {"operate_with", bound_function<&operate_with, "operate_with">},
        {"operate_right_shift", bound_function<&operate_right_shift, "operate_right_shift">},
        {"operate_left_shift", bound_function<&operate_left_shift, "operate_left_shift">},
        {"ug_operate_with", bound_function<&ug_operate_with, "ug_operate_with">},
        {"set_windows_title", bound_function<&set_windows_title, "set_windows_title">},
        {"get_config_string", bound_function<&get_config_string, "get_config_string">},
        {"set_config_string", bound_function<&set_config_string, "set_config_string">},
        {"get_config_int", bound_function<&get_config_int, "get_config_int">},
        {"set_config_int", bound_function<&set_config_int, "set_config_int">},
        {"gen_uuid", bound_function<&gen_uuid, "gen_uuid">},
        {"application_get_mutable_instance",
         bound_function<&application_get_mutable_instance, "application::get_mutable_instance",
                        "application_get_mutable_instance">},
        {"get_tick", bound_function<&get_tick, "get_tick">},
    };
    m.natives = {
        {"ug_operate_right_shift", &unsigned_shift<&ug_operate_right_shift, "ug_operate_right_shift">},
        {"ug_operate_left_shift", &unsigned_shift<&ug_operate_left_shift, "ug_operate_left_shift">},
        {"md5", &md5},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(guntil, guntil_module, "")
