// The list of script modules start-up opens, in registration order (app::set_script_modules takes it).
#pragma once

#include "app/script_modules.h"

namespace swrap {

const app::script_module* module_list(std::size_t& count);

}  // namespace swrap
