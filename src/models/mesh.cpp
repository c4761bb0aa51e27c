// Polyhedron meshes. Placeholder until the polyhedron reader is built: the builders only check
// that the file can be opened and hand out an empty node.
#include "models/mesh.h"

#include <cstdio>

#include "cycle/base/mem.h"

namespace tarnwick {
namespace {

vec3 g_mesh_scale{1.0, 1.0, 1.0};

bool readable(const char* path) {
    if (path == nullptr) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

}  // namespace

mesh_node* mesh_from_polyhedron_a(const char* path, const char*, int, int) {
    return readable(path) ? static_cast<mesh_node*>(mem_alloc_zero(sizeof(mesh_node))) : nullptr;
}

mesh_node_b* mesh_from_polyhedron_b(const char* path, const char*, int) {
    return readable(path) ? static_cast<mesh_node_b*>(mem_alloc_zero(sizeof(mesh_node_b))) : nullptr;
}

void mesh_list_free_a(mesh_node* list) {
    while (list != nullptr) {
        mesh_node* next = list->next;
        sys_free(list);
        list = next;
    }
}

void mesh_list_free_b(mesh_node_b* list) {
    while (list != nullptr) {
        mesh_node_b* next = list->next;
        sys_free(list);
        list = next;
    }
}

void mesh_scale_set(const vec3& factors) { g_mesh_scale = factors; }
vec3 mesh_scale() { return g_mesh_scale; }

tri3* tri_rotate_top_first(tri3* t) {
    int top = 0;
    if (t->v[1].z > t->v[top].z) top = 1;
    if (t->v[2].z > t->v[top].z) top = 2;
    if (top == 0) return t;
    const tri3 old = *t;
    for (int k = 0; k < 3; ++k) t->v[k] = old.v[(top + k) % 3];
    return t;
}

point4* point4_init(point4* p, double x, double y, double z) {
    *p = point4{x, y, z, 1.0};
    return p;
}

}  // namespace tarnwick
