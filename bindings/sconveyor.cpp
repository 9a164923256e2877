#include "bindings/sconveyor.h"

namespace {

// The model as scripts pass it (the values sbase publishes as sui_convey_model_roll and _loop).
enum sui_convey_model : int {};

}  // namespace

SWRAP_ENUM(sui_convey_model, "sui_convey_model");

namespace {

using sui::sconveyor;
using swrap::adopted;
using swrap::bound_function;
using swrap::bound_method;

// The new conveyor's first reference goes to the script's object.
adopted<sconveyor> create_sconveyor() {
    return {new sconveyor(sui::sui_type_conveyor)};
}

void set_speed(sconveyor* c, int speed) {
    c->set_speed(speed);
}
// nil adds nothing and removes nothing.
void add(sconveyor* c, sui::sbase* item, int gap, int passes) {
    if (item) c->add(item, gap, passes);
}
bool remove(sconveyor* c, sui::sbase* item) {
    return item ? c->remove(item) : false;
}
void set_convey_model(sconveyor* c, sui_convey_model model) {
    c->set_convey_model(static_cast<int>(model));
}
// nil clears the name (no call).
void set_script_conveyed(sconveyor* c, const char* name) {
    c->set_script_conveyed(name);
}

#define SCONVEYOR_METHOD(name) \
    { #name, bound_method < &name, "sui::sconveyor::" #name, "sconveyor_" #name> }

swrap::class_record sconveyor_class{
    "sconveyor",
    &swrap::type_of<sconveyor>(),
    nullptr,
    nullptr,
    {
        SCONVEYOR_METHOD(set_speed),
        SCONVEYOR_METHOD(add),
        SCONVEYOR_METHOD(remove),
        SCONVEYOR_METHOD(set_convey_model),
        SCONVEYOR_METHOD(set_script_conveyed),
    },
    {},
    {swrap::sbase_base<sconveyor>()},
};

#undef SCONVEYOR_METHOD

swrap::module_decl sconveyor_module() {
    swrap::module_decl m;
    m.types = {&swrap::type_of<sconveyor>(), &swrap::type_of<sui::sbase>()};
    m.classes = {&sconveyor_class};
    m.functions = {
        {"create_sconveyor", bound_function<&create_sconveyor, "create_sconveyor">},
    };
    return m;
}

}  // namespace

SWRAP_DEFINE_MODULE(sconveyor, sconveyor_module, "")
