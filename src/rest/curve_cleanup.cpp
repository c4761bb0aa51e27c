// Clean-up of traced bi-contact curve lists.
#include "rest/curve_cleanup.h"

#include <algorithm>
#include <cmath>

#include "rest/bicontact.h"
#include "rest/rest_vec.h"

namespace tarnwick {
namespace {

// Works over linked lists of traced curves: cuts them at kinks, at turns in height, at crossings
// and where another curve's end touches them, empties covered or short ones, and carries ends on
// to nearby ends or curves. A cut copies the tail into a new curve at the front of the list and
// then lowers the old curve's count, so a splitting function returns the new head and its caller
// must take it over. A dropped curve stays linked with count 0, which is why the loops test the
// count before they read points. A point is removed by clearing its flag and compacting the curve.
double width(const bicontact_point& p) { return rv_dist(p.first, p.second); }

// Copies first..last in front of the list; on a failed copy the list stays as it was and
// false comes back, so the caller keeps the points in the curve.
bool copy_front(bicontact_curve** list, const bicontact_curve* c, std::int32_t first, std::int32_t last) {
    bicontact_curve* head = bicontact_curve_copy_range(*list, c, first, last);
    if (head == nullptr) return false;
    *list = head;
    return true;
}

// Empties a curve when its first, last and middle points all lie within cleanup_cover_dist of one
// and the same other curve. The count drops to 0 at once and the inner loop skips such curves, so
// of two curves that cover each other the earlier one goes and the later one stays.
void remove_covered(bicontact_curve* list) {
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (c->count == 1) c->count = 0;
        if (c->count < 2) continue;
        const vec3 probes[3] = {c->points[0].centre, c->points[c->count - 1].centre, c->points[c->count / 2].centre};
        for (const bicontact_curve* o = list; o != nullptr; o = o->next) {
            if (o == c || o->count < 2) continue;
            bool covered = true;
            for (const vec3& p : probes) {
                vec3 n{};
                std::int32_t seg = 0;
                if (bicontact_curve_nearest(o, &p, &n, &seg) > cleanup_cover_dist) covered = false;
            }
            if (covered) {
                c->count = 0;
                break;
            }
        }
    }
}

// Splits every curve that the tool centre q touches in its middle.
bicontact_curve* split_touched_by(bicontact_curve* list, const bicontact_curve* t, const vec3& q) {
    // Each cut puts a new piece at the front, so the scan begins again at the head. It comes to
    // rest because a cut leaves q near the ends of both pieces, where the end test below passes
    // them over.
    for (bool again = true; again;) {
        again = false;
        for (bicontact_curve* c = list; c != nullptr; c = c->next) {
            // The callers pass q as a reference into t's own points, so t must not be cut while q
            // is in use.
            if (c == t || c->count < 2) continue;
            vec3 n{};
            std::int32_t seg = 0;
            const double d = bicontact_curve_nearest(c, &q, &n, &seg);
            if (d > cleanup_cover_dist || rv_dist(n, c->points[0].centre) <= cleanup_touch_end ||
                rv_dist(n, c->points[c->count - 1].centre) <= cleanup_touch_end)
                continue;
            const std::int32_t before = c->count;
            bicontact_curve* head = bicontact_split_at_touch(seg, list, c, &n);
            // Cutting in the last segment only moves the curve's end and makes no new piece.
            // Without this exit the same touch could be found again without end.
            if (head == list && c->count == before) return list;  // nothing changed: stop
            list = head;
            again = true;
            break;
        }
    }
    return list;
}

// Carries one end of c down to the nearest lower end of another curve. False with *failed unset
// means that no extension applied; *failed is set only when the extension itself fails.
bool extend_end(bicontact_curve* list_a, const bicontact_curve* list_b, bicontact_curve* c, double x, bool at_end,
                bool* failed) {
    const std::int32_t idx = at_end ? c->count - 1 : 0;
    vec3 o1{}, o2{}, d{};
    // The contact offsets are taken before the curve grows, so that the new end point can get the
    // same offsets from its own centre.
    if (bicontact_contact_offsets_xy(&o1, &c->points[idx], &o2) < 0 || bicontact_end_direction(c, idx, &d) < 0)
        return false;
    const vec3 t = c->points[idx].centre;
    vec3 e{};
    double dist = bicontact_nearest_lower_end(list_a, &t, c, &e);
    // The second list is asked only when the first has no end within x in plan.
    if (dist >= x && list_b != nullptr) dist = bicontact_nearest_lower_end(list_b, &t, c, &e);
    if (!(dist < x)) return false;
    vec3 u{};
    // The end must point at the lower end in plan: the direction between them is taken
    // horizontally (the drop itself is at least x).
    const double f = rv_unit_xy(at_end ? rv_sub(e, t) : rv_sub(t, e), &u) ? rv_dot(u, d) : 0.0;
    const bool ahead = at_end ? f >= cleanup_down_cos : f > cleanup_down_cos;
    // The reach x is also the least drop: with x = 2 and the end at height 10, the target must be
    // nearer than 2 in plan and no higher than 8. Only the nearest end is tried; if it fails here,
    // no farther one is looked for.
    if (!(e.z <= t.z - x) || !ahead) return false;
    if (bicontact_curve_extend_to(c, &e, at_end ? 1 : 0) < 0) {
        *failed = true;
        return false;
    }
    // The index is worked out anew because idx was taken before the extension.
    bicontact_point& p = c->points[at_end ? c->count - 1 : 0];
    p.first = rv_add(e, o1);
    p.second = rv_add(e, o2);
    return true;
}

}  // namespace

// Cuts the curve before point k where the axes of points k - 1 and k differ too much or their
// widths differ by cleanup_width_factor or more, either way. Going from the end backwards keeps
// the lower indices valid: with kinks at 4 and 2, six points become the pieces 4..5 and 2..3, and
// 0..1 stay.
bicontact_curve* bicontact_split_kinks(bicontact_curve* list, bicontact_curve* curve) {
    for (std::int32_t k = curve->count - 1; k >= 1; --k) {
        vec3 a{}, b{};
        if (bicontact_axis(&curve->points[k - 1], &a) < 0 || bicontact_axis(&curve->points[k], &b) < 0) continue;
        const double wk = width(curve->points[k]), wp = width(curve->points[k - 1]);
        if (rv_dot(a, b) <= cleanup_kink_cos || cleanup_width_factor * wk <= wp || wk >= cleanup_width_factor * wp) {
            // After a failed copy the count stays, so the next cut further down takes these points
            // along in its tail.
            if (!copy_front(&list, curve, k, curve->count - 1)) continue;
            curve->count = k;
        }
    }
    return list;
}

bicontact_curve* bicontact_list_split_kinks(bicontact_curve* list) {
    for (bicontact_curve* c = list; c != nullptr;) {
        // The new pieces go in front of the list, so this walk does not come to them.
        bicontact_curve* next = c->next;
        list = bicontact_split_kinks(list, c);
        c = next;
    }
    return list;
}

// Finds the last run of points whose height keeps rising or keeps falling. Heights 0, 1, 2, 1, 0
// give first = 2 and last = 4. A flat last step gives the last point alone, and fewer than two
// points give -1.
int bicontact_monotone_start(const bicontact_curve* curve, std::int32_t* first, std::int32_t* last) {
    const std::int32_t n = curve->count;
    if (n < 2) return -1;
    *last = n - 1;
    const double d = curve->points[n - 2].centre.z - curve->points[n - 1].centre.z;
    if (std::fabs(d) < cleanup_flat_step) {
        *first = n - 1;
        return 1;
    }
    std::int32_t j = n - 3;
    for (; j >= 0; --j) {
        const double s = curve->points[j].centre.z - curve->points[j + 1].centre.z;
        if (std::fabs(s) < cleanup_flat_step || (s > 0.0) != (d > 0.0)) break;
    }
    *first = j + 1;
    return 1;
}

// Takes the last run off again and again until the rest is a single run. A run of one point comes
// from a flat last step and is dropped without a copy: heights 0, 1, 1 become 0, 1. Each pass
// shortens the curve, so the loop ends.
bicontact_curve* bicontact_split_monotone(bicontact_curve* curve, bicontact_curve* list) {
    std::int32_t first = 0, last = 0;
    while (bicontact_monotone_start(curve, &first, &last) > 0) {
        if (first == 0) break;
        if (first != last && !copy_front(&list, curve, first, last)) break;
        curve->count = first == last ? last : first;
    }
    return list;
}

bicontact_curve* bicontact_list_split_monotone(bicontact_curve* list) {
    for (bicontact_curve* c = list; c != nullptr;) {
        bicontact_curve* next = c->next;
        list = bicontact_split_monotone(c, list);
        c = next;
    }
    return list;
}

// The points kept in the curve and those moved to `second` are each cut into runs wherever
// neighbouring centres lie more than cleanup_gap apart, and each run is copied to the front of the
// list.
bicontact_curve* bicontact_curve_split_crossed(bicontact_curve* list, bicontact_curve* curve) {
    bicontact_curve_owner second{bicontact_curve_new(curve->count + 1, 1)};
    if (!second) return list;
    if (bicontact_curve_move_crossed(curve, second.get()) < 0) return list;
    bicontact_curve_compact(curve);
    for (const bicontact_curve* c : {static_cast<const bicontact_curve*>(curve), static_cast<const bicontact_curve*>(second.get())}) {
        std::int32_t i = 0;
        // A last point that stands alone after a gap is not copied, as one point makes no curve.
        while (i < c->count - 1) {
            std::int32_t j = i;
            while (j + 1 < c->count && rv_dist(c->points[j].centre, c->points[j + 1].centre) <= cleanup_gap) ++j;
            (void)copy_front(&list, c, i, j);
            i = j + 1;
        }
    }
    return list;
}

bicontact_curve* bicontact_list_split_touching(bicontact_curve* list) {
    remove_covered(list);
    for (bicontact_curve* t = list; t != nullptr; t = t->next) {
        if (t->count == 1) t->count = 0;
        if (t->count < 2) continue;
        list = split_touched_by(list, t, t->points[0].centre);
        list = split_touched_by(list, t, t->points[t->count - 1].centre);
    }
    // Cutting at touches can leave pieces that lie along another curve as a whole although the
    // uncut curve did not, so the cover test runs again.
    remove_covered(list);
    return list;
}

// Cuts the curve at the point on segment i, and both pieces get the interpolated point as their
// end. With six points and a touch halfway along segment 2, the curve keeps 0, 1, 2 and the new
// point, and the new piece holds the new point, 3, 4 and 5.
bicontact_curve* bicontact_split_at_touch(std::int32_t i, bicontact_curve* list, bicontact_curve* curve,
                                          const vec3* point) {
    if (i < 0 || i + 1 >= curve->count) return list;
    const bicontact_point& a = curve->points[i];
    const bicontact_point& b = curve->points[i + 1];
    const double len = rv_dist(a.centre, b.centre);
    // A segment of almost no length would make this division meaningless, so its start is taken.
    const double t = len < cleanup_tol ? 0.0 : rv_dist(a.centre, *point) / len;
    bicontact_point np{};
    np.first = rv_add(a.first, rv_scale(rv_sub(b.first, a.first), t));
    np.second = rv_add(a.second, rv_scale(rv_sub(b.second, a.second), t));
    np.centre = rv_add(a.centre, rv_scale(rv_sub(b.centre, a.centre), t));
    // A touch at the segment's far end counts as the start of the next segment; if there is none,
    // the point is the curve's own end and nothing is cut.
    if (std::fabs(t - 1.0) <= cleanup_tol) ++i;
    if (i + 1 >= curve->count) return list;
    // The tail must be copied before points[i + 1] is overwritten below. In the last segment no
    // tail is made and the curve just ends at the new point.
    if (curve->count - i > 2) {
        if (!copy_front(&list, curve, i, curve->count - 1)) return list;
        list->points[0] = np;
    }
    curve->points[i + 1] = np;
    curve->count = i + 2;
    return list;
}

// Gives the distance in plan, not in space, and leaves *end untouched when it returns
// cleanup_no_end. An end may lie up to the slack above q and still count as lower, so a caller
// that needs a real drop must test for it, as extend_end does.
double bicontact_nearest_lower_end(const bicontact_curve* list, const vec3* q, const bicontact_curve* excluded,
                                   vec3* end) {
    double best = cleanup_no_end;
    for (const bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (c == excluded || c->count == 0) continue;
        for (const vec3& e : {c->points[0].centre, c->points[c->count - 1].centre}) {
            if (!(e.z < q->z + cleanup_lower_slack)) continue;
            const double d = rv_dist_xy(e, *q);
            if (d < best) {
                best = d;
                *end = e;
            }
        }
    }
    return best;
}

// Curves are extended in list order, so later ones already see the new ends of earlier ones. On
// failure it returns -1 and the extensions made so far remain.
int bicontact_extend_down(bicontact_curve* list_a, const bicontact_curve* list_b, double x) {
    for (bicontact_curve* c = list_a; c != nullptr; c = c->next) {
        if (c->count == 0) continue;
        bool failed = false;
        (void)extend_end(list_a, list_b, c, x, false, &failed);
        if (!failed) (void)extend_end(list_a, list_b, c, x, true, &failed);
        if (failed) return -1;
    }
    return 1;
}

int bicontact_clean_short(bicontact_curve* list, double m) {
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (c->count == 1 || (c->count >= 2 && bicontact_curve_length(c) < m)) c->count = 0;
        if (c->count == 0) continue;
        const vec3 f = c->points[0].centre, l = c->points[c->count - 1].centre;
        for (bicontact_curve* o = c->next; o != nullptr; o = o->next) {
            if (o->count < 2) continue;
            vec3& of = o->points[0].centre;
            vec3& ol = o->points[o->count - 1].centre;
            if (rv_dist(of, f) <= m) of = f;
            // This test sees the end as the line before may have moved it, so when f and l are
            // both within reach, l wins. Only centres move; the contact points stay.
            if (rv_dist(of, l) <= m) of = l;
            if (rv_dist(ol, f) <= m) ol = f;
            if (rv_dist(ol, l) <= m) ol = l;
        }
    }
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (c->count < 2 || c->flags == nullptr) continue;
        bool any = false;
        for (std::int32_t i = 1; i < c->count; ++i) {
            // Snapping can bring an end onto its neighbour. The later point of such a pair is
            // flagged, so a run of coinciding points shrinks to its first.
            if (rv_dist(c->points[i].centre, c->points[i - 1].centre) <= cleanup_tol) {
                c->flags[i] = 0;
                any = true;
            }
        }
        if (any) bicontact_curve_compact(c);
    }
    return 1;
}

int bicontact_meets_curve(const bicontact_curve* c, double x, vec3* out, int at_end, const bicontact_curve* k) {
    if (c->count < 2 || k->count < 2) return 0;
    const vec3 e = k->points[at_end != 0 ? k->count - 1 : 0].centre;
    vec3 n{};
    std::int32_t j = 0;
    const double dist = bicontact_curve_nearest(c, &e, &n, &j);
    // An end closer than 0.1 to the curve is left as it is, and one farther than x is out of
    // reach.
    if (dist < 0.1 || dist > x) return 0;
    vec3 u{}, v{};
    const int ok = at_end != 0 ? bicontact_tc_direction(k, k->count - 1, k->count - 2, &u)
                               : bicontact_tc_direction(k, 0, 1, &u);
    if (ok < 0 || bicontact_tc_direction(c, j + 1, j, &v) < 0) return 0;
    const double g = std::fabs(rv_dot(u, v));
    // t is the tangent of the angle between the two directions. The max keeps rounding of g above
    // 1 from giving the root of a negative number, and g = 0 gets a huge value instead of a
    // division by zero.
    const double t = g > 0.0 ? std::sqrt(std::max(0.0, 1.0 - g * g)) / g : 1e300;
    // The probe grows longer as the directions come closer to parallel, up to 5 x: with x = 1 and
    // dist = 0.5, an angle of 45 degrees gives h = 0.5.
    double h = t < cleanup_tol || dist / t > 5.0 * x ? 5.0 * x : dist / t;
    const vec3 far = rv_add(e, rv_scale(u, h));
    const seg3 s{e.x, e.y, e.z, far.x, far.y, far.z};
    vec3 near{};
    if (bicontact_curve_nearest_segment(c, &s, &near) <= 0.25 * x) {
        *out = near;
        return 1;
    }
    return 0;
}

int bicontact_extend_to_curves(bicontact_curve* list, double x) {
    for (bicontact_curve* k = list; k != nullptr; k = k->next) {
        for (int at_end = 0; at_end <= 1; ++at_end) {
            if (k->count < 2) break;
            for (const bicontact_curve* c = list; c != nullptr; c = c->next) {
                if (c == k || c->count < 2) continue;
                vec3 out{};
                // The first curve in list order that the end meets and can be extended to is
                // taken, even if a later one is nearer; a failed extension moves on to the next
                // curve.
                if (bicontact_meets_curve(c, x, &out, at_end, k) == 1 && bicontact_curve_extend_to(k, &out, at_end) > 0)
                    break;
            }
        }
    }
    return 1;
}

int bicontact_trim_turn_back(bicontact_curve* list) {
    for (bicontact_curve* c = list; c != nullptr; c = c->next) {
        const std::int32_t n = c->count;
        // With at least five points, losing one at each end still leaves three. Both ends are
        // tested before compacting, while the indices counted from n still hold.
        if (n <= 4 || c->flags == nullptr) continue;
        bool marked = false;
        if (bicontact_turns_back(&c->points[2].centre, &c->points[1].centre, &c->points[0].centre)) {
            c->flags[0] = 0;
            marked = true;
        }
        if (bicontact_turns_back(&c->points[n - 3].centre, &c->points[n - 2].centre, &c->points[n - 1].centre)) {
            c->flags[n - 1] = 0;
            marked = true;
        }
        if (marked) bicontact_curve_compact(c);
    }
    return 1;
}

}  // namespace tarnwick
