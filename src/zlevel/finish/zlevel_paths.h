// Path generation of one boundary contour: the level contours read back from the level
// contour file, filleted and ordered, roughed contour by contour (or pocketed by level groups),
// then the holder checks of the stored paths; the tail frees the contour pass's data.
#pragma once

#include "cycle/base/zfin_settings.h"
#include "zlevel/finish/zfin_run.h"

namespace tarnwick {

// A z change above this starts a new level for the path linking.
inline constexpr double zfin_level_change = 1e-5;
// The stock pockets are ordered with the tool radius plus this as their distance.
inline constexpr double zfin_pocket_distance_extra = 0.1;
inline constexpr double zfin_no_level = 9.9e20;

// The ordering mode of the level contours for the settings: 6, 2 or 17.
[[nodiscard]] int zfin_order_mode(const zfin_settings* s);
// The tail of a boundary contour pass; sets run->result on failure. False when the contour
// loop ends here.
bool zfin_path_generation(zfin_run* run, kont2d_contour* c0);

}  // namespace tarnwick
