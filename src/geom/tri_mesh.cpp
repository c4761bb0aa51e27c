// Triangulation index records: creation, transformation, triangle insertion and the point
// queries (location by a walk across neighbours, classification) that the contour library uses.
#include "geom/tri_mesh.h"

#include <cmath>
#include <initializer_list>
#include <limits>

#include "cycle/base/mem.h"
#include "geom/capacity.h"

namespace tarnwick {
namespace {

double cross(pt2 a, pt2 b) { return a.x * b.y - a.y * b.x; }

pt2 sub(pt2 a, pt2 b) { return pt2{a.x - b.x, a.y - b.y}; }

bool weights_inside(double u, double v, double w) {
    return u >= 0 && v >= 0 && w > -tri_mesh_bary_zero;
}

// Class bit of a triangle kind; 0 for a kind that is none of the three.
int kind_class(std::int32_t kind) {
    switch (kind) {
    case tri_mesh_kind_outside: return tri_mesh_class_outside;
    case tri_mesh_kind_material: return tri_mesh_class_material;
    case tri_mesh_kind_island: return tri_mesh_class_island;
    default: return 0;
    }
}

void weights_of(const tri_mesh* mesh, std::int32_t t, pt2 p, double* u, double* v, double* w) {
    (void)tri_mesh_barycentric(t, mesh, p, u, v);
    *w = 1.0 - *u - *v;
}

}  // namespace

tri_mesh* tri_mesh_new(std::int32_t n) {
    if (n < 3) n = 3;
    auto* mesh = static_cast<tri_mesh*>(mem_alloc_zero(sizeof(tri_mesh)));
    if (mesh == nullptr) return nullptr;
    mesh->capacity = n;
    mesh->triangles = capacity_alloc<tri_mesh_triangle>(n);
    const std::int32_t extra = n < std::numeric_limits<std::int32_t>::max() - 2 ? n + 2 : n;
    mesh->vertices = pt2_list_new(extra);
    mesh->edges = quad_list_new(extra);
    if (mesh->triangles == nullptr || mesh->vertices == nullptr || mesh->edges == nullptr) {
        (void)tri_mesh_free(mesh);
        return nullptr;
    }
    return mesh;
}

int tri_mesh_free(tri_mesh* chain) {
    while (chain != nullptr) {
        tri_mesh* next = chain->next;
        sys_free(chain->triangles);
        (void)bbox_list_free(chain->vertices);
        (void)counted_array_free(chain->edges);
        sys_free(chain);
        chain = next;
    }
    return 1;
}

void tri_mesh_move(tri_mesh* chain, double dx, double dy, double dz) {
    for (tri_mesh* mesh = chain; mesh != nullptr; mesh = mesh->next) {
        if (pt2_list* v = mesh->vertices; v != nullptr) {
            for (std::int32_t i = 0; i < v->count; ++i) {
                v->items[i].x += dx;
                v->items[i].y += dy;
            }
            if (v->count > 0) {
                v->xmin += dx;
                v->xmax += dx;
                v->ymin += dy;
                v->ymax += dy;
            }
        }
        mesh->z += dz;
    }
}

int tri_mesh_scale(tri_mesh* chain, double f) {
    for (tri_mesh* mesh = chain; mesh != nullptr; mesh = mesh->next) {
        if (pt2_list* v = mesh->vertices; v != nullptr) {
            for (std::int32_t i = 0; i < v->count; ++i) {
                v->items[i].x *= f;
                v->items[i].y *= f;
            }
            if (v->count > 0) {
                v->xmin *= f;
                v->xmax *= f;
                v->ymin *= f;
                v->ymax *= f;
            }
        }
        mesh->z *= f;
        const double area_factor = 1.0 / (f * f);
        for (std::int32_t i = 0; i < mesh->count; ++i) mesh->triangles[i].inv_area2 *= area_factor;
    }
    return 1;
}

int tri_mesh_add_triangle(tri_mesh* mesh, const tri_mesh_triangle_in& t) {
    if (mesh == nullptr || mesh->triangles == nullptr || mesh->vertices == nullptr) return -1;
    const pt2_list& vs = *mesh->vertices;
    for (const std::int32_t index : {t.va, t.vb, t.vc}) {
        if (index < 0 || index >= vs.count) return -1;
    }
    if (mesh->count >= mesh->capacity) {
        const std::int32_t grown = capacity_grow_half(mesh->capacity);
        if (grown < 0 || !capacity_realloc(&mesh->triangles, grown)) return -1;
        mesh->capacity = grown;
    }
    const pt2 p0 = vs.items[t.va], p1 = vs.items[t.vb], p2 = vs.items[t.vc];
    const double d = (p1.y - p2.y) * (p0.x - p2.x) - (p0.y - p2.y) * (p1.x - p2.x);
    tri_mesh_triangle& out = mesh->triangles[mesh->count++];
    out = tri_mesh_triangle{t.va, t.vb, t.vc, t.na, t.nb, t.nc, t.kind, t.reserved, 0.0};
    if (d < 0) {
        out.va = t.vc;
        out.vc = t.va;
    }
    out.inv_area2 = d == 0.0 ? std::numeric_limits<double>::infinity() : std::fabs(1.0 / d);
    return 1;
}

int tri_mesh_barycentric(std::int32_t triangle, const tri_mesh* mesh, pt2 p, double* u, double* v) {
    const tri_mesh_triangle& t = mesh->triangles[triangle];
    const pt2* vs = mesh->vertices->items;
    const pt2 A = vs[t.va], B = vs[t.vb], C = vs[t.vc];
    double cu = cross(sub(p, C), sub(B, C));
    double cv = cross(sub(A, C), sub(p, C));
    if (std::fabs(cu) < tri_mesh_bary_zero) cu = 0.0;
    if (std::fabs(cv) < tri_mesh_bary_zero) cv = 0.0;
    *u = cu * t.inv_area2;
    *v = cv * t.inv_area2;
    return 1;
}

std::int32_t tri_mesh_locate(const tri_mesh* mesh, pt2 p, double* u, double* v, double* w) {
    *u = *v = *w = 0.0;
    if (mesh == nullptr || mesh->count <= 0 || mesh->triangles == nullptr ||
        mesh->vertices == nullptr)
        return -1;
    std::int32_t t = 0;
    std::int32_t steps = 0;
    bool dead_end = false;
    weights_of(mesh, t, p, u, v, w);
    while (!weights_inside(*u, *v, *w)) {
        if (steps >= mesh->count) break;
        const tri_mesh_triangle& tri = mesh->triangles[t];
        std::int32_t next = tri.nc;
        if (*u < 0 && *u <= *v && *u <= *w) {
            next = tri.na;
        } else if (*v < 0 && *v <= *u && *v <= *w) {
            next = tri.nb;
        }
        if (next < 0 || next >= mesh->count) {
            dead_end = true;
            break;
        }
        t = next;
        ++steps;
        weights_of(mesh, t, p, u, v, w);
    }
    if (weights_inside(*u, *v, *w)) return t;
    for (std::int32_t i = 0; i < mesh->count; ++i) {
        weights_of(mesh, i, p, u, v, w);
        if (weights_inside(*u, *v, *w)) return i;
    }
    return dead_end ? -1 : t;
}

int tri_mesh_classify_point(const tri_mesh* mesh, pt2 p) {
    if (mesh == nullptr) return -1;
    double u = 0, v = 0, w = 0;
    const std::int32_t t = tri_mesh_locate(mesh, p, &u, &v, &w);
    if (t < 0) return tri_mesh_class_outside;
    const tri_mesh_triangle& tri = mesh->triangles[t];
    const int own = kind_class(tri.kind);
    if (own == 0) return -1;
    std::int32_t across = -2;  // no edge
    if (std::fabs(u) < tri_mesh_bary_zero) {
        across = tri.na;
    } else if (std::fabs(v) < tri_mesh_bary_zero) {
        across = tri.nb;
    } else if (std::fabs(w) < tri_mesh_bary_zero) {
        across = tri.nc;
    }
    if (across == -2) return own;
    if (across < 0 || across >= mesh->count) return own | tri_mesh_class_outside;
    const int other = kind_class(mesh->triangles[across].kind);
    return other == 0 ? -1 : (own | other);
}

int tri_mesh_triangle_contains(pt2 p, const tri_mesh* mesh, std::int32_t triangle) {
    if (mesh == nullptr || triangle < 0 || triangle >= mesh->count) return 0;
    double u = 0, v = 0;
    (void)tri_mesh_barycentric(triangle, mesh, p, &u, &v);
    return weights_inside(u, v, 1.0 - u - v) ? 1 : 0;
}

}  // namespace tarnwick
