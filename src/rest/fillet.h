// Corner fillets: the fillet arc between two plines at a parameter, the resting height of the
// cutter under a point and the extension of a curve below its last point.
#pragma once

#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

struct bicontact_curve;
struct point_list;

// 1; -1 on failure (a cleared path means no arc).
int fillet_arc_at(point_list* out, model* m, const point_list* pline0, const point_list* pline1, double t,
                  double r, int extra_check);
// The resting z of the cutter dropped at p's x and y, or the model's floor height.
[[nodiscard]] double drop_height_at(model* m, const vec3* p);
// Appends below the curve's last point a copy whose centre lies at the height; 1, or -1.
int curve_append_below(bicontact_curve* curve, double a, double corner, double height);

}  // namespace tarnwick
