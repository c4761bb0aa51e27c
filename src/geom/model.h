// The machining model record, its cutter shape, its extra surfaces and the facet record of
// kind-4 geometry. The records live here because the curve and contact code below and above
// the models subsystem read them; the operations that load, clone, free and change models are
// in models/ (model.h, model_load.h, model_grid.h, tool_shape.h). Here only the records and
// their initialisation.
#pragma once

#include <cstdint>

#include "geom/facet_rec.h"
#include "geom/types.h"

namespace tarnwick {

struct trilist;
struct bucket_grid;
struct boundary_rec;
struct profile_curve;
struct box_cand_list;

inline constexpr std::int16_t tool_type_ball = 1;
inline constexpr std::int16_t tool_type_flat = 2;
inline constexpr std::int16_t tool_type_torus = 3;
inline constexpr std::int16_t tool_type_shaft = 10;

inline constexpr std::int32_t model_kind_triangles = 3;
inline constexpr std::int32_t model_kind_facets = 4;

struct tool_shape {
    std::int16_t type;  // 1 ball, 2 flat, 3 torus, 10 shaft or holder part
    double radius;
    double corner;  // the radius for a ball, 0 for a flat cutter
    double tip_offset;
    double tip_length;
    double shaft_diameter;
    double chamfer_length;
    double taper_angle;  // degrees
    std::int16_t tapered;
};

// One further surface of a model, chained through next.
struct model_part {
    std::int32_t kind;
    facet_rec* facets;
    std::int32_t facet_count;
    trilist* tris;
    vec3* item_max;
    vec3* item_min;
    vec3 box_min, box_max;
    tool_shape tool;
    bucket_grid* grid;
    std::int32_t marked;  // 1: a check or appended surface
    model_part* next;
};

struct model {
    std::int32_t kind;  // 3: geometry in tris; 4: in facets
    facet_rec* facets;
    std::int32_t facet_count;
    trilist* tris;
    vec3* item_max;
    vec3* item_min;
    vec3 box_min, box_max;
    tool_shape* tool;  // not owned
    boundary_rec* boundary;
    profile_curve* guide;
    std::int32_t boundary_mode;
    std::int32_t ratio_mode;
    double step_max;
    double step_min;
    double guide_sample;
    std::int32_t floor_contact;
    std::int32_t guide_jitter;
    double ratio_limit;
    double z_bottom;
    double z_top;
    box_cand_list* box_cands;  // not owned by the record; see contact/box_cands.h
    bucket_grid* grid;
    model_part* parts;
};

inline constexpr double model_step_max_default = 1.0;
inline constexpr double model_step_min_default = 0.008;

// Every field zero or null, the kind as given, step_max 1.0 and step_min 0.008.
model* model_init(model* m, std::int32_t kind);

// The marked-surface flag of the triangle selection (models/trisort.h): 1 when the last
// pair-form fill met a model part whose mark flag is set, else 0 (0 before any fill). It lives
// here because the 3D offset's numbering in curves/ reads it.
[[nodiscard]] int trisort_any_marked_surface();
// Sets the flag; trisort_fill sets it, and tests state it directly.
void trisort_marked_surface_set(int marked);

}  // namespace tarnwick
