// Display output of a level's cut chains: the parts of the closed-path pass's profile that lie
// inside the machining boundary go to the NC output layer as contours, without the segments
// marked as skipped, with collinear points merged and the points thinned.
#pragma once

#include <cstdint>
#include <vector>

#include "curves/pkont3d.h"
#include "geom/kont2d.h"
#include "geom/types.h"

namespace tarnwick {

// The first tag that marks a segment to leave out.
inline constexpr std::int32_t bndclip_tag_skip = -2;
// Segment ends this close join a chain; cross products below this make a point collinear.
inline constexpr double bndclip_join_tol = 1e-5;
inline constexpr double bndclip_collinear_tol = 1e-5;
// Thinning distance: the smaller of this and 1 / computation scale.
inline constexpr double bndclip_thin_max = 0.5;
// *GRDRAW bit of the unclipped output.
inline constexpr int bndclip_grdraw_all = 1;

// 1, also for an empty list or *GRDRAW 0; -1 when the point buffer cannot be allocated.
int bndclip_emit_chains(const pkont3d* profile, const kont2d_contour* boundary);
// 1 when the point lies inside one of the chain's contours, or the chain is null; else 0.
[[nodiscard]] int bndclip_point_inside(pt2 p, const kont2d_contour* chain);
// The unclipped, unthinned output, when *GRDRAW has its bit of value 1.
int bndclip_emit_chains_all(const pkont3d* profile);

// The contours that bndclip_emit_chains sends (clip and thin on), or bndclip_emit_chains_all
// (both off), whatever *GRDRAW says; 1, or -1 when memory runs out.
int bndclip_collect_chains(const pkont3d* profile, const kont2d_contour* boundary, bool clip,
                           std::vector<std::vector<vec3>>* out);

}  // namespace tarnwick
