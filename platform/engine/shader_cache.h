// engine::shader_cache: the programs the engine and the UI draw with, by key. The default programs are
// built by load_default_shaders(); reload_default_shaders() makes each of them again in place (the
// same gl_program objects, so nodes keep their pointers) after the GL context was re-created.
// Gray programs draw the luminance dot(rgb, (0.299, 0.587, 0.114)) of what the plain program would
// draw, keeping its alpha. GL thread only.
#pragma once

#include "core/memory_allocator.h"
#include "platform/engine/gl_program.h"

namespace engine {

// Keys of the default programs.
inline constexpr const char* shader_position_texture_color = "ShaderPositionTextureColor";
inline constexpr const char* shader_position_texture_color_gray = "ShaderPositionTextureColorGray";
inline constexpr const char* shader_position_texture_a8_color = "ShaderPositionTextureA8Color";
inline constexpr const char* shader_position_texture_a8_color_gray = "ShaderPositionTextureA8ColorGray";
inline constexpr const char* shader_position_ucolor = "ShaderPosition_uColor";
inline constexpr const char* shader_position_ucolor_gray = "ShaderPosition_uColorGray";
inline constexpr const char* shader_position_color = "ShaderPositionColor";
inline constexpr const char* shader_position_texture = "ShaderPositionTexture";
inline constexpr const char* shader_etc_alpha = "ShaderETCAlpha";
inline constexpr const char* shader_etc_alpha_gray = "ShaderETCAlphaGray";

class shader_cache {
public:
    static shader_cache& get_instance();

    // Builds every default program not built yet; false when one fails (logged by the program).
    bool load_default_shaders();
    // Rebuilds every default program in place; false when one fails.
    bool reload_default_shaders();
    // The program of a key, or null; no reference for the caller.
    gl_program* get_program(const char* key) const;
    // Adds or replaces a program under a key; the cache keeps a reference of its own.
    void add_program(gl_program* program, const char* key);

private:
    clib::map<clib::string, gl_program*> programs_;
};

}  // namespace engine
