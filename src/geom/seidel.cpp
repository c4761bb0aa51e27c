// Seidel's trapezoidation and the region driver of the contour index. One polygon: its
// segments are inserted in random order into a trapezoidal map with a point-location DAG
// (with the published phase schedule that relocates the ends of the segments still to come),
// the map is walked into monotone polygons by diagonals, and each monotone polygon is cut into
// triangles by a reflex-chain sweep. Trapezoid neighbours use 0 or -1 for "none"; tables are
// counted from 1. Every table access goes through a checked accessor: an index outside the
// part of the table in use ends the polygon through tp_fault, which plays the part of the
// processor-fault guard (two log lines, result -1).
#include "geom/seidel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cycle/base/error.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/tri_mesh.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

constexpr std::int32_t node_x = 1;     // segment test
constexpr std::int32_t node_y = 2;     // point test
constexpr std::int32_t node_sink = 3;  // leaf: one trapezoid

constexpr std::int32_t side_left = 1;
constexpr std::int32_t side_right = 2;
constexpr std::int32_t trap_valid = 1;
constexpr std::int32_t trap_invalid = 2;

constexpr std::int32_t from_up = 1;
constexpr std::int32_t from_down = 2;

// Below every turn measure: a chain without direction is never chosen.
constexpr double no_turn_measure = -4.0;

// Coordinates of the two unbounded trapezoids above and below everything.
constexpr double beyond_all = 1e300;

// Error lines.
constexpr int line_ring_memory = 2360;          // the islands' list
constexpr int line_ring_memory_islands = 2373;  // a stage's ring sizes
constexpr int line_too_many_points = 2380;
constexpr int line_region_memory = 2409;
constexpr int line_trapezoidation = 2275;
constexpr int line_monotonation = 2278;
constexpr int line_triangulation = 2281;
constexpr int line_node_full = 433;
constexpr int line_trap_full = 450;
constexpr int line_node_type = 736;
constexpr int line_no_lower = 998;
constexpr int line_reflex_advance = 2082;
constexpr int line_reflex_start = 2105;
constexpr int line_output_full = 2090;

// The nine splits of the map traversal, each with its own report line.
enum class split_kind : int {
    down_triangle = 1651,
    up_triangle = 1686,
    two_up_two_down = 1721,
    two_up_left = 1751,
    two_up_right = 1779,
    two_down_left = 1813,
    two_down_right = 1841,
    simple_left_right_down = 1872,
    simple_left_right_up = 1900,
};

// Lines of one region stage: the polygon failed; a triangle index below 1.
struct stage_lines {
    int failed, bad_index;
};
constexpr stage_lines stage1_lines{2479, 2489};
constexpr stage_lines stage2_lines{2547, 2557};
constexpr stage_lines stage3_lines{2606, 2616};

struct tp_segment {
    pt2 v0, v1;
    std::int32_t inserted;
    std::int32_t root0, root1;
    std::int32_t next, prev;
};

struct tp_node {
    std::int32_t type;
    std::int32_t segnum;
    pt2 yval;
    std::int32_t trnum;
    std::int32_t parent, left, right;
};

struct tp_trap {
    std::int32_t lseg, rseg;
    pt2 hi, lo;
    std::int32_t u0, u1, d0, d1;
    std::int32_t sink;
    std::int32_t usave, uside;
    std::int32_t state;
};

struct tp_chain {
    std::int32_t vnum, next, prev, marked;
};

struct tp_vertex {
    pt2 pt;
    std::array<std::int32_t, 4> vnext;
    std::array<std::int32_t, 4> vpos;
    std::int32_t nextfree;
};

// A failed index check or a walk that would not end: the guard's business.
struct tp_fault {
    unsigned code;
    const void* where;
};
// An error was reported; the step ends here and the caller looks at the last error code.
struct tp_step_failed {};

template <class T>
T& checked(std::vector<T>& table, std::int32_t i, std::int32_t first, std::int32_t end) {
    if (i < first || i >= end || static_cast<std::size_t>(i) >= table.size())
        throw tp_fault{tripoly2_fault_access_violation, table.data()};
    return table[static_cast<std::size_t>(i)];
}

std::int32_t& slot(std::array<std::int32_t, 4>& a, std::int32_t i) {
    if (i < 0 || i >= 4) throw tp_fault{tripoly2_fault_access_violation, a.data()};
    return a[static_cast<std::size_t>(i)];
}

void runaway_check(std::int64_t steps, std::int64_t bound, const void* where) {
    if (steps > bound) throw tp_fault{tripoly2_fault_runaway, where};
}

[[noreturn]] void report_and_stop(int code, int line) {
    error_report(code, tripoly2_source, line);
    throw tp_step_failed{};
}

bool fp_equal(double s, double t) { return std::fabs(s - t) <= tripoly2_eq_tol; }

// The strict point order: higher y, or equal y and larger x.
bool point_above(const pt2& a, const pt2& b) {
    if (a.y > b.y + tripoly2_eq_tol) return true;
    if (a.y < b.y - tripoly2_eq_tol) return false;
    return a.x > b.x;
}

bool point_above_or_equal(const pt2& a, const pt2& b) {
    if (a.y > b.y + tripoly2_eq_tol) return true;
    if (a.y < b.y - tripoly2_eq_tol) return false;
    return a.x >= b.x;
}

bool point_below(const pt2& a, const pt2& b) {
    if (a.y < b.y - tripoly2_eq_tol) return true;
    if (a.y > b.y + tripoly2_eq_tol) return false;
    return a.x < b.x;
}

bool point_equal(const pt2& a, const pt2& b) { return fp_equal(a.y, b.y) && fp_equal(a.x, b.x); }

pt2 point_higher(const pt2& a, const pt2& b) {
    if (a.y > b.y + tripoly2_eq_tol) return a;
    if (fp_equal(a.y, b.y)) return a.x > b.x + tripoly2_eq_tol ? a : b;
    return b;
}

pt2 point_lower(const pt2& a, const pt2& b) {
    if (a.y < b.y - tripoly2_eq_tol) return a;
    if (fp_equal(a.y, b.y)) return a.x < b.x ? a : b;
    return b;
}

// Twice the signed area of (a, b, c).
double cross3(const pt2& a, const pt2& b, const pt2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Turn measure at p from a - p to b - p: it falls strictly as the counter-clockwise angle
// between them grows over [0, 2 pi), from 1 (no turn) through -1 (half a turn) towards -3, as
// the published measure does (the cosine where the cross product is non-negative, else minus
// the cosine minus 2). Taken linearly in the angle from atan2, it also orders directions less
// than about 1e-8 apart, for which the cosine rounds to 1 and the chain choice would be blind.
double turn_measure(const pt2& p, const pt2& a, const pt2& b) {
    const pt2 u{a.x - p.x, a.y - p.y}, v{b.x - p.x, b.y - p.y};
    if ((u.x == 0 && u.y == 0) || (v.x == 0 && v.y == 0)) return no_turn_measure;  // no direction
    const double angle = std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y);
    const double turn = angle >= 0 ? angle : angle + geom2d_two_pi;
    return 1.0 - 2.0 * turn / geom2d_pi;
}

// log2 applied to n until the value falls below 1, counted, minus 1.
std::int32_t math_logstar_n(std::int32_t n) {
    std::int32_t i = 0;
    for (double v = n; v >= 1; ++i) v = std::log2(v);
    return i - 1;
}

// ceil(n / log2^h(n)), log2 applied h times; never above n.
std::int32_t math_n(std::int32_t n, std::int32_t h) {
    double v = n;
    for (std::int32_t i = 0; i < h; ++i) v = std::log2(v);
    if (!(v >= 1.0)) return n;
    const double q = std::ceil(static_cast<double>(n) / v);
    return q >= static_cast<double>(n) ? n : static_cast<std::int32_t>(q);
}

// The working tables of one region and the state of the polygon being triangulated.
struct tp_tables {
    std::int32_t s = 0;
    std::vector<tp_segment> seg;  // s
    std::vector<tp_node> qs;      // 8 s
    std::vector<tp_trap> tr;      // 4 s
    std::vector<tp_chain> mchain; // 4 s
    std::vector<tp_vertex> vert;  // s
    std::vector<std::int32_t> mon;      // s
    std::vector<std::int32_t> visited;  // 4 s
    std::vector<std::int32_t> permute;  // s
    std::vector<std::int32_t> scratch;  // s: the draw list of the order, the reflex chain
                                        // (always written before it is read)

    std::int32_t nseg = 0;
    std::int32_t q_idx = 1, tr_idx = 1, chain_idx = 0, mon_idx = 0, choose_idx = 1;
    std::int32_t op_idx = 0;
    // High-water marks, so that clearing touches only what a polygon used.
    std::int32_t seg_used = 0, q_used = 0, tr_used = 0, chain_used = 0, mon_used = 0;
    std::span<tripoly2_triple> out;

    tp_segment& S(std::int32_t i) { return checked(seg, i, 1, nseg + 1); }
    tp_node& Q(std::int32_t i) { return checked(qs, i, 1, q_idx); }
    tp_trap& T(std::int32_t i) { return checked(tr, i, 1, tr_idx); }
    tp_chain& M(std::int32_t i) { return checked(mchain, i, 1, chain_idx + 1); }
    tp_vertex& V(std::int32_t i) { return checked(vert, i, 1, nseg + 1); }
    std::int32_t& mon_at(std::int32_t i) { return checked(mon, i, 0, mon_idx + 1); }
    std::int32_t& visited_at(std::int32_t i) { return checked(visited, i, 1, tr_idx); }
    std::int32_t& rc(std::int32_t i) { return checked(scratch, i, 0, s); }
};

constinit std::unique_ptr<tp_tables> g_tripoly2;
constinit unsigned g_tripoly2_fixed_seed = 0;
// The seed of every triangulation unless a test sets another: the same polygon always gets the
// same triangles, whatever ran before in the process and whenever it runs.
constexpr unsigned tripoly2_default_seed = 1;

template <class T>
void zero_prefix(std::vector<T>& table, std::int32_t used) {
    const std::size_t n = used < 0 ? 0 : static_cast<std::size_t>(used);
    for (std::size_t i = 0; i < n && i < table.size(); ++i) table[i] = T{};
}

// The trapezoidation of one polygon.
class trapezoidation {
public:
    explicit trapezoidation(tp_tables& t) : t_(t) {}

    void run() {
        const std::int32_t n = t_.nseg;
        const std::int32_t root = init_query_structure(choose_segment());
        for (std::int32_t i = 1; i <= n; ++i) t_.S(i).root0 = t_.S(i).root1 = root;
        const std::int32_t phases = math_logstar_n(n);
        for (std::int32_t h = 1; h <= phases; ++h) {
            for (std::int32_t i = math_n(n, h - 1) + 1; i <= math_n(n, h); ++i)
                add_segment(choose_segment());
            for (std::int32_t i = 1; i <= n; ++i) find_new_roots(i);
        }
        for (std::int32_t i = math_n(n, phases) + 1; i <= n; ++i) add_segment(choose_segment());
    }

private:
    std::int32_t choose_segment() {
        const std::int32_t i = t_.choose_idx++;
        return checked(t_.permute, i, 1, t_.nseg + 1);
    }

    std::int32_t new_node() {
        if (t_.q_idx >= static_cast<std::int32_t>(t_.qs.size()))
            report_and_stop(tripoly2_err_table_full, line_node_full);
        const std::int32_t i = t_.q_idx++;
        if (t_.q_idx > t_.q_used) t_.q_used = t_.q_idx;
        return i;
    }

    // A new node of the type as the left or right child of parent.
    std::int32_t new_child(std::int32_t parent, bool left, std::int32_t type) {
        const std::int32_t i = new_node();
        (left ? t_.Q(parent).left : t_.Q(parent).right) = i;
        t_.Q(i).type = type;
        t_.Q(i).parent = parent;
        return i;
    }

    // A new leaf under parent for trapezoid trnum.
    std::int32_t new_sink(std::int32_t parent, std::int32_t trnum) {
        const std::int32_t i = new_node();
        t_.Q(i).type = node_sink;
        t_.Q(i).trnum = trnum;
        t_.Q(i).parent = parent;
        return i;
    }

    std::int32_t new_trap() {
        if (t_.tr_idx >= static_cast<std::int32_t>(t_.tr.size()))
            report_and_stop(tripoly2_err_table_full, line_trap_full);
        const std::int32_t i = t_.tr_idx++;
        if (t_.tr_idx > t_.tr_used) t_.tr_used = t_.tr_idx;
        tp_trap& tr = t_.T(i);
        tr.lseg = tr.rseg = -1;
        tr.state = trap_valid;
        return i;
    }

    // The whether a point lies left of the segment taken upward.
    bool left_of_segment(std::int32_t segnum, const pt2& v) {
        const tp_segment& s = t_.S(segnum);
        double area = 0.0;
        if (fp_equal(s.v1.y, v.y)) {
            area = v.x < s.v1.x ? 1.0 : -1.0;
        } else if (fp_equal(s.v0.y, v.y)) {
            area = v.x < s.v0.x ? 1.0 : -1.0;
        } else if (point_above(s.v1, s.v0)) {
            area = cross3(s.v0, s.v1, v);
        } else {
            area = cross3(s.v1, s.v0, v);
        }
        return area > 0.0;
    }

    bool first_inserted(std::int32_t segnum) { return t_.S(t_.S(segnum).prev).inserted != 0; }
    bool last_inserted(std::int32_t segnum) { return t_.S(t_.S(segnum).next).inserted != 0; }

    // The trapezoid that holds the point v of a segment whose other end is vo, descending
    // from node r; a point already in the map is placed by the other end.
    std::int32_t locate_end(const pt2& v, const pt2& vo, std::int32_t r) {
        for (std::int64_t steps = 0;; ++steps) {
            runaway_check(steps, t_.q_idx, t_.qs.data());
            const tp_node& node = t_.Q(r);
            switch (node.type) {
            case node_sink: return node.trnum;
            case node_y:
                if (point_above(v, node.yval)) {
                    r = node.right;
                } else if (point_equal(v, node.yval)) {
                    r = point_above(vo, node.yval) ? node.right : node.left;
                } else {
                    r = node.left;
                }
                break;
            case node_x: {
                const tp_segment& s = t_.S(node.segnum);
                if (point_equal(v, s.v0) || point_equal(v, s.v1)) {
                    if (fp_equal(v.y, vo.y)) {
                        r = vo.x < v.x ? node.left : node.right;
                    } else {
                        r = left_of_segment(node.segnum, vo) ? node.left : node.right;
                    }
                } else {
                    r = left_of_segment(node.segnum, v) ? node.left : node.right;
                }
                break;
            }
            default: report_and_stop(tripoly2_err_structure, line_node_type);
            }
        }
    }

    // The location structure and the four trapezoids of the first segment.
    std::int32_t init_query_structure(std::int32_t segnum) {
        tp_segment& s = t_.S(segnum);
        const std::int32_t i1 = new_node();  // the root: above or below the higher end
        t_.Q(i1).type = node_y;
        t_.Q(i1).yval = point_higher(s.v0, s.v1);
        const std::int32_t root = i1;
        const std::int32_t i2 = new_child(i1, false, node_sink);
        const std::int32_t i3 = new_child(i1, true, node_y);  // above or below the lower end
        t_.Q(i3).yval = point_lower(s.v0, s.v1);
        const std::int32_t i4 = new_child(i3, true, node_sink);
        const std::int32_t i5 = new_child(i3, false, node_x);  // left or right of the segment
        t_.Q(i5).segnum = segnum;
        const std::int32_t i6 = new_child(i5, true, node_sink);
        const std::int32_t i7 = new_child(i5, false, node_sink);

        const std::int32_t t1 = new_trap();  // middle left
        const std::int32_t t2 = new_trap();  // middle right
        const std::int32_t t3 = new_trap();  // below everything
        const std::int32_t t4 = new_trap();  // above everything
        tp_trap &a = t_.T(t1), &b = t_.T(t2), &below = t_.T(t3), &above = t_.T(t4);
        a.hi = b.hi = above.lo = t_.Q(i1).yval;
        a.lo = b.lo = below.hi = t_.Q(i3).yval;
        above.hi = pt2{beyond_all, beyond_all};
        below.lo = pt2{-beyond_all, -beyond_all};
        a.rseg = b.lseg = segnum;
        a.u0 = b.u0 = t4;
        a.d0 = b.d0 = t3;
        above.d0 = below.u0 = t1;
        above.d1 = below.u1 = t2;
        a.sink = i6;
        b.sink = i7;
        below.sink = i4;
        above.sink = i2;
        a.state = b.state = below.state = above.state = trap_valid;
        t_.Q(i2).trnum = t4;
        t_.Q(i4).trnum = t3;
        t_.Q(i6).trnum = t1;
        t_.Q(i7).trnum = t2;
        s.inserted = 1;
        return root;
    }

    // Splits the trapezoid holding the new end point v horizontally; returns (upper, lower).
    std::pair<std::int32_t, std::int32_t> split_at_point(std::int32_t segnum, const pt2& v,
                                                         const pt2& vo, std::int32_t root) {
        const std::int32_t tu = locate_end(v, vo, root);
        const std::int32_t tl = new_trap();
        t_.T(tl) = t_.T(tu);
        t_.T(tl).state = trap_valid;
        t_.T(tu).lo = t_.T(tl).hi = v;
        t_.T(tu).d0 = tl;
        t_.T(tu).d1 = 0;
        t_.T(tl).u0 = tu;
        t_.T(tl).u1 = 0;
        for (const std::int32_t d : {t_.T(tl).d0, t_.T(tl).d1}) {
            if (d <= 0) continue;
            if (t_.T(d).u0 == tu) t_.T(d).u0 = tl;
            if (t_.T(d).u1 == tu) t_.T(d).u1 = tl;
        }
        const std::int32_t sk = t_.T(tu).sink;
        const std::int32_t i1 = new_sink(sk, tu);  // the upper trapezoid's leaf
        const std::int32_t i2 = new_sink(sk, tl);  // the lower one's
        tp_node& node = t_.Q(sk);
        node.type = node_y;
        node.yval = v;
        node.segnum = segnum;
        node.left = i2;
        node.right = i1;
        t_.T(tu).sink = i1;
        t_.T(tl).sink = i2;
        return {tu, tl};
    }

    // The upper neighbours of t (left part) and tn (right part) after the split of t by s.
    void link_upper(std::int32_t t, std::int32_t tn, const tp_segment& s) {
        tp_trap& a = t_.T(t);
        tp_trap& b = t_.T(tn);
        if (a.u0 > 0 && a.u1 > 0) {  // continuation of a chain from above
            if (a.usave > 0) {       // three upper neighbours
                if (a.uside == side_left) {
                    b.u0 = a.u1;
                    a.u1 = -1;
                    b.u1 = a.usave;
                    t_.T(a.u0).d0 = t;
                    t_.T(b.u0).d0 = tn;
                    t_.T(b.u1).d0 = tn;
                } else {  // the third one lies on the right
                    b.u1 = -1;
                    b.u0 = a.u1;
                    a.u1 = a.u0;
                    a.u0 = a.usave;
                    t_.T(a.u0).d0 = t;
                    t_.T(a.u1).d0 = t;
                    t_.T(b.u0).d0 = tn;
                }
                a.usave = b.usave = 0;
            } else {
                b.u0 = a.u1;
                a.u1 = b.u1 = -1;
                t_.T(b.u0).d0 = tn;
            }
            return;
        }
        // A fresh segment or an upward cusp.
        const tp_trap& up = t_.T(a.u0);
        const std::int32_t td0 = up.d0, td1 = up.d1;
        if (td0 > 0 && td1 > 0) {  // upward cusp
            if (t_.T(td0).rseg > 0 && !left_of_segment(t_.T(td0).rseg, s.v1)) {
                a.u0 = a.u1 = b.u1 = -1;
                t_.T(b.u0).d1 = tn;
            } else {  // cusp going leftwards
                b.u0 = b.u1 = a.u1 = -1;
                t_.T(a.u0).d0 = t;
            }
        } else {
            t_.T(a.u0).d0 = t;
            t_.T(a.u0).d1 = tn;
        }
    }

    // t has one trapezoid below (d, through the field `below` of t): passes the split down.
    // Returns the next trapezoid of the walk.
    std::int32_t pass_single_below(std::int32_t t, std::int32_t tn, std::int32_t tlast,
                                   bool tribot, bool swapped, std::int32_t segnum,
                                   const tp_segment& s, bool via_d0) {
        link_upper(t, tn, s);
        const std::int32_t d = via_d0 ? t_.T(t).d0 : t_.T(t).d1;
        if (point_equal(t_.T(t).lo, t_.T(tlast).lo) && tribot) {  // the bottom is a triangle
            const std::int32_t triseg = swapped ? t_.S(segnum).prev : t_.S(segnum).next;
            if (triseg > 0 && left_of_segment(triseg, s.v0)) {  // left-right downward cusp
                t_.T(d).u0 = t;
                t_.T(tn).d0 = t_.T(tn).d1 = -1;
            } else {  // right-left downward cusp
                const std::int32_t dn = via_d0 ? t_.T(tn).d0 : t_.T(tn).d1;
                t_.T(dn).u1 = tn;
                t_.T(t).d0 = t_.T(t).d1 = -1;
            }
        } else {
            tp_trap& below = t_.T(d);
            if (below.u0 > 0 && below.u1 > 0) {
                if (below.u0 == t) {  // passes through the left-hand side
                    below.usave = below.u1;
                    below.uside = side_left;
                } else {
                    below.usave = below.u0;
                    below.uside = side_right;
                }
            }
            below.u0 = t;
            below.u1 = tn;
        }
        return via_d0 ? t_.T(t).d0 : t_.T(t).d1;
    }

    // t has two trapezoids below: the segment continues into one of them.
    std::int32_t pass_double_below(std::int32_t t, std::int32_t tn, std::int32_t tlast,
                                   bool tribot, const tp_segment& s) {
        bool into_d0 = false;
        const pt2 lo = t_.T(t).lo;
        if (fp_equal(lo.y, s.v0.y)) {
            into_d0 = lo.x > s.v0.x;
        } else {
            const double f = (lo.y - s.v0.y) / (s.v1.y - s.v0.y);
            const pt2 at{s.v0.x + f * (s.v1.x - s.v0.x), lo.y};
            into_d0 = point_below(at, lo);
        }
        link_upper(t, tn, s);
        tp_trap& a = t_.T(t);
        tp_trap& b = t_.T(tn);
        if (point_equal(a.lo, t_.T(tlast).lo) && tribot) {
            // Only at the lowest trapezoid, when the lower end was in the map already.
            t_.T(a.d0).u0 = t;
            t_.T(a.d0).u1 = -1;
            t_.T(a.d1).u0 = tn;
            t_.T(a.d1).u1 = -1;
            b.d0 = a.d1;
            a.d1 = b.d1 = -1;
            return a.d1;
        }
        if (into_d0) {
            t_.T(a.d0).u0 = t;
            t_.T(a.d0).u1 = tn;
            t_.T(a.d1).u0 = tn;
            t_.T(a.d1).u1 = -1;
            a.d1 = -1;
            return a.d0;
        }
        t_.T(a.d0).u0 = t;
        t_.T(a.d0).u1 = -1;
        t_.T(a.d1).u0 = t;
        t_.T(a.d1).u1 = tn;
        b.d0 = a.d1;
        b.d1 = -1;
        return a.d1;
    }

    void add_segment(std::int32_t segnum) {
        tp_segment s = t_.S(segnum);
        bool swapped = false;
        if (point_above(s.v1, s.v0)) {  // the higher end goes into v0
            std::swap(s.v0, s.v1);
            std::swap(s.root0, s.root1);
            swapped = true;
        }
        std::int32_t tfirst = 0, tlast = 0;
        bool tribot = false;
        if (!(swapped ? last_inserted(segnum) : first_inserted(segnum))) {
            tfirst = split_at_point(segnum, s.v0, s.v1, s.root0).second;
        } else {  // the upper end is in the map: the topmost trapezoid the segment crosses
            tfirst = locate_end(s.v0, s.v1, s.root0);
        }
        if (!(swapped ? first_inserted(segnum) : last_inserted(segnum))) {
            tlast = split_at_point(segnum, s.v1, s.v0, s.root1).first;
        } else {  // the lower end is in the map: the lowest trapezoid the segment crosses
            tlast = locate_end(s.v1, s.v0, s.root1);
            tribot = true;
        }

        // Split every trapezoid the segment crosses, from the top down; the left part keeps
        // the old trapezoid, the right part is new.
        std::int32_t tfirstr = 0, tlastr = 0;
        std::int32_t t = tfirst;
        for (std::int64_t steps = 0; t > 0 && point_above_or_equal(t_.T(t).lo, t_.T(tlast).lo);
             ++steps) {
            runaway_check(steps, t_.tr_idx, t_.tr.data());
            const std::int32_t sk = t_.T(t).sink;
            const std::int32_t i1 = new_sink(sk, t);  // the left part keeps t
            const std::int32_t tn = new_trap();        // the right part is new
            const std::int32_t i2 = new_sink(sk, tn);
            tp_node& node = t_.Q(sk);
            node.type = node_x;
            node.segnum = segnum;
            node.left = i1;
            node.right = i2;
            if (t == tfirst) tfirstr = tn;
            if (point_equal(t_.T(t).lo, t_.T(tlast).lo)) tlastr = tn;
            t_.T(tn) = t_.T(t);
            t_.T(tn).state = trap_valid;
            t_.T(t).sink = i1;
            t_.T(tn).sink = i2;
            const std::int32_t t_sav = t, tn_sav = tn;
            const std::int32_t d0 = t_.T(t).d0, d1 = t_.T(t).d1;
            if (d0 <= 0 && d1 <= 0) report_and_stop(tripoly2_err_structure, line_no_lower);
            if (d0 > 0 && d1 <= 0) {
                t = pass_single_below(t, tn, tlast, tribot, swapped, segnum, s, true);
            } else if (d0 <= 0 && d1 > 0) {
                t = pass_single_below(t, tn, tlast, tribot, swapped, segnum, s, false);
            } else {
                t = pass_double_below(t, tn, tlast, tribot, s);
            }
            t_.T(t_sav).rseg = segnum;
            t_.T(tn_sav).lseg = segnum;
        }
        merge(segnum, tfirst, tlast, side_left);
        merge(segnum, tfirstr, tlastr, side_right);
        t_.S(segnum).inserted = 1;
    }

    // Merges vertically neighbouring trapezoids on one side of the new segment that have the
    // same two segments; the upper one stays.
    void merge(std::int32_t segnum, std::int32_t tfirst, std::int32_t tlast, std::int32_t side) {
        std::int32_t t = tfirst;
        for (std::int64_t steps = 0; t > 0 && point_above_or_equal(t_.T(t).lo, t_.T(tlast).lo);
             ++steps) {
            runaway_check(steps, t_.tr_idx, t_.tr.data());
            // The lower neighbour bordered by the new segment; failing both, d1 (as the
            // short-circuit of the published test leaves it).
            std::int32_t tnext = t_.T(t).d0;
            bool cond = tnext > 0 &&
                        (side == side_left ? t_.T(tnext).rseg : t_.T(tnext).lseg) == segnum;
            if (!cond) {
                tnext = t_.T(t).d1;
                cond = tnext > 0 &&
                       (side == side_left ? t_.T(tnext).rseg : t_.T(tnext).lseg) == segnum;
            }
            if (!cond || t_.T(t).lseg != t_.T(tnext).lseg || t_.T(t).rseg != t_.T(tnext).rseg) {
                t = tnext;
                continue;
            }
            tp_trap& a = t_.T(t);
            tp_trap& b = t_.T(tnext);
            const std::int32_t parent = t_.Q(b.sink).parent;
            tp_node& pnode = t_.Q(parent);
            if (pnode.left == b.sink) {
                pnode.left = a.sink;
            } else {
                pnode.right = a.sink;
            }
            // t takes over the lower neighbours of tnext, which now see t above them.
            a.d0 = b.d0;
            a.d1 = b.d1;
            for (const std::int32_t below : {a.d0, a.d1}) {
                if (below <= 0) continue;
                tp_trap& d = t_.T(below);
                if (d.u0 == tnext) {
                    d.u0 = t;
                } else if (d.u1 == tnext) {
                    d.u1 = t;
                }
            }
            a.lo = b.lo;
            b.state = trap_invalid;
        }
    }

    void find_new_roots(std::int32_t segnum) {
        tp_segment& s = t_.S(segnum);
        if (s.inserted != 0) return;
        s.root0 = t_.T(locate_end(s.v0, s.v1, s.root0)).sink;
        s.root1 = t_.T(locate_end(s.v1, s.v0, s.root1)).sink;
    }

    tp_tables& t_;
};

// The walk of the trapezoidal map that splits the polygon into monotone polygons.
class monotonation {
public:
    explicit monotonation(tp_tables& t) : t_(t) {}

    // The number of monotone polygons, or -1 when no trapezoid to start from exists.
    std::int32_t run() {
        const std::int32_t n = t_.nseg;
        std::int32_t start = 0;
        for (std::int32_t i = 1; i < t_.tr_idx; ++i) {
            if (inside_polygon(i)) {
                start = i;
                break;
            }
        }
        if (start == 0) return -1;
        t_.chain_idx = n;
        if (t_.chain_idx > t_.chain_used) t_.chain_used = t_.chain_idx;
        for (std::int32_t i = 1; i <= n; ++i) {
            const tp_segment& s = t_.S(i);
            tp_chain& c = t_.M(i);
            c.prev = s.prev;
            c.next = s.next;
            c.vnum = i;
            tp_vertex& v = t_.V(i);
            v.pt = s.v0;
            v.vnext[0] = s.next;
            v.vpos[0] = i;
            v.nextfree = 1;
        }
        t_.mon_idx = 0;
        t_.mon_at(0) = 1;  // any position of the first chain
        if (t_.mon_used < 1) t_.mon_used = 1;
        const tp_trap& first = t_.T(start);
        if (first.u0 > 0) {
            traverse(0, start, first.u0, from_up);
        } else if (first.d0 > 0) {
            traverse(0, start, first.d0, from_down);
        }
        return new_monotone();
    }

private:
    struct frame {
        std::int32_t mcur, trnum, from, dir;
    };

    bool inside_polygon(std::int32_t i) {
        const tp_trap& t = t_.T(i);
        if (t.state != trap_valid || t.lseg <= 0 || t.rseg <= 0) return false;
        if ((t.u0 <= 0 && t.u1 <= 0) || (t.d0 <= 0 && t.d1 <= 0)) {
            const tp_segment& r = t_.S(t.rseg);
            return point_above(r.v1, r.v0);
        }
        return false;
    }

    std::int32_t new_monotone() {
        if (t_.mon_idx + 1 >= static_cast<std::int32_t>(t_.mon.size()))
            throw tp_fault{tripoly2_fault_access_violation, t_.mon.data()};
        ++t_.mon_idx;
        if (t_.mon_idx + 1 > t_.mon_used) t_.mon_used = t_.mon_idx + 1;
        return t_.mon_idx;
    }

    std::int32_t new_chain_element() {
        if (t_.chain_idx + 1 >= static_cast<std::int32_t>(t_.mchain.size()))
            throw tp_fault{tripoly2_fault_access_violation, t_.mchain.data()};
        ++t_.chain_idx;
        if (t_.chain_idx > t_.chain_used) t_.chain_used = t_.chain_idx;
        return t_.chain_idx;
    }

    // The chain slots at v0 and v1 to which the diagonal (v0, v1) attaches: at each end the
    // chain met first when turning from the diagonal.
    void vertex_positions(std::int32_t v0, std::int32_t v1, std::int32_t* ip, std::int32_t* iq) {
        tp_vertex& a = t_.V(v0);
        tp_vertex& b = t_.V(v1);
        *ip = *iq = -1;
        double best = no_turn_measure;
        for (std::int32_t i = 0; i < 4; ++i) {
            if (a.vnext[static_cast<std::size_t>(i)] <= 0) continue;
            const double m = turn_measure(a.pt, t_.V(a.vnext[static_cast<std::size_t>(i)]).pt, b.pt);
            if (m > best) {
                best = m;
                *ip = i;
            }
        }
        best = no_turn_measure;
        for (std::int32_t i = 0; i < 4; ++i) {
            if (b.vnext[static_cast<std::size_t>(i)] <= 0) continue;
            const double m = turn_measure(b.pt, t_.V(b.vnext[static_cast<std::size_t>(i)]).pt, a.pt);
            if (m > best) {
                best = m;
                *iq = i;
            }
        }
    }

    // Splits the current monotone polygon by the diagonal (v0, v1), given counter-clockwise
    // with respect to it; returns the new polygon.
    std::int32_t split(std::int32_t mcur, std::int32_t v0, std::int32_t v1) {
        const std::int32_t mnew = new_monotone();
        std::int32_t ip = -1, iq = -1;
        vertex_positions(v0, v1, &ip, &iq);
        tp_vertex& a = t_.V(v0);
        tp_vertex& b = t_.V(v1);
        const std::int32_t p = slot(a.vpos, ip);
        const std::int32_t q = slot(b.vpos, iq);
        const std::int32_t i = new_chain_element();
        const std::int32_t j = new_chain_element();
        t_.M(i).vnum = v0;
        t_.M(j).vnum = v1;
        t_.M(i).next = t_.M(p).next;
        t_.M(t_.M(p).next).prev = i;
        t_.M(i).prev = j;
        t_.M(j).next = i;
        t_.M(j).prev = t_.M(q).prev;
        t_.M(t_.M(q).prev).next = j;
        t_.M(p).next = q;
        t_.M(q).prev = p;
        const std::int32_t nf0 = a.nextfree, nf1 = b.nextfree;
        slot(a.vnext, ip) = v1;
        slot(a.vpos, nf0) = i;
        slot(a.vnext, nf0) = t_.M(t_.M(i).next).vnum;
        slot(b.vpos, nf1) = j;
        slot(b.vnext, nf1) = v0;
        ++a.nextfree;
        ++b.nextfree;
        t_.mon_at(mcur) = p;
        t_.mon_at(mnew) = i;
        return mnew;
    }

    // A split whose diagonal ends are not vertices of the polygon: the map is not what the
    // traversal expects.
    std::int32_t split_checked(split_kind kind, std::int32_t mcur, std::int32_t v0,
                               std::int32_t v1) {
        if (v0 <= 0 || v0 > t_.nseg || v1 <= 0 || v1 > t_.nseg)
            report_and_stop(tripoly2_err_configuration, static_cast<int>(kind));
        return split(mcur, v0, v1);
    }

    // Visits every trapezoid of the polygon depth first, in the order of the published
    // recursion, with an explicit stack.
    void traverse(std::int32_t mcur, std::int32_t trnum, std::int32_t from, std::int32_t dir) {
        stack_.clear();
        stack_.push_back(frame{mcur, trnum, from, dir});
        while (!stack_.empty()) {
            const frame f = stack_.back();
            stack_.pop_back();
            visit(f);
        }
    }

    // Pushes the calls in reverse so that they run in the order given.
    void then(std::initializer_list<frame> calls) {
        for (auto it = std::rbegin(calls); it != std::rend(calls); ++it) stack_.push_back(*it);
    }

    void visit(const frame& f) {
        const std::int32_t trnum = f.trnum;
        if (trnum <= 0) return;
        std::int32_t& seen = t_.visited_at(trnum);
        if (seen != 0) return;
        seen = 1;
        const tp_trap t = t_.T(trnum);
        const std::int32_t mcur = f.mcur, from = f.from, dir = f.dir;
        const auto up = [&](std::int32_t m, std::int32_t next) {
            return frame{m, next, trnum, from_down};
        };
        const auto down = [&](std::int32_t m, std::int32_t next) {
            return frame{m, next, trnum, from_up};
        };

        if (t.u0 <= 0 && t.u1 <= 0) {
            if (t.d0 > 0 && t.d1 > 0) {  // downward opening triangle
                const std::int32_t v0 = t_.T(t.d1).lseg, v1 = t.lseg;
                if (from == t.d1) {
                    const std::int32_t mnew = split_checked(split_kind::down_triangle, mcur, v1, v0);
                    then({down(mcur, t.d1), down(mnew, t.d0)});
                } else {
                    const std::int32_t mnew = split_checked(split_kind::down_triangle, mcur, v0, v1);
                    then({down(mcur, t.d0), down(mnew, t.d1)});
                }
            } else {
                then({up(mcur, t.u0), up(mcur, t.u1), down(mcur, t.d0), down(mcur, t.d1)});
            }
        } else if (t.d0 <= 0 && t.d1 <= 0) {
            if (t.u0 > 0 && t.u1 > 0) {  // upward opening triangle
                const std::int32_t v0 = t.rseg, v1 = t_.T(t.u0).rseg;
                if (from == t.u1) {
                    const std::int32_t mnew = split_checked(split_kind::up_triangle, mcur, v1, v0);
                    then({up(mcur, t.u1), up(mnew, t.u0)});
                } else {
                    const std::int32_t mnew = split_checked(split_kind::up_triangle, mcur, v0, v1);
                    then({up(mcur, t.u0), up(mnew, t.u1)});
                }
            } else {
                then({up(mcur, t.u0), up(mcur, t.u1), down(mcur, t.d0), down(mcur, t.d1)});
            }
        } else if (t.u0 > 0 && t.u1 > 0) {
            if (t.d0 > 0 && t.d1 > 0) {  // downward and upward cusps
                const std::int32_t v0 = t_.T(t.d1).lseg, v1 = t_.T(t.u0).rseg;
                if ((dir == from_down && t.d1 == from) || (dir == from_up && t.u1 == from)) {
                    const std::int32_t mnew =
                        split_checked(split_kind::two_up_two_down, mcur, v1, v0);
                    then({up(mcur, t.u1), down(mcur, t.d1), up(mnew, t.u0), down(mnew, t.d0)});
                } else {
                    const std::int32_t mnew =
                        split_checked(split_kind::two_up_two_down, mcur, v0, v1);
                    then({up(mcur, t.u0), down(mcur, t.d0), up(mnew, t.u1), down(mnew, t.d1)});
                }
            } else if (point_equal(t.lo, t_.S(t.lseg).v1)) {  // downward cusp on the left
                const std::int32_t v0 = t_.T(t.u0).rseg, v1 = t_.S(t.lseg).next;
                if (dir == from_up && t.u0 == from) {
                    const std::int32_t mnew = split_checked(split_kind::two_up_left, mcur, v1, v0);
                    then({up(mcur, t.u0), down(mnew, t.d0), up(mnew, t.u1), down(mnew, t.d1)});
                } else {
                    const std::int32_t mnew = split_checked(split_kind::two_up_left, mcur, v0, v1);
                    then({up(mcur, t.u1), down(mcur, t.d0), down(mcur, t.d1), up(mnew, t.u0)});
                }
            } else {  // downward cusp on the right
                const std::int32_t v0 = t.rseg, v1 = t_.T(t.u0).rseg;
                if (dir == from_up && t.u1 == from) {
                    const std::int32_t mnew = split_checked(split_kind::two_up_right, mcur, v1, v0);
                    then({up(mcur, t.u1), down(mnew, t.d1), down(mnew, t.d0), up(mnew, t.u0)});
                } else {
                    const std::int32_t mnew = split_checked(split_kind::two_up_right, mcur, v0, v1);
                    then({up(mcur, t.u0), down(mcur, t.d0), down(mcur, t.d1), up(mnew, t.u1)});
                }
            }
        } else if (t.d0 > 0 && t.d1 > 0) {  // one above, two below: upward cusp
            if (point_equal(t.hi, t_.S(t.lseg).v0)) {
                const std::int32_t v0 = t_.T(t.d1).lseg, v1 = t.lseg;
                if (!(dir == from_down && t.d0 == from)) {
                    const std::int32_t mnew = split_checked(split_kind::two_down_left, mcur, v1, v0);
                    then({up(mcur, t.u1), down(mcur, t.d1), up(mcur, t.u0), down(mnew, t.d0)});
                } else {
                    const std::int32_t mnew = split_checked(split_kind::two_down_left, mcur, v0, v1);
                    then({down(mcur, t.d0), up(mnew, t.u0), up(mnew, t.u1), down(mnew, t.d1)});
                }
            } else {
                const std::int32_t v0 = t_.T(t.d1).lseg, v1 = t_.S(t.rseg).next;
                if (dir == from_down && t.d1 == from) {
                    const std::int32_t mnew =
                        split_checked(split_kind::two_down_right, mcur, v1, v0);
                    then({down(mcur, t.d1), up(mnew, t.u1), up(mnew, t.u0), down(mnew, t.d0)});
                } else {
                    const std::int32_t mnew =
                        split_checked(split_kind::two_down_right, mcur, v0, v1);
                    then({up(mcur, t.u0), down(mcur, t.d0), up(mcur, t.u1), down(mnew, t.d1)});
                }
            }
        } else if (point_equal(t.hi, t_.S(t.lseg).v0) && point_equal(t.lo, t_.S(t.rseg).v0)) {
            const std::int32_t v0 = t.rseg, v1 = t.lseg;
            simple_split(split_kind::simple_left_right_down, mcur, v0, v1, dir, t, up, down);
        } else if (point_equal(t.hi, t_.S(t.rseg).v1) && point_equal(t.lo, t_.S(t.lseg).v1)) {
            const std::int32_t v0 = t_.S(t.rseg).next, v1 = t_.S(t.lseg).next;
            simple_split(split_kind::simple_left_right_up, mcur, v0, v1, dir, t, up, down);
        } else {  // no split
            then({up(mcur, t.u0), down(mcur, t.d0), up(mcur, t.u1), down(mcur, t.d1)});
        }
    }

    template <class Up, class Down>
    void simple_split(split_kind kind, std::int32_t mcur, std::int32_t v0, std::int32_t v1,
                      std::int32_t dir, const tp_trap& t, Up up, Down down) {
        if (dir == from_up) {
            const std::int32_t mnew = split_checked(kind, mcur, v1, v0);
            then({up(mcur, t.u0), up(mcur, t.u1), down(mnew, t.d1), down(mnew, t.d0)});
        } else {
            const std::int32_t mnew = split_checked(kind, mcur, v0, v1);
            then({down(mcur, t.d1), down(mcur, t.d0), up(mnew, t.u0), up(mnew, t.u1)});
        }
    }

    tp_tables& t_;
    std::vector<frame> stack_;
};

// Triangulation of the monotone polygons into the output triples.
class monotone_triangulation {
public:
    explicit monotone_triangulation(tp_tables& t) : t_(t) {}

    void run(std::int32_t polygons) {
        t_.op_idx = 0;
        for (std::int32_t i = 0; i < polygons; ++i) {
            const std::int32_t start = t_.mon_at(i);
            std::int32_t vcount = 1;
            bool processed = false;
            const std::int32_t vfirst = t_.M(start).vnum;
            pt2 ymax = t_.V(vfirst).pt, ymin = ymax;
            std::int32_t posmax = start;
            t_.M(start).marked = 1;
            std::int32_t p = t_.M(start).next;
            std::int32_t v = 0;
            while ((v = t_.M(p).vnum) != vfirst) {
                if (t_.M(p).marked != 0) {
                    processed = true;
                    break;
                }
                t_.M(p).marked = 1;
                const pt2 pt = t_.V(v).pt;
                if (point_above(pt, ymax)) {
                    ymax = pt;
                    posmax = p;
                }
                if (point_below(pt, ymin)) ymin = pt;
                p = t_.M(p).next;
                ++vcount;
            }
            if (processed) continue;
            if (vcount == 3) {  // a triangle already
                emit(t_.M(p).vnum, t_.M(t_.M(p).next).vnum, t_.M(t_.M(p).prev).vnum);
                continue;
            }
            const std::int32_t after_max = t_.M(t_.M(posmax).next).vnum;
            single(posmax, point_equal(t_.V(after_max).pt, ymin));
        }
    }

private:
    void emit(std::int32_t a, std::int32_t b, std::int32_t c) {
        if (t_.op_idx >= static_cast<std::int32_t>(t_.out.size()))
            report_and_stop(tripoly2_err_configuration, line_output_full);
        t_.out[static_cast<std::size_t>(t_.op_idx++)] = tripoly2_triple{a, b, c};
    }

    // Pushes v on the reflex chain at position ri.
    void push(std::int32_t ri, std::int32_t v, int line) {
        if (ri >= t_.s) report_and_stop(tripoly2_err_configuration, line);
        t_.rc(ri) = v;
    }

    // Greedy corner cutting from the highest vertex; lhs_single: the left-hand side of the
    // polygon is one segment, so the sweep runs down the right-hand side, else the other way.
    void single(std::int32_t posmax, bool lhs_single) {
        std::int32_t ri = 1;
        std::int32_t vpos = 0, endv = 0;
        if (!lhs_single) {
            const std::int32_t tmp = t_.M(posmax).next;
            push(0, t_.M(posmax).vnum, line_reflex_start);
            push(1, t_.M(tmp).vnum, line_reflex_start);
            vpos = t_.M(tmp).next;
            endv = t_.M(t_.M(posmax).prev).vnum;
            if (endv == 0) endv = t_.nseg;
        } else {
            std::int32_t tmp = t_.M(posmax).next;
            push(0, t_.M(tmp).vnum, line_reflex_start);
            tmp = t_.M(tmp).next;
            push(1, t_.M(tmp).vnum, line_reflex_start);
            vpos = t_.M(tmp).next;
            endv = t_.M(posmax).vnum;
        }
        std::int32_t v = t_.M(vpos).vnum;
        for (std::int64_t steps = 0; v != endv || ri > 1; ++steps) {
            runaway_check(steps, 4 * static_cast<std::int64_t>(t_.s), t_.mchain.data());
            if (ri > 0) {
                const pt2 a = t_.V(v).pt, b = t_.V(t_.rc(ri - 1)).pt, c = t_.V(t_.rc(ri)).pt;
                if (cross3(a, b, c) > 0) {  // convex corner: cut it off
                    emit(t_.rc(ri - 1), t_.rc(ri), v);
                    --ri;
                } else {  // reflex: v joins the chain
                    ++ri;
                    push(ri, v, line_reflex_advance);
                    vpos = t_.M(vpos).next;
                    v = t_.M(vpos).vnum;
                }
            } else {
                ++ri;
                push(ri, v, line_reflex_advance);
                vpos = t_.M(vpos).next;
                v = t_.M(vpos).vnum;
            }
        }
        emit(t_.rc(ri - 1), t_.rc(ri), v);
    }

    tp_tables& t_;
};

// The random insertion order of segments 1 .. n.
void random_order(tp_tables& t, std::int32_t n) {
    const unsigned seed = g_tripoly2_fixed_seed != 0 ? g_tripoly2_fixed_seed : tripoly2_default_seed;
    std::srand(seed);
    for (std::int32_t i = 0; i <= n; ++i) checked(t.scratch, i, 0, t.s) = i;
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t m = n + 1 - i;  // entries not yet drawn, from position i on
        const std::int32_t j = i + std::rand() % m;
        std::int32_t& drawn = checked(t.scratch, j, 0, t.s);
        checked(t.permute, i, 0, t.s) = drawn;
        drawn = checked(t.scratch, i, 0, t.s);
    }
    t.choose_idx = 1;
}

void log_fault(const tp_fault& f) {
    char text[100];
    std::snprintf(text, sizeof text, "\n ********** Problem %x = %s at %p ************\n\n", f.code,
                  f.code == tripoly2_fault_access_violation ? "ACCESS_VIOLATION" : "UNKNOWN",
                  f.where);
    (void)error_log_text(text);
    (void)error_log_text("Problem in triangulate_polygonm_seidel");
}

// Runs one step; a reported error stops it and leaves its code behind.
template <class Fn>
void run_step(Fn fn) {
    try {
        fn();
    } catch (const tp_step_failed&) {
        // the code is in the error reporter
    }
}

// A ring of one stage: count mesh vertices from first on, in vertex order or reversed.
struct region_ring {
    std::int32_t first, count;
    bool reversed;
};

// One region being triangulated: the contour's islands, the point array, output and vertex
// map that the stages share, and the mesh being filled. The working tables live as long as
// the region; the mesh is freed with it unless build hands it out.
class region {
public:
    explicit region(const kont2d_contour& contour) : c_(contour) {}
    region(const region&) = delete;
    region& operator=(const region&) = delete;
    ~region() {
        tripoly2_tables_free();
        (void)tri_mesh_free(mesh_);
    }

    tri_mesh* build() {
        (void)error_reset();
        const bool ccw = kont2d_orientation(&c_) == 1;
        try {
            if (!prepare() || !add_vertices()) return nullptr;
            const std::int32_t n = c_.count, h = static_cast<std::int32_t>(islands_.size());
            std::vector<region_ring> islands_cw;
            for (std::int32_t i = 0; i < h; ++i)
                islands_cw.push_back(region_ring{island_first_[static_cast<std::size_t>(i)],
                                                 islands_[static_cast<std::size_t>(i)]->count, !ccw});
            // Stage 1, kind 0: the frame around the contour taken clockwise.
            if (!stage({{0, 4, false}, {contour_first, n, ccw}}, tri_mesh_kind_outside, n + 4,
                       stage1_lines))
                return nullptr;
            // Stage 2, kind 1: the contour counter-clockwise around its islands clockwise.
            std::vector<region_ring> rings{{contour_first, n, !ccw}};
            rings.insert(rings.end(), islands_cw.begin(), islands_cw.end());
            if (!stage(rings, tri_mesh_kind_material, total_ + 2 * h - 2, stage2_lines))
                return nullptr;
            // Stage 3, kind 2: each island counter-clockwise.
            for (std::int32_t i = 0; i < h; ++i) {
                const region_ring island{island_first_[static_cast<std::size_t>(i)],
                                         islands_[static_cast<std::size_t>(i)]->count, ccw};
                if (!stage({island}, tri_mesh_kind_island, island.count - 2, stage3_lines))
                    return nullptr;
            }
        } catch (const std::bad_alloc&) {
            error_report(tw_fail, tripoly2_source, line_region_memory);
            return nullptr;
        }
        tripoly2_tables_free();
        // The earlier release links the triangles pair by pair, the current one by sorted edges.
        const int linked = earlier_release() ? tri_mesh_link_neighbours_pairwise(mesh_)
                                             : tri_mesh_link_neighbours(mesh_);
        if (linked != 1) {
            error_report(tw_fail, tripoly2_source, line_region_memory);
            return nullptr;
        }
        if (tri_mesh_mark_boundary(mesh_, &c_) != 1) return nullptr;
        tri_mesh* done = mesh_;
        mesh_ = nullptr;
        return done;
    }

private:
    static constexpr std::int32_t contour_first = 4;  // mesh vertex of the contour's first point

    // Ring sizes, the point limit, the islands' shape, the arrays, the tables and the mesh.
    bool prepare() {
        try {
            for (const kont2d_contour* island = c_.first_island; island != nullptr; island = island->next)
                islands_.push_back(island);
        } catch (const std::bad_alloc&) {
            error_report(tw_fail, tripoly2_source, line_ring_memory);
            return false;
        }
        try {
            sizes_.reserve(islands_.size() + 2);  // the most rings a stage has
        } catch (const std::bad_alloc&) {
            error_report(tw_fail, tripoly2_source, line_ring_memory_islands);
            return false;
        }
        std::int64_t total = c_.count;
        for (const kont2d_contour* island : islands_) total += island->count;
        // The earlier release puts no limit on a region's points.
        if (!earlier_release() && total + 4 > tripoly2_max_points) {
            error_report(tw_fail, tripoly2_source, line_too_many_points);
            return false;
        }
        for (const kont2d_contour* island : islands_) {
            // An island of fewer than three points (or without segments) has no interior that
            // a polygon triangulation could take.
            if (island->count < 3 || island->segments == nullptr) {
                error_report(tripoly2_err_polygon, tripoly2_source, stage2_lines.failed);
                error_report(tw_fail, tripoly2_source, stage2_lines.failed + 1);
                return false;
            }
        }
        // Beyond the coordinate limit the frame and the trapezoids' cross products overflow;
        // the first stage's polygon is refused.
        if (!kont2d_in_range(&c_)) {
            error_report(tripoly2_err_polygon, tripoly2_source, stage1_lines.failed);
            error_report(tw_fail, tripoly2_source, stage1_lines.failed + 1);
            return false;
        }
        total_ = static_cast<std::int32_t>(total);
        const auto n = static_cast<std::size_t>(total_);
        try {
            island_first_.reserve(islands_.size());
            points_.resize(n + 5);
            output_.resize(n + 4 + 2 * (islands_.size() + 2));
            map_.resize(n + 4);
        } catch (const std::bad_alloc&) {
            error_report(tw_fail, tripoly2_source, line_region_memory);
            return false;
        }
        if (tripoly2_tables_alloc(2 * total_ + 3) < 0 ||
            (mesh_ = tri_mesh_new(2 * total_ + 2)) == nullptr) {
            error_report(tw_fail, tripoly2_source, line_region_memory);
            return false;
        }
        return true;
    }

    // The frame corners counter-clockwise from the lower left (the contour's box grown by a
    // tenth of its width and height on each side), the contour's segment starts, then each
    // island's.
    bool add_vertices() {
        const double a = tripoly2_frame_margin * (c_.xmax - c_.xmin);
        const double b = tripoly2_frame_margin * (c_.ymax - c_.ymin);
        bool ok = true;
        for (const pt2 p : {pt2{c_.xmin - a, c_.ymin - b}, pt2{c_.xmax + a, c_.ymin - b},
                            pt2{c_.xmax + a, c_.ymax + b}, pt2{c_.xmin - a, c_.ymax + b}})
            ok = ok && pt2_list_add(mesh_->vertices, p) >= 0;
        const auto add_starts = [&](const kont2d_contour& k) {
            for (std::int32_t i = 0; i < k.count; ++i)
                ok = ok && pt2_list_add(mesh_->vertices, pt2{k.segments[i].x1, k.segments[i].y1}) >= 0;
        };
        add_starts(c_);
        for (const kont2d_contour* island : islands_) {
            island_first_.push_back(mesh_->vertices->count);
            add_starts(*island);
        }
        if (!ok) error_report(tw_fail, tripoly2_source, line_region_memory);
        return ok;
    }

    // Triangulates the polygon of the rings and adds its triangles with the kind.
    bool stage(const std::vector<region_ring>& rings, std::int32_t kind, std::int32_t expected,
               const stage_lines& lines) {
        tripoly2_tables_clear();
        sizes_.clear();
        std::int32_t m = 0;
        for (const region_ring& r : rings) {
            sizes_.push_back(r.count);
            for (std::int32_t k = 0; k < r.count; ++k) {
                const std::int32_t vertex = r.reversed ? r.first + r.count - 1 - k : r.first + k;
                map_[static_cast<std::size_t>(m)] = vertex;
                points_[static_cast<std::size_t>(++m)] = mesh_->vertices->items[vertex];
            }
        }
        std::fill(output_.begin(), output_.end(), tripoly2_triple{0, 0, 0});
        std::int32_t produced = 0;
        if (triangulate_polygonm_seidel(static_cast<int>(sizes_.size()), sizes_, points_, output_,
                                        &produced) != 1) {
            error_report(tripoly2_err_polygon, tripoly2_source, lines.failed);
            error_report(tw_fail, tripoly2_source, lines.failed + 1);
            return false;
        }
        // The stage's number of triangles, each of points of the polygon.
        bool indices_ok = produced == expected && expected <= static_cast<std::int32_t>(output_.size());
        for (std::int32_t i = 0; indices_ok && i < expected; ++i) {
            for (const std::int32_t p : output_[static_cast<std::size_t>(i)])
                indices_ok = indices_ok && p >= 1 && p <= m;
        }
        if (!indices_ok) {
            error_report(tripoly2_err_polygon, tripoly2_source, lines.bad_index);
            error_report(tw_fail, tripoly2_source, lines.bad_index + 1);
            return false;
        }
        for (std::int32_t i = 0; i < expected; ++i) {
            const tripoly2_triple& t = output_[static_cast<std::size_t>(i)];
            const auto vertex = [&](std::int32_t point) { return map_[static_cast<std::size_t>(point - 1)]; };
            if (tri_mesh_add_triangle(mesh_, {vertex(t[0]), vertex(t[1]), vertex(t[2]), -1, -1, -1, kind, 0}) < 0) {
                error_report(tw_fail, tripoly2_source, line_region_memory);
                return false;
            }
        }
        return true;
    }

    const kont2d_contour& c_;
    std::vector<const kont2d_contour*> islands_;
    std::vector<std::int32_t> island_first_;  // mesh vertex of each island's first point
    std::int32_t total_ = 0;                   // points of the contour and its islands
    std::vector<std::int32_t> sizes_;          // a stage's ring sizes
    std::vector<pt2> points_;                  // a stage's points, from 1
    std::vector<tripoly2_triple> output_;
    std::vector<std::int32_t> map_;            // point - 1 to mesh vertex
    tri_mesh* mesh_ = nullptr;
};

}  // namespace

int tripoly2_tables_alloc(std::int32_t s) {
    if (s < 1) s = 1;
    try {
        auto t = std::make_unique<tp_tables>();
        const auto n = static_cast<std::size_t>(s);
        t->s = s;
        t->seg.resize(n);
        t->qs.resize(8 * n);
        t->tr.resize(4 * n);
        t->mchain.resize(4 * n);
        t->vert.resize(n);
        t->mon.resize(n);
        t->visited.resize(4 * n);
        t->permute.resize(n);
        t->scratch.resize(n);
        g_tripoly2 = std::move(t);
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::length_error&) {
        return -1;
    }
    return 0;
}

void tripoly2_tables_clear() {
    tp_tables* t = g_tripoly2.get();
    if (t == nullptr) return;
    zero_prefix(t->seg, t->seg_used);
    zero_prefix(t->qs, t->q_used);
    zero_prefix(t->tr, t->tr_used);
    zero_prefix(t->visited, t->tr_used);
    zero_prefix(t->mchain, t->chain_used + 1);
    zero_prefix(t->vert, t->seg_used);
    zero_prefix(t->mon, t->mon_used);
    zero_prefix(t->permute, t->seg_used);
    t->seg_used = t->q_used = t->tr_used = t->chain_used = t->mon_used = 0;
    t->nseg = 0;
    t->q_idx = t->tr_idx = t->choose_idx = 1;
    t->chain_idx = t->mon_idx = t->op_idx = 0;
    t->out = {};
}

void tripoly2_tables_free() { g_tripoly2.reset(); }

void tripoly2_fixed_seed(unsigned seed) { g_tripoly2_fixed_seed = seed; }

int triangulate_polygonm_seidel(int ring_count, std::span<const std::int32_t> ring_sizes,
                                std::span<const pt2> points, std::span<tripoly2_triple> triangles,
                                std::int32_t* produced) {
    if (produced != nullptr) *produced = 0;
    tp_tables* tables = g_tripoly2.get();
    std::int64_t n = 0;
    bool rings_ok = ring_count >= 1 && static_cast<std::size_t>(ring_count) <= ring_sizes.size();
    for (int r = 0; rings_ok && r < ring_count; ++r) {
        const std::int32_t size = ring_sizes[static_cast<std::size_t>(r)];
        rings_ok = size >= 3;
        n += size;
    }
    // The earlier release reports no error of its own here: it only answers -1.
    const auto fail = [](int line) {
        if (!earlier_release()) error_report(tw_fail, tripoly2_source, line);
        return tw_fail;
    };
    if (tables == nullptr || !rings_ok || n + 1 > tables->s ||
        static_cast<std::int64_t>(points.size()) < n + 1) {
        return fail(line_trapezoidation);
    }
    tp_tables& t = *tables;
    tripoly2_tables_clear();
    try {
        // Step 1: the segment table, ring by ring; segment k runs from point k to the next
        // point of its ring.
        t.nseg = static_cast<std::int32_t>(n);
        if (t.nseg + 1 > t.seg_used) t.seg_used = t.nseg + 1;
        t.out = triangles;
        std::int32_t i = 1;
        for (int r = 0; r < ring_count; ++r) {
            const std::int32_t first = i;
            const std::int32_t last = first + ring_sizes[static_cast<std::size_t>(r)] - 1;
            for (; i <= last; ++i) {
                tp_segment& s = t.S(i);
                s.v0 = points[static_cast<std::size_t>(i)];
                s.v1 = points[static_cast<std::size_t>(i == last ? first : i + 1)];
                s.next = i == last ? first : i + 1;
                s.prev = i == first ? last : i - 1;
                s.inserted = 0;
            }
        }
        random_order(t, t.nseg);

        run_step([&] { trapezoidation(t).run(); });
        if (error_last_code() < 0) return fail(line_trapezoidation);
        std::int32_t polygons = -1;
        run_step([&] { polygons = monotonation(t).run(); });
        if (error_last_code() < 0 || polygons < 0) return fail(line_monotonation);
        run_step([&] { monotone_triangulation(t).run(polygons); });
        if (error_last_code() < 0) return fail(line_triangulation);
        if (produced != nullptr) *produced = t.op_idx;
        return 1;
    } catch (const tp_fault& f) {
        log_fault(f);
        return tw_fail;
    } catch (const std::bad_alloc&) {
        return fail(line_monotonation);
    }
}

tri_mesh* tripoly2_triangulate_region(const kont2d_contour* contour) {
    if (contour == nullptr || contour->count < 3 || contour->segments == nullptr) return nullptr;
    region r(*contour);
    return r.build();
}

}  // namespace tarnwick
