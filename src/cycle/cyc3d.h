// The 3D cycle classes: the common 3D cycle kvCyc3d, pencil milling kvPecl and rest machining
// kvRmat, the module's default cycle. Each record is the cycle_class head followed by the
// class's own parameter fields.
#pragma once

#include "cycle/base/cycle_class.h"

namespace tarnwick {

struct cyc3d_class : cycle_class {};
struct pecl_class : cyc3d_class {};
struct rmat_class : pecl_class {};

extern cyc3d_class g_cyc3d_class;
extern pecl_class g_pecl_class;
extern rmat_class g_rmat_class;
extern pecl_class* g_pecl_cycle;

// The default cycle record (rest machining).
[[nodiscard]] cycle_class* cycle_class_current();

int cyc3d_init(cycle_class* cycle);
int cyc3d_read_parameters(cycle_class* cycle);
int cyc3d_frame(cycle_class* cycle);
int cyc3d_cycle_end(cycle_class* cycle);
int cyc3d_help_parameters(cycle_class* cycle);
int cyc3d_help_algorithm(cycle_class* cycle);
int cyc3d_help_layers(cycle_class* cycle);

int pecl_read_parameters(cycle_class* cycle);
int pecl_apply_list(cycle_class* cycle);
int pecl_frame(cycle_class* cycle);
int rmat_read_parameters(cycle_class* cycle);
int rmat_apply_list(cycle_class* cycle);
int rmat_frame(cycle_class* cycle);
int cycle_read_retract_plane(cycle_class* cycle);
int cycle_check_retract_plane(cycle_class* cycle);

}  // namespace tarnwick
