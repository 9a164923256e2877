#include "platform/engine/application.h"

#include <GLES2/gl2.h>

#include <cstring>

#include "core/singleton.h"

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
    if (!c.gathered_) c.gather_gpu_info();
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

void configuration::gather_gpu_info() {
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    gathered_ = ext != nullptr;
    if (!ext) ext = "";
    pvrtc_ = std::strstr(ext, "GL_IMG_texture_compression_pvrtc") != nullptr;
    atitc_ = std::strstr(ext, "GL_AMD_compressed_ATC_texture") != nullptr ||
             std::strstr(ext, "GL_ATI_texture_compression_atitc") != nullptr;
    s3tc_ = std::strstr(ext, "GL_EXT_texture_compression_s3tc") != nullptr ||
            std::strstr(ext, "GL_EXT_texture_compression_dxt1") != nullptr;
    etc_ = std::strstr(ext, "GL_OES_compressed_ETC1_RGB8_texture") != nullptr;
}

}  // namespace engine
