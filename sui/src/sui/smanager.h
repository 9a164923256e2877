// sui::smanager: the one UI manager of the process. Its node sits in the running scene; when the engine
// visits it, it draws its two layers of top-level widgets (the normal layer, then the top layer; index
// 0 at the bottom). It ticks the per-frame update list, keeps the UI clock, holds the text focus, the
// draw-only element, and is the engine's set-based touch delegate (priority 9). Touches, drags, the
// script-touch-only stack and the four global touch hook names are its touch router's
// (sui::touch_router, owned here); the touch methods below forward to it.
//
// Show and hide requests and update-list changes are queued and applied at fixed points of the frame
// (show/hide before each draw, update-list changes before and after the update walk), each queued entry
// holding a reference of its own, so widgets may ask for them from their own update, draw or touch code.
//
// Lifetime: built on first use and never destroyed (managers that others may touch during process exit
// stay); clear() returns it to an empty state. Every widget pointer it keeps holds one reference.
// Main (GL) thread only.
#pragma once

#include "core/memory_allocator.h"
#include "platform/engine/node.h"
#include "platform/engine/touch_dispatcher.h"
#include "sui/sabstract.h"
#include "sui/sbase.h"
#include "sui/sui_seams.h"
#include "sui/sui_types.h"
#include "sui/touch_router.h"

namespace sui {

class smanager : public sabstract, public engine::node, public engine::touch_delegate {
public:
    static smanager& get_instance();

    // A queued change of the update list.
    struct oper {
        enum kind_t { add = 0, remove = 1 };
        kind_t kind;
        sui_object* object;
    };
    // A queued show or hide of a top-level widget.
    struct oper_data {
        enum kind_t { show = 0, hide = 1 };
        sbase* widget;
        kind_t kind;
        unsigned index;
        bool top;
    };

    // Registers with the director's touch dispatcher as a set-based delegate with priority 9.
    void init_event();

    // Queued show into the normal (show_sui) or top layer at min(index, layer size); -1 appends. The
    // queue takes one reference. False / ignored for null.
    bool show_sui(sbase* w, unsigned index);
    void show_sui_top(sbase* w, unsigned index);
    // Queued removal from its layer (one reference held until applied); false for null.
    bool hide_sui(sbase* w);
    // hide() on every widget of the normal layer, then of the top layer.
    void hide_all();
    // Queued update-list changes; an object is never listed twice. False / ignored for null.
    bool add_update(sui_object* o);
    void remove_update(sui_object* o);

    // The frame step: UI definitions, the clock, queued changes, every listed object, queued changes.
    bool update(unsigned int elapsed_ms) override;
    // The UI clock: the core tick cut to 32 bits, sampled at the start of each update.
    static unsigned get_cur_time() { return cur_time_; }

    void visit() override;
    virtual void visit(float x, float y, float alpha, float sx, float sy, bool gray);

    void set_position(int x, int y) override;
    void set_rotation(float degrees) override;
    float get_rotation() override;
    using sabstract::hide;
    using sabstract::show;
    // A flag nothing reads: the manager is always drawn.
    void show() override { shown_ = true; }
    void hide() override { shown_ = false; }
    using sabstract::get_alpha;
    using sabstract::get_scale_x;
    using sabstract::get_scale_y;
    using sabstract::set_alpha;
    using sabstract::set_scale;

    // Status and version labels are never created in this system: these do nothing visible.
    virtual void set_is_show_status(bool) {}
    virtual void set_is_show_director_status(bool) {}
    virtual void show_status() {}
    virtual void hide_status() {}
    virtual void show_version(const char*) {}

    // Releases the previous focus and holds one reference on box (may be null).
    void set_curr_focus(sfocusable* box);
    sfocusable* get_curr_focus() const { return focus_; }
    // The old element's node loses its parent pointer and is released; w is held and its node points at
    // the manager's node. Null clears.
    void set_draw_only(sbase* w);
    sbase* get_draw_only() const { return draw_only_; }
    // The script-touch-only stack (touch_router): e moves to the top (one reference); null ignored.
    void set_script_touch_only(sabstract* e) { router_.set_script_touch_only(e); }
    // The top of the stack or null; no reference for the caller.
    sabstract* get_script_touch_only() const { return router_.get_script_touch_only(); }
    void clear_script_touch_only(sabstract* e) { router_.clear_script_touch_only(e); }
    void clear_all_script_touch_only() { router_.clear_all_script_touch_only(); }
    // Each non-null name replaces that global hook.
    void set_event_script(const char* begin, const char* move, const char* cancel, const char* end) {
        router_.set_event_script(begin, move, cancel, end);
    }
    // The touch-cancel handling with an empty touch list.
    void clear_event();

    // The UI definition libraries' seam.
    void set_definitions(ui_definitions* d) { definitions_ = d; }
    ui_definitions* get_definitions() const { return definitions_; }
    void set_default_ui_path(const char* path);
    const char* get_default_ui_path() const { return default_ui_path_.c_str(); }
    // Null for null or without libraries; no reference for the caller.
    sdata_library* get_liberary(const char* name);
    // False for null; else the libraries' unload and true.
    bool unload_lib(const char* name);

    // Widgets from UI libraries named by path: "folder/library:element", the folder and element
    // optional, ".sui" optional (smanager_lib.cpp). Each load_lib gives a new widget with one reference
    // for the caller, or null with a "[UI ERROR]" line logged.
    static bool finish_path(const char* path, clib::string& file, clib::string& lib, clib::string& element,
                            bool& has_dir);
    sbase* load_lib(const char* path);
    // The file as written (no default folder in front); a non-null element replaces the path's.
    sbase* load_lib(const char* path, const char* element);
    // finish_path into the caller's strings, file with the default folder in front when it had none.
    sbase* load_lib(const char* path, clib::string& file, clib::string& lib, clib::string& element);
    sbase* _load_element(clib::string& lib, bool as_written, clib::string file, clib::string& element);
    // The element when its library is here (the read script called with it first); else null, and the
    // library is fetched: the read script gets the element when it has arrived.
    sbase* down_lib(const char* path, const char* read_script, const char* progress_script);
    static void split_name(clib::string& s, clib::string& lib, clib::string& element);
    static void get_name_from_path(clib::string& path, clib::string& name);
    // The click animation's seam.
    void set_click_animation(click_animation* c) { click_ = c; }
    click_animation* get_click_animation() const { return click_; }

    // Back to an empty state (restart and exit): a drag ends, every held widget, list and queue is
    // released, the click animation let go. The touch target, the focus and the hook names stay.
    void clear();

    // Touch dispatch: the engine's touch sets become touch lists for the router.
    void touches_began(const engine::touch_set* touches) override;
    void touches_moved(const engine::touch_set* touches) override;
    void touches_ended(const engine::touch_set* touches) override;
    void touches_cancelled(const engine::touch_set* touches) override;
    // One stouch per touch in the set's order, locations times the content scale factor.
    static void preprocess(const engine::touch_set* touches, touch_list& out);
    bool on_touch_begin(touch_list& touches) { return router_.on_touch_begin(touches); }
    bool on_touch_move(touch_list& touches) { return router_.on_touch_move(touches); }
    bool on_touch_end(touch_list& touches) { return router_.on_touch_end(touches); }
    bool on_touch_canel(touch_list& touches) { return router_.on_touch_canel(touches); }
    // The touch target gets cancel / end and is let go.
    void send_canel(touch_list& touches) { router_.send_canel(touches); }
    void send_end(touch_list& touches) { router_.send_end(touches); }
    // Starts dragging item (shown at top level when there is no source). False for null.
    bool drag_start(sbase* item, sbase* source) { return router_.drag_start(item, source); }
    bool drag_item_move(touch_list& touches) { return router_.drag_item_move(touches); }
    // The hovered drop target gets drag out and is let go.
    void cancel_current_drag_item() { router_.cancel_current_drag_item(); }
    // Lets go of the drop target without telling it.
    void clear_drag_enter_item() { router_.clear_drag_enter_item(); }
    // The router, for a batch a caller hands to a widget itself (see touch_list).
    touch_router& get_touch_router() { return router_; }

    // Read-only views for the router, the bindings and tests.
    const clib::vector<sbase*>& get_normal_layer() const { return normal_layer_; }
    const clib::vector<sbase*>& get_top_layer() const { return top_layer_; }
    const clib::vector<sui_object*>& get_update_list() const { return update_list_; }
    sbase* get_touch_target() const { return router_.get_touch_target(); }
    sbase* get_drag_item() const { return router_.get_drag_item(); }
    sbase* get_drag_target() const { return router_.get_drag_target(); }

private:
    smanager();
    ~smanager() override = default;

    void apply_update_opers();
    void apply_visit_opers();

    // Marks a walk of the layers or the update list for its scope (see clear()).
    class walk_guard {
    public:
        explicit walk_guard(smanager* m);
        ~walk_guard();

    private:
        smanager* m_;
    };

    static unsigned cur_time_;

    clib::vector<sbase*> normal_layer_;
    clib::vector<sbase*> top_layer_;
    clib::vector<sui_object*> update_list_;
    clib::string default_ui_path_;
    sfocusable* focus_ = nullptr;
    click_animation* click_ = nullptr;
    ui_definitions* definitions_ = nullptr;
    touch_router router_{*this};
    sbase* draw_only_ = nullptr;
    clib::vector<oper> update_opers_;
    clib::vector<oper_data> visit_opers_;
    bool shown_ = true;
    int walking_ = 0;
    clib::vector<clib::refobject*> parked_;  // let go of by a clear() during a walk
};

}  // namespace sui
