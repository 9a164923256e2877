#include "sui/sbase_factory.h"

#include "sui/sanimation.h"
#include "sui/sbutton.h"
#include "sui/scheckbox.h"
#include "sui/scircle.h"
#include "sui/scomponent.h"
#include "sui/sconveyor.h"
#include "sui/sdata.h"
#include "sui/sflop.h"
#include "sui/simage.h"
#include "sui/slabel.h"
#include "sui/sline.h"
#include "sui/slist.h"
#include "sui/spainter.h"
#include "sui/sprogress.h"
#include "sui/srectangle.h"
#include "sui/srichbox.h"
#include "sui/stextbox.h"

namespace sui {

sbase* sbase_factory::create_sbase(sui_type type) {
    switch (type) {
        case sui_type_image:
            return new simage();
        case sui_type_label:
            return new slabel(sui_type_label);
        case sui_type_line:
            return new sline();
        case sui_type_component:
            return new scomponent(sui_type_component);
        case sui_type_button:
            return new sbutton();
        case sui_type_circle:
            return new scircle();
        case sui_type_rectangle:
            return new srectangle();
        case sui_type_checkbox:
            return new scheckbox(sui_type_checkbox);
        case sui_type_textbox:
            return new stextbox(sui_type_textbox);
        case sui_type_richbox:
            return new srichbox(sui_type_richbox);
        case sui_type_animation:
            return new sanimation();
        case sui_type_list:
            return new slist(sui_type_list);
        case sui_type_listview:
            return new slistview();
        case sui_type_progress:
            return new sprogress(sui_type_progress);
        case sui_type_trackbar:
            return new strackbar();
        case sui_type_flop:
            return new sflop(sui_type_flop);
        case sui_type_conveyor:
            return new sconveyor(sui_type_conveyor);
        // Kinds without a class: the placeholder is built only by the library loader.
        case sui_type_start:
        case sui_type_custom:
        case sui_type_placeholder:
        case sui_type_end:
        default:
            return nullptr;
    }
}

namespace {

// A widget of the record's kind initialised from it; released and null when init refuses.
template <class R>
sbase* create_from(R* record) {
    if (!record) return nullptr;
    sbase* w = sbase_factory::create_sbase(record->get_type());
    if (w && !w->init(record)) {
        w->del_ref();
        w = nullptr;
    }
    return w;
}

}  // namespace

sbase* sbase_factory::create_sbase(spainter* painter) {
    return create_from(painter);
}

sbase* sbase_factory::create_sbase(sdata* record) {
    return create_from(record);
}

}  // namespace sui
