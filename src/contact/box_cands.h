// Box candidates: before the guide-curve engines test triangles one by one, the axis-aligned
// box of each item bounds the height at which the cutter could rest on it. The boxes within
// reach of a tool position are collected into a list sorted highest first, so that a scan
// can stop at the first box that lies below the best contact found so far. Two sets of box
// arrays are kept, one per engine (A for facet arrays, B for triangle lists).
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct tool_shape;

struct box_cand {
    std::int32_t item;
    double height;
};

struct box_cand_list {
    std::int32_t complete;    // 1 when every box within reach found room
    std::int32_t count;
    std::int32_t capacity;
    std::int32_t last_pos;    // position in the caller's index list of the last box, or -1
    std::int32_t last_index;  // item number of the last box examined
    box_cand* items;          // highest first
};

// Box heights within this of each other compare equal.
inline constexpr double box_cand_tie_tol = 1e-5;
// The probe point starts this far below the box.
inline constexpr double box_probe_depth = 10.0;
// Torus: the flat bottom rests on the box while the gap past the flat part is below this.
inline constexpr double box_torus_flat_tol = 1e-5;
// The 45-degree turn of the diagonal extents.
inline constexpr double box_diag_factor = 0.70710678;

// A list with room for capacity candidates (at least 1); null when memory runs out.
[[nodiscard]] box_cand_list* box_candidates_new(std::int32_t capacity);
void box_candidates_free(box_cand_list* list);
using box_cand_list_owner = owner<box_cand_list, box_candidates_free>;

void boxes_set_a(const vec3* lower, const vec3* upper);
void boxes_set_b(const vec3* lower, const vec3* upper);
// The diagonal extents (u, v) per item, shared by both sets; null pairs switch the diagonal
// test off.
void boxes_diag_set(const pt2* lower, const pt2* upper);

// Refill the list from set A or B: the candidate count, or -1 when the list ran full (the
// stored part is sorted and valid). A null list or a set without arrays gives 0 candidates.
int boxes_candidates_a(box_cand_list* list, const std::int32_t* items, std::int32_t count,
                       const tool_shape* tool, const vec3* pos);
int boxes_candidates_b(box_cand_list* list, const std::int32_t* items, std::int32_t count,
                       const tool_shape* tool, const vec3* pos);

// 1 with p->z raised to the resting height on the box when the cutter reaches it, else 0.
int flat_box_height(const vec3* lower, const vec3* upper, double radius, vec3* p);
int ball_box_height(const vec3* lower, const vec3* upper, double radius, vec3* p);
int torus_box_height(const vec3* lower, const vec3* upper, double radius, double corner,
                     vec3* p);
// 0 when the heights differ by less than 1e-5, 1 when a is lower, -1 when higher.
[[nodiscard]] int cmp_candidate_height(const void* a, const void* b);

}  // namespace tarnwick
