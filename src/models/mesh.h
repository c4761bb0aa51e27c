// Facet and triangle meshes built from polyhedron files, the module-wide model scale factors,
// the top-first vertex rotation of mesh and model triangles and the four-component point of the
// tool-axis output.
#pragma once

#include "cycle/base/frame.h"
#include "geom/types.h"

namespace tarnwick {

struct mesh_node {
    mesh_node* next;
};
struct mesh_node_b {
    mesh_node_b* next;
};


// A mesh node for the polyhedron file; null when the file cannot be read.
[[nodiscard]] mesh_node* mesh_from_polyhedron_a(const char* path, const char* name, int kind,
                                                int classify);
[[nodiscard]] mesh_node_b* mesh_from_polyhedron_b(const char* path, const char* name, int kind);
void mesh_list_free_a(mesh_node* list);
void mesh_list_free_b(mesh_node_b* list);
void mesh_scale_set(const vec3& factors);
[[nodiscard]] vec3 mesh_scale();
// Rotates the vertices cyclically (keeping the orientation) so that a vertex of the greatest z
// comes first; on ties the earlier vertex stays first.
tri3* tri_rotate_top_first(tri3* t);
// Sets x, y, z and w = 1.
point4* point4_init(point4* p, double x, double y, double z);

}  // namespace tarnwick
