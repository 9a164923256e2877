// A sample update server on our own net layer, for the demo (tools/update_server.cpp) and the tests:
// it serves a set of files as the update protocol describes. check_op (971) is answered with the
// operations from the asked id on (975) and then the operation count (974); request (972) with
// file_start (976), the container from the asked offset in pieces (977) and file_complete (978).
// Tests can make a file's container faulty for a number of requests and drop the connection part-way.
//
// Threading: everything runs on the thread that pumps the net manager's update (its handler calls).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/math.h"
#include "core/sdata_map.h"
#include "core/sio_data.h"
#include "core/sio_list.h"
#include "net/client.h"
#include "net/net_manager.h"
#include "net/npackage.h"
#include "net/snet/nform.h"
#include "net/supdate/net_update.h"
#include "net/supdate/update_file.h"

namespace update_tool {

// How a served container is spoiled.
// fault_piece changes one byte in the middle of the container, so that a piece in the middle arrives
// damaged.
enum fault { fault_none, fault_crc, fault_digest, fault_short, fault_oversize, fault_piece };

struct served_file {
    std::string name;
    std::string container;
    fault spoil = fault_none;
    int spoil_count = 0;  // requests still spoiled (-1: every request)
    int requests = 0;
};

class update_server : public clib::ihandle {
public:
    // Bytes of file data per 977 message.
    unsigned piece = 64 * 1024;
    // 977 messages queued at a time; the next ones follow when the session's queue has emptied, so that
    // a large container never fills the session's bounded send queue.
    unsigned burst = 8;
    // Operation records per 975 message at most, so that every list fits in one package.
    unsigned ops_per_message = 1000;
    // When non-zero: the transfer stalls once this many bytes of file data have been sent (once), so a
    // test can drop the connection part-way with drop_clients.
    std::uint64_t drop_after = 0;
    // The first value of the 974 answer.
    unsigned version = 1;

    // Listens on 127.0.0.1 at port (0: an ephemeral port); false when it cannot.
    bool listen(clib::net_manager* m, const char* port = "0") {
        server_ = clib::ref_ptr<clib::server>::adopt(m->create_server("127.0.0.1", port, this));
        return bool(server_);
    }
    unsigned short port() const { return server_ ? server_->local_endpoint().port() : 0; }
    // Closes every accepted connection.
    void drop_clients() {
        if (server_) server_->close_all_client();
    }
    void stop() {
        if (server_) server_->stop_accept();
        server_.reset();
    }

    // Serves data under the logical name as a container of the compression type, listed as a download
    // operation with the next operation id.
    served_file& add_file(const std::string& name, const std::string& data, int type) {
        served_file& f = files_[key_of(name)];
        f.name = name;
        f.container = supdate::make_container(name, data, type);
        ops_.push_back({++last_opid_, 1, name, unsigned(f.container.size())});
        return f;
    }
    // Lists a download operation for a name the server does not have (its requests fail).
    void add_missing(const std::string& name) { ops_.push_back({++last_opid_, 1, name, 10}); }
    // Lists a delete operation for the name.
    void add_delete(const std::string& name) { ops_.push_back({++last_opid_, 3, name, 0}); }
    served_file* file(const std::string& name) {
        auto it = files_.find(key_of(name));
        return it == files_.end() ? nullptr : &it->second;
    }

    // What the clients asked.
    std::vector<unsigned> check_from;                        // next operation ids of 971
    std::vector<std::pair<std::string, unsigned>> requests;  // key and offset of 972

    void connection(clib::session* s) override {
        if (auto* c = dynamic_cast<clib::client*>(s)) c->set_empty_event(true);
    }
    void close(clib::session* s) override { transfers_.erase(s); }
    void error(clib::session*, int) override {}
    void send_empty(clib::session* s) override { send_pieces(s); }
    void time_out(clib::session* s) override { s->close(); }
    void receive(clib::session* s, clib::npackage* p) override {
        clib::sio_data_buf a, b, c, d;
        a.unserializ(p);
        b.unserializ(p);
        c.unserializ(p);
        d.unserializ(p);
        if (p->get_header()->message_id == supdate::msg_check_op)
            answer_check(s, clib::snet::form::number(b));
        if (p->get_header()->message_id == supdate::msg_request)
            answer_request(s, a.get_string(), clib::snet::form::number(c));
    }

    static std::string key_of(const std::string& name) {
        clib::string hex;
        clib::math::md5(name.data(), name.size(), hex);
        return std::string(hex.c_str());
    }

private:
    struct op {
        unsigned id;
        unsigned char type;
        std::string path;
        unsigned size;
    };

    static bool send(clib::session* s, std::uint32_t id, const std::vector<clib::sio_data>& values) {
        auto p = clib::ref_ptr<clib::npackage>::adopt(s->create_package());
        auto h = clib::ref_ptr<clib::npackage_header>::adopt(s->create_package_header());
        h->message_id = id;
        p->set_header(h.get());
        for (const clib::sio_data& v : values) v.serializ(p.get());
        return s->send(p.get());
    }

    // The operations from the asked id on, in lists of at most ops_per_message records (one empty list
    // when there is none), then their count. A list that cannot be sent ends the lists, and the count
    // still announces every operation, so that the client sees that some are missing.
    void answer_check(clib::session* s, unsigned from) {
        check_from.push_back(from);
        std::vector<const op*> due;
        for (const op& o : ops_)
            if (o.id >= from) due.push_back(&o);
        const std::size_t per = std::max(1u, ops_per_message);
        for (std::size_t first = 0; first == 0 || first < due.size(); first += per) {
            clib::sio_list* list = clib::sio_list::create();
            for (std::size_t i = first; i < std::min(due.size(), first + per); ++i) {
                supdate::op_data d;
                d.opid = due[i]->id;
                d.type = due[i]->type;
                d.path = due[i]->path.c_str();
                d.size = due[i]->size;
                clib::sdata_map* m = clib::sdata_map::create();
                d.write(m);
                list->push(clib::sio_data(m));
                clib::sdata_map::del(m);
            }
            bool sent = send(s, supdate::msg_op_return, {clib::sio_data(list)});
            clib::sio_list::del(list);
            if (!sent) break;
        }
        send(s, supdate::msg_op_version, {clib::sio_data(version), clib::sio_data(unsigned(due.size()))});
    }

    void answer_request(clib::session* s, const std::string& key, unsigned offset) {
        requests.emplace_back(key, offset);
        auto it = files_.find(key);
        if (it == files_.end()) {
            send(s, supdate::msg_file_complete, {clib::sio_data(key), clib::sio_data(0u), clib::sio_data(1)});
            return;
        }
        served_file& f = it->second;
        ++f.requests;
        // The container is sent from where it is kept; only a spoiled one is a copy of its own.
        transfer t{key, &f.container, {}, 0, offset};
        if (f.spoil != fault_none && f.spoil_count != 0) {
            if (f.spoil_count > 0) --f.spoil_count;
            t.own = f.container;
            spoil(t.own, f.spoil);
            t.source = &t.own;
        }
        unsigned announced = unsigned(t.bytes().size());
        const unsigned id = ++file_id_;
        send(s, supdate::msg_file_start,
             {clib::sio_data(key), clib::sio_data(announced), clib::sio_data(id)});
        t.id = id;
        transfer& placed = transfers_[s] = std::move(t);
        if (placed.source != &f.container) placed.source = &placed.own;
        send_pieces(s);
    }

    // Queues the next burst of the session's transfer; its end is file_complete.
    void send_pieces(clib::session* s) {
        auto it = transfers_.find(s);
        if (it == transfers_.end()) return;
        transfer& t = it->second;
        const std::string& bytes = t.bytes();
        for (unsigned k = 0; k < std::max(1u, burst) && t.at < bytes.size(); ++k) {
            const unsigned n = unsigned(std::min<std::size_t>(piece, bytes.size() - t.at));
            auto p = clib::ref_ptr<clib::npackage>::adopt(s->create_package());
            auto h = clib::ref_ptr<clib::npackage_header>::adopt(s->create_package_header());
            h->message_id = supdate::msg_file_data;
            p->set_header(h.get());
            p->check_size(n + 32);
            clib::sio_data(t.id).serializ(p.get());
            clib::sio_data(unsigned(t.at)).serializ(p.get());
            clib::sio_data(n).serializ(p.get());
            clib::sio_data::serializ_data_ex(p.get(), bytes.data() + t.at, n);
            if (!s->send(p.get())) {
                transfers_.erase(it);
                return;
            }
            t.at += n;
            sent_ += n;
            if (drop_after && sent_ >= drop_after) {
                drop_after = 0;
                transfers_.erase(it);
                return;
            }
        }
        if (t.at < bytes.size()) return;
        send(s, supdate::msg_file_complete, {clib::sio_data(t.key), clib::sio_data(0u), clib::sio_data(0)});
        transfers_.erase(it);
    }

    static void spoil(std::string& bytes, fault kind) {
        switch (kind) {
            case fault_crc:
                bytes.back() = char(bytes.back() ^ 0x5A);
                break;
            case fault_digest: {
                const std::size_t n = std::uint8_t(bytes[16]) | std::size_t(std::uint8_t(bytes[17])) << 8;
                bytes[20 + n] = char(bytes[20 + n] ^ 1);
                break;
            }
            case fault_short:
                bytes.resize(bytes.size() - 1);
                break;
            case fault_oversize:
                bytes += "extra";
                break;
            case fault_piece:
                bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
                break;
            case fault_none:
                break;
        }
    }

    struct transfer {
        std::string key;
        const std::string* source = nullptr;  // the served container, or own when spoiled
        std::string own;
        unsigned id = 0;
        std::size_t at = 0;
        const std::string& bytes() const { return *source; }
    };

    clib::ref_ptr<clib::server> server_;
    std::map<clib::session*, transfer> transfers_;
    std::map<std::string, served_file> files_;
    std::vector<op> ops_;
    unsigned last_opid_ = 0;
    unsigned file_id_ = 0;
    std::uint64_t sent_ = 0;
};

}  // namespace update_tool
