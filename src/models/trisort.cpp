// Triangle selections in index and pair form: building, filling (with the pair form's offsets,
// vertex rotation and top sort), reading, removal and compaction.
#include "models/trisort.h"

#include <algorithm>

#include "geom/sort.h"

namespace tarnwick {
namespace {

// Builds a list of triangles to be worked from the highest top down, and lets entries be dropped
// while the list is in use. trisort_init makes the lists and must come before trisort_fill; the
// reading functions then test indices first and fall back to pairs. Pair entries point straight
// into the triangle lists of the model and its parts, so those lists must stay in place as long as
// the selection is used. trisel_remove only marks an entry, and trisel_compact later closes the
// gaps.
tri_pair* pair_items(const counted_array* list) { return static_cast<tri_pair*>(list->items); }

// Appends one entry per triangle, all with the same offset. A missing list counts as success,
// since a model or part may have no triangles.
bool push_pairs(counted_array* pairs, trilist* tris, float offset) {
    if (tris == nullptr) return true;
    for (std::int32_t k = 0; k < tris->count; ++k) {
        tri_pair p{};
        p.tri = &tris->items[k];
        p.offset = offset;
        if (quad_list_push(pairs, &p) < 0) return false;
    }
    return true;
}

void tri_box(const tri3& t, vec3* min, vec3* max) {
    *min = t.v[0];
    *max = t.v[0];
    for (int k = 1; k < 3; ++k) {
        min->x = std::min(min->x, t.v[k].x);
        min->y = std::min(min->y, t.v[k].y);
        min->z = std::min(min->z, t.v[k].z);
        max->x = std::max(max->x, t.v[k].x);
        max->y = std::max(max->y, t.v[k].y);
        max->z = std::max(max->z, t.v[k].z);
    }
}

}  // namespace

// Only the lists of the chosen form are made, and trisort_fill relies on that to tell the forms
// apart. If one of the three pair lists fails, those already made are freed again.
int trisort_init(tri_selection* sel, const trisort_context* ctx) {
    if (sel == nullptr || ctx == nullptr || ctx->m == nullptr) return -1;
    if (ctx->multi_surface != 0) {
        sel->pairs = quad_list_new(trisort_pair_capacity);
        sel->pairs2 = quad_list_new(trisort_pair_capacity);
        sel->pairs3 = quad_list_new(trisort_pair_capacity);
        if (sel->pairs == nullptr || sel->pairs2 == nullptr || sel->pairs3 == nullptr) {
            trisort_free(sel);
            return -1;
        }
        return 1;
    }
    const std::int32_t n = ctx->m->tris != nullptr ? ctx->m->tris->count : 0;
    sel->indices = int_list_new(n);
    return sel->indices != nullptr ? 1 : -1;
}

int trisort_fill(tri_selection* sel, const trisort_context* ctx, tool_shape* out) {
    if (sel == nullptr || ctx == nullptr || ctx->m == nullptr) return -1;
    const model* m = ctx->m;
    if (sel->indices != nullptr) {
        (void)int_list_reset(sel->indices);
        const std::int32_t n = m->tris != nullptr ? m->tris->count : 0;
        for (std::int32_t k = 0; k < n; ++k)
            if (int_list_push(sel->indices, k) < 0) return -1;
        // The index form has a single cutter, so the out shape is optional here, while the pair
        // form below requires it.
        if (out != nullptr && m->tool != nullptr) *out = *m->tool;
        return 1;
    }
    if (sel->pairs == nullptr || m->tool == nullptr || out == nullptr) return -1;
    (void)counted_array_clear(sel->pairs);
    trisort_marked_surface_set(0);
    // Offsets are first taken against the model's own radius, because the largest radius is known
    // only after the walk over the parts.
    const double model_radius = m->tool->radius;
    if (!push_pairs(sel->pairs, m->tris, 0.0f)) return -1;
    if (m->tris != nullptr && model_radius > out->radius) *out = *m->tool;
    for (model_part* p = m->parts; p != nullptr; p = p->next) {
        if (!push_pairs(sel->pairs, p->tris, static_cast<float>(p->tool.radius - model_radius)))
            return -1;
        if (p->tool.radius > out->radius) *out = p->tool;
        if (p->marked != 0) trisort_marked_surface_set(1);
    }
    // Moves the offsets from the model's radius to the largest one. With a model radius of 5, a
    // part radius of 8 and an out radius starting at 0, the first offsets are 0 and 3, the shift
    // is 3, and the final offsets are -3 and 0.
    const double shift = out->radius - model_radius;
    tri_pair* items = pair_items(sel->pairs);
    for (std::int32_t k = 0; k < sel->pairs->count; ++k)
        items[k].offset = static_cast<float>(static_cast<double>(items[k].offset) - shift);
    // Must come before the sort, because cmp_tri_top_desc reads only the first vertex as the
    // triangle's top.
    trisel_rotate_tops(sel);
    if (sort_records(items, static_cast<std::size_t>(sel->pairs->count), sizeof(tri_pair),
                     cmp_tri_top_desc) == 0)
        return -1;
    return 1;
}

void trisort_free(tri_selection* sel) {
    if (sel == nullptr) return;
    (void)int_list_free(sel->indices);
    (void)counted_array_free(sel->pairs);
    (void)counted_array_free(sel->pairs2);
    (void)counted_array_free(sel->pairs3);
    sel->indices = nullptr;
    sel->pairs = sel->pairs2 = sel->pairs3 = nullptr;
}

int surface_is_marked(const trisort_context* ctx, int n) {
    if (ctx == nullptr || ctx->m == nullptr || n <= 0) return 0;
    const model_part* p = ctx->m->parts;
    // Steps n - 1 times from the head of the list, so n = 1 is the first part; a list that is too
    // short ends in null.
    for (int k = 1; p != nullptr && k < n; ++k) p = p->next;
    return p != nullptr && p->marked != 0 ? 1 : 0;
}

// Removed entries are still counted until trisel_compact has run.
int trisel_count(const tri_selection* sel) {
    if (sel == nullptr) return 0;
    if (sel->indices != nullptr) return sel->indices->count;
    if (sel->pairs != nullptr) return sel->pairs->count;
    return 0;
}

tri3* trisel_get(const tri_selection* sel, int i) {
    if (sel == nullptr || i < 0 || i >= trisel_count(sel)) return nullptr;
    if (sel->indices != nullptr) {
        // A removed entry holds -1 and fails the range test, so it gives null just as a removed
        // pair does.
        const std::int32_t k = sel->indices->items[i];
        return sel->tris != nullptr && k >= 0 && k < sel->tris->count ? &sel->tris->items[k]
                                                                       : nullptr;
    }
    if (sel->pairs != nullptr) return pair_items(sel->pairs)[i].tri;
    return nullptr;
}

// For an entry out of range or removed, min and max keep the caller's values.
void trisel_item_bbox(const tri_selection* sel, int i, vec3* min, vec3* max) {
    if (sel == nullptr || min == nullptr || max == nullptr || i < 0 || i >= trisel_count(sel))
        return;
    if (sel->indices != nullptr) {
        const std::int32_t k = sel->indices->items[i];
        if (k < 0 || sel->item_min == nullptr || sel->item_max == nullptr) return;
        *min = sel->item_min[k];
        *max = sel->item_max[k];
        return;
    }
    // pairs cannot be null here: without either list the count is 0 and every i was refused above.
    const tri3* t = pair_items(sel->pairs)[i].tri;
    if (t != nullptr) tri_box(*t, min, max);
}

// In the index form removed entries still count towards the box, as it is the stored box of the
// whole list. In the pair form they are left out, and min and max stay untouched when no entry is
// left.
void trisel_bbox(const tri_selection* sel, vec3* min, vec3* max) {
    if (sel == nullptr || min == nullptr || max == nullptr) return;
    if (sel->indices != nullptr) {
        if (sel->tris == nullptr) return;
        *min = sel->tris->min;
        *max = sel->tris->max;
        return;
    }
    if (sel->pairs == nullptr) return;
    bool first = true;
    const tri_pair* items = pair_items(sel->pairs);
    for (std::int32_t k = 0; k < sel->pairs->count; ++k) {
        if (items[k].tri == nullptr) continue;  // removed, not yet compacted
        vec3 a{}, b{};
        tri_box(*items[k].tri, &a, &b);
        if (first) {
            *min = a;
            *max = b;
            first = false;
            continue;
        }
        min->x = std::min(min->x, a.x);
        min->y = std::min(min->y, a.y);
        min->z = std::min(min->z, a.z);
        max->x = std::max(max->x, b.x);
        max->y = std::max(max->y, b.y);
        max->z = std::max(max->z, b.z);
    }
}

// The entry keeps its place, so the numbers of the other entries stay valid during a pass.
void trisel_remove(tri_selection* sel, int i) {
    if (sel == nullptr || i < 0 || i >= trisel_count(sel)) return;
    if (sel->indices != nullptr)
        sel->indices->items[i] = -1;
    else
        pair_items(sel->pairs)[i].tri = nullptr;
}

// The write position never passes the read position, so entries can be moved down within the same
// array: indices 4, -1, 7 become 4, 7 with a count of 2. Entry numbers taken before the call no
// longer hold.
void* trisel_compact(tri_selection* sel) {
    if (sel == nullptr) return nullptr;
    if (sel->indices != nullptr) {
        std::int32_t w = 0;
        for (std::int32_t r = 0; r < sel->indices->count; ++r)
            if (sel->indices->items[r] != -1) sel->indices->items[w++] = sel->indices->items[r];
        sel->indices->count = w;
        return sel->indices;
    }
    if (sel->pairs == nullptr) return nullptr;
    tri_pair* items = pair_items(sel->pairs);
    std::int32_t w = 0;
    for (std::int32_t r = 0; r < sel->pairs->count; ++r)
        if (items[r].tri != nullptr) items[w++] = items[r];
    sel->pairs->count = w;
    return sel->pairs;
}

// This changes the triangles of the model and its parts themselves, not copies. The vertices are
// turned cyclically, which keeps their winding.
void trisel_rotate_tops(tri_selection* sel) {
    if (sel == nullptr || sel->pairs == nullptr) return;
    tri_pair* items = pair_items(sel->pairs);
    for (std::int32_t k = 0; k < sel->pairs->count; ++k) {
        tri3* t = items[k].tri;
        if (t == nullptr) continue;
        const double z0 = t->v[0].z, z1 = t->v[1].z, z2 = t->v[2].z;
        const tri3 old = *t;
        // v[1] is tested first and wins a tie with either other vertex; v[2] wins a tie with v[0].
        // Heights 1, 5, 3 put v[1] first, followed by v[2] and v[0].
        if (z1 >= z0 && z1 >= z2)
            *t = tri3{{old.v[1], old.v[2], old.v[0]}};
        else if (z2 >= z1 && z2 >= z0)
            *t = tri3{{old.v[2], old.v[0], old.v[1]}};
    }
}

// Reads through tri without a null test, so a list with removed entries must be compacted before
// it is sorted with this.
int cmp_tri_top_desc(const void* a, const void* b) {
    const double za = static_cast<const tri_pair*>(a)->tri->v[0].z;
    const double zb = static_cast<const tri_pair*>(b)->tri->v[0].z;
    if (za < zb) return 1;
    if (za > zb) return -1;
    return 0;
}

}  // namespace tarnwick
