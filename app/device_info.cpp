/*
 * Caches device and locale details as strings, passes connectivity changes to scripts and reads
 * hardware addresses. The device and locale singletons copy a record from the Java bridge when
 * first used, and later reads use that copy unless init is called again. The reachability manager
 * holds two script names and calls the one that matches the event.
 */
#include "app/device_info.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "app/java_bridge.h"
#include "app/script_callback.h"

struct app_device_maker {
    static app_device* make() { return new app_device; }
};
struct app_locale_maker {
    static app_locale* make() { return new app_locale; }
};
struct reachability_maker {
    static reachability_manager* make() { return new reachability_manager; }
};

app_device::app_device() {
    init();
}

// The array follows the order of the bridge's record, entry by entry. A new field must take the
// same position in both, and the loop's 11 must change with them.
void app_device::init() {
    app::device_record r = app::get_device_record();
    clib::string* fields[] = {
        &name,       &model,      &serial,    &macaddress,  &wifi_macaddress, &sim_countrycode,
        &sim_serial, &cpu_serial, &cpu_model, &system_name, &system_version};
    for (std::size_t i = 0; i < 11; ++i) fields[i]->assign(r[i].c_str());
}

app_device& app_device::get_instance() {
    static app_device* instance = app_device_maker::make();
    return *instance;
}

app_locale::app_locale() {
    init();
}

void app_locale::init() {
    app::locale_record r = app::get_locale_record();
    country.assign(r[0].c_str());
    language.assign(r[1].c_str());
    displayname.assign(r[2].c_str());
    currencycode.assign(r[3].c_str());
    currencysymbol.assign(r[4].c_str());
}

app_locale& app_locale::get_instance() {
    static app_locale* instance = app_locale_maker::make();
    return *instance;
}

namespace clib {
namespace system {

const char* const ua = "quorvel";
const char* const channel = "";

// Returns null for "deviceid", so callers must check. A null or unknown key gives the serial
// number, and that pointer is valid only until the serial string changes.
const char* getinfo(const char* key) {
    if (key && std::strcmp(key, "ua") == 0) return ua;
    if (key && std::strcmp(key, "channel") == 0) return channel;
    if (key && std::strcmp(key, "deviceid") == 0) return nullptr;
    return app_device::get_instance().serial.c_str();
}

}  // namespace system
}  // namespace clib

reachability_manager& reachability_manager::get_instance() {
    static reachability_manager* instance = reachability_maker::make();
    return *instance;
}

// Null clears the name, after which internet changes are printed but no script is called.
void reachability_manager::set_script_internet(const char* name) {
    script_internet_.assign(name ? name : "");
}

void reachability_manager::set_script_wifi(const char* name) {
    script_wifi_.assign(name ? name : "");
}

void reachability_manager::on_update_internet(int status) {
    std::printf("%s internet status: %d \n", "on_update_internet", status);
    if (script_internet_.empty()) return;
    std::printf("%s script_internet_ status:%d \n", "on_update_internet", status);
    script_reachability_modify(script_internet_.c_str(), status);
}

void reachability_manager::on_update_wifi(int status) {
    std::printf("%s wifi status:%d \n", "on_update_wifi", status);
    if (script_wifi_.empty()) return;
    std::printf("%s script_wifi_ status:%d \n", "on_update_wifi", status);
    script_reachability_modify(script_wifi_.c_str(), status);
}

int reachability_manager::get_internet_status() {
    return get_net_work();
}

const char* get_mac() {
    return jni_get_mac_address();
}

// Needs 19 bytes: 17 for the address, one for the newline and one for the terminator. Bad
// arguments give -1 and leave the buffer alone; a failed lookup also gives -1 but writes an
// all-zero address.
int get_mac_address(const char* interface_name, char* buffer, unsigned size) {
    if (!interface_name || !buffer || size < 19) return -1;
    unsigned char hw[6] = {0, 0, 0, 0, 0, 0};
    int result = -1;
    // The socket only serves as a handle for the ioctl; it is never connected.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0) {
        ifreq request;
        std::memset(&request, 0, sizeof request);
        // Copies at most IFNAMSIZ - 1 characters into zeroed memory, so the name stays terminated
        // even when it is cut.
        std::strncpy(request.ifr_name, interface_name, IFNAMSIZ - 1);
        if (::ioctl(fd, SIOCGIFHWADDR, &request) == 0) {
            std::memcpy(hw, request.ifr_hwaddr.sa_data, 6);
            result = 0;
        }
        ::close(fd);
    }
    std::snprintf(buffer, size, "%02x:%02x:%02x:%02x:%02x:%02x\n", hw[0], hw[1], hw[2], hw[3], hw[4], hw[5]);
    return result;
}

// Reports failure as 1, where get_mac_address uses -1.
int _get_mac_address(char* buffer, unsigned size) {
    return get_mac_address("eth0", buffer, size) == 0 ? 0 : 1;
}
