// Geocalc for cutters: the contact of a torus with a 3D segment, which the torus contact family
// uses as its edge foot.
#pragma once

#include "geom/geocalc.h"
#include "geom/types.h"

namespace tarnwick {

// Source text of Geocalc's error reports.
inline constexpr const char* geocalc_source = "Kvgex5\\Geocalc";
// geocalc_torus_seg3_contact: slopes of the torus function beyond these at the segment's ends
// rule a contact out.
inline constexpr double geocalc_torus_slope_tol = 0.01;

// Contact of the torus (centre, ring radius a, tube radius b, axis vertical) with the segment:
// 1 with the contact point on the segment, 0 none.
int geocalc_torus_seg3_contact(const vec3& centre, double a, double b, const seg3& s, vec3* out);

}  // namespace tarnwick
