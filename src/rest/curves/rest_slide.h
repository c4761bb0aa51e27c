// Sliding tool positions of the rest cycle until the tool stands free: a position is free when
// the tool dropped there from above the model does not come to rest above it; a target is
// slid from an origin by keeping it when the whole straight move is free, or else by the
// farthest free point of the move. Point lists are slid point by point and refined where the
// slid path bends. Used for the plines and fillets of cutters other than a ball, and after the
// ball's contact along rays (which sees the sphere only, not the shank above it). The drop
// covers the whole vertical tool, so a free position is also free for a straight lift.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

struct model;
struct point_list;

// The halving search of the farthest free point stops at this step, or at slide_fine_rel of the
// tool radius when that is smaller. The boundary between clear and blocked moves with the last
// bits of the model; a halving stopped at a coarse step lands a whole step apart wherever that
// boundary lies at one of its samples, so it runs on until its step is far below the lengths
// that later decisions on the path (the point reduction's first pass, at a ten-thousandth of
// the tolerance) compare with.
inline constexpr double slide_min_step = 0.0001;
inline constexpr double slide_fine_rel = 1e-9;
inline constexpr double slide_tol = 0.00001;
// A slide drops the tool along its move onto the items of its cell that come within the tool
// of the move in plan and high enough to hold it (with this part of the lengths in play as
// room for rounding), unless more than slide_near_max of them do.
inline constexpr double slide_near_pad_rel = 1e-7;
inline constexpr std::int64_t slide_near_max = 4096;
// A position stands clear when the tool rests at most this many tool radii above it (the
// rounding of the drop; the free test's band of the model's smallest step is for origins).
inline constexpr double rest_clear_rel_tol = 1e-9;
// Bend factors of the refinement after sliding: ball, flat tool, torus with a small corner.
inline constexpr double slide_bend_factor = 5.0;
inline constexpr double slide_bend_factor_flat = 1.5;
inline constexpr double slide_bend_factor_torus = 3.0;
// The refinement of a slid ball path also splits a segment whose middle lies deeper in the
// material than this part of the model's smallest step: the path's later reduction may take
// the other part.
inline constexpr double slide_chord_depth = 0.5;
// plist_break_cutting_moves samples a move at most this fraction of the tool radius (and the
// model's largest step) apart, and at most this many times.
inline constexpr double slide_chord_sample = 0.25;
inline constexpr double slide_chord_samples_max = 100000.0;
// Between two samples that stand clear within the smallest step, a move can pass deeper into
// the tool where an edge or a vertex of the model crosses its rounded surface: by at most the
// sagitta s^2 / (8 rho) of the piece s between the samples, rho the radius of that surface (the
// corner radius, the ball's radius; for a flat end, whose rim is sharp, its radius in plan, and
// the rise or fall of the move between two samples). The samples lie close enough to keep this
// within this part of the smallest step.
inline constexpr double slide_chord_sag = 0.2;
// The samples of a flat bottom that plist_break_cutting_moves drops are screened by the
// triangles near them (plist_cut_check). Shares of the lengths in play (the coordinates, a
// triangle's extent and rise, the tool) that cover, with room to spare, the rounding of a
// contact (a steep face's plane divides by down to 1e-7) and the drop's inside test, widened
// by 1e-7 of the triangle.
inline constexpr double slide_screen_round_rel = 1e-7;
inline constexpr double slide_screen_widen_rel = 1e-6;

// 1 when the tool stands free at the point (nothing touched, or resting below the point's z
// plus the model's smallest step), 0 when blocked. cells/n are the candidate items of the
// model (null: every item); each part uses its own grid cell.
[[nodiscard]] int rest_point_free(model* m, const vec3* point, const std::int32_t* cells, std::int32_t n);
// rest_point_free with the candidates of the model's facet grid cell at the point, as
// rest_point_slide tests its origin.
[[nodiscard]] int rest_point_free_at(model* m, const vec3* point);
// 1 when the tool stands clear at the point: it rests no higher than the point (within
// rest_clear_rel_tol of the radius), 0 when blocked.
[[nodiscard]] int rest_point_clear(model* m, const vec3* point, const std::int32_t* cells, std::int32_t n);
// 1 when the tool shrunk by depth about its reference point (a ball about its centre, a torus
// about its ring) stands clear at the point: the point lies at most depth inside the material,
// measured across the surface, where the drop would count a whole wall that the tool grazes.
// The cell of the model's grid at the point gives the candidates.
[[nodiscard]] int rest_point_within(model* m, const vec3& point, double depth);
// Keeps the target when the straight move from the origin stays clear, else moves it to the
// farthest clear point of the move (within slide_fine_rel of the radius). 1, or -1 when the origin is not
// free. Without cells the cell of the model's grid at the origin is used.
int rest_point_slide(model* m, vec3* target, const vec3* origin, const std::int32_t* cells, std::int32_t n);
// The free test of the origin last slid from, for a caller that slides target after target
// from few origins (the points of a path line that share their station): free is -1 before
// any test, else its answer at origin.
struct rest_origin_memo {
    vec3 origin{};
    int free = -1;
};
// rest_point_slide with the cell of the model's grid at the origin, whose free test is made
// only when the memo holds none for the same origin (bit for bit).
int rest_point_slide_memo(model* m, vec3* target, const vec3* origin, rest_origin_memo* memo);
// Slides every point of the list from the origin (keep_z: from the origin at the point's z),
// then inserts slid midpoints where the result bends until a round inserts nothing. 1, or -1
// when an origin is blocked or memory runs out.
// A memo (used only without cells) carries the origin's free test from call to call.
int plist_slide_free(model* m, point_list* list, const vec3* origin, int keep_z, const std::int32_t* cells,
                     std::int32_t n, rest_origin_memo* memo = nullptr);
// As plist_slide_free with every point's own second vector as its origin; an inserted point's
// origin is interpolated from the second vectors at its parameter. A point (or a midpoint)
// whose origin is blocked is left as it is (inserted midpoints: not inserted); -1 only when
// memory runs out.
int plist_slide_free_own(model* m, point_list* list);
// The check of a ball path contacted along rays from the origin (null: each point's own second
// vector): a point where the whole tool stands clear stays, any other slides from the origin
// as in plist_slide_free, and one whose origin is blocked is left as it is; when a point moved
// by more than the model's smallest step, slid midpoints go in where the path bends or its
// straight move cuts in (none where their origin is blocked). 1, or -1 when memory runs out.
// origin_memo carries the free test of a given origin from call to call.
int plist_slide_blocked(model* m, point_list* list, const vec3* origin, rest_origin_memo* origin_memo = nullptr);

// The last check before a rest path is emitted: a point where the tool stands deeper than the
// model's smallest step in the material (rest_point_within), one that no slide could free,
// becomes a break, so that the runs end beside it and the links lift from free points. The
// number of points broken.
int plist_break_blocked(model* m, point_list* list);

// The work of plist_break_cutting_moves: the samples its moves were cut into and the drops of
// the tool made at them. A flat bottom's samples are screened: one where no triangle that could
// hold the tool up comes near stands clear without a drop. With screened off every sample is
// dropped (the brute force that the screen must agree with).
struct plist_cut_check {
    bool screened = true;
    std::int64_t samples = 0;
    std::int64_t drops = 0;
};

// The check of the straight moves that follows plist_break_blocked: every move between two
// points that are not breaks (deleted points between them left out, as the emission leaves
// them) is sampled at most a quarter of the tool radius
// and the model's largest step apart (at least at its middle when it is longer than twice the
// model's smallest step); where
// the tool shrunk by the model's smallest step does not stand clear at a sample
// (rest_point_within; a rounded cutter's samples also close enough that the move cannot sag
// between them by more than slide_chord_sag of that step), a break goes in at the segment's middle, so that the run ends before the
// move and the emitter links the pieces, over the clearance plane when the link would cut. The
// number of breaks put in (a segment too short in parameter for one breaks its later point).
// check, when given, receives the count of samples and drops (added to what it holds).
int plist_break_cutting_moves(model* m, point_list* list, plist_cut_check* check = nullptr);

}  // namespace tarnwick
