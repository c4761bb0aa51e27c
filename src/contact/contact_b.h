// Engine b of the guide-curve contact: one installed triangle-list model in module-wide state
// and the drop of the tool onto it at one XY position. A trace installs the traced model; the
// part loops switch to a model part with contact_push_model_b and back with
// contact_pop_model_b (one level). Heights are those of the tool's reference point (ball
// centre, flat bottom, torus ring plane, the reference point of a holder cone).
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct trilist;
struct tool_shape;
struct model;
struct model_part;
struct box_cand_list;

// z window of a fresh engine.
inline constexpr double contact_b_z_low_default = -10000.0;
inline constexpr double contact_b_z_high_default = 10000.0;
// The flat-only switch keeps triangles whose vertex heights agree within this.
inline constexpr double contact_b_flat_tol = 0.001;
inline constexpr double contact_b_diag_factor = 0.70710678;

// Drops the tool's reference point from (x, y, drop_height): position->z holds the height to
// beat and receives the highest contact height; contact receives the contact point and flag
// (0 at entry) the winning triangle's contact flag (1 for a ball). Null candidates mean every
// installed triangle. 0 no contact, 1 contact, 2 contact whose improving face contact lay
// inside the z window. With the floor switch on (tool type other than 10) a miss gives 1, the
// height unchanged and the contact at the tool's lowest point on the axis.
int contact_point_b(vec3* position, double drop_height, const tool_shape* tool,
                    const std::int32_t* candidates, std::int32_t count, vec3* contact,
                    std::int32_t* flag);

// contact_point_b for a caller that only compares the resting height with `stop`: the scan
// ends as soon as a contact raises the best height above stop (with inclusive, to stop or
// above). Heights only rise during a scan, so the height given back is then a lower bound of
// the full drop's, beyond stop as the full drop's is, and `height <= stop` (with inclusive,
// `height < stop`) answers as it would for the full drop. The scan ends only after a contact,
// so a miss (the floor rule included) is reported as contact_point_b reports it; the result 2
// speaks only of the part scanned. A NaN stop never ends the scan.
int contact_point_b_until(vec3* position, double drop_height, const tool_shape* tool,
                          const std::int32_t* candidates, std::int32_t count, double stop,
                          bool inclusive, vec3* contact, std::int32_t* flag);

void contact_set_model_b(trilist* tris, const vec3* lower, const vec3* upper,
                         box_cand_list* cands, double z_low, double z_high, int floor_contact);
// The rotated (45-degree) box corners per triangle, as (u, v) pairs; null switches the
// rotated test off.
void contact_b_rotated_set(const pt2* lower, const pt2* upper);
// Saves the installed list, corner arrays, rotated arrays and candidate record (one level) and
// installs the part's geometry without rotated arrays or candidate record.
void contact_push_model_b(const model_part* part);
void contact_push_model_b(const model* m);
void contact_pop_model_b();
void contact_b_flat_only_set(int on);
// Stores the taper switch and copies the taper values of contact_globals.
void contact_b_taper_set(int on);
// No installed model (nor a saved one) and the settings as at load (a run's start).
void contact_b_run_start();

// What is installed, for the trace and for tests.
struct contact_b_installed {
    trilist* tris;
    const vec3* lower;
    const vec3* upper;
    const pt2* rot_lower;
    const pt2* rot_upper;
    box_cand_list* cands;
    double z_low, z_high;
    int floor_contact;
};
[[nodiscard]] contact_b_installed contact_b_installed_get();

}  // namespace tarnwick
