// test-labels: unit
// Callback names across the UI modules: each setter's own nil rule, read back from the widget. The
// sbase setters keep the name on nil; the text box's ten, the motion end name of the list and the rich
// box, and the conveyor's clear it; "" clears everywhere.
#include <gtest/gtest.h>

#include <functional>
#include <lua.hpp>
#include <string>

#include "bindings/sconveyor.h"
#include "bindings/slist.h"
#include "bindings/srichbox.h"
#include "bindings/stextbox.h"
#include "bindings/sui.h"
#include "sui/sconveyor.h"
#include "sui/slist.h"
#include "sui/smanager.h"
#include "sui/srichbox.h"
#include "sui/stextbox.h"
#include "tests/bindings/service_script.h"

namespace {

// Each row of the test keeps its widget in the Lua global w, and the stored name is read from the
// C++ object behind it, so a setter is checked without relying on a Lua getter.
class callback_names_test : public test_support::service_script {
protected:
    void SetUp() override { open({&swrap::luaopen_sui}); }
    // The widget is released and collected while the engine still exists, then the shared manager
    // is emptied; the base class's TearDown has to come last.
    void TearDown() override {
        run("w = nil");
        collect();
        sui::smanager::get_instance().clear();
        service_script::TearDown();
    }

public:
    // Public because the readers call it through a callback_names_test reference, which the
    // derived test class could not do with a protected member. The pointer is borrowed: it lasts
    // as long as w holds the widget. A wrong kind gives null, and the readers use the result
    // directly, so a row's reader must fit the widget it creates.
    template <class T>
    T* widget() {
        lua_State* L = engine->get_vm();
        lua_getglobal(L, "w");
        bool ok = true;
        void* p = swrap::to_object(L, -1, swrap::type_of<T>(), ok);
        lua_pop(L, 1);
        return ok ? static_cast<T*>(p) : nullptr;
    }
};

TEST_F(callback_names_test, nil_clears_where_the_module_says_so) {
    using reader = std::function<std::string(callback_names_test&)>;
    // Turns a pointer to one of the text box's string fields into a reader. The field is captured
    // by value because the inner function outlives this call.
    auto textbox = [](clib::string sui::stextbox::*field) -> reader {
        return [field](callback_names_test& t) {
            return std::string((t.widget<sui::stextbox>()->*field).c_str());
        };
    };
    // Also serves the list view rows, since a list view is accepted where an slist is asked for.
    reader list_end = [](callback_names_test& t) {
        return std::string(t.widget<sui::slist>()->get_move_end_script());
    };
    reader rich_end = [](callback_names_test& t) {
        return std::string(t.widget<sui::srichbox>()->get_move_end_script());
    };
    reader conveyed = [](callback_names_test& t) {
        return std::string(t.widget<sui::sconveyor>()->get_script_conveyed());
    };
    struct row {
        const char* create;
        const char* setter;
        reader read;
    } rows[] = {
        {"stextbox.create_stextbox()", "set_script_focus", textbox(&sui::stextbox::script_focus)},
        {"stextbox.create_stextbox()", "set_script_unfocus", textbox(&sui::stextbox::script_unfocus)},
        {"stextbox.create_stextbox()", "set_script_onenter", textbox(&sui::stextbox::script_onenter)},
        {"stextbox.create_stextbox()", "set_script_oninsert", textbox(&sui::stextbox::script_oninsert)},
        {"stextbox.create_stextbox()", "set_script_ondelete", textbox(&sui::stextbox::script_ondelete)},
        {"stextbox.create_stextbox()", "set_script_onchange", textbox(&sui::stextbox::script_onchange)},
        {"stextbox.create_stextbox()", "set_script_keyboard_will_show",
         textbox(&sui::stextbox::script_keyboard_will_show)},
        {"stextbox.create_stextbox()", "set_script_keyboard_did_show",
         textbox(&sui::stextbox::script_keyboard_did_show)},
        {"stextbox.create_stextbox()", "set_script_keyboard_will_hide",
         textbox(&sui::stextbox::script_keyboard_will_hide)},
        {"stextbox.create_stextbox()", "set_script_keyboard_did_hide",
         textbox(&sui::stextbox::script_keyboard_did_hide)},
        {"slist.create_slist()", "set_move_end_script", list_end},
        {"slistview.create_slistview()", "set_move_end_script", list_end},
        {"srichbox.create_srichbox()", "set_move_end_script", rich_end},
        {"sconveyor.create_sconveyor()", "set_script_conveyed", conveyed},
    };
    // A row starts with a new widget, so no name carries over from the row before.
    for (const row& r : rows) {
        std::string set = std::string("w = ") + r.create + " w:" + r.setter;
        // A real name is stored and confirmed first; without it, a nil that did nothing could not
        // be told from one that cleared. A script error ends the test, while a wrong name is
        // reported and the loop goes on.
        ASSERT_EQ(run(set + "('a.b')"), "") << r.setter;
        EXPECT_EQ(r.read(*this), "a.b") << r.create << " " << r.setter;
        ASSERT_EQ(run(std::string("w:") + r.setter + "(nil)"), "") << r.setter;
        EXPECT_EQ(r.read(*this), "") << r.create << " " << r.setter << ": nil clears";
        // The name is already empty after the nil step, so 'x' is stored first to give ''
        // something to clear.
        ASSERT_EQ(run(std::string("w:") + r.setter + "('x') w:" + r.setter + "('')"), "") << r.setter;
        EXPECT_EQ(r.read(*this), "") << r.create << " " << r.setter << ": '' clears";
    }
}

}  // namespace
