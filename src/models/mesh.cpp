// The polyhedron mesh builders. Each reads the file into a chain of named lists, copies every
// face into one list, maps the points into the cycle's coordinates, takes the box, sorts by
// the height of each element's top and fills the per-element extents. The node's arrays come
// from the module's allocation helpers, so that the model loader can take them over.
#include "models/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "geom/csys.h"
#include "geom/frame_workplane.h"
#include "models/model_load.h"
#include "models/named_list.h"
#include "models/polyhedron.h"

namespace tarnwick {

namespace {

// Read while a builder transforms its points, so a change affects later builds and not meshes
// already made.
vec3 g_mesh_scale{1.0, 1.0, 1.0};

// Workplane, model scale factors, then frame A when it is set.
void to_cycle_coordinates(vec3* p) {
    // The order matters: if the workplane shifted x by 10 and the factor were 2, x = 1 would
    // become 22 here, but 12 with the two steps swapped.
    frame_apply_point(p);
    mesh_scale_point(p);
    if (csys_ready() != 0) csys_to_a(p);
}

// All four corners count, here and in the boxes, so each must hold a real point.
double top_z(const facet_rec& f) {
    return std::max(std::max(f.corner[0].z, f.corner[1].z), std::max(f.corner[2].z, f.corner[3].z));
}

double top_z(const tri3& t) { return std::max(std::max(t.v[0].z, t.v[1].z), t.v[2].z); }

// The sign is reversed to put higher tops first: 5 against 3 gives -1, 3 against 5 gives 1, and 5
// against 5.000004 gives 0.
int cmp_tops(double a, double b) {
    if (std::fabs(a - b) < mesh_top_z_tol) return 0;
    return a < b ? 1 : -1;
}

template <std::size_t N>
void extents(const vec3 (&p)[N], vec3* min, vec3* max) {
    *min = p[0];
    *max = p[0];
    // Starts at 1 because the first point has already seeded both ends of the box.
    for (std::size_t i = 1; i < N; ++i) mesh_box_extend(min, max, &p[i]);
}

// Sum of the counts and of the capacities of a chain; false past the int32 range.
bool chain_sizes(const named_list* chain, std::int32_t* count, std::int32_t* room) {
    // Summed in 64 bits so that the total cannot wrap before it is compared with the int32 limit.
    std::int64_t c = 0, r = 0;
    for (const named_list* l = chain; l != nullptr; l = l->next) {
        c += l->count;
        r += l->capacity;
    }
    if (c > INT32_MAX || r > INT32_MAX) return false;
    *count = static_cast<std::int32_t>(c);
    *room = static_cast<std::int32_t>(r);
    return true;
}

template <class Node>
Node* new_node(const char* name, int kind) {
    // The zeroed memory makes every pointer null, next included, so a node given up halfway can go
    // through the normal list free function.
    auto* node = static_cast<Node*>(mem_alloc_zero(sizeof(Node)));
    if (node == nullptr) return nullptr;
    (void)str_copy_bounded(node->name, sizeof node->name, name);  // cut to 127 characters
    node->kind = kind;
    return node;
}

}  // namespace

facet_list* facet98_list_new(std::int32_t n) {
    auto* list = capacity_record_new<facet_list>(n < 2 ? 2 : n);
    if (list == nullptr) return nullptr;
    // The box starts inside out, so that the first point added replaces both ends. A mesh without
    // facets keeps it this way.
    list->min = vec3{trilist_empty_box, trilist_empty_box, trilist_empty_box};
    list->max = vec3{-trilist_empty_box, -trilist_empty_box, -trilist_empty_box};
    return list;
}

void facet98_list_free(facet_list* list) {
    if (list == nullptr) return;
    sys_free(list->items);
    sys_free(list);
}

mesh_node* mesh_from_polyhedron_a(const char* path, const char* name, int kind, int classify) {
    named_list* read = nullptr;
    const int result = polyhedron_read_a(path, &read);
    // Takes ownership before the result is checked, so a chain handed out along with a failure is
    // freed too.
    const named_list_owner chain{read};
    std::int32_t count = 0, room = 0;
    if (result != polyhedron_read_ok || chain == nullptr || !chain_sizes(chain.get(), &count, &room))
        return nullptr;

    mesh_node_owner node{new_node<mesh_node>(name, kind)};
    if (node == nullptr) return nullptr;
    // Room for the summed capacities also holds the summed counts, as long as no list counts more
    // than its capacity.
    node->facets = facet98_list_new(room);
    if (node->facets == nullptr) return nullptr;
    facet_list& list = *node->facets;
    for (const named_list* l = chain.get(); l != nullptr; l = l->next) {
        // list.count is the write position and grows after each copy. Empty lists are skipped,
        // since memcpy must not be given a null pointer even for zero bytes.
        if (l->count > 0) std::memcpy(list.items + list.count, l->facets, sizeof(facet_rec) * static_cast<std::size_t>(l->count));
        list.count += l->count;
    }
    node->minima = capacity_alloc<vec3>(count);
    node->maxima = capacity_alloc<vec3>(count);
    if (node->minima == nullptr || node->maxima == nullptr) return nullptr;
    if (classify != 0) {
        node->diag_min = capacity_alloc<pt2>(count);
        node->diag_max = capacity_alloc<pt2>(count);
        if (node->diag_min == nullptr || node->diag_max == nullptr) return nullptr;
    }

    const bool orient = classify != 0 && csys_ready() != 0;
    for (std::int32_t i = 0; i < count; ++i) {
        facet_rec& f = list.items[i];
        for (vec3& p : f.corner) to_cycle_coordinates(&p);
        // Done after all four corners are transformed, because a negative scale factor can reverse
        // the winding.
        if (orient) facet_orient_ccw(&f);
    }
    if (count > 0) {
        // Seeding with a real corner replaces the inside-out box, whose limits would otherwise
        // bound the result.
        list.min = list.max = list.items[0].corner[0];
        for (std::int32_t i = 0; i < count; ++i) {
            for (const vec3& p : list.items[i].corner) mesh_box_extend(&list.min, &list.max, &p);
        }
    }
    // Must come before the extents are filled: minima[i], maxima[i] and the diagonal arrays belong
    // to items[i] by index alone.
    facet_heap_sort(count, list.items);
    for (std::int32_t i = 0; i < count; ++i) {
        const facet_rec& f = list.items[i];
        extents(f.corner, &node->minima[i], &node->maxima[i]);
        if (classify == 0) continue;
        pt2& lo = node->diag_min[i];
        pt2& hi = node->diag_max[i];
        // The first corner seeds all four limits and the others widen them. A corner at x = 3, y =
        // 1 gives u = 2 * 0.70710678, about 1.414, and v = 4 * 0.70710678, about 2.828.
        for (int k = 0; k < 4; ++k) {
            const vec3& p = f.corner[k];
            const double u = (p.x - p.y) * mesh_diag_factor;
            const double v = (p.x + p.y) * mesh_diag_factor;
            if (k == 0 || u < lo.x) lo.x = u;
            if (k == 0 || v < lo.y) lo.y = v;
            if (k == 0 || u > hi.x) hi.x = u;
            if (k == 0 || v > hi.y) hi.y = v;
        }
    }
    // Until here the owner frees the node on every early return; now the caller owns it.
    return node.release();
}

// Follows the same steps as mesh_from_polyhedron_a, but has no orientation step and no diagonal
// extents.
mesh_node_b* mesh_from_polyhedron_b(const char* path, const char* name, int kind) {
    named_list* read = nullptr;
    const int result = polyhedron_read_b(path, &read);
    const named_list_owner chain{read};
    std::int32_t count = 0, room = 0;
    if (result != polyhedron_read_ok || chain == nullptr || !chain_sizes(chain.get(), &count, &room))
        return nullptr;

    mesh_node_b_owner node{new_node<mesh_node_b>(name, kind)};
    if (node == nullptr) return nullptr;
    node->triangles = trilist_new(room);
    if (node->triangles == nullptr) return nullptr;
    trilist& list = *node->triangles;
    for (const named_list* l = chain.get(); l != nullptr; l = l->next) {
        if (l->count > 0) std::memcpy(list.items + list.count, l->tris, sizeof(tri3) * static_cast<std::size_t>(l->count));
        list.count += l->count;
    }
    node->minima = capacity_alloc<vec3>(count);
    node->maxima = capacity_alloc<vec3>(count);
    if (node->minima == nullptr || node->maxima == nullptr) return nullptr;

    for (std::int32_t i = 0; i < count; ++i) {
        for (vec3& p : list.items[i].v) to_cycle_coordinates(&p);
    }
    if (count > 0) {
        list.min = list.max = list.items[0].v[0];
        for (std::int32_t i = 0; i < count; ++i) {
            for (const vec3& p : list.items[i].v) mesh_box_extend(&list.min, &list.max, &p);
        }
    }
    // The sort key and the boxes look at all three vertices, so this rotation changes neither.
    for (std::int32_t i = 0; i < count; ++i) tri_rotate_top_first(&list.items[i]);
    // qsort leaves the order of triangles with equal tops open.
    if (count > 1) std::qsort(list.items, static_cast<std::size_t>(count), sizeof(tri3), tri_cmp_top_z);
    for (std::int32_t i = 0; i < count; ++i) extents(list.items[i].v, &node->minima[i], &node->maxima[i]);
    return node.release();
}

// The diagonal arrays are null without classify, and a node from a broken-off build may lack
// others, so sys_free does receive null here.
void mesh_list_free_a(mesh_node* list) {
    while (list != nullptr) {
        mesh_node* next = list->next;
        facet98_list_free(list->facets);
        sys_free(list->minima);
        sys_free(list->maxima);
        sys_free(list->diag_min);
        sys_free(list->diag_max);
        sys_free(list);
        list = next;
    }
}

void mesh_list_free_b(mesh_node_b* list) {
    while (list != nullptr) {
        mesh_node_b* next = list->next;
        (void)trilist_free(list->triangles);
        sys_free(list->minima);
        sys_free(list->maxima);
        sys_free(list);
        list = next;
    }
}

void mesh_scale_set(const vec3& factors) { g_mesh_scale = factors; }
vec3 mesh_scale() { return g_mesh_scale; }

vec3* mesh_scale_point(vec3* p) {
    p->x *= g_mesh_scale.x;
    p->y *= g_mesh_scale.y;
    p->z *= g_mesh_scale.z;
    return p;
}

// Both ends are tested separately, without else, because one point has to set both when the box
// starts inside out. A NaN coordinate fails each comparison and leaves the box as it was.
void mesh_box_extend(vec3* min, vec3* max, const vec3* p) {
    if (p->x < min->x) min->x = p->x;
    if (p->y < min->y) min->y = p->y;
    if (p->z < min->z) min->z = p->z;
    if (p->x > max->x) max->x = p->x;
    if (p->y > max->y) max->y = p->y;
    if (p->z > max->z) max->z = p->z;
}

tri3* tri_rotate_top_first(tri3* t) {
    int top = 0;
    if (t->v[1].z > t->v[top].z) top = 1;
    if (t->v[2].z > t->v[top].z) top = 2;
    // The new triangle is built in full before the assignment, so no vertex is overwritten while
    // still needed. With z values 1, 5, 5 the second vertex leads and the order becomes 1, 2, 0.
    if (top == 1) *t = tri3{{t->v[1], t->v[2], t->v[0]}};
    if (top == 2) *t = tri3{{t->v[2], t->v[0], t->v[1]}};
    return t;
}

int tri_cmp_top_z(const void* a, const void* b) {
    return cmp_tops(top_z(*static_cast<const tri3*>(a)), top_z(*static_cast<const tri3*>(b)));
}

int facet_cmp_top_z(const void* a, const void* b) {
    return cmp_tops(top_z(*static_cast<const facet_rec*>(a)), top_z(*static_cast<const facet_rec*>(b)));
}

// Sorts in place in two phases: build the heap, then repeatedly move its root to the end of the
// shrinking range. Tops 1, 3, 2 have 1 at the root; it goes last, then 2 goes before it, leaving
// 3, 2, 1.
void facet_heap_sort(std::int32_t count, facet_rec* facets) {
    if (facets == nullptr || count < 2) return;
    const auto n = static_cast<std::size_t>(count);
    // A heap whose root is the record that sorts last (the lowest top).
    auto sift_down = [facets](std::size_t root, std::size_t end) {
        for (;;) {
            std::size_t child = 2 * root + 1;
            if (child >= end) return;
            // Picks the child with the lower top, since a positive comparison means that the first
            // argument sorts later.
            if (child + 1 < end && facet_cmp_top_z(&facets[child + 1], &facets[child]) > 0) ++child;
            if (facet_cmp_top_z(&facets[child], &facets[root]) <= 0) return;
            std::swap(facets[root], facets[child]);
            root = child;
        }
    };
    // Starts at the last record that has a child; for n = 5 that is index 1. Testing before the
    // decrement ends the loop at 0 without wrapping the unsigned index.
    for (std::size_t i = n / 2; i-- > 0;) sift_down(i, n);
    for (std::size_t end = n - 1; end > 0; --end) {
        std::swap(facets[0], facets[end]);
        // The range now ends before the record just placed, so that one is not moved again.
        sift_down(0, end);
    }
}

point4* point4_init(point4* p, double x, double y, double z) {
    *p = point4{x, y, z, 1.0};
    return p;
}

}  // namespace tarnwick
