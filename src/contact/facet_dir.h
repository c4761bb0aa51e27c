// Directional contact and path refinement on models that keep their surface as facet records
// (every kind but 3): whether the tool standing at a point with a given axis is free of the
// model, and the laying of a whole path onto the model along its tool axes with points
// inserted where the result bends or leaves gaps. Both rest on the directional maximum of the
// facet contact engine (facet_contact.h). Beside them the bend tests of the refinement and the
// filling of missing tool axes along a path.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct model;
struct point_list;
struct tool_shape;
struct bucket_grid;
struct refine_options;

// facet_contact_dir results.
inline constexpr int facet_dir_free = 1;
inline constexpr int facet_dir_obstructed = -2;
inline constexpr int facet_dir_failed = -1;
// facet_path_refine results besides 1.
inline constexpr int facet_refine_failed = -1;
inline constexpr int facet_refine_cancelled = -2;

// The cosines of the bend tests: a turn to at most this cosine needs a point.
inline constexpr double refine_bend_cos = 0.996;
inline constexpr double refine_bend_cos_short = 0.985;
inline constexpr double refine_bend_straight = 0.99999;
// The refinement's slack on its gap and long-segment limits, its least pull-back and the
// bend tests' shortest segment (lengths of the computation units the cycles run in).
inline constexpr double refine_tol = 1e-5;
// A contact behind the tool point along the axis by less than this fraction of the cutter's
// radius does not obstruct (a fixed length would pass a cut of a few per cent of a small
// cutter in small units).
inline constexpr double facet_dir_ahead_rel = 1e-5;
// A path is closed when its ends lie closer than this (path_axes_fill_gaps).
inline constexpr double axes_closed_tol = 0.01;

// 1 when the tool at P with unit axis D is free of the model, -2 obstructed, -1 failure. The
// search runs from P + L D towards P; with a grid, over the cell of P + D (L sin(angle) / 2).
int facet_contact_dir(model* m, const vec3* P, const vec3* D, double L, bucket_grid* grid,
                      double angle);
// While the strict switch is 0, a contact at or below the tool point along the axis (or behind
// it by less than facet_dir_ahead_rel of the cutter's radius) counts free.
void facet_dir_strict_set(int strict);
[[nodiscard]] int facet_dir_strict_get();
// Back to the load values at the start of a run: the strict switch 0.
void facet_dir_run_start();

// 1 done, -1 failure (memory or search), -2 cancelled (the points moved so far stay moved).
int facet_path_refine(model* m, point_list* path, double L, const std::int32_t* items,
                      std::int32_t count);
// The same with the options that are 0 or more applied for this call only.
int facet_path_refine_opt(model* m, point_list* path, double L, const std::int32_t* items,
                          std::int32_t count, const refine_options* o);
// The current refinement settings (the init values of refine_options until an option call).
[[nodiscard]] refine_options facet_refine_settings();

int refine_segment_bends(const point_list* path, const tool_shape* tool, double step, int i0,
                         int i1, int i2, double factor);
int refine_segment_bent(const point_list* path, const tool_shape* tool, double step, int i0,
                        int i1, int i2);

// Gives an axis to every point whose axis is zero: 1 when one was filled, 0 when none needed
// it, -1 when n < 2 or no point has an axis.
int path_axes_fill_gaps(vec3* points, vec3* axes, int n);
int path_axis_next_set(int i, const vec3* points, const vec3* axes, int n, int closed,
                       vec3* axis, double* dist);
int path_axis_prev_set(int i, const vec3* points, const vec3* axes, int n, int closed,
                       vec3* axis, double* dist);

}  // namespace tarnwick
