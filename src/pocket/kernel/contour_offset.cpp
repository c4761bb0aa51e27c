// Contour offset: one attempt and the retries around it. The raw chain goes into the static
// work buffer and its self-crossings into the shared crossing buffer. Each crossing is
// classified as a loop start (state 1) or not (0) from whether a circle of nearly the offset
// distance about it, or about a point just after it, cuts into the source; used or invalid
// crossings get state 2. Loops are then walked from loop starts until none is left.
#include "pocket/kernel/contour_offset.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cycle/base/capacity.h"
#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/contour_fillet.h"
#include "pocket/kernel/contour_narrow.h"
#include "pocket/kernel/contour_offset_raw.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/contour_walk.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

// Offsets a contour by a distance and writes the resulting pieces one after another into one
// buffer, with a pointer and a count for each. contour_offset_retry drives the attempts, and
// contour_offset_once makes one: raw chain, crossings, classification, traced loops, checks. An
// attempt reports doubt through offset_invalid, offset_unclosed and offset_rotate_wanted in the
// shared state rather than by its result, and the retry reads them to rotate the start, thin the
// points or shift the distance. Chain and crossings live in shared work buffers, so one offset
// must end before the next begins.
void offset_stock_flag_set(int value) { g_pocket_state.offset_stock_flag = value; }

namespace {

constexpr double source_copy_max = 0.0005;   // smaller distances copy the source
// Below this distance contour_keeps_distance accepts a piece without measuring.
constexpr double keep_distance_off = 0.00011;
constexpr double keep_distance_factor = 0.9;
// An angle of 324 degrees; multiplied by the radius it is the arc length above which an arc counts
// as nearly a full circle.
constexpr double near_full_arc = 1.8 * pocket_pi;
constexpr double reduce_tol = 0.1;
constexpr double follow_up_tolerance = 0.04;
constexpr double start_match_x = 0.005;
constexpr double rotate_near = 0.15;
constexpr double first_end_tol = 1e-5;
constexpr double close_gap = 0.01;
constexpr double merge_gap = 0.05;
// Multiplied by pocket_scale: a scale of 5 lets contour_close_single_gap close a gap of up to 0.1.
constexpr double single_gap_factor = 0.02;
constexpr double stray_radius = 5000.0;
constexpr double stray_chord = 1.0;
constexpr double invalid_distance_cut = 0.001;
constexpr double strict_step = 0.0006;
constexpr double follow_up_factor = 0.9;
constexpr double retry_tolerance = 0.005;
constexpr double late_retry_tolerance = 0.01;
constexpr double retry_joint_factor = 10.0;
constexpr int rotate_retries = 20;
constexpr int tolerance_retries = 10;
constexpr int distance_retries = 20;
constexpr int long_chain = 100;
constexpr int narrow_elems_max = 50;

// Compares each axis on its own, so the points may lie a little further apart than tol on a
// diagonal.
bool same_xy(pt2 a, pt2 b, double tol) {
    return std::fabs(a.x - b.x) < tol && std::fabs(a.y - b.y) < tol;
}

// A full circle written as an arc: start and end are the same point, to the right of the centre.
pocket_element circle_at(pt2 c, double r) { return elem_make_arc(c.x, c.y, c.x + r, c.y, c.x + r, c.y, r, 1); }

int cuts(pt2 c, double r, const pocket_element* src, int n) {
    const pocket_element circ = circle_at(c, r);
    return circle_cuts_contour(&circ, src, n);
}

// How much smaller than the distance the test circles are. Short distances get a small share of
// the base value, long ones a larger one: with the base of 0.04, a distance of 0.4 gives 0.004, 2
// gives 0.02, 10 gives 0.04 and 60 gives 0.08.
double tolerance_for(double d) {
    double t = g_pocket_state.offset_strict != 0 ? g_pocket_state.offset_tolerance : follow_up_tolerance;
    if (d > 0.5 && d < 1.0) {
        t *= 0.2;
    } else if (d <= 0.5) {
        t *= 0.1;
    } else if (d >= 1.0 && d < 4.8) {
        t *= 0.5;
    } else if (d > 50.0) {
        t *= 2.0;
    }
    return t;
}

// Decides whether the first record is unfit as a loop start although its own circle is free. It is
// unfit when another record lies within three tolerances, or when the middle of the element's
// remaining part is too near the source.
int offset_first_crossing_test(const pocket_crossing* recs, int h, const pocket_element* w, int wc,
                               const pocket_element* src, int n, double r, double t) {
    const pt2 p{recs[0].x, recs[0].y};
    for (int i = 1; i < h; ++i) {
        if (pt2_dist(p, {recs[i].x, recs[i].y}) < 3.0 * t) return 1;
    }
    // Another crossing on the same element means that the middle of the rest may lie beyond it, on
    // a stretch that says nothing about this record.
    for (int i = 1; i < h; ++i) {
        if (recs[0].first == recs[i].first || recs[0].first == recs[i].second) return 0;
    }
    const int el = recs[0].first;
    if (el < 1 || el > wc) return 0;
    // The element is copied and shortened to begin at the crossing, which leaves the chain itself
    // unchanged.
    pocket_element part = w[el - 1];
    (void)elem_set_point(&part, p, 1);  // lines and arcs always take a point
    pt2 m{};
    if (elem_get_point(&part, &m, 3) == 0) return 0;
    return cuts(m, r, src, n) > 0 ? 1 : 0;
}

// The probe after a crossing along the branch that leaves it first; sets the record's state.
void probe_crossing(pocket_crossing* recs, int h, int i, const pocket_element* w, int wc,
                    const pocket_element* src, int n, double r, int circle_result) {
    pocket_crossing& rec = recs[i];
    const pt2 p{rec.x, rec.y};
    // If another record at this point shares the first element, the branch along the second
    // element is probed instead.
    const bool follow_a = isect_find_same_point(recs, h, i, 1) < 0;
    // Stands only if the element number turns out to be invalid; otherwise the probe below
    // overwrites it.
    if (!follow_a && circle_result == -1) rec.state = 0;
    int el = follow_a ? rec.first : rec.second;
    if (el < 1 || el > wc) return;
    // At the end of an element nothing is left to follow, so the probe moves to the next one.
    // Numbers are 1-based: with wc 5, element 5 wraps to 1.
    if (same_xy(p, elem_end(w[el - 1]), pocket_eq_tol)) el = el % wc + 1;
    pocket_element part = w[el - 1];
    (void)elem_set_point(&part, p, 1);
    // If a neighbouring record lies on the rest of this element, the part is cut there, so that
    // the probe falls before that crossing and not behind it.
    if (follow_a) {
        if (i + 1 < h && recs[i + 1].first == el && pt_on_elem({recs[i + 1].x, recs[i + 1].y}, &part) != 0) {
            (void)elem_set_point(&part, {recs[i + 1].x, recs[i + 1].y}, 2);
        } else if (i > 0 && recs[i - 1].second == el &&
                   pt_on_elem({recs[i - 1].x, recs[i - 1].y}, &part) != 0) {
            (void)elem_set_point(&part, {recs[i - 1].x, recs[i - 1].y}, 2);
        }
    }
    pt2 probe{};
    const pt2 t = elem_end(part);
    // The probe lies a tenth of the way along: close enough to belong to this branch, far enough
    // from the crossing to tell the sides apart. From (0, 0) to (10, 0) it is (1, 0).
    if (elem_is_arc(part)) {
        arc_point_tenth(&part, p, t, &probe);
    } else {
        probe = {0.9 * p.x + 0.1 * t.x, 0.9 * p.y + 0.1 * t.y};
    }
    const int c = cuts(probe, r, src, n);
    // Along the first element a blocked probe takes away the start state, and a free one leaves
    // the state as it was. Along the second element the probe decides alone: blocked or
    // undecidable gives a start, free gives none.
    if (follow_a) {
        if (c == 1) rec.state = 0;
    } else {
        rec.state = c == 1 || c == -1 ? 1 : 0;
    }
}

bool has_room(const pocket_element* out, const pocket_element* pos, int wanted) {
    return (pos - out) + wanted <= pocket_work_max;
}

void set_single_piece(pocket_element* out, int count, pocket_element** out_end,
                      pocket_element** ptrs, int* counts) {
    if (ptrs != nullptr) {
        // The slot after the last piece holds the end of the data, so ptrs needs one entry more
        // than there are pieces.
        ptrs[0] = out;
        ptrs[1] = out + count;
    }
    if (counts != nullptr) counts[0] = count;
    if (out_end != nullptr) *out_end = out + count;
}

}  // namespace

// Compares the directions in which the two elements leave the crossing. The answer is 1 when the
// first turns off to the wanted side of the second, 2 when it does not, and 0 when that cannot be
// told.
int crossing_turn_side(const pocket_crossing* rec, const pocket_element* w, int side) {
    if (rec == nullptr || w == nullptr || rec->first < 1 || rec->second < 1) return 0;
    const pt2 p{rec->x, rec->y};
    pocket_element ea = w[rec->first - 1];
    pocket_element eb = w[rec->second - 1];
    // At the end of the first element no tangent is left to compare; offset_classify_crossings
    // then falls back on the probe.
    if (same_xy(p, elem_end(ea), pocket_eq_tol)) return 0;
    (void)elem_set_point(&ea, p, 1);  // lines and arcs always take a point
    (void)elem_set_point(&eb, p, 1);
    pt2 ta{};
    pt2 tb{};
    if (elem_tangent(&ea, &ta, 1) == 0 || elem_tangent(&eb, &tb, 1) == 0) return 0;
    const double a = vec_angle_2pi(ta.y, ta.x) - vec_angle_2pi(tb.y, tb.x);
    // The difference can reach almost a full turn either way, so both forms of a left turn are
    // tested. Directions of 10 and 350 degrees give -340, which is a left turn of 20.
    const bool left = (a >= 0.0 && a <= pocket_pi) || a < -pocket_pi;
    return left == (side == 1) ? 1 : 2;
}

void offset_classify_crossings(pocket_crossing* recs, int h, const pocket_element* w, int wc,
                               const pocket_element* src, int n, double distance, int side) {
    if (recs == nullptr || h <= 0) return;
    const double d = distance;
    const double t = tolerance_for(d);
    // Points of the raw chain lie at the offset distance themselves, so a circle of the full
    // radius would touch the source everywhere. A distance not larger than its tolerance stays as
    // it is, which keeps the radius positive.
    const double r = d > t ? d - t : d;
    const pt2 w0 = elem_start(w[0]);
    // Runs from last to first because the decision on record 0 reads the state already given to
    // record 1.
    for (int i = h - 1; i >= 0; --i) {
        pocket_crossing& rec = recs[i];
        rec.state = 1;
        const pt2 p{rec.x, rec.y};
        const bool on_start = same_xy(p, w0, pocket_eq_tol);
        // When the chain's start carries a record and the next crossing is usable, the start is no
        // loop start of its own.
        if (i == 0 && rec.first == 1 && h > 1 && recs[1].state != 0 && on_start) {
            rec.state = 0;
            continue;
        }
        const int c = cuts(p, r, src, n);
        // The crossing lies nearer to the source than the offset allows, so no loop may use it.
        if (c == 1) {
            rec.state = 2;
            continue;
        }
        // A free first record stays a start, unless the extra test objects and no other record
        // takes over: it is dropped only if it stands alone or the next one is a start.
        if (i == 0 && c == 0) {
            const int ans = offset_first_crossing_test(recs, h, w, wc, src, n, r, t);
            if (ans > 0 && (h == 1 || recs[1].state == 1)) rec.state = 2;
            continue;
        }
        const int turn = crossing_turn_side(&rec, w, side);
        if (turn == 1) rec.state = 1;
        if (turn == 2) rec.state = 0;
        // The turn gives no answer at the end of an element, and at the chain's start it is not
        // relied on, so the probe has the last word there.
        if (turn == 0 || on_start) probe_crossing(recs, h, i, w, wc, src, n, r, c);
    }
}

// The same point can be recorded more than once. Without spreading the used mark to its twins, a
// loop already taken could be started again from one of them.
void crossings_mark_near_used(pocket_crossing* recs, int h) {
    for (int i = 0; i < h; ++i) {
        if (recs[i].state != 2) continue;
        for (int k = 0; k < h; ++k) {
            if (recs[k].state != 2 && std::fabs(recs[k].x - recs[i].x) < g_pocket_state.pocket_epsilon &&
                std::fabs(recs[k].y - recs[i].y) < g_pocket_state.pocket_epsilon) {
                recs[k].state = 2;
            }
        }
    }
}

// Gives 0 when no loop start is left, -1 when the trace fails, and otherwise 1. The count may then
// still be 0, because cleaning can use up a whole loop.
int offset_extract_piece(pocket_crossing* recs, int h, const pocket_element* w, int wc,
                         const pocket_element* src, int n, double distance, pocket_element* out,
                         int* count) {
    *count = 0;
    int first = -1;
    for (int i = 0; i < h && first < 0; ++i) {
        if (recs[i].state == 1) first = i;
    }
    if (first < 0) return 0;
    // The chosen start goes to the front of the table before the trace. This breaks the order
    // along the chain, which classification needed, so the records must be classified before the
    // first extraction.
    std::swap(recs[0], recs[first]);
    pocket_element* end = contour_trace_loop(recs, h, w, wc, out);
    if (end == nullptr) return -1;
    for (int i = 0; i < h; ++i) {
        // Records that come back from the trace in state 3 count as used for the following
        // extractions.
        if (recs[i].state == 3) recs[i].state = 2;
    }
    int m = static_cast<int>(end - out);
    m = contour_clean(out, m);
    // A stray arc does not drop the piece; it only marks the attempt as doubtful, so the retry can
    // try again.
    if (piece_has_stray_arc(out, m, src, n, distance) != 0) g_pocket_state.offset_invalid = 1;
    *count = m;
    return 1;
}

// Returns the number of pieces, or -1 on failure. 0 is no error: together with offset_invalid or
// offset_unclosed it asks for another try. The source is only read.
int contour_offset_once(const pocket_element* src, int n, int side, double distance,
                        pocket_element* out, pocket_element** out_end, pocket_element** ptrs,
                        int* counts) {
    if (out_end != nullptr) *out_end = out;
    if (src == nullptr || out == nullptr || n <= 0) return 0;
    if (n > pocket_work_max) {
        pocket_report_error(pocket_error_too_many_elements);
        return -1;
    }
    if (g_pocket_state.pocket_contour_pass != 0) g_pocket_state.offset_stock_flag = 1;
    const int s0 = contour_orientation(src, n);
    const double ad = std::fabs(distance);
    // A negative distance becomes a positive one to the other side, so the raw offset gets a
    // magnitude.
    const int eff_side = distance < 0.0 ? -side : side;
    pocket_element* w = g_pocket_state.work.offset_work_buffer;
    int wc = 0;
    int raw = 1;
    if (ad < source_copy_max) {
        std::copy(src, src + n, w);
        wc = n;
    } else {
        // The error is cleared first so that an overflow of this call can be told from an older
        // one. Unless it did overflow, the older error is put back.
        const int saved_error = g_pocket_state.pocket_last_error;
        g_pocket_state.pocket_last_error = 0;
        raw = contour_offset_raw(ad, src, n, w, &wc, eff_side);
        const bool overflow = g_pocket_state.pocket_last_error == pocket_error_too_many_elements;
        if (!overflow) g_pocket_state.pocket_last_error = saved_error;
        // No raw chain is a failure only when the elements did not fit; otherwise there is simply
        // no piece.
        if (raw == 0) return overflow ? -1 : 0;
    }
    if (wc <= 0) return 0;
    // A copied source has moved by nothing, so its pieces cannot keep the distance: they are
    // checked against a distance of 0.
    const double moved = ad < source_copy_max ? 0.0 : distance;
    int h = 0;
    if (wc > 1 && !eq_tol(distance, 0.0))
        h = contour_self_intersections(w, wc, g_pocket_state.work.crossing_buffer, raw);
    if (g_pocket_state.offset_stock_flag != 0 && raw == raw_offset_closing_overlap) raw = 1;
    bool accepted = false;
    // Without crossings, a chain that the raw step doubts, or one made of a single element, must
    // prove that it closes. The gap repair comes first because it may change the chain.
    if (h == 0 && (raw < 0 || wc == 1)) {
        if (contour_close_single_gap(w, wc) != 0 || contour_is_chained(w, wc, 1) != 0) {
            accepted = true;
        } else {
            if (g_pocket_state.pocket_axis_parallel_on == 0 && g_pocket_state.pocket_open_pocket_on == 0)
                g_pocket_state.offset_unclosed = 1;
            return 0;
        }
    }
    // Too many crossings, or a failure to find them, is left to the retry and does not end the
    // whole offset.
    if (h < 0 || h > self_crossings_max) {
        g_pocket_state.offset_invalid = 1;
        return 0;
    }
    g_pocket_state.offset_unclosed = 0;
    if (h == 0 && (accepted || (raw >= 0 && wc > 1))) {
        // Closing the chain can add one line, so a full buffer is refused beforehand.
        if (wc >= pocket_work_max) {
            pocket_report_error(pocket_error_too_many_elements);
            return -1;
        }
        (void)contour_close_with_line(w, &wc);
        std::copy(w, w + wc, out);
        int m = wc;
        (void)contour_reduce_points(out, &m, reduce_tol);
        contour_fix_arc_centres(out, m);
        set_single_piece(out, m, out_end, ptrs, counts);
        if (g_pocket_state.offset_open_mode != 0 && contour_is_closed(src, n) == 0) {
            // The pieces of an open source are open chains: no orientation to compare.
            return offset_trim_open_ends(src, n, distance, out, out_end, ptrs, counts, 1);
        }
        // In these modes the whole chain is taken as it is; otherwise it must turn the same way as
        // the source and stay away from it.
        if (g_pocket_state.pocket_axis_parallel_on != 0 || g_pocket_state.offset_stock_flag != 0) return 1;
        return contour_same_orientation(src, n, out, m) != 0 &&
                       contour_keeps_distance(src, n, out, m, moved) != 0
                   ? 1
                   : 0;
    }
    pocket_crossing* recs = g_pocket_state.work.crossing_buffer;
    const pt2 ws = elem_start(w[0]);
    const bool start_matches = std::fabs(recs[0].x - ws.x) < start_match_x &&
                               std::fabs(recs[0].y - ws.y) < pocket_eq_tol;
    // The chain's start gets a record of its own, between element 1 and the last element, so that
    // a loop through the start can be found too. In a contour pass it is left out if the first
    // crossing already lies there.
    if (!(g_pocket_state.pocket_contour_pass != 0 && start_matches)) {
        // Moved from the back, since going forwards would overwrite records not yet moved. The
        // buffer needs room for one more than was found.
        for (int i = h; i > 0; --i) recs[i] = recs[i - 1];
        recs[0] = pocket_crossing{};
        recs[0].x = ws.x;
        recs[0].y = ws.y;
        recs[0].t = crossing_param(&w[0], ws);
        recs[0].first = 1;
        recs[0].second = wc;
        recs[0].state = 1;
        ++h;
    }
    // If the attempt is already marked doubtful at this point, the test distance is 0.001 shorter,
    // which lets slightly closer crossings through.
    offset_classify_crossings(recs, h, w, wc, src, n,
                              g_pocket_state.offset_invalid != 0 ? ad - invalid_distance_cut : ad, eff_side);
    // A start this close to a crossing makes the first loop hard to tell from its neighbour;
    // another starting element may avoid that.
    if (h >= 2 && recs[0].state == 1 &&
        pt2_dist({recs[0].x, recs[0].y}, {recs[1].x, recs[1].y}) < rotate_near) {
        g_pocket_state.offset_rotate_wanted = 1;
    }
    // Starting on a nearly full circle in a longer chain is likewise a reason to begin with
    // another element.
    if (wc > 4 && elem_is_arc(w[0]) && elem_length(&w[0]) > near_full_arc * w[0].r) {
        g_pocket_state.offset_rotate_wanted = 1;
    }
    // Remembers, before the loops use the records up, whether any crossing besides the first was
    // usable. Ending without a piece is then suspicious.
    bool any_free = false;
    for (int i = 1; i < h; ++i) any_free = any_free || recs[i].state == 0 || recs[i].state == 1;

    pocket_element* pos = out;
    int np = 0;
    // Every extraction marks its start record used, so there are at most h of them.
    for (int extraction = 0; extraction < h; ++extraction) {
        crossings_mark_near_used(recs, h);
        // The trace writes straight to pos and is given no capacity, so the room for the whole
        // chain and one extra element per record is checked here.
        if (!has_room(out, pos, wc + h + 2)) {
            pocket_report_error(pocket_error_too_many_elements);
            return -1;
        }
        int m = 0;
        const int got = offset_extract_piece(recs, h, w, wc, src, n, ad, pos, &m);
        if (got < 0) return -1;
        if (got == 0) break;
        if (m == 0) {
            // Nothing is left of the loop. If the two records of the table are the same point, the
            // attempt found no real loop and is marked doubtful.
            if (h == 2 && isect_same_point(&recs[0], &recs[1]) != 0) g_pocket_state.offset_invalid = 1;
            continue;
        }
        if (np >= offset_pieces_max) return -1;
        // A loop that runs over the same element twice is dropped. Because pos has not moved, the
        // next loop overwrites it.
        if (contour_has_repeated_element(pos, m) != 0) {
            g_pocket_state.offset_invalid = 1;
            continue;
        }
        (void)contour_reduce_points(pos, &m, reduce_tol);
        // On this side of the source, loops that turn the other way are left-overs of the overlap,
        // not pieces. With the stock flag set they are kept.
        if (side * s0 > 0 && g_pocket_state.offset_stock_flag == 0 && contour_orientation(pos, m) != s0) continue;
        // The previous piece lying on this loop means that the same loop was traced again from
        // another start.
        if (np > 0 && elem_end_on_contour(&ptrs[np - 1][0], pos, m) != 0) continue;
        ptrs[np] = pos;
        counts[np] = m;
        ++np;
        pos += m;
    }
    ptrs[np] = pos;
    // A long chain shrinking to one tiny piece between two records is not believed.
    if (np == 1 && counts[0] <= 3 && h == 2 && wc > long_chain) g_pocket_state.offset_invalid = 1;
    if (g_pocket_state.offset_open_mode != 0 && contour_is_closed(src, n) == 0) {
        np = offset_trim_open_ends(src, n, distance, out, &pos, ptrs, counts, np);
        if (np < 0) return -1;
    }
    // Doubtful pieces stay in the result; the flag leaves it to the retry whether to replace them.
    for (int k = 0; k < np; ++k) {
        contour_fix_arc_centres(ptrs[k], counts[k]);
        if (contour_has_near_full_arc(ptrs[k], counts[k], 0) != 0 ||
            contour_repeats_first_end(ptrs[k], counts[k]) != 0 ||
            contour_keeps_distance(src, n, ptrs[k], counts[k], moved) == 0) {
            g_pocket_state.offset_invalid = 1;
        }
    }
    // Usable crossings without any piece are doubtful, and in a strict contour pass every attempt
    // that gets this far is marked so.
    if ((np == 0 && any_free) || (g_pocket_state.pocket_contour_pass != 0 && g_pocket_state.offset_strict != 0))
        g_pocket_state.offset_invalid = 1;
    if (out_end != nullptr) *out_end = pos;
    return np;
}

namespace {

// Parameters along an element: a line's fraction from its start, an arc's angle from its start
// in its own direction.
double arc_param(const pocket_element& a, pt2 p) {
    const double a0 = std::atan2(a.sy - a.cy, a.sx - a.cx);
    const double ap = std::atan2(p.y - a.cy, p.x - a.cx);
    double t = a.dir == 1 ? ap - a0 : a0 - ap;
    while (t < 0.0) t += pocket_two_pi;
    while (t >= pocket_two_pi) t -= pocket_two_pi;
    return t;
}

// The parameter of an element's end: 1 for a line, the arc's sweep (a full turn when its ends
// meet).
double param_end(const pocket_element& e) {
    if (!elem_is_arc(e)) return 1.0;
    // Coinciding ends give an angle of 0, which stands for a whole circle here and not for an
    // empty arc.
    const double t = arc_param(e, elem_end(e));
    return t > 0.0 ? t : pocket_two_pi;
}

// The inverse of arc_param, and for lines of the fraction; adding dir times t needs dir to be 1 or
// -1.
pt2 point_at_param(const pocket_element& e, double t) {
    if (elem_is_arc(e)) {
        const double a = std::atan2(e.sy - e.cy, e.sx - e.cx) + e.dir * t;
        return {e.cx + e.r * std::cos(a), e.cy + e.r * std::sin(a)};
    }
    const pt2 s = elem_start(e);
    const pt2 q = elem_end(e);
    return {s.x + t * (q.x - s.x), s.y + t * (q.y - s.y)};
}

// Parameters strictly inside the element where it crosses the circle of radius r about c.
int circle_crossing_params(const pocket_element& e, pt2 c, double r, double* t) {
    int k = 0;
    const double end = param_end(e);
    auto keep = [&](double v) {
        // The ends are left out because offset_trim_at_circle adds 0 and the end itself; taking
        // them here would make parts without length.
        if (v > 0.0 && v < end) t[k++] = v;
    };
    if (elem_is_line(e)) {
        const pt2 s = elem_start(e);
        const pt2 q = elem_end(e);
        const double dx = q.x - s.x, dy = q.y - s.y;
        const double fx = s.x - c.x, fy = s.y - c.y;
        // The squared distance from c, minus r squared, is a quadratic in t. For a line from (0,
        // 0) to (10, 0) and radius 4 about its start, a is 100, b is 0 and cc is -16, giving -0.4
        // and 0.4, of which 0.4 is kept.
        const double a = dx * dx + dy * dy;
        const double b = 2.0 * (fx * dx + fy * dy);
        const double cc = fx * fx + fy * fy - r * r;
        const double disc = b * b - 4.0 * a * cc;
        if (a <= 0.0 || disc < 0.0) return 0;
        const double sq = std::sqrt(disc);
        keep((-b - sq) / (2.0 * a));
        if (sq > 0.0) keep((-b + sq) / (2.0 * a));
    } else if (elem_is_arc(e)) {
        // Circle against circle: the common chord's foot lies a along the line of the centres.
        const double dx = c.x - e.cx, dy = c.y - e.cy;
        const double d = std::hypot(dx, dy);
        // Circles with the same centre, too far apart, or one inside the other have no common
        // point.
        if (d <= 0.0 || d > e.r + r || d < std::fabs(e.r - r)) return 0;
        // With both radii 5 and centres 6 apart, the foot lies 3 along and the points 4 to either
        // side of it.
        const double a = (e.r * e.r - r * r + d * d) / (2.0 * d);
        const double h = std::sqrt(std::max(0.0, e.r * e.r - a * a));
        const pt2 base{e.cx + a * dx / d, e.cy + a * dy / d};
        keep(arc_param(e, {base.x - h * dy / d, base.y + h * dx / d}));
        if (h > 0.0) keep(arc_param(e, {base.x + h * dy / d, base.y - h * dx / d}));
    }
    // The caller builds consecutive parts from these values, so they must rise along the element.
    if (k == 2 && t[1] < t[0]) std::swap(t[0], t[1]);
    return k;
}

}  // namespace

// Appends to pieces what is left of the chain outside the circle and returns how many pieces that
// made. Elements are split at the circle, and each part is then judged as a whole.
int offset_trim_at_circle(const pocket_element* e, int n, pt2 c, double r,
                          std::vector<std::vector<pocket_element>>& pieces) {
    if (e == nullptr || n <= 0) return 0;
    struct part {
        pocket_element el;
        bool inside;
    };
    std::vector<part> parts;
    parts.reserve(static_cast<std::size_t>(n) + 4);
    bool any_inside = false;
    for (int i = 0; i < n; ++i) {
        const pocket_element& el = e[i];
        double cuts[4]{};
        const int k = circle_crossing_params(el, c, r, cuts);
        const double end = param_end(el);
        double bounds[4]{0.0, 0.0, 0.0, 0.0};
        int nb = 0;
        bounds[nb++] = 0.0;
        for (int j = 0; j < k; ++j) bounds[nb++] = cuts[j];
        bounds[nb++] = end;
        for (int j = 0; j + 1 < nb; ++j) {
            const double ta = bounds[j];
            const double tb = bounds[j + 1];
            // Skips parts without length.
            if (!(tb > ta)) continue;
            pocket_element sub = el;
            // Only the cut points are computed. The outer ends keep their original coordinates, so
            // the joints with the neighbouring elements still match exactly.
            if (j > 0) elem_put_start(sub, point_at_param(el, ta));
            if (j + 2 < nb) elem_put_end(sub, point_at_param(el, tb));
            // No crossing lies within a part, so its middle speaks for all of it. A line of length
            // 10 from the centre, with radius 4, is cut at 4: the first part has its middle at 2
            // and goes, the second at 7 and stays.
            const pt2 mid = point_at_param(el, 0.5 * (ta + tb));
            const bool inside = pt2_dist(mid, c) < r;
            any_inside = any_inside || inside;
            parts.push_back({sub, inside});
        }
    }
    // Nothing to cut away: the chain is passed on unsplit.
    if (!any_inside) {
        pieces.emplace_back(e, e + n);
        return 1;
    }
    std::vector<std::vector<pocket_element>> runs;
    std::vector<pocket_element> run;
    // Neighbouring parts outside the circle form one run, and a part inside ends it. The run is
    // cleared after the move so that it can be filled again.
    for (const part& p : parts) {
        if (p.inside) {
            if (!run.empty()) runs.push_back(std::move(run));
            run.clear();
        } else {
            run.push_back(p.el);
        }
    }
    if (!run.empty()) runs.push_back(std::move(run));
    // A closed chain that starts and ends outside the circle: its last run goes on into its
    // first one.
    if (contour_is_closed(e, n) != 0 && runs.size() > 1 && !parts.front().inside &&
        !parts.back().inside) {
        std::vector<pocket_element>& last = runs.back();
        last.insert(last.end(), runs.front().begin(), runs.front().end());
        runs.front() = std::move(last);
        runs.pop_back();
    }
    const int added = static_cast<int>(runs.size());
    for (auto& r2 : runs) pieces.push_back(std::move(r2));
    return added;
}

// Removes what lies within the distance of the two ends of an open source and rebuilds the piece
// list in place. Returns the new number of pieces, -1 when they no longer fit, or np unchanged
// when the source is closed or there is nothing to trim.
int offset_trim_open_ends(const pocket_element* src, int n, double distance, pocket_element* out,
                          pocket_element** out_end, pocket_element** ptrs, int* counts, int np) {
    if (src == nullptr || n <= 0 || out == nullptr || ptrs == nullptr || counts == nullptr || np <= 0 ||
        contour_is_closed(src, n) != 0) {
        return np;
    }
    const double d = std::fabs(distance);
    if (!(d > 0.0)) return np;
    const pt2 first = elem_start(src[0]);
    const pt2 last = elem_end(src[n - 1]);
    // The trimmed pieces are held apart from out, because the pointers still refer to it while it
    // is being read and it is rewritten from the front afterwards.
    std::vector<std::vector<pocket_element>> at_first;
    for (int k = 0; k < np; ++k) (void)offset_trim_at_circle(ptrs[k], counts[k], first, d, at_first);
    std::vector<std::vector<pocket_element>> trimmed;
    for (const auto& piece : at_first) {
        (void)offset_trim_at_circle(piece.data(), static_cast<int>(piece.size()), last, d, trimmed);
    }
    // A part that still comes closer than the distance to the source (beyond the tolerance of
    // contour_keeps_distance) belongs to no side of it.
    auto too_close = [&](const std::vector<pocket_element>& piece) {
        for (const pocket_element& el : piece) {
            pt2 m{};
            (void)elem_get_point(&el, &m, 3);
            // Start, middle and end are measured, so an element whose ends keep away but whose
            // middle comes close is found too.
            for (const pt2 p : {elem_start(el), m, elem_end(el)}) {
                if (pt_contour_min_dist(p, src, n) < keep_distance_factor * d) return true;
            }
        }
        return false;
    };
    pocket_element* pos = out;
    int kept = 0;
    for (const auto& piece : trimmed) {
        if (piece.empty() || too_close(piece)) continue;
        const int m = static_cast<int>(piece.size());
        if (kept >= offset_pieces_max || !has_room(out, pos, m)) return -1;
        std::copy(piece.begin(), piece.end(), pos);
        ptrs[kept] = pos;
        counts[kept] = m;
        ++kept;
        pos += m;
    }
    ptrs[kept] = pos;
    if (out_end != nullptr) *out_end = pos;
    return kept;
}

// Runs up to three stages: one plain attempt, attempts with the starting element moved on, and
// attempts with thinned points and a changed distance. A negative result ends the work at once.
// The pieces in out are those of the last attempt, whose distance is kept in offset_last_distance.
int contour_offset_retry(const pocket_element* src, int n, int side, double distance,
                         pocket_element* out, pocket_element** out_end, pocket_element** ptrs,
                         int* counts) {
    if (out_end != nullptr) *out_end = out;
    if (src == nullptr || out == nullptr || ptrs == nullptr || counts == nullptr || n <= 0) return 0;
    const double ad0 = std::fabs(distance);
    const double narrow_limit = g_pocket_state.pocket_reversed_on != 0 ? 4.0 : 1.0;
    // The final check is made only for narrow contours, and the cheap conditions come first
    // because the narrow test measures many points against the whole contour.
    const bool verify = g_pocket_state.offset_verify_narrow != 0 && ad0 > g_pocket_state.pocket_epsilon &&
                        (ad0 < narrow_limit || n <= narrow_elems_max) && contour_is_narrow(src, n, ad0) != 0;
    g_pocket_state.offset_tolerance = retry_tolerance;
    g_pocket_state.offset_last_distance = distance;
    // The flags may still hold the state of an earlier offset and would start retries for no
    // reason.
    g_pocket_state.offset_unclosed = 0;
    g_pocket_state.offset_rotate_wanted = 0;
    g_pocket_state.offset_invalid = 0;
    int res = g_pocket_state.kept.contour_offset_attempt(src, n, side, distance, out, out_end, ptrs, counts);
    if (res < 0) return res;

    // Working copies; room for twice the contour, which the arc fitting of the last retry may need.
    std::vector<pocket_element> copy;
    auto fresh_copy = [&]() {
        if (!capacity_reserve(copy, 2 * static_cast<std::size_t>(n) + 2)) return false;
        copy.assign(src, src + n);
        copy.resize(2 * static_cast<std::size_t>(n) + 2);
        return true;
    };
    const bool doubtful = g_pocket_state.offset_invalid != 0 || g_pocket_state.offset_unclosed != 0;
    // Outside a contour pass, doubt alone skips the rotation and goes to the distance retries.
    if ((doubtful && g_pocket_state.pocket_contour_pass != 0) || g_pocket_state.offset_rotate_wanted != 0) {
        if (doubtful && g_pocket_state.pocket_contour_pass != 0) {
            g_pocket_state.offset_invalid = 0;
            g_pocket_state.offset_unclosed = 0;
        }
        // A failed working copy fails the offset instead of running on without one.
        if (!fresh_copy()) return -1;
        int cnt = n;
        for (int it = 0; it < rotate_retries; ++it) {
            g_pocket_state.offset_rotate_wanted = 0;
            // Moves the start on by one element on every pass. Cleaning may shorten the copy, so
            // its count is carried along.
            contour_rotate_start(copy.data(), cnt);
            cnt = contour_clean(copy.data(), cnt);
            res = g_pocket_state.kept.contour_offset_attempt(copy.data(), cnt, side, distance, out, out_end, ptrs,
                                                              counts);
            if (res < 0) return res;
            // In a contour pass the first two doubtful rotations are simply repeated. From the
            // third on the flags stay set and lead into the next stage.
            if (it < 2 && (g_pocket_state.offset_invalid != 0 || g_pocket_state.offset_unclosed != 0) &&
                g_pocket_state.pocket_contour_pass != 0) {
                g_pocket_state.offset_invalid = 0;
                g_pocket_state.offset_unclosed = 0;
                continue;
            }
            if (g_pocket_state.offset_rotate_wanted == 0) break;
        }
    }
    if (g_pocket_state.offset_invalid != 0 || g_pocket_state.offset_unclosed != 0) {
        // Starts again from the source, without the rotation and cleaning of the stage before.
        if (!fresh_copy()) return -1;
        int cnt = n;
        int counter = 0;
        double dist = distance;
        bool switched = false;
        const int entry_strict = g_pocket_state.offset_strict;
        bool fitted = false;
        for (;;) {
            if (counter >= tolerance_retries) g_pocket_state.offset_tolerance = late_retry_tolerance;
            double thin = reduce_tol;
            // Strict retries move the distance by 0.0006 away from zero, the others shrink it to
            // nine tenths. Unless the distance must be kept, each change builds on the last, and
            // the thinning of the copy adds up as well.
            if (g_pocket_state.offset_strict == 1) {
                if (g_pocket_state.offset_keep_distance == 0) dist += distance < 0.0 ? -strict_step : strict_step;
            } else {
                if (g_pocket_state.offset_keep_distance == 0) dist *= follow_up_factor;
                thin = reduce_tol * std::fabs(dist);
            }
            (void)contour_reduce_points(copy.data(), &cnt, thin);
            // An entry that is not strict gets one extra strict try, which the counter of -1
            // leaves uncounted; after it the entry's own setting returns. From a distance of 5,
            // the tries run at 4.5, 4.5006 and about 4.05.
            if (g_pocket_state.offset_strict == 0 && !switched) {
                g_pocket_state.offset_strict = 1;
                switched = true;
                counter = -1;
            } else {
                g_pocket_state.offset_strict = entry_strict;
            }
            g_pocket_state.offset_last_distance = dist;
            // The raised joint factor applies to this attempt only and is reset before the result
            // is looked at, so an early return cannot leave it behind.
            g_pocket_state.joint_tol_factor = retry_joint_factor;
            // Cleared so that the test below sees the doubt of this attempt alone.
            g_pocket_state.offset_invalid = 0;
            res = g_pocket_state.kept.contour_offset_attempt(copy.data(), cnt, side, dist, out, out_end, ptrs, counts);
            g_pocket_state.joint_tol_factor = 1.0;
            if (res < 0) return res;
            if (g_pocket_state.offset_rotate_wanted != 0) contour_rotate_start(copy.data(), cnt);
            if (g_pocket_state.offset_invalid == 0 || fitted) break;
            ++counter;
            // After twenty counted failures the line runs of the copy are turned into arcs, and
            // one last attempt follows. If the fitting gives nothing usable, the result of the
            // previous attempt stands.
            if (counter >= distance_retries) {
                cnt = contour_fit_arcs(copy.data(), cnt, 100.0 * g_pocket_state.pocket_epsilon, 1);
                if (cnt <= 0) break;
                fitted = true;
            }
        }
    }
    if (verify) {
        if (res > 0) {
            const pt2 s = elem_start(src[0]);
            // Pieces of an inward offset must start inside the source and must not contain the
            // source's start. One failing piece rejects them all.
            for (int k = 0; k < res; ++k) {
                if (point_in_contour_winding(ptrs[k], counts[k], s) != 0 ||
                    point_in_contour_winding(src, n, elem_start(ptrs[k][0])) == 0) {
                    res = 0;
                    break;
                }
            }
        } else if (g_pocket_state.offset_invalid != 0) {
            g_pocket_state.offset_invalid = 0;
        }
    }
    return res;
}

int contour_keeps_distance(const pocket_element* src, int n, const pocket_element* piece, int count,
                           double distance) {
    // Distances below the limit, negative ones included, pass without being measured.
    if (distance < keep_distance_off) return 1;
    for (int i = 1; i < count; ++i) {
        // Ends may come as near as nine tenths of the distance: for 10, anything from 9 on is
        // accepted.
        if (pt_contour_min_dist(elem_end(piece[i]), src, n) < keep_distance_factor * distance) return 0;
    }
    return 1;
}

int contour_same_orientation(const pocket_element* src, int n, const pocket_element* piece, int count) {
    const int a = contour_orientation(src, n);
    // A source without a clear orientation gives nothing to compare, so only stock mode accepts
    // the piece.
    if (a == 0) return g_pocket_state.pocket_stock_mode != 0 ? 1 : 0;
    return contour_orientation(piece, count) == a ? 1 : 0;
}

// The travel counts as well: the same line or arc run backwards is not equal, since start and end
// are compared in order.
int elem_equal(const pocket_element* a, const pocket_element* b) {
    if (a == nullptr || b == nullptr || a->type != b->type) return 0;
    if (!same_xy(elem_start(*a), elem_start(*b), pocket_eq_tol) ||
        !same_xy(elem_end(*a), elem_end(*b), pocket_eq_tol)) {
        return 0;
    }
    if (elem_is_arc(*a)) {
        return a->dir == b->dir && same_xy({a->cx, a->cy}, {b->cx, b->cy}, pocket_eq_tol) ? 1 : 0;
    }
    return 1;
}

int contour_has_repeated_element(const pocket_element* e, int n) {
    for (int i = 0; i < n; ++i) {
        // Direct neighbours are not compared.
        for (int k = i + 2; k < n; ++k) {
            if (i == 0 && k == n - 1) continue;  // neighbours across the closing joint
            if (elem_equal(&e[i], &e[k]) != 0) return 1;
        }
    }
    return 0;
}

// Coming back to the end of the first element means that the piece passes through one point twice,
// as a figure eight does.
int contour_repeats_first_end(const pocket_element* e, int n) {
    if (n <= 1) return 0;
    const pt2 f = elem_end(e[0]);
    for (int i = 1; i < n; ++i) {
        if (same_xy(elem_end(e[i]), f, first_end_tol)) return 1;
    }
    return 0;
}

int contour_has_near_full_arc(const pocket_element* e, int n, int first_only) {
    // Contours of up to four elements are exempt, so a plain circle or a slot does not count as
    // faulty.
    if (n <= 4) return 0;
    const int last = first_only != 0 ? 1 : n;
    for (int i = 0; i < last; ++i) {
        if (elem_is_arc(e[i]) && elem_length(&e[i]) > near_full_arc * e[i].r) return 1;
    }
    return 0;
}

// With closing set, the last end must also meet the first start; a single element then passes only
// if it closes on itself, as a full circle does.
int contour_is_chained(const pocket_element* e, int n, int closing) {
    if (e == nullptr || n <= 0) return 0;
    for (int i = 1; i < n; ++i) {
        if (!same_xy(elem_end(e[i - 1]), elem_start(e[i]), pocket_eq_tol)) return 0;
    }
    if (closing != 0 && !same_xy(elem_end(e[n - 1]), elem_start(e[0]), pocket_eq_tol)) return 0;
    return 1;
}

int elem_end_on_contour(const pocket_element* el, const pocket_element* e, int n) {
    if (el == nullptr || e == nullptr || n <= 0) return 0;
    return pt_contour_min_dist(elem_end(*el), e, n) < g_pocket_state.pocket_epsilon ? 1 : 0;
}

int piece_has_stray_arc(const pocket_element* piece, int count, const pocket_element* src, int n,
                        double distance) {
    for (int i = 0; i < count; ++i) {
        const pocket_element& a = piece[i];
        if (!elem_is_arc(a) || a.r < stray_radius) continue;
        // An arc of radius 5000 over a chord of 1 bulges by only about 0.000025. If its middle is
        // still far from the source, the arc runs the long way round.
        if (pt2_dist(elem_start(a), elem_end(a)) > stray_chord) continue;
        pt2 m{};
        if (elem_get_point(&a, &m, 3) == 0) continue;
        if (pt_contour_min_dist(m, src, n) > 2.0 * distance) return 1;
    }
    return 0;
}

// Needs room for one more element. Returns 1 when the contour was changed, and 0 when the ends
// already lie within 0.01.
int contour_close_with_line(pocket_element* e, int* n) {
    if (e == nullptr || n == nullptr || *n <= 0) return 0;
    const pt2 s = elem_start(e[0]);
    const pt2 t = elem_end(e[*n - 1]);
    const double gap = pt2_dist(s, t);
    if (gap <= close_gap) return 0;
    // A small gap is closed by stretching a line at either side, which avoids a tiny extra
    // element. Moving the end of an arc would no longer fit its centre, so between two arcs a line
    // is added.
    if (g_pocket_state.offset_merge_gaps != 0 && gap < merge_gap) {
        if (elem_is_line(e[*n - 1])) {
            elem_put_end(e[*n - 1], s);
            return 1;
        }
        if (elem_is_line(e[0])) {
            elem_put_start(e[0], t);
            return 1;
        }
    }
    e[*n] = elem_make_line(t.x, t.y, s.x, s.y, e[*n - 1].tag);
    ++*n;
    return 1;
}

// Repairs a chain with exactly one small gap between consecutive elements; the closing joint is
// not looked at. Nothing is changed unless all conditions hold.
int contour_close_single_gap(pocket_element* e, int n) {
    if (e == nullptr || n < 2 || g_pocket_state.pocket_scale < 2.0) return 0;
    int open = -1;
    for (int i = 1; i < n; ++i) {
        if (!same_xy(elem_end(e[i - 1]), elem_start(e[i]), pocket_eq_tol)) {
            if (open >= 0) return 0;
            open = i;
        }
    }
    if (open < 0) return 0;
    const pt2 t = elem_end(e[open - 1]);
    const pt2 s = elem_start(e[open]);
    if (pt2_dist(t, s) > single_gap_factor * g_pocket_state.pocket_scale) return 0;
    // Both ends move to the middle of the gap, so each element is changed by half of it. Arcs then
    // need a new centre, because their old one fits the old end.
    const pt2 mid{(t.x + s.x) * 0.5, (t.y + s.y) * 0.5};
    (void)elem_set_point(&e[open - 1], mid, 2);
    (void)elem_set_point(&e[open], mid, 1);
    if (elem_is_arc(e[open - 1])) (void)arc_fit_centre(&e[open - 1]);
    if (elem_is_arc(e[open])) (void)arc_fit_centre(&e[open]);
    return 1;
}

// Trusts ends and radius and moves the centre to match them, on the side of the chord where it
// was. Start (0, 0), end (6, 0) and radius 5 put it at height 4, so a centre of (3.01, 3.98)
// becomes (3, 4).
void contour_fix_arc_centres(pocket_element* e, int n) {
    for (int i = 0; e != nullptr && i < n; ++i) {
        pocket_element& a = e[i];
        if (!elem_is_arc(a)) continue;
        const pt2 s = elem_start(a);
        const pt2 t = elem_end(a);
        const double chord = pt2_dist(s, t);
        // Ends that meet, as in a full circle, define no chord to measure from.
        if (chord < g_pocket_state.pocket_epsilon) continue;
        const pt2 mid{(s.x + t.x) * 0.5, (s.y + t.y) * 0.5};
        const pt2 u{(t.x - s.x) / chord, (t.y - s.y) / chord};
        const pt2 nrm{-u.y, u.x};
        const double off = (a.cx - s.x) * nrm.x + (a.cy - s.y) * nrm.y;
        // A centre on the chord means a half circle, where the side cannot be told; the middle of
        // the chord is the centre.
        if (std::fabs(off) < g_pocket_state.pocket_epsilon) {
            a.cx = mid.x;
            a.cy = mid.y;
            continue;
        }
        const double half = 0.5 * chord;
        // A radius below half the chord cannot span it, and the root below would be taken of a
        // negative number.
        if (a.r < half) continue;
        const double hgt = std::sqrt(a.r * a.r - half * half);
        const double sgn = off > 0.0 ? 1.0 : -1.0;
        a.cx = mid.x + sgn * hgt * nrm.x;
        a.cy = mid.y + sgn * hgt * nrm.y;
    }
}

// The first element becomes the last. This keeps the shape only for a closed contour; with fewer
// than two elements there is nothing to move.
void contour_rotate_start(pocket_element* e, int n) {
    if (e == nullptr || n < 2) return;
    std::rotate(e, e + 1, e + n);
}

}  // namespace tarnwick
