// Short link curves over a crest: when the tool dropped along a short link rises well above the
// link's own heights, the highest point (the crest) is moved off the model until the tool rests
// near the link's height there, and the link is rebuilt through it: as a three-point plan curve,
// a quadratic Bezier or a five-point curve with heights. Every variant ends with the tool
// dropped onto the model, so a smoothed link never lies below the surface. The switch
// (crest_enable, crest_mode of the link state) is off unless a driver sets it.
#pragma once

#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

struct point_list;
struct profile_curve;

// Links longer in plan than this many tool radii are left as dropped.
inline constexpr double crest_plan_factor = 2.0;
// A crest counts when it lies this fraction of the tool radius above the link's heights.
inline constexpr double crest_find_factor = 0.1;
// The tool may rest this much above the wanted height at a moved point.
inline constexpr double crest_raise_tol = 0.4;
// The moving point starts with a step of the tool radius, halved at most this often, and is
// then refined by bisection down to crest_raise_refine.
inline constexpr int crest_raise_halvings = 10;
inline constexpr double crest_raise_refine = 0.001;
// Without a direction the probe starts this far below the point.
inline constexpr double crest_probe_drop = 1.0;
// crest_mode values: 0 Bezier, 1 three-point plan curve, 2 five-point curve with heights.
inline constexpr int crest_mode_bezier = 0;
inline constexpr int crest_mode_arc = 1;
inline constexpr int crest_mode_spline = 2;

// The dropped link path along guide smoothed over its crest (path's parameters are the guide's).
// 1 smoothed, 0 left alone (switch off, guide without heights, link longer than twice the
// radius in plan, no crest), -2 when the crest cannot be moved, -1 when the rebuilt link fails
// (the path's contents are then undefined: the caller drops the tool again).
int crest_link_smooth(point_list* path, const profile_curve* guide, const model* m,
                      const link_params* lp, vec3 dir);
// Index of the marked interior point rising most (more than tol) above the guide's height at
// its parameter, when it also lies at least tol above the guide's highest height; else -1.
int crest_point_find(const profile_curve* guide, double tol, const point_list* path);
// Moves *p along dir (a zero dir: away from the model point under p) until the tool resting at
// its x, y lies no more than tol above z; p.z becomes the higher of z and that resting height.
// 1 (also when p needs no move), -1 when no such point lies within two radii.
int crest_point_raise(vec3 dir, double z, double tol, const model* m, vec3* p);
// The tool dropped into path (emptied first) along the plan curve first point, mid, last point.
// 1, or -1 when the curve or the drop fails.
int link_arc_drop(vec3 mid, point_list* path, const model* m);
// The interior points laid onto the quadratic Bezier from the first to the last point through
// mid, each moved clear with crest_point_raise, the list densified to step_max / 2 and every
// point dropped. 1, or -1.
int crest_bezier_drop(vec3 mid, point_list* path, vec3 dir, const model* m);
// The tool dropped into path along a curve through the first point, three raised points at a
// quarter, half and three quarters of the straight first-last line, and the last point, with
// the heights of the guide there. 1, or -1.
int crest_spline_drop(const model* m, point_list* path, vec3 dir, const profile_curve* guide);

}  // namespace tarnwick
