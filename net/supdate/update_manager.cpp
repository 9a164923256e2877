/*
 * Turns script requests and server messages into a single stream of downloads. A request or an
 * operation list becomes a group of records, which groups share by path through paths_. new_down()
 * decides whether a group takes over from current_, and next_down() starts its next record or
 * closes it and moves on. Server messages act on the current record until file_complete() hands it
 * to a verification task, whose last step forgets the record or retries it and wakes an idle
 * queue. Script calls can re-enter the manager, so function names are copied and records held by
 * reference around them.
 */
#include "net/supdate/update_manager.h"

#include <algorithm>
#include <limits>

#include "core/file_util.h"
#include "core/log.h"
#include "core/script_engine_callback.h"
#include "core/singleton.h"
#include "core/task.h"

namespace supdate {
namespace {

// Auto-update operations that the server failed to send are asked for again this often.
constexpr unsigned max_operation_retries = 3;
// A script group added at level 1000 waits behind a running auto-update group; one at 1001
// interrupts it.
constexpr short auto_level = 1000;

// Levels are stored as short. A plain cast would turn 40000 into -25536 and put the group last;
// clamping gives 32767.
short clamp_level(unsigned level) {
    return short(std::min<unsigned>(level, unsigned(std::numeric_limits<short>::max())));
}

clib::taskmanager& tasks() {
    return clib::singleton<clib::taskmanager>::get_instance();
}

}  // namespace

update_manager& update_manager::instance() {
    return clib::singleton<update_manager>::get_instance();
}

bool update_manager::init() {
    net_handler::instance().init();
    return true;
}

bool update_manager::create(clib::net_manager* manager, const char* host, const char* port,
                            const char* net_state) {
    net_handler& h = net_handler::instance();
    // Set before connecting, so the name is in place for any state reported on the way.
    h.net_state_fn = net_state ? net_state : "";
    h.asyc_connect(manager, host, port);
    return true;
}

void update_manager::reconnect() {
    net_handler::instance().connect();
}

void update_manager::disconnect() {
    net_handler::instance().disconnect();
}

bool update_manager::is_connect() const {
    return net_handler::instance().get_session() != nullptr;
}

void update_manager::set_device_id(unsigned id) {
    net_handler::instance().device_id = id;
}

void update_manager::set_channel_id(int id) {
    net_handler::instance().channel_id = id;
}

// --- operations ----------------------------------------------------------------------------------

void update_manager::send_check_op() {
    net_handler& h = net_handler::instance();
    // The server is given the first operation wanted, not the last one held: last_opid_ 41 asks
    // from 42, while 0 stays 0.
    nupdate::check_op(h.get_session(), h.device_id, last_opid_ ? last_opid_ + 1 : 0, op_value_, h.channel_id);
}

void update_manager::check_op(unsigned op_value, unsigned last_opid, const char* progress,
                              const char* complete, const char* op_return_fn) {
    // Holds back start() until op_version() closes the check or stop() gives it up.
    check_pending_ = true;
    received_ops_ = 0;
    op_value_ = op_value;
    last_opid_ = last_opid;
    if (progress) auto_progress_fn_ = progress;
    if (complete) auto_complete_fn_ = complete;
    if (op_return_fn) op_return_fn_ = op_return_fn;
    send_check_op();
}

// Closes a check. Lists of 50, 50 and 20 records bring received_ops_ to 120, which matches an
// announced 120; if the list of 20 is lost, 100 differs from 120 and the completion is reported as
// failed.
void update_manager::op_version(unsigned first, unsigned count) {
    if (!op_return_fn_.empty()) {
        // A copy, because the script may call check_op() and replace op_return_fn_ while its text
        // is still in use.
        clib::string fn = op_return_fn_;
        script_op_return(fn.c_str(), first, auto_group_ ? auto_group_->get_total_size() : 0,
                         auto_group_ ? auto_group_->group_id : 0);
    }
    // Cleared before the completion report, so that script function can already call start().
    check_pending_ = false;
    // An announced count that differs from the records received means a list was lost: the check
    // failed.
    const bool whole = count == received_ops_;
    if (!whole)
        clib::log::print_error("[DOWN] operation count %u announced, %u received", count, received_ops_);
    received_ops_ = 0;
    clib::string fn = auto_complete_fn_;
    report_complete(fn.c_str(), " ", last_opid_, 0, count, whole);
    // No operations means no auto-update group to schedule, so the current group, if there is one,
    // is moved on here.
    if (count == 0) next_down();
}

// May be called several times per check: the lists gather in one auto_group_, which stays out of
// groups_ until start_auto_update().
void update_manager::op_return(const op_list& ops) {
    // Counts records before any are skipped, since op_version() compares with the number
    // announced, deletions and empty paths included.
    received_ops_ += unsigned(ops.size());
    if (!auto_group_) {
        if (ops.empty()) return;
        auto_group_ = new update_group(auto_level, auto_progress_fn_.c_str(), auto_complete_fn_.c_str());
        auto_group_->auto_flag = true;
    }
    for (const op_data& op : ops) {
        if (op.path.empty()) continue;
        // Deletions are carried out at once and create no record; downloads wait for
        // start_auto_update().
        if (op.type == update::op_delete) {
            clib::file_util::fremove(op.path.c_str(), false);
            continue;
        }
        update* r = find(op.path.c_str());
        // A known path keeps its one record. An auto_update takes the newer opid, a plain record
        // queued by add() has none to renew, and either leaves the auto group before it is
        // registered there again below.
        if (r) {
            if (auto* a = dynamic_cast<auto_update*>(r)) a->opid = op.opid;
            auto_group_->remove_udpate(r);
        } else {
            r = new auto_update(op.type, op.opid);
            r->set_path(op.path.c_str());
            // The map owns one reference to the record, given back by forget() or remove_all().
            // The key is r->path because forget() searches by it.
            paths_[r->path] = r;
        }
        // A record under verification keeps its size: the task worker is reading it.
        if (!r->verifying) r->size = op.size;
        r->regist(auto_group_);
    }
}

bool update_manager::start_auto_update() {
    if (!auto_group_) return true;
    update_group* g = auto_group_;
    // Detached first, so operations that arrive later build a new group instead of growing the one
    // being downloaded.
    auto_group_ = nullptr;
    groups_.push_back(g);
    new_down(g);
    return true;
}

void update_manager::device_error(const char* a, const char* b) {
    clib::string fn = error_fn_;
    script_error(fn.c_str(), a, b);
}

// --- queuing -------------------------------------------------------------------------------------

unsigned update_manager::add(const char* path, unsigned level, const char* progress, const char* complete) {
    if (!path) return 0;
    clib::vector<clib::string> paths;
    paths.push_back(path);
    return add(paths, level, progress, complete);
}

// A path that is already queued is not downloaded twice: its existing record is registered with
// the new group as well.
unsigned update_manager::add(const clib::vector<clib::string>& paths, unsigned level, const char* progress,
                             const char* complete) {
    auto* g = new update_group(clamp_level(level), progress, complete);
    groups_.push_back(g);
    for (const clib::string& path : paths) {
        update* r = find(path.c_str());
        if (!r) {
            r = new update(update::op_download);
            r->set_path(path.c_str());
            paths_[r->path] = r;
        }
        r->regist(g);
    }
    // Read before new_down(), which may finish the group and delete it.
    const unsigned id = g->group_id;
    new_down(g);
    return id;
}

bool update_manager::change_level(unsigned group_id, unsigned level) {
    // Collected first, because new_down() can remove groups and so upset a loop over groups_.
    clib::vector<update_group*> matching;
    for (update_group* g : groups_)
        if (g->group_id == group_id) matching.push_back(g);
    for (update_group* g : matching) {
        // An earlier pass may have deleted this group. The pointer is only compared here, and used
        // once it is found in the list.
        if (std::find(groups_.begin(), groups_.end(), g) == groups_.end()) continue;
        g->level = clamp_level(level);
        new_down(g);
    }
    return false;
}

bool update_manager::remove_by_groupid(unsigned group_id) {
    for (update_group* g : groups_) {
        if (g->group_id != group_id) continue;
        // Noted now, since remove_group() clears current_. The return below also matters: the
        // erase invalidates the loop's iterators.
        const bool was_current = g == current_;
        g->stop();
        remove_group(g);
        if (was_current) next_group();
        return true;
    }
    return false;
}

// Expects a scheduled group and deletes it after current_ and groups_ have let go of it. It picks
// no successor; that is left to the caller.
void update_manager::remove_group(update_group* g) {
    if (current_ == g) current_ = nullptr;
    groups_.erase(std::remove(groups_.begin(), groups_.end(), g), groups_.end());
    g->clear_all();
    delete g;
}

void update_manager::remove_all() {
    if (auto_group_) {
        update_group* g = auto_group_;
        auto_group_ = nullptr;
        g->clear_all();
        delete g;
    }
    if (current_) current_->stop();
    current_ = nullptr;
    // The lists are moved into locals, so the members are already empty while groups and records
    // are torn down. A record under verification survives through the task's own reference.
    clib::vector<update_group*> groups;
    groups.swap(groups_);
    for (update_group* g : groups) {
        g->clear_all();
        delete g;
    }
    auto paths = std::move(paths_);
    paths_.clear();
    for (auto& entry : paths) entry.second->del_ref();
}

float update_manager::get_speed() {
    return update::calc_speed();
}

void update_manager::speed_statistics_data(unsigned count, unsigned length) {
    update::v_info.set_section_data(count, length);
}

void update_manager::forget(update* r) {
    auto it = paths_.find(r->path);
    // After remove_all() the same path may be queued again while the old record is still being
    // verified. The old record must then not evict the new one.
    if (it == paths_.end() || it->second != r) return;
    paths_.erase(it);
    r->del_ref();
}

update* update_manager::find(const char* path) const {
    auto it = paths_.find(clib::string(path ? path : ""));
    return it == paths_.end() ? nullptr : it->second;
}

// --- choosing ------------------------------------------------------------------------------------

update_group* update_manager::best_group() const {
    // With levels 5, 9 and 9 the third group wins, because >= lets a later equal replace an
    // earlier one.
    update_group* best = nullptr;
    for (update_group* g : groups_)
        if (!best || g->level >= best->level) best = g;
    return best;
}

// Calls next_down(), which may call back here after closing a group. The recursion ends because
// each closed group has left groups_.
void update_manager::next_group() {
    if (current_) return;
    current_ = best_group();
    if (current_) next_down();
}

// Decides who downloads after a group was added or its level changed. An idle manager takes the
// group at once; otherwise it must be strictly higher to interrupt. The interrupted group stays in
// groups_ and is chosen again later by best_group().
void update_manager::new_down(update_group* g) {
    if (!current_) {
        current_ = g;
        next_down();
        return;
    }
    if (g != current_) {
        if (g->level <= current_->level) return;
        current_->stop();
        current_ = g;
        next_down();
        return;
    }
    // The current group's own level changed: a group that now outranks it takes over.
    update_group* best = best_group();
    // Ties leave the running transfer alone: if the current group drops from 10 to 5, a group at 7
    // takes over but another at 5 does not.
    if (!best || best == g || best->level <= g->level) return;
    g->stop();
    current_ = best;
    next_down();
}

void update_manager::start() {
    if (check_pending_) return;
    if (!current_) {
        next_group();
        return;
    }
    // When there is no current record, or it refuses to start, the queue is moved on instead of
    // standing still.
    update* r = current_record();
    if (!r || !r->start()) next_down();
}

void update_manager::stop() {
    // Otherwise a check that was never answered would keep blocking start().
    check_pending_ = false;
    if (current_) current_->stop();
}

void update_manager::next_down() {
    // Script reports may change the groups, so every step reads the manager's fields anew.
    while (current_) {
        update* next = current_->get_next_down();
        if (next && next->op_type == update::op_delete) {
            // Keeps the record alive through complete() and forget(), which can give up other
            // references to it.
            clib::ref_ptr<update> r(next);
            r->del_file();
            r->complete(true);
            forget(r.get());
            continue;
        }
        if (next) {
            // Set before start(), because the server's replies are matched against the current
            // record.
            current_->current = next;
            next->start();
            return;
        }
        // Nothing to start, yet records remain, for example files under verification. The group
        // stays current, and the task's last step calls next_down() again.
        if (!current_->records.empty()) return;
        update_group* g = current_;
        const bool empty = g->total == 0;
        // Copied because remove_group() deletes the group; the report follows the removal, so the
        // script sees the queue without it.
        clib::string fn = g->complete_fn;
        remove_group(g);
        if (empty) report_complete(fn.c_str(), "", 0, 0, 0, true);
        update::v_info.clear();
        next_group();
        return;
    }
}

// --- transfers -----------------------------------------------------------------------------------

void update_manager::file_start(const char* key, unsigned file_id, unsigned size) {
    update* cur = current_record();
    // Drops a late answer for a file that is no longer current, as after a higher group took over.
    if (!cur || !key || cur->key != key) return;
    clib::ref_ptr<update> r(cur);
    clib::string fn = current_->progress_fn;
    r->file_id = file_id;
    r->onstart(size, fn.c_str());
}

void update_manager::file_data(unsigned file_id, unsigned offset, unsigned length,
                               const unsigned char* bytes) {
    update* cur = current_record();
    // Data must continue exactly where the record ends: with 4096 bytes received, a block at
    // offset 0 or 8192 is ignored. A file_id of 0 is refused even if the record's own is 0.
    if (!cur || file_id == 0 || file_id != cur->file_id || offset != cur->received) return;
    clib::ref_ptr<update> r(cur);
    clib::string fn = current_->progress_fn;
    r->ondata(length, bytes, fn.c_str());
}

// Gives up the whole current group and asks again from last_opid_, reusing the stored op_value_
// and function names.
void update_manager::operation_error() {
    if (!current_ || !current_->current) return;
    current_->current->onerror();
    remove_group(current_);
    send_check_op();
}

void update_manager::file_complete(const char* key, unsigned, int failed) {
    update* cur = current_record();
    if (!cur || !key || cur->key != key) return;
    clib::ref_ptr<update> r(cur);
    r->stop();
    if (failed) {
        if (!current_->auto_flag) {
            r->complete(false);
            forget(r.get());
            next_down();
            return;
        }
        const unsigned opid = r->get_opid();
        // The count belongs to one operation; a failure of another opid starts again at 1. For the
        // same opid, failures one to three each ask for the operations again, and the fourth makes
        // the count 4, above the limit, and gives the file up.
        if (opid != failing_opid_ || failure_count_ == 0) {
            failing_opid_ = opid;
            failure_count_ = 1;
            operation_error();
            return;
        }
        if (++failure_count_ <= max_operation_retries) {
            operation_error();
            return;
        }
        failure_count_ = 0;
        // Moves past the abandoned operation, so the next check asks for what follows it.
        last_opid_ = opid;
        r->complete(false);
        forget(r.get());
        next_down();
        return;
    }
    // Frees the download slot for next_down() below, while verifying marks the record as in use by
    // the task.
    current_->current = nullptr;
    r->verifying = true;
    auto t = clib::ref_ptr<clib::task>::adopt(new clib::task(
        r.get(), [](clib::task* t) { return static_cast<update*>(t->data)->oncomplete(); },
        [this](clib::task* t) {
            file_complete_asyc_ok(static_cast<update*>(t->data));
            return true;
        },
        [this](clib::task* t) {
            file_complete_asyc_error(static_cast<update*>(t->data));
            return true;
        },
        nullptr));
    // The task's reference on the record, given back by its complete or error step.
    r->add_ref();
    // If the task cannot be queued, its error step is run by hand, so the added reference is still
    // given back and the retry rules apply.
    if (!t || !tasks().add_task(t.get())) file_complete_asyc_error(r.get());
    next_down();
}

void update_manager::file_complete_asyc_ok(update* record) {
    auto r = clib::ref_ptr<update>::adopt(record);
    r->verifying = false;
    // The new copy is in place: lookups must see its size, not a size probed before the rename.
    clib::file_util::clear_cache(r->path.c_str(), false);
    // An opid of 0 marks a record without an operation, which must not reset the position.
    if (r->get_opid() != 0) last_opid_ = r->get_opid();
    r->discard_data();
    r->complete(true);
    forget(r.get());
    // Skipped while another file is downloading. If the queue is idle, this also closes a group
    // that was waiting for its last verification.
    if (!current_record()) next_down();
}

void update_manager::file_complete_asyc_error(update* record) {
    auto r = clib::ref_ptr<update>::adopt(record);
    r->verifying = false;
    // Bytes that failed the checks can never pass them: the retry starts from byte 0.
    r->discard_data();
    // With retries at 3, three failed checks count down to 2, 1 and 0, and the fourth reports
    // failure. The restart happens here only if the current group is idle and holds the record;
    // otherwise the record just stays registered.
    if (r->retries > 0) {
        --r->retries;
        if (current_ && !current_->current &&
            std::find(current_->records.begin(), current_->records.end(), r.get()) !=
                current_->records.end()) {
            current_->current = r.get();
            r->start();
        }
        return;
    }
    r->complete(false);
    forget(r.get());
    if (!current_record()) next_down();
}

}  // namespace supdate
