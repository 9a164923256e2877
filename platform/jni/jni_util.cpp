/*
 * Gives native threads access to the Java VM and wraps static-method lookup and string conversion.
 * set_java_vm has to run first: get_env and get_static_method fail until a VM is stored. A static
 * call is bracketed by get_static_method, which fills the environment, class and id, and end_call,
 * which releases them. Java exceptions raised on the way are cleared and show up as null or false
 * results.
 */
#include "platform/jni/jni_util.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace jni {
namespace {

std::atomic<JavaVM*> java_vm{nullptr};
pthread_key_t detach_key;
pthread_once_t detach_once = PTHREAD_ONCE_INIT;

// Detaches a thread we attached when it ends, so the VM can shut down cleanly.
void detach_thread(void*) {
    if (JavaVM* vm = java_vm.load()) vm->DetachCurrentThread();
}

void make_detach_key() {
    pthread_key_create(&detach_key, detach_thread);
}

}  // namespace

void set_java_vm(JavaVM* vm) {
    java_vm.store(vm);
}

JavaVM* get_java_vm() {
    return java_vm.load();
}

JNIEnv* get_env() {
    JavaVM* vm = java_vm.load();
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    jint status = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
    if (status == JNI_OK) return env;
    if (status != JNI_EDETACHED) return nullptr;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
    // The key has to exist before a value can be set under it, and pthread_once creates it a
    // single time however many threads arrive together.
    pthread_once(&detach_once, make_detach_key);
    // A key's destructor runs at thread exit only where the value is non-null, so storing env arms
    // detach_thread for this thread. Threads that were already attached returned above and are
    // left alone.
    pthread_setspecific(detach_key, env);
    return env;
}

bool get_static_method(static_method& out, const char* class_name, const char* name, const char* signature) {
    // Reset first, so that after a failure the struct holds nulls and end_call on it does nothing.
    out = static_method();
    JNIEnv* env = get_env();
    if (!env || !class_name || !name || !signature) return false;
    jclass cls = env->FindClass(class_name);
    if (!cls) {
        // A failed lookup leaves a Java exception pending, and most JNI calls are not allowed
        // until it is cleared.
        env->ExceptionClear();
        return false;
    }
    jmethodID id = env->GetStaticMethodID(cls, name, signature);
    if (!id) {
        env->ExceptionClear();
        env->DeleteLocalRef(cls);
        return false;
    }
    out.env = env;
    out.cls = cls;
    out.id = id;
    return true;
}

void end_call(static_method& m) {
    if (!m.env) return;
    if (m.env->ExceptionCheck()) m.env->ExceptionClear();
    if (m.cls) m.env->DeleteLocalRef(m.cls);
    m = static_method();
}

jstring new_string(JNIEnv* env, const char* text) {
    if (!env || !text) return nullptr;
    // Decoded by String(byte[], "UTF-8") rather than NewStringUTF, which expects the VM's modified
    // UTF-8 and misreads (or rejects) four-byte characters and malformed input.
    jsize length = static_cast<jsize>(std::strlen(text));
    jbyteArray bytes = env->NewByteArray(length);
    if (!bytes) {
        env->ExceptionClear();
        return nullptr;
    }
    env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(text));
    jclass string_class = env->FindClass("java/lang/String");
    jmethodID ctor =
        string_class ? env->GetMethodID(string_class, "<init>", "([BLjava/lang/String;)V") : nullptr;
    jstring charset = env->NewStringUTF("UTF-8");
    jstring result = nullptr;
    if (ctor && charset) result = static_cast<jstring>(env->NewObject(string_class, ctor, bytes, charset));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        result = nullptr;
    }
    // Local references are deleted by hand because a thread attached from native code has no Java
    // frame whose return would free them.
    if (charset) env->DeleteLocalRef(charset);
    if (string_class) env->DeleteLocalRef(string_class);
    env->DeleteLocalRef(bytes);
    return result;
}

char* to_utf8(JNIEnv* env, jstring s) {
    if (!env || !s) return nullptr;
    jclass string_class = env->FindClass("java/lang/String");
    jmethodID get_bytes =
        string_class ? env->GetMethodID(string_class, "getBytes", "(Ljava/lang/String;)[B") : nullptr;
    jstring charset = env->NewStringUTF("utf-8");
    jbyteArray bytes = nullptr;
    if (get_bytes && charset) bytes = static_cast<jbyteArray>(env->CallObjectMethod(s, get_bytes, charset));
    char* out = nullptr;
    if (!env->ExceptionCheck() && bytes) {
        jsize length = env->GetArrayLength(bytes);
        if (length > 0) {
            // One byte more than the array, since the copied bytes carry no terminator.
            out = static_cast<char*>(std::malloc(std::size_t(length) + 1));
            if (out) {
                env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(out));
                out[length] = '\0';
            }
        }
    }
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (bytes) env->DeleteLocalRef(bytes);
    if (charset) env->DeleteLocalRef(charset);
    if (string_class) env->DeleteLocalRef(string_class);
    return out;
}

}  // namespace jni
}  // namespace platform
