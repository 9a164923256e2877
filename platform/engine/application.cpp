/*
 * Keeps track of the live application object and answers what the GL implementation supports.
 * Texture compression queries go through the configuration singleton, which reads the extension
 * string on first need and lets a forced set of flags take precedence over what was read.
 */
#include "platform/engine/application.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <string_view>

#include "core/singleton.h"
#include "platform/engine/gl_state.h"

namespace engine {

namespace {

application*& current() {
    static application* app = nullptr;
    return app;
}

}  // namespace

application::application() {
    current() = this;
}

application::~application() {
    // An older application destroyed after a newer one was created must not clear the newer one's
    // registration.
    if (current() == this) current() = nullptr;
}

application* application::shared_application() {
    return current();
}

int application::run() {
    return application_did_finish_launching() ? 0 : 1;
}

int application::get_texture_compression() const {
    configuration& c = configuration::get_instance();
    // Without a current context the read fails and gathered_ stays false, so the next query tries
    // again.
    if (!c.is_gathered()) c.gather_gpu_info();
    if (c.supports_pvrtc()) return texture_compression_pvrtc;
    if (c.supports_atitc()) return texture_compression_atitc;
    if (c.supports_s3tc()) return texture_compression_s3tc;
    if (c.supports_etc()) return texture_compression_etc;
    return texture_compression_none;
}

void application::open_url(const char* url) const {
    if (url && open_url_hook_) open_url_hook_(url);
}

configuration& configuration::get_instance() {
    return clib::singleton<configuration>::get_instance();
}

compression_support configuration::parse_extensions(const char* extensions) {
    compression_support out;
    if (!extensions) return out;
    const char* p = extensions;
    while (*p) {
        while (*p == ' ') ++p;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        // Whole tokens are compared, so a longer name that merely begins with a known one does not
        // match. Trailing blanks yield an empty token, which matches nothing.
        std::string_view token(start, std::size_t(p - start));
        if (token == "GL_IMG_texture_compression_pvrtc") out.pvrtc = true;
        if (token == "GL_AMD_compressed_ATC_texture" || token == "GL_ATI_texture_compression_atitc") {
            out.atitc = true;
        }
        if (token == "GL_EXT_texture_compression_s3tc") out.s3tc = true;
        if (token == "GL_OES_compressed_ETC1_RGB8_texture") out.etc = true;
    }
    return out;
}

void configuration::gather_gpu_info() {
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // A null string means no usable context: the flags and the size are then reset instead of
    // keeping old values.
    gathered_ = ext != nullptr;
    flags_ = parse_extensions(ext);
    GLint size = 0;
    if (ext) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    max_texture_size_ = size;
    read_generation_ = gl_state::context_generation();
}

void configuration::force_support(const compression_support& flags) {
    forced_ = true;
    forced_flags_ = flags;
}

void configuration::clear_forced_support() {
    // The flags read from GL were kept apart in flags_, so they apply again without a new read.
    forced_ = false;
}

}  // namespace engine
