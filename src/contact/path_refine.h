// Directional contact services of triangle-list models (kind 3) built on the scans of
// tool_contact.h: the collision test of a short tool motion along a direction, and the
// re-contact and refinement of a tool path whose points carry their own tool axes (second
// vectors, pointing away from the material). The refinement's switches are module state;
// the option-taking form sets the ones a refine_options record names for one call.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct model;
struct point_list;
struct bucket_grid;
struct refine_options;

inline constexpr int contact_dir_free = 1;
inline constexpr int contact_dir_collision = -2;
inline constexpr int refine_no_memory = -1;
inline constexpr int refine_cancelled = -2;

// Subdivision factors of the steep-segment rule: ball and others, flat, torus with a corner
// below step_max.
inline constexpr double refine_factor_default = 5.0;
inline constexpr double refine_factor_flat = 1.5;
inline constexpr double refine_factor_torus = 3.0;
// Gap tolerance of the refinement, and the lift (as a fraction of the tool's radius) below
// which a point counts as untouched.
inline constexpr double refine_gap_tol = 1e-5;
inline constexpr double refine_lift_rel = 1e-5;
// The pull-back moves an inserted point when a neighbour lies this far behind it.
inline constexpr double refine_pull_back_tol = 1e-5;
// The refinement's scans whose direction has a horizontal part below this (about 30 degrees
// from the vertical) take the cell's list cut down to the items near them.
inline constexpr double refine_steep_across = 0.5;
// The free test: a contact ahead of P along V by less than this fraction of the tool's radius
// does not obstruct.
inline constexpr double contact_dir_ahead_rel = 1e-5;

// 1 when the tool standing at P, moved back along V by length a, meets nothing that
// obstructs it; -2 otherwise. With a grid only its cell at P + V x (sin(angle) a / 2) is
// searched.
int contact_dir_test(model* m, const vec3* p, const vec3* v, double a, bucket_grid* grid,
                     double angle);
void contact_dir_strict_set(int on);

// 1 when at least one point found contact, 0 when none, -1 no memory, -2 cancelled.
int path_refine_contact(model* m, point_list* path, double x, const std::int32_t* items,
                        std::int32_t count);
int path_refine_contact_opt(model* m, point_list* path, double x, const std::int32_t* items,
                            std::int32_t count, const refine_options* o);
// With axis levelling on, pulls point i back along its axis to its lower neighbour.
void path_pull_back(point_list* path, int i);
void refine_no_subdivide_set(int on);
void refine_mark_untouched_set(int on);
void refine_clear_mark_on_miss_set(int on);
// The refinement switches, the clear-on-miss and mark-untouched switches and the strict switch
// as at load (a run's start; the rest set-up switches clear-on-miss on for its runs).
void path_refine_run_start();
// The same switch under the name the rest set-up uses: a point that finds no contact has its
// mark (the axis type) cleared.
void refine_clear_type_on_miss_set(int on);

}  // namespace tarnwick
