// Open contour chains: the curves of a 3D offset result (one pkont3d in which curves simply
// follow one another) split into separate 2D chains, each with the side on which the material
// lies and a 24-byte attribute per segment, handed out nearest first and cut open at the
// nearest point when closed. Also three small services of the offset trace: the near-segment
// test, the double comparator and the filling of a bucket grid from boxes.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct pkont3d;
struct bucket_grid;

struct chain {
    std::int32_t capacity;
    std::int32_t count;
    std::int32_t active;  // 1 on creation, 0 once handed out or found empty
    std::int32_t side;    // +1 or -1, 0 until known
    vec3* attributes;     // the trace's vector of each segment, or zero
    seg2* segments;
};

struct chainset {
    std::int32_t chain_capacity;    // the most chains the set holds
    std::int32_t segment_capacity;  // of a new chain
    std::int32_t count;
    chain* chains;
    double value;  // kept for the caller
};

// The header and the box records of seggrid_fill: the item count and the box of all items;
// per item its box (40 bytes apart) and, behind it, the item's index.
struct seggrid_header {
    std::int32_t count;
    double xmin, ymin, xmax, ymax;
};
struct seggrid_box {
    double xmin, ymin, xmax, ymax;
    std::int32_t index;
};
static_assert(sizeof(seggrid_box) == 40);

// Ends this close (3D) continue a chain; closed chains, zero-length segments and the nearer
// chain are judged with it too.
inline constexpr double chain_point_tol = 1e-5;
// pkont3d_near_segment_test: directions whose dot product is at most this are perpendicular.
inline constexpr double chain_perpendicular_dot = 1e-5;
// seggrid_fill: the least box extent spread over the cells.
inline constexpr double seggrid_min_extent = 1e-6;
inline constexpr int chainset_full = -2;

[[nodiscard]] chainset* chainset_new(double value, std::int32_t chain_capacity,
                                     std::int32_t segment_capacity);
void chainset_free(chainset* set);
using chainset_owner = owner<chainset, chainset_free>;
// Splits the contour into chains; 1, -2 when the set is full, -1 on failure (the set keeps
// the chains made so far).
int chainset_from_contours(chainset* set, const pkont3d* pk);
// Fills the chain from segment start on; the index where the next chain starts, 0 at the end,
// -1 on failure.
int chain_fill_from(chain* c, const pkont3d* pk, int start);
int chain_append(chain* c, const seg2& s, const vec3& attribute);
// Index of the nearest active chain (cut open at the nearest point when closed), made
// inactive; -1 when no active chain has segments.
int chainset_nearest_chain(chainset* set, pt2 p);
// Removes segments whose ends agree within chain_point_tol in x and y, with their attributes;
// the new count.
int segments_drop_zero_length(seg2* segments, int n, vec3* attributes);
// Least XY distance from the point to the segments and the first segment at it; 0 for n <= 0.
double segments_nearest(const seg3* segments, int n, pt2 p, int* index);
// 1 when the segment of pk in [from, to) nearest (XY) to the end of s lies within the limit
// and is not perpendicular to s; else 0.
[[nodiscard]] int pkont3d_near_segment_test(const pkont3d* pk, int from, int to, const seg3& s,
                                            double limit);
void chainset_default_side_set(int side);
[[nodiscard]] int chainset_default_side();
// Stores a value that nothing reads.
void chains_option_set(int value);
// Enters every box, widened by the margin, into the cells it covers; 1, or -1.
int seggrid_fill(bucket_grid* grid, const seggrid_header* header, const seggrid_box* boxes,
                 double margin);

}  // namespace tarnwick
