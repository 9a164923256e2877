#include "sui/sui_frame.h"

#include "sui/smanager.h"

namespace sui {

void update_ui_frame(unsigned, unsigned elapsed_ms) {
    smanager::get_instance().update(elapsed_ms);
}

}  // namespace sui
