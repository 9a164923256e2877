// The shared library the game's Java side loads. Its natives and everything they reach are linked in
// from the layers' static libraries; referring to the natives' object keeps all of them in the library,
// and the bindings are plugged into the application shell when the library is loaded.
#include "bindings/module_list.h"

extern "C" int app_jni_natives_anchor();

namespace {
[[maybe_unused]] const int natives_linked = app_jni_natives_anchor();
[[maybe_unused]] const bool bindings_installed = (swrap::install_shell_bindings(), true);
}  // namespace
