// sample_pictures: draws the sample game's pictures as PNG files.
//
//   sample_pictures DIR   writes, below DIR:
//     ui/button_up.png, ui/button_down.png   the send button's two frames, 200 x 70
//     ani/title/star.png                      the title's star: twelve 100 x 100 cells, 4 across, 3 down
//     ani/eff/click.png                       the click ring: four 64 x 64 cells in one row
//
// The animation and UI descriptions of sample/ name these files next to themselves, so the pictures
// are drawn into a copy of those folders and the writers are run there.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/surface/picture_writer.h"

namespace {

struct rgb {
    double r, g, b;
};

// An RGBA canvas, rows from the top, transparent at first.
struct canvas {
    canvas(int w, int h) : width(w), height(h), px(std::size_t(w) * h * 4, 0) {}

    int width, height;
    std::vector<std::uint8_t> px;

    // Lays colour c with coverage a (0..1) over the pixel.
    void blend(int x, int y, rgb c, double a) {
        if (x < 0 || y < 0 || x >= width || y >= height || a <= 0) return;
        a = std::min(a, 1.0);
        std::uint8_t* p = &px[(std::size_t(y) * width + x) * 4];
        double under = p[3] / 255.0;
        double out = a + under * (1 - a);
        auto mix = [&](std::uint8_t& ch, double v) {
            ch = std::uint8_t(std::lround((v * a + ch * under * (1 - a)) / out));
        };
        mix(p[0], c.r);
        mix(p[1], c.g);
        mix(p[2], c.b);
        p[3] = std::uint8_t(std::lround(out * 255));
    }
    // A filled disc, its edge smoothed over one pixel.
    void disc(double cx, double cy, double radius, rgb c, double alpha) {
        for (int y = int(cy - radius - 1); y <= int(cy + radius + 1); ++y)
            for (int x = int(cx - radius - 1); x <= int(cx + radius + 1); ++x) {
                double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                blend(x, y, c, alpha * std::clamp(radius - d + 0.5, 0.0, 1.0));
            }
    }
    // A ring of the given thickness around (cx, cy).
    void ring(double cx, double cy, double radius, double thickness, rgb c, double alpha) {
        for (int y = int(cy - radius - thickness); y <= int(cy + radius + thickness); ++y)
            for (int x = int(cx - radius - thickness); x <= int(cx + radius + thickness); ++x) {
                double d = std::abs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - radius);
                blend(x, y, c, alpha * std::clamp(thickness / 2 - d + 0.5, 0.0, 1.0));
            }
    }
    bool save(const std::filesystem::path& path) const {
        std::vector<std::uint8_t> png = picture_writer::encode_png(px.data(), width, height, 4);
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        if (png.empty() || !out) {
            std::fprintf(stderr, "sample_pictures: cannot write %s\n", path.c_str());
            return false;
        }
        return true;
    }
};

// A button face: a rounded rectangle with a vertical gradient from top to bottom and a light rim.
canvas button(rgb top, rgb bottom, rgb rim) {
    canvas c(200, 70);
    const double radius = 14;
    for (int y = 0; y < c.height; ++y) {
        double t = double(y) / (c.height - 1);
        rgb fill{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                 top.b + (bottom.b - top.b) * t};
        for (int x = 0; x < c.width; ++x) {
            // Distance outside the rounded rectangle's inner box, for the smoothed corners.
            double qx = std::max({radius - (x + 0.5), (x + 0.5) - (c.width - radius), 0.0});
            double qy = std::max({radius - (y + 0.5), (y + 0.5) - (c.height - radius), 0.0});
            double inside = radius - std::hypot(qx, qy);
            double cover = std::clamp(inside + 0.5, 0.0, 1.0);
            c.blend(x, y, inside < 3 ? rim : fill, cover);
        }
    }
    return c;
}

// Twelve dots on a circle; in cell i the bright head is dot i and a fading tail follows it, so every
// cell differs from every other.
canvas star() {
    canvas c(400, 300);
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 12; ++i) {
        double ox = (i % 4) * 100.0, oy = (i / 4) * 100.0;
        c.disc(ox + 50, oy + 50, 10, {255, 240, 200}, 0.9);
        for (int k = 0; k < 12; ++k) {
            int tail = (i - k + 12) % 12;
            double a = k * pi / 6 - pi / 2;
            c.disc(ox + 50 + 36 * std::cos(a), oy + 50 + 36 * std::sin(a), 9 - tail * 0.45,
                   {255, 200 - tail * 8.0, 60}, std::max(0.2, 1 - tail * 0.08));
        }
    }
    return c;
}

// A ring that widens and fades over four cells.
canvas click() {
    canvas c(256, 64);
    for (int i = 0; i < 4; ++i) c.ring(i * 64 + 32, 32, 8 + 7 * i, 4, {255, 255, 210}, 1 - i * 0.2);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sample_pictures DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    bool ok = button({90, 170, 240}, {40, 110, 200}, {200, 230, 255}).save(dir / "ui/button_up.png");
    ok &= button({40, 100, 170}, {20, 70, 140}, {120, 160, 210}).save(dir / "ui/button_down.png");
    ok &= star().save(dir / "ani/title/star.png");
    ok &= click().save(dir / "ani/eff/click.png");
    return ok ? 0 : 1;
}
