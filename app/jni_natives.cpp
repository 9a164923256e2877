// The JNI natives the Java side calls: the load hook, the engine utility class's setters and lifecycle
// entries, the renderer's entries, the network-change receiver and the activity's share result.
// No exception leaves a native: each body runs inside guard(), which catches and logs.
#include <jni.h>
#include <signal.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "app/application.h"
#include "app/device_info.h"
#include "app/java_bridge.h"
#include "app/renderer.h"
#include "core/log.h"
#include "platform/android/asset_source.h"
#include "platform/jni/jni_util.h"

namespace {

// A C++ exception must not unwind into the Java VM's frames. The body returns nothing, so natives
// with a result write it to a captured variable that already holds the answer for the failing
// case.
template <class F>
void guard(const char* where, F body) {
    try {
        body();
    } catch (const std::exception& e) {
        clib::log::print_error("[application] %s: %s\n", where, e.what());
    } catch (...) {
        clib::log::print_error("[application] %s: unknown exception\n", where);
    }
}

// Copies a Java string into the setter; a null string stores the empty text.
void store_string(JNIEnv* env, jstring s, void (*setter)(const char*)) {
    char* text = platform::jni::to_utf8(env, s);
    // The setters passed in this file copy the text into a std::string, so it can be freed right
    // after the call.
    setter(text ? text : "");
    std::free(text);
}

// Reads the named String fields of a Java object, in order, into out.
template <std::size_t N>
void read_fields(JNIEnv* env, jobject object, const char* const (&names)[N],
                 std::array<std::string, N>& out) {
    // A null object leaves out as the caller made it, which here means empty texts.
    if (!env || !object) return;
    jclass cls = env->GetObjectClass(object);
    for (std::size_t i = 0; i < N; ++i) {
        jfieldID id = env->GetFieldID(cls, names[i], "Ljava/lang/String;");
        if (!id) {
            // A failed lookup leaves a Java exception pending, and most JNI calls are not allowed
            // until it is cleared. The entry for this name stays as it was and later names keep
            // their index.
            env->ExceptionClear();
            continue;
        }
        auto value = static_cast<jstring>(env->GetObjectField(object, id));
        char* text = platform::jni::to_utf8(env, value);
        out[i] = text ? text : "";
        std::free(text);
        // Released in each round so that the local references do not add up over the loop.
        if (value) env->DeleteLocalRef(value);
    }
    env->DeleteLocalRef(cls);
}

}  // namespace

extern "C" {

// Referred to by the shared library, so that the linker keeps this object and with it every native.
int app_jni_natives_anchor() {
    return 1;
}

JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    // A write past a file-size limit then fails with an error instead of ending the process. A handler
    // already in place (a Java VM installs its own, which ignores the signal too) is left alone.
    struct sigaction now {};
    // The SA_SIGINFO test comes before sa_handler is read: with that flag set the handler is held
    // in sa_sigaction, which may share its storage with sa_handler.
    if (::sigaction(SIGXFSZ, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL)
        ::signal(SIGXFSZ, SIG_IGN);
    // The VM calls this function while it loads the library, so the pointer is in place before
    // Java can reach the natives below through it.
    platform::jni::set_java_vm(vm);
    // Names the JNI version the library needs; a VM that does not support it refuses to load the
    // library.
    return JNI_VERSION_1_4;
}

// The first argument is pasted into the exported symbol and also used as the log label. The VM
// finds a native by that symbol, so it must match the Java method exactly: setPackageName becomes
// Java_engine_EngineHelper_setPackageName.
#define HELPER_SETTER(java_name, setter)                                                              \
    JNIEXPORT void JNICALL Java_engine_EngineHelper_##java_name(JNIEnv* env, jclass, jstring value) { \
        guard(#java_name, [&] { store_string(env, value, setter); });                                 \
    }

HELPER_SETTER(setPackageName, app::set_package_name)
HELPER_SETTER(setRomDataPath, app::set_rom_data_path)
HELPER_SETTER(nativeSetExternalAssetPath, app::set_external_asset_path)
HELPER_SETTER(nativeSetExternalPath, app::set_external_path)
HELPER_SETTER(nativeSetMacAddress, app::set_mac_address)
HELPER_SETTER(nativeSetDeviceModel, app::set_device_model)

JNIEXPORT void JNICALL Java_engine_EngineHelper_nativeSetDeviceInfo(JNIEnv* env, jclass, jobject info) {
    guard("nativeSetDeviceInfo", [&] {
        // The order is the record's order: the text of names[i] ends up in record[i], so a name
        // inserted in the middle shifts the meaning of those after it.
        static const char* const names[] = {
            "mName",      "mModel",     "mSerial",   "mMacAddress", "mWifiMacAddress", "mSimCountryCode",
            "mSimSerial", "mCpuSerial", "mcpuModel", "mSystemName", "mSystemVersion"};
        // read_fields needs as many texts as names, 11, while the record has 13 entries. The texts
        // are therefore read into an array of their own and copied to the front; the last two
        // entries stay empty.
        std::array<std::string, 11> fields;
        read_fields(env, info, names, fields);
        app::device_record record;
        for (std::size_t i = 0; i < fields.size(); ++i) record[i] = fields[i];
        app::set_device_record(record);
    });
}

JNIEXPORT void JNICALL Java_engine_EngineHelper_nativeSetLocaleInfo(JNIEnv* env, jclass, jobject info) {
    guard("nativeSetLocaleInfo", [&] {
        static const char* const names[] = {"mCountry", "mLanguage", "mDisplayName", "mCurrencyCode",
                                            "mCurrencySymbol"};
        // Names and record both have five entries, so the fields are read straight into it. The
        // stored record is replaced as a whole: a field that cannot be found becomes empty even if
        // an earlier call had filled it.
        app::locale_record record;
        read_fields(env, info, names, record);
        app::set_locale_record(record);
    });
}

// On the desktop the platform asset manager is a folder: the Java object's "root" field.
JNIEXPORT void JNICALL Java_engine_EngineHelper_nativeSetAssetManager(JNIEnv* env, jclass, jobject manager) {
    guard("nativeSetAssetManager", [&] {
        // A null manager keeps the asset source that is already set.
        if (!env || !manager) return;
        std::array<std::string, 1> root;
        static const char* const names[] = {"root"};
        read_fields(env, manager, names, root);
        platform::set_asset_source(std::make_shared<platform::folder_asset_source>(root[0]));
    });
}

JNIEXPORT void JNICALL Java_engine_EngineHelper_nativeOnStop(JNIEnv*, jclass) {
    guard("nativeOnStop", [] { application::get_instance().on_stop(); });
}

JNIEXPORT void JNICALL Java_engine_EngineHelper_nativeOnStart(JNIEnv*, jclass) {
    // A start is passed on as a restart; creation is separate and happens through on_create in the
    // renderer's finish-launching sequence.
    guard("nativeOnStart", [] { application::get_instance().on_restart(); });
}

JNIEXPORT void JNICALL Java_engine_EngineHelper_javaCallEvent(JNIEnv* env, jclass, jint a, jint b, jstring s1,
                                                              jstring s2, jstring s3) {
    guard("javaCallEvent", [&] {
        char* t1 = platform::jni::to_utf8(env, s1);
        char* t2 = platform::jni::to_utf8(env, s2);
        char* t3 = platform::jni::to_utf8(env, s3);
        // The event is delivered only when all three texts were converted; one null string drops
        // it. The frees below run either way, since free accepts null.
        if (t1 && t2 && t3) application::get_instance().platformCallEvent(a, b, t1, t2, t3);
        std::free(t1);
        std::free(t2);
        std::free(t3);
    });
}

JNIEXPORT void JNICALL Java_engine_NetworkReceiver_nativeNetworkChange(JNIEnv*, jclass, jint code) {
    guard("nativeNetworkChange", [&] {
        // Code 0 gives 1 (Wi-Fi), code 1 gives 2 (mobile) and anything else 0, the same pairing
        // map_network_type makes for -1, 0 and 1.
        int status = code == 0 ? reach_status_wifi : code == 1 ? reach_status_wwan : reach_status_no;
        reachability_manager::get_instance().on_update_internet(status);
    });
}

// The symbol spells out the Java package and class, so moving or renaming the activity in Java
// means renaming this function too.
JNIEXPORT void JNICALL Java_com_quorvel_brin_zk_GameActivity_wxShareResult(JNIEnv*, jclass, jint code) {
    guard("wxShareResult", [&] { application::get_instance().wx_share_result_proc(code); });
}

JNIEXPORT void JNICALL Java_engine_EngineRenderer_nativeInit(JNIEnv*, jclass, jint width, jint height) {
    guard("nativeInit", [&] { app::renderer_init(width, height); });
}

JNIEXPORT jboolean JNICALL Java_engine_EngineRenderer_nativeRender(JNIEnv*, jclass) {
    // Stays false when the frame throws, so Java gets the same answer as after the director has
    // ended.
    bool running = false;
    guard("nativeRender", [&] { running = app::renderer_frame(); });
    return running ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_engine_EngineRenderer_nativeLoseContext(JNIEnv*, jclass) {
    guard("nativeLoseContext", [] { app::renderer_lose_context(); });
}

JNIEXPORT void JNICALL Java_engine_EngineRenderer_nativeTouchesBegin(JNIEnv*, jclass, jint id, jfloat x,
                                                                     jfloat y) {
    guard("nativeTouchesBegin", [&] { app::renderer_touch(app::touch_begin, id, x, y); });
}

JNIEXPORT void JNICALL Java_engine_EngineRenderer_nativeTouchesMove(JNIEnv*, jclass, jint id, jfloat x,
                                                                    jfloat y) {
    guard("nativeTouchesMove", [&] { app::renderer_touch(app::touch_move, id, x, y); });
}

JNIEXPORT void JNICALL Java_engine_EngineRenderer_nativeTouchesEnd(JNIEnv*, jclass, jint id, jfloat x,
                                                                   jfloat y) {
    guard("nativeTouchesEnd", [&] { app::renderer_touch(app::touch_end, id, x, y); });
}

JNIEXPORT void JNICALL Java_engine_EngineRenderer_nativeKeyDown(JNIEnv*, jclass, jint key) {
    guard("nativeKeyDown", [&] { app::renderer_key(key); });
}

// Typed text: its UTF-8 bytes (up to a zero character) to the input method.
JNIEXPORT void JNICALL Java_engine_EngineRenderer_nativeInsertText(JNIEnv* env, jclass, jstring text) {
    guard("nativeInsertText", [&] {
        char* bytes = platform::jni::to_utf8(env, text);
        // The length counts bytes, not characters: a single "é" is passed as 2.
        if (bytes) app::renderer_insert_text(bytes, int(std::strlen(bytes)));
        std::free(bytes);
    });
}

JNIEXPORT void JNICALL Java_engine_EngineRenderer_nativeDeleteBackward(JNIEnv*, jclass) {
    guard("nativeDeleteBackward", [] { app::renderer_delete_backward(); });
}

JNIEXPORT void JNICALL Java_engine_EngineRenderer_nativeKeyboard(JNIEnv*, jclass, jint event, jfloat x,
                                                                 jfloat y, jfloat width, jfloat height,
                                                                 jfloat seconds) {
    // The event number goes on unchecked; renderer_keyboard drops values outside 0 to 3.
    guard("nativeKeyboard", [&] { app::renderer_keyboard(event, x, y, width, height, seconds); });
}

JNIEXPORT void JNICALL Java_engine_EngineRenderer_nativeOnPause(JNIEnv*, jclass) {
    guard("nativeOnPause", [] { app::renderer_pause(); });
}

JNIEXPORT void JNICALL Java_engine_EngineRenderer_nativeOnResume(JNIEnv*, jclass) {
    guard("nativeOnResume", [] { app::renderer_resume(); });
}

JNIEXPORT jboolean JNICALL Java_engine_EngineRenderer_nativeScreenshot(JNIEnv* env, jclass, jstring path) {
    // A null path or an exception leaves this false, so Java sees a failed screenshot.
    bool ok = false;
    guard("nativeScreenshot", [&] {
        char* text = platform::jni::to_utf8(env, path);
        if (text) ok = app::renderer_screenshot(text);
        std::free(text);
    });
    return ok ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jdouble JNICALL Java_engine_EngineRenderer_nativeFrameInterval(JNIEnv*, jclass) {
    // The answer if the query throws; it equals the interval set in the finish-launching sequence.
    double interval = 1.0 / 60;
    guard("nativeFrameInterval", [&] { interval = app::renderer_frame_interval(); });
    return interval;
}

}  // extern "C"
