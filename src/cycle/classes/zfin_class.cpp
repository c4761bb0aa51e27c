// Stages of the Z-level finishing cycle class: its parameters on top of the common 3D ones,
// the keyword pairs and the tool reference, the retract plane, and the run stage that copies
// the cycle into the Z-level settings and writes them as "tmp.cfg".
#include "cycle/classes/zfin_class.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cycle/base/cfg_block.h"
#include "cycle/base/cycle.h"
#include "cycle/base/emit.h"
#include "cycle/base/kernel.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/classes/keyword_pairs.h"
#include "cycle/output/tool_defs.h"
#include "models/bnd_kvx.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

bool is(const char* v, const char* text) { return std::strcmp(v, text) == 0; }

double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A point or axis of the tool frame in the coordinates of the NC frame.
vec3 in_nc_frame(const zfin_class* c, const vec3& v, bool point) {
    vec3 d = v;
    // Only a point is taken relative to the frame origin; an axis is a direction and must not be
    // shifted. With the origin at (10, 0, 0) and unrotated axes, the point (15, 2, 0) becomes (5,
    // 2, 0), while the axis (1, 0, 0) stays as it is.
    if (point) d = {v.x - c->frameCs_o.x, v.y - c->frameCs_o.y, v.z - c->frameCs_o.z};
    // Projecting onto the three axes gives frame coordinates only as long as the axes are
    // perpendicular unit vectors.
    return {dot(d, c->frameCs_x), dot(d, c->frameCs_y), dot(d, c->frameCs_z)};
}

// directory + "/" (unless it ends in one) + name, cut to the settings' text size.
void dir_file(char* out, std::size_t size, const char* directory, const char* name) {
    const std::size_t n = std::strlen(directory);
    // An empty directory counts as if it ended in a slash, so the result is the bare name and not
    // a path from the root. Both "out" and "out/" give "out/tmp.pof".
    const bool slash = n == 0 || directory[n - 1] == '/' || directory[n - 1] == '\\';
    std::snprintf(out, size, "%s%s%s", directory, slash ? "" : "/", name);
}

}  // namespace

int zfin_cycle_help_algorithm(cycle_class* cycle) { return cycle_help_text(cycle, "algorithm"); }
int zfin_cycle_help_layers(cycle_class* cycle) { return cycle_help_text(cycle, "layers"); }

int zfin_cycle_read_parameters(cycle_class* cycle) {
    // The common parameters come first, and a failure there ends the stage before any Z-level
    // value is touched.
    if (cycle_call_parent_stage(cycle, cycle_slot::parameters) == 0) return 0;
    zfin_class* c = static_cast<zfin_class*>(cycle);
    // Only the exact text "true" switches a flag on; every other text sets it to 0.
    const auto flag = [&](const char* name, int& field) {
        with_param(cycle, name, [&](const char* v) { field = is(v, "true") ? 1 : 0; });
    };
    const auto number = [&](const char* name, double& field) {
        with_param(cycle, name, [&](const char* v) { field = num_atof(v); });
    };
    with_param(cycle, "cuttingSide", [&](const char* v) {
        c->cuttingSide = (is(v, "rightOfContour") || is(v, "conventional")) ? 2 : 1;
    });
    flag("gougeDetection", c->gougeDetection);
    flag("collisionCheck", c->collisionCheck);
    flag("collisionStop", c->collisionStop);
    flag("outputArcs", c->outputArcs);
    flag("filletCorners", c->filletCorners);
    flag("acceptUndercut", c->acceptUndercut);
    flag("plungeOnlyOnce", c->plungeOnlyOnce);
    with_param(cycle, "stepStrategy", [&](const char* v) {
        c->stepStrategy = is(v, "pocket") ? 1 : is(v, "helical") ? 2 : 0;
    });
    with_param(cycle, "cuttingLine", [&](const char* v) { c->cuttingLine = is(v, "zigZag") ? 1 : 0; });
    number("collisionTolerance", c->collisionTolerance);
    // The sign is dropped, so "-0.5" is stored as 0.5.
    with_param(cycle, "gridFactor", [&](const char* v) { c->gridFactor = std::fabs(num_atof(v)); });
    number("filletRadius", c->filletRadius);
    number("planeAllowance", c->planeAllowance);
    number("minScallopHeight", c->minScallopHeight);
    number("minInfeed", c->minInfeed);
    number("connectFactor", c->connectFactor);
    number("collisionHeight", c->collisionHeight);
    with_param(cycle, "infeedStrategy", [&](const char* v) { c->infeedStrategy = is(v, "scallopHeight") ? 2 : 1; });
    with_param(cycle, "autoStepDown", [&](const char* v) {
        // Value 3 has a second effect later: zfin_cycle_load_context then adds *PLANES_ONLY to the
        // list.
        c->autoStepDown = is(v, "auto") ? 2 : is(v, "planesOnly") ? 3 : 0;
    });
    with_param(cycle, "connectRapid", [&](const char* v) { c->connectRapid = is(v, "false") ? 0 : 1; });

    // The remaining parameters have no field in the class and go straight into the shared settings
    // record. zfin_cycle_load_context does not copy them again, so the settings must not be reset
    // between this stage and the run.
    zfin_settings& s = *zfin_settings_get();
    with_param(cycle, "cutterCompensation", [&](const char* v) {
        // Only "true" has an effect here. Other texts leave cutcomp as it stands, whereas the
        // switches below write a value either way.
        if (is(v, "true")) s.cutcomp = 1;
    });
    with_param(cycle, "pocketOptimisation", [&](const char* v) { s.zopt_mode = is(v, "false") ? 0 : 1; });
    with_param(cycle, "boundaryOffset", [&](const char* v) { s.bound_offset = num_atof(v); });
    with_param(cycle, "startPointMovement", [&](const char* v) { s.start_rapid = is(v, "rapid") ? 1 : 0; });
    return 1;
}

int zfin_cycle_apply_context(cycle_class* cycle) {
    zfin_settings& s = *zfin_settings_get();
    (void)zfin_settings_apply_pairs(cycle->cfg);
    // The lookup follows the pairs, so a tool reference that is found overrides the tool_tip they
    // may have set.
    if (tool_reference_read(cycle) != 0) s.tool_tip = 1;
    // The tilt strategy is tested after the pairs have been applied, since they may be what sets
    // it. Value 6 changes the cycle code to 1013.
    if (s.tilt_strategy == zfin_tilt_strategy_code) cycle->cycle_code = zfin_cycle_code_tilt;
    return 1;
}

int zfin_cycle_retract_plane(cycle_class* cycle) {
    (void)cycle_read_retract_plane(cycle);
    const zfin_class* c = static_cast<const zfin_class*>(cycle);
    // A slope condition counts whether it comes from the cycle's own field or from the settings.
    // If zfin_cycle_apply_context has already chosen code 1013, the code 1006 set here replaces
    // it.
    if (c->slopeCondition != 0 || zfin_settings_get()->slope_mode != 0)
        cycle->cycle_code = zfin_cycle_code_slope;
    return 1;
}

int zfin_cycle_cancel_poll() {
    // The poll is called without a record, so it watches the global one, whichever record the run
    // stage was given.
    const int s = zfin_cycle_class.signal_in;
    return s == 100 ? 1 : (s == 104 ? 2 : 0);
}

int zfin_cycle_load_context(cycle_class* cycle) {
    const zfin_class* c = static_cast<const zfin_class*>(cycle);
    keyword_pairs k;
    k.text("*APPROX", c->polySource);
    k.text("*BOUNDARY", c->work_files[static_cast<std::size_t>(work_file::bnd)].data());
    if (c->extraPolySource != nullptr) k.text("*EXTRA_3DF", c->extraPolySource);
    keyword_pairs_tool(c, k);
    // The origin is converted as a point and the three axes as directions, so the settings receive
    // the whole tool frame relative to the NC frame. This relies on frameCs being set, which is
    // why zfin_cycle_run calls cyc3d_set_frames earlier.
    k.triple("*WZKO_O", in_nc_frame(c, c->toolCs_o, true));
    k.triple("*WZKO_X", in_nc_frame(c, c->toolCs_x, false));
    k.triple("*WZKO_Y", in_nc_frame(c, c->toolCs_y, false));
    k.triple("*WZKO_Z", in_nc_frame(c, c->toolCs_z, false));
    k.number("*VERTZUSTEL", c->infeedDepth);
    k.number("*HORIZUSTEL", c->infeedLength);
    k.number("*SICHDIST", c->clearanceDistance);
    k.number("*SICHEBENE", c->retractPlane);
    k.number("*RUPP_MAXDIST", c->jumpStepDistance);
    keyword_pairs_macros(c, k);
    k.number("*MACRO_IWIN", c->circularMacroSegmentAngle);
    k.number("*MACRO_EWIN", c->circularMacroDirection);
    k.number("*STEP_MAX", c->maxOutputLine);
    k.number("*TOOL_TIP", c->toolReference);
    k.number("*INCH", c->lengthOfUnit);
    k.number("*PRECISION", c->machiningTolerance);
    k.number("*FRED_ANGLE", c->feedrateReductionAngle);
    // The same flag goes out under two keywords, here and as *ZUSTELL_PT_TCS. The coordinates are
    // sent even when no start point was given, so the flag tells whether they count.
    k.number("*ZUSTELL_OK", c->start_point_given);
    k.number("*ZUSTELL_X", c->startPoint.x);
    k.number("*ZUSTELL_Y", c->startPoint.y);
    k.number("*ZUSTELL_PT_TCS", c->start_point_given);
    k.number("*SEITE", c->cuttingSide);
    k.number("*GOUGE_FREE", c->gougeDetection);
    k.number("*STEP_STRATEGY", c->stepStrategy);
    k.number("*SLOPE_MODE", c->slopeCondition);
    k.number("*SLOPE_ANGLE", c->slopeAngle);
    // This is derived from the step strategy and not read on its own: helical (2) gives 1, pocket
    // (1) and the default (0) give 0.
    k.number("*SPIRAL", c->stepStrategy == 2 ? 1 : 0);
    k.number("*XSHAFT_CONTROL", c->checkToolHolder);
    k.number("*XCOLL_CHECK", c->collisionCheck);
    k.number("*XCOLL_STOP", c->collisionStop);
    k.number("*COLL_TOLERANCE", c->collisionTolerance);
    k.number("*GENERATE_ARCS", c->outputArcs);
    // The numbering differs between field and keyword: zig-zag is 1 in the class but 2 here, and
    // everything else is sent as 1.
    k.number("*LAUF", c->cuttingLine == 1 ? 2 : 1);
    k.number("*CONNECT_SMOOTH", c->smoothStepover);
    k.number("*FILLET_RADIUS", c->filletRadius);
    k.number("*FILLET_CORNERS", c->filletCorners);
    k.number("*ACCEPT_UNDERCUT", c->acceptUndercut);
    k.number("*GRID_FACTOR", c->gridFactor);
    k.number("*AUFMASS_HORI", c->planeAllowance);
    k.number("*ZUSTELL_ART", c->infeedStrategy);
    k.number("*ZUST_MIN", c->minInfeed);
    k.number("*SCAL_HEIGHT", c->minScallopHeight);
    k.number("*PLUNGE_ONCE", c->plungeOnlyOnce);
    k.number("*STEP_MODE", c->autoStepDown);
    // The keyword is added only for mode 3. In the other modes the setting keeps its earlier
    // value, because no 0 is sent.
    if (c->autoStepDown == 3) k.number("*PLANES_ONLY", 1);
    k.number("*CONNECT_RAPID", c->connectRapid);
    k.number("*CONNECT_FACTOR", c->connectFactor);
    // No collision height (0) leaves the height limit as it stands, off by default: a limit of
    // 0 would drop every face above the machining depth.
    if (c->collisionHeight != 0) k.number("*LIMIT_HEIGHT", c->collisionHeight);
    const char* directory = c->tempDirectory != nullptr ? c->tempDirectory : ".";
    k.text("*TMP_DIR", directory);
    // The pairs are applied here, ahead of the file names, so that gauge_free is tested below with
    // the settings already updated.
    k.apply(zfin_settings_apply_pairs);

    zfin_settings& s = *zfin_settings_get();
    char path[zfin_text_size];
    if (s.gauge_free != 0) {
        char name[32];
        // The process id in the name keeps two processes that share a directory apart; process
        // 4711 gets "4711.kvx". The buffer of 32 holds the longest 64-bit number with its sign,
        // the ending and the terminator, 25 characters in all.
        std::snprintf(name, sizeof name, "%ld.kvx", platform_process_id());
        dir_file(path, sizeof path, directory, name);
        k.text("*GOUGE_3DF", path);
    }
    dir_file(path, sizeof path, directory, "tmp.pof");
    k.text("*APT", path);
    k.apply(zfin_settings_apply_pairs);
    // The settings file gets a bare name without the temporary directory, so it lands in the
    // current directory. It is written last, when both groups of pairs are in the settings.
    return zfin_settings_dump(zfin_cycle_cfg_file) == 1 ? 1 : 0;
}

int zfin_cycle_run(cycle_class* cycle) {
    zfin_class* c = static_cast<zfin_class*>(cycle);
    // The context and the cancel poll are set first, then the frames, because
    // zfin_cycle_load_context reads the tool frame and the NC frame from the record.
    nc_set_context(cycle);
    (void)cancel_poll_set(zfin_cycle_cancel_poll);
    cyc3d_set_frames(c);
    cycle_defaults_wire();  // the geometry conversion's binding to this record
    if (c->geometry_source != nullptr) (void)bnd_from_kvx(cycle);  // its result is not checked
    cyc3d_send_frame_on(c);
    // The result is turned round: a written settings file gives signal 0 and a failure gives 1.
    // The stage itself returns 1 either way, so a caller has to look at signal_out. The frame is
    // switched off and the temporary files are removed after a failure too.
    cycle->signal_out = zfin_cycle_load_context(cycle) == 1 ? 0 : 1;
    cyc3d_send_frame_off(c);
    temp_files_remove(cycle);
    return 1;
}

int zfin_cycle_end_retract(cycle_class* cycle) {
    const zfin_class* c = static_cast<const zfin_class*>(cycle);
    // With a retract plane of 20 and a clearance plane of 50 the tool rises to 50; equal planes
    // need no move.
    if (c->clearancePlane > c->retractPlane) (void)path_rapid_z(cycle, c->clearancePlane);
    return 1;
}

namespace {
// Stands in the stage table for a slot that this class does not fill itself.
constexpr cycle_stage_fn none = nullptr;

// Builds the record with its load values. It is constexpr so that the same function can initialise
// the global at compile time and supply the fresh copy that zfin_cycle_run_start resets from.
constexpr zfin_class make_zfin() {
    zfin_class c;
    // Only the cycle_class part is assigned, so the parameter fields keep the defaults from their
    // declarations. The stage table goes by position: an entry added or dropped in the middle
    // would shift all later stages into the wrong slots.
    static_cast<cycle_class&>(c) = cycle_class_head(
        &g_cyc3d_class, zfin_cycle_code, 6, 0, 8, 6, 2001, "Varnholt 3D Z-Level Finishing Cycle",
        "kvZfin",
        {none, none, none, none, none, none, none, zfin_cycle_help_algorithm, zfin_cycle_help_layers,
         none, zfin_cycle_read_parameters, zfin_cycle_apply_context, zfin_cycle_retract_plane,
         zfin_cycle_run, zfin_cycle_end_retract, none});
    c.run_start = zfin_cycle_run_start;
    return c;
}
}  // namespace

// With constinit the record is ready before any dynamic initialisation, so other globals may take
// its address or read it at start-up.
constinit zfin_class zfin_cycle_class = make_zfin();

void zfin_cycle_run_start(cycle_class* cycle) {
    // Only the class's own record is reset; for a different record just the module's state is
    // restored. The texts are released first, because the reset then overwrites the fields of the
    // record.
    if (cycle == &zfin_cycle_class) {
        zfin_cycle_class.release_texts();
        cycle_fields_reset(zfin_cycle_class, make_zfin());
    }
    module_run_start();
}

}  // namespace tarnwick
