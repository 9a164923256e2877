// sample_server: the sample game's server, for the demo and the integration tests. It loads a protocol
// description written by snd_tool, listens on 127.0.0.1 and answers the calls of that description:
//
//   login.login(account, password)  -> login.login_result(true, the session id, "welcome " account)
//   echo.echo(every parameter type)  -> echo.echo_back with the same values
//   chat.say(text)                   -> chat.said(the sender's session id, text) to every session
//   servers.ask()                    -> servers.names(the names of the game's servers, in order)
//   every TICK_MS milliseconds       -> world.tick(count, "tick") to every session
//
//   sample_server [--binary] DESCRIPTION.snd PORT [TICK_MS]
//
// PORT 0 takes an ephemeral port. The first line of standard output is the port it listens on. It runs
// until SIGTERM or SIGINT.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/sio_data.h"
#include "core/sio_list.h"
#include "net/net_manager.h"
#include "net/npackage.h"
#include "net/snet/nmodule_manager.h"

namespace {

// Set by the signal handler and polled by main's loop, so the shutdown itself runs in main and not
// inside the handler.
volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) {
    stop_requested = 1;
}

// Appends the file to out in blocks of up to 4096 bytes. An empty file returns true and adds
// nothing, so main tests for empty bytes itself.
bool read_file(const char* path, std::vector<unsigned char>& out) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    unsigned char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The game's servers as the list shows them (UTF-8).
const char* const server_names[] = {
    "\xe9\x9d\x92\xe9\xbe\x99\xe6\xae\xbf",  // 青龙殿
    "\xe7\x99\xbd\xe8\x99\x8e\xe5\xb2\xad",  // 白虎岭
    "Silver Coast",
    "\xe6\x9c\xb1\xe9\x9b\x80\xe5\x8f\xb0",  // 朱雀台
    "North Gate",
};

// A call of the description, found by module and function name.
struct call_id {
    std::uint32_t id = 0;
    bool found = false;
};

// A module that has the name but not the function does not end the search. Each failed lookup
// prints its own line, so a description that lacks several calls gets them all listed in one run.
call_id find_call(const clib::snet::nmodule_manager& registry, const char* module, const char* function) {
    for (const auto& entry : registry.modules()) {
        if (entry.second->get_name() != module) continue;
        if (clib::snet::nfunction* f = entry.second->get_function(function)) return {f->get_id(), true};
    }
    std::fprintf(stderr, "sample_server: the description has no %s.%s\n", module, function);
    return {};
}

// One outgoing package, filled with values or with the bytes of another body.
class outgoing {
public:
    outgoing(clib::session* s, std::uint32_t id)
        : package_(clib::ref_ptr<clib::npackage>::adopt(s->create_package())) {
        auto header = clib::ref_ptr<clib::npackage_header>::adopt(s->create_package_header());
        if (package_ && header) {
            header->message_id = id;
            package_->set_header(header.get());
        }
    }
    // Values are encoded at once, one behind the other, so the order of the << calls must be the
    // parameter order of the call in the description.
    outgoing& operator<<(const clib::sio_data& v) {
        if (package_) v.serializ(package_.get());
        return *this;
    }
    void append(const unsigned char* data, std::size_t n) {
        if (package_ && n) package_->write_bytes(data, n);
    }
    bool send_to(clib::session* s) { return package_ && package_->get_header() && s->send(package_.get()); }

private:
    clib::ref_ptr<clib::npackage> package_;
};

// The net layer calls the overrides and main's loop calls tick(); both work on sessions_. The
// server is given a bare pointer to this object, so the object has to outlive the server.
class game_server : public clib::ihandle {
public:
    explicit game_server(const clib::snet::nmodule_manager& registry)
        : login_(find_call(registry, "login", "login")),
          login_result_(find_call(registry, "login", "login_result")),
          echo_(find_call(registry, "echo", "echo")),
          echo_back_(find_call(registry, "echo", "echo_back")),
          say_(find_call(registry, "chat", "say")),
          said_(find_call(registry, "chat", "said")),
          tick_(find_call(registry, "world", "tick")),
          ask_(find_call(registry, "servers", "ask")),
          names_(find_call(registry, "servers", "names")) {}

    // main checks this before it listens. A call that was not found keeps id 0, which is also what
    // receive() uses for a package without a header, so such a package would match it.
    bool complete() const {
        return login_.found && login_result_.found && echo_.found && echo_back_.found && say_.found &&
               said_.found && tick_.found && ask_.found && names_.found;
    }

    void connection(clib::session* s) override { sessions_.emplace_back(s); }
    // close() and error() both end in drop(), which does nothing for a session already gone, so a
    // session may report both.
    void close(clib::session* s) override { drop(s); }
    void error(clib::session* s, int) override { drop(s); }
    // Only asks the session to close; it stays in the list until close() or error() is called for
    // it.
    void time_out(clib::session* s) override { s->close(); }

    void receive(clib::session* s, clib::npackage* p) override {
        std::uint32_t id = p->get_header() ? p->get_header()->message_id : 0;
        if (id == login_.id) {
            clib::sio_data account;
            // The first value in the body is the account; the password behind it is left unread,
            // as the answer does not need it.
            account.unserializ(p);
            std::string text = "welcome ";
            text += account.get_string();
            outgoing out(s, login_result_.id);
            out << clib::sio_data(true) << clib::sio_data(s->get_key()) << clib::sio_data(text);
            out.send_to(s);
        } else if (id == echo_.id) {
            outgoing out(s, echo_back_.id);
            // The body goes back as raw bytes, with no decoding, so each value keeps its exact
            // encoding. This relies on echo and echo_back having the same parameters in the same
            // order.
            out.append(p->get_data(), p->get_data_size());
            out.send_to(s);
        } else if (id == say_.id) {
            clib::sio_data text;
            text.unserializ(p);
            // Each session gets a package of its own, made by that session. The sender is in the
            // list too and gets its own line back.
            for (auto& to : sessions_) {
                outgoing out(to.get(), said_.id);
                out << clib::sio_data(s->get_key()) << clib::sio_data(text.get_string());
                out.send_to(to.get());
            }
        } else if (id == ask_.id) {
            clib::sio_list* names = clib::sio_list::create();
            for (const char* name : server_names) names->push(clib::sio_data(name));
            outgoing out(s, names_.id);
            out << clib::sio_data(names);
            // The << above has already encoded the list into the package, so the list can go
            // before the send.
            clib::sio_list::del(names);
            out.send_to(s);
        } else {
            std::fprintf(stderr, "sample_server: message %u is not answered\n", id);
        }
    }

    void tick() {
        // Counted up before sending, so the first tick carries 1. It counts on with no session
        // connected, so a client that joins later starts at a higher number.
        ++ticks_;
        for (auto& to : sessions_) {
            outgoing out(to.get(), tick_.id);
            out << clib::sio_data(ticks_) << clib::sio_data("tick");
            out.send_to(to.get());
        }
    }

private:
    void drop(clib::session* s) {
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
            if (it->get() == s) {
                sessions_.erase(it);
                return;
            }
        }
    }

    call_id login_, login_result_, echo_, echo_back_, say_, said_, tick_, ask_, names_;
    std::vector<clib::ref_ptr<clib::session>> sessions_;
    unsigned ticks_ = 0;
};

int usage() {
    std::fprintf(stderr, "usage: sample_server [--binary] DESCRIPTION.snd PORT [TICK_MS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool binary = false;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--binary") == 0) {
        binary = true;
        ++arg;
    }
    if (argc - arg < 2 || argc - arg > 3) return usage();
    const char* description = argv[arg];
    const char* port = argv[arg + 1];
    char* end = nullptr;
    // end stays null when TICK_MS is left out, and the check below is then skipped. With "250x" it
    // points at the x and the usage is shown; 0 is accepted and turns the ticks off.
    unsigned long tick_ms = argc - arg == 3 ? std::strtoul(argv[arg + 2], &end, 10) : 1000;
    if (end && *end) return usage();

    std::vector<unsigned char> bytes;
    clib::snet::nmodule_manager& registry = clib::snet::nmodule_manager::get_instance();
    if (!read_file(description, bytes) || bytes.empty() ||
        !registry.load_data(bytes.data(), bytes.size(), binary)) {
        std::fprintf(stderr, "sample_server: cannot load the description %s\n", description);
        return 1;
    }
    game_server game(registry);
    if (!game.complete()) return 1;

    auto manager = clib::ref_ptr<clib::net_manager>::adopt(new clib::net_manager);
    if (!manager->init(1, 1) || !manager->start_run()) {
        std::fprintf(stderr, "sample_server: the net manager does not start\n");
        return 1;
    }
    auto server = clib::ref_ptr<clib::server>::adopt(manager->create_server("127.0.0.1", port, &game));
    if (!server || !server->is_listening()) {
        std::fprintf(stderr, "sample_server: cannot listen on 127.0.0.1 port %s\n", port);
        manager->dispose();
        return 1;
    }
    std::printf("%u\n", unsigned(server->local_endpoint().port()));
    // Output to a pipe is buffered in blocks; without the flush a program that waits for the port
    // would not see it while the server runs.
    std::fflush(stdout);

    std::signal(SIGTERM, request_stop);
    std::signal(SIGINT, request_stop);
    auto next_tick = std::chrono::steady_clock::now() + std::chrono::milliseconds(tick_ms);
    while (!stop_requested) {
        manager->update(0);
        if (tick_ms && std::chrono::steady_clock::now() >= next_tick) {
            game.tick();
            // The next time is counted from the due time, not from now, so delays do not add up:
            // with 100 ms, a tick due at 100 and sent at 103 is followed by one due at 200. After
            // a stall the missed ticks go out one per pass.
            next_tick += std::chrono::milliseconds(tick_ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server.reset();
    manager->dispose();
    return 0;
}
