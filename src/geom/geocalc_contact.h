// Geocalc for moving cutters: a cutter whose reference point moves along a straight 2D path
// at a fixed height finds the first position at which it touches an obstacle, and the path is
// cut back to it. Ball and torus cutters against the triangles of a surface model (with
// contour crossings), a circle against 2D contours, the dispatch by the 3D offset's cutter
// kind; also the contact of a torus with a 3D segment, a segment against the offset curve of
// an ellipse, and the part of a triangle below a level. Stateless; nothing allocates.
#pragma once

#include <cstdint>

#include "geom/geocalc.h"
#include "geom/types.h"

namespace tarnwick {

struct trilist;
struct kont2d_contour;
struct int_list;

// Source text of Geocalc's error reports.
inline constexpr const char* geocalc_source = "Kvgex5\\Geocalc";

// Contact cases.
inline constexpr std::int32_t geocalc_case_crossing = 0;
inline constexpr std::int32_t geocalc_case_face = 1;      // circle: a segment's end point
inline constexpr std::int32_t geocalc_case_edge = 2;      // circle: a segment's interior
inline constexpr std::int32_t geocalc_case_vertex = 3;
inline constexpr std::int32_t geocalc_case_obstacle = 4;  // the tool circle against obstacles
inline constexpr std::int32_t geocalc_case_point = 1;
inline constexpr std::int32_t geocalc_case_segment = 2;

// Results of the path functions.
inline constexpr int geocalc_no_contact = 0;
inline constexpr int geocalc_contact = 1;
inline constexpr int geocalc_boundary = 2;
inline constexpr int geocalc_err_kind = -20;
inline constexpr int geocalc_err_edge = -10;

// Crossings at most this far from the path start (squared in the squared variants) are ignored.
inline constexpr double geocalc_crossing_min = 0.00001;
// An edge whose squared length is below this has no ball contact.
inline constexpr double geocalc_edge_min_sq = 0.000001;
// A torus edge whose coordinate differences are all below this is degenerate.
inline constexpr double geocalc_torus_edge_min = 0.00001;
// The torus face has no contact when the path runs along the plane's level lines within this.
inline constexpr double geocalc_level_run = 0.001;
// The dispatch adds this to the radius of the ball and torus.
inline constexpr double geocalc_radius_slack = 0.000001;
// A circle path shorter than this finds nothing.
inline constexpr double geocalc_path_min = 1e-12;
// geocalc_torus_seg3_contact: slopes of the torus function beyond these at the segment's ends
// rule a contact out.
inline constexpr double geocalc_torus_slope_tol = 0.01;
// geocalc_seg_offset_ellipse: centre and angle moves below these are skipped; a line value
// below the touch tolerance touches the offset curve.
inline constexpr double geocalc_ellipse_move_min = 0.000001;
inline constexpr double geocalc_ellipse_turn_min = 1e-8;
inline constexpr double geocalc_ellipse_touch = 0.00001;
// geocalc_tri_below_level: a top at most this above the level keeps the whole triangle.
inline constexpr double geocalc_below_slack = 0.0001;

// The path of the dispatch (every kind) and the height the circle kind lifts its result to.
struct path_element {
    seg2 path;
    double height;
};

struct path_contact {
    seg3 path;  // start at the height; end cut back to the contact position
    vec3 contact;
    std::int32_t index;
    std::int32_t kase;
};

// The first contact of a ball (radius r) moving along the path at height h with the triangles,
// and of the path with the contour's segments. 0 none, 1 a triangle, 2 a contour crossing; the
// path output always holds the path at h, cut back at a contact; the other outputs are written
// only at a contact. A null triangle list gives 0 at once.
int geocalc_ball_path_triangles(const trilist* tris, const kont2d_contour* contour, double r, const seg2& path,
                                double h, seg3* out_path, vec3* contact, std::int32_t* index, std::int32_t* kase);
// The same for a torus of tool radius big_r and corner radius rc.
int geocalc_torus_path_triangles(const trilist* tris, const kont2d_contour* contour, double big_r, double rc,
                                 const seg2& path, double h, seg3* out_path, vec3* contact, std::int32_t* index,
                                 std::int32_t* kase);
// Model variants: squared distances, per-triangle radius extras (option table A), boundary
// crossings with islands, obstacle contours touched by the tool circle (case 4); 2 also when the
// final position lies outside the boundary region.
int geocalc_ball_path_model(const trilist* tris, const kont2d_contour* obstacles, const kont2d_contour* boundary,
                            double r, const seg2& path, double h, seg3* out_path, vec3* contact, std::int32_t* index,
                            std::int32_t* kase);
int geocalc_torus_path_model(const trilist* tris, const kont2d_contour* obstacles, const kont2d_contour* boundary,
                             double big_r, double rc, const seg2& path, double h, seg3* out_path, vec3* contact,
                             std::int32_t* index, std::int32_t* kase);
// A circle of radius r moving along the path against the obstacle's segments (those of the
// index list, or all), and the boundary's crossings.
int geocalc_circle_path_kont2d(const kont2d_contour* obstacle, const kont2d_contour* boundary, const int_list* indices,
                               double r, const seg2& path, seg2* out_path, pt2* contact, std::int32_t* index,
                               std::int32_t* kase);
// Candidate positions of the reference point on the path's line: 1 with a centre, 0 none.
int geocalc_ball_vertex_centre(const vec3& v, double r, const seg2& path, double h, vec3* centre);
int geocalc_ball_face_centre(const tri3& t, double r, const seg2& path, double h, vec3* centre);
// -1 for an edge whose squared length is below geocalc_edge_min_sq.
int geocalc_ball_edge_centre(const seg3& edge, double r, const seg2& path, double h, vec3* centre);
int geocalc_torus_vertex_centre(const vec3& v, double ring, double rc, const seg2& path, double h, vec3* centre);
int geocalc_torus_face_centre(const tri3& t, double ring, double rc, const seg2& path, double h, vec3* centre);
// -10 for an edge whose coordinate differences are all below geocalc_torus_edge_min.
int geocalc_torus_edge_centre(const seg3& edge, double ring, double rc, const seg2& path, double h, vec3* centre);
// The points where the segment meets the curve at distance k outside the ellipse: 0, 1 or 2;
// -10 for a degenerate segment.
int geocalc_seg_offset_ellipse(const seg2& s, const ellipse2& e, double k, pt2 out[2]);
// Contact of the torus (centre, ring radius a, tube radius b, axis vertical) with the segment:
// 1 with the contact point on the segment, 0 none.
int geocalc_torus_seg3_contact(const vec3& centre, double a, double b, const seg3& s, vec3* out);
// The part of the triangle below the level and at most depth below it: 0, 1 or 2 triangles.
int geocalc_tri_below_level(const tri3& t, double h, double depth, tri3* out1, tri3* out2);

}  // namespace tarnwick
