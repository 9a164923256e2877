// The application's UI library downloader: sui::sui_down fetches a missing UI library through the
// resource updater under the tag "__sui__", and sui::sui_down_manager takes the updater's progress and
// completion reports of such files back to the download manager (sui/sdown.h), before any script sees
// them. Start-up installs it with install().
//
// Threading: GL thread only (the updater reports from its main-thread delivery).
#pragma once

#include "core/object.h"
#include "core/singleton.h"
#include "net/supdate/update.h"
#include "sui/sdown.h"

namespace sui {

class sui_down : public sdown {
public:
    // 0 for null; else the file is queued on the updater at level 100 with "__sui__" as both function
    // names, and 1.
    int start_down(const char* file) override;
    // The download manager's completion: downloaded when ok, else not.
    int file_complete(const char* file, bool ok);
};

class sui_down_manager : public supdate::ui_downloader {
public:
    static sui_down_manager& get_instance() { return clib::singleton<sui_down_manager>::get_instance(); }
    sui_down_manager();
    ~sui_down_manager() override;

    // Installs the held downloader on the download manager and this object on the updater.
    void install();
    // The updater's reports of "__sui__" files: the path, and for progress the bytes received and the
    // file's size, which the placeholders' scripts get as cursize and allsize.
    bool file_complete(const char* path, bool ok) override;
    bool file_process(const char* path, unsigned received, unsigned size) override;

    sui_down* get_down() const { return down_; }

private:
    sui_down* down_;  // one reference
};

}  // namespace sui
