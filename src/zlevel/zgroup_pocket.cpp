// Level-group pocketing: the group search over the ordered level contours. The walk itself is
// a stand-in (no pocket sub-run is started yet).
#include "zlevel/zgroup_pocket.h"

#include <cmath>

#include "geom/geom2d.h"

namespace tarnwick {

// Splits the ordered level contours into groups of one height and measures how far a point lies
// from a polyline. A forward walk starts at index 0 and continues at *last + 1 until
// zlevel_next_group returns -1. Path generation itself returns 0 and touches nothing.
int zlevel_generate_toolpaths(const link_params*, model*, zpath_list*, pkont3d*,
                              kont2d_contour*) {
    return 0;
}

int zlevel_next_group(int start, const zpath_list* list, int* last, int* first) {
    if (list == nullptr || start < 0 || start >= list->count) return -1;
    // Heights are compared with the start's, not the neighbour's, so small steps cannot add up: 0,
    // 0.000008, 0.000016 groups only the first two.
    const double z = list->items[start].z;
    int end = start;
    while (end + 1 < list->count && std::fabs(list->items[end + 1].z - z) <= zlevel_group_tol) ++end;
    if (first != nullptr) *first = start;
    if (last != nullptr) *last = end;
    return 1;
}

int zlevel_last_group(int* first, const zpath_list* list, int* last) {
    if (list == nullptr || list->count < 1) return -1;
    const int end = list->count - 1;
    // Measured from the last contour, so those same heights group the last two here.
    const double z = list->items[end].z;
    int begin = end;
    while (begin > 0 && std::fabs(list->items[begin - 1].z - z) <= zlevel_group_tol) --begin;
    if (first != nullptr) *first = begin;
    if (last != nullptr) *last = end;
    return 1;
}

double zlevel_point_polyline_distance(pt2 p, const pt2* pts, int count) {
    if (pts == nullptr || count < 2) return zlevel_no_distance;
    double best = zlevel_no_distance;
    // No segment joins the last point to the first; a closed outline must repeat its first point.
    for (int i = 0; i + 1 < count; ++i) {
        const double d = pt_segment_distance(p, {pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y});
        if (d < best) best = d;
    }
    return best;
}

}  // namespace tarnwick
