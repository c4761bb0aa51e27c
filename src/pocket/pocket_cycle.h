// The 2D contour-parallel pocket cycle class kvCCP: its static record with the cycle's own
// fields, the record on which the kernel emits, and the stages of the class that do not
// compute paths (init, finish, end, help, and the parameter-file reader that skips the
// definitions file). The module never offers the class to the host; the level and boundary
// pocketing run it in-process with {"kvCCP", "-s<parameter file>", "-POF"}.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "cycle/base/cycle_class.h"

namespace tarnwick {

inline constexpr std::int32_t pocket_cycle_code = 1100;
inline constexpr const char* pocket_long_name = "Varnholt 2D Contour Parallel Pocket Cycle";
inline constexpr const char* pocket_short_name = "kvCCP";

// The step-over never exceeds this share of the tool diameter.
inline constexpr double pocket_step_over_cap = 0.99;
// Tools below this diameter are taken as inch tools.
inline constexpr double pocket_inch_tool_diameter = 1.4;
inline constexpr double pocket_degree = 0.017453292519943295;

// The class record: the head, then the pocket's own fields with their initial values. Fields
// keep their values from one run to the next except where the parameters stage resets them.
struct pocket_class : cycle_class {
    char* geometry_source = nullptr;  // owned
    char* clamps = nullptr;           // owned
    double clearancePlane = 0, clearanceDistance = 0, toolDiameter = 0;
    double planeFeedrate = 0, zFeedrate = 0, planeAllowance = 0;
    double step_over = 0;
    std::int32_t stock = 0;
    double epsilon = 1e-4;
    std::int32_t startExplicit = 0;
    double startX = 0, startY = 0;
    double infeedDepth = 0, surface = 0, depth = 1.0;
    const char* rifSource = nullptr;  // points into the pocket settings
    std::int32_t generateRif = 0, evaluateRif = 0;
    double rifMinLength = 0;
    std::int32_t oriAutomatic = 2, orientation = 1, edgeMovement = 0;
    std::int32_t reference_flag = 0;
    double reference_radius = 10.0;
    char* frame = nullptr;  // owned
    std::int32_t frameOn = 0, frameOff = 0;
    std::int32_t inch = 0;
    std::int32_t strategy = 0, plungeType = 2;
    // The angles are held in radians (initially 20 and 10 degrees): the parameters stage
    // converts a value as it reads its key, so a run without the key keeps the last angle.
    double helixRadius = 5.0, plunge_angle = 20 * pocket_degree, helixAngleResolution = 10 * pocket_degree;
    double leavingLength = 0;
    std::int32_t retractEachPlane = 1, leavingType = 0, stockMovement = 0, approachType = 0;
    double approachLength = 0, wallAngle = 0, cornerRadius = 0;
    std::int32_t toolType = 2;
    double depthOffset = 0, infeedRadius = 0, filletRadius = 0;
    std::int32_t completePocket = 1;
    double stockTolerance = 0.5, retractPlane = 0;
    std::int32_t filletCorners = 0, considerToolType = 0;
    const char* default_message_file = "cvpocktl.loc";
    std::int32_t cutterCompensation = 0, splitPath = 0;
    double reducedFeedrate = 0;
    std::int32_t plungeAtLastPosition = 1, allowSingleCut = 0;
    double singleCutOverlapFactor = 0.9, surfaceOffset = 0;

    // The record owns its texts from run to run; they go when the module unloads.
    constexpr ~pocket_class() {
        for (char* text : {geometry_source, clamps, frame}) {
            if (text != nullptr) release_text(text);
        }
    }
    static void release_text(char* text);
};

extern pocket_class pocket_cycle_class;

// The pocket cycle record on which parameters are set and the kernel emits; null until a
// run's init stage or a runner sets it.
extern cycle_class* pocket_current_cycle;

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
// Installs pocket_read_parameter_file in the cycle's read-parameter-file slot for good;
// returns the cycle.
cycle_class* pocket_set_file_reader(cycle_class* cycle);

}  // namespace tarnwick
