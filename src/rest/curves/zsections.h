// Vertical pencil sections: the Z-level settings the rest cycle hands to the Z-level code. The
// filler copies the keyword block's values into the Z-level settings record, keyword by keyword,
// and sets the fixed values of a pencil-section or rest hand-off run. The sections: corners of
// the reference tool's level contours where it touches two steep walls, traced level by level
// into vertical curves.
#pragma once

#include <cstdint>

namespace tarnwick {

struct bicontact_curve;

// Fills the Z-level settings from the keyword block. With a curve, *OBERFL and *TIEF come from
// its two header values (top and bottom z); with null, from the block.
void zfin_settings_from_rest(const bicontact_curve* curve);

struct rif_list;
struct bicontact_point;
struct pkont3d;
struct model;
struct tool_shape;

// Capacities of the work curve and of the candidate list of one tracing run.
inline constexpr std::int32_t section_curve_capacity = 500;
inline constexpr std::int32_t section_candidate_capacity = 100;
inline constexpr std::int32_t section_list_capacity = 1000;
inline constexpr double section_grid_factor = 0.25;
inline constexpr double section_precision = 0.001;
inline constexpr double section_tol = 0.00001;
// A corner's walls must both be steeper than this (degrees) to be collected.
inline constexpr double section_steep_angle = 30.0;
// A section is kept only with a point between two walls steeper than this (degrees).
inline constexpr double section_keep_angle = 75.0;
// Sections whose ends are this close in z are joined.
inline constexpr double section_join_height = 3.0;
inline constexpr double section_join_reach = 1.99999;
// A contact pair this close to parallel (cos 30 degrees) is no sharp corner.
inline constexpr double section_sharp_cos = 0.866;
inline constexpr double section_smooth_cos = 0.9396926207859084;  // cos 20 degrees
inline constexpr double section_bend_cos = 0.8191520442889918;    // cos 35 degrees
inline constexpr double section_rise_min = 0.5;                   // sin 30 degrees
inline constexpr double section_band = 1.0;
inline constexpr double section_near = 0.99999;
inline constexpr double section_window_factor = 1.5;
inline constexpr int section_msg_class = 9;
inline constexpr int section_msg_generating = 6025;
inline constexpr const char* section_text_generating = "* Generating Sections";
// The window of a trace has a file of its own, so that the work boundary "tmp.bnd" that the
// later stages read stays intact.
inline constexpr const char* section_window_name = "tmpsect.bnd";

// cos(*ZPATH_TOL_ANGLE); set by rest_generate_sections, read by the corner tests.
[[nodiscard]] double corner_tolerance();
void corner_tolerance_set(double value);
// The section lists freed (a run's start).
void zsections_release();

// Collects the corners of all levels, top down, into list: 0, or the first negative code of
// the cut control or of the corner search.
[[nodiscard]] int rest_generate_sections(rif_list* list, model* m);
// Traces the sections from the free corners of list into *out (null when there are none): 0,
// or the first failing trace's negative code; -1 when a copy fails.
[[nodiscard]] int rest_section_curves(model* m, rif_list* list, bicontact_curve** out);
// 1 the curve has points, 0 empty, negative on failure.
[[nodiscard]] int section_trace(model* m, bicontact_curve* curve, rif_list* list, std::int32_t s,
                                rif_list* candidates);
// 0 done; -1 a degenerate corner or a failed append.
[[nodiscard]] int level_find_corners(const pkont3d* level, rif_list* list, const model* m);
[[nodiscard]] int level_corner_at_vertex(const pkont3d* level, std::int32_t i, bicontact_point* out);
[[nodiscard]] int corner_is_sharp(const bicontact_point* p);
[[nodiscard]] int level_vertex_smooth(const pkont3d* level, std::int32_t i);
[[nodiscard]] int corner_both_steep(double angle, const bicontact_point* p, const tool_shape* tool);
// 1 a point was taken, 0 refused, -1 failure.
[[nodiscard]] int section_level_step(const model* copy, bicontact_curve* curve, const pkont3d* level,
                                     rif_list* list, std::int32_t s, double angle,
                                     rif_list* candidates);
[[nodiscard]] int section_pick_candidate(const bicontact_point* start, const rif_list* candidates,
                                         const bicontact_curve* curve, bicontact_point* out);
[[nodiscard]] int section_insert_point(bicontact_curve* curve, const bicontact_point* p,
                                       const rif_list* list, std::int32_t s);
[[nodiscard]] int section_insert_allowed(const bicontact_point* p, const bicontact_curve* curve,
                                         std::int32_t k);
void section_mark_used(rif_list* list, const bicontact_curve* curve);
// 1, or -1 for a degenerate record or a file that cannot be opened.
[[nodiscard]] int section_window_write(const bicontact_point* p, const char* name, double r);
void sections_keep_vertical(bicontact_curve* list, const tool_shape* tool, double angle);
// 0, or -1 when an insertion fails; the joined sections leave the list and are freed.
[[nodiscard]] int sections_join(bicontact_curve** list, double height);
void curve_params_arc_length(bicontact_curve* list);
void curve_show_centres(const bicontact_curve* c);
void corner_show(const bicontact_point* p);

// The run's section corner list and traced sections (boundary loop statics): the corner list is
// made anew for each boundary, the sections are handed on to the curve pass.
[[nodiscard]] rif_list* rest_section_rif();
[[nodiscard]] rif_list* rest_section_rif_renew();
[[nodiscard]] bicontact_curve** rest_section_list();
// Frees both.
void rest_sections_free();

}  // namespace tarnwick
