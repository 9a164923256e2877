// What scripts learn of the device: the device and locale records (copied once from what the Java side
// handed over, when the singletons are first used), the key query clib::system::getinfo, the MAC address,
// and the reachability manager that relays network changes to a named script function.
//
// Threading: the GL thread, except get_mac_address (any thread).
#pragma once

#include "core/memory_allocator.h"

class app_device {
public:
    static app_device& get_instance();
    void init();

    clib::string name, model, serial, macaddress, wifi_macaddress, sim_countrycode, sim_serial, cpu_serial,
        cpu_model, system_name, system_version, identifier, identifierForVendor;

private:
    app_device();
    friend struct app_device_maker;
};

class app_locale {
public:
    static app_locale& get_instance();
    void init();

    clib::string country, language, displayname, currencycode, currencysymbol;

private:
    app_locale();
    friend struct app_locale_maker;
};

namespace clib {
namespace system {

extern const char* const ua;       // "quorvel"
extern const char* const channel;  // empty in this build

// "ua", "channel", "deviceid" (null) and every other key (the device serial).
const char* getinfo(const char* key);

}  // namespace system
}  // namespace clib

enum _reach_status { reach_status_no = 0, reach_status_wifi = 1, reach_status_wwan = 2 };

class reachability_manager {
public:
    static reachability_manager& get_instance();

    void init() {}
    // A null name is stored as the empty name (no call).
    void set_script_internet(const char* name);
    void set_script_wifi(const char* name);
    void on_update_internet(int status);
    void on_update_wifi(int status);
    int get_internet_status();
    int get_wifi_status() { return 1; }

    const clib::string& script_internet() const { return script_internet_; }

private:
    reachability_manager() = default;
    friend struct reachability_maker;
    clib::string script_internet_;
    clib::string script_wifi_;
};

// The MAC address text the Java side handed over.
const char* get_mac();
// Writes the interface's hardware address as "%02x:%02x:%02x:%02x:%02x:%02x\n" into buffer (size bytes,
// at least 19). 0 when the address was read, -1 when no socket could be opened or the request failed
// (the buffer then holds the all-zero text when it has room).
int get_mac_address(const char* interface_name, char* buffer, unsigned size);
// get_mac_address("eth0", ...): 0 on success, 1 on failure.
int _get_mac_address(char* buffer, unsigned size);
