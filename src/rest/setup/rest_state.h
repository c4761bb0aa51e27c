// The run state of the rest cycle: every value of the three rest floors (set-up, curves, zones)
// that a run changes and a later run would read, in one record. The set-up fills the first
// part; the curve and zone families keep their switches and work lists in the rest. The run
// start (rest_run_start) releases the lists and files the record holds and puts it back to its
// load values; nothing of it is kept from one run to the next.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cycle/base/cfg_block.h"
#include "cycle/output/nc_cycle_values.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/types.h"
#include "rest/setup/profile_step.h"
#include "rest/setup/rif.h"

namespace tarnwick {

struct bicontact_curve;
struct point_list;

// Run values beside the block and the model record that later stages read.
struct rest_run_values {
    std::int32_t boundary_flag;  // 1: boundary input is to be read
    double prof_step;            // *PROF_STEP
    std::int16_t random_points;  // *RANDOM_POINTS
    double
        cutting_diameter;  // 2 (*FRRADIUS + *AUFMASS), or for *FRTYP 12 2 *AUFMASS + *TIP_DIAMETER
    double ref_radius;     // radius of rest_tool once the allowance is applied
    double holder_clear_dist;     // *HOLDCHECK_CLEARFACTOR x 2 x *FRRADIUS
    std::int16_t debug_info;      // *DEBUG_INFO
    std::int16_t msg_file_named;  // a message file name was handed over
};

// The window of the model's faces: coordinates beyond rest_mesh_unlimited stand for no limit.
inline constexpr double rest_mesh_unlimited = 1e300;
struct rest_mesh_window {
    double xmin, ymin, xmax, ymax;
};

// The tool that the reference file writer puts into a file's header.
struct rif_writer_tool {
    int type = tool_type_ball;
    double radius = 0.0;
    double corner = 0.0;
};

// Claim state of one run of the curve generation.
struct bicontact_claim_state {
    std::int32_t add_counter;
    std::int32_t mark;
    std::int32_t claimed;
    std::int32_t last_claimed;  // index of the last claimed record, -1 none
};

// Modes of the temporary KVX output.
inline constexpr int kvx_temp_off = 0;
inline constexpr int kvx_temp_intervals = 1;
inline constexpr int kvx_temp_pieces = 2;
// The temporary file of the boundary family: its name, whether its header is written, its mode.
struct rest_kvx_temp {
    std::string name;
    int header_written = 0;
    int mode = kvx_temp_off;
};

// Load values of the profile lines and the arc rounding.
inline constexpr double profile_symmetry_tol_initial = 0.07;
inline constexpr double arc_round_angle_default_deg = 5.0;
// Corner tolerance of the Z sections at load: cos 10 degrees.
inline constexpr double zsections_corner_tolerance_initial = 0x1.f838b8c811c17p-1;

// The third pass's curve lists and its switches.
struct pass3_state {
    bicontact_curve* rest = nullptr;
    bicontact_curve* steep = nullptr;
    bicontact_curve* zopt = nullptr;  // pieces for Z-level machining (*ZOPT_MODE)
    double climb = 0.0;
    int solid = 0;
    int zone_z = 0;
};

// The cross strategies' direction gate and height gate.
struct cross_direction_gate {
    int on;
    pt2 dir;
    pt2 start;
    double length;
};
struct cross_height_gate {
    int on;
    double limit;
};

// The flow strategy's switches.
struct flow_switches {
    int odd_count;
    int axis_copy;
};

// The block that zone_emit_parallel opens unless a strategy names its own.
inline constexpr const char* zone_block_parallel = "parallel";

// Behaviours of the rest computation that differ between the module's releases, as named
// switches and values. The load values are the current release's; the set-up fills the record
// once per run (rest_release_settings_load), so that the later stages read a setting instead
// of asking which release runs.
struct rest_release_settings {
    // rif_file: the distance below which two contacts of a small tool count as one, as a
    // fraction of the tool radius, and the records a reference file may hold.
    double rif_near_factor = 0.4;
    std::int32_t rif_records_max = rif_read_records_max;
    // rif_file: *REDO_CFG keeps the two reference files for a later run.
    bool redo_keeps_rif_files = false;
    // rif_file and pass3: the contacts of the reference records are shown (with *SHOW_AREAS).
    bool show_rif_contacts = false;
    // rest_mesh: the window's boundary is read with the nesting switched off.
    bool mesh_window_nesting_off = true;
    // offset_fan: the contact angles are wrapped towards each other.
    bool fan_wrap_angles = true;
    // rest_detect: the reference pass takes a negative *AUFMASS as 0 and *ZAUFMASS only under
    // *ZCONDITION 1 or 2.
    bool ref_allowance_rules = true;
    // rest_detect: a ball tool gets a box candidate list of its own (*ZCONDITION 0).
    bool ball_box_candidates = false;
    // rest_detect: the *ZAUFMASS pass sets up the tool geometry, as the *AUFMASS pass does.
    bool zallowance_pass_geometry = true;
    // pass3: the linking distance of split curves is halved.
    bool halve_link_width = true;
    // pass3: the steep curves are split where they touch, cleaned of short pieces and linked.
    bool split_steep_touching = true;
    // pass3: steep curves shorter than a share of the cutter radius are dropped before sorting.
    bool drop_short_steep = true;
    // pass3: the clip probe uses the far limit of the contact direction.
    bool probe_far_limit = true;
    // pass3: the curves found are saved to the temporary curve file before they are split.
    bool save_curves_tmp = false;
    // pass3: the turn-backs of the curves are trimmed.
    bool trim_turn_backs = true;
    // pass3: with *BICONNECT the curve ends are extended onto the curves they run into.
    bool extend_to_curves = true;
    // pass3: the link state is reset before the zone paths.
    bool reset_link_state = true;
    // pass3: pieces for Z-level machining are collected (*ZOPT_MODE), and *ZOPT_MODE 2 leaves
    // out the zone paths.
    bool zlevel_handoff = true;
    // rest_main: the pencil approach and retract hooks are installed.
    bool pencil_hooks = true;
    // rest_main: a safety plane below the model's top is warned of.
    bool warn_low_safety_plane = true;
    // rest_main: the link keeps its position.
    bool keep_link_position = true;
    // pencil_zone: the reversals of a pencil path are trimmed.
    bool trim_pencil_reversals = false;

    bool operator==(const rest_release_settings&) const = default;
};

struct rest_state {
    // Set-up (rest_setup): the model record, reference tool, link record, technology record and
    // run values of the run.
    model rest_model{};
    tool_shape rest_tool{};
    link_params rest_link_params{};
    nc_cycle_values rest_nc_values{};
    rest_run_values rest_run{};
    // The behaviours of the release that runs.
    rest_release_settings release{};
    // The block right before and right after the set-up scaled it, for the restore at the end
    // of the run.
    cfg_block_record block_unscaled{};
    cfg_block_record block_scaled{};
    double block_scale = 1.0;
    bool block_is_scaled = false;
    // profile_step: the base step of the profile lines.
    double profile_base_step = profile_base_step_initial;
    // rest_mesh: the window of the faces that the model load keeps.
    rest_mesh_window mesh_window{-rest_mesh_unlimited, -rest_mesh_unlimited, rest_mesh_unlimited,
                                 rest_mesh_unlimited};
    // rif_file: the writer's tool, the last header read and the information list.
    rif_writer_tool rif_writer{};
    rif_header last_header{};
    rif_list* rif_info = nullptr;

    // Switches of the fillet paths, set by the set-up: the height limit (*ZH_RELMODE) and the
    // tangential extension of the reference curve's end (*EXTEND_TANG).
    int relmode = 0;
    int extend = 0;
    // arc_round: the angle (degrees) above which a corner is rounded.
    double arc_angle_deg = arc_round_angle_default_deg;
    // bicontact: the claim state of the curve generation.
    bicontact_claim_state claim{0, 0, 0, -1};
    // profile_line: the current step, the symmetry tolerance and the centre distance switch.
    double current_step = profile_base_step_initial;
    double symmetry_tol = profile_symmetry_tol_initial;
    int centre_dist = 0;
    // profile_section: the contact and probe widths of the tool and the keep-going switch.
    double contact_width = 0.0;
    double probe_width = 0.0;
    int keep_going = 0;
    // rest_kvx_bnd: the temporary file and the open boundary output file.
    rest_kvx_temp kvx_temp{};
    std::FILE* bnd_out = nullptr;
    // zsections: the corner tolerance, and the reference list and curves of the sections.
    double corner_tolerance = zsections_corner_tolerance_initial;
    rif_list* section_rif = nullptr;
    bicontact_curve* section_curves = nullptr;

    // pass3: the third pass's lists and switches.
    pass3_state pass3{};
    // zone_cross: the direction and height gates.
    cross_direction_gate cross_dir{0, {0.0, 0.0}, {0.0, 0.0}, 0.0};
    cross_height_gate cross_height{0, 0.0};
    // zone_driver: the work list, the holder grid the driver made and the stock model.
    point_list* zone_work = nullptr;
    height_grid* zone_grid = nullptr;
    model* stock_model = nullptr;
    // zone_flow: the flow switches.
    flow_switches flow{0, 0};
    // zone_parallel: a part block opened by an emitted path and not ended yet, and the block
    // that zone_emit_parallel opens ("parallel", unless a strategy names its own for the call:
    // the fillet strategies mill in "zlevel" blocks).
    bool block_open = false;
    const char* emit_block = zone_block_parallel;
};

extern rest_state g_rest_state;

void fillet_relmode_set(int on);
void fillet_extend_set(int on);

}  // namespace tarnwick
