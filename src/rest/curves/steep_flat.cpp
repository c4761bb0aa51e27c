// Steep and flat pieces of pencil curves.
#include "rest/curves/steep_flat.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "cycle/base/cfg_block.h"
#include "geom/model.h"
#include "geom/seg3geom.h"
#include "paths/plist_breaks.h"
#include "rest/curves/bicontact.h"
#include "rest/setup/rest_vec.h"

namespace tarnwick {
namespace {

// A piece of points first..last of the source (capacity the source's count), parameters
// numbered from 0; null without memory.
bicontact_curve* make_piece(const bicontact_curve* c, std::int32_t first, std::int32_t last) {
    bicontact_curve* p = bicontact_curve_new(std::max<std::int32_t>(c->count, 1), 1);
    if (p == nullptr) return nullptr;
    for (std::int32_t i = first; i <= last; ++i) {
        const std::int32_t k = i - first;
        p->points[k] = c->points[i];
        p->arc[k] = static_cast<double>(k);
        p->flags[k] = c->flags[i];
    }
    p->count = last - first + 1;
    return p;
}

// Stores the height range of a steep piece, top in aux_a and bottom in aux_b. With lowest centre
// 5, contact distance 4, frradius 3 and tief -3, the bottom is 5 - 4 - 6 = -5, raised to -3.
void steep_piece_z_range(bicontact_curve* piece, const bicontact_curve* c, std::int32_t first, std::int32_t last) {
    const cfg_block_record& b = g_cfg_block;
    double top = -1e300, bottom = 1e300;
    auto take = [&](double z) {
        top = std::max(top, z);
        bottom = std::min(bottom, z);
    };
    for (std::int32_t i = first; i <= last; ++i) take(c->points[i].centre.z);
    // One neighbour on either side counts too, so the range reaches to where the adjoining flat
    // pieces begin.
    if (last + 1 < c->count) take(c->points[last + 1].centre.z);
    if (first > 0) take(c->points[first - 1].centre.z);
    bottom -= rv_dist(piece->points[0].centre, piece->points[0].first);
    bottom -= 2.0 * b.frradius;
    piece->aux_a = std::min(top, b.oberfl);
    piece->aux_b = std::max(bottom, b.tief);
}

void push_front(bicontact_curve** list, bicontact_curve* c) {
    c->next = *list;
    *list = c;
}

// The shared split: flagging, pieces, steep pieces to the steep result and long enough flat
// pieces to the flat result. false when a split failed.
bool split_one(bicontact_curve* c, double x, bicontact_curve** flat, bicontact_curve** steep) {
    bicontact_list_owner pieces{curve_split_by_flag(c, 1)};
    if (!pieces) return false;
    // A curve that yields a single piece is kept however short it is, as long as it has two
    // points; the length limit only weeds out fragments of a longer curve.
    const bool only = pieces->next == nullptr;
    for (bicontact_curve* p = pieces.get(); p != nullptr; p = p->next) {
        if (p->count == 0) continue;
        bicontact_curve* copy = nullptr;
        // The first flag speaks for the whole piece: steep pieces hold steep points only, and
        // curve_split_by_flag relabels the flat ones.
        if (p->flags[0] == curve_flag_steep) {
            copy = bicontact_curve_copy(*steep, p);
            if (copy == nullptr) return false;
            *steep = copy;
        } else if (p->count > 1 && (only || curve_shorter_than(p, x) == 0)) {
            bicontact_curve_lengths(p);
            copy = bicontact_curve_copy(*flat, p);
            if (copy == nullptr) return false;
            *flat = copy;
        }
    }
    return true;
}

}  // namespace

// Compares the rise of each segment over its length with the sine of zangle. At 30 degrees the
// limit is 0.5, so a segment 5 long that rises or falls by 3 (0.6) is steep. Both its ends are
// flagged, hence a point between a steep and a flat segment counts as steep. A curve without flags
// is left alone.
void curve_flag_by_slope(bicontact_curve* curve) {
    if (curve->flags == nullptr) return;
    const double a = std::fabs(std::sin(g_cfg_block.zangle * std::numbers::pi / 180.0));
    for (std::int32_t i = 0; i < curve->count; ++i) curve->flags[i] = curve_flag_flat;
    for (std::int32_t j = 1; j < curve->count; ++j) {
        const vec3 p = curve->points[j - 1].centre, q = curve->points[j].centre;
        const double c = rv_dist(p, q);
        // The length test comes first, so coincident points never reach the division.
        if (c >= steep_flat_tol && std::fabs(q.z - p.z) / c > a) {
            curve->flags[j - 1] = curve_flag_steep;
            curve->flags[j] = curve_flag_steep;
        }
    }
}

// With pencil_sequence 1, a steep run stays steep only when it climbs in point order by at least
// h. For h 5, heights 0, 4, 9 stay steep, while 9, 4, 0 turn flat because the highest point comes
// before the lowest.
void curve_flag_climbing_runs(bicontact_curve* curve, double h) {
    curve_flag_by_slope(curve);
    if (g_cfg_block.pencil_sequence != 1 || curve->flags == nullptr) return;
    std::int32_t i = 0;
    while (i < curve->count) {
        if (curve->flags[i] != curve_flag_steep) {
            ++i;
            continue;
        }
        std::int32_t j = i;
        while (j + 1 < curve->count && curve->flags[j + 1] == curve_flag_steep) ++j;
        std::int32_t hi = i, lo = i;
        for (std::int32_t k = i; k <= j; ++k) {
            if (curve->points[k].centre.z > curve->points[hi].centre.z) hi = k;
            if (curve->points[k].centre.z < curve->points[lo].centre.z) lo = k;
        }
        const double rise = curve->points[hi].centre.z - curve->points[lo].centre.z;
        if (i == j || rise < h || hi < lo) {
            for (std::int32_t k = i; k <= j; ++k) curve->flags[k] = curve_flag_flat;
        }
        i = j + 1;
    }
}

// Cuts the curve into runs of equal flags. With overlap, flat runs borrow one point from each
// neighbouring run so that the pieces still meet: flags flat, flat, steep, steep, flat give pieces
// 0..2, 2..3 and 3..4. The list comes out in reverse order, last run first. Null means no memory
// as well as a curve that is empty or has no flags.
bicontact_curve* curve_split_by_flag(const bicontact_curve* curve, int overlap) {
    if (curve == nullptr || curve->flags == nullptr || curve->count == 0) return nullptr;
    bicontact_curve* list = nullptr;
    std::int32_t start = 0;
    while (start < curve->count) {
        std::int32_t end = start;
        while (end + 1 < curve->count && curve->flags[end + 1] == curve->flags[start]) ++end;
        const bool steep = curve->flags[start] == curve_flag_steep;
        std::int32_t first = start, last = end;
        if (!steep && overlap != 0) {
            if (first > 0) --first;
            if (last + 1 < curve->count) ++last;
        }
        bicontact_curve* p = make_piece(curve, first, last);
        if (p == nullptr) {
            bicontact_curve_free_list(list);
            return nullptr;
        }
        if (steep) {
            steep_piece_z_range(p, curve, start, end);
        } else {
            // Points borrowed from a steep run still carry its flag; without this reset split_one
            // would take a flat piece that begins with one for a steep piece.
            for (std::int32_t k = 0; k < p->count; ++k) p->flags[k] = curve_flag_flat;
        }
        push_front(&list, p);
        start = end + 1;
    }
    return list;
}

// Sums the straight distances between centres and does not rely on arc, which may hold mere point
// numbers. A length of exactly x is not shorter.
int curve_shorter_than(const bicontact_curve* curve, double x) {
    double s = 0.0;
    for (std::int32_t i = 1; i < curve->count; ++i) s += rv_dist(curve->points[i - 1].centre, curve->points[i].centre);
    return s < x ? 1 : 0;
}

// Here x has two uses: the least climb of a steep run and the least length of a flat fragment. On
// success both input lists are freed and replaced, so *steep must be null or a valid list on
// entry, and what it held is not kept.
int curves_split_steep_flat(bicontact_curve** main_list, bicontact_curve** steep, double x) {
    bicontact_list_owner flat_out, steep_out;
    bicontact_curve* f = nullptr;
    bicontact_curve* s = nullptr;
    for (bicontact_curve* c = *main_list; c != nullptr; c = c->next) {
        curve_flag_climbing_runs(c, x);
        // curve_split_by_flag gives null for an empty curve, which split_one would report as a
        // failure of the whole split.
        if (c->count == 0) continue;
        const bool ok = split_one(c, x, &f, &s);
        // The owners hold the partial results just long enough for the early return to free them;
        // otherwise they let go again, and f and s remain the list heads for the next curve.
        flat_out.reset(f);
        steep_out.reset(s);
        if (!ok) return steep_split_failed;  // the inputs stay; the partial results are freed
        (void)flat_out.release();
        (void)steep_out.release();
    }
    bicontact_curve_free_list(*main_list);
    bicontact_curve_free_list(*steep);
    *main_list = f;
    *steep = s;
    return 1;
}

// Flags by slope alone, without the climbing test, so x only limits the length of flat fragments.
// As in curves_split_steep_flat, success frees and replaces both input lists.
int curves_split_steep_flat_z(bicontact_curve** main_list, bicontact_curve** steep, double x) {
    bicontact_curve* f = nullptr;
    bicontact_curve* s = nullptr;
    for (bicontact_curve* c = *main_list; c != nullptr; c = c->next) {
        curve_flag_by_slope(c);
        if (c->count == 0) continue;
        // Has to run between flagging and splitting, since it changes the flags that the split
        // reads.
        if (g_cfg_block.zstrategy == 2) curve_extend_steep_ends(c);
        if (!split_one(c, x, &f, &s)) {
            // Losing the curve would lose machining silently: the lists stay as they were.
            bicontact_curve_free_list(f);
            bicontact_curve_free_list(s);
            return steep_split_failed;
        }
    }
    bicontact_curve_free_list(*main_list);
    bicontact_curve_free_list(*steep);
    bicontact_list_align_contacts(s);
    *main_list = f;
    *steep = s;
    return 1;
}

// Turns a short flat stretch at the high end of a curve steep, so that it is not split off as a
// piece of its own. The stretch may be at most f long, measured from the end to the nearest steep
// point: with f 6, a first steep point 5 along the curve makes the points before it steep, one at
// 7 changes nothing.
void curve_extend_steep_ends(bicontact_curve* c) {
    const std::int32_t n = c->count;
    if (n < 2 || c->flags == nullptr) return;
    double f = g_cfg_block.maxtop_factor * g_cfg_block.frradius;
    // A factor or radius of practically zero selects the default reach, taken from the nearer
    // contact of the first point.
    if (std::fabs(f) < steep_flat_tol) {
        const bicontact_point& p = c->points[0];
        f = steep_end_default_factor * std::min(rv_dist(p.centre, p.first), rv_dist(p.centre, p.second));
    }
    bool mixed = false;
    for (std::int32_t i = 1; i < n; ++i) mixed = mixed || c->flags[i] != c->flags[0];
    if (!mixed) return;
    // arc may still hold point numbers, and the comparisons with f below need lengths.
    bicontact_curve_lengths(c);
    const double z0 = c->points[0].centre.z, zl = c->points[n - 1].centre.z;
    // The end must lie above both its neighbour and the opposite end, so at most one of the two
    // blocks takes effect.
    if (z0 > c->points[1].centre.z && z0 > zl) {
        std::int32_t j = 0;
        while (j < n && c->flags[j] != curve_flag_steep) ++j;
        if (j == n) return;
        if (c->arc[j] - c->arc[0] <= f) {
            for (std::int32_t k = 0; k <= j; ++k) c->flags[k] = curve_flag_steep;
        }
    }
    if (zl > c->points[n - 2].centre.z && zl > z0) {
        std::int32_t p = n - 1;
        while (p >= 0 && c->flags[p] != curve_flag_steep) --p;
        if (p < 0) return;
        if (c->arc[n - 1] - c->arc[p] <= f) {
            for (std::int32_t k = p; k < n; ++k) c->flags[k] = curve_flag_steep;
        }
    }
}

// Sorts the points by falling centre height, or rising for a negative direction, and numbers arc
// from 1. Path order is given up: points go by z alone, and their flags travel with them. The
// result is 0 in every case.
int curve_order_by_height(bicontact_curve* c, int direction) {
    const std::int32_t n = c->count;
    if (n == 0) return 0;
    if (c->points[0].centre.z < c->points[n - 1].centre.z) bicontact_curve_reverse(c);
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = i + 1; j < n; ++j) {
            if (c->points[j].centre.z > c->points[i].centre.z) {
                std::swap(c->points[i], c->points[j]);
                if (c->flags != nullptr) std::swap(c->flags[i], c->flags[j]);
            }
        }
    }
    for (std::int32_t i = 0; i < n; ++i) c->arc[i] = static_cast<double>(i + 1);
    if (direction < 0) {
        bicontact_curve_reverse(c);
        for (std::int32_t i = 0; i < n; ++i) c->arc[i] = static_cast<double>(i + 1);
    }
    std::int32_t up = 0, down = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        vec3 a{};
        // A degenerate or level axis counts as down.
        if (bicontact_axis(&c->points[i], &a) > 0 && a.z > 0.0) ++up;
        else ++down;
    }
    // The contacts are swapped on the whole curve or not at all, so their order relative to one
    // another survives. With 2 points up and 3 down all five are swapped; a tie changes nothing.
    if (up < down) {
        for (std::int32_t i = 0; i < n; ++i) contact_swap(&c->points[i]);
    }
    return 0;
}

namespace {

bool wall_steep(const model* m, const vec3& centre, const vec3& contact, double angle) {
    return tool_segment_slope_test(m->tool, centre, contact, angle, 0.0) == -1;
}

// The contact normals' dot product of two points; 1 when either is degenerate.
double normal_dot(const bicontact_point& a, const bicontact_point& b) {
    vec3 na{}, nb{};
    // Reads as equal orientation, so put_point leaves the contacts as they are.
    if (bicontact_axis(&a, &na) < 0 || bicontact_axis(&b, &nb) < 0) return 1.0;
    return rv_dot(na, nb);
}

// Puts p at T's start or end (contacts swapped when n < 0); false without memory.
bool put_point(bicontact_curve* t, bicontact_point p, double n, int at_end) {
    // p is a copy, so the swap does not touch the source curve.
    if (n < 0.0) contact_swap(&p);
    return bicontact_curve_extend(t, &p, at_end) > 0;
}

// Cuts one curve after each vertical point, walking back from its last point; tails of three
// or more points go in front of *head. false without memory.
bool break_one(bicontact_curve* c, const model* m, double angle, bicontact_curve** head) {
    for (std::int32_t k = c->count - 1; k >= 0; --k) {
        const bicontact_point& p = c->points[k];
        // Both contacts must pass the test; a point with one such wall does not cut the curve.
        if (!wall_steep(m, p.centre, p.first, angle) || !wall_steep(m, p.centre, p.second, angle)) continue;
        const std::int32_t tail = c->count - 1 - k;
        // A shorter tail gets no curve of its own, and its points go when the count is cut below.
        // With 10 points and cuts at 7 and 3, points 8 and 9 are dropped, 4..7 become a new curve
        // and 0..3 stay.
        if (tail >= steep_break_min_tail) {
            bicontact_curve* t = bicontact_curve_new(tail, c->flags != nullptr ? 1 : 0);
            if (t == nullptr) return false;
            std::copy(c->points + k + 1, c->points + c->count, t->points);
            std::copy(c->arc + k + 1, c->arc + c->count, t->arc);
            if (c->flags != nullptr) std::copy(c->flags + k + 1, c->flags + c->count, t->flags);
            t->count = tail;
            t->aux_a = c->aux_a;
            t->aux_b = c->aux_b;
            push_front(head, t);
        }
        // Done after the tail is copied, so a failed allocation leaves the points in place, and
        // the next cut further forward ends its tail at k.
        c->count = k + 1;
    }
    return true;
}

}  // namespace

// New curves go in front, so the caller has to carry on with the returned head. When memory runs
// out the list is still whole, with the remaining cuts not made.
bicontact_curve* curves_break_at_vertical(bicontact_curve* list, const model* m, double angle) {
    if (m == nullptr || m->tool == nullptr) return list;
    bicontact_curve* head = list;
    // New curves go in front of the head, so the walk from the old head never meets them.
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (!break_one(c, m, angle, &head)) break;
    }
    return head;
}

// Returns the index of the first point of the nearest segment, so the segment runs from the result
// to the result plus one. On a tie the earlier segment wins; a distance of tol or more gives -1.
std::int32_t curve_near_segment(const bicontact_curve* c, const vec3* p, double tol) {
    if (c == nullptr || c->count < 2) return -1;
    double best = 0.0;
    std::int32_t at = -1;
    for (std::int32_t i = 1; i < c->count; ++i) {
        vec3 near{};
        const double d = seg3_point_dist(&c->points[i - 1].centre, &c->points[i].centre, p, &near);
        if (at < 0 || d < best) {
            best = d;
            at = i - 1;
        }
    }
    return best < tol ? at : -1;
}

// Tests the points of n only, not the stretches between them. An empty n would count as covered,
// which is why curves_drop_covered skips empty curves.
int curve_covers(double tol, const bicontact_curve* c, const bicontact_curve* n) {
    for (std::int32_t i = 0; i < n->count; ++i) {
        if (curve_near_segment(c, &n->points[i].centre, tol) < 0) return 0;
    }
    return 1;
}

void curves_drop_covered(double tol, bicontact_curve* list) {
    for (bicontact_curve* n = list; n != nullptr; n = n->next) {
        if (n->count == 0) continue;
        for (const bicontact_curve* c = list; c != nullptr; c = c->next) {
            if (c == n || c->count == 0 || curve_covers(tol, c, n) == 0) continue;
            // Emptying at once keeps this curve from covering others later. Of two identical
            // curves the first is emptied and the second, finding no other cover, stays. The
            // emptied curve remains in the list, so users of the list must expect a count of 0.
            n->count = 0;
            break;
        }
    }
}

// Compares the direction of the end segment with that from the end to p. A single point or a
// degenerate end segment has no direction and accepts p; a p that coincides with the end is
// refused.
int curve_end_continues(const bicontact_curve* c, int at_end, const vec3* p) {
    if (c->count < 2) return 1;
    const vec3& e = at_end != 0 ? c->points[c->count - 1].centre : c->points[0].centre;
    const vec3& f = at_end != 0 ? c->points[c->count - 2].centre : c->points[1].centre;
    vec3 u{}, v{};
    if (!rv_unit(rv_sub(*p, e), &v)) return 0;
    if (!rv_unit(rv_sub(e, f), &u)) return 1;
    return rv_dot(u, v) >= steep_continue_cos ? 1 : 0;
}

int curve_list_remove(bicontact_curve** list, bicontact_curve* c) {
    // Walks the links rather than the curves, so removing the head needs no special case. After a
    // result of 1 the curve is freed and c must not be used.
    for (bicontact_curve** at = list; *at != nullptr; at = &(*at)->next) {
        if (*at != c) continue;
        *at = c->next;
        c->next = nullptr;
        (void)bicontact_curve_free(c);
        return 1;
    }
    return 0;
}

// Looks for a curve t that passes within tol of one end of s (*e 0 its start, 1 its end) and has
// an end of its own on s, then extends t by the part of s beyond that end. s itself is not
// changed. With claim 0 only curves running the same way as s are joined; claim also allows
// opposite ones, and then *e is flipped.
bicontact_curve* curve_attach_piece(bicontact_curve* list, bicontact_curve* s, double tol, int* e, int claim) {
    if (s == nullptr || s->count == 0) return nullptr;
    const vec3 end = *e == 1 ? s->points[s->count - 1].centre : s->points[0].centre;
    for (bicontact_curve* t = list; t != nullptr; t = t->next) {
        if (t == s || t->count == 0 || curve_near_segment(t, &end, tol) < 0) continue;
        const std::int32_t j = curve_near_segment(s, &t->points[0].centre, tol);
        if (j >= 0) {
            const double n = normal_dot(s->points[j], t->points[0]);
            if (*e == 1) {
                // Putting the points in front from j down to 0 keeps the order of s: with j 3, t
                // then runs s0, s1, s2, s3 and on into its old start.
                for (std::int32_t k = j; k >= 0; --k)
                    if (!put_point(t, s->points[k], n, 0)) return nullptr;
                return t;
            }
            if (claim == 0) continue;
            // Both starts meet here, so t and s run in opposite directions and the rest of s goes
            // in front of t reversed, its last point becoming the new start of t.
            for (std::int32_t k = j + 1; k < s->count; ++k)
                if (!put_point(t, s->points[k], n, 0)) return nullptr;
            *e = 1 - *e;
            return t;
        }
        const std::int32_t i = curve_near_segment(s, &t->points[t->count - 1].centre, tol);
        if (i < 0) continue;
        const double n = normal_dot(s->points[i], t->points[t->count - 1]);
        if (*e == 0) {
            if (i + 1 < s->count && curve_end_continues(t, 1, &s->points[i + 1].centre) != 0) {
                for (std::int32_t k = i + 1; k < s->count; ++k)
                    if (!put_point(t, s->points[k], n, 1)) return nullptr;
                return t;
            }
            // s would bend off too sharply, or has no point past i. With claim, t still counts as
            // its partner although no points are added.
            return claim != 0 ? t : nullptr;
        }
        if (claim == 0) continue;
        // Both ends meet here, so s is appended backwards, from i to its first point.
        for (std::int32_t k = i; k >= 0; --k)
            if (!put_point(t, s->points[k], n, 1)) return nullptr;
        *e = 1 - *e;
        return t;
    }
    return nullptr;
}

int curves_join_steep_pieces(bicontact_curve** main_list, bicontact_curve** second, double r) {
    cfg_block_record& b = g_cfg_block;
    bicontact_curve* steep = nullptr;
    const double angle = b.zangle;
    // The split reads its angle from the shared block, so the angle is swapped in for this one
    // call and put back before the result is looked at; a failed split therefore leaves the block
    // as it was.
    b.zangle = steep_attach_slope_angle;
    const int split = curves_split_steep_flat_z(second, &steep, r);
    b.zangle = angle;
    if (split < 0) return -1;
    // Frees the steep pieces on every way out; the main list receives points or copies of them,
    // not the pieces themselves.
    bicontact_list_owner pieces{steep};
    for (bicontact_curve* s = pieces.get(); s != nullptr; s = s->next) {
        int e = 0;
        bicontact_curve* t1 = curve_attach_piece(*main_list, s, steep_attach_tol, &e, 1);
        // After this flip e names the far end of s: on s itself when nothing was attached, else on
        // t1, where curve_attach_piece has already allowed for a reversed joining. The second call
        // can thus go on from t1 and bridge it to another curve.
        e = 1 - e;
        bicontact_curve* t2 =
            curve_attach_piece(*main_list, t1 != nullptr ? t1 : s, steep_attach_tol, &e, t1 != nullptr ? 0 : 1);
        if (t1 != nullptr && t2 != nullptr) {
            // t1's points now belong to t2.
            (void)curve_list_remove(main_list, t1);
        } else if (t1 == nullptr && t2 == nullptr) {
            // No curve took either end, so the piece enters the main list as a curve of its own.
            bicontact_curve* copy = bicontact_curve_copy(*main_list, s);
            if (copy == nullptr) return -1;
            *main_list = copy;
        }
    }
    curves_drop_covered(steep_attach_tol, *main_list);
    return 0;
}

}  // namespace tarnwick
