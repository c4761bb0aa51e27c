// The segment-chain offset: raw offset with corner joins, loop removal through the marked
// self-crossings, and the retrying driver. Module state: the crossing table (reused by every
// attempt and by the trim at the circle), the corner tolerance and the failure flag.
//
// Corner joins: with unit normals nA, nB of the two source segments (to the offset side) the
// bisector q = (nA + nB) / |nA + nB| points from the corner vertex V into the outside of the
// corner. A mitre puts the joint where the offset line of A meets the line V + s q; a chamfer
// cuts the corner with the line through V + dist q perpendicular to q, so the chamfer lies
// exactly dist from the vertex.
#include "curves/chain2_offset.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

#include "curves/chain2_geom.h"
#include "geom/seg2geom.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

using namespace chain2_detail;

// Turns a source chain into its offset in the caller's out array, with g_isect_table holding the
// crossings between steps. chain2_offset clears g_offset_failed and calls chain2_offset_once,
// which lets chain2_offset_raw fill out, collects and marks crossing records, and has the walk
// copy the wanted pieces into a work buffer and back. Records number segments from 1, so segment g
// is out[g - 1]. State 1 or 0 steers the walk and 2 retires a record. Failure travels through the
// flag beside the return value; chain2_offset_once does not clear it, so a direct caller must know
// its value beforehand.
constinit isect_rec g_isect_table[chain2_table_size] = {};
constinit double g_corner_tol = chain2_corner_tol_default;
constinit int g_offset_failed = 0;

seg2 moved(const seg2& s, const pt2& n, double dist) {
    return seg2{s.x1 + dist * n.x, s.y1 + dist * n.y, s.x2 + dist * n.x, s.y2 + dist * n.y};
}

void set_start(seg2& s, const pt2& p) {
    s.x1 = p.x;
    s.y1 = p.y;
}
void set_end(seg2& s, const pt2& p) {
    s.x2 = p.x;
    s.y2 = p.y;
}

bool chain_closed(const seg2* chain, int n) {
    return n > 0 && same_point(seg_start(chain[0]), seg_end(chain[n - 1]), chain2_closed_tol);
}

// Inside corner: prev and next are cut at their crossing, or joined across a small gap; false
// when the gap is too wide.
bool join_inside(seg2& prev, seg2& next) {
    pt2 p{0, 0};
    const int r = seg2_intersect(&prev, &next, &p);
    if (r == 1) {
        set_end(prev, p);
        set_start(next, p);
        return true;
    }
    // A result of -1 counts as joined, with both segments left as they are.
    if (r == -1) return true;
    // Only next's start moves, so prev keeps its direction while next tilts slightly. On a wider
    // gap neither segment changes and chain2_offset_raw reports -1, which later reaches the
    // crossing search as its status.
    if (std::fabs(prev.x2 - next.x1) < chain2_inside_gap && std::fabs(prev.y2 - next.y1) < chain2_inside_gap) {
        set_start(next, seg_end(prev));
        return true;
    }
    return false;
}

}  // namespace

double offset_corner_tol_set(double tolerance) {
    const double previous = g_corner_tol;
    g_corner_tol = tolerance;
    return previous;
}

double offset_corner_tol() { return g_corner_tol; }
int chain2_offset_failed() { return g_offset_failed; }
isect_rec* chain2_cut_table() { return g_isect_table; }

int offset_corner_join(seg2* a, seg2* b, double dist, seg2* j, int side) {
    pt2 da{0, 0}, db{0, 0}, na{0, 0}, nb{0, 0};
    if (seg2_dir(a, &da) == 0 || seg2_dir(b, &db) == 0) return -1;
    if (seg2_normal(a, &na, 0, side) == 0 || seg2_normal(b, &nb, 0, side) == 0) return -1;
    // The joins work on copies; a, b and j are written only after every intersection has
    // succeeded, so a return of -1 leaves the arguments as they came in.
    seg2 oa = moved(*a, na, dist);
    seg2 ob = moved(*b, nb, dist);
    pt2 q{na.x + nb.x, na.y + nb.y};
    const double qlen = std::hypot(q.x, q.y);
    // When b doubles back on a, the two normals cancel, for example (0, 1) and (0, -1), and there
    // is no bisector to build a joint on.
    if (qlen < chain2_closed_tol) return -1;
    q = pt2{q.x / qlen, q.y / qlen};
    const pt2 v = seg_end(*a);
    int result = 0;
    // The dot product of the directions is the cosine of the turn. With the default tolerance 0.02
    // the limit is 0.98, so turns below about 11.5 degrees get a mitre and sharper ones a chamfer.
    if (vec2_dot(&da, &db) > 1.0 - g_corner_tol) {
        const seg2 bisector{v.x, v.y, v.x + q.x, v.y + q.y};
        pt2 p{0, 0};
        if (line2_intersect(&oa, &bisector, &p) != 1) return -1;
        set_end(oa, p);
        set_start(ob, p);
        *j = seg2{p.x, p.y, p.x, p.y};
        result = 2;
    } else {
        // Example with v = (0, 0), dist 1 and normals (0, 1) and (1, 0): the chamfer line is x + y
        // = 1.414, it meets the offsets at (0.414, 1) and (1, 0.414), while a mitre would reach
        // out to (1, 1).
        const pt2 c{v.x + dist * q.x, v.y + dist * q.y};
        const seg2 chamfer{c.x, c.y, c.x - q.y, c.y + q.x};
        pt2 p1{0, 0}, p2{0, 0};
        if (line2_intersect(&oa, &chamfer, &p1) != 1 || line2_intersect(&ob, &chamfer, &p2) != 1) return -1;
        set_end(oa, p1);
        set_start(ob, p2);
        *j = seg2{p1.x, p1.y, p2.x, p2.y};
        result = 1;
    }
    *a = oa;
    *b = ob;
    return result;
}

int chain2_offset_raw(double dist, const seg2* chain, int n, seg2* out, int* count, int side) {
    *count = 0;
    if (chain == nullptr || out == nullptr || n < 1) return 0;
    pt2 normal{0, 0};
    if (seg2_normal(&chain[0], &normal, 0, side) == 0) return 0;
    out[0] = moved(chain[0], normal, dist);
    int m = 1;
    int result = 1;
    const bool closing = n > 1 && same_point(seg_start(chain[0]), seg_end(chain[n - 1]), geom_eq_tol);
    // An open chain of 4 segments has 3 corners. A closed one has 4, and the last, c == n, joins
    // chain[3] back to chain[0], whose offset already stands in out[0].
    const int corners = closing ? n : n - 1;
    for (int c = 1; c <= corners; ++c) {
        const bool closure = c == n;
        const int k = closure ? 0 : c;
        const seg2& sa = chain[closure ? n - 1 : c - 1];
        const seg2& sb = chain[k];
        int turn = 0;
        if (seg2_turn(&sa, &sb, &turn) == 0) return 0;
        // After the multiplication 1 means an inside corner for the chosen side: a turn of 1 is
        // inside for side 1 and outside for side -1. A turn of -2 goes to the outside join on
        // either side.
        turn = turn == -2 ? -1 : turn * side;
        seg2& prev = out[m - 1];
        if (turn == 1) {
            if (closure) {
                if (!join_inside(prev, out[0])) result = -1;
            } else {
                if (seg2_normal(&sb, &normal, 0, side) == 0) return 0;
                out[m] = moved(sb, normal, dist);
                if (!join_inside(prev, out[m])) result = -1;
                ++m;
            }
        } else if (turn == 0) {
            if (!closure) {
                if (seg2_normal(&sb, &normal, 0, side) == 0) return 0;
                const seg2 off = moved(sb, normal, dist);
                // Starting at prev's end instead of the moved start keeps the output connected
                // even if an earlier join has shifted that end.
                out[m] = seg2{prev.x2, prev.y2, off.x2, off.y2};
                ++m;
            }
        } else {
            // offset_corner_join overwrites its first two arguments, so it gets copies and the
            // source chain stays intact for the later marking and clearance tests.
            seg2 ca = sa;
            seg2 cb = sb;
            seg2 joint{};
            const int join = offset_corner_join(&ca, &cb, dist, &joint, side);
            if (join < 0) return 0;
            // Only the end of prev is taken from the join; its start was already fixed by the
            // corner before and must not go back to the plain offset.
            set_end(prev, seg_start(joint));
            // Moving the end of prev can make it cross the segment before it. Both are then cut at
            // that crossing, which removes the tiny loop here rather than leaving it to the walk.
            if (!closure && m > 1) {
                pt2 p{0, 0};
                if (seg2_intersect(&prev, &out[m - 2], &p) == 1) {
                    set_end(out[m - 2], p);
                    set_start(prev, p);
                }
            }
            // A mitre joint has no length and adds nothing. With a chamfer each corner before the
            // closure adds two segments and the closure one, so the most is 1 + 2 (n - 1) + 1 = 2
            // n, the room out must have.
            if (join == 1) out[m++] = joint;
            if (closure) {
                set_start(out[0], seg_end(joint));
            } else {
                out[m++] = seg2{joint.x2, joint.y2, cb.x2, cb.y2};
            }
        }
    }
    m = chain2_drop_degenerate(out, m);
    *count = m;
    return result;
}

// Compacts in place, which works because kept never runs ahead of i. Neighbours of a dropped
// segment are not moved together; chain2_offset_once deals with the small gaps this leaves.
int chain2_drop_degenerate(seg2* chain, int n) {
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (same_point(seg_start(chain[i]), seg_end(chain[i]), chain2_degenerate)) continue;
        chain[kept++] = chain[i];
    }
    return kept;
}

// Like chain2_drop_degenerate it compacts in place and leaves the neighbours where they are, but
// it measures true length. The result can be 0, which chain2_offset_once answers by setting the
// failure flag.
int chain2_drop_short(seg2* chain, int n, double minlen) {
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (seg_length(chain[i]) < minlen) continue;
        chain[kept++] = chain[i];
    }
    return kept;
}

// Replaces a short segment by its midpoint, to which both neighbours are stretched. k runs from 1
// to n - 2, so the first and last segments are never removed and the ends of the chain stay put.
int chain2_merge_short(seg2* chain, int n, double maxlen) {
    int k = 1;
    while (k < n - 1) {
        int t1 = 0;
        int t2 = 0;
        const bool defined =
            seg2_turn(&chain[k - 1], &chain[k], &t1) != 0 && seg2_turn(&chain[k], &chain[k + 1], &t2) != 0;
        // Written as a negated <= so that a length that is not a number also skips the merge. A
        // segment in line with a neighbour, turn 0, is kept as well.
        if (!(seg_length(chain[k]) <= maxlen) || !defined || t1 == 0 || t2 == 0) {
            ++k;
            continue;
        }
        const pt2 mid{(chain[k].x1 + chain[k].x2) / 2, (chain[k].y1 + chain[k].y2) / 2};
        seg2 a = chain[k - 1];
        seg2 b = chain[k + 1];
        set_end(a, mid);
        set_start(b, mid);
        // With the same turn at both ends the merge goes ahead only if seg2_reverses confirms the
        // stretched neighbours; opposite turns are merged without that test.
        if (t1 == t2 && t1 != -2 && seg2_reverses(&a, &b, t1) == 0) {
            ++k;
            continue;
        }
        chain[k - 1] = a;
        chain[k + 1] = b;
        // k stays where it is after the shift, so the segment that moved into the slot is tested
        // next against its new neighbours. Each round raises k or lowers n, which ends the loop.
        for (int i = k; i + 1 < n; ++i) chain[i] = chain[i + 1];
        --n;
    }
    return n;
}

int chain2_circle_hits(const circle2* circle, const seg2* chain, int n) {
    for (int i = 0; i < n; ++i) {
        circle_cut cut{};
        const int r = seg2_circle_cut(&chain[i], circle, &cut);
        if (r == 2) return 1;
        // A single cut at an end point of the segment does not count, so a circle that just
        // touches a chain vertex there is no hit.
        if (r == 1 && !at_start(cut.p1, chain[i]) && !at_end(cut.p1, chain[i])) return 1;
    }
    return 0;
}

// The circle is centred on the start of the source chain. With which == 1 the part from the last
// cut onward is kept, otherwise the part up to the first cut. The crossing table may be
// overwritten, so its earlier records are lost; without cuts or memory the chain stays untrimmed.
int chain2_trim_at_circle(const seg2* chain, seg2* out, int count, double radius, int which) {
    if (chain == nullptr || out == nullptr || count <= 0) return count;
    circle2 circle{};
    circle.cx = chain[0].x1;
    circle.cy = chain[0].y1;
    circle.r = radius;
    // Up to two cut points per segment: the crossing table serves when they fit.
    std::vector<isect_rec> spare;
    isect_rec* cuts = g_isect_table;
    if (2LL * count > chain2_table_size) {
        try {
            spare.resize(static_cast<std::size_t>(2LL * count));
        } catch (const std::bad_alloc&) {
            return count;
        }
        cuts = spare.data();
    }
    const int found = chain2_circle_cuts(count, out, &circle, cuts);
    if (found <= 0) return count;
    if (which == 1) {
        const isect_rec& last = cuts[found - 1];
        const int e = last.first;
        // With e = 3 and count = 10 the segments at 2 to 9 move to 0 to 7 and the result is 8. The
        // cut record lies outside out, so the shift does not disturb it.
        for (int i = e - 1; i < count; ++i) out[i - (e - 1)] = out[i];
        set_start(out[0], pt2{last.x, last.y});
        return count - (e - 1);
    }
    const isect_rec& first = cuts[0];
    set_end(out[first.first - 1], pt2{first.x, first.y});
    // The 1-based number of the cut segment is also the number of segments kept.
    return first.first;
}

// Compares the directions in which the two segments leave the crossing. For side 1 the answer is 1
// when the first direction lies 0 to pi counterclockwise from the second; for the other side the
// answers swap.
int isect_turn_side(const isect_rec* record, const seg2* out, int out_count, int side) {
    const pt2 x{record->x, record->y};
    double angles[2] = {0.0, 0.0};
    const int segs[2] = {record->first, record->second};
    for (int k = 0; k < 2; ++k) {
        int g = segs[k] - 1;
        if (g < 0 || g >= out_count) return side == 1 ? 2 : 1;
        // A crossing at the end of a segment has nothing ahead of it there, so the following
        // segment gives the direction. On the last segment the direction arriving at the crossing
        // is used instead.
        if (same_point(x, seg_end(out[g]), chain2_closed_tol) && g + 1 < out_count) ++g;
        const seg2& s = out[g];
        angles[k] = same_point(x, seg_end(s), chain2_closed_tol) ? angle_to(seg_start(s), x) : angle_to(x, seg_end(s));
    }
    const double diff = angles[0] - angles[1];
    // The difference of two angles can exceed pi in size, so the test wraps it: angles -3.0 and
    // 3.0 give -6.0, which stands for about 0.28 and yields 1, while 3.0 and -3.0 yield 2.
    const int value = (diff >= 0.0 && diff <= std::numbers::pi) || diff < -std::numbers::pi ? 1 : 2;
    if (side == 1) return value;
    return value == 1 ? 2 : 1;
}

void isect_mark_states(isect_rec* table, int count, const seg2* out, int out_count, const seg2* chain, int n,
                       double dist, int side) {
    // A proper offset point lies dist from the source, so the radius is slightly smaller to keep
    // it from counting as a hit: dist 5 tests with 4.999. A hit means the crossing lies too close
    // and gets state 0.
    const double r = dist >= chain2_mark_min_dist ? dist - chain2_mark_radius_offset : 0.0;
    circle2 circle{};
    circle.r = r;
    for (int k = count - 1; k >= 0; --k) {
        isect_rec& rec = table[k];
        const pt2 x{rec.x, rec.y};
        rec.state = 1;
        circle.cx = x.x;
        circle.cy = x.y;
        if (chain2_circle_hits(&circle, chain, n) != 0) {
            rec.state = 0;
            continue;
        }
        // At the start of the output there is no arriving direction to compare, so a point a
        // little way ahead is tested instead. With x = (0, 0) and the next target at (10, 0) the
        // circle moves to (1, 0).
        if (out_count > 0 && same_point(x, seg_start(out[0]), chain2_closed_tol)) {
            int s = rec.first;
            if (s >= 1 && s <= out_count && at_end(x, out[s - 1]) && s < out_count) ++s;
            pt2 ahead = s >= 1 && s <= out_count ? seg_end(out[s - 1]) : x;
            // A following record on the same segment comes before the segment's end, so it limits
            // how far the look-ahead may aim.
            if (k + 1 < count && table[k + 1].first == s) ahead = pt2{table[k + 1].x, table[k + 1].y};
            circle.cx = chain2_mark_blend * x.x + (1.0 - chain2_mark_blend) * ahead.x;
            circle.cy = chain2_mark_blend * x.y + (1.0 - chain2_mark_blend) * ahead.y;
            if (chain2_circle_hits(&circle, chain, n) != 0) rec.state = 0;
            continue;
        }
        rec.state = isect_turn_side(&rec, out, out_count, side) == 1 ? 1 : 0;
    }
}

// Strict comparison: points with equal coordinates give 2. On a segment running from x = 10 to x =
// 0, p.x = 3 lies after q.x = 7 and gives 1.
int isect_order_on_seg(const seg2* segment, const pt2* p, const pt2* q) {
    const bool by_y = std::fabs(segment->x2 - segment->x1) < geom_eq_tol;
    const double from = by_y ? segment->y1 : segment->x1;
    const double to = by_y ? segment->y2 : segment->x2;
    const double pv = by_y ? p->y : p->x;
    const double qv = by_y ? q->y : q->x;
    const bool after = to >= from ? pv > qv : pv < qv;
    return after ? 1 : 2;
}

namespace {

// Position along the segment in its measuring coordinate, growing in the segment's direction.
double along(const seg2& s, const pt2& p) {
    const bool by_y = std::fabs(s.x2 - s.x1) < geom_eq_tol;
    const double v = by_y ? p.y : p.x;
    const double dir = by_y ? s.y2 - s.y1 : s.x2 - s.x1;
    return dir >= 0.0 ? v : -v;
}

// The key names the segment on which the walk leaves a record: 1 for first, otherwise second.
int leaving_segment(const isect_rec& r, int key) { return key == 1 ? r.first : r.second; }

}  // namespace

// Scans the whole table, so it does not depend on the record order, which isect_swap_first may
// have changed. The winner has the lowest segment number at or after the leaving segment, then the
// smallest position along it.
int isect_next_on_chain(const seg2* out, int out_count, int key, const isect_rec* table, int count, int current,
                        int* next) {
    const isect_rec& cur = table[current];
    const int a = leaving_segment(cur, key);
    const pt2 here{cur.x, cur.y};
    int best = -1;
    int best_g = 0;
    double best_pos = 0.0;
    for (int i = 0; i < count; ++i) {
        if (i == current) continue;
        const isect_rec& c = table[i];
        // With key 1 this leaves only state 0 records; with key 2 both state 0 and state 1 remain.
        if (c.state == 2 || c.state == key) continue;
        // The walk arrives on the second segment of a state 1 record and on the first of a state 0
        // record, then leaves on the other one.
        const int g = c.state == 1 ? c.second : c.first;
        if (g == 0 || g < a || g > out_count) continue;
        const pt2 at{c.x, c.y};
        const seg2& s = out[g - 1];
        const bool at_here = eq_tol(at.x, here.x) != 0 && eq_tol(at.y, here.y) != 0;
        // On the leaving segment itself a record behind the current point is passed over, but one
        // at the same point stays a candidate.
        if (g == a && !at_here && isect_order_on_seg(&s, &at, &here) != 1) continue;
        const double pos = along(s, at);
        if (best < 0 || g < best_g || (g == best_g && pos <= best_pos)) {
            best = i;
            best_g = g;
            best_pos = pos;
        }
    }
    if (best < 0) return 0;
    *next = best;
    return 1;
}

int chain2_copy_between_cuts(const seg2* out, int out_count, int key, const isect_rec* table, int count,
                             int current, seg2* dst, int dst_room, int* written) {
    *written = 0;
    const isect_rec& cur = table[current];
    const int a = leaving_segment(cur, key);
    int next = 0;
    const bool found = isect_next_on_chain(out, out_count, key, table, count, current, &next) != 0;
    // Without a next record the step heads for record 0 and arrives on its second segment, which
    // ends the walk.
    if (!found) next = 0;
    const isect_rec& to = table[next];
    const int b = (!found || to.state != 0) ? to.second : to.first;
    if (a < 1 || b < a || b > out_count) return -1;
    const int pieces = b - a + 1;
    if (pieces > dst_room) return -2;
    for (int i = 0; i < pieces; ++i) dst[i] = out[a - 1 + i];
    set_start(dst[0], pt2{cur.x, cur.y});
    const pt2 target{to.x, to.y};
    const bool closed = chain_closed(out, out_count);
    // For an open chain a target at the chain's start must not pull the last piece back to it, so
    // that piece keeps its own end. A closed chain may be snapped there.
    if ((closed || !same_point(target, seg_start(out[0]), chain2_closed_tol)) &&
        seg2_point_dist(&target, &dst[pieces - 1]) < chain2_snap_dist) {
        set_end(dst[pieces - 1], target);
    }
    *written = pieces;
    // Pieces on the way to another record must connect. On the final step gaps pass, and
    // chain2_offset_once treats them afterwards.
    if (next != 0) {
        for (int i = 1; i < pieces; ++i) {
            if (!same_point(seg_end(dst[i - 1]), seg_start(dst[i]), chain2_closed_tol)) return -1;
        }
    }
    return next;
}

// Starts at record 0 with key 1, so that record must have state 1, which isect_swap_first
// arranges. Reaching index 0 again completes the walk.
seg2* chain2_walk_cuts(isect_rec* table, int count, const seg2* out, int out_count, seg2* scratch,
                       int scratch_capacity) {
    const int room = scratch_capacity < chain2_walk_limit ? scratch_capacity : chain2_walk_limit;
    int current = 0;
    int key = 1;
    int total = 0;
    for (int step = 0; step <= count; ++step) {
        int written = 0;
        const int next = chain2_copy_between_cuts(out, out_count, key, table, count, current, scratch + total,
                                                  room - total, &written);
        if (next == -2) return nullptr;
        if (next < 0) {
            table[0].state = 2;
            if (g_offset_failed != 0) return scratch + total;
            g_offset_failed = 1;
            if (step == 0) return nullptr;
            // A broken walk sets the flag but may still hand back its pieces: with out_count 9 it
            // needs at least 7 segments, more than two thirds.
            return total > (2 * out_count) / 3 ? scratch + total : nullptr;
        }
        total += written;
        if (next == 0) {
            table[0].state = 2;
            return scratch + total;
        }
        // The key must be read before the record is retired, since state 2 would turn every key
        // into 1.
        key = table[next].state == 0 ? 2 : 1;
        table[next].state = 2;
        current = next;
    }
    // Every step retires a record, so the walk ends before this.
    return nullptr;
}

seg2* isect_swap_first(isect_rec* table, int count, const seg2* out, int out_count, seg2* scratch,
                       int scratch_capacity) {
    int first = -1;
    for (int i = 0; i < count && first < 0; ++i) {
        if (table[i].state == 1) first = i;
    }
    if (first < 0) return nullptr;
    if (first != 0) std::swap(table[0], table[first]);
    return chain2_walk_cuts(table, count, out, out_count, scratch, scratch_capacity);
}

int chain2_offset_once(seg2* chain, int n, double dist, seg2* out, int side, int out_capacity) {
    if (chain == nullptr || out == nullptr || n < 1) {
        g_offset_failed = 1;
        return 0;
    }
    const bool closed = chain_closed(chain, n);
    if (std::fabs(dist) < chain2_closed_tol) {
        if (n > out_capacity) return -1;
        for (int i = 0; i < n; ++i) out[i] = chain[i];
        return n;
    }
    std::vector<seg2> work;
    try {
        work.resize(static_cast<std::size_t>(std::max(3LL * n, static_cast<long long>(chain2_work_min))));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int work_capacity = static_cast<int>(std::min<std::size_t>(work.size(), INT32_MAX));
    int m = 0;
    const int raw = chain2_offset_raw(dist, chain, n, out, &m, side);
    if (raw == 0) {
        g_offset_failed = 1;
        return 0;
    }
    isect_rec* table = g_isect_table;
    // The second pass runs only if the first marks every record 0; the output is then trimmed
    // around the source start and its crossings are collected afresh.
    for (int pass = 0; pass < 2; ++pass) {
        int k = chain2_collect_cuts_fixed(out, m, table, raw);
        if (k < 0) return -1;
        int gap = -1;
        for (int j = 1; j < m; ++j) {
            if (same_point(seg_end(out[j - 1]), seg_start(out[j]), chain2_closed_tol)) continue;
            const pt2 e = seg_end(out[j - 1]);
            const pt2 s = seg_start(out[j]);
            // The earlier release closes no small gaps: every one is the first gap.
            if (!earlier_release() && vec2_dist(&e, &s) < chain2_degenerate) {
                set_start(out[j], e);
            } else {
                gap = j;
                break;
            }
        }
        if (m > 0 && (k == 0 || !same_point(pt2{table[0].x, table[0].y}, seg_start(out[0]), chain2_start_gap))) {
            // The shift needs the table slot that the crossing search leaves free. The new record
            // stands for the chain's start, giving the walk a place to begin and end even without
            // crossings.
            for (int i = k; i > 0; --i) table[i] = table[i - 1];
            table[0] = isect_rec{out[0].x1, out[0].y1, 0.0, 1, m, 1, 0};
            ++k;
        }
        // Record 0 is marked alone first, because its state decides whether the start moves behind
        // the first gap. The later call marks all records again and can then look ahead to
        // table[1].
        isect_mark_states(table, 1, out, m, chain, n, dist, side);
        if (k > 1 && gap >= 0 && table[0].state == 0 && gap <= table[1].first - 1) {
            table[0].x = out[gap].x1;
            table[0].y = out[gap].y1;
            table[0].t = 0.0;
            table[0].first = gap + 1;
            table[0].state = 1;
        }
        isect_mark_states(table, k, out, m, chain, n, dist, side);
        if (pass == 0) {
            bool all_inside = true;
            for (int i = 0; i < k && all_inside; ++i) all_inside = table[i].state == 0;
            if (all_inside) {
                m = chain2_trim_at_circle(chain, out, m, dist, 1);
                continue;
            }
        }
        // With a single record and no gap there is nothing to cut out, and the raw offset stays as
        // it is.
        if (k > 1 || gap >= 0) {
            const seg2* end = isect_swap_first(table, k, out, m, work.data(), work_capacity);
            m = end == nullptr ? 0 : static_cast<int>(end - work.data());
            // A rebuilt chain longer than the caller's room is no usable result.
            if (m > out_capacity) {
                g_offset_failed = 1;
                m = 0;
            }
            for (int i = 0; i < m; ++i) out[i] = work[static_cast<std::size_t>(i)];
        }
        break;
    }
    for (int j = 1; j < m; ++j) {
        if (same_point(seg_end(out[j - 1]), seg_start(out[j]), chain2_closed_tol)) continue;
        const pt2 e = seg_end(out[j - 1]);
        const pt2 s = seg_start(out[j]);
        if (vec2_dist(&e, &s) >= chain2_bridge_max) {
            // At a gap too wide to bridge, the length test decides between dropping the result and
            // keeping the j segments before the gap.
            m = chain2_length_ratio_test(m, out, j) != 0 ? 0 : j;
            break;
        }
        set_end(out[j - 1], s);
    }
    if (closed && m > 0 && !same_point(seg_end(out[m - 1]), seg_start(out[0]), chain2_closed_tol)) {
        const pt2 e = seg_end(out[m - 1]);
        const pt2 s = seg_start(out[0]);
        // A closing gap shorter than dist is absorbed by the last segment; a wider one gets its
        // own segment, the extra one in the 2 n + 1 room that chain2_offset demands.
        if (vec2_dist(&e, &s) < dist) {
            set_end(out[m - 1], s);
        } else if (m < out_capacity) {
            out[m++] = seg2{e.x, e.y, s.x, s.y};
        } else {
            g_offset_failed = 1;
            m = 0;
        }
    }
    if (m > 1) {
        pt2 u{0, 0}, v{0, 0};
        const bool directions = seg2_dir(&out[m - 2], &u) != 0 && seg2_dir(&out[m - 1], &v) != 0;
        if (directions && vec2_dot(&u, &v) < chain2_reversal_dot) --m;
    }
    // A failed clearance check sets the flag but keeps m, so the driver can still return this
    // result if its retries run out.
    if (g_offset_failed == 0 && m > 0 && chain2_clearance_ok(chain, n, dist, out, m) == 0) g_offset_failed = 1;
    return m;
}

// Retries clean the chain in place while the reduced count stays local, so a caller that needs the
// source afterwards must keep a copy.
int chain2_offset(seg2* chain, int n, double dist, seg2* out, int side, int out_capacity) {
    if (chain == nullptr || out == nullptr || n < 1) return -1;
    if (static_cast<long long>(out_capacity) < 2LL * n + 1) return -1;
    g_offset_failed = 0;
    int r = chain2_offset_once(chain, n, dist, out, side, out_capacity);
    if (r < 0) return r;
    if (r > 0 && g_offset_failed == 0) return r;
    double clean = dist > chain2_clean_dist_large ? chain2_clean_len_large : chain2_clean_len;
    double current = dist;
    for (int retry = 0; retry < chain2_retries; ++retry) {
        if (current > chain2_clean_dist_late && retry > chain2_clean_late_retries) clean = chain2_clean_len_large;
        // Growth and cleaning add up over the retries: dist 5 is tried as 5.0006, then 5.0012, up
        // to 5.012 after 20.
        current += chain2_retry_grow;
        n = chain2_drop_short(chain, n, clean);
        if (n >= chain2_merge_min_count) {
            for (int merged = chain2_merge_short(chain, n, chain2_merge_len); merged != n;
                 merged = chain2_merge_short(chain, n, chain2_merge_len)) {
                n = merged;
            }
        }
        g_offset_failed = 0;
        r = chain2_offset_once(chain, n, current, out, side, out_capacity);
        // A clear flag ends the retries even when r is 0 or -1. After the last retry the flagged
        // result is returned, and chain2_offset_failed tells the caller so.
        if (g_offset_failed == 0) return r;
    }
    return r;
}

}  // namespace tarnwick
