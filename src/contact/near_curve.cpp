// The nearest point of a list of 3D curves to a point in XY, and the curve heights at the ends
// of a guide's pieces inside a boundary.
#include "contact/near_curve.h"

#include "curves/curve3.h"
#include "curves/pcurve.h"
#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "models/boundary.h"

namespace tarnwick {
namespace {

// As curves_nearest; false when no curve of the list has a point to measure.
bool nearest_point(const vec3& p, const curve3_list* first, double* distance, vec3* nearest) {
    bool found = false;
    for (const curve3_list* l = first; l != nullptr; l = l->next) {
        if (l->curve == nullptr || l->curve->count <= 0) continue;
        vec3 at{};
        const double d = curve3_nearest_xy(l->curve, &p, nullptr, &at);
        if (!found || d < *distance) {
            *distance = d;
            *nearest = at;
            found = true;
        }
    }
    return found;
}

}  // namespace

double curves_nearest(const vec3& p, const curve3_list* first, vec3* nearest) {
    double distance = 0.0;
    vec3 at{};
    if (!nearest_point(p, first, &distance, &at)) return 0.0;
    if (nearest != nullptr) *nearest = at;
    return distance;
}

int pcurve_near_intervals(near_curve_query* q, const profile_curve* guide, double distance) {
    if (q == nullptr) return near_curve_failed;
    near_curve_query_clear(q);
    if (guide == nullptr) return near_curve_no_interval;
    const int cut = boundary_cut_intervals(q->boundary, guide);
    if (cut < 0) return near_curve_failed;
    if (cut == 0 || q->boundary->intervals == nullptr) return near_curve_no_interval;
    const std::int32_t n = q->boundary->interval_count;
    if (n > INT32_MAX / 2) return near_curve_failed;
    near_curve_pair* results = capacity_alloc<near_curve_pair>(2 * n);
    if (results == nullptr) return near_curve_failed;
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const boundary_interval& v = q->boundary->intervals[i];
        for (const double t : {v.from, v.to}) {
            pt2 at{};
            double height = 0.0;
            if (pcurve_eval(guide, t, &at, &height) < 0) continue;
            // An empty curve list has no point near the guide (its distance of 0 names none).
            double d = 0.0;
            vec3 nearest{};
            if (!nearest_point(vec3{at.x, at.y, height}, q->curves, &d, &nearest)) continue;
            if (d <= distance) results[count++] = near_curve_pair{t, nearest.z};
        }
    }
    q->results = results;
    q->count = count;
    return near_curve_done;
}

void near_curve_query_clear(near_curve_query* q) {
    if (q == nullptr) return;
    sys_free(q->results);
    q->results = nullptr;
    q->count = 0;
}

}  // namespace tarnwick
