/*
 * Carries the talk with the update server: the session is opened and watched here, requests are
 * packed, and replies are unpacked and handed to the scheduler. net_handler::connect sets
 * session_, and once the connection event arrives the scheduler is restarted. A file record then
 * sends its request through nupdate on that session. Replies come back through dispatch, which
 * decodes the body into locals and calls a virtual handler that net_update passes on to
 * update_manager. session_ ties this together: connection, close and error ignore events of a
 * different session, and connect does nothing while it is set.
 */
#include "net/supdate/net_update.h"

#include "core/log.h"
#include "core/script_engine_callback.h"
#include "core/singleton.h"
#include "core/sio_list.h"
#include "net/npackage.h"
#include "net/snet/nform.h"
#include "net/supdate/update_manager.h"

namespace supdate {
namespace {

// A numeric value's 32-bit payload; 0 for a text, byte array, map, list or pointer (whose payload is an
// address).
std::uint32_t number(const clib::sio_data& v) {
    return clib::snet::form::number(v);
}

// Reads the next value of the body; a missing or broken value reads as SIO_BOOL false.
clib::sio_data_buf next(clib::npackage* p) {
    clib::sio_data_buf v;
    v.unserializ(p);
    return v;
}

// A new package for id on the session; the caller sends it and drops the reference.
clib::ref_ptr<clib::npackage> make_package(clib::session* s, std::uint32_t id) {
    auto p = clib::ref_ptr<clib::npackage>::adopt(s->create_package());
    auto h = clib::ref_ptr<clib::npackage_header>::adopt(s->create_package_header());
    if (!p || !h) return {};
    h->message_id = id;
    p->set_header(h.get());
    return p;
}

}  // namespace

// --- operation records ---------------------------------------------------------------------------

void op_data::feild(std::uint32_t key, const clib::sio_data& value) {
    switch (key) {
        case 1:
            opid = number(value);
            break;
        case 2:
            // Keeps the low 8 bits only: a received 258 is stored as 2.
            type = std::uint8_t(number(value));
            break;
        case 3:
            path = value.get_string();
            break;
        case 4:
            size = number(value);
            break;
        default:
            break;
    }
}

// Keys may come in any order, and a repeated key keeps its last value. A key that is absent leaves
// its field as it was, so start from a fresh op_data to get zeros.
void op_data::read(clib::sdata_map_reader* map) {
    if (!map) return;
    clib::sio_data_buf k, v;
    while (map->next(k, v)) feild(number(k), v);
}

bool op_data::write(clib::sdata_map* map) const {
    return map && map->write(clib::sio_data(1), clib::sio_data(opid)) &&
           map->write(clib::sio_data(2), clib::sio_data(type)) &&
           map->write(clib::sio_data(3), clib::sio_data(path)) &&
           map->write(clib::sio_data(4), clib::sio_data(size));
}

// Reads straight into the fields, so after a false return those before the failing one already
// hold new values.
bool op_data::read(clib::sistream* in) {
    return in && in->read_uint(opid) && in->read_uchar(type) && in->read_string(path) && in->read_uint(size);
}

bool op_data::write(clib::sostream* out) const {
    return out && out->write_uint(opid) && out->write_uchar(type) && out->write_string(path) &&
           out->write_uint(size);
}

// --- the module ----------------------------------------------------------------------------------

void nupdate::check_op(clib::session* s, unsigned device_id, unsigned next_opid, unsigned op_value,
                       int channel_id) {
    if (!s) return;
    auto p = make_package(s, msg_check_op);
    if (!p) return;
    clib::sio_data(device_id).serializ(p.get());
    clib::sio_data(next_opid).serializ(p.get());
    clib::sio_data(op_value).serializ(p.get());
    clib::sio_data(channel_id).serializ(p.get());
    s->send(p.get());
}

// update::start passes its received count as offset, so a record that holds 4096 bytes asks for
// the file from 4096 on. The key it sends is the MD5 text of the path.
void nupdate::request(clib::session* s, const char* key, unsigned device_id, unsigned offset) {
    if (!s) return;
    auto p = make_package(s, msg_request);
    if (!p) return;
    clib::sio_data(key ? key : "").serializ(p.get());
    clib::sio_data(device_id).serializ(p.get());
    clib::sio_data(offset).serializ(p.get());
    s->send(p.get());
}

bool nupdate::dispatch(clib::session* s, clib::npackage* p) {
    if (!s || !p || !p->get_header()) return false;
    switch (p->get_header()->message_id) {
        case msg_device_error: {
            // The calls to next must stay in declarations, which run left to right and so follow
            // the order of the body. Written as arguments of one call, their order would be
            // unspecified.
            clib::sio_data_buf a = next(p), b = next(p);
            return device_error(a.get_string(), b.get_string());
        }
        case msg_op_version: {
            clib::sio_data_buf first = next(p), count = next(p);
            return op_version(number(first), number(count));
        }
        case msg_op_return: {
            clib::sio_data_buf list = next(p);
            op_list ops;
            // A value that is not a list leaves ops empty, and the handler is still called. An
            // element that is not a map still adds an operation, with its default fields.
            if (clib::sio_list_reader* r = list.get_list_reader()) {
                clib::sio_data_buf element;
                while (r->next(element)) {
                    op_data op;
                    op.read(element.get_map_reader());
                    ops.push_back(op);
                }
            }
            return op_return(ops);
        }
        case msg_file_start: {
            // The body carries size before id, while the handler takes id before size.
            clib::sio_data_buf key = next(p), size = next(p), id = next(p);
            return file_start(key.get_string(), number(id), number(size));
        }
        case msg_file_data: {
            clib::sio_data_buf id = next(p), offset = next(p), length = next(p), bytes = next(p);
            unsigned held = 0;
            const unsigned char* data = bytes.get_bytes(held);
            // The announced length must be covered by the bytes that came: length 100 with 60 held
            // is refused, while with 120 held the handler is told of the first 100.
            if (!data || held < number(length)) return false;
            return file_data(number(id), number(offset), number(length), data);
        }
        case msg_file_complete: {
            clib::sio_data_buf key = next(p), value = next(p), failed = next(p);
            return file_complete(key.get_string(), number(value), int(number(failed)));
        }
        default:
            return false;
    }
}

bool net_update::device_error(const char* a, const char* b) {
    update_manager::instance().device_error(a, b);
    return true;
}

bool net_update::op_version(unsigned first, unsigned count) {
    update_manager::instance().op_version(first, count);
    return true;
}

bool net_update::op_return(const op_list& ops) {
    update_manager::instance().op_return(ops);
    return true;
}

bool net_update::file_start(const char* key, unsigned file_id, unsigned size) {
    update_manager::instance().file_start(key, file_id, size);
    return true;
}

bool net_update::file_data(unsigned file_id, unsigned offset, unsigned length, const unsigned char* bytes) {
    update_manager::instance().file_data(file_id, offset, length, bytes);
    return true;
}

bool net_update::file_complete(const char* key, unsigned value, int failed) {
    update_manager::instance().file_complete(key, value, failed);
    return true;
}

// --- the connection ------------------------------------------------------------------------------

net_handler& net_handler::instance() {
    return clib::singleton<net_handler>::get_instance();
}

bool net_handler::init() {
    return _add(new net_update());
}

// While a session exists the new host and port are only stored; they take effect at the next
// connect that finds none.
void net_handler::asyc_connect(clib::net_manager* manager, const char* host, const char* port) {
    manager_ = manager;
    host_ = host ? host : "";
    port_ = port ? port : "";
    connect();
}

void net_handler::connect() {
    if (!manager_ || session_) return;
    auto c = clib::ref_ptr<clib::client>::adopt(manager_->create_client(this));
    if (!c) return;
    c->set_time_out(5000);
    // Set before the connect starts, since the event handlers compare against session_ and would
    // ignore an event raised during the call.
    session_ = c.get();
    if (!c->asyc_connect(host_.c_str(), port_.c_str())) {
        // Cleared before the close, so that a close event from it no longer matches and the script
        // hears 3 without a 2 as well. The local reference c keeps the client alive meanwhile.
        session_.reset();
        c->close();
        clib::log::print_error("connect");
        tell(3);
    }
}

void net_handler::disconnect() {
    // Emptying session_ first means a close event raised by s->close() is ignored: the script gets
    // no state 2 and the scheduler is not stopped from there.
    clib::ref_ptr<clib::session> s;
    s.swap(session_);
    if (s) s->close();
}

void net_handler::dispose() {
    session_.reset();
}

void net_handler::tell(unsigned char state) {
    script_file_net_state(net_state_fn.c_str(), state);
}

void net_handler::connection(clib::session* s) {
    if (!s || s != session_.get()) return;
    update_manager::instance().stop();
    tell(1);
    update_manager::instance().start();
}

void net_handler::close(clib::session* s) {
    if (!s || s != session_.get()) return;
    // Forgotten before the script is told, so a script function that calls connect is not turned
    // away by the old session. This may drop the last reference, so s is not used afterwards.
    dispose();
    tell(2);
    update_manager::instance().stop();
}

void net_handler::error(clib::session* s, int bits) {
    if (!s || s != session_.get()) return;
    // Bits 4 or 5 forget the session and report 3; bits 1 keep it and report 4.
    if (bits & 4) {
        dispose();
        tell(3);
    } else {
        tell(4);
    }
}

void net_handler::time_out(clib::session* s) {
    // Leaves session_ set, so a close event that follows still matches and is reported as state 2.
    if (s) s->close();
}

}  // namespace supdate
