// Paths and link settings for the path emitter's tests: a path from a list of points with their
// point types, and the link settings most cases start from (vertical approach and retract of
// length 2, connections within 5 direct, safety distance 1, clearance height 50).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geom/link_params.h"
#include "geom/plist.h"
#include "paths/macro.h"
#include "paths/macro_link.h"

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

// The deepest the tool stands below where it rests on the model along the straight move from
// `from` to `to`, sampled at most `spacing` apart; -HUGE_VAL where it rests nowhere on it.
inline double move_depth_below_rest(const tarnwick::model* m, const tarnwick::vec3& from, const tarnwick::vec3& to,
                                    double spacing) {
    double worst = -HUGE_VAL;
    const double length = std::hypot(to.x - from.x, to.y - from.y, to.z - from.z);
    const int n = std::max(1, static_cast<int>(std::ceil(length / spacing)));
    for (int k = 0; k <= n; ++k) {
        const double t = static_cast<double>(k) / n;
        const tarnwick::vec3 at{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z)};
        tarnwick::vec3 rest = at;
        if (tarnwick::model_contact_at(&rest, m, nullptr) != 0) worst = std::max(worst, rest.z - at.z);
    }
    return worst;
}

}  // namespace testkit
