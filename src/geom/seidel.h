// Polygon triangulation behind the contour index: Seidel's randomized incremental
// trapezoidation of polygons with holes, split into monotone polygons and triangulated, and
// the region driver that triangulates a contour's enlarged box, the material between contour
// and islands and the islands themselves into one labelled tri_mesh. The working tables are
// process-wide and sized once per region; every table index is checked, and a check that
// fails ends the polygon being triangulated with -1 instead of touching memory it must not.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "geom/types.h"

namespace tarnwick {

struct kont2d_contour;
struct tri_mesh;

// Source text of the triangulation's error reports.
inline constexpr const char* tripoly2_source = "Kvgex5\\tripoly2";

// Two coordinates are equal when they differ by at most this.
inline constexpr double tripoly2_eq_tol = 1e-12;
// A region may hold at most this many points, the four frame corners included.
inline constexpr std::int64_t tripoly2_max_points = 200000;
// The frame around a contour is its box enlarged by this fraction of width and height.
inline constexpr double tripoly2_frame_margin = 0.1;

inline constexpr int tripoly2_err_table_full = -27;  // no free location node or trapezoid
inline constexpr int tripoly2_err_structure = -46;   // location structure or map inconsistent
inline constexpr int tripoly2_err_polygon = -35;     // one stage's polygon failed
inline constexpr int tripoly2_err_configuration = -202;  // unexpected trapezoid neighbours,
                                                         // reflex chain or output overflow

// Codes of the first of the two log lines that a failed index check writes.
inline constexpr unsigned tripoly2_fault_access_violation = 0xC0000005u;  // "ACCESS_VIOLATION"
inline constexpr unsigned tripoly2_fault_runaway = 0xE0000001u;  // a walk that cannot end

// One triangle of the output: three point indices counted from 1.
using tripoly2_triple = std::array<std::int32_t, 3>;

// The index of the contour with its islands (frame, kind 0 outside, 1 material, 2 islands),
// neighbours linked and boundary marked; null on failure (the code is in the error reporter).
[[nodiscard]] tri_mesh* tripoly2_triangulate_region(const kont2d_contour* contour);

// Triangulates one polygon: rings[0] the outer ring counter-clockwise, the others holes
// clockwise; the points of all rings follow each other in points[1 ..] (points[0] unused).
// 1 with m + 2h - 2 triples written (their number in *produced when given), or -1. The
// working tables must be allocated (tripoly2_tables_alloc) for at least the point count + 1.
int triangulate_polygonm_seidel(int ring_count, std::span<const std::int32_t> ring_sizes,
                                std::span<const pt2> points, std::span<tripoly2_triple> triangles,
                                std::int32_t* produced = nullptr);

// Working tables for polygons of up to s - 1 points (zeroed); 0, or -1 when memory runs out.
int tripoly2_tables_alloc(std::int32_t s);
void tripoly2_tables_clear();
void tripoly2_tables_free();

// Test hook: a non-zero seed replaces the fixed seed of the random insertion order, so that
// other orders can be tried; 0 goes back to the fixed seed.
void tripoly2_fixed_seed(unsigned seed);

}  // namespace tarnwick
