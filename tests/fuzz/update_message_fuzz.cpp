// The update server's messages as the client decodes them: the first byte picks the message id (970 to
// 999), the rest is the body. Decoding reads only what the body holds and hands on only pieces whose
// data is all there.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/npackage.h"
#include "net/supdate/net_update.h"

namespace {

// A session that is never connected: dispatch only needs one to be given.
class idle_session : public clib::session {
public:
    clib::npackage_header* create_package_header() override { return new clib::npackage_header(); }
    clib::npackage* create_package() override { return new clib::npackage(); }
    bool send(clib::npackage*) override { return false; }
};

// Reads every text and every byte it is handed, so that the sanitizers see any read past the body.
class reading_module : public supdate::nupdate {
public:
    bool device_error(const char* a, const char* b) override { return touch(a) && touch(b); }
    bool op_version(unsigned, unsigned) override { return true; }
    bool op_return(const supdate::op_list& ops) override {
        for (const supdate::op_data& op : ops) touch(op.path.c_str());
        return true;
    }
    bool file_start(const char* key, unsigned, unsigned) override { return touch(key); }
    bool file_data(unsigned, unsigned, unsigned length, const unsigned char* bytes) override {
        for (unsigned i = 0; i < length; ++i) sink = sink + bytes[i];
        return true;
    }
    bool file_complete(const char* key, unsigned, int) override { return touch(key); }

private:
    bool touch(const char* text) {
        sink = sink + unsigned(std::strlen(text));
        return true;
    }
    volatile unsigned sink = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static idle_session* session = new idle_session();
    static reading_module* module = new reading_module();
    auto* h = new clib::npackage_header();
    h->message_id = supdate::msg_first + data[0] % (supdate::msg_last - supdate::msg_first + 1);
    auto* p = new clib::npackage(data + 1, unsigned(size - 1));
    p->set_header(h);
    module->dispatch(session, p);
    p->del_ref();
    h->del_ref();
    return 0;
}
