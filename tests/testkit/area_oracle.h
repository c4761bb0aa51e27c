// Independent area oracles for the region library's results. Unions of operands (each a set of
// closed rings read with the even-odd rule), and intersections and differences of two operands
// (each an outer ring minus hole rings) are computed by the Clipper polygon library on
// coordinates scaled to integers. The area a ring encloses
// (everything but the unbounded face of its drawing, which is what normalisation keeps) is
// computed exactly for integer coordinates:
// every crossing, touch and overlap of the ring's segments is found in rational arithmetic, the
// drawing is split there, and the face cycles are traced around the vertices in exact angular
// order; the drawing of one ring is connected, so the bounded faces are the cycles of positive
// area.
#pragma once

#include <vector>

#include "testkit/region_kit.h"

namespace region_test {

using ring_points = point_ring;
using operand_rings = std::vector<ring_points>;

// Area of the union of the operands; coordinates are multiplied by `scale` and rounded.
double clipper_union_area(const std::vector<operand_rings>& operands, double scale);

// Area of a op b for two operands, each its first ring (read with the even-odd rule) minus the
// union of its further rings, likewise scaled.
enum class clipper_op { unite, intersect, subtract };
double clipper_boolean_area(const operand_rings& a, const operand_rings& b, clipper_op op,
                            double scale);

// Area of the ring (a simple closed polygon) grown by delta (shrunk for a negative delta) with
// round corners, as Clipper's offset makes it; coordinates multiplied by `scale`, arcs of
// round joins approximated within arc_tolerance (in the input unit).
double clipper_offset_area(const ring_points& ring, double delta, double scale, double arc_tolerance);

// A ring with integer coordinates (magnitudes up to 4096).
struct grid_point {
    long long x, y;
};
// Sum of the areas of the bounded faces of the ring's drawing.
double exact_enclosed_area(const std::vector<grid_point>& ring);

}  // namespace region_test
