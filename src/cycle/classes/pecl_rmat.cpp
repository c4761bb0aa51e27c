// Stages of the pencil milling and rest machining classes: their own parameters on top of the
// common 3D ones, the retract plane, the copy of all parameter fields into the keyword block,
// the run stage that calls the rest computation and reports its outcome, and the cancel polls.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cycle/base/cfg_block.h"
#include "cycle/base/cycle.h"
#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "cycle/classes/cyc3d.h"
#include "cycle/classes/keyword_pairs.h"
#include "models/bnd_kvx.h"
#include "platform/platform.h"
#include "cycle/output/tool_defs.h"
#include "rest/zones/rest.h"

namespace tarnwick {
namespace {

// The comparison is exact and case-sensitive, so "True" does not match "true", and v must not be
// null. A text that matches none of the listed words takes the last branch of the choice it is
// used in.
bool is(const char* v, const char* text) { return std::strcmp(v, text) == 0; }

// The keywords shared by the pencil and rest copies, in table order up to *CLIMB.
void copy_common(const pecl_class* c, keyword_pairs& k) {
    // The values are read from the record at this moment, so the copy has to run after the
    // parameter stages and the frame setup have filled the fields.
    k.text("*BOUNDARY", c->work_files[static_cast<std::size_t>(work_file::bnd)].data());
    k.text("*APPROX", c->polySource);
    // Without a second source the keyword is left out of the list instead of being sent with an
    // empty text.
    if (c->extraPolySource != nullptr) k.text("*EXTRA_3DF", c->extraPolySource);
    keyword_pairs_tool(c, k);
    // The tool frame is passed just as the record holds it. The Z-level class differs here: it
    // first expresses the same four vectors in the NC frame.
    k.triple("*WZKO_O", c->toolCs_o);
    k.triple("*WZKO_X", c->toolCs_x);
    k.triple("*WZKO_Y", c->toolCs_y);
    k.triple("*WZKO_Z", c->toolCs_z);
    k.number("*VERTZUSTEL", c->infeedDepth);
    k.number("*HORIZUSTEL", c->infeedLength);
    k.number("*SICHDIST", c->clearanceDistance);
    k.number("*SICHEBENE", c->retractPlane);
    k.number("*SICH_MAXDIST", c->jumpStepDistance);
    keyword_pairs_macros(c, k);
    k.number("*INV_ZUST", c->infeedDirection);
    k.number("*INV_RICHT", c->reverseDirection);
    k.number("*MACRO_IWIN", c->circularMacroSegmentAngle);
    k.number("*MACRO_EWIN", c->circularMacroDirection);
    k.number("*STEP_MAX", c->maxOutputLine);
    k.number("*TOOL_TIP", c->toolReference);
    k.number("*INCH_MODE", c->lengthOfUnit);
    k.number("*PRECISION", c->machiningTolerance);
    k.number("*FRED_ANGLE", c->feedrateReductionAngle);
    // Without a directory of its own the cycle uses ".", the current directory.
    k.text("*TMP_DIR", c->tempDirectory != nullptr ? c->tempDirectory : ".");
}

void copy_reference(const pecl_class* c, keyword_pairs& k) {
    k.number("*REF_FRTYP", c->referenceToolType);
    // The record keeps a diameter but the keyword takes a radius, so a reference tool of 10 is
    // passed as 5.
    k.number("*REF_RADIUS", c->referenceToolDiameter * 0.5);
}

void dump_keywords(const cyc3d_class* c) {
    const char* name = c->work_files[static_cast<std::size_t>(work_file::cfg)].data();
    // An empty name or one that starts with a blank means that no dump is wanted. The result of
    // the dump is dropped, so a dump that fails does not stop the run.
    if (name[0] != '\0' && name[0] != ' ') (void)cfg_dump(name);
}

// The run stage shared by the pencil and rest classes; output and messages go to the class's
// own record.
int run_rest_computation(cycle_class* cycle, cycle_class* output_cycle, cancel_poll_fn poll,
                         void (*copy)(cycle_class*)) {
    // Parameters are read from cycle, while output_cycle becomes the NC context. The context and
    // the cancel poll are set before anything else, so the later steps already find both in place.
    cyc3d_class* c = static_cast<cyc3d_class*>(cycle);
    nc_set_context(output_cycle);
    cancel_poll_set(poll);
    // With keyword_mode 0 the record's fields are the source and are copied into the keyword
    // block. In any other mode frames, geometry conversion and copy are skipped, and the
    // computation works on the block as the earlier stages left it.
    const bool parameter_file = cycle->keyword_mode == 0;
    if (parameter_file) {
        cyc3d_set_frames(c);
        cycle_defaults_wire();  // the conversion's binding to this record
        if (c->geometry_source != nullptr) (void)bnd_from_kvx(cycle);  // result not checked
        nc_set_point_buffering(c->ncFormat);
        cyc3d_send_frame_on(c);
        // The copy is the last step before the computation, so it sees the record as the frame
        // setup and the geometry conversion leave it.
        copy(cycle);
    }
    (void)cycle_signal_from_result(cycle, rest_cycle_run(nullptr));
    // This is the counterpart of cyc3d_send_frame_on and depends on the same flag, so the two stay
    // paired. It is reached whatever the computation returned, and so is the removal of the
    // temporary files.
    if (parameter_file) cyc3d_send_frame_off(c);
    temp_files_remove(cycle);
    // The stage reports success in every case. The outcome of the computation reaches the caller
    // only through cycle_signal_from_result.
    return 1;
}

}  // namespace

int pecl_read_parameters(cycle_class* cycle) {
    // The parent stage reads the common parameters first, because the reference diameter derived
    // at the end falls back on toolDiameter. If the parent fails, none of the pencil parameters is
    // read.
    if (cycle_call_parent_stage(cycle, cycle_slot::parameters) == 0) return 0;
    pecl_class* c = static_cast<pecl_class*>(cycle);
    // The error is reported, but reading goes on and the stage still returns 1.
    if (c->toolType != 1) cycle_emit_error(cycle, "5001");
    with_param(cycle, "referenceToolType", [&](const char* v) {
        c->referenceToolType = is(v, "radiusMill") ? 3 : is(v, "endMill") ? 2 : 1;
    });
    with_param(cycle, "referenceToolDiameter", [&](const char* v) { c->referenceToolDiameter = num_atof(v); });
    with_param(cycle, "cornerTolerance", [&](const char* v) { c->cornerTolerance = num_atof(v); });
    with_param(cycle, "cuttingSide", [&](const char* v) {
        // Here the sides are coded 1 and 0, whereas the Z-level class uses 2 and 1 for the same
        // words.
        c->cuttingSide = (is(v, "rightOfContour") || is(v, "conventional")) ? 1 : 0;
    });
    // This switch is turned off only by "false", while connectPath below is turned on only by
    // "true". An unexpected text therefore acts differently on the two.
    with_param(cycle, "infeedOptimization", [&](const char* v) { c->infeedOptimization = is(v, "false") ? 0 : 1; });
    with_param(cycle, "gridFactor", [&](const char* v) { c->gridFactor = num_atof(v); });
    with_param(cycle, "climbToleranceAngle", [&](const char* v) { c->climbToleranceAngle = num_atof(v); });
    // The sign is dropped, so "-3.5" and "3.5" both give a stock height of 3.5.
    with_param(cycle, "stockHeight", [&](const char* v) { c->stockHeight = std::fabs(num_atof(v)); });
    with_param(cycle, "referenceAllowance", [&](const char* v) { c->referenceAllowance = num_atof(v); });
    with_param(cycle, "referenceCornerRadius", [&](const char* v) { c->referenceCornerRadius = num_atof(v); });
    with_param(cycle, "connectPath", [&](const char* v) { c->connectPath = is(v, "true") ? 1 : 0; });
    // A reference diameter that is practically zero counts as not given and becomes the tool's own
    // diameter. The order of these two tests matters: an allowance comes second and replaces even
    // a diameter that was given. With a tool of 10 and an allowance of 1.5 the result is 2 * 1.5 +
    // 10 = 13.
    if (std::fabs(c->referenceToolDiameter) < 0.00001) c->referenceToolDiameter = c->toolDiameter;
    if (std::fabs(c->referenceAllowance) >= 0.00001)
        c->referenceToolDiameter = 2 * c->referenceAllowance + c->toolDiameter;
    return 1;
}

int rmat_read_parameters(cycle_class* cycle) {
    // The parent of this class is the pencil class, so its stage supplies the reference tool, the
    // tolerances and the other shared fields that rmat_copy_parameters reads later.
    if (cycle_call_parent_stage(cycle, cycle_slot::parameters) == 0) return 0;
    rmat_class* c = static_cast<rmat_class*>(cycle);
    with_param(cycle, "strategy", [&](const char* v) { c->strategy = is(v, "parallel") ? 2 : 1; });
    with_param(cycle, "dynamicStepOver", [&](const char* v) { c->dynamicStepOver = is(v, "true") ? 1 : 0; });
    with_param(cycle, "projectStepOver", [&](const char* v) { c->projectStepOver = is(v, "true") ? 1 : 0; });
    with_param(cycle, "cuttingLine", [&](const char* v) { c->cuttingLine = is(v, "oneWay") ? 0 : 1; });
    with_param(cycle, "climbMode", [&](const char* v) {
        // There are three outcomes: 1 for "upWard", 0 for "downWard" and 2 for every other text,
        // so 0 is a real choice here and not the fallback.
        c->climbMode = is(v, "upWard") ? 1 : is(v, "downWard") ? 0 : 2;
    });
    with_param(cycle, "parallelCuttingLine", [&](const char* v) {
        c->parallelCuttingLine = is(v, "oneWayDown") ? 1 : is(v, "oneWayUp") ? 2 : 0;
    });
    return 1;
}

int pecl_apply_list(cycle_class* cycle) {
    (void)cfg_apply_list(cycle->cfg);
    // The earlier release has no tool reference lookup.
    if (!earlier_release() && tool_reference_read(cycle) != 0) g_cfg_block.tool_tip = 1;
    // The test follows the list because the list may set the tilt strategy. Value 6 switches the
    // record to cycle code 1013.
    if (g_cfg_block.tilt_strategy == 6) cycle->cycle_code = 1013;
    return 1;
}

// This works like the pencil stage, except that the tilt strategy does not change the cycle code.
int rmat_apply_list(cycle_class* cycle) {
    (void)cfg_apply_list(cycle->cfg);
    if (!earlier_release() && tool_reference_read(cycle) != 0) g_cfg_block.tool_tip = 1;
    return 1;
}

int cycle_read_retract_plane(cycle_class* cycle) {
    cyc3d_class* c = static_cast<cyc3d_class*>(cycle);
    char* given = param_get(cycle->params, "retractPlane");
    // After this line the retract plane is never above the clearance plane. With a clearance plane
    // of 50, a given 20 stays 20, while a given 60 or no parameter at all becomes 50. The negated
    // comparison also replaces a value that is not a number.
    if (given == nullptr || !(c->retractPlane < c->clearancePlane)) c->retractPlane = c->clearancePlane;
    // The text returned by param_get belongs to this function, which only needs to know whether it
    // exists.
    sys_free(given);
    return 1;
}

int cycle_check_retract_plane(cycle_class* cycle) {
    cyc3d_class* c = static_cast<cyc3d_class*>(cycle);
    // Equal planes need no move, which is the case whenever cycle_read_retract_plane fell back on
    // the clearance plane.
    if (c->retractPlane < c->clearancePlane) path_rapid_z(cycle, c->clearancePlane);
    return 1;
}

// The poll takes no argument and so has to read a global record, the same one that pecl_frame
// passes as output record. Signal 100 gives 1, 104 gives 2, and anything else 0.
int pecl_signal_state() {
    const int s = g_pecl_cycle->signal_in;
    return s == 100 ? 1 : (s == 104 ? 2 : 0);
}

int rmat_signal_state() {
    const int s = g_rmat_class.signal_in;
    return s == 100 ? 1 : (s == 104 ? 2 : 0);
}

void rmat_copy_parameters(cycle_class* cycle) {
    const rmat_class* c = static_cast<const rmat_class*>(cycle);
    keyword_pairs k;
    copy_common(c, k);
    k.number("*CONNECT_SMOOTH", c->smoothStepover);
    copy_reference(c, k);
    k.number("*REF_BOGEN", c->referenceCornerRadius);
    k.number("*RIF_TOL", c->cornerTolerance);
    k.number("*CLIMB", c->cuttingSide);
    k.number("*SORT", c->infeedOptimization);
    k.number("*STEP_FAC", c->gridFactor);
    k.number("*METHOD", c->strategy);
    k.number("*STEP_DYNAMIC", c->dynamicStepOver);
    k.number("*ZCONDITION", c->slopeCondition);
    k.number("*ZANGLE", c->slopeAngle);
    k.number("*CLIMB_TOL_ANGLE", c->climbToleranceAngle);
    k.number("*PROJECT_STEPOVER", c->projectStepOver);
    k.number("*VCUT", c->cuttingLine);
    k.number("*LAUF", c->climbMode);
    k.number("*PAR_CUTDIR", c->parallelCuttingLine);
    k.number("*STOCK_HEIGHT", c->stockHeight);
    // The infeed depth goes out twice, here and as *VERTZUSTEL in copy_common, so a change to one
    // has to consider the other.
    k.number("*STEP_DOWN", c->infeedDepth);
    k.number("*CONNECT_PATH", c->connectPath);
    // All pairs are applied before the dump, so the written file shows the complete set, unlike in
    // the pencil copy.
    k.apply(cfg_apply_list);
    dump_keywords(c);
}

void pecl_copy_parameters(cycle_class* cycle) {
    const pecl_class* c = static_cast<const pecl_class*>(cycle);
    keyword_pairs k;
    copy_common(c, k);
    copy_reference(c, k);
    k.number("*RIF_TOL", c->cornerTolerance);
    k.number("*CLIMB", c->cuttingSide);
    k.number("*SORT", c->infeedOptimization);
    k.number("*STEP_FAC", c->gridFactor);
    // The pencil class has no strategy or dynamic step fields, so both keywords get a fixed 0.
    // Rest machining sends 1 or 2 as its method once a strategy has been read.
    k.number("*METHOD", 0);
    k.number("*STEP_DYNAMIC", 0);
    k.number("*ZCONDITION", c->slopeCondition);
    k.number("*ZANGLE", c->slopeAngle);
    k.number("*CLIMB_TOL_ANGLE", c->climbToleranceAngle);
    k.number("*CONNECT_PATH", c->connectPath);
    k.apply(cfg_apply_list);
    // The dump shows the last four keywords with their earlier values.
    dump_keywords(c);
    k.number("*STOCK_HEIGHT", c->stockHeight);
    k.number("*STEP_DOWN", c->infeedDepth);
    k.number("*REF_BOGEN", c->referenceCornerRadius);
    k.number("*REF_ALLOWANCE", c->referenceAllowance);
    // These four pairs reach the block only through this second call. Moving them above the first
    // one would change the contents of the dump.
    k.apply(cfg_apply_list);
}

int rmat_frame(cycle_class* cycle) {
    return run_rest_computation(cycle, &g_rmat_class, rmat_signal_state, rmat_copy_parameters);
}

int pecl_frame(cycle_class* cycle) {
    // The output record, the poll and the copy must all belong to the same class, since the shared
    // run stage does not check that they match.
    return run_rest_computation(cycle, g_pecl_cycle, pecl_signal_state, pecl_copy_parameters);
}

}  // namespace tarnwick
