// Set-up of a rest machining or pencil milling run: the keyword block completed and scaled,
// the computation scale chosen, the reference tool, the link record and the technology record
// filled. What the set-up fills is in the run state (rest_state.h), which the later stages of a
// run read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cycle/output/nc_cycle_values.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "rest/setup/rest_state.h"

namespace tarnwick {

// Results of rest_cycle_setup.
inline constexpr int rest_setup_ok = 0;
inline constexpr int rest_setup_no_file = -1;
inline constexpr int rest_setup_init_failed = -2;

// Message numbers of the set-up and the entry.
inline constexpr int rest_msg_class = 9;
inline constexpr int rest_msg_mode_class = 1;
inline constexpr int rest_msg_no_file = 1127;
inline constexpr int rest_msg_ref_radius = 1131;
inline constexpr int rest_msg_corner_too_large = 1125;
inline constexpr int rest_msg_negative_radius = 1126;
inline constexpr int rest_msg_frames = 1110;
inline constexpr int rest_msg_frames_unused = 1111;
inline constexpr int rest_msg_step_min = 1112;
inline constexpr int rest_msg_step_max = 1113;
inline constexpr int rest_msg_no_profile = 1116;
inline constexpr int rest_msg_no_profile2 = 1117;
inline constexpr int rest_msg_no_stepover_curve = 1118;
inline constexpr int rest_msg_no_model = 1119;
inline constexpr int rest_msg_pencil = 1600;
inline constexpr int rest_msg_pencil_named = 1601;
inline constexpr int rest_msg_rest = 1602;
inline constexpr int rest_msg_rest_named = 1603;
inline constexpr int rest_msg_bnd_start = 820;
inline constexpr int rest_msg_bnd_end = 822;
inline constexpr int rest_msg_extra_lift = 5500;

// Values of *METHOD that the set-up tells apart.
inline constexpr std::int16_t rest_method_pencil = 0;
inline constexpr std::int16_t rest_method_rest = 1;
inline constexpr std::int16_t rest_method_rest2 = 2;
inline constexpr std::int16_t rest_method_boundaries = 10;

// Tool type of *FRTYP/*REF_FRTYP that stands for a ball cutter with a tip diameter.
inline constexpr std::int16_t rest_tool_type_tip_ball = 12;

// The computation scale for the (unscaled) block values as they stand; pure.
struct rest_scale_input {
    double frradius;
    double ref_radius;  // after the *REF_ALLOWANCE rule
    double rif_tol;
    bool inch;
    bool zopt_mode;
    double start;  // 1, or what the projected-boundary step left
    // The earlier release's rule: no factor 2.8, no test on |*RIF_TOL| (so 0 always gives the
    // factor 5) and no *ZOPT_MODE rule.
    bool earlier;
};
// Outside inch mode and the earlier release, the rule sees the radii and *RIF_TOL of a job in
// units a thousand (or a million ...) times finer or coarser than millimetres brought into
// millimetre size first: the cutter radius is multiplied by the power of 1000 that puts it
// into [rest_scale_unit_low, 1000 x rest_scale_unit_low), and the scale carries that power. A
// job in metres or micrometres is so computed as the same job in millimetres (a micrometre job
// would otherwise scan a 1500-unit tool with station gaps of 0.1).
inline constexpr double rest_scale_unit_low = 0.05;
// Millimetres in an inch: the output of an inch job keeps a millimetre job's resolution.
inline constexpr double rest_inch_millimetres = 25.4;
[[nodiscard]] double rest_scale_rule(const rest_scale_input& in);
// The power of 1000 (1 for radii in [rest_scale_unit_low, 1000 x rest_scale_unit_low) and for
// radii that are not finite and positive) that the rule multiplies a cutter radius with.
[[nodiscard]] double rest_scale_unit(double frradius);
// The start value of the projected-boundary step for the reference radius: 25 below 1, 2
// below 2, else 1.
[[nodiscard]] double rest_bnd_project_scale(double ref_radius);

// 0 done, -1 the keyword file cannot be read, -2 rest_cycle_init failed.
[[nodiscard]] int rest_cycle_setup(const char* path);
// Scales the block's lengths back to input lengths after a run whose set-up scaled them
// (cfg_unscale_lengths); nothing when no set-up has scaled them since the last restore.
void rest_block_unscale();
// 1 done, -1 the boundary creation failed.
[[nodiscard]] int rest_cycle_init();
void rest_params_load();
// The behaviours of the current release, or with earlier true of the earlier one.
[[nodiscard]] rest_release_settings rest_release_settings_for(bool earlier);
// The run state's release settings for the release that runs; rest_cycle_setup fills them
// first, before anything of the run reads them.
void rest_release_settings_load();
void tool_apply_allowance(tool_shape* t, double a, int tip);
void tool_geometry_setup();
// out = directory, one trailing "/" or "\" replaced by "/", then name. 0, or -1 (out then
// empty) when the result does not fit size bytes.
[[nodiscard]] int path_join_dir(const char* directory, const char* name, char* out,
                                std::size_t size);
// The tool check refuses a reference radius, corner radius or allowance larger in magnitude
// than this many cutter radii.
inline constexpr double rest_tool_size_ratio = 1.0e6;
// 1 when the tool check passes (block values in computation units), else 0: besides the
// reference radius against the cutter's, the computation scale and the cutter radius must be
// positive and finite, the radii and allowances within rest_tool_size_ratio cutter radii and
// the tool's lengths and diameters finite.
[[nodiscard]] int rest_tool_check();

}  // namespace tarnwick
