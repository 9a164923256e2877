/*
 * Makes textures from picture requests in two stages. A background task reads and decodes the
 * pictures, then update() creates the textures within a time budget and hands them to the
 * request's callback. A request goes from pending_ to finished_, each under its own mutex, and is
 * freed by complete; busy_ keeps a second task from starting while one is under way. parse_texture
 * skips the queues and runs both stages in the caller.
 */
#include "sui/texture_factory.h"

#include <chrono>
#include <thread>

#include "core/file_util.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/task.h"
#include "core/time_ex.h"
#include "sui/file_header_util.h"

namespace sui {

namespace {

// Open mappings above which the worker waits for the GL thread to complete requests (and close theirs).
constexpr int mapping_limit = 100;

void pause_1ms() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The texture made of a decoded picture, handed over to the caller (null where it could not be made, its
// pixel data then dropped).
engine::texture2d* take_texture(bitmap_info& info) {
    if (!bitmap_util::create_texture(info, nullptr, true)) {
        bitmap_util::dispose_data(info);
        return nullptr;
    }
    // Clearing the field hands the texture to the caller; otherwise release would dispose of it
    // through info.
    engine::texture2d* texture = info.texture;
    info.texture = nullptr;
    return texture;
}

}  // namespace

texture_factory& texture_factory::get_instance() {
    return clib::singleton<texture_factory>::get_instance();
}

texture_factory::~texture_factory() {
    clear();
}

bitmap_util::bitmap_type texture_factory::get_bitmap_type_(bitmap_util::bitmap_type type, int file_type) {
    return bitmap_util::from_file_type(file_type, type);
}

// The factory owns task from here on and deletes an empty one at once, so the caller must not use
// the pointer afterwards, whatever the result.
bool texture_factory::add_task(tf_task* task) {
    if (!task) return false;
    if (task->images.empty()) {
        delete task;
        return false;
    }
    {
        // The scope ends before check_run_async_task, which locks the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(pending_mutex_);
        pending_.push_back(task);
    }
    check_run_async_task();
    return true;
}

void texture_factory::check_run_async_task() {
    if (busy_) return;
    {
        std::lock_guard<std::mutex> lock(pending_mutex_);
        if (pending_.empty()) return;
    }
    busy_ = true;
    auto done = [this](clib::task* t) { return parse_complete(t); };
    auto* t = new clib::task(
        this, [this](clib::task* t) { return parse_resource(t); }, done, done, nullptr);
    // If the task is refused, the requests stay in pending_ and the next add_task tries again.
    if (!t || !clib::singleton<clib::taskmanager>::get_instance().add_task(t)) busy_ = false;
    if (t) t->del_ref();
}

tf_task* texture_factory::take_pending() {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    if (pending_.empty()) return nullptr;
    tf_task* task = pending_.front();
    pending_.erase(pending_.begin());
    return task;
}

// Failures before the decode are plain returns that leave info as it came, so one bad picture does
// not stop the rest of its request.
void texture_factory::decode_image(texture_parm& image, bitmap_info& info, bool synchronous) {
    clib::file_util::location place;
    const char* name = image.path.c_str();
    if (!find_resource(name, place)) return;
    auto bytes = std::make_shared<resource_bytes>();
    bitmap_util::bitmap_type type = image.type;
    std::int64_t skip = 0;
    switch (place.kind) {
        case clib::file_util::location_copy: {
            clib::file_util::file_type header_type = image.file_type;
            int size = 0;
            if (!file_header_util::check_and_remove(place.path.c_str(), &header_type, &size)) {
                if (!synchronous)
                    clib::log::print_error("[texture_factory] warn_error file valid failed : %s \n",
                                           place.path.c_str());
                return;
            }
            if (size != place.size) clib::file_util::clear_cache(place.path.c_str(), true);
            // Only a request for any file type takes its kind from the header; otherwise
            // image.type stands.
            if (image.file_type == clib::file_util::file_type_any) type = get_bitmap_type_(type, header_type);
            if (!bytes->open(name, place, image.offset, image.length)) return;
            break;
        }
        case clib::file_util::location_database: {
            // For any file type the common header in front of the image names its kind; it is not checked.
            skip = image.file_type == clib::file_util::file_type_any
                       ? clib::file_util::file_header::serial_size
                       : 0;
            // offset points just past the header, so the read starts skip bytes earlier and is
            // longer by as much. With offset 1000, length 500 and a header of h bytes it covers
            // 500 + h bytes from 1000 - h, and the picture starts at data() + h.
            if (image.offset < skip || !bytes->open(name, place, image.offset - skip, image.length + skip))
                return;
            if (skip) {
                clib::file_util::file_header h;
                h.unserial(bytes->data());
                type = get_bitmap_type_(type, h.file_type);
                image.type = type;
            }
            break;
        }
        case clib::file_util::location_asset:
            if (!bytes->open(name, place, image.offset, image.length)) return;
            break;
        case clib::file_util::location_none:
            return;
    }
    // Shared ownership keeps the bytes alive after this function, for a queued request until the
    // task is deleted.
    image.bytes = bytes;
    if (type == bitmap_util::bitmap_type_none) return;
    bitmap_util::load_by_filestream_ex(bytes->data() + skip, unsigned(image.length), type, info, name,
                                       image.offset);
}

// Fits a request at any stage: one not yet decoded has no results, and textures already taken are
// null in their info.
void texture_factory::release(tf_task* task) {
    for (bitmap_info& info : task->results) {
        bitmap_util::dispose_tex(info);
        bitmap_util::dispose_data(info);
    }
    delete task;
}

bool texture_factory::parse_resource(clib::task*) {
    for (;;) {
        if (clib::file_util::gmap_object::get_count() > mapping_limit) {
            bool waiting;
            {
                std::lock_guard<std::mutex> lock(finished_mutex_);
                // With nothing finished, no completion could close mappings, so the worker goes on
                // instead of waiting forever.
                waiting = !finished_.empty();
            }
            if (waiting) {
                mapping_waits_.fetch_add(1);
                pause_1ms();
                continue;
            }
        }
        tf_task* task = take_pending();
        if (!task) return true;
        task->results.clear();
        // One result per picture at the same index, so the textures come out in the order of the
        // images.
        task->results.resize(task->images.size());
        for (std::size_t i = 0; i < task->images.size(); ++i)
            decode_image(task->images[i], task->results[i], false);
        task->next = 0;
        bool dropped, behind;
        {
            // Checked under the finished queue's lock: clear() sets the flag before it empties the queue.
            std::lock_guard<std::mutex> lock(finished_mutex_);
            dropped = cleared_.load();
            if (!dropped) finished_.push_back(task);
            // This request counts as one, so more than 1 means an earlier one is still waiting.
            behind = finished_.size() > 1;
        }
        if (dropped) release(task);
        // The pause leaves the processor to the GL thread while it still has earlier requests to make
        // into textures; one that keeps up is not kept waiting for the rest.
        if (behind) pause_1ms();
    }
}

bool texture_factory::parse_complete(clib::task*) {
    // A request added after the worker found pending_ empty, but while busy_ was still set,
    // started no task; the check below picks it up.
    busy_ = false;
    check_run_async_task();
    return true;
}

std::size_t texture_factory::finished_count() {
    std::lock_guard<std::mutex> lock(finished_mutex_);
    return finished_.size();
}

// The request stays queued while its textures are made, so one cut off by the budget is found
// again next frame.
tf_task* texture_factory::first_finished() {
    std::lock_guard<std::mutex> lock(finished_mutex_);
    return finished_.empty() ? nullptr : finished_.front();
}

void texture_factory::complete(tf_task* task) {
    {
        std::lock_guard<std::mutex> lock(finished_mutex_);
        finished_.remove(task);
    }
    clib::vector<engine::texture2d*> textures;
    // The request is unlinked and made_ emptied before the callback runs, so a callback that calls
    // clear() cannot free either a second time.
    textures.swap(made_);
    // The callback takes over the references, and entries may be null; without a callback they are
    // dropped here.
    if (task->complete) {
        task->complete(task->id, textures);
    } else {
        for (engine::texture2d* t : textures)
            if (t) t->del_ref();
    }
    release(task);
}

void texture_factory::update() {
    const unsigned long long start = clib::time_ex::get_tick();
    auto spent_all = [&] {
        // A negative budget_ means no limit. The check follows each texture, so even 0 lets one
        // through; with budget_ 5 and 3 ms per texture, two are made.
        return budget_ >= 0 && clib::time_ex::get_tick() - start >= (unsigned long long)budget_;
    };
    while (tf_task* task = first_finished()) {
        bool out_of_time = false;
        // next and made_ carry over between frames: a request of 10 pictures cut off after 4
        // resumes at index 4.
        while (task->next < task->results.size()) {
            bitmap_info& info = task->results[task->next++];
            made_.push_back(take_texture(info));
            if (spent_all()) {
                out_of_time = true;
                break;
            }
        }
        // Also reached when time ran out on the last picture, so a finished request does not wait
        // another frame.
        if (task->next >= task->results.size()) complete(task);
        if (out_of_time || spent_all()) return;
    }
}

bool texture_factory::parse_texture(const clib::vector<texture_parm>& images,
                                    clib::vector<engine::texture2d*>& out) {
    for (const texture_parm& image : images) {
        // A copy, because decode_image writes the type and bytes into its argument.
        texture_parm copy = image;
        bitmap_info info;
        decode_image(copy, info, true);
        out.push_back(take_texture(info));
    }
    // True even when pictures failed; null entries in out mark those.
    return true;
}

void texture_factory::clear() {
    clib::vector<tf_task*> pending;
    {
        std::lock_guard<std::mutex> lock(pending_mutex_);
        // A request being decoded right now is in neither queue; the worker sees this flag and
        // frees it itself.
        cleared_ = true;
        pending.swap(pending_);
    }
    for (tf_task* task : pending) release(task);
    clib::list<tf_task*> finished;
    {
        std::lock_guard<std::mutex> lock(finished_mutex_);
        finished.swap(finished_);
    }
    for (tf_task* task : finished) release(task);
    // Textures of a partly made request have already left its results, so release did not reach
    // them.
    for (engine::texture2d* t : made_)
        if (t) t->del_ref();
    made_.clear();
}

}  // namespace sui
