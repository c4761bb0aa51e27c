// Directional contact of the cutter with the triangles of a triangle-list model (kind 3):
// the ball part's contact with one triangle, the dispatch of one triangle by cutter type
// (ball here, flat and torus in dir_contact.h) and the scans over candidate triangles that
// keep the highest lift, stop at the first sufficient one, or also visit the model's parts.
// A scan over a point P with reach x moves the reference point from S = P - x.D along the
// unit direction D; a triangle's distance Q places it at S - Q.D and its lift is x + Q: how
// far the reference point must move back against D from P to touch the triangle. The scan's
// start point, reach and direction and the ball's scratch values are module state.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "contact/drop_query.h"
#include "geom/types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick {

struct model;
struct tool_shape;

// A lift counts from this fraction of the tool's radius.
inline constexpr double tool_contact_min_lift_rel = 1e-5;
// The stop rule of downward scans: the limit lies this fraction of the tool's radius above
// the lowest reach, like the least lift that counts.
inline constexpr double tool_contact_stop_rel = 1e-5;
// Directions whose z is below minus this move down (the stop rule is active); a direction
// whose x and y are both within it is straight down.
inline constexpr double tool_contact_down_tol = 1e-5;
// With the far-limit switch on, a distance beyond the start point by more than this is
// replaced by the previous call's distance.
inline constexpr double contact_dir_far_distance = 0.1;

// The far-limit switch of the directional maximum searches (0 at load).
void contact_dir_far_limit_set(int on);
[[nodiscard]] int contact_dir_far_limit();

// Ball contact with one triangle along the search direction: 0 when the triangle's best
// contact does not exceed q's height, else q's height and contact raised and 2 (face) or 1
// (edge or vertex).
int tool_contact_ball(drop_query* q);
// The plane values of the ball's scratch (edges, area vector, unit normal turned along the
// search direction, its attitude w and plane offset) from the corners and direction that
// tool_contact_ball stored; the face switch: 0 no face (degenerate or square to the
// direction), 2 square to the direction, else 1. tool_contact_ball skips this for a triangle
// clear of the ball's tube.
int ball_plane_set();
// The three tests of tool_contact_ball over the ball's scratch values.
int ball_face_edges_contact(int face_flag, double* best);
int ball_edge_contact(const vec3* a, const vec3* b, double* best);
int ball_vertex_contact(const vec3* v, double* best);

// The scans' box test for a ball: every contact of the ball moving along the line through
// the start point lies within its radius of the line, so a candidate whose box keeps clear of
// the line by more than the radius (and a margin far beyond the rounding of the exact tests)
// has none. The box widened that much is cut with the line axis by axis; an empty cut rules
// the candidate out before its corners are read. Off (rules nothing out) for other tools and
// for a direction that is not a unit vector, whose distances are no distances.
inline constexpr double ball_box_margin = 1e-6;
inline constexpr double ball_box_margin_rel = 1e-6;        // of the radius
inline constexpr double ball_box_margin_coord_rel = 1e-9;  // of the start point's coordinates
inline constexpr double ball_box_unit_tol = 1e-12;
// The same box also bounds the lift: a ball that touches a point X lies within its radius of
// X, so its reference point moved back by the lift from P = S + x.D has
// lift <= radius + (P - X).D over the box, with the margin added (lift_bound). A candidate
// whose bound stays below the least lift that counts, or below the best lift a scan already
// holds, cannot change the scan's result.
inline constexpr double ball_lift_margin_coord_rel = 1e-7;  // of the coordinates and the reach

// The sphere about a triangle's centroid g through its farthest corner (radius spread): what the
// ball's tube test and tri_lift_bound read of a triangle. A scan's short list keeps it for its
// entries; the values are the same, bit for bit, as those made from the corners at each test.
struct tri_sphere {
    vec3 g;
    double spread;
};
[[nodiscard]] tri_sphere tri_sphere_of(const tri3& t);

struct ball_box_filter {
    bool on = false;
    bool bounds = false;  // lift_bound may be used
    double s[3]{};
    double d[3]{};
    double inv[3]{};
    double p[3]{};  // S + x.D
    double widen = 0.0;
    double radius = 0.0;
    double lift_slack = 0.0;
    // True when the box (lo, hi) lies farther than the radius from the line.
    [[nodiscard]] bool clear(const vec3& lo, const vec3& hi) const;
    // The largest lift a contact inside the box (lo, hi) may have, margin included; `margin`:
    // the box's ball_lift_box_margin, when the caller keeps it.
    [[nodiscard]] double lift_bound(const vec3& lo, const vec3& hi) const;
    [[nodiscard]] double lift_bound(const vec3& lo, const vec3& hi, double margin) const;
    // The same for the triangle t in that box, from the sphere about its centroid through its
    // farthest corner: a contact X lies no farther ahead along the direction than the sphere's
    // front and no nearer the line than the sphere's near side, where the ball reaches less
    // far back than its radius. With the box's margin.
    [[nodiscard]] double tri_lift_bound(const tri3& t, const vec3& lo, const vec3& hi) const;
    [[nodiscard]] double tri_lift_bound(const tri_sphere& t, const vec3& lo, const vec3& hi) const;
};
// Inline: the scans and their short lists' picks run it over most of their candidates. Written
// out axis by axis (x, y, z) with each axis's operations in this order; a loop over copies of
// the corners into arrays cost as much again.
namespace ball_box_detail {
// One axis of the cut: true when the line runs parallel to the slab and outside it (no number
// never rules out); else the slab's entry and exit parameters narrow (t0, t1).
inline bool slab_misses(double lo, double hi, double widen, double s, double d, double inv, double* t0,
                        double* t1) {
    const double below = lo - widen - s;
    const double above = hi + widen - s;
    if (d == 0.0) return below > 0.0 || above < 0.0;
    double u = below * inv, v = above * inv;
    if (u > v) std::swap(u, v);
    if (u > *t0) *t0 = u;
    if (v < *t1) *t1 = v;
    return false;
}
}  // namespace ball_box_detail

inline bool ball_box_filter::clear(const vec3& lo, const vec3& hi) const {
    if (!on) return false;
    double t0 = -std::numeric_limits<double>::infinity();
    double t1 = std::numeric_limits<double>::infinity();
    if (ball_box_detail::slab_misses(lo.x, hi.x, widen, s[0], d[0], inv[0], &t0, &t1)) return true;
    if (ball_box_detail::slab_misses(lo.y, hi.y, widen, s[1], d[1], inv[1], &t0, &t1)) return true;
    if (ball_box_detail::slab_misses(lo.z, hi.z, widen, s[2], d[2], inv[2], &t0, &t1)) return true;
    return t0 > t1;
}

#if defined(__SSE2__)
// ball_box_filter::clear for a filter that is on and whose line moves along x and along y
// (usable), with x and y side by side in one register: the same operations on each axis as
// the filter's own test, in the same order. The cut keeps the largest entry and the least exit
// parameter that is a number; which axis gives them changes neither, nor the outcome of
// comparing them. Made once for a scan, it tests the scan's boxes.
struct ball_box_pairs {
    bool usable = false;
    __m128d widen, s_xy, inv_xy, none_below, none_above;
    double widen_z, s_z, d_z, inv_z;
    explicit ball_box_pairs(const ball_box_filter& f)
        : usable(f.on && f.d[0] != 0.0 && f.d[1] != 0.0),
          widen(_mm_set1_pd(f.widen)),
          s_xy(_mm_set_pd(f.s[1], f.s[0])),
          inv_xy(_mm_set_pd(f.inv[1], f.inv[0])),
          none_below(_mm_set1_pd(-std::numeric_limits<double>::infinity())),
          none_above(_mm_set1_pd(std::numeric_limits<double>::infinity())),
          widen_z(f.widen),
          s_z(f.s[2]),
          d_z(f.d[2]),
          inv_z(f.inv[2]) {}
    // The box's x and y corners as loaded pairs (lo_xy, hi_xy), its z extent lo_z, hi_z.
    [[nodiscard]] bool clear(__m128d lo_xy, __m128d hi_xy, double lo_z, double hi_z) const {
        const __m128d below = _mm_sub_pd(_mm_sub_pd(lo_xy, widen), s_xy);
        const __m128d above = _mm_sub_pd(_mm_add_pd(hi_xy, widen), s_xy);
        const __m128d u = _mm_mul_pd(below, inv_xy);
        const __m128d v = _mm_mul_pd(above, inv_xy);
        // u > v ? v : u and u > v ? u : v; then each narrows the cut from minus and plus
        // infinity, a parameter that is no number leaving it.
        const __m128d t0_xy = _mm_max_pd(_mm_min_pd(v, u), none_below);
        const __m128d t1_xy = _mm_min_pd(_mm_max_pd(u, v), none_above);
        const double t0_x = _mm_cvtsd_f64(t0_xy), t0_y = _mm_cvtsd_f64(_mm_unpackhi_pd(t0_xy, t0_xy));
        const double t1_x = _mm_cvtsd_f64(t1_xy), t1_y = _mm_cvtsd_f64(_mm_unpackhi_pd(t1_xy, t1_xy));
        double t0 = t0_y > t0_x ? t0_y : t0_x;
        double t1 = t1_y < t1_x ? t1_y : t1_x;
        const double below_z = lo_z - widen_z - s_z;
        const double above_z = hi_z + widen_z - s_z;
        if (d_z == 0.0) return below_z > 0.0 || above_z < 0.0 || t0 > t1;
        const double uz = below_z * inv_z, vz = above_z * inv_z;
        const double first = uz > vz ? vz : uz;
        const double last = uz > vz ? uz : vz;
        if (first > t0) t0 = first;
        if (last < t1) t1 = last;
        return t0 > t1;
    }
    [[nodiscard]] bool clear(const vec3& lo, const vec3& hi) const {
        return clear(_mm_loadu_pd(&lo.x), _mm_loadu_pd(&hi.x), lo.z, hi.z);
    }
};
#endif

// The part of the lift bounds' margin that grows with a box's coordinates: the tests'
// distances round with the size of the coordinates, more so on faces and edges almost along the
// direction. ball_lift_margin_coord_rel times the sum of the magnitudes of the box's coordinates,
// summed as lift_bound sums them (from 0, x, y, z in pairs) and as tri_lift_bound does (one
// after the other). They depend on the box alone: a scan's short list keeps them for its entries.
inline double ball_lift_box_margin(const vec3& lo, const vec3& hi) {
    double size = 0.0;
    size += std::fabs(lo.x) + std::fabs(hi.x);
    size += std::fabs(lo.y) + std::fabs(hi.y);
    size += std::fabs(lo.z) + std::fabs(hi.z);
    return ball_lift_margin_coord_rel * size;
}
inline double ball_lift_tri_margin(const vec3& lo, const vec3& hi) {
    const double size = std::fabs(lo.x) + std::fabs(hi.x) + std::fabs(lo.y) + std::fabs(hi.y) + std::fabs(lo.z) +
                        std::fabs(hi.z);
    return ball_lift_margin_coord_rel * size;
}

// Inline as well: a scan's candidates that pass the box test meet it first. Axis by axis like
// clear, the sums from 0 in the order x, y, z.
inline double ball_box_filter::lift_bound(const vec3& lo, const vec3& hi, double margin) const {
    // The corner of the box farthest back along the direction, measured from P.
    double back = 0.0;
    back += ((d[0] > 0.0 ? lo.x : hi.x) - p[0]) * d[0];
    back += ((d[1] > 0.0 ? lo.y : hi.y) - p[1]) * d[1];
    back += ((d[2] > 0.0 ? lo.z : hi.z) - p[2]) * d[2];
    // The slack grows with the box's coordinates too.
    const double slack = lift_slack + margin;
    const double bound = radius - back + slack;
    return bound == bound ? bound : std::numeric_limits<double>::infinity();
}
inline double ball_box_filter::lift_bound(const vec3& lo, const vec3& hi) const {
    return lift_bound(lo, hi, ball_lift_box_margin(lo, hi));
}

// The least float whose value is not below v, and the greatest not above it (no number for
// no number): for every float f, f >= contact_float_not_below(v) exactly when double(f) >= v and
// f < contact_float_not_below(v) exactly when double(f) < v; the same with <= and > for
// contact_float_not_above. The walks test the cell index's float boxes against the doubles of
// a scan so, without converting each box.
inline float contact_float_not_below(double v) {
    constexpr double top = std::numeric_limits<float>::max();
    constexpr float inf_f = std::numeric_limits<float>::infinity();
    if (v != v) return std::numeric_limits<float>::quiet_NaN();
    if (v > top) return inf_f;
    if (v < -top) return v == -std::numeric_limits<double>::infinity() ? -inf_f : -std::numeric_limits<float>::max();
    float f = static_cast<float>(v);
    if (static_cast<double>(f) < v) f = std::nextafter(f, inf_f);
    return f;
}
inline float contact_float_not_above(double v) { return -contact_float_not_below(-v); }

// The scans' tube test of a ball moving from s along dir: true when the triangle's sphere
// keeps clear of the tube of the radius about the line by more than the test's slack (never
// for a dir that is not a unit vector).
[[nodiscard]] bool ball_tube_clear(const tri_sphere& t, const vec3& s, const vec3& dir, double radius);
// The same outcome for the scan of filter (made with this reach) read off the distance that
// tri_lift_bound computes, where that settles it: 1 clear, 0 not clear, -1 left to the test.
[[nodiscard]] int ball_tube_decided(const ball_box_filter& filter, double reach, const tri_sphere& t);

// reach: x, how far P lies beyond the start point along the direction.
[[nodiscard]] ball_box_filter ball_box_filter_make(const tool_shape* tool, const vec3& start, const vec3& dir,
                                                   double reach = 0.0);

// The triangle against the tool from the current scan's start point (distance out -x at
// entry): the routine's code (0 no improvement) and, when non-zero, distance and contact.
// Types other than 1, 2 and 3 give 0. frame: where tri's frame is kept, or null.
int tool_triangle_contact(const tool_shape* tool, const tri3* tri, double* distance,
                          vec3* contact, drop_frame_slot* frame = nullptr);

// Highest lift over the candidates (null: every triangle, count ignored): 1 when some lift
// reached tool_contact_min_lift_rel of the tool's radius, lift and contact of the highest;
// else 0 and lift 0. 0 at once without a triangle list or tool.
int tool_contact_max(model* m, const std::int32_t* items, std::int32_t count, const vec3* p,
                     const vec3* d, double x, double* lift, vec3* contact);
// 1 and the contact of the first candidate whose lift reaches the model's step_min, else 0.
int tool_contact_first(model* m, const std::int32_t* items, std::int32_t count, const vec3* p,
                       const vec3* d, double x, vec3* contact);
// tool_contact_max over the model and then over every triangle of every part (its own tool
// and boxes, no stop rule).
int tool_contact_max_parts(model* m, const std::int32_t* items, std::int32_t count,
                           const vec3* p, const vec3* d, double x, double* lift,
                           vec3* contact);

}  // namespace tarnwick
