// Offset of a polygon by a signed distance r: inwards for a positive distance, outwards for a
// negative one. The boundary is not moved; instead the band of all points within r of it is
// built as the union of simple pieces (for every edge a rectangle, with the circular sector at
// its end vertex on the outer side of the turn), the band rings on the wanted side of the source
// are kept and assembled into the result. Circular arcs are drawn by chords from a circle_approx
// record, which the region interface caches per radius and tolerance.
#pragma once

#include <cstdint>

#include "regions/polygon_store.h"

namespace tarnwick {

// A cache key: radius and tolerance, and the chord angle computed from them.
struct circle_key {
    double radius;
    double tolerance;
    double chord_angle;
};

// Chord approximation of an arc from the start angle to the end angle.
struct circle_approx {
    double start_cos;
    double start_sin;
    double start_angle;
    double end_angle;
    double sweep;
    double step_cos;
    double step_sin;
    double step;
    std::int32_t count;  // chords over the sweep: even, at least 2
    circle_key* key;
};

// A frame for arc_points: centre, two axes and a radius along each.
struct arc_frame {
    double centre[2];
    double u[2];
    double v[2];
    double radius_u;
    double radius_v;
};

// Fills the record from its key (whose chord angle it stores); 0, or 1 when the chord angle is
// below region_chord_angle_min (the record is then not filled).
[[nodiscard]] int circle_approx_build(circle_approx* record);
// Sweep, count, step with its cosine and sine, start cosine and sine for the chord angle; 0, or
// 1 for a chord angle that cannot divide the sweep into a countable number of chords.
[[nodiscard]] int circle_approx_steps(circle_approx* record, double chord_angle);

// The offset of the source by the record's radius on the side (+1 inwards, -1 outwards). With
// the pre-snap switch, vertices near a kept neighbour or near the chord between kept neighbours
// are skipped (the marks are cleared again). A new polygon owning a new graph, or null: error 0
// for the empty set, 1 on failure. The source's geometry is left as it was.
[[nodiscard]] polygon_node* polygon_offset(polygon_node* source, int side, int presnap,
                                           double point_tolerance, double collinear_tolerance,
                                           const circle_approx* record, int* error);
// The rings of the band (consumed) on the side of the source (+1 inside, -1 outside), nested
// anew: the rest of polygon_offset once it has the band. Null with error 0 for the empty set, 1
// on failure.
[[nodiscard]] polygon_node* polygon_offset_side(polygon_node* band, polygon_node* source, int side,
                                                int* error);
// The band as a polygon; null with error 0 when there is no piece, with error 1 on failure.
[[nodiscard]] polygon_node* polygon_offset_band(polygon_node* source, int presnap,
                                                double point_tolerance, double collinear_tolerance,
                                                const circle_approx* record, int* error);
// The pieces united into one graph, or null; error -2 on failure (the pieces released).
[[nodiscard]] polygon_graph* polygon_offset_pieces_united(polygon_node* source, int presnap,
                                                          double point_tolerance,
                                                          double collinear_tolerance,
                                                          const circle_approx* record, int* error);
// The chain of pieces of every ring of the polygon by kind; error 1 (and null) on failure.
[[nodiscard]] polygon_graph* polygon_offset_pieces(polygon_node* source, int presnap,
                                                   double point_tolerance,
                                                   double collinear_tolerance,
                                                   const circle_approx* record, int* error);
// The pieces of the outer ring, then those of each hole ring in front.
[[nodiscard]] polygon_graph* holed_offset_pieces(polygon_node* source, int presnap,
                                                 double point_tolerance, double collinear_tolerance,
                                                 const circle_approx* record, int* error);
// The pieces of one ring (its vertex marks are left for the caller to clear), or null.
[[nodiscard]] polygon_graph* ring_offset_pieces(graph_edge* head, int presnap,
                                                double point_tolerance, double collinear_tolerance,
                                                const circle_approx* record);

// Pieces. a and b are points, d1 the unit direction of a->b, d2 that of the next edge b->c.
// The rectangle of a->b with the sector at b, or the plain rectangle when b does not turn; a
// closed ring with its box, or null when memory runs out.
[[nodiscard]] polygon_graph* offset_vertex_piece(const double* a, const double* b,
                                                 const double* d1, const double* d2,
                                                 const circle_key* key);
// The vertex chain of the rectangle of a->b joined with the sector at b on the outer side of the
// turn; null when the turn is at most region_offset_turn_min (failure stays 0), when the turn
// and chord angles give no countable number of chords or when memory runs out (failure 1).
[[nodiscard]] graph_vertex* offset_wedge_piece(const double* a, const double* b, const double* d1,
                                               const double* d2, const circle_key* key,
                                               int* failure);
// The four corners b + r n(d2), a + r n(d1), a - r n(d1), b - r n(d2) (n the left normal), or
// null when memory runs out.
[[nodiscard]] graph_vertex* offset_rect_piece(const double* a, const double* b, const double* d1,
                                              const double* d2, double radius);
// A stadium of `count` chords per half circle around the segment a-b, or a circle of 2 x count
// chords around a when a and b coincide; a closed ring with its box, or null.
[[nodiscard]] polygon_graph* offset_stadium_piece(const double* a, const double* b, double radius,
                                                  double step_cos, double step_sin,
                                                  std::int32_t count);
// Appends n points centre + radius_u c U + radius_v s V to the chain, (c, s) starting at the
// start direction (rotated one step first with the skip switch) and rotated by the step after
// each point; 0, or 1 when memory runs out.
[[nodiscard]] int arc_points(const arc_frame& frame, int skip_first, const double* start,
                             double step_cos, double step_sin, std::int32_t n,
                             graph_vertex** head, graph_vertex** tail);
// Normalises the vector in place and returns its length; below the minimum the vector becomes
// (0, 0) and the result is 0.
double vec2_normalize_min(double* v, double minimum);

}  // namespace tarnwick
