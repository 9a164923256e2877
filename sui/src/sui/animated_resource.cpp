/*
 * Loads animation files into cached entries with their textures, and reads and queries the pixel
 * hit masks that may follow the tables in a file. load() returns a cached or pending entry, or
 * else parses the tables, queues a background mask parse and has the pictures decoded at once or
 * through a texture task; the entry joins cache_ when its textures are there. The mask task knows
 * its entry only by an id in parse_table_, which mutex_ guards, so an entry can be disposed of
 * while its mask is still being read. After that, references and a time stamp decide when update()
 * drops the entry.
 */
#include "sui/animated_resource.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "core/file_cache_manager.h"
#include "core/file_header.h"
#include "core/file_util.h"
#include "core/limits.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/task.h"
#include "sui/file_header_util.h"
#include "sui/resource_bytes.h"
#include "sui/texture_factory.h"

namespace sui {

// clear_ready_sign() points the sign of cancelled waiters here. It has to keep a value that no
// client uses as its own sign, or the comparison in create_texture_complete() would succeed.
int ERROR_SIGN = -1;
// Both totals rise in count_textures() and fall in dispose(), with null slots skipped in both
// places.
int g_ani_tex_count = 0;
long long g_ani_tex_size = 0;

namespace {

// Little-endian reads within [0, size): every need() is checked in 64 bits before the bytes are touched;
// a failed need leaves the cursor failed for good.
struct cursor {
    const std::uint8_t* p;
    std::uint64_t size;
    // The file reader also sets this directly from stored gap sizes, so it can lie beyond size
    // until the next need() notices.
    std::uint64_t pos = 0;
    bool ok = true;

    bool need(std::uint64_t n) {
        // Comparing n with size - pos avoids the overflow that pos + n could have. The pos > size
        // test must come first: with size 100 and pos 300 the subtraction would wrap to a huge
        // number and let the read through.
        if (ok && (pos > size || n > size - pos)) ok = false;
        return ok;
    }
    std::uint8_t u8() {
        if (!need(1)) return 0;
        return p[pos++];
    }
    std::uint16_t u16() {
        if (!need(2)) return 0;
        std::uint16_t v = std::uint16_t(p[pos] | p[pos + 1] << 8);
        pos += 2;
        return v;
    }
    std::uint32_t u32() {
        if (!need(4)) return 0;
        std::uint32_t v = std::uint32_t(p[pos]) | std::uint32_t(p[pos + 1]) << 8 |
                          std::uint32_t(p[pos + 2]) << 16 | std::uint32_t(p[pos + 3]) << 24;
        pos += 4;
        return v;
    }
    void skip(std::uint64_t n) {
        if (need(n)) pos += n;
    }
};

// A 16-bit count read as signed: 0 or a "negative" value means no entries.
int signed_count(cursor& c) {
    std::int16_t n = std::int16_t(c.u16());
    return n > 0 ? n : 0;
}

// Estimated bytes per pixel by the engine's pixel-format code.
double bytes_per_pixel(int format) {
    static const double table[16] = {4, 3, 1, 1, 1, 2, 2, 1, 0.5, 0.25, 0.5, 1, 1, 1, 1, 2};
    return format >= 0 && format < 16 ? table[format] : 1;
}

// dispose() computes this again to subtract it, so the total stays right only while a texture
// keeps its size and format. A 256 x 128 texture with format code 8 counts 32768 * 0.5 = 16384
// bytes.
long long texture_estimate(const engine::texture2d* t) {
    return (long long)(double(t->get_pixels_wide()) * double(t->get_pixels_high()) *
                       bytes_per_pixel(int(t->get_pixel_format())));
}

// Inflated hit-mask bit data is capped so a hostile U cannot ask for more than this.
constexpr std::uint32_t max_mask_bits = 64u * 1024u * 1024u;

}  // namespace

// ---- hit masks ----

void click_bitmap_data::clear() {
    has_mask = enabled = scale = 0;
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    clib::vector<std::uint8_t>().swap(bits);
    masks.clear();
    placements.clear();
    frames.clear();
}

// The masks hold raw pointers into bits. Swapping moves the buffer without reallocating it, so
// those pointers stay valid in the new owner; copying the vector would leave them aimed at the old
// one. The argument must be another object, because clear() runs first and would wipe it.
void click_bitmap_data::take(click_bitmap_data& other) {
    clear();
    has_mask = other.has_mask;
    enabled = other.enabled;
    scale = other.scale;
    bits.swap(other.bits);
    masks.swap(other.masks);
    placements.swap(other.placements);
    frames.swap(other.frames);
    other.clear();
}

// Fills result only when the whole section is good; on failure it stays cleared. The data is built
// in a local object and handed over by take() at the end, so a caller never sees half-read tables.
bool parse_click_bit_bitmap(const std::uint8_t* bytes, std::uint64_t length, click_bitmap_data& result) {
    result.clear();
    if (!bytes || length < 4) return false;
    std::uint64_t at = 0;
    bool found = false;
    // length is at least 4 here and the loop stops with 3 bytes left, so the unsigned subtraction
    // cannot wrap.
    for (; length - at >= 4; ++at) {
        if (bytes[at] == 'C' && bytes[at + 1] == 'B' && bytes[at + 2] == 'B') {
            found = true;
            break;
        }
    }
    if (!found) return false;
    std::uint64_t remaining = length - at;
    if (remaining < 8) return false;
    cursor head{bytes + at, remaining, 3};
    std::uint32_t section = head.u32();
    // The stated length counts from the marker itself, so it includes the 3 marker bytes and its
    // own 4 bytes. Anything under 7 is therefore impossible.
    if (section < 7 || section > remaining) return false;
    // Every read of the section stays within its stated length.
    cursor c{bytes + at, section, 7};
    std::uint8_t compressed = c.u8();
    std::uint8_t flag1 = c.u8();
    std::uint8_t flag2 = c.u8();
    std::uint8_t scale = c.u8();
    if (!c.ok || !flag1 || !flag2 || !scale) return false;

    click_bitmap_data out;
    out.scale = scale;
    // Each state is an id, a frame count and, per frame, a byte count followed by that many 16-bit
    // placement indexes. The indexes are not checked against the placement table here;
    // click_mask_contains() does that on each use.
    std::uint16_t states = c.u16();
    for (std::uint32_t s = 0; s < states && c.ok; ++s) {
        std::uint16_t id = c.u16();
        std::uint8_t frame_count = c.u8();
        mask_frames frames;
        for (std::uint32_t f = 0; f < frame_count && c.ok; ++f) {
            std::uint8_t n = c.u8();
            if (!c.need(std::uint64_t(n) * 2)) break;
            clib::vector<std::uint16_t> indexes(n);
            for (auto& i : indexes) i = c.u16();
            frames.push_back(std::move(indexes));
        }
        // The first block for an id wins, and a block cut off by the end of the section is not
        // stored.
        if (c.ok && !out.frames.count(id)) out.frames.emplace(id, std::move(frames));
    }
    std::uint16_t placements = c.u16();
    // Each table is checked against the remaining bytes before the resize, so a false count cannot
    // cause a large allocation. The same pattern is used in read_animated_resource().
    if (!c.need(std::uint64_t(placements) * 6)) return false;
    out.placements.resize(placements);
    for (auto& p : out.placements) {
        p.mask = c.u16();
        p.x = std::int16_t(c.u16());
        p.y = std::int16_t(c.u16());
    }
    std::uint16_t masks = c.u16();
    if (!c.need(std::uint64_t(masks) * 8)) return false;
    out.masks.resize(masks);
    for (auto& m : out.masks) {
        m.width = c.u16();
        m.height = c.u16();
        m.offset = c.u32();
    }
    std::uint32_t n = c.u32();
    if (!c.ok) return false;
    if (compressed) {
        // The inflated size follows the stored size n, so it is read before the n data bytes are
        // checked.
        std::uint32_t u = c.u32();
        if (!c.need(n) || u > max_mask_bits) return false;
        out.bits.resize(u);
        // uncompress needs a buffer: an empty result is checked against a one-byte probe.
        std::uint8_t probe = 0;
        uLongf got = u ? u : 1;
        int rc = uncompress(u ? out.bits.data() : &probe, &got, c.p + c.pos, uLong(n));
        // Data that inflates to fewer bytes than announced returns Z_OK with a smaller got, so the
        // length needs its own test. Longer data already fails in uncompress().
        if (rc != Z_OK || got != u) return false;
    } else {
        if (!c.need(n)) return false;
        out.bits.assign(c.p + c.pos, c.p + c.pos + n);
    }
    // Pointers are set only now that bits has its final size. A 10 x 5 mask has 50 bits and needs
    // (50 + 7) / 8 = 7 bytes; if they do not fit after its offset, the pointer is null and the
    // mask never hits.
    for (auto& m : out.masks) {
        std::uint64_t need = (std::uint64_t(m.width) * m.height + 7) / 8;
        m.bits = (std::uint64_t(m.offset) + need <= out.bits.size()) ? out.bits.data() + m.offset : nullptr;
    }
    out.has_mask = out.enabled = 1;
    result.take(out);
    return true;
}

// Tests a point against the placements of frame f until one has its bit set. A cleared mask has
// scale 0, which returns false here before the divisions below.
bool click_mask_contains(const click_bitmap_data& mask, const mask_frames* frames, int f, short x, short y) {
    if (!frames || f < 0 || std::size_t(f) >= frames->size() || mask.scale == 0) return false;
    short gx = short(x / mask.scale);
    short gy = short(y / mask.scale);
    for (std::uint16_t i : (*frames)[std::size_t(f)]) {
        if (i >= mask.placements.size()) continue;
        const click_bitmap_item_info& at = mask.placements[i];
        if (at.mask >= mask.masks.size()) continue;
        const click_bitmap_item& m = mask.masks[at.mask];
        if (!m.bits) continue;
        int lx = int(gx) - at.x;
        int ly = int(gy) - at.y;
        if (!(lx > 0 && lx < m.width && ly > 0 && ly < m.height)) continue;
        // Rows follow each other without padding and the lowest bit of a byte comes first. With
        // scale 4, point (45, 21) becomes (11, 5); a placement at (3, 1) gives (8, 4), and with
        // width 20 that is bit 8 + 4 * 20 = 88, the lowest bit of byte 11.
        std::uint32_t v = std::uint32_t(lx) + std::uint32_t(ly) * m.width;
        if ((m.bits[v / 8] >> (v % 8)) & 1) return true;
    }
    return false;
}

// ---- the file ----

const animated_state_data* animated_resource::find_state(std::uint16_t id) const {
    auto it = states.find(id);
    return it == states.end() ? nullptr : &it->second;
}

// The pointer leads into the regions vector, so it lasts only as long as that vector is not
// resized. An index past the end gives null.
const animated_element_data* animated_resource::find_region(std::uint16_t index) const {
    return index < regions.size() ? &regions[index] : nullptr;
}

// Copies the tables out of data, so nothing in out refers to the buffer afterwards. On any result
// but ok, out may be partly filled and should be thrown away. mask_search receives the position
// just after the last table, where the search for the hit mask begins.
sad_read_result read_animated_resource(const std::uint8_t* data, std::uint64_t size, animated_resource& out,
                                       std::uint64_t& mask_search) {
    cursor c{data, size, 47};
    if (!data || size < 58) return sad_read_result::truncated;
    out.anchor_x = c.u16();
    out.anchor_y = c.u16();
    c.u16();
    out.image_mode = c.u8();
    // The fixed part ends here: 47 plus 2 + 2 + 2 + 1 + 4 bytes is 58, which the size test above
    // has guaranteed. A nonzero value means a block lies before the tables: mode 0 skips t bytes,
    // while mode 2 skips by a second number stored at 58.
    std::uint32_t t = c.u32();
    if (t == 0) {
        c.pos = 58;
    } else if (out.image_mode == 0) {
        c.pos = 58 + std::uint64_t(t);
    } else if (out.image_mode == 2) {
        std::uint32_t gap = c.u32();
        c.pos = 62 + std::uint64_t(gap);
    } else {
        return sad_read_result::bad_layout;
    }
    // Catches an unknown mode when t was 0, a path that has not looked at the mode yet.
    if (out.image_mode > 2) return sad_read_result::bad_layout;

    int images = signed_count(c);
    if (out.image_mode == 1) {
        // In mode 1 the entries are length-prefixed and passed over, so images stays empty and the
        // entry gets no textures.
        for (int i = 0; i < images && c.ok; ++i) c.skip(c.u8());
    } else if (c.need(std::uint64_t(images) * 9)) {
        out.images.resize(std::size_t(images));
        for (auto& im : out.images) {
            im.type = c.u8();
            im.first = c.u32();
            im.last = c.u32();
        }
    }
    int regions = signed_count(c);
    if (c.need(std::uint64_t(regions) * 10)) {
        out.regions.resize(std::size_t(regions));
        for (auto& r : out.regions) {
            r.image_index = c.u16();
            r.x = c.u16();
            r.y = c.u16();
            r.width = c.u16();
            r.height = c.u16();
        }
    }
    std::uint16_t states = c.u16();
    for (std::uint32_t s = 0; s < states && c.ok; ++s) {
        std::uint16_t id = c.u16();
        std::uint16_t interval = c.u16();
        std::uint8_t frame_count = c.u8();
        animated_state_data st;
        st.interval = interval ? interval : 1;
        st.frame_count = frame_count;
        st.frames.resize(frame_count);
        for (auto& f : st.frames) {
            std::uint8_t n = c.u8();
            // A sprite takes 2 + 2 + 2 + 4 + 1 = 11 bytes. The break leaves the cursor failed,
            // which keeps this state out of the table and ends the outer loop too.
            if (!c.need(std::uint64_t(n) * 11)) break;
            f.sprites.resize(n);
            for (auto& sp : f.sprites) {
                sp.region = c.u16();
                sp.x = std::int16_t(c.u16());
                sp.y = std::int16_t(c.u16());
                sp.z = std::int32_t(c.u32());
                sp.alpha = c.u8();
            }
        }
        // States without frames are dropped and a repeated id keeps its first block, so a state
        // found by find_state() has at least one frame.
        if (c.ok && frame_count && !out.states.count(id)) out.states.emplace(id, std::move(st));
    }
    std::uint16_t keys = c.u16();
    for (std::uint32_t k = 0; k < keys && c.ok; ++k) {
        std::uint16_t state = c.u16();
        std::uint8_t pairs = c.u8();
        if (!c.need(std::uint64_t(pairs) * 2)) break;
        clib::map<std::uint8_t, std::uint8_t> table;
        for (std::uint32_t i = 0; i < pairs; ++i) {
            // The value is stored before its key. Reading them in separate statements matters,
            // since the evaluation order of two calls in one argument list is not fixed.
            std::uint8_t value = c.u8();
            std::uint8_t key = c.u8();
            table.emplace(key, value);  // a repeated key keeps the first value
        }
        out.key_frames.emplace(state, std::move(table));
    }
    if (!c.ok) return sad_read_result::truncated;
    mask_search = c.pos;
    return sad_read_result::ok;
}

// ---- the cache entry ----

animated_resource_data::animated_resource_data(const char* name)
    : name_(name ? name : ""), resource_(new animated_resource()) {}

animated_resource_data::~animated_resource_data() {
    delete resource_;
}

// The stamp has three meanings: -1 is in use, -2 is just released, and 0 or more is the time from
// which update() counts the keep time. Retaining an idle entry therefore cancels its countdown.
void animated_resource_data::retain() {
    ++ref_;
    stamp_ = -1;
}

void animated_resource_data::release() {
    // Only the step from one reference to none marks the entry. No clock is read here; the next
    // due update() replaces -2 with its own time.
    if (ref_-- == 1) stamp_ = -2;
}

// ---- the manager ----

animated_resource_manager::animated_resource_manager() {
    submit_ = [](tf_task* t) { texture_factory::get_instance().add_task(t); };
}

animated_resource_manager::~animated_resource_manager() {
    // This must come before the lock, because dispose() locks the same mutex and a std::mutex may
    // not be locked twice by one thread.
    clear();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [id, p] : parse_table_) delete p.result;
    parse_table_.clear();
}

animated_resource_manager& animated_resource_manager::get_instance() {
    // Never destroyed: its entries hold GL textures, which must not be released after the engine went.
    static animated_resource_manager* instance = new animated_resource_manager();
    return *instance;
}

animated_resource_data* animated_resource_manager::find_cached(const char* name) const {
    auto it = cache_.find(name ? name : "");
    return it == cache_.end() ? nullptr : it->second;
}

std::size_t animated_resource_manager::parse_table_size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return parse_table_.size();
}

namespace {

// The bytes of a logical name from offset to its end, the header of a stored copy checked first (a bad
// header deletes the copy there). A copy that merely cannot be opened is left alone.
bool animation_bytes(const char* path, std::uint64_t offset, resource_bytes& bytes,
                     std::uint64_t& file_size) {
    clib::file_util::location place;
    if (!find_resource(path, place)) return false;
    std::int64_t size = place.size;
    if (place.kind == clib::file_util::location_copy) {
        int real = 0;
        if (!file_header_util::check_and_remove(place.path.c_str(), clib::file_util::file_type_animation,
                                                &real))
            return false;
        // When the size reported by the header check differs from the located one, the checked
        // size is what counts for the range below.
        if (real != place.size) clib::file_cache_manager::get_instance().clear_cache(path);
        size = real;
    }
    // An offset equal to the size is refused as well, since no byte would follow it.
    if (size <= 0 || std::uint64_t(size) <= offset) return false;
    file_size = std::uint64_t(size);
    return bytes.open(path, place, std::int64_t(offset), size - std::int64_t(offset));
}

}  // namespace

animated_resource_data* animated_resource_manager::parse(const char* path) {
    resource_bytes bytes;
    std::uint64_t size = 0;
    if (!animation_bytes(path, 0, bytes, size)) return nullptr;
    auto* data = new animated_resource_data(path);
    data->keep_time_ = int(default_keep_time_);
    std::uint64_t search = 0;
    sad_read_result r = read_animated_resource(bytes.data(), bytes.size(), *data->resource_, search);
    bytes.reset();
    // Deleting the entry directly is enough here because no mask task has been registered yet.
    // Once that has happened, an entry must go through dispose() so that parse_table_ forgets its
    // pointer.
    if (r != sad_read_result::ok) {
        if (r == sad_read_result::bad_layout) {
            clib::log::print_error("[animated_resource_manager]: bad image table in %s\n", path);
            clib::file_util::fremove(path, false);
        } else {
            clib::log::print_error("[animated_resource_manager]: %s is cut short\n", path);
        }
        delete data;
        return nullptr;
    }
    create_async_parse_click_bit_bitmap(data, search);
    return data;
}

animated_resource_data* animated_resource_manager::load(const char* path, int* sign,
                                                        ani_loaded_callback callback, bool async,
                                                        int keep_time) {
    if (!path || !*path) return nullptr;
    // A cached entry answers at once: the callback runs before load() returns, without a look at
    // sign. A negative keep_time leaves the stored one alone.
    if (animated_resource_data* cached = find_cached(path)) {
        if (keep_time >= 0) cached->keep_time_ = keep_time;
        if (callback) callback(cached);
        return cached;
    }
    if (async) {
        auto it = pending_.find(path);
        if (it != pending_.end()) {
            // Only the first waiter of a pending name carries the entry and the request id; those
            // added later hold null and 0.
            animated_resource_data* data = it->second.front().data;
            if (callback) it->second.push_back({sign, sign ? *sign : 0, std::move(callback), nullptr, 0});
            if (keep_time >= 0) data->keep_time_ = keep_time;
            return data;
        }
    }
    animated_resource_data* data = parse(path);
    if (!data) return nullptr;
    if (keep_time >= 0) data->keep_time_ = keep_time;
    if (!async) {
        add_texture_create_task(data, false);
        return data;
    }
    int id = ++request_counter_;
    // The waiter must be listed before the work starts, since both the immediate completion and
    // the texture task find the entry through pending_.
    pending_[data->name_].push_back({sign, sign ? *sign : 0, std::move(callback), data, id});
    if (data->resource_->images.empty()) {
        // No picture to make: complete now, without textures.
        clib::vector<engine::texture2d*> none;
        create_texture_complete(id, none);
    } else {
        add_texture_create_task(data, true);
    }
    return data;
}

void animated_resource_manager::add_texture_create_task(animated_resource_data* data, bool async) {
    clib::vector<texture_parm> images;
    for (const animated_resource_item& im : data->resource_->images) {
        texture_parm p;
        p.path = data->name_;
        // A kind byte that names no bitmap type is refused here and decodes nothing (a null slot).
        p.type = bitmap_util::checked_type(im.type);
        p.file_type = clib::file_util::file_type_animation;
        // An inverted range or one the offset type cannot hold gets an empty range: a null slot.
        std::uint64_t offset = 58 + std::uint64_t(im.first);
        std::uint64_t length = std::uint64_t(im.last) + 1 - std::uint64_t(im.first);
        if (im.last >= im.first && offset + length <= std::uint64_t(INT32_MAX)) {
            p.offset = int(offset);
            p.length = int(length);
        }
        images.push_back(std::move(p));
    }
    if (!async) {
        clib::vector<engine::texture2d*> textures;
        if (!images.empty()) texture_factory::get_instance().parse_texture(images, textures);
        // Padding with null keeps each texture at the index of its image, even when fewer came
        // back.
        textures.resize(images.size(), nullptr);
        data->textures_ = std::move(textures);
        count_textures(data);
        cache_[data->name_] = data;
        data->release();
        return;
    }
    auto* t = new tf_task();
    t->id = pending_[data->name_].front().request;
    t->images = std::move(images);
    t->complete = [this](int id, clib::vector<engine::texture2d*>& textures) {
        create_texture_complete(id, textures);
    };
    submit_(t);
}

void animated_resource_manager::count_textures(animated_resource_data* data) {
    for (engine::texture2d* t : data->textures_) {
        if (!t) continue;
        ++g_ani_tex_count;
        g_ani_tex_size += texture_estimate(t);
    }
}

// Ends an asynchronous load, identified by its request id. If no pending entry has that id, the
// textures have no owner and their references are dropped here.
void animated_resource_manager::create_texture_complete(int id, clib::vector<engine::texture2d*>& textures) {
    auto it = pending_.begin();
    for (; it != pending_.end(); ++it)
        if (!it->second.empty() && it->second.front().request == id) break;
    if (it == pending_.end()) {
        for (engine::texture2d* t : textures)
            if (t) t->del_ref();
        textures.clear();
        return;
    }
    animated_resource_data* data = it->second.front().data;
    // The list is moved out and the name erased before any callback runs. A callback may then call
    // load() again, even for the same name, without disturbing this loop, and will find the cached
    // entry.
    clib::list<ani_callback_info> waiting = std::move(it->second);
    pending_.erase(it);
    data->textures_.swap(textures);
    textures.clear();
    data->textures_.resize(data->resource_->images.size(), nullptr);
    count_textures(data);
    animated_resource_data* target = data;
    auto cached = cache_.find(data->name_);
    if (cached != cache_.end()) {
        // A synchronous load cached the name meanwhile: the waiting clients get that entry.
        target = cached->second;
        dispose(data);
    } else {
        data->release();
        cache_[data->name_] = data;
    }
    for (ani_callback_info& w : waiting) {
        // The sign must still hold the value saved at load time. If it was 5 then and the client
        // has since set it to 6, the callback is skipped; a waiter without a sign is not called
        // either.
        if (w.callback && w.sign && *w.sign == w.value) w.callback(target);
    }
}

// Cancels the waiters that saved this value. Their sign is redirected, so the client's own integer
// is not read again and may go away.
void animated_resource_manager::clear_ready_sign(int value) {
    for (auto& [name, list] : pending_)
        for (ani_callback_info& w : list)
            if (w.value == value) w.sign = &ERROR_SIGN;
}

void animated_resource_manager::update(unsigned long long now) {
    // A clock that went back (a test clock) counts as due.
    if (now >= last_check_ && now - last_check_ < 500) return;
    last_check_ = now;
    // Without lazy release the keep time plays no part: entries without references go at the next
    // due check.
    if (!lazy_release_) {
        del_unused_res();
        return;
    }
    for (auto it = cache_.begin(); it != cache_.end();) {
        animated_resource_data* d = it->second;
        if (d->stamp_ == -2) {
            // The keep time starts at this check, not at the release. An entry stamped at 10000
            // with a keep time of 3000 goes at the first check at 13000 or later, unless it is
            // retained before.
            d->stamp_ = (long long)now;
        } else if (d->stamp_ >= 0 && now >= std::uint64_t(d->stamp_) + std::uint32_t(d->keep_time_)) {
            dispose(d);
            it = cache_.erase(it);
            continue;
        }
        ++it;
    }
}

void animated_resource_manager::del_unused_res() {
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->second->ref_ <= 0) {
            dispose(it->second);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

void animated_resource_manager::clear() {
    // Moving the map out first means that cache_ no longer lists an entry while it is being
    // destroyed.
    auto all = std::move(cache_);
    cache_.clear();
    for (auto& [name, d] : all) dispose(d);
}

// Frees an entry but leaves cache_ to the caller, who must remove the name. The parse table row
// goes first, under the lock, because the mask completion writes through the entry pointer kept
// there.
void animated_resource_manager::dispose(animated_resource_data* data) {
    if (!data) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = parse_table_.find(data->parse_id_);
        if (it != parse_table_.end()) {
            delete it->second.result;
            parse_table_.erase(it);
        }
    }
    for (engine::texture2d* t : data->textures_) {
        if (!t) continue;
        --g_ani_tex_count;
        g_ani_tex_size -= texture_estimate(t);
        t->del_ref();
    }
    delete data;
}

// ---- hit masks in the background ----

void animated_resource_manager::create_async_parse_click_bit_bitmap(animated_resource_data* data,
                                                                    std::uint64_t offset) {
    // The task carries this number instead of a pointer, so a task that outlives its entry finds
    // no row and has nothing stale to follow. The row must exist before the task is queued, as the
    // worker may start at once.
    int id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = ++parse_counter_;
        data->parse_id_ = id;
        parse_table_[id] = {data->name_, offset, nullptr, data};
    }
    auto* t = new clib::task(
        reinterpret_cast<void*>(std::intptr_t(id)), [this](clib::task* k) { return async_parse_click(k); },
        [this](clib::task* k) { return async_parse_click_complete(k); }, nullptr, nullptr);
    if (clib::singleton<clib::taskmanager>::get_instance().add_task(t)) ++parse_tasks_;
    t->del_ref();
}

bool animated_resource_manager::async_parse_click(clib::task* t) {
    int id = int(reinterpret_cast<std::intptr_t>(t->data));
    clib::string name;
    std::uint64_t offset = 0;
    {
        // Name and offset are copied under the lock, then the file is read and inflated without
        // it, so other users of the table do not wait for that work.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = parse_table_.find(id);
        if (it == parse_table_.end()) return true;
        name = it->second.name;
        offset = it->second.offset;
    }
    // Bytes that cannot be had (nothing after the tables, say) give no mask; the completion still runs
    // so that the parse table forgets the id.
    resource_bytes bytes;
    std::uint64_t size = 0;
    auto* result = new click_bitmap_data();
    if (animation_bytes(name.c_str(), offset, bytes, size))
        parse_click_bit_bitmap(bytes.data(), bytes.size(), *result);
    bytes.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    // The entry may have been disposed of during the read, so the id is looked up again. If it is
    // gone, the result belongs to nobody and is deleted here.
    auto it = parse_table_.find(id);
    if (it == parse_table_.end()) {
        delete result;
    } else {
        delete it->second.result;
        it->second.result = result;
    }
    return true;
}

bool animated_resource_manager::async_parse_click_complete(clib::task* t) {
    --parse_tasks_;
    int id = int(reinterpret_cast<std::intptr_t>(t->data));
    // The lock is held across the hand-over, so dispose() cannot delete the entry between the
    // lookup and take(). The emptied result object is still owned by the row and is deleted before
    // the row goes.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = parse_table_.find(id);
    if (it == parse_table_.end()) return true;
    if (it->second.result) {
        it->second.data->resource_->hit_mask.take(*it->second.result);
        delete it->second.result;
    }
    parse_table_.erase(it);
    return true;
}

}  // namespace sui
