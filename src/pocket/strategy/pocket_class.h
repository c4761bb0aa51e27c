// The record type of the 2D contour-parallel pocket cycle class with the cycle's own fields,
// its code and names, and the limits its stages apply. The move output reads the frame texts
// of the class's record; the record itself and the stages live with the cycle.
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

// The class record: the head, then the pocket's own fields with their initial values. Every
// pocket run starts with these values (pocket_cycle_run_start), so that a key one run's
// parameter file leaves out does not keep the value of the run before.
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

    // The record owns its texts during a run; they go at the next run's start or when the
    // module unloads.
    constexpr ~pocket_class() { release_texts(); }
    constexpr void release_texts() {
        for (char** text : {&geometry_source, &clamps, &frame}) {
            if (*text != nullptr) release_text(*text);
            *text = nullptr;
        }
    }
    static void release_text(char* text);
};

}  // namespace tarnwick
