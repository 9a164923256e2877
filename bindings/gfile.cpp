#include "bindings/gfile.h"

#include <cstdint>
#include <cstring>

#include "core/file_db.h"
#include "core/file_util.h"
#include "core/object.h"
#include "core/script_engine_boundary.h"

namespace {

namespace fu = clib::file_util;
using swrap::bound_function;
using swrap::bound_method;
using swrap::function_op;

bool registered_database(const char* name) {
    return clib::file_db_manager::get_instance().find(name) != nullptr;
}

bool fexist(const char* name) {
    return name && fu::fexist(name, false);
}
// A missing name gives -1 read as unsigned: 4294967295.
unsigned int fsize(const char* name) {
    return static_cast<std::uint32_t>(name ? fu::fsize(name, false) : -1);
}

// The texts the path getters return; the script receives a copy at once.
clib::string& path_result() {
    static clib::string text;
    return text;
}
const char* get_temp_path(const char* name) {
    if (!name) return nullptr;
    fu::get_temp_path(name, path_result());
    return path_result().c_str();
}
const char* get_res_path(const char* name) {
    if (!name) return nullptr;
    fu::get_res_path(name, path_result());
    return path_result().c_str();
}
const char* get_write_path(const char* name) {
    if (!name) return nullptr;
    fu::get_write_path(name, path_result());
    return path_result().c_str();
}
void set_temp_path(const char* path) {
    fu::set_temp_path(path);
}
void set_write_path(const char* path) {
    fu::set_write_path(path);
}
void set_read_path(const char* path) {
    fu::set_read_path(path);
}

bool fcopy(const char* source, const char* destination) {
    if (!source || !destination || registered_database(destination)) return false;
    return fu::fcopy(source, destination);
}
bool fremove(const char* name) {
    return name && fu::fremove(name, false);
}
bool fmove(const char* old_name, const char* new_name) {
    return fu::fmove(old_name, new_name);
}
bool frename(const char* old_name, const char* new_name) {
    return fu::frename(old_name, new_name);
}
bool make_dir(const char* name) {
    return name && fu::mkdir_ex(name, false);
}
bool mkfiledir(const char* name) {
    return name && fu::mkfiledir(name, false, '/');
}
bool remove_folder(const char* path, bool recursive) {
    return path && fu::remove_folder(path, recursive);
}
bool remove_folder_recursive(const char* path) {
    return remove_folder(path, true);
}

// Loads the database from the name's writable copy and registers it; the script learns nothing.
void regist_package(const char* name) {
    if (!name) return;
    auto db = clib::ref_ptr<clib::file_read_db>::adopt(new clib::file_read_db());
    if (db && db->load(name)) clib::file_db_manager::get_instance().add(db.get());
}

// open refuses to write over a registered database (it would be truncated under its own mapping).
bool file_open(clib::file* f, const char* name, const char* mode) {
    const char* effective = mode && *mode ? mode : f->get_mode().c_str();
    if (name && std::strchr(effective, 'w') && registered_database(name)) {
        f->close();
        return false;
    }
    return f->open(name, mode);
}
// The 64-bit writes take "long long" and "unsigned long long" on every build.
bool file_write_long(clib::file* f, long long v) {
    return f->write_long(v);
}
bool file_write_ulong(clib::file* f, unsigned long long v) {
    return f->write_ulong(v);
}

swrap::class_record file_class{
    "file",
    &swrap::type_of<clib::file>(),
    nullptr,
    nullptr,
    {
        {"open", bound_method<&file_open, "clib::file::open", "file_open">},
        {"is_open", bound_method<&clib::file::is_open, "clib::file::is_open", "file_is_open">},
        {"close", bound_method<&clib::file::close, "clib::file::close", "file_close">},
        {"flush", bound_method<&clib::file::flush, "clib::file::flush", "file_flush">},
        {"read_bool", bound_method<&clib::file::read_bool, "clib::file::read_bool", "file_read_bool">},
        {"read_char", bound_method<&clib::file::read_char, "clib::file::read_char", "file_read_char">},
        {"read_uchar", bound_method<&clib::file::read_uchar, "clib::file::read_uchar", "file_read_uchar">},
        {"read_short", bound_method<&clib::file::read_short, "clib::file::read_short", "file_read_short">},
        {"read_ushort",
         bound_method<&clib::file::read_ushort, "clib::file::read_ushort", "file_read_ushort">},
        {"read_int", bound_method<&clib::file::read_int, "clib::file::read_int", "file_read_int">},
        {"read_uint", bound_method<&clib::file::read_uint, "clib::file::read_uint", "file_read_uint">},
        {"read_float", bound_method<&clib::file::read_float, "clib::file::read_float", "file_read_float">},
        {"read_double",
         bound_method<&clib::file::read_double, "clib::file::read_double", "file_read_double">},
        {"read_long", bound_method<&clib::file::read_long, "clib::file::read_long", "file_read_long">},
        {"read_ulong", bound_method<&clib::file::read_ulong, "clib::file::read_ulong", "file_read_ulong">},
        {"read_string",
         bound_method<&clib::file::read_string, "clib::file::read_string", "file_read_string">},
        {"write_bool", bound_method<&clib::file::write_bool, "clib::file::write_bool", "file_write_bool">},
        {"write_char", bound_method<&clib::file::write_char, "clib::file::write_char", "file_write_char">},
        {"write_uchar",
         bound_method<&clib::file::write_uchar, "clib::file::write_uchar", "file_write_uchar">},
        {"write_short",
         bound_method<&clib::file::write_short, "clib::file::write_short", "file_write_short">},
        {"write_ushort",
         bound_method<&clib::file::write_ushort, "clib::file::write_ushort", "file_write_ushort">},
        {"write_int", bound_method<&clib::file::write_int, "clib::file::write_int", "file_write_int">},
        {"write_uint", bound_method<&clib::file::write_uint, "clib::file::write_uint", "file_write_uint">},
        {"write_long", bound_method<&file_write_long, "clib::file::write_long", "file_write_long">},
        {"write_ulong", bound_method<&file_write_ulong, "clib::file::write_ulong", "file_write_ulong">},
        {"write_float",
         bound_method<&clib::file::write_float, "clib::file::write_float", "file_write_float">},
        {"write_double",
         bound_method<&clib::file::write_double, "clib::file::write_double", "file_write_double">},
        {"write_string",
         bound_method<&clib::file::write_string, "clib::file::write_string", "file_write_string">},
        {"write_buff", bound_method<&clib::file::write_buff, "clib::file::write_buff", "file_write_buff">},
        {"__gc", &swrap::release_collector<clib::file, "clib::file::__gc">},
    },
    {},
    {},
};

// create(): a new closed file; the bound object holds its one reference.
int create(lua_State* L) {
    swrap::push_adopt(L, new clib::file());
    return 1;
}

// read_buff(file [, count]): a buffer of the bytes read, or no value.
int read_buff(lua_State* L) {
    int top = lua_gettop(L);
    if (top < 1) return 0;
    bool ok = true;
    auto* f = static_cast<clib::file*>(swrap::to_object(L, 1, swrap::type_of<clib::file>(), ok));
    if (!ok || !f) return 0;
    std::int32_t count = top >= 2 && lua_isnumber(L, 2) ? swrap::to_int32(lua_tonumber(L, 2)) : -1;
    clib::sbuff* buffer = f->read_buff(count);
    if (!buffer) return 0;
    swrap::push_adopt(L, buffer);
    return 1;
}

bool flag(lua_State* L, int index, bool fallback) {
    return lua_isboolean(L, index) ? lua_toboolean(L, index) != 0 : fallback;
}

// Lists the folder into out as names relative to it; the listing's texts are gone before any script
// value is made.
void list_entries(const char* path, bool files, bool recursive, bool in_write_root,
                  clib::list<clib::string>& out) {
    clib::string folder;
    if (!in_write_root)
        fu::get_res_path(path, folder);
    else if (*path)
        fu::get_write_path(path, folder);
    else
        folder = fu::write_root();
    clib::list<clib::string> full;
    if (files)
        fu::list_file(folder.c_str(), full);
    else
        fu::list_folder(folder.c_str(), full, recursive);
    std::size_t skip = folder.size();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') ++skip;
    for (const clib::string& entry : full) out.push_back(entry.size() > skip ? entry.substr(skip) : entry);
}

// list_file(path [, files [, recursive [, in_write_root]]]): a table of entry names, or no value.
int list_file(lua_State* L) {
    if (lua_gettop(L) < 1 || !lua_isstring(L, 1)) return 0;
    const char* path = lua_tostring(L, 1);
    bool files = flag(L, 2, false);
    bool recursive = flag(L, 3, false);
    bool in_write_root = flag(L, 4, true);
    clib::list<clib::string> entries;
    list_entries(path, files, recursive, in_write_root, entries);
    if (!lua_checkstack(L, 2)) return 0;
    lua_createtable(L, static_cast<int>(entries.size()), 0);
    int i = 0;
    for (const clib::string& entry : entries) {
        lua_pushlstring(L, entry.data(), entry.size());
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

swrap::module_decl gfile_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<clib::file>(), &swrap::type_of<clib::sbuff>()};
    m.classes = {&file_class};
    m.functions = {
        {"fexist", bound_function<&fexist, "fexist">},
        {"fsize", bound_function<&fsize, "fsize">},
        {"get_temp_path", bound_function<&get_temp_path, "get_temp_path">},
        {"get_res_path", bound_function<&get_res_path, "get_res_path">},
        {"get_write_path", bound_function<&get_write_path, "get_write_path">},
        {"set_temp_path", bound_function<&set_temp_path, "set_temp_path">},
        {"set_write_path", bound_function<&set_write_path, "set_write_path">},
        {"set_read_path", bound_function<&set_read_path, "set_read_path">},
        {"fcopy", bound_function<&fcopy, "fcopy">},
        {"fremove", bound_function<&fremove, "fremove">},
        {"fmove", bound_function<&fmove, "fmove">},
        {"frename", bound_function<&frename, "frename">},
        {"mkdir", bound_function<&make_dir, "mkdir">},
        {"mkfiledir", bound_function<&mkfiledir, "mkfiledir">},
        {"remove_folder",
         &swrap::overloaded<swrap::overload<"remove_folder", function_op<&remove_folder, "remove_folder">,
                                            function_op<&remove_folder_recursive, "remove_folder">>>},
        {"regist_package", bound_function<&regist_package, "regist_package">},
    };
    m.natives = {
        {"create", &clib::script_boundary<&create>},
        {"read_buff", &clib::script_boundary<&read_buff>},
        {"list_file", &clib::script_boundary<&list_file>},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(gfile, gfile_module, "")
