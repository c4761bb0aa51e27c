// Vertical pencil sections: the Z-level settings the rest cycle hands to the Z-level code. The
// filler copies the keyword block's values into the Z-level settings record, keyword by keyword,
// and sets the fixed values of a pencil-section or rest hand-off run.
#pragma once

namespace tarnwick {

struct bicontact_curve;

// Fills the Z-level settings from the keyword block. With a curve, *OBERFL and *TIEF come from
// its two header values (top and bottom z); with null, from the block.
void zfin_settings_from_rest(const bicontact_curve* curve);

}  // namespace tarnwick
