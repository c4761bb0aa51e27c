// The facet contact engine: the cutter moved along a direction through the facets of a model
// that keeps its surface as facet records (every kind but 3) and through its parts, and the
// cone collision search of holder and head sections against a model of any kind. The tool is
// moved from S = P - L A along A towards the tool point P; a triangle contact gives
// s = A . (S - X) for the reference point X at contact, and the penetration of the tool at P is
// L + s, how far before P the tool first touches. Every facet counts as the triangles
// (A, B, C) and (A, C, D).
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct tool_shape;
struct facet_rec;
struct model;
struct model_part;
struct bucket_grid;

// A penetration counts from this fraction of the tool's radius on.
inline constexpr double facet_contact_min_depth_rel = 1e-5;
// Directions with a z component below minus this move down (early stop on the sorted facets).
inline constexpr double facet_contact_down_tol = 1e-5;
// Cone radii or heights closer than this give the plain step_min as threshold.
inline constexpr double facet_cone_equal_tol = 1e-5;

// The directional contact of the tool with both triangles of the facet from the current
// search start along the current direction: 0 none; else 2 when either triangle had a face
// contact, 1 otherwise, with the larger s and its contact.
int facet_tool_contact(const tool_shape* tool, const facet_rec* f, double* s, vec3* contact);
// 1 when some candidate facet (all facets for null items) gives a penetration of at least
// 1e-5: dist the largest, contact its point; else 0 with dist 0.
int facet_contact_dir_max(model* m, const std::int32_t* items, std::int32_t count,
                          const vec3* P, const vec3* A, double L, double* dist, vec3* contact);
// The same over the model, then over every facet of every part with the part's tool.
int facet_contact_dir_max_parts(model* m, const std::int32_t* items, std::int32_t count,
                                const vec3* P, const vec3* A, double L, double* dist,
                                vec3* contact);
// 1 and the contact of the first candidate whose penetration reaches the model's step_min.
int facet_contact_first(model* m, const std::int32_t* items, std::int32_t count, const vec3* P,
                        const vec3* A, double L, vec3* contact);
// 1 when the cone (radii r1, r2 at heights h1, h2) moved from P - L A to P penetrates an item
// of the model or of a part by at least the threshold (step_min, times (h2 - h1)/(r2 - r1)
// for a true cone); flags bit 0 switches the upper cylinder, bit 1 the lower one.
int model_cone_collides(model* m, const vec3* P, const vec3* A, double L, double angle,
                        bucket_grid* grid, int flags, double r1, double r2, double h1, double h2);
// The same for the model's own items only.
int items_cone_collides(model* m, const vec3* P, const vec3* A, double L, double angle,
                        bucket_grid* grid, int flags, double r1, double r2, double h1, double h2);
// The cone's directional contact with one item (facet: both triangles; triangle-list item):
// 0 none, else 1 or 2 and the larger s.
int item_cone_contact(std::int32_t item, const model* m, double* s);
int part_item_cone_contact(std::int32_t item, const model_part* part, double* s);

}  // namespace tarnwick
