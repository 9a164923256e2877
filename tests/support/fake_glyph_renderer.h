// test_support::fake_glyph_renderer: a glyph renderer for the text tests. Every text renders as a
// w x h block (per-text sizes can be set) whose pixels all hold one value per text, the text's first
// byte (so the glyph of "A" is 65 everywhere, R = G = B = A) unless value is set; texts marked empty render
// as a 0 x 0 picture. It counts the renders, and installs itself as the cache's renderer while it lives.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "sui/glyph_renderer.h"

namespace test_support {

class fake_glyph_renderer : public sui::glyph_renderer {
public:
    explicit fake_glyph_renderer(int w = 10, int h = 12) : w_(w), h_(h) { sui::set_glyph_renderer(this); }
    ~fake_glyph_renderer() override { sui::set_glyph_renderer(nullptr); }
    fake_glyph_renderer(const fake_glyph_renderer&) = delete;
    fake_glyph_renderer& operator=(const fake_glyph_renderer&) = delete;

    bool render(const char* text, const char* font, int pixel_size, sui::glyph_bitmap& out) override {
        ++renders;
        texts.push_back(text ? text : "");
        last_font = font ? font : "";
        last_pixel_size = pixel_size;
        std::string t = text ? text : "";
        int w = w_, h = h_;
        if (auto it = sizes.find(t); it != sizes.end()) w = it->second.first, h = it->second.second;
        if (empty.count(t)) w = h = 0;
        out.width = w;
        out.height = h;
        unsigned char v = value >= 0  ? static_cast<unsigned char>(value)
                          : t.empty() ? 0
                                      : static_cast<unsigned char>(t[0]);
        out.rgba.assign(std::size_t(w) * std::size_t(h) * 4, v);
        return true;
    }

    void set_size(int w, int h) { w_ = w, h_ = h; }

    std::map<std::string, std::pair<int, int>> sizes;
    std::set<std::string> empty;
    int value = -1;  // when 0 to 255, every pixel of every text
    int renders = 0;
    std::vector<std::string> texts;  // every text asked for, in order
    std::string last_font;
    int last_pixel_size = 0;

private:
    int w_;
    int h_;
};

}  // namespace test_support
