// Profile curves: construction, evaluation, sampling, the moves by kind and the reader of
// profile point lines. Every array of a curve is allocated with the module's allocation
// helpers and freed with sys_free, points only when the curve owns them. Operations that
// replace arrays build the new ones first, so a failure leaves the curve as it was.
#include "curves/pcurve.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "curves/chain2_offset.h"
#include "curves/offset2d.h"
#include "curves/spline2d.h"
#include "curves/sync_curve.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/capacity.h"
#include "geom/csys.h"
#include "geom/geomtext.h"
#include "geom/plist.h"
#include "geom/trilist.h"
#include "geom/boundary_rec.h"
#include "geom/link_macro.h"

namespace tarnwick {
namespace {

// A zeroed record with owned points and lengths for count points; null when memory runs out.
profile_curve* curve_alloc(int count, char kind, bool with_heights) {
    if (count < 1) return nullptr;
    auto* c = static_cast<profile_curve*>(mem_alloc_zero(sizeof(profile_curve)));
    if (c == nullptr) return nullptr;
    // The kind is set while kind_data is still null from the zeroing, so the release on the
    // failure path below skips its work by kind.
    c->kind = kind;
    c->count = count;
    // Ownership is claimed before the arrays are requested, so pcurve_free_list can take a
    // half-built record and release whichever of the three arrays did come through.
    c->owns_points = 1;
    c->points = capacity_alloc<pt2>(count);
    c->lengths = capacity_alloc<double>(count);
    c->heights = with_heights ? capacity_alloc<double>(count) : nullptr;
    if (c->points == nullptr || c->lengths == nullptr || (with_heights && c->heights == nullptr)) {
        pcurve_free_list(c);
        return nullptr;
    }
    return c;
}

// Builds a running sum of XY distances on top of start. Points (0,0), (3,4), (3,10) with start 0
// give 0, 5, 11. The first entry is written unconditionally, so count must be at least 1; heights
// play no part.
void fill_lengths(const pt2* points, int count, double start, double* lengths) {
    lengths[0] = start;
    for (int i = 1; i < count; ++i) lengths[i] = lengths[i - 1] + vec2_dist(&points[i - 1], &points[i]);
}

// The letter's value when the line sets it with a finite number; else the running value stays.
void read_coordinate(char letter, const char* line, double* value) {
    double v = 0.0;
    if (parse_value_after(letter, line, &v) == 1 && std::isfinite(v)) *value = v;
}

// Compares each axis on its own and strictly, so the zone around a point is a square: two points
// 0.000009 apart in both x and y still count as one, although their distance is above pcurve_tol.
bool close_xy(const pt2& a, const pt2& b) {
    return std::fabs(a.x - b.x) < pcurve_tol && std::fabs(a.y - b.y) < pcurve_tol;
}

}  // namespace

// Takes ownership of both arrays. The new points must not be the curve's own old array, which is
// freed first. Heights are dropped because they belonged to the old points one by one, and the
// parameter range restarts at 0, so a parameter kept from before the call no longer marks the same
// place.
void pcurve_install_points(profile_curve* c, pt2* points, double* lengths, int count) {
    if (c->owns_points != 0) sys_free(c->points);
    sys_free(c->lengths);
    sys_free(c->heights);
    c->heights = nullptr;
    c->points = points;
    c->lengths = lengths;
    c->owns_points = 1;
    c->count = count;
    c->start = 0.0;
    fill_lengths(points, count, 0.0, lengths);
    c->end = lengths[count - 1];
}

bool pcurve_end_line(const char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    const char* word = line;
    while (*line != '\0' && std::isspace(static_cast<unsigned char>(*line)) == 0) ++line;
    // The length test rejects longer words that merely begin with the mark, such as "**END2". A
    // line break after the mark does no harm, since the word ends at any white space.
    return line - word == 5 && std::strncmp(word, "**END", 5) == 0;
}

// Call this after changing points in place or changing count. The parameter of the first point is
// kept, so a curve starting at 2 with one segment of length 5 ends at 7.
int pcurve_update_lengths(profile_curve* curve) {
    if (curve == nullptr || curve->count < 1 || curve->points == nullptr) return -1;
    double* lengths = capacity_alloc<double>(curve->count);
    if (lengths == nullptr) return -1;
    sys_free(curve->lengths);
    curve->lengths = lengths;
    fill_lengths(curve->points, curve->count, curve->start, lengths);
    curve->end = lengths[curve->count - 1];
    return 1;
}

// The zeroed record leaves owns_points at 0, so pcurve_free_list will not free the caller's array.
// That array has to outlive the curve or be replaced through pcurve_install_points, which switches
// the curve to owned points.
profile_curve* pcurve_new(pt2* points, int count, char kind) {
    if (points == nullptr || count < 1) return nullptr;
    auto* c = static_cast<profile_curve*>(mem_alloc_zero(sizeof(profile_curve)));
    if (c == nullptr) return nullptr;
    c->kind = kind;
    c->count = count;
    c->points = points;
    c->lengths = capacity_alloc<double>(count);
    if (c->lengths == nullptr) {
        sys_free(c);
        return nullptr;
    }
    if (kind == 'n') {
        // A normal line carries where it stands on its midline; the caller hangs the midline
        // (with its spline) on it, which the line then owns.
        c->kind_data = capacity_alloc<normal_line_data>(1);
        // No owned points exist yet, so freeing the lengths and the record undoes everything; the
        // caller keeps its array.
        if (c->kind_data == nullptr) {
            sys_free(c->lengths);
            sys_free(c);
            return nullptr;
        }
    }
    fill_lengths(points, count, 0.0, c->lengths);
    c->end = c->lengths[count - 1];
    return c;
}

// The heights are stored but do not enter the lengths. Two points that differ only in z therefore
// give a curve whose start and end are both 0, while pcurve_length3 still reports the z distance.
profile_curve* pcurve_from_points(const vec3* a, const vec3* b) {
    if (a == nullptr || b == nullptr) return nullptr;
    profile_curve* c = curve_alloc(2, 'p', true);
    if (c == nullptr) return nullptr;
    c->points[0] = pt2{a->x, a->y};
    c->points[1] = pt2{b->x, b->y};
    c->heights[0] = a->z;
    c->heights[1] = b->z;
    fill_lengths(c->points, 2, 0.0, c->lengths);
    c->end = c->lengths[1];
    return c;
}

namespace {

// Splits each 3D point into an XY point and a height. An empty list is refused by curve_alloc.
// With reversed set and count 3, the curve's points 0, 1, 2 come from entries 2, 1, 0.
profile_curve* curve_from_vec3(const vec3* pts, int count, bool reversed) {
    if (pts == nullptr) return nullptr;
    profile_curve* c = curve_alloc(count, 'p', true);
    if (c == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        const vec3& p = pts[reversed ? count - 1 - i : i];
        c->points[i] = pt2{p.x, p.y};
        c->heights[i] = p.z;
    }
    fill_lengths(c->points, count, 0.0, c->lengths);
    c->end = c->lengths[count - 1];
    return c;
}

}  // namespace

profile_curve* pcurve_from_plist(const point_list* list) {
    if (list == nullptr) return nullptr;
    return curve_from_vec3(list->points, list->count, false);
}

profile_curve* pcurve_from_curve(const link_macro* macro) {
    if (macro == nullptr) return nullptr;
    if (macro->type != link_macro_approach && macro->type != link_macro_retract) return nullptr;
    // An approach macro is turned round, so its curve begins at the macro's last point; a retract
    // macro keeps its order.
    return curve_from_vec3(macro->points, macro->count, macro->type == link_macro_approach);
}

// Lays the line along one edge of the boundary box grown by contact_offset. With side 0 the box
// lies to the left of the travel direction, with side 1 to the right, for both values of reverse.
// pcurve_offset shifts to the same side, so a positive step moves the line into the box.
profile_curve* pcurve_new_xy(char kind, const boundary_rec* boundary, int reverse, int side) {
    if (kind != 'x' && kind != 'y') {
        msg_double(pcurve_msg_class, pcurve_msg_wrong_kind, "* Fehler: falscher Profil Modus", 0.0);
        return nullptr;
    }
    if (boundary == nullptr) return nullptr;
    profile_curve* c = curve_alloc(2, kind, false);
    if (c == nullptr) return nullptr;
    const double d = boundary->contact_offset;
    const double x0 = boundary->xmin - d;
    const double y0 = boundary->ymin - d;
    const double x1 = boundary->xmax + d;
    const double y1 = boundary->ymax + d;
    double h = 0.0;
    double far = 0.0;
    if (kind == 'x') {
        // For a box 0..10 by 0..20 with contact_offset 1 and reverse and side both 0, h is -1, far
        // is 21 and the line runs from (-1,-1) to (11,-1).
        h = reverse == side ? y0 : y1;
        far = reverse == side ? y1 : y0;
        c->points[0] = pt2{x0, h};
        c->points[1] = pt2{x1, h};
    } else {
        // The pairing is the opposite of the 'x' case: equal flags choose the high x edge, because
        // for travel towards +y the left side is towards -x.
        h = reverse == side ? x1 : x0;
        far = reverse == side ? x0 : x1;
        c->points[0] = pt2{h, y0};
        c->points[1] = pt2{h, y1};
    }
    if (reverse == 1) std::swap(c->points[0], c->points[1]);
    // pcurve_load rebuilds the first position from this box together with reverse and side, so all
    // three must stay as set here while the line is being moved.
    c->box[0] = x0;
    c->box[1] = y0;
    c->box[2] = x1;
    c->box[3] = y1;
    // These are the coordinates of the starting edge and of the opposite edge across the line, not
    // distances from the start; for kind 'y' the first can be the larger.
    c->offset_start = h;
    c->offset_end = far;
    c->reverse = static_cast<std::int16_t>(reverse);
    c->side = static_cast<std::int16_t>(side);
    fill_lengths(c->points, 2, 0.0, c->lengths);
    c->end = c->lengths[1];
    return c;
}

// Projects the start points of the boundary segments onto a frame turned by angle (in radians): u
// along the line, v to its left. The curve spans the extent along u and sits at the lowest extent
// along v. At angle 0, corners (0,0), (10,0), (10,5), (0,5) give a line from (0,0) to (10,0).
profile_curve* pcurve_new_at_angle(double angle, const boundary_rec* boundary, int reverse, int side) {
    if (boundary == nullptr || boundary->segment_count < 1 || boundary->segments == nullptr) return nullptr;
    const pt2 o{boundary->segments[0].x1, boundary->segments[0].y1};
    const pt2 u{std::cos(angle), std::sin(angle)};
    const pt2 v{-u.y, u.x};
    double smin = 0.0, smax = 0.0, rmin = 0.0, rmax = 0.0;
    for (int i = 0; i < boundary->segment_count; ++i) {
        const pt2 d{boundary->segments[i].x1 - o.x, boundary->segments[i].y1 - o.y};
        const double s = vec2_dot(&d, &u);
        const double r = vec2_dot(&d, &v);
        smin = i == 0 ? s : std::min(smin, s);
        smax = i == 0 ? s : std::max(smax, s);
        rmin = i == 0 ? r : std::min(rmin, r);
        rmax = i == 0 ? r : std::max(rmax, r);
    }
    profile_curve* c = curve_alloc(2, 'p', false);
    if (c == nullptr) return nullptr;
    c->points[0] = pt2{o.x + rmin * v.x + smin * u.x, o.y + rmin * v.y + smin * u.y};
    c->points[1] = pt2{o.x + rmin * v.x + smax * u.x, o.y + rmin * v.y + smax * u.y};
    // Here box holds the two end points of the line, not sorted limits: at an angle of 180 degrees
    // the first x is the larger one.
    c->box[0] = c->points[0].x;
    c->box[1] = c->points[0].y;
    c->box[2] = c->points[1].x;
    c->box[3] = c->points[1].y;
    c->offset_start = 0.0;
    // Measured from the line itself, unlike the coordinates pcurve_new_xy stores: 0 is the line as
    // built and the end value is the width of the projected points across it, 5 in the example
    // above.
    c->offset_end = rmax - rmin;
    c->reverse = static_cast<std::int16_t>(reverse);
    c->side = static_cast<std::int16_t>(side);
    fill_lengths(c->points, 2, 0.0, c->lengths);
    c->end = c->lengths[1];
    return c;
}

void pcurve_free_list(profile_curve* curve) {
    while (curve != nullptr) {
        // Read before the record is freed, because the link lies inside it.
        profile_curve* next = curve->next;
        if (curve->kind_data != nullptr) {
            switch (curve->kind) {
                case 'n': {
                    auto* data = static_cast<normal_line_data*>(curve->kind_data);
                    if (data->base != nullptr) {
                        // The midline keeps its spline in kind_data, which the release by the
                        // midline's own kind would not treat as a spline. It is freed here and the
                        // pointer cleared, so the nested call does not free it a second time.
                        spline_free(static_cast<spline2d*>(data->base->kind_data));
                        data->base->kind_data = nullptr;
                        pcurve_free_list(data->base);
                    }
                    break;
                }
                case 'e':
                    pt2_stack_free(static_cast<pt2_stack*>(curve->kind_data));
                    // Cleared because the common sys_free of kind_data below would otherwise free
                    // the stack again.
                    curve->kind_data = nullptr;
                    break;
                case 'f': {
                    auto* data = static_cast<sync_morph_rec*>(curve->kind_data);
                    // Both curves belong to the record and go with it. The record itself is left
                    // to the common sys_free below, as it is for 'n' and 'r'.
                    pcurve_free_list(data->first);
                    pcurve_free_list(data->second);
                    break;
                }
                case 'r': {
                    auto* data = static_cast<sync_segment_rec*>(curve->kind_data);
                    pcurve_free_list(data->first);
                    pcurve_free_list(data->second);
                    break;
                }
                default:
                    break;
            }
        }
        if (curve->owns_points != 0) sys_free(curve->points);
        sys_free(curve->heights);
        sys_free(curve->kind_data);
        sys_free(curve->lengths);
        sys_free(curve);
        curve = next;
    }
}

int pcurve_eval(const profile_curve* curve, double t, pt2* out_point, double* out_height) {
    return pcurve_eval_within(curve, t, pcurve_tol, out_point, out_height);
}

int pcurve_eval_within(const profile_curve* curve, double t, double tol, pt2* out_point,
                       double* out_height) {
    if (curve == nullptr || curve->count <= 0 || curve->points == nullptr || curve->lengths == nullptr) return -1;
    // Written as negated comparisons so that a NaN parameter is refused too. The outputs are left
    // untouched on this and every other -1.
    if (!(t >= curve->start - tol) || !(t <= curve->end + tol)) return -1;
    const bool heights = curve->heights != nullptr && out_height != nullptr;
    // When the whole curve is shorter than the tolerance there is no segment to interpolate on.
    // The last point is returned, with an index that has no segment after it, so callers must not
    // read index + 1 unchecked.
    if (std::fabs(curve->end - curve->start) < tol) {
        *out_point = curve->points[curve->count - 1];
        if (heights) *out_height = curve->heights[curve->count - 1];
        return curve->count - 1;
    }
    // Searching with t less the tolerance makes a parameter on an inner point belong to the
    // segment that ends there. With lengths 0, 5, 11, t = 5 gives index 0 and the position of
    // point 1, while t = 8 gives index 1 and the middle of the second segment.
    const double u = t - tol;
    int i = 1;
    while (i < curve->count && !(u < curve->lengths[i])) ++i;
    if (i >= curve->count) return -1;
    const double b = t - curve->lengths[i - 1];
    // Catches a parameter at the start of the curve, including one slightly before it, and gives
    // the exact point instead of an interpolated one.
    if (std::fabs(b) < tol) {
        *out_point = curve->points[i - 1];
        if (heights) *out_height = curve->heights[i - 1];
        return i - 1;
    }
    // Repeated points do not lead to a division by zero: of several equal lengths the search stops
    // at the first, and a zero-length first segment is caught by the test above.
    const double f = b / (curve->lengths[i] - curve->lengths[i - 1]);
    const pt2& p = curve->points[i - 1];
    const pt2& q = curve->points[i];
    *out_point = pt2{(1.0 - f) * p.x + f * q.x, (1.0 - f) * p.y + f * q.y};
    if (heights) *out_height = (1.0 - f) * curve->heights[i - 1] + f * curve->heights[i];
    return i - 1;
}

int pcurve_eval3(const profile_curve* curve, double t, vec3* out) {
    // Heights are required up front because pcurve_eval would succeed without them and leave h at
    // 0, which could not be told from a real height.
    if (curve == nullptr || curve->heights == nullptr) return -1;
    pt2 p{0, 0};
    double h = 0.0;
    const int i = pcurve_eval(curve, t, &p, &h);
    if (i < 0) return -1;
    *out = vec3{p.x, p.y, h};
    return i;
}

int pcurve_direction_at(const profile_curve* curve, double t, pt2* out) {
    if (curve == nullptr || curve->count <= 1 || std::fabs(curve->end - curve->start) < pcurve_tol) return -1;
    // Unlike pcurve_eval, a parameter outside the range is not an error here; it is moved to the
    // nearer end first.
    t = std::clamp(t, curve->start, curve->end);
    pt2 p{0, 0};
    const int i = pcurve_eval(curve, t, &p, nullptr);
    if (i < 0) return -1;
    pt2 d{0, 0};
    if (t >= curve->end - pcurve_tol) {
        if (i == 0) return -1;
        d = pt2{p.x - curve->points[i - 1].x, p.y - curve->points[i - 1].y};
    } else {
        // On an inner point the evaluation returns the segment that ends there, so the next point
        // coincides with p. Skipping such points gives the direction of the outgoing segment: with
        // lengths 0, 5, 11 and t = 5, target moves from 1 to 2. Repeated points are passed over in
        // the same way.
        int target = i + 1;
        while (target + 1 < curve->count && close_xy(curve->points[target], p)) ++target;
        if (target >= curve->count) return -1;
        d = pt2{curve->points[target].x - p.x, curve->points[target].y - p.y};
    }
    const double len = std::hypot(d.x, d.y);
    // If only coinciding points remain, there is no direction to normalise; the negated test
    // refuses a NaN length as well.
    if (!(len >= pcurve_tol)) return -1;
    *out = pt2{d.x / len, d.y / len};
    return 1;
}

// Works from the points and heights, not from the stored lengths, so the result can exceed end -
// start. A segment 3 long in XY that rises by 4 counts as 5. Without heights it is the plain 2D
// length.
double pcurve_length3(const profile_curve* curve) {
    if (curve == nullptr || curve->count < 2 || curve->points == nullptr) return 0.0;
    double sum = 0.0;
    for (int i = 1; i < curve->count; ++i) {
        const double dxy = vec2_dist(&curve->points[i - 1], &curve->points[i]);
        const double dh = curve->heights != nullptr ? curve->heights[i] - curve->heights[i - 1] : 0.0;
        sum += std::sqrt(dxy * dxy + dh * dh);
    }
    return sum;
}

// Cuts the parameter range into steps and makes one box for each piece, grown by margin on all
// sides. A negative or NaN margin becomes 0, and a step below pcurve_tol or NaN becomes 1.
counted_buffer* pcurve_sample(const profile_curve* curve, double margin, const boundary_rec* boundary, double step) {
    if (curve == nullptr || curve->count < 2) return nullptr;
    if (!(margin >= 0.0)) margin = 0.0;
    if (!(step >= pcurve_tol)) step = 1.0;
    double from = curve->start;
    double to = curve->end;
    if (boundary != nullptr && boundary->interval_count > 0 && boundary->intervals != nullptr) {
        // The intervals are taken as one range from the first start to the last end, so gaps
        // between them are covered by boxes too. This relies on the intervals being in ascending
        // order.
        from = boundary->intervals[0].from;
        to = boundary->intervals[boundary->interval_count - 1].to;
    }
    // These kinds are a single straight line, so one box is enough: a step longer than the range
    // makes the loop run once.
    if (curve->kind == 'x' || curve->kind == 'y') step = to - from + 1.0;
    if (!(step > 0.0) || !std::isfinite(from) || !std::isfinite(to)) return nullptr;
    // Upper bound on the number of boxes, computed in double so that a huge range is refused
    // before the conversion to int. A range of 10 with step 3 gives 4 pieces; with step 5 it gives
    // room for 3, of which 2 are used.
    const double pieces = std::floor((to - from) / step) + 1.0;
    if (!(pieces <= static_cast<double>(INT32_MAX) - 1.0)) return nullptr;
    const int room = pieces < 1.0 ? 1 : static_cast<int>(pieces);

    pt2 p{0, 0};
    if (pcurve_eval(curve, from, &p, nullptr) < 0) return nullptr;
    if (to - from < pcurve_tol) from -= step / 2;
    auto* result = static_cast<counted_buffer*>(mem_alloc_zero(sizeof(counted_buffer)));
    auto* boxes = capacity_alloc<pcurve_box>(room);
    if (result == nullptr || boxes == nullptr) {
        sys_free(result);
        sys_free(boxes);
        return nullptr;
    }
    result->data = boxes;
    int count = 0;
    for (double s = from; s < to - pcurve_tol;) {
        // The last piece is stretched to the exact end when less than the tolerance would be left
        // over, so no sliver piece follows.
        const double e = s + step > to - pcurve_tol ? to : s + step;
        pt2 a{0, 0}, b{0, 0};
        const int ia = pcurve_eval(curve, s, &a, nullptr);
        const int ib = pcurve_eval(curve, e, &b, nullptr);
        if (ia < 0 || ib < 0 || count >= room) {
            counted_buffer_free(result);
            return nullptr;
        }
        pcurve_box box{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        // The two ends alone can miss part of the piece. For points (0,0), (5,5), (10,0) taken in
        // one step both ends have y = 0, and only the corner between them raises ymax to 5.
        for (int k = ia + 1; k <= ib && k < curve->count; ++k) {
            box.xmin = std::min(box.xmin, curve->points[k].x);
            box.ymin = std::min(box.ymin, curve->points[k].y);
            box.xmax = std::max(box.xmax, curve->points[k].x);
            box.ymax = std::max(box.ymax, curve->points[k].y);
        }
        boxes[count++] = pcurve_box{box.xmin - margin, box.ymin - margin, box.xmax + margin, box.ymax + margin};
        s = e;
    }
    result->count = count;
    return result;
}

// Start and end keep their values; just the way through the curve changes. A parameter t from
// before the call corresponds to start + end - t afterwards.
void pcurve_reverse(profile_curve* curve) {
    if (curve == nullptr || curve->count < 1 || curve->points == nullptr) return;
    const int n = curve->count;
    std::reverse(curve->points, curve->points + n);
    if (curve->heights != nullptr) std::reverse(curve->heights, curve->heights + n);
    if (curve->lengths != nullptr) {
        std::reverse(curve->lengths, curve->lengths + n);
        // Mirroring the lengths avoids measuring again: 0, 5, 11 is first turned into 11, 5, 0 and
        // then becomes 0, 6, 11.
        for (int i = 0; i < n; ++i) curve->lengths[i] = curve->start + curve->end - curve->lengths[i];
    }
}

seg2* pcurve_to_segments(const profile_curve* curve, int min_room, int* out_n) {
    *out_n = 0;
    if (curve == nullptr || curve->points == nullptr) return nullptr;
    auto* segs = capacity_alloc<seg2>(std::max(min_room, curve->count));
    if (segs == nullptr) return nullptr;
    // One segment fewer than points, so a curve with one point gives a valid array and a count of
    // 0. Callers have to test the count as well as the pointer.
    const int n = curve->count > 0 ? curve->count - 1 : 0;
    for (int i = 0; i < n; ++i) {
        segs[i] = seg2{curve->points[i].x, curve->points[i].y, curve->points[i + 1].x, curve->points[i + 1].y};
    }
    *out_n = n;
    return segs;
}

// Expects a joined chain: only the first start point and then each end point are used, so a gap
// between two segments would be bridged by a straight piece. Three segments give four points.
// Heights are lost and start becomes 0 through pcurve_install_points.
int pcurve_set_segments(profile_curve* curve, const seg2* segments, int n) {
    if (curve == nullptr || segments == nullptr || n < 1) return -1;
    pt2* points = capacity_alloc<pt2>(n + 1);
    double* lengths = capacity_alloc<double>(n + 1);
    if (points == nullptr || lengths == nullptr) {
        sys_free(points);
        sys_free(lengths);
        return -1;
    }
    points[0] = pt2{segments[0].x1, segments[0].y1};
    for (int i = 0; i < n; ++i) points[i + 1] = pt2{segments[i].x2, segments[i].y2};
    pcurve_install_points(curve, points, lengths, n + 1);
    return 1;
}

// Turns the curve into segments, offsets the chain by the absolute distance with the sign passed
// as a side, and installs the result. Returns 0 on success. An empty or failed offset gives -1 and
// leaves the points as they were.
int pcurve_offset_poly(profile_curve* curve, double d) {
    if (curve == nullptr) return -1;
    // The shortcut requires two points, so a curve with fewer reports -1 even for a zero distance.
    if (d == 0.0 && curve->count > 1) return 0;
    int n = 0;
    seg2* chain = pcurve_to_segments(curve, curve->count, &n);
    if (chain == nullptr) return -1;
    // Computed in 64 bits so that a large count cannot overflow. With 500 points the room is
    // 10000; with 501 the product 10020 passes the limit and the room drops to 1503.
    const long long wide = static_cast<long long>(pcurve_offset_room_factor) * curve->count;
    const long long room = wide > pcurve_offset_room_limit
                               ? static_cast<long long>(pcurve_offset_room_factor_large) * curve->count
                               : wide;
    seg2* out = n >= 1 && room <= INT32_MAX ? capacity_alloc<seg2>(static_cast<int>(room)) : nullptr;
    int result = -1;
    if (out != nullptr) {
        const int r = chain2_offset(chain, n, std::fabs(d), out, d >= 0.0 ? 1 : -1, static_cast<int>(room));
        if (r > 0 && pcurve_set_segments(curve, out, r) == 1) result = 0;
    }
    sys_free(out);
    sys_free(chain);
    return result;
}

// The marks decide which points go; this function only compacts the arrays and measures again.
// Returns 0 on success, not the 1 of pcurve_update_lengths.
int pcurve_resample(profile_curve* curve, double tolerance) {
    if (curve == nullptr || curve->count < 1 || curve->points == nullptr) return -1;
    const int n = curve->count;
    unsigned char* removed = capacity_alloc<unsigned char>(n);
    pt2* points = capacity_alloc<pt2>(n);
    if (removed == nullptr || points == nullptr) {
        sys_free(removed);
        sys_free(points);
        return -1;
    }
    if (pcurve_point_reduce_marks(curve->points, n, pcurve_resample_chord, tolerance, removed) < 0) {
        sys_free(removed);
        sys_free(points);
        return -1;
    }
    // The kept points go into an owned array; heights move along with their points.
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (removed[i] != 0) continue;
        points[kept] = curve->points[i];
        // Compacting in place is possible because kept does not run ahead of i, so no height is
        // overwritten before it has been read.
        if (curve->heights != nullptr) curve->heights[kept] = curve->heights[i];
        ++kept;
    }
    sys_free(removed);
    if (curve->owns_points != 0) sys_free(curve->points);
    curve->points = points;
    curve->owns_points = 1;
    // The new points and count must be in place before the update, which sizes and fills the
    // lengths from them.
    curve->count = kept;
    if (pcurve_update_lengths(curve) != 1) return -1;
    return 0;
}

int pcurve_offset(profile_curve* curve, double d) {
    if (curve == nullptr) return -1;
    switch (curve->kind) {
        case 'p':
            // Side 1 turns the sign round, so the same step moves the curve to its other side.
            return pcurve_offset_poly(curve, curve->side == 1 ? -d : d);
        case 'e':
            return curve_offset_2d(curve, d);
        case 'x':
        case 'y': {
            if (curve->count < 2 || curve->points == nullptr) return -1;
            pt2 u{curve->points[1].x - curve->points[0].x, curve->points[1].y - curve->points[0].y};
            const double len = std::hypot(u.x, u.y);
            if (!(len >= pcurve_tol)) return -1;
            u = pt2{u.x / len, u.y / len};
            // The unit direction turned a quarter: to the right for side 1, otherwise to the left.
            // A line running towards +x moves by (0, d) with side 0 and by (0, -d) with side 1.
            const pt2 shift = curve->side == 1 ? pt2{d * u.y, -d * u.x} : pt2{-d * u.y, d * u.x};
            // Both points get the same shift, so lengths and end remain valid. The points are
            // changed in place, also when they belong to the caller.
            for (int i = 0; i < 2; ++i) {
                curve->points[i].x += shift.x;
                curve->points[i].y += shift.y;
            }
            return 0;
        }
        case 'n':
            return curve_spline_advance(curve, d);
        case 'f':
            return sync_curve_offset(curve, d);
        case 'r':
            return sync_segment_offset(curve, d);
        default:
            return -1;
    }
}

namespace {

int load_from_file(profile_curve* curve) {
    // The line count serves as the upper bound for the points, since comment lines and repeated
    // points take a line but yield nothing.
    const int room = text_count_lines(curve->name);
    if (room < 1) return -1;
    // A caller's array is read into only when it is known to hold every line of the file;
    // otherwise the curve reads into an array of its own.
    const bool reuse = curve->owns_points == 0 && curve->points != nullptr && room <= curve->count;
    pt2* points = reuse ? curve->points : capacity_alloc<pt2>(room);
    if (points == nullptr) return -1;
    const int n = pcurve_read_points(points, nullptr, curve->name, room);
    double* lengths = n >= 1 ? capacity_alloc<double>(n) : nullptr;
    if (lengths == nullptr) {
        if (!reuse) sys_free(points);
        return -1;
    }
    if (!reuse && curve->owns_points != 0) sys_free(curve->points);
    if (!reuse) curve->owns_points = 1;
    sys_free(curve->lengths);
    sys_free(curve->heights);
    curve->heights = nullptr;
    curve->points = points;
    curve->lengths = lengths;
    curve->count = n;
    fill_lengths(points, n, curve->start, lengths);
    curve->end = lengths[n - 1];
    // Reversing comes before the offset because the side an offset goes to depends on the
    // direction of travel.
    if (curve->reverse == 1) pcurve_reverse(curve);
    // A nonzero offset_start replaces the points just read by an owned array, so even a curve that
    // read into the caller's array can own its points afterwards. A file with a single point ends
    // in -1 here.
    return pcurve_offset_poly(curve, curve->offset_start) == 0 ? 0 : -1;
}

}  // namespace

int pcurve_load(profile_curve* curve) {
    if (curve == nullptr) return -1;
    switch (curve->kind) {
        case 'p':
        case 'e':
            return load_from_file(curve);
        case 'x':
        case 'y': {
            if (curve->count < 2 || curve->points == nullptr) return -1;
            // Same choice of edge as in pcurve_new_xy, read from the stored box, so loading again
            // after any number of offsets brings the line back to where it began.
            const bool near_side = curve->reverse == curve->side;
            // The pointers select the axis: x runs along the line and y across it for kind 'x',
            // and the other way round for kind 'y'.
            double* along0 = curve->kind == 'x' ? &curve->points[0].x : &curve->points[0].y;
            double* along1 = curve->kind == 'x' ? &curve->points[1].x : &curve->points[1].y;
            *along0 = curve->kind == 'x' ? curve->box[0] : curve->box[1];
            *along1 = curve->kind == 'x' ? curve->box[2] : curve->box[3];
            if (curve->reverse == 1) std::swap(*along0, *along1);
            const double across = curve->kind == 'x' ? (near_side ? curve->box[1] : curve->box[3])
                                                     : (near_side ? curve->box[2] : curve->box[0]);
            double* across0 = curve->kind == 'x' ? &curve->points[0].y : &curve->points[0].x;
            double* across1 = curve->kind == 'x' ? &curve->points[1].y : &curve->points[1].x;
            *across0 = across;
            *across1 = across;
            return 0;
        }
        case 'n':
            (void)curve_spline_reset(curve);  // the first position stands whatever the reset gives
            return 0;
        case 'f':
            (void)sync_curve_load(curve);  // as for 'n'
            return 0;
        case 'r':
            (void)sync_segment_load(curve);
            return 0;
        default:
            return 0;
    }
}

int pcurve_read_points(pt2* points, double* heights, const char* path, int room) {
    if (path == nullptr) return -1;
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return -1;
    int n = 0;
    double x = 0.0, y = 0.0, z = 0.0;
    char line[pcurve_line_piece + 1];
    while (points != nullptr && n < room && std::fgets(line, sizeof line, f) != nullptr) {
        // Tested before the comment check, since the end mark itself begins with '*' and would
        // otherwise be skipped as a comment.
        if (pcurve_end_line(line)) break;
        if (line[0] == '*') continue;
        read_coordinate('X', line, &x);
        read_coordinate('Y', line, &y);
        read_coordinate('Z', line, &z);
        vec3 p{x, y, z};
        csys_to_a(&p);
        x = p.x;
        y = p.y;
        z = p.z;
        const pt2 q{x, y};
        // Compared with the last stored point. When heights are wanted, a line that changes only
        // the height is still a new point; without them it is dropped, so no zero-length segment
        // arises.
        if (n > 0 && close_xy(points[n - 1], q) && (heights == nullptr || std::fabs(heights[n - 1] - z) < pcurve_tol))
            continue;
        points[n] = q;
        if (heights != nullptr) heights[n] = z;
        ++n;
    }
    std::fclose(f);
    return n;
}

}  // namespace tarnwick
