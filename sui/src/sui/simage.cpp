/*
 * Draws one rectangle of a texture through a sprite the image owns. The set_stexture overload with
 * a rectangle is where texture and sprite are replaced; set_path, the whole-texture overload and
 * stexture_loaded all end there. A lazy texture gets a listener instead of a sprite, and its
 * arrival runs the same path again. The flips are stored here and put on each new sprite by
 * update_view, and visit draws nothing until there is a sprite.
 */
#include "sui/simage.h"

#include "platform/engine/matrix.h"
#include "sui/file_header_util.h"
#include "sui/resource_bytes.h"
#include "sui/stexture.h"

namespace sui {

simage::simage() : sbase(sui_type_image) {}

simage::~simage() {
    drop_sprite();
    if (texture_) {
        // The manager must forget this listener before the image is gone, or a late load would
        // call a destroyed object.
        if (texture_->is_lazy()) stexture_manager::get_instance().remove_lazy_loaded_listener(texture_, this);
        texture_->del_ref();
    }
}

void simage::drop_sprite() {
    if (sprite_) sprite_->del_ref();
    sprite_ = nullptr;
}

void simage::set_flip_x(bool on) {
    flip_x_ = on;
    update_view();
}

void simage::set_flip_y(bool on) {
    flip_y_ = on;
    update_view();
}

int simage::get_res_width() {
    return sprite_ ? int(sprite_->get_texture_rect().extent.width) : 0;
}

int simage::get_res_height() {
    return sprite_ ? int(sprite_->get_texture_rect().extent.height) : 0;
}

void simage::stexture_loaded(stexture* texture) {
    if (use_rect_)
        set_stexture(texture, rect_);
    else
        set_stexture(texture);
}

void simage::set_render_alpha(float a) {
    if (a == render_alpha_ || !sprite_) return;
    // Expects 0 to 1: 0.5 becomes 127, while a value above 1 would wrap in the 8-bit cast.
    sprite_->set_alpha(std::uint8_t(int(a * 255)));
    render_alpha_ = a;
}

void simage::set_width_height(int w, int h) {
    sbase::set_width_height(w, h);
    update_view();
}

void simage::set_width(int w) {
    sbase::set_width(w);
    update_view();
}

void simage::set_height(int h) {
    sbase::set_height(h);
    update_view();
}

void simage::set_stexture(stexture* texture, const _srect& rect) {
    // The argument may be texture_ itself, whose last reference could be the one released below.
    clib::ref_ptr<stexture> hold(texture);
    use_rect_ = true;
    rect_ = rect;
    drop_sprite();
    stexture_manager& textures = stexture_manager::get_instance();
    if (texture_) {
        if (texture_->is_lazy()) textures.remove_lazy_loaded_listener(texture_, this);
        texture_->del_ref();
        texture_ = nullptr;
    }
    if (!texture) return;
    texture->add_ref();
    texture_ = texture;
    if (texture->is_lazy()) {
        textures.add_lazy_loaded_listener(texture, this);
    } else if (engine::texture2d* proto = texture->get_prototype()) {
        sprite_ = new engine::sprite();
        sprite_->init_with_texture(proto, engine::rect{{rect.x, rect.y}, {rect.width, rect.height}});
        // The sprite's top-left corner at the image's node origin; y grows upwards in node space.
        sprite_->set_anchor_point({0, 1});
        sprite_->set_alpha(std::uint8_t(int(render_alpha_ * 255)));
    }
    update_view();
}

void simage::set_stexture(stexture* texture) {
    if (!texture) {
        set_stexture(nullptr, _srect{});
        return;
    }
    int w = 0, h = 0;
    texture->get_size(w, h);
    set_stexture(texture, _srect{0, 0, float(w), float(h)});
}

void simage::set_path(const char* path) {
    if (!path || !*path) {
        set_stexture(nullptr);
        return;
    }
    clib::file_util::location where;
    if (!find_resource(path, where)) return;
    if (where.kind == clib::file_util::location_copy) {
        file_header_util::file_type type = clib::file_util::file_type_any;
        if (!file_header_util::check_and_remove(where.path.c_str(), &type, nullptr)) return;
    }
    clib::ref_ptr<stexture> texture =
        clib::ref_ptr<stexture>::adopt(stexture_manager::get_instance().load_texture(path));
    set_stexture(texture.get());
    // Has to come after set_stexture, which sets the flag. While the texture is lazy its stored
    // rectangle is 0 x 0, and the cleared flag makes stexture_loaded ask for the real size.
    use_rect_ = false;
}

bool simage::set_stexture_srect(float x, float y, float w, float h) {
    if (!sprite_ || !sprite_->get_texture()) return false;
    // Offsets count from rect_, which stays unchanged, so calls do not add up: with rect_ at (64,
    // 32), an offset of (10, 0) gives (74, 32) however often it is set.
    sprite_->set_texture_rect(engine::rect{{rect_.x + x, rect_.y + y}, {w, h}});
    return true;
}

_srect simage::get_stexture_srect() {
    if (!sprite_ || !sprite_->get_texture()) return {};
    const engine::rect& r = sprite_->get_texture_rect();
    return {r.origin.x - rect_.x, r.origin.y - rect_.y, r.extent.width, r.extent.height};
}

void simage::set_blend_func(unsigned src, unsigned dst) {
    if (sprite_) sprite_->set_blend_func(GLenum(src), GLenum(dst));
}

void simage::update_view() {
    if (!sprite_) return;
    sprite_->set_flip_x(flip_x_);
    sprite_->set_flip_y(flip_y_);
}

void simage::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    if (!shown_ || !sprite_) return;
    bool g = gray || enable_gray_;
    // Runs before the screen test, so an off-screen image skips only its drawing.
    sbase::visit(x, y, alpha, sx, sy, g);
    if (filter_by_screen_ && !is_in_screen_view()) return;
    sprite_->set_gray(g);
    engine::matrix_stack::push();
    transform();
    scale();
    sprite_->visit();
    engine::matrix_stack::pop();
}

}  // namespace sui
