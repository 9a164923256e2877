/*
 * Binds the image widget to scripts. Most methods go directly to sui::simage, while the texture
 * rectangle and size pass through wrappers that take plain numbers in and hand heap copies out.
 * The module function therefore also lists the types srect and ssize, which scripts receive from
 * those getters.
 */
#include "bindings/simage.h"

namespace {

using sui::simage;
using swrap::adopted;
using swrap::bound_function;
using swrap::owned;

// The new image's first reference goes to the script's object.
adopted<simage> create_simage() {
    return {new simage()};
}
void set_stexture_srect(simage* i, float x, float y, float width, float height) {
    i->set_stexture_srect(x, y, width, height);
}
// Both results are copies the script owns.
owned<sui::srect> get_stexture_srect(simage* i) {
    // Because this is a copy, changing the rectangle in a script leaves the image as it was; a new
    // rectangle takes effect only when its four numbers are passed to set_stexture_srect.
    return {new sui::srect(i->get_stexture_srect())};
}
owned<sui::ssize> get_stexture_size(simage* i) {
    // The size is a snapshot: an object fetched earlier does not follow a later change of the
    // texture.
    return {new sui::ssize(i->get_stexture_size())};
}

swrap::class_record simage_class{
    "simage",
    &swrap::type_of<simage>(),
    nullptr,
    nullptr,
    {
        SWRAP_METHOD(sui::simage, set_path),
        SWRAP_METHOD(sui::simage, set_flip_x),
        SWRAP_METHOD(sui::simage, set_flip_y),
        SWRAP_METHOD(sui::simage, get_flip_x),
        SWRAP_METHOD(sui::simage, get_flip_y),
        SWRAP_METHOD(sui::simage, get_res_width),
        SWRAP_METHOD(sui::simage, get_res_height),
        SWRAP_METHOD_AS(sui::simage, set_stexture_srect, &set_stexture_srect),
        SWRAP_METHOD_AS(sui::simage, get_stexture_srect, &get_stexture_srect),
        SWRAP_METHOD_AS(sui::simage, get_stexture_size, &get_stexture_size),
    },
    {},
    {swrap::sbase_base<simage>()},
};

swrap::module_decl simage_module() {
    swrap::module_decl m;
    // The two value classes it returns: their constructors come into the module table too.
    m.types = {&swrap::type_of<simage>(), &swrap::type_of<sui::sbase>(), &swrap::type_of<sui::srect>(),
               &swrap::type_of<sui::ssize>()};
    m.classes = {&simage_class};
    m.functions = {
        {"create_simage", bound_function<&create_simage, "create_simage">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(simage, simage_module, "")
