// Clean-up of a list of traced bi-contact curves before they are linked into a network:
// splits at kinks, width jumps and touching ends, cuts into monotone height runs, extends
// ends down to lower curves, empties short and covered curves. Every operation returns the
// possibly new head; split-off pieces go in front of the list and curves are emptied (count 0),
// never freed.
#pragma once

#include <cstdint>

namespace tarnwick {

struct bicontact_curve;
struct bicontact_point;
struct vec3;

inline constexpr double cleanup_kink_cos = 0.866;
inline constexpr double cleanup_width_factor = 2.0;
inline constexpr double cleanup_flat_step = 0.001;
inline constexpr double cleanup_gap = 20.0;
inline constexpr double cleanup_cover_dist = 0.6;
inline constexpr double cleanup_touch_end = 0.005;
inline constexpr double cleanup_lower_slack = 0.02;
inline constexpr double cleanup_down_cos = 0.7;
inline constexpr double cleanup_no_end = 100000.0;
inline constexpr double cleanup_tol = 0.00001;

[[nodiscard]] bicontact_curve* bicontact_split_kinks(bicontact_curve* list, bicontact_curve* curve);
[[nodiscard]] bicontact_curve* bicontact_list_split_kinks(bicontact_curve* list);
int bicontact_monotone_start(const bicontact_curve* curve, std::int32_t* first, std::int32_t* last);
[[nodiscard]] bicontact_curve* bicontact_split_monotone(bicontact_curve* curve, bicontact_curve* list);
[[nodiscard]] bicontact_curve* bicontact_list_split_monotone(bicontact_curve* list);
[[nodiscard]] bicontact_curve* bicontact_curve_split_crossed(bicontact_curve* list, bicontact_curve* curve);
[[nodiscard]] bicontact_curve* bicontact_list_split_touching(bicontact_curve* list);
[[nodiscard]] bicontact_curve* bicontact_split_at_touch(std::int32_t index, bicontact_curve* list,
                                                        bicontact_curve* curve, const vec3* point);
double bicontact_nearest_lower_end(const bicontact_curve* list, const vec3* q, const bicontact_curve* excluded,
                                   vec3* end);
int bicontact_extend_down(bicontact_curve* list_a, const bicontact_curve* list_b, double x);
int bicontact_clean_short(bicontact_curve* list, double m);
int bicontact_meets_curve(const bicontact_curve* c, double x, vec3* out, int at_end, const bicontact_curve* k);
int bicontact_extend_to_curves(bicontact_curve* list, double x);
int bicontact_trim_turn_back(bicontact_curve* list);

}  // namespace tarnwick
