/*
 * Tracks library files being fetched and swaps waiting placeholders for real widgets when a file
 * arrives. A request enters its path in the manager's map and goes to the downloader; later
 * requests for that path join the same pending file. The downloader reports back through complete,
 * which takes the file out of the map and has it build the elements or give up. Scripts and
 * containers can call back into this code halfway, so the walks use referenced snapshots and test
 * again whether a placeholder still belongs to the file.
 */
#include "sui/sdown.h"

#include <utility>

#include "core/log.h"
#include "sui/smanager.h"
#include "sui/sui_script.h"

namespace sui {

// ---- stemp ----

stemp::~stemp() {
    clear_down_lib();
    // Through set_replace, so that a replacement living on elsewhere loses its parent pointer to
    // this dying placeholder.
    set_replace(nullptr);
}

void stemp::visit(float x0, float y0, float alpha, float sx, float sy, bool gray) {
    if (replacement_) replacement_->visit(x0, y0, alpha, sx, sy, gray);
}

void stemp::set_replace(sbase* w) {
    if (w && refuses_child(w)) return;
    // The new reference comes before the old one goes, so setting the current replacement again
    // cannot destroy it. replacement_ is null while the old widget is detached, so a remove_child
    // call arriving then does nothing.
    if (w) w->add_ref();
    if (sbase* old = std::exchange(replacement_, nullptr)) {
        // The old replacement may live on elsewhere: it must not point back at this placeholder.
        if (old->get_parent() == this) old->set_parent(nullptr, false);
        old->del_ref();
    }
    replacement_ = w;
    if (w) w->set_parent(this, true);
}

void stemp::remove_child(sbase* child) {
    if (child && child == replacement_) set_replace(nullptr);
}

void stemp::set_down_lib(sdown_lib* d) {
    clear_down_lib();
    down_lib_ = d;
    if (d) {
        d->add_ref();
        d->add_stemp(this);
    }
}

void stemp::clear_down_lib() {
    if (!down_lib_) return;
    sdown_lib* d = down_lib_;
    // Cleared before the calls below: finish, fail and fprocess compare get_down_lib() with
    // themselves to skip a placeholder that has left. The final del_ref may destroy the file,
    // hence the local pointer.
    down_lib_ = nullptr;
    d->remove_stemp(this);
    d->del_ref();
}

void stemp::finish(sbase* element) {
    if (!script_read_.empty()) script_read(element, script_read_.c_str());
}

void stemp::fprocess(unsigned total, unsigned done) {
    if (!script_progress_.empty()) script_process(get_name(), total, done, script_progress_.c_str());
}

// ---- sdown ----

sdown::sdown() : manager_(&sdown_manager::get_instance()) {}

bool sdown::complete(const char* path, _sui_file_down_type result) {
    if (!path || !manager_) return false;
    manager_->complete(path, result);
    return true;
}

bool sdown::fprocess(const char* path, unsigned total, unsigned done) {
    if (!path || !manager_) return false;
    manager_->fprocess(path, total, done);
    return true;
}

// ---- sdown_lib ----

sdown_lib::sdown_lib(const char* lib_name, const char* path)
    : lib_name_(lib_name ? lib_name : ""), path_(path ? path : "") {}

void sdown_lib::add_stemp(stemp* p) {
    if (!p) return;
    for (stemp* q : placeholders_)
        if (q == p) return;
    // Stored without a reference: the placeholder's destructor takes it off the list through
    // clear_down_lib.
    placeholders_.push_back(p);
}

void sdown_lib::remove_stemp(stemp* p) {
    // The walks of finish and fprocess hold their own references, so a placeholder may leave at any time.
    for (auto it = placeholders_.begin(); it != placeholders_.end(); ++it)
        if (*it == p) {
            placeholders_.erase(it);
            return;
        }
}

clib::vector<clib::ref_ptr<stemp>> sdown_lib::snapshot() const {
    return clib::vector<clib::ref_ptr<stemp>>(placeholders_.begin(), placeholders_.end());
}

void sdown_lib::fprocess(unsigned total, unsigned done) {
    for (const clib::ref_ptr<stemp>& p : snapshot())
        if (p->get_down_lib() == this) p->fprocess(total, done);
}

void sdown_lib::finish() {
    clib::ref_ptr<sdown_lib> keep(this);
    busy_ = true;
    smanager& ui = smanager::get_instance();
    for (const clib::ref_ptr<stemp>& p : snapshot()) {
        // A placeholder that left meanwhile is skipped: one that left the file, and one that only this
        // walk still holds (its container, or the script's placeholder, let it go).
        if (p->get_down_lib() != this || p->get_ref() == 1) continue;
        sbase* element = ui.load_lib(path_.c_str(), p->get_element_name());
        if (sbase* parent = p->get_parent()) {
            // A null element leaves the placeholder in its container, still holding its reference
            // on this file.
            if (element) parent->replace(element, p.get());
        } else {
            p->finish(element);
            // The reference down_lib handed over with a placeholder made for a read script.
            p->clear_down_lib();
            // The walk's own reference keeps p valid here; it dies at the earliest when the
            // snapshot goes.
            p->del_ref();
        }
        if (element) element->del_ref();
    }
    placeholders_.clear();
    busy_ = false;
}

void sdown_lib::fail() {
    clib::ref_ptr<sdown_lib> keep(this);
    for (const clib::ref_ptr<stemp>& p : snapshot()) {
        if (p->get_down_lib() != this || p->get_ref() == 1 || p->get_parent()) continue;
        // No script learns of it, and nothing else would ever release it.
        clib::log::print_error("[UI ERROR] down lib: %s failed, placeholder %s released\n", path_.c_str(),
                               p->get_name());
        p->clear_down_lib();
        p->del_ref();
    }
}

// ---- sdown_manager ----

void sdown_manager::set_down(sdown* d) {
    down_ = clib::ref_ptr<sdown>(d);
}

void sdown_manager::start_down(const char* file, const char* lib, const char* element, stemp* placeholder) {
    if (!file || !lib) return;
    sdown_lib* d = get_lib(file);
    if (!d) {
        d = new sdown_lib(lib, file);
        if (!d) return;
        add_lib(file, d);
        // After this the map holds the one reference on d, so a downloader that calls complete
        // from start_down can free it; d must be looked up again before use.
        d->del_ref();
        if (down_) down_->start_down(file);
        // The downloader may have completed the file at once.
        d = get_lib(file);
    }
    if (placeholder) {
        if (element) placeholder->set_element_name(element);
        if (d) placeholder->set_down_lib(d);
    }
}

sdown_lib* sdown_manager::get_lib(const char* file) const {
    if (!file) return nullptr;
    auto it = libs_.find(clib::string(file));
    return it == libs_.end() ? nullptr : it->second;
}

void sdown_manager::add_lib(const char* file, sdown_lib* d) {
    if (!file || !d) return;
    // Taken before the slot's old reference is dropped, so entering the same object again under
    // its path does not free it.
    d->add_ref();
    sdown_lib*& slot = libs_[clib::string(file)];
    if (slot) slot->del_ref();
    slot = d;
}

// Placeholders are not told: they keep their references and go on waiting, and a later complete
// for this path finds no entry.
void sdown_manager::remove_lib(const char* file) {
    if (!file) return;
    auto it = libs_.find(clib::string(file));
    if (it == libs_.end()) return;
    sdown_lib* d = it->second;
    libs_.erase(it);
    d->del_ref();
}

void sdown_manager::fprocess(const char* file, unsigned total, unsigned done) {
    if (sdown_lib* d = get_lib(file)) {
        // A progress script may complete or remove this file, which would drop the map's reference
        // during the walk.
        clib::ref_ptr<sdown_lib> keep(d);
        d->fprocess(total, done);
    }
}

void sdown_manager::complete(const char* file, _sui_file_down_type result) {
    if (!file) return;
    auto it = libs_.find(clib::string(file));
    if (it == libs_.end()) return;
    // Out of the map first: the map's reference is now this one.
    clib::ref_ptr<sdown_lib> d = clib::ref_ptr<sdown_lib>::adopt(it->second);
    libs_.erase(it);
    if (result == sui_file_down_ok)
        d->finish();
    else
        d->fail();
}

void sdown_manager::clear() {
    // Starts from begin() again on each pass, since releasing placeholders in fail can change the
    // map.
    while (!libs_.empty()) {
        auto it = libs_.begin();
        clib::ref_ptr<sdown_lib> d = clib::ref_ptr<sdown_lib>::adopt(it->second);
        libs_.erase(it);
        d->fail();
    }
}

}  // namespace sui
