// Corner fillets: the arcs, their contact, the smoothing of their ends, the level resampling of
// the reference curve (horizontal variant) and the stepping along a pline pair (variant in the
// contacts' plane). Each core works on a flagged copy of the reference curve, so the zone the
// caller holds stays as it was.
#include "rest/curves/fillet.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "contact/model_contact.h"
#include "contact/path_refine.h"
#include "contact/tool_contact.h"
#include "cycle/base/messages.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/rotate.h"
#include "paths/plist_chain.h"
#include "rest/curves/arc_round.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/pline.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rest_vec.h"
#include "rest/curves/rest_slide.h"

namespace tarnwick {
namespace {

constexpr std::int32_t fillet_arc_capacity = 1000;
constexpr std::int32_t fillet_curve_capacity = 100;

constexpr std::int32_t no_items[1] = {0};

bool is_ball(const model* m) { return m->tool != nullptr && m->tool->type == tool_type_ball; }
double cutter_radius(const model* m) { return m->tool != nullptr ? m->tool->radius : 0.0; }
double corner_radius(const model* m) { return m->tool != nullptr ? m->tool->corner : 0.0; }

// Candidate triangles of the model's grid cell at (x, y): none outside the grid, all of them
// without a grid.
void cell_at(const model* m, double x, double y, const std::int32_t** items, std::int32_t* count) {
    *items = nullptr;
    *count = 0;
    if (m->grid == nullptr) return;
    const bucket_cell* cell = bucket_grid_cell(m->grid, x, y);
    *items = no_items;
    if (cell == nullptr || cell->items == nullptr) return;
    *items = cell->items;
    *count = cell->count;
}

void set_second_vectors(point_list* path, const vec3& v) {
    if (path->vectors == nullptr) return;
    for (int i = 0; i < path->count; ++i) path->vectors[i] = v;
}

void clear_breaks(point_list* path) {
    for (int i = 0; i < path->count; ++i)
        if (plist_type(path, i) == pt_type::break_point) plist_set_type(path, i, pt_type::regular);
}

// 1 when every point lies at least d from the centre.
bool path_clear_of(const point_list* path, const vec3& centre, double d) {
    for (int i = 0; i < path->count; ++i)
        if (rv_dist(path->points[i], centre) < d) return false;
    return true;
}

// The contacted arc still starts or ends where the free arc did: it has not met the walls.
bool arc_ends_unmoved(const point_list* arc, const point_list* free_arc) {
    if (arc->count == 0 || free_arc->count == 0) return true;
    return rv_dist(arc->points[0], free_arc->points[0]) < fillet_end_unmoved ||
           rv_dist(arc->points[arc->count - 1], free_arc->points[free_arc->count - 1]) < fillet_end_unmoved;
}

// A copy of the curve with flags; null without memory.
bicontact_curve* flagged_copy(const bicontact_curve* c) {
    bicontact_curve_owner w{bicontact_curve_new(std::max(c->count, 1) + fillet_curve_capacity, 1)};
    if (!w) return nullptr;
    for (std::int32_t i = 0; i < c->count; ++i)
        if (bicontact_curve_append(w.get(), &c->points[i]) < 0) return nullptr;
    for (std::int32_t i = 0; i < w->count; ++i) w->flags[i] = 1;
    bicontact_curve_lengths(w.get());
    return w.release();
}

// Drops the points whose centre lies (horizontally) on one of its contacts.
void curve_drop_vertical_contacts(bicontact_curve* c) {
    for (std::int32_t i = 0; i < c->count; ++i) {
        const bicontact_point& p = c->points[i];
        if (rv_dist_xy(p.centre, p.first) < fillet_tol || rv_dist_xy(p.centre, p.second) < fillet_tol)
            c->flags[i] = 0;
    }
    bicontact_curve_compact(c);
}

bicontact_point moved_to_z(bicontact_point p, double z) {
    const double dz = z - p.centre.z;
    p.first.z += dz;
    p.second.z += dz;
    p.centre.z = z;
    return p;
}

// The point moved along dir until it touches the model; the point itself without contact.
int contact_at_dir(model* m, vec3* p, const vec3* origin, const vec3& dir, double length) {
    if (is_ball(m)) {
        const std::int32_t* items = nullptr;
        std::int32_t count = 0;
        cell_at(m, p->x, p->y, &items, &count);
        double dist = 0.0;
        vec3 contact{};
        const int r = model_contact_max(m, items, count, p, &dir, length, &dist, &contact);
        if (r < 0) return -1;
        if (r > 0) *p = rv_sub(*p, rv_scale(dir, dist));
        // The sphere's contact may lie under a leaning face: the whole tool slides back then
        // (a blocked origin leaves the contact as it is).
        vec3 q = *p;
        if (rest_point_slide(m, &q, origin, nullptr, 0) > 0) *p = q;
        return 1;
    }
    return rest_point_slide(m, p, origin, nullptr, 0);
}

// Appends the last centre moved by a along the end direction, contacted along it.
void curve_extend_tangent(bicontact_curve* c, double a, model* m) {
    if (c->count < 2) return;
    const vec3 last = c->points[c->count - 1].centre;
    vec3 u{};
    if (!rv_unit(rv_sub(last, c->points[c->count - 2].centre), &u)) return;
    vec3 p = rv_add(last, rv_scale(u, a));
    if (contact_at_dir(m, &p, &last, u, a) < 0) return;
    (void)bicontact_curve_extend_to(c, &p, 1);  // without memory the curve stays as it was
}

// Removes the points below the height.
void curve_drop_below(bicontact_curve* c, double z) {
    for (std::int32_t i = 0; i < c->count; ++i) c->flags[i] = c->points[i].centre.z < z ? 0 : 1;
    bicontact_curve_compact(c);
}

// Copies of the lowest (first) point below it in steps of c while they stay above the limit.
int curve_extend_down(bicontact_curve* c, double step, double limit) {
    if (c->count == 0 || !(step > 0.0)) return 1;
    const bicontact_point low = c->points[0];
    for (long k = 1;; ++k) {
        const double z = low.centre.z - static_cast<double>(k) * step;
        if (!(z > limit)) break;
        const bicontact_point q = moved_to_z(low, z);
        if (bicontact_curve_insert(c, &q, 0) < 0) return -1;
        c->flags[0] = 1;
    }
    return 1;
}

// The crossing of a polyline with the plane at height z nearest to `near`.
bool level_crossing(const std::vector<vec3>& line, double z, const vec3& near, vec3* out) {
    bool found = false;
    double best = 0.0;
    const auto consider = [&](const vec3& q) {
        const double d = rv_dist(q, near);
        if (!found || d < best) {
            found = true;
            best = d;
            *out = q;
        }
    };
    if (line.size() == 1 && std::fabs(line[0].z - z) < fillet_tol) consider(line[0]);
    for (std::size_t j = 1; j < line.size(); ++j) {
        const vec3& a = line[j - 1];
        const vec3& b = line[j];
        if ((a.z - z) * (b.z - z) > 0.0) continue;
        if (a.z == b.z) {
            if (a.z == z) consider(a);
            continue;
        }
        consider(rv_add(a, rv_scale(rv_sub(b, a), (z - a.z) / (b.z - a.z))));
    }
    return found;
}

double smoothing_radius(double a, double r_cutter, double c) {
    double s = c / 2.0;
    if (a / 2.0 - r_cutter < c / 2.0) s = (a - r_cutter) / 2.0;
    return std::min(s, fillet_smooth_max);
}

// Inserts the arc at the front of the out set, its centre as every second vector.
int store_arc(plist_chain* out, point_list* arc, const vec3& centre) {
    set_second_vectors(arc, centre);
    return plist_chain_insert(out, arc, 0) < 0 ? -1 : 1;
}

int round_arc(point_list* arc, double fillet_radius, const model* m) {
    if (fillet_radius == 0.0) return 1;
    if (arc_path_round(arc, fillet_radius, m->step_min) > 0) return 1;
    arc->count = 0;
    return fillet_round_failed;
}

int smooth_ends_in(point_list* arc, const vec3* centre, double s, model* m, int horizontal, plist_owner& end,
                   rest_origin_memo* centre_free = nullptr);
int arc_contact_in(point_list* path, const vec3* centre, double r, model* m, rest_origin_memo* centre_free);

int fillet_levels(model* m, plist_chain* out, const bicontact_curve* curve, double a, double zd,
                  double c, int smooth, int steep, double fillet_radius, double tief) {
    if (curve == nullptr || curve->count == 0) return 0;
    bicontact_curve_owner w{flagged_copy(curve)};
    if (!w) return -1;
    curve_drop_vertical_contacts(w.get());
    if (w->count == 0) return 0;
    const double r_cut = cutter_radius(m), tol = m->step_min;
    const bool high = w->points[w->count - 1].centre.z >= 2.0 * a + tief && steep == 0;
    if (!high && g_rest_state.extend != 0) curve_extend_tangent(w.get(), a, m);

    bicontact_curve_owner levels{bicontact_curve_new(fillet_curve_capacity, 1)};
    if (!levels) return -1;
    if (curve_resample_levels(w.get(), levels.get(), c, a, r_cut, m) < 0) return -1;
    if (levels->count == 0) {
        const vec3 last = w->points[w->count - 1].centre;
        if (curve_append_below(w.get(), a, fillet_append_corner, drop_height_at(m, &last) + tol) < 0) return -1;
        if (curve_resample_levels(w.get(), levels.get(), c, a, r_cut, m) < 0) return -1;
        if (levels->count == 0) return 0;
    }
    for (std::int32_t i = 0; i < levels->count; ++i) levels->flags[i] = 1;

    const vec3 lowest = levels->points[0].centre;
    const double floor_z = std::max(drop_height_at(m, &lowest), tief);
    if (floor_z > lowest.z) {
        curve_drop_below(levels.get(), floor_z);
    } else if (!high) {
        const double bound = lowest.z - (a - corner_radius(m));
        const double limit = bound < a + floor_z ? floor_z : std::max(floor_z, bound);
        if (curve_extend_down(levels.get(), c, limit) < 0) return -1;
    }
    if (levels->count == 0) return 0;

    bool end_check = zd != 0.0;
    const double z_low = levels->points[0].centre.z;
    const double r1 = a - r_cut + zd;
    const double s = smoothing_radius(a, r_cut, c);
    plist_owner arc{plist_new(fillet_arc_capacity, 1)};
    plist_owner free_arc{plist_new(fillet_arc_capacity, 1)};
    plist_owner end;
    // The arcs of a level and its end arcs slide from one centre: its free test is made once.
    rest_origin_memo centre_free;
    if (!arc || !free_arc) return -1;
    for (std::int32_t i = levels->count - 1; i >= 0; --i) {
        const bicontact_point p = levels->points[i];
        if (g_rest_state.relmode != 0 && p.centre.z > z_low + fillet_relmode_factor * a) continue;
        if (fillet_arc(r1, m->step_max, 1, &p, arc.get()) < 0) continue;  // no arc at this level
        if (plist_copy(free_arc.get(), arc.get()) < 0) return -1;
        const int rc = arc_contact_in(arc.get(), &p.centre, r1, m, &centre_free);
        if (rc < 0) return rc;
        clear_breaks(arc.get());
        if (!path_clear_of(arc.get(), p.centre, fillet_centre_clear)) return 1;
        if (end_check) {
            if (arc_ends_unmoved(arc.get(), free_arc.get())) continue;
            end_check = false;
        }
        set_second_vectors(arc.get(), p.centre);
        const int rr = round_arc(arc.get(), fillet_radius, m);
        if (rr < 0) return rr;
        if (smooth != 0) {
            const int sr = smooth_ends_in(arc.get(), &p.centre, s, m, 1, end, &centre_free);
            if (sr < 0) return sr;
        }
        if (store_arc(out, arc.get(), p.centre) < 0) return -1;
    }
    return 1;
}

double pline_next_param(const point_list* p0, const point_list* p1, double t, double c) {
    const double last = p0->params[p0->count - 1];
    if (std::fabs(t - last) < fillet_tol) return t + c;
    return std::min(pline_param_after(p0, t, c), pline_param_after(p1, t, c));
}

int fillet_across(model* m, plist_chain* out, const bicontact_curve* curve, double a, double d,
                  double c, int smooth, double fillet_radius, int end_switch) {
    if (curve == nullptr || curve->count == 0) return 0;
    // A step that does not advance would never leave the corner.
    if (!(c > 0.0)) return -1;
    bicontact_curve_owner w{flagged_copy(curve)};
    if (!w) return -1;
    const double r_cut = cutter_radius(m), tol = m->step_min;
    if (end_switch != 0 && w->count >= 2) {
        const vec3 last = w->points[w->count - 1].centre;
        const double h = drop_height_at(m, &last) + tol;
        if (h < last.z && curve_append_below(w.get(), a, corner_radius(m), h) < 0) return -1;
    }
    plist_chain_owner set{plist_chain_new_filled(2, 0.0, 0.0, fillet_arc_capacity)};
    if (!set || set->count != 2) return -1;
    if (pline_build(set.get(), w.get(), a, r_cut, m->step_max) < 0) return -1;
    const point_list* p0 = set->items[0];
    const point_list* p1 = set->items[1];
    if (p0->count == 0 || p1->count == 0) return 1;

    const double r1 = a - r_cut + d;
    const double s = smoothing_radius(a, r_cut, c);
    const double last = p0->params[p0->count - 1];
    plist_owner arc{plist_new(fillet_arc_capacity, 1)};
    plist_owner end;
    // The arc of a station and its end arcs slide from one centre: its free test is made once.
    rest_origin_memo centre_free;
    if (!arc) return -1;
    for (double t = p0->params[0]; t < c + last - fillet_tol; t = pline_next_param(p0, p1, t, c)) {
        // A fine step makes many arcs: a stop request ends them here, and the zone's result
        // reports the cancel.
        if (cancel_poll() != 0) return 1;
        bicontact_point rec{};
        if (pline_pair_record(p0, p1, t, &rec) < 0) return 1;
        if (fillet_arc(r1, m->step_max, 0, &rec, arc.get()) < 0) return 1;
        if (arc_contact_in(arc.get(), &rec.centre, r1, m, &centre_free) < 0 || plist_all_breaks(arc.get()) != 0)
            return 1;
        clear_breaks(arc.get());
        if (!path_clear_of(arc.get(), rec.centre, fillet_centre_clear)) return 1;
        set_second_vectors(arc.get(), rec.centre);
        const int rr = round_arc(arc.get(), fillet_radius, m);
        if (rr < 0) return rr;
        if (arc->count == 0) continue;
        if (smooth != 0 && smooth_ends_in(arc.get(), &rec.centre, s, m, 0, end, &centre_free) < 0) return 1;
        if (store_arc(out, arc.get(), rec.centre) < 0) return -1;
    }
    return 1;
}

void report_not_realized() {
    (void)msg_double(fillet_msg_class, fillet_msg_not_realized, "* Fillet cannot be realized", 0.0);
}

// One end arc of the smoothing, starting at E and turning theta beyond the arc's end about
// the centre (backwards for the start), contacted, cut where it dives towards the centre,
// bent inwards by up to s, and joined to the arc.
int smooth_one_end(point_list* arc, const vec3& centre, double s, model* m, int horizontal,
                   const vec3& normal, bool at_start, point_list* end, rest_origin_memo* centre_free) {
    const vec3 e = at_start ? arc->points[0] : arc->points[arc->count - 1];
    const double d = rv_dist(e, centre);
    if (d < fillet_tol) return 1;
    const double theta = std::atan2(s, d - s);
    vec3 beyond = e;
    if (vec3_rotate_about_line(&beyond, &centre, &normal, at_start ? -theta : theta) < 0) return 1;
    bicontact_point rec{};
    rec.centre = centre;
    rec.first = at_start ? beyond : e;
    rec.second = at_start ? e : beyond;
    if (fillet_arc(d, fillet_end_spacing_factor * m->step_max, horizontal, &rec, end) < 0 || end->count == 0) return 1;
    const int rc = arc_contact_in(end, &centre, rv_dist(centre, end->points[0]), m, centre_free);
    if (rc < 0) return rc;
    const double reach = rv_dist(centre, end->points[0]);
    if (at_start) plist_reverse(end);
    // path_cut_near: keep the points before the first one closer than half the radius.
    int keep = 0;
    while (keep < end->count && rv_dist(end->points[keep], centre) >= 0.5 * reach) ++keep;
    end->count = keep;
    if (keep == 0) return 1;
    // fillet_round_end: each point keeps its direction from the centre and comes nearer by
    // rounding_offset of its angle from E's direction.
    vec3 ue{};
    if (!rv_unit(rv_sub(e, centre), &ue)) return 1;
    const auto angle_of = [&](const vec3& p) {
        vec3 u{};
        if (!rv_unit(rv_sub(p, centre), &u)) return 0.0;
        return std::acos(std::clamp(rv_dot(u, ue), -1.0, 1.0));
    };
    const double phi_max = angle_of(end->points[keep - 1]);
    for (int j = 0; j < keep; ++j) {
        vec3 u{};
        const vec3 v = rv_sub(end->points[j], centre);
        if (!rv_unit(v, &u)) continue;
        const double r = std::max(rv_len(v) - rounding_offset(s, angle_of(end->points[j]), phi_max), 0.0);
        end->points[j] = rv_add(centre, rv_scale(u, r));
    }
    // fillet_join_end: parameters run on by the distances, outwards from the arc's end.
    vec3 prev = e;
    double param = at_start ? arc->params[0] : arc->params[arc->count - 1];
    for (int j = 0; j < keep; ++j) {
        const double step = rv_dist(end->points[j], prev);
        if (step < fillet_tol) continue;
        param += at_start ? -step : step;
        prev = end->points[j];
        const int at = at_start ? plist_insert_sorted(arc, param, &prev, fillet_point_kind, &centre, 1)
                                : plist_append(arc, param, &prev, fillet_point_kind, &centre, 1);
        if (at < 0) return -1;
    }
    return 1;
}

// fillet_smooth_ends with the end arcs built in `end`, a list the caller keeps from arc to arc
// (made here when the first arc needs it): the end arcs are scratch, only their points join
// the arc.
int smooth_ends_in(point_list* arc, const vec3* centre, double s, model* m, int horizontal, plist_owner& end,
                   rest_origin_memo* centre_free) {
    if (arc == nullptr || centre == nullptr || m == nullptr) return -1;
    if (arc->count < 2 || !(s > 0.0)) return 1;
    vec3 normal{0.0, 0.0, 1.0};
    if (horizontal == 0 &&
        !rv_unit(rv_cross(rv_sub(arc->points[0], *centre), rv_sub(arc->points[arc->count - 1], *centre)), &normal))
        return 1;
    if (!end) end.reset(plist_new(fillet_arc_capacity, 1));
    if (!end) return -1;
    for (const bool at_start : {true, false}) {
        const int rc = smooth_one_end(arc, *centre, s, m, horizontal, normal, at_start, end.get(), centre_free);
        if (rc < 0) return rc;
    }
    return 1;
}

}  // namespace

double rounding_offset(double s, double phi, double phi_max) {
    if (!(phi_max > fillet_tol)) return 0.0;
    const double q = std::clamp(phi / phi_max, 0.0, 1.0);
    return s * (1.0 - std::sqrt(1.0 - q * q));
}

int fillet_arc(double r, double spacing, int horizontal, const bicontact_point* record, point_list* out) {
    if (record == nullptr || out == nullptr) return -1;
    out->count = 0;
    vec3 t{}, u{}, n{}, v{};
    if (!rv_unit(rv_sub(record->first, record->centre), &t) ||
        !rv_unit(rv_sub(record->second, record->centre), &u))
        return -1;
    // The angle step must advance along the arc, or the sampling would never end.
    if (std::fabs(r) < fillet_tol || !(spacing / r > 0.0)) return -1;
    if (horizontal != 0) n = {0.0, 0.0, 1.0};
    else if (!rv_unit(rv_cross(t, u), &n)) return -1;
    if (!rv_unit(rv_cross(n, t), &v)) return -1;
    double theta_max = std::atan2(rv_dot(v, u), rv_dot(t, u));
    if (theta_max < 0.0) theta_max += 2.0 * std::numbers::pi;
    const double dtheta = spacing / r;
    for (long k = 0;; ++k) {
        double th = static_cast<double>(k) * dtheta;
        if (!(th < theta_max + dtheta - fillet_tol)) break;
        th = std::min(th, theta_max);
        const vec3 dir = rv_add(rv_scale(t, std::cos(th)), rv_scale(v, std::sin(th)));
        const vec3 p = rv_add(record->centre, rv_scale(dir, r));
        const vec3 in = rv_scale(dir, -1.0);
        if (plist_append(out, r * th, &p, fillet_point_kind, &in, 1) < 0) return -1;
    }
    return 1;
}

namespace {

// arc_contact; centre_free, when given, carries the centre's free test from arc to arc.
int arc_contact_in(point_list* path, const vec3* centre, double r, model* m, rest_origin_memo* centre_free) {
    if (path == nullptr || centre == nullptr || m == nullptr) return -1;
    refine_mark_untouched_set(1);
    contact_dir_far_limit_set(1);
    int rc = 0;
    if (is_ball(m)) {
        const std::int32_t* items = nullptr;
        std::int32_t count = 0;
        cell_at(m, centre->x, centre->y, &items, &count);
        rc = model_path_refine(m, path, r, items, count);
        // The sphere's contact along the rays ends under a face that leans out over the ray,
        // where the shank stands in the material: such points slide back from the centre as
        // those of the other cutters do.
        if (rc >= 0 && plist_slide_blocked(m, path, centre, centre_free) < 0) rc = -1;
    } else {
        rc = plist_slide_free(m, path, centre, 0, nullptr, 0, centre_free);
    }
    refine_mark_untouched_set(0);
    contact_dir_far_limit_set(0);
    return rc < 0 ? rc : 1;
}

}  // namespace

int arc_contact(point_list* path, const vec3* centre, double r, int horizontal, model* m) {
    (void)horizontal;  // both planes are contacted the same way
    return arc_contact_in(path, centre, r, m, nullptr);
}

int fillet_smooth_ends(point_list* arc, const vec3* centre, double s, model* m, int horizontal) {
    plist_owner end;
    return smooth_ends_in(arc, centre, s, m, horizontal, end);
}

int pline_pair_record(const point_list* pline0, const point_list* pline1, double t, bicontact_point* out) {
    if (pline0 == nullptr || pline1 == nullptr || out == nullptr || pline0->vectors == nullptr) return -1;
    vec3 c2{}, c1{};
    const int i = plist_eval(pline0, t, &c2);
    if (i < 0 || plist_eval(pline1, t, &c1) < 0) return -1;
    // The centres are positions: interpolated linearly along the parameter.
    vec3 centre = pline0->vectors[i];
    if (i + 1 < pline0->count) {
        const double span = pline0->params[i + 1] - pline0->params[i];
        if (std::fabs(span) >= fillet_tol) {
            const double f = std::clamp((t - pline0->params[i]) / span, 0.0, 1.0);
            centre = rv_add(centre, rv_scale(rv_sub(pline0->vectors[i + 1], centre), f));
        }
    }
    out->first = c1;
    out->second = c2;
    out->centre = centre;
    return 1;
}

double pline_param_after(const point_list* pline, double t, double c) {
    const int n = pline->count;
    const double last = pline->params[n - 1];
    vec3 at{};
    const int i = plist_eval(pline, t, &at);
    if (i < 0) return last;
    double left = c;
    double param = t;
    vec3 from = at;
    for (int j = i + 1; j < n; ++j) {
        const double seg = rv_dist(from, pline->points[j]);
        if (seg >= left && seg > 0.0) return param + (pline->params[j] - param) * (left / seg);
        left -= seg;
        param = pline->params[j];
        from = pline->points[j];
    }
    return last;
}

double drop_height_at(model* m, const vec3* p) {
    vec3 rest{}, contact{};
    if (drop_at_point(m, p, &rest, &contact) > 0) return rest.z;
    return m->z_bottom;
}

int drop_at_point(model* m, const vec3* p, vec3* rest, vec3* contact) {
    vec3 q{p->x, p->y, m->z_bottom};
    vec3 c{};
    std::int32_t kind = 0;
    const int r = model_contact_point(m, &q, &c, &kind);
    *rest = q;
    *contact = c;
    return r > 0 ? 1 : 0;
}

int curve_append_below(bicontact_curve* curve, double a, double corner, double height) {
    if (curve == nullptr || curve->count == 0) return -1;
    const bicontact_point last = curve->points[curve->count - 1];
    const double z = std::max(height, last.centre.z - a + corner / 2.0);
    const bicontact_point q = moved_to_z(last, z);
    return bicontact_curve_extend(curve, &q, 1) > 0 ? 1 : -1;
}

int curve_resample_levels(const bicontact_curve* curve, bicontact_curve* out, double c, double a,
                          double r_cutter, model* m) {
    if (curve == nullptr || out == nullptr) return -1;
    out->count = 0;
    // A step that does not rise would never reach the top.
    if (curve->count == 0 || !(c > 0.0)) return 1;
    std::vector<vec3> lines[3];
    double low = curve->points[0].first.z;
    for (auto& l : lines) l.reserve(static_cast<std::size_t>(curve->count));
    for (std::int32_t i = 0; i < curve->count; ++i) {
        const bicontact_point& p = curve->points[i];
        lines[0].push_back(p.centre);
        lines[1].push_back(p.first);
        lines[2].push_back(p.second);
        low = std::min({low, p.first.z, p.second.z});
    }
    const bicontact_point& f = curve->points[0];
    const double top = std::min(f.first.z, f.second.z) + r_cutter - c;
    const vec3 mid = curve->points[curve->count / 2].centre;

    // Bottom crossings scanning up from low, top crossings scanning down from top + a.
    vec3 bottom[3]{}, upper[3]{};
    bool has_bottom[3]{}, has_upper[3]{};
    for (int k = 0; k < 3; ++k) {
        for (long j = 0;; ++j) {
            const double z = low + static_cast<double>(j) * c;
            if (z > top + a + fillet_tol) break;
            if (level_crossing(lines[k], z, mid, &bottom[k])) {
                has_bottom[k] = true;
                break;
            }
        }
        for (long j = 0;; ++j) {
            const double z = top + a - static_cast<double>(j) * c;
            if (z < low - fillet_tol) break;
            if (level_crossing(lines[k], z, mid, &upper[k])) {
                has_upper[k] = true;
                break;
            }
        }
    }

    bool crossed[3]{};
    bool taken = false;
    for (long j = 0;; ++j) {
        const double z = low + static_cast<double>(j) * c;
        if (!(z < top)) break;
        vec3 q[3]{};
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k) {
            if (level_crossing(lines[k], z, mid, &q[k])) {
                crossed[k] = true;
            } else if (crossed[k]) {
                ok = has_upper[k];
                q[k] = upper[k];
            } else {
                ok = has_bottom[k];
                q[k] = bottom[k];
            }
        }
        if (!ok) continue;
        bicontact_point p{q[1], q[2], q[0]};
        p.first.z = p.second.z = p.centre.z = z;
        vec3 axis{};
        if (bicontact_axis(&p, &axis) > 0 && axis.z < 0.0) contact_swap(&p);
        if (!taken) {
            vec3 rest{}, contact{};
            if (drop_at_point(m, &p.centre, &rest, &contact) > 0 && rest.z > z) continue;
        }
        if (bicontact_curve_append(out, &p) < 0) return -1;
        taken = true;
    }
    bicontact_curve_lengths(out);
    return 1;
}

int fillet_path_a(model* m, plist_chain* out, const bicontact_curve* curve, double a,
                  double zproj_depth, double vert_step, int connect_smooth, int steep,
                  double fillet_radius, double tief) {
    if (m == nullptr || out == nullptr) return -1;
    int r = fillet_levels(m, out, curve, a, zproj_depth, vert_step, connect_smooth, steep, fillet_radius, tief);
    if (r != fillet_round_failed) return r;
    report_not_realized();
    plist_chain_clear(out);
    return fillet_levels(m, out, curve, a, zproj_depth, vert_step, connect_smooth, steep, 0.0, tief);
}

int fillet_path_b(model* m, plist_chain* out, const bicontact_curve* curve, double a, double d,
                  double c, int connect_smooth, double fillet_radius, int end_switch) {
    if (m == nullptr || out == nullptr) return -1;
    int r = fillet_across(m, out, curve, a, d, c, connect_smooth, fillet_radius, end_switch);
    if (r != fillet_round_failed) return r;
    report_not_realized();
    plist_chain_clear(out);
    return fillet_across(m, out, curve, a, d, c, connect_smooth, 0.0, end_switch);
}

int fillet_arc_at(point_list* out, model* m, const point_list* pline0, const point_list* pline1,
                  double t, double r, int extra_check) {
    (void)extra_check;  // the contact of an arc has no second pass
    if (out == nullptr || m == nullptr) return -1;
    bicontact_point rec{};
    if (pline_pair_record(pline0, pline1, t, &rec) < 0) return -1;
    if (fillet_arc(r, m->step_max, 0, &rec, out) < 0) return -1;
    // A cutter other than a ball slides its arc points back towards the centre; from a centre
    // where the cutter itself stands in the material there is no free way, and the row stays
    // empty, as one whose points come too close to the centre does.
    if (!is_ball(m) && rest_point_free_at(m, &rec.centre) == 0) {
        out->count = 0;
        return 1;
    }
    const int rc = arc_contact(out, &rec.centre, r, 0, m);
    if (rc < 0) {
        out->count = 0;
        return rc == -2 ? rc : -1;
    }
    if (path_clear_of(out, rec.centre, fillet_centre_clear)) set_second_vectors(out, rec.centre);
    else out->count = 0;
    return 1;
}

}  // namespace tarnwick
