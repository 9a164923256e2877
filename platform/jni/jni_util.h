// The JNI utility: holds the Java VM handed over by the library's load hook, gives the calling thread's
// JNI environment, and calls static methods of Java classes by name and signature.
//
// Threading: any thread. A thread the VM does not know is attached on first use and stays attached
// (detached when it ends).
#pragma once

#include <jni.h>

namespace platform {
namespace jni {

// Stores the VM (the load hook calls this once).
void set_java_vm(JavaVM* vm);
JavaVM* get_java_vm();

// The calling thread's environment, attaching the thread when needed; null without a VM.
JNIEnv* get_env();

// A static method of a class ("a/b/C"), looked up at every call. On success env, the class (a local
// reference the caller deletes) and the method id are set and true is returned; a missing class or
// method clears the pending Java exception and gives false.
struct static_method {
    JNIEnv* env = nullptr;
    jclass cls = nullptr;
    jmethodID id = nullptr;
};
bool get_static_method(static_method& out, const char* class_name, const char* name, const char* signature);

// Deletes the local class reference and clears any exception the call left pending.
void end_call(static_method& m);

// A new Java string from UTF-8 text (null text gives null); the caller deletes the local reference.
jstring new_string(JNIEnv* env, const char* text);

// The UTF-8 bytes of a Java string in a new zero-terminated buffer from the C heap (the caller frees
// it), or null when the string is null or empty.
char* to_utf8(JNIEnv* env, jstring s);

}  // namespace jni
}  // namespace platform
