/*
 * Gives scripts file access in two ways: free functions that take a logical name, and bound file
 * objects made by create. The free functions mostly turn a missing name into false or null before
 * they reach file_util. The natives create, read_buff and list_file work on the Lua stack
 * themselves, because they return new objects or tables or take optional arguments. Two pieces of
 * state are shared: the text behind the three path getters, and the process-wide database manager,
 * which regist_package fills and which fcopy and file_open ask before they overwrite a file.
 */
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
using swrap::function_op;

// The lookup uses the name exactly as the script gave it.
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
    // One text serves the three getters, so a pointer from one of them holds only until the next
    // getter call. It is static because a local string would be gone before the caller could read
    // the pointer.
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
    // Only the destination is looked up: a registered database may still be the source of a copy,
    // since reading leaves its mapping intact.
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
// The one-argument script form: remove_folder("a") acts as remove_folder("a", true), so a script
// that wants recursive off has to pass false.
bool remove_folder_recursive(const char* path) {
    return remove_folder(path, true);
}

// Loads the database from the name's writable copy and registers it; the script learns nothing.
void regist_package(const char* name) {
    if (!name) return;
    // adopt takes over the reference that new gives, and db drops it on return. A database whose
    // load fails is therefore freed here and never reaches the manager.
    auto db = clib::ref_ptr<clib::file_read_db>::adopt(new clib::file_read_db());
    if (db && db->load(name)) clib::file_db_manager::get_instance().add(db.get());
}

// open refuses to write over a registered database (it would be truncated under its own mapping).
bool file_open(clib::file* f, const char* name, const char* mode) {
    // With no mode, or an empty one, the file's current mode decides, so open(name) on a file
    // whose mode is "wb" is refused just like open(name, "wb"). This value serves only the test;
    // open below still gets the mode as passed.
    const char* effective = mode && *mode ? mode : f->get_mode().c_str();
    if (name && std::strchr(effective, 'w') && registered_database(name)) {
        // A refused open still closes whatever the object had open, so later writes by the script
        // cannot land in the earlier file.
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

// The two null fields are the constructor and the destroy function. Scripts get file objects from
// the native create instead, and __gc gives back the reference that each object holds.
swrap::class_record file_class{
    "file",
    &swrap::type_of<clib::file>(),
    nullptr,
    nullptr,
    {
        SWRAP_METHOD_AS(clib::file, open, &file_open),
        SWRAP_METHOD(clib::file, is_open),
        SWRAP_METHOD(clib::file, close),
        SWRAP_METHOD(clib::file, flush),
        SWRAP_METHOD(clib::file, read_bool),
        SWRAP_METHOD(clib::file, read_char),
        SWRAP_METHOD(clib::file, read_uchar),
        SWRAP_METHOD(clib::file, read_short),
        SWRAP_METHOD(clib::file, read_ushort),
        SWRAP_METHOD(clib::file, read_int),
        SWRAP_METHOD(clib::file, read_uint),
        SWRAP_METHOD(clib::file, read_float),
        SWRAP_METHOD(clib::file, read_double),
        SWRAP_METHOD(clib::file, read_long),
        SWRAP_METHOD(clib::file, read_ulong),
        SWRAP_METHOD(clib::file, read_string),
        SWRAP_METHOD(clib::file, write_bool),
        SWRAP_METHOD(clib::file, write_char),
        SWRAP_METHOD(clib::file, write_uchar),
        SWRAP_METHOD(clib::file, write_short),
        SWRAP_METHOD(clib::file, write_ushort),
        SWRAP_METHOD(clib::file, write_int),
        SWRAP_METHOD(clib::file, write_uint),
        SWRAP_METHOD_AS(clib::file, write_long, &file_write_long),
        SWRAP_METHOD_AS(clib::file, write_ulong, &file_write_ulong),
        SWRAP_METHOD(clib::file, write_float),
        SWRAP_METHOD(clib::file, write_double),
        SWRAP_METHOD(clib::file, write_string),
        SWRAP_METHOD(clib::file, write_buff),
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
    // A value of another type and a null file both end in no value, not in a script error.
    if (!ok || !f) return 0;
    // lua_isnumber also accepts numeric strings, so "16" reads as 16. A missing or non-numeric
    // count is passed on as -1.
    std::int32_t count = top >= 2 && lua_isnumber(L, 2) ? swrap::to_int32(lua_tonumber(L, 2)) : -1;
    clib::sbuff* buffer = f->read_buff(count);
    if (!buffer) return 0;
    // The script object takes over the buffer's reference, so nothing is released here.
    swrap::push_adopt(L, buffer);
    return 1;
}

bool flag(lua_State* L, int index, bool fallback) {
    // Only a real boolean counts. The number 0, nil and a missing argument all give the fallback,
    // so list_file(path, true, false, 0) still lists in the write root.
    return lua_isboolean(L, index) ? lua_toboolean(L, index) != 0 : fallback;
}

// Lists the folder into out as names relative to it; the listing's texts are gone before any script
// value is made.
void list_entries(const char* path, bool files, bool recursive, bool in_write_root,
                  clib::list<clib::string>& out) {
    clib::string folder;
    // path must not be null, as its first character is read here; list_file ensures that. An empty
    // path in the write root means the root itself and bypasses get_write_path.
    if (!in_write_root)
        fu::get_res_path(path, folder);
    else if (*path)
        fu::get_write_path(path, folder);
    else
        folder = fu::write_root();
    clib::list<clib::string> full;
    // recursive reaches the folder listing only; it has no effect when files are listed.
    if (files)
        fu::list_file(folder.c_str(), full);
    else
        fu::list_folder(folder.c_str(), full, recursive);
    // Length of the prefix to cut, including the separator. For the folder "/data/res" it is 9 + 1
    // = 10, so "/data/res/a/b.txt" becomes "a/b.txt"; "/data/res/" already ends in a separator and
    // stays at 10.
    std::size_t skip = folder.size();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') ++skip;
    // An entry no longer than the prefix is kept whole: this keeps substr in range and avoids an
    // empty name.
    for (const clib::string& entry : full) out.push_back(entry.size() > skip ? entry.substr(skip) : entry);
}

// list_file(path [, files [, recursive [, in_write_root]]]): a table of entry names, or no value.
int list_file(lua_State* L) {
    // Numbers pass lua_isstring too, and lua_tostring then converts the argument in place. The
    // pointer stays valid because argument 1 remains on the stack throughout.
    if (lua_gettop(L) < 1 || !lua_isstring(L, 1)) return 0;
    const char* path = lua_tostring(L, 1);
    bool files = flag(L, 2, false);
    bool recursive = flag(L, 3, false);
    bool in_write_root = flag(L, 4, true);
    clib::list<clib::string> entries;
    list_entries(path, files, recursive, in_write_root, entries);
    // Two slots are enough for any number of entries: the table, and one text at a time, which
    // lua_rawseti pops again.
    if (!lua_checkstack(L, 2)) return 0;
    lua_createtable(L, static_cast<int>(entries.size()), 0);
    int i = 0;
    for (const clib::string& entry : entries) {
        lua_pushlstring(L, entry.data(), entry.size());
        // The table lies just below the text, hence -2. Keys run from 1 in listing order, and an
        // empty folder gives an empty table, not a missing value.
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

swrap::module_decl gfile_module() {
    swrap::module_decl m;
    // The buffer type is listed although its class belongs to gbuff, because read_buff returns
    // buffers and write_buff takes them.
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
