// The kernel cycle class, root of every cycle class chain, and its stages: the input stages
// that fill a cycle's lists and frames, the help stages and the end stage.
#pragma once

#include "cycle/base/cycle_class.h"

namespace tarnwick {

extern cycle_class g_kernel_class;

struct param_list;

// Stores the three numbers of the entries named name into x, y, z (only the first entry when
// first_only is 1); outputs keep their values when nothing parses.
void param_get_vector(const param_list* list, const char* name, int first_only, double* x,
                      double* y, double* z);

int kern_read_pcf(cycle_class* cycle);
// kern_read_pcf without the definitions file: only the file that -S names, then the frames.
int kern_read_pcf_call_file(cycle_class* cycle);
int kern_read_cfg(cycle_class* cycle);
int kern_cycle_end(cycle_class* cycle);
int kern_help_parameters(cycle_class* cycle);
int kern_help_algorithm(cycle_class* cycle);
int kern_help_layers(cycle_class* cycle);

// Prints the help file named by the topic parameter for the "SystemLanguage" (or "???");
// 0 when the topic parameter is missing.
int cycle_help_text(cycle_class* cycle, const char* topic);

}  // namespace tarnwick
