// Region assembly: measuring the rings of an arranged graph. So far the signed ring area that
// construction from points orients by.
#pragma once

#include "regions/polygon_store.h"

namespace tarnwick {

// Shoelace area of the ring from head (positive counter-clockwise, x right, y up), summed
// relative to the head's from vertex; 0.0 for a ring of one edge. error 1 for a missing head.
[[nodiscard]] double ring_signed_area(const graph_edge* head, int* error);

}  // namespace tarnwick
