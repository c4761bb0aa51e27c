// Plines: the parallel polylines laid along a reference curve, their contact with the model
// along the rays from the reference centres, their refinement where they turn, and the
// clean-up of the rest cycle's pencil paths.
#include "rest/curves/pline.h"

#include <algorithm>
#include <cmath>

#include "contact/model_contact.h"
#include "contact/path_refine.h"
#include "contact/curve_contact_path.h"
#include "contact/refine_options.h"
#include "contact/tool_contact.h"
#include "cycle/base/messages.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/seg2geom.h"
#include "paths/plist_chain.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/offset_fan.h"
#include "models/plist_offset.h"
#include "rest/curves/rest_slide.h"
#include "rest/setup/rest_vec.h"

namespace tarnwick {
namespace {

bool is_break(const point_list* l, int i) { return plist_type(l, i) == pt_type::break_point; }

bool spike_at(const point_list* l, int j) {
    if (is_break(l, j - 1) || is_break(l, j) || is_break(l, j + 1)) return false;
    vec3 a{}, b{};
    if (!rv_unit(rv_sub(l->points[j], l->points[j - 1]), &a) ||
        !rv_unit(rv_sub(l->points[j + 1], l->points[j]), &b))
        return false;
    return rv_dot(a, b) < pline_spike_cos;
}

}  // namespace

int plist_remove_spikes(point_list* list) {
    if (list == nullptr) return 0;
    const int n = list->count;
    // Compacts in place while testing: the slots written so far all lie below j - 1, so the
    // test at j still sees the original points j - 1, j and j + 1.
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (i >= 2 && i < n - 2 && spike_at(list, i)) continue;
        list->points[k] = list->points[i];
        list->params[k] = list->params[i];
        list->kinds[k] = list->kinds[i];
        if (list->vectors != nullptr) list->vectors[k] = list->vectors[i];
        if (list->marks != nullptr) list->marks[k] = list->marks[i];
        ++k;
    }
    list->count = k;
    return k;
}

}  // namespace tarnwick

// ---- laying plines along a reference curve ----

namespace tarnwick {
namespace {

bool live(const point_list* l, int i) {
    const pt_type t = plist_type(l, i);
    return t != pt_type::deleted && t != pt_type::deleted_earlier;
}

int turn_of(const vec3& a, const vec3& b, const vec3& c) {
    const seg2 s1{a.x, a.y, b.x, b.y};
    const seg2 s2{b.x, b.y, c.x, c.y};
    int t = 0;
    (void)seg2_turn(&s1, &s2, &t);
    return t;
}

}  // namespace

void plist_smooth_zigzag(point_list* list, double x) {
    if (list == nullptr) return;
    for (int i = 2; i < list->count - 2; ++i) {
        if (!live(list, i)) continue;
        int p = -1, n = -1;
        if (plist_live_neighbours(list, i, &p, &n) != 0) continue;
        const vec3 P = list->points[p], I = list->points[i], N = list->points[n];
        const double pn = rv_dist_xy(P, N), pi = rv_dist_xy(P, I), ni = rv_dist_xy(N, I);
        bool smooth = pn < x && pi < x && ni < x && pn <= pi && pn <= ni;
        if (!smooth && !(pn > x && (pi > x || ni > x))) {
            int pp = -1, dummy = -1, nn = -1;
            (void)plist_live_neighbours(list, p, &pp, &dummy);
            (void)plist_live_neighbours(list, n, &dummy, &nn);
            if (pp < 0 || nn < 0 || nn <= n) continue;
            const int tp = turn_of(list->points[pp], P, I);
            const int ti = turn_of(P, I, N);
            const int tn = turn_of(I, N, list->points[nn]);
            smooth = tp != 0 && ti != 0 && tn != 0 && tp == tn && ti == -tp;
        }
        if (smooth) list->points[i] = rv_mid(P, N);
    }
}

int curve_close_if_loop(double x, bicontact_curve* curve) {
    const std::int32_t n = curve->count;
    if (n <= 2) return 0;
    const bicontact_point& first = curve->points[0];
    const bicontact_point& last = curve->points[n - 1];
    if (rv_dist(first.centre, last.centre) > 0.5 * x) return 0;
    vec3 d1{}, d2{};
    if (rv_unit(rv_sub(last.centre, curve->points[n - 2].centre), &d1) &&
        rv_unit(rv_sub(first.centre, last.centre), &d2) && rv_dot(d1, d2) < -pline_close_cos_slack)
        return 0;
    vec3 a1{}, a2{};
    if (bicontact_axis(&first, &a1) > 0 && bicontact_axis(&last, &a2) > 0 && rv_dot(a1, a2) < -pline_close_cos_slack)
        return 0;
    const bicontact_point copy = first;
    return bicontact_curve_extend(curve, &copy, 1) > 0 ? 1 : -1;
}

void curve_fix_vertical_jumps(bicontact_curve* curve) {
    if (curve->count < 2) return;
    const double a = rv_dist(curve->points[0].centre, curve->points[0].first);
    for (std::int32_t i = 1; i < curve->count; ++i) {
        bicontact_point& p = curve->points[i - 1];
        bicontact_point& q = curve->points[i];
        const double d = rv_dist(p.centre, q.centre);
        if (rv_dist_xy(p.centre, q.centre) >= 0.5 * a || d < pline_jump_min_len) continue;
        if (std::fabs(q.centre.z - p.centre.z) / d < pline_jump_steep) continue;
        const bicontact_point& h = p.centre.z >= q.centre.z ? p : q;
        bicontact_point& low = p.centre.z >= q.centre.z ? q : p;
        if (std::fabs(h.first.z - h.centre.z) > 0.5 * a && std::fabs(h.second.z - h.centre.z) > 0.5 * a) continue;
        vec3 u1{}, u2{};
        if (!rv_unit_xy(rv_sub(h.first, h.centre), &u1) || !rv_unit_xy(rv_sub(h.second, h.centre), &u2)) continue;
        low.first = rv_add(low.centre, rv_scale(u1, a));
        low.second = rv_add(low.centre, rv_scale(u2, a));
        low.first.z = low.centre.z;
        low.second.z = low.centre.z;
    }
}

void curve_thin_by_contacts(bicontact_curve* curve, double b) {
    const std::int32_t n = curve->count;
    if (curve->flags == nullptr || n == 0) return;
    // Stations of a straight run often lie a whole number of steps apart, so a contact comes to
    // lie exactly the thinning distance from its reference; the last bit of that distance, which
    // differs between unit scales, decided which point became the next reference and moved every
    // later sample of the pline. A hair beyond the distance counts as within it.
    const double within = b * (1.0 + pline_thin_slack);
    std::int32_t ref = 0;
    for (std::int32_t i = 1; i < n; ++i) {
        const bicontact_point& p = curve->points[i];
        const bicontact_point& r = curve->points[ref];
        if (rv_dist(p.first, r.first) <= within && rv_dist(p.second, r.second) <= within) {
            curve->flags[i] = 0;
            continue;
        }
        ref = i;
        vec3 a1{}, a2{};
        if (curve->flags[i - 1] == 0 && bicontact_axis(&curve->points[i - 1], &a1) > 0 &&
            bicontact_axis(&p, &a2) > 0 && rv_dot(a1, a2) < pline_thin_normal_cos)
            curve->flags[i - 1] = 1;
    }
    curve->flags[0] = 1;
    curve->flags[n - 1] = 1;
}

int curve_point_at(double t, const bicontact_curve* curve, vec3* out) {
    const std::int32_t n = curve->count;
    if (n == 0 || t < curve->arc[0] || t > curve->arc[n - 1] + pline_tol) return -1;
    if (n == 1) {
        *out = curve->points[0].centre;
        return 0;
    }
    std::int32_t i = 1;
    while (i < n - 1 && !(curve->arc[i] > t - pline_tol)) ++i;
    const vec3 a = curve->points[i - 1].centre;
    const vec3 b = curve->points[i].centre;
    const double span = curve->arc[i] - curve->arc[i - 1];
    if (std::fabs(t - curve->arc[i - 1]) <= pline_tol || std::fabs(span) < pline_tol) {
        *out = a;
    } else {
        *out = rv_add(a, rv_scale(rv_sub(b, a), (t - curve->arc[i - 1]) / span));
    }
    return i - 1;
}

int pline_build(plist_chain* set, bicontact_curve* curve, double a, double b, double c) {
    if (set == nullptr || curve == nullptr || curve->flags == nullptr) return -1;
    if (curve_close_if_loop(a, curve) < 0) return -1;
    curve_fix_vertical_jumps(curve);
    for (int k = 0; k < set->count; ++k) set->items[k]->count = 0;
    for (std::int32_t i = 0; i < curve->count; ++i) curve->flags[i] = 1;
    curve_thin_by_contacts(curve, b);
    offset_fan_owner fan{offset_fan_new(a - b, set->count)};
    if (!fan) return -1;
    bicontact_curve_lengths(curve);
    std::int32_t i = -1;
    bool first_segment = true;
    for (std::int32_t j = 0; j < curve->count; ++j) {
        if (curve->flags[j] == 0) continue;
        if (i < 0) {
            i = j;
            continue;
        }
        if (cancel_poll() != 0) return 1;
        const double pi = curve->arc[i], pj = curve->arc[j];
        if (offset_fan_set(fan.get(), &curve->points[i], &curve->points[j]) > 0) {
            // The curve's points often lie a whole number of steps apart: the length ties with
            // the count, and its last bit, which differs between unit scales, decided the number
            // of samples. A length a hair short of a whole count reaches it.
            double dd = c > 0.0 ? std::floor((pj - pi) / c + pline_step_slack) + 1.0 : 1.0;
            dd = std::min(dd, 1e7);
            if (!(dd >= 1.0)) dd = 1.0;  // no number: one sample, never a conversion of NaN
            std::int32_t d = static_cast<std::int32_t>(dd);
            d = std::max(d, offset_fan_samples(fan.get(), c));
            fan->samples = d;
            for (std::int32_t l = first_segment ? 0 : 1; l <= d; ++l) {
                vec3 centre{};
                const double t = std::min(pi + (static_cast<double>(l) / d) * (pj - pi), curve->arc[curve->count - 1]);
                if (curve_point_at(t, curve, &centre) < 0) continue;
                for (int k = 0; k < set->count; ++k) {
                    point_list* pl = set->items[k];
                    vec3 off{};
                    if (offset_fan_offset(fan.get(), k, l, &off) < 0) continue;
                    const vec3 p = rv_add(centre, off);
                    const double param = pl->count == 0 ? 0.0 : pl->params[pl->count - 1] + 1.0;
                    if (plist_insert_sorted(pl, param, &p, pline_point_kind, &centre, 0) < 0) {
                        (void)msg_double(9, pline_msg_insert, "* Error InsertPline", 0.0);
                        return -1;
                    }
                }
            }
        }
        first_segment = false;
        i = j;
    }
    return 1;
}

}  // namespace tarnwick

// ---- contact and refinement of plines ----

namespace tarnwick {
namespace {

bool is_ball(const model* m) { return m->tool->type == tool_type_ball; }

void refine_flags_on() {
    refine_mark_untouched_set(1);
    contact_dir_far_limit_set(1);
}

// The ball's projection by the depth b: every point moves b farther along its ray from the
// reference centre (its second vector), into the material, so that the contact along the ray
// brings it back onto the surface, as the cutter-shape offset does for other cutters. A
// vertical shift would tilt the outer rays towards the valley line and leave the outer part
// of the band uncut. A point on its centre goes straight down.
void pline_push_along_rays(point_list* pl, double b) {
    for (std::int32_t i = 0; i < pl->count; ++i) {
        vec3 u{};
        if (pl->vectors == nullptr || !rv_unit(rv_sub(pl->points[i], pl->vectors[i]), &u)) u = vec3{0.0, 0.0, -1.0};
        pl->points[i] = rv_add(pl->points[i], rv_scale(u, b));
    }
}

// A midpoint between i - 1 and i, contacted or slid from the midpoint of their origins.
int refine_point(model* m, point_list* pl, int i, rest_origin_memo* memo) {
    const vec3 p = rv_mid(pl->points[i - 1], pl->points[i]);
    const vec3 origin = rv_mid(pl->vectors[i - 1], pl->vectors[i]);
    vec3 q = p;
    int mark = 1;
    if (is_ball(m)) {
        const int r = contact_along(&p, &origin, m, &q);
        if (r < 0) return -1;
        mark = r > 0 ? 1 : 0;
        // Under a leaning face the sphere's contact leaves the shank in the material: the
        // point slides back as the other cutters' do (a blocked origin leaves it as it is).
        vec3 slid = q;
        if (rest_point_slide_memo(m, &slid, &origin, memo) > 0) q = slid;
    } else {
        // A blocked origin leaves the midpoint as it is, as for the ball: the emitter's run
        // check breaks the path there when it is not clear.
        (void)rest_point_slide_memo(m, &q, &origin, memo);
    }
    const double param = 0.5 * (pl->params[i - 1] + pl->params[i]);
    return plist_insert_sorted(pl, param, &q, pline_point_kind, &origin, mark);
}

}  // namespace

int contact_along(const vec3* p, const vec3* origin, model* m, vec3* out) {
    if (p == nullptr || origin == nullptr || m == nullptr || out == nullptr) return -1;
    const vec3 d = rv_sub(*p, *origin);
    const double len = rv_len(d);
    if (len < pline_tol) return -1;
    const vec3 u = rv_scale(d, 1.0 / len);
    const std::int32_t* items = nullptr;
    std::int32_t count = 0;
    if (m->grid != nullptr) {
        if (const bucket_cell* cell = bucket_grid_cell(m->grid, origin->x, origin->y); cell != nullptr) {
            items = cell->items;
            count = cell->count;
        }
        // A grid without a cell at the origin offers no candidates.
        if (items == nullptr) {
            *out = *p;
            return 0;
        }
    }
    double t = 0.0;
    vec3 contact{};
    const int r = model_contact_max(m, items, count, p, &u, len, &t, &contact);
    if (r < 0) return -1;
    *out = *p;
    if (r == 0 || t < pline_tol) return 0;
    *out = rv_sub(*p, rv_scale(u, t));
    return 1;
}

int pline_contact_points(point_list* pline, model* m) {
    if (pline == nullptr || m == nullptr || pline->vectors == nullptr) return -1;
    for (std::int32_t i = 0; i < pline->count; ++i) {
        if (cancel_poll() != 0) return -2;
        vec3 out{};
        const int r = contact_along(&pline->points[i], &pline->vectors[i], m, &out);
        if (r < 0) return -1;
        pline->points[i] = out;
        if (pline->marks != nullptr) pline->marks[i] = r > 0 ? 1 : 0;
    }
    return 1;
}

int pline_set_contact(plist_chain* set, model* m, double a, double b, int x) {
    if (set == nullptr || m == nullptr || m->tool == nullptr) return -1;
    refine_flags_on();
    const bool ball = is_ball(m);
    for (int k = 0; k < set->count; ++k) {
        point_list* pl = set->items[k];
        if (ball) pline_push_along_rays(pl, b);
        else (void)plist_tool_offset(pl, m->tool, a, b);  // 0 only for a ball
        int r = ball ? pline_contact_points(pl, m) : plist_slide_free_own(m, pl);
        if (r < 0) return r;
        // The ball's contact along the rays sees the sphere only: where a face leans out over
        // a ray the shank stands in the material, so the ball's points slide as the other
        // cutters' do, whatever the extra-check switch says.
        if (ball && plist_slide_blocked(m, pl, nullptr) < 0) return -1;
        if (x != 0 && !ball) {
            r = plist_slide_free_own(m, pl);
            if (r < 0) return r;
        }
    }
    return 1;
}

int pline_refine_midpoints(model* m, point_list* pline) {
    if (m == nullptr || m->tool == nullptr || pline == nullptr || pline->vectors == nullptr) return -1;
    const double tol = m->step_min;
    // Midpoints between points that share their origin slide from one origin.
    rest_origin_memo memo;
    int i = 1;
    while (i < pline->count) {
        if (cancel_poll() != 0) return -2;
        const double gap = pline->params[i] - pline->params[i - 1];
        if (gap >= tol + pline_tol && rv_dist(pline->points[i], pline->points[i - 1]) >= 2.0 * tol &&
            (pline_gap_fill(pline, m->tool, m->step_max, i - 1, i, i + 1, pline_gap_factor) != 0 ||
             pline_gap_fill(pline, m->tool, m->step_max, i, i - 1, i - 2, pline_gap_factor) != 0)) {
            const int k = refine_point(m, pline, i, &memo);
            if (k < 0) return -1;
            // Parameters halve with every insert, so the walk back ends once the gaps fall
            // below the tolerance.
            i = std::max(1, k - 1);
            continue;
        }
        ++i;
    }
    return 1;
}

int pline_set_refine(plist_chain* set, model* m) {
    if (set == nullptr || m == nullptr) return -1;
    refine_flags_on();
    for (int k = 0; k < set->count; ++k) {
        const int r = pline_refine_midpoints(m, set->items[k]);
        if (r < 0) return r;
    }
    return 1;
}

int pline_second_vectors_from(point_list* target, const point_list* source) {
    if (target == nullptr || source == nullptr || target->vectors == nullptr || source->vectors == nullptr ||
        source->count < 1)
        return -1;
    // The source's second vectors as the points of a list, so that plist_eval interpolates them.
    plist_owner vecs{plist_new(source->count, 0)};
    if (!vecs) return -1;
    for (std::int32_t i = 0; i < source->count; ++i) {
        if (plist_append(vecs.get(), source->params[i], &source->vectors[i], 0, nullptr, 0) < 0) return -1;
    }
    const std::int32_t n = source->count;
    for (std::int32_t i = 0; i < target->count; ++i) {
        const double t = target->params[i];
        vec3 v{};
        if (t <= source->params[0]) v = source->vectors[0];
        else if (t >= source->params[n - 1]) v = source->vectors[n - 1];
        else if (plist_eval(vecs.get(), t, &v) < 0) v = source->vectors[0];
        target->vectors[i] = v;
    }
    return 1;
}

int pline_set_refine_opt(plist_chain* set, model* m) {
    if (set == nullptr || m == nullptr || m->tool == nullptr) return 1;
    refine_options o{};
    refine_options_init(&o);
    for (int k = 0; k < set->count; ++k) {
        point_list* pl = set->items[k];
        if (pl->count == 0 || pl->vectors == nullptr) continue;
        plist_owner work{plist_new(std::max(pl->capacity, pl->count), 1)};
        if (!work || work->vectors == nullptr || plist_copy(work.get(), pl) < 0) continue;
        // The slide leaves each point where the tool stands clear and rests on the model, at
        // no lift: lowered by the model's smallest step, a point the tool rests on counts as
        // touched and comes back up to its resting height, while one the tool rests more than
        // that step below stays untouched and becomes a break.
        for (std::int32_t i = 0; i < work->count; ++i) {
            work->params[i] *= 2.0;
            work->vectors[i] = vec3{0.0, 0.0, 1.0};
            work->points[i].z -= m->step_min;
        }
        // The refinement's own result does not decide: the pline takes what it made.
        (void)model_path_refine_opt(m, work.get(), 2.0 * m->tool->radius, nullptr, 0, &o);
        for (std::int32_t i = 0; i < work->count; ++i) work->params[i] *= 0.5;
        if (pline_second_vectors_from(work.get(), pl) < 0) continue;
        (void)plist_copy(pl, work.get());  // pl can hold what work holds, or stops short
    }
    return 1;
}

int pline_probe_marks(point_list* pline, double x, model* m) {
    if (pline == nullptr || m == nullptr || pline->vectors == nullptr) return 0;
    int n = 0;
    for (std::int32_t i = 0; i < pline->count; ++i) {
        const vec3 o = pline->vectors[i];
        const vec3 d = rv_sub(pline->points[i], o);
        const double len = rv_len(d);
        if (len < pline_tol) continue;
        const vec3 end = rv_add(pline->points[i], rv_scale(d, x / len));
        vec3 out{};
        if (contact_along(&end, &o, m, &out) == 0) {
            if (pline->marks != nullptr) pline->marks[i] = 0;
            ++n;
        }
    }
    return n;
}

int pline_prepare(model* m, plist_chain* set, bicontact_curve* curve, double r_ref, double d, int x) {
    if (m == nullptr || m->tool == nullptr || set == nullptr || curve == nullptr) return -1;
    int r = pline_build(set, curve, r_ref, m->tool->radius, m->step_max);
    if (r < 0) return r;
    r = pline_set_contact(set, m, r_ref, d, x);
    if (r < 0) return r;
    r = pline_set_refine(set, m);
    if (r < 0) return r;
    if (!is_ball(m)) (void)pline_set_refine_opt(set, m);  // always 1
    return 1;
}

}  // namespace tarnwick

namespace tarnwick {

void plist_add_z(point_list* list, double value) {
    if (list == nullptr) return;
    for (int i = 0; i < list->count; ++i) list->points[i].z += value;
}

}  // namespace tarnwick
