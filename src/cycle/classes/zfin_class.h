// The stand-alone Z-level finishing cycle class kvZfin: its stages read the cycle's parameters,
// copy them into the Z-level settings record and write the settings file "tmp.cfg"; they
// compute no tool path. No export hands this class out; it stands beside the 3D cycles.
#pragma once

#include "cycle/classes/cyc3d.h"

namespace tarnwick {

inline constexpr std::int32_t zfin_cycle_code = 1005;
inline constexpr std::int32_t zfin_cycle_code_slope = 1006;
inline constexpr std::int32_t zfin_cycle_code_tilt = 1013;
// *TILT_STRATEGY value that selects the tilted cycle code.
inline constexpr int zfin_tilt_strategy_code = 6;
// The settings file the run stage writes.
inline constexpr const char* zfin_cycle_cfg_file = "tmp.cfg";

struct zfin_class : cyc3d_class {
    int cuttingSide = 1;  // 2 for "rightOfContour" or "conventional"
    int gougeDetection = 0, collisionCheck = 0, collisionStop = 0, outputArcs = 0;
    int filletCorners = 0, acceptUndercut = 0, plungeOnlyOnce = 0;
    int stepStrategy = 0;  // 1 pocket, 2 helical
    int cuttingLine = 0;   // 1 zig-zag
    double collisionTolerance = 0.01, gridFactor = 1, filletRadius = 0, planeAllowance = 0;
    double minScallopHeight = 0, minInfeed = 0, connectFactor = 1;
    double collisionHeight = 0;  // 0: not given, the height limit stays as it is
    int infeedStrategy = 1;  // 2 scallop height
    int autoStepDown = 0;    // 2 auto, 3 planes only
    int connectRapid = 1;
};

extern zfin_class zfin_cycle_class;

// The class's run start: its record's own fields back to the defaults, then module_run_start.
void zfin_cycle_run_start(cycle_class* cycle);
int zfin_cycle_help_algorithm(cycle_class* cycle);
int zfin_cycle_help_layers(cycle_class* cycle);
int zfin_cycle_read_parameters(cycle_class* cycle);
int zfin_cycle_apply_context(cycle_class* cycle);
int zfin_cycle_retract_plane(cycle_class* cycle);
int zfin_cycle_run(cycle_class* cycle);
int zfin_cycle_end_retract(cycle_class* cycle);
// 1 for signal-in 100, 2 for 104, else 0.
int zfin_cycle_cancel_poll();
// Copies the cycle into the Z-level settings and writes "tmp.cfg": 1, or 0 when the file
// cannot be written.
int zfin_cycle_load_context(cycle_class* cycle);

}  // namespace tarnwick
