// Helical and ramp plunges of a pass start: the helix is a spiral of short straight steps
// around the start point, refused where it would cut into an input wall; the ramp buffers the
// start of the pass and zigzags along it at the ramp angle down to the level bottom.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "pocket/kernel/elem.h"

namespace tarnwick {

inline constexpr int pocket_ramp_points_max = 1000;

struct helix_point_list {
    std::int32_t capacity = 0;
    std::int32_t count = 0;
    vec3* points = nullptr;
};
void helix_free(helix_point_list* h);

// A new helix (free with helix_free), or null.
helix_point_list* helix_points(pt2 p, double r, double step, double angle, int s, double zt,
                               double zb);
int helix_fits(pt2 p, double r, double zb);
void helix_output(const helix_point_list* h);

void ramp_prepare(pt2 p);
int ramp_buffer_add(const pocket_element* e);
// 1 emitted (also while collecting), 0 with an empty buffer; -1 when no ramp can be made (no
// height, angle step or ramp angle, or no point buffer): the buffered elements then go out as
// an ordinary pass with a vertical plunge and the buffer is empty.
int ramp_emit(double a, double b, double zt, double zb);
void ramp_flush();

int elements_to_polyline(pt2* points, int max, const pocket_element* e, int n, double x);
[[nodiscard]] double polyline_length(const pt2* points, int n);
int polyline_cut_at_length(pt2* points, int n, double length);

}  // namespace tarnwick
