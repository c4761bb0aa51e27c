// The element output of the pocket kernel (see pocket_output.h). Elements arrive in output
// units; the remembered last point and element are kept in computation units.
#include "pocket/strategy/pocket_output.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cycle/base/capacity.h"
#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/strategy/link_arcs.h"
#include "pocket/strategy/pocket_class.h"
#include "pocket/strategy/pocket_plunge.h"
#include "pocket/strategy/tolerances.h"

namespace tarnwick {

namespace {

// Upper limit on halving a leaving element; ten halvings leave about 1/1024 of it.
constexpr int leaving_visits_max = 10;
constexpr double cc_direction_min = 1e-6;
constexpr double mark_near = 0.00001;

// While this holds, elements go into the collector and the records of this file that test it are
// held back.
bool collecting() { return g_pocket_state.pocket_output.collector_switch != 0; }

// The pocket class's own record when c is it (no other record carries the class's code), else
// null.
pocket_class* own_record(cycle_class* c) {
    return c != nullptr && c->cycle_code == pocket_cycle_code ? static_cast<pocket_class*>(c) : nullptr;
}

pocket_element scaled_down(const pocket_element& e) {
    pocket_element c = e;
    elem_scale_down(&c);
    return c;
}

double pt_dist(pt2 a, pt2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

void arg_pair(const char* name, const char* value) {
    (void)cycle_arg(g_pocket_state.pocket_current_cycle, name, value);
}

// Writes the travel direction at the start of a pass as a unit vector behind the orientation sign.
// For an arc it is the radius at the start point turned by 90 degrees, to the left for dir 1 and
// to the right otherwise.
void cc_direction_record(const pocket_element& e) {
    if (collecting() || !g_pocket_state.pocket_moves.cutter_compensation) return;
    pt2 u{};
    if (elem_is_line(e)) {
        u = {e.sx - e.cx, e.sy - e.cy};
    } else if (elem_is_arc(e)) {
        const double sgn = e.dir == 1 ? 1.0 : -1.0;
        u = {sgn * (e.cy - e.sy), sgn * (e.sx - e.cx)};
    } else {
        return;
    }
    const double len = std::hypot(u.x, u.y);
    // Too short a vector has no usable direction; leaving here also keeps the division below away
    // from zero.
    if (len <= cc_direction_min) return;
    char text[3 * num_format_size + 8];
    std::snprintf(text, sizeof text, "%s%s;%s", g_pocket_state.pocket_moves.orientation >= 0 ? "+1;" : "-1;",
                  num_text(u.x / len).text, num_text(u.y / len).text);
    (void)emit_text_pair(g_pocket_state.pocket_current_cycle, 10, 301, "CCdirX", text);
}

void cc_side_record() {
    if (collecting() || !g_pocket_state.pocket_moves.cutter_compensation) return;
    arg_pair("CCX", g_pocket_state.pocket_moves.orientation > 0 ? "leftOfContour" : "rightOfContour");
    arg_pair("tr", "CCX");
}

void cc_off_record() {
    if (collecting() || !g_pocket_state.pocket_moves.cutter_compensation) return;
    arg_pair("tr", "CC0X");
}

// The sign of the depth does not matter: surface 2 with depth 10 or -10 gives -8.
double level_bottom() {
    return g_pocket_state.pocket_moves.surface - std::fabs(g_pocket_state.pocket_moves.depth);
}

// Joins the end of l to the start of e while the tool stays down. Both must be in output units, as
// must r. It calls link_arcs directly, so the radius is not halved against the input contours as
// in link_arc_build.
void infeed_arc_link(double r, const pocket_element& e, const pocket_element& l) {
    if (collecting()) return;
    pt2 from{}, to{}, t_from{}, t_to{};
    if (elem_get_point(&l, &from, 2) == 0 || elem_get_point(&e, &to, 1) == 0) return;
    // Without a tangent at both ends no arcs can be fitted, so a straight feed closes the gap.
    if (elem_tangent(&l, &t_from, 2) == 0 || elem_tangent(&e, &t_to, 1) == 0) {
        (void)path_feed_xy(g_pocket_state.pocket_current_cycle, to.x, to.y);
        return;
    }
    pocket_element link[3]{};
    const int n = link_arcs(from, t_from, to, t_to, r, link);
    if (n <= 0) {
        // No arc radius joins the two: the straight link keeps the path connected.
        (void)path_feed_xy(g_pocket_state.pocket_current_cycle, to.x, to.y);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const pt2 end = elem_end(link[i]);
        if (elem_is_arc(link[i])) {
            (void)path_arc_xy(g_pocket_state.pocket_current_cycle, link[i].dir <= 0 ? 1 : 0, end.x, end.y, link[i].cx,
                              link[i].cy);
        } else {
            (void)path_feed_xy(g_pocket_state.pocket_current_cycle, end.x, end.y);
        }
    }
}

// The order of the tests decides: stock mode comes first, then evaluate_rif, and the open edge is
// looked at only for elements with a non-negative tag. The sides are swapped between the two uses:
// an orientation below 1 gives "right" in stock mode but "left" at an open edge.
const char* start_kind(const pocket_element& e, pt2 p1) {
    const int o = g_pocket_state.pocket_moves.orientation;
    if (g_pocket_state.pocket_stock_mode) return o < 1 ? "right" : "left";
    if (g_pocket_state.pocket_moves.evaluate_rif) return "plunge";
    if (!g_pocket_state.pocket_moves.stock_outin) return "drill";
    if (e.tag < 0) return "plunge";
    if (point_on_input_open_edge(p1) || collector_has_point(p1)) return o < 1 ? "left" : "right";
    return "drill";
}

// Closes the contour still open from the pass before, moves above p1, goes down to the level and
// opens the next contour. The closing order (compensation off, contour end, part end) mirrors the
// opening order at the end, so the records stay nested.
void start_new_pass(const pocket_element& e, pt2 p1) {
    pocket_output_state& s = g_pocket_state.pocket_output;
    const pocket_move_settings& m = g_pocket_state.pocket_moves;
    cycle_class* c = g_pocket_state.pocket_current_cycle;
    const double ref = g_pocket_state.pocket_tool_reference_offset;
    const double zb = level_bottom();
    // first_pass is 0 while a contour is open; pocket_level_end closes the contour itself and sets
    // it back to 1, which keeps this block from closing it twice.
    if (s.first_pass == 0) {
        cc_off_record();
        (void)path_contour_end(c);
        if (s.part_number >= 0) (void)job_part_end(c, s.part_number, "", "");
        (void)part_number_next();
        s.current_height = ref + m.retract_plane;
        (void)path_rapid_z(c, s.current_height);
    }
    s.new_pass = 0;
    cc_direction_record(e);
    // When the tool stays down between planes, later passes of a level are reached at feed instead
    // of rapid.
    if (!m.retract_each_plane && s.first_pass == 0) {
        (void)path_feed_xy(c, p1.x, p1.y);
    } else {
        (void)path_rapid_xy(c, p1.x, p1.y);
    }
    if (s.first_rapid) {
        s.current_height = ref + m.retract_plane;
        (void)path_rapid_z(c, s.current_height);
        s.first_rapid = 0;
    }
    s.first_pass = 0;
    // A helix begins a tenth of the infeed depth above the surface, so an infeed depth of 5 lifts
    // the approach height by 0.5.
    const double u = m.plunge_type == pocket_plunge_helical ? 0.1 * m.infeed_depth : 0.0;
    // Moves to the clearance height when the tool is above it or no last position is valid. A tool
    // already at or below it is not lifted.
    if (s.last_valid == 0 || m.surface + m.clearance_distance < s.current_height) {
        (void)path_rapid_z(c, m.surface + m.clearance_distance + ref + u);
        s.current_height = m.surface + m.clearance_distance + ref;
    }
    bool vertical = true;
    if (m.plunge_type == pocket_plunge_vertical_feed) {
        arg_pair("aliasUse", "FZ");
        arg_pair("tr", "FZ");
    } else if (m.plunge_type == pocket_plunge_helical) {
        helix_point_list* h =
            helix_points(p1, m.helix_radius, m.helix_angle_step, m.plunge_angle, -m.orientation,
                         m.surface + 0.1 * m.infeed_depth + g_pocket_state.pocket_ramp_add_clearance, zb);
        if (h != nullptr) {
            helix_output(h);
            helix_free(h);
            vertical = false;
        }
    }
    // Also the fallback for a helix: when helix_points returns null, the tool feeds straight down
    // to the level.
    if (vertical) {
        s.current_height = ref + zb;
        (void)path_feed_z(c, s.current_height);
    }
    // The plunge may have switched to the Z feed, so the plane feed is selected again before the
    // contour begins.
    arg_pair("aliasUse", "FX");
    arg_pair("tr", "FX");
    (void)path_value(c, "start", start_kind(e, p1));
    ++s.plunge_count;
    (void)path_value(c, "surface", num_text(m.surface).text);
    (void)path_value(c, "depth", num_text(m.depth).text);
    if (s.part_number >= 0) (void)job_part_begin(c, s.part_number, "", "");
    cc_side_record();
    (void)path_contour_begin(c, nullptr, nullptr, nullptr);
}

void pocket_mark_update(const pocket_element& e);

}  // namespace

// The run list and the collector elements are owned here and have to be freed before the state is
// overwritten, since that drops the pointer to the run list.
void pocket_output_reset() {
    contour_runs_free(g_pocket_state.pocket_output.contour_runs);
    for (pocket_collector_chunk_rec& chunk : g_pocket_state.collector) sys_free(chunk.elems);
    g_pocket_state.collector.clear();
    g_pocket_state.pocket_output = pocket_output_state{};
}

// Restarts the plunge count and requests a new pass on every call, even while collecting. The
// header itself goes out once, as long as header_pending is set.
void pocket_write_tool_header() {
    pocket_output_state& s = g_pocket_state.pocket_output;
    const pocket_move_settings& m = g_pocket_state.pocket_moves;
    cycle_class* c = g_pocket_state.pocket_current_cycle;
    s.plunge_count = 0;
    s.new_pass = 1;
    if (s.header_pending == 0 || collecting() || c == nullptr) return;
    (void)cycle_alias_def(c, "FX", "FX", num_text(m.plane_feedrate).text, "1");
    (void)cycle_alias_def(c, "FZ", "FZ", num_text(m.z_feedrate).text, "1");
    (void)cycle_alias_def(c, "reducedFeedrate", "FX", num_text(m.reduced_feedrate).text, "1");
    static constexpr const char* keys[][2] = {{"toolName", "T"},
                                              {"planeFeedrate", "FX"},
                                              {"zFeedrate", "FZ"},
                                              {"spindleSpeed", "S"},
                                              {"spindleRotation", "SR"}};
    for (const auto& k : keys) {
        // Keys missing from the parameters are left out of the header; the owner releases each
        // text after use.
        const mem_owner<char> value(param_get(c->params, k[0]));
        if (value) arg_pair(k[1], value.get());
    }
    arg_pair("aliasUse", "FX");
    arg_pair("tr", "FX");
    arg_pair("tr", "S");
    arg_pair("tr", "SR");
    arg_pair("cycleFct", "pocketMilling");
    (void)cycle_arg_number(c, "clearancePlane", m.clearance_plane);
    arg_pair("CPLANE", num_text(m.clearance_plane).text);
    (void)cycle_arg_number(c, "clearanceDistance", m.clearance_distance);
    arg_pair("CDIST", num_text(m.clearance_distance).text);
    (void)cycle_arg_number(c, "retractPlane", m.retract_plane);
    arg_pair("RPLANE", num_text(m.retract_plane).text);
    // The frame text belongs to the pocket cycle's own record.
    if (pocket_class* p = own_record(c); p != nullptr && p->frame != nullptr) {
        arg_pair("frame", p->frame);
        if (p->frameOn == 1) {
            arg_pair("tr", "frameOn");
            // Cleared so that a later header does not switch the frame on again.
            p->frameOn = 0;
        }
    }
    s.header_pending = 0;
}

// Recomputes the centre from the end points and the radius: halfway along the chord, then sideways
// to the left for dir 1 and to the right otherwise, which yields the arc of at most 180 degrees.
// From (0,0) to (6,0) with radius 5 and dir 1, h is sqrt(25 - 9) = 4 and the centre (3,4). A chord
// near zero or longer than the diameter leaves the arc unchanged.
void arc_centre_from_chord(pocket_element* arc) {
    const double dx = arc->ex - arc->sx;
    const double dy = arc->ey - arc->sy;
    const pt2 n = arc->dir == 1 ? pt2{-dy, dx} : pt2{dy, -dx};
    const double k = std::hypot(dx, dy);
    if (k < output_chord_zero) return;
    const double h2 = arc->r * arc->r - (k / 2.0) * (k / 2.0);
    if (h2 < 0.0) return;
    const double h = std::sqrt(h2);
    arc->cx = (arc->sx + arc->ex) / 2.0 + h * n.x / k;
    arc->cy = (arc->sy + arc->ey) / 2.0 + h * n.y / k;
}

// Takes an element in output units and decides how to reach it: directly, by a short link with the
// tool down, or by a new pass. The remembered point is divided by the scale for the comparison,
// and the tool radius and the chord limits likewise. Returns 1 when the element was written and 0
// when it was dropped.
int pocket_emit_element(const pocket_element* ein) {
    pocket_state& ks = g_pocket_state;
    if (ein == nullptr) return 0;
    pocket_output_state& s = g_pocket_state.pocket_output;
    pocket_element e = *ein;
    if (ks.pocket_contour_pass && s.contour_runs != nullptr) pocket_mark_update(e);
    const double zmc = std::min(ks.pocket_step_ratio, 0.5);
    const double rd = ks.pocket_tool_radius / ks.pocket_scale;
    const double eps = ks.pocket_epsilon;
    const pt2 prev{s.last_point.x / ks.pocket_scale, s.last_point.y / ks.pocket_scale};
    pt2 p1{}, p2{};
    if (elem_get_point(&e, &p1, 1) == 0 || elem_get_point(&e, &p2, 2) == 0) return 0;
    if (elem_is_arc(e)) {
        const double chord = pt_dist(p1, p2);
        // A tiny arc is dropped, but its end becomes the last point, so the gap to the next
        // element is measured from there.
        if (chord < pocket_arc_drop_chord / ks.pocket_scale) {
            s.last_point = {p2.x * ks.pocket_scale, p2.y * ks.pocket_scale};
            return 0;
        }
        if (chord < pocket_arc_refit_chord / ks.pocket_scale) arc_centre_from_chord(&e);
    }
    bool go_new_pass = false;
    if (s.new_pass == 0) {
        if (s.last_valid != 0) {
            // A larger gap than this lifts the tool even when no new pass was asked for. With
            // radius 5, step ratio 0.4 and scale 1 the limit is 4 plus epsilon; the cap of 0.5 on
            // the ratio keeps it at one tool radius plus epsilon.
            const double t = ks.pocket_stock_mode ? eps : 2.0 * zmc * rd + eps;
            if (pt_dist(prev, p1) > t) {
                s.new_pass = 1;
                go_new_pass = true;
            }
        }
    } else {
        go_new_pass = true;
    }
    if (go_new_pass) {
        const double d = pt_dist(prev, p1);
        // A requested new pass becomes a link at depth when the gap is short, in the same example
        // above epsilon and below 3.6 plus epsilon. In stock mode both bounds equal epsilon, so no
        // gap qualifies and a new pass is started.
        const double t_short = ks.pocket_stock_mode ? eps : 1.8 * zmc * rd + eps;
        if (s.first_pass == 0 && s.last_valid != 0 && d > eps && d < t_short) {
            if (std::fabs(g_pocket_state.pocket_infeed_radius) < pocket_eq_tol) {
                (void)path_feed_xy(ks.pocket_current_cycle, p1.x, p1.y);
            } else {
                infeed_arc_link(g_pocket_state.pocket_infeed_radius, e, scaled_down(s.last_element));
            }
            s.new_pass = 0;
        } else {
            start_new_pass(e, p1);
        }
    }
    if (elem_is_line(e)) {
        (void)path_feed_xy(ks.pocket_current_cycle, p2.x, p2.y);
    } else {
        (void)path_arc_xy(ks.pocket_current_cycle, e.dir == -1 ? 1 : 0, p2.x, p2.y, e.cx, e.cy);
    }
    // Kept in computation units again, the form in which the next call and pocket_level_end read
    // them.
    s.last_point = {p2.x * ks.pocket_scale, p2.y * ks.pocket_scale};
    s.last_element = e;
    elem_scale_up(&s.last_element);
    s.last_valid = 1;
    return 1;
}

// Entry point for elements in computation units. They go to the collector while collecting, to the
// ramp buffer while a ramp is pending, and otherwise to pocket_emit_element, with leaving and
// approach elements added around a new pass.
int pocket_output_element(const pocket_element* ein) {
    if (ein == nullptr) return 0;
    pocket_output_state& s = g_pocket_state.pocket_output;
    const pocket_move_settings& m = g_pocket_state.pocket_moves;
    if (collecting()) {
        if (!s.collector_first_pass) (void)collector_add(ein, s.new_pass);
        s.new_pass = 0;
        return 1;
    }
    if (m.stock_outin && collector_present()) (void)collector_add(ein, s.new_pass);
    pocket_element e = scaled_down(*ein);
    if (s.ramp_pending) {
        const int r = ramp_buffer_add(&e);
        // The buffer took the element, so nothing is written yet. On a negative result the
        // buffered ramp is emitted first: -2 starts the next ramp with this element, other values
        // end the ramp and send the element on as a plain one.
        if (r >= 0) return 1;
        (void)ramp_emit(m.helix_angle_step, m.plunge_angle, m.surface, level_bottom());
        if (r == -2) {
            s.new_pass = 1;
            s.ramp_pending = 1;
            (void)ramp_buffer_add(&e);
            return 1;
        }
        // The ramp has already brought the tool down, so the element must continue the path
        // instead of starting a pass.
        s.new_pass = 0;
        s.ramp_pending = 0;
        return pocket_emit_element(&e);
    }
    if (s.new_pass) {
        if (m.stock_only && m.leaving_type != 0 && s.last_valid) {
            const pocket_element last = scaled_down(s.last_element);
            pocket_element leave{};
            if (leaving_element_build(&last, m.orientation, &leave, m.leaving_type,
                                      m.leaving_length) == 1)
                (void)pocket_emit_element(&leave);
            // Emitting the leaving element clears the flag, so it is set again for the element
            // that follows.
            s.new_pass = 1;
        }
        // The approach element ends where e starts. Once it is written the new pass is already
        // open, and e simply continues it.
        if (m.approach_type != 0) {
            pocket_element in{};
            if (approach_element_build(&e, m.orientation, m.approach_type, m.approach_length,
                                       &in) == 1)
                (void)pocket_emit_element(&in);
        }
    }
    return pocket_emit_element(&e);
}

// Builds an element that ends at the start of e, coming from the given side; side should be 1 or
// -1, as it also becomes the arc direction. For e starting at (0,0) along +x with side 1 and
// length 2, the perpendicular line starts at (0,2), the parallel line at (-2,0), the quarter
// circle at (-2,2) and the half circle at (0,4). Returns 0 for another type and -1 when e has no
// tangent or start point.
int approach_element_build(const pocket_element* e, int side, int type, double length,
                           pocket_element* out) {
    pt2 t{}, st{};
    if (elem_tangent(e, &t, 1) == 0 || elem_get_point(e, &st, 1) == 0) return -1;
    const double a = side;
    const pt2 n{-a * t.y, a * t.x};
    const double l = length;
    switch (type) {
        case pocket_move_perpendicular:
            *out = elem_make_line(st.x + l * n.x, st.y + l * n.y, st.x, st.y, 1);
            return 1;
        case pocket_move_contour_parallel:
            *out = elem_make_line(st.x - l * t.x, st.y - l * t.y, st.x, st.y, 1);
            return 1;
        case pocket_move_quarter_circle:
            *out = elem_make_arc(st.x + l * n.x, st.y + l * n.y, st.x + l * (n.x - t.x),
                                 st.y + l * (n.y - t.y), st.x, st.y, l, side, 1);
            return 1;
        case pocket_move_half_circle:
            *out = elem_make_arc(st.x + l * n.x, st.y + l * n.y, st.x + 2 * l * n.x,
                                 st.y + 2 * l * n.y, st.x, st.y, l, side, 1);
            return 1;
        default:
            return 0;
    }
}

// Builds a line or quarter circle from the end of l and shortens it until the tool clears the
// input contours. The length is divided by the scale because l is in output units. With l ending
// at (0,0) along +x, the normal +y and a scaled length of 2, the line ends at (0,2) and the
// quarter circle at (2,2). Other types return 0.
int leaving_element_build(const pocket_element* l, int side, pocket_element* out, int type,
                          double length) {
    // Distance the leaving end must keep from a contour, in output units. Epsilon is taken off so
    // that an end lying exactly on the offset does not count as too close.
    const double m = (g_pocket_state.pocket_contour_allowances[0] + g_pocket_state.pocket_tool_radius -
                      g_pocket_state.pocket_epsilon) /
                     g_pocket_state.pocket_scale;
    const double lp = length / g_pocket_state.pocket_scale;
    pt2 p{}, t{}, n{};
    if (elem_get_point(l, &p, 2) == 0 || elem_tangent(l, &t, 2) == 0 ||
        elem_normal(l, &n, 2, side) == 0)
        return 0;
    t = {t.x * lp, t.y * lp};
    n = {n.x * lp, n.y * lp};
    if (type == pocket_move_perpendicular) {
        *out = elem_make_line(p.x, p.y, p.x + n.x, p.y + n.y, l->tag);
    } else if (type == pocket_move_quarter_circle) {
        *out = elem_make_arc(p.x + n.x, p.y + n.y, p.x, p.y, p.x + t.x + n.x, p.y + t.y + n.y, lp,
                             side, l->tag);
    } else {
        return 0;
    }
    // Holds one contour at a time. It is read afresh for each test because scaling down changes
    // the copy.
    const mem_owner<pocket_element> work(capacity_alloc<pocket_element>(pocket_work_max));
    if (!work) {
        pocket_report_error(3020);
        return -1;
    }
    const int contours = layer_count("INPUT");
    for (int visit = 0; visit < leaving_visits_max; ++visit) {
        pt2 end{};
        (void)elem_get_point(out, &end, 2);
        bool near = false;
        for (int i = 0; i < contours && !near; ++i) {
            layer_entry header{};
            if (layer_get("INPUT", work.get(), &header, i) < 0 || header.count <= 0) continue;
            contour_scale_down(work.get(), header.count);
            const pocket_element circle =
                elem_make_arc(end.x, end.y, end.x + m, end.y, end.x + m, end.y, m, 1, 0);
            const int cut = circle_cuts_contour(&circle, work.get(), header.count);
            if (cut < 0) continue;
            pt2 first{};
            (void)elem_get_point(work.get(), &first, 1);
            pocket_crossing hit[1]{};
            // The distance to the contour's first point catches a contour lying wholly inside the
            // circle, which the circle does not cut. The intersection catches a path that crosses
            // a contour although its end is clear.
            near = cut > 0 || pt_dist(first, end) < m ||
                   contour_intersect(out, 1, work.get(), header.count, hit, 1) != 0;
        }
        if (!near) break;
        pt2 mid{};
        (void)elem_get_point(out, &mid, 3);
        (void)elem_set_point(out, mid, 2);
    }
    return 1;
}

// Finishes a level: writes what is pending, closes the contour and the part, then sets the height
// and the start point for the next level. It does nothing while collecting.
void pocket_level_end() {
    pocket_state& ks = g_pocket_state;
    pocket_output_state& s = g_pocket_state.pocket_output;
    const pocket_move_settings& m = g_pocket_state.pocket_moves;
    cycle_class* c = ks.pocket_current_cycle;
    if (collecting()) return;
    // Has to come before the leaving element, which is built from the last element written.
    ramp_flush();
    if (m.leaving_type != 0 && s.last_valid) {
        const pocket_element last = scaled_down(s.last_element);
        pocket_element leave{};
        if (leaving_element_build(&last, m.orientation, &leave, m.leaving_type,
                                  m.leaving_length) == 1 &&
            !elem_is_degenerate(&leave))
            (void)pocket_emit_element(&leave);
    }
    // The last position stays valid only for ramps without a retract between planes; otherwise the
    // next level must approach afresh.
    if (!(m.plunge_type == pocket_plunge_ramp && !m.retract_each_plane)) s.last_valid = 0;
    cc_off_record();
    (void)path_contour_end(c);
    if (s.part_number >= 0) {
        (void)job_part_end(c, s.part_number, "", "");
        ++s.part_number;
    }
    // With further levels and no retract, the next level either starts at the last point or after
    // a lift by the clearance distance. In all other cases the tool goes to the retract plane, and
    // the configured start setting applies again.
    if (m.levels_remaining > 0 && !m.retract_each_plane) {
        if (m.plunge_at_last_position) {
            ks.pocket_start_switch = 1;
            ks.pocket_start_given = 1;
            ks.pocket_start_point = s.last_point;
        } else {
            s.current_height += m.clearance_distance;
            (void)path_rapid_z(c, s.current_height);
            ks.pocket_start_switch = m.start_explicit;
            ks.pocket_start_given = m.start_explicit;
        }
    } else {
        s.current_height = g_pocket_state.pocket_tool_reference_offset + m.retract_plane;
        (void)path_rapid_z(c, s.current_height);
        ks.pocket_start_switch = m.start_explicit;
        ks.pocket_start_given = m.start_explicit;
    }
    s.first_pass = 1;
    pocket_class* p = own_record(c);
    // The frame text is needed until the last level of the last region. Clearing the pointer after
    // the release keeps release_texts from freeing it a second time.
    if (m.levels_remaining == 0 && m.regions_remaining == 0 && p != nullptr && p->frame != nullptr) {
        if (p->frameOff == 1) arg_pair("tr", "frameOff");
        pocket_class::release_text(p->frame);
        p->frame = nullptr;
    }
}

int collector_present() { return g_pocket_state.collector.empty() ? 0 : 1; }

// Puts an empty chunk in front of those already held, so the front one is the one being filled. If
// the allocation fails, collecting is switched off and -1 returned.
int collector_start() {
    pocket_collector_chunk_rec chunk;
    chunk.elems = capacity_alloc<pocket_element>(pocket_collector_chunk);
    if (chunk.elems == nullptr) {
        g_pocket_state.pocket_output.collector_switch = 0;
        return -1;
    }
    g_pocket_state.collector.insert(g_pocket_state.collector.begin(), chunk);
    g_pocket_state.pocket_output.collector_switch = 1;
    return 1;
}

// Stores a copy whose tag is replaced by the new-pass flag, so the element's own tag is lost.
// Returns -1 without storing when no chunk exists or a further one cannot be allocated.
int collector_add(const pocket_element* e, int flag) {
    if (g_pocket_state.collector.empty()) return -1;
    if (g_pocket_state.collector.front().count >= pocket_collector_chunk) {
        pocket_collector_chunk_rec chunk;
        chunk.elems = capacity_alloc<pocket_element>(pocket_collector_chunk);
        if (chunk.elems == nullptr) return -1;
        g_pocket_state.collector.insert(g_pocket_state.collector.begin(), chunk);
    }
    // Taken after the insert above, which puts another chunk in front.
    pocket_collector_chunk_rec& newest = g_pocket_state.collector.front();
    newest.elems[newest.count] = *e;
    newest.elems[newest.count].tag = flag;
    ++newest.count;
    return 1;
}

// The chunks already stand newest first, so reversing each one reverses the whole sequence: [4,5]
// [1,2,3] becomes 5,4 then 3,2,1.
void collector_reverse() {
    for (pocket_collector_chunk_rec& chunk : g_pocket_state.collector) contour_reverse(chunk.elems, chunk.count);
}

// Sends the collected elements through pocket_output_element and ends the level. Collecting must
// be off by then, or the elements would be collected again. With an empty front chunk just the
// header step runs and 0 is returned.
int collector_output() {
    pocket_write_tool_header();
    if (g_pocket_state.collector.empty() || g_pocket_state.collector.front().count == 0) return 0;
    // Leads in from the given start point. The point and the collected elements are both in
    // computation units, as pocket_output_element expects.
    if (g_pocket_state.pocket_start_switch) {
        pocket_element line{};
        pt2 st{};
        (void)elem_get_point(&g_pocket_state.collector.front().elems[0], &st, 1);
        line =
            elem_make_line(g_pocket_state.pocket_start_point.x, g_pocket_state.pocket_start_point.y, st.x, st.y, 0);
        (void)pocket_output_element(&line);
    }
    for (const pocket_collector_chunk_rec& chunk : g_pocket_state.collector) {
        for (int i = 0; i < chunk.count; ++i) {
            (void)pocket_output_element(&chunk.elems[i]);
            // Set after the element, not before: in reversed order the flagged first element of a
            // pass comes last. Flags 1,0,0,1,0 turn into 0,1,0,0,1, so the second element ends a
            // pass of two and the next three form another.
            g_pocket_state.pocket_output.new_pass = chunk.elems[i].tag;
        }
    }
    pocket_level_end();
    return 1;
}

// Drops the collected elements without writing them and switches collecting off.
void collector_free() {
    for (pocket_collector_chunk_rec& chunk : g_pocket_state.collector) sys_free(chunk.elems);
    g_pocket_state.collector.clear();
    g_pocket_state.pocket_output.collector_switch = 0;
}

int collector_flush() {
    collector_reverse();
    // Must precede the output, since the header, the elements and the level end all test this
    // switch.
    g_pocket_state.pocket_output.collector_switch = 0;
    (void)collector_output();
    for (pocket_collector_chunk_rec& chunk : g_pocket_state.collector) sys_free(chunk.elems);
    g_pocket_state.collector.clear();
    return 1;
}

// Compares with the start and end points of the collected elements; a point inside an element does
// not count.
int collector_has_point(pt2 p) {
    for (const pocket_collector_chunk_rec& chunk : g_pocket_state.collector) {
        for (int i = 0; i < chunk.count; ++i) {
            pt2 a{}, b{};
            (void)elem_get_point(&chunk.elems[i], &a, 1);
            (void)elem_get_point(&chunk.elems[i], &b, 2);
            if (pt2_equal(p, a) || pt2_equal(p, b)) return 1;
        }
    }
    return 0;
}

// Parts are numbered from 0 when the tool retracts after each plane, the walls are vertical and
// all input contours share one top and one bottom height. Otherwise, or when a header cannot be
// read, the number stays -1, which switches off the part records.
int part_numbering_init(int retract_each_plane, double wall_angle) {
    g_pocket_state.pocket_output.part_number = -1;
    if (!retract_each_plane || std::fabs(wall_angle) >= pocket_eq_tol) return 0;
    const int contours = layer_count("INPUT");
    if (contours <= 0) return 0;
    layer_entry first{};
    if (layer_get_header("INPUT", &first, 0) < 0) return 0;
    for (int i = 1; i < contours; ++i) {
        layer_entry h{};
        if (layer_get_header("INPUT", &h, i) < 0) return 0;
        if (std::fabs(h.z_top - first.z_top) >= pocket_eq_tol ||
            std::fabs(h.z_bottom - first.z_bottom) >= pocket_eq_tol)
            return 0;
    }
    g_pocket_state.pocket_output.part_number = 0;
    return 1;
}

// A negative number means numbering is off and is left as it is.
int part_number_next() {
    if (g_pocket_state.pocket_output.part_number >= 0) ++g_pocket_state.pocket_output.part_number;
    return g_pocket_state.pocket_output.part_number;
}

void part_number_set(int value) { g_pocket_state.pocket_output.part_number = value; }

void part_numbers_clear() {
    if (collecting()) return;
    // The current number itself is not cleared: at 4 the parts 1, 2 and 3 go.
    for (int i = 1; i < g_pocket_state.pocket_output.part_number; ++i)
        (void)job_part_clear(g_pocket_state.pocket_current_cycle, i);
}

// Writes a record just when the state changes, so a row of elements on the contour shares one
// start and one end.
void pocket_mark(int state) {
    if (state == g_pocket_state.pocket_output.pocket_mark) return;
    (void)path_value(g_pocket_state.pocket_current_cycle, "pocket", state == 1 ? "start" : "end");
    g_pocket_state.pocket_output.pocket_mark = state;
}

void pocket_end_zero_mark(int value) {
    if (value == 0) (void)path_value(g_pocket_state.pocket_current_cycle, "end", "0");
}

void infeed_mark(int state) {
    if (g_pocket_state.pocket_trigger_infeed != 0)
        (void)path_value(g_pocket_state.pocket_current_cycle, "infeed", state == 1 ? "start" : "end");
}

void contour_runs_free(contour_run* list) {
    while (list != nullptr) {
        // Read before the node is freed, because the link lies inside it.
        contour_run* next = list->next;
        sys_free(list->elems);
        sys_free(list);
        list = next;
    }
}

// Copies each stretch of elements with non-negative tags into a run of its own: tags -1,3,3,-1,5
// give runs of two and one. New runs go to the front of the list, so the last one found comes
// first. The caller frees the list with contour_runs_free; null means either no run or a failed
// allocation.
contour_run* contour_runs_from_layer(const char* name) {
    const mem_owner<pocket_element> work(capacity_alloc<pocket_element>(pocket_work_max));
    if (!work) return nullptr;
    contour_run* list = nullptr;
    const int contours = layer_count(name);
    for (int k = 0; k < contours; ++k) {
        layer_entry h{};
        if (layer_get(name, work.get(), &h, k) < 0) continue;
        const pocket_element* e = work.get();
        for (int i = 0; i < h.count;) {
            if (e[i].tag < 0) {
                ++i;
                continue;
            }
            // The search stops at the end of the contour, so a stretch that passes over the
            // contour's start point yields two runs.
            int j = i;
            while (j < h.count && e[j].tag >= 0) ++j;
            auto* run = capacity_alloc<contour_run>(1);
            pocket_element* copy = run == nullptr ? nullptr : capacity_alloc<pocket_element>(j - i);
            if (copy == nullptr) {
                sys_free(run);
                // A partial list is not handed out; the runs built so far are freed first.
                contour_runs_free(list);
                return nullptr;
            }
            for (int q = i; q < j; ++q) copy[q - i] = e[q];
            *run = contour_run{j - i, j - i, copy, list};
            list = run;
            i = j;
        }
    }
    return list;
}

namespace {

constexpr double pocket_mark_tol = 0.00001;

// State 1 while both ends of the (scaled-up) element lie on one element of a contour run.
void pocket_mark_update(const pocket_element& e) {
    // The runs are copies of layer elements in computation units, so the element is scaled up
    // before the distances are taken.
    pocket_element up = e;
    elem_scale_up(&up);
    const pt2 a = elem_start(up), b = elem_end(up);
    int state = 0;
    for (const contour_run* r = g_pocket_state.pocket_output.contour_runs; r != nullptr && state == 0; r = r->next) {
        // Both ends must lie on the same run element. An element reaching from one run element to
        // the next therefore does not count as on the contour.
        for (int i = 0; i < r->count; ++i) {
            if (pt_elem_dist(a, &r->elems[i], nullptr) < pocket_mark_tol &&
                pt_elem_dist(b, &r->elems[i], nullptr) < pocket_mark_tol) {
                state = 1;
                break;
            }
        }
    }
    pocket_mark(state);
}

}  // namespace

}  // namespace tarnwick
