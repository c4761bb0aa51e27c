// Profile sections: straight probes from a reference tool centre into the corner it touches.
// The cutter is moved along a probe until it first meets the model; the last free position is
// a point of a pencil path. refcurve_profile_path builds such a path station by station along
// a reference curve, refcurve_profile_path2 refines one by probing between its points.
#pragma once

#include "geom/types.h"

namespace tarnwick {

struct tool_shape;
struct model;
struct point_list;
struct bicontact_curve;

struct profile_section {
    double length;
    vec3 start;
    vec3 end;
};

inline constexpr double profile_tol = 0.00001;
// Probe lengths and reaches in reference radii.
inline constexpr double profile_probe_length = 2.5;
inline constexpr double profile_probe_reach = 2.0;
inline constexpr double profile_probe_reach2 = 1.5;
// The end test of profile_last_contact looks here first.
inline constexpr double profile_probe_check_at = 0.75;
// Growth of a probe whose start lies in material (path, then path2's second step).
inline constexpr double profile_grow_first = 1.5;
inline constexpr double profile_grow_second = 2.5;
inline constexpr double profile_grow_second2 = 2.0;
// refcurve_station_between reverses probes steeper upwards than this.
inline constexpr double profile_steep_up = 0.75;
// Smallest parameter gap of refcurve_profile_path2.
inline constexpr double profile_gap = 0.1;
inline constexpr double profile_factor = 5.0;
inline constexpr double profile_factor_flat = 3.0;

inline constexpr int profile_msg_class = 9;
inline constexpr int profile_msg_reference = 1400;
inline constexpr int profile_msg_no_memory = 1401;
inline constexpr int profile_msg_last_point = 1402;
inline constexpr int profile_msg_insert = 1403;

// Results of profile_last_contact.
inline constexpr int profile_contact_found = 1;
inline constexpr int profile_contact_none = 0;
inline constexpr int profile_start_blocked = -3;

// The shift widths: radius - corner radius for cutters other than a ball, else 0. Each setter
// puts the other width to 0.
void profile_contact_width_set(const tool_shape* tool);
void profile_probe_width_set(const tool_shape* tool);
[[nodiscard]] double profile_contact_width();
[[nodiscard]] double profile_probe_width();
// Set by the Z-level zone driver around its call.
void profile_keep_going_set(int on);

[[nodiscard]] profile_section profile_section_new(const vec3& start, const vec3& end);
[[nodiscard]] int profile_section_point(const profile_section* s, double d, vec3* out);
void profile_section_extend_back(profile_section* s, double g);
void profile_section_scale(profile_section* s, double f);
void profile_section_mirror(profile_section* s);
void profile_section_grow(profile_section* s, double a);

// Installs the model's triangles in contact engine b with its floor and ceiling heights; the
// probes and drops below work on what is installed.
void rest_model_install(const model* m);
// Drops the model's tool at (x, y) from the model's lowest z (without the floor, from two
// cutter radii below it) onto the installed triangles of engine b and onto the extra parts (a
// part's contact wins when its drop succeeds with a positive contact flag). 1 contact (position
// and contact out), 0 none.
int rest_drop_at(model* m, double x, double y, vec3* position, vec3* contact);
// rest_drop_at's answer without its position: 1 contact, 0 none.
[[nodiscard]] int rest_drop_touches(model* m, double x, double y);
// 1 free, 0 blocked.
[[nodiscard]] int model_point_free(model* m, const vec3* p);
// 1 contact before the end, 0 none, -3 start blocked, -1 error.
int profile_last_contact(model* m, const profile_section* s, vec3* out);
// 1, or -1 (t outside the curve, degenerate).
int refcurve_station(const bicontact_curve* c, double t, vec3* p, vec3* q, double length,
                     double reach, double* half);
int refcurve_station_between(const point_list* path, int i, int j, vec3* p, vec3* q,
                             const bicontact_curve* c, double length, double reach);
// 1 done, -1 error, -2 cancelled; the path gets the points found so far on every return.
int refcurve_profile_path(model* m, point_list* path, const bicontact_curve* c, double x);
int refcurve_profile_path2(model* m, point_list* path, const bicontact_curve* c, double x);

}  // namespace tarnwick
