// The model contact dispatch: the operations that the cycle drivers and the collision and
// linking code call without caring how a model stores its surface. Each looks at the model's
// kind and hands the call to the triangle-list engine (kind 3: tool_contact.h, path_refine.h,
// engine b) or to the facet engine (every other kind: facet_dir.h, facet_contact.h, engine
// a); results pass through unchanged. Beside the dispatch: second models loaded from a file
// (a stock model), the marking of path points where the tool stands free of such a model,
// and a small plane operation.
#pragma once

#include <cstdint>
#include <numbers>

#include "geom/types.h"

namespace tarnwick {

struct model;
struct point_list;
struct bucket_grid;
struct refine_options;

// The free-point marking searches this far along the axis, with the angle pi.
inline constexpr double model_free_search_length = 500.0;
inline constexpr double model_free_search_angle = std::numbers::pi;
// The boundary point goes in at this parameter tolerance.
inline constexpr double model_free_insert_tol = 0.001;
// plane_point_unit_dir: a component shorter than this has no direction.
inline constexpr double plane_dir_min_len = 1e-5;
// The temporary mark of free points.
inline constexpr std::uint8_t model_free_mark = 100;

// 1 free, -2 obstructed, -1 failure.
int model_contact_dir(model* m, const vec3* p, const vec3* axis, double length,
                      bucket_grid* grid, double angle);
// 1 with the largest penetration along dir over the candidates (and the parts), else 0.
int model_contact_max(model* m, const std::int32_t* items, std::int32_t count, const vec3* p,
                      const vec3* dir, double length, double* dist, vec3* contact);
// 1 and the contact of the first candidate reaching the model's step_min, else 0.
int model_contact_max_single(model* m, const std::int32_t* items, std::int32_t count,
                             const vec3* p, const vec3* dir, double length, vec3* contact);
// 1 done (triangle lists: 1 when a point found contact, 0 when none), -1 failure, -2
// cancelled.
int model_path_refine(model* m, point_list* path, double length, const std::int32_t* items,
                      std::int32_t count);
int model_path_refine_opt(model* m, point_list* path, double length, const std::int32_t* items,
                          std::int32_t count, const refine_options* o);
// Installs the model in the guide-curve engine of its kind.
void model_contact_select(model* m, int flag);
// Drops the tool at P's x and y onto the model and its parts; P's z is the floor and receives
// the contact height. 0 none, 1 contact, 2 contact on a flagged triangle in the z window.
int model_contact_point(model* m, vec3* p, vec3* contact, std::int32_t* kind);
// A clone of the template loaded from the file, with its grid; null on any failure.
[[nodiscard]] model* model_new_from_file(const char* path, const model* tmpl);
// Frees a model made by model_new_from_file, with the geometry it loaded.
void model_delete(model* m);
// Stores an integer option of the model contact code (read by nothing).
void model_option_set(int value);
[[nodiscard]] int model_option();
// Gives point type 2 to every point where the tool stands free of the model; 1 when at least
// one point was marked, else 0.
int path_mark_free_points(point_list* path, model* m, int refine, int use_axes);
// Inserts a point at the free/obstructed boundary between points j - 1 and j: 1, or 0 when
// the path cannot be evaluated or the point cannot be inserted.
int path_free_boundary_refine(int j, point_list* path, model* m, int use_axes, int invert);
// v := unit vector of v's component in the plane through origin with the unit normal; 1, or
// -1 (v unchanged) when that component is shorter than plane_dir_min_len.
int plane_point_unit_dir(const vec3* origin, const vec3* normal, vec3* v);

}  // namespace tarnwick
