// The curve network of bi-contact curve ends and the ordering of bi-contact curve lists. The
// network refers to the curves but owns none of them: a join moves the points of one curve
// into the other and leaves the donor empty, so the caller's list stays valid.
#include "rest/curves/curve_network.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "geom/seg3geom.h"
#include "geom/segopt.h"
#include "rest/curves/bicontact.h"
#include "rest/setup/rest_vec.h"

namespace tarnwick {
namespace {

// The curve must hold at least one point: with count 0 the end index would be -1. Any nonzero
// at_end selects the last point.
const bicontact_point& end_point(const bicontact_curve* c, int at_end) {
    return c->points[at_end != 0 ? c->count - 1 : 0];
}

// The sum is formed in 64 bits so that a large capacity is refused instead of wrapping, and
// capacity changes after the reallocation has succeeded. The ends may move in memory, so a
// reference into g->ends must not be held across this call.
bool group_grow(network_group* g, std::int32_t by) {
    const std::int64_t cap = static_cast<std::int64_t>(g->capacity) + std::max<std::int32_t>(by, 1);
    if (cap > INT32_MAX || !capacity_realloc(&g->ends, static_cast<std::int32_t>(cap))) return false;
    g->capacity = static_cast<std::int32_t>(cap);
    return true;
}

// The first live end of the group within the distance of p, or -1.
std::int32_t group_near(const network_group* g, const vec3& p, double distance) {
    for (std::int32_t i = 0; i < g->count; ++i) {
        if (g->ends[i].deleted == 0 && rv_dist(g->ends[i].position, p) <= distance) return i;
    }
    return -1;
}

// Places one end of the curve: into the first group near it (merging every later group near
// it), or into a new group. 1 or -1.
int place_end(curve_network* n, bicontact_curve* c, int at_end, std::int32_t capacity, double distance) {
    const vec3 p = end_point(c, at_end).centre;
    network_group* home = nullptr;
    for (std::int32_t k = 0; k < n->count; ++k) {
        network_group* g = n->groups[k];
        // Being near one live end of the group is enough, so a group can spread wider than
        // distance. With distance 1, ends at x = 0 and x = 1.8 start two groups; a new end at x =
        // 0.9 joins the first and pulls in the second. Merged groups stay in the array as done and
        // are passed over here.
        if (g->done != 0 || group_near(g, p, distance) < 0) continue;
        if (home == nullptr) {
            if (curve_network_add_end(g, c, at_end) < 0) return -1;
            home = g;
        } else if (network_group_merge(home, g) < 0) {
            return -1;
        }
    }
    if (home != nullptr) return 1;
    if (n->count >= n->capacity) return -1;
    // The owner frees the new group again if the end cannot be added; the network takes it over
    // with the release below.
    network_group_owner g{network_group_new(capacity)};
    if (!g || curve_network_add_end(g.get(), c, at_end) < 0) return -1;
    n->groups[n->count++] = g.release();
    return 1;
}

// Extends the curve at one end by a point at target whose contacts keep the end point's
// offsets from its centre. 1 or -1.
int extend_with_offsets(bicontact_curve* c, int at_end, const vec3& target) {
    vec3 a{}, b{};
    if (c->count == 0 || bicontact_contact_offsets(&end_point(c, at_end), &a, &b) < 0) return -1;
    bicontact_point q{};
    q.centre = target;
    q.first = rv_add(target, a);
    q.second = rv_add(target, b);
    return bicontact_curve_extend(c, &q, at_end) > 0 ? 1 : -1;
}

}  // namespace

// The direction follows the order of the points at both ends, so it points into the curve at its
// start and out of it at its last point. Callers that need the outward direction negate it for
// at_end 0. Returns 0 with fewer than two points or when no unit vector can be formed.
int bicontact_end_dir(const bicontact_curve* c, int at_end, vec3* out) {
    if (c == nullptr || c->count < 2) return 0;
    const vec3& a = at_end != 0 ? c->points[c->count - 2].centre : c->points[0].centre;
    const vec3& b = at_end != 0 ? c->points[c->count - 1].centre : c->points[1].centre;
    return rv_unit(rv_sub(b, a), out) ? 1 : 0;
}

// A curve whose points all pass slope_consistent3 is steady at once, and so is an empty one. The
// first point that fails hands the decision to the steepness of the whole curve: one segment with
// |dz| / length below network_steady_cos makes it unsteady. That test already covers the full
// curve, so its answer is final and later points need no look.
int bicontact_curve_is_steady(const bicontact_curve* c) {
    for (std::int32_t i = 0; i < c->count; ++i) {
        if (slope_consistent3(&c->points[i]) != 0) continue;
        for (std::int32_t k = 1; k < c->count; ++k) {
            const vec3 d = rv_sub(c->points[k].centre, c->points[k - 1].centre);
            const double l = rv_len(d);
            // Skipping tiny segments keeps the division below away from zero.
            if (l < network_tol) continue;
            if (std::fabs(d.z) / l < network_steady_cos) return 0;
        }
        return 1;
    }
    return 1;
}

network_group* network_group_new(std::int32_t capacity) {
    network_group_owner g{capacity_alloc<network_group>(1)};
    if (!g) return nullptr;
    g->capacity = std::max<std::int32_t>(capacity, 1);
    g->ends = capacity_alloc<network_end>(g->capacity);
    return g->ends == nullptr ? nullptr : g.release();
}

void network_group_free(network_group* g) {
    if (g == nullptr) return;
    sys_free(g->ends);
    sys_free(g);
}

// Returns the index of the new end, so 0 is a success and callers test for a negative value. The
// checks come before the group grows or its count changes, so a refused curve leaves the group as
// it was.
int curve_network_add_end(network_group* g, bicontact_curve* c, int at_end) {
    if (c == nullptr || c->count < 2) return -1;
    network_end e{};
    if (bicontact_end_dir(c, at_end, &e.direction) == 0) return -1;
    // The axis is taken at the first point of the same segment that gave the direction: the last
    // but one point at the end, point 0 at the start.
    if (bicontact_axis(&c->points[at_end != 0 ? c->count - 2 : 0], &e.axis) < 0) return -1;
    e.position = end_point(c, at_end).centre;
    e.curve = c;
    e.at_end = at_end != 0 ? 1 : 0;
    e.steady = static_cast<std::uint8_t>(bicontact_curve_is_steady(c));
    // Growing by the present capacity doubles the array.
    if (g->count >= g->capacity && !group_grow(g, g->capacity)) return -1;
    g->ends[g->count] = e;
    return g->count++;
}

// Copies the ends over and marks the source done, which hides its old entries from
// curve_network_find_end, so the copies in target are the ones found. The two groups must be
// different. For example, a target with 3 of 4 places used and a source with 6 of 8 needs 9 places
// and grows by 8 to 12.
int network_group_merge(network_group* target, network_group* source) {
    if (source->done != 0) return 0;
    if (target->count + source->count > target->capacity) {
        std::int32_t by = source->capacity;
        // The source's capacity is what the rule adds; more when the target is already fuller.
        if (target->count + source->count > target->capacity + by)
            by = target->count + source->count - target->capacity;
        if (!group_grow(target, by)) return -1;
    }
    std::memcpy(target->ends + target->count, source->ends, sizeof(network_end) * source->count);
    target->count += source->count;
    source->done = 1;
    return 1;
}

curve_network* curve_network_new(bicontact_curve* list, std::int32_t group_capacity, double distance) {
    std::int64_t curves = 0;
    for (const bicontact_curve* c = list; c != nullptr; c = c->next) ++curves;
    // A curve has two ends and an end opens at most one group, so twice the number of curves
    // bounds the group array, which is not grown later.
    if (2 * curves > INT32_MAX) return nullptr;
    curve_network_owner n{capacity_alloc<curve_network>(1)};
    if (!n) return nullptr;
    n->capacity = static_cast<std::int32_t>(2 * curves);
    n->join_distance = distance;
    n->groups = capacity_alloc<network_group*>(n->capacity);
    if (n->groups == nullptr) return nullptr;
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        // The first curve that cannot be placed stops the filling, and the network is returned
        // with the ends placed so far.
        if (curve_network_add_curve(n.get(), c, group_capacity, distance) < 0) break;
    }
    return n.release();
}

// Groups marked done but not yet compacted are still in the array and are freed here too. The
// curves are left alone.
void curve_network_free(curve_network* n) {
    if (n == nullptr) return;
    for (std::int32_t k = 0; k < n->count; ++k) network_group_free(n->groups[k]);
    sys_free(n->groups);
    sys_free(n);
}

int curve_network_add_curve(curve_network* n, bicontact_curve* c, std::int32_t group_capacity, double distance) {
    // A curve too short to have a direction is passed over with 0, which does not stop the
    // caller's loop as -1 would.
    if (c->count < 2) return 0;
    if (place_end(n, c, 0, group_capacity, distance) < 0) return -1;
    if (place_end(n, c, 1, group_capacity, distance) < 0) return -1;
    return 1;
}

// Looks up the entry for one end of a curve by pointer and side, leaving out deleted ends and done
// groups. When it returns -1, group and index are not written. This happens in normal use, since
// the far end of a curve may sit in a group that was already dropped.
int curve_network_find_end(const curve_network* n, const bicontact_curve* c, int at_end, network_group** group,
                           std::int32_t* index) {
    for (std::int32_t k = 0; k < n->count; ++k) {
        network_group* g = n->groups[k];
        if (g->done != 0) continue;
        for (std::int32_t i = 0; i < g->count; ++i) {
            const network_end& e = g->ends[i];
            if (e.deleted != 0 || e.curve != c || (e.at_end != 0) != (at_end != 0)) continue;
            *group = g;
            *index = i;
            return 1;
        }
    }
    return -1;
}

// The count includes ends marked deleted, so it is meaningful right after a compaction or on a
// fresh network, which is where curve_network_run calls it. Groups are just marked here;
// curve_network_compact frees them.
void curve_network_drop_single(curve_network* n) {
    for (std::int32_t k = 0; k < n->count; ++k) {
        if (n->groups[k]->count <= 1) n->groups[k]->done = 1;
    }
}

// When a steady curve has both its ends in one group, the entry for its last point is deleted and
// the one for its start stays. The curve can then still be joined to another one through that
// start, because a steady end may be reversed.
void curve_network_drop_loops(curve_network* n) {
    for (std::int32_t k = 0; k < n->count; ++k) {
        network_group* g = n->groups[k];
        for (std::int32_t i = 0; i < g->count; ++i) {
            network_end& a = g->ends[i];
            if (a.deleted != 0 || a.at_end != 1 || a.steady == 0) continue;
            for (std::int32_t j = 0; j < g->count; ++j) {
                const network_end& b = g->ends[j];
                if (j == i || b.deleted != 0 || b.curve != a.curve || b.at_end != 0 || b.steady == 0) continue;
                a.deleted = 1;
                break;
            }
        }
    }
}

// Moves the live ends down in their order and frees the done groups. With ends 1 and 2 of four
// deleted, end 3 moves to index 1 and the count becomes 2, so indices and group pointers taken
// earlier are no longer valid. The result is 1 when an end or a group was removed, which
// curve_network_run uses to decide on another pass.
int curve_network_compact(curve_network* n) {
    int changed = 0;
    std::int32_t kept = 0;
    for (std::int32_t k = 0; k < n->count; ++k) {
        network_group* g = n->groups[k];
        std::int32_t live = 0;
        for (std::int32_t i = 0; i < g->count; ++i) {
            if (g->ends[i].deleted != 0) continue;
            g->ends[live++] = g->ends[i];
        }
        if (live != g->count) changed = 1;
        g->count = live;
        if (live == 0) g->done = 1;
        if (g->done != 0) {
            network_group_free(g);
            changed = 1;
            continue;
        }
        n->groups[kept++] = g;
    }
    n->count = kept;
    return changed;
}

// Builds ordered pairs, because the first end runs into the second and the two roles are scored
// differently. Three live ends give 6 pairs in 9 reserved slots. The score starts at -1.0, which
// the strict comparison in network_best_pair does not accept, so a pair left unscored cannot be
// picked.
network_pairs* network_pairs_new(const network_group* g) {
    network_pairs_owner p{capacity_alloc<network_pairs>(1)};
    if (!p) return nullptr;
    const std::int64_t most = static_cast<std::int64_t>(g->count) * g->count;
    if (most > INT32_MAX) return nullptr;
    p->pairs = capacity_alloc<network_pair>(static_cast<std::int32_t>(most));
    if (p->pairs == nullptr) return nullptr;
    for (std::int32_t i = 0; i < g->count; ++i) {
        if (g->ends[i].deleted != 0) continue;
        for (std::int32_t j = 0; j < g->count; ++j) {
            if (j == i || g->ends[j].deleted != 0) continue;
            p->pairs[p->count++] = network_pair{i, j, 0, 0, -1.0};
        }
    }
    return p.release();
}

void network_pairs_free(network_pairs* p) {
    if (p == nullptr) return;
    sys_free(p->pairs);
    sys_free(p);
}

int network_best_pair(network_pairs* p, const network_group* g) {
    for (std::int32_t k = 0; k < p->count; ++k) {
        network_pair& q = p->pairs[k];
        const network_end& e = g->ends[q.first];
        const network_end& f = g->ends[q.second];
        // The first end has to be the last point of its curve and the second a start. An end of
        // the wrong kind is admitted if its curve is steady, as that one may be reversed. Two ends
        // of one curve are refused, since the join needs two separate curves.
        if (!(e.at_end == 1 || e.steady != 0) || !(f.at_end == 0 || f.steady != 0) || e.curve == f.curve) continue;
        const double l = rv_dot(e.direction, f.direction);
        double m = 0.0;
        if (l > network_parallel_dot) m = l;
        else if (l < network_opposite_dot) m = -1.0;
        else m = std::fabs(e.direction.x * f.direction.y - e.direction.y * f.direction.x);
        // Reversing a curve negates its direction, so each reversal flips the sign of the score
        // and two of them cancel. Two last points that face each other have l = -1 and m = -1; the
        // second is reversed and the score becomes 1. The flags merely record what has to be done;
        // curve_network_join does the reversing.
        if (e.at_end == 0) {
            q.first_reversed = 1;
            m = -m;
        }
        if (f.at_end == 1) {
            q.second_reversed = 1;
            m = -m;
        }
        if (bicontact_widths_similar(&end_point(e.curve, e.at_end), &end_point(f.curve, f.at_end)) == 0) continue;
        q.score = m;
        vec3 u{};
        // Across a real gap the step from one end to the other must also follow both curves, so
        // the weakest of the three values counts. With m = 0.95, se = 0.9 and sf = 0.4 the score
        // is 0.4. For closer ends the step has no dependable direction and m stands alone.
        if (rv_dist(e.position, f.position) > network_gap_min && rv_unit(rv_sub(f.position, e.position), &u)) {
            const double se = rv_dot(u, e.direction) * (q.first_reversed != 0 ? -1.0 : 1.0);
            const double sf = rv_dot(u, f.direction) * (q.second_reversed != 0 ? -1.0 : 1.0);
            q.score = std::min({q.score, se, sf});
        }
    }
    for (std::int32_t k = 0; k < p->count; ++k) {
        network_pair& q = p->pairs[k];
        // A steady end paired with an unsteady one loses to an otherwise equal pair of the same
        // kind.
        if (g->ends[q.first].steady != g->ends[q.second].steady) q.score -= network_steady_penalty;
    }
    std::int32_t best = -1;
    double score = -1.0;
    for (std::int32_t k = 0; k < p->count; ++k) {
        // The strict comparison keeps the earliest pair when scores are equal.
        if (p->pairs[k].score > score) {
            score = p->pairs[k].score;
            best = k;
        }
    }
    return best >= 0 && score >= network_reject_score ? best : -1;
}

// Finds where to cut the curve so that it meets p without running back: the last point to keep for
// at_end, the first point to keep otherwise. With centres at x = 0, 1, 2, 3, all inside the
// window, and p beside x = 1.4, the end search goes from 3 to 2 to 1, so points 2 and 3 are
// dropped. An empty curve gives 0, which is not a usable index.
std::int32_t bicontact_join_index(const bicontact_curve* c, const vec3* p, int at_end) {
    const std::int32_t n = c->count;
    if (n == 0) return 0;
    // A long curve is searched over the half next to the joined end, so a far part that happens to
    // pass near p cannot cut most of it away.
    const std::int32_t w = n <= network_join_window ? n : n / 2;
    if (at_end != 0) {
        const double to_last = rv_dist(*p, c->points[n - 1].centre);
        double best = to_last;
        std::int32_t result = n - 1;
        for (std::int32_t k = n - 1; k >= 1 && k > n - w; --k) {
            vec3 near{};
            const double d = seg3_point_dist(&c->points[k - 1].centre, &c->points[k].centre, p, &near);
            // A segment must be nearer by more than network_tol, so near ties keep the cut closer
            // to the end and drop fewer points.
            if (d < best - network_tol) {
                best = d;
                result = k - 1;
            }
        }
        // A cut deeper than the window is given up when the end itself is near p and not much
        // farther than the best segment. Curves no longer than the window cannot reach this case.
        if (result < n - network_join_window && to_last < network_join_near && to_last < network_join_far_factor * best)
            result = n - 1;
        return result;
    }
    const double to_first = rv_dist(*p, c->points[0].centre);
    double best = to_first;
    std::int32_t result = 0;
    for (std::int32_t k = 1; k < w && k < n; ++k) {
        vec3 near{};
        const double d = seg3_point_dist(&c->points[k - 1].centre, &c->points[k].centre, p, &near);
        if (d < best - network_tol) {
            best = d;
            result = k;
        }
    }
    if (result > network_join_window && to_first < network_join_near && to_first < network_join_far_factor * best)
        result = 0;
    return result;
}

// Appends b to the end of a, trimming both where they overlap. The curves must be different and
// already turned so that the last point of a meets the first of b. The new arrays are complete
// before the old ones are freed, so a return of -1 leaves both curves unchanged.
int bicontact_curve_join(bicontact_curve* a, bicontact_curve* b, int contact_mode) {
    if (a->count == 0 || b->count == 0) return -1;
    // A curve with a single point has no direction; its vector stays zero, which makes s zero and
    // prevents a swap of contacts.
    vec3 da{}, db{};
    (void)bicontact_end_dir(a, 1, &da);
    (void)bicontact_end_dir(b, 0, &db);
    // Both cuts are measured against the untrimmed end of the other curve, before any point is
    // moved.
    std::int32_t ib = bicontact_join_index(b, &a->points[a->count - 1].centre, 0);
    const std::int32_t ia = bicontact_join_index(a, &b->points[0].centre, 1);
    double s = 0.0;
    if (contact_mode > 0) {
        vec3 xa{}, xb{};
        // A degenerate axis leaves the contacts as they are.
        if (bicontact_axis(&a->points[ia], &xa) > 0 && bicontact_axis(&b->points[ib], &xb) > 0)
            s = rv_dot(xa, da) * rv_dot(xb, db);
    }
    const std::int64_t cap64 = static_cast<std::int64_t>(a->count) + b->count;
    if (cap64 > INT32_MAX) return -1;
    const std::int32_t cap = static_cast<std::int32_t>(cap64);
    mem_owner<bicontact_point> points{capacity_alloc<bicontact_point>(cap)};
    mem_owner<double> arc{capacity_alloc<double>(cap)};
    mem_owner<std::uint8_t> flags{capacity_alloc<std::uint8_t>(cap)};
    if (!points || !arc || !flags) return -1;
    bicontact_point* pts = points.get();
    double* arcs = arc.get();
    std::int32_t n = 0;
    // The point is passed by value, so a swap does not touch the source curve. The arc length
    // continues from the point copied before and thus includes the gap at the joint: centres at x
    // = 0, 3 and 5 give 0, 3 and 5.
    auto take = [&](bicontact_point p, bool swap) {
        if (swap) contact_swap(&p);
        arcs[n] = n == 0 ? 0.0 : arcs[n - 1] + rv_dist(pts[n - 1].centre, p.centre);
        pts[n] = p;
        flags.get()[n] = 1;
        ++n;
    };
    for (std::int32_t i = 0; i <= ia; ++i) take(a->points[i], contact_mode == 1 && s < 0.0);
    // The first point of b that would land on the last copied one is passed over.
    if (ib < b->count && rv_dist(b->points[ib].centre, pts[n - 1].centre) < network_join_skip) ++ib;
    for (std::int32_t i = ib; i < b->count; ++i) take(b->points[i], contact_mode == 2 && s < 0.0);
    sys_free(a->points);
    sys_free(a->arc);
    sys_free(a->flags);
    a->points = points.release();
    a->arc = arc.release();
    a->flags = flags.release();
    a->capacity = cap;
    a->count = n;
    a->aux_a = 0.0;
    a->aux_b = 0.0;
    // The donor keeps its arrays and its place in the list; the zero count alone marks it as
    // empty.
    b->count = 0;
    return 1;
}

// Joins the curve of ei in front of the curve of fi, after the caller has done the reversals. The
// far end of the donor becomes the far end of the joined curve, so its entry must be pointed at a;
// otherwise a later join would work on the emptied curve. Nothing is marked or redirected if the
// join fails.
int curve_network_merge_pair(curve_network* n, network_group* g, std::int32_t ei, std::int32_t fi) {
    network_end& e = g->ends[ei];
    network_end& f = g->ends[fi];
    // The contacts of a steady curve are the ones that may be swapped, with the first curve
    // preferred when both are steady.
    const int mode = e.steady != 0 ? 1 : (f.steady != 0 ? 2 : 0);
    bicontact_curve* a = e.curve;
    bicontact_curve* b = f.curve;
    network_group* ge = nullptr;
    network_group* gf = nullptr;
    std::int32_t ie = -1, jf = -1;
    const bool has_e = curve_network_find_end(n, a, 1 - e.at_end, &ge, &ie) > 0;
    const bool has_f = curve_network_find_end(n, b, 1 - f.at_end, &gf, &jf) > 0;
    if (bicontact_curve_join(a, b, mode) < 0) return -1;
    // Steadiness is judged again on the joined points, since either part can change the answer for
    // the whole.
    const std::uint8_t steady = static_cast<std::uint8_t>(bicontact_curve_is_steady(a));
    if (has_e) ge->ends[ie].steady = steady;
    if (has_f) {
        gf->ends[jf].curve = a;
        gf->ends[jf].steady = steady;
    }
    e.deleted = 1;
    f.deleted = 1;
    return 1;
}

// Extends the curve of a third end to a point of the joined curve. Among the points within
// distance it takes the one most nearly straight ahead, not the nearest: a cosine of 0.95 at
// distance 0.9 beats 0.8 at 0.5. Returns 0 if the end already touches a point, and -1 if none lies
// far enough ahead or the extension fails.
int network_extend_third(bicontact_curve* c, network_end* e, double distance) {
    const vec3 ahead = e->at_end != 0 ? e->direction : rv_scale(e->direction, -1.0);
    double best = -2.0;
    std::int32_t at = -1;
    for (std::int32_t i = 0; i < c->count; ++i) {
        const double d = rv_dist(c->points[i].centre, e->position);
        if (d > distance) continue;
        if (d < network_tol) return 0;
        const double dot = rv_dot(rv_scale(rv_sub(c->points[i].centre, e->position), 1.0 / d), ahead);
        if (dot > best) {
            best = dot;
            at = i;
        }
    }
    if (at < 0 || best < network_third_cos) return -1;
    const vec3 target = c->points[at].centre;
    return bicontact_curve_extend_to(e->curve, &target, e->at_end) > 0 ? 1 : -1;
}

// Expects two ends of the same kind, both last points or both starts. The curve whose outward
// direction fits the gap better is extended, and a tie goes to e1. For two last points with l =
// 0.9 and h = -0.4 the fits are 0.9 and 0.4, so e0 is extended to b. The curves touch afterwards
// but remain separate.
int network_close_gap(network_end* e0, network_end* e1, double distance) {
    const vec3 a = e0->position, b = e1->position;
    const double d = rv_dist(a, b);
    if (d > distance || d < network_gap_min) return 0;
    const vec3 u = rv_scale(rv_sub(b, a), 1.0 / d);
    const double h = rv_dot(u, e1->direction);
    const double l = rv_dot(u, e0->direction);
    const bool g = e0->at_end != 0;
    if ((g ? -h : h) < (g ? l : -l)) return extend_with_offsets(e0->curve, e0->at_end, b);
    return extend_with_offsets(e1->curve, e1->at_end, a);
}

// Makes at most one join per group and call; further pairs wait for the next pass, when compaction
// has removed the used ends. Ends are merely marked deleted here, so the indices in pair stay
// valid throughout the group's turn.
int curve_network_join(curve_network* n) {
    for (std::int32_t k = 0; k < n->count; ++k) {
        network_group* g = n->groups[k];
        if (g->done != 0) continue;
        const std::int32_t held = g->count;
        std::int32_t pick = -1;
        network_pair pair{};
        {
            network_pairs_owner pairs{network_pairs_new(g)};
            if (!pairs) continue;  // no memory for this node: it stays as it is
            pick = network_best_pair(pairs.get(), g);
            if (pick >= 0) pair = pairs->pairs[pick];
        }
        if (pick >= 0) {
            const std::int32_t ends_idx[2] = {pair.first, pair.second};
            const std::uint8_t reversed[2] = {pair.first_reversed, pair.second_reversed};
            for (int s = 0; s < 2; ++s) {
                if (reversed[s] == 0) continue;
                network_end& x = g->ends[ends_idx[s]];
                network_group* og = nullptr;
                std::int32_t oi = -1;
                // The far end must be looked up before x.at_end changes, as the search and the
                // update below use the old value. For x at the last point, the far entry goes from
                // 0 to 1 and x then goes from 1 to 0. Positions stay, because reversing does not
                // move the ends.
                const bool other = curve_network_find_end(n, x.curve, 1 - x.at_end, &og, &oi) > 0;
                bicontact_curve_reverse(x.curve);
                if (other) {
                    og->ends[oi].at_end = x.at_end;
                    og->ends[oi].direction = rv_scale(og->ends[oi].direction, -1.0);
                }
                x.at_end = static_cast<std::uint8_t>(1 - x.at_end);
                x.direction = rv_scale(x.direction, -1.0);
            }
            if (curve_network_merge_pair(n, g, pair.first, pair.second) < 0) continue;
            // The indices 0, 1 and 2 add up to 3, so subtracting the joined two leaves the third:
            // for 2 and 0 it is 1. That end may belong to the joined curve itself, in which case
            // it is not extended.
            if (held == 3) {
                network_end& third = g->ends[3 - pair.first - pair.second];
                bicontact_curve* joined = g->ends[pair.first].curve;
                if (third.curve != joined && third.curve->count > 0)
                    (void)network_extend_third(joined, &third, n->join_distance);
            }
        } else if (held == 2 && g->ends[0].deleted == 0 && g->ends[1].deleted == 0 &&
                   g->ends[0].at_end == g->ends[1].at_end) {
            (void)network_close_gap(&g->ends[0], &g->ends[1], n->join_distance);
            // The group is finished whether or not the gap was closed, so it is not tried again in
            // the next pass.
            g->done = 1;
        }
    }
    return 1;
}

// Lone ends and loops are removed before joining, so that the join sees compacted groups and can
// rely on their counts. The second compaction tells whether the join used up anything; if not,
// another pass would find the same state. Returns -1 only if the network could not be created.
int curve_network_run(bicontact_curve* list, double distance) {
    curve_network_owner n{curve_network_new(list, network_group_capacity, distance)};
    if (!n) return -1;
    for (int pass = 0; pass < network_passes_max; ++pass) {
        curve_network_drop_single(n.get());
        curve_network_drop_loops(n.get());
        (void)curve_network_compact(n.get());
        (void)curve_network_join(n.get());
        if (curve_network_compact(n.get()) == 0) break;
    }
    return 1;
}

// Relinks the list in the order found by the segment optimiser, starting from start, with empty
// curves at the back in their old order. The next pointers are not written until all checks have
// passed, so on -1 the list is unchanged.
int curve_list_order(bicontact_curve** list, const vec3* start) {
    if (list == nullptr || *list == nullptr) return -1;
    seg_order_owner w{seg_order_new()};
    if (!w || seg_order_set_start(w.get(), start->x, start->y, start->z) <= 0) return -1;
    std::vector<bicontact_curve*> empty;
    std::size_t with_points = 0;
    for (bicontact_curve* c = *list; c != nullptr; c = c->next) {
        if (c->count == 0) {
            if (!capacity_reserve(empty, empty.size() + 1)) return -1;
            empty.push_back(c);
            continue;
        }
        const vec3 a = c->points[0].centre, b = c->points[c->count - 1].centre;
        if (seg_order_add(w.get(), a.x, a.y, a.z, b.x, b.y, b.z, c) <= 0) return -1;
        ++with_points;
    }
    if (with_points > 0) (void)seg_order_run(w.get());
    std::vector<bicontact_curve*> order;
    // Reserving the full size first means that the relinking below cannot fail halfway for lack of
    // memory.
    if (!capacity_reserve(order, with_points + empty.size())) return -1;
    for (void* p = seg_order_first(w.get()); p != nullptr; p = seg_order_next(w.get()))
        order.push_back(static_cast<bicontact_curve*>(p));
    // Every curve once, whatever the optimiser handed back.
    if (order.size() != with_points) return -1;
    order.insert(order.end(), empty.begin(), empty.end());
    for (std::size_t i = 0; i + 1 < order.size(); ++i) order[i]->next = order[i + 1];
    order.back()->next = nullptr;
    *list = order.front();
    return 1;
}

// Orders the list, then moves a curve that ends where another begins directly in front of it. The
// result is that of the ordering alone; chaining is still attempted on the old order if that
// failed.
int curve_list_chain(bicontact_curve** list, const vec3* start, double distance) {
    if (list == nullptr) return -1;
    for (bicontact_curve* c = *list; c != nullptr; c = c->next)
        if (c->count == 1) c->count = 0;
    const int result = curve_list_order(list, start);
    // The limit is needed because a ring does not settle: if A ends at the start of B and B at the
    // start of A, each pass can swap them again.
    for (int pass = 0; pass < curve_chain_passes_max; ++pass) {
        bool moved = false;
        bicontact_curve* before_q = nullptr;
        for (bicontact_curve* q = *list; q != nullptr; before_q = q, q = q->next) {
            if (q->count == 0) continue;
            const vec3 p = q->points[0].centre;
            bicontact_curve* prev = q;
            for (bicontact_curve* r = q->next; r != nullptr; prev = r, r = r->next) {
                if (r->count == 0) continue;
                const vec3 last = r->points[r->count - 1].centre;
                if (rv_dist_xy(last, p) > distance) continue;
                // The distance above ignores height, so a curve with both ends below the start of
                // q is left where it is even if it meets q in plan.
                if (r->points[0].centre.z < p.z && last.z < p.z) continue;
                // r is unlinked before it is linked in front of q, which also works when r
                // directly follows q and prev is q. If C ends at the start of A, the list A, B, C
                // becomes C, A, B. A curve leading into C is picked up in the next pass, since the
                // walk goes on behind A.
                prev->next = r->next;
                r->next = q;
                if (before_q == nullptr) *list = r;
                else before_q->next = r;
                before_q = r;
                moved = true;
                break;
            }
        }
        if (!moved) break;
    }
    return result;
}

}  // namespace tarnwick
