// Level contours from 3D profile ranges and back.
#include "zlevel/exchange/zpath_profile.h"

#include <algorithm>
#include <cmath>

#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {
namespace {

// Moves the last point of the zPath with its data to the front.
void last_to_front(zPath* zp) {
    // All four arrays turn by the same step so that each point keeps its contact data: points 0 1
    // 2 3 become 3 0 1 2.
    const int n = zp->count;
    if (n < 2) return;
    std::rotate(zp->pts, zp->pts + 2 * (n - 1), zp->pts + 2 * n);
    std::rotate(zp->contact_pt, zp->contact_pt + 3 * (n - 1), zp->contact_pt + 3 * n);
    std::rotate(zp->contact_ref, zp->contact_ref + (n - 1), zp->contact_ref + n);
    std::rotate(zp->contact_kind, zp->contact_kind + (n - 1), zp->contact_kind + n);
}

// Segments [first, end) of the profile rotated so that segment middle comes first.
void rotate_segments(pkont3d* pk, int first, int middle, int end) {
    // The five arrays are parallel by segment index and must turn together.
    std::rotate(pk->segments + first, pk->segments + middle, pk->segments + end);
    std::rotate(pk->boxes + first, pk->boxes + middle, pk->boxes + end);
    std::rotate(pk->vectors + first, pk->vectors + middle, pk->vectors + end);
    std::rotate(pk->first_tags + first, pk->first_tags + middle, pk->first_tags + end);
    std::rotate(pk->second_tags + first, pk->second_tags + middle, pk->second_tags + end);
}

// Each segment contributes its end point, and its vector and tags become that point's contact
// data. The start of the first segment is dealt with after the loop.
int fill_from_profile(zPath* zp, const pkont3d* profile, int first, int end) {
    for (int k = first; k < end; ++k) {
        const seg3& s = profile->segments[k];
        const vec3& v = profile->vectors[k];
        const float contact[3] = {static_cast<float>(v.x), static_cast<float>(v.y),
                                  static_cast<float>(v.z)};
        if (zpath_add_point(zp, static_cast<float>(s.x2), static_cast<float>(s.y2), contact,
                            profile->first_tags[k], profile->second_tags[k]) < 0)
            return -1;
    }
    const seg3& s = profile->segments[first];
    const int n = zp->count;
    const double dx = static_cast<double>(zp->pts[2 * (n - 1)]) - s.x1;
    const double dy = static_cast<double>(zp->pts[2 * (n - 1) + 1]) - s.y1;
    // When the last point meets the start of the range, that point already stands for the start
    // and no further one is added.
    if (std::hypot(dx, dy) <= zpath_profile_close_tol) {
        zp->closed = 1;
    } else {
        zp->closed = 0;
        // Orientation 0 also makes zpath_area return 0 for the open contour.
        zp->orientation = 0;
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        if (zpath_add_point(zp, static_cast<float>(s.x1), static_cast<float>(s.y1), zero,
                            zpath_ref_none, 0) < 0)
            return -1;
    }
    // Either way the last point is now the start of the range; moving it to the front restores the
    // order of the profile.
    last_to_front(zp);
    if (zp->closed == 1) {
        // Must come before zpath_area, which returns 0 without an orientation.
        zp->orientation = zpath_orientation(zp);
        zp->material_inside = zpath_material_inside(zp);
    }
    zpath_remove_repeats(zp, zpath_repeats_drop);
    zp->area = zpath_area(zp);
    return 1;
}

}  // namespace

int profile_to_zpath(zPath* zp, const pkont3d* profile, int first, int end) {
    if (zp == nullptr) return -1;
    if (profile == nullptr || profile->count <= 0 || first < 0 || end > profile->count ||
        first >= end)
        return 0;
    // The shared tolerance is put back on success and failure alike. Setting it to 0 switches the
    // collinear merge off, so that a range of few segments keeps its points.
    const double tolerance = zpath_get_tolerance();
    if (end - first < zpath_profile_merge_min) zpath_set_tolerance(0.0);
    const int result = fill_from_profile(zp, profile, first, end);
    zpath_set_tolerance(tolerance);
    return result;
}

int zpath_to_profile(pkont3d* profile, const zPath* zp, int options) {
    if (profile == nullptr) return -1;
    if (zp == nullptr || zp->count <= 2) return 0;
    const int n = zp->count;
    const auto is_free = [zp](int i) { return zp->contact_ref[i] == zpath_ref_free; };
    // Start after a stretch along the outer boundary contour: the point before the first
    // non-free point that follows a free point on the outer contour.
    int p = 0;
    bool seen = false;
    // Two rounds, so that a free stretch reaching the end of the arrays is still followed past
    // index 0. With n = 4, point 2 free on the outer contour and point 3 not free, p becomes 2.
    // Without a match the start stays at 0.
    for (int j = 0; j < 2 * n; ++j) {
        const int i = (j + 1) % n;
        if (seen && !is_free(i)) {
            p = j % n;
            break;
        }
        if (is_free(i) && zp->contact_kind[i] == -1) seen = true;
    }
    const int start = profile->count;
    for (int step = 0; step < n; ++step) {
        const int i = p;
        p = (p + 1) % n;
        // An edge is judged by its end point p, whose contact data it also carries. The n steps
        // include the edge from the last point to the first, whatever closed says.
        const bool keep = !is_free(p) || ((options & zpath_profile_keep_islands) != 0 &&
                                          zp->contact_kind[p] >= 0);
        if (!keep) continue;
        const seg3 s{zp->pts[2 * i], zp->pts[2 * i + 1], zp->z,
                     zp->pts[2 * p], zp->pts[2 * p + 1], zp->z};
        const vec3 v{zp->contact_pt[3 * p], zp->contact_pt[3 * p + 1], zp->contact_pt[3 * p + 2]};
        if (pkont3d_add(profile, s, v, zp->contact_ref[p], zp->contact_kind[p]) < 0) return -1;
    }
    const int end = profile->count;
    // Left-out edges leave gaps in the chain. Turning the new segments so that they start behind
    // the first gap joins the end of the round to its beginning: A B, gap, C D becomes C D A B.
    // Segments before start are not touched.
    for (int k = start + 1; k < end; ++k) {
        const seg3& a = profile->segments[k - 1];
        const seg3& b = profile->segments[k];
        if (std::sqrt((b.x1 - a.x2) * (b.x1 - a.x2) + (b.y1 - a.y2) * (b.y1 - a.y2) +
                      (b.z1 - a.z2) * (b.z1 - a.z2)) > zpath_profile_gap_tol) {
            rotate_segments(profile, start, k, end);
            break;
        }
    }
    return 1;
}

}  // namespace tarnwick
