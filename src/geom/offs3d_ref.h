// The reference tables of the 3D offset trace: for each triangle or further edge the model
// triangle behind it (for the triangle numbering) and a float value, an allowance or radius
// the options add. Two module-wide option tables carry them to the contact searches of the
// trace and of geocalc; null when unset.
#pragma once

#include "geom/types.h"

namespace tarnwick {

// Entry of the triangle and edge tables: the model triangle behind a triangle or further edge
// (for the triangle numbering) and a float value (an allowance or radius the options add).
struct offs3d_ref {
    const tri3* item;
    float value;
};

[[nodiscard]] offs3d_ref* offs3d_option_a_get();
void offs3d_option_a_set(offs3d_ref* table);
[[nodiscard]] offs3d_ref* offs3d_option_b_get();
void offs3d_option_b_set(offs3d_ref* table);

}  // namespace tarnwick
