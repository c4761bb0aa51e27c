// The triangulation index of a contour with its islands: triangles over the contour's enlarged
// box, each knowing its neighbours and whether it lies outside, in the material or in an
// island, and the contour segments recorded as edges between triangle pairs. The contour
// library moves, scales and queries an attached index here; the triangulation itself
// (seidel.h) fills it through triangle insertion, neighbour linking and boundary marking.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/tlist.h"
#include "geom/types.h"

namespace tarnwick {

struct kont2d_contour;

struct tri_mesh_triangle {
    std::int32_t va, vb, vc;  // vertex indices, counter-clockwise
    std::int32_t na, nb, nc;  // neighbour opposite va, vb, vc; -1 where there is none
    std::int32_t kind;        // 0 outside, 1 material, 2 island
    std::int32_t reserved;
    double inv_area2;  // 1 / |2 x signed area|
};

// Boundary-edge record: the two triangles on either side of a contour segment, the contour
// number (-1 the outer contour, 0, 1, ... its islands) and the segment index; kept sorted by
// (lower, higher).
struct tri_mesh_edge {
    std::int32_t lower, higher, contour, segment;
};

struct tri_mesh {
    std::int32_t count;
    std::int32_t capacity;  // at least 3
    double z;
    tri_mesh_triangle* triangles;
    pt2_list* vertices;
    counted_array* edges;  // tri_mesh_edge records (quad list)
    std::int32_t reserved1;
    tri_mesh* next;
    std::int32_t reserved2;
};

// Input record of tri_mesh_add_triangle.
struct tri_mesh_triangle_in {
    std::int32_t va, vb, vc, na, nb, nc, kind, reserved;
};

inline constexpr int tri_mesh_kind_outside = 0;
inline constexpr int tri_mesh_kind_material = 1;
inline constexpr int tri_mesh_kind_island = 2;
// Class bits of a point.
inline constexpr int tri_mesh_class_outside = 1;
inline constexpr int tri_mesh_class_material = 2;
inline constexpr int tri_mesh_class_island = 4;
// Barycentric cross values below this are 0; a point lies in a triangle down to -this on w.
inline constexpr double tri_mesh_bary_zero = 1e-8;

// Source text of the index's error reports, and its codes.
inline constexpr const char* tri_mesh_source = "Kvgex5\\Tripoly";
inline constexpr int tri_mesh_err_check = -34;     // the contour failed its check
inline constexpr int tri_mesh_err_no_crossing = -46;  // boundary crossing not found

// Empty mesh with room for n triangles (3 when below 3); null when memory runs out.
[[nodiscard]] tri_mesh* tri_mesh_new(std::int32_t n);
int tri_mesh_free(tri_mesh* chain);
using tri_mesh_owner = owner<tri_mesh, tri_mesh_free>;
void tri_mesh_move(tri_mesh* chain, double dx, double dy, double dz);
int tri_mesh_scale(tri_mesh* chain, double f);
// Stores the triangle counter-clockwise with its inverse doubled area; 1, or -1 for a null
// mesh, vertex indices outside the vertex list, or no memory.
int tri_mesh_add_triangle(tri_mesh* mesh, const tri_mesh_triangle_in& t);
int tri_mesh_barycentric(std::int32_t triangle, const tri_mesh* mesh, pt2 p, double* u, double* v);
// Index of a triangle holding the point, with the point's weights; -1 when none is found.
[[nodiscard]] std::int32_t tri_mesh_locate(const tri_mesh* mesh, pt2 p, double* u, double* v,
                                           double* w);
// Class bits of the point; 1 when no triangle holds it; -1 for a null mesh or a bad kind.
[[nodiscard]] int tri_mesh_classify_point(const tri_mesh* mesh, pt2 p);
[[nodiscard]] int tri_mesh_triangle_contains(pt2 p, const tri_mesh* mesh, std::int32_t triangle);

// The boundary-edge record of the triangle pair (a, b), a < b: a local search from position
// min(a, count - 1) in the sorted array, then, with scan_all, a scan of the whole array; null
// when there is none.
[[nodiscard]] const tri_mesh_edge* tri_mesh_find_edge(const tri_mesh* mesh, std::int32_t a,
                                                      std::int32_t b, bool scan_all);
// Fills the neighbour slots of every triangle from shared edges (-1 where a triangle has no
// partner); 1, also for null. -1 when the work list cannot be allocated.
int tri_mesh_link_neighbours(tri_mesh* mesh);
// The earlier release's linking, pair by pair: for each triangle in order and each of its
// slots still -1, the first later triangle with the same edge (unordered vertex pair) in a slot
// still -1 becomes its neighbour, both ways. Slots already set stay; unmatched slots stay -1.
// 1, also for a null or one-triangle mesh.
int tri_mesh_link_neighbours_pairwise(tri_mesh* mesh);
// 1 when a and b are neighbours of each other; with one of them -1, 1 when the other has a
// slot without neighbour; both -1: 1; otherwise (and for indices outside the mesh) 0.
[[nodiscard]] int tri_mesh_adjacent(std::int32_t a, std::int32_t b, const tri_mesh* mesh);
// For a segment whose ends have different class values: 1 with the two triangles on either
// side of the contour edge it crosses and that edge's vertex indices; 0 for a null mesh or
// ends of equal class; -46 when no crossing is found.
int tri_mesh_boundary_crossing(const tri_mesh* mesh, const seg2& s, std::int32_t* triangle,
                               std::int32_t* neighbour, std::int32_t* vertex_i,
                               std::int32_t* vertex_j);
// Records every segment of the contour (-1) and its islands (0, 1, ...) as the edge between
// the two triangles its midpoint lies between, sorted by triangle pair; 1, 0 for a null
// argument, -1 without an edge array or when memory runs out.
int tri_mesh_mark_boundary(tri_mesh* mesh, const kont2d_contour* contour);
// The index of the contour with its islands; null when the contour fails its check (-34; a
// coordinate beyond kont2d_coordinate_limit fails it too) or the triangulation fails.
[[nodiscard]] tri_mesh* tri_mesh_from_kont2d(kont2d_contour* contour);

}  // namespace tarnwick
