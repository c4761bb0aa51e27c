// Link cubics, their approximation by a polyline and the link curves built from them. The
// subdivision keeps its intervals on a fixed stack of eleven entries: the right half of a
// split interval stays where it was and the left half goes on top, so accepted end points come
// out in order; an interval that reaches the last entry is accepted flat or not, with a
// warning. The output array is the only allocation and doubles when full.
#include "curves/link_curve.h"

#include <array>
#include <cmath>

#include "curves/cspline.h"
#include "curves/pcurve.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/capacity.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Joins two path ends by a cubic whose control points come from the end directions, cuts it into
// chords and hands it back as a profile curve. link_cubic finds the control points,
// cubic_segments_new stores them as polynomials in s from 0 to 1, curve3DApprox splits these into
// points, and link_curve_points and link_curve drop results that are too long. Each stage frees
// its input before it returns. The one shared state is this limit: at 0 the length check passes
// every curve and only coincident ends are refused, so it has to be set before link_curve for the
// size checks to count.
constinit double g_link_curve_limit = 0.0;

constexpr int cubic_order = 4;

vec3 sub(const vec3& a, const vec3& b) { return vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(const vec3& a, const vec3& b) {
    return vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Pm within the tolerance of the chord Pa-Pb, with the doubling-back and degenerate cases. The
// degenerate bounds are measured in the tolerance, so that the same curve drawn in other units
// with its tolerance in those units splits the same way.
bool flat_enough(const vec3& pa, const vec3& pm, const vec3& pb, double tol) {
    // With u and v as the two halves, u x v equals u x (u + v), so its length is the chord length
    // times the distance of pm from the chord.
    const vec3 u = sub(pm, pa);
    const vec3 v = sub(pb, pm);
    // This has to come first: a curve that runs back along its own line has a cross product of
    // zero and would pass as flat below.
    if (dot(u, v) < 0.0) return false;
    // q is 1 at link_tolerance; at a tolerance of 0.1 it is 10, so the length^4 bound grows by
    // 10^4 and the length^2 bound by 10^2.
    const double q = tol / link_tolerance;
    const double q2 = q * q;
    const vec3 c = cross(u, v);
    const double c2 = dot(c, c);
    if (c2 < link_flat_zero * (q2 * q2)) return true;
    const vec3 w{u.x + v.x, u.y + v.y, u.z + v.z};
    const double w2 = dot(w, w);
    if (w2 < link_flat_zero * q2) return true;
    // Compares squared distances without a root or a division. Halves (1, 0.02, 0) and (1, -0.02,
    // 0) give c2 = 0.0016 and w2 = 4; at tolerance 0.01 the bound is 0.0004, so the interval is
    // split.
    return c2 <= tol * tol * w2;
}

// A parameter interval of one segment with its end points, kept so that a split has to evaluate
// the middle point alone.
struct stack_entry {
    vec3 a;
    vec3 b;
    double s0;
    double s1;
};

int no_memory() {
    (void)msg_double(link_msg_error_class, link_msg_no_memory, "* Error: no memory", 0.0);
    return -1;
}

// The growing output of the subdivision.
struct approx_output {
    vec3* points = nullptr;
    std::int32_t count = 0;
    std::int32_t room = 0;

    bool push(const vec3& p) {
        if (count >= room) {
            const std::int32_t grown = capacity_grow_double(room);
            (void)msg_printf_double(link_msg_trace_class, "*  curveApprox: realloc", 0.0);
            // The room is raised only after the array has really grown, so a failed push leaves
            // count within room.
            if (grown < 0 || !capacity_realloc(&points, grown)) return false;
            room = grown;
        }
        points[count++] = p;
        return true;
    }
};

}  // namespace

// k[i] belongs to s^i, so k[0] is the value at s = 0 and the four add up to d at s = 1. The values
// 0, 0, 1, 1 give 0, 0, 3, -2.
double* cubic_coeffs_new(double a, double b, double c, double d) {
    auto* k = capacity_alloc<double>(cubic_order);
    if (k == nullptr) return nullptr;
    k[0] = a;
    k[1] = 3.0 * (b - a);
    k[2] = 3.0 * (a - 2.0 * b + c);
    k[3] = 3.0 * (b - c) - a + d;
    return k;
}

cubic3d* cubic_segments_new(const vec3* p0, const vec3* p1, const vec3* p2, const vec3* p3, double length) {
    if (p0 == nullptr || p1 == nullptr || p2 == nullptr || p3 == nullptr) return nullptr;
    // The earlier release tells of a lack of memory here.
    const auto out_of_memory = [] {
        if (earlier_release()) (void)no_memory();
        return nullptr;
    };
    auto* s = static_cast<cubic3d*>(mem_alloc_zero(sizeof(cubic3d)));
    if (s == nullptr) return out_of_memory();
    s->knots = capacity_alloc<double>(2);
    s->segments = capacity_alloc<cubic_segment>(1);
    if (s->knots == nullptr || s->segments == nullptr) {
        cubic_segments_free(s);
        return out_of_memory();
    }
    s->count = 1;
    s->knots[0] = 0.0;
    // The length goes into the knots alone; cubic3d_point does not read them and expects s from 0
    // to 1 whatever the length.
    s->knots[1] = length;
    cubic_segment& seg = s->segments[0];
    seg.order = cubic_order;
    seg.x = cubic_coeffs_new(p0->x, p1->x, p2->x, p3->x);
    seg.y = cubic_coeffs_new(p0->y, p1->y, p2->y, p3->y);
    seg.z = cubic_coeffs_new(p0->z, p1->z, p2->z, p3->z);
    // Tested after all three assignments, so that each pointer holds an array or null when the
    // segment is freed.
    if (seg.x == nullptr || seg.y == nullptr || seg.z == nullptr) {
        cubic_segments_free(s);
        return out_of_memory();
    }
    return s;
}

void cubic3d_point(double s, vec3* out, const cubic_segment* segment) {
    if (out == nullptr || segment == nullptr) return;
    auto horner = [&](const double* c) {
        double v = 0.0;
        if (c == nullptr) return v;
        // Horner's rule from the highest power: 0, 0, 3, -2 at s = 0.5 runs through -2, 2, 1 and
        // ends at 0.5. A missing array counts as zero on its axis.
        for (int k = segment->order - 1; k >= 0; --k) v = v * s + c[k];
        return v;
    };
    *out = vec3{horner(segment->x), horner(segment->y), horner(segment->z)};
}

cubic3d* link_cubic(const vec3* p0, const vec3* a, const vec3* p1, const vec3* b, double bulge) {
    if (p0 == nullptr || a == nullptr || p1 == nullptr || b == nullptr) return nullptr;
    vec3 u0 = sub(*p0, *a);
    // Points from b back to p1, against the travel, so that the second control point is laid off
    // from p1 on the incoming side.
    vec3 u1 = sub(*p1, *b);
    const double l0 = vec3_len(&u0);
    const double l1 = vec3_len(&u1);
    const double zero = link_curve_zero_factor * vec3_dist(p0, p1);
    // The negated comparisons also refuse lengths that are not numbers. When p0 and p1 coincide,
    // zero is 0 and the tests against 0.0 guard the divisions below.
    if (!(l0 >= zero) || !(l1 >= zero) || !(l0 > 0.0) || !(l1 > 0.0)) return nullptr;
    u0 = vec3{u0.x / l0, u0.y / l0, u0.z / l0};
    u1 = vec3{u1.x / l1, u1.y / l1, u1.z / l1};
    vec3 sum{u0.x + u1.x, u0.y + u1.y, u0.z + u1.z};
    // Opposite directions would make the divisor of k almost zero; after the turn the sum has a
    // length of about 2.
    if (vec3_len(&sum) < link_direction_zero) {
        u1 = vec3{-u1.x, -u1.y, -u1.z};
        sum = vec3{u0.x + u1.x, u0.y + u1.y, u0.z + u1.z};
    }
    // The cubic's middle lies 3k/8 times the sum of the directions away from the middle of p0-p1,
    // and k makes this the bulge. With equal directions (sum 2) and bulge 5, k is 6.67 and the
    // offset 0.375 * 6.67 * 2 = 5.
    const double k = 8.0 * bulge / (3.0 * vec3_len(&sum));
    const vec3 c1{p0->x + k * u0.x, p0->y + k * u0.y, p0->z + k * u0.z};
    const vec3 c2{p1->x + k * u1.x, p1->y + k * u1.y, p1->z + k * u1.z};
    return cubic_segments_new(p0, &c1, &c2, p1, 1.0);
}

int curve3DApprox(const cubic3d* spline, double tolerance, vec3** out_points, std::int32_t* out_count) {
    if (out_points == nullptr || out_count == nullptr) return -1;
    *out_points = nullptr;
    *out_count = 0;
    (void)msg_printf_double(link_msg_trace_class, "* curve3DApprox: start", 0.0);
    if (spline == nullptr || spline->count < 1 || spline->segments == nullptr) return 0;
    approx_output out;
    out.points = capacity_alloc<vec3>(link_approx_room);
    if (out.points == nullptr) return no_memory();
    out.room = link_approx_room;
    (void)msg_printf_int(link_msg_trace_class, "* curve3DApprox: %10d", link_approx_room);
    vec3 first{0, 0, 0};
    // Just the first segment gives its start; after that each accepted interval adds its end, so
    // joints between segments are not doubled.
    cubic3d_point(0.0, &first, &spline->segments[0]);
    (void)out.push(first);  // room for 51 points was just made
    std::array<stack_entry, link_stack_size> stack{};
    for (std::int32_t k = 0; k < spline->count; ++k) {
        const cubic_segment* seg = &spline->segments[k];
        vec3 a{0, 0, 0}, b{0, 0, 0};
        cubic3d_point(0.0, &a, seg);
        cubic3d_point(1.0, &b, seg);
        int top = 0;
        stack[0] = stack_entry{a, b, 0.0, 1.0};
        while (top >= 0) {
            const stack_entry e = stack[static_cast<std::size_t>(top)];
            const double sm = (e.s0 + e.s1) / 2;
            vec3 pm{0, 0, 0};
            cubic3d_point(sm, &pm, seg);
            // The entries below top are right halves still waiting. The guard keeps the write at
            // top + 1 inside the stack; an interval starting at 0 that gets here spans 1/1024 of
            // the segment.
            const bool deepest = top == link_stack_depth_max;
            if (deepest || flat_enough(e.a, pm, e.b, tolerance)) {
                if (deepest) {
                    (void)msg_printf_double(link_msg_error_class,
                                            "* Warning: converting spline to polyline: Stack Overflow", 0.0);
                }
                if (!out.push(e.b)) {
                    sys_free(out.points);
                    return no_memory();
                }
                --top;
            } else {
                // Splitting 0 to 1 leaves 0.5 to 1 here and puts 0 to 0.5 above it; if both are
                // flat, the points at 0.5 and 1 come out in that order.
                stack[static_cast<std::size_t>(top)] = stack_entry{pm, e.b, sm, e.s1};
                ++top;
                stack[static_cast<std::size_t>(top)] = stack_entry{e.a, pm, e.s0, sm};
            }
        }
    }
    (void)msg_printf_int(link_msg_trace_class, "* curve3DApprox: %10d", out.count);
    *out_points = out.points;
    *out_count = out.count;
    return 0;
}

int link_curve_points(const vec3* p0, const vec3* a, const vec3* p1, const vec3* b, double bulge, double tolerance,
                      vec3** out_points, std::int32_t* out_count) {
    if (out_points == nullptr || out_count == nullptr) return -1;
    *out_points = nullptr;
    *out_count = 0;
    cubic3d* cubic = link_cubic(p0, a, p1, b, bulge);
    if (cubic == nullptr) return -1;
    vec3* points = nullptr;
    std::int32_t n = 0;
    const int r = curve3DApprox(cubic, tolerance, &points, &n);
    cubic_segments_free(cubic);
    if (r != 0) return -1;
    double length = 0.0;
    for (std::int32_t i = 1; i < n; ++i) length += vec3_dist(&points[i - 1], &points[i]);
    // For a link over a distance of 10 with bulge 5 the polyline may be up to 20 long. The ends
    // are not null here, since link_cubic has refused null ones.
    if (length > vec3_dist(p0, p1) + 2.0 * bulge) {
        sys_free(points);
        return -1;
    }
    *out_points = points;
    *out_count = n;
    return 0;
}

profile_curve* link_curve(const vec3* p0, const vec3* a, const vec3* p1, const vec3* b, int lower) {
    if (p0 == nullptr || p1 == nullptr) return nullptr;
    const double d = vec3_dist(p0, p1);
    // Coincident ends have no link to make (nor ends closer than the limit's share).
    if (d < link_min_share * g_link_curve_limit || !(d > 0.0)) return nullptr;
    const double bulge = link_bulge_share * d;
    vec3* points = nullptr;
    std::int32_t n = 0;
    if (link_curve_points(p0, a, p1, b, bulge, link_tolerance, &points, &n) != 0 || n < 1) {
        sys_free(points);
        return nullptr;
    }
    pt2* xy = capacity_alloc<pt2>(n);
    double* heights = capacity_alloc<double>(n);
    profile_curve* c = nullptr;
    if (xy != nullptr && heights != nullptr) {
        for (std::int32_t i = 0; i < n; ++i) {
            xy[i] = pt2{points[i].x, points[i].y};
            heights[i] = points[i].z;
        }
        c = pcurve_new(xy, n, 'p');
    }
    sys_free(points);
    // Serves a missing array as well as a failed pcurve_new; until the curve owns them, both
    // arrays have to be freed here.
    if (c == nullptr) {
        sys_free(xy);
        sys_free(heights);
        return nullptr;
    }
    c->owns_points = 1;
    c->heights = heights;
    // For five points m is 2 and the shares are 0, 0.5, 1, 0.5, 0; for six they are 0, 0.5, 1, 1,
    // 0.5, 0, so the ends keep their height. Fewer than three points give m = 0, which would
    // divide by zero.
    const std::int32_t m = (n - 1) / 2;
    if (lower != 0 && m > 0) {
        for (std::int32_t i = 0; i < n; ++i) {
            const double share = i <= m ? static_cast<double>(i) / m : static_cast<double>(n - 1 - i) / m;
            heights[i] -= bulge * share;
        }
    }
    // Done after the sinking, because the lowered heights lengthen the 3D path that
    // link_curve_points has measured.
    if (link_curve_length_ok(c) != 1) {
        pcurve_free_list(c);
        return nullptr;
    }
    return c;
}

void link_curve_set_limit(double value) { g_link_curve_limit = value; }
double link_curve_limit() { return g_link_curve_limit; }

int link_curve_length_ok(const profile_curve* curve) {
    if (!(std::fabs(g_link_curve_limit) > 0.0)) return 1;
    return pcurve_length3(curve) <= link_max_factor * g_link_curve_limit ? 1 : 0;
}

}  // namespace tarnwick
