// test-labels: gl
// The textures embedded in a UI library, read from a writable copy, a packaged asset and a packed
// database entry, loaded at once or lazily from where the library says their bytes lie: each shows its
// own picture.
#include <gtest/gtest.h>

#include "sui/sdata.h"
#include "sui/sdata_library.h"
#include "sui/stexture.h"
#include "sui/stexture_manager.h"
#include "sui/sui_release_manager.h"
#include "tests/sui/texture_fixture.h"
#include "tools/sui_writer.h"

namespace {

// Builds one library holding three pictures and clears the shared managers after the test, so
// neither loaded libraries nor the loading mode carry over into another test.
class library_textures : public texture_test::gl_files {
protected:
    void TearDown() override {
        sui::sdata_manager::get_instance().clear();
        sui::sui_release_manager::get_instance().clear();
        // The managers are singletons. A failed ASSERT in the at-once round would leave lazy
        // loading off, so it is switched back on here.
        sui::stexture_manager::get_instance().set_lazy(true);
        gl_files::TearDown();
    }

    static std::vector<char> file() {
        auto as_string = [](const std::vector<char>& v) { return std::string(v.begin(), v.end()); };
        sui_writer::library lib;
        // The order here fixes the texture indexes 0 to 2. The first arguments 1, 2 and 3 give
        // each picture its own look, so bytes read from the wrong place show up as the wrong
        // picture.
        lib.ress({{sui::stexture_type_png, as_string(texture_test::png_bytes(1))},
                  {sui::stexture_type_jpg, as_string(texture_test::jpg_bytes(2))},
                  {sui::stexture_type_png, as_string(texture_test::png_bytes(3, 4, 4))}})
            .elem({{1, sui_writer::fields({{18, clib::sio_data(2)}})}});
        const std::string f = lib.file();
        return std::vector<char>(f.begin(), f.end());
    }
};

TEST_F(library_textures, every_source_lazy_or_at_once_shows_each_picture) {
    put_copy("ui/copy.sui", file());
    put_asset("ui/asset.sui", file());
    register_db("pack.bigp", {{"ui/entry.sui", file()}});
    sui::stexture_manager& textures = sui::stexture_manager::get_instance();
    // With a budget of -1, the single update() below is expected to load all three pictures at
    // once.
    textures.set_lazy_budget(-1);
    for (bool lazy : {false, true}) {
        textures.set_lazy(lazy);
        for (const char* name : {"copy", "asset", "entry"}) {
            const std::string path = std::string("ui/") + name + ".sui";
            sui::sdata_library* l = sui::sdata_manager::get_instance().load(path.c_str(), name);
            ASSERT_NE(l, nullptr) << name;
            ASSERT_EQ(l->get_texture_count(), 4u);
            for (unsigned i = 0; i < 3; ++i) {
                ASSERT_NE(l->get_texture(i), nullptr);
                // Loaded at once, the prototype must exist straight after load(); loaded lazily,
                // it must still be null until update() runs.
                EXPECT_EQ(l->get_texture(i)->get_prototype() == nullptr, lazy) << name << " " << i;
            }
            textures.update();
            EXPECT_TRUE(shows_quadrants(l->get_texture(0)->get_prototype(), 1)) << name << " lazy " << lazy;
            // JPEG is lossy, so this picture alone is compared with an explicit allowance of 24.
            EXPECT_TRUE(shows_quadrants(l->get_texture(1)->get_prototype(), 2, 24))
                << name << " lazy " << lazy;
            EXPECT_TRUE(shows_quadrants(l->get_texture(2)->get_prototype(), 3)) << name << " lazy " << lazy;
            int w = 0, h = 0;
            l->get_texture(2)->get_size(w, h);
            EXPECT_EQ(w, 4);
            auto* image = dynamic_cast<sui::sdata_image*>(l->get_sdata(0u));
            ASSERT_NE(image, nullptr);
            // The element's field 18 was written as 2, so its image must share the library's
            // texture 2.
            EXPECT_EQ(image->get_texture(), l->get_texture(2));
            // Both rounds use the same three names, so each library is unloaded for the second
            // round to load it afresh in the other mode.
            sui::sdata_manager::get_instance().unload(name);
        }
    }
}

}  // namespace
