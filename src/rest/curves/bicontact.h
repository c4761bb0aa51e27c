// Bi-contact curves: chains of tool positions along a valley of the model where the tool
// touches two flanks at once. Each point holds the two contacts and the tool centre (the
// layout of a rest-information record, so records are copied in as they are). Here: the curve
// record and its list, copying, adding points (with the claiming of rest-information records
// while a curve is traced), lengths, compaction, reversal, and the point and pair tests that
// the tracing, the list clean-up and the zone strategies share.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rif.h"

namespace tarnwick {


struct bicontact_curve {
    std::int32_t count;
    std::int32_t capacity;
    double aux_a;  // carried along by copies; 0 when created
    double aux_b;
    bicontact_point* points;
    double* arc;           // parameter per point, normally the running tool-centre length
    std::uint8_t* flags;   // optional; 0 marks a point for the next compaction
    bicontact_curve* next;
    std::int32_t plain_words[2];  // the two extra words of bicontact_curve_new_plain, zero
};

// Growth of bicontact_curve_add.
inline constexpr std::int32_t bicontact_add_grow = 1000;
inline constexpr double bicontact_tol = 0.00001;
// The claim window is the tracing step times this.
inline constexpr double bicontact_claim_step_factor = 0.995;
inline constexpr double bicontact_claim_radius_factor = 1.1;
// A claimed record stops a trace when it was claimed at least this many adds earlier.
inline constexpr std::int32_t bicontact_claim_age = 3;
inline constexpr std::int32_t bicontact_close_min_points = 51;
inline constexpr double bicontact_near_polyline_dist = 0.1;
inline constexpr double bicontact_near_segment_limit = 0.6;
// Steeper segments than 2 degrees from vertical are cut from the ends.
inline constexpr double bicontact_steep_sin = 0.9993908270190958;
inline constexpr double bicontact_axis_cos_10deg = 0.984807753012208;
inline constexpr double bicontact_opening_jump = 0.35;
inline constexpr double bicontact_rotate_run_tol = 0.1;

// Results of bicontact_curve_add besides the index.
inline constexpr int bicontact_refused = -3;

// Operations on single records, shared with the rest information.
int bicontact_axis(const bicontact_point* p, vec3* out);
void contact_swap(bicontact_point* p);
[[nodiscard]] int slope_consistent3(const bicontact_point* p);

[[nodiscard]] bicontact_curve* bicontact_curve_new(std::int32_t capacity, int with_flags);
int bicontact_curve_free(bicontact_curve* c);
void bicontact_curve_free_list(bicontact_curve* list);
using bicontact_curve_owner = owner<bicontact_curve, bicontact_curve_free>;
using bicontact_list_owner = owner<bicontact_curve, bicontact_curve_free_list>;
[[nodiscard]] bicontact_curve* bicontact_curve_new_plain(std::int32_t capacity);

[[nodiscard]] bicontact_curve* bicontact_curve_copy(bicontact_curve* list, const bicontact_curve* c);
[[nodiscard]] bicontact_curve* bicontact_curve_copy_range(bicontact_curve* list,
                                                          const bicontact_curve* c,
                                                          std::int32_t first, std::int32_t last);
[[nodiscard]] int bicontact_curve_append(bicontact_curve* c, const bicontact_point* p);
[[nodiscard]] int bicontact_curve_insert(bicontact_curve* c, const bicontact_point* p,
                                         std::int32_t index);
// Index of the new point, bicontact_refused (-3) or -1; see the claiming in the source.
[[nodiscard]] int bicontact_curve_add(bicontact_curve* c, const bicontact_point* p, double s,
                                      rif_list* list, int flag);
[[nodiscard]] int bicontact_curve_extend(bicontact_curve* c, const bicontact_point* p, int at_end);
[[nodiscard]] int bicontact_curve_extend_to(bicontact_curve* c, const vec3* position, int at_end);
void bicontact_curve_lengths(bicontact_curve* c);
void bicontact_list_lengths(bicontact_curve* list);
[[nodiscard]] double bicontact_curve_length(const bicontact_curve* c);
void bicontact_curve_compact(bicontact_curve* c);
void bicontact_curve_reverse(bicontact_curve* c);
[[nodiscard]] int bicontact_curve_point_at(const bicontact_curve* c, double s, vec3* out);
double bicontact_curve_nearest(const bicontact_curve* c, const vec3* p, vec3* nearest,
                               std::int32_t* segment);
double bicontact_curve_nearest_segment(const bicontact_curve* c, const seg3* s, vec3* nearest);
int bicontact_tc_direction(const bicontact_curve* c, std::int32_t a, std::int32_t b, vec3* out);
int bicontact_end_direction(const bicontact_curve* c, std::int32_t index, vec3* out);
int bicontact_contact_dirs(const bicontact_point* p, vec3* u1, vec3* u2);
int bicontact_contact_offsets(const bicontact_point* p, vec3* a, vec3* b);
int bicontact_contact_offsets_xy(vec3* a, const bicontact_point* p, vec3* b);
int bicontact_curve_output(const bicontact_curve* c);

// Claim state of one run of the curve generation.
void bicontact_claim_mark();
void bicontact_claim_release(rif_list* list);
// The state itself (in the run state), for the tracing and for tests.
[[nodiscard]] bicontact_claim_state bicontact_claim_get();
// Back to zero (a new run).
void bicontact_claim_reset();

[[nodiscard]] int bicontact_dirs_agree(bicontact_point* p, const bicontact_point* q, int may_swap);
[[nodiscard]] int bicontact_add_test(bicontact_point* p, const bicontact_point* neighbour,
                                     const bicontact_point* second);
[[nodiscard]] int bicontact_bisector_inside(const bicontact_point* a, const bicontact_point* b);
[[nodiscard]] int bicontact_points_crossed(const bicontact_point* p, const bicontact_point* q);
[[nodiscard]] int bicontact_near_polyline(const bicontact_curve* c, const bicontact_point* p);
[[nodiscard]] int bicontact_near_segment(const bicontact_curve* c, std::int32_t index,
                                         const bicontact_point* record, double limit);
[[nodiscard]] int bicontact_turns_back(const vec3* a, const vec3* b, const vec3* c);
[[nodiscard]] int bicontact_widths_similar(const bicontact_point* a, const bicontact_point* b);

void bicontact_curve_shift(bicontact_curve* c, double x);
void bicontact_curve_drop_jumps(bicontact_curve* c, double limit);
[[nodiscard]] int bicontact_curve_trim_steep_ends(bicontact_curve* c);
[[nodiscard]] int bicontact_curve_opening_jump(const bicontact_curve* c);
void bicontact_curve_orient_contacts(bicontact_curve* c);
void bicontact_list_align_contacts(bicontact_curve* list);
[[nodiscard]] int bicontact_curve_has_crossed(const bicontact_curve* c);
// 1, or -1 when an add to b failed.
int bicontact_curve_move_crossed(bicontact_curve* a, bicontact_curve* b);
[[nodiscard]] int bicontact_curve_rotate_closed(bicontact_curve* c);


}  // namespace tarnwick
