// Distances and closest points between 3D points, segments, polylines, lines and planes, used by
// the 3D curves, the open contour chains and the rest, Z-level and contact code; the point of a
// point list at a parameter searched from the nearer end; and the largest offset of 2D points
// from a line; an index of a polyline's segment boxes for repeated nearest-point searches.
// Stateless: results go through caller-owned records.
#pragma once

#include <vector>

#include "geom/types.h"

namespace tarnwick {

struct point_list;

// Lengths, products and slack below this count as zero throughout.
inline constexpr double seg3_zero_tol = 0.00001;

// Distance from p to the segment a-b, with the nearest point.
double seg3_point_dist(const vec3* a, const vec3* b, const vec3* p, vec3* out);
// The same measured in the XY plane; the nearest point is a point of the 3D segment.
double seg3_point_dist_xy(const vec3* a, const vec3* b, const pt2* p, vec3* out);
// Smallest distance over the segments (i - 1, i) and the index i of the best segment's end
// point; 0 with the outputs untouched for fewer than two points.
double polyline_nearest_point(const vec3* pts, int count, const vec3* p, vec3* out, int* index);
// The same in the XY plane; a single point is its own nearest point (index 1); 0 with the
// outputs untouched for no points.
double polyline_nearest_point_xy(const vec3* pts, int count, const pt2* p, vec3* out, int* index);

// The boxes of a polyline's segments, singly and in blocks of polyline_near_block, for many
// nearest-point searches over the same points. The index keeps the pointer: the points must
// stay in place and unchanged while it is used. An index whose boxes could not be allocated
// searches every segment.
inline constexpr int polyline_near_block = 32;
// The relative margin by which a box must lie beyond the best distance found to be passed over.
inline constexpr double polyline_near_margin = 1e-12;
struct polyline_near_index {
    struct box3 {
        double lo[3];
        double hi[3];
    };
    const vec3* pts = nullptr;
    int count = 0;
    std::vector<box3> segment_boxes;  // segment (s, s + 1) at s
    std::vector<box3> block_boxes;
};
[[nodiscard]] polyline_near_index polyline_near_index_build(const vec3* pts, int count) noexcept;
// polyline_nearest_point over the index's points, bit for bit (distance, nearest point and the
// lowest index among equally near segments; 0 with the outputs untouched for fewer than two
// points), measuring only the segments that could be nearest. The segment that ends at start
// is measured first (any value will do; the last index found is a good one for points that
// follow the line).
double polyline_near_index_nearest(const polyline_near_index& ix, const vec3* p, int start, vec3* out,
                                   int* index);
// The point at parameter x, searched from the nearer end of the parameter range; index of the
// segment's start point, or -1 for an empty list. Outside the range: the nearer end point.
int polyline_point_at_length(const point_list* list, double x, vec3* out);
int plist_eval_forward(double x, const point_list* list, vec3* out);
int plist_eval_backward(double x, const point_list* list, vec3* out);
// 1 with p on segment a and q on segment b where the two come closest, both inside; 0 when the
// segments are parallel, too short or their projections along the common normal do not cross;
// -1 when the local frame cannot be inverted.
int segment3_closest_points(const vec3* a1, const vec3* a2, const vec3* b1, const vec3* b2, vec3* p,
                            vec3* q);
// Distance between the segments, with the closest points p on a and q on b.
double seg3_seg3_dist(const vec3* a1, const vec3* a2, const vec3* b1, const vec3* b2, vec3* p, vec3* q);
// 1 with the point where the segment meets the plane (slack seg3_zero_tol at both ends); else 0.
int seg3_plane_intersect(const vec3* plane_point, const vec3* normal, const seg3* s, vec3* out);
// 1 with a point of the planes' common line and its unit direction; 0 for parallel planes.
int plane_plane_intersect(const vec3* p, const vec3* n, const vec3* q, const vec3* m, vec3* out_point,
                          vec3* out_dir);
// The signed perpendicular offset of largest magnitude (positive to the left of d; the first on
// ties); 0 for no points.
[[nodiscard]] double points_max_line_offset(const pt2* d, int count, const pt2* o, const pt2* pts);

}  // namespace tarnwick
