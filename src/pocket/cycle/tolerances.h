// Named tolerances of the pocket cycle's stages: the values below which a parameter counts as
// unset or zero when it is read, checked or written, and the margins of the level stages. Each
// is used where its comment says.
#pragma once

namespace tarnwick {

// A parameter value whose magnitude is below this counts as zero: it is not written to a
// parameter file, a wall angle or infeed depth is none, a bulge is a straight feed.
inline constexpr double pocket_param_zero = 1e-5;
// A fillet or infeed radius of a level run's parameter file is written when above this.
inline constexpr double pocketsub_radius_zero = 1e-6;
// The squared distance below which a profile point repeats the last buffered one.
inline constexpr double profile_point_same_sq = 1e-5;
// The step ratio above which a level is dispatched to the strategies.
inline constexpr double pocket_step_ratio_zero = 1e-7;
// Taken off the least island distance before the reversed strategies count their rings.
inline constexpr double island_distance_margin = 0.05;
// A tool radius below this is refused (error pocket_error_tool_radius).
inline constexpr double pocket_tool_radius_min = 1e-4;

}  // namespace tarnwick
