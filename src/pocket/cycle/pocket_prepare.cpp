/*
 * Turns the parameters and the contours of the INPUT and CLAMPS layers into the state the kernel
 * works from. pocket_prepare leads through it: strategy switches and step-over, scaling, grouping,
 * orientation and cleaning, and the start point last. The order counts: tolerances are scaled
 * before contours are checked against them, and clamps follow the outer orientation that the input
 * pass leaves in g_pocket_state. Contours are copied out of their layer, changed in a buffer and
 * written back. Fields of the cycle are changed in place, so later code sees prepared values, not
 * the given ones.
 */
#include "pocket/cycle/pocket_prepare.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cycle/base/mem.h"
#include "cycle/base/param_list.h"
#include "pocket/cycle/pocket_cfg.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_input.h"
#include "pocket/cycle/pocket_params.h"
#include "pocket/kernel/containment.h"
#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/contour_narrow.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/contour_walk.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_switches.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/pocket_rest_dump.h"
#include "pocket/strategy/stock_rings.h"

namespace tarnwick {

namespace {

void fail_code(int code) { pocket_report_error(code); }

// The elements of a layer entry in a buffer of their own.
bool read_entry(const char* name, int pos, std::vector<pocket_element>& e, layer_entry& h) {
    // The header is read first because its count sizes the buffer. One spare element keeps the
    // buffer from being empty when the count is 0, so callers must go by h.count and not by the
    // size of the vector.
    if (layer_get_header(name, &h, pos) < 0 || h.count < 0) return false;
    e.assign(static_cast<std::size_t>(h.count) + 1, pocket_element{});
    return layer_get(name, e.data(), &h, pos) >= 0;
}

// Needed because an absent key leaves its field at the value of an earlier run; the field alone
// cannot show whether this run gave it.
bool has_param(const cycle_class* cycle, const char* key) {
    char* v = param_get(cycle->params, key);
    if (v == nullptr) return false;
    sys_free(v);
    return true;
}

// The tool text as the parameters stage builds it, read again by the kernel.
void reread_tool_text(pocket_class* c) {
    const double d = c->toolDiameter;
    std::string text;
    char buf[160];
    if (d > 0) {
        std::snprintf(buf, sizeof buf, "TI0.0 R%.4lf ZM%4lf", d * 0.5, c->step_over / d);
        text = buf;
    }
    if (c->startExplicit != 0) {
        std::snprintf(buf, sizeof buf, "XA%.4lf YA%.4lf", c->startX, c->startY);
        text += buf;
    }
    // The limit is applied again because the step-over may have shrunk since the parameters stage.
    const double quarter = 0.25 * c->step_over;
    if (g_pocket_state.pocket_infeed_radius > quarter) g_pocket_state.pocket_infeed_radius = quarter;
    if (g_pocket_state.pocket_fillet_radius > quarter) g_pocket_state.pocket_fillet_radius = quarter;
    (void)pocket_parse_tool_text(text.c_str());
}

// Keeps the step-over in the same proportion to the cutting diameter as it had to the tool
// diameter. A tool of 10 with a corner radius of 2 cuts on 6, so the ratio is 0.6 and a step-over
// of 5 becomes 3.
void cutting_diameter_step(pocket_class* c) {
    double d = c->toolDiameter;
    if (c->toolType == 1) {
        pocket_error_message_number(3256);
        d = pocket_cut_diameter_min;
    } else if (c->toolType == 3) {
        d = c->toolDiameter - 2.0 * c->cornerRadius;
    }
    // Reached when the corner radius takes up nearly the whole tool: 10 - 2 * 5 leaves 0, which is
    // raised to 0.1. The message does not end the run.
    if (d < pocket_cut_diameter_min) {
        if (c->toolType != 1) pocket_error_message_number(3256);
        d = pocket_cut_diameter_min;
    }
    // Guards the two divisions below; the ratio then stays at the 1.0 set by pocket_prepare.
    if (c->toolDiameter <= 0) return;
    g_pocket_state.pocket_cut_ratio = d / c->toolDiameter;
    c->step_over = d * c->step_over / c->toolDiameter;
    // The step-over can also grow, when the tool is thinner than the minimum: a diameter of 0.05
    // with a step-over of 0.02 gives 0.04. That is why the cap is applied once more.
    if (c->step_over > pocket_step_over_cap * c->toolDiameter) {
        c->step_over = pocket_step_over_cap * c->toolDiameter;
    }
    reread_tool_text(c);
}

// Orientation and flags of INPUT entry i; false when the entry cannot be written back.
void orient_entry(const pocket_class* c, int i, std::vector<pocket_element>& e, layer_entry& h) {
    const int n = h.count;
    // The direction of the contours is left alone in this mode, and only the wanted orientation is
    // passed on.
    if (c->oriAutomatic == 2) {
        g_pocket_state.pocket_outer_orientation = c->orientation;
        return;
    }
    const int f0 = contour_orientation(e.data(), n);
    // Entry 0 is taken as the outer contour and fixes the orientation that later entries are
    // compared with, so it has to be handled first. It is turned in mode 1 only; otherwise its own
    // direction becomes the outer one.
    if (i == 0) {
        int f = f0;
        if (c->oriAutomatic == 1 && f != c->orientation) {
            contour_reverse(e.data(), n);
            f = -f;
        }
        g_pocket_state.pocket_outer_orientation = f == 1 ? 1 : -1;
        h.ccw = h.left_side = f == 1 ? 1 : 0;
        return;
    }
    // Must be worked out before left_side is overwritten below. In mode 1 every later entry counts
    // as inner.
    const bool outer =
        c->oriAutomatic != 1 && ((f0 == 1 && h.left_side == 1) || (f0 == -1 && h.left_side == 0));
    const int o = g_pocket_state.pocket_outer_orientation;
    // Outer entries end up in the outer orientation and the others against it. With an outer
    // orientation of 1, an inner entry running at 1 is reversed and gets left_side 1 and ccw 0.
    if (outer ? f0 != o : f0 == o) contour_reverse(e.data(), n);
    h.left_side = o == 1 ? 1 : 0;
    h.ccw = (outer && o == 1) || (!outer && o == -1) ? 1 : 0;
}

// Closes, orients, cleans and validates the INPUT entries; 0 on failure.
int prepare_input(const pocket_class* c) {
    std::vector<pocket_element> e;
    // The count is asked again on each pass, and i moves on only after an entry was kept: once a
    // contour that cleaned away to nothing is deleted, the next one is found at the same index.
    for (int i = 0; i < layer_count("INPUT");) {
        layer_entry h{};
        if (!read_entry("INPUT", i, e, h)) return 0;
        if (contour_is_closed(e.data(), h.count) == 0) {
            fail_code(3011);
            return 0;
        }
        orient_entry(c, i, e, h);
        const int n = contour_clean(e.data(), h.count);
        if (n <= 0) {
            if (layer_delete("INPUT", i) != 1) return 0;
            continue;
        }
        if (contour_validate(e.data(), n) == 0) {
            fail_code(3011);
            return 0;
        }
        // Cleaning may leave fewer elements than were read, so the header needs the new count
        // before the entry is written back.
        h.count = n;
        if (layer_replace("INPUT", e.data(), &h, i) != 1) return 0;
        ++i;
    }
    return 1;
}

// Must run after prepare_input, which sets the outer orientation used here. The flags written back
// are those that orient_entry gives an inner contour.
int prepare_clamps() {
    std::vector<pocket_element> e;
    const int count = layer_count("CLAMPS");
    for (int i = 0; i < count; ++i) {
        layer_entry h{};
        if (!read_entry("CLAMPS", i, e, h)) return 0;
        if (contour_is_closed(e.data(), h.count) == 0) {
            fail_code(3011);
            return 0;
        }
        if (contour_orientation(e.data(), h.count) == g_pocket_state.pocket_outer_orientation) {
            contour_reverse(e.data(), h.count);
        }
        if (h.left_side == h.ccw) contour_reverse(e.data(), h.count);
        const bool plus = g_pocket_state.pocket_outer_orientation == 1;
        h.ccw = plus ? 0 : 1;
        h.left_side = plus ? 1 : 0;
        if (layer_replace("CLAMPS", e.data(), &h, i) != 1) return 0;
    }
    return 1;
}

}  // namespace

// May change the elements: arcs are repaired in place, so the caller has to store the contour
// again afterwards.
int contour_validate(pocket_element* e, int n) {
    if (e == nullptr || n <= 0) return 0;
    const double gap = pocket_joint_gap_factor * g_pocket_state.pocket_epsilon;
    // Checks the joints inside the contour only; the one from the last element to the first is
    // left to contour_is_closed.
    for (int i = 1; i < n; ++i) {
        const pt2 a = elem_end(e[i - 1]);
        const pt2 b = elem_start(e[i]);
        if (pt2_equal(a, b) == 0 && std::hypot(a.x - b.x, a.y - b.y) > gap) return 0;
    }
    for (int i = 0; i < n; ++i) {
        if (!elem_is_arc(e[i])) continue;
        const double r1 = std::hypot(e[i].sx - e[i].cx, e[i].sy - e[i].cy);
        const double r2 = std::hypot(e[i].ex - e[i].cx, e[i].ey - e[i].cy);
        const double diff = std::fabs(r1 - r2);
        // Three cases, shown for an epsilon of 0.0001 and thus a gap of 0.01: radii differing by
        // up to 0.0001 pass, a difference of 0.005 has the centre fitted anew, and 0.02 rejects
        // the contour.
        if (diff > g_pocket_state.pocket_epsilon) {
            if (diff >= gap) return 0;
            (void)arc_fit_centre(&e[i]);
        }
    }
    return contour_is_closed(e, n) != 0 ? 1 : 0;
}

int pocket_start_group(const char* name, pt2 p) {
    std::vector<pocket_element> e;
    int best_group = 0;
    double best = 0.0;
    bool first = true;
    const int count = layer_count(name);
    for (int i = 0; i < count; ++i) {
        layer_entry h{};
        // Entries that cannot be read or have no group are passed over, so 0 also comes back when
        // no entry has a group.
        if (!read_entry(name, i, e, h) || h.group == 0) continue;
        const double d = pt_contour_min_dist(p, e.data(), h.count);
        // The first flag lets the first distance in, which could not be below the initial 0. On
        // equal distances the earlier entry wins.
        if (first || d < best) {
            best = d;
            best_group = h.group;
            first = false;
        }
    }
    return best_group;
}

int pocket_drop_thin_outer(const char* name) {
    std::vector<pocket_element> e;
    const int count = layer_count(name);
    for (int i = 0; i < count; ++i) {
        layer_entry h{};
        if (!read_entry(name, i, e, h) || h.link >= 0) continue;
        if (contour_is_narrow(e.data(), h.count, 0.2) == 0) continue;
        for (int j = 0; j < count; ++j) {
            layer_entry g{};
            std::vector<pocket_element> other;
            if (j == i || !read_entry(name, j, other, g) || g.group != h.group) continue;
            if (contour_is_narrow(other.data(), g.count, 0.2) == 0) {
                // Returns at once, because the deletion makes the count and the indices of both
                // loops stale. The caller has to group the contours again.
                return layer_delete(name, i) == 1 ? 1 : 0;
            }
        }
    }
    return 0;
}

int pocket_scale_lengths(cycle_class* cycle) {
    pocket_state& ks = g_pocket_state;
    auto* c = static_cast<pocket_class*>(cycle);
    pocket_scale_choose();
    const double k = ks.pocket_scale;
    ks.pocket_stock_tolerance *= k;
    ks.pocket_fillet_radius *= k;
    g_pocket_state.pocket_infeed_radius *= k;
    ks.pocket_epsilon *= k;
    (void)layer_scale_up("INPUT");
    if (c->clamps != nullptr) (void)layer_scale_up("CLAMPS");
    c->toolDiameter *= k;
    ks.pocket_tool_radius *= k;
    c->planeAllowance *= k;
    c->step_over *= k;
    c->startX *= k;
    c->startY *= k;
    ks.pocket_start_point.x *= k;
    ks.pocket_start_point.y *= k;
    g_pocket_state.pocket_start_circle_radius *= k;
    c->rifMinLength *= k;
    c->reference_radius *= k;
    c->cornerRadius *= k;
    c->approachLength *= k;
    c->leavingLength *= k;
    // One allowance per input contour, held between 0 and the size of the array, so a negative
    // layer count scales none.
    const int n = std::min(std::max(layer_count("INPUT"), 0), pocket_allowances_max);
    for (int i = 0; i < n; ++i) ks.pocket_contour_allowances[i] *= k;
    return 1;
}

// Returns 0 when preparation failed and 1 otherwise. Expects the parameters stage to have filled
// the fields and parsed the tool text, as the tool radius is taken from the kernel.
int pocket_prepare(cycle_class* cycle) {
    pocket_state& ks = g_pocket_state;
    pocket_state& cs = g_pocket_state;
    auto* c = static_cast<pocket_class*>(cycle);
    ks.pocket_fillet_corners = c->filletCorners;
    // The strategy switches belong to this run only.
    ks.pocket_outside_in_on = 0;
    ks.pocket_reversed_on = 0;
    switch (c->strategy) {
        case 1:
            ks.pocket_stock_mode = 0;
            ks.pocket_outside_in_on = 1;
            break;
        case 5:
            c->plungeAtLastPosition = 0;
            [[fallthrough]];
        case 2:
        case 4:
            ks.pocket_stock_mode = 0;
            ks.pocket_reversed_on = 1;
            // Has to happen before the grouping and orient_entry, which both take the wanted
            // direction from this field.
            c->orientation = -c->orientation;
            break;
        default:
            break;
    }
    ks.pocket_cut_ratio = 1.0;
    if (c->considerToolType != 0) cutting_diameter_step(c);
    // The retract plane counts only if this run gave it and it lies below the clearance plane:
    // with a clearance of 50, a value of 10 stays and 60 becomes 50.
    if (!has_param(cycle, "retractPlane") || !(c->retractPlane < c->clearancePlane)) {
        c->retractPlane = c->clearancePlane;
    }
    pocket_scale_reset();
    if (c->inch != 0 || ks.pocket_tool_radius < pocket_scale_radius_limit) {
        (void)pocket_scale_lengths(cycle);
    }
    // Set before the grouping below, which is thereby skipped; the first contour then serves as
    // the outer one.
    if (c->stock == 3) c->oriAutomatic = 1;
    if (c->evaluateRif != 0 && c->reference_flag == 0) {
        // A dump whose radius line is G192 holds finished reference contours: the input is
        // taken as it stands.
        double radius = 0.0;
        // This early exit leaves out clamps, cleaning and start point, so the outer orientation
        // has to be set here instead of by orient_entry.
        if (contour_load_gcode(nullptr, &radius) == 2) {
            c->oriAutomatic = 0;
            ks.pocket_outer_orientation = c->orientation;
            return 1;
        }
    }
    // An infeed below epsilon, 0 included, cannot serve as a step; with 10000 a single infeed
    // covers any smaller depth.
    if (c->infeedDepth < c->epsilon) c->infeedDepth = 10000.0;
    cs.pocket_nested_groups = 0;
    if (c->oriAutomatic == 2) {
        int nested = 0;
        const int multi = c->stock == 4 ? 1 : 0;
        cs.pocket_group_count = layer_classify_contours("INPUT", c->orientation, multi, &nested);
        // Deleting an entry makes the groups out of date, hence the second classification.
        if (ks.pocket_reversed_on != 0 && c->strategy == 2 && pocket_drop_thin_outer("INPUT") == 1) {
            cs.pocket_group_count = layer_classify_contours("INPUT", c->orientation, multi, &nested);
        }
        if (nested != 0) cs.pocket_nested_groups = 1;
        if (cs.pocket_group_count < 0) {
            // With stock, a negative group count is reported but the stage still returns 1,
            // skipping all the steps below; without stock it ends with 0.
            if (c->stock != 0) {
                fail_code(3213);
                return 1;
            }
            fail_code(3042);
            return 0;
        }
    }
    if (c->clamps != nullptr) {
        if (layer_fresh("CLAMPS") != 1) return 0;
        if (pocket_read_geometry(cycle, pocket_read_clamps) != 1) return 0;
    }
    if (prepare_input(c) == 0) return 0;
    if (c->clamps != nullptr && prepare_clamps() == 0) return 0;
    if (c->oriAutomatic == 1 && input_inner_contours_check("INPUT") <= 0) return 0;
    // Replaces the 0 that some strategies set above.
    ks.pocket_stock_mode = c->stock;
    ks.pocket_start_switch = c->startExplicit;
    ks.pocket_start_point = pt2{c->startX, c->startY};
    g_pocket_state.pocket_output.new_pass = 1;
    cs.pocket_first_group = 1;
    if (c->oriAutomatic == 2 && c->startExplicit != 0) {
        // Both values become the group nearest to the start, for example 3 and 3, in place of 1
        // and the classified count. The start point was scaled along with the contours, so the
        // distances fit.
        cs.pocket_group_count = cs.pocket_first_group = pocket_start_group("INPUT", ks.pocket_start_point);
    }
    return 1;
}

}  // namespace tarnwick
