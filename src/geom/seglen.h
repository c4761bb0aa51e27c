// The segment-length index: the segments of a stretch of a point list ordered by length, which
// the windowed point reduction walks from the shortest and keeps sorted while a removed point
// replaces two segments by one. The index holds point indices, so the list must not gain or
// lose points while it is in use.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"

namespace tarnwick {

struct point_list;

struct seglen_entry {
    double length;        // 3D distance between the two points
    std::int32_t first;   // index of the segment's first point
    std::int32_t second;  // index of its second point
};
static_assert(sizeof(seglen_entry) == 16);

struct seglen_index {
    std::int32_t capacity;  // points in the range: an upper bound of the entries
    std::int32_t count;
    seglen_entry* entries;  // ascending by length
};

// Entries shorter than length minus this are skipped by the bisection of seglen_index_find.
inline constexpr double seglen_find_tol = 1e-5;

// The segments (k - 1, k), k = start + 1 .. end, whose two points both have point type 0 or 1.
// Null when the list is empty, the range lies outside it, or memory runs out.
[[nodiscard]] seglen_index* seglen_index_new(const point_list* list, int start, int end);
void seglen_index_free(seglen_index* index);
using seglen_index_owner = owner<seglen_index, seglen_index_free>;
// Position of the entry of segment (first, second) of about that length, or -1.
[[nodiscard]] int seglen_index_find(const seglen_index* index, double length, int first, int second);
// Where an entry of length x goes: the first entry longer than x, or count.
[[nodiscard]] int seglen_index_upper(const seglen_index* index, double x);
// Removes the entry at position from and puts entry where seglen_index_upper placed it (to):
// at position to - 1 when from < to, at position to when the new entry belongs at or before
// from. Nothing for positions outside the index.
void seglen_index_insert(seglen_index* index, int from, int to, const seglen_entry* entry);

}  // namespace tarnwick
