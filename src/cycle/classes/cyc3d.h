// The 3D cycle classes: the common 3D cycle kvCyc3d, pencil milling kvPecl and rest machining
// kvRmat, the module's default cycle. Each record is the cycle_class head followed by the
// class's own parameter fields, whose initial values are the defaults; every run starts from
// them (cyc3d_run_start), so a parameter missing from a run's file has its default whatever
// ran before.
#pragma once

#include <array>
#include <initializer_list>

#include "cycle/base/cycle_class.h"
#include "cycle/base/fileutil.h"
#include "geom/frame_workplane.h"
#include "geom/types.h"

namespace tarnwick {

inline constexpr std::size_t work_file_name_size = 256;
using work_file_name = std::array<char, work_file_name_size>;

// Work files of a 3D cycle run, built from tempDirectory and the process id.
enum class work_file : int { bnd = 0, snc, prf, pr2, spare, cfg, trc, seg, count };

struct cyc3d_class : cycle_class {
    std::array<work_file_name, static_cast<std::size_t>(work_file::count)> work_files{};
    int start_point_given = 0;
    int synch_given = 0;  // set when the geometry source holds a synchronisation contour
    char* frame = nullptr;  // the frame text, commas turned into slashes
    int frameOn = 0;
    int frameOff = 0;
    const char* default_message_file = "cvcyc.loc";
    char* geometry_source = nullptr;  // geoSource kept in PCF mode for the exchange-format input

    char* polySource = nullptr;
    double toolDiameter = 10;
    char* geoSource = nullptr;
    char* toolName = nullptr;
    int toolType = 1;
    double cornerRadius = 0, allowance = 0, infeedDepth = 10000, infeedLength = 1;
    double clearanceDistance = 2, clearancePlane = 900, jumpStepDistance = 100;
    int rapidMode = 0;
    double surface = 500, depth = 1000;
    int boundaryMode = 0, approachType = 1, leavingType = 1, returnMacro = 0;
    double approachLength = 1, leavingLength = 1, maxOutputLine = 10;
    int toolReference = 1;
    char* tempDirectory = nullptr;  // null stands for "."
    double planeFeedrate = 2000, zFeedrate = 500, spindleSpeed = 2000;
    int spindleRotation = 1, coolant = 2;
    vec3 frameCs_o{0, 0, 0}, frameCs_x{1, 0, 0}, frameCs_y{0, 1, 0}, frameCs_z{0, 0, 1};
    vec3 toolCs_o{0, 0, 0}, toolCs_x{1, 0, 0}, toolCs_y{0, 1, 0}, toolCs_z{0, 0, 1};
    vec3 ScaleXYZ{1, 1, 1};
    int lengthOfUnit = 0;
    double machiningTolerance = 0.01;
    int ncFormat = 0;
    double feedrateReductionAngle = 1, circularMacroDirection = 0, circularMacroSegmentAngle = 5;
    int reverseDirection = 0, infeedDirection = 0, removeTempFiles = 1;
    vec3 startPoint{0, 0, 0};
    vec3 polyCs_o{0, 0, 0}, polyCs_x{1, 0, 0}, polyCs_y{0, 1, 0}, polyCs_z{0, 0, 1};
    int smoothStepover = 0, slopeCondition = 0;
    double slopeAngle = 45, retractPlane = 900;
    int tiltStrategy = 0;
    double tiltAngle = 15, maxTiltAngle = 90, tiltOffset = 15, fanDistance = 10;
    int checkToolHolder = 0, avoidCollision = 0;
    double approachAxialLength = 0, leavingAxialLength = 0, maxOutputAngle = 15;
    int smoothVectors = 1;
    double smoothInterval = 20;
    int pivotSmooth = 0;
    double pivotHeight = 400;
    int autoIndex = 0;
    double maxSegmentAngle = 45, connectMacroRadius = 1, connectMacroHeight = 0;
    int fixedInclination = 0;
    double angleB = 0, angleC = 0;
    char* extraPolySource = nullptr;
    double reducedFeedrate = 1000;

    // The record owns its texts during a run; they go at the next run's start or when the
    // module unloads.
    constexpr ~cyc3d_class() { release_texts(); }
    constexpr void release_texts() {
        for (char** text : {&frame, &geometry_source, &polySource, &geoSource, &toolName,
                            &tempDirectory, &extraPolySource}) {
            if (*text != nullptr) release_text(*text);
            *text = nullptr;
        }
    }
    static void release_text(char* text);
};

struct pecl_class : cyc3d_class {
    int referenceToolType = 1;
    double referenceToolDiameter = 0, cornerTolerance = 0.05;
    int cuttingSide = 0, infeedOptimization = 1;
    double gridFactor = 1, climbToleranceAngle = 4, stockHeight = 0, referenceAllowance = 0,
           referenceCornerRadius = 0;
    int connectPath = 0;
};

struct rmat_class : pecl_class {
    int strategy = 1, dynamicStepOver = 0, projectStepOver = 0, cuttingLine = 1, climbMode = 0,
        parallelCuttingLine = 0;
};

extern cyc3d_class g_cyc3d_class;
extern pecl_class g_pecl_class;
extern rmat_class g_rmat_class;
extern pecl_class* g_pecl_cycle;

// The default cycle record (rest machining).
[[nodiscard]] cycle_class* cycle_class_current();

// Puts the run state of every subsystem back to its load values, from the top folder down (a
// folder's reset may free what it holds into a lower one, whose own reset then follows), and
// installs the default function tables again. Only a run that no other run encloses calls it:
// the run start of the 3D classes and of the Z-level class.
void module_run_start();
// The run start of the 3D classes (the run_start entry of their records): the record's own
// fields back to the class's defaults (texts released), then module_run_start.
void cyc3d_run_start(cycle_class* cycle);
// Fills the function tables that lower layers take, once per process (the POF reader's hook
// set: the pocket runner's read-back hooks); cycle_class_current calls it.
void cycle_defaults_wire();
// Installs those function tables (every call).
void cycle_defaults_install();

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
int pecl_signal_state();
int rmat_signal_state();
void pecl_copy_parameters(cycle_class* cycle);
void rmat_copy_parameters(cycle_class* cycle);

// 1, or -1 when the text lacks the first or second comma (out keeps what was set before).
int parse_xyz(const char* text, vec3* out);
// Calls the parent class's slot with this record, the parent pointer moved one level up for
// the duration, so that a chain of such calls climbs one level per call.
int cycle_call_parent_stage(cycle_class* cycle, cycle_slot slot);
// Signal-out from a computation result: 100 for -2, 1 for other negatives, else 0; stored in
// the cycle when it is not null.
int cycle_signal_from_result(cycle_class* cycle, int result);
void temp_files_remove(cycle_class* cycle);
void cyc3d_set_frames(cyc3d_class* c);
void cyc3d_send_frame_on(cyc3d_class* c);
void cyc3d_send_frame_off(cyc3d_class* c);

}  // namespace tarnwick
