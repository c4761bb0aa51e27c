// Triangle selections: the model's triangles in the order the Z-level code works through them,
// highest first, with removal and compaction between passes. The index form holds indices into
// the model's triangle list (already sorted highest top first by the loader); the pair form,
// used when the model carries further surfaces, holds (triangle, offset) pairs over the model's
// and all its parts' triangles, sorted here by each triangle's top. A pair's offset is its
// surface's cutter radius minus the largest cutter radius of the model, so 0 or negative.
#pragma once

#include <cstdint>

#include "geom/model.h"
#include "geom/tlist.h"
#include "geom/trilist.h"
#include "geom/types.h"

namespace tarnwick {

// One entry of the pair form; a removed entry has a null triangle. The record is 16 bytes so
// that a 64-bit pointer fits; reserved is always 0.
struct tri_pair {
    tri3* tri;
    float offset;
    std::int32_t reserved;
};
static_assert(sizeof(tri_pair) == quad_item_size);

// Owned by the caller, who sets tris, item_min and item_max before trisort_init. The form in
// use is the one whose list exists: indices when set, else pairs.
struct tri_selection {
    trilist* tris;
    std::int32_t level_int;  // two fields of the Z-level code, left alone here
    void* level_ptr;
    int_list* indices;  // index form; a removed entry is -1
    vec3* item_min;
    vec3* item_max;
    counted_array* pairs;   // pair form: tri_pair entries
    counted_array* pairs2;  // two further pair lists for the Z-level code
    counted_array* pairs3;
};

// What the selection reads of the Z-level code's level context: the model and whether it was
// loaded with further surfaces (which selects the pair form).
struct trisort_context {
    const model* m;
    std::int32_t multi_surface;
};

inline constexpr std::int32_t trisort_pair_capacity = 1000;

// Makes the lists of the form the context selects: 1, or -1 when a list cannot be made.
[[nodiscard]] int trisort_init(tri_selection* sel, const trisort_context* ctx);
// Fills the selection; in the pair form the out shape becomes the largest cutter met (it
// starts as the caller gave it) and the marked-surface flag is set anew. 1, or -1 when a list
// cannot grow.
[[nodiscard]] int trisort_fill(tri_selection* sel, const trisort_context* ctx, tool_shape* out);
// Frees the four lists and clears their fields.
void trisort_free(tri_selection* sel);
// 1 when part n (from 1 in the model's part list) exists and is marked; 0 for n = 0 or a
// missing part.
[[nodiscard]] int surface_is_marked(const trisort_context* ctx, int n);

[[nodiscard]] int trisel_count(const tri_selection* sel);
// The triangle of entry i, or null when the selection has neither list.
[[nodiscard]] tri3* trisel_get(const tri_selection* sel, int i);
void trisel_item_bbox(const tri_selection* sel, int i, vec3* min, vec3* max);
// Index form: the whole triangle list's own box; pair form: the union of the pairs' boxes.
void trisel_bbox(const tri_selection* sel, vec3* min, vec3* max);
void trisel_remove(tri_selection* sel, int i);
// Drops the removed entries in order; the list (int_list* or counted_array*), or null.
void* trisel_compact(tri_selection* sel);
// Rotates every paired triangle in place so that its highest vertex comes first; on ties the
// later vertex wins.
void trisel_rotate_tops(tri_selection* sel);
// 1 when a's first vertex lies lower than b's, -1 when higher, 0 when level.
[[nodiscard]] int cmp_tri_top_desc(const void* a, const void* b);

}  // namespace tarnwick
