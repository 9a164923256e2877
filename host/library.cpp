// The shared library the game's Java side loads. Its natives and everything they reach are linked in
// from the layers' static libraries; referring to the natives' object keeps all of them in the library.
extern "C" int app_jni_natives_anchor();

namespace {
[[maybe_unused]] const int natives_linked = app_jni_natives_anchor();
}
