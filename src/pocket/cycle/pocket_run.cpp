/*
 * Cuts the contours of layer INPUT into depth levels, gathers one level at a time in layer MAIN
 * and sends it to the path strategies. pocket_run picks one of four branches from the cycle's
 * settings: two pocket the contours directly, two work on rest areas. A rest area in INPUT is
 * either pocketed at once by pocket_level_groups_run or collected in POCKET and run after the
 * group's last level. Control passes through shared state, namely g_pocket_state, the named layers
 * and the cycle object, so level heights, allowances and move settings must be written before each
 * dispatch.
 */
#include "pocket/cycle/pocket_run.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "cycle/base/emit.h"
#include "pocket/cycle/pocket_cfg.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_dispatch.h"
#include "pocket/cycle/pocket_params.h"
#include "pocket/cycle/pocket_prepare.h"
#include "pocket/cycle/strategy_rest.h"
#include "pocket/cycle/tolerances.h"
#include "pocket/kernel/containment.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/contour_orient.h"
#include "pocket/kernel/contour_walk.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_rest_circle.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_switches.h"
#include "pocket/kernel/pocket_tree.h"
#include "pocket/strategy/layer_offsets.h"
#include "pocket/strategy/pocket_output.h"
#include "pocket/strategy/pocket_rest_dump.h"
#include "pocket/strategy/stock_rings.h"

namespace tarnwick {

namespace {

// The cast holds because pocket_run stores the cycle here after treating it as a pocket_class
// itself; the pointer must be set before a rest pass or a level run uses it.
pocket_class* cyc() { return static_cast<pocket_class*>(g_pocket_state.pocket_current_cycle); }

// Writes the count twice so that the state and the move record, which the move output reads, stay
// equal.
void set_groups_left(int n) {
    g_pocket_state.pocket_groups_left = n;
    g_pocket_state.pocket_moves.regions_remaining = n;
}

void set_levels_left(int n) {
    g_pocket_state.pocket_levels_left = n;
    g_pocket_state.pocket_moves.levels_remaining = n;
}

// The move output reads the level heights and move settings from its own record.
void moves_from_cycle(const pocket_class* c) {
    pocket_move_settings& m = g_pocket_state.pocket_moves;
    m.surface = c->surface;
    m.depth = c->depth;
    m.orientation = c->orientation;
    m.retract_plane = c->retractPlane;
    m.clearance_plane = c->clearancePlane;
    m.z_feedrate = c->zFeedrate;
    m.clearance_distance = c->clearanceDistance;
    m.plunge_type = c->plungeType;
    m.approach_type = c->approachType;
    m.approach_length = c->approachLength;
    m.leaving_type = c->leavingType;
    m.leaving_length = c->leavingLength;
    m.helix_radius = c->helixRadius;
    m.helix_angle_step = c->helixAngleResolution;
    m.plunge_angle = c->plunge_angle;
    m.infeed_depth = c->infeedDepth;
    m.reduced_feedrate = c->reducedFeedrate;
    m.plane_feedrate = c->planeFeedrate;
    m.retract_each_plane = c->retractEachPlane;
    m.cutter_compensation = c->cutterCompensation;
    m.evaluate_rif = c->evaluateRif;
    // These two come from the global state, not from the cycle. mark_stock_only sets the second,
    // so it has to run before the dispatch that copies it.
    m.stock_outin = g_pocket_state.pocket_stock_outin_on;
    m.stock_only = g_pocket_state.pocket_stock_only_marked;
    m.plunge_at_last_position = c->plungeAtLastPosition;
    m.start_explicit = c->startExplicit;
}

// The record is a copy, so it is refreshed for each dispatch: surface, depth, infeed depth and
// plunge type change between levels, and the output would otherwise use those of the level before.
int dispatch_level(pocket_class* c) {
    moves_from_cycle(c);
    return pocket_strategy_dispatch();
}

// Both pointers are cleared after the release, so a later call, such as the one after memory ran
// out, does not meet a freed list.
void free_lists() {
    (void)depth_levels_free(g_pocket_state.pocket_level_list);
    g_pocket_state.pocket_level_list = nullptr;
    (void)depth_list_free(g_pocket_state.pocket_depth_list);
    g_pocket_state.pocket_depth_list = nullptr;
}

// Returns 0, the failure result of the branches, so that a caller can report and return in one
// statement.
int no_memory(cycle_class* cycle) {
    (void)cycle_emit_error(cycle, "103");
    return 0;
}

// The level from levels[i] down to levels[i + 1] into the cycle and the level globals.
void set_level(pocket_class* c, const depth_levels* levels, int i) {
    // A list of count heights bounds count - 1 levels. With 4 heights, i = 0 leaves 2 levels to do
    // and i = 2 leaves 0.
    set_levels_left(levels->count - i - 2);
    c->surface = levels->levels[i];
    // The depth is a distance, not a height: from 0 down to -5 it is 5.
    c->depth = levels->levels[i] - levels->levels[i + 1];
    g_pocket_state.pocket_level_top = c->surface;
    g_pocket_state.pocket_level_height = c->depth;
}

// Entry k of MAIN takes the allowance of its header.
void main_allowances_from_headers() {
    const int n = layer_count("MAIN");
    // The index is the position in MAIN, so this must run after the order of MAIN is final.
    // Entries past pocket_allowances_max get no slot, and a header that can't be read leaves the
    // slot's earlier value.
    for (int k = 0; k < n && k < pocket_allowances_max; ++k) {
        layer_entry h{};
        if (layer_get_header("MAIN", &h, k) >= 0) g_pocket_state.pocket_contour_allowances[k] = h.allowance;
    }
}

// The header goes along with the elements, so group, heights and allowance survive the copy.
// Position -1 appends; 0 is returned when the source entry can't be read.
int copy_entry(const char* from, int i, const char* to, int pos) {
    layer_entry h{};
    if (layer_get_header(from, &h, i) < 0) return 0;
    return layer_insert(to, h.elems, &h, pos);
}

// The contours of group g of a layer whose depth item contains z, appended to MAIN.
void append_group_at(const char* from, const depth_list* list, int g, double z) {
    for (int k = 0; k < list->count; ++k) {
        // item.link is the index in the source layer that pocket_depth_list_fill stored, so that
        // layer must not be reordered between the fill and this call.
        const depth_item& item = list->items[k];
        if (depth_item_contains(&item, z) == 0) continue;
        layer_entry h{};
        if (layer_get_header(from, &h, item.link) < 0 || h.group != g) continue;
        (void)copy_entry(from, item.link, "MAIN", -1);
    }
}

// MAIN from the INPUT contours whose item contains z: those of orientation o at the front.
// 0 when none had orientation o.
int main_outer_first(const depth_list* list, double z, int o) {
    // Counts the matches placed so far, which keeps their order: of A, B, C with A and C of
    // orientation o, MAIN becomes A, C, B. The caller relies on entry 0 being such a contour.
    int front = 0;
    for (int k = 0; k < list->count; ++k) {
        const depth_item& item = list->items[k];
        if (depth_item_contains(&item, z) == 0) continue;
        layer_entry h{};
        if (layer_get_header("INPUT", &h, item.link) < 0) continue;
        if (contour_orientation(h.elems, h.count) == o) {
            (void)layer_insert("MAIN", h.elems, &h, front++);
        } else {
            (void)layer_insert("MAIN", h.elems, &h, -1);
        }
    }
    return front > 0 ? 1 : 0;
}

// Acts for stock 3 alone. It overrides the stock movement chosen earlier, so run_group_level calls
// it after setting that value.
void mark_stock_only(pocket_class* c) {
    if (c->stock != 3) return;
    (void)stock_only_mark_outside("MAIN");
    g_pocket_state.pocket_stock_movement = 1;
    g_pocket_state.pocket_stock_only_marked = 1;
}

// One level of MAIN through the dispatch as branch C prepares it.
void run_group_level(pocket_class* c, int part) {
    pocket_state& ks = g_pocket_state;
    ks.pocket_stock_mode = 0;
    layer_entry h0{};
    (void)layer_get_header("MAIN", &h0, 0);
    // Stock 2 and 3 turn stock mode on regardless of the contours, stock 1 only when the first
    // contour of MAIN carries the stock mark. The plunge type is changed in the cycle, from where
    // moves_from_cycle takes it.
    if (c->stock == 2 || c->stock == 3 || (c->stock == 1 && h0.stock != 0)) {
        ks.pocket_stock_mode = 1;
        c->plungeType = 2;
    }
    // Cleared first because pocket_stock_contours_first sets it when it moves a contour to the
    // front.
    ks.pocket_islands_moved = 0;
    if (c->stock == 4 && pocket_stock_contours_first("MAIN") > 0) {
        ks.pocket_stock_mode = 1;
        c->plungeType = 2;
    }
    // A single contour gets no stock movement, whatever the cycle asks for.
    g_pocket_state.pocket_stock_movement = layer_count("MAIN") == 1 ? 0 : c->stockMovement;
    (void)layer_get_header("MAIN", &h0, 0);
    // The header was read again because entry 0 may be a different contour by now. Outside stock
    // mode, a level whose first contour has ccw unlike left_side gets no path.
    if (ks.pocket_stock_mode == 0 && h0.ccw != h0.left_side) return;
    // Comes after the possible move of a stock contour to the front, since allowances are assigned
    // by position.
    main_allowances_from_headers();
    (void)wall_angle_offsets("MAIN");
    mark_stock_only(c);
    part_number_set(part);
    // Without a step ratio only the contour itself is generated. That way bypasses dispatch_level,
    // so the move settings have to be copied here by hand.
    if (ks.pocket_step_ratio > pocket_step_ratio_zero) {
        (void)dispatch_level(c);
    } else {
        moves_from_cycle(c);
        pocket_kernel_reset();
        (void)pocket_generate_contour_only();
    }
}

// Pockets group by group. infeed, orientation and outer are the values pocket_run saved on entry;
// the loop restores them because it changes the cycle's own copies as it goes.
int branch_groups(pocket_class* c, double infeed, int orientation, int outer) {
    pocket_state& cs = g_pocket_state;
    cycle_class* cycle = c;
    const bool down = g_pocket_state.pocket_invert_sequence != 0;
    const int first = down ? cs.pocket_group_count : cs.pocket_first_group;
    const int last = down ? cs.pocket_first_group : cs.pocket_group_count;
    const int step = down ? -1 : 1;
    // An empty range is a success with nothing to do: first group 1 and count 0 end here in either
    // direction.
    if (down ? first < last : first > last) return 1;
    // The end test stands at the bottom so that one loop serves both directions: groups 1 to 3 run
    // as 1, 2, 3 or, inverted, as 3, 2, 1.
    for (int g = first;; g += step) {
        c->infeedDepth = infeed;
        set_groups_left(cs.pocket_group_count - g);
        cs.pocket_depth_list = depth_list_new(pocket_depth_items_max);
        if (cs.pocket_depth_list == nullptr) return no_memory(cycle);
        (void)pocket_depth_list_fill(cycle, cs.pocket_depth_list, "INPUT", g);
        double hi = 0.0;
        double lo = 0.0;
        // The infeed is cut to the height of the group: a range from 0 to -3 with an infeed of 5
        // gives 3. The next group starts again from the saved infeed.
        if (depth_list_range(cs.pocket_depth_list, &hi, &lo) >= 0 && hi - lo < c->infeedDepth) {
            c->infeedDepth = hi - lo;
        }
        cs.pocket_level_list = depth_levels_build(cs.pocket_depth_list, c->infeedDepth);
        if (cs.pocket_level_list == nullptr) {
            free_lists();
            return 0;
        }
        // One number is drawn per group and set again for each of its levels, so the levels count
        // as the same part.
        const int part = part_number_next();
        for (int i = 0; i + 1 < cs.pocket_level_list->count; ++i) {
            set_level(c, cs.pocket_level_list, i);
            if (layer_fresh("MAIN") != 1) {
                free_lists();
                return no_memory(cycle);
            }
            c->orientation = orientation;
            g_pocket_state.pocket_outer_orientation = outer;
            // A contour belongs to a level when its depth item contains the level's bottom height,
            // not its top.
            const double z = cs.pocket_level_list->levels[i + 1];
            append_group_at("INPUT", cs.pocket_depth_list, g, z);
            (void)pocket_copy_nested_islands("INPUT", "MAIN", g, z);
            // Clamps come after the group's contours, because they are tested against entry 0 of
            // MAIN.
            if (c->clamps != nullptr) (void)pocket_copy_clamps_hitting("CLAMPS", "MAIN");
            // Reversing the whole level flips the sense of its contours, so both orientations are
            // negated to match. They are set afresh at the start of the next level.
            if (g_pocket_state.pocket_reversed_on != 0 && cs.pocket_nested_groups != 0 &&
                layer_has_reversed_pocket("MAIN") != 0) {
                (void)layer_reverse_all("MAIN");
                c->orientation = -c->orientation;
                g_pocket_state.pocket_outer_orientation = -g_pocket_state.pocket_outer_orientation;
            }
            // A level without contours is passed over and the deeper ones are still tried.
            if (layer_count("MAIN") > 0) run_group_level(c, part);
            (void)layer_free("MAIN");
        }
        free_lists();
        if (g == last) break;
    }
    return 1;
}

// Treats the whole input as one region: group -1 puts the contours of all groups into a single
// depth list, and main_outer_first sorts out the outer ones at each level.
int branch_one_region(pocket_class* c) {
    pocket_state& cs = g_pocket_state;
    cycle_class* cycle = c;
    cs.pocket_depth_list = depth_list_new(pocket_depth_items_max);
    if (cs.pocket_depth_list == nullptr) return no_memory(cycle);
    (void)pocket_depth_list_fill(cycle, cs.pocket_depth_list, "INPUT", -1);
    cs.pocket_level_list = depth_levels_build(cs.pocket_depth_list, c->infeedDepth);
    if (cs.pocket_level_list == nullptr) {
        free_lists();
        return 0;
    }
    set_groups_left(0);
    const int part = part_number_next();
    for (int i = 0; i + 1 < cs.pocket_level_list->count; ++i) {
        set_level(c, cs.pocket_level_list, i);
        if (layer_fresh("MAIN") != 1) {
            free_lists();
            return no_memory(cycle);
        }
        // Each level needs at least one contour of the outer orientation. If there is none the run
        // ends with error 207, and deeper levels are not tried.
        if (cs.pocket_depth_list->count <= 0 ||
            main_outer_first(cs.pocket_depth_list, cs.pocket_level_list->levels[i + 1],
                             g_pocket_state.pocket_outer_orientation) == 0) {
            (void)layer_free("MAIN");
            free_lists();
            (void)cycle_emit_error(cycle, "207");
            return 0;
        }
        main_allowances_from_headers();
        (void)wall_angle_offsets("MAIN");
        mark_stock_only(c);
        part_number_set(part);
        (void)dispatch_level(c);
        (void)layer_free("MAIN");
    }
    free_lists();
    return 1;
}

// Rest file evaluation group by group with the reference radius.
int branch_rest_groups(pocket_class* c) {
    cycle_class* cycle = c;
    double r = c->reference_radius;
    // Without the reference flag, the cycle's radius is just the starting value:
    // contour_load_gcode gets its address, and a negative result ends the branch.
    if (c->reference_flag == 0) {
        if (contour_load_gcode(nullptr, &r) < 0) {
            pocket_error_message_number(3252);
            return 0;
        }
    }
    // The contours are kept in TEMP because INPUT is reused for the rest areas while the loop
    // runs. Copying entry i to position i keeps the indexes the depth lists refer to.
    if (layer_fresh("TEMP") != 1) return no_memory(cycle);
    const int n = layer_count("INPUT");
    for (int i = 0; i < n; ++i) (void)copy_entry("INPUT", i, "TEMP", i);
    int result = 1;
    for (int g = g_pocket_state.pocket_first_group; g <= g_pocket_state.pocket_group_count && result == 1; ++g) {
        set_groups_left(g_pocket_state.pocket_group_count - g);
        // The group's lists stay with this loop: every rest area is pocketed through
        // pocket_level_groups_run, which frees and replaces the global lists.
        free_lists();
        const depth_list_owner list{depth_list_new(pocket_depth_items_max)};
        if (!list) {
            result = no_memory(cycle);
            break;
        }
        (void)pocket_depth_list_fill(cycle, list.get(), "TEMP", g);
        double hi = 0.0;
        double lo = 0.0;
        // An infeed depth of zero is replaced by the full height, which gives one level: a range
        // from 0 to -8 sets 8.
        if (std::fabs(c->infeedDepth) < pocket_param_zero && depth_list_range(list.get(), &hi, &lo) >= 0) {
            c->infeedDepth = hi - lo;
        }
        const depth_levels_owner levels{depth_levels_build(list.get(), c->infeedDepth)};
        if (!levels) {
            result = 0;
            break;
        }
        const int part = part_number_next();
        // POCKET gathers the rest areas of all levels of this group, so it is emptied per group
        // and not per level.
        if (g_pocket_state.pocket_step_by_pocket != 0) (void)layer_fresh("POCKET");
        for (int i = 0; i + 1 < levels->count; ++i) {
            set_level(c, levels.get(), i);
            if (layer_fresh("MAIN") != 1) {
                // The break leaves only the level loop. The group loop then ends through its own
                // condition, after the POCKET step and the release below.
                result = no_memory(cycle);
                break;
            }
            const double z = levels->levels[i + 1];
            append_group_at("TEMP", list.get(), g, z);
            (void)pocket_copy_nested_islands("TEMP", "MAIN", g, z);
            if (c->clamps != nullptr) (void)pocket_copy_clamps_hitting("CLAMPS", "MAIN");
            // Here, unlike in branch_groups, a level without contours ends the group, and its
            // deeper levels are not tried.
            if (layer_count("MAIN") <= 0) {
                (void)layer_free("MAIN");
                break;
            }
            main_allowances_from_headers();
            // The order below matters: pocket_rest_pass renews layer REST with the reference
            // radius, and pocket_rest_areas_run then works from it with that same radius.
            part_number_set(part);
            (void)pocket_rest_pass(r);
            (void)pocket_rest_areas_run("REST", r);
            (void)layer_free("MAIN");
        }
        // Sorting comes first, so that areas lying below each other are neighbours when they are
        // run.
        if (g_pocket_state.pocket_step_by_pocket != 0) {
            (void)pocket_sort_pockets("POCKET");
            (void)pocket_by_pocket_run("POCKET");
            (void)layer_free("POCKET");
        }
        free_lists();
    }
    (void)layer_free("TEMP");
    return result;
}

// Puts all contours into MAIN at once, without groups or levels. The results of the rest steps are
// not passed on: only a failure to renew MAIN gives 0.
int branch_rest_all(pocket_class* c) {
    if (layer_fresh("MAIN") != 1) return no_memory(c);
    const int n = layer_count("INPUT");
    for (int i = 0; i < n; ++i) (void)copy_entry("INPUT", i, "MAIN", -1);
    main_allowances_from_headers();
    if (c->reference_flag != 0) {
        double hi = 0.0;
        double lo = 0.0;
        // Without a depth list, the level top and height keep the surface and depth that
        // pocket_run stored.
        if (g_pocket_state.pocket_depth_list != nullptr &&
            depth_list_range(g_pocket_state.pocket_depth_list, &hi, &lo) >= 0) {
            g_pocket_state.pocket_level_top = hi;
            // The level height, not the lowest bottom (a z value).
            g_pocket_state.pocket_level_height = hi - lo;
        }
        (void)pocket_rest_pass(c->reference_radius);
        (void)pocket_rest_areas_run("REST", c->reference_radius);
    } else {
        (void)pocket_rest_areas_run(nullptr, 0.0);
    }
    (void)layer_free("MAIN");
    return 1;
}

}  // namespace

int pocket_rest_area_pocket(int orientation) {
    // A collected area gets no path yet. It waits in POCKET until branch_rest_groups has finished
    // the levels of the group.
    if (g_pocket_state.pocket_step_by_pocket != 0) return pocket_collect_level("INPUT");
    return pocket_level_groups_run(orientation);
}

int pocket_depth_list_fill(cycle_class* cycle, depth_list* list, const char* name, int g) {
    const auto* c = static_cast<const pocket_class*>(cycle);
    const int n = layer_count(name);
    int k = 0;
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) < 0) continue;
        // The group counts only in mode 2 with g at 0 or above; a null cycle or g = -1 takes every
        // readable contour.
        if (c != nullptr && c->oriAutomatic == 2 && g >= 0 && h.group != g) continue;
        // k is the place in the list and i the index in the layer, kept as the link. They part
        // once an entry is skipped: layer entries 0 and 2 become items 0 and 1 with links 0 and 2.
        if (depth_list_set(list, k, h.z_top, h.z_bottom, 0, i) != 1) return -1;
        ++k;
    }
    return 1;
}

// Appends contours of other groups that hang below group g through their links and reach above
// height z.
int pocket_copy_nested_islands(const char* from, const char* to, int g, double z) {
    const int n = layer_count(from);
    bool first_seen = false;
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(from, &h, i) < 0) continue;
        if (h.group == g) {
            // The first contour met of group g decides: with ccw equal to left_side, the search
            // stops there.
            if (!first_seen && h.ccw == h.left_side) break;
            first_seen = true;
            continue;
        }
        if (h.ccw == h.left_side || h.z_top < z + g_pocket_state.pocket_epsilon) continue;
        int link = h.link;
        // Follows the links upward until one lands in group g: 5 to 3 to 1 copies entry 5 once if
        // entry 1 is in g. The guard allows at most n steps, so links that form a ring can't loop
        // forever.
        for (int guard = 0; link >= 0 && guard < n; ++guard) {
            layer_entry p{};
            if (layer_get_header(from, &p, link) < 0) break;
            if (p.group == g) {
                (void)layer_insert(to, h.elems, &h, -1);
                break;
            }
            link = p.link;
        }
    }
    return 1;
}

int pocket_copy_clamps_hitting(const char* clamps, const char* target) {
    layer_entry t{};
    // Entry 0 of the target is the contour the clamps are tested against, so an empty target gives
    // -1.
    if (layer_get_header(target, &t, 0) < 0) return -1;
    std::vector<pocket_crossing> recs(16);
    const int n = layer_count(clamps);
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(clamps, &h, i) < 0) continue;
        const int hits = contour_intersect(h.elems, h.count, t.elems, t.count, recs.data(),
                                           static_cast<int>(recs.size()));
        // Any nonzero intersection result counts as a hit, a negative one included, and the
        // crossing records are not read. The inside test catches a clamp that touches no wall.
        if (hits != 0 || contour_inside(h.elems, h.count, t.elems, t.count) != 0) {
            (void)layer_insert(target, h.elems, &h, -1);
            // The target's first entry may have moved with the insert.
            (void)layer_get_header(target, &t, 0);
        }
    }
    return 1;
}

// Brings the first stock contour to position 0 and reverses the stock contours, except one that
// already stands in front. Returns 1 when there was one, however many, 0 for none and -1 when the
// layer can't be changed.
int pocket_stock_contours_first(const char* name) {
    int found = 0;
    const int n = layer_count(name);
    std::vector<pocket_element> e;
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) < 0 || h.stock == 0) continue;
        // Works on a copy, because the deletion below would take away the elements the header
        // points to.
        e.assign(h.elems, h.elems + h.count);
        if (found == 0) {
            found = 1;
            if (i == 0) continue;
            contour_reverse(e.data(), h.count);
            // Deleting at i and inserting at 0 shifts only the entries before i, so the loop goes
            // on at i + 1 without missing one: A, B, S, C becomes S, A, B, C.
            if (layer_delete(name, i) != 1) return -1;
            if (layer_insert(name, e.data(), &h, 0) != 1) return -1;
            g_pocket_state.pocket_islands_moved = 1;
        } else {
            contour_reverse(e.data(), h.count);
            if (layer_replace(name, e.data(), &h, i) != 1) return -1;
        }
    }
    return found;
}

int pocket_collect_level(const char* name) {
    // Each call gets a new mark shared by its contours; a change of mark is how
    // pocket_next_level_number finds where an area ends.
    ++g_pocket_state.pocket_level_counter;
    const int n = layer_count(name);
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) < 0) continue;
        // The level's heights are stored with the contours, since the globals will have moved on
        // when the area is run. Top 0 and height 5 are kept as 0 and -5.
        h.z_top = g_pocket_state.pocket_level_top;
        h.z_bottom = g_pocket_state.pocket_level_top - g_pocket_state.pocket_level_height;
        h.pocket_mark = static_cast<std::int16_t>(g_pocket_state.pocket_level_counter);
        (void)layer_insert("POCKET", h.elems, &h, -1);
    }
    return 1;
}

// Returns the start of the next run of equal marks, or -1 when there is none. With marks 1, 1, 2,
// 2, 3, index 0 gives 2, index 2 gives 4 and index 4 gives -1; a negative index starts at the
// front.
int pocket_next_level_number(int index, const char* name) {
    int mark = -1;
    int from = 0;
    if (index >= 0) {
        layer_entry h{};
        if (layer_get_header(name, &h, index) < 0) return -1;
        mark = h.pocket_mark;
        from = index;
    }
    const int n = layer_count(name);
    for (int i = from; i < n; ++i) {
        layer_entry h{};
        if (layer_get_header(name, &h, i) >= 0 && h.pocket_mark != mark) return i;
    }
    return -1;
}

// Chains areas that begin at the same point. Each run pulls the next later run with an equal first
// point right behind itself, and that run is then the one to search from: A1, B1, A2, B2 becomes
// A1, A2, B1, B2.
int pocket_sort_pockets(const char* name) {
    int a = 0;
    while (a >= 0 && a < layer_count(name)) {
        const int a_end = pocket_next_level_number(a, name);
        if (a_end < 0) break;
        layer_entry ha{};
        (void)layer_get_header(name, &ha, a);
        pt2 p{};
        (void)elem_get_point(ha.elems, &p, 1);
        for (int b = a_end; b >= 0; b = pocket_next_level_number(b, name)) {
            layer_entry hb{};
            (void)layer_get_header(name, &hb, b);
            pt2 q{};
            (void)elem_get_point(hb.elems, &q, 1);
            if (pt2_equal(p, q) == 0) continue;
            int b_end = pocket_next_level_number(b, name);
            if (b_end < 0) b_end = layer_count(name);
            // Move entries b .. b_end-1, in order, to the positions right behind run a.
            int to = a_end;
            // Taking out entry k and inserting it at or before k leaves the rest of run b where it
            // was, so k + 1 is still its next entry. With a_end = 2 and b = 4, entries 4 and 5 go
            // to 2 and 3.
            for (int k = b; k < b_end; ++k, ++to) {
                layer_entry hk{};
                (void)layer_get_header(name, &hk, k);
                std::vector<pocket_element> e(hk.elems, hk.elems + hk.count);
                if (layer_delete(name, k) != 1) return 1;
                (void)layer_insert(name, e.data(), &hk, to);
            }
            break;
        }
        a = a_end;
    }
    return 1;
}

int pocket_by_pocket_run(const char* name) {
    for (int a = 0; a >= 0 && a < layer_count(name);) {
        // The raw value is kept apart: -1 marks the last run and ends the loop below, while the
        // inner loop needs the layer count as its limit.
        const int a_end_raw = pocket_next_level_number(a, name);
        const int a_end = a_end_raw < 0 ? layer_count(name) : a_end_raw;
        (void)layer_clear("INPUT");
        for (int k = a; k < a_end; ++k) {
            layer_entry h{};
            if (layer_get_header(name, &h, k) < 0) continue;
            (void)layer_insert("INPUT", h.elems, &h, -1);
            // Turns the stored heights back into top and height. The contours of one run hold the
            // same pair, so it does not matter which is read last.
            g_pocket_state.pocket_level_top = h.z_top;
            g_pocket_state.pocket_level_height = h.z_top - h.z_bottom;
        }
        layer_entry h0{};
        if (layer_count("INPUT") > 0 && layer_get_header("INPUT", &h0, 0) >= 0 && h0.count > 0) {
            const pocket_element& el = h0.elems[0];
            pt2 s{};
            pt2 e{};
            (void)elem_get_point(&el, &s, 1);
            (void)elem_get_point(&el, &e, 2);
            g_pocket_state.pocket_start_given = g_pocket_state.pocket_start_switch = 1;
            // The start lies a tenth beyond the centre, on the side away from the middle of the
            // element's chord. With centre (0, 0) and ends (10, 0) and (0, 10), the middle is (5,
            // 5) and the start (-0.5, -0.5).
            g_pocket_state.pocket_start_point =
                pt2{1.1 * el.cx - 0.1 * 0.5 * (s.x + e.x), 1.1 * el.cy - 0.1 * 0.5 * (s.y + e.y)};
            g_pocket_state.pocket_start_circle_radius = el.r;
            rest_arc_set(pt2{el.cx, el.cy}, s, e, el.r);
            (void)pocket_level_groups_run(g_pocket_state.pocket_outer_orientation);
        }
        a = a_end_raw;
    }
    return 1;
}

// Pockets the contours in INPUT between the level globals, in steps of the infeed depth. It
// replaces the global lists, so a caller looping over lists of its own must hold them elsewhere.
int pocket_level_groups_run(int orientation) {
    pocket_state& cs = g_pocket_state;
    pocket_class* c = cyc();
    if (c == nullptr) return 0;
    c->startExplicit = g_pocket_state.pocket_start_switch;
    free_lists();
    cs.pocket_depth_list = depth_list_new(pocket_depth_items_max);
    if (cs.pocket_depth_list == nullptr) return no_memory(c);
    const int n = layer_count("INPUT");
    for (int i = 0; i < n; ++i) {
        layer_entry h{};
        // Each contour gets the same range, taken from the level globals and not from its header.
        // Heights of 5 and -5 below a top of 0 both give 0 to -5.
        if (layer_get_header("INPUT", &h, i) < 0) continue;
        (void)depth_list_set(cs.pocket_depth_list, i, cs.pocket_level_top,
                             cs.pocket_level_top - std::fabs(cs.pocket_level_height), h.group == 0 ? 1 : 0, i);
    }
    const int part = part_number_next();
    cs.pocket_level_list = depth_levels_build(cs.pocket_depth_list, c->infeedDepth);
    if (cs.pocket_level_list == nullptr) return no_memory(c);
    // Fewer than two heights bound no level, which counts as success.
    if (cs.pocket_level_list->count < 2) return 1;
    for (int i = 0; i + 1 < cs.pocket_level_list->count; ++i) {
        // Only the cycle is set here, not the level globals: the next rest area of the same level
        // builds its range from those, and would start too low if they followed the steps.
        c->surface = cs.pocket_level_list->levels[i];
        c->depth = cs.pocket_level_list->levels[i] - cs.pocket_level_list->levels[i + 1];
        if (layer_fresh("MAIN") != 1) return no_memory(c);
        if (main_outer_first(cs.pocket_depth_list, cs.pocket_level_list->levels[i + 1], orientation) == 0) {
            (void)layer_free("MAIN");
            (void)cycle_emit_error(c, "207");
            return 0;
        }
        main_allowances_from_headers();
        part_number_set(part);
        (void)wall_angle_offsets("MAIN");
        (void)dispatch_level(c);
        (void)layer_free("MAIN");
    }
    return 1;
}

int pocket_rest_pass(double radius) {
    pocket_state& ks = g_pocket_state;
    pocket_settings_record& s = *pocket_settings;
    // The kernel reads its radius from the state, so the reference radius is put there for the
    // pass and the real one put back on both returns.
    const double kept = ks.pocket_tool_radius;
    pocket_kernel_reset();
    if (layer_fresh("REST") != 1) return -1;
    ks.pocket_tool_radius = radius;
    s.eval_rif = 0;
    s.gen_rif = 1;
    std::snprintf(s.rif_name.data(), s.rif_name.size(), "%s", "REST");
    // The reference tool's islands and its first ring only: the rest areas lie between that
    // ring and the walls of MAIN, which the further ring offsets would free.
    int ok = pocket_tree_init(1) == 1 ? 1 : 0;
    if (ok == 1) {
        ok = island_offsets(radius, ks.pocket_contour_allowances, ks.pocket_outer_orientation) >= 0 ? 1 : 0;
    }
    // In stock mode the ring is left out and the island offsets alone make up the pass.
    if (ok == 1 && ks.pocket_stock_mode == 0) {
        ok = first_ring_offset(radius, ks.pocket_contour_allowances[0], ks.pocket_step_ratio, cyc()->orientation) >= 0
                 ? 1
                 : 0;
    }
    if (ok == 1) {
        (void)layer_free("SPAN");
        (void)layer_free("GKT");
        (void)layer_free("INSEL");
        ks.pocket_tool_radius = kept;
        s.eval_rif = 1;
        s.gen_rif = 0;
        return 1;
    }
    ks.pocket_tool_radius = kept;
    pocket_report_error(3020);
    return -1;
}

namespace {

// What a run that memory ran out in leaves behind: the work layers, the depth and level lists
// and the level store go, so that the next run starts without them; the error goes out.
void pocket_run_out_of_memory() {
    try {
        for (const char* name : {"SPAN", "GKT", "INSEL", "MAIN", "POCKET", "TEMP"}) (void)layer_free(name);
        free_lists();
        (void)pocket_tree_free();
        pocket_report_error(3020);
    } catch (const std::bad_alloc&) {
        // The message could not go out; the stage's result still fails the run.
    }
}

}  // namespace

int pocket_run(cycle_class* cycle) {
    auto* c = static_cast<pocket_class*>(cycle);
    g_pocket_state.pocket_current_cycle = cycle;
    // Saved before a branch runs, since branch_groups overwrites these values and needs the
    // originals for each group.
    const double infeed = c->infeedDepth;
    const int orientation = c->orientation;
    const int outer = g_pocket_state.pocket_outer_orientation;
    g_pocket_state.pocket_level_top = c->surface;
    g_pocket_state.pocket_level_height = c->depth;
    // Starts the marks of pocket_collect_level at 1 again for this run.
    g_pocket_state.pocket_level_counter = 0;
    moves_from_cycle(c);
    (void)part_numbering_init(c->retractEachPlane, c->wallAngle);
    int result = 1;
    // The stage is the run's out-of-memory boundary: a work array that cannot grow ends it as
    // a failed allocation (error 3020, message "1103").
    try {
        // The order of the tests decides. Group-wise rest work needs both evaluateRif and mode 2;
        // a reference flag alone leads to branch_rest_all, even in mode 2.
        if (c->evaluateRif != 0 && c->oriAutomatic == 2) {
            result = branch_rest_groups(c);
        } else if (c->reference_flag != 0 || c->evaluateRif != 0) {
            result = branch_rest_all(c);
        } else if (c->oriAutomatic == 2) {
            result = branch_groups(c, infeed, orientation, outer);
        } else {
            result = branch_one_region(c);
        }
    } catch (const std::bad_alloc&) {
        pocket_run_out_of_memory();
        result = 0;
    }
    // Stands behind the catch, so part numbers and clamps are also cleared after a failed run.
    part_numbers_clear();
    if (c->clamps != nullptr) (void)layer_free("CLAMPS");
    return result == 0 ? 0 : 1;
}

}  // namespace tarnwick
