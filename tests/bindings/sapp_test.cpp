// test-labels: unit
// The sapp module's enumeration arguments: any number a script passes is a defined value, and the
// policies outside the three known ones are refused by the view.
#include "bindings/sapp.h"

#include "platform/engine/gl_view.h"
#include "tests/bindings/service_script.h"

namespace {

class sapp_test : public test_support::service_script {
protected:
    void SetUp() override { open({&luaopen_sapp}); }
};

TEST_F(sapp_test, design_resolution_policies_outside_the_known_ones_are_refused) {
    engine::gl_view& view = engine::gl_view::shared_open_gl_view();
    ASSERT_EQ(run("sapp.set_design_resolution_size(640, 480, 2)"), "");
    ASSERT_EQ(view.get_resolution_policy(), engine::resolution_policy_show_all);
    for (const char* policy : {"4", "-1", "3", "2147483647", "-2147483648", "4294967295", "1e300"}) {
        SCOPED_TRACE(policy);
        EXPECT_EQ(run(std::string("sapp.set_design_resolution_size(1, 1, ") + policy + ")"), "");
        EXPECT_EQ(view.get_resolution_policy(), engine::resolution_policy_show_all);
    }
    EXPECT_EQ(run("sapp.set_design_resolution_size(640, 480, 1)"), "");
    EXPECT_EQ(view.get_resolution_policy(), engine::resolution_policy_no_border);
}

}  // namespace
