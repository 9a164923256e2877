// The crossing to the Java side: the values the Java activity hands over (package name, paths, MAC
// address, device model, the device and locale records) and the calls into static methods of the game
// activity (browser, login, sharing, payment, platform events, process termination, network type).
//
// Threading: the setters run on Java threads and the getters anywhere; the stored values are guarded by
// one lock and read as copies. The calls into Java may be made from any thread (the thread is attached
// to the VM when needed). Nothing here logs or throws: a missing class or method makes a call a no-op.
#pragma once

#include <array>
#include <string>

namespace app {

// The device record's texts, in order: mName, mModel, mSerial, mMacAddress, mWifiMacAddress,
// mSimCountryCode, mSimSerial, mCpuSerial, mcpuModel, mSystemName, mSystemVersion, and two texts that
// are never filled.
using device_record = std::array<std::string, 13>;
// The locale record's texts: mCountry, mLanguage, mDisplayName, mCurrencyCode, mCurrencySymbol.
using locale_record = std::array<std::string, 5>;

void set_package_name(const char* name);
void set_rom_data_path(const char* path);
void set_external_asset_path(const char* path);
void set_external_path(const char* path);
void set_mac_address(const char* text);
void set_device_model(const char* text);
void set_device_record(const device_record& record);
void set_locale_record(const locale_record& record);

std::string get_package_name();
std::string get_rom_data_path();
std::string get_external_asset_path();
bool external_storage_exist();
std::string get_external_path();
std::string get_mac_address_text();
std::string get_device_model();
device_record get_device_record();
locale_record get_locale_record();

// The activity class for calls into Java: the package name with "." replaced by "/", then
// "/GameActivity".
std::string activity_class_name();

}  // namespace app

// Calls into static methods of the game activity, by the names the rest of the system uses.
void openUrl(const char* url);
void jni_open_browser(const char* url);
void openLogin(const char* text);
void loginResult(int code);
void wxShareTextInterface(int kind, const char* a, const char* b);
void wxShareUrlInterface(int kind, const char* a, const char* b, const char* c);
void showPaymentView(int a, const char* b, int c, const char* d, const char* e, int f, int g);
void showPaymentUI(int a, int b, const char* c, const char* d, const char* e, const char* f, const char* g);
void execEvent(int code, const char* text);
void terminateProcessJNI();
void open_agreement();
// The soft keyboard: EngineHelper.openKeyboard() or closeKeyboard() of the engine's Java utility class.
void jni_set_keyboard_open(bool open);
// The network type: 0 none, 1 Wi-Fi, 2 mobile (the Java side answers -1, 0 or 1); 0 without Java.
int get_net_work();
// Maps the Java network answer r: r > 1 or r == -1 gives 0, r == 0 gives 1, otherwise 2.
int map_network_type(int r);

// Values the Java side keeps, as the rest of the system reads them.
const char* getPackageName();
const char* getRomDataPath();
const char* jni_get_external_storage_asset_path();
const char* jni_get_external_storage_path();
const char* jni_get_mac_address();
bool jni_external_storage_exist();
