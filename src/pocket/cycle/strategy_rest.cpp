// Rest areas of a rest pass: candidates at the corners of the reference path, the areas built
// from them, and the pocketing of each area as the only INPUT contour.
#include "pocket/cycle/strategy_rest.h"

#include <cmath>
#include <vector>

#include "pocket/cycle/pocket_cycle.h"
#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/contour_walk.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_rest_circle.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/strategy/pocket_output.h"

namespace tarnwick {

// Callbacks for the two steps done elsewhere: load_dump supplies the reference path when no layer
// is named, and pocket_area pockets one prepared area. A null load_dump ends such a run with an
// error; a null pocket_area merely skips the pocketing.
constinit rest_run_hooks g_rest_run_hooks{};

namespace {

constexpr double rest_same_corner = 1e-4;
// Multiplied by 9 or 10 in rest_joint_class, which gives tolerances of 0.045 and 0.05.
constexpr double rest_joint_base = 0.005;
constexpr double rest_start_push = 0.1;

void report(int code) { pocket_report_error(code); }

pt2 sub(pt2 a, pt2 b) { return {a.x - b.x, a.y - b.y}; }
double dot(pt2 a, pt2 b) { return a.x * b.x + a.y * b.y; }

// The elements of a layer entry, or an empty vector.
std::vector<pocket_element> read_entry(const char* layer, int pos, layer_entry* header = nullptr) {
    layer_entry h{};
    // The count is checked before it sizes the vector, so a failed read, an empty entry and an
    // oversized one look the same to callers: an empty vector, with *header left unchanged.
    if (layer_get_header(layer, &h, pos) < 0 || h.count <= 0 || h.count > pocket_work_max) return {};
    std::vector<pocket_element> e(static_cast<std::size_t>(h.count));
    if (layer_get(layer, e.data(), &h, pos) < 0) return {};
    if (header != nullptr) *header = h;
    return e;
}

double rest_min_length() {
    const auto* c = static_cast<const pocket_class*>(g_pocket_state.pocket_current_cycle);
    // Without a current cycle the class record supplies the minimum length.
    return c != nullptr ? c->rifMinLength : pocket_cycle_class.rifMinLength;
}

pocket_element make_rest_arc(pt2 centre, pt2 at, double r) {
    // Both end points are the touch point for now. The real ones are set once the neighbouring
    // elements are known, so the length of a new arc means nothing yet.
    return elem_make_arc(centre.x, centre.y, at.x, at.y, at.x, at.y, r, 1, 1);
}

// Reverses the direction of an arc between the same end points.
void arc_flip(pocket_element* arc) { arc->dir = -arc->dir; }

bool joint_reversal(const pocket_element* a, const pocket_element* b) {
    int side = 0;
    return elem_transition_side(a, b, &side) != 0 && side == -2;
}

// The joint and length rule for the arc at index i between its neighbours.
void arc_settle(pocket_element* rc, int before, int i, int after) {
    // An index of -1 stands for no neighbour. The length rule comes last and so overrides the
    // joint tests: an arc under half a turn is flipped to its complement. With radius 5, a quarter
    // arc of 7.85 is below 15.7 and becomes the 23.6 arc the other way round.
    if (before >= 0 && joint_reversal(&rc[before], &rc[i])) arc_flip(&rc[i]);
    if (after >= 0 && joint_reversal(&rc[i], &rc[after])) arc_flip(&rc[i]);
    if (elem_length(&rc[i]) < pocket_pi * rc[i].r) arc_flip(&rc[i]);
}

// State 0 is free, 2 is taken by the area being built and 1 is used up. Releasing only the 2s lets
// later areas take these candidates, while a start that was already tried stays spent.
void abandon(rest_candidate* cands, int n) {
    for (int i = 0; i < n; ++i) {
        if (cands[i].state == 2) cands[i].state = 0;
    }
}

}  // namespace

// Sorts the joint from e1 to e2 by the cross product of the end tangent and the start tangent: 1
// or -1 for a turn to the left or right, 0 for a smooth passage, -2 for a reversal whose side
// stays open. The return value tells only whether a class could be found; *cls is not written when
// a tangent fails.
int rest_joint_class(const pocket_element* e1, const pocket_element* e2, int* cls) {
    if (e1 == nullptr || e2 == nullptr || cls == nullptr) return 0;
    pt2 t1{};
    pt2 t2{};
    if (elem_tangent(e1, &t1, 2) == 0 || elem_tangent(e2, &t2, 1) == 0) return 0;
    // A line running into an arc gets the slightly tighter tolerance, 0.045 instead of 0.05.
    const double f = elem_is_line(*e1) && elem_is_arc(*e2) ? 9.0 : 10.0;
    const double tol = f * rest_joint_base;
    const double k = vec2_cross(t1, t2);
    if (std::fabs(k) >= tol) {
        *cls = k > 0.0 ? 1 : -1;
        return 1;
    }
    *cls = 0;
    // A small cross product means parallel or opposite tangents; the dot product tells a smooth
    // joint from a reversal.
    if (dot(t1, t2) >= 0.0) return 1;
    *cls = -2;
    if (elem_is_arc(*e2)) {
        // The arc cut at its middle: the turn of its first half decides the side.
        pocket_element half = *e2;
        pt2 mid{};
        arc_point_at(e2, 0.5, &mid);
        (void)elem_set_point(&half, mid, 2);
        pt2 t3{};
        if (elem_tangent(&half, &t3, 2) != 0) {
            const double k3 = vec2_cross(t1, t3);
            // If the half arc does not turn clearly either, the class stays -2.
            if (std::fabs(k3) > tol) *cls = k3 > 0.0 ? 1 : -1;
        }
    }
    return 1;
}

void arc_orient_after(pocket_element* arc, const pocket_element* prev) {
    if (arc == nullptr || prev == nullptr || !elem_is_arc(*arc)) return;
    pt2 ta{};
    pt2 tp{};
    if (elem_tangent(arc, &ta, 1) == 0 || elem_tangent(prev, &tp, 2) == 0) return;
    // A negative dot product means the arc sets off against the direction in which prev ends. The
    // end points stay and just the way round changes.
    if (dot(ta, tp) < 0.0) arc_flip(arc);
}

// Measures the way forward from one position to another in contour direction, or gives -1 for a
// bad argument or when the target lies behind on an open contour. Callers must test for the
// negative value before comparing distances.
double contour_distance_along(const pocket_element* contour, int n, const contour_pos* from,
                              const contour_pos* to) {
    if (contour == nullptr || n <= 0 || from == nullptr || to == nullptr) return -1.0;
    if (from->elem < 0 || from->elem >= n || to->elem < 0 || to->elem >= n) return -1.0;
    const bool closed = contour_is_closed(contour, n) != 0;
    const double a = length_into(contour, from);
    const double b = length_into(contour, to);
    if (to->elem == from->elem && b >= a) return b - a;
    if (to->elem < from->elem || (to->elem == from->elem && b < a)) {
        if (!closed) return -1.0;
    }
    // The sum is the rest of the first element, the whole elements between and the part of the
    // last one up to the target. On a closed square of side 10, going from 8 to 3 on the same side
    // gives 2 + 30 + 3 = 35.
    double len = elem_length(&contour[from->elem]) - a;
    for (int k = (from->elem + 1) % n; k != to->elem; k = (k + 1) % n) len += elem_length(&contour[k]);
    return len + b;
}

// Walks the elements, using up the goal length until it falls inside one, and returns that
// element's index. With lengths 4 and 6 and a fraction of 0.5 the goal is 5; the first element
// uses 4, and the point lies 1/6 along the second.
int contour_point_at_fraction(const pocket_element* contour, int n, double fraction, pt2* out) {
    if (contour == nullptr || n <= 0 || out == nullptr) return -1;
    fraction = std::fmin(1.0, std::fmax(0.0, fraction));
    double goal = contour_length(contour, n) * fraction;
    int last = -1;
    for (int i = 0; i < n; ++i) {
        const double len = elem_length(&contour[i]);
        // Skipping elements without length avoids a division by zero below.
        if (len <= 0.0) continue;
        last = i;
        if (goal <= len) {
            const double t = goal / len;
            if (elem_is_arc(contour[i])) {
                arc_point_at(&contour[i], t, out);
            } else {
                const pt2 s = elem_start(contour[i]);
                const pt2 e = elem_end(contour[i]);
                *out = {s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t};
            }
            return i;
        }
        goal -= len;
    }
    // Rounding can leave a trace of the goal after the last element; the end of the last element
    // with a length is used then. A contour with no length at all gives -1.
    if (last < 0) return -1;
    *out = elem_end(contour[last]);
    return last;
}

// Copies the wall between the two positions, takes the point at half its length and looks that
// point up on the wall again. Returns 0 when an open wall would have to be followed backwards.
int rest_wall_piece_middle(const pocket_element* wall, int n, const contour_pos* from,
                           const contour_pos* to, contour_pos* out) {
    if (wall == nullptr || n <= 0 || out == nullptr) return 0;
    const bool closed = contour_is_closed(wall, n) != 0;
    if (!closed && to->elem < from->elem) return 0;
    // Two spare places cover a closed wall where the piece begins and ends on the same element
    // after a full round: that element then appears twice, as its rest and as its beginning.
    std::vector<pocket_element> piece(static_cast<std::size_t>(n) + 2);
    int m = 0;
    if (ahead_on_same(wall, from, to)) {
        piece[m++] = elem_to(elem_from(wall[from->elem], from->p), to->p);
    } else {
        if (!closed && to->elem == from->elem) return 0;
        piece[m++] = elem_from(wall[from->elem], from->p);
        for (int k = (from->elem + 1) % n; k != to->elem; k = (k + 1) % n) piece[m++] = wall[k];
        piece[m++] = elem_to(wall[to->elem], to->p);
    }
    pt2 mid{};
    if (contour_point_at_fraction(piece.data(), m, 0.5, &mid) < 0) return 0;
    // The index found above counts within the copied piece, so the wall index has to be searched
    // anew.
    int index = -1;
    (void)pt_contour_nearest(mid, wall, n, nullptr, &index);
    if (index < 0) return 0;
    *out = contour_pos{index, mid};
    return 1;
}

int rest_piece_uncut(const contour_pos* pos, double radius) {
    // The reference path must stay farther away than the distance at which its tool would reach
    // the wall, tolerance included. One SPAN entry nearer than that means the spot has been
    // reached, and the answer is 0.
    const double need = radius + g_pocket_state.rest_tolerance + g_pocket_state.rest_allowance;
    const int spans = layer_count("SPAN");
    for (int i = 0; i < spans; ++i) {
        const std::vector<pocket_element> s = read_entry("SPAN", i);
        if (!s.empty() && pt_contour_min_dist(pos->p, s.data(), static_cast<int>(s.size())) < need) return 0;
    }
    return 1;
}

// Pairs each corner of the SPAN paths with the wall elements that the tool touches while standing
// there, and appends the pairs after the first count entries. Returns how many were added, or -1
// when the table is full; entries added up to then stay in it, but the caller does not count them.
int rest_corner_candidates(const pocket_element* wall, int n, int index, double radius,
                           rest_candidate* cands, int count) {
    const double t = g_pocket_state.rest_tolerance;
    const double reach = radius + g_pocket_state.rest_allowance;
    int added = 0;
    const int spans = layer_count("SPAN");
    for (int si = 0; si < spans; ++si) {
        const std::vector<pocket_element> s = read_entry("SPAN", si);
        const int m = static_cast<int>(s.size());
        if (m == 0) continue;
        const bool closed =
            pt2_dist(elem_end(s[static_cast<std::size_t>(m - 1)]), elem_start(s[0])) <= pocket_closed_tol;
        // A closed path has one more joint, from its last element back to the first.
        const int joints = closed ? m : m - 1;
        for (int j = 0; j < joints; ++j) {
            const pocket_element& a = s[static_cast<std::size_t>(j)];
            const pocket_element& b = s[static_cast<std::size_t>((j + 1) % m)];
            int cls = 0;
            if (rest_joint_class(&a, &b, &cls) == 0 || cls == 0) continue;
            const pt2 p = elem_end(a);
            pt2 t1{};
            pt2 t2{};
            (void)elem_tangent(&a, &t1, 2);
            (void)elem_tangent(&b, &t2, 1);
            // The mean of both tangents stands for the travel direction through the corner and
            // decides the side below.
            const pt2 tm{(t1.x + t2.x) / 2.0, (t1.y + t2.y) / 2.0};
            for (int k = 0; k < n; ++k) {
                // Wall elements with a negative tag yield no touches.
                if (wall[k].tag < 0) continue;
                pt2 near{};
                const double d = pt_elem_dist(p, &wall[k], &near);
                // A touch means a distance equal to radius plus allowance within the tolerance, so
                // walls that are too near are left out as well as those too far.
                if (std::fabs(d - reach) > t) continue;
                bool dup = false;
                for (int c = 0; c < count + added && !dup; ++c) {
                    // A touch at the joint of two wall elements is found once on each; both corner
                    // and touch point must agree for it to count as a duplicate. Entries from
                    // earlier walls are compared too.
                    dup = pt2_dist(cands[c].corner, p) <= t &&
                          pt2_dist(cands[c].touch.p, near) <= rest_touch_dup * t;
                }
                if (dup) continue;
                if (count + added >= rest_candidates_max) return -1;
                // The side is -1 for a touch behind the corner and 1 for one ahead. For a path
                // going right and then up at (0,0), the mean tangent is (0.5, 0.5): a touch at
                // (0,-5) gives -2.5 and side -1, one at (5,0) gives 2.5 and side 1.
                cands[count + added] = rest_candidate{
                    0, dot(tm, sub(near, p)) < g_pocket_state.pocket_epsilon ? -1 : 1, index, p, contour_pos{k, near}};
                ++added;
            }
        }
    }
    return added;
}

// Looks for the nearest candidate onward along the same wall contour that has the opposite side,
// or gives -1. With free_only set, candidates in use are passed over; rest_area_build compares the
// answers with and without it.
int rest_next_touch(const rest_candidate* cands, int n, int cur, const pocket_element* wall,
                    int wn, int free_only, double radius) {
    const rest_candidate& c = cands[cur];
    const bool closed = contour_is_closed(wall, wn) != 0;
    int best = -1;
    double best_e = 0.0;
    for (int i = 0; i < n; ++i) {
        const rest_candidate& k = cands[i];
        if (i == cur || k.index != c.index || k.side == c.side) continue;
        if (free_only != 0 && k.state != 0) continue;
        const bool same_touch = pt2_equal(k.touch.p, c.touch.p) != 0;
        const bool ahead = k.touch.elem > c.touch.elem ||
                           (k.touch.elem == c.touch.elem &&
                            length_into(wall, &k.touch) >= length_into(wall, &c.touch));
        // An open wall cannot be followed round its end, so a touch behind the current one is out
        // of reach unless both coincide.
        if (!same_touch && !closed && !ahead) continue;
        const double e = same_touch ? 0.0 : contour_distance_along(wall, wn, &c.touch, &k.touch);
        if (e < 0.0) continue;
        // Two nearly equal touches from corners close together would make an area of no size.
        if (e < g_pocket_state.pocket_epsilon && pt2_dist(k.corner, c.corner) < rest_corner_skip * radius) continue;
        // The shorter way wins. When both ways are practically zero, distance cannot decide, and
        // the candidate with the nearer corner is taken.
        if (best < 0 || e < best_e - pocket_eq_tol) {
            best = i;
            best_e = e;
        } else if (std::fabs(e) < pocket_eq_tol && std::fabs(best_e) < pocket_eq_tol &&
                   pt2_dist(k.corner, c.corner) <= pt2_dist(cands[best].corner, c.corner)) {
            best = i;
            best_e = e;
        }
    }
    return best;
}

// Finds the other touch of the same corner, where the next arc about that corner leads. Of several
// free candidates the one whose touch lies farthest off is chosen; -1 means the chain of the area
// cannot go on.
int rest_corner_partner(const rest_candidate* cands, int n, int cur) {
    const rest_candidate& c = cands[cur];
    int best = -1;
    double far = -1.0;
    for (int i = 0; i < n; ++i) {
        if (i == cur || cands[i].state != 0) continue;
        if (pt2_dist(cands[i].corner, c.corner) > rest_same_corner) continue;
        const double d = pt2_dist(cands[i].touch.p, c.touch.p);
        if (d > far) {
            far = d;
            best = i;
        }
    }
    return best;
}

// Builds one area by alternating arcs about path corners with pieces of wall until the chain is
// back at its first corner. Returns 0 when no start is left, -1 on a read or insert failure, and 1
// when a start was dealt with, even if no area came of it.
int rest_area_build(double radius, rest_candidate* cands, int n) {
    int c0 = -1;
    for (int i = 0; i < n && c0 < 0; ++i) {
        if (cands[i].side == -1 && cands[i].state == 0) c0 = i;
    }
    if (c0 < 0) return 0;
    // The start is used up at once and abandon does not release it. This is what ends the caller's
    // loop, as each return of 1 costs one start.
    cands[c0].state = 1;
    const double ra = radius + g_pocket_state.rest_allowance;
    std::vector<pocket_element> rc;
    // The first arc remains unfinished until the chain closes, because its start is the end of an
    // element still to come.
    rc.push_back(make_rest_arc(cands[c0].corner, cands[c0].touch.p, ra));
    layer_entry header{};
    int c = c0;
    for (int guard = 0; guard <= n; ++guard) {
        layer_entry h{};
        const std::vector<pocket_element> wall = read_entry("MAIN", cands[c].index, &h);
        if (wall.empty()) {
            abandon(cands, n);
            return -1;
        }
        header = h;
        const int wn = static_cast<int>(wall.size());
        const int k = rest_next_touch(cands, n, c, wall.data(), wn, 1, radius);
        // Both searches must agree. If the nearest touch of all is already in use, the wall ahead
        // belongs to another area or an earlier step of this one, and jumping over it to a free
        // one would enclose the wrong region.
        if (k < 0 || k != rest_next_touch(cands, n, c, wall.data(), wn, 0, radius)) break;
        // Touches closer than this are joined directly, without a sliver of wall between the arcs.
        const bool piece = pt2_dist(cands[c].touch.p, cands[k].touch.p) >= rest_touch_join * radius;
        if (piece) {
            contour_pos mid{};
            // A wall piece counts as rest material only if the reference path stayed clear of its
            // middle.
            if (rest_wall_piece_middle(wall.data(), wn, &cands[c].touch, &cands[k].touch, &mid) == 0 ||
                rest_piece_uncut(&mid, radius) == 0) {
                break;
            }
        }
        cands[k].state = 2;
        const int before = static_cast<int>(rc.size());
        if (piece) {
            std::vector<pocket_element> part(static_cast<std::size_t>(wn) + 2);
            const int m = contour_copy_between(part.data(), wall.data(), wn, &cands[c].touch, &cands[k].touch);
            for (int i = 0; i < m; ++i) {
                // Tag 0 marks copied wall, which keeps its arcs out of the centre test at closing,
                // where tag 1 is asked for.
                part[static_cast<std::size_t>(i)].tag = 0;
                rc.push_back(part[static_cast<std::size_t>(i)]);
            }
            // The arc in front of the piece can now get its true end and direction. Index 0 is
            // excluded since the first arc waits for closing.
            if (before > 1 && m > 0) {
                pocket_element& arc = rc[static_cast<std::size_t>(before - 1)];
                (void)elem_set_point(&arc, elem_start(rc[static_cast<std::size_t>(before)]), 2);
                arc_settle(rc.data(), before - 2, before - 1, before);
            }
        }
        // Back at the start corner: the outline closes here.
        if (pt2_dist(cands[k].corner, cands[c0].corner) <= rest_same_corner) {
            const int m = static_cast<int>(rc.size());
            // A lone arc encloses no area to be stored.
            if (m <= 1) break;
            pocket_element& first = rc[0];
            (void)elem_set_point(&first, elem_end(rc[static_cast<std::size_t>(m - 1)]), 1);
            (void)elem_set_point(&first, elem_start(rc[1]), 2);
            first.cx = cands[c0].corner.x;
            first.cy = cands[c0].corner.y;
            first.r = ra;
            if (joint_reversal(&rc[static_cast<std::size_t>(m - 1)], &first)) arc_flip(&first);
            if (joint_reversal(&first, &rc[1])) arc_flip(&first);
            if (elem_length(&first) < pocket_pi * first.r) arc_flip(&first);
            for (pocket_element& e : rc) {
                // An arc with the tool radius whose centre falls outside the finished outline
                // bulges the wrong way and is turned round.
                if (elem_is_arc(e) && e.tag == 1 && e.dir == 1 && std::fabs(e.r - radius) <= rest_same_corner &&
                    point_in_contour_winding(rc.data(), m, {e.cx, e.cy}) == 0) {
                    arc_flip(&e);
                }
            }
            header.count = m;
            if (layer_insert("REST", rc.data(), &header, -1) == 0) {
                abandon(cands, n);
                return -1;
            }
            for (int i = 0; i < n; ++i) {
                // The area is stored, so its candidates are spent for good.
                if (cands[i].state == 2) cands[i].state = 1;
            }
            return 1;
        }
        const int p = rest_corner_partner(cands, n, k);
        if (p < 0) break;
        cands[p].state = 2;
        // Without a wall piece the next arc starts right at the touch; with one it starts where
        // the copied piece ends and is turned to follow its direction.
        const pt2 at = piece ? elem_end(rc.back()) : cands[k].touch.p;
        pocket_element arc = make_rest_arc(cands[p].corner, at, ra);
        if (piece) arc_orient_after(&arc, &rc.back());
        rc.push_back(arc);
        c = p;
    }
    // The chain broke off. Its candidates become free again, and 1 tells the caller to try the
    // next start.
    abandon(cands, n);
    return 1;
}

int rest_areas_find(double radius) {
    if (radius > rest_large_radius) g_pocket_state.rest_tolerance *= 2.0;
    const int mains = layer_count("MAIN");
    // The allowance has to be set before the candidates are searched, since their touch distance
    // includes it.
    g_pocket_state.rest_allowance = g_pocket_state.pocket_contour_allowances[mains < 2 ? 0 : 1];
    std::vector<rest_candidate> cands;
    cands.resize(rest_candidates_max);
    int count = 0;
    // Stock mode 2 passes over the first MAIN entry, mode 1 those flagged as stock.
    for (int i = g_pocket_state.pocket_stock_mode == 2 ? 1 : 0; i < mains; ++i) {
        layer_entry h{};
        const std::vector<pocket_element> wall = read_entry("MAIN", i, &h);
        if (wall.empty()) continue;
        if (g_pocket_state.pocket_stock_mode == 1 && h.stock != 0) continue;
        const int got = rest_corner_candidates(wall.data(), static_cast<int>(wall.size()), i, radius,
                                               cands.data(), count);
        if (got < 0) return -1;
        count += got;
    }
    int r = 0;
    // One start is used per round, so this ends at the latest when no free candidate of side -1 is
    // left.
    do {
        r = rest_area_build(radius, cands.data(), count);
    } while (r > 0);
    return r < 0 ? -1 : 1;
}

// Adds the original contours lying inside the area, returning their number or -1. Just the start
// point is tested, so a contour that crosses the area's edge is judged by where it begins.
int rest_add_inner_islands(const char* layer, const pocket_element* contour, int n, int orientation) {
    int added = 0;
    const int origs = layer_count("ORIG");
    for (int i = 0; i < origs; ++i) {
        layer_entry h{};
        std::vector<pocket_element> e = read_entry("ORIG", i, &h);
        if (e.empty()) continue;
        const pt2 s = elem_start(e[0]);
        // A contour starting on the area's own edge is part of that edge, not an island.
        if (pt_contour_min_dist(s, contour, n) < g_pocket_state.pocket_epsilon) continue;
        if (point_in_contour_winding(contour, n, s) == 0) continue;
        const int m = static_cast<int>(e.size());
        // Islands must run opposite to the area around them.
        if (contour_orientation(e.data(), m) == orientation) contour_reverse(e.data(), m);
        h.group = 1;
        if (layer_insert(layer, e.data(), &h, -1) == 0) return -1;
        ++added;
    }
    return added;
}

// Runs the whole rest pass: loads the reference path into SPAN, builds the areas in REST, then
// hands them over one by one through INPUT, whose contents are kept in ORIG meanwhile. Returns 1
// when done, 0 when the tool is too large for the reference radius and -1 on failure.
int pocket_rest_areas_run(const char* layer, double radius) {
    pocket_state& ks = g_pocket_state;
    // The tolerance is scaled further on, so each run has to begin from the base value.
    g_pocket_state.rest_tolerance = rest_tolerance_base;
    g_pocket_state.rest_mode = 1;
    (void)layer_fresh("SPAN");
    if (layer != nullptr) {
        const int n = layer_count(layer);
        for (int i = 0; i < n; ++i) {
            layer_entry h{};
            const std::vector<pocket_element> e = read_entry(layer, i, &h);
            if (!e.empty() && layer_insert("SPAN", e.data(), &h, -1) == 0) return -1;
        }
        (void)layer_free(layer);
    } else if (g_rest_run_hooks.load_dump == nullptr ||
               g_rest_run_hooks.load_dump(&radius) == 0) {
        report(rest_error_dump);
        return -1;
    }
    (void)layer_fresh("REST");
    if (radius < rest_small_radius) g_pocket_state.rest_tolerance *= rest_tolerance_base;
    // The reference radius may not be smaller than the current tool by more than the tolerance
    // allows, or there is no rest for this tool to cut.
    if (radius - g_pocket_state.rest_tolerance < ks.pocket_tool_radius) {
        report(rest_error_tool);
        return 0;
    }
    (void)rest_areas_find(radius);  // after a failure whatever REST holds is pocketed
    (void)layer_free("SPAN");
    (void)layer_free("MAIN");
    (void)layer_fresh("ORIG");
    const int inputs = layer_count("INPUT");
    // INPUT is emptied for each area below, so this copy serves both the island search and the
    // restoring at the end.
    for (int i = 0; i < inputs; ++i) {
        layer_entry h{};
        const std::vector<pocket_element> e = read_entry("INPUT", i, &h);
        if (!e.empty() && layer_insert("ORIG", e.data(), &h, -1) == 0) return -1;
    }
    // The flag is down just while the tool header is written.
    ks.rest_pass_active = 0;
    pocket_write_tool_header();
    ks.rest_pass_active = 1;
    // With two or more MAIN contours the allowance came from slot 1; slot 0 now takes it over for
    // the area.
    ks.pocket_contour_allowances[0] = g_pocket_state.rest_allowance;
    if (layer_count("REST") == 0) report(rest_error_none_found);
    const double zm = ks.pocket_step_ratio;
    const double r_tool = ks.pocket_tool_radius;
    // Going backwards keeps the indices of the remaining entries valid when entry i is deleted.
    for (int i = layer_count("REST") - 1; i >= 0; --i) {
        layer_entry h{};
        std::vector<pocket_element> e = read_entry("REST", i, &h);
        if (layer_delete("REST", i) < 0) return -1;
        const int m = static_cast<int>(e.size());
        if (m == 0) continue;
        // The first arc is left out, so the length measured is that of the remaining outline. A
        // short area is reported and dropped, and the loop goes on.
        if (contour_length(e.data() + 1, m - 1) < rest_min_length() - ks.pocket_epsilon) {
            report(rest_error_short);
            continue;
        }
        const pocket_element& a = e[0];
        const pt2 c{a.cx, a.cy};
        const pt2 pa = elem_start(a);
        const pt2 pb = elem_end(a);
        double r = a.r;
        // A step ratio below one half makes the arc smaller: 0.3 with a tool radius of 5 takes off
        // 0.4 * 5 = 2, while the usual 0.495 takes off just 0.05.
        if (zm < 0.5) r -= (1.0 - 2.0 * zm) * r_tool;
        rest_arc_set(c, pa, pb, r);
        const pt2 mid{(pa.x + pb.x) / 2.0, (pa.y + pb.y) / 2.0};
        // The start lies a little beyond the arc centre, away from the middle of its chord. With
        // the centre at (0,0) and the middle at (0,-4) it is (0, 0.4).
        ks.pocket_start_point = {c.x + rest_start_push * (c.x - mid.x), c.y + rest_start_push * (c.y - mid.y)};
        ks.pocket_start_switch = 1;
        ks.pocket_start_given = 1;
        const int ori = g_pocket_state.pocket_moves.orientation;
        // The direction is settled before the flags and the islands, which both depend on the same
        // orientation.
        if (contour_orientation(e.data(), m) != ori) contour_reverse(e.data(), m);
        h.ccw = ori == 1 ? 1 : 0;
        h.left_side = ori == 1 ? 1 : 0;
        (void)layer_fresh("INPUT");
        contour_fix_arc_centres(e.data(), m);
        h.count = m;
        h.group = 1;
        if (layer_insert("INPUT", e.data(), &h, -1) == 0) return -1;
        if (rest_add_inner_islands("INPUT", e.data(), m, ori) < 0) return -1;
        // The result is ignored, so one failed area does not keep the others from being pocketed.
        if (g_rest_run_hooks.pocket_area != nullptr)
            (void)g_rest_run_hooks.pocket_area(ori);
    }
    (void)layer_fresh("INPUT");
    // Puts the original input back in place of the last area.
    const int origs = layer_count("ORIG");
    for (int i = 0; i < origs; ++i) {
        layer_entry h{};
        const std::vector<pocket_element> e = read_entry("ORIG", i, &h);
        if (!e.empty() && layer_insert("INPUT", e.data(), &h, -1) == 0) break;
    }
    (void)layer_free("ORIG");
    (void)layer_free("REST");
    return 1;
}

}  // namespace tarnwick
