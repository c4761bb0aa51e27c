// Engine a of the guide-curve contact: the twin of engine b (contact_b.h) for models that keep
// their surface as facet records (every kind but 3). One installed facet array in module-wide
// state, separate from engine b's, and the drop of the tool onto it at one XY position; every
// facet counts as the two triangles (A, B, C) and (A, C, D). The trace itself
// (curve_contact_path_a) shares its phases with engine b's in curve_contact_path.cpp.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct facet_rec;
struct tool_shape;
struct model;
struct model_part;
struct box_cand_list;
struct point_list;
struct profile_curve;
struct boundary_rec;

// z window of a fresh engine.
inline constexpr double contact_a_z_low_default = -10000.0;
inline constexpr double contact_a_z_high_default = 10000.0;
// A torus contact this close below corner under the best height lies on the flat bottom and is
// reported on the tool axis.
inline constexpr double contact_a_axis_tol = 1e-5;

// As contact_point_b, over the installed facets (null candidates: all of them). Without
// contact and with the floor switch on the result is 1 for every tool type.
int contact_point_a(vec3* position, double drop_height, const tool_shape* tool,
                    const std::int32_t* candidates, std::int32_t count, vec3* contact,
                    std::int32_t* flag);

void contact_set_model_a(facet_rec* facets, std::int32_t facet_count, const vec3* lower,
                         const vec3* upper, box_cand_list* cands, double z_low, double z_high,
                         int floor_contact);
// Saves the installed facets, corner arrays, rotated arrays (shared with engine b) and
// candidate record (one level) and installs the part's geometry without rotated arrays or
// candidate record.
void contact_push_model_a(const model_part* part);
void contact_push_model_a(const model* m);
void contact_pop_model_a();
// The extra pass of the stations over the marked parts; the setter returns its argument.
int contact_extra_pass_set(int on);
[[nodiscard]] int contact_extra_pass_get();
// Stores the taper switch and copies the taper values of contact_globals; the copied
// widening also widens the footprint of the list scan.
void contact_a_taper_set(int on);
// No installed model (nor a saved one) and the settings as at load (a run's start).
void contact_a_run_start();

// The refine callback of engine a: as pline_gap_fill, but a turn beyond the threshold gives 1
// whenever the first segment is not horizontal.
int pline_gap_fill_a(const point_list* path, const tool_shape* tool, double step, int i0, int i1,
                     int i2, double factor);
// Ascending indices of the installed facets near the guide (free with sys_free), or null with
// count 0.
[[nodiscard]] std::int32_t* guide_candidates_a(const profile_curve* guide, double radius,
                                               std::int32_t* count, const boundary_rec* boundary,
                                               double sample_step);

// What is installed, for the trace and for tests.
struct contact_a_installed {
    facet_rec* facets;
    std::int32_t facet_count;
    const vec3* lower;
    const vec3* upper;
    box_cand_list* cands;
    double z_low, z_high;
    int floor_contact;
};
[[nodiscard]] contact_a_installed contact_a_installed_get();

}  // namespace tarnwick
