#include "sui/sui_frame.h"

#include "sui/font_resources_manager.h"
#include "sui/smanager.h"

namespace sui {

void update_ui_frame(unsigned tick, unsigned elapsed_ms) {
    smanager::get_instance().update(elapsed_ms);
    font_resources_manager::get_instance().update(tick);
}

}  // namespace sui
