// Directional contact and path refinement of facet models (every kind but 3), and the bend
// test that both refinements share. The facet operations are stand-ins until the facet
// engine lands: they report "no contact" or failure.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct model;
struct point_list;
struct tool_shape;
struct bucket_grid;
struct refine_options;

// Cosine limits of the bend test: a turn whose cosine is at most the limit needs a point;
// a first segment shorter than the step uses the wider limit. Above the limit but at most
// the straight limit, a steep second segment still needs one.
inline constexpr double refine_bend_cos = 0.996;
inline constexpr double refine_bend_cos_short = 0.985;
inline constexpr double refine_bend_cos_straight = 0.99999;
inline constexpr double refine_bend_min_len = 1e-5;

// 1 free, -2 obstructed, -1 failure (stand-in: -1).
int facet_contact_dir(model* m, const vec3* p, const vec3* d, double length, bucket_grid* grid,
                      double angle);
void facet_dir_strict_set(int on);
// 1 done, -1 failure, -2 cancelled (stand-ins: -1).
int facet_path_refine(model* m, point_list* path, double length, const std::int32_t* items,
                      std::int32_t count);
int facet_path_refine_opt(model* m, point_list* path, double length, const std::int32_t* items,
                          std::int32_t count, const refine_options* o);
// 1 when the path bends at i1 enough to need a point, else 0 (tool not read).
int refine_segment_bends(const point_list* path, const tool_shape* tool, double step, int i0,
                         int i1, int i2, double factor);

}  // namespace tarnwick
