// Triangle contact families for the 3D offset trace: at one level z, the positions on a small
// step circle at which a ball or torus cutter just touches a triangle's face, one of its edges
// or one of its vertices, and the contact foot for a given tool position. Each routine takes
// the section of the locus of touching tool positions with the level (a circle, one or two
// lines, or an ellipse) and intersects it with the step circle. The trace installs the five
// entries for its cutter type from tricont_callbacks_for.
#pragma once

#include "geom/geom2d.h"
#include "geom/types.h"
#include "geom/model.h"

namespace tarnwick {

// Source text of the family's error reports and its codes.
inline constexpr const char* tricont_source = "Tricont";
inline constexpr int tricont_inside = -60;       // the element lies inside the cutter
inline constexpr int tricont_degenerate = -11;   // the facet has no plane
// Most points a section writes (the ball edge).
inline constexpr int tricont_max_points = 4;
// A distance within this of the touching one touches (horizontal facets and edges).
inline constexpr double tricont_touch_tol = 1e-5;
// Torus facet: a plane whose |N.z| exceeds this is horizontal.
inline constexpr double tricont_horizontal_nz = 0.999999;
// Torus edge: ends within this in every coordinate make no edge; a tube radius below this is a
// flat cutter's edge.
inline constexpr double tricont_edge_min = 1e-5;
// Ball edge: an edge shorter than this has no section.
inline constexpr double tricont_ball_edge_min = 1e-6;
// Ball edge: samples of the circle per half turn (32 over the whole circle).
inline constexpr int tricont_ball_edge_samples = 16;

// Ball edge: the relative margin (times one plus the largest coordinate or length) by which a
// circle must lie within R of the edge's line to be decided without sampling.
inline constexpr double tricont_sure_rel = 1e-9;

// Ball facet: the relative bound (times the edge's length and the coordinates' size) beyond
// which the sign of a point's side of a triangle edge is sure; edges shorter than the length
// are left to the library's test.
inline constexpr double tricont_sign_rel = 1e-13;
inline constexpr double tricont_sign_len_min = 1e-9;
inline constexpr double tricont_sign_size_min = 1e-100;

// An edge's line for the root search: a point and the unit direction.
struct tricont_edge_line {
    vec3 a;
    vec3 u;
};

int tricont_ball_vertex_section(const vec3& v, double big_r, const arc2& circle, double z,
                                vec3* first, vec3* second);
int tricont_torus_vertex_section(const vec3& v, double a, double r, const arc2& circle, double z,
                                 vec3* first, vec3* second);
int tricont_ball_facet_section(const tri3& facet, double big_r, const arc2& circle, double z,
                               vec3* first, vec3* second);
int tricont_torus_facet_section(const tri3& facet, double a, double r, const arc2& circle, double z,
                                vec3* first, vec3* second);

// A facet's plane a x + b y + c z + d = 0 as geocalc_tri_plane gives it when it returns 1.
struct tricont_plane {
    double a, b, c, d;
};

// The facet sections for a facet whose plane the caller has already made (geocalc_tri_plane
// returned 1 with these values); the same results as the sections above.
int tricont_ball_facet_section_in(const tri3& facet, const tricont_plane& plane, double big_r,
                                  const arc2& circle, double z, vec3* first, vec3* second);
int tricont_torus_facet_section_in(const tricont_plane& plane, double a, double r, const arc2& circle,
                                   double z, vec3* first, vec3* second);

// Up to four points; the result is the number written.
int tricont_ball_edge_section(const seg3& edge, double big_r, const arc2& circle, double z,
                              vec3 out[tricont_max_points]);
int tricont_torus_edge_section(const seg3& edge, double a, double r, const arc2& circle, double z,
                               vec3* first, vec3* second);
int tricont_flat_edge_section(double a, const arc2& circle, double z, const seg3& edge, vec3* first,
                              vec3* second);
// The angle in [lo, hi] where the circle point at level z lies at distance R from the edge's
// line, with cos and sin expanded to second order about the bracket's middle; 1.
int tricont_edge_root(const tricont_edge_line& line, const arc2& circle, double lo, double hi,
                      double big_r, double z, double* angle);

// The five entries of one cutter type.
struct tricont_callbacks {
    // The facet's plane is the one geocalc_tri_plane gives it; only facets with a plane.
    int (*facet_section)(const tri3& facet, const tricont_plane& plane, const tool_shape& tool,
                         const arc2& circle, double z, vec3* first, vec3* second);
    int (*facet_foot)(const vec3& p, const tool_shape& tool, const tri3& facet, vec3* out);
    int (*edge_section)(const seg3& edge, const tool_shape& tool, const arc2& circle, double z,
                        vec3 out[tricont_max_points]);
    int (*edge_foot)(const vec3& p, const tool_shape& tool, const seg3& edge, vec3* out);
    int (*vertex_section)(const vec3& v, const tool_shape& tool, const arc2& circle, double z,
                          vec3* first, vec3* second);
};

// The entries of the ball (type 1) and the torus (type 3); null for other types.
[[nodiscard]] const tricont_callbacks* tricont_callbacks_for(int type);

}  // namespace tarnwick
