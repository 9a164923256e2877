// The update protocol and the update-server connection.
//   supdate::op_data      one file operation of the server's list (message 975): id, type, path, size;
//   supdate::nupdate      the module of the message ids 970 to 999: sends check_op (971) and request
//                         (972), decodes the server's messages 973 to 978 and calls one handler each;
//   supdate::net_update   the handlers, forwarding to the scheduler (supdate::update_manager);
//   supdate::net_handler  the session handler that owns the one update-server session, connects with a
//                         time-out of 5000 ms and tells a script function the session's state (1
//                         connected, 2 closed, 3 connect error, 4 other error).
// Message bodies are sequences of tagged values; numbers are read from each value's 32-bit payload
// whatever its type, texts are empty when the value is not a string, missing values read as 0 or "".
//
// Threading: the main thread only (sends, dispatch and session events).
#pragma once

#include <cstdint>

#include "core/memory_allocator.h"
#include "core/sdata_map.h"
#include "net/net_manager.h"
#include "net/nmodule.h"
#include "net/sample_handle.h"

namespace supdate {

inline constexpr std::uint32_t msg_first = 970;
inline constexpr std::uint32_t msg_check_op = 971;
inline constexpr std::uint32_t msg_request = 972;
inline constexpr std::uint32_t msg_device_error = 973;
inline constexpr std::uint32_t msg_op_version = 974;
inline constexpr std::uint32_t msg_op_return = 975;
inline constexpr std::uint32_t msg_file_start = 976;
inline constexpr std::uint32_t msg_file_data = 977;
inline constexpr std::uint32_t msg_file_complete = 978;
inline constexpr std::uint32_t msg_last = 999;

struct op_data {
    std::uint32_t opid = 0;
    std::uint8_t type = 0;
    clib::string path;
    std::uint32_t size = 0;

    // Map form (keys SIO_INT 1 to 4; other keys are ignored).
    void read(clib::sdata_map_reader* map);
    bool write(clib::sdata_map* map) const;
    void feild(std::uint32_t key, const clib::sio_data& value);
    // Binary form: id (u32), type (u8), path (string), size (u32).
    bool read(clib::sistream* in);
    bool write(clib::sostream* out) const;
};

using op_list = clib::vector<op_data>;

class nupdate : public clib::nmodule {
public:
    nupdate() : clib::nmodule(msg_first, msg_last) {}

    // Send the message on the session; nothing for a null session.
    static void check_op(clib::session* s, unsigned device_id, unsigned next_opid, unsigned op_value,
                         int channel_id);
    static void request(clib::session* s, const char* key, unsigned device_id, unsigned offset);

    // Decodes one of the server's messages and calls its handler; false for a null session or package
    // and for ids outside 973 to 978.
    bool dispatch(clib::session* s, clib::npackage* p) override;
    virtual bool device_error(const char* a, const char* b) = 0;
    virtual bool op_version(unsigned first, unsigned count) = 0;
    virtual bool op_return(const op_list& ops) = 0;
    virtual bool file_start(const char* key, unsigned file_id, unsigned size) = 0;
    virtual bool file_data(unsigned file_id, unsigned offset, unsigned length,
                           const unsigned char* bytes) = 0;
    virtual bool file_complete(const char* key, unsigned value, int failed) = 0;
};

class net_update : public nupdate {
public:
    bool device_error(const char* a, const char* b) override;
    bool op_version(unsigned first, unsigned count) override;
    bool op_return(const op_list& ops) override;
    bool file_start(const char* key, unsigned file_id, unsigned size) override;
    bool file_data(unsigned file_id, unsigned offset, unsigned length, const unsigned char* bytes) override;
    bool file_complete(const char* key, unsigned value, int failed) override;
};

class net_handler : public clib::sample_handle {
public:
    static net_handler& instance();

    // Registers the net_update module for its ids.
    bool init() override;
    // Stores the manager (with a reference), host and port, and connects.
    void asyc_connect(clib::net_manager* manager, const char* host, const char* port);
    // Nothing without a manager or while a session exists. A connect that cannot be started (the host
    // does not resolve, say) is logged "connect" and told to the script as a connect error (3).
    void connect();
    // Closes the session and forgets it.
    void disconnect();
    // Forgets the session without closing it.
    void dispose();

    void connection(clib::session* s) override;
    void close(clib::session* s) override;
    void error(clib::session* s, int bits) override;
    void time_out(clib::session* s) override;

    // The current session (no reference for the caller), or null.
    clib::session* get_session() const { return session_.get(); }

    unsigned device_id = 0;
    int channel_id = 0;
    clib::string net_state_fn;

private:
    void tell(unsigned char state);

    clib::ref_ptr<clib::net_manager> manager_;
    clib::ref_ptr<clib::session> session_;
    clib::string host_;
    clib::string port_;
};

}  // namespace supdate
