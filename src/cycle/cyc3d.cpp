// Class records of the 3D cycles and their stages. The computing stages are placeholders
// that succeed until the parameter reading and the rest computation are in place.
#include "cycle/cyc3d.h"

#include "cycle/base/cycle.h"
#include "cycle/base/kernel.h"

namespace tarnwick {

// The placeholders return 1, the success value of a stage, and leave the record untouched, so no
// parameter is read here.
int cyc3d_init(cycle_class*) { return 1; }
int cyc3d_read_parameters(cycle_class*) { return 1; }
int cyc3d_frame(cycle_class*) { return 1; }

// This stage and the three help stages add nothing of their own and hand the record on to the
// kernel's versions.
int cyc3d_cycle_end(cycle_class* cycle) { return kern_cycle_end(cycle); }
int cyc3d_help_parameters(cycle_class* cycle) { return kern_help_parameters(cycle); }
int cyc3d_help_algorithm(cycle_class* cycle) { return kern_help_algorithm(cycle); }
int cyc3d_help_layers(cycle_class* cycle) { return kern_help_layers(cycle); }

int pecl_read_parameters(cycle_class*) { return 1; }
int pecl_apply_list(cycle_class*) { return 1; }
int pecl_frame(cycle_class*) { return 1; }
int rmat_read_parameters(cycle_class*) { return 1; }
int rmat_apply_list(cycle_class*) { return 1; }
int rmat_frame(cycle_class*) { return 1; }
int cycle_read_retract_plane(cycle_class*) { return 1; }
int cycle_check_retract_plane(cycle_class*) { return 1; }

namespace {
constexpr cycle_stage_fn none = nullptr;
}

// The parent link makes this class a child of the kernel class. The 16 stage entries go by
// position, so their order must not change.
constinit cyc3d_class g_cyc3d_class{cycle_class_head(
    &g_kernel_class, 0, 5, 0, 28, 3, 2001, "Varnholt 3D Common Cycle", "kvCyc3d",
    {cycle_stage_fail, cyc3d_init, none, none, none, none, cyc3d_help_parameters,
     cyc3d_help_algorithm, cyc3d_help_layers, cycle_stage_ok, cyc3d_read_parameters,
     cycle_stage_ok, cycle_stage_ok, cyc3d_frame, cycle_stage_ok, cyc3d_cycle_end})};

// The extra pair of braces stands for one more level of inheritance: the head sits inside the
// cyc3d_class base of the record.
constinit pecl_class g_pecl_class{{cycle_class_head(
    &g_cyc3d_class, 1004, 6, 0, 8, 6, 2001, "Varnholt 3D Pencil Milling Cycle", "kvPecl",
    {none, none, none, none, none, none, none, cyc3d_help_algorithm, cyc3d_help_layers, none,
     pecl_read_parameters, pecl_apply_list, cycle_read_retract_plane, pecl_frame,
     cycle_check_retract_plane, none})}};

// The parent is the pencil class, which makes three brace levels. Both retract plane stages are
// the same functions as in the pencil record.
constinit rmat_class g_rmat_class{{{cycle_class_head(
    &g_pecl_class, 1003, 6, 0, 8, 6, 2001, "Varnholt 3D Rest Machining Cycle", "kvRmat",
    {none, none, none, none, none, none, none, cyc3d_help_algorithm, cyc3d_help_layers, none,
     rmat_read_parameters, rmat_apply_list, cycle_read_retract_plane, rmat_frame,
     cycle_check_retract_plane, none})}}};

// Points at the static pencil record from the start, so it can be used without a null test as long
// as nothing reassigns it.
constinit pecl_class* g_pecl_cycle = &g_pecl_class;

// Returns the address of a static record, which the caller must not free.
cycle_class* cycle_class_current() { return &g_rmat_class; }

}  // namespace tarnwick
