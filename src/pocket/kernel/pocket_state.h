// The pocket's run state: every writable value of the three pocket floors (kernel, strategy and
// cycle) in one record, g_pocket_state, defined in pocket_state.cpp. Its parts, by what a run
// start does with them:
// - the run values (pocket_run_values, reached as g_pocket_state.<field>): what a pocket run
//   reads of itself and of the pocket runs before it; pocket_state_reset puts them back to their
//   load values at the start of every pocket run, also of the sub-runs nested in a Z-level run,
//   after freeing the layer store, the tree, the output's runs and chunks and the depth lists;
// - the sub-run interface (sub): what the Z-level code fills before it starts a pocket run;
//   only the start of a whole run (pocketsub_run_start) puts it back;
// - the work arrays (work): each use fills them before it reads them, so no run start touches
//   them;
// - the kept values (kept): wiring and counters that go from run to run on purpose.
// The cycle's stages set the values; the geometry families mostly read them. One pocket
// computation runs at a time. Two function tables whose load values are functions of the
// upper floors stay beside the code that reads them: g_stock_ring_hooks (strategy_stock.h) and
// g_rest_run_hooks (strategy_rest.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "cycle/base/cycle_class.h"
#include "geom/types.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/corner_spike.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_move_settings.h"
#include "pocket/kernel/pocket_rest_circle.h"
#include "pocket/kernel/pocket_settings.h"
#include "pocket/kernel/pocket_switches.h"

namespace tarnwick {

struct contour_run;
struct depth_levels;
struct depth_list;
struct point_buffer;
struct point_list;
struct pocket_store_block;
struct pocket_tree_node;
struct profile_curve;
struct ring_candidate_store;

// The initial values of the cycle's "epsilon" and of pocket_eps_tiny (pocket_epsilon x 1e-8).
inline constexpr double pocket_epsilon_init = 1e-4;
inline constexpr double pocket_eps_tiny_init = 1e-12;
// The start value of the nearest-ring search's best distance.
inline constexpr double pocket_start_best_init = 100000.0;

// One slot of the layer store: its entries, allocated once per slot and kept across layer_clear.
struct layer_slot {
    std::int32_t count;
    layer_entry* entries;
};

// The move output's capacities: the ramp buffer and the collector's chunks (elements).
inline constexpr int pocket_ramp_buffer_max = 500;
inline constexpr int pocket_collector_chunk = 1000;

struct pocket_collector_chunk_rec {
    pocket_element* elems = nullptr;  // pocket_collector_chunk elements, capacity_alloc'd
    int count = 0;
};

// The move output's state.
struct pocket_output_state {
    pt2 last_point{0.0, 0.0};
    pocket_element last_element{};
    std::int32_t last_valid = 0;
    std::int32_t new_pass = 1;
    std::int32_t first_pass = 1;
    std::int32_t first_rapid = 1;
    double current_height = 0.0;
    std::int32_t part_number = 0;
    std::int32_t plunge_count = 0;
    std::int32_t pocket_mark = 0;
    std::int32_t ramp_pending = 0;
    pocket_element ramp_buffer[pocket_ramp_buffer_max]{};
    std::int32_t ramp_count = 0;
    std::int32_t collector_switch = 0;
    std::int32_t header_pending = 1;
    std::int32_t collector_first_pass = 0;
    // The runs of the pocket contour; the pocket marks follow them. Owned (contour_runs_free).
    contour_run* contour_runs = nullptr;
};

// The default path generation of a level; the strategy dispatch sets it. Unset: 0.
struct pocket_strategy_hooks {
    int (*generate_paths)() = nullptr;
};

// A generator of trochoidal links: start, start direction, end, end direction, radius, out,
// the least radius and the step count; the number of elements written, 0 for none.
using link_trochoid_fn = int (*)(pt2, pt2, pt2, pt2, double, pocket_element*, double, int);

// A function called after each attempt of the level runner with its result.
using pocketsub_after_attempt_fn = void (*)(int result);

// The rows of the layer offsets' merge table.
inline constexpr int merge_table_rows = 2000;
// Candidates of one next-ring selection of the traversal.
inline constexpr int ring_select_candidates_max = 2000;
// The rest strategy's base tolerance t of the first rest run.
inline constexpr double rest_tolerance_base = 0.04;

// The candidates of one ring selection of the traversal.
struct ring_select_set {
    int node[ring_select_candidates_max];
    contour_pos leave[ring_select_candidates_max];
    contour_pos entry[ring_select_candidates_max];
    int count;
    // Further candidates beyond the table are not considered.
    void add(int n, contour_pos lv, contour_pos en) {
        if (count >= ring_select_candidates_max) return;
        node[count] = n;
        leave[count] = lv;
        entry[count] = en;
        ++count;
    }
};

struct pocket_run_values {
    // The kernel floor's values.
    // The cycle's "epsilon": extents and joints are compared within it.
    double pocket_epsilon = pocket_epsilon_init;
    // pocket_epsilon x 1e-8: the polar angle treats smaller coordinates as zero.
    double pocket_eps_tiny = pocket_eps_tiny_init;
    // Factor by which the geometry of small tools is enlarged for the computation.
    double pocket_scale = 1.0;
    // The kernel's tool radius R.
    double pocket_tool_radius = 0.0;
    // Joint tolerance factor; the offset's retries raise it.
    double joint_tol_factor = 1.0;
    // 1 while input contours are offset, 0 for follow-up offsets.
    int offset_strict = 1;
    // Set when a loop walk could not trace a loop: the offset result is doubtful.
    int offset_invalid = 0;
    // The openPocket strategy is selected.
    int pocket_open_pocket_on = 0;
    // The stock modes of the strategies (open rings are preferred by the traversal).
    int pocket_stock_mode = 0;
    // Strategies that run in reversed mode (outsideInDirect, stockOutin, openPocket).
    int pocket_reversed_on = 0;
    // Parameter edgeMovement: 0 false, 1 true, 2 force.
    int pocket_edge_movement = 0;

    // The explicit start point and the ring found nearest to it.
    int pocket_start_given = 0;
    pt2 pocket_start_point = {0.0, 0.0};
    double pocket_start_best = pocket_start_best_init;
    int pocket_start_node = -1;
    int pocket_start_switch = 0;
    // The explicit start position on the nearest ring (1-based element number and point).
    contour_pos pocket_start_position{0, {0.0, 0.0}};

    // The pocket cycle record on which parameters are set and the kernel emits; null until a
    // run's init stage or a runner sets it. A pocket run start keeps it; the sub-run interface's
    // start puts it back.
    cycle_class* pocket_current_cycle = nullptr;

    // The run stage marks a level whose islands were moved into the stock rings' layers, and one
    // whose stock-only contours were marked.
    int pocket_islands_moved = 0;
    int pocket_stock_only_marked = 0;

    // The last kernel error number (3000 up) reported by a kernel operation, 0 for none.
    int pocket_last_error = 0;
    // The last kernel-range code sent through pocket_error_message_number, 0 for none.
    int pocket_error_flag = 0;

    // "pocketContour": the pocket contour pass.
    int pocket_contour_pass = 0;
    // The axisParallel strategy is selected.
    int pocket_axis_parallel_on = 0;
    // "suppressReduction": line runs keep their lines.
    int pocket_suppress_reduction = 0;
    // "trochoidSteps": steps of a trochoidal link (0 none).
    int pocket_trochoid_steps = 0;
    // ZM: the step-over as a fraction of the tool diameter (already x 0.99).
    double pocket_step_ratio = 0.0;
    // Extra offset of each MAIN contour beyond the tool radius; entry 0 is the outline's.
    double pocket_contour_allowances[pocket_allowances_max]{};

    // The parameters stage's switches.
    double pocket_fillet_radius = 0;        // "filletRadius", at most a quarter step-over
    int pocket_reduce_contours = 1;         // "reduceContours" ("false" test), 1 at every run
    int pocket_stock_outin_on = 0;          // the stockOutin strategy is selected
    int pocket_retract_each_plane = 1;      // "retractEachPlane"
    double pocket_stock_tolerance = 0.5;    // "stockTolerance"
    int pocket_split_path = 0;              // "splitPath"
    int pocket_invert_sequence = 0;         // "invertSequence"
    int pocket_step_by_pocket = 0;          // "stepStrategy" "pocket"
    double pocket_overlap = 0;              // "overlap"
    int pocket_open_inside_out = 0;         // "openInsideOut"
    int pocket_no_plunge = 0;               // "noPlunge"
    int pocket_spiral = 0;                  // "spiral", only ever set
    double pocket_spiral_tolerance = 0.01;  // "spiralTolerance", 0.01 at first
    int pocket_force_inside = 0;            // "forceInside", only ever set
    double pocket_stock_offset = 0;         // "stockOffset"
    int pocket_optimize_single_cut = 1;     // "optimizeSingleCut": on unless "false"
    int pocket_trigger_infeed = 0;          // "triggerInfeed" ("false" test)
    double pocket_reduce_factor = 0.01;     // "reduceFactor", 0.01 at first
    int pocket_arc_correction = 0;          // "arcCorrection" ("false" test)
    // Fixed comparison tolerance of the kernel (1e-4).
    double pocket_eps_fixed = 1e-4;

    // The check stage's copies.
    int pocket_fillet_corners = 0;     // copy of the fillet-corners switch
    int pocket_outside_in_on = 0;      // strategy outsideIn (collector switch of the output)
    double pocket_cut_ratio = 1.0;     // cutting diameter / tool diameter
    int pocket_outer_orientation = 1;  // +1 or -1: orientation of the outer contours
    // Set when the keyword file's stock switch forced a complete pocket off.
    int pocket_stock_forced = 0;

    // containment: the builder thresholds (a classification in reversed mode lowers them for
    // the rest of the run), the group counter and the reversal flag.
    double containment_near = 0.02;
    double containment_clear = 2.0;
    int group_counter = 0;
    int reversal_flag = 0;

    // contour_boolean: centre of the outline's box and the bound radius of the pieces; 0 (no
    // check) until set.
    pt2 pocket_centre = {0.0, 0.0};
    double pocket_bound = 0.0;

    // contour_fillet: smallest radius the single-corner fillet tries, and how close a fillet
    // arc must come to the contour (only ever lowered).
    double fillet_min_radius = 0.01;
    double fillet_touch_tolerance = 0.1;

    // contour_offset. Crossing tolerance in strict mode; 0.005 at every retry start, 0.01 after
    // ten retries.
    double offset_tolerance = 0.01;
    // The distance of the last attempt, which callers read as the distance actually used.
    double offset_last_distance = 0.0;
    // The last attempt gave a chain that stays open.
    int offset_unclosed = 0;
    // The last attempt asks to be repeated with the contour started at its next element.
    int offset_rotate_wanted = 0;
    // Retries keep the distance.
    int offset_keep_distance = 0;
    // Check the pieces of narrow contours.
    int offset_verify_narrow = 0;
    // Relaxes the orientation checks (stock strategy, pocket contour pass).
    int offset_stock_flag = 0;
    // Follow-up offsets: a closing gap below 0.05 is merged into a line end.
    int offset_merge_gaps = 0;
    // Mode for open source contours: when set, an attempt trims the pieces of a source whose
    // last end does not meet its first start (offset_trim_open_ends). Nothing switches it on.
    int offset_open_mode = 0;

    // corner_spike: the edge movement of the current ring set-up.
    edge_move_settings edge_move{};

    // pocket_rest_circle: the circle of the rest pass, and whether the rest pass is active (the
    // settings' rest-pass flag).
    rest_circle_rec rest_circle{};
    int rest_pass_active = 0;

    // layer: the layer store's slots (their entries are freed before a reset) and the top of
    // the element visit stack.
    layer_slot layers[layer_slots]{};
    int elem_top = -1;

    // pocket_tree: the nodes, the link table and their fill, and the chain of store blocks
    // (pocket_tree_free releases them before a reset).
    pocket_tree_node* tree_nodes = nullptr;
    std::int32_t* tree_links = nullptr;
    int tree_node_count = 0;
    int tree_link_fill = 0;
    pocket_store_block* tree_store = nullptr;

    // The strategy floor's values.
    // cut_layers: the cut layers are in use, and the cut mode (0 normal, 1 after a ring offset
    // gave no piece, 2 end of level).
    int cut_layers_on = 0;
    int cut_mode = 0;

    // layer_offsets: extra distance of the next ring (set by the stock strategy, cleared after
    // use); the island nudges of the current merge and its next cut group (both set as a merge
    // starts).
    double pocket_next_ring_extra = 0.0;
    int island_nudges = 0;
    int next_cut_group = 0;

    // pocket_move_settings: the move output's cycle values.
    pocket_move_settings pocket_moves{};
    // Height added to retracts, repositions and vertical plunges.
    double pocket_tool_reference_offset = 0.0;
    // Extra lift of helix and ramp starts.
    double pocket_ramp_add_clearance = 0.0;
    // "infeedRadius": radius of the arc link between close passes (0: straight link).
    double pocket_infeed_radius = 0.0;
    // "stockMovement": 1 when open (stock) elements are passed with rapid moves instead of cut.
    int pocket_stock_movement = 0;

    // pocket_output: the output's state and the collector's chunks, newest chunk first
    // (pocket_output_reset frees both).
    pocket_output_state pocket_output{};
    std::vector<pocket_collector_chunk_rec> collector;

    // pocket_settings: the keyword settings record (pocket_settings points here).
    pocket_settings_record pocket_settings_data{};

    // pocket_traverse: the ring stack's done cache.
    int stack_done_cache = 0;

    // stock_rings: only the first ring step after stock_first_ring fits the arcs of SPAN; a
    // doubtful clip raises clip_retry_flag, and contour_clip_retry then shrinks the limit and
    // clips again.
    int span_arcs_fitted = 0;
    int clip_retry_flag = 0;

    // strategy_open: set by pocket_open_pocket for the stock outside-in strategy of the same
    // level.
    int pocket_open_mode = 0;

    // strategy_settings: "allowSingleCut" and "singleCutOverlapFactor" as the dispatch copies
    // them for stockOutin (only a set allowSingleCut is copied, so the settings keep it from an
    // earlier level of the same run).
    int pocket_allow_single_cut = 0;
    double pocket_single_cut_overlap = 0.9;

    // The cycle floor's values.
    // pocket_input: the tag the reader gives new elements, kept between the calls of a run (the
    // last "clip" or "bnd" value of the previous file decides it), and the next free entry of
    // pocket_contour_allowances (0 at every INPUT read, kept for CLAMPS).
    std::int32_t pocket_input_tag = 0;
    int pocket_allowance_counter = 0;

    // pocket_prepare: what the classification found.
    int pocket_nested_groups = 0;  // the classification reported nested pockets
    int pocket_group_count = 0;    // highest group (or the start group), negative: failed
    int pocket_first_group = 0;    // first group to run
    double pocket_start_circle_radius = 0.0;

    // pocket_run: the current level and what is left of the run.
    double pocket_level_top = 0.0;     // top z of the current level
    double pocket_level_height = 0.0;  // its height
    int pocket_groups_left = 0;
    int pocket_levels_left = 0;
    depth_list* pocket_depth_list = nullptr;
    depth_levels* pocket_level_list = nullptr;
    int pocket_level_counter = 0;

    // strategy_rest: the rest tolerance t of the current run and the rest mode flag (on after
    // the first run), and the rest allowance a_r of the current run.
    double rest_tolerance = rest_tolerance_base;
    int rest_mode = 0;
    double rest_allowance = 0.0;
};

// The sub-run interface that the Z-level code fills before it starts a pocket run.
struct pocketsub_state {
    // pocket_level_run: the runner's mode, the reduction switch (0 during the third attempt:
    // the cycle keeps its line runs) and the hook called after each attempt.
    int pocketsub_mode = 0;
    int pocketsub_reduce_on = 1;
    pocketsub_after_attempt_fn after_attempt = nullptr;

    // pocket_hooks: the read-back result list, the point number, the move codes, the pocket and
    // end flags and the last point read.
    point_list* hooks_result = nullptr;
    int hooks_point_number = 0;
    int hooks_move_code = 0;
    int hooks_full_code = 0;
    int hooks_last_full_code = 0;
    int hooks_pocket_flag = 0;
    int hooks_end_flag = 0;
    vec3 hooks_last_point{};

    // pocket_subrun: the profile sub-run's collected curves, its point buffer and the pending
    // point (freed before a reset).
    profile_curve* profile_result_list = nullptr;
    point_buffer* profile_buffer = nullptr;
    vec3 profile_pending{};
    int profile_pending_flag = 0;
};

// The work arrays of the kernel and the strategies.
struct pocket_work {
    // The kernel's contour buffers.
    pocket_element pocket_elems_a[pocket_work_max];
    pocket_element pocket_elems_b[pocket_work_max];
    pocket_element offset_work_buffer[pocket_work_max];
    // The shared crossing buffer of the kernel.
    pocket_crossing crossing_buffer[crossing_buffer_max];
    // The piece arrays most offset callers pass.
    pocket_element* offset_piece_ptrs[offset_pieces_max + 1];
    int offset_piece_counts[offset_pieces_max];
    // The element visit stack of the layer walks (its top is in the run state).
    elem_visit elem_stack[elem_stack_max];
    // The near-equal candidates of elem_contour_nearest: set by the traversal while its work
    // blocks exist, null otherwise.
    ring_candidate_store* ring_candidates;
    // merge_table: the group rows (layer_number_entries empties those of a layer's entries).
    std::array<std::vector<std::int32_t>, merge_table_rows> merge_rows;
    // pocket_traverse: the candidates of the current ring selection.
    ring_select_set ring_select;
};

// Kept between runs on purpose: the offset attempt, the strategies' hooks and the trochoid
// generator are wiring that the dispatch and the tests set (no trochoid generator is supplied
// by default); the number of the next numbered work file copy counts on over the process.
struct pocket_kept {
    contour_offset_attempt_fn contour_offset_attempt = contour_offset_once;
    link_trochoid_fn link_trochoid_hook = nullptr;
    pocket_strategy_hooks strategy_hooks{};
    int debug_count = 0;
};

// The one record: the run values as its base (so a field reads g_pocket_state.pocket_epsilon),
// then the parts that a pocket run's start leaves alone.
struct pocket_state : pocket_run_values {
    pocketsub_state sub{};
    pocket_work work{};
    pocket_kept kept{};
};

extern pocket_state g_pocket_state;

// Records a kernel error number and sends it with pocket_error_message_number: its message
// goes out on the current pocket cycle and a code of the kernel range sets the error flag.
void pocket_report_error(int number);

// Sets pocket_epsilon and pocket_eps_tiny together.
void pocket_set_epsilon(double eps);

}  // namespace tarnwick
