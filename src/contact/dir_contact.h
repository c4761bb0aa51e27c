// Directional contact of the flat, torus and cone cutter parts with one triangle: the drop
// primitives of drop_query.h with the fixed axis (0, 0, -1) replaced by the module's search
// direction A. The part's reference point moves from the start point S (the query's pos)
// along A; a contact is measured by s = A.(S - X), X the reference point when the part first
// touches, so the larger s, the earlier the contact (with A = (0, 0, -1), s is the drop
// height minus S.z). The query's height carries s in and out. The directional searches of
// the triangle-list and facet engines set A and call these for every candidate triangle;
// the ball part's directional contact is tool_contact_ball (tool_contact.h).
#pragma once

#include <limits>

#include "contact/drop_query.h"
#include "geom/types.h"

namespace tarnwick {

// A triangle's local best starts below every s: a contact however far along A is reported.
inline constexpr double dir_local_best_start = -std::numeric_limits<double>::infinity();
// cone_dir_edge: the axis segment runs this much beyond twice the cone's upper height.
inline constexpr double cone_dir_axis_extra = 1000.0;

// The search direction A (unit) shared by the directional primitives and searches.
void contact_dir_direction_set(const vec3* a);
[[nodiscard]] vec3 contact_dir_direction();

// Flat part (q's radius) and torus part (q's ring_radius and tube_radius) along A: 0 when q
// was not raised, else 2 (face) or 1 (edge, vertex); raises q's height, contact and kind. An
// equal s counts.
int tool2_triangle_contact(drop_query* q);
int tool3_triangle_contact(drop_query* q);
// The cases and element tests over the working record of the family's last call.
int tool2_triangle_cases(int attitude, double* best);
int tool3_triangle_cases(int attitude, double* best);
int tool2_edge_contact(const vec3* p0, const vec3* p1, double* best);
int tool3_edge_contact(const vec3* p0, const vec3* p1, double* best);
int tool3_vertex_contact(const vec3* p, double* best);

// The cone of the directional cone tests: start point S, radii r1 <= r2 at heights h1, h2.
void cone_dir_values_set(const vec3* s, double r1, double r2, double h1, double h2);
// The cylinder steps of cone_dir_triangle (both on at load); the cone collision searches set
// them for each call.
void cone_dir_cylinders_set(int upper, int lower);
[[nodiscard]] int cone_dir_upper_cylinder();
[[nodiscard]] int cone_dir_lower_cylinder();
// 1 and s of the cone touching X, 0 when X lies beyond the outer radius. Inside r1 the cone
// counts as flat at h1.
int cone_dir_point(const vec3* x, double* out);
// 1 and s of the cone at the edge point nearest the axis, 0 otherwise.
int cone_dir_edge(const vec3* e0, const vec3* e1, double* out);
// 1 when the cone or one of its cylinders raised q's height, else 0; q's kind ends 0.
int cone_dir_triangle(drop_query* q, double r1, double r2, double h1, double h2);

}  // namespace tarnwick
