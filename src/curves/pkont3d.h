// 3D profile contours: chains of 3D segments, each with its box, one vector and two integer tags
// that the producer fills. The 3D offset trace writes its paths into them (the vector holds the
// contact point of the segment's end, the tags the touched element and the contact kind); the
// contour-set offset, the hatching and the open chains read them. Also the merging of collinear
// neighbours, the clipping against a 2D contour region, the triangle numbering of the tags and
// the text dumps.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct kont2d_contour;
struct offs3d_data;
struct offs3d_surface;
struct offs3d_params;
struct offs3d_result;

// Least and greatest coordinates of one segment's two end points.
struct pkont3d_box {
    double xmin, ymin, zmin;
    double xmax, ymax, zmax;
};

struct pkont3d {
    std::int32_t count;
    std::int32_t capacity;  // at least 2; trunc(capacity x 1.5) when full
    vec3 box_min;           // the largest double when empty
    vec3 box_max;           // minus the largest double when empty
    seg3* segments;
    pkont3d_box* boxes;
    vec3* vectors;
    std::int32_t* first_tags;   // -1 when not set
    std::int32_t* second_tags;  // -1 when not set
    std::int32_t previous_no_merge;
    std::int32_t no_merge;  // 1 while consecutive points must not be merged into the last segment
};

// Source text of the contour's error reports.
inline constexpr const char* pkont3d_source = "Kvgex5\\Pkont3d";
inline constexpr std::int32_t pkont3d_min_capacity = 2;
inline constexpr std::int32_t pkont3d_no_tag = -1;
// Merging needs at least this many segments from the first index on.
inline constexpr int pkont3d_merge_min = 6;
// Twice the area below which an end point lies on the line of the segment it may extend.
inline constexpr double pkont3d_merge_area = 1e-5;
// End points and crossings this close (XY) are the same point; pieces shorter than this drop.
inline constexpr double pkont3d_point_tol = 1e-5;

// Null when memory runs out (nothing is left allocated).
[[nodiscard]] pkont3d* pkont3d_new(std::int32_t capacity);
void pkont3d_free(pkont3d* pk);
using pkont3d_owner = owner<pkont3d, pkont3d_free>;
int pkont3d_reset(pkont3d* pk);
// Index of the new segment; -1 for a null contour or arrays, or when memory runs out (the
// contour then keeps what it held).
int pkont3d_add(pkont3d* pk, const seg3& s, const vec3& v, std::int32_t first_tag,
                std::int32_t second_tag);
int pkont3d_add_checked(pkont3d* pk, const seg3& s, const vec3& v, std::int32_t first_tag,
                        std::int32_t second_tag);
int pkont3d_update_boxes(pkont3d* pk);
// Merges collinear neighbours with equal tags among segments [first, end), in place.
void pkont3d_merge_collinear(pkont3d* pk, int first, int end);
int pkont3d_dump(const pkont3d* pk, const char* path);
// With the debug switch on, the next numbered dump "%08d.pko" in the current directory.
int pkont3d_dump_numbered(const pkont3d* pk);
[[nodiscard]] int pkont3d_contains_point(pt2 p, const pkont3d* pk);
// Keeps the parts of pk's segments inside the region (outer contour and islands), at the
// height of pk's first point; 1, or -1 after a failure (reported).
int pkont3d_from_kont2d(const kont2d_contour* region, pkont3d* pk);
// The vector and tags of the first segment whose end lies within pkont3d_point_tol (XY) of the
// point; a zero vector and -1, -1 when none does.
int pkont3d_match_end(vec3* v, const pkont3d* pk, pt2 p, std::int32_t* first_tag,
                      std::int32_t* second_tag);
// Running number of the referenced triangle in the parameters' model; 0 unless the
// parameters' numbering flag is 1; -1 for a negative reference or one not found.
int pkont3d_triangle_number(const offs3d_data* data, const offs3d_surface* surface,
                            const offs3d_params* params, const offs3d_result* result,
                            int reference, int second_tag);
// With the numbering flag, every non-negative first tag from the first index on becomes the
// running triangle number.
int pkont3d_number_triangles(const offs3d_data* data, const offs3d_surface* surface,
                             const offs3d_params* params, offs3d_result* result, int first);

}  // namespace tarnwick
