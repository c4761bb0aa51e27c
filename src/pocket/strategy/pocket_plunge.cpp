// Helix and ramp plunges of the pocket output (see pocket_plunge.h). Helix and ramp heights
// are sent as computed, without the tool reference offset.
#include "pocket/strategy/pocket_plunge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "cycle/base/capacity.h"
#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/strategy/pocket_output.h"

namespace tarnwick {

namespace {

// Shared cut-off for heights, radii, angles and segment lengths; a value below it counts as zero
// before anything is divided by it or stepped with it.
constexpr double plunge_zero = 1e-5;
constexpr double arc_radius_min = 1e-4;
// In radians; keeps the last interpolated point of an arc from landing on top of its exact end
// point.
constexpr double arc_sweep_margin = 1e-4;
// Covers what the truncated step count leaves out: two points at the bottom, the clamped last step
// and the closing centre point, with some to spare.
constexpr int helix_spare_points = 10;

bool collecting() { return g_pocket_state.pocket_output.collector_switch != 0; }
double pt_dist(pt2 a, pt2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Writes the feed as a factor on FX, so 300 reduced against 1000 in the plane gives the ratio 0.3.
// A reduced feed that is not above epsilon writes nothing and the feed stays as it was.
void reduced_feed_args() {
    const pocket_move_settings& m = g_pocket_state.pocket_moves;
    if (m.reduced_feedrate <= g_pocket_state.pocket_epsilon) return;
    (void)cycle_arg(g_pocket_state.pocket_current_cycle, "aliasUse", "reducedFeedrate");
    const double ratio = m.plane_feedrate != 0.0 ? m.reduced_feedrate / m.plane_feedrate : 1.0;
    char text[num_format_size + 8];
    std::snprintf(text, sizeof text, "%s*%s", "FX", num_text(ratio).text);
    (void)cycle_arg(g_pocket_state.pocket_current_cycle, "tr", text);
}

// Counter-clockwise sweep of an arc from its start to its end, in (0, 2 pi].
double arc_sweep(const pocket_element& e) {
    const double a0 = std::atan2(e.sy - e.cy, e.sx - e.cx);
    const double a1 = std::atan2(e.ey - e.cy, e.ex - e.cx);
    // Swapping the operands for the other direction measures the travel along the motion. From 170
    // to -170 degrees with dir 1 the difference is -340, and one added turn makes it 20;
    // coinciding ends give a full turn.
    double d = e.dir == 1 ? a1 - a0 : a0 - a1;
    while (d <= 0.0) d += 2.0 * std::numbers::pi;
    return d;
}

// A ramp that cannot be made: the buffered start of the pass goes out as an ordinary pass (a
// new pass with its vertical plunge) instead of being dropped with the buffer.
int ramp_give_up() {
    pocket_output_state& s = g_pocket_state.pocket_output;
    // The count is saved and the ramp state cleared before the loop, so a ramp_flush reached while
    // emitting finds nothing pending. The elements themselves stay in the buffer until they are
    // read.
    const int count = s.ramp_count;
    s.ramp_count = 0;
    s.ramp_pending = 0;
    s.new_pass = 1;
    for (int i = 0; i < count; ++i) (void)pocket_emit_element(&s.ramp_buffer[i]);
    return -1;
}

}  // namespace

void helix_free(helix_point_list* h) {
    if (h == nullptr) return;
    sys_free(h->points);
    sys_free(h);
}

// Returns 1 when the helix has room, 0 when a contour is in the way and -1 without memory;
// helix_points goes on only with 1.
int helix_fits(pt2 p, double r, double zb) {
    // Radius swept by the tool's edge, in output units: allowance and tool radius are scaled down,
    // r already is. Allowance 0.5, tool radius 5, scale 1 and r 3 give 8.5; taking off epsilon
    // lets a helix that just touches a contour pass.
    const double rho = (g_pocket_state.pocket_contour_allowances[0] + g_pocket_state.pocket_tool_radius) /
                           g_pocket_state.pocket_scale +
                       r - g_pocket_state.pocket_epsilon;
    const mem_owner<pocket_element> work(capacity_alloc<pocket_element>(pocket_work_max));
    if (!work) {
        pocket_report_error(3020);
        return -1;
    }
    const pocket_element circle = elem_make_arc(p.x, p.y, p.x + rho, p.y, p.x + rho, p.y, rho, 1, 0);
    const int contours = layer_count("INPUT");
    for (int i = 0; i < contours; ++i) {
        layer_entry header{};
        if (layer_get("INPUT", work.get(), &header, i) < 0 || header.count <= 0) continue;
        // A contour whose top is not above the helix bottom cannot be hit.
        if (header.z_top < zb + g_pocket_state.pocket_epsilon) continue;
        contour_scale_down(work.get(), header.count);
        pt2 first{};
        (void)elem_get_point(work.get(), &first, 1);
        // The crossing test alone misses a contour lying wholly inside the circle, so its first
        // point is checked against the radius too. A contour that surrounds the circle passes both
        // tests.
        if (circle_cuts_contour(&circle, work.get(), header.count) > 0 || pt_dist(first, p) < rho) {
            pocket_report_error(3123);
            return 0;
        }
    }
    return 1;
}

// Builds the list from the bottom up: centre and rim at zb, the rising turns, then the centre at
// the top. The caller owns the result and releases it with helix_free; null stands for degenerate
// input, a helix that does not fit or a failed allocation.
helix_point_list* helix_points(pt2 p, double r, double step, double angle, int s, double zt,
                               double zb) {
    if (std::fabs(zt - zb) < plunge_zero || std::fabs(r) < plunge_zero ||
        std::fabs(step) < plunge_zero)
        return nullptr;
    if (helix_fits(p, r, zb) != 1) return nullptr;
    // Rise per step is the chord between neighbouring points times the slope: r 10 and a step of
    // 60 degrees give a chord of 10, and with a tangent of 0.1 a rise of 1.
    const double dz = 2.0 * r * std::sin(step / 2.0) * std::tan(angle);
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // rises.
    if (!(dz > 0.0) || !std::isfinite(dz)) return nullptr;
    const double points = std::trunc((zt - zb) / dz) + helix_spare_points;
    // Refuse a helix whose point count does not fit the list's counter.
    if (!(points < 1e8)) return nullptr;
    helix_point_list* h = capacity_alloc<helix_point_list>(1);
    if (h == nullptr) return nullptr;
    h->capacity = static_cast<std::int32_t>(points);
    h->count = 0;
    h->points = capacity_alloc<vec3>(h->capacity);
    if (h->points == nullptr) {
        helix_free(h);
        return nullptr;
    }
    auto add = [h](double x, double y, double z) {
        if (h->count >= h->capacity) return false;
        h->points[h->count++] = {x, y, z};
        return true;
    };
    double vx = r, vy = 0.0, z = zb;
    bool ok = add(p.x, p.y, zb) && add(p.x + vx, p.y + vy, zb);
    // A positive s turns counter-clockwise while the list climbs; since helix_output walks the
    // list backwards, the tool descends in the opposite sense.
    const double c = std::cos(s * step), sn = std::sin(s * step);
    // The tolerance prevents an extra, almost flat step when the summed heights end just short of
    // zt by rounding.
    while (ok && z < zt - plunge_zero) {
        const double nx = vx * c - vy * sn;
        vy = vx * sn + vy * c;
        vx = nx;
        // The last step is shortened to end on zt: from 0 to 2.5 with a rise of 1 the heights are
        // 1, 2 and 2.5.
        z = std::min(z + dz, zt);
        ok = add(p.x + vx, p.y + vy, z);
    }
    if (ok) ok = add(p.x, p.y, z);
    if (!ok) {
        helix_free(h);
        return nullptr;
    }
    return h;
}

// Reading from last to first turns the climbing list into a descent that starts and ends at the
// centre.
void helix_output(const helix_point_list* h) {
    if (h == nullptr) return;
    reduced_feed_args();
    for (int i = h->count - 1; i >= 0; --i)
        (void)path_feed_xyz(g_pocket_state.pocket_current_cycle, h->points[i].x, h->points[i].y, h->points[i].z);
}

// Decides whether the move to p opens a pass that must be ramped. p and last_point are both in
// unscaled units, hence the divisions by the scale on output.
void ramp_prepare(pt2 p) {
    pocket_state& ks = g_pocket_state;
    pocket_output_state& s = g_pocket_state.pocket_output;
    if (collecting() || g_pocket_state.pocket_moves.plunge_type != pocket_plunge_ramp) return;
    const double d = pt_dist(s.last_point, p);
    if (s.last_valid && d > ks.pocket_epsilon) {
        s.new_pass = 1;
    } else if (s.new_pass == 0) {
        return;
    }
    // A gap below twice the step ratio times the tool radius is fed across directly and needs no
    // ramp; ratio 0.5 and radius 5 allow just over 5.
    if (s.first_pass == 0 && s.last_valid &&
        d < 2.0 * ks.pocket_step_ratio * ks.pocket_tool_radius + ks.pocket_epsilon) {
        s.new_pass = 0;
        (void)path_feed_xy(ks.pocket_current_cycle, p.x / ks.pocket_scale, p.y / ks.pocket_scale);
    }
    // The plunge is handed over to ramp_pending, so new_pass is cleared in either case.
    if (s.new_pass) s.ramp_pending = 1;
    s.new_pass = 0;
}

// Returns 1 when stored, -1 when the buffer is full and -2 when the gap to the previous element is
// too wide to bridge. Buffered elements are in output units, so the tool radius is scaled down
// here, unlike in ramp_prepare.
int ramp_buffer_add(const pocket_element* e) {
    pocket_output_state& s = g_pocket_state.pocket_output;
    if (s.ramp_count > 0) {
        const pt2 q = elem_end(s.ramp_buffer[s.ramp_count - 1]);
        pt2 st{};
        (void)elem_get_point(e, &st, 1);
        const double d = pt_dist(q, st);
        if (d > 2.0 * g_pocket_state.pocket_step_ratio *
                        (g_pocket_state.pocket_tool_radius / g_pocket_state.pocket_scale) +
                    g_pocket_state.pocket_epsilon)
            return -2;
        // A small gap is closed with a line, which keeps the buffered path continuous for
        // elements_to_polyline.
        if (d > g_pocket_state.pocket_epsilon) {
            if (s.ramp_count >= pocket_ramp_buffer_max) return -1;
            s.ramp_buffer[s.ramp_count++] = elem_make_line(q.x, q.y, st.x, st.y, 0);
        }
    }
    if (s.ramp_count >= pocket_ramp_buffer_max) return -1;
    s.ramp_buffer[s.ramp_count++] = *e;
    return 1;
}

// x is the angular step for arcs in radians; zero or less reduces each arc to its chord. Elements
// add only their end points, which relies on each one starting where the previous ended. Output
// stops quietly at max points.
int elements_to_polyline(pt2* points, int max, const pocket_element* e, int n, double x) {
    if (max <= 0 || n <= 0) return 0;
    int count = 0;
    auto add = [&](pt2 p) {
        if (count < max) points[count++] = p;
    };
    pt2 st{};
    (void)elem_get_point(&e[0], &st, 1);
    add(st);
    for (int i = 0; i < n && count < max; ++i) {
        const pocket_element& el = e[i];
        if (elem_is_line(el)) {
            add(elem_end(el));
        } else if (elem_is_arc(el)) {
            if (el.r < arc_radius_min) continue;
            const double sweep = arc_sweep(el);
            const double a0 = std::atan2(el.sy - el.cy, el.sx - el.cx);
            if (x > 0.0) {
                // A sweep of 1.0 with step 0.4 gives points at 0.4 and 0.8 before the end point; a
                // sweep of 0.8 gives only 0.4.
                for (double a = x; a < sweep - arc_sweep_margin && count < max; a += x) {
                    const double ang = a0 + el.dir * a;
                    add({el.cx + el.r * std::cos(ang), el.cy + el.r * std::sin(ang)});
                }
            }
            add(elem_end(el));
        }
    }
    return count;
}

double polyline_length(const pt2* points, int n) {
    double len = 0.0;
    for (int i = 1; i < n; ++i) len += pt_dist(points[i - 1], points[i]);
    return len;
}

// Shortens the polyline in place and returns how many points remain in use. Points at 0, 10 and 20
// cut at length 14 leave 4 for the second segment, so the last point moves to 14 and 3 is
// returned. A polyline shorter than length is left unchanged.
int polyline_cut_at_length(pt2* points, int n, double length) {
    double rest = length;
    for (int i = 1; i < n; ++i) {
        const double seg = pt_dist(points[i - 1], points[i]);
        if (seg >= rest) {
            // Avoids dividing zero by zero when two points coincide and no length is left.
            const double f = seg < plunge_zero ? 0.0 : rest / seg;
            points[i] = {points[i - 1].x + f * (points[i].x - points[i - 1].x),
                         points[i - 1].y + f * (points[i].y - points[i - 1].y)};
            return i + 1;
        }
        rest -= seg;
    }
    return n;
}

// Descends by walking the buffered path to and fro at slope b, then emits the same path at full
// depth. a is the arc step for the polyline. Returns 1 when done or while collecting, 0 for an
// empty buffer and -1 after giving up.
int ramp_emit(double a, double b, double zt, double zb) {
    pocket_state& ks = g_pocket_state;
    pocket_output_state& s = g_pocket_state.pocket_output;
    const pocket_move_settings& m = g_pocket_state.pocket_moves;
    cycle_class* c = ks.pocket_current_cycle;
    const double ref = g_pocket_state.pocket_tool_reference_offset;
    if (collecting()) return 1;
    if (s.ramp_count == 0) return 0;
    double h = zt - zb;
    // The start height and the total drop grow together, so the ramp begins above the surface yet
    // still ends at zb.
    if (s.last_valid == 0 || m.retract_each_plane) {
        const double lift = 0.1 * m.infeed_depth + g_pocket_state.pocket_ramp_add_clearance;
        zt += lift;
        h += lift;
    }
    if (std::fabs(h) < plunge_zero || std::fabs(a) < plunge_zero || std::fabs(b) < plunge_zero)
        return ramp_give_up();
    const mem_owner<pt2> poly(capacity_alloc<pt2>(pocket_ramp_points_max));
    if (!poly) return ramp_give_up();
    pt2 s0{};
    (void)elem_get_point(&s.ramp_buffer[0], &s0, 1);
    // last_point is kept unscaled while the buffer is in output units.
    const pt2 last{s.last_point.x / ks.pocket_scale, s.last_point.y / ks.pocket_scale};
    if (s.last_valid && (pt_dist(last, s0) >=
                             2.0 * ks.pocket_step_ratio * ks.pocket_tool_radius / ks.pocket_scale + ks.pocket_epsilon ||
                         m.retract_each_plane)) {
        if (m.retract_each_plane) {
            s.current_height = ref + m.retract_plane;
            (void)path_rapid_z(c, s.current_height);
        } else {
            s.current_height += m.clearance_distance;
            (void)path_rapid_z(c, s.current_height);
        }
    }
    s.first_pass = 0;
    if (s.last_valid && !m.retract_each_plane && !(m.clearance_distance - ks.pocket_epsilon < s.current_height)) {
        (void)path_feed_xy(c, s0.x, s0.y);
    } else {
        (void)path_rapid_xy(c, s0.x, s0.y);
    }
    if (s.first_rapid) {
        s.current_height = ref + m.retract_plane;
        (void)path_rapid_z(c, s.current_height);
        s.first_rapid = 0;
    }
    if (s.last_valid == 0 || m.surface + m.clearance_distance < s.current_height) {
        s.current_height = 0.1 * m.infeed_depth + m.surface + m.clearance_distance + ref;
        (void)path_rapid_z(c, s.current_height);
    }
    reduced_feed_args();
    pt2* p = poly.get();
    const int n = elements_to_polyline(p, pocket_ramp_points_max, s.ramp_buffer, s.ramp_count, a);
    const double tb = std::tan(b);
    // Half of the distance to walk, because every outward stretch is also walked back. A drop of 2
    // at a tangent of 0.1 needs 20, so half is 10; a polyline of length 4 gives two full rounds
    // and a rest of 2, in all 16 + 4.
    const double half = h / tb / 2.0;
    const double len = polyline_length(p, n);
    (void)path_feed_xyz(c, p[0].x, p[0].y, zt);
    s.last_point = {p[0].x * ks.pocket_scale, p[0].y * ks.pocket_scale};
    s.last_valid = 1;
    double w = 0.0;
    auto send = [&](int from, int to) {
        // The height comes from the total distance walked, so errors do not add up from step to
        // step, and the clamp keeps rounding from going below zb.
        w += pt_dist(p[from], p[to]);
        (void)path_feed_xyz(c, p[to].x, p[to].y, std::max(zt - tb * w, zb));
    };
    if (n >= 2 && len > plunge_zero) {
        // A ramp angle that gives no finite number of rounds still walks the polyline once.
        const double rounds = std::trunc(half / len);
        // The cap keeps the conversion to long in range and the loop finite.
        const long k = std::isfinite(rounds) ? static_cast<long>(std::min(rounds, 1e6)) : 0;
        const double rest = half - static_cast<double>(k) * len;
        for (long round = 0; round < k; ++round) {
            for (int i = 1; i < n; ++i) send(i - 1, i);
            for (int i = n - 2; i >= 0; --i) send(i + 1, i);
        }
        // Has to follow the full rounds, since it overwrites a point of the polyline they walk.
        const int mcount = polyline_cut_at_length(p, n, rest);
        for (int i = 1; i < mcount; ++i) send(i - 1, i);
        // Walking back ends the ramp at p[0], where the buffered path starts.
        for (int i = mcount - 2; i >= 0; --i) send(i + 1, i);
    }
    (void)cycle_arg(c, "aliasUse", "FX");
    (void)cycle_arg(c, "tr", "FX");
    s.current_height = zb;
    s.new_pass = 0;
    s.first_pass = 0;
    const int count = s.ramp_count;
    s.ramp_count = 0;
    s.ramp_pending = 0;
    // The ramp leaves a sloping floor, so the buffered path is cut again at zb. The ramp state is
    // already cleared, which keeps this from starting another ramp.
    for (int i = 0; i < count; ++i) (void)pocket_emit_element(&s.ramp_buffer[i]);
    return 1;
}

// Does nothing unless ramp_prepare has left a ramp pending. The bottom uses the absolute depth, so
// either sign of depth goes down from the surface; the flags are cleared whatever ramp_emit
// returns.
void ramp_flush() {
    pocket_state& ss = g_pocket_state;
    pocket_output_state& s = ss.pocket_output;
    if (collecting() || s.ramp_pending == 0) return;
    (void)ramp_emit(ss.pocket_moves.helix_angle_step, ss.pocket_moves.plunge_angle, ss.pocket_moves.surface,
                    ss.pocket_moves.surface - std::fabs(ss.pocket_moves.depth));
    s.new_pass = 0;
    s.ramp_pending = 0;
}

}  // namespace tarnwick
