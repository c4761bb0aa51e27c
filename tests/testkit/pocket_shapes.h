// Closed chains of pocket line elements for the pocket tests: a polygon through given corners
// and the axis-parallel square.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geom/types.h"
#include "pocket/kernel/elem.h"

namespace testkit {

// The line elements from each corner to the next, the last back to the first, tagged tag.
inline std::vector<tarnwick::pocket_element> pocket_polygon(const std::vector<tarnwick::pt2>& p,
                                                            std::int32_t tag = 0) {
    std::vector<tarnwick::pocket_element> e;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const tarnwick::pt2 a = p[i];
        const tarnwick::pt2 b = p[(i + 1) % p.size()];
        e.push_back(tarnwick::elem_make_line(a.x, a.y, b.x, b.y, tag));
    }
    return e;
}

// The square ring from (x, y) with side a, counter-clockwise, every element tagged tag.
inline std::vector<tarnwick::pocket_element> pocket_square(double x, double y, double a, std::int32_t tag = 0) {
    return {tarnwick::elem_make_line(x, y, x + a, y, tag), tarnwick::elem_make_line(x + a, y, x + a, y + a, tag),
            tarnwick::elem_make_line(x + a, y + a, x, y + a, tag), tarnwick::elem_make_line(x, y + a, x, y, tag)};
}

}  // namespace testkit
