// The system module's records from Lua: the three forms of the device and locale records (as stored,
// GBK, MD5 digests), each field converted on its own so that one without a GBK form is "" and leaves the
// others right, the empty fields, the count message of the record natives, and the log switches' kind.
#include "bindings/s_system.h"

#include <gtest/gtest.h>

#include "app/device_info.h"
#include "tests/bindings/service_script.h"

namespace {

// The tests plant known texts in the process-wide device and locale records, and the natives
// called from Lua are expected to report those same records. Because the records outlive a test,
// TearDown has to reset them.
class s_system_test : public test_support::service_script {
protected:
    app_device& device = app_device::get_instance();
    app_locale& locale = app_locale::get_instance();

    // The text without a GBK form is placed between fields that do convert, so a failed conversion
    // that spoiled its neighbours would show. The empty currency symbol covers the other special
    // case.
    void SetUp() override {
        locale.country.assign("CN");
        locale.language.assign("zh");
        locale.displayname.assign("中文 (中国)");
        locale.currencycode.assign("CNY");
        locale.currencysymbol.assign("");
        device.serial.assign("serial-7");
        device.cpu_model.assign("\xF0\x9F\x98\x80");  // U+1F600: no GBK form
        device.system_name.assign("中文");
        device.system_version.assign("abc");
        open({&luaopen_s_system});
    }
    // The script side is taken down first; the shared records are then initialised again so that
    // the planted values do not reach other tests.
    void TearDown() override {
        service_script::TearDown();
        locale.init();
        device.init();
    }
};

// The raw string leaves the backslashes to Lua, which reads \214\208\206\196 as four decimal byte
// values, the GBK bytes of the two characters planted as UTF-8. Counting with pairs() also proves
// that empty fields are stored as "": a nil value would drop its key and the count would fall
// below 13. The digest of an empty field is "" too, not the MD5 of zero bytes.
TEST_F(s_system_test, records_in_their_three_forms) {
    EXPECT_EQ(run(R"(
        local u = s_system.get_locale_info_utf8()
        eq(u.displayname, '中文 (中国)', 'utf8 displayname')
        eq(u.currencysymbol, '', 'utf8 empty symbol')
        local d = s_system.get_locale_info_encrypt()
        eq(d.country, '1c2903397d8833382673bab22aa8b937', 'digest country')
        eq(d.language, '0f4dbe309348718e246f4566bbb76602', 'digest language')
        eq(d.displayname, 'bbadfe23faed3a56a640fcb83ff93c06', 'digest of the UTF-8 bytes')
        eq(d.currencycode, '889ee9331f891492f89b1e578fa377e0', 'digest currencycode')
        eq(d.currencysymbol, '', 'an empty text stays empty')
        local g = s_system.get_locale_info_gbk()
        eq(g.displayname, '\214\208\206\196 (\214\208\185\250)', 'gbk displayname')

        local dev = s_system.get_device_info_utf8()
        eq(dev.identifier, '', 'identifier')
        eq(dev.identifierForVendor, '', 'identifierForVendor')
        local n = 0 for _ in pairs(dev) do n = n + 1 end
        eq(n, 13, 'every key of the device record')
        local dg = s_system.get_device_info_gbk()
        eq(dg.cpu_model, '', 'a text without a GBK form')
        eq(dg.system_name, '\214\208\206\196', 'the key after it')
        eq(dg.system_version, 'abc', 'ASCII is its own GBK form')
        eq(dg.serial, 'serial-7', 'a key before it')
        local de = s_system.get_device_info_encrypt()
        eq(de.serial, '1f9df2da6943610dfb5e4be3a697384c', 'digest serial')
        eq(de.system_version, '900150983cd24fb0d6963f7d28e17f72', 'digest abc')
        eq(de.identifier, '', 'digest of an empty field')

        eq(s_system.getinfo('serial'), 'serial-7', 'getinfo serial')
        eq(s_system.getinfo('any'), 'serial-7', 'getinfo other key')
    )"),
              "");
}

// The six record natives take no argument, so a single 1 is refused by count. A log switch accepts
// one argument but insists on a real bool, so there the same 1 fails by kind. The closing call
// with false must go through, since a Lua error would make run() answer something other than "".
TEST_F(s_system_test, refused_calls) {
    EXPECT_EQ(run(R"(
        for _, name in ipairs({'get_device_info_gbk', 'get_device_info_utf8', 'get_device_info_encrypt',
                               'get_locale_info_gbk', 'get_locale_info_utf8', 'get_locale_info_encrypt'}) do
            eq(err(s_system[name], 1), 'Error in ' .. name .. ' expected 0..0 args, got 1', name)
        end
        eq(err(s_system.start_debug_log, 1),
           "Error in start_debug_log (arg 1), expected 'bool' got 'number'", 'kind of a log switch')
        s_system.start_debug_log(false)
    )"),
              "");
}

}  // namespace
