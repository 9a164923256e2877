/*
 * Plays frame animations by moving sprites in and out of one layer. Each inserted resource gets a
 * draw info that holds its state, frame, clocks and a cache of sprites per state. Setters such as
 * set_ani_state, set_visible and set_ani_offsety record values, and update_ani_view then turns
 * them into positioned sprites. From there update steps the frames by elapsed time. The size and
 * bounds methods measure the sprites that are in the layer at that moment.
 */
#include "sui/animated_base.h"

#include <climits>
#include <cstdio>

#include "core/time_ex.h"
#include "platform/engine/director.h"

namespace sui {

namespace {

// Sprites of a frame sit in the layer with their top-left corner at their place (y downwards): the layer
// has no height, so a window y of the layer is the negative of the position's y.
float sprite_x(const engine::sprite* s) {
    return s->get_position().x;
}
float sprite_y(const engine::sprite* s) {
    return -s->get_position().y;
}

// An interval of 0xffff on the info means that the state's own applies, so state_data must be set
// in that case. Zero becomes 1 because update divides by the result.
std::uint16_t interval_of(const animated_draw_info* info) {
    std::uint16_t iv = info->interval != 0xffff ? info->interval : info->state_data->interval;
    return iv ? iv : 1;
}

}  // namespace

animated_draw_info::animated_draw_info(animated_resource* r, const clib::vector<engine::texture2d*>& t)
    : resource(r), textures(t) {}

animated_draw_info::~animated_draw_info() {
    // The sprites on show leave the layer before the cache drops its references. Null entries
    // stand for records that had no usable region or texture.
    if (shown)
        for (engine::sprite* s : *shown)
            if (s) s->remove_from_parent();
    for (auto& [state, frames] : sprite_cache)
        for (ani_sprite_list& list : frames)
            for (engine::sprite* s : list)
                if (s) s->del_ref();
}

animated_base::animated_base() : sbase(sui_type_animation), layer_(new engine::layer()) {
    layer_->set_content_size({0, 0});
    layer_->set_parent(this);
}

animated_base::~animated_base() {
    // Has to come before the layer is released, since deleting the infos takes their sprites out
    // of it.
    remove_all_resource();
    layer_->set_parent(nullptr);
    layer_->del_ref();
}

unsigned long long animated_base::now() {
    return clib::time_ex::get_tick();
}

void animated_base::insert_resource(animated_resource* resource,
                                    const clib::vector<engine::texture2d*>& textures) {
    // A resource has at most one info. Inserting it again discards the old state and cached
    // sprites and puts the new info at the end of infos_.
    remove_resource(resource);
    infos_.push_back(new animated_draw_info(resource, textures));
}

void animated_base::remove_resource(animated_resource* resource) {
    for (auto it = infos_.begin(); it != infos_.end(); ++it) {
        if ((*it)->resource != resource) continue;
        delete *it;
        infos_.erase(it);
        return;
    }
}

void animated_base::remove_all_resource() {
    for (animated_draw_info* info : infos_) delete info;
    infos_.clear();
}

animated_draw_info* animated_base::get_draw_info(animated_resource* resource) {
    for (animated_draw_info* info : infos_)
        if (info->resource == resource) return info;
    return nullptr;
}

// ---- per resource ----

void animated_base::set_ani_state(animated_resource* resource, std::uint16_t state,
                                  const ani_spare_map& spare, bool flip, std::uint16_t interval,
                                  bool touchable) {
    animated_draw_info* info = get_draw_info(resource);
    if (!info) return;
    info->touchable = touchable;
    // The spare map is followed one step only: if state 7 is missing and spare maps 7 to 3, state
    // 3 is used, and a spare for 3 is not looked up. If that is missing too, state_data becomes
    // null and update_ani_view shows nothing.
    const animated_state_data* data = resource->find_state(state);
    if (!data) {
        auto it = spare.find(state);
        if (it != spare.end()) {
            state = it->second;
            data = resource->find_state(state);
        }
    }
    // The sprites in info->current still belong to the former state until update_ani_view is
    // called, so that call should follow a state change.
    info->state_data = data;
    info->state = state;
    info->flip = flip;
    info->interval = interval;
}

std::uint16_t animated_base::get_ani_state(animated_resource* resource) {
    animated_draw_info* info = get_draw_info(resource);
    return info ? info->state : 0xffff;
}

std::uint8_t animated_base::get_frame_count(animated_resource* resource, std::uint16_t state) {
    animated_draw_info* info = get_draw_info(resource);
    // 255 is the answer for an unknown resource or state. A state of 0xffff asks about the one
    // currently set.
    if (!info) return 255;
    if (state == 0xffff) return info->state_data ? info->state_data->frame_count : 255;
    const animated_state_data* data = resource->find_state(state);
    return data ? data->frame_count : 255;
}

bool animated_base::set_ani_frame(animated_resource* resource, std::uint8_t frame) {
    animated_draw_info* info = get_draw_info(resource);
    // A stopped animation refuses the change; set_stop is the way to pick its frame. Here the
    // frame is only recorded, and the layer keeps its sprites until the next refresh or step.
    if (!info || info->stopped) return false;
    info->frame = frame;
    // Restarts the loop that the timed is_frame_end measures, and the flag keeps update_ani_view
    // from setting this clock again.
    info->loop_clock = now();
    info->loop_started = true;
    return true;
}

std::uint8_t animated_base::get_ani_frame(animated_resource* resource) {
    animated_draw_info* info = get_draw_info(resource);
    return info ? info->frame : 255;
}

bool animated_base::set_ani_offsety(animated_resource* resource, int y) {
    animated_draw_info* info = get_draw_info(resource);
    if (!info) return false;
    info->y_offset = y;
    return true;
}

int animated_base::get_ani_offsety(animated_resource* resource) {
    animated_draw_info* info = get_draw_info(resource);
    return info ? info->y_offset : -1;
}

bool animated_base::set_visible(animated_resource* resource, bool on) {
    animated_draw_info* info = get_draw_info(resource);
    if (!info) return false;
    info->visible = on;
    return true;
}

bool animated_base::get_visiible(animated_resource* resource) {
    animated_draw_info* info = get_draw_info(resource);
    return info && info->visible;
}

bool animated_base::set_stop(animated_resource* resource, bool stop, std::uint8_t frame) {
    animated_draw_info* info = get_draw_info(resource);
    if (!info) return false;
    info->stopped = stop;
    // The frame counts only when stopping and is ignored on resume. It is displayed at once
    // because update passes over stopped infos.
    if (stop && frame != info->frame) {
        info->frame = frame;
        update_curr_state_display(info);
    }
    return true;
}

bool animated_base::get_stop(animated_resource* resource) {
    animated_draw_info* info = get_draw_info(resource);
    // An unknown resource counts as stopped.
    return info ? info->stopped : true;
}

bool animated_base::is_frame_start(animated_resource* resource) {
    animated_draw_info* info = get_draw_info(resource);
    return info && info->state_data && info->frame == 0;
}

bool animated_base::is_frame_end(animated_resource* resource) {
    animated_draw_info* info = get_draw_info(resource);
    // The sum is computed as int, so frame 255 gives 256 and does not wrap to 0.
    return info && info->state_data && info->frame + 1 == info->state_data->frame_count;
}

bool animated_base::is_frame_end(animated_resource* resource, unsigned long now, int* loops) {
    animated_draw_info* info = get_draw_info(resource);
    if (!info || !info->state_data) return false;
    std::uint16_t iv = info->state_data->interval ? info->state_data->interval : 1;
    unsigned long long cycle = (unsigned long long)iv * info->state_data->frame_count;
    // Measures whole loops by the clock, not by the frame on show. With an interval of 100 and 8
    // frames a cycle is 800 ticks; a call 1700 ticks after loop_clock reports 2 loops and moves
    // the clock on by 1600, leaving 100 towards the next loop. When the result is false, loops is
    // not written.
    if (now < info->loop_clock + cycle) return false;
    unsigned long long n = (now - info->loop_clock) / cycle;
    info->loop_clock += n * cycle;
    if (loops) *loops = int(n > INT_MAX ? INT_MAX : n);
    return true;
}

// ---- the view ----

void animated_base::show_list(animated_draw_info* info, ani_sprite_list* list) {
    // Sprites taken out of the layer stay alive through sprite_cache, so a frame can be shown
    // again without being rebuilt.
    if (info->shown)
        for (engine::sprite* s : *info->shown)
            if (s) s->remove_from_parent();
    // This points into sprite_cache, so a list must not be dropped or moved while it is on show.
    info->shown = list;
    if (!list) return;
    for (engine::sprite* s : *list)
        if (s) layer_->add_child(s, s->get_z_order());
}

void animated_base::update_curr_state_sprite_info(animated_draw_info* info) {
    if (!info->state_data) {
        info->current = nullptr;
        show_list(info, nullptr);
        return;
    }
    // Sprites are built once per state. Later calls reuse them and work out only the flip and the
    // positions again.
    auto it = info->sprite_cache.find(info->state);
    if (it == info->sprite_cache.end()) {
        ani_frame_lists frames(info->state_data->frames.size());
        for (std::size_t f = 0; f < frames.size(); ++f) {
            for (const animated_sprite_data& rec : info->state_data->frames[f].sprites) {
                engine::sprite* s = nullptr;
                const animated_element_data* region = info->resource->find_region(rec.region);
                if (region && region->image_index < info->textures.size() &&
                    info->textures[region->image_index]) {
                    s = new engine::sprite();
                    s->init_with_texture(info->textures[region->image_index],
                                         engine::rect{{float(region->x), float(region->y)},
                                                      {float(region->width), float(region->height)}});
                    // (0, 1) is the top-left corner with y upwards, so a sprite's position is the
                    // corner that sprite_x and sprite_y report.
                    s->set_anchor_point({0, 1});
                    s->set_alpha(rec.alpha);
                    s->set_z_order(rec.z);
                }
                // A null is stored too, because the loop below pairs list[i] with records[i] and a
                // skipped entry would shift all later ones.
                frames[f].push_back(s);
            }
        }
        it = info->sprite_cache.emplace(info->state, std::move(frames)).first;
    }
    info->current = &it->second;
    // The anchors are read as signed 16-bit values: 0xfff6 becomes -10.
    float ax = float(std::int16_t(info->resource->anchor_x));
    float ay = float(std::int16_t(info->resource->anchor_y));
    // Every frame of the state is placed, not just the visible one, so update can swap lists
    // without any positioning. A changed offset or flip therefore shows only after another pass
    // through here.
    for (std::size_t f = 0; f < info->current->size(); ++f) {
        const ani_sprite_list& list = (*info->current)[f];
        const auto& records = info->state_data->frames[f].sprites;
        for (std::size_t i = 0; i < list.size(); ++i) {
            engine::sprite* s = list[i];
            if (!s) continue;
            const animated_sprite_data& rec = records[i];
            float w = s->get_content_size().width;
            // Flipping mirrors the sprite about the anchor. With ax 50, rec.x 20, width 40 and no
            // offset, the plain sprite spans -30 to 10 and the flipped one starts at 50 - 20 - 40
            // = -10 and spans -10 to 30.
            float x = info->flip ? ax - rec.x - w + offset_x_ : rec.x - ax + offset_x_;
            // y runs downwards here, so a positive y_offset raises the picture; the sign is turned
            // when the position is set.
            float y = rec.y - ay - float(info->y_offset) + offset_y_;
            s->set_flip_x(info->flip);
            s->set_position(x, -y);
        }
    }
}

void animated_base::update_curr_state_display(animated_draw_info* info) {
    if (!info->state_data || !info->visible || !info->current || info->current->empty()) {
        if (!info->state_data) std::printf("warn: not find animated_draw_info->curr_state_data\n");
        show_list(info, nullptr);
        return;
    }
    // The frame may be left over from a longer state: frame 9 in a state of 4 frames becomes 1.
    // The check above rules out an empty list and so a division by zero.
    info->frame = std::uint8_t(info->frame % info->current->size());
    show_list(info, &(*info->current)[info->frame]);
}

void animated_base::update_ani_view(animated_draw_info* info) {
    if (!info) {
        std::printf("warn: not find animated_draw_info.\n");
        return;
    }
    // The order matters: this call sets info->current, which the next one reads.
    update_curr_state_sprite_info(info);
    update_curr_state_display(info);
    if (info->state_data) {
        unsigned long long t = now();
        info->frame_clock = t;
        // A refresh restarts the frame's time, but the loop clock is set only the first time, so
        // repeated refreshes do not disturb loop counting.
        if (!info->loop_started) {
            info->loop_clock = t;
            info->loop_started = true;
        }
    }
}

void animated_base::update_ani_view(animated_resource* resource) {
    update_ani_view(get_draw_info(resource));
}

void animated_base::update_ani_view_all() {
    for (animated_draw_info* info : infos_) update_ani_view(info);
}

bool animated_base::update(unsigned long t) {
    if (stopped_) return true;
    for (animated_draw_info* info : infos_) {
        if (info->stopped || !info->current || !info->state_data || info->current->empty()) continue;
        unsigned long long iv = interval_of(info);
        // t has to be on the same clock as now(), which set frame_clock.
        if (t <= info->frame_clock + iv) continue;
        info->frame = std::uint8_t((info->frame + 1) % info->current->size());
        // Moves the clock on by whole intervals while keeping it behind t. With frame_clock 1000,
        // interval 100 and t 1350, it becomes 1000 + 349 / 100 * 100 = 1300. The frame itself
        // advances by one however long the gap was, so a late call does not skip frames.
        info->frame_clock += (t - info->frame_clock - 1) / iv * iv;
        show_list(info, &(*info->current)[info->frame]);
    }
    return true;
}

void animated_base::update_ani_view_rect() {
    const auto& children = layer_->get_children();
    const engine::point& w = engine::node::get_win_position();
    // With nothing on show the rectangle shrinks to zero size at the window position.
    if (children.empty()) {
        view_x_ = int(w.x);
        view_y_ = int(w.y);
        width_ = height_ = 0;
        return;
    }
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (engine::node* n : children) {
        // show_list puts only sprites into the layer, which this cast relies on.
        auto* s = static_cast<engine::sprite*>(n);
        int x = int(sprite_x(s)), y = int(sprite_y(s));
        int r = int(sprite_x(s) + s->get_content_size().width),
            b = int(sprite_y(s) + s->get_content_size().height);
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, r);
        y1 = std::max(y1, b);
    }
    view_x_ = int(float(x0) + w.x);
    view_y_ = int(float(y0) + w.y);
    width_ = x1 - x0;
    height_ = y1 - y0;
}

void animated_base::set_win_position(float x, float y) {
    const engine::point& w = engine::node::get_win_position();
    // An unchanged position returns early and leaves the stored rectangle as it was.
    if (w.x == x && w.y == y) return;
    sbase::set_win_position(x, y);
    update_ani_view_rect();
}

void animated_base::set_position(int x, int y) {
    const engine::point& w = engine::node::get_win_position();
    if (w.x == float(x) && w.y == float(y)) return;
    sbase::set_position(x, y);
    update_ani_view_rect();
}

_srect animated_base::get_view_rect() {
    // Gives the rectangle stored by the last update_ani_view_rect; frame steps in update do not
    // refresh it.
    return {float(view_x_), float(view_y_), float(width_), float(height_)};
}

int animated_base::get_view_width() {
    const auto& children = layer_->get_children();
    if (children.empty()) return 0;
    // Starting from 0 keeps the layer's origin inside the range: sprites from x 10 to 50 give a
    // width of 50, where update_ani_view_rect would give 40. get_view_height follows the same
    // rule.
    int lo = 0, hi = 0;
    for (engine::node* n : children) {
        auto* s = static_cast<engine::sprite*>(n);
        lo = std::min(lo, int(sprite_x(s)));
        hi = std::max(hi, int(sprite_x(s) + s->get_content_size().width));
    }
    return hi - lo;
}

int animated_base::get_view_height() {
    const auto& children = layer_->get_children();
    if (children.empty()) return 0;
    int lo = 0, hi = 0;
    for (engine::node* n : children) {
        auto* s = static_cast<engine::sprite*>(n);
        lo = std::min(lo, int(sprite_y(s)));
        hi = std::max(hi, int(sprite_y(s) + s->get_content_size().height));
    }
    return hi - lo;
}

void animated_base::add_bounds(const ani_sprite_list& sprites, float& x0, float& y0, float& x1, float& y1) {
    for (engine::sprite* s : sprites) {
        if (!s) continue;
        x0 = std::min(x0, sprite_x(s));
        y0 = std::min(y0, sprite_y(s));
        x1 = std::max(x1, sprite_x(s) + s->get_content_size().width);
        y1 = std::max(y1, sprite_y(s) + s->get_content_size().height);
    }
}

_srect animated_base::get_bounds_by_anchor() {
    ani_sprite_list all;
    for (engine::node* n : layer_->get_children()) all.push_back(static_cast<engine::sprite*>(n));
    // Returning here keeps the reversed starting limits below from being reported as bounds.
    if (all.empty()) return {};
    float x0 = 65536, y0 = 65536, x1 = -65536, y1 = -65536;
    add_bounds(all, x0, y0, x1, y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

int animated_base::get_view_height_by_anchor() {
    // The distance from the anchor up to the highest sprite edge: a top at y -120 gives 120. It is
    // negative if all sprites lie below the anchor.
    return -int(get_bounds_by_anchor().y);
}

// ---- hit tests ----

bool animated_base::cbb_is_contain_point(short x, short y, const mask_frames* frames, int frame,
                                         const click_bitmap_data* mask) {
    return mask && click_mask_contains(*mask, frames, frame, x, y);
}

bool animated_base::contain_point(const _spoint& p) {
    engine::scene* scene = engine::director::get_instance().get_running_scene();
    // World y runs upwards and p.y downwards, so the scene height is needed to convert between
    // them.
    float H = scene ? scene->get_content_size().height : 0;
    for (animated_draw_info* info : infos_) {
        if (!info->touchable) continue;
        const click_bitmap_data& mask = info->resource->hit_mask;
        if (!mask.has_mask) {
            if (!info->shown) continue;
            for (engine::sprite* s : *info->shown) {
                if (!s) continue;
                engine::mat4 m = s->node_to_world_transform();
                float a = m.m[0], d = m.m[5], tx = m.m[12], ty = m.m[13];
                const engine::size& c = s->get_content_size();
                // Only scale and translation are used, so a rotated sprite is not followed. With H
                // 480, ty 100, height 50 and scale 1, p.y hits from 330 to 380, edges included.
                if (tx <= p.x && p.x <= tx + c.width * a && H - ty - c.height * d <= p.y && p.y <= H - ty)
                    return true;
            }
            continue;
        }
        // A resource that has a mask is judged by it alone: if the mask is disabled or lacks this
        // state, the sprite boxes are not tried instead.
        if (!mask.enabled || mask.frames.empty()) continue;
        auto it = mask.frames.find(info->state);
        if (it == mask.frames.end()) continue;
        short x = short(int(p.x - draw_rect_.x));
        short y = short(int(p.y - draw_rect_.y));
        // The mask is stored unflipped, so the point is mirrored about the origin of draw_rect_
        // instead.
        if (info->flip) x = short(-x);
        if (cbb_is_contain_point(x, y, &it->second, info->frame, &mask)) return true;
    }
    return false;
}

}  // namespace sui
