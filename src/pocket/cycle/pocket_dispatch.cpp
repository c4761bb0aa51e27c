/*
 * Turns the region in layer MAIN into tool paths for one depth level. The dispatch settles the
 * start point, the cut layers and the pass collector, runs one strategy and then releases what it
 * opened. The default generation offsets islands and outline into rings, links them in the pocket
 * tree and traverses that tree from a start node. All of this works through g_pocket_state and the
 * named layers MAIN, SPAN, GKT and INSEL, so order matters: the allowances must be settled before
 * the offsets read them, and the rings must exist before a start node is picked.
 */
#include "pocket/cycle/pocket_dispatch.h"

#include <cmath>
#include <vector>

#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_params.h"
#include "pocket/cycle/pocket_prepare.h"
#include "pocket/cycle/pocket_run.h"
#include "pocket/cycle/strategy_rest.h"
#include "pocket/cycle/tolerances.h"
#include "pocket/kernel/containment.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/corner_spike.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_switches.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/kernel/ring_link.h"
#include "pocket/strategy/cut_layers.h"
#include "pocket/strategy/layer_offsets.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/pocket_traverse.h"
#include "pocket/strategy/stock_rings.h"
#include "pocket/strategy/strategy_axis.h"
#include "pocket/strategy/strategy_open.h"
#include "pocket/strategy/strategy_settings.h"
#include "pocket/strategy/strategy_stock.h"
#include "pocket/strategy/tree_passes.h"

namespace tarnwick {

namespace {

// Can be null, so callers test the result before they read cycle settings; the cast relies on the
// current cycle being a pocket_class.
pocket_class* cyc() { return static_cast<pocket_class*>(g_pocket_state.pocket_current_cycle); }

// Returns -1 so that a failing stage can release its tree and then report and leave in one
// statement.
int fail3020() {
    pocket_report_error(3020);
    return -1;
}

// MAIN goes too, so after a failed ring stage the input region is no longer there for another
// attempt.
void free_offset_layers() {
    (void)layer_free("SPAN");
    (void)layer_free("GKT");
    (void)layer_free("MAIN");
    (void)layer_free("INSEL");
}

// A negative result means there is no node to start from; the loop over the remaining parts ends
// on it.
int pick_start(bool reversed) {
    return reversed ? pocket_tree_pick_shallowest() : pocket_tree_pick_deepest();
}

// The single flag reaches only the default traversal; the outside-in call passes 0 in its place.
int traverse(int start, double s, int single) {
    return g_pocket_state.pocket_reversed_on != 0 ? pocket_traverse_outside_in(start, s, 0)
                                                   : pocket_traverse_default(start, s, single);
}

}  // namespace

// With d = 10, a complete pocket wants cut layers from a step-over above 5 or with a fillet radius
// above the epsilon, and the tool type rule wants them above 3. In stock mode the step-over must
// also be at least 2, so a fillet alone with w = 1 gives 0 there but 1 without stock.
int cut_layers_wanted(int complete_pocket, int consider_tool_type, double d, double w,
                      double fillet, int stock_mode) {
    const bool wanted = (complete_pocket != 0 && (d / 2 < w || fillet > g_pocket_state.pocket_epsilon)) ||
                        (consider_tool_type != 0 && 0.3 * d < w);
    if (!wanted) return 0;
    return stock_mode == 0 || 0.2 * d <= w ? 1 : 0;
}

int pocket_strategy_dispatch() {
    // Both names refer to the same record, so a value written through ss is seen at once through
    // ks.
    pocket_state& ks = g_pocket_state;
    pocket_state& ss = g_pocket_state;
    pocket_class* c = cyc();
    ks.offset_strict = 1;
    // The runs are taken from MAIN now, while it still holds the untouched contours; the ring
    // stages work on the layers later.
    if (ks.pocket_contour_pass != 0) {
        contour_runs_free(ss.pocket_output.contour_runs);
        ss.pocket_output.contour_runs = contour_runs_from_layer("MAIN");
    }
    // The approach type is cleared in the cycle as well as in the move settings, and it stays
    // cleared after this call.
    if (ks.pocket_stock_mode != 0 && ks.pocket_stock_only_marked == 0 && c != nullptr && c->stock != 2) {
        c->approachType = 0;
        ss.pocket_moves.approach_type = 0;
    }
    pt2 centre{};
    // A round pocket without islands starts at its centre, unless a start is already switched on
    // or the order is reversed.
    if (ks.pocket_reversed_on == 0 && ks.pocket_start_switch == 0 && layer_single_circle_centre("MAIN", &centre) == 1) {
        ks.pocket_start_point = centre;
        ks.pocket_start_switch = 1;
        ks.pocket_start_given = 1;
    }
    pocket_kernel_reset();
    g_pocket_state.kept.strategy_hooks.generate_paths =
        pocket_generate_paths;  // the open-edge strategies fall back to it
    // The tool and step-over values exist only in the cycle, so without one no cut layers are
    // opened.
    if (c != nullptr) {
        (void)cut_layers_open(cut_layers_wanted(c->completePocket, c->considerToolType, c->toolDiameter, c->step_over,
                                                ks.pocket_fillet_radius, ks.pocket_stock_mode));
    }
    bool collecting = false;
    // If the collector cannot start, outsideIn is switched off and the passes are emitted directly
    // in their natural order.
    if (ks.pocket_outside_in_on != 0 || ks.pocket_stock_outin_on != 0) {
        collecting = collector_start() == 1;
        if (!collecting) ks.pocket_outside_in_on = 0;
        // Only outsideIn collects; stockOutin has the collector but emits as it goes.
        if (ks.pocket_outside_in_on == 0) ss.pocket_output.collector_switch = 0;
    }
    int result = 0;
    // The first switch that is on wins: axis-parallel, then stock from inside out, then open
    // pocket, with the default generation last.
    if (ks.pocket_axis_parallel_on != 0) {
        result = pocket_axis_parallel();
    } else if (ks.pocket_stock_outin_on != 0) {
        // The overlap factor is copied only together with a nonzero allowSingleCut; otherwise the
        // state keeps the values it had.
        if (c != nullptr && c->allowSingleCut != 0) {
            ss.pocket_allow_single_cut = c->allowSingleCut;
            ss.pocket_single_cut_overlap = c->singleCutOverlapFactor;
        }
        result = pocket_stock_outin();
    } else if (ks.pocket_open_pocket_on != 0) {
        result = pocket_open_pocket();
    } else {
        result = pocket_generate_paths();
    }
    // The result is not tested here, so passes collected before a failure are still put out.
    // Reversing must come before the output, which writes them in the collector's order.
    if (ks.pocket_outside_in_on != 0 && collecting) {
        collector_reverse();
        // The passes collected so far come out now; later levels collect again.
        ss.pocket_output.collector_switch = 0;
        (void)collector_output();
    }
    // Both are released whatever the strategy returned. The default generation has usually freed
    // the cut layers already; this call covers the strategies that do not pass through it.
    collector_free();
    cut_layers_free();
    if (ks.pocket_contour_pass != 0) {
        contour_runs_free(ss.pocket_output.contour_runs);
        ss.pocket_output.contour_runs = nullptr;
        pocket_mark(0);
    }
    return result;
}

// Returns the result of the last traversal, the ring stage's result when no start node exists, or
// -1 after error 3020. Each exit after the tree is set up frees it again.
int pocket_generate_paths() {
    pocket_state& ks = g_pocket_state;
    pocket_class* c = cyc();
    const double R = ks.pocket_tool_radius;
    const int o = ks.pocket_outer_orientation;
    const double* A = ks.pocket_contour_allowances;
    const bool stock = ks.pocket_stock_mode != 0;
    // Taken now because the start switch may be cleared further down. When set, only the part
    // reached from the given start is cut, except in rest mode.
    const bool f =
        ks.pocket_start_switch != 0 && ks.pocket_reversed_on == 0 && !stock && ks.pocket_retract_each_plane != 0;
    if (pocket_tree_init(1) != 1) return fail3020();
    pocket_write_tool_header();
    const int n = layer_count("MAIN");
    // 40 contours keep their order, 41 are sorted.
    if (n > pocket_sort_contours_min) (void)layer_sort_by_distance("MAIN");
    int q = 0;
    if (!stock) {
        // Stock with a single contour is first reversed and tagged, after which it can go through
        // the same island offsets as a normal pocket. With more contours the stock has its own
        // first ring.
        q = island_offsets(R, A, o);
    } else if (n == 1) {
        q = layer_reverse_all("MAIN") < 0 || layer_tag_by_entry("MAIN") < 0 ? -1 : island_offsets(R, A, o);
    } else {
        q = stock_first_ring(R, A, o);
    }
    if (q < 0) {
        (void)pocket_tree_free();
        return fail3020();
    }
    q = !stock || n == 1 ? first_ring_offset(R, A[0], ks.pocket_step_ratio, o) : span_rings_single(R);
    if (q < 0) {
        free_offset_layers();
        cut_layers_free();
        (void)pocket_tree_free();
        return fail3020();
    }
    // With no first ring the given start cannot be used, so the start is picked from the tree
    // instead.
    if (q == 0) ks.pocket_start_switch = 0;
    // The ratio applies to the tool diameter: radius 5 and ratio 0.6 give a step of 6.
    double s = 2.0 * R * ks.pocket_step_ratio;
    if (ks.pocket_split_path != 0) {
        (void)ring_offsets(s, o, 1);
        (void)island_union(s, o);
    }
    // Going outside in, the step is reduced so that a whole number of steps fills the gap between
    // outline and islands. With radius 5, step 6 and d = 20, g is trunc(3.33) + 1 = 4, the ratio
    // becomes 20 / 40 = 0.5 and the step 5. A gap smaller than one step gives g = 1 and leaves the
    // step alone. The new ratio stays in the state.
    if (ks.pocket_reversed_on != 0 && s > 0) {
        const double d = span_island_min_distance() - island_distance_margin;
        const int g = static_cast<int>(std::trunc(d / s)) + 1;
        if (g > 1) {
            ks.pocket_step_ratio = d / (2.0 * R * g);
            s = 2.0 * R * ks.pocket_step_ratio;
        }
    }
    // Must follow the step adjustment, since the edge moves and the remaining rings have to use
    // the same step.
    edge_move_setup(R, s, o);
    const int r = !stock || n == 1 ? ring_offsets(s, o, 0) : span_rings_all(s);
    // Freed before the result is tested, so the failure branch need not do it.
    cut_layers_free();
    if (r < 0) {
        free_offset_layers();
        (void)pocket_tree_free();
        return fail3020();
    }
    (void)tree_cross_link(A[0] + R, s);
    // These passes are emitted before the collector starts, so they come out ahead of the ones it
    // gathers.
    if (ks.pocket_split_path != 0) {
        (void)tree_emit_full_passes();
        (void)tree_emit_root_passes();
        (void)collector_start();
    }
    int start = -1;
    if (ks.pocket_start_switch != 0) {
        start = ks.pocket_start_node;
    } else {
        start = pick_start(ks.pocket_reversed_on != 0);
        if (start >= 0 && ks.pocket_reversed_on == 0 && !stock) (void)tree_node_start_at_longest_line(start);
    }
    // Nothing to cut is not treated as a failure: both counters of remaining levels go to zero,
    // the level is closed and the ring result is returned.
    if (start < 0) {
        pocket_report_error(3213);
        (void)pocket_tree_free();
        g_pocket_state.pocket_levels_left = 0;
        g_pocket_state.pocket_moves.levels_remaining = 0;
        pocket_level_end();
        return r;
    }
    int single = 0;
    // Stock ignores a given start. A lone contour is entered at node 0 with the single flag set.
    if (stock) {
        ks.pocket_start_switch = 0;
        if (n == 1) {
            start = 0;
            single = 1;
        }
        (void)stock_mark_outside(start, o, ks.pocket_stock_tolerance);  // a failed marking leaves the tags
    }
    int result = traverse(start, s, single);
    if (result < 0) {
        (void)pocket_tree_free();
        return fail3020();
    }
    if (ks.pocket_split_path != 0) (void)collector_flush();
    // Picks up parts that the first traversal did not reach, reporting 3210 for each. The loop
    // ends only when no node can be picked, so a traversal must take its nodes out of the choice.
    if (!f || g_pocket_state.rest_mode != 0) {
        for (int next = pick_start(ks.pocket_reversed_on != 0); next >= 0;
             next = pick_start(ks.pocket_reversed_on != 0)) {
            pocket_report_error(3210);
            if (ks.pocket_split_path != 0) (void)collector_start();
            if (!stock) (void)tree_node_start_at_longest_line(next);
            // The given start holds for the first part only; each further part begins a new pass.
            ks.pocket_start_switch = 0;
            g_pocket_state.pocket_output.new_pass = 1;
            result = traverse(next, s, 0);
            if (result < 0) {
                (void)pocket_tree_free();
                return fail3020();
            }
            if (ks.pocket_split_path != 0) (void)collector_flush();
        }
    }
    (void)c;
    (void)pocket_tree_free();
    pocket_level_end();
    return result;
}

// Cuts just the first ring around outline and islands. The first tree serves the offsets and is
// discarded; a second one is built from the resulting contours and traversed. Returns the first
// ring's result, even when no start node was found.
int pocket_generate_contour_only() {
    pocket_state& ks = g_pocket_state;
    const double R = ks.pocket_tool_radius;
    const int o = ks.pocket_outer_orientation;
    if (pocket_tree_init(1) != 1) return fail3020();
    pocket_write_tool_header();
    const int n = layer_count("MAIN");
    if (island_offsets(R, ks.pocket_contour_allowances, o) < 0) {
        (void)pocket_tree_free();
        return fail3020();
    }
    const int q = first_ring_offset(R, ks.pocket_contour_allowances[0], ks.pocket_step_ratio, o);
    if (q < 0) {
        free_offset_layers();
        (void)pocket_tree_free();
        return fail3020();
    }
    (void)pocket_tree_free();
    // Moves the island contours over to SPAN so that one tree holds everything. Counting down
    // keeps the indexes still to be visited valid after each delete.
    for (int k = layer_count("INSEL") - 1; k >= 0; --k) {
        layer_entry h{};
        if (layer_get_header("INSEL", &h, k) < 0) continue;
        (void)layer_insert("SPAN", h.elems, &h, -1);
        (void)layer_delete("INSEL", k);
    }
    if (pocket_tree_init(1) != 1) return fail3020();
    const int spans = layer_count("SPAN");
    for (int k = 0; k < spans; ++k) {
        layer_entry h{};
        if (layer_get_header("SPAN", &h, k) >= 0) (void)pocket_tree_add_contour(h.elems, &h, 0);
    }
    const double s = 2.0 * R * ks.pocket_step_ratio;
    int start = ks.pocket_start_switch != 0 ? ks.pocket_start_node : pocket_tree_pick_deepest();
    if (start < 0) {
        pocket_report_error(3213);
    } else {
        int single = 0;
        if (ks.pocket_stock_mode != 0) {
            ks.pocket_start_switch = 0;
            if (n == 1) {
                start = 0;
                single = 1;
            }
        }
        if (pocket_traverse_default(start, s, single) < 0) {
            (void)pocket_tree_free();
            return fail3020();
        }
        // Unlike the first traversal, a failure here only ends the loop; the clean-up and the
        // level end still run.
        for (int next = pocket_tree_pick_deepest(); next >= 0; next = pocket_tree_pick_deepest()) {
            ks.pocket_start_switch = 0;
            g_pocket_state.pocket_output.new_pass = 1;
            if (pocket_traverse_default(next, s, 0) < 0) break;
        }
    }
    (void)layer_free("SPAN");
    (void)layer_free("INSEL");
    (void)layer_free("GKT");
    (void)pocket_tree_free();
    pocket_level_end();
    return q;
}

int wall_angle_offsets(const char* name) {
    const pocket_class* c = cyc();
    if (c == nullptr || std::fabs(c->wallAngle) < pocket_param_zero) return 0;
    const double theta = c->wallAngle * 2.0 * pocket_pi / 360.0;
    double corner = 0.0;
    if (c->toolType == 1) corner = 0.5 * c->toolDiameter;
    if (c->toolType == 3) corner = c->cornerRadius;
    // The heights are unscaled, so the corner is brought to their units and delta is scaled back
    // at the end.
    corner /= g_pocket_state.pocket_scale;
    const double zl = c->surface - c->depth;
    const double k = (1.0 - std::sin(theta)) * corner;
    const int n = layer_count(name);
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        // A contour whose top lies below the pocket bottom keeps its allowance.
        if (layer_get_header(name, &h, i) < 0 || h.z_top - zl < 0) continue;
        const double delta =
            (std::tan(theta) * (h.z_top - zl - k) - (1.0 - std::cos(theta)) * corner) * g_pocket_state.pocket_scale;
        h.allowance += delta;
        (void)layer_set_header(name, &h, i);
        if (i < pocket_allowances_max) g_pocket_state.pocket_contour_allowances[i] = h.allowance;
    }
    return 1;
}

// Tags with -1 the elements of the inner contours that lie outside the outline or within
// stock_only_near of it; one point m decides for the whole element. A return of 0 midway leaves
// the contours already handled with their new tags.
int stock_only_mark_outside(const char* name) {
    const int n = layer_count(name);
    if (n < 2) return 0;
    layer_entry h0{};
    if (layer_get_header(name, &h0, 0) < 0) return 0;
    // A copy, so the tests do not depend on the layer's own storage while layer_replace changes
    // it.
    const std::vector<pocket_element> outline(h0.elems, h0.elems + h0.count);
    for (int i = 1; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) < 0) return 0;
        std::vector<pocket_element> e(h.elems, h.elems + h.count);
        for (auto& el : e) {
            pt2 m{};
            (void)elem_get_point(&el, &m, 3);
            if (pt_contour_min_dist(m, outline.data(), h0.count) <= stock_only_near ||
                point_in_contour_winding(outline.data(), h0.count, m) == 0) {
                el.tag = -1;
            }
        }
        if (layer_replace(name, e.data(), &h, i) != 1) return 0;
    }
    return 1;
}

// Each element is compared with the first, so small differences cannot add up along the contour.
// It relies on the contour being closed. The centre is written only on success and may be null
// when just the answer is wanted.
int layer_single_circle_centre(const char* name, pt2* centre) {
    if (layer_count(name) != 1) return 0;
    layer_entry h{};
    if (layer_get_header(name, &h, 0) < 0 || h.count <= 0) return 0;
    const pocket_element& a = h.elems[0];
    for (int i = 0; i < h.count; ++i) {
        const pocket_element& e = h.elems[i];
        if (!elem_is_arc(e)) return 0;
        if (std::fabs(e.r - a.r) > pocket_eq_tol || std::fabs(e.cx - a.cx) > pocket_eq_tol ||
            std::fabs(e.cy - a.cy) > pocket_eq_tol || e.dir != a.dir) {
            return 0;
        }
    }
    if (centre != nullptr) *centre = pt2{a.cx, a.cy};
    return 1;
}

// Compares every outline element with every island element, so the cost grows with the product of
// both counts. Returns 0 when either layer is empty or nothing could be measured, the same value
// as for touching contours.
double span_island_min_distance() {
    const int spans = layer_count("SPAN");
    const int islands = layer_count("GKT");
    if (spans <= 0 || islands <= 0) return 0.0;
    double best = -1.0;
    for (int a = 0; a < spans; ++a) {
        layer_entry ha{};
        if (layer_get_header("SPAN", &ha, a) < 0) continue;
        for (int b = 0; b < islands; ++b) {
            layer_entry hb{};
            if (layer_get_header("GKT", &hb, b) < 0) continue;
            for (int i = 0; i < ha.count; ++i) {
                for (int k = 0; k < hb.count; ++k) {
                    pt2 p1{};
                    pt2 p2{};
                    const double d = elem_elem_nearest(&ha.elems[i], &hb.elems[k], &p1, &p2);
                    if (best < 0 || d < best) best = d;
                }
            }
        }
    }
    return best < 0 ? 0.0 : best;
}

}  // namespace tarnwick
