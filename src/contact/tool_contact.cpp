// The ball's directional contact and the candidate scans of triangle-list models. The ball
// keeps its triangle, edge vectors, plane and best contact in one scratch record; the scans
// set the shared search direction (dir_contact.h) before the first candidate so that the
// flat and torus primitives move along the same line.
#include "contact/tool_contact.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "contact/dir_contact.h"
#include "contact/scan_cands.h"
#include "contact/tri_frames.h"
#include "geom/cell_bins.h"
#include "geom/model.h"
#include "geom/trilist.h"
#include "geom/types.h"

namespace tarnwick {
namespace {

inline vec3 sub(const vec3& a, const vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 scale(const vec3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
inline double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(const vec3& a, const vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double len(const vec3& a) { return std::sqrt(dot(a, a)); }
inline double sqrt0(double v) { return v > 0.0 ? std::sqrt(v) : 0.0; }

struct ball_scratch {
    vec3 a, b, c;
    vec3 e1, e2;
    vec3 area;  // E1 x E2 (drop_face_cross)
    vec3 n;
    double w;
    double d;
    vec3 s;
    vec3 dir;
    double radius;
    vec3 contact;
};
constinit ball_scratch g_ball{};

struct scan_state {
    vec3 start;
    double reach;
    vec3 dir;
    double last_distance;  // what the last tool_triangle_contact left
};
constinit scan_state g_scan{};

constinit int g_far_limit = 0;

int triangle_contact(const tool_shape* tool, const tri3* tri, double* distance, vec3* contact,
                     drop_frame_slot* frame, const tri_sphere* sphere, bool in_tube = false);

// Ball face: the centre C = S - Q.D touches the plane at C + R.N (N turned along D).
int ball_face(double* best) {
    const ball_scratch& b = g_ball;
    const double q = (dot(b.n, b.s) + b.d + b.radius) / b.w;
    const vec3 x{b.s.x + b.radius * b.n.x - q * b.dir.x, b.s.y + b.radius * b.n.y - q * b.dir.y,
                 b.s.z + b.radius * b.n.z - q * b.dir.z};
    // The least-squares coefficients of X - V0 over E1, E2, taken with c = E1 x E2 as
    // ((Q x E2) . c) / (c . c) and ((E1 x Q) . c) / (c . c): no cancellation on thin triangles.
    const vec3 xa = sub(x, b.a);
    const double den = dot(b.area, b.area);
    const double u = dot(cross(xa, b.e2), b.area) / den;
    const double v = dot(cross(b.e1, xa), b.area) / den;
    if (!(u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0 && u + v <= 1.0)) return 0;
    *best = q;
    g_ball.contact = x;
    return 2;
}

double tool_ring_radius(const tool_shape& t) {
    return t.type == tool_type_torus ? t.radius - t.corner : t.radius;
}

struct scan_setup {
    bool down;
    double stop;
    double lo_x, hi_x, lo_y, hi_y;
};

scan_setup begin_scan(const vec3& p, const vec3& d, double x, double r, bool flat_rule) {
    g_scan.start = {p.x - x * d.x, p.y - x * d.y, p.z - x * d.z};
    g_scan.reach = x;
    g_scan.dir = d;
    g_scan.last_distance = -x;
    contact_dir_direction_set(&d);
    scan_setup s{};
    s.down = d.z < -tool_contact_down_tol;
    s.stop = p.z - r + tool_contact_stop_rel * r;
    if (flat_rule && std::fabs(d.x) < tool_contact_down_tol &&
        std::fabs(d.y) < tool_contact_down_tol)
        s.stop = p.z + tool_contact_stop_rel * r;
    const vec3& st = g_scan.start;
    s.lo_x = std::fmin(p.x, st.x) - r;
    s.hi_x = std::fmax(p.x, st.x) + r;
    s.lo_y = std::fmin(p.y, st.y) - r;
    s.hi_y = std::fmax(p.y, st.y) + r;
    return s;
}

bool box_overlaps(const scan_setup& s, const vec3& lo, const vec3& hi) {
    return lo.x < s.hi_x && hi.x > s.lo_x && lo.y < s.hi_y && hi.y > s.lo_y;
}

// A cell's list reaches the box arrays at scattered places: the walk fetches the boxes of the
// item this many positions ahead while it tests the current one.
constexpr std::size_t scan_prefetch_ahead = 16;

// The fetch of the boxes of items[k] (tri_count boxes; an index outside them fetches nothing).
inline void scan_prefetch(const std::int32_t* items, std::int32_t k, std::int32_t tri_count, const vec3* lo,
                          const vec3* hi) {
    const std::int32_t i = items[k];
    if (static_cast<std::uint32_t>(i) < static_cast<std::uint32_t>(tri_count)) {
        __builtin_prefetch(&lo[i]);
        __builtin_prefetch(&hi[i]);
    }
}

// Walks positions [0, n) of a candidate list, or of a grid cell's list only the parts that may
// meet the scan's rectangle (geom/cell_bins.h): the other positions fail the box test, so the
// triangles tested and their order stay. With `stops`, the scan stops at the first box top below
// `floor`, met or not. visit(k) false ends the walk.
//
// visit(k) first skips an item whose box misses the scan's rectangle (box_overlaps), or with
// `stops` ends the walk at a top below the floor. Where the walk hands out the block's float
// boxes (rounded outward), an item whose float box misses the rectangle misses it with its own
// box, so it is passed over without reading its box: in a block given by its positions (no top
// there lies below the floor, or it would be given whole) and anywhere without `stops`.
template <class Visit>
void scan_walk(const std::int32_t* items, std::int32_t count, std::int32_t n, std::int32_t tri_count, const vec3* lo,
               const vec3* hi, const scan_setup& s, bool stops, double floor, Visit&& visit) {
    cell_bins_walk walk;
    if (items == nullptr ||
        !walk.open(items, count, lo, hi, s.lo_x, s.lo_y, s.hi_x, s.hi_y, stops ? floor : -cell_bins_no_floor)) {
        for (std::int32_t k = 0; k < n; ++k) {
            if (!visit(k)) return;
        }
        return;
    }
    // box_overlaps on the float boxes (contact_float_not_below).
    const float hx = contact_float_not_below(s.hi_x), lx = contact_float_not_above(s.lo_x);
    const float hy = contact_float_not_below(s.hi_y), ly = contact_float_not_above(s.lo_y);
    const auto may_meet = [&](const cell_bins_box& b) { return b.x0 < hx && b.x1 > lx && b.y0 < hy && b.y1 > ly; };
    cell_bins_part part;
    while (walk.next(&part)) {
        const cell_bins_box* near = part.boxes.empty() ? nullptr : part.boxes.data();
        const std::int32_t at = part.box_begin;
        if (near != nullptr && !stops) {
            for (std::int32_t k = part.begin; k < part.end; ++k) {
                if (may_meet(near[k - at]) && !visit(k)) return;
            }
        } else {
            for (std::int32_t k = part.begin; k < part.end; ++k) {
                if (k + static_cast<std::int32_t>(scan_prefetch_ahead) < part.end)
                    scan_prefetch(items, k + static_cast<std::int32_t>(scan_prefetch_ahead), tri_count, lo, hi);
                if (!visit(k)) return;
            }
        }
        const std::span<const std::int32_t> pos = part.positions;
        if (near != nullptr) {
            for (const std::int32_t k : pos) {
                if (may_meet(near[k - at]) && !visit(k)) return;
            }
            continue;
        }
        for (std::size_t j = 0; j < pos.size(); ++j) {
            if (j + scan_prefetch_ahead < pos.size()) scan_prefetch(items, pos[j + scan_prefetch_ahead], tri_count, lo, hi);
            if (!visit(pos[j])) return;
        }
    }
}

// The candidates a scan passed over on their lift bound since the last distance it knows, in
// the order met (with their positions in the walk). The far-limit rule gives a far candidate
// the distance the candidate before it left; when that one was passed over, its test is run
// then. Kept between scans for its memory.
struct passed_cand {
    std::int32_t pos;
    std::int32_t item;
};
constinit std::vector<passed_cand> g_passed{};

// The distance the last of the passed-over candidates left (`known`: what the candidate before
// them left): a candidate whose test finds nothing leaves -x, one under the least lift its own
// distance, a counted one its distance unless the far limit gave it the one before.
double passed_distance(const trilist* tris, const tool_shape* tool, drop_frame_slot* frames,
                       std::span<const passed_cand> passed, double known, double least) {
    const double x = g_scan.reach;
    for (std::size_t j = passed.size(); j-- > 0;) {
        const std::int32_t i = passed[j].item;
        double q = -x;
        vec3 c{};
        if (tool_triangle_contact(tool, &tris->items[i], &q, &c, frames != nullptr ? &frames[i] : nullptr) == 0)
            return -x;
        if (!(x + q >= least)) return q;
        if (!(g_far_limit != 0 && q > contact_dir_far_distance)) return q;
    }
    return known;
}

// The last position in (after, before) of an item that the scan's pick of a short list did
// not take and that overlaps the scan's rectangle (the scan found it clear of its line, a
// test that finds nothing), or -1: entries of the list left out of the pick, and items of the
// cell the list left out. e: the entry at position before.
std::int32_t left_out_met(const scan_cands_pick& pick, const scan_setup& s, const std::int32_t* items,
                          std::size_t e, std::int32_t after) {
    const scan_cands_set& set = *pick.set;
    for (bool current = true;; --e, current = false) {
        const std::int32_t end = set.pos[e];
        if (end <= after) return -1;
        if (!current && !pick.taken(e) && box_overlaps(s, set.lo[e], set.hi[e])) return end;
        const std::int32_t begin = std::max(e > 0 ? set.pos[e - 1] : -1, after);
        const double* g = &set.gap[4 * e];
        if (g[0] < s.hi_x && g[2] > s.lo_x && g[1] < s.hi_y && g[3] > s.lo_y) {
            for (std::int32_t k = end - 1; k > begin; --k) {
                const std::int32_t i = items[k];
                if (i >= 0 && i < set.tri_count && box_overlaps(s, set.lower[i], set.upper[i])) return k;
            }
        }
        if (e == 0) return -1;
    }
}

// The item that gave the last scan of a candidate list its highest lift. The next scan of the
// same list (the neighbouring point of a path, as a rule) most often finds its highest lift on
// that item again or near it.
struct scan_seed {
    const trilist* tris = nullptr;
    const std::int32_t* items = nullptr;
    std::int32_t count = 0;
    std::int32_t item = -1;
};
constinit scan_seed g_seed{};

// Every contact of the ball moving along the line through S in direction D lies on the
// triangle and within the ball's radius of the line. A triangle whose bounding sphere (about
// its centroid) keeps clear of that tube by more than the slack, which covers the rounding of
// the exact tests, has no contact. The tests measure distances from the line with D as given,
// which are distances only for a unit D; for any other D nothing is skipped.
constexpr double ball_tube_slack = 1e-6;
constexpr double ball_tube_slack_rel = 1e-12;
constexpr double ball_tube_unit_tol = 1e-12;

bool tube_clear(const tri_sphere& t, const vec3& s, const vec3& dir, double radius) {
    const double dd = dot(dir, dir);
    if (!(std::fabs(dd - 1.0) <= ball_tube_unit_tol)) return false;
    const vec3& g = t.g;
    const double spread = t.spread;
    const vec3 w = sub(g, s);
    const double along_d = dot(w, dir);
    const double off = std::sqrt(larger_of(dot(w, w) - along_d * along_d / dd, 0.0));
    const double slack =
        ball_tube_slack + ball_tube_slack_rel * (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z) + std::sqrt(dot(w, w)));
    return off - spread > radius + slack;
}

// The tube test decided from what tri_lift_parts_of computed, where that is certain: 1 clear,
// 0 not clear, -1 undecided (run tube_clear). Both measure the distance of the sphere's
// centre g from the same line, the tube test from S with D over D.D, the bound from
// P = S + x.D with D taken as unit. Against the exact distance, with |w| the larger offset
// and D.D within ball_tube_unit_tol of 1 (the filter's bounds require it): leaving out the
// division moves the squared distance by at most 1e-12 |w|^2, the rounding of each squared
// distance (offset, dots, difference) is a few ulps of |w|^2 and |w| + x, and the rounding
// of P a few ulps of |S|_1 + x; a square root turns an error e of a square into at most
// sqrt(e). The slack of the tube test lies between ball_tube_slack and that plus 1e-12 of
// |S|_1 + |w| + x, and the test's own comparison rounds by ulps of its terms. All of it stays
// below 1.11e-6 of |w| + x + spread plus 1.01e-12 of |S|_1 + radius: the margin of four times
// that leaves the test's outcome on the side the bound's distance shows; only a triangle
// whose sphere grazes the tube's border within the margin is left to the test.
constexpr double tube_decide_rel = 4e-6;
constexpr double tube_decide_coord_rel = 4e-12;
static_assert(ball_box_unit_tol <= ball_tube_unit_tol && ball_box_unit_tol <= 1e-12,
              "the filter's unit test must imply the tube test's and the bound above");

struct tube_decider {
    bool on = false;
    double reach_abs = 0.0;  // |x|
    double coords = 0.0;     // |S|_1 + radius
    double border = 0.0;     // radius + ball_tube_slack
};

tube_decider tube_decider_make(const ball_box_filter& f, const vec3& tube_dir, double reach) {
    tube_decider t;
    // The tube test must run on the filter's start and direction, bit for bit.
    if (!f.bounds || tube_dir.x != f.d[0] || tube_dir.y != f.d[1] || tube_dir.z != f.d[2]) return t;
    t.reach_abs = std::fabs(reach);
    t.coords = std::fabs(f.s[0]) + std::fabs(f.s[1]) + std::fabs(f.s[2]) + f.radius;
    t.border = f.radius + ball_tube_slack;
    t.on = std::isfinite(t.reach_abs) && std::isfinite(t.coords);
    return t;
}

inline int tube_decide(const tube_decider& t, const tri_sphere& sphere, double across, double w_sum) {
    if (!t.on) return -1;
    const double margin = tube_decide_rel * (w_sum + t.reach_abs + sphere.spread) + tube_decide_coord_rel * t.coords;
    const double gap = across - sphere.spread - t.border;
    if (gap > margin) return 1;
    if (gap < -margin) return 0;
    return -1;
}

// tri_lift_bound with the values it computes on the way that the tube test can use: the
// sphere's distance across from the line and the 1-norm of its offset from P.
struct tri_lift_parts {
    double bound;
    double across;
    double w_sum;
};
// margin: ball_lift_tri_margin of the triangle's box.
inline tri_lift_parts tri_lift_parts_of(const ball_box_filter& f, const tri_sphere& t, double margin) {
    const vec3& g = t.g;
    const double spread = t.spread;
    // From P along the direction, and across from the line.
    const vec3 w{g.x - f.p[0], g.y - f.p[1], g.z - f.p[2]};
    const double along = w.x * f.d[0] + w.y * f.d[1] + w.z * f.d[2];
    const double across = std::sqrt(larger_of(dot(w, w) - along * along, 0.0));
    const double near = across - spread - f.lift_slack;
    const double back = near > 0.0 ? sqrt0(f.radius * f.radius - near * near) : f.radius;
    const double bound = back - along + spread + f.lift_slack + margin;
    return {bound == bound ? bound : std::numeric_limits<double>::infinity(), across,
            std::fabs(w.x) + std::fabs(w.y) + std::fabs(w.z)};
}

// One triangle list scanned for the highest lift; stop rule only when `stop_rule`. A ball's
// candidate whose box bounds its lift below what could change the result (the least lift that
// counts, or the best lift found so far) is passed over untested. A ball's scan over a large
// cell takes the cell's short list for its place (scan_cands.h) when there is one.
//
// A ball's scan first tests the item that gave the previous scan of the same list its highest
// lift. When the walk will meet that item (it passes the walk's tests) and its lift counts and
// is not far, the highest lift of the scan is at least that lift, and every candidate whose
// bound stays below it is passed over as well: it cannot be the highest, and the far-limit
// rule reads its distance from the passed-over list as for any other. The walk checks that it
// met the item and found that lift; otherwise (a walk that stopped before the item) it runs
// again without the seed. The result is the same, bit for bit, as without a seed.
int scan_max(const trilist* tris, const vec3* lo, const vec3* hi, const tool_shape* tool,
             const std::int32_t* items, std::int32_t count, const scan_setup& s, bool stop_rule,
             double* lift, vec3* contact) {
    const double x = g_scan.reach;
    const std::int32_t n = items != nullptr ? count : tris->count;
    int result = 0;
    const bool stops = stop_rule && s.down;
    drop_frame_slot* frames = tri_frames_for(tris);
    const ball_box_filter filter = ball_box_filter_make(tool, g_scan.start, g_scan.dir, x);
    const tube_decider tube = tube_decider_make(filter, contact_dir_direction(), x);
    const double least = tool_contact_min_lift_rel * tool->radius;
    // What the last candidate tested left (at position settled), and those passed over after it.
    const double known_at_start = g_scan.last_distance;
    double known = known_at_start;
    std::int32_t settled = -1;
    std::vector<passed_cand>& passed = g_passed;
    passed.clear();
    const double lift_at_start = *lift;
    const vec3 contact_at_start = *contact;
    // The seed: its item and lift (none: -1 and minus infinity), whether the walk met it, and
    // the item of the highest lift so far.
    std::int32_t seed = -1;
    double seed_lift = -std::numeric_limits<double>::infinity();
    bool seed_met = false;
    std::int32_t best_item = -1;
    if (filter.bounds && g_seed.tris == tris && g_seed.items == items && g_seed.count == count &&
        g_seed.item >= 0 && g_seed.item < tris->count) {
        const std::int32_t i = g_seed.item;
        if (!(stops && hi[i].z < s.stop) && box_overlaps(s, lo[i], hi[i]) && !filter.clear(lo[i], hi[i])) {
            double q = -x;
            vec3 c{};
            if (tool_triangle_contact(tool, &tris->items[i], &q, &c, frames != nullptr ? &frames[i] : nullptr) != 0 &&
                x + q >= least && !(g_far_limit != 0 && q > contact_dir_far_distance)) {
                seed = i;
                seed_lift = x + q;
            }
        }
    }
    const auto settle = [&](double distance, std::int32_t k) {
        known = distance;
        settled = k;
        passed.clear();
    };
    cell_bins_walk cell;
    const scan_cands_pick pick =
        items != nullptr ? scan_cands_for(items, count, tris->count, lo, hi, filter,
                                          scan_cands_query{s.lo_x, s.hi_x, s.lo_y, s.hi_y, x,
                                                           stops ? s.stop : -std::numeric_limits<double>::infinity()},
                                          &cell)
                         : scan_cands_pick{};
    const scan_cands_set* set = pick.set;
    // The list's spheres of its entries, when it keeps them for these corners.
    tri_sphere* spheres =
        set != nullptr && set->corners == tris->items && pick.spheres.size() == set->pos.size() ? pick.spheres.data()
                                                                                                 : nullptr;
    // The list's margins of its entries' boxes, when it keeps them.
    const scan_cands_margins* margins =
        set != nullptr && set->margin.size() == set->pos.size() ? set->margin.data() : nullptr;
    // The lift that a candidate must exceed to change the result.
    const auto floor_lift_now = [&]() {
        const double beat = result != 0 ? *lift : least;
        return beat > seed_lift ? beat : seed_lift;
    };
    // A candidate passed over on its bound; false when the list has no room (it is tested then).
    const auto pass_over = [&](std::int32_t k, std::int32_t i) {
        try {
            passed.push_back(passed_cand{k, i});
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    // The candidate's sphere bound and exact tests, once its box has passed the walk's tests and
    // the box's bound (below; box_below: the box's bound passed it over but the list had no
    // room). Out of line: most candidates end at the box tests, which the walks' loops run inline.
    const auto visit_near = [&](std::int32_t k, std::size_t e, std::int32_t i, const vec3& blo, const vec3& bhi,
                                const scan_cands_margins* mg, tri_sphere* sp, bool box_below)
                                __attribute__((noinline)) {
        const double floor_lift = floor_lift_now();
        tri_sphere own;
        const auto sphere = [&]() -> const tri_sphere& {
            if (sp == nullptr) {
                own = tri_sphere_of(tris->items[i]);
                sp = &own;
            } else if (sp->spread < 0.0) {
                *sp = tri_sphere_of(tris->items[i]);
            }
            return *sp;
        };
        // The tube test's outcome when the bound's values settle it (tube_decide).
        int tube_out = -1;
        if (filter.bounds && !box_below) {
            const tri_lift_parts parts =
                tri_lift_parts_of(filter, sphere(), mg != nullptr ? mg->tri : ball_lift_tri_margin(blo, bhi));
            const bool below = parts.bound < floor_lift;
            if (!below) tube_out = tube_decide(tube, *sp, parts.across, parts.w_sum);
            // Without room in the list, tested after all.
            if (below && pass_over(k, i)) return true;
        }
        if (tube_out == 1) {
            // What triangle_contact leaves for a triangle clear of the tube.
            g_scan.last_distance = -x;
            settle(-x, k);
            return true;
        }
        double q = -x;
        vec3 c{};
        if (triangle_contact(tool, &tris->items[i], &q, &c, frames != nullptr ? &frames[i] : nullptr,
                             sp != nullptr ? &sphere() : nullptr, tube_out == 0) == 0) {
            settle(-x, k);
            return true;
        }
        if (!(x + q >= least)) {
            settle(q, k);
            return true;
        }
        // A far candidate takes the previous candidate's distance; that one has been through
        // this rule already, so a run of far candidates never lets a far contact through.
        if (g_far_limit != 0 && q > contact_dir_far_distance) {
            // An item the short list left out may have come last: a test that found nothing.
            if (set != nullptr && (known != -x || !passed.empty())) {
                const std::int32_t met = left_out_met(pick, s, items, e, settled);
                if (met >= 0) {
                    known = -x;
                    settled = met;
                    std::size_t after = 0;
                    while (after < passed.size() && passed[after].pos < met) ++after;
                    passed.erase(passed.begin(), passed.begin() + static_cast<std::ptrdiff_t>(after));
                }
            }
            q = passed.empty() ? known : passed_distance(tris, tool, frames, passed, known, least);
        }
        settle(q, k);
        result = 1;
        if (i == seed && x + q == seed_lift) seed_met = true;
        if (x + q > *lift) {
            *lift = x + q;
            *contact = c;
            best_item = i;
        }
        return true;
    };
    // The walk's own tests, read from copies that the exact tests cannot reach; without the stop
    // rule the stop height is minus infinity, below every top.
    const std::int32_t tri_count = tris->count;
    const scan_setup box = s;
    const double stop_at = stops ? s.stop : -std::numeric_limits<double>::infinity();
    // Candidate at position k (entry e of the short list), item i with box (blo, bhi), the box's
    // margins mg (null: made from the box) and sphere slot sp (null: made from the corners when
    // needed; a slot not made yet is made there). `picked`: the pick marked it, which it does only for a box that overlaps the
    // rectangle and is not clear of the line, or whose top lies below the stop height. The
    // callers pass over an index outside the list before they read its box.
    const auto visit = [&](std::int32_t k, std::size_t e, std::int32_t i, const vec3& blo, const vec3& bhi,
                           const scan_cands_margins* mg, tri_sphere* sp, bool picked) __attribute__((always_inline)) {
        if (bhi.z < stop_at) return false;
        if (!picked && !box_overlaps(box, blo, bhi)) return true;
        if (!picked && filter.clear(blo, bhi)) {
            // What a contact test that finds nothing leaves for the next candidate.
            settle(-x, k);
            return true;
        }
        const bool box_below =
            filter.bounds &&
            filter.lift_bound(blo, bhi, mg != nullptr ? mg->box : ball_lift_box_margin(blo, bhi)) < floor_lift_now();
        if (box_below && pass_over(k, i)) return true;
        return visit_near(k, e, i, blo, bhi, mg, sp, box_below);
    };
    const auto walk = [&]() {
        if (set != nullptr) {
            // The walk stops at the first item below the floor, whether the list kept it or not.
            const std::int32_t end =
                !stops ? count : pick.first_below >= 0 ? pick.first_below : cell.first_below(s.stop);
            // The list's arrays, read from copies of their places: the walk's own stores (the
            // passed-over list's) cannot reach them, so they stay in registers across the entries.
            const std::int32_t* const pos = set->pos.data();
            const std::int32_t* const item = set->item.data();
            const vec3* const set_lo = set->lo.data();
            const vec3* const set_hi = set->hi.data();
            const std::size_t entries = set->pos.size();
            const std::uint64_t* const marks = pick.marks.data();
            const std::size_t words = pick.marks.size();
            const bool picked = !pick.all;
            const auto entry = [=, &visit](std::size_t e) {
                if (pos[e] >= end) return false;
                const std::int32_t i = item[e];
                if (i < 0 || i >= tri_count) return true;  // an index outside the list
                return visit(pos[e], e, i, set_lo[e], set_hi[e], margins != nullptr ? &margins[e] : nullptr,
                             spheres != nullptr ? &spheres[e] : nullptr, picked);
            };
            if (!picked) {
                for (std::size_t e = 0; e < entries; ++e) {
                    if (!entry(e)) break;
                }
            } else {
                // entry and visit written out for the marked entries (the pick made their box
                // tests), over a copy of the filter held in this frame, and the least lift that
                // passes a candidate over kept until a test changes it: only visit_near moves the
                // result or the best lift. The list keeps only items inside the triangle list
                // (set_fill), and with the stop rule `end` is the first position whose top lies
                // below the stop height: entry's index and stop tests never end or skip here.
                const ball_box_filter box_filter = filter;
                const bool bounds = box_filter.bounds;
                double floor_lift = floor_lift_now();
                for (std::size_t w = 0; w < words; ++w) {
                    for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
                        const std::size_t e = 64 * w + static_cast<std::size_t>(__builtin_ctzll(bits));
                        const std::int32_t k = pos[e];
                        if (k >= end) return;
                        const std::int32_t i = item[e];
                        const vec3& blo = set_lo[e];
                        const vec3& bhi = set_hi[e];
                        const scan_cands_margins* mg = margins != nullptr ? &margins[e] : nullptr;
                        const bool box_below =
                            bounds &&
                            box_filter.lift_bound(blo, bhi, mg != nullptr ? mg->box : ball_lift_box_margin(blo, bhi)) <
                                floor_lift;
                        if (box_below && pass_over(k, i)) continue;
                        visit_near(k, e, i, blo, bhi, mg, spheres != nullptr ? &spheres[e] : nullptr, box_below);
                        floor_lift = floor_lift_now();
                    }
                }
            }
        } else {
            // The list and the boxes by value, as above, and visit written out over copies of
            // the rectangle, the filter and the stop height, with the least lift that passes a
            // candidate over kept until a test changes it (as for the marked entries).
            const ball_box_filter box_filter = filter;
#if defined(__SSE2__)
            // The filter's test on x and y side by side where the line moves along both.
            const ball_box_pairs pairs(filter);
            const auto box_clear = [&pairs, &box_filter](const vec3& blo, const vec3& bhi) {
                return pairs.usable ? pairs.clear(blo, bhi) : box_filter.clear(blo, bhi);
            };
#else
            const auto box_clear = [&box_filter](const vec3& blo, const vec3& bhi) { return box_filter.clear(blo, bhi); };
#endif
            const scan_setup rect = box;
            const double stop_height = stop_at;
            double floor_lift = floor_lift_now();
            scan_walk(items, count, n, tri_count, lo, hi, s, stops, s.stop,
                      [=, &floor_lift, &floor_lift_now, &pass_over, &settle, &visit_near](std::int32_t k) {
                          const std::int32_t i = items != nullptr ? items[k] : k;
                          if (i < 0 || i >= tri_count) return true;  // an index outside the list
                          const vec3& blo = lo[i];
                          const vec3& bhi = hi[i];
                          if (bhi.z < stop_height) return false;
                          if (!box_overlaps(rect, blo, bhi)) return true;
                          if (box_clear(blo, bhi)) {
                              // What a contact test that finds nothing leaves for the next candidate.
                              settle(-x, k);
                              return true;
                          }
                          const bool box_below = box_filter.bounds &&
                                                 box_filter.lift_bound(blo, bhi, ball_lift_box_margin(blo, bhi)) < floor_lift;
                          if (box_below && pass_over(k, i)) return true;
                          visit_near(k, 0, i, blo, bhi, nullptr, nullptr, box_below);
                          floor_lift = floor_lift_now();
                          return true;
                      });
        }
    };
    walk();
    if (seed >= 0 && !seed_met) {
        // The walk did not meet the seed: its lift bounded nothing. The scan again without it.
        seed = -1;
        seed_lift = -std::numeric_limits<double>::infinity();
        result = 0;
        known = known_at_start;
        settled = -1;
        passed.clear();
        *lift = lift_at_start;
        *contact = contact_at_start;
        best_item = -1;
        walk();
    }
    if (filter.bounds) g_seed = scan_seed{tris, items, count, result != 0 ? best_item : -1};
    g_scan.last_distance = known;
    return result;
}

}  // namespace

tri_sphere tri_sphere_of(const tri3& t) {
    const vec3& a = t.v[0];
    const vec3& b = t.v[1];
    const vec3& c = t.v[2];
    const vec3 g{(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0, (a.z + b.z + c.z) / 3.0};
    const double spread =
        std::sqrt(larger_of(dot(sub(a, g), sub(a, g)),
                            larger_of(dot(sub(b, g), sub(b, g)), dot(sub(c, g), sub(c, g)))));
    return {g, spread};
}

bool ball_tube_clear(const tri_sphere& t, const vec3& s, const vec3& dir, double radius) {
    return tube_clear(t, s, dir, radius);
}

int ball_tube_decided(const ball_box_filter& filter, double reach, const tri_sphere& t) {
    const vec3 dir{filter.d[0], filter.d[1], filter.d[2]};
    const tri_lift_parts parts = tri_lift_parts_of(filter, t, ball_lift_tri_margin(t.g, t.g));
    return tube_decide(tube_decider_make(filter, dir, reach), t, parts.across, parts.w_sum);
}

double ball_box_filter::tri_lift_bound(const tri3& t, const vec3& lo, const vec3& hi) const {
    return tri_lift_bound(tri_sphere_of(t), lo, hi);
}

double ball_box_filter::tri_lift_bound(const tri_sphere& t, const vec3& lo, const vec3& hi) const {
    return tri_lift_parts_of(*this, t, ball_lift_tri_margin(lo, hi)).bound;
}

ball_box_filter ball_box_filter_make(const tool_shape* tool, const vec3& start, const vec3& dir, double reach) {
    ball_box_filter f;
    if (tool == nullptr || tool->type != tool_type_ball) return f;
    if (!(std::fabs(dot(dir, dir) - 1.0) <= ball_box_unit_tol)) return f;
    const double r = tool->radius;
    const double coords = std::fabs(start.x) + std::fabs(start.y) + std::fabs(start.z);
    if (!std::isfinite(coords) || !std::isfinite(r) || !(r >= 0.0)) return f;
    f.widen = r + ball_box_margin + ball_box_margin_rel * r + ball_box_margin_coord_rel * coords;
    f.s[0] = start.x, f.s[1] = start.y, f.s[2] = start.z;
    f.d[0] = dir.x, f.d[1] = dir.y, f.d[2] = dir.z;
    f.radius = r;
    for (int a = 0; a < 3; ++a) f.p[a] = f.s[a] + reach * f.d[a];
    f.lift_slack = ball_box_margin + ball_box_margin_rel * r + ball_lift_margin_coord_rel * (coords + std::fabs(reach));
    f.bounds = std::isfinite(reach) && std::isfinite(f.lift_slack);
    for (int a = 0; a < 3; ++a) f.inv[a] = f.d[a] != 0.0 ? 1.0 / f.d[a] : 0.0;
    f.on = true;
    return f;
}

void contact_dir_far_limit_set(int on) { g_far_limit = on; }
int contact_dir_far_limit() { return g_far_limit; }

int ball_vertex_contact(const vec3* v, double* best) {
    const vec3 w = sub(*v, g_ball.s);
    const double o = len(w);
    const double m = dot(g_ball.dir, w);
    const double r = sqrt0(o * o - m * m);
    const double big_r = g_ball.radius;
    if (r > big_r - drop_reach_rel * big_r) return 0;
    const double h = sqrt0(big_r * big_r - r * r);
    const double q = -m + h;
    if (q > *best) {
        *best = q;
        g_ball.contact = *v;
    }
    return 1;
}

int ball_edge_contact(const vec3* a, const vec3* b, double* best) {
    const vec3& d = g_ball.dir;
    const vec3& s = g_ball.s;
    const double big_r = g_ball.radius;
    const vec3 e = sub(*b, *a);
    // An edge parallel to D relative to its own length has no edge contact.
    const vec3 de = cross(d, e);
    const double l2 = dot(de, de);
    if (!(l2 > drop_axis_edge_sin * drop_axis_edge_sin * dot(e, e))) return 0;
    const double dl = std::sqrt(l2);
    const vec3 n = scale(de, 1.0 / dl);
    // |N.S - N.A| as |N.(S - A)|: far-off coordinates cancel first.
    const double f = std::fabs(dot(n, sub(s, *a)));
    if (f > big_r - drop_reach_rel * big_r) return 0;
    const vec3 nd = cross(n, d);
    const double ndl = len(nd);
    if (!(ndl > 0.0)) return 0;
    const vec3 m = scale(nd, 1.0 / ndl);
    const double el = len(e);
    const double c = dot(d, e) / el;
    const double sn = dl / el;  // |D x E| / |E|, not sqrt(1 - c^2), which cancels on steep edges
    const double h = sqrt0(big_r * big_r - f * f);
    const double k = -(c * h) / (sn * el) - dot(m, sub(*a, s)) / dot(m, e);
    if (!(k >= 0.0 && k <= 1.0)) return 0;
    const vec3 x{a->x + k * e.x, a->y + k * e.y, a->z + k * e.z};
    const double q = dot(d, sub(s, x)) + h * sn;
    if (q > *best) {
        *best = q;
        g_ball.contact = x;
    }
    return 1;
}

int ball_face_edges_contact(int face_flag, double* best) {
    if (face_flag != 0 && ball_face(best) == 2) return 2;
    int any = 0;
    any |= ball_edge_contact(&g_ball.a, &g_ball.b, best);
    any |= ball_edge_contact(&g_ball.a, &g_ball.c, best);
    any |= ball_edge_contact(&g_ball.b, &g_ball.c, best);
    any |= ball_vertex_contact(&g_ball.a, best);
    any |= ball_vertex_contact(&g_ball.b, best);
    any |= ball_vertex_contact(&g_ball.c, best);
    return any;
}

namespace {

bool ball_clear_of_tube(const ball_scratch& b) {
    return tube_clear(tri_sphere_of(tri3{{b.a, b.b, b.c}}), b.s, b.dir, b.radius);
}

}  // namespace

namespace {

// The plane values of the ball's scratch from the triangle's frame: a degenerate triangle
// keeps its raw area vector, no normal and w = 0 (no face).
int ball_plane_from(const drop_frame& f) {
    ball_scratch& b = g_ball;
    b.e1 = sub(b.b, b.a);
    b.e2 = sub(b.c, b.a);
    b.w = 0.0;
    b.d = 0.0;
    b.n = {0.0, 0.0, 0.0};
    b.area = f.area;
    if (f.face) {
        b.n = f.n_mul;
        if (dot(b.n, b.dir) < 0.0) b.n = scale(b.n, -1.0);
        b.w = std::fabs(dot(b.n, b.dir));
        b.d = -dot(b.n, b.a);
    }
    if (b.w < drop_vertical_gamma) return 0;
    return b.w > drop_horizontal_gamma ? 2 : 1;
}

}  // namespace

int ball_plane_set() {
    drop_frame own;
    drop_frame_make(tri3{{g_ball.a, g_ball.b, g_ball.c}}, &own);
    return ball_plane_from(own);
}

namespace {

// The ball's scratch from the query and the search direction.
void ball_scratch_set(const drop_query& q, const vec3& dir) {
    ball_scratch& b = g_ball;
    b.a = q.tri.v[0];
    b.b = q.tri.v[1];
    b.c = q.tri.v[2];
    b.s = q.pos;
    b.dir = dir;
    b.radius = q.radius;
    b.contact = {0.0, 0.0, 0.0};
}

// tool_contact_ball after its tube test, over the scratch ball_scratch_set left.
int ball_contact_in_tube(drop_query* q) {
    const ball_scratch& b = g_ball;
    drop_frame own;
    const int face_flag = ball_plane_from(drop_frame_of(q->frame, q->tri, &own));
    double best = dir_local_best_start;
    const int r = ball_face_edges_contact(face_flag, &best);
    if (r == 0 || !(best > q->height)) return 0;
    q->height = best;
    q->contact = b.contact;
    return r;
}

}  // namespace

int tool_contact_ball(drop_query* q) {
    ball_scratch_set(*q, contact_dir_direction());
    // The tube test reads only the corners, the start and the direction: a triangle it rules
    // out costs no plane.
    if (ball_clear_of_tube(g_ball)) return 0;
    return ball_contact_in_tube(q);
}

namespace {

// tool_triangle_contact with the triangle's sphere when the caller has it (null: made here).
int triangle_contact(const tool_shape* tool, const tri3* tri, double* distance, vec3* contact,
                     drop_frame_slot* frame, const tri_sphere* sphere, bool in_tube) {
    *distance = -g_scan.reach;
    g_scan.last_distance = *distance;
    if (tool == nullptr) return 0;
    // The ball's tube test first, straight from the list's corners: most candidates of a scan
    // end there, before the query is made.
    const bool ball = tool->type == tool_type_ball;
    const vec3 dir = ball ? contact_dir_direction() : vec3{};
    if (ball && !in_tube && tube_clear(sphere != nullptr ? *sphere : tri_sphere_of(*tri), g_scan.start, dir, tool->radius))
        return 0;
    drop_query q{};
    q.tri = *tri;
    q.pos = g_scan.start;
    q.height = -g_scan.reach;
    q.radius = q.ring_radius = tool_ring_radius(*tool);
    if (tool->type != tool_type_torus) q.radius = q.ring_radius = tool->radius;
    q.tube_radius = tool->corner;
    q.dir = g_scan.dir;
    q.frame = frame;
    int r = 0;
    switch (tool->type) {
        case tool_type_ball:
            ball_scratch_set(q, dir);
            r = ball_contact_in_tube(&q);
            break;
        case tool_type_flat: r = tool2_triangle_contact(&q); break;
        case tool_type_torus: r = tool3_triangle_contact(&q); break;
        default: return 0;
    }
    if (r != 0) {
        *distance = q.height;
        *contact = q.contact;
        g_scan.last_distance = q.height;
    }
    return r;
}

}  // namespace

int tool_triangle_contact(const tool_shape* tool, const tri3* tri, double* distance,
                          vec3* contact, drop_frame_slot* frame) {
    return triangle_contact(tool, tri, distance, contact, frame, nullptr);
}

int tool_contact_max(model* m, const std::int32_t* items, std::int32_t count, const vec3* p,
                     const vec3* d, double x, double* lift, vec3* contact) {
    *lift = 0.0;
    if (m == nullptr || m->tris == nullptr || m->tool == nullptr || m->item_min == nullptr ||
        m->item_max == nullptr)
        return 0;
    const scan_setup s = begin_scan(*p, *d, x, m->tool->radius, m->tool->type == tool_type_flat);
    return scan_max(m->tris, m->item_min, m->item_max, m->tool, items, count, s, true, lift,
                    contact);
}

int tool_contact_first(model* m, const std::int32_t* items, std::int32_t count, const vec3* p,
                       const vec3* d, double x, vec3* contact) {
    if (m == nullptr || m->tris == nullptr || m->tool == nullptr || m->item_min == nullptr ||
        m->item_max == nullptr)
        return 0;
    const scan_setup s = begin_scan(*p, *d, x, m->tool->radius, false);
    const trilist* tris = m->tris;
    const std::int32_t n = items != nullptr ? count : tris->count;
    drop_frame_slot* frames = tri_frames_for(tris);
    const ball_box_filter filter = ball_box_filter_make(m->tool, g_scan.start, g_scan.dir);
    int found = 0;
    scan_walk(items, count, n, tris->count, m->item_min, m->item_max, s, s.down, s.stop,
              [&](std::int32_t k) {
                  const std::int32_t i = items != nullptr ? items[k] : k;
                  if (i < 0 || i >= tris->count) return true;
                  if (s.down && m->item_max[i].z < s.stop) return false;
                  if (!box_overlaps(s, m->item_min[i], m->item_max[i])) return true;
                  if (filter.clear(m->item_min[i], m->item_max[i])) {
                      g_scan.last_distance = -x;
                      return true;
                  }
                  double q = -x;
                  vec3 c{};
                  if (tool_triangle_contact(m->tool, &tris->items[i], &q, &c,
                                            frames != nullptr ? &frames[i] : nullptr) == 0)
                      return true;
                  if (x + q >= m->step_min) {
                      *contact = c;
                      found = 1;
                      return false;
                  }
                  return true;
              });
    return found;
}

int tool_contact_max_parts(model* m, const std::int32_t* items, std::int32_t count,
                           const vec3* p, const vec3* d, double x, double* lift,
                           vec3* contact) {
    int result = tool_contact_max(m, items, count, p, d, x, lift, contact);
    if (m == nullptr) return result;
    for (const model_part* part = m->parts; part != nullptr; part = part->next) {
        if (part->tris == nullptr || part->item_min == nullptr || part->item_max == nullptr)
            continue;
        const scan_setup s = begin_scan(*p, *d, x, part->tool.radius, false);
        if (scan_max(part->tris, part->item_min, part->item_max, &part->tool, nullptr, 0, s,
                     false, lift, contact) != 0)
            result = 1;
    }
    return result;
}

}  // namespace tarnwick
