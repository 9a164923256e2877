// bitmap_seeds DIR: writes the seed corpora of the UI's image fuzz targets into DIR/<target>/ with our
// own writers. bitmap_decode_fuzz: one byte of bitmap type, then the image (plain, packed, or behind a
// common header naming its kind); file_header_check_fuzz: one byte of requested file type, then a file.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/file_header.h"
#include "core/mem_stream.h"
#include "platform/surface/picture_writer.h"
#include "tools/texture_writer.h"

namespace {

namespace tw = texture_writer;
using tw::bytes;

// The file is the selector byte followed by the body, so an empty body still gives a one-byte
// file. fclose stands left of && so the handle is closed even after a failed write, and a failure
// while flushing at close also counts.
bool save(const std::string& path, std::uint8_t selector, const bytes& b) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fputc(selector, f) != EOF && std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// Wraps body in the common header by writing to a memory stream. The result is a copy because the
// stream and its buffer end with this function.
bytes headed(std::uint8_t type, const bytes& body) {
    clib::somem_stream out;
    clib::file_util::write_headed_file(out, type, body.data(), body.size());
    return bytes(out.get_data(), out.get_data() + out.get_data_size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bitmap_seeds DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    // 8 x 8 pixels of 4 bytes make 256 bytes. i * 29 wraps at 256 (i = 9 gives 261, stored as 5),
    // and since 29 is odd each byte value occurs exactly once.
    std::vector<std::uint8_t> px(8 * 8 * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 29);
    const bytes png = picture_writer::encode_png(px.data(), 8, 8, 4);
    std::vector<std::uint8_t> rgb(8 * 8 * 3, 90);
    const bytes jpg = picture_writer::encode_jpg(rgb.data(), 8, 8, 80);
    // These block formats cover 4 x 4 pixels per block, so an 8 x 8 picture needs four blocks,
    // hence the repeat count of 4 here and below.
    const bytes dxt = tw::dds("DXT1", 8, 8, {tw::repeat(tw::dxt1_block(200, 10, 10), 4)});
    const bytes pkm = tw::pkm(8, 8, tw::repeat(tw::etc1_block(10, 200, 10), 4));
    const bytes pvr = tw::pvr_legacy(tw::pvr_rgba8888, 8, 8, {bytes(px.begin(), px.end())});
    const bytes atc = tw::ktx(tw::ktx_atc_rgb, 8, 8, {tw::repeat(tw::atc_rgb_block(1, 2, 3), 4)});
    const bytes tga = tw::tga(2, 24, 8, 8, rgb, true);

    std::string dir = root + "/bitmap_decode_fuzz";
    // The result is ignored so that an existing folder does not stop the run. DIR itself is not
    // created; without it every fopen in save fails and the exit code is 1.
    mkdir(dir.c_str(), 0755);
    struct seed {
        const char* name;
        std::uint8_t type;
        bytes data;
    };
    // The last two rows put a selector used above for another format before the header: 0 goes
    // with png but wraps a DXT1 picture, 2 goes with jpg but wraps a PNG.
    const seed decode[] = {
        {"png", 0, png},
        {"jpg", 2, jpg},
        {"tga_refused", 1, tga},
        {"pvr", 3, pvr},
        {"pvr_ccz", 4, tw::ccz(pvr)},
        {"ati", 5, atc},
        {"ati_minz", 6, tw::minz(atc)},
        {"dds", 7, dxt},
        {"dds_minz", 8, tw::minz(dxt)},
        {"pkm", 9, pkm},
        {"pkm_minz", 10, tw::minz(pkm)},
        {"headed_dds_minz", 0, headed(15, tw::minz(dxt))},
        {"headed_png", 2, headed(3, png)},
    };
    bool ok = true;
    // save stands left of && so a failed seed does not keep the later ones from being written.
    for (const seed& s : decode) ok = save(dir + "/" + s.name, s.type, s.data) && ok;

    dir = root + "/file_header_check_fuzz";
    mkdir(dir.c_str(), 0755);
    // The byte is dropped after the header was made, so the header was written for a body one byte
    // longer than the one that follows.
    bytes short_body = headed(14, dxt);
    short_body.pop_back();
    const seed check[] = {
        {"dds_any", 30, headed(14, dxt)},   {"dds_typed", 14, headed(14, dxt)},
        {"wrong_type", 10, headed(2, png)}, {"short_body", 14, short_body},
        {"too_short", 30, bytes(43, 1)},    {"empty_body", 11, headed(11, {})},
    };
    for (const seed& s : check) ok = save(dir + "/" + s.name, s.type, s.data) && ok;
    return ok ? 0 : 1;
}
