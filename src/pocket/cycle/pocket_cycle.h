// The 2D contour-parallel pocket cycle class kvCCP: its static record (the type is in
// pocket_class.h), the record on which the kernel emits, and the stages of the class that do not
// compute paths (init, finish, end, help, and the parameter-file reader that skips the
// definitions file). The module never offers the class to the host; the level and boundary
// pocketing run it in-process with {"kvCCP", "-s<parameter file>", "-POF"}.
#pragma once

#include "cycle/base/cycle_class.h"
#include "pocket/strategy/pocket_class.h"

namespace tarnwick {

extern pocket_class pocket_cycle_class;

// Stages of the class.
int pocket_setup(cycle_class* cycle);
int pocket_help_parameters(cycle_class* cycle);
int pocket_help_algorithm(cycle_class* cycle);
int pocket_help_layers(cycle_class* cycle);
// The parameters stage (pocket_params.cpp): every pocket key, the step-over, the tool text
// for the kernel, and the input contours. 0 when "toolDiameter" is missing, no geometry source
// is known or the input cannot be read.
int pocket_read_parameters(cycle_class* cycle);
// The stage for keyword-file input: the keywords into the pocket settings, the frames, the
// tool reference, "tmp.pcf" and the parameters, then the parameters stage.
int pocket_compute_cfg(cycle_class* cycle);
int pocket_prepare(cycle_class* cycle);
// The run stage: 1, or 0 when the path generation failed; memory that runs out for a work
// array fails it with error 3020 (message "1103") instead of throwing.
int pocket_run(cycle_class* cycle);
int pocket_release_input(cycle_class* cycle);
int pocket_finish(cycle_class* cycle);

// The parameter-file reader without the definitions file.
int pocket_read_parameter_file(cycle_class* cycle);
// Installs pocket_read_parameter_file in the cycle's read-parameter-file slot until the start
// of the next whole run (pocketsub_run_start); returns the cycle.
cycle_class* pocket_set_file_reader(cycle_class* cycle);

}  // namespace tarnwick
