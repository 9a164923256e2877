#include "net/supdate/update.h"

#include <algorithm>
#include <cstring>

#include "core/file_util.h"
#include "core/math.h"
#include "core/memory_manager.h"
#include "core/script_engine_callback.h"
#include "core/singleton.h"
#include "core/task.h"
#include "core/time_ex.h"
#include "net/supdate/net_update.h"
#include "net/supdate/update_file.h"
#include "net/supdate/update_manager.h"

namespace supdate {
namespace {

ui_downloader* downloader = nullptr;

// Room for need bytes, doubling the capacity (so that a large file is not copied once per piece) but
// never beyond the announced size.
bool reserve(clib::smem_stream* data, std::uint64_t need, std::uint64_t limit) {
    if (data->get_capacity() >= need) return true;
    return data->resize(
        std::size_t(std::min(limit, std::max<std::uint64_t>(need, 2 * data->get_capacity()))));
}

bool is_sui(const char* fn) {
    return fn && std::strcmp(fn, sui_tag) == 0;
}

// Queues work for the task worker, which runs it after everything queued before; false when it
// cannot be queued.
template <class F>
bool on_worker(F work) {
    auto t = clib::ref_ptr<clib::task>::adopt(new clib::task(nullptr, [work = std::move(work)](clib::task*) {
        work();
        return true;
    }));
    return t && clib::singleton<clib::taskmanager>::get_instance().add_task(t.get());
}

// A copy of received bytes for the task worker, in a block of the memory manager (the record's stream
// may move while it grows).
class piece_copy : public clib::refobject {
public:
    piece_copy(const unsigned char* bytes, std::size_t length)
        : bytes_(static_cast<unsigned char*>(clib::memory_manager::shared().get_memory(unsigned(length)))),
          length_(length) {
        if (bytes_) std::memcpy(bytes_, bytes, length);
    }
    ~piece_copy() override {
        if (bytes_) clib::memory_manager::shared().release_memory(bytes_);
    }
    const unsigned char* bytes() const { return bytes_; }
    std::size_t length() const { return length_; }

private:
    unsigned char* bytes_;
    std::size_t length_;
};

// unpack_through once the head showed a payload that is not unpacked as it arrives.
constexpr std::uint64_t not_unpacked = ~std::uint64_t(0);

}  // namespace

void set_ui_downloader(ui_downloader* d) {
    downloader = d;
}

void report_progress(const char* fn, const char* path, unsigned received, unsigned size) {
    if (is_sui(fn) && downloader && downloader->file_process(path, received, size)) return;
    script_file_progress(fn, path, received, size);
}

void report_complete(const char* fn, const char* path, unsigned value, unsigned done, unsigned total,
                     bool ok) {
    if (is_sui(fn) && downloader && downloader->file_complete(path, ok)) return;
    script_file_complete(fn, path, value, done, total, ok);
}

// --- speed meter ---------------------------------------------------------------------------------

speed_statistics update::v_info;

speed_statistics::speed_statistics() {
    sections_.resize(20);
    sections_[0].start = clib::time_ex::get_tick();
}

float speed_statistics::calc_speed() {
    const std::uint64_t now = clib::time_ex::get_tick();
    section& cur = sections_[current_];
    cur.elapsed = now >= cur.start ? now - cur.start : 0;
    std::uint64_t bytes = 0, elapsed = 0;
    for (const section& s : sections_) {
        bytes += s.bytes;
        elapsed += s.elapsed;
    }
    const float speed = elapsed ? float(bytes * 1000 / elapsed) : 0.0f;
    if (now >= cur.start + length_) {
        current_ = (current_ + 1) % sections_.size();
        sections_[current_] = section{now, 0, 0};
    }
    return speed;
}

void speed_statistics::set_section_data(unsigned count, unsigned length) {
    if (count == 0 || length == 0) return;
    sections_.assign(count, section{});
    sections_[0].start = clib::time_ex::get_tick();
    length_ = length;
    current_ = 0;
}

void speed_statistics::clear() {
    for (section& s : sections_) s = section{};
}

// --- records -------------------------------------------------------------------------------------

update::update(int op_type) : op_type(op_type) {}

update::~update() {
    drop_unpacking();
    clib::smem_stream::remove(data);
}

bool update::start() {
    if (started || verifying) return true;
    net_handler& h = net_handler::instance();
    clib::session* s = h.get_session();
    if (!s) {
        started = false;
        return false;
    }
    nupdate::request(s, key.c_str(), h.device_id, received);
    started = true;
    return true;
}

void update::set_path(const char* name) {
    path = name ? name : "";
    key.clear();
    clib::math::md5(path.data(), path.size(), key);
}

void update::onstart(unsigned announced, const char* progress) {
    size = announced;
    if (!data) {
        data = clib::smem_stream::create();
        received = 0;
        overrun = false;
        payload_crc = 0;
        crc_through = 0;
    }
    report_progress(progress, path.c_str(), received, size);
}

void update::ondata(unsigned length, const unsigned char* bytes, const char* progress) {
    if (length == 0 || !data) return;
    if (overrun || std::uint64_t(received) + length > size || !reserve(data, received + length, size) ||
        !data->write_bytes(bytes, length)) {
        // The file cannot pass its checks any more; its completion fails it and it is asked anew.
        overrun = true;
        return;
    }
    v_info.add_bytes(length);
    received += length;
    advance_crc();
    advance_unpacking();
    report_progress(progress, path.c_str(), received, size);
}

void update::advance_crc() {
    const unsigned char* bytes = data->get_data();
    const std::uint64_t from = std::max(crc_through, payload_offset(bytes, received));
    if (from == 0 || received <= from) return;
    payload_crc = clib::math::crc(payload_crc, bytes + from, std::size_t(received - from));
    crc_through = received;
}

void update::advance_unpacking() {
    if (unpack_through == not_unpacked) return;
    const unsigned char* bytes = data->get_data();
    const std::uint64_t from = payload_offset(bytes, received);
    if (from == 0 || received < from) return;
    if (!unpacking) {
        const std::uint32_t unpacked = zlib_unpacked_size(bytes, received, key.c_str());
        if (unpacked == 0) {
            unpack_through = not_unpacked;
            return;
        }
        clib::string target;
        clib::file_util::get_write_path(path.c_str(), target);
        unpacking = clib::ref_ptr<payload_unpacker>::adopt(new payload_unpacker(target.c_str(), unpacked));
        unpack_through = from;
    }
    if (received <= unpack_through) return;
    const std::uint64_t at = unpack_through - from;
    auto piece = clib::ref_ptr<piece_copy>::adopt(
        new piece_copy(bytes + unpack_through, std::size_t(received - unpack_through)));
    clib::ref_ptr<payload_unpacker> to(unpacking);
    if (!piece || !piece->bytes() ||
        !on_worker([to, at, piece] { to->feed(at, piece->bytes(), piece->length()); })) {
        // The check then unpacks the whole payload itself.
        drop_unpacking();
        unpack_through = not_unpacked;
        return;
    }
    unpack_through = received;
}

void update::drop_unpacking() {
    if (!unpacking) return;
    // At once, so that a new copy made afterwards cannot meet this one's files; pieces still queued for
    // it then touch nothing.
    unpacking->drop();
    unpacking.reset();
}

void update::discard_data() {
    drop_unpacking();
    unpack_through = 0;
    clib::smem_stream::remove(data);
    received = 0;
    overrun = false;
    payload_crc = 0;
    crc_through = 0;
}

void update::complete(bool ok) {
    clib::ref_ptr<update> self(this);
    clib::vector<file_report> reports;
    clib::list<update_group*> listing;
    listing.swap(groups);
    for (update_group* g : listing) g->on_file_ok(this, ok, &reports);
    for (const file_report& r : reports)
        report_complete(r.fn.c_str(), r.path.c_str(), r.value, r.done, r.total, r.ok);
}

void update::del_file() {
    clib::file_util::fremove(path.c_str(), false);
}

void update::regist(update_group* g) {
    if (!g || std::find(groups.begin(), groups.end(), g) != groups.end()) return;
    groups.push_back(g);
    g->add_update(this);
}

void update::unregist(update_group* g) {
    groups.remove(g);
}

float update::calc_speed() {
    return v_info.calc_speed();
}

bool update::oncomplete() {
    const bool stored = check_and_store();
    // A copy that was not stored goes now, before the failure is reported. Run on the task worker, the
    // check comes after every piece; run elsewhere, it may overtake pieces still queued, and then
    // unpacks the payload itself.
    if (unpacking) unpacking->drop();
    return stored;
}

bool update::check_and_store() {
    if (!data || received == 0 || overrun || received != size || data->get_data_size() != size) return false;
    clib::string target;
    clib::file_util::get_write_path(path.c_str(), target);
    // The running CRC covers the payload once any payload byte came; an empty or misplaced payload is
    // summed (or refused) by the check itself.
    if (crc_through == received)
        return file_analysis(data->get_data(), data->get_data_size(), target.c_str(), key.c_str(),
                             payload_crc, unpacking.get());
    return file_analysis(data, target.c_str(), key.c_str());
}

// --- groups --------------------------------------------------------------------------------------

namespace {
unsigned next_group_id = 0;
}

update_group::update_group(short level, const char* progress, const char* complete)
    : group_id(++next_group_id),
      level(level),
      progress_fn(progress ? progress : ""),
      complete_fn(complete ? complete : "") {}

update_group::~update_group() {
    for (update* r : records) {
        r->unregist(this);
        r->del_ref();
    }
}

update* update_group::get_next_down() {
    for (update* r : records)
        if (!r->verifying) return r;
    return nullptr;
}

unsigned update_group::get_down_progress() const {
    if (records.empty()) return 1000;
    if (total == 0 || done == total) return 999;
    return unsigned(std::uint64_t(done) * 1000 / total);
}

unsigned update_group::get_total_size() const {
    unsigned sum = 0;
    for (update* r : records) sum += r->size;
    return sum;
}

bool update_group::add_update(update* r) {
    if (!r || std::find(records.begin(), records.end(), r) != records.end()) return true;
    r->add_ref();
    records.push_back(r);
    ++total;
    last_opid = r->get_opid();
    return true;
}

bool update_group::remove_udpate(update* r) {
    auto it = std::find(records.begin(), records.end(), r);
    if (it == records.end()) return false;
    records.erase(it);
    if (current == r) current = nullptr;
    r->unregist(this);
    --total;
    r->del_ref();
    return true;
}

void update_group::on_file_ok(update* r, bool ok, clib::vector<file_report>* deferred) {
    auto it = std::find(records.begin(), records.end(), r);
    if (it == records.end()) return;
    if (r->op_type != update::op_delete) ++done;
    const bool first = it == records.begin();
    records.erase(it);
    const unsigned value = records.empty() ? last_opid : (first ? r->get_opid() : 0);
    if (deferred) {
        deferred->push_back(file_report{complete_fn, r->path, value, done, total, ok});
    } else {
        report_complete(complete_fn.c_str(), r->path.c_str(), value, done, total, ok);
    }
    if (current == r) current = nullptr;
    r->del_ref();
}

void update_group::stop() {
    if (!current) return;
    // The current record is always still listed, so it is simply asked for again later.
    current->stop();
    current = nullptr;
}

void update_group::clear_all() {
    clib::list<update*> listed;
    listed.swap(records);
    current = nullptr;
    for (update* r : listed) {
        update_manager::instance().forget(r);
        r->unregist(this);
        r->del_ref();
    }
}

}  // namespace supdate
