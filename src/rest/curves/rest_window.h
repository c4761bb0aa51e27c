// The height window of the rest cycle's curve points: a reference-tool position is turned
// into the output height of the cutter and compared with *TIEF and *OBERFL, and a point above
// the window at a curve's end is moved back along the curve's end direction.
#pragma once

#include "rest/curves/bicontact.h"

namespace tarnwick {

// Window slack and the margin below *OBERFL that an end point must keep to be clipped.
inline constexpr double rest_window_tol = 0.00001;
inline constexpr double rest_clip_end_margin = 0.1;

// The output height of the cutter for a reference-tool position.
[[nodiscard]] double rest_point_height(const bicontact_point* p);
// 1 when the point lies in the window (always with *METHOD 10), else 0.
[[nodiscard]] int rest_point_in_window(const bicontact_point* p);
// 1 handled (the point moved below *OBERFL, or nothing to do), 0 not.
[[nodiscard]] int rest_point_clip_top(bicontact_point* p, const bicontact_curve* c, int at_end);

}  // namespace tarnwick
