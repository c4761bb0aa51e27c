// Display of the rest run's contacts and tool positions: with *SHOW_AREAS a segment or a point
// goes to the output as a contour of its own.
#pragma once

#include "geom/types.h"

namespace tarnwick {

// Output of a segment and a point with *SHOW_AREAS only.
void profile_show_segment(const vec3* a, const vec3* b);
void profile_show_point(const vec3* p);

}  // namespace tarnwick
