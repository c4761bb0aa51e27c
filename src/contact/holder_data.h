// Holder and head collision data: triangle meshes of the holder and of the spindle head in
// collision trees, with a mesh of the part (the machining model, or facet files named for the
// holder and the head), set up once per job. A tool position is tested by placing the holder
// and head trees there and testing them against the part's tree; from that come the lift that
// frees a position and the tilt search of the tool axis. Also the meshes of revolution of tool
// profiles and the nearest-model-point lookups through the model's facet grid. One set of data
// at a time; the start of a run frees what the run before left.
#pragma once

#include <cstdint>

#include "geom/holder_geom.h"
#include "geom/types.h"

namespace tarnwick {

struct model;
struct ftrilist;
struct link_params;
struct tool_profile;
struct wcoll_tree;

// Collision kinds of the last test.
inline constexpr int holder_kind_none = 0;
inline constexpr int holder_kind_cutter = 1;
inline constexpr int holder_kind_holder = 2;
inline constexpr int holder_kind_head = 3;
inline constexpr int holder_kind_taper = 4;

// Test results besides 1 (free).
inline constexpr int holder_hit_part = -2;
inline constexpr int holder_hit_holder_file = -3;
inline constexpr int holder_hit_head_file = -4;
inline constexpr int holder_hit_model_copy = -10;

inline constexpr std::int32_t holder_pair_capacity = 100;
inline constexpr double holder_tiny = 1e-5;
// Holder offsets add this many mesh tolerances to the clearance.
inline constexpr double holder_offset_tol_factor = 1.2;
// Tool parts (type 3) are turned with this tolerance.
inline constexpr double holder_tool_part_tol = 0.01;
// The mesh tolerance of a ring is kept between these fractions of its radius: finer than the
// largest, so that a coarse tolerance given in lengths still follows a small holder closely;
// no finer than the smallest, so that a tolerance of 0 still has a step count.
inline constexpr double holder_mesh_max_rel_tol = 0.005;
inline constexpr double holder_mesh_min_rel_tol = 1e-4;
// Lift search: the first top above the mesh, the extra rise when that collides, the bisection
// end.
inline constexpr double holder_lift_top_extra = 1.0;
inline constexpr double holder_lift_rise = 100.0;
inline constexpr double holder_lift_tol = 0.01;
// Tilt search: steps and bisection end, radians.
inline constexpr double holder_tilt_step = 0.01;
inline constexpr double holder_tilt_tol = 0.001;

inline constexpr int holder_msg_offset = 6054;
inline constexpr const char* holder_msg_offset_text = "* Error computing offset";
inline constexpr int holder_msg_avoid = 6011;
inline constexpr const char* holder_msg_avoid_text = "* Try to avoid";
inline constexpr int holder_msg_class = 9;

// Part mesh from the model, holder and head meshes from the sections: 1, or -1 when a mesh
// cannot be made. The tilt angle (radians) is recorded for the job.
int holder_check_setup(model* m, const holder_geom& g, double tolerance, double tilt);
// Meshes from the facet files and profile files that are named (null or "" when not): 1, or
// -1 on a failure (the data built so far stays set up).
int holder_check_setup_files(model* m, const holder_geom& g, double allowance, const char* holder_file,
                             const char* head_file, const char* holder_profile, const char* head_profile,
                             double holder_clearance, double head_clearance);
// Model copy and grid for tilted tools when the tilt angle is not 0; once per job. 1.
int holder_tool_setup(model* m, const link_params& lp, double tilt);
void holder_mesh_tolerances_set(double holder_tolerance, double head_tolerance);
// The same setting under the name the rest set-up uses (*HOLDER_3DF_TOL, *HEAD_3DF_TOL).
void holder_radii_set(double holder_tolerance, double head_tolerance);
void holder_check_free();
// Frees the collision data and puts its settings (radius, tolerances, cone, the reported flag)
// back to their load values, so that the next holder set-up builds afresh (a run's start).
void holder_data_run_start();

// -2 when the holder or head at the position (vertical axis) meets the part, else 1.
int holder_collides(const vec3& position);
// 1 with *lift the rise that frees the position, -1 when no free height is found.
int holder_lift_trees(const vec3& position, double* lift);
// 1 free, -2 part tree, -3 holder file, -4 head file, -10 model copy; *out_index (when given)
// the colliding triangle of the part or file mesh.
int holder_test_tilted(const vec3& position, const vec3& axis, std::int32_t* out_index);
int holder_test_axis(const vec3& position, const vec3& axis, std::int32_t* out_index);
// 0 free, -2 collision, else the tilt state (1 or 2, or the given one) with the axis changed.
int holder_avoid(const vec3& position, vec3* axis, int allow_tilt, int state);
// The kind of the last test (holder_kind_*).
[[nodiscard]] int holder_collision_kind();

// Meshes; null on failure. The mesh of a profile encloses the solid of revolution: each ring is
// a polygon whose sides touch the circle, its corners standing out by at most about the ring's
// tolerance, so that a part the real holder meets always meets the mesh.
[[nodiscard]] ftrilist* profile_revolve_mesh(const tool_profile* profile, double tolerance);
[[nodiscard]] ftrilist* holder_mesh_from_geom(const holder_geom& g, double tolerance);
[[nodiscard]] ftrilist* head_mesh_from_geom(const holder_geom& g, double tolerance);
[[nodiscard]] ftrilist* ftrilist_from_model(const model* m);
[[nodiscard]] ftrilist* ftrilist_from_model_file(const char* path, double radius);
// Steps of a turn of a segment of largest radius g at the tolerance (kept between
// holder_mesh_min_rel_tol and holder_mesh_max_rel_tol of g); 0 for a segment on the axis.
[[nodiscard]] std::int32_t revolve_steps(double g, double tolerance);
// The factor that takes the corners of a ring of m steps out so that its sides touch the circle.
[[nodiscard]] double revolve_corner_factor(std::int32_t m);

// 0 with a model point closer than d in *out, 1 when there is none.
int model_nearest_point(const model* m, const vec3& p, double d, vec3* out);
int model_grid_nearest(const model* m, const vec3& p, double d, vec3* out);
int model_grid_nearest2(const model* m, const vec3& p, double d, vec3* out);
// Distance of p from the triangle, with the nearest point in *out.
double tri3_nearest_point(const tri3& t, const vec3& p, vec3* out);

// Read access for the probe and tests.
[[nodiscard]] const ftrilist* holder_mesh();
[[nodiscard]] const ftrilist* head_mesh();
[[nodiscard]] const ftrilist* holder_part_mesh();
[[nodiscard]] const wcoll_tree* holder_part_tree();
[[nodiscard]] double holder_recorded_angle();

}  // namespace tarnwick
