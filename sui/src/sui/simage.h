// sui::simage: shows a rectangle of a UI texture through an engine sprite that the image owns and draws
// itself inside its own transform (the sprite is in no scene graph). A texture still waiting in the
// lazy list is shown when it arrives: the image is then its load listener. Every new texture or
// rectangle builds a new sprite; a new sprite takes the render alpha the image has stored, while a
// render alpha or blend function set with no sprite is not remembered. A lazy load that failed builds no
// sprite.
//
// Ownership: one reference on the texture and one on the sprite. Main (GL) thread only.
#pragma once

#include "platform/engine/sprite.h"
#include "sui/sbase.h"
#include "sui/stexture_manager.h"

namespace sui {

class stexture;

class simage : public sbase, public stexture_load_listener {
public:
    simage();
    ~simage() override;

    // From an image element: its library texture and source rectangle; from an image painter: the
    // flips (widget_init.cpp).
    bool init(sdata* record) override;
    bool init(spainter* painter) override;

    virtual void set_flip_x(bool on);
    virtual void set_flip_y(bool on);
    virtual bool get_flip_x() { return flip_x_; }
    virtual bool get_flip_y() { return flip_y_; }
    // The sprite's texture rectangle size; 0 without a sprite.
    virtual int get_res_width();
    virtual int get_res_height();
    // With the source rectangle in use, that rectangle; otherwise the whole texture.
    void stexture_loaded(stexture* texture) override;

    // Nothing when equal to the stored value or without a sprite; else the sprite's opacity and stored.
    void set_render_alpha(float a) override;
    void set_width_height(int w, int h) override;
    void set_width(int w) override;
    void set_height(int h) override;
    using sbase::visit;
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override;

    // Shows rect (texture pixels, origin top-left) of texture; null shows nothing.
    void set_stexture(stexture* texture, const _srect& rect);
    // The whole texture, by its size at this moment (0 x 0 while it is still lazy).
    void set_stexture(stexture* texture);
    // An image file by logical name, shown whole (also when it arrives later). Empty clears; a missing
    // name changes nothing; a damaged stored file is deleted and changes nothing.
    void set_path(const char* path);
    // The sprite's rectangle, relative to the source rectangle's origin; false without a sprite or
    // texture.
    bool set_stexture_srect(float x, float y, float w, float h);
    _srect get_stexture_srect();
    _ssize get_stexture_size() const { return {rect_.width, rect_.height}; }
    // The sprite's GL blend factors; nothing without a sprite.
    void set_blend_func(unsigned src, unsigned dst);
    // Applies the flips to the sprite.
    void update_view();

    engine::sprite* get_sprite() const { return sprite_; }
    stexture* get_stexture() const { return texture_; }
    const _srect& get_source_rect() const { return rect_; }

private:
    void drop_sprite();

    engine::sprite* sprite_ = nullptr;
    bool flip_x_ = false;
    bool flip_y_ = false;
    stexture* texture_ = nullptr;
    _srect rect_;
    bool use_rect_ = false;
};

}  // namespace sui
