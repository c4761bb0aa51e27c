// The model contact dispatch and the free-point marking. Kind 3 goes to the triangle-list
// engine, every other kind to the facet engine; the dispatch keeps no state of its own apart
// from the one stored option.
#include "contact/model_contact.h"

#include <cmath>

#include "contact/contact_a.h"
#include "contact/contact_b.h"
#include "contact/facet_contact.h"
#include "contact/facet_dir.h"
#include "contact/path_refine.h"
#include "contact/tool_contact.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"

namespace tarnwick {
namespace {

constinit int g_option = 0;
constexpr vec3 axis_up{0.0, 0.0, 1.0};

bool triangles(const model* m) { return m->kind == model_kind_triangles; }

void install(model* m, double z_low, double z_high, int flag) {
    if (triangles(m))
        contact_set_model_b(m->tris, m->item_min, m->item_max, m->box_cands, z_low, z_high, flag);
    else
        contact_set_model_a(m->facets, m->facet_count, m->item_min, m->item_max, m->box_cands,
                            z_low, z_high, flag);
}

// The cell of the grid that holds (x, y): candidates and count; null and 0 without a grid.
void cell_items(const bucket_grid* grid, double x, double y, const std::int32_t** items,
                std::int32_t* count) {
    *items = nullptr;
    *count = 0;
    if (grid == nullptr) return;
    const bucket_cell* cell = bucket_grid_cell(grid, x, y);
    if (cell == nullptr || cell->items == nullptr) return;
    *items = cell->items;
    *count = cell->count;
}

int engine_point(bool tri, vec3* p, double drop_height, const tool_shape* tool,
                 const std::int32_t* items, std::int32_t count, vec3* contact,
                 std::int32_t* kind) {
    if (tri) return contact_point_b(p, drop_height, tool, items, count, contact, kind);
    return contact_point_a(p, drop_height, tool, items, count, contact, kind);
}

vec3 free_axis(const point_list* path, int i, int use_axes) {
    return use_axes != 0 && path->vectors != nullptr ? path->vectors[i] : axis_up;
}

int free_test(model* m, const vec3* p, const vec3* axis) {
    return model_contact_dir(m, p, axis, model_free_search_length, nullptr,
                             model_free_search_angle);
}

bool marked_free(const point_list* path, int i) {
    return static_cast<int>(plist_type(path, i)) == model_free_mark;
}

}  // namespace

int model_contact_dir(model* m, const vec3* p, const vec3* axis, double length,
                      bucket_grid* grid, double angle) {
    if (triangles(m)) return contact_dir_test(m, p, axis, length, grid, angle);
    return facet_contact_dir(m, p, axis, length, grid, angle);
}

int model_contact_max(model* m, const std::int32_t* items, std::int32_t count, const vec3* p,
                      const vec3* dir, double length, double* dist, vec3* contact) {
    if (triangles(m)) {
        if (m->parts != nullptr)
            return tool_contact_max_parts(m, items, count, p, dir, length, dist, contact);
        return tool_contact_max(m, items, count, p, dir, length, dist, contact);
    }
    if (m->parts != nullptr)
        return facet_contact_dir_max_parts(m, items, count, p, dir, length, dist, contact);
    return facet_contact_dir_max(m, items, count, p, dir, length, dist, contact);
}

int model_contact_max_single(model* m, const std::int32_t* items, std::int32_t count,
                             const vec3* p, const vec3* dir, double length, vec3* contact) {
    if (triangles(m)) return tool_contact_first(m, items, count, p, dir, length, contact);
    return facet_contact_first(m, items, count, p, dir, length, contact);
}

int model_path_refine(model* m, point_list* path, double length, const std::int32_t* items,
                      std::int32_t count) {
    if (triangles(m)) return path_refine_contact(m, path, length, items, count);
    return facet_path_refine(m, path, length, items, count);
}

int model_path_refine_opt(model* m, point_list* path, double length, const std::int32_t* items,
                          std::int32_t count, const refine_options* o) {
    if (triangles(m)) return path_refine_contact_opt(m, path, length, items, count, o);
    return facet_path_refine_opt(m, path, length, items, count, o);
}

void model_contact_select(model* m, int flag) { install(m, m->box_min.z, m->box_max.z, flag); }

int model_contact_point(model* m, vec3* p, vec3* contact, std::int32_t* kind) {
    model_contact_select(m, 0);
    const bool tri = triangles(m);
    const std::int32_t* items = nullptr;
    std::int32_t count = 0;
    cell_items(m->grid, p->x, p->y, &items, &count);
    const double start = (m->tool != nullptr ? m->tool->radius : 0.0) + m->box_max.z;
    int result = engine_point(tri, p, start, m->tool, items, count, contact, kind);
    for (const model_part* part = m->parts; part != nullptr; part = part->next) {
        cell_items(part->grid, p->x, p->y, &items, &count);
        if (tri) contact_push_model_b(part);
        else contact_push_model_a(part);
        vec3 part_contact{};
        std::int32_t part_kind = 0;
        const int r = engine_point(tri, p, part->tool.radius + part->box_max.z, &part->tool,
                                   items, count, &part_contact, &part_kind);
        if (r > 0 && part_kind != 0) {
            *kind = part_kind;
            result = r;
            *contact = part_contact;
        }
        if (tri) contact_pop_model_b();
        else contact_pop_model_a();
    }
    return result;
}

model* model_new_from_file(const char* path, const model* tmpl) {
    model_poly_classify_set(0);
    model* clone = model_clone(tmpl);
    if (clone == nullptr) return nullptr;
    // The loader drops the part list; release the clone's copies of it first so that they
    // are not lost.
    model_parts_free(clone);
    if (model_load(clone, path) != 0 || model_build_grid(clone) < 0) {
        model_delete(clone);
        return nullptr;
    }
    return clone;
}

// Releases the geometry, boxes and grid that the load gave the clone as well as the record:
// the clone's own release alone would lose them.
void model_delete(model* m) {
    if (m == nullptr) return;
    model_free(m);
    model_clone_free(m);
}

void model_option_set(int value) { g_option = value; }
int model_option() { return g_option; }

int path_mark_free_points(point_list* path, model* m, int refine, int use_axes) {
    if (path == nullptr || m == nullptr) return 0;
    install(m, m->z_bottom, m->z_top, 0);
    facet_dir_strict_set(1);
    int result = 0;
    for (int i = 0; i < path->count; ++i) {
        if (plist_type(path, i) == pt_type::break_point) continue;
        const vec3 axis = free_axis(path, i, use_axes);
        if (free_test(m, &path->points[i], &axis) > 0) {
            plist_set_type(path, i, static_cast<pt_type>(model_free_mark));
            result = 1;
        }
    }
    if (refine != 0) {
        for (int j = 1; j < path->count; ++j) {
            if (plist_type(path, j - 1) == pt_type::break_point ||
                plist_type(path, j) == pt_type::break_point)
                continue;
            if (marked_free(path, j - 1) == marked_free(path, j)) continue;
            if (path_free_boundary_refine(j, path, m, use_axes, 0) != 0) ++j;
        }
    }
    for (int i = 0; i < path->count; ++i) {
        if (marked_free(path, i)) plist_set_type(path, i, pt_type::break_point);
    }
    return result;
}

int path_free_boundary_refine(int j, point_list* path, model* m, int use_axes, int invert) {
    if (path == nullptr || m == nullptr || j < 1 || j >= path->count) return 0;
    const bool first_free = marked_free(path, j - 1);
    const int obstructed_index = first_free ? j : j - 1;
    double t_free = path->params[first_free ? j - 1 : j];
    double t_obst = path->params[obstructed_index];
    vec3 obst_axis = free_axis(path, obstructed_index, use_axes);
    while (std::fabs(t_free - t_obst) > m->step_min) {
        const double mid = 0.5 * (t_free + t_obst);
        // Parameters that no longer separate (a step_min of 0 or less) end the search.
        if (mid == t_free || mid == t_obst) break;
        vec3 point{}, vector{};
        if (plist_eval_vector(path, mid, &point, &vector) < 0) return 0;
        const vec3 axis = use_axes != 0 && path->vectors != nullptr ? vector : axis_up;
        const bool free_side = (free_test(m, &point, &axis) >= 0) != (invert != 0);
        if (free_side) {
            t_free = mid;
        } else {
            t_obst = mid;
            obst_axis = axis;
        }
    }
    if (!(path->params[path->count - 1] > path->params[0])) return 1;
    if (plist_insert_at_param(path, t_obst, model_free_insert_tol) != 1) return 0;
    const int k = plist_last_insert();
    plist_set_type(path, k, pt_type::regular);
    if (use_axes != 0 && path->vectors != nullptr) path->vectors[k] = obst_axis;
    return 1;
}

int plane_point_unit_dir(const vec3* origin, const vec3* normal, vec3* v) {
    const vec3 q{origin->x + v->x, origin->y + v->y, origin->z + v->z};
    const double h = (q.x - origin->x) * normal->x + (q.y - origin->y) * normal->y +
                     (q.z - origin->z) * normal->z;
    const vec3 qp{q.x - h * normal->x, q.y - h * normal->y, q.z - h * normal->z};
    const double l = vec3_dist(&qp, origin);
    if (l < plane_dir_min_len) return -1;
    *v = {(qp.x - origin->x) / l, (qp.y - origin->y) / l, (qp.z - origin->z) / l};
    return 1;
}

}  // namespace tarnwick
