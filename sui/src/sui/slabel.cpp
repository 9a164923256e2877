/*
 * Turns UTF-8 text into textured glyph quads and draws them with one call per glyph atlas. Changes
 * to text, font, size, layout or box run update_view, which fetches the glyphs, records line
 * breaks and ends in update_position, where the glyphs are moved to their final place. Colour and
 * alpha changes keep that layout and only set dirty. The next draw then has build_quads refill the
 * batches. Each entry of items_ holds a reference on its atlas, while batches_ only borrow the
 * pointer, so release_layout clears both together.
 */
#include "sui/slabel.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstring>

#include "core/number_cast.h"
#include "platform/engine/gl_state.h"
#include "platform/engine/matrix.h"
#include "platform/engine/message_box.h"
#include "platform/engine/shader_cache.h"
#include "sui/font_util.h"
#include "sui/sdata.h"
#include "sui/spainter.h"
#include "sui/ui_clip.h"
#include "sui/view_scale.h"

namespace sui {

namespace {

// Splits a 0xAARRGGBB colour into RGBA bytes for four corners, so out needs 16 bytes. The render
// alpha scales only the alpha byte: 0x80FF0000 at 0.5 gives 255, 0, 0, 64.
void vertex_colors(unsigned color, float render_alpha, std::uint8_t* out) {
    std::uint8_t r = std::uint8_t(color >> 16), g = std::uint8_t(color >> 8), b = std::uint8_t(color);
    std::uint8_t a = std::uint8_t(float(color >> 24) * std::clamp(render_alpha, 0.0f, 1.0f));
    for (int i = 0; i < 4; ++i) {
        out[i * 4 + 0] = r;
        out[i * 4 + 1] = g;
        out[i * 4 + 2] = b;
        out[i * 4 + 3] = a;
    }
}

// Adds to the corners in place, so it may run only once on freshly laid out glyphs; a second run
// would move them twice.
void shift(font_render_data& item, float dx, float dy) {
    for (int i = 0; i < 8; i += 2) {
        item.vertices[i] += dx;
        item.vertices[i + 1] += dy;
    }
}

}  // namespace

slabel::slabel(sui_type type) : sbase(type), glyphs_(font_resources_manager::get_instance()) {
    engine::shader_cache& shaders = engine::shader_cache::get_instance();
    set_shader_program(shaders.get_program(engine::shader_position_texture_a8_color));
    set_gray_shader_program(shaders.get_program(engine::shader_position_texture_a8_color_gray));
    update_font_color();
    update_border_color();
}

slabel::~slabel() {
    release_layout();
}

void slabel::set_font_name(const char* name) {
    if (!name || !*name || font_name_ == name) return;
    font_name_ = name;
    update_view();
}

const char* slabel::get_font_name() {
    return font_name_.c_str();
}

void slabel::set_font_size(int size) {
    if (size == font_size_) return;
    font_size_ = size;
    update_view();
}

int slabel::get_font_size() {
    return font_size_;
}

void slabel::set_text_gbk(const char* text) {
    if (!text) {
        set_text_utf8("");
        return;
    }
    clib::string utf8;
    convert(text, utf8, "GBK", "UTF-8");
    set_text_utf8(utf8.c_str());
}

void slabel::set_text_utf8(const char* text) {
    set_text(text);
}

const char* slabel::get_text_gbk() {
    text_gbk_.clear();
    const char* utf8 = get_text_utf8();
    convert(utf8, text_gbk_, "UTF-8", "GBK");
    // Text that converts to nothing is reported by this placeholder, so an empty result means the
    // label really is empty. The other pointer returned here lasts until the next call, which
    // refills text_gbk_.
    if (text_gbk_.empty() && utf8 && *utf8) return "?????";
    return text_gbk_.c_str();
}

const char* slabel::get_text_utf8() {
    return text_.c_str();
}

void slabel::set_text(const char* text) {
    text_ = text ? text : "";
    update_view();
}

const char* slabel::get_text() {
    return text_.c_str();
}

int slabel::get_character_len() {
    return font_util::get_character_len(text_.c_str());
}

int slabel::get_text_len() {
    return font_util::get_font_item_len(text_.c_str());
}

void slabel::set_font_color(unsigned color) {
    font_color_ = color;
    update_font_color();
    // Colours do not move glyphs, so refilling the quads is enough and the layout stays.
    dirty = true;
}

unsigned slabel::get_font_color() {
    return font_color_;
}

void slabel::set_layout(int layout) {
    if (layout == layout_) return;
    layout_ = layout;
    update_view();
}

int slabel::get_layout() {
    return layout_;
}

void slabel::set_is_multiline(bool on) {
    // Only stored: text already laid out keeps its lines until something runs update_view.
    multiline_ = on;
}

bool slabel::get_is_multiline() {
    return multiline_;
}

void slabel::update_font_color() {
    vertex_colors(font_color_, render_alpha_, font_colors_);
}

void slabel::update_border_color() {
    vertex_colors(border_color, render_alpha_, border_colors_);
}

int slabel::check_orign_y(const char* font, int size, int& out) {
    out = 0;
    if (!font_resources_manager::check_is_font_file(font)) return 0;
    // For size 20 this is 16.4 + 0.5, cut to 16, leaving 4 in out. Fonts that are not font files
    // get 0 for both.
    int r = int(float(size) * 0.82f + 0.5f);
    out = size - r;
    return r;
}

bool slabel::init(sdata* record) {
    if (!sbase::init(record)) return false;
    auto* d = dynamic_cast<sdata_label*>(record);
    if (!d) return true;
    set_font_name(d->font_name.c_str());
    set_font_size(clib::to_int32(d->font_size));
    set_font_color(d->font_color);
    set_layout(d->layout);
    set_is_multiline(d->multi_line != 0);
    border_color = d->border_color;
    // border_color alone has no visible effect: the quads use border_colors_, derived here, and
    // are refilled only when dirty is set. border_weight is read at that refill, so assigning it
    // last is fine.
    update_border_color();
    dirty = true;
    border_weight = d->border_offset;
    return true;
}

bool slabel::init(spainter* painter) {
    if (!sbase::init(painter)) return false;
    if (auto* p = dynamic_cast<spainter_label*>(painter)) {
        set_text_utf8(p->get_text());
        // From here on the label keeps the painter's box instead of sizing itself to the text.
        set_width_height(p->width, p->height);
    }
    return true;
}

void slabel::set_width_height(int width, int height) {
    // Cleared before update_view, because update_position would otherwise overwrite the size just
    // given.
    auto_size_ = false;
    sbase::set_width_height(width, height);
    update_view();
}

void slabel::set_width(int width) {
    auto_size_ = false;
    sbase::set_width(width);
    update_view();
}

void slabel::set_height(int height) {
    auto_size_ = false;
    sbase::set_height(height);
    update_view();
}

void slabel::set_render_alpha(float a) {
    if (a == render_alpha_) return;
    render_alpha_ = a;
    update_font_color();
    update_border_color();
    dirty = true;
}

void slabel::release_layout() {
    for (font_render_data& item : items_)
        if (item.atlas) item.atlas->del_ref();
    items_.clear();
    batches_.clear();
    line_breaks_.clear();
}

void slabel::update_view() {
    release_layout();
    dirty = true;
    text_width_ = 0;
    line_height_ = int(float(font_size_) * engine::node::get_scale_y());
    if (!font_name_.empty() && !text_.empty() && font_size_ != 0) {
        int origin = 0;
        check_orign_y(font_name_.c_str(), font_size_, origin);
        float csf = content_scale_factor();
        glyphs_.start_create_texture();
        // The pen runs on across line breaks and is never reset; line_start marks where the
        // current line began. It stays in undivided units, and only the corners are divided by
        // csf.
        float pen = 0;
        int line_start = 0;
        const char* ch;
        int len;
        for (char_walker walk(text_.c_str(), text_.size()); walk.next(ch, len);) {
            if (len == 1 && *ch == '\n') {
                // A single-line label shows nothing after its first newline.
                if (!multiline_) break;
                line_start = int(pen);
                // A break is the index of the first glyph of the new line: "ab\nc" records 2, the
                // index of c.
                line_breaks_.push_back(int(items_.size()));
                continue;
            }
            font_render_data data;
            int height = 0;
            // A glyph the cache cannot make has no atlas: it is left out.
            if (!glyphs_.get_render_data(font_name_.c_str(), font_size_, make_glyph_key(ch, len), data,
                                         &height))
                continue;
            line_height_ = std::max(line_height_, height);
            float left = (pen + data.bearing_x) / csf, right = (pen + data.bearing_x + data.width) / csf;
            float top = (float(origin) + data.bearing_y) / csf;
            float bottom = (float(origin) - data.height + data.bearing_y) / csf;
            // Left-top, left-bottom, right-top, right-bottom; corner_order in build_quads relies
            // on this order.
            const float corners[8] = {left, top, left, bottom, right, top, right, bottom};
            std::memcpy(data.vertices, corners, sizeof corners);
            // Given back in release_layout, once per entry.
            data.atlas->add_ref();
            items_.push_back(data);
            pen += data.advance;
            if (!auto_size_ && multiline_) {
                float w = pen - float(line_start);
                // The glyph that overflows starts the next line. With width 50 and advances of 20,
                // the third glyph brings w to 60, so index 2 is recorded and line_start becomes
                // 40. A glyph wider than the box, alone on its line, has w equal to its advance
                // and causes no break, which would leave an empty line.
                if (w > float(width_) && w > data.advance) {
                    line_breaks_.push_back(int(items_.size()) - 1);
                    line_start = int(pen - data.advance);
                }
            }
        }
        text_width_ = int(pen);
        glyphs_.end_create_texture();
    }
    update_position();
}

void slabel::update_position() {
    float sx = engine::node::get_scale_x(), sy = engine::node::get_scale_y();
    float csf = content_scale_factor();
    if (line_breaks_.empty()) {
        if (auto_size_) {
            width_ = text_width_;
            height_ = line_height_;
        }
        // Width left beside the text: box 100 and text 60 at scale 1 leave 40, so right alignment
        // shifts by 40 and centring by 20. Left is tested first and wins if both flags are set. An
        // auto-sized label has no room left.
        float room = float(width_) * sx - sx * float(text_width_);
        if (layout_ & sui_text_layout_left)
            end_x_ = 0;
        else if (layout_ & sui_text_layout_right)
            end_x_ = room;
        else
            end_x_ = room * 0.5f;
        // Offsets are negative because y grows upwards from the label's top edge. With height 40,
        // line height 20 and scale 1, top gives -20, bottom -40 and the middle -30.
        if (layout_ & sui_text_layout_top)
            end_y_ = -(sy * float(line_height_));
        else if (layout_ & sui_text_layout_bottom)
            end_y_ = -(float(height_) * sy);
        else
            end_y_ = -(float(height_) * sy * 0.5f + sy * float(line_height_) * 0.5f);
        for (font_render_data& item : items_) shift(item, end_x_ / csf, end_y_ / csf);
        return;
    }
    int a = int(float(line_height_) * sy);
    int lines = int(line_breaks_.size()) + 1;
    end_y_ = -float(a * lines);
    // p repeats the pen's run over all lines, h takes it back to the line's left edge and v is the
    // line's y, so p + h is the width of the current line. Lines always start at the left and top;
    // the layout flags are not used here.
    int p = 0, v = -a, h = 0, widest = 0;
    std::size_t next_break = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // A loop, since blank lines put several breaks on the same index, and each must move down
        // one line.
        while (next_break < line_breaks_.size() && line_breaks_[next_break] == int(i)) {
            widest = std::max(widest, p + h);
            v -= a;
            h = -p;
            ++next_break;
        }
        shift(items_[i], float(h) / csf, float(v) / csf);
        p = int(float(p) + items_[i].advance);
    }
    widest = std::max(widest, p + h);
    // Breaks after the last glyph, as from a trailing newline, are never reached above; the text
    // then ends at the start of an empty line.
    end_x_ = next_break == line_breaks_.size() ? float(p + h) : 0;
    if (auto_size_) {
        // Sized to the text: the widest line, one line height per line (else a new multi-line
        // label's 0-wide box would clip its text away).
        width_ = widest;
        height_ = line_height_ * lines;
    }
}

void slabel::build_quads() {
    batches_.clear();
    dirty = false;
    if (items_.empty()) return;
    // The alpha byte decides: a fully transparent border costs no quads. Otherwise each glyph
    // takes five, four shifted border copies and its face.
    bool outline = border_colors_[3] != 0;
    int per_glyph = outline ? 5 : 1;
    clib::map<font_texture*, std::size_t> batch_of;
    // Counting first lets each batch be sized once before it is filled. A quad is two triangles,
    // so six vertices with 12 position floats, 12 texture floats and 24 colour bytes; three
    // outlined glyphs on one atlas make 15 quads and 180 position floats.
    for (const font_render_data& item : items_) {
        auto [it, added] = batch_of.emplace(item.atlas, batches_.size());
        if (added) {
            batches_.emplace_back();
            batches_.back().atlas = item.atlas;
        }
        batches_[it->second].quads += per_glyph;
    }
    for (batch& b : batches_) {
        b.vertices.resize(std::size_t(b.quads) * 12);
        b.texcoords.resize(std::size_t(b.quads) * 12);
        b.colors.resize(std::size_t(b.quads) * 24);
    }
    static const int corner_order[6] = {0, 1, 2, 1, 2, 3};
    auto put = [](batch& b, const float* corners, const float* tex, const std::uint8_t* color) {
        float* v = b.vertices.data() + std::size_t(b.fill) * 12;
        float* t = b.texcoords.data() + std::size_t(b.fill) * 12;
        std::uint8_t* c = b.colors.data() + std::size_t(b.fill) * 24;
        for (int k = 0; k < 6; ++k) {
            int corner = corner_order[k];
            v[k * 2] = corners[corner * 2];
            v[k * 2 + 1] = corners[corner * 2 + 1];
            t[k * 2] = tex[corner * 2];
            t[k * 2 + 1] = tex[corner * 2 + 1];
            std::memcpy(c + k * 4, color, 4);
        }
        b.fill += 1;
    };
    for (const font_render_data& item : items_) {
        batch& b = batches_[batch_of[item.atlas]];
        if (outline) {
            const float offsets[4][2] = {
                {-border_weight, 0}, {border_weight, 0}, {0, -border_weight}, {0, border_weight}};
            for (const auto& o : offsets) {
                float moved[8];
                for (int i = 0; i < 8; i += 2) {
                    moved[i] = item.vertices[i] + o[0];
                    moved[i + 1] = item.vertices[i + 1] + o[1];
                }
                put(b, moved, item.texcoords, border_colors_);
            }
        }
        // Written after its border copies, since quads are drawn in this order and the face must
        // cover them.
        put(b, item.vertices, item.texcoords, font_colors_);
    }
}

// Describes the last build: empty after a new layout until the label is drawn again.
clib::vector<int> slabel::get_batch_quads() const {
    clib::vector<int> out;
    for (const batch& b : batches_) out.push_back(b.quads);
    return out;
}

void slabel::draw() {
    // Must come before the loop below, as a new layout has emptied batches_.
    if (dirty) build_quads();
    if (items_.empty()) return;
    engine::shader_cache& shaders = engine::shader_cache::get_instance();
    // Shaders may have been built after this label: take them when they exist.
    if (!get_shader_program())
        set_shader_program(shaders.get_program(engine::shader_position_texture_a8_color));
    if (!get_gray_shader_program())
        set_gray_shader_program(shaders.get_program(engine::shader_position_texture_a8_color_gray));
    engine::gl_program* program = get_current_shader_program();
    if (!program) {
        engine::message_box("slabel: no shader program", "Assert error");
        return;
    }
    program->use();
    program->set_uniform_mvp();
    engine::gl_state::enable_vertex_attribs(engine::vertex_attrib_flag_pos_color_tex);
    engine::gl_state::blend_func(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const batch& b : batches_) {
        if (!b.atlas->has_gl_texture()) continue;
        engine::gl_state::bind_texture_2d(b.atlas->get_name());
        // The pointers lead straight into the batch's arrays, which must stay unchanged until
        // glDrawArrays has read them. Colours are normalised, so byte 255 reaches the shader as 1.
        engine::gl_state::vertex_attrib_pointer(engine::vertex_attrib_position, 2, GL_FLOAT, false, 0,
                                                b.vertices.data());
        engine::gl_state::vertex_attrib_pointer(engine::vertex_attrib_tex_coords, 2, GL_FLOAT, false, 0,
                                                b.texcoords.data());
        engine::gl_state::vertex_attrib_pointer(engine::vertex_attrib_color, 4, GL_UNSIGNED_BYTE, true, 0,
                                                b.colors.data());
        glDrawArrays(GL_TRIANGLES, 0, b.quads * 6);
        engine::gl_state::add_draw_calls(1);
    }
}

void slabel::visit(float x, float y, float alpha, float sx, float sy, bool gray) {
    if (!shown_) return;
    if (!gray) gray = enable_gray_;
    sbase::visit(x, y, alpha, sx, sy, gray);
    if (filter_by_screen_ && !is_in_screen_view()) return;
    // Set before draw, which asks the node for its current shader program.
    engine::node::set_gray(gray);
    engine::matrix_stack::push();
    transform();
    scale();
    if (need_scissor) {
        // The clip object lives until the end of this block, so the drawing has to stay inside it.
        ui_clip clip(engine::rect{{draw_rect_.x, draw_rect_.y}, {draw_rect_.width, draw_rect_.height}});
        if (clip.visible()) draw();
    } else {
        draw();
    }
    engine::matrix_stack::pop();
}

}  // namespace sui
