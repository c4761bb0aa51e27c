// Flat-area boundaries of slope mode: the steep runs of the classified level paths, the pencil
// section contours and the machining boundary go as boundary blocks into the slope boundary
// file "zslope.bnd"; runs of neighbouring levels are linked where their ends come close; the
// Z-boundary library turns the file into the flat-area boundaries "pock.bnd" (named by
// *CBND_NAME afterwards), which can be smoothed and which the level boundary pocket reads.
#pragma once

#include <cstdio>

#include "geom/kont2d.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/types.h"
#include "paths/plist_chain.h"

namespace tarnwick {

struct curve3;
struct curve3_list;
struct pkont3d;

inline constexpr const char* slope_bnd_name = "zslope.bnd";
inline constexpr const char* slope_tbnd_name = "tbnd.bnd";
inline constexpr const char* slope_pock_name = "pock.bnd";
// The flag word (a contour's closed mark) of a boundary contour that touches a flat area.
inline constexpr std::int16_t slope_touch_mark = 2;
// Blocks are reduced with these (chord, tolerance).
inline constexpr double slope_bnd_reduce_chord = 100.0;
inline constexpr double slope_bnd_reduce_tol = 0.01;
// The flat-area limit: *VERTZUSTEL + min(share x *VERTZUSTEL, cap), unless an offset is set.
inline constexpr double slope_limit_share = 0.1;
inline constexpr double slope_limit_cap = 0.1;
// Steps below this make the library's scale five times the computation scale and double the
// link distances.
inline constexpr double slope_fine_step = 0.11;
inline constexpr double slope_fine_scale = 5.0;
// Link distances: reach r = 20 d and catch c = 1.1 d; ends within 0.1 close a run.
inline constexpr double slope_link_reach = 20.0;
inline constexpr double slope_link_catch = 1.1;
inline constexpr double slope_link_closed_tol = 0.1;
// The runs are read back from text of six decimals in the model's unit, so a run one level
// down lies d below give or take that rounding, which differs with the unit: a run counts as
// within d down to d times (1 + this share).
inline constexpr double slope_link_level_share = 0.01;
// A file point this close (XY) to a boundary contour marks the contour as touched.
inline constexpr double slope_touch_tol = 0.01;
// Smoothing: samples 0.3 t apart; the result reduced with (1000, 0.005).
inline constexpr double slope_smooth_spacing = 0.3;
inline constexpr double slope_smooth_reduce_chord = 1000.0;
inline constexpr double slope_smooth_reduce_tol = 0.005;
// Pencil section chains: set sizes and the point the chains are taken nearest to.
inline constexpr int slope_chain_capacity = 200;
inline constexpr int slope_chain_segments = 2000;
inline constexpr double slope_chain_start_x = 10000.0;

// Sets the slope boundary file path to *TMP_DIR/"zslope.bnd" and removes the file: 1. A
// directory too long for the path leaves the path empty, and the writers then fail.
int zslope_remove_bnd();
// The slope boundary file path ("" before zslope_remove_bnd).
[[nodiscard]] const char* zslope_bnd_path();

// The paths of the last level written whole but for their held-back points: 0 for an empty
// set, else 1.
int slope_write_last_level(const plist_set* set);
// Everything of the flat-area boundary build: 1.
int flat_area_boundaries_build(const plist_set* set, kont2d_contour* boundary, model* m);
void slope_set_offset(double offset);
[[nodiscard]] double slope_offset();

// Each run of the path as a block: 1, or -1 when a write failed (the path's later runs are
// not written).
int slope_write_runs_bnd(const point_list* path);
// Points first..last reduced and appended as a block: 1; -1 when the file cannot be opened or
// the copy fails.
int slope_write_run_bnd(const point_list* path, int first, int last);
// The two-point block b, a: 1; -1 when the file cannot be opened.
int slope_write_link_bnd(const vec3& a, const vec3& b);
// The contour's points at z 0 as a block appended to the file: 1; -1 when it cannot be opened.
int slope_write_contour_bnd(const char* file, const kont2d_contour* contour);
// The line of a point in the slope boundary files: "X%.*lf Y%.*lf Z%.*lf\n" with the given
// decimals (0 to 30), as printf writes it whatever the locale. Returns the line's length; the
// text is cut to size - 1 characters and terminated.
inline constexpr std::size_t slope_point_text_size = 1200;
std::size_t slope_point_text(char* out, std::size_t size, const vec3& p, int decimals);
// The contours as closed blocks numbered from 1 at height z (carried out of the computation
// frame when transform is set): 1, -1 on failure.
int slope_write_chains_bnd(const pkont3d* contours, const char* file, double z, int transform);
// The pencil section contours at the top and the bottom height: 1.
int slope_pencil_sections_bnd(model* m, const char* file);
// Links between the runs of neighbouring levels in the slope boundary file: 0.
int slope_link_level_runs(double d);
// Smooths every polyline of the file and rewrites it: 0.
int slope_smooth_bnd_file(const char* file, double t);
// Marks with slope_touch_mark each contour and island of the boundary that a point of the file
// touches: 0.
int slope_mark_touched_boundaries(const char* file, kont2d_contour* boundary);
// True when the flat-area file was written but holds no boundary block: every part of the area
// lies within the limit distance of a steep path. False when the file is missing or holds one.
[[nodiscard]] bool slope_flat_areas_none(const char* file);

// The helpers, callable on their own.
// The link distance k x step: k = 1 / tan(angle) below 45 degrees, else 1.
[[nodiscard]] double slope_link_distance(double angle_degrees, double step);
// The distance handed to the Z-boundary library, in file units.
[[nodiscard]] double slope_flat_area_limit(double offset, double step, double scale);
// The scale handed to the Z-boundary library.
[[nodiscard]] double slope_boundary_scale(double scale, double step);
// 1 when the midpoint of a-b lies within c (XY) of p or of q.
[[nodiscard]] int slope_link_is_free(const vec3& a, const vec3& b, const curve3* p,
                                     const curve3* q, double c);
// 1 when the curve was replaced by its smoothed form, 0 when it was left.
int slope_smooth_curve(curve3* curve, double t);
// 1 when the polyline cuts itself.
[[nodiscard]] int slope_curve_self_cuts(const curve3* curve);
// 1 when every polyline of the list could be written as a block ("wt").
int slope_write_curves_bnd(const char* file, const curve3_list* list);
[[nodiscard]] int slope_contour_touches_file(const curve3_list* list,
                                             const kont2d_contour* contour);

}  // namespace tarnwick
