// The link state: what the linking code keeps between its calls. One static record holds the
// last tool position sent, the retract that the previous path still owes, the start of the
// first run of the previous call, the flags that mark the next connection, and the hooks and
// modes that the drivers install through the setters below. A driver starts a job or level with
// link_state_reset, sets its modes and hooks, emits its paths (paths/emit.h) and ends with
// emit_job_end. link_run_start puts everything back to the load values at the start of a run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "geom/link_params.h"
#include "geom/macro_params.h"
#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

struct point_list;
struct link_context;

// A new position is kept as the previous one only when it moved at least this far in some
// coordinate.
inline constexpr double link_previous_move_min = 0.01;
inline constexpr std::size_t link_macro_name_size = 256;
inline constexpr double link_on_model_factor_default = 0.5;
inline constexpr double link_drop_tol_default = 0.4;

// The approach and retract hooks of the drivers: (from, next point, link parameters, model,
// macro settings in-out, path or null).
using link_hook_fn = int (*)(const vec3* from, const vec3* next, const link_params* lp,
                             const model* m, macro_params* mp, const point_list* path);

struct link_state {
    vec3 last_position{};
    vec3 previous_position{};
    std::int32_t position_known = 0;
    std::int32_t keep_position = 0;

    std::int32_t retract_pending = 0;
    vec3 retract_from{};    // last point of the last run
    vec3 retract_before{};  // the point before it
    vec3 retract_axis{};
    macro_params retract_params{};
    std::int32_t retract_direction = 0;

    std::int32_t link_direction = 0;  // direction word of the connection being made
    vec3 cc_target{};                 // the point after the target of the last connection

    vec3 first_start{};
    vec3 first_next{};
    vec3 first_axis{0.0, 0.0, 1.0};
    std::int32_t first_saved = 0;

    std::int32_t no_direct_link = 0;
    std::int32_t connection_mark = 0;
    std::int32_t area_mark = 0;
    std::int32_t start_mark = 1;

    std::int32_t axes_tilted = 0;
    std::int32_t axis_mode = 0;  // 0 none, 1 per-point axes, 2 fixed axes
    vec3 fixed_start_axis{};
    vec3 fixed_end_axis{};

    std::int32_t last_link_decision = -1;
    std::int32_t end_point_set = 0;
    vec3 end_point{};
    std::int32_t offset_mode = 0;

    std::array<char, link_macro_name_size> macro_name{};
    std::int32_t macro_name_pending = 0;

    link_hook_fn approach_hook = nullptr;
    link_hook_fn retract_hook = nullptr;

    double on_model_factor = link_on_model_factor_default;
    link_context* active_context = nullptr;
    std::int32_t context_holder_test = 0;

    std::int32_t macro_adapt = 0;
    std::int32_t adapt_keep_one = 0;
    std::int32_t adapt_skip_next = 0;
    std::int32_t adapt_plain_retract = 0;
    double drop_tol = link_drop_tol_default;
    std::int32_t crest_enable = 0;
    std::int32_t crest_mode = 0;
};

extern link_state g_link_state;

// The whole state, with the holder check state, the holder clearance settings and the facet
// engine's strict switch, back to the load values: called by the cycle
// driver at the start of each run, so that nothing of an earlier run (a tilted frame, a stored
// collision) carries over.
void link_run_start();

// Before a new job or level: forgets the position (unless kept), the pending retract, the
// saved first run and the no-direct-link flag; sets the connection mark when start_mark is set
// and axes_tilted when the model and output frames have different Z axes. Returns that test.
int link_state_reset();
// Moves every stored tool position (not the axes) by -d: for a caller that moves the origin of
// the computation frame to d for a while, and back with -d.
void link_state_shift(const vec3& d);
void link_keep_position_set(int flag);
// Copies the last position; returns position_known.
int last_tool_position(vec3* out);
// no_direct_link, area_mark and connection_mark = 1; returns 1.
int link_flags_force();
void macro_params_set(const macro_params* mp);
// Copies the pending retract's settings; the record is not touched without a pending retract.
void macro_params_get(macro_params* out);
void macro_pending_option_set(int value);
// The next run opens an "rmat" part block with this name (cut to the field).
void macro_name_set(const char* name);
void emit_axis_mode_set(int mode);
void emit_start_mark_clear();
void emit_start_mark_set();
void job_end_point_set(int flag, const vec3* point);
void link_offset_mode_set(int flag);
void macro_on_model_factor_set(double value);
void approach_hook_set(link_hook_fn fn);
void retract_hook_set(link_hook_fn fn);

}  // namespace tarnwick
