// supdate::update_manager: the updater's scheduler. Scripts queue files in prioritised groups; the
// server's list of file operations becomes the auto-update group (level 1000). One file is downloaded
// at a time, from the group with the highest level (the one added last among equals); a finished file
// is checked and stored by a task on the shared task worker while the next one downloads. A file that
// fails its checks is asked for again from byte 0 (3 retries); a file the server fails to send is
// reported failed, or, in the auto-update group, makes the manager ask for the operations again (3
// times). Progress, completion, the operation list, device errors and the session state reach named
// script functions.
//
// The application calls init() at start-up; scripts reach the rest through the gupdate module.
//
// Threading: the main thread only, except the task's check and store (task worker), which touch only
// the record under verification. No locks.
#pragma once

#include <cstdint>

#include "core/memory_allocator.h"
#include "net/net_manager.h"
#include "net/supdate/net_update.h"
#include "net/supdate/update.h"

namespace supdate {

class update_manager {
public:
    static update_manager& instance();

    update_manager() = default;
    update_manager(const update_manager&) = delete;
    update_manager& operator=(const update_manager&) = delete;

    // Registers the update module on the handler; true.
    bool init();
    // Sets the net-state function and connects to host and port on the manager; true.
    bool create(clib::net_manager* manager, const char* host, const char* port, const char* net_state);
    void reconnect();
    void disconnect();
    bool is_connect() const;
    void set_device_id(unsigned id);
    void set_channel_id(int id);
    void set_error_script(const char* fn) { error_fn_ = fn ? fn : ""; }

    // Asks the server for its operations after last_opid; a null name keeps the stored one.
    void check_op(unsigned op_value, unsigned last_opid, const char* progress, const char* complete,
                  const char* op_return_fn);
    // Schedules the auto-update group; true.
    bool start_auto_update();
    // One file in a new group; 0 for a null path, else the group id.
    unsigned add(const char* path, unsigned level, const char* progress, const char* complete);
    // The paths in one new group; the group id.
    unsigned add(const clib::vector<clib::string>& paths, unsigned level, const char* progress,
                 const char* complete);
    // Sets the level of every group with the id (clamped to the 16-bit range) and re-decides; false.
    bool change_level(unsigned group_id, unsigned level);
    bool remove_by_groupid(unsigned group_id);
    void remove_all();
    float get_speed();
    void speed_statistics_data(unsigned count, unsigned length);
    // Resumes the transfer (nothing while an operation check is pending); stops it.
    void start();
    void stop();

    // The server's messages.
    void device_error(const char* a, const char* b);
    void op_version(unsigned first, unsigned count);
    void op_return(const op_list& ops);
    void file_start(const char* key, unsigned file_id, unsigned size);
    void file_data(unsigned file_id, unsigned offset, unsigned length, const unsigned char* bytes);
    void file_complete(const char* key, unsigned value, int failed);

    // Drops the record from the path map when the map holds this very record.
    void forget(update* r);

    // Inspection.
    update* find(const char* path) const;
    std::size_t record_count() const { return paths_.size(); }
    const clib::vector<update_group*>& get_groups() const { return groups_; }
    update_group* get_current_group() const { return current_; }
    update_group* get_auto_group() const { return auto_group_; }
    unsigned get_last_opid() const { return last_opid_; }
    bool is_check_pending() const { return check_pending_; }

private:
    void next_down();
    void next_group();
    void new_down(update_group* g);
    update_group* best_group() const;
    void remove_group(update_group* g);
    void operation_error();
    void send_check_op();
    void file_complete_asyc_ok(update* r);
    void file_complete_asyc_error(update* r);
    update* current_record() const { return current_ ? current_->current : nullptr; }

    clib::map<clib::string, update*> paths_;
    clib::vector<update_group*> groups_;
    update_group* current_ = nullptr;
    update_group* auto_group_ = nullptr;
    unsigned last_opid_ = 0;
    unsigned op_value_ = 0;
    unsigned failing_opid_ = 0;
    unsigned failure_count_ = 0;
    clib::string op_return_fn_;
    clib::string error_fn_;
    clib::string auto_progress_fn_;
    clib::string auto_complete_fn_;
    bool check_pending_ = false;
    unsigned received_ops_ = 0;  // operation records received since the last check was sent
};

}  // namespace supdate
