// image_seeds DIR: writes the seed corpus of the picture-decoding fuzz target into DIR/image_fuzz/
// with our own picture writers. Each seed is one selector byte (0 png, 1 jpg) and the picture's bytes.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/surface/picture_writer.h"

namespace {

// Puts the selector in front of the encoded picture. An empty picture counts as a failure, so an
// encoder that returned nothing does not leave a seed holding only the selector.
bool seed(const std::string& dir, const char* name, std::uint8_t selector,
          const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return false;
    std::vector<std::uint8_t> out{selector};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return picture_writer::save(dir + "/" + name, out);
}

// Byte i is i * 37 + i / 7 modulo 256: i = 7 gives 259 + 1 = 260, stored as 4. The i / 7 part
// keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is 36.
std::vector<std::uint8_t> gradient(int w, int h, int channels) {
    std::vector<std::uint8_t> p(std::size_t(w) * h * channels);
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = std::uint8_t(i * 37 + i / 7);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: image_seeds DIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/image_fuzz";
    // mkdir makes one level at a time, so DIR has to come before its subfolder. Folders that
    // already exist are fine, as the results are ignored.
    mkdir(argv[1], 0755);
    mkdir(dir.c_str(), 0755);
    bool ok = true;
    const int channels[] = {1, 3, 4};
    const char* names[] = {"gray.png", "rgb.png", "rgba.png"};
    for (int i = 0; i < 3; ++i) {
        std::vector<std::uint8_t> pixels = gradient(9, 5, channels[i]);
        ok = seed(dir, names[i], 0, picture_writer::encode_png(pixels.data(), 9, 5, channels[i])) && ok;
    }
    const int channels16[] = {1, 4};
    const char* names16[] = {"gray16.png", "rgba16.png"};
    for (int i = 0; i < 2; ++i) {
        // Two bytes are made per 16-bit sample: 6 x 4 gray needs 48 bytes for 24 samples.
        std::vector<std::uint8_t> bytes = gradient(6, 4, 2 * channels16[i]);
        std::vector<std::uint16_t> samples(bytes.size() / 2);
        // Joins each pair with the high byte first: bytes 2 and 3 are 74 and 111, so sample 1 is
        // 74 * 256 + 111 = 19055.
        for (std::size_t k = 0; k < samples.size(); ++k)
            samples[k] = std::uint16_t(bytes[2 * k] << 8 | bytes[2 * k + 1]);
        ok =
            seed(dir, names16[i], 0, picture_writer::encode_png16(samples.data(), 6, 4, channels16[i])) && ok;
    }
    // Neither 17 nor 9 is a multiple of 8, so the JPEG has partly filled blocks at its right and
    // bottom edges. Both qualities encode the same pixels.
    std::vector<std::uint8_t> rgb = gradient(17, 9, 3);
    ok = seed(dir, "q90.jpg", 1, picture_writer::encode_jpg(rgb.data(), 17, 9, 90)) && ok;
    ok = seed(dir, "q20.jpg", 1, picture_writer::encode_jpg(rgb.data(), 17, 9, 20)) && ok;
    if (!ok) std::fprintf(stderr, "image_seeds: a seed could not be written\n");
    return ok ? 0 : 1;
}
