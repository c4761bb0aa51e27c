// Changes of the cutter shape of a model and of its parts: allowances (the shape of the same
// cutter enlarged or shrunk by a stock value), radius and corner changes with the retyping
// they imply, the tip offset and the removal of tip, shaft and taper.
#pragma once

#include "geom/model.h"

namespace tarnwick {

// Radii closer than this count as equal (retype rule, allowance tests).
inline constexpr double shape_radius_tol = 1e-5;
// The warning for a radius driven below -shape_radius_tol.
inline constexpr int shape_msg_allowance = 330;
inline constexpr int shape_msg_level = 9;
inline constexpr const char* shape_msg_allowance_text = "* WARNING: ALlowance wrong";

// The type a shape's radii give: ball when |corner - radius| < 1e-5, else flat when
// |corner| < 1e-5, else torus.
[[nodiscard]] std::int16_t shape_type_from_radii(double radius, double corner);
// The shape of the same cutter enlarged by the allowance a (negative: shrunk). tip_flag 1
// means the programmed point is the tool tip. A radius driven below -1e-5 is reported with
// message 330 and becomes 0.
void shape_apply_allowance(tool_shape* shape, double a, int tip_flag);
// The messages of the allowance rule: the corner found larger than the radius (which is then
// raised to it; no message when corner_text is null) and the radius driven below -1e-5.
struct shape_allowance_messages {
    int corner_number;
    const char* corner_text;
    int radius_number;
    const char* radius_text;
};
// The same rule with its own messages.
void shape_apply_allowance(tool_shape* shape, double a, int tip_flag, const shape_allowance_messages& messages);

// The model's radius grows by a when it stays above 1e-5 (1, else 0); a negative a also
// shrinks the shaft diameter by 2|a|; every part's shape gets the same changes by its own
// tests. Types and corners stay.
int tool_add_allowance(model* m, double a);
// Radius + d when that stays above 1e-5, then retyped; the same for every part.
void tool_add_radius(model* m, double d);
// Corner + d (clamped at 0 for the model's own shape, not for the parts), then retyped.
void tool_add_corner(model* m, double d);
// Sets the tip offset of the model's shape and of every part's shape.
void tool_set_parts_value(model* m, double v);
// Clears tip length, shaft diameter, chamfer length and taper of every shape of the model.
void tool_clear_extra(model* m);

}  // namespace tarnwick
