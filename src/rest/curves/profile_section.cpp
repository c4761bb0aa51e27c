// Profile sections: probes from a reference tool centre into its corner, and the pencil paths
// built from them along a reference curve. The probes work on the triangle model installed in
// contact engine b; each station's probe is bisected down to the model's contact tolerance.
#include "rest/curves/profile_section.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "contact/contact_b.h"
#include "contact/curve_contact_path.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "cycle/output/nc_output.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/pline.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rest_vec.h"
#include "rest/setup/rest_show.h"

namespace tarnwick {
namespace {

double shift_width(const tool_shape* tool) {
    if (tool == nullptr || tool->type == tool_type_ball) return 0.0;
    return tool->radius - tool->corner;
}

void cell_of(const bucket_grid* grid, double x, double y, const std::int32_t** items, std::int32_t* count) {
    *items = nullptr;
    *count = 0;
    if (grid == nullptr) return;
    const bucket_cell* cell = bucket_grid_cell(grid, x, y);
    if (cell == nullptr) return;
    *items = cell->items;
    *count = cell->count;
}

void send(int number, const char* text) { (void)msg_double(profile_msg_class, number, text, 0.0); }

// The probe of step 4.9 of the station: from p along v, length L, or shorter so that it
// reaches R horizontally.
vec3 probe_end(const vec3& p, const vec3& v, double length, double reach) {
    const double vxy = std::hypot(v.x, v.y);
    double l = length;
    if (reach >= profile_tol && vxy >= profile_tol && reach / vxy <= length) l = reach / vxy;
    return rv_add(p, rv_scale(v, l));
}

vec3 lerp(const vec3& a, const vec3& b, double f) { return rv_add(a, rv_scale(rv_sub(b, a), f)); }

// The last contact with the start-blocked retries: a retry's point replaces out only when its
// result is not 0.
int last_contact_growing(model* m, profile_section* s, vec3* out, double second) {
    int c = profile_last_contact(m, s, out);
    for (const double a : {profile_grow_first, second}) {
        if (c != profile_start_blocked) break;
        profile_section_grow(s, a);
        vec3 p{};
        c = profile_last_contact(m, s, &p);
        if (c != 0) *out = p;
    }
    return c;
}

}  // namespace

void profile_contact_width_set(const tool_shape* tool) {
    g_rest_state.contact_width = shift_width(tool);
    g_rest_state.probe_width = 0.0;
}

void profile_probe_width_set(const tool_shape* tool) {
    g_rest_state.probe_width = shift_width(tool);
    g_rest_state.contact_width = 0.0;
}

double profile_contact_width() { return g_rest_state.contact_width; }
double profile_probe_width() { return g_rest_state.probe_width; }
void profile_keep_going_set(int on) { g_rest_state.keep_going = on; }

profile_section profile_section_new(const vec3& start, const vec3& end) {
    return profile_section{rv_dist(start, end), start, end};
}

int profile_section_point(const profile_section* s, double d, vec3* out) {
    if (d < -profile_tol || d > s->length + profile_tol) return -1;
    if (std::fabs(d) < profile_tol || s->length < profile_tol) {
        *out = s->start;
        return 1;
    }
    *out = lerp(s->start, s->end, d / s->length);
    return 1;
}

void profile_section_extend_back(profile_section* s, double g) {
    vec3 u{};
    if (!rv_unit(rv_sub(s->end, s->start), &u)) return;
    s->start = rv_sub(s->start, rv_scale(u, g));
    s->length += g;
}

void profile_section_scale(profile_section* s, double f) {
    vec3 e{};
    if (profile_section_point(s, f * s->length, &e) < 0) e = lerp(s->start, s->end, f);
    s->end = e;
    s->length *= f;
}

void profile_section_mirror(profile_section* s) { s->end = rv_sub(s->start, rv_sub(s->end, s->start)); }

void profile_section_grow(profile_section* s, double a) {
    s->length *= a;
    s->start = rv_add(rv_scale(s->end, 1.0 - a), rv_scale(s->start, a));
}

void rest_model_install(const model* m) {
    contact_set_model_b(m->tris, m->item_min, m->item_max, m->box_cands, m->z_bottom, m->z_top,
                        m->floor_contact);
}

namespace {

// The drop of rest_drop_at. A stop (not NaN) lets the model's own drop end once it rests above
// that height; only a model without parts takes one, since their drops start from the model's
// height.
int drop_at(model* m, double x, double y, vec3* position, vec3* contact, double stop) {
    if (m == nullptr || m->tool == nullptr) return 0;
    const std::int32_t* items = nullptr;
    std::int32_t count = 0;
    cell_of(m->grid, x, y, &items, &count);
    // The drop counts only contacts above its start. With the floor on, a miss lands at the
    // start: the model's lowest z. Without it, a ball's centre and a flat cutter's tip never
    // rest below that z, a torus tip at most its corner radius below, so starting two radii
    // lower keeps a face at the lowest z (the floor of an open mesh) a contact instead of
    // letting the cutter pass through it.
    const double below = m->floor_contact != 0 ? 0.0 : 2.0 * m->tool->radius;
    vec3 p{x, y, m->box_min.z - below};
    vec3 c{};
    std::int32_t flag = 0;
    int found = contact_point_b_until(&p, m->box_max.z + m->tool->radius, m->tool, items, count, stop, false, &c,
                                      &flag) > 0
                    ? 1
                    : 0;
    for (const model_part* part = m->parts; part != nullptr; part = part->next) {
        cell_of(part->grid, x, y, &items, &count);
        contact_push_model_b(part);
        vec3 q = p;
        vec3 pc{};
        std::int32_t pf = 0;
        const int r = contact_point_b(&q, part->box_max.z + part->tool.radius, &part->tool, items, count, &pc, &pf);
        contact_pop_model_b();
        if (r > 0 && pf > 0) {
            p = q;
            c = pc;
            found = 1;
        }
    }
    *position = p;
    *contact = c;
    return found;
}

}  // namespace

int rest_drop_at(model* m, double x, double y, vec3* position, vec3* contact) {
    return drop_at(m, x, y, position, contact, std::numeric_limits<double>::quiet_NaN());
}

int rest_drop_touches(model* m, double x, double y) {
    vec3 rest{}, contact{};
    // Any contact answers: the model's own drop ends at its first one.
    const bool stop = m != nullptr && m->parts == nullptr;
    return drop_at(m, x, y, &rest, &contact,
                   stop ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN());
}

int model_point_free(model* m, const vec3* p) {
    vec3 rest{}, contact{};
    // Only the comparison with p is wanted: a drop that ends once it rests above p.z +
    // profile_tol answers it as the whole drop does.
    const double above = p->z + profile_tol;
    const bool stop = m != nullptr && m->parts == nullptr;
    if (drop_at(m, p->x, p->y, &rest, &contact, stop ? above : std::numeric_limits<double>::quiet_NaN()) == 0)
        return 1;
    return rest.z > above ? 0 : 1;
}

int profile_last_contact(model* m, const profile_section* s, vec3* out) {
    const double len = s->length;
    const double tol = m->step_min;
    vec3 start{}, end{};
    if (profile_section_point(s, 0.0, &start) < 0 || profile_section_point(s, len, &end) < 0) return -1;
    if (model_point_free(m, &start) == 0) return profile_start_blocked;
    double lo = 0.0, hi = len;
    if (model_point_free(m, &end) != 0) {
        vec3 check{};
        if (profile_section_point(s, profile_probe_check_at * len, &check) < 0) return -1;
        if (model_point_free(m, &check) != 0) {
            *out = end;
            return profile_contact_none;
        }
        hi = profile_probe_check_at * len;
    }
    while (hi - lo > tol) {
        const double mid = 0.5 * (lo + hi);
        if (mid == lo || mid == hi) break;  // a tolerance below the double spacing
        vec3 q{};
        if (profile_section_point(s, mid, &q) < 0) return -1;
        if (model_point_free(m, &q) != 0) lo = mid;
        else hi = mid;
    }
    if (profile_section_point(s, lo, out) < 0) return -1;
    return lo <= len - tol - profile_tol ? profile_contact_found : profile_contact_none;
}

int refcurve_station(const bicontact_curve* c, double t, vec3* p, vec3* q, double length,
                     double reach, double* half) {
    if (c == nullptr || c->count < 1) return -1;
    const std::int32_t n = c->count;
    if (t < c->arc[0] - profile_tol || t > c->arc[n - 1] + profile_tol) return -1;
    std::int32_t i = 1;
    while (i < n && c->arc[i] <= t - profile_tol) ++i;
    vec3 centre{}, c1{}, c2{};
    if (i >= n || std::fabs(t - c->arc[i - 1]) <= profile_tol) {
        // On a point (a one-point curve, or the last point, has no segment to interpolate).
        const std::int32_t k = i >= n ? n - 1 : i - 1;
        centre = c->points[k].centre;
        c1 = c->points[k].first;
        c2 = c->points[k].second;
        c2.z = std::min(c2.z, centre.z);
    } else {
        const double span = c->arc[i] - c->arc[i - 1];
        const double f = span > 0.0 ? (t - c->arc[i - 1]) / span : 0.0;
        centre = lerp(c->points[i - 1].centre, c->points[i].centre, f);
        c1 = lerp(c->points[i - 1].first, c->points[i].first, f);
        c2 = lerp(c->points[i - 1].second, c->points[i].second, f);
        c1.z = std::min(c1.z, centre.z);
        c2.z = std::min(c2.z, centre.z);
    }
    const double w = g_rest_state.contact_width;
    if (w != 0.0 && rv_dist_xy(c1, centre) < profile_tol && rv_dist(c1, c2) >= profile_tol) {
        const double b = rv_dist_xy(c1, c2);
        if (b >= w) {
            c1.x += (c2.x - c1.x) * w / b;
            c1.y += (c2.y - c1.y) * w / b;
        }
    }
    vec3 mid = rv_mid(c1, c2);
    if (half != nullptr) *half = 0.5 * rv_dist(c1, c2);
    const double pw = g_rest_state.probe_width;
    if (pw != 0.0) {
        const double dxy = rv_dist_xy(mid, centre);
        if (dxy >= pw && dxy > 0.0) {
            mid.x += (centre.x - mid.x) * pw / dxy;
            mid.y += (centre.y - mid.y) * pw / dxy;
        }
    }
    vec3 v{};
    if (!rv_unit(rv_sub(mid, centre), &v)) return -1;
    *p = centre;
    *q = probe_end(centre, v, length, reach);
    return 1;
}

int refcurve_station_between(const point_list* path, int i, int j, vec3* p, vec3* q,
                             const bicontact_curve* c, double length, double reach) {
    if (path == nullptr || path->vectors == nullptr || i < 0 || j < 0 || i >= path->count || j >= path->count)
        return -1;
    const double t = 0.5 * (path->vectors[i].x + path->vectors[j].x);
    vec3 centre{}, probe{};
    if (refcurve_station(c, t, &centre, &probe, length, reach, nullptr) < 0) return -1;
    vec3 v{};
    if (!rv_unit(rv_sub(rv_mid(path->points[i], path->points[j]), centre), &v)) return -1;
    if (v.z > profile_steep_up) v = rv_scale(v, -1.0);
    *p = centre;
    *q = probe_end(centre, v, length, reach);
    return 1;
}

int refcurve_profile_path(model* m, point_list* path, const bicontact_curve* c, double x) {
    if (m == nullptr || path == nullptr || c == nullptr || m->tool == nullptr) return -1;
    rest_model_install(m);
    path->count = 0;
    if (c->count < 1) return 1;
    const double step = m->step_max;
    const double last = c->arc[c->count - 1];
    double t = c->arc[0];
    // A step of zero or less would never leave the curve: one station at each end then.
    const double advance = step > profile_tol ? step : std::max(last - t, profile_tol);
    bool first = true;
    vec3 previous{};
    while (t < last + advance - profile_tol) {
        if (cancel_poll() != 0) return -2;
        if (t > last) t = last;
        vec3 p{}, q{};
        double half = 0.0;
        if (refcurve_station(c, t, &p, &q, profile_probe_length * x, profile_probe_reach * x, &half) < 0) {
            send(profile_msg_reference, "* Error accessing reference info");
            return -1;
        }
        profile_section s = profile_section_new(p, q);
        vec3 out{};
        const int r = last_contact_growing(m, &s, &out, profile_grow_second);
        if (r < 0) {
            send(profile_msg_last_point, "* Error CompLastProfPoint");
            // With the keep-going switch the station is skipped: no probe point stands for it.
            if (g_rest_state.keep_going == 0) return -1;
        } else if (r != 0) {
            if (!first) profile_show_segment(&previous, &out);
            profile_show_point(&out);
            const vec3 second{t, 0.0, 0.0};
            if (plist_insert_sorted(path, t, &out, pt_kind(pt_type::regular, 1), &second, 0) < 0) {
                send(profile_msg_insert, "* Error dline");
                return -1;
            }
            previous = out;
            first = false;
        }
        t += advance;
    }
    return 1;
}

int refcurve_profile_path2(model* m, point_list* path, const bicontact_curve* c, double x) {
    if (m == nullptr || path == nullptr || c == nullptr || m->tool == nullptr) return -1;
    double step = m->step_max;
    double gap = profile_gap;
    if (path->count == 2) {
        step *= 0.5;
        gap *= 0.5;
    }
    const tool_shape* tool = m->tool;
    double factor = profile_factor;
    if (tool->type == tool_type_flat || (tool->type == tool_type_torus && tool->corner < step))
        factor = profile_factor_flat;
    rest_model_install(m);
    bool inserted = true;
    while (inserted && path->count >= 2) {
        inserted = false;
        int i = 1;
        while (i < path->count) {
            if (cancel_poll() != 0) return -2;
            const double d = path->params[i] - path->params[i - 1];
            bool need = false;
            if (d >= gap + profile_tol) {
                if (path->count == 2 || d > step + profile_tol) need = true;
                else
                    need = pline_gap_fill(path, tool, step, i - 1, i, i + 1, factor) != 0 ||
                           pline_gap_fill(path, tool, step, i, i - 1, i - 2, factor) != 0;
            }
            if (!need) {
                ++i;
                continue;
            }
            const double param = 0.5 * (path->params[i] + path->params[i - 1]);
            vec3 p{}, q{};
            if (refcurve_station_between(path, i, i - 1, &p, &q, c, profile_probe_length * x,
                                         profile_probe_reach2 * x) < 0) {
                send(profile_msg_reference, "* Error accessing reference info");
                break;
            }
            // The station exists, so the path has second vectors.
            const vec3 second{0.5 * (path->vectors[i].x + path->vectors[i - 1].x), 0.0, 0.0};
            profile_section s = profile_section_new(p, q);
            vec3 out{};
            int r = profile_last_contact(m, &s, &out);
            if (r == 0) {
                profile_section_scale(&s, profile_probe_check_at);
                r = profile_last_contact(m, &s, &out);
            }
            if (r <= 0) {
                profile_section_extend_back(&s, 0.5);
                r = profile_last_contact(m, &s, &out);
            }
            if (r < 0) {
                if (s.start.z < s.end.z) {
                    profile_section_mirror(&s);
                    r = profile_last_contact(m, &s, &out);
                }
                if (r < 0) {
                    profile_section_extend_back(&s, 2.0);
                    r = profile_last_contact(m, &s, &out);
                }
            }
            for (const double a : {profile_grow_first, profile_grow_second2}) {
                if (r != profile_start_blocked) break;
                profile_section_grow(&s, a);
                r = profile_last_contact(m, &s, &out);
            }
            if (r < 0) {
                out = rv_mid(path->points[i - 1], path->points[i]);
                r = 1;
            }
            profile_show_point(&out);
            const pt_type type = r == 0 ? pt_type::break_point : pt_type::regular;
            const int at = plist_insert_sorted(path, param, &out, pt_kind(type, 1), &second, 0);
            if (at < 0) {
                send(profile_msg_insert, "* Error InsertPline");
                return -1;
            }
            inserted = true;
            i = std::max(at - 2, 0) + 1;
        }
    }
    for (int n = path->count; ; ) {
        const int k = plist_remove_spikes(path);
        if (k >= n) break;
        n = k;
    }
    return 1;
}

}  // namespace tarnwick
