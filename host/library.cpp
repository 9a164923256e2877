// The shared library the game's Java side loads. Its natives and everything they reach are linked in
// from the layers' static libraries; referring to the natives' object keeps all of them in the library,
// and the script modules of the bindings are installed for start-up when the library is loaded.
#include "app/script_modules.h"
#include "bindings/module_list.h"

extern "C" int app_jni_natives_anchor();

namespace {
[[maybe_unused]] const int natives_linked = app_jni_natives_anchor();
[[maybe_unused]] const bool modules_installed = (app::set_script_modules(&swrap::module_list), true);
}  // namespace
