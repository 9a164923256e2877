// sui::sabstract: what every visible UI object and the UI manager have in common: an integer position
// (window pixels relative to the parent, y downwards), a scale, an alpha (0..255, stored as given above
// the lower end: only values above 255 are cut), the render alpha computed while drawing (0..1), the two
// culling switches, the gray switch and the object's own queue of timed effects.
//
// Ownership: the object creates its effect queue and releases it in its destructor; effects hold a
// reference on the object (see seffect.h). Main (GL) thread only.
#pragma once

#include "sui/seffect.h"
#include "sui/sui_object.h"

namespace sui {

class sabstract : public sui_object {
public:
    sabstract();
    ~sabstract() override;

    virtual void set_position(int x, int y);
    virtual void show() {}
    virtual void hide() {}
    virtual int get_x() { return x_; }
    virtual int get_y() { return y_; }
    virtual void set_rotation(float degrees) = 0;
    virtual float get_rotation() = 0;
    virtual void set_render_alpha(float a) { render_alpha_ = a; }
    virtual float get_render_alpha() { return render_alpha_; }
    virtual bool get_filter_by_screen() { return filter_by_screen_; }
    virtual void set_filter_by_screen(bool on) { filter_by_screen_ = on; }
    virtual bool get_filter_by_scene() { return filter_by_scene_; }
    virtual void set_filter_by_scene(bool on) { filter_by_scene_ = on; }
    virtual void set_enable_gray(bool on) { enable_gray_ = on; }
    virtual bool get_enable_gray() { return enable_gray_; }

    // Effects (forwarded to the queue; the creators return the new effect's id).
    virtual void start_effect();
    virtual void stop_effect();
    virtual void clear_effect();
    virtual long move_to(long parent, int x, int y, int ms);
    virtual long show(long parent, int x, int y, int ms);
    virtual long show(long parent, int ms);
    virtual long hide(long parent, int ms);
    virtual long alpha(long parent, int from, int to, int ms);
    virtual long pause(long parent, int ms);
    virtual long scale(long parent, float from_x, float from_y, float to_x, float to_y, int ms);
    virtual long execute(long parent, const char* script, int ms);

    void set_scale(float sx, float sy) {
        own_scale_x_ = sx;
        own_scale_y_ = sy;
    }
    float get_scale_x() const { return own_scale_x_; }
    float get_scale_y() const { return own_scale_y_; }
    // Values above 255 become 255; there is no lower clamp (drawing clamps what it derives).
    void set_alpha(int a) { own_alpha_ = a > 255 ? 255 : a; }
    int get_alpha() const { return own_alpha_; }
    seffect_manager* get_effects() const { return effects_; }

    // a x alpha / 255, kept within 0..1: the opacity this object draws with and passes down.
    float combine_alpha(float a) const;

protected:
    int x_ = 0;
    int y_ = 0;
    float own_scale_x_ = 1;
    float own_scale_y_ = 1;
    int own_alpha_ = 255;
    float render_alpha_ = 1;
    bool filter_by_screen_ = false;
    bool filter_by_scene_ = false;
    bool enable_gray_ = false;

private:
    seffect_manager* effects_;
};

}  // namespace sui
