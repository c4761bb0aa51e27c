// Profile lines across the corners of the model and the tracing of bi-contact curves with
// them. A corner is found by bisecting a horizontal line: the tool is dropped at both ends and
// at the middle, and the half where the contact direction turns most keeps the corner. The
// trace steps one line at a time along the corner, halving the step after a line without a
// corner, and refines the curve where it bends afterwards.
#include "rest/curves/profile_line.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/boundary.h"
#include "rest/curves/profile_section.h"
#include "rest/setup/profile_step.h"
#include "rest/setup/rest_setup.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rest_vec.h"
#include "rest/setup/tolerances.h"
#include "rest/curves/rest_window.h"
#include "rest/setup/rest_show.h"

namespace tarnwick {
namespace {

void debug_msg(int number, const char* text) {
    if (g_rest_state.rest_run.debug_info != 0)
        (void)msg_double(profile_msg_class, number, text, 0.0);
}

bool is_ball(const model* m) { return m->tool->type == tool_type_ball; }

// A line through c along the horizontal unit d, half width w.
profile_line line_through(const vec3& c, const vec3& d, double w) {
    return profile_line{{c.x - w * d.x, c.y - w * d.y, 0.0}, {c.x + w * d.x, c.y + w * d.y, 0.0}};
}

// Direction v in the line frame (u, u rotated left, up): (along, up).
pt2 in_line(const vec3& u, const vec3& v) { return pt2{v.x * u.x + v.y * u.y, v.z}; }

double adiff(const pt2& a, const pt2& b) { return angle_diff(a.x, a.y, b.x, b.y); }

// The direction angle of v, as angle_diff takes it.
double angle_of(const pt2& v) { return std::atan2(v.y, v.x); }

// angle_diff from the two direction angles: the same difference and the same wrap into a turn,
// so that an angle found once serves every turn to or from its direction.
double turn_between(double from, double to) {
    double a = to - from;
    if (a < -3.141592653) a += 6.283185307179586;
    if (a > 3.141592653) a -= 6.283185307179586;
    return a;
}

// profile_bisect_tiebreak from the direction angles of ta, the bisector, tm and tb.
int tiebreak_by_angles(double ta, double bisector, double tm, double tb) {
    // A turn within profile_tie_angle of zero has no sign: three contacts on one plane face turn
    // by rounding only, and the sign of that rounding differs with the unit scale.
    const auto same_sign = [](double p, double q) {
        return (p > profile_tie_angle && q > profile_tie_angle) || (p < -profile_tie_angle && q < -profile_tie_angle);
    };
    if (same_sign(turn_between(ta, tm), turn_between(tm, tb))) return 1;
    if (same_sign(turn_between(tm, bisector), turn_between(tb, tm))) return 2;
    return turn_between(tb, bisector) > turn_between(ta, tb) + profile_tie_angle ? 2 : 1;
}

bool has_contact(const drop_record& d) { return d.flag != 0; }

pt2 contact_dir(const vec3& u, const drop_record& d) { return in_line(u, rv_sub(d.contact, d.rest)); }

double width_xy(const bicontact_point& r) { return rv_dist(r.first, r.second); }

// Two contacts on the cutter's side whose directions from its axis differ by more than
// rif_side_angle_apart. A contact is on the side from radius - corner out, the rim of a flat end
// included: that rim contact lies at the radius only up to rounding, so the comparison allows a
// hair relative to the cutter (taken exactly, the same corner was a side contact at one unit
// scale and not at another, and the bisection then chased the wrong half of its line).
bool side_contacts_apart(double radius, double corner, const drop_record& p, const drop_record& q) {
    const double side = radius - corner - profile_rim_rel_tol * radius;
    if (rv_dist_xy(p.rest, p.contact) < side || rv_dist_xy(q.rest, q.contact) < side) return false;
    return std::fabs(angle_diff(p.contact.x - p.rest.x, p.contact.y - p.rest.y, q.contact.x - q.rest.x,
                                q.contact.y - q.rest.y)) > rif_side_angle_apart;
}

// The bisection of steps 2 to 4 on the line from a to b, whose ends dropped to ra and rb: the
// two drop records around the contact jump. 1, or -1 without one.
int bisect_records(model* m, vec3 a, vec3 b, const vec3& u, const bicontact_point* previous,
                   drop_record ra, drop_record rb, drop_record* da, drop_record* db) {
    const bool with_bis = previous != nullptr;
    // The bisector's direction angle, found when a tie first asks for it.
    double bis_angle = 0.0;
    bool bis_known = false;
    // The direction angles of ra's and rb's contacts, kept while the records stay.
    double angle_a = 0.0, angle_b = 0.0;
    bool a_known = false, b_known = false;
    const bool ball = is_ball(m);
    while (rv_dist_xy(a, b) > profile_bisect_len) {
        const vec3 mid = rv_mid(a, b);
        drop_record rm{};
        (void)drop_record_at(m, &mid, &rm);  // flag 0 when nothing was touched
        int side = 0;                       // 1: B := M, 2: A := M
        double angle_m = 0.0;
        bool m_known = false;
        if (has_contact(ra) && has_contact(rb)) {
            if (!has_contact(rm)) {
                side = 1;
            } else if (!ball) {
                side = profile_bisect_torus(m->tool->radius, m->tool->corner, &ra, &rm, &rb);
            } else {
                if (!a_known) angle_a = angle_of(contact_dir(u, ra));
                if (!b_known) angle_b = angle_of(contact_dir(u, rb));
                a_known = b_known = true;
                angle_m = angle_of(contact_dir(u, rm));
                m_known = true;
                const double e = turn_between(angle_a, angle_m), j = turn_between(angle_m, angle_b);
                side = e < j - profile_tie_angle ? 2 : 1;
                if (with_bis && std::fabs(j - e) < profile_tiebreak_band) {
                    if (!bis_known) {
                        bis_angle = angle_of(in_line(
                            u, rv_sub(rv_add(previous->first, previous->second), rv_scale(previous->centre, 2.0))));
                        bis_known = true;
                    }
                    side = tiebreak_by_angles(angle_a, bis_angle, angle_m, angle_b);
                }
            }
        } else if (has_contact(ra)) {
            side = 2;
        } else if (has_contact(rb)) {
            side = 1;
        } else {
            return -1;
        }
        if (side == 2) {
            a = mid;
            ra = rm;
            angle_a = angle_m;
            a_known = m_known;
        } else {
            b = mid;
            rb = rm;
            angle_b = angle_m;
            b_known = m_known;
        }
    }
    if (!has_contact(ra) || !has_contact(rb)) return -1;
    *da = ra;
    *db = rb;
    return 1;
}

// The bisection with the ends dropped here; b_end, when given, gets b's record for a second
// bisection that ends at b.
int bisect_line(model* m, const vec3& a, const vec3& b, const vec3& u, const bicontact_point* previous,
                drop_record* da, drop_record* db, drop_record* b_end = nullptr) {
    drop_record ra{}, rb{};
    if (drop_record_at(m, &a, &ra) == 0 || drop_record_at(m, &b, &rb) == 0) return -1;
    if (b_end != nullptr) *b_end = rb;
    return bisect_records(m, a, b, u, previous, ra, rb, da, db);
}

// Step 6 for a ball: the record from the two drops; true when it is accepted.
bool ball_record(const vec3& u, const drop_record& ra, const drop_record& rb, bicontact_point* out) {
    const vec3 centre = ra.rest.z > rb.rest.z ? rb.rest : ra.rest;
    out->centre = centre;
    out->first = ra.contact;
    out->second = rv_add(rb.contact, rv_sub(centre, rb.rest));
    const pt2 down{0.0, -1.0};
    const double p1 = adiff(in_line(u, rv_sub(out->first, centre)), down);
    const double p2 = adiff(down, in_line(u, rv_sub(out->second, centre)));
    return std::fabs(p2) > std::fabs(p1) || std::fabs(p1 - p2) < g_rest_state.symmetry_tol;
}

int ball_corner(model* m, const vec3& a, const vec3& b, const vec3& u, bicontact_point* out,
                double x, const bicontact_point* previous) {
    drop_record ra{}, rb{}, end_b{};
    if (bisect_line(m, a, b, u, previous, &ra, &rb, &end_b) < 0) return -1;
    bicontact_point first{};
    if (ball_record(u, ra, rb, &first)) {
        if (width_xy(first) < x) return -1;
        *out = first;
        return 1;
    }
    // Put aside; search the rest of the line, from the first jump's far side to the end. Both
    // ends have been dropped already: the far side is rb itself (a drop keeps x and y).
    drop_record sa{}, sb{};
    if (bisect_records(m, rb.rest, b, u, previous, rb, end_b, &sa, &sb) < 0) return -1;
    bicontact_point second{};
    const bool accepted = ball_record(u, sa, sb, &second);
    if (width_xy(second) < x) {
        bicontact_point aside = first;
        contact_swap(&aside);
        (void)bicontact_point_fit(&aside, m->tool->type, m->tool->radius, m->tool->corner);
        if (width_xy(aside) < x) return -1;
        *out = aside;
        return 1;
    }
    if (!accepted) return -1;
    *out = second;
    return 1;
}

// profile_line_corner without the depth check, which is the dearest of its tests: a caller
// that refuses the corner on other grounds as well makes those tests first. 1, or -1.
int corner_unchecked(const vec3* a, model* m, const vec3* b, bicontact_point* out, double x,
                     const bicontact_point* previous) {
    if (m == nullptr || m->tool == nullptr) return -1;
    vec3 u{};
    if (!rv_unit_xy(rv_sub(*b, *a), &u)) return -1;
    bicontact_point rec{};
    if (is_ball(m)) {
        if (ball_corner(m, *a, *b, u, &rec, x, previous) < 0) return -1;
    } else {
        drop_record ra{}, rb{};
        if (bisect_line(m, *a, *b, u, previous, &ra, &rb) < 0) return -1;
        if (torus_corner_record(&rb, m, &ra, &rec, x) < 0) return -1;
    }
    if (g_rest_state.centre_dist != 0 &&
        rv_dist_xy(rec.second, rec.centre) < profile_centre_dist_factor * m->tool->radius)
        return -1;
    *out = rec;
    return 1;
}

// The parameter of the record's window and boundary tests at a curve end.
bool boundary_allows(model* m, const bicontact_curve* c, const bicontact_point& r, int at_end, bool* left,
                     vec3* left_at) {
    if (record_in_boundary(m->boundary, &r, 0) != 0) return true;
    if (g_cfg_block.bound_strategy != 1 || c->count == 0) return false;
    const vec3 end = c->points[at_end != 0 ? c->count - 1 : 0].centre;
    if (!*left) {
        if (c->count < 2 || curve_end_rises(c, at_end) == 0) return false;
        *left = true;
        *left_at = end;
    }
    return record_near_point(m->tool->radius, left_at, &r) != 0;
}

struct direction_state {
    model* m;
    bicontact_curve* c;
    rif_list* list;
    double x;
    int at_end;      // 1 forward (the curve's end), 0 backward (its start)
    double sign;     // +1 forward, -1 backward
};

// One direction of the trace: 1 carry on, 0 the whole trace ends with 1 (window left with an
// empty curve), -1 failure, -2 cancelled.
int trace_direction(direction_state& s, bicontact_point r, profile_line line, double p, bool ignore_first_refusal) {
    double step = profile_base_step();
    g_rest_state.current_step = step;
    bool counting = false;
    int successes = 0;
    bool left = false;
    vec3 left_at{};
    bool first = true;
    for (int lines = 0;; ++lines) {
        if (cancel_poll() != 0) return -2;
        const bicontact_point previous = r;
        bicontact_point found{};
        if (profile_line_corner(&line.start, s.m, &line.end, &found, s.x, &previous) < 0) {
            p -= s.sign * step;
            step *= 0.5;
            g_rest_state.current_step = step;
            if (s.c->count == 0 || step < profile_step_min) return 1;
            r = previous;
            counting = true;
            successes = 0;
            if (profile_line_next(&r, s.sign * step, &line) < 0) return 1;
            p += s.sign * step;
            continue;
        }
        r = found;
        if (counting && ++successes > profile_success_reset) {
            step = profile_base_step();
            g_rest_state.current_step = step;
            counting = false;
        }
        if (!boundary_allows(s.m, s.c, r, s.at_end, &left, &left_at)) return 1;
        if (rest_point_in_window(&r) == 0) {
            if (rest_point_clip_top(&r, s.c, s.at_end) != 0) {
                const int added = bicontact_curve_add(s.c, &r, p, s.list, 1);
                if (added < 0 && added != bicontact_refused) return -1;
            }
            return s.c->count == 0 ? 0 : 1;
        }
        const int added = bicontact_curve_add(s.c, &r, p, s.list, 1);
        if (added == bicontact_refused && !(first && ignore_first_refusal)) return 1;
        if (added < 0 && added != bicontact_refused) return -1;
        first = false;
        if (profile_line_next(&r, s.sign * step, &line) < 0) return 1;
        if (profile_line_on_model(s.m, &line) == 0 || lines + 1 >= profile_lines_max) return 1;
        p += s.sign * step;
    }
}

bicontact_point mean_point(const bicontact_point& a, const bicontact_point& b) {
    return bicontact_point{rv_mid(a.first, b.first), rv_mid(a.second, b.second), rv_mid(a.centre, b.centre)};
}

int refine_curve(model* m, bicontact_curve* c, double x) {
    bool inserted = true;
    while (inserted && c->count >= 2) {
        inserted = false;
        int i = 1;
        while (i < c->count) {
            if (cancel_poll() != 0) return -2;
            if (c->arc[i] - c->arc[i - 1] < profile_refine_gap ||
                (c->flags != nullptr && (c->flags[i - 1] == 0 || c->flags[i] == 0))) {
                ++i;
                continue;
            }
            int mode = 0;
            if (curve_refine_needed(c, i - 1, i, i + 1, m->step_max, profile_refine_factor) != 0) mode = 1;
            else if (curve_refine_needed(c, i, i - 1, i - 2, m->step_max, profile_refine_factor) != 0) mode = 2;
            if (mode == 0) {
                ++i;
                continue;
            }
            profile_line line{};
            if (profile_line_mid(&c->points[i - 1], &c->points[i], &line) < 0) {
                debug_msg(profile_msg_mid_line, "* Ende Fehler mid_line");
                break;
            }
            const bicontact_point before = c->points[i - 1];
            bicontact_point rec{};
            int flag = 0;
            // A corner out of order is dropped as one that failed, so its depth check is made
            // only for a corner in order. The check has nothing to say otherwise: its probe
            // asks only for points within its own section, and so never reports an error.
            if (corner_unchecked(&line.start, m, &line.end, &rec, x, &before) > 0 &&
                (mode == 1 ? curve_refine_in_order(c, i - 1, i, i + 1, &rec)
                           : curve_refine_in_order(c, i, i - 1, i - 2, &rec)) != 0 &&
                corner_depth_check(m, &rec, x) > 0) {
                flag = 1;
            } else {
                rec = mean_point(c->points[i - 1], c->points[i]);
            }
            const double s = 0.5 * (c->arc[i - 1] + c->arc[i]);
            if (rest_point_in_window(&rec) == 0) {
                ++i;
                continue;
            }
            const int at = bicontact_curve_add(c, &rec, s, nullptr, flag);
            if (at == bicontact_refused) break;
            if (at < 0) return -1;
            inserted = true;
            i = std::max(at - 2, 0) + 1;
        }
    }
    return 1;
}

// The depth check's probe for a cutter measured by the distance from its centre: the halving
// of profile_last_contact, made with the same points and tests, that stops as soon as the
// verdict on its last free point is settled: whether that point lies farther than bound from
// centre. The point is the halving's low end when it stops, always at or above the low end in
// hand and below the high end in hand. The distance along the probe is convex, so it stays
// below the larger of its values at the two ends over the whole bracket; past the probe's
// point nearest the centre it only grows, so once the low end lies there and beyond the bound
// every later low end does too. The computed points stray from the probe's line by rounding
// only, far less than the margin, and a parameter within profile_tol of the start gives the
// start itself, which the bounds cover (the low end's own point) or avoid (a low end past it).
// With need_found, a caller that refuses the corner where the probe meets nothing, the
// verdict 1 is settled only once the high end lies where the halving can no longer end
// without a contact; the verdict 0 holds with or without one. profile_last_contact's result
// codes, where a settled verdict gives a contact found; *beyond the verdict (0 or 1).
int depth_probe(model* m, const profile_section* s, const vec3& centre, double bound, bool need_found,
                int* beyond) {
    const double len = s->length;
    const double tol = m->step_min;
    vec3 start{}, end{};
    if (profile_section_point(s, 0.0, &start) < 0 || profile_section_point(s, len, &end) < 0) return -1;
    if (model_point_free(m, &start) == 0) return profile_start_blocked;
    const auto farther = [&](const vec3& q) { return rv_dist(q, centre) > bound ? 1 : 0; };
    double lo = 0.0, hi = len;
    vec3 at_hi = end;
    if (model_point_free(m, &end) != 0) {
        vec3 check{};
        if (profile_section_point(s, profile_probe_check_at * len, &check) < 0) return -1;
        if (model_point_free(m, &check) != 0) {
            *beyond = farther(end);
            return profile_contact_none;
        }
        hi = profile_probe_check_at * len;
        at_hi = check;
    }
    const double margin = depth_settle_rel * (std::fabs(centre.x) + std::fabs(centre.y) + std::fabs(centre.z) +
                                              std::fabs(start.x) + std::fabs(start.y) + std::fabs(start.z) +
                                              len + std::fabs(bound));
    // The parameter of the probe's point nearest the centre.
    const double nearest = len > 0.0 ? rv_dot(rv_sub(centre, start), rv_sub(end, start)) / len : 0.0;
    const bool settles = std::isfinite(margin) && std::isfinite(nearest);
    double d_lo = rv_dist(start, centre);
    double d_hi = rv_dist(at_hi, centre);
    while (hi - lo > tol) {
        const double mid = 0.5 * (lo + hi);
        if (mid == lo || mid == hi) break;  // a tolerance below the double spacing
        vec3 q{};
        if (profile_section_point(s, mid, &q) < 0) return -1;
        if (model_point_free(m, &q) != 0) {
            lo = mid;
            d_lo = rv_dist(q, centre);
        } else {
            hi = mid;
            d_hi = rv_dist(q, centre);
        }
        if (!settles) continue;
        if (d_lo < bound - margin && d_hi < bound - margin) {
            *beyond = 0;
            return profile_contact_found;
        }
        if (lo >= profile_tol && lo >= nearest + margin && d_lo > bound + margin &&
            (!need_found || hi <= len - tol - profile_tol)) {
            *beyond = 1;
            return profile_contact_found;
        }
    }
    vec3 last{};
    if (profile_section_point(s, lo, &last) < 0) return -1;
    *beyond = farther(last);
    return lo <= len - tol - profile_tol ? profile_contact_found : profile_contact_none;
}

}  // namespace

double profile_current_step() { return g_rest_state.current_step; }
void profile_current_step_set(double step) { g_rest_state.current_step = step; }
void profile_symmetry_tol_set(double radians) { g_rest_state.symmetry_tol = radians; }
double profile_symmetry_tol() { return g_rest_state.symmetry_tol; }
void profile_centre_dist_set(int on) { g_rest_state.centre_dist = on; }

int profile_line_start(const bicontact_point* r, profile_line* out) { return profile_line_next(r, 0.0, out); }

int profile_line_next(const bicontact_point* r, double h, profile_line* out) {
    vec3 d{};
    if (!rv_unit_xy(rv_sub(r->second, r->first), &d)) return -1;
    const vec3 n{-d.y, d.x, 0.0};
    *out = line_through(rv_add(r->centre, rv_scale(n, h)), d, profile_line_half);
    return 1;
}

int profile_line_mid(const bicontact_point* a, const bicontact_point* b, profile_line* out) {
    vec3 d{};
    if (!rv_unit_xy(rv_sub(rv_mid(a->second, b->second), rv_mid(a->first, b->first)), &d)) return -1;
    *out = line_through(rv_mid(a->centre, b->centre), d, profile_line_half);
    return 1;
}

int profile_line_across(const bicontact_point* p, profile_line* out) {
    vec3 d{};
    if (!rv_unit_xy(rv_sub(p->second, p->first), &d)) return -1;
    *out = line_through(rv_mid(p->first, p->second), d, profile_line_across_half);
    return 1;
}

int profile_line_across_wide(const bicontact_point* p, profile_line* out) {
    vec3 d{};
    if (!rv_unit_xy(rv_sub(p->second, p->first), &d)) return -1;
    const double half = profile_line_across_reach * 0.5 * rv_dist_xy(p->first, p->second);
    if (half <= profile_line_across_half) return 0;
    *out = line_through(rv_mid(p->first, p->second), d, half);
    return 1;
}

int profile_line_on_model(model* m, const profile_line* line) {
    if (m->floor_contact != 0) return 1;
    tool_shape half = *m->tool;
    half.radius *= 0.5;
    half.corner = half.type == tool_type_ball ? half.radius : std::min(half.corner, half.radius);
    tool_shape* own = m->tool;
    m->tool = &half;
    const vec3 mid = rv_mid(line->start, line->end);
    const int found = rest_drop_touches(m, mid.x, mid.y);
    m->tool = own;
    return found;
}

int drop_record_at(model* m, const vec3* p, drop_record* out) {
    *out = drop_record{};
    if (rest_drop_at(m, p->x, p->y, &out->rest, &out->contact) == 0) return 0;
    out->flag = 1;
    if (is_ball(m) && rv_dist_xy(out->contact, out->rest) < rest_len_tol) out->contact.z = out->rest.z - m->tool->radius;
    return 1;
}

int profile_line_corner(const vec3* a, model* m, const vec3* b, bicontact_point* out, double x,
                        const bicontact_point* previous) {
    bicontact_point rec{};
    if (corner_unchecked(a, m, b, &rec, x, previous) < 0) return -1;
    if (corner_depth_check(m, &rec, x) <= 0) return -1;
    *out = rec;
    return 1;
}

int profile_bisect_tiebreak(const pt2& ta, const pt2& bisector, const pt2& tm, const pt2& tb) {
    return tiebreak_by_angles(angle_of(ta), angle_of(bisector), angle_of(tm), angle_of(tb));
}

int profile_bisect_torus(double radius, double corner, const drop_record* a, const drop_record* m,
                         const drop_record* b) {
    const bool ba = contact_on_bottom(a->rest, a->contact, radius, corner) != 0;
    const bool bm = contact_on_bottom(m->rest, m->contact, radius, corner) != 0;
    const bool bb = contact_on_bottom(b->rest, b->contact, radius, corner) != 0;
    const auto apart = [&](const drop_record* p, const drop_record* q) {
        return side_contacts_apart(radius, corner, *p, *q);
    };
    if (!ba && !bm && !bb && apart(a, b)) {
        if (apart(a, m)) return 1;
        if (apart(m, b)) return 2;
    }
    const double za = a->rest.z, zm = m->rest.z, zb = b->rest.z;
    if (ba && !bb && za - zm > 0.0 && zb - zm < 0.0 && za - zm < zm - zb) return 2;
    if (!ba && bb && za - zm < 0.0 && zb - zm > 0.0 && zb - zm < zm - za) return 1;
    double f = 0.0, g = 0.0;
    if (ba && bb) {
        f = std::fabs(za - zm);
        g = zb - zm;
    } else {
        const double ha = ba ? corner : a->rest.z - a->contact.z;
        const double hm = bm ? corner : m->rest.z - m->contact.z;
        const double hb = bb ? corner : b->rest.z - b->contact.z;
        f = std::fabs(ha - hm);
        g = hb - hm;
    }
    return f < std::fabs(g) - profile_tie_rel * radius ? 2 : 1;
}

int torus_corner_open(model* m, const drop_record* a, double x, const drop_record* b) {
    (void)x;  // the ball has the cutter's radius; x plays no part
    const double radius = m->tool->radius, corner = m->tool->corner;
    if (contact_on_bottom(a->rest, a->contact, radius, corner) != 0 ||
        contact_on_bottom(b->rest, b->contact, radius, corner) != 0)
        return 1;
    tool_shape ball = *m->tool;
    ball.type = tool_type_ball;
    ball.corner = radius;
    tool_shape* own = m->tool;
    m->tool = &ball;
    const vec3 mid = rv_mid(a->contact, b->contact);
    vec3 rest{}, contact{};
    const int found = rest_drop_at(m, mid.x, mid.y, &rest, &contact);
    m->tool = own;
    if (found == 0) return 0;
    const double c = 0.5 * (a->rest.z + b->rest.z) - rest.z;
    if (c > corner) return 1;
    if (c < 0.0) return 0;
    return rv_dist_xy(rest, rv_mid(a->rest, b->rest)) > std::sqrt(corner * corner - c * c) + (radius - corner) ? 1 : 0;
}

int torus_corner_record(const drop_record* b, model* m, const drop_record* a, bicontact_point* out,
                        double x) {
    const double radius = m->tool->radius, corner = m->tool->corner;
    if (!side_contacts_apart(radius, corner, *a, *b)) {
        if (std::fabs(a->contact.z - b->contact.z) < x) return -1;
        if (std::fabs(std::fabs(a->rest.z - a->contact.z) - std::fabs(b->rest.z - b->contact.z)) < m->step_min) return -1;
        if (torus_corner_open(m, a, x, b) == 0) return -1;
    }
    bicontact_point r{};
    r.centre = b->rest.z < a->rest.z ? b->rest : a->rest;
    r.first = a->contact;
    r.second = b->contact;
    (void)bicontact_point_fit(&r, m->tool->type, radius, corner);  // a degenerate fit keeps the contacts
    *out = r;
    return 1;
}

void torus_probe_record(const tool_shape& t, bicontact_point* r) {
    const double inner = std::max(t.radius - t.corner, 0.0);
    const bool first_out = rv_dist_xy(r->first, r->centre) > rv_dist_xy(r->second, r->centre);
    vec3& side = first_out ? r->first : r->second;
    vec3& other = first_out ? r->second : r->first;
    vec3 d{};
    if (!rv_unit_xy(rv_sub(side, r->centre), &d)) return;
    const vec3 tube = rv_add(r->centre, rv_scale(d, inner));
    if (rv_dist_xy(other, r->centre) < inner) other = vec3{tube.x, tube.y, other.z};
    r->centre = tube;
}

double cutter_clearance(const tool_shape& t, const vec3& c, const vec3& q) {
    if (t.type == tool_type_ball) return rv_dist(q, c) - t.radius;
    const double corner = t.type == tool_type_flat ? 0.0 : t.corner;
    const double out = std::max(rv_dist_xy(q, c) - (t.radius - corner), 0.0);
    return std::hypot(out, std::min(q.z - c.z, 0.0)) - corner;
}

int corner_depth_check(model* m, const bicontact_point* record, double x) {
    if (g_cfg_block.check_rdepth == 0) return 1;
    const double radius = m->tool->radius;
    bicontact_curve one{};
    bicontact_point pt = *record;
    double arc = 0.0;
    one.count = 1;
    one.capacity = 1;
    one.points = &pt;
    one.arc = &arc;
    // A torus meets a corner with its tube: the probe runs from the tube's centre on the side
    // of the contact farther out, and a contact on the flat bottom is taken below that centre,
    // so that the probe looks into the corner and not into the floor under the cutter.
    if (m->tool->type == tool_type_torus) torus_probe_record(*m->tool, &pt);
    vec3 p{}, q{};
    // A one-point curve fails the station only where the middle of the two contacts is the
    // centre: a flat end straddling a valley, its rim on both flanks at its own height. There is
    // no direction to probe in; the corner is refused, as the probe refuses it where the middle
    // lies just off the centre (sideways at the tip's height it meets a flank within the radius).
    if (refcurve_station(&one, 0.0, &p, &q, 2.0 * radius, 1.5 * radius, nullptr) <= 0) return 0;
    tool_shape ball{};
    ball.type = tool_type_ball;
    ball.radius = x;
    ball.corner = x;
    tool_shape* own = m->tool;
    const profile_section s = profile_section_new(p, q);
    // A probe that meets nothing refuses a corner whose contacts open too little.
    const bool open = contact_angle(&record->first, &record->centre, &record->second) >= corner_depth_angle;
    m->tool = &ball;
    vec3 last{};
    int beyond = 0;
    // Material lies in the corner when the probe stops outside the cutter itself; a torus is not
    // the ball of its radius around its axis.
    const int result = own->type == tool_type_torus
                           ? profile_last_contact(m, &s, &last)
                           : depth_probe(m, &s, record->centre, radius + rest_len_tol, !open, &beyond);
    m->tool = own;
    // A flat end's probe starts on its bottom face, which may rest on material right under it:
    // the probe meets material at once, no farther from the centre than the cutter reaches.
    if (result == profile_start_blocked && own->type == tool_type_flat) return 0;
    if (result >= 0) {
        if (result == profile_contact_none && !open) return 0;
        if (own->type == tool_type_torus)
            return cutter_clearance(*own, record->centre, last) > rest_len_tol ? 1 : 0;
        return beyond;
    }
    (void)msg_double(profile_msg_class, profile_msg_last_point, "* Error CompLastProfPoint", 0.0);
    return -1;
}

int profile_line_path(model* m, const bicontact_point* start, bicontact_curve* curve, rif_list* list,
                      double x) {
    if (m == nullptr || m->tool == nullptr || start == nullptr || curve == nullptr) return -1;
    curve->count = 0;
    rest_model_install(m);
    profile_line line{};
    if (profile_line_start(start, &line) < 0) {
        debug_msg(profile_msg_get_line, "* Ende Fehler get_line");
        return -1;
    }
    if (profile_line_on_model(m, &line) == 0) return 1;
    direction_state fwd{m, curve, list, x, 1, 1.0};
    int r = trace_direction(fwd, *start, line, 0.0, false);
    if (r <= 0) return r == 0 ? 1 : r;

    const double step = profile_base_step();
    g_rest_state.current_step = step;
    const bicontact_point from = curve->count > 0 ? curve->points[0] : *start;
    if (profile_line_next(&from, -step, &line) < 0) {
        debug_msg(profile_msg_next_line, "* Ende Fehler next_line");
        return -1;
    }
    if (profile_line_on_model(m, &line) != 0) {
        direction_state bwd{m, curve, list, x, 0, -1.0};
        const double p0 = (curve->count > 0 ? curve->arc[0] : 0.0) - step;
        r = trace_direction(bwd, from, line, p0, true);
        if (r <= 0) return r == 0 ? 1 : r;
    }
    return refine_curve(m, curve, x);
}

int profile_lines_at_points(model* m, const bicontact_curve* source, bicontact_curve* out, double x) {
    if (m == nullptr || source == nullptr || out == nullptr || out->flags == nullptr ||
        out->capacity < source->count)
        return -1;
    rest_model_install(m);
    for (std::int32_t i = 0; i < source->count; ++i) {
        if (cancel_poll() != 0) return -2;
        profile_line line{};
        bicontact_point rec{};
        out->flags[i] = 0;
        if (profile_line_across(&source->points[i], &line) < 0) {
            debug_msg(profile_msg_profil_line, "* Ende Fehler profil_line");
            continue;
        }
        if (profile_line_corner(&line.start, m, &line.end, &rec, x, nullptr) < 0 &&
            (profile_line_across_wide(&source->points[i], &line) <= 0 ||
             profile_line_corner(&line.start, m, &line.end, &rec, x, nullptr) < 0))
            continue;
        out->points[i] = rec;
        out->arc[i] = source->arc[i];
        out->flags[i] = 1;
        profile_show_point(&rec.centre);
        profile_show_segment(&rec.first, &rec.second);
    }
    out->count = source->count;
    return 1;
}

int curve_refine_needed(const bicontact_curve* c, int a, int b, int cc, double step, double factor) {
    if (a < 0 || b < 0 || cc < 0 || a >= c->count || b >= c->count || cc >= c->count) return 0;
    const vec3 ab = rv_sub(c->points[b].centre, c->points[a].centre);
    const vec3 bc = rv_sub(c->points[cc].centre, c->points[b].centre);
    const double d = rv_len(ab);
    vec3 r{}, s{};
    if (d <= rest_len_tol || !rv_unit(ab, &r) || !rv_unit(bc, &s)) return 0;
    const double rs = rv_dot(r, s);
    if (rs <= (d >= step - rest_len_tol ? refine_cos_long : refine_cos_short)) return 1;
    const double hs = std::hypot(bc.x, bc.y);
    return rs <= refine_cos_straight && hs * factor < std::fabs(bc.z) ? 1 : 0;
}

int curve_refine_in_order(const bicontact_curve* c, int a, int b, int cc, const bicontact_point* added) {
    if (a < 0 || b < 0 || cc < 0 || a >= c->count || b >= c->count || cc >= c->count) return 1;
    vec3 r{}, p{}, mm{};
    if (!rv_unit(rv_sub(c->points[b].centre, c->points[a].centre), &r) ||
        !rv_unit(rv_sub(c->points[b].centre, added->centre), &p) ||
        !rv_unit(rv_sub(c->points[cc].centre, c->points[b].centre), &mm))
        return 0;
    return rv_dot(mm, p) + rest_len_tol >= rv_dot(mm, r) ? 1 : 0;
}

int record_in_boundary(const boundary_rec* b, const bicontact_point* r, int use_mid) {
    if (b == nullptr || b->kind == 1 || g_cfg_block.trim_bnd != 0) return 1;
    const vec3 p = use_mid != 0 ? rv_mid(r->first, r->second) : r->centre;
    if (boundary_tri_inside(&p) == 0) return 0;  // -1: no triangulated boundary is kept
    return boundary_contains_point(b, &p) != 0 ? 1 : 0;
}

int curve_end_rises(const bicontact_curve* c, int at_end) {
    if (c->count < 2) return 0;
    const vec3& e = c->points[at_end != 0 ? c->count - 1 : 0].centre;
    const vec3& n = c->points[at_end != 0 ? c->count - 2 : 1].centre;
    const double l = rv_dist(e, n);
    return l > 0.0 && (e.z - n.z) / l > curve_rise_limit ? 1 : 0;
}

int record_near_point(double radius, const vec3* p, const bicontact_point* r) {
    return rv_dist(r->centre, *p) <= record_near_factor * radius ? 1 : 0;
}

double contact_angle(const vec3* a, const vec3* m, const vec3* b) {
    vec3 u{}, v{};
    if (!rv_unit(rv_sub(*a, *m), &u) || !rv_unit(rv_sub(*b, *m), &v)) return 0.0;
    return acos_clamped(rv_dot(u, v));
}

}  // namespace tarnwick
