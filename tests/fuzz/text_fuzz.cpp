// Feeds arbitrary bytes to the UI's text routines: the character walk, counting, cutting, wide
// strings, GBK/UTF-8 conversion, measuring through the glyph cache (a fake renderer on the headless GL
// surface), a label's layout and a text box's typing and deleting. Every cut must be a head of the text, no
// walk may pass its end, and a layout's line breaks must be ascending glyph indexes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/engine/director.h"
#include "platform/engine/gl_view.h"
#include "sui/font_resources_manager.h"
#include "sui/font_util.h"
#include "sui/slabel.h"
#include "sui/stextbox.h"
#include "tests/support/fake_glyph_renderer.h"
#include "tests/support/gl_context.h"

namespace {

bool is_head(const clib::string& cut, const std::string& text) {
    return cut.size() <= text.size() && std::memcmp(cut.data(), text.data(), cut.size()) == 0;
}

struct gl_setup {
    test_support::gl_context ctx{16, 16};
    engine::gl_view view;
    test_support::fake_glyph_renderer fake{6, 9};
    gl_setup() {
        view.set_frame_size(16, 16);
        engine::director::get_instance().set_open_gl_view(&view);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static gl_setup* gl = new gl_setup();
    if (!gl->ctx.ok()) __builtin_trap();
    const char* raw = reinterpret_cast<const char*>(data);

    // The walk over the raw bytes (zeros included) covers them exactly, one to eight at a time.
    std::size_t covered = 0;
    sui::char_walker walk(raw, size);
    const char* ch;
    int len;
    while (walk.next(ch, len)) {
        if (ch != raw + covered || len < 1 || len > 8) __builtin_trap();
        covered += std::size_t(len);
    }
    if (covered != size) __builtin_trap();

    std::string text(raw, size);
    text = text.c_str();  // the text routines read up to the first zero
    int items = sui::font_util::get_font_item_len(text.c_str());
    int width = sui::font_util::get_character_len(text.c_str());
    if (items < 0 || width < 0 || std::size_t(width) > 2 * text.size()) __builtin_trap();

    clib::string out;
    sui::font_util::sub_text(text.c_str(), int(size % 7), out);
    if (!is_head(out, text)) __builtin_trap();
    sui::font_util::measure_by(text.c_str(), "Arial", 12, int(size % 3), int(size % 50), out);
    if (!is_head(out, text)) __builtin_trap();
    sui::font_util::measure_width(text.c_str(), "Arial", 12, 1);

    sui::wstring wide;
    sui::font_util::char_to_wchar(text.c_str(), wide);
    sui::font_util::wchar_to_char(wide.c_str(), out);

    clib::string converted = "kept";
    if (sui::convert(text.c_str(), converted, "GBK", "UTF-8") != 0 && converted != "kept") __builtin_trap();
    converted = "kept";
    if (sui::convert(text.c_str(), converted, "UTF-8", "GBK") != 0 && converted != "kept") __builtin_trap();

    // A label laid out single-line and then multi-line in a narrow fixed box, and drawn.
    auto* label = new sui::slabel();
    label->set_text(text.c_str());
    label->set_is_multiline(true);
    label->set_width(int(size % 40));
    label->set_layout(int(size % 0x80));
    int last = -1;
    for (int b : label->get_line_breaks()) {
        if (b < last || std::size_t(b) > label->get_glyph_items().size()) __builtin_trap();
        last = b;
    }
    if (label->get_glyph_items().size() > text.size()) __builtin_trap();
    label->draw();
    label->del_ref();

    // A text box: typed bytes (not terminated), set as text, deleted character by character; the typed
    // text never passes the limit and every delete takes at least one byte.
    auto* box = new sui::stextbox();
    unsigned limit = unsigned(size % 30);
    box->set_max_length(limit);
    box->set_is_multiline(size % 2 == 0);
    box->insert_text(raw, int(size));
    if (unsigned(sui::font_util::get_character_len(box->get_text_utf8())) > limit) __builtin_trap();
    box->set_text_utf8(text.c_str());
    if (unsigned(sui::font_util::get_character_len(box->get_text_utf8())) > limit) __builtin_trap();
    for (std::size_t left = std::strlen(box->get_text_utf8()); left > 0;) {
        box->delete_backward();
        std::size_t now = std::strlen(box->get_text_utf8());
        if (now >= left) __builtin_trap();
        left = now;
    }
    box->del_ref();

    // Keep the cache small across runs.
    sui::font_resources_manager::get_instance().clear();
    return 0;
}
