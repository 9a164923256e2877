/*
 * Runs a widget whose picture is built from parts kept in two maps by type: settings_ holds what
 * was asked of a part, loaded_ holds its retained resource and a pointer into settings_. The
 * common setters only record values and raise changed flags; update_view() pushes them into the
 * base class and lowers the flags. A background load goes through load_async_ex(),
 * load_async_start() and ani_res_data_loaded(), and ends in on_loaded() once both maps have the
 * same size, while load_file_ex() does its work in one call. On each tick update() counts finished
 * loops, lets the base advance, drops finished parts and runs scripts last.
 */
#include "sui/sanimation.h"

#include "core/log.h"
#include "core/time_ex.h"
#include "platform/engine/director.h"
#include "platform/engine/gl_view.h"
#include "platform/engine/matrix.h"
#include "sui/smanager.h"
#include "sui/spainter.h"
#include "sui/sui_script_ani.h"

namespace sui {

// Each constructor increments this first, so the first widget gets 610001 and no two widgets are
// created with the same sign.
int sanimation::create_sign = 610000;
int sanimation::destory_sign = 61000000;

sanimation::sanimation() : ready_sign_(++create_sign) {
    // The callback holds a bare this, so it may be called only while the widget lives; the
    // destructor clears the ready sign for that reason.
    loaded_callback_ = [this](animated_resource_data* d) { ani_res_data_loaded(d); };
}

sanimation::~sanimation() {
    // Gives back the reference taken with retain() when the part was loaded.
    for (auto& [type, rec] : loaded_) rec.data->release();
    loaded_.clear();
    // del_ref() balances the add_ref() in add(). It comes last because it may destroy the child.
    for (sbase* child : attached_) {
        child->stop_run();
        child->set_parent(nullptr, false);
        child->del_ref();
    }
    attached_.clear();
    animated_resource_manager::get_instance().clear_ready_sign(ready_sign_);
    ready_sign_ = ++destory_sign;
}

// ---- frame ----

bool sanimation::update(unsigned int) {
    // The argument is ignored and the clock is read instead. The cast picks the unsigned long
    // overload; an unsigned int here would call this same method again.
    update((unsigned long)clib::time_ex::get_tick());
    return true;
}

// Counts down the loops of each loaded part. Types are collected during the walk and handled
// afterwards, because erasing from loaded_ inside the loop would break the iteration. With
// loop_count 3, a tick that reports 2 finished loops leaves 1, and the next finished loop brings
// it to 0 and ends the part.
bool sanimation::update(unsigned long now) {
    clib::vector<std::uint16_t> ended;
    clib::vector<std::uint16_t> removed;
    for (auto& [type, rec] : loaded_) {
        animated_type_data* s = rec.settings;
        // -1 means endless: nothing is counted and no loop-end script runs for the part.
        if (s->loop_count == -1) continue;
        int n = 0;
        if (!is_frame_end(rec.data->get_resource(), now, &n)) continue;
        s->loop_count -= n;
        if (s->loop_count <= 0) {
            // Back to -1, so a part that has finished is not counted or reported again on the next
            // tick.
            s->loop_count = -1;
            if (s->remove_at_end) {
                // Only the base lets go of the resource here; the data reference and the settings
                // stay until the walk is over.
                remove_resource(rec.data->get_resource());
                removed.push_back(type);
            } else {
                // 255 means the part has no frame of its own, so the frame before the common one
                // is used: frame_ 5 gives 4, and frame_ 0 wraps to 255, the value set_stop_by()
                // passes too.
                std::uint8_t f = s->frame != 255 ? s->frame : std::uint8_t(frame_ - 1);
                set_stop(rec.data->get_resource(), true, f);
            }
        }
        // Reached at the end of a loop even when more loops remain, so the script hears of each
        // tick in which a counted loop ended, not just the last.
        ended.push_back(type);
    }
    animated_base::update(now);
    // The loaded entry goes first because it points into the settings entry.
    for (std::uint16_t type : removed) {
        release_loaded(type);
        settings_.erase(type);
    }
    // A script may drop the last outside reference to this widget; keep holds it until the loop is
    // done.
    clib::ref_ptr<sanimation> keep(this);
    // The scripts run over a local list after all map changes, so they may add or remove parts. A
    // part with remove_at_end is already gone when its script is told.
    for (std::uint16_t type : ended) call_script_ani_loop_end(type);
    return true;
}

bool sanimation::start_run() {
    smanager::get_instance().add_update(this);
    return true;
}

bool sanimation::stop_run() {
    smanager::get_instance().remove_update(this);
    return true;
}

void sanimation::play() {
    animated_base::play();
}

void sanimation::stop() {
    animated_base::stop();
}

bool sanimation::init(sdata* record) {
    return sbase::init(record);
}

// A null painter is refused. Painters of other types are accepted too, but only a
// spainter_animation supplies a draw offset.
bool sanimation::init(spainter* painter) {
    if (!painter || !sbase::init(painter)) return false;
    if (auto* a = dynamic_cast<spainter_animation*>(painter))
        set_draw_offset(float(a->offset_x), float(a->offset_y));
    return true;
}

void sanimation::set_render_alpha(float r) {
    if (r == get_render_alpha()) return;
    sbase::set_render_alpha(r);
    // Maps 0..1 to 0..255 with the fraction cut off, so 0.5 gives 127.
    layer_->set_alpha(std::uint8_t(unsigned(int(r * 255)) % 256));
}

bool sanimation::on_touch_end(touch_list& touches) {
    // A touch that ends outside the widget is handled as a cancel, and the end script does not
    // run.
    if (!check_touch(touches)) return on_touch_canel(touches);
    bool handled = false;
    call_script_end(touches, handled);
    return handled;
}

// ---- attached widgets ----

void sanimation::add(unsigned int, sbase* child) {
    if (!child || refuses_child(child)) return;
    // A child that is already attached moves to the back of the list, so it is drawn last, and its
    // run is restarted. It gets no second reference.
    for (auto it = attached_.begin(); it != attached_.end(); ++it) {
        if (*it != child) continue;
        child->stop_run();
        child->start_run();
        attached_.erase(it);
        attached_.push_back(child);
        return;
    }
    // This reference belongs to the widget and is dropped in remove_child() or the destructor.
    child->add_ref();
    child->set_parent(this, true);
    child->start_run();
    attached_.push_back(child);
}

// Takes the child off the list before stopping and releasing it. del_ref() must be last, since the
// child may be destroyed by it. A child that is not attached is ignored.
void sanimation::remove_child(sbase* child) {
    for (auto it = attached_.begin(); it != attached_.end(); ++it) {
        if (*it != child) continue;
        attached_.erase(it);
        child->stop_run();
        child->set_parent(nullptr, false);
        child->del_ref();
        return;
    }
}

// ---- drawing ----

void sanimation::visit(float x0, float y0, float alpha, float sx, float sy, bool gray) {
    if (!shown_) return;
    // Gray is inherited: a gray parent makes this widget gray whatever its own setting.
    if (!gray) gray = enable_gray_;
    sbase::visit(x0, y0, alpha, sx, sy, gray);
    if (filter_by_scene_ || filter_by_screen_) {
        _srect v = get_view_rect();
        // The view rectangle in the caller's coordinates. With x0 100, sx 2 and v.x -10 the left
        // edge is 80; a width of 50 at own scale 1 gives 100, so the right edge is 180.
        float L = x0 + sx * v.x, T = y0 + sy * v.y;
        float W = sx * v.width * own_scale_x_, H = sy * v.height * own_scale_y_;
        if (filter_by_scene_) {
            engine::scene* scene = engine::director::get_instance().get_running_scene();
            if (scene) {
                const engine::size& c = scene->get_content_size();
                // The comparisons are strict, so a rectangle that just touches the edge is still
                // drawn. This return and the one below come before the matrix push, which keeps
                // push and pop paired.
                if (L + W < 0 || L > c.width || T + H < 0 || T > c.height) return;
            }
        }
        if (filter_by_screen_) {
            // Scale, viewport and frame size are read once, on the first visit that finds a view,
            // and then shared by all widgets of this class.
            static bool read = false;
            static float kx = 1, ky = 1, px = 0, py = 0, fw = 0, fh = 0;
            engine::gl_view* view = engine::director::get_instance().get_open_gl_view();
            if (!read && view) {
                read = true;
                kx = view->get_scale_x();
                ky = view->get_scale_y();
                px = view->get_viewport_rect().origin.x;
                py = view->get_viewport_rect().origin.y;
                fw = view->get_frame_size().width;
                fh = view->get_frame_size().height;
            }
            if (read) {
                // From scene units to frame units: L 80 with kx 1.5 and px 20 gives 140.
                float l = L * kx + px, t = T * ky + py;
                if (l + W * kx < 0 || l > fw || t + H * ky < 0 || t > fh) return;
            }
        }
    }
    engine::matrix_stack::push();
    transform();
    scale();
    if (!layer_->get_children().empty()) {
        for (engine::node* n : layer_->get_children()) n->set_gray(gray);
        layer_->visit();
    }
    const engine::point& w = engine::node::get_win_position();
    // The own alpha multiplies the inherited one: 51 under 0.5 gives 0.1. Children receive this
    // product and the combined scale as arguments.
    float a = get_alpha() / 255.0f * alpha;
    for (sbase* child : attached_)
        child->visit(x0 + sx * w.x, y0 + sy * w.y, a, sx * own_scale_x_, sy * own_scale_y_, gray);
    engine::matrix_stack::pop();
}

// ---- parts ----

bool sanimation::uses_file(const char* file) const {
    for (const auto& [type, s] : settings_)
        if (s.file == file) return true;
    return false;
}

// The first registration of a type wins; a later one for the same type changes nothing. Status 0
// leaves the part for load_async_start(), 2 marks one whose data is already there.
void sanimation::register_part(const char* file, std::uint16_t type, int keep_time, bool touchable,
                               int status) {
    if (settings_.count(type)) return;
    animated_type_data s;
    s.file = file;
    s.keep_time = keep_time;
    s.touchable = touchable;
    s.load_status = status;
    settings_.emplace(type, std::move(s));
}

// The pointer stays valid while other parts come and go, because std::map does not move its
// entries, but not after this part is released.
animated_type_resource* sanimation::loaded(std::uint16_t type) {
    auto it = loaded_.find(type);
    return it == loaded_.end() ? nullptr : &it->second;
}

// Leaves the base class and settings_ alone, so callers must take the resource out of the base
// before calling this.
void sanimation::release_loaded(std::uint16_t type) {
    auto it = loaded_.find(type);
    if (it == loaded_.end()) return;
    it->second.data->release();
    loaded_.erase(it);
}

void sanimation::load_async_ex(const char* file, std::uint16_t type, int keep_time, bool touchable) {
    if (!file) {
        clib::log::print_error("error the same file repeated load (load_async_ex): %s.\n", "(null)");
        return;
    }
    // A file may belong to one part only, because deliveries are matched to parts by file name.
    if (uses_file(file)) {
        clib::log::print_error("error the same file repeated load (load_async_ex): %s.\n", file);
        return;
    }
    register_part(file, type, keep_time, touchable, 0);
}

void sanimation::load_async_start() {
    // A delivery may run scripts that release the widget; keep holds it for the whole walk.
    clib::ref_ptr<sanimation> keep(this);
    // A delivery during the walk may run scripts that change the parts: walk a snapshot.
    clib::vector<std::uint16_t> types;
    for (const auto& [type, s] : settings_) types.push_back(type);
    for (std::uint16_t type : types) {
        auto it = settings_.find(type);
        // The type may have been removed since the snapshot, or requested or loaded already, so it
        // is looked up afresh and skipped in those cases.
        if (it == settings_.end() || it->second.load_status != 0 || loaded_.count(type)) continue;
        // A copy, because the settings entry may be erased while load() runs.
        clib::string file = it->second.file;
        // Set before load(), since a delivery within the call sets 2 and must not be overwritten
        // with 1.
        it->second.load_status = 1;
        animated_resource_data* d = animated_resource_manager::get_instance().load(
            file.c_str(), &ready_sign_, loaded_callback_, true, it->second.keep_time);
        if (d) continue;
        // The old iterator may be stale after load(). The file name is compared so that a part
        // newly registered under the same type is not dropped in place of the failed one.
        it = settings_.find(type);
        if (it != settings_.end() && it->second.file == file && !loaded_.count(type)) settings_.erase(it);
        // The remaining parts may now be all there is.
        if (!loaded_.empty() && loaded_.size() == settings_.size()) {
            update_view();
            on_loaded();
        }
    }
}

void sanimation::load_file_ex(const char* file, std::uint16_t type, int keep_time, bool touchable) {
    if (!file || uses_file(file)) {
        clib::log::print_error("error the same file repeated load load_file_ex: %s.\n",
                               file ? file : "(null)");
        return;
    }
    if (settings_.count(type)) return;  // the type is taken: nothing is loaded
    // Loads before registering, so a failure leaves no settings entry that would keep the maps
    // from reaching equal size.
    animated_resource_data* d =
        animated_resource_manager::get_instance().load(file, &ready_sign_, nullptr, false, keep_time);
    if (!d) return;
    register_part(file, type, keep_time, touchable, 2);
    insert_resource(d->get_resource(), d->get_textures());
    // Held until release_loaded(), remove_all_part() or the destructor releases it.
    d->retain();
    loaded_[type] = {&settings_[type], d};
    update_view();
}

// The delivery carries only the data, so its part is found by file name. The first match is
// enough, as the load methods refuse a file that is already in use.
void sanimation::ani_res_data_loaded(animated_resource_data* data) {
    std::uint16_t type = 0;
    animated_type_data* s = nullptr;
    for (auto& [t, settings] : settings_) {
        if (settings.file == data->get_name()) {
            type = t;
            s = &settings;
            break;
        }
    }
    if (!s || loaded_.count(type)) return;
    s->load_status = 2;
    data->retain();
    // Storing the address of a settings entry works because std::map entries keep their place when
    // others are inserted or erased.
    loaded_[type] = {s, data};
    insert_resource(data->get_resource(), data->get_textures());
    // Each loaded part has a settings entry, so equal sizes mean that no registered part is still
    // waiting. With three parts, the first two deliveries only insert and the third updates the
    // view.
    if (loaded_.size() == settings_.size()) {
        update_view();
        on_loaded();
    }
}

void sanimation::on_loaded() {
    // Either callback may release the widget, and script_loaded_ is still read after the native
    // one.
    clib::ref_ptr<sanimation> keep(this);
    if (native_loaded_) native_loaded_(this);
    if (!script_loaded_.empty()) script_ani_loaded(script_loaded_.c_str(), this);
}

void sanimation::insert_resource(animated_resource* resource,
                                 const clib::vector<engine::texture2d*>& textures) {
    animated_base::insert_resource(resource, textures);
    // The new resource knows neither the common state nor the common y offset; these flags make
    // the next update_view() apply both.
    state_changed_ = true;
    offset_changed_ = true;
}

// The order matters: the base needs the resource while it is still held, and the loaded entry
// points into the settings entry erased last.
void sanimation::remove_part(std::uint16_t type) {
    if (animated_type_resource* rec = loaded(type)) remove_resource(rec->data->get_resource());
    release_loaded(type);
    settings_.erase(type);
}

void sanimation::remove_part(const char* file) {
    if (!file) return;
    // Types are gathered first because remove_part() erases from the maps walked here. Parts that
    // are registered but not loaded are searched only when no loaded one matches.
    clib::vector<std::uint16_t> types;
    for (auto& [type, rec] : loaded_)
        if (rec.settings->file == file) types.push_back(type);
    if (types.empty())
        for (auto& [type, s] : settings_)
            if (s.file == file) types.push_back(type);
    for (std::uint16_t t : types) remove_part(t);
}

void sanimation::remove_all_part() {
    remove_all_resource();
    settings_.clear();
    // The settings pointers in loaded_ are stale once settings_ is cleared, so this loop touches
    // only rec.data.
    for (auto& [type, rec] : loaded_) rec.data->release();
    loaded_.clear();
}

// Removes all parts and zeroes the common state, frame and y offset. Exclusions, intervals, the
// spare map, the flip, the common loop count and attached widgets stay as they were.
void sanimation::clear_all() {
    remove_all_part();
    state_ = 0;
    frame_ = 0;
    offset_y_common_ = 0;
    state_changed_ = frame_changed_ = false;
    update_view();
}

// 0xffff stands for no override.
std::uint16_t sanimation::interval_override(std::uint16_t state) const {
    auto it = intervals_.find(state);
    return it == intervals_.end() ? 0xffff : it->second;
}

void sanimation::update_view() {
    std::uint16_t iv = interval_override(state_);
    for (auto& [type, rec] : loaded_) {
        animated_type_data* s = rec.settings;
        animated_resource* r = rec.data->get_resource();
        // 0xffff means the part has no state of its own and follows the common one, which is
        // applied only after a change. An own state is applied on every call, which is why the
        // per-part setter raises no flag.
        if (s->state == 0xffff) {
            if (state_changed_ && !is_excluded_state(type))
                set_ani_state(r, state_, spare_, flip_, iv, s->touchable);
        } else {
            set_ani_state(r, s->state, spare_, s->flip, interval_override(s->state), s->touchable);
        }
    }
    state_changed_ = false;
    for (auto& [type, rec] : loaded_) {
        animated_type_data* s = rec.settings;
        // A requested frame is used once and wins over the common frame in the same pass.
        if (s->frame_requested) {
            s->frame_requested = false;
            set_ani_frame(rec.data->get_resource(), s->frame);
        } else if (frame_changed_ && !is_excluded_frame(type)) {
            set_ani_frame(rec.data->get_resource(), frame_);
        }
    }
    frame_changed_ = false;
    if (offset_changed_) {
        for (auto& [type, rec] : loaded_)
            if (!is_excluded_offsety(type)) set_ani_offsety(rec.data->get_resource(), offset_y_common_);
        offset_changed_ = false;
    }
    if (loop_changed_) {
        for (auto& [type, rec] : loaded_) {
            if (is_excluded_loop(type)) continue;
            rec.settings->loop_count = loop_count_;
            // A common count of 0 stops the part; other values, -1 included, clear the stop.
            set_stop(rec.data->get_resource(), loop_count_ == 0, 255);
        }
        loop_changed_ = false;
    }
    update_ani_view_all();
    update_ani_view_rect();
}

// ---- common settings ----

void sanimation::set_curr_state(std::uint16_t state, bool flip) {
    // Only records the values, like the other common setters; nothing reaches the parts until
    // update_view() runs, so several changes cost one pass.
    state_ = state;
    flip_ = flip;
    state_changed_ = true;
}

void sanimation::set_curr_frame(char frame) {
    // The cast keeps the bits, so -1 becomes 255.
    frame_ = std::uint8_t(frame);
    frame_changed_ = true;
}

void sanimation::set_curr_offsety(int y) {
    offset_y_common_ = y;
    offset_changed_ = true;
}

void sanimation::reset_all_offsety() {
    // Dropping the exclusions lets the next update_view() set the offset of all loaded parts back
    // to 0.
    ex_offset_.clear();
    offset_y_common_ = 0;
    offset_changed_ = true;
}

void sanimation::set_curr_loopcount(int count, bool remove) {
    loop_count_ = count;
    loop_changed_ = true;
    // The settings are written at once, so parts that are still loading get the count too; the
    // flag makes update_view() set the stop state of the loaded ones.
    for (auto& [type, s] : settings_) {
        if (is_excluded_loop(type)) continue;
        s.loop_count = count;
        s.remove_at_end = remove;
    }
}

void sanimation::reset_all_loop() {
    for (auto& [type, s] : settings_) {
        s.loop_count = -1;
        s.remove_at_end = false;
    }
    ex_loop_.clear();
    loop_count_ = -1;
    loop_changed_ = true;
}

void sanimation::reset_all_state() {
    for (auto& [type, s] : settings_) {
        // Sends the part back to the common state; its exclusion is dropped below, so the next
        // update_view() reaches it.
        s.state = 0xffff;
        s.flip = false;
    }
    ex_state_.clear();
    state_ = 0;
    state_changed_ = true;
}

void sanimation::reset_all_frame() {
    for (auto& [type, s] : settings_) s.frame = 255;
    ex_frame_.clear();
    frame_ = 0;
    frame_changed_ = true;
}

// ---- per part ----

animated_type_data* sanimation::get_type_data(std::uint16_t type) {
    auto it = settings_.find(type);
    return it == settings_.end() ? nullptr : &it->second;
}

void sanimation::set_curr_state(std::uint16_t type, std::uint16_t state, bool flip) {
    if (animated_type_data* s = get_type_data(type)) {
        s->state = state;
        s->flip = flip;
    }
}

// 0xffff is returned both for an unknown type and for a part without a state of its own.
std::uint16_t sanimation::get_curr_state(std::uint16_t type) {
    animated_type_data* s = get_type_data(type);
    return s ? s->state : 0xffff;
}

void sanimation::set_curr_frame(std::uint16_t type, char frame) {
    if (animated_type_data* s = get_type_data(type)) {
        s->frame_requested = true;
        s->frame = std::uint8_t(frame);
    }
}

// Reads the frame from the base's draw data, not the requested one, so a new request shows up only
// after update_view().
std::uint8_t sanimation::get_curr_frame(std::uint16_t type) {
    animated_type_resource* rec = loaded(type);
    if (!rec) return 0;
    animated_draw_info* info = get_draw_info(rec->data->get_resource());
    return info ? info->frame : 0;
}

// Only stores the values for update() to count down; a stop already set on the part remains. With
// count 2 and remove set, the part disappears after its second loop.
void sanimation::set_loopcount(std::uint16_t type, int count, bool remove) {
    if (animated_type_data* s = get_type_data(type)) {
        s->loop_count = count;
        s->remove_at_end = remove;
    }
}

void sanimation::set_loopcount(const char* file, int count, bool remove) {
    if (!file) return;
    for (auto& [type, s] : settings_) {
        if (s.file != file) continue;
        s.loop_count = count;
        s.remove_at_end = remove;
    }
}

void sanimation::set_stop_by(std::uint16_t type, bool stop) {
    if (animated_type_resource* rec = loaded(type)) set_stop(rec->data->get_resource(), stop, 255);
}

bool sanimation::get_stop_by(std::uint16_t type) {
    animated_type_resource* rec = loaded(type);
    return rec && get_stop(rec->data->get_resource());
}

// Goes straight to the base and is not kept in the settings. The next pass with offset_changed_
// set, for instance after a new part is inserted, replaces it unless the type is excluded.
void sanimation::set_ani_offset_y(std::uint16_t type, int y) {
    animated_type_resource* rec = loaded(type);
    if (!rec) return;
    set_ani_offsety(rec->data->get_resource(), y);
    update_ani_view(rec->data->get_resource());
}

int sanimation::get_ani_offset_y(std::uint16_t type) {
    animated_type_resource* rec = loaded(type);
    return rec ? get_ani_offsety(rec->data->get_resource()) : 0;
}

// No reference is added for the caller, who must retain the data to use it after the part is
// removed.
animated_resource_data* sanimation::get_resource_data(std::uint16_t type) {
    animated_type_resource* rec = loaded(type);
    return rec ? rec->data : nullptr;
}

unsigned sanimation::get_state_count(std::uint16_t type) {
    animated_type_resource* rec = loaded(type);
    return rec ? unsigned(rec->data->get_resource()->states.size()) : 0;
}

std::uint8_t sanimation::get_frame_count(std::uint16_t type, std::uint16_t state) {
    animated_type_resource* rec = loaded(type);
    return rec ? animated_base::get_frame_count(rec->data->get_resource(), state) : 255;
}

bool sanimation::get_is_end_frame(std::uint16_t type, unsigned int now) {
    animated_type_resource* rec = loaded(type);
    return rec && is_frame_end(rec->data->get_resource(), now, nullptr);
}

bool sanimation::get_is_end_frame(unsigned int now) {
    if (loaded_.empty()) return false;
    // Asks only the part with the lowest type number, as the map is ordered by type; the anchor
    // getters pick the same part.
    return is_frame_end(loaded_.begin()->second.data->get_resource(), now, nullptr);
}

bool sanimation::get_is_start_frame(std::uint16_t type) {
    animated_type_resource* rec = loaded(type);
    return rec && is_frame_start(rec->data->get_resource());
}

bool sanimation::get_is_end_frame(std::uint16_t type) {
    animated_type_resource* rec = loaded(type);
    return rec && is_frame_end(rec->data->get_resource());
}

const char* sanimation::get_filename_by_type(std::uint16_t type) {
    animated_type_resource* rec = loaded(type);
    return rec ? rec->data->get_name() : nullptr;
}

int sanimation::get_anchor_x() {
    return loaded_.empty() ? 0 : loaded_.begin()->second.data->get_resource()->anchor_x;
}

int sanimation::get_anchor_y() {
    return loaded_.empty() ? 0 : loaded_.begin()->second.data->get_resource()->anchor_y;
}

// ---- intervals and timing ----

void sanimation::set_curr_interval(std::uint16_t state, std::uint16_t ms) {
    // An interval of 0 would divide by zero in the frame step: it counts as 1 ms.
    intervals_.emplace(state, ms ? ms : 1);
}

std::uint16_t sanimation::get_curr_interval(std::uint16_t state) const {
    return interval_override(state);
}

// Uses the interval stored in the resource, not one set with set_curr_interval(): 8 frames of 100
// ms give 800. The spare map is not consulted, and a missing part or state gives 0.
unsigned sanimation::get_play_total_time(std::uint16_t type, std::uint16_t state) {
    animated_type_resource* rec = loaded(type);
    if (!rec) return 0;
    const animated_state_data* s = rec->data->get_resource()->find_state(state);
    return s ? unsigned(s->frame_count) * s->interval : 0;
}

// The spare map is followed for one step only. If no part has state 7 and the map sends 7 to 2,
// the second pass looks for 2 and then gives up, even if 2 has a spare as well. key_state receives
// the state that was found and is left untouched on failure.
const animated_state_data* sanimation::first_with_state(std::uint16_t state, std::uint16_t* key_state) {
    for (int pass = 0; pass < 2; ++pass) {
        for (auto& [type, rec] : loaded_) {
            if (const animated_state_data* s = rec.data->get_resource()->find_state(state)) {
                if (key_state) *key_state = state;
                return s;
            }
        }
        auto it = spare_.find(state);
        if (pass == 1 || it == spare_.end()) break;
        state = it->second;
    }
    return nullptr;
}

unsigned sanimation::get_play_total_time(std::uint16_t state) {
    const animated_state_data* s = first_with_state(state, nullptr);
    return s ? unsigned(s->frame_count) * s->interval : 0;
}

namespace {

// Time of a key frame within a state: with interval 100 and the key at frame 3, plus 0 gives 300
// and plus 1 gives 400. A missing state or key gives 0.
unsigned key_product(const animated_resource* r, const animated_state_data* s, std::uint16_t state,
                     unsigned char key, unsigned plus) {
    if (!s) return 0;
    auto e = r->key_frames.find(state);
    if (e == r->key_frames.end()) return 0;
    auto k = e->second.find(key);
    if (k == e->second.end()) return 0;
    return unsigned(s->interval) * (unsigned(k->second) + plus);
}

}  // namespace

unsigned sanimation::get_interval_time(std::uint16_t type, std::uint16_t state, unsigned char key) {
    animated_type_resource* rec = loaded(type);
    if (!rec) return 0;
    const animated_resource* r = rec->data->get_resource();
    return key_product(r, r->find_state(state), state, key, 1);
}

unsigned sanimation::get_interval_time(std::uint16_t state, unsigned char key) {
    // May be changed to the spare state, and the key must then be looked up under that state.
    std::uint16_t used = state;
    const animated_state_data* s = first_with_state(state, &used);
    if (!s) return 0;
    for (auto& [type, rec] : loaded_)
        if (rec.data->get_resource()->find_state(used) == s)
            return key_product(rec.data->get_resource(), s, used, key, 1);
    return 0;
}

// Needs no widget: the data comes straight from the cache under a local sign and without a
// callback. If the cache returns nothing or the state is missing, the result is 0.
unsigned sanimation::get_play_total_time(const char* file, std::uint16_t state) {
    int sign = 0;
    animated_resource_data* d =
        animated_resource_manager::get_instance().load(file, &sign, nullptr, true, -1);
    const animated_state_data* s = d ? d->get_resource()->find_state(state) : nullptr;
    return s ? unsigned(s->frame_count) * s->interval : 0;
}

unsigned sanimation::get_interval_time(const char* file, std::uint16_t state, unsigned char key) {
    int sign = 0;
    animated_resource_data* d =
        animated_resource_manager::get_instance().load(file, &sign, nullptr, true, -1);
    if (!d) return 0;
    const animated_resource* r = d->get_resource();
    return key_product(r, r->find_state(state), state, key, 0);
}

_srect sanimation::get_bounds_by_anchor2(const clib::vector<std::uint16_t>& types) {
    // The limits start inside out, so the first sprite sets them all. With x from -20 to 30 the
    // width is 50. If no sprite is found, the inverted limits must not be returned, which any
    // prevents.
    float x0 = 65536, y0 = 65536, x1 = -65536, y1 = -65536;
    bool any = false;
    for (std::uint16_t type : types) {
        animated_type_resource* rec = loaded(type);
        if (!rec) continue;
        animated_draw_info* info = get_draw_info(rec->data->get_resource());
        if (!info || !info->state_data || !info->shown) continue;
        for (engine::sprite* s : *info->shown) any = any || s;
        add_bounds(*info->shown, x0, y0, x1, y1);
    }
    if (!any) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

int sanimation::get_view_height_by_anchor2(const clib::vector<std::uint16_t>& types) {
    // y is the top edge relative to the anchor and negative above it, so a top of -120 gives a
    // height of 120.
    return -int(get_bounds_by_anchor2(types).y);
}

void sanimation::call_script_ani_loop_end(std::uint16_t type) {
    if (!script_loop_end_.empty()) script_ani_loop_end(script_loop_end_.c_str(), this, type);
}

// ---- the click animation ----

click_ani& click_ani::get_instance() {
    // The instance is not deleted, so the pointer handed over in install() stays valid until exit.
    static click_ani* instance = new click_ani();
    return *instance;
}

void click_ani::install() {
    smanager::get_instance().set_click_animation(&get_instance());
}

void click_ani::restart(int x, int y) {
    if (!ani_) ani_ = new sanimation();
    // Needed on every restart: while type 0 or its file is still registered, load_file_ex() would
    // refuse to load it again.
    ani_->clear_all();
    ani_->set_curr_state(0, false);
    ani_->set_curr_frame(0);
    ani_->load_file_ex("ani/eff/click.sad", 0, 0, true);
    ani_->load_async_start();
    ani_->play();
    ani_->show();
    // Must follow the load, because it has no effect on an unregistered type. The cast is needed
    // since a plain 0 would also match the const char* overload. After one loop the part is
    // removed, while the widget is kept for the next click.
    ani_->set_loopcount(std::uint16_t(0), 1, true);
    ani_->set_position(x, y);
}

void click_ani::release() {
    if (!ani_) return;
    sanimation* a = ani_;
    // Cleared before del_ref(), so get_animation() cannot return a destroyed widget; the next
    // restart() makes a new one.
    ani_ = nullptr;
    a->del_ref();
}

}  // namespace sui
