#include "sui/sanimation.h"
#include "sui/sbase_factory.h"
#include "sui/sbutton.h"
#include "sui/scheckbox.h"
#include "sui/scircle.h"
#include "sui/scomponent.h"
#include "sui/sconveyor.h"
#include "sui/sflop.h"
#include "sui/simage.h"
#include "sui/slabel.h"
#include "sui/sline.h"
#include "sui/slist.h"
#include "sui/sprogress.h"
#include "sui/srectangle.h"
#include "sui/srichbox.h"
#include "sui/stextbox.h"

namespace sui {

namespace {

// A widget class made with its default constructor.
template <class W>
sbase* make() {
    return new W();
}
// A widget class whose constructor takes the kind.
template <class W, sui_type Kind>
sbase* make_kind() {
    return new W(Kind);
}

// The factory's table, the one place that knows every widget class: a row per kind with a class.
constexpr std::array<sbase_maker, sui_type_end> fill() {
    std::array<sbase_maker, sui_type_end> t{};
    t[sui_type_image] = &make<simage>;
    t[sui_type_label] = &make_kind<slabel, sui_type_label>;
    t[sui_type_line] = &make<sline>;
    t[sui_type_component] = &make_kind<scomponent, sui_type_component>;
    t[sui_type_button] = &make<sbutton>;
    t[sui_type_circle] = &make<scircle>;
    t[sui_type_rectangle] = &make<srectangle>;
    t[sui_type_checkbox] = &make_kind<scheckbox, sui_type_checkbox>;
    t[sui_type_textbox] = &make_kind<stextbox, sui_type_textbox>;
    t[sui_type_richbox] = &make_kind<srichbox, sui_type_richbox>;
    t[sui_type_animation] = &make<sanimation>;
    t[sui_type_list] = &make_kind<slist, sui_type_list>;
    t[sui_type_listview] = &make<slistview>;
    t[sui_type_progress] = &make_kind<sprogress, sui_type_progress>;
    t[sui_type_trackbar] = &make<strackbar>;
    t[sui_type_flop] = &make_kind<sflop, sui_type_flop>;
    t[sui_type_conveyor] = &make_kind<sconveyor, sui_type_conveyor>;
    return t;
}

}  // namespace

constinit const std::array<sbase_maker, sui_type_end> sbase_makers = fill();

}  // namespace sui
