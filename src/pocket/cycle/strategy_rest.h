// Rest areas of a rest pass: the corners of the reference tool's centre path where the larger
// reference tool touches two walls at once become small closed contours (arcs of the reference
// circle around the corner and the wall pieces between the touches), stored in REST; each is
// then pocketed on its own with the current tool, with its start point in the area's corner.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "pocket/cycle/pocket_run.h"
#include "pocket/kernel/elem.h"
#include "pocket/strategy/pocket_rest_dump.h"

namespace tarnwick {

inline constexpr int rest_candidates_max = 10000;
// Reference radii below this shrink the tolerance by a further factor rest_tolerance_base.
inline constexpr double rest_small_radius = 1.0;
// Reference radii above this double the tolerance.
inline constexpr double rest_large_radius = 20.0;
// Touches closer than this share of the reference radius are joined without a wall piece.
inline constexpr double rest_touch_join = 0.03;
// A candidate at the touch itself counts only when its corner lies this share of the radius away.
inline constexpr double rest_corner_skip = 0.6;
// Duplicate candidates: touches within this multiple of the tolerance.
inline constexpr double rest_touch_dup = 10.0;

inline constexpr int rest_error_none_found = 3251;
inline constexpr int rest_error_dump = 3252;
inline constexpr int rest_error_tool = 3253;
inline constexpr int rest_error_short = 3255;

// One touch of a reference-path corner on a wall element. touch.elem is the 0-based index of
// the wall element.
struct rest_candidate {
    std::int32_t state;  // 0 free, 1 consumed, 2 in the area being built
    std::int32_t side;   // -1 or +1
    std::int32_t index;  // MAIN entry of the wall contour
    pt2 corner;
    contour_pos touch;
};

// What a rest run calls: the contour dump reader (fills SPAN and the reference radius; 1 or
// failure 0) and the pocketing of the single INPUT area (the level runner, or the collection
// for the pocket-by-pocket run). They start as the run stage's own; tests replace them. An
// unset entry makes the run report error 3252 or skip the pocketing.
struct rest_run_hooks {
    int (*load_dump)(double* radius) = rest_dump_load_span;
    int (*pocket_area)(int orientation) = pocket_rest_area_pocket;
};
// The table a rest run calls, kept between runs on purpose (wiring; defined in strategy_rest.cpp).
extern rest_run_hooks g_rest_run_hooks;

int pocket_rest_areas_run(const char* layer, double radius);
int rest_areas_find(double radius);
int rest_corner_candidates(const pocket_element* wall, int n, int index, double radius,
                           rest_candidate* cands, int count);
int rest_area_build(double radius, rest_candidate* cands, int n);
int rest_next_touch(const rest_candidate* cands, int n, int cur, const pocket_element* wall,
                    int wn, int free_only, double radius);
int rest_corner_partner(const rest_candidate* cands, int n, int cur);
int rest_wall_piece_middle(const pocket_element* wall, int n, const contour_pos* from,
                           const contour_pos* to, contour_pos* out);
[[nodiscard]] int rest_piece_uncut(const contour_pos* pos, double radius);
int rest_add_inner_islands(const char* layer, const pocket_element* contour, int n,
                           int orientation);
int contour_point_at_fraction(const pocket_element* contour, int n, double fraction, pt2* out);
double contour_distance_along(const pocket_element* contour, int n, const contour_pos* from,
                              const contour_pos* to);
int rest_joint_class(const pocket_element* e1, const pocket_element* e2, int* cls);
void arc_orient_after(pocket_element* arc, const pocket_element* prev);

}  // namespace tarnwick
