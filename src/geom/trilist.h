// Growable triangle lists with a running bounding box, in double (trilist) and single
// (ftrilist) precision: the model readers and the Z-level and contact code collect surface
// triangles in them. Also the destructor of the small count-and-buffer records.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct trilist {
    std::int32_t count;
    std::int32_t capacity;
    vec3 min;  // (1e10, 1e10, 1e10) when empty
    vec3 max;  // (-1e10, -1e10, -1e10) when empty
    tri3* items;
};

struct ftrilist {
    std::int32_t count;
    std::int32_t capacity;
    float min_x, min_y, min_z;
    float max_x, max_y, max_z;
    ftri3* items;
};

struct counted_buffer {
    std::int32_t count;
    void* data;
};

// The empty box of both lists (not the largest double).
inline constexpr double trilist_empty_box = 1e10;
inline constexpr std::int32_t trilist_min_capacity = 2;
inline constexpr std::int32_t ftrilist_min_capacity = 3;

// Capacity max(capacity, 2); null when memory runs out.
[[nodiscard]] trilist* trilist_new(std::int32_t capacity);
// The new count, or -1 for a null list or item array or a failed growth. A full list grows to
// trunc(capacity x 1.5).
int trilist_append(trilist* list, const tri3& t);
int trilist_free(trilist* list);
using trilist_owner = owner<trilist, trilist_free>;

// Capacity max(capacity, 3); null when memory runs out.
[[nodiscard]] ftrilist* ftrilist_new(std::int32_t capacity);
int ftrilist_append(ftrilist* list, const ftri3& t);
void ftrilist_free(ftrilist* list);
using ftrilist_owner = owner<ftrilist, ftrilist_free>;

void counted_buffer_free(counted_buffer* buffer);
using counted_buffer_owner = owner<counted_buffer, counted_buffer_free>;

}  // namespace tarnwick
