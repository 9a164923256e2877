// engine::director: runs the frames. It holds the GL view, the running scene, the scheduler and the
// touch and keypad dispatchers. main_loop() is one frame on the GL thread: the scheduler's updates
// with the frame time in seconds, then the running scene drawn in the 2D projection, then the view's
// swap. The frame interval is what the host paces frames by; the director only keeps it.
//
// Ending: end() may be called from any thread (it only sets an atomic flag). The next main_loop()
// then ends the director on the GL thread instead of drawing: the animation stops, every scheduled
// update and the running scene are released, and the GL view's end hook runs (the host then ends the
// process). GL thread only, except end() and is_end_requested().
//
// After the GL context was re-created, the renderer rebuilds the drawing state in this order:
// draw_primitives::init(), gl_state::invalidate(), shader_cache::reload_default_shaders(),
// texture_cache::reload_all_textures(), the notification "event_come_to_foreground", and
// set_gl_default_values(). Other textures are refilled by their owners from their reload records.
#pragma once

#include <atomic>
#include <functional>

#include "platform/engine/gl_view.h"
#include "platform/engine/keypad_dispatcher.h"
#include "platform/engine/scene.h"
#include "platform/engine/scheduler.h"
#include "platform/engine/touch_dispatcher.h"

namespace engine {

enum director_projection { director_projection_2d = 0, director_projection_custom = 1 };

class director {
public:
    static director& get_instance();

    // The view the director draws into (the engine's shared view on the device); null until set.
    // Setting a view applies the default GL values and the projection.
    void set_open_gl_view(gl_view* view);
    gl_view* get_open_gl_view() const { return view_; }

    // The first scene; the director keeps a reference. Later scenes go through replace_scene, which
    // takes effect at the start of the next drawn frame.
    void run_with_scene(scene* s);
    void replace_scene(scene* s);
    scene* get_running_scene() const { return running_; }

    double get_animation_interval() const { return interval_; }
    // Ignored for values that are not positive.
    void set_animation_interval(double seconds);

    // 2D: viewport = the view's viewport rectangle, projection = an orthographic box of the window
    // size in points (origin bottom-left), model-view = identity.
    void set_projection(director_projection p);
    director_projection get_projection() const { return projection_; }
    // Default GL values: blending on with (source alpha, one minus source alpha), depth test off,
    // clear colour transparent black, then the projection again.
    void set_gl_default_values();

    // The frame-statistics flag is recorded; this platform draws no statistics on screen.
    bool is_display_stats() const { return display_stats_; }
    void set_display_stats(bool on) { display_stats_ = on; }
    // Statistics of the frames drawn so far.
    unsigned get_total_frames() const { return total_frames_; }
    unsigned get_draw_calls_last_frame() const { return last_draws_; }

    // A stopped director's main_loop draws nothing (an end request is still performed).
    void stop_animation() { animating_ = false; }
    // Starts again; the first frame after it has a frame time of 0.
    void start_animation();
    bool is_animating() const { return animating_; }

    void end();
    bool is_end_requested() const { return end_requested_.load(std::memory_order_acquire); }
    void main_loop();
    void draw_scene();

    // The window size in design points (the view's design resolution; 0 x 0 without a view).
    size get_win_size() const;
    size get_win_size_in_pixels() const;
    size get_visible_size() const;
    point get_visible_origin() const;
    float get_content_scale_factor() const { return content_scale_factor_; }
    // Ignored for values that are not positive.
    void set_content_scale_factor(float f);

    scheduler& get_scheduler() { return scheduler_; }
    touch_dispatcher& get_touch_dispatcher() { return touch_dispatcher_; }
    keypad_dispatcher& get_keypad_dispatcher() { return keypad_dispatcher_; }

    // The clock of the frame time, in seconds (a steady clock by default); tests set their own.
    void set_time_source(std::function<double()> fn);
    float get_delta_time() const { return delta_; }

private:
    void purge_director();
    void set_next_scene();

    gl_view* view_ = nullptr;
    scene* running_ = nullptr;
    scene* next_ = nullptr;
    double interval_ = 1.0 / 60;
    director_projection projection_ = director_projection_2d;
    bool display_stats_ = false;
    unsigned total_frames_ = 0;
    unsigned last_draws_ = 0;
    bool animating_ = true;
    bool next_delta_zero_ = true;
    double last_time_ = 0;
    float delta_ = 0;
    float content_scale_factor_ = 1;
    std::atomic<bool> end_requested_{false};
    std::function<double()> time_source_;
    scheduler scheduler_;
    touch_dispatcher touch_dispatcher_;
    keypad_dispatcher keypad_dispatcher_;
};

}  // namespace engine
