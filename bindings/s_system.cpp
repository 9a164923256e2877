/*
 * Gives scripts the log switches, the reachability query and read-only snapshots of device and
 * locale data. Simple calls go through bound_function wrappers, while the record natives and
 * getinfo work on the Lua stack themselves. A record call lists pointers to the strings of a
 * singleton, and push_record turns each into one table entry through push_form. The text form and
 * the name used in error messages are template arguments, so one body serves three script
 * functions.
 */
#include "bindings/s_system.h"

#include <cstring>

#include "app/device_info.h"
#include "bindings/swrap.h"
#include "core/charset.h"
#include "core/log.h"
#include "core/math.h"

namespace {

using namespace swrap;

void start_debug_error(bool on) {
    clib::log::start_debug_error(on);
}
void start_debug_warning(bool on) {
    clib::log::start_debug_warning(on);
}
void start_debug_log(bool on) {
    clib::log::start_debug_log(on);
}
void start_debug_file(bool on) {
    clib::log::start_debug_file(on);
}
void set_reach_internet_script(const char* name) {
    reachability_manager::get_instance().set_script_internet(name);
}
int get_reach_internet() {
    return reachability_manager::get_instance().get_internet_status();
}

enum text_form { form_utf8, form_gbk, form_digest };

// Pushes the text in the requested form; a failed conversion or an empty text gives "".
void push_form(lua_State* L, const clib::string& text, text_form form) {
    // Empty text leaves here in every form, so a missing value gives "" in the digest record too
    // and not the MD5 of zero bytes.
    if (form == form_utf8 || text.empty()) {
        lua_pushstring(L, text.c_str());
        return;
    }
    clib::string out;
    if (form == form_gbk) {
        // The output is cleared on failure so that a partly converted text never reaches the
        // script.
        if (!clib::convert_charset("UTF-8", "GBK", text.c_str(), std::strlen(text.c_str()), out)) out.clear();
    } else {
        clib::math::md5(text.c_str(), std::strlen(text.c_str()), out);
    }
    // Pushed with its length, so the result does not depend on a terminating zero.
    lua_pushlstring(L, out.data(), out.size());
}

// One table entry: the script's key and a borrowed pointer to the text. Nothing is copied, so an
// array of these is meant to live only for the duration of one call.
struct field {
    const char* key;
    const clib::string* text;
};

// N comes from the array itself, so adding a row to a record also adjusts the table's size hint
// and the loop. Any argument at all raises the count message before a table is made.
template <std::size_t N>
int push_record(lua_State* L, const char* name, const field (&fields)[N], text_form form) {
    int got = lua_gettop(L);
    if (got != 0) raise_count(L, name, 0, 0, got);
    lua_createtable(L, 0, int(N));
    for (const field& f : fields) {
        push_form(L, *f.text, form);
        // The value is on top and the table just below it, hence -2; the call pops the value,
        // leaving the table on top for the next field and for the return.
        lua_setfield(L, -2, f.key);
    }
    return 1;
}

// A Lua C function receives nothing but the state, so form and name must be fixed at compile time;
// each pair gives a separate function to register.
template <text_form Form, fixed_string Name>
int device_info(lua_State* L) {
    app_device& d = app_device::get_instance();
    const field fields[] = {{"name", &d.name},
                            {"model", &d.model},
                            {"serial", &d.serial},
                            {"macaddress", &d.macaddress},
                            {"wifi_macaddress", &d.wifi_macaddress},
                            {"sim_countrycode", &d.sim_countrycode},
                            {"sim_serial", &d.sim_serial},
                            {"cpu_serial", &d.cpu_serial},
                            {"cpu_model", &d.cpu_model},
                            {"system_name", &d.system_name},
                            {"system_version", &d.system_version},
                            {"identifier", &d.identifier},
                            {"identifierForVendor", &d.identifierForVendor}};
    return push_record(L, Name.s, fields, Form);
}

template <text_form Form, fixed_string Name>
int locale_info(lua_State* L) {
    app_locale& l = app_locale::get_instance();
    const field fields[] = {{"country", &l.country},
                            {"language", &l.language},
                            {"displayname", &l.displayname},
                            {"currencycode", &l.currencycode},
                            {"currencysymbol", &l.currencysymbol}};
    return push_record(L, Name.s, fields, Form);
}

// One result: the answer, or nil for a bad call and for a key without an answer.
int getinfo(lua_State* L) {
    const char* answer = nullptr;
    // Lua counts numbers as strings here, so getinfo(5) asks for the key "5". A wrong argument
    // count is not an error in this native, unlike in the record calls: the answer stays null and
    // the script gets nil.
    if (lua_gettop(L) == 1 && lua_isstring(L, 1)) answer = clib::system::getinfo(lua_tostring(L, 1));
    if (answer)
        lua_pushstring(L, answer);
    else
        lua_pushnil(L);
    return 1;
}

module_decl s_system_module() {
    module_decl d;
    d.functions = {
        {"start_debug_error", bound_function<&start_debug_error, "start_debug_error">},
        {"start_debug_warning", bound_function<&start_debug_warning, "start_debug_warning">},
        {"start_debug_log", bound_function<&start_debug_log, "start_debug_log">},
        {"start_debug_file", bound_function<&start_debug_file, "start_debug_file">},
        {"set_reach_internet_script",
         bound_function<&set_reach_internet_script, "set_reach_internet_script">},
        {"get_reach_internet", bound_function<&get_reach_internet, "get_reach_internet">},
    };
    // The values are literals, so a change in the numbers get_reach_internet returns would not
    // carry over by itself.
    d.constants = {{"reach_status_no", 0}, {"reach_status_wifi", 1}, {"reach_status_wwan", 2}};
    d.natives = {
        {"get_device_info_gbk", &device_info<form_gbk, "get_device_info_gbk">},
        {"get_device_info_utf8", &device_info<form_utf8, "get_device_info_utf8">},
        {"get_device_info_encrypt", &device_info<form_digest, "get_device_info_encrypt">},
        {"get_locale_info_gbk", &locale_info<form_gbk, "get_locale_info_gbk">},
        {"get_locale_info_utf8", &locale_info<form_utf8, "get_locale_info_utf8">},
        {"get_locale_info_encrypt", &locale_info<form_digest, "get_locale_info_encrypt">},
        {"getinfo", &getinfo},
    };
    return d;
}

}  // namespace

SWRAP_DEFINE_MODULE(s_system, s_system_module, "")
