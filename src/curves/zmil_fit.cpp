// The line/arc fitting steps. Lines grow from a segment while the chain runs nearly straight
// and every covered vertex stays within the tolerance of the line; arcs grow through the
// start, the middle vertex and the current end while the arc's length matches the chain's,
// the segments are of similar length and every covered vertex stays close to the circle. A
// closed loop at the end of a chain is tested for roundness by comparing the radius from its
// area with the radius from its perimeter, then fitted by its area centroid.
#include "curves/zmil_fit.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "curves/zmil_lines_arcs.h"
#include "cycle/base/error.h"
#include "cycle/base/capacity.h"
#include "geom/tlist.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

pt2 seg_start(const seg2& s) { return pt2{s.x1, s.y1}; }
pt2 seg_end(const seg2& s) { return pt2{s.x2, s.y2}; }
double seg_length(const seg2& s) { return std::hypot(s.x2 - s.x1, s.y2 - s.y1); }

void widen(zmil_elements* list, pt2 p) {
    if (p.x < list->xmin) list->xmin = p.x;
    if (p.y < list->ymin) list->ymin = p.y;
    if (p.x > list->xmax) list->xmax = p.x;
    if (p.y > list->ymax) list->ymax = p.y;
}

zmil_element line_element(pt2 a, pt2 b) {
    zmil_element e{};
    e.kind = zmil_kind_line;
    e.start = a;
    e.end = b;
    return e;
}

// Sweep of the arc from its start to its end in its direction, in [0, 2 pi).
double arc_sweep(const zmil_element& e) {
    double sweep = 0.0;
    (void)direction_angle(e.start, e.centre, e.end, e.direction == 1 ? 1 : -1, &sweep);
    return sweep;
}

}  // namespace

arc2 zmil_as_arc2(const zmil_element& e) {
    arc2 a{};
    a.start = e.start;
    a.end = e.end;
    a.centre = e.centre;
    a.radius = e.radius;
    a.direction = e.direction == 1 ? 1 : -1;
    return a;
}

int zmil_elements_append(zmil_elements* list, const zmil_element& element) {
    if (list == nullptr || list->elements == nullptr) return -1;
    if (list->count >= list->capacity) {
        const std::int32_t grown = capacity_grow_half(list->capacity);
        // A failed growth keeps the array (the elements stored so far stay with the list).
        if (grown < 0 || !capacity_realloc(&list->elements, grown)) return -1;
        list->capacity = grown;
    }
    list->elements[list->count] = element;
    widen(list, element.start);
    widen(list, element.end);
    if (element.kind == zmil_kind_arc) {
        const arc2 a = zmil_as_arc2(element);
        const double r = element.radius;
        const pt2 c = element.centre;
        for (pt2 extreme : {pt2{c.x - r, c.y}, pt2{c.x + r, c.y}, pt2{c.x, c.y - r}, pt2{c.x, c.y + r}}) {
            if (arc2_within_sweep(extreme, a) != 0) widen(list, extreme);
        }
    }
    return list->count++;
}

int zmil_elements_reset(zmil_elements* list) {
    if (list == nullptr) return 1;
    list->count = 0;
    list->xmin = list->ymin = zmil_box_empty;
    list->xmax = list->ymax = -zmil_box_empty;
    return 1;
}

kont2d_contour* zmil_subdivide(const seg2* segments, int count) {
    if (count < 0 || (segments == nullptr && count > 0)) return nullptr;
    kont2d_contour* out = kont2d_new(nullptr, count);
    if (out == nullptr) return nullptr;
    const double step = zmil_fit_tolerance_get();
    std::int64_t pieces = 0;
    for (int i = 0; i < count; ++i) {
        seg2 s = segments[i];
        double length = seg_length(s);
        // A step that is not positive (or not a number) cuts nothing, nor is a segment of
        // infinite length cut.
        while (step > 0.0 && std::isfinite(length) && length > step) {
            const double t = step / length;
            const pt2 cut{s.x1 + t * (s.x2 - s.x1), s.y1 + t * (s.y2 - s.y1)};
            if (++pieces > zmil_pieces_max || kont2d_append(out, seg2{s.x1, s.y1, cut.x, cut.y}) < 0) {
                (void)error_report(tw_fail, zmil_source, 1085);
                return out;
            }
            s.x1 = cut.x;
            s.y1 = cut.y;
            length = seg_length(s);
        }
        if (++pieces > zmil_pieces_max || kont2d_append(out, s) < 0) {
            (void)error_report(tw_fail, zmil_source, 1094);
            return out;
        }
    }
    return out;
}

int zmil_circle_fit_centroid(const seg2* segments, int count, double tolerance, zmil_element* arc) {
    if (segments == nullptr || count < 3 || arc == nullptr) return 0;
    const pt2 a = seg_start(segments[count - 1]);
    pt2 prev = seg_start(segments[0]);
    double sx = 0.0, sy = 0.0, w_sum = 0.0;
    for (int i = 1; i <= count - 2; ++i) {
        const pt2 p = seg_start(segments[i]);
        const double w = (prev.x - a.x) * (p.y - a.y) - (prev.y - a.y) * (p.x - a.x);
        sx += (p.x + prev.x) * w;
        sy += (p.y + prev.y) * w;
        w_sum += w;
        prev = p;
    }
    if (w_sum == 0.0) return 0;  // a loop without area has no centroid
    const pt2 centre{(sx / w_sum + a.x) / 3.0, (sy / w_sum + a.y) / 3.0};
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += pt2_distance(seg_start(segments[i]), centre);
    arc->centre = centre;
    arc->radius = sum / count;
    for (int i = 1; i <= count - 2; ++i) {
        // Written so that a tolerance that is not a number fails as well.
        if (!(std::fabs(pt2_distance(seg_start(segments[i]), centre) - arc->radius) <= tolerance)) return 0;
    }
    return 1;
}

int zmil_find_circle(const seg2* segments, int first, int* loop_start, int count, double tolerance,
                     zmil_element* arc, zmil_element* lead_in, zmil_element* lead_out) {
    if (loop_start != nullptr) *loop_start = -1;
    if (segments == nullptr || arc == nullptr || lead_in == nullptr || lead_out == nullptr || count < 2)
        return 0;
    if (first < 0) first = 0;
    const pt2 last_end = seg_end(segments[count - 1]);
    int k = -1;
    for (int i = count - 2; i >= first; --i) {
        if (pt2_distance_sq(seg_start(segments[i]), last_end) < zmil_close_sq) {
            k = i;
            break;
        }
    }
    if (k < 0) return 0;
    if (loop_start != nullptr) *loop_start = k;
    const int n = count - k;
    if (n < zmil_circle_min_segments) return 0;
    seg_list view{};
    view.count = count;
    view.capacity = count;
    view.items = const_cast<seg2*>(segments);  // read only: the two measures take a const list
    const double perimeter = seg_list_total_length(&view, k, count);
    const double area = seg_list_area(&view, k, count);
    const double area_radius = std::sqrt(std::fabs(area) / geom2d_pi);
    const double perimeter_radius = perimeter / geom2d_two_pi;
    const double q = area_radius / perimeter_radius;
    if (!(std::fabs(1.0 - q) < zmil_roundness_tol)) return 0;
    zmil_element circle{};
    circle.kind = zmil_kind_arc;
    const int fitted = zmil_circle_fit_centroid(segments + k, n, tolerance, &circle);
    if (debug_enabled() != 0) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Circle found tstr1 = %lf, tstr2 = %lf, q = %lf, cp = (%lf,%lf), r = %lf",
                      area_radius, perimeter_radius, q, circle.centre.x, circle.centre.y, circle.radius);
        (void)error_log_text(text);
    }
    if (fitted == 0) return 0;
    circle.direction = area > 0.0 ? 1 : -1;
    const arc2 c = zmil_as_arc2(circle);
    if (pt_project_on_circle(seg_end(segments[k]), c, &circle.start) == 0) return 0;
    if (pt_project_on_circle(seg_start(segments[count - 1]), c, &circle.end) == 0) return 0;
    *arc = circle;
    *lead_in = line_element(seg_start(segments[k]), circle.start);
    *lead_out = line_element(circle.end, last_end);
    return 1;
}

int zmil_circle_arcs(const zmil_element& arc, zmil_element (&out)[2]) {
    out[0] = arc;
    out[1] = arc;
    const double sweep = arc_sweep(arc);
    if (sweep < zmil_sweep_max) return 1;
    // The split point is the middle of the sweep: for the nearly full circles that reach here
    // it is the point of the line through the chord's midpoint and the centre on the far side.
    const double a0 = std::atan2(arc.start.y - arc.centre.y, arc.start.x - arc.centre.x);
    const double mid = a0 + (arc.direction == 1 ? 1.0 : -1.0) * sweep / 2.0;
    const pt2 m{arc.centre.x + arc.radius * std::cos(mid), arc.centre.y + arc.radius * std::sin(mid)};
    out[0].end = m;
    out[1].start = m;
    return 2;
}

int zmil_fit_line(const seg2* segments, int start, int count, double tolerance, zmil_element* line) {
    if (segments == nullptr || line == nullptr || start < 0 || start >= count) return -1;
    const double step = zmil_fit_tolerance_get();
    seg2 best = segments[start];
    int j = start + 1;
    for (; j < count; ++j) {
        const pt2 corner = seg_end(best);
        double angle = 0.0;
        (void)direction_angle(seg_start(best), corner, seg_end(segments[j]), 1, &angle);
        if (angle < geom2d_pi - zmil_line_turn_max || angle > geom2d_pi + zmil_line_turn_max) break;
        const seg2 candidate{best.x1, best.y1, segments[j].x2, segments[j].y2};
        double a = 0.0, b = 0.0, c = 0.0;
        if (geocalc_line_equation(candidate, &a, &b, &c) == 0) return -1;
        bool off = false;
        for (int i = start; i < j && !off; ++i) {
            const seg2& s = segments[i];
            off = !(std::fabs(a * s.x2 + b * s.y2 + c) <= tolerance);
        }
        if (off || seg_length(candidate) > step) break;
        best = candidate;
    }
    *line = line_element(seg_start(best), seg_end(best));
    return j - start;
}

int zmil_fit_arc(const seg2* segments, int start, int count, double tolerance, zmil_element* arc) {
    if (segments == nullptr || arc == nullptr || start < 0 || start >= count) return 0;
    if (!(std::fabs(tolerance) >= zmil_arc_tol_min)) return 0;
    arc->radius = zmil_radius_none;
    const pt2 p0 = seg_start(segments[start]);
    double sum = seg_length(segments[start]);
    double shortest = sum;
    double longest = sum;
    int k = 1;
    for (; start + k < count; ++k) {
        const pt2 middle = seg_end(segments[start + k / 2]);
        const pt2 e = seg_end(segments[start + k]);
        zmil_element candidate{};
        candidate.kind = zmil_kind_arc;
        arc2 circle{};
        if (circle_through_3pts(p0, middle, e, &circle) == 0) break;
        const double turn = (middle.x - p0.x) * (e.y - middle.y) - (middle.y - p0.y) * (e.x - middle.x);
        candidate.start = p0;
        candidate.end = e;
        candidate.centre = circle.centre;
        candidate.radius = circle.radius;
        candidate.direction = turn > 0.0 ? 1 : -1;
        const double length = seg_length(segments[start + k]);
        sum += length;
        shortest = std::fmin(shortest, length);
        longest = std::fmax(longest, length);
        const double sweep = arc_sweep(candidate);
        if (!(std::fabs(1.0 - candidate.radius * sweep / sum) <= zmil_arc_length_tol)) break;
        if (zmil_arc_segment_ratio * shortest < longest) break;
        // The earlier release has no sweep limit and compares the full deviations.
        const bool earlier = earlier_release();
        if (!earlier && sweep >= zmil_sweep_max) break;
        const pt2 c = candidate.centre;
        const int dir = candidate.direction;
        const double reference = pseudo_angle_diff(p0.x - c.x, p0.y - c.y, 0.0, dir);
        const double to_end = pseudo_angle_diff(e.x - c.x, e.y - c.y, reference, dir);
        bool off = false;
        for (int i = start; i < start + k && !off; ++i) {
            const pt2 v = seg_end(segments[i]);
            const double d = pt2_distance(v, c);
            const double to_v = pseudo_angle_diff(v.x - c.x, v.y - c.y, reference, dir);
            const double full = to_v < to_end ? std::fabs(candidate.radius - d) : d + candidate.radius;
            const double deviation = earlier ? full : full / 2.0;
            off = !(deviation <= tolerance);
        }
        if (off) break;
        *arc = candidate;
    }
    if (!(arc->radius <= zmil_radius_max)) return 0;
    return k;
}

}  // namespace tarnwick
