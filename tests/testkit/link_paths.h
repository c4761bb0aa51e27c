// Paths and link settings for the path emitter's tests: a path from a list of points with their
// point types, and the link settings most cases start from (vertical approach and retract of
// length 2, connections within 5 direct, safety distance 1, clearance height 50).
#pragma once

#include <cstdint>
#include <vector>

#include "geom/link_params.h"
#include "geom/plist.h"
#include "paths/macro.h"

namespace testkit {

struct link_pt {
    double x, y, z;
    int type = 0;
};

inline tarnwick::plist_owner make_link_path(const std::vector<link_pt>& points) {
    tarnwick::plist_owner path{tarnwick::plist_new(static_cast<std::int32_t>(points.size()) + 1, 0)};
    for (const link_pt& q : points) {
        const tarnwick::vec3 p{q.x, q.y, q.z};
        (void)tarnwick::plist_append(path.get(), 0.0, &p, tarnwick::pt_kind(static_cast<tarnwick::pt_type>(q.type), 0), nullptr, 0);
    }
    return path;
}

inline tarnwick::link_params base_link_params() {
    tarnwick::link_params lp{};
    lp.macro.approach_kind = tarnwick::macro_kind_vertical;
    lp.macro.retract_kind = tarnwick::macro_kind_vertical;
    lp.macro.approach_length = 2.0;
    lp.macro.retract_length = 2.0;
    lp.macro.approach_distance = -1.0;
    lp.macro.retract_distance = -1.0;
    lp.link_distance = 5.0;
    lp.safety_distance = 1.0;
    lp.clearance_height = 50.0;
    lp.link_mode = tarnwick::link_mode_direct;
    return lp;
}

}  // namespace testkit
