// The pocket kernel's run state: every value of pocket/kernel that a run changes and a later run
// would read, in one record that the pocket run start puts back to its load values (the layer
// store and the tree are freed first). Beside it the kernel's work arrays, which every use fills
// before it reads them, and the offset attempt hook, which is wiring and stays. The cycle's
// stages set the values; the geometry families only read them. One pocket computation runs at
// a time.
#pragma once

#include <cstdint>

#include "cycle/base/cycle_class.h"
#include "geom/types.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/contour_offset.h"
#include "pocket/kernel/corner_spike.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_rest_circle.h"
#include "pocket/kernel/pocket_switches.h"

namespace tarnwick {

struct pocket_store_block;
struct pocket_tree_node;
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

struct pocket_kernel_state {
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
};

// The kernel's work arrays: each use fills them before it reads them, so a run start leaves
// them as they are.
struct pocket_kernel_work {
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
};

// Kept between runs on purpose: the offset attempt is wiring (tests put a wrapper here to force
// failing attempts).
struct pocket_kernel_kept {
    contour_offset_attempt_fn contour_offset_attempt;
};

extern pocket_kernel_state g_pocket_kernel;
extern pocket_kernel_work g_pocket_kernel_work;
extern pocket_kernel_kept g_pocket_kernel_kept;

// Records a kernel error number and sends it with pocket_error_message_number: its message
// goes out on the current pocket cycle and a code of the kernel range sets the error flag.
void pocket_report_error(int number);

// Sets pocket_epsilon and pocket_eps_tiny together.
void pocket_set_epsilon(double eps);

// Frees the layer store and the tree and puts g_pocket_kernel back to its load values but the
// current cycle, which the sub-run interface's start puts back; the work arrays and the kept
// wiring stay.
void pocket_kernel_state_reset();

}  // namespace tarnwick
