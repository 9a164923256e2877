/*
 * Holds shader programs by key and builds the default set from the GLSL sources below. A table
 * pairs each key with a vertex and a fragment source; loading compiles the keys that are absent,
 * and reloading renews the programs already held before loading the rest. The map owns one
 * reference per program, taken in add_program and given back when another program replaces it
 * under the same key.
 */
#include "platform/engine/shader_cache.h"

#include "core/singleton.h"

namespace engine {

namespace {

// The four vertex shaders share the u_mvp transform and differ in what they pass on. The varyings
// declared here have to agree in name and type with those the paired fragment shader reads.
const char* const vs_position_texture_color = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_tex_coord;
uniform mat4 u_mvp;
varying lowp vec4 v_color;
varying mediump vec2 v_tex_coord;
void main() {
    gl_Position = u_mvp * a_position;
    v_color = a_color;
    v_tex_coord = a_tex_coord;
}
)";

const char* const vs_position_texture = R"(
attribute vec4 a_position;
attribute vec2 a_tex_coord;
uniform mat4 u_mvp;
varying mediump vec2 v_tex_coord;
void main() {
    gl_Position = u_mvp * a_position;
    v_tex_coord = a_tex_coord;
}
)";

const char* const vs_position_color = R"(
attribute vec4 a_position;
attribute vec4 a_color;
uniform mat4 u_mvp;
varying lowp vec4 v_color;
void main() {
    gl_Position = u_mvp * a_position;
    v_color = a_color;
}
)";

// No colour or texture coordinate is passed, which suits the fragment shaders that take one colour
// from a uniform.
const char* const vs_position = R"(
attribute vec4 a_position;
uniform mat4 u_mvp;
void main() {
    gl_Position = u_mvp * a_position;
}
)";

// Expands to string literals that the compiler joins with the raw strings around them. The weights
// add up to 1, so white stays white, while pure red becomes a gray of 0.299; alpha is kept. The
// argument appears twice in the GLSL, so pass a plain variable name.
#define GRAY_OF(c) "vec4(vec3(dot(" c ".rgb, vec3(0.299, 0.587, 0.114))), " c ".a)"

// GLSL ES gives fragment shaders no default float precision, hence the precision line in each of
// them.
const char* const fs_position_texture_color = R"(
precision mediump float;
varying lowp vec4 v_color;
varying mediump vec2 v_tex_coord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = v_color * texture2D(u_texture, v_tex_coord);
}
)";

// The tint is applied before the conversion, so a coloured vertex also comes out gray.
const char* const fs_position_texture_color_gray = R"(
precision mediump float;
varying lowp vec4 v_color;
varying mediump vec2 v_tex_coord;
uniform sampler2D u_texture;
void main() {
    vec4 c = v_color * texture2D(u_texture, v_tex_coord);
    gl_FragColor = )" GRAY_OF("c") R"(;
}
)";

// The colour comes from the vertex and only the alpha from the texture. An alpha-only texture
// samples as black, so multiplying the whole texel in would lose the colour.
const char* const fs_position_texture_a8_color = R"(
precision mediump float;
varying lowp vec4 v_color;
varying mediump vec2 v_tex_coord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(u_texture, v_tex_coord).a);
}
)";

const char* const fs_position_texture_a8_color_gray = R"(
precision mediump float;
varying lowp vec4 v_color;
varying mediump vec2 v_tex_coord;
uniform sampler2D u_texture;
void main() {
    vec4 c = vec4(v_color.rgb, v_color.a * texture2D(u_texture, v_tex_coord).a);
    gl_FragColor = )" GRAY_OF("c") R"(;
}
)";

// One colour holds for the whole draw call, so the vertices need no colour attribute.
const char* const fs_position_ucolor = R"(
precision mediump float;
uniform vec4 u_color;
void main() {
    gl_FragColor = u_color;
}
)";

const char* const fs_position_ucolor_gray = R"(
precision mediump float;
uniform vec4 u_color;
void main() {
    gl_FragColor = )" GRAY_OF("u_color") R"(;
}
)";

const char* const fs_position_color = R"(
precision mediump float;
varying lowp vec4 v_color;
void main() {
    gl_FragColor = v_color;
}
)";

const char* const fs_position_texture = R"(
precision mediump float;
varying mediump vec2 v_tex_coord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = texture2D(u_texture, v_tex_coord);
}
)";

// ETC data has no alpha: the alpha plane is a second texture on unit 1 whose red channel is the alpha.
const char* const fs_etc_alpha = R"(
precision mediump float;
varying lowp vec4 v_color;
varying mediump vec2 v_tex_coord;
uniform sampler2D u_texture;
uniform sampler2D u_texture_alpha;
void main() {
    vec4 c = vec4(texture2D(u_texture, v_tex_coord).rgb, texture2D(u_texture_alpha, v_tex_coord).r);
    gl_FragColor = v_color * c;
}
)";

const char* const fs_etc_alpha_gray = R"(
precision mediump float;
varying lowp vec4 v_color;
varying mediump vec2 v_tex_coord;
uniform sampler2D u_texture;
uniform sampler2D u_texture_alpha;
void main() {
    vec4 c = v_color * vec4(texture2D(u_texture, v_tex_coord).rgb, texture2D(u_texture_alpha, v_tex_coord).r);
    gl_FragColor = )" GRAY_OF("c") R"(;
}
)";

#undef GRAY_OF

struct default_program {
    const char* key;
    const char* vertex;
    const char* fragment;
};

// A gray variant keeps the vertex shader of its normal one, so both take the same vertex
// attributes. The plain position-colour and position-texture programs have no gray row.
const default_program default_programs[] = {
    {shader_position_texture_color, vs_position_texture_color, fs_position_texture_color},
    {shader_position_texture_color_gray, vs_position_texture_color, fs_position_texture_color_gray},
    {shader_position_texture_a8_color, vs_position_texture_color, fs_position_texture_a8_color},
    {shader_position_texture_a8_color_gray, vs_position_texture_color, fs_position_texture_a8_color_gray},
    {shader_position_ucolor, vs_position, fs_position_ucolor},
    {shader_position_ucolor_gray, vs_position, fs_position_ucolor_gray},
    {shader_position_color, vs_position_color, fs_position_color},
    {shader_position_texture, vs_position_texture, fs_position_texture},
    {shader_etc_alpha, vs_position_texture_color, fs_etc_alpha},
    {shader_etc_alpha_gray, vs_position_texture_color, fs_etc_alpha_gray},
};

}  // namespace

shader_cache& shader_cache::get_instance() {
    return clib::singleton<shader_cache>::get_instance();
}

// Keys already present are skipped, so it can be called again to fill gaps. A program that fails
// to build makes the result false but does not stop the others.
bool shader_cache::load_default_shaders() {
    bool ok = true;
    for (const default_program& d : default_programs) {
        if (get_program(d.key)) continue;
        // adopt takes over the creator's reference. add_program then adds the cache's own, and p
        // drops the first one at the end of the pass.
        clib::ref_ptr<gl_program> p = clib::ref_ptr<gl_program>::adopt(new gl_program());
        if (!p || !p->init_with_sources(d.vertex, d.fragment)) {
            ok = false;
            continue;
        }
        add_program(p.get(), d.key);
    }
    return ok;
}

bool shader_cache::reload_default_shaders() {
    bool ok = true;
    for (const default_program& d : default_programs) {
        gl_program* p = get_program(d.key);
        if (p) {
            // reload() stands before ok, so that an earlier failure does not short-circuit it and
            // leave later programs stale.
            ok = p->reload() && ok;
        }
    }
    // Programs that were absent are built here; the call again comes before ok so that it runs
    // either way.
    return load_default_shaders() && ok;
}

// Returns null for a null or unknown key. The pointer carries no reference of its own, so a caller
// that must outlast the cache's hold takes one.
gl_program* shader_cache::get_program(const char* key) const {
    if (!key) return nullptr;
    auto it = programs_.find(clib::string(key));
    return it == programs_.end() ? nullptr : it->second;
}

void shader_cache::add_program(gl_program* program, const char* key) {
    if (!program || !key) return;
    // The new reference is taken before the old one is dropped, so adding the same program again
    // under its key cannot delete it.
    program->add_ref();
    auto [it, inserted] = programs_.emplace(clib::string(key), program);
    // emplace leaves an existing entry as it was, so the replacement is done by hand.
    if (!inserted) {
        it->second->del_ref();
        it->second = program;
    }
}

}  // namespace engine
