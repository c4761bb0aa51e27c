// The 3D offset trace: at one height z it follows the path of the tool's centre around a
// triangle model (and further 2D edges) while the tool touches it. From a start position it
// seeks the tool positions that touch the nearby faces, edges and vertices on a small step
// circle around a guessed next point, steps to the first of them met when turning in the trace
// direction from the direction back to the current point, and repeats until the path closes on
// its start or leaves the allowed region. The path goes into a pkont3d whose segments carry
// the contact data of their end points. The contour-set offset (kind 2, a circle rolled along
// contour segments) and the Z-level arc paths (triangles) prepare the search structures, place
// start positions and trace in both directions.
#pragma once

#include <cstdint>

#include "geom/geocalc_contact.h"
#include "geom/offs3d_ref.h"
#include "geom/types.h"

namespace tarnwick {

struct trilist;
struct kont2d_contour;
struct bucket_grid;
struct model;
struct pkont3d;
struct stellist;
struct int_list;
struct seggrid_box;

struct offs3d_data {
    trilist* triangles;  // null for a pure 2D offset
    // Further line features, used as a segment list; turned and sorted by
    // offs3d_triangle_boxes.
    kont2d_contour* edges;
    kont2d_contour* region;  // with islands and triangulation index
    offs3d_ref* triangle_table;
    offs3d_ref* edge_table;
};

inline constexpr std::int32_t offs3d_kind_ball = 1;
inline constexpr std::int32_t offs3d_kind_circle = 2;
inline constexpr std::int32_t offs3d_kind_torus = 3;

struct offs3d_surface {
    double radius;
    double radius2;  // the corner radius of kind 3
    std::int32_t kind;
};

struct offs3d_tri_box {
    double xmin, ymin, zmin;
    double xmax, ymax, zmax;
    std::int32_t index;
};

// One contact: tool position, contact point on the touched element, its reference, its kind
// (signed by the trace direction where recorded).
struct offs3d_contact_rec {
    vec3 position;
    vec3 point;
    std::int32_t reference;
    std::int32_t kind;
};

inline constexpr int offs3d_max_recorded = 4;

struct offs3d_params {
    double z;
    std::int32_t direction;  // +1 or -1
    double step_base;
    vec3 start;               // must lie inside the region
    seg2 start_segment;       // the first contact is sought at its end
    offs3d_tri_box* triangle_boxes;
    std::int32_t triangle_box_count;
    seggrid_box* edge_boxes;
    std::int32_t edge_box_count;
    bucket_grid* triangle_grid;
    bucket_grid* edge_grid;
    const model* mdl;        // the model whose triangle lists the numbering refers to
    std::int32_t numbering;  // 1: tags and triangle numbers are converted for the caller
    offs3d_contact_rec recorded[offs3d_max_recorded];
    std::int32_t recorded_count;
    double factor;         // set by callers; the trace does not read it
    std::int32_t attempt;  // a caller's attempt counter; the trace does not read it
};

// The receiving contour; the fallback list of the tags of the last contacts (its count and
// tags); the seed and start lists of the contour-set offset.
struct offs3d_result {
    pkont3d* contour;
    pkont3d* fallback;
    stellist* seeds;
    int_list* starts;
};

// The step circle of a contact search and the previous point.
struct offs3d_step {
    double prev_x, prev_y;
    double cx, cy;
    double radius;
    std::int32_t direction;
};

// Contact kinds.
inline constexpr std::int32_t offs3d_face = 1;
inline constexpr std::int32_t offs3d_edge = 2;
inline constexpr std::int32_t offs3d_vertex = 3;
inline constexpr std::int32_t offs3d_further_edge = 4;
// Second tag of a segment that ends on the region boundary.
inline constexpr std::int32_t offs3d_boundary_tag = -2;

// Source text of the trace's error reports and its codes.
inline constexpr const char* offs3d_source = "Kvgex5\\Offs3d";
inline constexpr int offs3d_err_rollbacks = -3;
inline constexpr int offs3d_err_outside = -4;
inline constexpr int offs3d_err_no_start = -5;
inline constexpr int offs3d_err_no_direction = -8;
inline constexpr int offs3d_err_no_boundary = -31;
inline constexpr int offs3d_err_self_cross = -41;
inline constexpr int offs3d_err_periodic = -42;
inline constexpr int offs3d_closed = 1;
inline constexpr int offs3d_at_boundary = 2;

// Grid cells per axis at most, slots per cell.
inline constexpr std::int32_t offs3d_grid_max = 30;
inline constexpr std::int32_t offs3d_cell_slots = 100;
// Step rules: base step 0.05 below a step base of 0.1, else half the step base; the first
// (and smallest) step h; the angle limits; the fine-turn limit.
inline constexpr double offs3d_step_base_split = 0.1;
inline constexpr double offs3d_base_step = 0.05;
inline constexpr double offs3d_h_min = 0.05;
inline constexpr double offs3d_angle_limit_max = 0.2;
inline constexpr double offs3d_angle_limit_min = 0.1;
inline constexpr double offs3d_angle_law_factor = 0.1;
inline constexpr double offs3d_angle_law_zero = 1e-8;
inline constexpr double offs3d_fine_turn = 0.05;
// Failed attempts and the turning sum of three joints that make the trace roll back; the
// rollback count's start and last value; the least contour that loses segments; the segment
// count from which the turning sum counts; the fraction step of a rollback.
inline constexpr int offs3d_max_failures = 20;
inline constexpr double offs3d_turn_limit = 12.666370614359172;  // 4 pi + 0.1
inline constexpr int offs3d_rollback_first = 2;
inline constexpr int offs3d_rollback_last = 9;
inline constexpr int offs3d_rollback_min_segments = 10;
inline constexpr int offs3d_turn_min_segments = 6;
inline constexpr double offs3d_rollback_fraction = 0.1;
// Point tests: a contact equal to the current point, no direction, a segment merged into the
// last one (|dx| + |dy|), closing, no closing segment, approach, nearest boundary point.
inline constexpr double offs3d_same_point = 1e-5;
inline constexpr double offs3d_merge_extent = 1e-5;
inline constexpr double offs3d_close_tol = 0.001;
inline constexpr double offs3d_close_none = 1e-8;
inline constexpr double offs3d_approach_close = 0.1;
inline constexpr double offs3d_boundary_near = 1e-4;
inline constexpr double offs3d_recorded_tol = 1e-6;
// Fine steps near the start: base step and half step.
inline constexpr double offs3d_fine_base = 0.05;
inline constexpr double offs3d_fine_half = 0.025;
// Approach crossing test: segments up to this contour index.
inline constexpr int offs3d_approach_test_max = 20;
// Periodic check: every this many segments (from more than offs3d_periodic_min on), limit.
inline constexpr int offs3d_periodic_every = 1000;
inline constexpr int offs3d_periodic_every_earlier = 100;
inline constexpr int offs3d_periodic_min = 5;
inline constexpr double offs3d_periodic_limit = 0.01;
// Final self-crossing check: segments 2 .. 6 places ahead; ends this close meet.
inline constexpr int offs3d_cross_ahead_min = 2;
inline constexpr int offs3d_cross_ahead_max = 6;
inline constexpr double offs3d_cross_end_tol = 0.001;
// Corner fix: turning angles from this on need none; the second-to-last segment must be
// longer than this; a repeat of the last fix within this is skipped.
inline constexpr double offs3d_corner_angle = 3.1;
inline constexpr double offs3d_corner_min_len = 0.125;
inline constexpr double offs3d_corner_repeat = 1e-5;
// Further edges: ends differing by this in x or y make an edge of length; the slack beyond
// R' + this passes an edge over; the centre within r - rho - this of an edge has no contact.
inline constexpr double offs3d_edge_min = 1e-5;
inline constexpr double offs3d_edge_slack = 0.01;

int offs3d_triangle_boxes(offs3d_data* data, const offs3d_surface* surface, offs3d_params* params);
int offs3d_free(offs3d_data* data, const offs3d_surface* surface, offs3d_params* params);
// 1 closed path, 2 a path between two boundary points, negative on failure.
int offs3d_trace_both_ways(offs3d_data* data, const offs3d_surface* surface, offs3d_params* params,
                           offs3d_result* result);
int offs3d_trace(offs3d_data* data, const offs3d_surface* surface, offs3d_params* params,
                 offs3d_result* result);
// 1 with the best contact on the step circle, 0 none, negative on failure.
int offs3d_contact(const offs3d_data* data, const offs3d_surface* surface, const offs3d_params* params,
                   const offs3d_step& step, vec3* position, vec3* point, std::int32_t* reference,
                   std::int32_t* kind);

// The first contact of the tool moving along a path element, by the surface's kind: 1 ball, 2 circle, 3 torus; -20 for a null surface or another kind.
int geocalc_tool_path_contact(const offs3d_data* data, const offs3d_surface* surface, const offs3d_params* params,
                              const path_element& element, path_contact* out);

// The first recorded contact whose position lies within offs3d_recorded_tol of the point;
// without one a zero point, reference -1 and kind 0.
int offs3d_recorded_contact(const offs3d_params* params, vec3* point, const vec3& position,
                            std::int32_t* reference, std::int32_t* kind);
// 1 when p lies strictly within d of an end of s, or of its foot on s.
[[nodiscard]] int offs3d_point_near_segment(double d, const seg2& s, pt2 p);
// 0 for a triangle of the model's own list, k for the k-th part's, -1 beyond the last; a
// negative number unchanged.
[[nodiscard]] int offs3d_surface_of_index(const model* mdl, int number);
// 1 when the new contact lies on another surface than the last stored one.
[[nodiscard]] int offs3d_same_surface_changed(const offs3d_data* data, const offs3d_surface* surface,
                                              const offs3d_params* params, const offs3d_result* result,
                                              int reference, int second_tag);

}  // namespace tarnwick
