// Allowance, radius and corner changes of cutter shapes.
#include "models/tool_shape.h"

#include <cmath>

#include "cycle/base/messages.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Adjusts the radii, tip offset and shaft of cutter shapes and derives the type code again where a
// change calls for it. shape_apply_allowance works on a single shape and picks the new type
// itself, case by case. The model-wide functions return at once for a null model, then change the
// model's own shape, if it has one, and walk the linked list of parts. Radius and corner changes
// end in shape_type_from_radii, whereas tool_add_allowance leaves the type as it was.
void retype(tool_shape* s) { s->type = shape_type_from_radii(s->radius, s->corner); }

}  // namespace

// The ball test comes first, so a radius and corner both near 0 give a ball and not a flat. With
// radius 5, corner 5 gives ball, corner 0 flat and corner 1 torus.
std::int16_t shape_type_from_radii(double radius, double corner) {
    if (std::fabs(corner - radius) < shape_radius_tol) return tool_type_ball;
    if (std::fabs(corner) < shape_radius_tol) return tool_type_flat;
    return tool_type_torus;
}

void shape_apply_allowance(tool_shape* shape, double a, int tip_flag) {
    shape_apply_allowance(shape, a, tip_flag, {0, nullptr, shape_msg_allowance, shape_msg_allowance_text});
}

void shape_apply_allowance(tool_shape* shape, double a, int tip_flag, const shape_allowance_messages& messages) {
    if (shape == nullptr) return;
    const double r = shape->radius;
    const double c = shape->corner;
    switch (shape->type) {
        case tool_type_ball:
            shape->radius = shape->corner = r + a;
            shape->tip_offset = tip_flag == 1 ? r : 0.0;
            break;
        case tool_type_flat:
            shape->radius = r + a;
            // Growing a flat cutter rounds its edge: radius 5 with a = 0.5 becomes a torus of
            // radius 5.5 and corner 0.5. Shrinking keeps it flat, so a = -0.5 gives radius 4.5 and
            // tip offset 0.5.
            if (a > shape_radius_tol) {
                shape->type = tool_type_torus;
                shape->corner = a;
                shape->tip_offset = 0.0;
            } else {
                shape->corner = 0.0;
                shape->tip_offset = -a;
            }
            break;
        case tool_type_torus:
            shape->radius = r + a;
            // When the allowance uses up the corner, the torus turns flat and the excess moves to
            // the tip offset: corner 1 with a = -1.5 gives corner 0 and offset 0.5.
            if (c + a > shape_radius_tol) {
                shape->corner = c + a;
                shape->tip_offset = tip_flag == 1 ? c : 0.0;
            } else {
                shape->type = tool_type_flat;
                shape->corner = 0.0;
                shape->tip_offset = -c - a;
            }
            break;
        default:
            break;
    }
    shape->shaft_diameter += 2.0 * a;
    if (shape->tip_length < 0.0) shape->tip_length = 0.0;
    // This looks at the type the switch has just set. A torus at this point has a corner above
    // 1e-5, so a radius raised to it cannot also set off the radius warning below.
    if (shape->type == tool_type_torus && shape->radius + shape_radius_tol < shape->corner) {
        if (messages.corner_text != nullptr)
            (void)msg_double(shape_msg_level, messages.corner_number, messages.corner_text, 0.0);
        shape->radius = shape->corner;
    }
    if (shape->radius < -shape_radius_tol) {
        (void)msg_double(shape_msg_level, messages.radius_number, messages.radius_text, 0.0);
        shape->radius = 0.0;
    }
}

int tool_add_allowance(model* m, double a) {
    if (m == nullptr) return 0;
    const auto change = [a](tool_shape* s) {
        // A radius that would fall too low is left alone, not clamped. Radius 5 with a = -5 stays
        // 5, while the shaft diameter still loses 10.
        const bool grew = s->radius + a > shape_radius_tol;
        if (grew) s->radius += a;
        if (a < 0.0) s->shaft_diameter += 2.0 * a;
        return grew;
    };
    // Only the model's own shape decides the result; what happens to the parts is not reported.
    const int result = m->tool != nullptr && change(m->tool) ? 1 : 0;
    for (model_part* p = m->parts; p != nullptr; p = p->next) (void)change(&p->tool);
    return result;
}

void tool_add_radius(model* m, double d) {
    if (m == nullptr) return;
    const auto change = [d](tool_shape* s) {
        if (s->radius + d > shape_radius_tol) s->radius += d;
        // Runs even when the radius was left alone. Radius 3 with corner 2 and d = -1 becomes a
        // ball, since the two radii then match.
        retype(s);
    };
    if (m->tool != nullptr) change(m->tool);
    for (model_part* p = m->parts; p != nullptr; p = p->next) change(&p->tool);
}

void tool_add_corner(model* m, double d) {
    if (m == nullptr) return;
    if (tool_shape* s = m->tool; s != nullptr) {
        s->corner += d;
        // The clamp must precede the typing below, which reads the corner. With a radius near 0
        // the plain rule would call corner 0 a ball; the special case makes it flat.
        if (s->corner < 0.0) s->corner = 0.0;
        // The earlier release takes the plain rule whatever the radius.
        if (!earlier_release() && std::fabs(s->radius) < shape_radius_tol)
            s->type = std::fabs(s->corner) < shape_radius_tol ? tool_type_flat : tool_type_torus;
        else
            retype(s);
    }
    for (model_part* p = m->parts; p != nullptr; p = p->next) {
        p->tool.corner += d;
        retype(&p->tool);
    }
}

void tool_set_parts_value(model* m, double v) {
    if (m == nullptr) return;
    if (m->tool != nullptr) m->tool->tip_offset = v;
    for (model_part* p = m->parts; p != nullptr; p = p->next) p->tool.tip_offset = v;
}

void tool_clear_extra(model* m) {
    if (m == nullptr) return;
    // Radius, corner, type and tip offset are kept.
    const auto clear = [](tool_shape* s) {
        s->tip_length = 0.0;
        s->shaft_diameter = 0.0;
        s->chamfer_length = 0.0;
        s->taper_angle = 0.0;
        s->tapered = 0;
    };
    if (m->tool != nullptr) clear(m->tool);
    for (model_part* p = m->parts; p != nullptr; p = p->next) clear(&p->tool);
}

}  // namespace tarnwick
