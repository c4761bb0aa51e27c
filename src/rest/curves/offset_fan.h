// The offset fan of the plines: the contact-plane normal of a bi-contact point and the fan of
// offset directions swept between the contact planes of two consecutive points, along which
// parallel plines are laid.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/rotate.h"
#include "geom/types.h"
#include "rest/setup/rif.h"

namespace tarnwick {

// The unit cross product of unit(r - q) and unit(p - q); 1, or -1 when a distance or the
// product is below rest_len_tol.
int plane_normal3(const vec3* p, const vec3* q, const vec3* r, vec3* out);

// Fan of offset directions swept between the contact planes of two consecutive bi-contact
// points A and B.
struct offset_fan {
    vec3 d1a, d2a, d1b, d2b;  // unit contact directions (contact minus tool centre)
    vec3 axis;                // sweep axis a, (0, 0, 1) when made
    vec3 u, w;                // reference direction and the third axis
    double radius;
    double sweep;
    double alpha1, alpha2, beta1, beta2;
    std::int32_t pline_count;
    std::int32_t samples;  // 1 when made
    // The frames of offset_fan_offset's two turns (the reference offset about w, then about the
    // sweep axis), made by offset_fan_set for the u, w, axis and radius copied beside them; an
    // offset uses them only while those fields are still the same.
    rotation_frame turn_w, turn_axis;
    vec3 turned_u, turned_w, turned_axis;
    double turned_radius;
    std::int32_t turn_w_made;     // rotation_frame_about_axis's answer
    std::int32_t turn_axis_made;  // rotation_frame_about_line's answer
    bool turns_made;
};

inline constexpr double offset_fan_half_pi = 1.5707963265;
inline constexpr double offset_fan_two_pi = 6.283185306;
inline constexpr double offset_fan_pi = 3.141592653;

[[nodiscard]] offset_fan* offset_fan_new(double radius, std::int32_t pline_count);
void offset_fan_free(offset_fan* fan);
using offset_fan_owner = owner<offset_fan, offset_fan_free>;
// floor(|sweep x radius x 2| / step) + 1.
[[nodiscard]] std::int32_t offset_fan_samples(const offset_fan* fan, double step);
// 1, or -1 when a contact direction or a contact plane is degenerate.
int offset_fan_set(offset_fan* fan, const bicontact_point* a, const bicontact_point* b);
// The offset of pline k at sample l from the interpolated centre; 1, or -1 when l exceeds the
// sample count. Plines are taken alternately from the middle outwards.
int offset_fan_offset(const offset_fan* fan, std::int32_t k, std::int32_t l, vec3* out);

}  // namespace tarnwick
