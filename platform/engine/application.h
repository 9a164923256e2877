// engine::application: the engine's application class. The program derives its delegate from it and
// fills the three hooks; run() calls the finish-launching hook once. The host calls the background
// and foreground hooks when the activity leaves and comes back. There is one application at a time
// (shared_application()). The device's answers (device model, target platform, texture compression)
// and the open-URL service are here; the host fills the URL hook and the device model.
// GL thread only.
#pragma once

#include <functional>

#include "core/memory_allocator.h"

namespace engine {

enum target_platform : int {
    target_platform_windows = 0,
    target_platform_linux = 1,
    target_platform_macos = 2,
    target_platform_android = 3,
    target_platform_iphone = 4,
    target_platform_ipad = 5,
    target_platform_blackberry = 6,
};

// Texture-compression codes.
enum texture_compression {
    texture_compression_none = 0,
    texture_compression_pvrtc = 1,
    texture_compression_atitc = 2,
    texture_compression_s3tc = 4,
    texture_compression_etc = 8,
};

class application {
public:
    application();
    virtual ~application();
    application(const application&) = delete;
    application& operator=(const application&) = delete;

    // The application created last and still alive, or null.
    static application* shared_application();

    // Calls application_did_finish_launching; 0 when it returned true, else 1.
    int run();
    virtual bool application_did_finish_launching() = 0;
    virtual void application_did_enter_background() = 0;
    virtual void application_will_enter_foreground() = 0;

    // Android unless a test overrides it (any code, also one outside the known platforms).
    target_platform get_target_platform() const { return target_platform(target_platform_); }
    void set_target_platform(int code) { target_platform_ = code; }
    // The first compressed format the GL implementation supports, in the order PVRTC, ATITC, S3TC,
    // ETC; texture_compression_none when it supports none (or no GL context is current).
    int get_texture_compression() const;

    const char* get_device_model() const { return device_model_.c_str(); }
    void set_device_model(const char* model) { device_model_ = model ? model : ""; }

    // Hands the URL to the hook (the activity's browser); nothing without a hook or for null.
    void open_url(const char* url) const;
    void set_open_url_hook(std::function<void(const char*)> fn) { open_url_hook_ = std::move(fn); }

private:
    int target_platform_ = target_platform_android;
    clib::string device_model_;
    std::function<void(const char*)> open_url_hook_;
};

// engine::configuration: what the GL implementation supports: the compressed texture formats, each
// named by one whole token of the extension string, and the maximum texture size. The renderer reads
// them at every creation of the GL context (gather_gpu_info). Tests can force the four flags; the
// forced set holds over later reads until it is lifted.
struct compression_support {
    bool pvrtc = false;
    bool atitc = false;
    bool s3tc = false;
    bool etc = false;
};

class configuration {
public:
    static configuration& get_instance();
    // The flags an extension string gives (tokens separated by blanks; a token must match whole).
    static compression_support parse_extensions(const char* extensions);

    // Reads the extensions and the maximum texture size of the current context (again).
    void gather_gpu_info();
    bool is_gathered() const { return gathered_; }
    bool supports_pvrtc() const { return current().pvrtc; }
    bool supports_atitc() const { return current().atitc; }
    bool supports_s3tc() const { return current().s3tc; }
    bool supports_etc() const { return current().etc; }
    // 0 until read.
    int get_max_texture_size() const { return max_texture_size_; }
    // The GL context generation (gl_state::context_generation) of the last read, 0 before any.
    unsigned get_read_generation() const { return read_generation_; }

    void force_support(const compression_support& flags);
    void clear_forced_support();

private:
    const compression_support& current() const { return forced_ ? forced_flags_ : flags_; }

    bool gathered_ = false;
    compression_support flags_;
    bool forced_ = false;
    compression_support forced_flags_;
    int max_texture_size_ = 0;
    unsigned read_generation_ = 0;
};

}  // namespace engine
