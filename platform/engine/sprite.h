// engine::sprite: a node that draws a rectangle of a texture (texture pixels, origin top-left) as a
// quad the size of that rectangle, with flips, a colour that multiplies the texture, a blend function
// (default source alpha, one minus source alpha: textures hold straight alpha) and gray drawing. The
// sprite's opacity is the node's alpha byte (set_alpha); what is drawn takes the displayed alpha.
// It draws with "ShaderPositionTextureColor", or "ShaderPositionTextureColorGray" while gray, unless
// other programs are set on the node. The sprite holds one reference on its texture. GL thread only.
#pragma once

#include "platform/engine/node.h"
#include "platform/engine/texture2d.h"

namespace engine {

class sprite : public node {
public:
    // A sprite without a texture draws nothing. The anchor point starts at the centre (0.5, 0.5).
    sprite();
    ~sprite() override;

    // The whole texture, or the given rectangle of it; false for a null texture.
    bool init_with_texture(texture2d* texture);
    bool init_with_texture(texture2d* texture, const rect& r);

    texture2d* get_texture() const { return texture_; }
    void set_texture(texture2d* texture);
    // Also sets the content size to the rectangle's size.
    void set_texture_rect(const rect& r);
    const rect& get_texture_rect() const { return rect_; }

    bool is_flip_x() const { return flip_x_; }
    bool is_flip_y() const { return flip_y_; }
    void set_flip_x(bool on) { flip_x_ = on; }
    void set_flip_y(bool on) { flip_y_ = on; }
    const color3b& get_color() const { return color_; }
    void set_color(const color3b& c) { color_ = c; }
    void set_blend_func(GLenum src, GLenum dst) {
        blend_src_ = src;
        blend_dst_ = dst;
    }
    GLenum get_blend_src() const { return blend_src_; }
    GLenum get_blend_dst() const { return blend_dst_; }

    void draw() override;

private:
    texture2d* texture_ = nullptr;
    rect rect_;
    bool flip_x_ = false;
    bool flip_y_ = false;
    color3b color_;
    GLenum blend_src_ = GL_SRC_ALPHA;
    GLenum blend_dst_ = GL_ONE_MINUS_SRC_ALPHA;
};

}  // namespace engine
