// Tilted tool axes along a tool path: every point of a point list gets an axis that leans
// sideways from the vertical by a fixed angle, towards the averaged horizontal normal of the
// path around the point, and the axes are then smoothed along the path by fitting their two
// spherical angles with the smoothing fit. The axes go into the list's second vectors. The
// Z-level code calls it for the spiral moves between levels.
#pragma once

namespace tarnwick {

struct point_list;

// Lengths, sines and horizontal parts below this are zero.
inline constexpr double axes_zero_tol = 0.00001;
// The normal window is at most this share of the path length; a window below axes_window_small
// of it is widened by axes_window_widen. Samples are axes_step_share of the window setting apart.
inline constexpr double axes_window_share = 0.2;
inline constexpr double axes_window_small = 0.02;
inline constexpr double axes_window_widen = 5.0;
inline constexpr double axes_step_share = 0.2;
// Ends closer than this in XY make the path closed.
inline constexpr double axes_closed_tol = 0.2;
// Smoothing after the axes are formed: tolerance in degrees, angles about Z.
inline constexpr double axes_smooth_tolerance = 10.0;
inline constexpr int axes_smooth_type = 3;
inline constexpr int axes_smooth_failed = -2;

// 1, or -1 (no second vectors, a non-positive window, no memory, or an axis that cannot be
// formed; axes already written stay). side 1 takes the left normal, any other the right one;
// tilt is the angle from the vertical in radians.
int polyline_tool_axes(point_list* list, double window, int side, double tilt);
// 1, -1 (no memory or no second vectors) or -2 (the smoothing failed; the axes stay).
// tolerance in degrees; axis type 1, 2 or 3: the angles are measured about X, Y or Z.
int polyline_smooth_axes(point_list* list, double tolerance, int axis_type);

}  // namespace tarnwick
