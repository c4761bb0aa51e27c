// 3D curves: polylines whose points carry a parameter, as a rule the cumulative 3D length.
// The rest machining, Z-level, contact and linking code build them from profile curves,
// profile files and point lists, insert and append points by parameter, evaluate them, find
// nearest points, cut them at a parameter and thin them. Lists of curves are plain chains of
// nodes. Parameters are assigned only by the builders and by curve3_reduce; evaluation,
// insertion and cutting keep them.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct profile_curve;
struct point_list;

struct curve3 {
    std::int32_t capacity;  // room of both arrays, at least 1
    std::int32_t count;
    vec3* points;
    double* params;  // ascending
};

struct curve3_list {
    curve3* curve;  // may be null
    curve3_list* next;
};

// Parameters and points closer than this coincide.
inline constexpr double curve3_tol = 0.00001;
// Distance reported by the nearest-point searches for a curve without a segment to measure.
inline constexpr double curve3_no_distance = 1e10;

[[nodiscard]] curve3* curve3_new(std::int32_t capacity);
[[nodiscard]] curve3* curve3_copy(const curve3* curve);
[[nodiscard]] curve3* curve3_from_pcurve(const profile_curve* profile);
// The points from the first to the last one that is neither deleted nor a break.
[[nodiscard]] curve3* curve3_from_plist(const point_list* list);
// One curve per profile of a profile file; null when the file gives none.
[[nodiscard]] curve3_list* curve3_list_from_file(const char* path);
[[nodiscard]] curve3_list* curve3_list_new(std::int32_t capacity);
void curve3_free(curve3* curve);
void curve3_list_free(curve3_list* list);
using curve3_owner = owner<curve3, curve3_free>;
using curve3_list_owner = owner<curve3_list, curve3_list_free>;

// Index (see the evaluation rule in curve3.cpp), or -1 outside the parameter range.
int curve3_eval(const curve3* curve, double t, vec3* out);
// Distance to the curve with the parameter and point of the nearest place; a single point is
// its own nearest place; an empty curve gives curve3_no_distance with the outputs untouched.
double curve3_nearest_3d(const curve3* curve, const vec3* p, double* out_t, vec3* out);
double curve3_nearest_xy(const curve3* curve, const vec3* p, double* out_t, vec3* out);
// Smallest distance between the segment seg[0]-seg[1] and a curve segment, with the curve
// parameter, the point on the given segment and the point on the curve; curve3_no_distance
// with the outputs untouched for fewer than two points.
double curve3_nearest_segment(const curve3* curve, const vec3* seg, double* out_t, vec3* on_segment,
                              vec3* on_curve);
// 1 with the plane hit nearest to the plane point, 0 when no segment meets the plane.
int curve3_first_hit(const curve3* curve, const vec3* plane_point, const vec3* normal, vec3* out);

int curve3_insert(curve3* curve, double t, const vec3* p);
int curve3_append(curve3* curve, const vec3* p);
int curve3_trim_front(curve3* curve, double t);
int curve3_trim_back(curve3* curve, double t);
int curve3_reduce(curve3* curve, double a, double b);

}  // namespace tarnwick
