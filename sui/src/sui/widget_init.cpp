// The simple widgets' parts that come from UI library records: the image's texture, rectangle and
// flips, the rectangle's size and colours, the line's end points, colour and width.
#include "sui/sdata.h"
#include "sui/simage.h"
#include "sui/sline.h"
#include "sui/spainter.h"
#include "sui/srectangle.h"

namespace sui {

bool simage::init(sdata* record) {
    if (!sbase::init(record)) return false;
    if (auto* r = dynamic_cast<sdata_image*>(record))
        set_stexture(r->get_texture(),
                     _srect{float(r->src_x), float(r->src_y), float(r->src_width), float(r->src_height)});
    return true;
}

bool simage::init(spainter* painter) {
    if (!sbase::init(painter)) return false;
    if (auto* p = dynamic_cast<spainter_image*>(painter)) {
        flip_x_ = p->flip_x != 0;
        flip_y_ = p->flip_y != 0;
    }
    update_view();
    return true;
}

bool srectangle::init(spainter* painter) {
    if (!sbase::init(painter)) return false;
    if (auto* p = dynamic_cast<spainter_rectangle*>(painter)) {
        set_width_height(p->get_width(), p->get_height());
        set_border_color(p->paint_color(p->border_color));
        set_fill_color(p->paint_color(p->fill_color));
    }
    return true;
}

bool sline::init(spainter* painter) {
    if (!sbase::init(painter)) return false;
    if (auto* p = dynamic_cast<spainter_line*>(painter)) {
        set_color(p->get_color());
        set_line_width(float(p->get_line_width()));
        set_points(clib::list<_spoint>{{float(p->get_x1()), float(p->get_y1())},
                                       {float(p->get_x2()), float(p->get_y2())}});
    }
    return true;
}

}  // namespace sui
