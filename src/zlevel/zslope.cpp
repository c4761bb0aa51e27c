// Slope angle under the tool: the height of the contact below the tool position over the
// distance from the contact to the centre of the tool's cutting curvature.
#include "zlevel/zslope.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {

// Measures the slope at a contact, types path points by such angles, and finds the paths of a
// neighbouring level. The three functions share no state and do not call one another. The typing
// reads radians from the z of the second vectors, so these must be filled before it runs.
double slope_contact_angle(const vec3& contact, const vec3& point, const tool_shape& tool) {
    const double r = tool.radius;
    const double c = tool.corner;
    double b = 0.0;
    if (tool.type == 1) {
        const double dx = point.x - contact.x, dy = point.y - contact.y, dz = point.z - contact.z;
        b = std::sqrt(dx * dx + dy * dy + dz * dz);
    } else if (tool.type == 2 || (tool.type == 3 && c < slope_zero_tol) || r < slope_zero_tol) {
        b = r;
    } else {
        const double dx = contact.x - point.x, dy = contact.y - point.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        // With the contact straight above or below the point there is no sideways direction to
        // divide by, so the corner radius is used directly.
        if (d < slope_zero_tol) {
            b = c;
        } else {
            // centre of the corner arc on the side of the contact, at the point's height
            const vec3 q{point.x + dx / d * (r - c), point.y + dy / d * (r - c), point.z};
            const double ex = contact.x - q.x, ey = contact.y - q.y, ez = contact.z - q.z;
            b = std::sqrt(ex * ex + ey * ey + ez * ez);
        }
    }
    return acos_clamped(std::fabs(point.z - contact.z) / b);
}

void slope_mark_by_angle(double limit_degrees, point_list* path) {
    if (path == nullptr || path->vectors == nullptr || path->kinds == nullptr) return;
    const double limit = limit_degrees * 0.017453292519943295;
    const int n = path->count;
    // The pass runs forward in place: the predecessor already has its new type, the successor
    // still its old one. Three steep points typed 0, 10, 0 therefore all end as 10, and the hold
    // carries on until a flat point stops it.
    for (int i = 0; i < n; ++i) {
        if (path->vectors[i].z <= limit) {
            plist_set_type(path, i, pt_type::break_point);
        } else if ((i > 0 && plist_type(path, i - 1) == pt_type::fixed) ||
                   (i + 1 < n && plist_type(path, i + 1) == pt_type::fixed)) {
            plist_set_type(path, i, pt_type::fixed);
        } else {
            plist_set_type(path, i, pt_type::regular);
        }
    }
}

int slope_adjacent_level_range(const plist_set* set, int i, int direction, int* first, int* last) {
    if (set == nullptr || i < 0 || i >= set->count || (direction != -1 && direction != 1))
        return -1;
    auto z_of = [&](int k, double* z) {
        const point_list* p = set->items[k];
        if (p == nullptr || p->count < 1) return false;  // an empty path has no level
        *z = p->points[0].z;
        return true;
    };
    double z0 = 0.0;
    if (!z_of(i, &z0)) return -1;
    int k = i + direction;
    double z = 0.0;
    // Skips empty paths and the rest of the starting level. For z values 10, 10, 8, 8, 6 with i =
    // 1 and direction 1, k stops at 2 and the range becomes 2 to 3.
    while (k >= 0 && k < set->count && (!z_of(k, &z) || std::fabs(z - z0) < slope_zero_tol))
        k += direction;
    if (k < 0 || k >= set->count) return -1;
    const double z1 = z;
    int end = k;
    double zn = 0.0;
    // Unlike the search above, this extension stops at an empty path, so the range holds only
    // paths with points.
    while (end + direction >= 0 && end + direction < set->count && z_of(end + direction, &zn) &&
           std::fabs(zn - z1) < slope_zero_tol)
        end += direction;
    *first = std::min(k, end);
    *last = std::max(k, end);
    return 1;
}

}  // namespace tarnwick
