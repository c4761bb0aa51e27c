// Facet-model directional contact and refinement (stand-ins), and the bend test.
#include "contact/facet_dir.h"

#include <cmath>

#include "geom/plist.h"

namespace tarnwick {
namespace {
constinit int g_strict = 0;
}  // namespace

// Stand-in until the facet engine lands: the search fails.
int facet_contact_dir(model*, const vec3*, const vec3*, double, bucket_grid*, double) {
    return -1;
}
void facet_dir_strict_set(int on) { g_strict = on; }
// Stand-in until the facet engine lands: the refinement fails.
int facet_path_refine(model*, point_list*, double, const std::int32_t*, std::int32_t) {
    return -1;
}
// Stand-in until the facet engine lands: the refinement fails.
int facet_path_refine_opt(model*, point_list*, double, const std::int32_t*, std::int32_t,
                          const refine_options*) {
    return -1;
}

int refine_segment_bends(const point_list* path, const tool_shape* /*tool*/, double step,
                         int i0, int i1, int i2, double factor) {
    if (path == nullptr) return 0;
    const int n = path->count;
    if (i0 < 0 || i0 >= n || i2 < 0 || i2 >= n || i1 < 0 || i1 >= n) return 0;
    const vec3& p0 = path->points[i0];
    const vec3& p1 = path->points[i1];
    const vec3& p2 = path->points[i2];
    const vec3 u{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const vec3 v{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
    const double lu = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    const double lv = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(lu > refine_bend_min_len) || !(lv > refine_bend_min_len)) return 0;
    const double c = (u.x * v.x + u.y * v.y + u.z * v.z) / (lu * lv);
    const double limit = lu >= step - refine_bend_min_len ? refine_bend_cos : refine_bend_cos_short;
    if (c <= limit) return 1;
    if (c <= refine_bend_cos_straight && std::fabs(v.z) > factor * std::hypot(v.x, v.y)) return 1;
    return 0;
}

}  // namespace tarnwick
