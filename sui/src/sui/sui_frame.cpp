#include "sui/sui_frame.h"

#include "core/time_ex.h"
#include "sui/animated_resource.h"
#include "sui/font_resources_manager.h"
#include "sui/reload_texture_manager.h"
#include "sui/smanager.h"
#include "sui/stexture_manager.h"
#include "sui/sui_release_manager.h"
#include "sui/texture_factory.h"

namespace sui {

void update_ui_frame(unsigned tick, unsigned elapsed_ms) {
    texture_factory::get_instance().update();
    stexture_manager::get_instance().update();
    sui_release_manager::get_instance().update();
    // The cache compares 64-bit ticks: the frame's 32-bit tick would wrap into an early release.
    animated_resource_manager::get_instance().update(clib::time_ex::get_tick());
    smanager::get_instance().update(elapsed_ms);
    font_resources_manager::get_instance().update(tick);
    reload_texture_manager::get_instance().update(tick);
}

}  // namespace sui
