// Approach and retract macros: the operations on the link_macro record (geom/link_macro.h),
// the builder that turns the macro settings (geom/macro_params.h) into the geometry of one
// macro at one end of a path, the user macro files of kind 100 (macro_file.cpp) and the ramp
// and helix kinds 6, 8, 13 and 28 (macro_ramp.cpp). A macro is built outward from the path:
// point 0 is the path end, and the emitter runs an approach backwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/link_macro.h"
#include "geom/macro_params.h"
#include "geom/types.h"

namespace tarnwick {

struct point_list;

// Lengths, distances and angles below this are zero throughout the macro code.
inline constexpr double macro_zero_tol = 0.00001;
// Ends of a path this close make it closed for the tilted-axis arcs (kind 27) and the closed
// ramp (kind 13); the plain arcs (kind 10) use macro_zero_tol.
inline constexpr double macro_closed_path_tol = 0.1;
// Kinds with a code of their own.
inline constexpr int macro_kind_vertical = 0;
inline constexpr int macro_kind_vertical_arc = 1;
inline constexpr int macro_kind_helix = 6;
inline constexpr int macro_kind_plunge = 7;
inline constexpr int macro_kind_path_ramp = 8;
inline constexpr int macro_kind_target = 12;
inline constexpr int macro_kind_closed_ramp = 13;
inline constexpr int macro_kind_tangent_arc = 16;
// The adapted kinds: straight macros along the surface normal (20), arcs turned about it (21).
inline constexpr int macro_kind_normal_line = 20;
inline constexpr int macro_kind_normal_arc = 21;
inline constexpr int macro_kind_axis_ramp = 28;
inline constexpr int macro_kind_file = 100;

// --- The record -------------------------------------------------------------------------

// A record of the type and kind holding capacity points (at least 1), point 0 = from, count
// 1, tool axis (0, 0, 1), everything else zero; null when memory runs out.
[[nodiscard]] link_macro* macro_alloc(int type, int kind, std::int32_t capacity, const vec3* from);
// Frees the points, the per-point axes, the lines with their texts and the record; 0. Accepts
// null.
int macro_free(link_macro* macro);
using link_macro_owner = owner<link_macro, macro_free>;
// Appends a point when there is room; false when the record is full.
bool macro_push(link_macro* macro, const vec3& p);

// Adds distance times the tool axis to the point, unless every axis component is below
// macro_zero_tol in magnitude.
void macro_shift_point(const link_macro* macro, vec3* point);
// Circular arcs (mark 1): negates the side and exchanges start and end; other marks stay.
void macro_arc_reverse(macro_arc* arc);
// (last point - point 0) . direction.
[[nodiscard]] double macro_extent_along_direction(const link_macro* macro);

// --- Building ---------------------------------------------------------------------------

// The macro of the type (1 approach, 2 retract) at the path end `from`, `to` being the
// neighbouring path point; side is the path's direction word, path and index the path and the
// index of from in it (or null), target a point (kinds 12, 16) or a unit direction (kinds 20
// to 27), or null. Null for the refused cases and when memory runs out; approach kind 16 and
// retract kind 12 without a target and approach kind 7 rewrite the parameters.
[[nodiscard]] link_macro* macro_build(int type, const vec3* from, const vec3* to,
                                      macro_params* parameters, int side, const point_list* path,
                                      int index, const vec3* target);
void macro_kind16_value_set(double value);
void macro_retract_plain_set(int flag);
// The plain retract flag: retracts of kinds 12 and 16 become straight vertical moves.
[[nodiscard]] int macro_retract_plain();

// The link context of the macro choice: an approach half and a retract half.
struct link_context_half {
    std::int16_t enabled;
    std::int16_t kind;     // not 0: the smooth macro of kind 16 is tried first
    double radius_add;     // added to the tool radius for the target search; x 1.1 a lower
                           // bound of the macro length
    double lift;           // the target stays this far above the model
    double rise_allowed;   // rise of the model over the target that the second pass accepts
};
struct link_context {
    link_context_half approach;
    link_context_half retract;
    // The machining tolerance of the paths the context's macros join, in model units (0: none
    // given). The model checks of the macros and links made under the context let the tool
    // reach no deeper into the model than this.
    double tolerance;
};
// Zeroes both halves; returns the record.
link_context* link_context_clear(link_context* context);
// Releases the two stored link curves of kind 15 and the copied-retract flag.
void link_curves_free();

// --- Macro files (kind 100) -------------------------------------------------------------

// Characters taken per read of a macro file; a longer line reads as several lines.
inline constexpr std::size_t macro_line_max = 511;
// Length of the stored file names.
inline constexpr std::size_t macro_file_name_max = 1023;
// The point array of a file macro grows by this many points.
inline constexpr std::int32_t macro_file_grow = 100;
// A file macro holding more points than a point list may is refused.
inline constexpr std::int32_t macro_file_max_points = 40000;
// The message of a file that cannot be read to its end.
inline constexpr int macro_msg_syntax = 9999;
inline constexpr int macro_msg_level = 9;

// Command codes of macro_command.
inline constexpr int macro_cmd_line = 1;
inline constexpr int macro_cmd_arc = 2;
inline constexpr int macro_cmd_rotx = 10;
inline constexpr int macro_cmd_roty = 11;
inline constexpr int macro_cmd_rotz = 12;
inline constexpr int macro_cmd_cc = 20;
inline constexpr int macro_cmd_pp = 30;
inline constexpr int macro_cmd_error = -1;

// The kind-100 macro read from the file, or null: silently when the file cannot be opened or
// the frame cannot be set up, with message 9999 on a syntax error or a memory failure.
[[nodiscard]] link_macro* macro_read(int type, const vec3* from, const vec3* to,
                                     const macro_params* parameters, const char* file_name);
// Splits a cleaned line NAME(ARGUMENTS) (the '(' is overwritten): the name without spaces and
// the text up to the last ')', each cut to its buffer. The command code, or macro_cmd_error.
int macro_command(char* line, char* name, std::size_t name_size, char* arguments,
                  std::size_t arguments_size);
// Store the file name of kind-100 approaches or retracts (cut to macro_file_name_max); return
// the address just behind the name's terminating zero, null for null.
const char* macro_approach_file_set(const char* name);
const char* macro_retract_file_set(const char* name);
[[nodiscard]] const char* macro_approach_file();
[[nodiscard]] const char* macro_retract_file();

// --- Ramps and helices (approach kinds 6, 8, 13 and 28) ----------------------------------

// Points a helix or circle macro may hold.
inline constexpr std::int32_t macro_helix_capacity = 10000;
// A ramp along a path that would hold more points is refused.
inline constexpr std::int32_t macro_ramp_max_points = 40000;
// Paths shorter than this carry no closed ramp.
inline constexpr double macro_ramp_min_length = 0.00001;

// Kind 6: helix around the start point, from its height up by `height`.
[[nodiscard]] link_macro* macro_helix(const vec3* start, double radius, double arc_step,
                                      double angle, int direction, double height);
// Kind 8: out along the path's run from index i0 for half the ramp and back.
[[nodiscard]] link_macro* macro_path_ramp(const point_list* path, int i0, double angle,
                                          double height);
// Kind 28: as kind 8, lifted along the path's second vectors.
[[nodiscard]] link_macro* macro_axis_ramp(const point_list* path, int i0, double angle,
                                          double height);
// Kind 13: down along a closed path in full turns, arriving at its start (kind 8 on an open
// path).
[[nodiscard]] link_macro* macro_closed_ramp(const point_list* path, double angle, double height);
// A closed circle of plunge_radius around the centre at its height, for the helix check.
[[nodiscard]] link_macro* macro_circle(const vec3* centre, const macro_params* parameters);
void macro_keep_path_z_set(int flag);

}  // namespace tarnwick
