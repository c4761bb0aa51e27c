// The boundary record: a closed 2D contour in the computation frame with its islands, read
// from boundary files or made as a rectangle around the model. Boundaries form singly linked
// chains through next; the chain owns every record in it, islands included.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct boundary_rec;

// One link of a boundary's island list.
struct boundary_island_link {
    boundary_rec* island;
    boundary_island_link* next;
};

// A parameter interval of a guide line.
struct boundary_interval {
    double from, to;
};

struct boundary_rec {
    double xmin, ymin, xmax, ymax;  // bounding box in the computation frame
    std::int32_t segment_count;   // segments in segments
    std::int32_t kind;            // 1 made as a rectangle, 2 read from a boundary file
    std::int32_t interval_count;  // entries of intervals
    std::int32_t outer;           // 1 outer boundary, 0 island of another boundary
    double contact_offset;        // offset of the interval computation's contact mode
    double shrink;                // the shrink distance the boundary was read with
    std::int32_t cln_count;       // points in cln_points
    boundary_rec* next;           // next boundary of the chain
    boundary_island_link* islands;  // owned links to islands that live in the same chain
    seg2* segments;               // owned; the closed contour
    boundary_interval* intervals;  // owned; ascending
    vec3* cln_points;             // owned; centre-line points
    boundary_rec* island_copies;  // chain (through next) of copies of the island records; the
                                  // copies share the islands' arrays
    double z_low;                 // lowest height of the block's points; the boundary's height
};

}  // namespace tarnwick
