// Rotations of directions and points for the tool-axis and approach code: tilting a unit vector
// toward another (in the plane of the two, with or without a stop at the target, or by azimuth
// and polar angle), rotating a point about an axis through the origin or about a line, the
// local frame of a line, and the tool axes (second vectors of a point list) of a path between
// two points whose axes are known. Angles are radians; directions are unit vectors unless said.
#pragma once

#include "geom/mat4.h"

namespace tarnwick {

struct point_list;

// XY projections shorter than this have no horizontal direction.
inline constexpr double vec3_xy_min_len = 0.00001;
// path_axis_interpolate: a path length below this steps the axes by index; turns below the
// polar limit between axes of equal height go by azimuth and polar angle.
inline constexpr double path_axis_min_length = 0.00001;
inline constexpr double path_axis_polar_limit = 0.2;
inline constexpr double path_axis_same_z = 0.00001;
// mat4_frame_from_axis treats an origin and direction this close to (0,0,0) and (0,0,1) as the
// identity frame.
inline constexpr double frame_identity_tol = 0.00001;
// vec3_tilt_polar: the target counts as reached within this angle.
inline constexpr double tilt_reached_tol = 0.00001;

// 1 with (v.x, v.y, 0) normalised; 0 with out = v when the XY length is below vec3_xy_min_len.
int vec3_unit_xy(const vec3* v, vec3* out);
// 0 with v turned toward w by the angle in their plane; -1 with out = v when they are parallel.
int vec3_tilt_toward(vec3* out, const vec3* v, const vec3* w, double angle);
// As vec3_tilt_toward, but 1 with out = w when the angle exceeds the angle between v and w.
int vec3_tilt_toward_max(vec3* out, const vec3* v, const vec3* w, double angle);
// 0 with v turned toward w by azimuth and polar angle; 1 with out = w when the target is
// reached; -1 (out untouched) when v or w is vertical.
int vec3_tilt_polar(vec3* out, const vec3* v, const vec3* w, double angle);
// Rewrites the second vectors of the points strictly between start and end, turning from the
// start's axis to the end's over the path length x (by index when x is about 0). 1; -1 when
// the list has no second vectors or the indices lie outside it; in the earlier release 0 (axes
// unchanged) when x is about 0.
int path_axis_interpolate(point_list* list, int start, int end, double x);
// The axis of point at (strictly inside the list) after path_axis_interpolate(list, at - 1,
// at + 1, ...): when that handed back one of the two neighbours' axes unchanged although they
// differ (by less than a right angle; the turn was below the tilts' angle resolution), the axis
// is set half way between them, the direction of the sum of the two unit axes. 1 when it was
// set; 0 otherwise (axes untouched).
int path_axis_half_way(point_list* list, int at);
// 1 with p turned right-handedly about the axis through the origin; 0 (p unchanged) when p lies
// on the axis. The origin is not read: the axis always runs through (0, 0, 0).
int vec3_rotate_about_axis(vec3* p, const vec3* origin, const vec3* axis, double angle);
// The frame that a rotation turns a point in, and its inverse: made once, it turns the same
// point (about an axis) or any point (about a line) by many angles, each exactly as the
// rotation made for that angle alone does.
struct rotation_frame {
    mat4 f;
    mat4 f_inv;
};
// 1 with vec3_rotate_about_axis's frame for p and the axis; 0 when p lies on the axis.
int rotation_frame_about_axis(const vec3* p, const vec3* axis, rotation_frame* out);
// 1 with vec3_rotate_about_line's frame for the line; -1 when it cannot be built.
int rotation_frame_about_line(const vec3* o, const vec3* d, rotation_frame* out);
// p turned by the angle in the frame (for a frame about an axis, p must be the point it was
// made for).
void rotation_frame_turn(const rotation_frame* r, vec3* p, double angle);
// 1 with the frame of the line through o along d (Z axis d, not normalised) and its inverse;
// -1 when it cannot be built or inverted.
int mat4_frame_from_axis(const vec3* o, const vec3* d, mat4* m, mat4* m_inv);
// 1 with p turned about the line; -1 when the line's frame cannot be built.
int vec3_rotate_about_line(vec3* p, const vec3* o, const vec3* d, double angle);

}  // namespace tarnwick
