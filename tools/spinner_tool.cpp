// spinner_tool: draws the first-run progress view's spinner picture and writes it as a C++ include.
//
//   spinner_tool OUT   writes OUT: "spinner_block", an 80 x 80 RGBA PNG behind a common header (type 3)
//
// The picture is a ring whose opacity grows clockwise from nothing to a solid head at the top, so
// that a turning spinner is visible in single pixels.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "core/file_header.h"
#include "core/mem_stream.h"
#include "platform/surface/picture_writer.h"

namespace {

constexpr int side = 80;

std::vector<std::uint8_t> draw() {
    std::vector<std::uint8_t> rgba(side * side * 4, 0);
    const double pi = std::acos(-1.0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
            double r = std::sqrt(dx * dx + dy * dy);
            if (r < 22 || r > 36) continue;
            // Clockwise angle from the top, 0..1; the head (1) sits just left of the top.
            double a = std::atan2(dx, -dy) / (2 * pi);
            if (a < 0) a += 1;
            std::uint8_t* p = &rgba[std::size_t(y * side + x) * 4];
            p[0] = 90;
            p[1] = 200;
            p[2] = 255;
            p[3] = std::uint8_t(255 * a);
        }
    }
    return rgba;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: spinner_tool OUT\n");
        return 2;
    }
    std::vector<std::uint8_t> rgba = draw();
    std::vector<std::uint8_t> png = picture_writer::encode_png(rgba.data(), side, side, 4);
    clib::somem_stream block;
    if (png.empty() || !clib::file_util::write_headed_file(block, 3, png.data(), png.size())) {
        std::fprintf(stderr, "spinner_tool: the picture could not be made\n");
        return 1;
    }
    std::ofstream out(argv[1]);
    out << "// Made at build time by spinner_tool: the spinner picture behind a common header.\n"
           "static const unsigned char spinner_block[] = {";
    const unsigned char* p = static_cast<const unsigned char*>(block.get_data());
    for (std::size_t i = 0; i < block.get_data_size(); ++i)
        out << (i % 16 ? " " : "\n    ") << unsigned(p[i]) << ",";
    out << "\n};\n";
    return out ? 0 : 1;
}
