/*
 * Computes rectangle overlap; get_intersect tests is_intersect first, so its sizes are not
 * negative.
 */
#include "sui/sui_types.h"

#include <algorithm>

namespace sui {

bool _srect::is_intersect(const _srect& o) const {
    return !(o.x > x + width || x > o.x + o.width || o.y > y + height || y > o.y + o.height);
}

_srect _srect::get_intersect(const _srect& o) const {
    if (!is_intersect(o)) return {};
    _srect r;
    r.x = std::max(x, o.x);
    r.y = std::max(y, o.y);
    // x 0, width 10 against x 8, width 10: min(10, 18) - 8 = 2.
    r.width = std::min(x + width, o.x + o.width) - r.x;
    r.height = std::min(y + height, o.y + o.height) - r.y;
    return r;
}

}  // namespace sui
