// The four empty modules: each opener leaves exactly one empty global table named after the module
// (plus the layer's two global functions), also when opened after the UI modules that use the two
// enumerations the map modules declare.
#include "bindings/empty_modules.h"

#include <gtest/gtest.h>

#include "bindings/sui.h"
#include "tests/bindings/service_script.h"

namespace {

using empty_modules_test = test_support::service_script;

TEST_F(empty_modules_test, each_opener_makes_one_empty_table) {
    open({&swrap::luaopen_sui, &luaopen_ani_ctrl, &luaopen_char_mgr, &luaopen_map_actor_ctrl,
          &luaopen_map_mgr});
    EXPECT_EQ(run(R"(
        for _, name in ipairs({'ani_ctrl', 'char_mgr', 'map_actor_ctrl', 'map_mgr'}) do
            eq(type(_G[name]), 'table', name)
            eq(next(_G[name]), nil, name .. ' holds nothing')
        end
        eq(type(swrap_type), 'function', 'type-name function')
        eq(type(swrap_equal), 'function', 'object-equality function')
        -- The UI modules that take the enumerations still do after the map modules were opened.
        local c = sconveyor.create_sconveyor()
        c:set_convey_model(sbase.sui_convey_model_loop)
        local l = slist.create_slist()
        l:set_direction_style(sbase.sui_direction_vert)
        eq(l:get_direction_style(), sbase.sui_direction_vert, 'direction style')
    )"),
              "");
}

}  // namespace
