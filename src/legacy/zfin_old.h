// The earlier release's stand-alone Z-level finishing driver: reads a keyword file into the
// Z-level settings, applies the option words of *COMMENT, prepares the extra model, boundary,
// message file, scale and tool, and brackets a computation call with start and end lines in
// the error log. The computation call does nothing (the work was done by a separate kernel in
// that release) and nothing in the module calls this driver.
#pragma once

#include <array>
#include <cstdint>

#include "cycle/base/zfin_settings.h"
#include "geom/model.h"

namespace tarnwick {

inline constexpr int zfin_old_msg_class = 9;
inline constexpr const char* zfin_old_message_file = "cvzfintl.loc";
inline constexpr const char* zfin_old_cycle_type = "3D Z-Level Finishing Cycle";
inline constexpr const char* zfin_old_key_prefix = "VARN_CVZFINTL_";
// *PRECISION below this (with *FRRADIUS below zfin_old_fine_radius, not inch) multiplies the
// scale by zfin_old_fine_factor.
inline constexpr double zfin_old_fine_precision = 0.008;
inline constexpr double zfin_old_fine_radius = 3.0;
inline constexpr double zfin_old_fine_factor = 5.0;
inline constexpr double zfin_old_tol = 1e-5;

// Option words of *COMMENT (*A1), found by a plain substring search; each returns 1 when its
// word is present (and applied), else 0.
// "BACKDRAFT": *BACKDRAFT 1.
int zfin_old_option_backdraft(zfin_settings* s);
// "UNDERCUT": *XCOLL_CHECK 0 and *ACCEPT_UNDERCUT 1.
int zfin_old_option_undercut(zfin_settings* s);
// "FILLET": *FILLET_CORNERS 1 and, with "= r" after the word, *FILLET_RADIUS r x scale.
int zfin_old_option_fillet(zfin_settings* s, double scale);
// "SLOPE" with "= a": *SLOPE_ANGLE a and *SLOPE_MODE 1 (without a value: nothing).
int zfin_old_option_slope(zfin_settings* s);

// Run step 3: with *AUFMASS_HORI not 0 the tool radius grows by it and the shaft diameter by
// twice it; a radius more than zfin_old_tol below the corner radius becomes the corner radius
// (message 1126); the tool type follows the corner radius (2 or 13 none, 1 or 12 full, else 3
// or 13). 1 when the allowance was applied, else 0.
int zfin_old_allowance(zfin_settings* s);

// The cutter shape enlarged by the allowance a (negative: shrunk), by the same rule as
// shape_apply_allowance (tip_flag 1: the programmed point is the tool tip) with this driver's
// messages: a torus whose radius falls more than shape_radius_tol below its corner gets the
// corner as radius (message 329), a radius below -shape_radius_tol becomes 0 (message 330).
void zfin_old_shape_allowance(tool_shape* shape, double a, int tip_flag);
inline constexpr int zfin_old_msg_corner = 329;
inline constexpr const char* zfin_old_msg_corner_text = "* Fehler: Eckenradius groesser als Schaftradius";
inline constexpr int zfin_old_msg_radius = 330;
inline constexpr const char* zfin_old_msg_radius_text = "* Aufmass + Radius < 0, korrigiert auf 0";

// The computation scale of set-up steps 4 and 5 for the settings as read: 10 / *FRRADIUS,
// times 5 when *PRECISION < 0.008, *FRRADIUS < 3 and not inch. 0 for a radius that is not
// positive (the caller refuses it).
[[nodiscard]] double zfin_old_scale(const zfin_settings& s);

// The smallest computation step is at least this (message 514); the largest is at least the
// smallest (message 515).
inline constexpr double zfin_old_step_floor = 0.0001;
inline constexpr const char* zfin_old_boundary_file = "bound.bnd";

// What the driver's setters keep for its computation call: the frames' state, the step limits,
// the boundary file, the step mode and switches, the report file and the cycle's type text.
struct zfin_old_values {
    int frames_ok = 0;          // 1 when the NC and tool frames could be initialised
    double step_min = 0.0;      // smallest and largest computation step, as read
    double step_max = 0.0;
    std::array<char, zfin_text_size> boundary_file{};  // "bound.bnd" in *TMP_DIR
    std::int16_t step_mode = 0;                         // *STEP_MODE
    std::int16_t spiral = 0;                            // *SPIRAL
    std::int16_t spiral_auto = 0;                       // *SPIRAL_AUTO
    std::array<char, zfin_text_size> report_file{};    // *REPORT, empty when none
    std::array<char, zfin_text_size> message_file{};   // "cvzfintl.loc" in *LOC_DIR
    const char* cycle_type = nullptr;                   // set when the run announces the cycle
    const char* key_prefix = nullptr;
    std::int32_t job_id = 0;                            // *JOBID
};
[[nodiscard]] const zfin_old_values& zfin_old_values_get();
// The extra tool lift that the holder checks of the computation would accumulate.
void zfin_old_extra_lift_set(double lift);

// 0, or -1 when the keyword file is missing ("CFG File %s not found" on standard error).
int zfin_old_setup(const char* path);
// Frames (messages 502 and 503 when they cannot be initialised; the run goes on), the APT output
// point, the step limits, the boundary file, message 509 and -1 when no model file is named,
// the step mode and switches, then the options BACKDRAFT and UNDERCUT. Negative on failure.
int zfin_old_init();
// 1 with *out the settings record after the run; -1 when the keyword file cannot be read
// ("* Error: Could not find CFG file %s" on standard error), -2 when the initialisation fails.
int zfin_old_run(const char* path, zfin_settings** out);

}  // namespace tarnwick
