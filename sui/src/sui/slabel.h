// sui::slabel: one text in one font size and colour, with an optional outline, single-line or multi-line
// (breaking at line feeds and, in a fixed-width box, before the glyph that would pass the width),
// aligned inside its box and clipped to it. The text is UTF-8 (GBK forms convert at the boundary).
//
// Every change of text, font, size, layout or box lays the text out at once into glyph items from the
// glyph cache; colour, alpha and outline changes only mark the quads dirty, and the next draw rebuilds
// them: one batch of quads per atlas, one GL draw per batch.
//
// Ownership: the label holds one reference on the atlas of every glyph item, from the layout until the
// next layout or its destruction, so the cache never frees an atlas on screen. A glyph the cache cannot
// make (no atlas) is left out of the layout. Main (GL) thread only.
#pragma once

#include <cstdint>

#include "core/memory_allocator.h"
#include "sui/font_resources_manager.h"
#include "sui/sbase.h"

namespace sui {

inline constexpr int sui_text_layout_left = 1;
inline constexpr int sui_text_layout_center = 2;
inline constexpr int sui_text_layout_right = 4;
inline constexpr int sui_text_layout_top = 0x10;
inline constexpr int sui_text_layout_middle = 0x20;
inline constexpr int sui_text_layout_bottom = 0x40;

class slabel : public sbase {
public:
    explicit slabel(sui_type type = sui_type_label);
    ~slabel() override;

    // Null, empty or the current name: ignored.
    virtual void set_font_name(const char* name);
    virtual const char* get_font_name();
    virtual void set_font_size(int size);
    virtual int get_font_size();
    // Null sets the empty text; text that is not GBK becomes the empty text.
    virtual void set_text_gbk(const char* text);
    virtual void set_text_utf8(const char* text);
    // The text in GBK ("?????" when it has no GBK form); valid until the next call.
    virtual const char* get_text_gbk();
    virtual const char* get_text_utf8();
    // Stores the text (null is empty) and lays it out, also when unchanged.
    virtual void set_text(const char* text);
    virtual const char* get_text();
    virtual int get_character_len();
    virtual int get_text_len();
    // Marks the quads dirty: the new colour shows at the next draw.
    virtual void set_font_color(unsigned color);
    virtual unsigned get_font_color();
    virtual void set_layout(int layout);
    virtual int get_layout();
    // Takes effect at the next layout.
    virtual void set_is_multiline(bool on);
    virtual bool get_is_multiline();
    void draw() override;
    virtual void update_view();
    virtual void update_position();
    virtual void update_font_color();
    virtual void update_border_color();
    virtual int check_orign_y(const char* font, int size, int& out);

    // After the base: a label record's font, size, colour, layout, multi-line switch and outline; a
    // painter's text and box size.
    bool init(sdata* record) override;
    bool init(spainter* painter) override;
    // Setting a size switches auto size off for good.
    void set_width_height(int width, int height) override;
    void set_width(int width) override;
    void set_height(int height) override;
    int get_width() override { return width_; }
    int get_height() override { return height_; }
    void set_render_alpha(float a) override;
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override;

    // Layout results (points): the pen advance of the whole text, the line height, and the alignment
    // offsets of a single-line layout or the end of the text of a multi-line one.
    int get_text_width() const { return text_width_; }
    int get_line_height() const { return line_height_; }
    float get_end_x() const { return end_x_; }
    float get_end_y() const { return end_y_; }
    bool is_auto_size() const { return auto_size_; }
    const clib::vector<font_render_data>& get_glyph_items() const { return items_; }
    const clib::vector<int>& get_line_breaks() const { return line_breaks_; }
    // Quads of the last build: per batch (in order of first appearance of its atlas) its quad count.
    clib::vector<int> get_batch_quads() const;

    float border_weight = 0.8f;
    unsigned border_color = 0;
    bool need_scissor = true;
    bool dirty = true;

protected:
    struct batch {
        font_texture* atlas = nullptr;
        int quads = 0;
        int fill = 0;
        clib::vector<float> vertices;
        clib::vector<float> texcoords;
        clib::vector<std::uint8_t> colors;
    };

    void release_layout();
    void build_quads();

    clib::string font_name_{"Arial"};
    int font_size_ = 20;
    int text_width_ = 0;
    int line_height_ = 0;
    unsigned font_color_ = 0xFFFFFFFFu;
    std::uint8_t font_colors_[16] = {};
    std::uint8_t border_colors_[16] = {};
    float end_y_ = 0;
    float end_x_ = 0;
    int layout_ = sui_text_layout_left | sui_text_layout_middle;
    bool auto_size_ = true;
    clib::vector<font_render_data> items_;
    clib::vector<batch> batches_;
    bool multiline_ = false;
    clib::vector<int> line_breaks_;
    clib::string text_;
    clib::string text_gbk_;
    font_resources_manager& glyphs_;
};

}  // namespace sui
