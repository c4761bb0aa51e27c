// stand-in
#pragma once

#include <cstdint>

#include "contact/levelmask.h"
#include "curves/pkont3d.h"
#include "geom/kont2d.h"
#include "geom/model.h"
#include "geom/stellist.h"
#include "geom/tlist.h"
#include "geom/trilist.h"

namespace tarnwick {

// Plain pointers without a destructor: copying the context shares the lists, and the end of its
// life releases none of them.
struct arczpath_context {
    trilist* tris;
    kont2d_contour* cut_segments;
    kont2d_contour* boundary;
    int_list* indices;
    vec3* item_min;
    vec3* item_max;
    counted_array* pairs;
    counted_array* segment_pairs;
    counted_array* triangle_pairs;
};

struct arczpath_tool {
    double radius;
    double corner_radius;
    std::int32_t kind;
    std::int32_t reserved;
};

// The members have no default values, so a caller sets them before the call. The model is reached
// through a pointer to const and cannot be changed from here.
struct arczpath_options {
    double chord_tolerance;
    double z;
    std::int32_t direction;
    double point_distance;
    double touch_point[3];
    double touched[4];
    const model* m;
    std::int32_t shuffle_count;
    std::int32_t multi_poly;
    std::int32_t offs3d_option;
    std::int32_t raw_paths;
};

struct arczpath_outputs {
    levelmask* mask;
    stellist* starts;
    pkont3d* paths;
    pkont3d* work;
    std::int32_t reserved;
    int_list* path_starts;
};

// Tool and options come in as const; context and outputs do not, so a call may replace the
// pointers held in them.
int arczpath_closed_paths(arczpath_context* context, const arczpath_tool* tool,
                          const arczpath_options* options, arczpath_outputs* outputs);
int arczpath_filter_triangles(arczpath_context* context, const arczpath_tool* tool,
                              const arczpath_options* options);

}  // namespace tarnwick
