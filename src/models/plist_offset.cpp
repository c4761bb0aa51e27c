// Offsets of tool-centre points from their contact points.
#include "models/plist_offset.h"

#include <cmath>

namespace tarnwick {
namespace {

double distance(const vec3& a, const vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace

void plist_offset_ball(point_list* list, double b) {
    if (list == nullptr || list->vectors == nullptr || list->count < 1) return;
    // Taken before the loop, which may rewrite points[0]. With a first distance of 5 and b = 1 the
    // target is 6, so a point 4 from its contact is scaled by 1.5.
    const double target = distance(list->points[0], list->vectors[0]) + b;
    for (std::int32_t i = 0; i < list->count; ++i) {
        vec3& p = list->points[i];
        const vec3& q = list->vectors[i];
        const double d = distance(p, q);
        if (d < plist_offset_min_dist) continue;
        const double f = target / d;
        p = vec3{q.x + (p.x - q.x) * f, q.y + (p.y - q.y) * f, q.z + (p.z - q.z) * f};
    }
}

int plist_tool_offset(point_list* list, const tool_shape* shape, double reach, double b) {
    // The shape is tested before the list, so a null shape gives 0 even with a null list, while a
    // missing list or vectors gives 1 with nothing moved.
    if (shape == nullptr || shape->type == tool_type_ball) return 0;
    if (list == nullptr || list->vectors == nullptr) return 1;
    double r = shape->radius;
    if (shape->type == tool_type_torus) {
        reach -= shape->corner;
        r -= shape->corner;
    }
    for (std::int32_t i = 0; i < list->count; ++i) {
        vec3& p = list->points[i];
        const vec3& q = list->vectors[i];
        const double d = distance(p, q);
        // Nearly coincident points give no usable direction, and d is a divisor below.
        if (d < plist_offset_min_dist) continue;
        const vec3 u{(p.x - q.x) / d, (p.y - q.y) / d, (p.z - q.z) / d};
        const double theta = acos_clamped(-u.z);
        const double c = std::cos(theta);
        // With reach 5 and r 3, a vertical u has sine 0 and gives m = sqrt(25 - 9) = 4; a
        // horizontal u takes the first branch and gives 5 - 3 = 2.
        const double m = std::fabs(c) < plist_offset_min_dist
                             ? reach - r
                             : sqrt_pos(reach * reach - r * r * c * c) - r * std::sin(theta);
        p = vec3{q.x + (m + b) * u.x, q.y + (m + b) * u.y, q.z + (m + b) * u.z};
    }
    return 1;
}

}  // namespace tarnwick
