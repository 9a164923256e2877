/*
 * Keeps the texts and records that arrive from Java in one mutex-guarded object, and turns plain
 * C++ calls into calls on static Java methods. Setters write under the lock and getters return
 * copies made under it, so no caller holds a reference into the shared state. The activity's class
 * path is rebuilt from the stored package name for each call, so that name has to arrive before
 * the calls to the activity can find their class. The getters that return C text park their copy
 * in per-thread storage.
 */
#include "app/java_bridge.h"

#include <mutex>
#include <tuple>
#include <type_traits>

#include "platform/jni/jni_util.h"

namespace app {
namespace {

// One mutex covers every field, so a record is replaced or copied whole and a reader cannot see
// half of an update.
struct java_values {
    std::mutex mutex;
    std::string package_name;
    std::string rom_data_path;
    std::string external_asset_path;
    std::string external_path;
    std::string mac_address;
    std::string device_model;
    device_record device;
    locale_record locale;
};

// Built on first use, which the language makes safe when several threads arrive at once. It is
// never deleted, so a thread that still runs while the process shuts down can go on using it.
java_values& values() {
    static java_values* v = new java_values;
    return *v;
}

// The pointer to member picks the field, so one body locks for all the single texts. A null text
// is stored as empty, since assigning a null pointer to a std::string is undefined.
void store(std::string java_values::*field, const char* text) {
    java_values& v = values();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.*field = text ? text : "";
}

// The returned copy is made before the lock is released, so a store on another thread cannot
// change it.
std::string load(std::string java_values::*field) {
    java_values& v = values();
    std::lock_guard<std::mutex> lock(v.mutex);
    return v.*field;
}

}  // namespace

void set_package_name(const char* name) {
    store(&java_values::package_name, name);
}
void set_rom_data_path(const char* path) {
    store(&java_values::rom_data_path, path);
}
void set_external_asset_path(const char* path) {
    store(&java_values::external_asset_path, path);
}
void set_external_path(const char* path) {
    store(&java_values::external_path, path);
}
void set_mac_address(const char* text) {
    store(&java_values::mac_address, text);
}
void set_device_model(const char* text) {
    store(&java_values::device_model, text);
}

void set_device_record(const device_record& record) {
    java_values& v = values();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.device = record;
}

void set_locale_record(const locale_record& record) {
    java_values& v = values();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.locale = record;
}

std::string get_package_name() {
    return load(&java_values::package_name);
}
std::string get_rom_data_path() {
    return load(&java_values::rom_data_path);
}
std::string get_external_asset_path() {
    return load(&java_values::external_asset_path);
}
// Tells only whether a non-empty asset path has been stored; the file system is not consulted.
bool external_storage_exist() {
    return !get_external_asset_path().empty();
}
std::string get_external_path() {
    return load(&java_values::external_path);
}
std::string get_mac_address_text() {
    return load(&java_values::mac_address);
}
std::string get_device_model() {
    return load(&java_values::device_model);
}

device_record get_device_record() {
    java_values& v = values();
    std::lock_guard<std::mutex> lock(v.mutex);
    return v.device;
}

locale_record get_locale_record() {
    java_values& v = values();
    std::lock_guard<std::mutex> lock(v.mutex);
    return v.locale;
}

// JNI looks classes up by slashes: "org.sample.game" gives "org/sample/game/GameActivity". While
// no package name is stored the result is just "/GameActivity".
std::string activity_class_name() {
    std::string name = get_package_name();
    for (char& c : name)
        if (c == '.') c = '/';
    return name + "/GameActivity";
}

}  // namespace app

namespace {

using platform::jni::static_method;

// Calls a void static method of the activity with the given arguments; texts become Java strings that
// are deleted after the call. A missing class, method or VM makes the call a no-op.
template <class... A>
void call_void(const char* name, const char* signature, A... args) {
    static_method m;
    // The temporary class name lives until the end of this full expression, so its c_str() stays
    // valid for the whole lookup.
    if (!platform::jni::get_static_method(m, app::activity_class_name().c_str(), name, signature)) return;
    // Text becomes a Java string and any other value a jint. The variadic JNI call does not check
    // types, so the arguments must agree in number and order with the signature: an int for each
    // I, a const char* for each String.
    [[maybe_unused]] auto convert = [&m](auto value) {
        if constexpr (std::is_same_v<decltype(value), const char*>)
            return static_cast<jobject>(platform::jni::new_string(m.env, value));
        else
            return static_cast<jint>(value);
    };
    // The tuple keeps the new Java strings after the call, so that the same references can be
    // deleted below.
    auto converted = std::make_tuple(convert(args)...);
    std::apply([&m](auto... a) { m.env->CallStaticVoidMethod(m.cls, m.id, a...); }, converted);
    std::apply(
        [&m](auto... a) {
            // Only object references are dropped; integers pass through untouched. A native thread
            // that does not return to Java would otherwise pile up local references with each
            // call.
            [[maybe_unused]] auto drop = [&m](auto value) {
                if constexpr (std::is_same_v<decltype(value), jobject>)
                    if (value) m.env->DeleteLocalRef(value);
            };
            (drop(a), ...);
        },
        converted);
    // Comes last because the deletions above still use m.env.
    platform::jni::end_call(m);
}

// Thread-local copies behind the C-text getters: valid until the next call of the same getter on the
// same thread.
const char* keep(std::string value, int slot) {
    // Each getter passes its own slot, so getPackageName (0) and getRomDataPath (1) can be used in
    // one expression without overwriting each other's text.
    thread_local std::string copies[6];
    copies[slot] = std::move(value);
    return copies[slot].c_str();
}

}  // namespace

void openUrl(const char* url) {
    call_void("openBrowser", "(Ljava/lang/String;)V", url);
}
void jni_open_browser(const char* url) {
    call_void("openBrowser", "(Ljava/lang/String;)V", url);
}
void openLogin(const char* text) {
    call_void("openLogin", "(Ljava/lang/String;)V", text);
}
void loginResult(int code) {
    call_void("loginResult", "(I)V", code);
}

void wxShareTextInterface(int kind, const char* a, const char* b) {
    call_void("wxShareText", "(ILjava/lang/String;Ljava/lang/String;)V", kind, a, b);
}

void wxShareUrlInterface(int kind, const char* a, const char* b, const char* c) {
    call_void("wxShareUrl", "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", kind, a, b, c);
}

void showPaymentView(int a, const char* b, int c, const char* d, const char* e, int f, int g) {
    call_void("showPaymentView", "(ILjava/lang/String;ILjava/lang/String;Ljava/lang/String;II)V", a, b, c, d,
              e, f, g);
}

void showPaymentUI(int a, int b, const char* c, const char* d, const char* e, const char* f, const char* g) {
    call_void(
        "showPaymentUI",
        "(IILjava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", a,
        b, c, d, e, f, g);
}

void execEvent(int code, const char* text) {
    call_void("execEvent", "(ILjava/lang/String;)V", code, text);
}
void terminateProcessJNI() {
    call_void("terminateProcess", "()V");
}
void open_agreement() {
    call_void("open_agreement", "()V");
}
void jni_set_keyboard_open(bool open) {
    static_method m;
    // The class name is fixed here, so unlike the activity calls this one does not depend on the
    // stored package name.
    if (!platform::jni::get_static_method(m, "engine/EngineHelper", open ? "openKeyboard" : "closeKeyboard",
                                          "()V"))
        return;
    m.env->CallStaticVoidMethod(m.cls, m.id);
    platform::jni::end_call(m);
}

int map_network_type(int r) {
    // -1 has to be caught here, or it would fall through to the last return and count as mobile.
    // The answers -1, 0 and 1 give 0, 1 and 2.
    if (r > 1 || r == -1) return 0;
    if (r == 0) return 1;
    return 2;
}

int get_net_work() {
    static_method m;
    if (!platform::jni::get_static_method(m, app::activity_class_name().c_str(), "get_network", "()I"))
        return 0;
    jint r = m.env->CallStaticIntMethod(m.cls, m.id);
    // Read before end_call finishes the call. After a Java exception r has no meaning, and a 0 in
    // it would map to 1, Wi-Fi, so the flag decides and the result is 0.
    bool failed = m.env->ExceptionCheck();
    platform::jni::end_call(m);
    return failed ? 0 : map_network_type(r);
}

const char* getPackageName() {
    return keep(app::get_package_name(), 0);
}
const char* getRomDataPath() {
    return keep(app::get_rom_data_path(), 1);
}
const char* jni_get_external_storage_asset_path() {
    return keep(app::get_external_asset_path(), 2);
}
const char* jni_get_external_storage_path() {
    return keep(app::get_external_path(), 3);
}
const char* jni_get_mac_address() {
    return keep(app::get_mac_address_text(), 4);
}
bool jni_external_storage_exist() {
    return app::external_storage_exist();
}
