// sui::texture_factory: turns lists of images stored inside files (the images of an animation
// resource) into engine textures without stalling the frame. The bytes are found and decoded on the one
// worker of clib::taskmanager, one decode task at a time (the task takes every pending request before it
// ends); the GL textures are made on the GL thread in update(), within a budget per frame (default 8 ms;
// at least one texture a frame; a negative budget is no limit). parse_texture does a list at once.
//
// Every image of a request has a slot in the vector handed to the completion: a null texture when the
// image is missing, cannot be mapped, fails its check or its decode, or is of bitmap type 16.
//
// Threads: add_task, update, clear and parse_texture on the GL thread; decoding on the task worker. The
// pending and the finished queue each have a mutex, held only to look at, take from or add to them; a
// request belongs to one thread at a time. After clear() the factory releases what the worker finishes
// and never completes it. The process-wide instance is never destroyed; another instance may be destroyed
// only while its worker task is not running (is_busy false).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "core/file_header.h"
#include "core/memory_allocator.h"
#include "platform/engine/texture2d.h"
#include "sui/bitmap_util.h"
#include "sui/resource_bytes.h"

namespace clib {
class task;
}

namespace sui {

// One image to produce: length bytes at offset in the logical file, of a bitmap type, in a file whose
// common header must be of file_type (30: any, and then the header's type decides the bitmap type).
// bytes keeps them reachable until the texture is made.
struct texture_parm {
    clib::string path;
    int offset = 0;
    int length = 0;
    bitmap_util::bitmap_type type = bitmap_util::bitmap_type_png;
    clib::file_util::file_type file_type = clib::file_util::file_type_any;
    std::shared_ptr<resource_bytes> bytes;
};

// One request. The textures handed to the completion belong to it (one reference each).
struct tf_task {
    using completion = std::function<void(int id, clib::vector<engine::texture2d*>& textures)>;
    int id = -1;
    clib::vector<texture_parm> images;
    completion complete;
    // One decoded result per image, in image order; next is the first not yet made into a texture.
    clib::vector<bitmap_info> results;
    std::size_t next = 0;
};

class texture_factory {
public:
    texture_factory() = default;
    ~texture_factory();
    texture_factory(const texture_factory&) = delete;
    texture_factory& operator=(const texture_factory&) = delete;

    static texture_factory& get_instance();

    // Queues the request (the factory owns it from then on) and starts the worker when idle. False for
    // null, and for a request without images (deleted).
    bool add_task(tf_task* task);
    void update();
    // Decodes and makes every image now, appending a texture (or null) per image that the worker would
    // give a slot; always true.
    bool parse_texture(const clib::vector<texture_parm>& images, clib::vector<engine::texture2d*>& out);
    // Drops every pending and finished request (no completion is called) and the textures made so far.
    void clear();

    static bitmap_util::bitmap_type get_bitmap_type_(bitmap_util::bitmap_type type, int file_type);

    void set_work_time(int ms) { budget_ = ms; }
    int get_work_time() const { return budget_; }
    bool is_busy() const { return busy_; }
    std::size_t finished_count();
    // How often the worker waited for the GL thread to close mappings (more than 100 open).
    unsigned get_mapping_waits() const { return mapping_waits_.load(); }

    // The worker machinery.
    void check_run_async_task();
    bool parse_resource(clib::task* t);
    bool parse_complete(clib::task* t);

private:
    // Decodes one image by the worker's rules into info; false when it gets no slot's data.
    static void decode_image(texture_parm& image, bitmap_info& info, bool synchronous);
    static void release(tf_task* task);
    tf_task* take_pending();
    tf_task* first_finished();
    void complete(tf_task* task);

    std::mutex pending_mutex_;
    clib::vector<tf_task*> pending_;
    std::mutex finished_mutex_;
    clib::list<tf_task*> finished_;
    std::atomic<bool> cleared_{false};
    bool busy_ = false;
    clib::vector<engine::texture2d*> made_;
    int budget_ = 8;
    std::atomic<unsigned> mapping_waits_{0};
};

}  // namespace sui
