// The component's parts that come from UI libraries: init from element and painter records, and
// children added by library path, with a placeholder and a download for a library that is missing.
#include "sui/sbase_factory.h"
#include "sui/scomponent.h"
#include "sui/sdata.h"
#include "sui/sdown.h"
#include "sui/smanager.h"
#include "sui/spainter.h"

namespace sui {

bool scomponent::init(sdata* record) {
    if (!sbase::init(record)) return false;
    auto* c = dynamic_cast<sdata_component*>(record);
    if (!c) return false;
    delay_ = c->frame_interval;
    loop_ = c->loop != 0;
    start_frame_ = unsigned(c->start_frame);
    restart_on_run_ = c->restart != 0;
    rep_count_ = c->repeat_count;
    for (sdata_component_frame* fr : c->frames) {
        sframe* f = new sframe();
        if (!f) continue;
        for (spainter* p : fr->painters) {
            sbase* w = sbase_factory::create_sbase(p);
            if (!w) continue;
            w->set_parent(this, true);
            f->add_sbase(w);
            w->del_ref();
        }
        add_frame(f);
        f->del_ref();
    }
    // The record's start frame is shown now, so the first start keeps it rather than going to frame 0.
    _frame(start_frame_);
    first_run_ = false;
    return true;
}

bool scomponent::init(spainter* painter) {
    if (!sbase::init(painter)) return false;
    // A component painter's own settings override the element record's.
    if (auto* c = dynamic_cast<spainter_component*>(painter)) {
        loop_ = c->loop != 0;
        start_frame_ = unsigned(c->start_frame);
        restart_on_run_ = c->restart != 0;
        rep_count_ = c->repeat_count;
    }
    _frame(start_frame_);
    first_run_ = false;
    return true;
}

bool scomponent::place(unsigned frame, const unsigned* index, sbase* child) {
    return index ? add(frame, *index, child) : add(frame, child);
}

bool scomponent::add_by_name(unsigned frame, const unsigned* index, const char* name, sbase* fallback,
                             bool download, const char* replacement) {
    if (!name) return false;
    smanager& ui = smanager::get_instance();
    clib::string file, lib, element;
    if (sbase* w = ui.load_lib(name, file, lib, element)) {
        const bool ok = place(frame, index, w);
        w->del_ref();
        return ok;
    }
    if (!download) return fallback && place(frame, index, fallback);
    // The placeholder would hold the fallback below this component.
    if (fallback && refuses_child(fallback)) return false;
    clib::ref_ptr<stemp> p = clib::ref_ptr<stemp>::adopt(new stemp());
    if (!p) return false;
    if (replacement) {
        clib::string rf, rl, re;
        clib::ref_ptr<sbase> r = clib::ref_ptr<sbase>::adopt(ui.load_lib(replacement, rf, rl, re));
        p->set_replace(r.get());
    } else {
        p->set_replace(fallback);
    }
    const bool ok = place(frame, index, p.get());
    sdown_manager::get_instance().start_down(file.c_str(), lib.c_str(), element.c_str(), p.get());
    return ok;
}

bool scomponent::add(unsigned frame, const char* name, sbase* fallback, bool download) {
    return add_by_name(frame, nullptr, name, fallback, download, nullptr);
}

bool scomponent::add(unsigned frame, const char* name, const char* replacement) {
    return add_by_name(frame, nullptr, name, nullptr, true, replacement);
}

bool scomponent::add(unsigned frame, unsigned index, const char* name, sbase* fallback, bool download) {
    return add_by_name(frame, &index, name, fallback, download, nullptr);
}

bool scomponent::add(unsigned frame, unsigned index, const char* name, const char* replacement) {
    return add_by_name(frame, &index, name, nullptr, true, replacement);
}

}  // namespace sui
