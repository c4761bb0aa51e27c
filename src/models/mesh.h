// Facet and triangle meshes built from polyhedron files: the builders read the file, bring
// every point into the cycle's coordinates (workplane, model scale factors, frame A), sort the
// elements by the height of their top and compute per-element boxes. Also the module-wide
// model scale factors, the height order of triangles and facets, and the four-component
// point of the tool-axis output.
#pragma once

#include <cstdint>

#include "cycle/base/frame.h"
#include "cycle/base/owner.h"
#include "geom/facet_rec.h"
#include "geom/trilist.h"
#include "geom/types.h"

namespace tarnwick {

// Greatest heights that differ by less than this count as equal in the height order.
inline constexpr double mesh_top_z_tol = 1e-5;
// The axes of the diagonal extents, turned by 45 degrees about z: u = (x - y) k, v = (x + y) k.
inline constexpr double mesh_diag_factor = 0.70710678;
inline constexpr std::size_t mesh_name_size = 128;

// A trilist-shaped list of facet records.
struct facet_list {
    std::int32_t count;
    std::int32_t capacity;
    vec3 min;  // (1e10, 1e10, 1e10) when new
    vec3 max;  // (-1e10, -1e10, -1e10) when new
    facet_rec* items;
};

// A list with room for max(n, 2) facets, count 0 and the empty box; null when memory runs out.
[[nodiscard]] facet_list* facet98_list_new(std::int32_t n);
// Frees the items and the record; accepts null.
void facet98_list_free(facet_list* list);
using facet_list_owner = owner<facet_list, facet98_list_free>;

// The facet mesh of mesh_from_polyhedron_a.
struct mesh_node {
    facet_list* facets;
    vec3* minima;       // per facet: smallest x, y, z of its corners
    vec3* maxima;       // per facet: largest x, y, z
    pt2* diag_min;      // classify only: per facet the smallest u (x) and v (y), else null
    pt2* diag_max;      // classify only: per facet the largest u and v, else null
    char name[mesh_name_size];
    std::int32_t kind;  // as the caller gave it
    mesh_node* next;    // null: the builders make one node
};

// The triangle mesh of mesh_from_polyhedron_b.
struct mesh_node_b {
    trilist* triangles;
    vec3* minima;
    vec3* maxima;
    char name[mesh_name_size];
    std::int32_t kind;
    mesh_node_b* next;
};

// Reads the polyhedron file with polyhedron_read_a and builds one facet mesh: the facets of
// every polyhedron (the last of the file first), transformed, boxed and sorted highest top
// first; with classify also oriented counter-clockwise (while frame A is set) and given their
// diagonal extents. The name is cut to 127 characters. Null when the read fails, the file
// holds no polyhedron or memory runs out.
[[nodiscard]] mesh_node* mesh_from_polyhedron_a(const char* path, const char* name, int kind,
                                                int classify);
// The same with polyhedron_read_b and triangles, each rotated to start at its highest vertex.
[[nodiscard]] mesh_node_b* mesh_from_polyhedron_b(const char* path, const char* name, int kind);
// Free every node with its list and its arrays; accept null.
void mesh_list_free_a(mesh_node* list);
void mesh_list_free_b(mesh_node_b* list);
using mesh_node_owner = owner<mesh_node, mesh_list_free_a>;
using mesh_node_b_owner = owner<mesh_node_b, mesh_list_free_b>;

// The model scale factors (x, y, z), 1 at load; both builders apply them.
void mesh_scale_set(const vec3& factors);
[[nodiscard]] vec3 mesh_scale();
// Multiplies the point component by component by the factors; returns the point.
vec3* mesh_scale_point(vec3* p);
// Widens the box (min, max) to hold the point.
void mesh_box_extend(vec3* min, vec3* max, const vec3* p);

// Rotates the vertices cyclically so that a vertex of the greatest z comes first (the
// earlier one on ties); the orientation is kept.
tri3* tri_rotate_top_first(tri3* t);
// Order by the greatest vertex z, higher first: 0 when the two differ by less than
// mesh_top_z_tol, 1 when the first is lower, -1 otherwise. Arguments point to tri3 or
// facet_rec.
[[nodiscard]] int tri_cmp_top_z(const void* a, const void* b);
[[nodiscard]] int facet_cmp_top_z(const void* a, const void* b);
// Heapsort of the facets by facet_cmp_top_z (not stable).
void facet_heap_sort(std::int32_t count, facet_rec* facets);

// Sets x, y, z and w = 1.
point4* point4_init(point4* p, double x, double y, double z);

}  // namespace tarnwick
