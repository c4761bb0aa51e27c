// Triangulation index records: creation, transformation, triangle insertion, neighbour
// linking, boundary marking, the point queries (location by a walk across neighbours,
// classification, boundary crossing) and the index of a contour built by the triangulation.
#include "geom/tri_mesh.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/seidel.h"
#include "geom/sort.h"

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

// Whether p lies within the triangle's box grown by the distance that the weights tolerate
// (a cross value below tri_mesh_bary_zero is a distance below that over the edge's length).
// Without it a sliver, whose three vertices lie within 1e-8 of one line, would hold every
// point near that line however far along it: all its cross values are cut to zero.
bool within_box(const tri_mesh* mesh, std::int32_t t, pt2 p) {
    const tri_mesh_triangle& tri = mesh->triangles[t];
    const pt2* vs = mesh->vertices->items;
    const pt2 a = vs[tri.va], b = vs[tri.vb], c = vs[tri.vc];
    const double shortest = std::min({std::hypot(b.x - a.x, b.y - a.y), std::hypot(c.x - b.x, c.y - b.y),
                                      std::hypot(a.x - c.x, a.y - c.y)});
    if (!(shortest > 0.0)) return true;  // no area: the weights decide (they are no numbers)
    const double margin = tri_mesh_bary_zero / shortest;
    return p.x >= std::min({a.x, b.x, c.x}) - margin && p.x <= std::max({a.x, b.x, c.x}) + margin &&
           p.y >= std::min({a.y, b.y, c.y}) - margin && p.y <= std::max({a.y, b.y, c.y}) + margin;
}

// The weights of p in triangle t, and whether t holds p.
bool holds(const tri_mesh* mesh, std::int32_t t, pt2 p, double* u, double* v, double* w) {
    weights_of(mesh, t, p, u, v, w);
    return weights_inside(*u, *v, *w) && within_box(mesh, t, p);
}

constexpr int line_edge_memory = 2225;
constexpr int line_check_failed = 2288;

// One edge of one triangle for the neighbour linking: the triangle, its two vertex indices
// (lower first) and the slot (0 na, 1 nb, 2 nc) of the triangle across it.
struct edge_key {
    std::int32_t triangle, lower, higher, slot;
};

// Records of type T ordered by their lower, then higher index.
template <class T>
int compare_lower_higher(const void* a, const void* b) {
    const auto* x = static_cast<const T*>(a);
    const auto* y = static_cast<const T*>(b);
    if (x->lower != y->lower) return x->lower < y->lower ? -1 : 1;
    if (x->higher != y->higher) return x->higher < y->higher ? -1 : 1;
    return 0;
}
constexpr sort_compare_fn compare_edge_key = compare_lower_higher<edge_key>;
constexpr sort_compare_fn compare_boundary_edge = compare_lower_higher<tri_mesh_edge>;

bool valid_triangle(const tri_mesh* mesh, std::int32_t t) {
    return mesh != nullptr && mesh->triangles != nullptr && t >= 0 && t < mesh->count;
}

std::int32_t& neighbour_slot(tri_mesh_triangle& t, std::int32_t slot) {
    return slot == 0 ? t.na : (slot == 1 ? t.nb : t.nc);
}

std::int32_t vertex_at(const tri_mesh_triangle& t, std::int32_t position) {
    return position == 0 ? t.va : (position == 1 ? t.vb : t.vc);
}

// The slot of b among the neighbours of a: 0 for na, 1 for nb, else 2.
std::int32_t slot_of(const tri_mesh_triangle& a, std::int32_t b) {
    if (a.na == b) return 0;
    if (a.nb == b) return 1;
    return 2;
}

// The neighbour of t across the edge nearest to a point of weights u, v, w in it.
std::int32_t neighbour_nearest(const tri_mesh_triangle& t, double u, double v, double w) {
    if (u < v && u < w) return t.na;
    if (u > v && v < w) return t.nb;
    return t.nc;
}

// The slot of the edge of triangle t that runs between the points p and q (the same
// coordinates, either way round), or -1.
std::int32_t edge_slot(const tri_mesh& mesh, std::int32_t t, pt2 p, pt2 q) {
    const tri_mesh_triangle& tri = mesh.triangles[t];
    const pt2* v = mesh.vertices->items;
    const auto same = [](pt2 a, pt2 b) { return a.x == b.x && a.y == b.y; };
    const std::int32_t ends[3][2] = {{tri.vb, tri.vc}, {tri.vc, tri.va}, {tri.va, tri.vb}};
    for (std::int32_t slot = 0; slot < 3; ++slot) {
        const pt2 a = v[ends[slot][0]], b = v[ends[slot][1]];
        if ((same(a, p) && same(b, q)) || (same(a, q) && same(b, p))) return slot;
    }
    return -1;
}

// Every edge of every triangle, sorted by its two vertex indices; false when memory runs out.
bool sorted_edge_keys(const tri_mesh& mesh, std::vector<edge_key>* keys) {
    try {
        keys->reserve(static_cast<std::size_t>(mesh.count) * 3);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto key = [](std::int32_t t, std::int32_t p, std::int32_t q, std::int32_t slot) {
        return p < q ? edge_key{t, p, q, slot} : edge_key{t, q, p, slot};
    };
    for (std::int32_t t = 0; t < mesh.count; ++t) {
        const tri_mesh_triangle& tri = mesh.triangles[t];
        keys->push_back(key(t, tri.va, tri.vb, 2));
        keys->push_back(key(t, tri.vb, tri.vc, 0));
        keys->push_back(key(t, tri.vc, tri.va, 1));
    }
    return sort_records(keys->data(), keys->size(), sizeof(edge_key), compare_edge_key) != 0;
}

// A mesh vertex by its coordinates.
struct vertex_key {
    double x, y;
    std::int32_t index;
};

bool vertex_before(const vertex_key& a, const vertex_key& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

bool sorted_vertices(const tri_mesh& mesh, std::vector<vertex_key>* out) {
    try {
        out->reserve(static_cast<std::size_t>(mesh.vertices->count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::int32_t i = 0; i < mesh.vertices->count; ++i)
        out->push_back(vertex_key{mesh.vertices->items[i].x, mesh.vertices->items[i].y, i});
    std::sort(out->begin(), out->end(), vertex_before);
    return true;
}

// The triangles on either side of the edge between the mesh vertices at p and q (-1 for a
// side without triangle); false when p or q is no vertex or no triangle has that edge.
bool triangles_at_edge(const std::vector<edge_key>& keys, const std::vector<vertex_key>& vertices,
                       pt2 p, pt2 q, std::pair<std::int32_t, std::int32_t>* out) {
    const auto at_p = std::equal_range(vertices.begin(), vertices.end(), vertex_key{p.x, p.y, 0}, vertex_before);
    const auto at_q = std::equal_range(vertices.begin(), vertices.end(), vertex_key{q.x, q.y, 0}, vertex_before);
    for (auto i = at_p.first; i != at_p.second; ++i) {
        for (auto j = at_q.first; j != at_q.second; ++j) {
            const edge_key probe{0, std::min(i->index, j->index), std::max(i->index, j->index), 0};
            const auto range = std::equal_range(keys.begin(), keys.end(), probe, [](const edge_key& a, const edge_key& b) {
                return compare_edge_key(&a, &b) < 0;
            });
            if (range.first == range.second) continue;
            const auto second = std::next(range.first);
            *out = {range.first->triangle, second != range.second ? second->triangle : -1};
            return true;
        }
    }
    return false;
}

// The two triangles on either side of the contour segment p-q whose midpoint lies in triangle
// t with weights u, v, w: t's edge between p and q, else that edge of one of t's neighbours
// (beside nearly collinear points the midpoint may be located in the sliver next door, where
// the weights, cut to zero below 1e-8, no longer tell the nearest edge), else the edge nearest
// by the weights.
std::pair<std::int32_t, std::int32_t> triangles_beside(const tri_mesh& mesh, std::int32_t t,
                                                       pt2 p, pt2 q, double u, double v,
                                                       double w) {
    tri_mesh_triangle& tri = mesh.triangles[t];
    if (const std::int32_t slot = edge_slot(mesh, t, p, q); slot >= 0)
        return {t, neighbour_slot(tri, slot)};
    for (const std::int32_t n : {tri.na, tri.nb, tri.nc}) {
        if (n < 0 || n >= mesh.count) continue;
        if (const std::int32_t slot = edge_slot(mesh, n, p, q); slot >= 0)
            return {n, neighbour_slot(mesh.triangles[n], slot)};
    }
    return {t, neighbour_nearest(tri, u, v, w)};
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
    bool inside = holds(mesh, t, p, u, v, w);
    while (!inside) {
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
        inside = holds(mesh, t, p, u, v, w);
    }
    if (inside) return t;
    for (std::int32_t i = 0; i < mesh->count; ++i) {
        if (holds(mesh, i, p, u, v, w)) return i;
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
    double u = 0, v = 0, w = 0;
    return holds(mesh, triangle, p, &u, &v, &w) ? 1 : 0;
}


const tri_mesh_edge* tri_mesh_find_edge(const tri_mesh* mesh, std::int32_t a, std::int32_t b,
                                        bool scan_all) {
    if (mesh == nullptr || mesh->edges == nullptr || mesh->edges->items == nullptr ||
        mesh->edges->count <= 0)
        return nullptr;
    const auto* e = static_cast<const tri_mesh_edge*>(mesh->edges->items);
    const std::int32_t n = mesh->edges->count;
    const tri_mesh_edge key{a, b, 0, 0};
    std::int32_t pos = a < n - 1 ? a : n - 1;
    if (pos < 0) pos = 0;
    while (pos > 0 && compare_boundary_edge(&e[pos], &key) > 0) --pos;
    while (pos < n - 1 && compare_boundary_edge(&e[pos], &key) < 0) ++pos;
    if (compare_boundary_edge(&e[pos], &key) == 0) return &e[pos];
    if (!scan_all) return nullptr;
    for (std::int32_t i = 0; i < n; ++i) {
        if (compare_boundary_edge(&e[i], &key) == 0) return &e[i];
    }
    return nullptr;
}

int tri_mesh_link_neighbours(tri_mesh* mesh) {
    if (mesh == nullptr || mesh->triangles == nullptr || mesh->count <= 1) return 1;
    std::vector<edge_key> keys;
    if (!sorted_edge_keys(*mesh, &keys)) return -1;
    std::size_t i = 0;
    while (i < keys.size()) {
        const edge_key& k = keys[i];
        if (i + 1 < keys.size() && compare_edge_key(&k, &keys[i + 1]) == 0) {
            const edge_key& other = keys[i + 1];
            neighbour_slot(mesh->triangles[k.triangle], k.slot) = other.triangle;
            neighbour_slot(mesh->triangles[other.triangle], other.slot) = k.triangle;
            i += 2;
        } else {
            neighbour_slot(mesh->triangles[k.triangle], k.slot) = -1;
            ++i;
        }
    }
    return 1;
}

int tri_mesh_link_neighbours_pairwise(tri_mesh* mesh) {
    if (mesh == nullptr || mesh->triangles == nullptr || mesh->count <= 1) return 1;
    // Slot k lies opposite vertex k: its edge joins the other two vertices.
    const auto edge = [](const tri_mesh_triangle& t, std::int32_t slot) {
        const std::int32_t p = vertex_at(t, (slot + 1) % 3);
        const std::int32_t q = vertex_at(t, (slot + 2) % 3);
        return std::pair<std::int32_t, std::int32_t>{std::min(p, q), std::max(p, q)};
    };
    for (std::int32_t t = 0; t < mesh->count; ++t) {
        for (std::int32_t slot = 0; slot < 3; ++slot) {
            if (neighbour_slot(mesh->triangles[t], slot) != -1) continue;
            const auto e = edge(mesh->triangles[t], slot);
            bool linked = false;
            for (std::int32_t u = t + 1; u < mesh->count && !linked; ++u) {
                for (std::int32_t other = 0; other < 3; ++other) {
                    if (neighbour_slot(mesh->triangles[u], other) != -1 ||
                        edge(mesh->triangles[u], other) != e) {
                        continue;
                    }
                    neighbour_slot(mesh->triangles[t], slot) = u;
                    neighbour_slot(mesh->triangles[u], other) = t;
                    linked = true;
                    break;
                }
            }
        }
    }
    return 1;
}

int tri_mesh_adjacent(std::int32_t a, std::int32_t b, const tri_mesh* mesh) {
    if (a == -1 && b == -1) return 1;
    if (a == -1 || b == -1) {
        const std::int32_t other = a == -1 ? b : a;
        if (!valid_triangle(mesh, other)) return 0;
        const tri_mesh_triangle& t = mesh->triangles[other];
        return t.na == -1 || t.nb == -1 || t.nc == -1 ? 1 : 0;
    }
    if (!valid_triangle(mesh, a) || !valid_triangle(mesh, b)) return 0;
    const tri_mesh_triangle& ta = mesh->triangles[a];
    const tri_mesh_triangle& tb = mesh->triangles[b];
    const bool a_sees_b = ta.na == b || ta.nb == b || ta.nc == b;
    const bool b_sees_a = tb.na == a || tb.nb == a || tb.nc == a;
    return a_sees_b && b_sees_a ? 1 : 0;
}

int tri_mesh_boundary_crossing(const tri_mesh* mesh, const seg2& s, std::int32_t* triangle,
                               std::int32_t* neighbour, std::int32_t* vertex_i,
                               std::int32_t* vertex_j) {
    if (mesh == nullptr) return 0;
    const pt2 P{s.x1, s.y1}, Q{s.x2, s.y2};
    const int class_p = tri_mesh_classify_point(mesh, P);
    if (class_p == tri_mesh_classify_point(mesh, Q)) return 0;
    pt2 p = P, q = Q;
    double u = 0, v = 0, w = 0;
    for (std::int32_t pass = 0; pass <= mesh->count; ++pass) {
        const std::int32_t tp = tri_mesh_locate(mesh, p, &u, &v, &w);
        std::int32_t tq = tri_mesh_locate(mesh, q, &u, &v, &w);
        bool found = false;
        if (tp >= 0 && tq >= 0 && tp != tq && tri_mesh_adjacent(tp, tq, mesh) == 1) {
            const tri_mesh_triangle& t = mesh->triangles[tp];
            const std::int32_t k = slot_of(t, tq);
            const pt2 a = mesh->vertices->items[vertex_at(t, (k + 1) % 3)];
            const pt2 b = mesh->vertices->items[vertex_at(t, (k + 2) % 3)];
            found = tri_mesh_find_edge(mesh, tp < tq ? tp : tq, tp < tq ? tq : tp, true) != nullptr &&
                    geocalc_segs_intersect(s, seg2{a.x, a.y, b.x, b.y}) == 1;
        }
        if (!found && tp >= 0 && tp == tq) {
            const tri_mesh_triangle& t = mesh->triangles[tp];
            for (const std::int32_t e : {t.na, t.nb, t.nc}) {
                if (e >= 0 && tri_mesh_adjacent(tp, e, mesh) == 1 &&
                    tri_mesh_triangle_contains(q, mesh, e) == 1) {
                    tq = e;
                    found = true;
                    break;
                }
            }
        }
        if (found) {
            const tri_mesh_triangle& t = mesh->triangles[tp];
            const std::int32_t k = slot_of(t, tq);
            *triangle = tp;
            *neighbour = tq;
            *vertex_i = vertex_at(t, (k + 1) % 3);
            *vertex_j = vertex_at(t, (k + 2) % 3);
            return 1;
        }
        const pt2 m{0.5 * (p.x + q.x), 0.5 * (p.y + q.y)};
        if (tri_mesh_classify_point(mesh, m) == class_p) {
            p = m;
        } else {
            q = m;
        }
    }
    return tri_mesh_err_no_crossing;
}

int tri_mesh_mark_boundary(tri_mesh* mesh, const kont2d_contour* contour) {
    if (mesh == nullptr || contour == nullptr) return 0;
    if (mesh->edges == nullptr || mesh->edges->items == nullptr) return -1;
    (void)counted_array_clear(mesh->edges);  // marking again replaces the records
    // The triangles on either side of a segment are those that share its two end vertices;
    // only where the ends are not vertices of the mesh is the triangle located at the midpoint.
    // (Next to nearly collinear points a sliver holds the midpoint within the tolerance of the
    // weights, and the triangles at the segment may lie several steps away.)
    std::vector<edge_key> keys;
    std::vector<vertex_key> vertices;
    const bool by_ends = sorted_edge_keys(*mesh, &keys) && sorted_vertices(*mesh, &vertices);
    std::int32_t number = -1;
    bool ok = true;
    kont2d_for_each_with_islands(contour, [&](const kont2d_contour& k) {
        for (std::int32_t i = 0; ok && i < k.count; ++i) {
            const seg2& seg = k.segments[i];
            const pt2 p{seg.x1, seg.y1}, q{seg.x2, seg.y2};
            std::pair<std::int32_t, std::int32_t> beside{-1, -1};
            if (!by_ends || !triangles_at_edge(keys, vertices, p, q, &beside)) {
                const pt2 mid{0.5 * (p.x + q.x), 0.5 * (p.y + q.y)};
                double u = 0, v = 0, w = 0;
                const std::int32_t t = tri_mesh_locate(mesh, mid, &u, &v, &w);
                // A midpoint outside the mesh (a mesh not built from this contour) is
                // recorded against no triangle rather than read out of the array.
                if (t >= 0) beside = triangles_beside(*mesh, t, p, q, u, v, w);
            }
            const auto [t, h] = beside;
            const tri_mesh_edge rec{t < h ? t : h, t < h ? h : t, number, i};
            if (quad_list_push(mesh->edges, &rec) < 0) {
                error_report(tw_fail, tri_mesh_source, line_edge_memory);
                ok = false;
            }
        }
        ++number;
        return ok;
    });
    if (!ok) return -1;
    if (sort_records(mesh->edges->items, static_cast<std::size_t>(mesh->edges->count),
                     sizeof(tri_mesh_edge), compare_boundary_edge) == 0)
        return -1;
    return 1;
}

tri_mesh* tri_mesh_from_kont2d(kont2d_contour* contour) {
    // Coordinates beyond the limit fail the check before its crossing tests could overflow.
    if (!kont2d_in_range(contour) ||
        kont2d_check(contour, kont2d_check_islands | kont2d_check_crossing) != 1) {
        error_report(tri_mesh_err_check, tri_mesh_source, line_check_failed);
        return nullptr;
    }
    tri_mesh* mesh = tripoly2_triangulate_region(contour);
    if (mesh == nullptr) (void)error_log_text("Triangulierung gescheitert");
    return mesh;
}

}  // namespace tarnwick
