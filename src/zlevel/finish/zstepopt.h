// Step optimisation: extra levels at the heights of flat areas, written as "**BND %d **WZ"
// blocks into the step boundary file. stepopti_zfin works from the flat triangles;
// stepopti_dropnet_to_file from two drop-height grids.
#pragma once

#include <cstddef>
#include <cstdint>

#include "contact/dropnet.h"
#include "contact/levelmask.h"
#include "curves/pkont3d.h"
#include "cycle/base/zfin_settings.h"
#include "geom/kont2d.h"
#include "geom/model.h"
#include "geom/tlist.h"
#include "geom/trilist.h"
#include "models/trisort.h"
#include "zlevel/exchange/zlevels.h"

namespace tarnwick {

struct stepopti_record {
    model* m;
    zfin_settings* s;
    zlevels* levels;
    kont2d_contour* boundary;
};

inline constexpr const char* stepopti_source = "stepopti2";
// More consecutive retries of one plane than this end the optimisation with -28.
inline constexpr int stepopti_max_retries = 5;
inline constexpr int stepopti_err_retries = -28;

// The plane factor: below 0.1 it becomes 0.1; strictly between 0.95 and 1.05 it becomes 0.95.
[[nodiscard]] double stepopti_clamp_factor(double f);
// Sorts the plane heights descending, drops the later of two neighbours closer than tolerance,
// every plane whose level corner + z lies below the list's bottom or above its top - 0.001, and
// every plane for which a level lies within tolerance of corner + z (that level is moved onto it).
void stepopti_prepare_planes(dbl_list* planes, zlevels* levels, double corner, double tolerance);
// Whether the disc of radius r about the centre meets the triangle in XY.
[[nodiscard]] bool stepopti_disc_meets_triangle(pt2 centre, double r, const tri3& t);

// Writes the contours of a plane (paths, with the index of each contour's first segment in
// starts) clipped by the clip boundary at height z as "**BND %d **WZ" blocks appended to path:
// 1 written (also when the clip leaves nothing), 0 nothing to write (no paths, no contour, no
// path), negative on failure.
int stepopti_write_bnd(const pkont3d* paths, const int_list* starts, const kont2d_contour* clip,
                       double z, const char* path);

// Filling the cleared mask for a plane's triangles: a cell is blocked (-1) when the disc of
// radius r about its centre meets one of them in XY; the free count drops with each. The three
// methods give the same mask. lower and upper are the triangles' XY boxes.
// Buckets over the triangles' box, 32 x 32 or, when memory is short, the finest of 16 x 16 down
// to 1 x 1 that can be made; each cell tests the triangles of the bucket of its centre. The
// side of the grid used, or -1 when no grid can be made (the mask is then untouched).
int stepopti_fill_mask_buckets(levelmask* mask, const tri3* tris, const vec3* lower, const vec3* upper,
                               int n, double r);
// A collision tree over the cells' discs against one over the triangles' boxes; 1, or -1 when a
// tree cannot be made (the mask is then untouched).
int stepopti_fill_mask_trees(levelmask* mask, const tri3* tris, int n, double r);
// Every cell against every triangle; 1, or -1 for a null mask.
int stepopti_fill_mask_brute(levelmask* mask, const tri3* tris, int n, double r);
// Buckets, the trees when no bucket grid can be made, the brute force when no tree can be made:
// the method that filled the mask (below), or -1 for a null mask.
int stepopti_fill_mask(levelmask* mask, const tri3* tris, const vec3* lower, const vec3* upper, int n, double r);
inline constexpr int stepopti_mask_by_buckets = 1;
inline constexpr int stepopti_mask_by_trees = 2;
inline constexpr int stepopti_mask_by_brute_force = 3;
inline constexpr int stepopti_buckets_max = 32;
inline constexpr std::int32_t stepopti_bucket_capacity = 4;
// The pair query visits every pair of overlapping boxes.
inline constexpr int stepopti_tree_visit_all = 2;

// The optimisation over prepared flat triangles (sel: the flat list sorted by first-corner Z,
// highest first, with every index and each triangle's box): 1, -1, or -28 when a plane needed
// more than 5 consecutive retries. Drops planes from the list and adds the kept ones as levels.
int zstoc4genOptiStepBnds(tri_selection* sel, kont2d_contour* boundary, const tool_shape* tool,
                          const model* m, pkont3d* paths, pkont3d* work, int_list* starts,
                          double factor, zlevels* levels, const char* path, dbl_list* planes,
                          const zfin_settings* st);
// Builds the selection from the flat triangles (sorted here) and runs the optimisation with
// *PLANE_FACTOR: 1, or a negative code.
int stepopti_zfin(stepopti_record* rec, trilist* flat, dbl_list* planes, const char* path);
inline constexpr const char* stepopti_dropnet_source = "Stepopti";
// The reduced tool of the drop-net grids: this share of the tool's radius, corner radius and
// tip offset, and of every part's.
inline constexpr double stepopti_dropnet_reduce = 0.2;
// An unset contact window of the model (top not above bottom) is opened from the part's
// lowest point to this much above its top plus the reduced radius.
inline constexpr double stepopti_dropnet_window_margin = 1.0;

// The drop-net optimisation over the boundary's box into the step boundary file held in the
// module's path buffer: 1 (also when the band masks cannot be made), or a negative code.
int stepopti_dropnet(model* m, kont2d_contour* boundary, zlevels* levels);
// Sets the level-insert switch and the path buffer (-1 when the name does not fit) around
// stepopti_dropnet; the header is not used.
int stepopti_dropnet_to_file(model* m, const DropNet* header, kont2d_contour* boundary,
                             zlevels* levels, const char* path);

}  // namespace tarnwick
