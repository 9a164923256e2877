/*
 * Links UI library downloads to the resource updater in both directions: start_down queues a file
 * there, and sui_down_manager passes the updater's progress and completion reports back to the one
 * sui_down it holds.
 */
#include "sui/sui_down.h"

#include "net/supdate/update_manager.h"

namespace sui {

int sui_down::start_down(const char* file) {
    if (!file) return 0;
    supdate::update_manager::instance().add(file, 100, supdate::sui_tag, supdate::sui_tag);
    // Says only that the file was queued; success or failure arrives later through file_complete.
    return 1;
}

int sui_down::file_complete(const char* file, bool ok) {
    return complete(file, ok ? sui_file_down_ok : sui_file_down_fail) ? 1 : 0;
}

sui_down_manager::sui_down_manager() : down_(new sui_down) {}

sui_down_manager::~sui_down_manager() {
    if (down_) down_->del_ref();
}

void sui_down_manager::install() {
    sdown_manager::get_instance().set_down(down_);
    supdate::set_ui_downloader(this);
}

bool sui_down_manager::file_complete(const char* path, bool ok) {
    return path && down_ && down_->file_complete(path, ok) != 0;
}

bool sui_down_manager::file_process(const char* path, unsigned received, unsigned size) {
    // The placeholders' scripts get the total first: allsize = the file's size, cursize = received.
    return path && down_ && down_->fprocess(path, size, received);
}

}  // namespace sui
