// Process-wide values of the pocket kernel that several of its families read: the computation
// tolerances and scale, the tool radius, the mode switches of the strategies and offsets, and
// the explicit start point of the ring search. The cycle's stages set them; the geometry
// families only read them. One pocket computation runs at a time.
#pragma once

#include <cstdint>

#include "cycle/base/cycle_class.h"
#include "geom/types.h"

namespace tarnwick {

// The cycle's "epsilon": extents and joints are compared within it.
extern double pocket_epsilon;
// pocket_epsilon x 1e-8: the polar angle treats smaller coordinates as zero.
extern double pocket_eps_tiny;
// Factor by which the geometry of small tools is enlarged for the computation.
extern double pocket_scale;
// The kernel's tool radius R.
extern double pocket_tool_radius;
// Joint tolerance factor; the offset's retries raise it.
extern double joint_tol_factor;
// 1 while input contours are offset, 0 for follow-up offsets.
extern int offset_strict;
// Set when a loop walk could not trace a loop: the offset result is doubtful.
extern int offset_invalid;
// The openPocket strategy is selected.
extern int pocket_open_pocket_on;
// The stock modes of the strategies (open rings are preferred by the traversal).
extern int pocket_stock_mode;
// Strategies that run in reversed mode (outsideInDirect, stockOutin, openPocket).
extern int pocket_reversed_on;
// Parameter edgeMovement: 0 false, 1 true, 2 force.
extern int pocket_edge_movement;

// The explicit start point and the ring found nearest to it.
extern int pocket_start_given;
extern pt2 pocket_start_point;
extern double pocket_start_best;
extern int pocket_start_node;
extern int pocket_start_switch;

// The pocket cycle record on which parameters are set and the kernel emits; null until a
// run's init stage or a runner sets it.
extern cycle_class* pocket_current_cycle;

// The run stage marks a level whose islands were moved into the stock rings' layers, and one
// whose stock-only contours were marked.
extern int pocket_islands_moved;
extern int pocket_stock_only_marked;

// The last kernel error number (3000 up) reported by a kernel operation, 0 for none.
extern int pocket_last_error;
// Records a kernel error number and sends it with pocket_error_message_number: its message
// goes out on the current pocket cycle and a code of the kernel range sets the error flag.
void pocket_report_error(int number);

// Sets pocket_epsilon and pocket_eps_tiny together.
void pocket_set_epsilon(double eps);

// Every value above back to its load value but the current cycle, which the sub-run
// interface's start puts back.
void pocket_state_run_start();

}  // namespace tarnwick
