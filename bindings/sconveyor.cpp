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

// The new conveyor's first reference goes to the script's object.
adopted<sconveyor> create_sconveyor() {
    return {new sconveyor(sui::sui_type_conveyor)};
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

swrap::class_record sconveyor_class{
    "sconveyor",
    &swrap::type_of<sconveyor>(),
    nullptr,
    nullptr,
    {
        SWRAP_METHOD(sui::sconveyor, set_speed),
        SWRAP_METHOD_AS(sui::sconveyor, add, &add),
        SWRAP_METHOD_AS(sui::sconveyor, remove, &remove),
        SWRAP_METHOD_AS(sui::sconveyor, set_convey_model, &set_convey_model),
        SWRAP_METHOD(sui::sconveyor, set_script_conveyed),
    },
    {},
    {swrap::sbase_base<sconveyor>()},
};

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
