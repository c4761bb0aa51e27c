// Drop-cutter contact of one cutter part with one triangle: the cutter hangs on a vertical axis
// above a point and is lowered until it first touches the triangle's face, an edge or a
// vertex. One family per part shape (sphere, flat-bottomed cylinder, torus, truncated cone);
// each keeps the highest contact of the triangle's elements. Heights are those of the part's
// own reference point on the axis: the sphere centre, the cylinder bottom, the torus ring
// plane (the plane of the tube centres) and, for a cone, the point its two heights are
// measured from. The guide-curve engines call these for every candidate triangle.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct drop_query {
    tri3 tri;           // corners V0, V1, V2
    vec3 pos;           // x, y place the axis; z is carried along only
    double height;      // in and out: the highest reference height so far (only ever raised)
    vec3 contact;       // out: the contact point belonging to height
    double radius;      // sphere or cylinder radius
    double ring_radius; // torus: axis to tube centres
    double tube_radius; // torus: tube radius
    std::int32_t kind;  // out: contact kind (cylinder, torus, cone)
    vec3 dir;           // direction of travel; not read here (the axis is fixed)
};

// The local best height of a triangle starts here; contacts below it are never reported.
inline constexpr double drop_local_best_start = -100000.0;
// Attitude of the triangle from gamma = |N . A|: vertical below, horizontal above.
inline constexpr double drop_vertical_gamma = 1e-7;
inline constexpr double drop_horizontal_gamma = 0.9999999;
// Reach tests keep this much inside the part's radius.
inline constexpr double drop_reach_tol = 1e-7;
// The cylinder's face inside test lets s2 and s1 + s2 run this far past the triangle.
inline constexpr double drop_cyl_inside_tol = 1e-7;
// An edge whose z change is below this is horizontal (cylinder; torus: drop_torus_flat_edge).
inline constexpr double drop_cyl_flat_edge = 1e-6;
inline constexpr double drop_torus_flat_edge = 1e-5;
// Axis-through-line distance, short edges and cone radius tolerance.
inline constexpr double drop_geom_tol = 1e-5;

// Contact kinds of the cylinder and torus (the sphere leaves kind untouched).
inline constexpr std::int32_t drop_kind_general = 1;  // face, sloping edge, outer vertex
inline constexpr std::int32_t drop_kind_flat = 2;     // horizontal edge, vertex under the bottom

// 0 when nothing raised q; 2 for a face contact, 1 for an edge or vertex contact.
int sphere_drop_triangle(drop_query* q);
int cyl_drop_triangle(drop_query* q);
int torus_drop_triangle(drop_query* q);
// 1 when the cone between radii r1 < r2 at heights h1 <= h2 (or the cylinder of radius r2
// above it) raised q, else 0; q's kind is 0 or 1.
int cone_drop_triangle(drop_query* q, double r1, double r2, double h1, double h2);

// The cone of one cone_drop_triangle call.
struct cone_values {
    double x, y;  // axis
    double r1, r2, h1, h2;
};

// 1 with the reference height at which the cone touches P, when P lies between the radii.
int cone_point_height(const cone_values& c, const vec3* p, double* out);
// The earlier release's edge contact: the cone height at one point of the edge, the point at
// 3D distance h from E0, where h is the XY distance from E0 to the axis's foot on the edge.
// 1 with the height (and that point in contact when not null); 0 when the edge is too short,
// its line passes the axis outside the radii, the foot lies off the edge or the point lies
// outside the radii.
int cone_edge_contact_nearest(const cone_values& c, const vec3* e0, const vec3* e1,
                              double* height, vec3* contact = nullptr);
// The highest contact of the cone (axis through axis_point at the level of h1, unit axis
// pointing up) with the line through E0 and E1, accepted when it lies within the segment's
// reach: 1 with height and contact, 0 when there is none.
int cone_edge_contact(const vec3* axis_point, const vec3* unit_axis, double r1, double h1,
                      double r2, double h2, const vec3* e0, const vec3* e1, double* height,
                      vec3* contact);

}  // namespace tarnwick
