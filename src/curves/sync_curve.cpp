// Rebuilding the sync-point curves. A sync position maps to one parameter on each guide curve
// through the two sync tables: each step between sync points counts as the larger of the two
// parameter steps, and the guide with the shorter step moves proportionally. The morph curve is
// sampled along the sync length and refined where it bends; the sync segment is the line
// between the two guide points, optionally extended at both ends. A rebuild that fails keeps
// the curve's old points and its current offset.
#include "curves/sync_curve.h"

#include <algorithm>
#include <cmath>

#include "curves/pcurve.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/capacity.h"
#include "geom/plist.h"

namespace tarnwick {
namespace {

// Both curve kinds are rebuilt along one path: a load entry asks for offset 0 and an offset entry
// for the stored offset plus a change, the rebuild turns sync positions into guide parameters, and
// the guides are evaluated there. The record's offset is written only after the rebuild has
// succeeded, so it keeps matching the points. The kind data is cast without a check, so a curve
// must reach the entries of its own kind, and its guides must carry sync tables.
int table_count(const sync_table* a, const sync_table* b) {
    if (a == nullptr || b == nullptr || a->params == nullptr || b->params == nullptr) return 0;
    return std::min(a->count, b->count);  // the pairing code gives both tables one count
}

// Morph fraction for offset s: 0 for an offset_end of (nearly) 0, 1 beyond it.
double morph_fraction(const profile_curve* c, double s) {
    if (std::fabs(c->offset_end) < sync_tol) return 0.0;
    if (c->offset_end < s) return 1.0;
    // Linear in between: offset 2.5 with an offset_end of 10 gives 0.25.
    return s / c->offset_end;
}

// Blends the two corresponding guide points linearly: a fraction of 0.25 between (0, 0) and (4, 8)
// gives (1, 2). On failure the output is left untouched.
bool morph_point(const sync_morph_rec* rec, double u, double fraction, vec3* out) {
    pt2 a{0, 0}, b{0, 0};
    if (sync_points_at(rec->first, rec->second, u, &a, &b) != 1) return false;
    *out = vec3{(1.0 - fraction) * a.x + fraction * b.x, (1.0 - fraction) * a.y + fraction * b.y, 0.0};
    return true;
}

// Frees the list as well, so a caller returns this result at once and must not touch the list
// again.
int fail_message(point_list* list, int number, const char* text) {
    (void)msg_double(sync_msg_class, number, text, 0.0);
    plist_free(list);
    return -1;
}

}  // namespace

// Uses the same measure as sync_param_map, so positions from 0 to this length can be mapped.
// Tables 0, 3, 5 and 0, 2, 6 give 3 + 4 = 7; fewer than two pairs give 0.
double sync_length(const sync_table* a, const sync_table* b) {
    const int n = table_count(a, b);
    double sum = 0.0;
    for (int i = 1; i < n; ++i) {
        sum += std::max(std::fabs(a->params[i] - a->params[i - 1]), std::fabs(b->params[i] - b->params[i - 1]));
    }
    return sum;
}

// Walks the intervals until one reaches s, then splits the rest inside it. With tables 0, 3, 5 and
// 0, 2, 6, position 5 lies 2 into the second interval, whose steps are 2 and 4: the second guide
// moves 2 and the first 2 * 2 / 4 = 1, giving parameters 4 and 4.
int sync_param_map(const sync_table* a, const sync_table* b, double s, double* out_ta, double* out_tb) {
    const int n = table_count(a, b);
    // The negated comparison also turns away a NaN position.
    if (!(s >= -sync_tol) || n <= 1 || out_ta == nullptr || out_tb == nullptr) return -1;
    double c = 0.0;
    for (int i = 1; i < n; ++i) {
        const double da = std::fabs(a->params[i] - a->params[i - 1]);
        const double db = std::fabs(b->params[i] - b->params[i - 1]);
        const double end = c + std::max(da, db);
        // The tolerance accepts a position that rounding has pushed just past the last sync point.
        // A position on an inner sync point is answered by the interval that ends there.
        if (s <= end + sync_tol) {
            const double f = s - c;
            // Both moves are measured along the table's direction and get their sign at the end: a
            // table step from 9 down to 6 with a move of 1 gives 8.
            double ma = 0.0;
            double mb = 0.0;
            if (da < db) {
                mb = f;
                // Here db is the larger step, so a negligible db means neither guide moves in this
                // interval, and the division is avoided.
                ma = db < sync_tol ? 0.0 : da * f / db;
            } else {
                ma = f;
                mb = da < sync_tol ? 0.0 : db * f / da;
            }
            *out_ta = a->params[i - 1] <= a->params[i] ? a->params[i - 1] + ma : a->params[i - 1] - ma;
            *out_tb = b->params[i - 1] <= b->params[i] ? b->params[i - 1] + mb : b->params[i - 1] - mb;
            return 1;
        }
        c = end;
    }
    return -1;
}

int sync_points_at(const profile_curve* a, const profile_curve* b, double s, pt2* out_a, pt2* out_b) {
    if (a == nullptr || b == nullptr || a->kind_data == nullptr || b->kind_data == nullptr) return -1;
    double ta = 0.0, tb = 0.0;
    if (sync_param_map(static_cast<const sync_table*>(a->kind_data), static_cast<const sync_table*>(b->kind_data),
                       s, &ta, &tb) != 1) {
        return -1;
    }
    if (pcurve_eval(a, ta, out_a, nullptr) < 0 || pcurve_eval(b, tb, out_b, nullptr) < 0) return -1;
    return 1;
}

int plist_turn_test(const point_list* list, int i, int j, int k) {
    // Refinement asks about the last point with k equal to the count, and relies on getting 0 for
    // it.
    if (list == nullptr || i < 0 || k < 0 || i >= list->count || k >= list->count || j < 0 || j >= list->count) {
        return 0;
    }
    const vec3& p = list->points[i];
    const vec3& q = list->points[j];
    const vec3& r = list->points[k];
    const vec3 u{q.x - p.x, q.y - p.y, q.z - p.z};
    const vec3 v{r.x - q.x, r.y - q.y, r.z - q.z};
    const double lu = vec3_len(&u);
    const double lv = vec3_len(&v);
    // Coinciding points have no direction, and the division below needs both lengths; the negated
    // form also catches NaN.
    if (!(lu > sync_tol) || !(lv > sync_tol)) return 0;
    // 1 for going straight on, 0 for a right angle; the limit of 0.985 is a turn of about 10
    // degrees.
    const double cosine = (u.x * v.x + u.y * v.y + u.z * v.z) / (lu * lv);
    return cosine <= sync_turn_cos ? 1 : 0;
}

// Works in a temporary list and touches the curve only in the final install, which is why each
// earlier failure can simply return. The offset s sets one blend fraction for the whole curve,
// while u runs along the sync length.
int sync_points_insert(profile_curve* curve, double s) {
    if (curve == nullptr || curve->kind_data == nullptr) return -1;
    const auto* rec = static_cast<const sync_morph_rec*>(curve->kind_data);
    const double fraction = morph_fraction(curve, s);
    point_list* list = plist_new(sync_plist_capacity, 0);
    if (list == nullptr) return -1;
    // A missing guide gives a length of 0; the first sample then fails and reports it.
    const auto* ta = rec->first != nullptr ? static_cast<const sync_table*>(rec->first->kind_data) : nullptr;
    const auto* tb = rec->second != nullptr ? static_cast<const sync_table*>(rec->second->kind_data) : nullptr;
    const double length = sync_length(ta, tb);
    // The bound runs one step past the end so that the clamped last sample falls on the length
    // itself: 5 gives samples at 0, 2, 4 and 5, while 4 gives 0, 2 and 4 without a duplicate.
    for (double step = 0.0; step < length + sync_sample_step - sync_tol; step += sync_sample_step) {
        const double u = std::min(step, length);
        vec3 p{0, 0, 0};
        if (!morph_point(rec, u, fraction, &p)) return fail_message(list, sync_msg_access, "* Error accessing sync points");
        if (plist_insert_sorted(list, u, &p, 0, nullptr, 0) < 0) {
            return fail_message(list, sync_msg_insert, "* Error InsertPline");
        }
    }
    // Passes repeat until one inserts nothing, since a new point can change the turn at its
    // neighbours.
    for (bool inserted = true; inserted;) {
        inserted = false;
        int h = 1;
        while (h < list->count) {
            const double lo = list->params[h - 1];
            const double hi = list->params[h];
            // Splits the interval before the turning point. The minimum length ends the halving
            // even at a sharp corner: 2 goes to 1, 0.5, 0.25 and 0.125, which is no longer split.
            if (std::fabs(hi - lo) >= sync_refine_min && plist_turn_test(list, h - 1, h, h + 1) == 1) {
                const double mid = (lo + hi) / 2;
                vec3 p{0, 0, 0};
                if (!morph_point(rec, mid, fraction, &p)) {
                    return fail_message(list, sync_msg_access, "* Error accessing sync points");
                }
                if (plist_insert_sorted(list, mid, &p, 0, nullptr, 0) < 0) {
                    return fail_message(list, sync_msg_insert, "* Error InsertPline");
                }
                inserted = true;
                h = std::max(1, h - 1);  // go on at the point before the new one
            } else {
                ++h;
            }
        }
    }
    const int n = list->count;
    pt2* points = n >= 1 ? capacity_alloc<pt2>(n) : nullptr;
    double* lengths = n >= 1 ? capacity_alloc<double>(n) : nullptr;
    if (points == nullptr || lengths == nullptr) {
        sys_free(points);
        sys_free(lengths);
        plist_free(list);
        return -1;
    }
    // The coordinates must be copied out before the list is freed.
    for (int i = 0; i < n; ++i) points[i] = pt2{list->points[i].x, list->points[i].y};
    plist_free(list);
    // The lengths array is passed on without values written here, and neither array is freed here
    // afterwards.
    pcurve_install_points(curve, points, lengths, n);
    return 0;
}

// d is a change, not a position: a stored offset of 3 and a d of 2 rebuild the curve for 5. A
// change below the tolerance, or NaN, is refused with -1.
int sync_curve_offset(profile_curve* curve, double d) {
    if (curve == nullptr || curve->kind_data == nullptr || !(std::fabs(d) >= sync_tol)) return -1;
    auto* rec = static_cast<sync_morph_rec*>(curve->kind_data);
    const double target = rec->offset + d;
    if (sync_points_insert(curve, target) != 0) return -1;
    rec->offset = target;
    return 0;
}

int sync_curve_load(profile_curve* curve) {
    if (curve == nullptr || curve->kind_data == nullptr) return -1;
    if (sync_points_insert(curve, 0.0) != 0) return -1;
    static_cast<sync_morph_rec*>(curve->kind_data)->offset = 0.0;
    return 0;
}

int sync_segment_at(profile_curve* curve, double s) {
    if (curve == nullptr || curve->kind_data == nullptr) return -1;
    // The segment's arrays hold its two points; a record without them cannot take the line.
    if (curve->points == nullptr || curve->lengths == nullptr || curve->count < 2) return -1;
    const auto* rec = static_cast<const sync_segment_rec*>(curve->kind_data);
    pt2 a{0, 0}, b{0, 0};
    if (sync_points_at(rec->first, rec->second, s, &a, &b) != 1) {
        (void)msg_double(sync_msg_class, sync_msg_access, "* Error accessing sync points", 0.0);
        return -1;
    }
    double length = vec2_dist(&a, &b);
    // A segment of no length has no direction to extend along and stays as it is. Otherwise both
    // ends move outwards: (0, 0) to (4, 0) with extension 1 becomes (-1, 0) to (5, 0), length 6; a
    // negative extension shortens it.
    if (std::fabs(rec->extension) >= sync_tol && length >= sync_tol) {
        const pt2 u{(b.x - a.x) / length, (b.y - a.y) / length};
        a = pt2{a.x - rec->extension * u.x, a.y - rec->extension * u.y};
        b = pt2{b.x + rec->extension * u.x, b.y + rec->extension * u.y};
        length += 2 * rec->extension;
    }
    // All fields are set together, after the last possible failure, so that points, lengths and
    // parameter range agree.
    curve->count = 2;
    curve->points[0] = a;
    curve->points[1] = b;
    curve->lengths[0] = 0.0;
    curve->lengths[1] = length;
    curve->start = 0.0;
    curve->end = length;
    return 0;
}

// Same order as sync_curve_offset, but on the segment record, whose offset is at another place in
// the struct. Here the target is the sync position where the line is laid, not a blend.
int sync_segment_offset(profile_curve* curve, double d) {
    if (curve == nullptr || curve->kind_data == nullptr || !(std::fabs(d) >= sync_tol)) return -1;
    auto* rec = static_cast<sync_segment_rec*>(curve->kind_data);
    const double target = rec->offset + d;
    if (sync_segment_at(curve, target) != 0) return -1;
    rec->offset = target;
    return 0;
}

int sync_segment_load(profile_curve* curve) {
    if (curve == nullptr || curve->kind_data == nullptr) return -1;
    if (sync_segment_at(curve, 0.0) != 0) return -1;
    static_cast<sync_segment_rec*>(curve->kind_data)->offset = 0.0;
    return 0;
}

}  // namespace tarnwick
