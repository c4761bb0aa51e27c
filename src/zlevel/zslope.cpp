// Slope angle under the tool: the height of the contact below the tool position over the
// distance from the contact to the centre of the tool's cutting curvature.
#include "zlevel/zslope.h"

#include <cmath>

namespace tarnwick {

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

}  // namespace tarnwick
