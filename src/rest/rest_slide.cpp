// Sliding tool positions until the tool stands free.
#include "rest/rest_slide.h"

#include <algorithm>
#include <cmath>

#include "contact/contact_a.h"
#include "contact/contact_b.h"
#include "contact/facet_dir.h"
#include "curves/curve3.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "rest/rest_vec.h"

namespace tarnwick {
namespace {

// Pulls blocked tool positions back along the straight line to their origin until the tool dropped
// there rests less than a minimum step above them. The list functions first slide the points they
// were given, then run refinement rounds that insert midpoints, slid the same way, until a round
// adds none. Free tests install the geometry of the model, then of its parts one after another, in
// the contact code, so each push needs its matching pop before the next.
bool triangles(const model* m) { return m->kind == 3; }

void cell_of(const bucket_grid* grid, double x, double y, const std::int32_t** items, std::int32_t* count) {
    *items = nullptr;
    *count = 0;
    if (grid == nullptr) return;
    const bucket_cell* cell = bucket_grid_cell(grid, x, y);
    if (cell == nullptr || cell->items == nullptr) return;
    *items = cell->items;
    *count = cell->count;
}

// Drops the tool at p's x and y from drop onto the installed geometry: the resting height, or
// no value when nothing was touched.
bool drop(bool tri, const vec3& p, double floor, double from, const tool_shape* tool, const std::int32_t* items,
          std::int32_t count, double* height) {
    vec3 pos{p.x, p.y, floor};
    vec3 contact{};
    std::int32_t flag = 0;
    const int r = tri ? contact_point_b(&pos, from, tool, items, count, &contact, &flag)
                      : contact_point_a(&pos, from, tool, items, count, &contact, &flag);
    // Without a contact the height stays unwritten, so callers must go by the return value.
    if (r <= 0) return false;
    *height = pos.z;
    return true;
}

double bend_factor(const model* m) {
    if (m->tool->type == tool_type_flat) return slide_bend_factor_flat;
    // A torus whose corner is at least step_max falls through to the default factor.
    if (m->tool->type == tool_type_torus && m->tool->corner < m->step_max) return slide_bend_factor_torus;
    return slide_bend_factor;
}

// The refinement rounds of a slid list: a slid midpoint goes in where a long enough segment
// bends. origin_of gives the origin of a new point at a parameter (false: none).
template <class Origin>
int refine_slid(model* m, point_list* list, Origin origin_of) {
    const double factor = bend_factor(m);
    for (;;) {
        // Midpoints of a round are read from this copy, because the list itself changes with each
        // insertion.
        curve3_owner copy{curve3_from_plist(list)};
        if (!copy) return -1;
        bool inserted = false;
        for (std::int32_t i = 1; i < list->count; ++i) {
            const double t0 = list->params[i - 1], t1 = list->params[i];
            // Segments this short in parameter are never split, which bounds the refinement.
            if (t1 - t0 <= m->step_min + slide_tol) continue;
            // The bend is tested at both ends: forwards against the point after the segment, then
            // backwards against the point before it.
            if (refine_segment_bends(list, m->tool, m->step_max, i - 1, i, i + 1, factor) != 1 &&
                refine_segment_bends(list, m->tool, m->step_max, i, i - 1, i - 2, factor) != 1)
                continue;
            const double t = 0.5 * (t0 + t1);
            vec3 p{}, o{};
            if (curve3_eval(copy.get(), t, &p) < 0 || !origin_of(t, p, &o)) return -1;
            if (rest_point_slide(m, &p, &o, nullptr, 0) < 0) return -1;
            const int mark = list->marks != nullptr ? list->marks[i - 1] : 0;
            if (plist_insert_sorted(list, t, &p, 0, &o, mark) < 0) return -1;
            inserted = true;
            // The new point also changes the bend of the segment before it, so the scan steps
            // back. After an insertion at i = 5, i becomes 3 and the loop continues with 4, the
            // segment from point 3 to 4.
            i = std::max<std::int32_t>(0, i - 2);
        }
        if (!inserted) return 1;
    }
}

}  // namespace

int rest_point_free(model* m, const vec3* point, const std::int32_t* cells, std::int32_t n) {
    if (m == nullptr || m->tool == nullptr) return 0;
    const bool tri = triangles(m);
    // The drop may go below the model's box when the point itself lies lower.
    const double floor = std::min(m->box_min.z, point->z);
    double height = 0.0;
    bool touched = false;
    if (tri) contact_push_model_b(m);
    else contact_push_model_a(m);
    touched = drop(tri, *point, floor, m->tool->radius + m->box_max.z, m->tool, cells, n, &height);
    if (tri) contact_pop_model_b();
    else contact_pop_model_a();
    for (const model_part* part = m->parts; part != nullptr; part = part->next) {
        const std::int32_t* items = nullptr;
        std::int32_t count = 0;
        cell_of(part->grid, point->x, point->y, &items, &count);
        if (tri) contact_push_model_b(part);
        else contact_push_model_a(part);
        double h = 0.0;
        // A part's contact replaces the model's.
        if (drop(tri, *point, floor, part->tool.radius + part->box_max.z, &part->tool, items, count, &h)) {
            height = h;
            touched = true;
        }
        if (tri) contact_pop_model_b();
        else contact_pop_model_a();
    }
    // With no contact at all the point is free. Otherwise the tool may rest less than step_min
    // above it: for z = 5 and step_min = 0.01, a height of 5.005 is free and 5.01 is blocked.
    return !touched || height < point->z + m->step_min ? 1 : 0;
}

int rest_point_slide(model* m, vec3* target, const vec3* origin, const std::int32_t* cells, std::int32_t n) {
    if (m == nullptr || m->tool == nullptr) return -1;
    if (cells == nullptr) cell_of(m->grid, origin->x, origin->y, &cells, &n);
    // The search needs a free starting point; with a blocked origin the target stays unchanged.
    if (rest_point_free(m, origin, cells, n) == 0) return -1;
    const vec3 move = rv_sub(*target, *origin);
    const double distance = rv_len(move);
    // Also keeps the division below away from zero; such a short move leaves the target as it is,
    // untested.
    if (distance < slide_tol) return 1;
    const vec3 u = rv_scale(move, 1.0 / distance);
    // The halving runs between a free distance lo and a blocked one hi.
    double lo = 0.0, hi = distance;
    if (rest_point_free(m, target, cells, n) != 0) {
        const double radius = m->tool->radius;
        // A tiny radius would ask for more samples than the move has room for.
        const double steps = radius > slide_tol ? std::floor(distance / radius) : 0.0;
        // The negated comparison also turns a NaN into zero samples, and the cap keeps the cast in
        // range.
        const std::int32_t samples = !(steps >= 0.0) ? 0 : steps > 1e6 ? 1000000 : static_cast<std::int32_t>(steps);
        bool free = true;
        for (std::int32_t k = 1; k <= samples && free; ++k) {
            // Samples split the move evenly without its ends, less than a radius apart: distance
            // 10 and radius 3 give three, at 2.5, 5 and 7.5. If 5 is the first blocked one, lo is
            // 2.5 and hi is 5.
            const double t = distance * k / (samples + 1);
            const vec3 s = rv_add(*origin, rv_scale(u, t));
            free = rest_point_free(m, &s, cells, n) != 0;
            if (free) lo = t;
            else hi = t;
        }
        if (free) return 1;
        // The target itself is free: the search stays before the first blocked sample, not
        // beyond the obstacle the move runs through.
    }
    double reached = lo;
    // reached is always a distance found free, and it grows only by steps that test free. From lo
    // = 0 and hi = 8 the step 8 is skipped as it meets hi; if 4 is free and 6 blocked, 5 comes
    // next.
    for (double step = hi - lo; step >= slide_min_step; step *= 0.5) {
        const double t = reached + step;
        if (t >= hi) continue;
        const vec3 s = rv_add(*origin, rv_scale(u, t));
        if (rest_point_free(m, &s, cells, n) != 0) reached = t;
    }
    *target = rv_add(*origin, rv_scale(u, reached));
    return 1;
}

int plist_slide_free(model* m, point_list* list, const vec3* origin, int keep_z, const std::int32_t* cells,
                     std::int32_t n) {
    if (m == nullptr || m->tool == nullptr || list == nullptr) return -1;
    auto origin_for = [&](const vec3& p) {
        vec3 o = *origin;
        // The origin takes the point's own height, so the move is purely horizontal.
        if (keep_z != 0) o.z = p.z;
        return o;
    };
    for (std::int32_t i = 0; i < list->count; ++i) {
        const vec3 o = origin_for(list->points[i]);
        if (rest_point_slide(m, &list->points[i], &o, cells, n) < 0) return -1;
    }
    return refine_slid(m, list, [&](double, const vec3& p, vec3* o) {
        *o = origin_for(p);
        return true;
    });
}

int plist_slide_free_own(model* m, point_list* list) {
    if (m == nullptr || m->tool == nullptr || list == nullptr || list->vectors == nullptr) return -1;
    for (std::int32_t i = 0; i < list->count; ++i) {
        const vec3 o = list->vectors[i];
        if (rest_point_slide(m, &list->points[i], &o, nullptr, 0) < 0) return -1;
    }
    // The origins of inserted points come from the second vectors as they were.
    plist_owner seconds{plist_new(std::max<std::int32_t>(list->count, 1), 0)};
    if (!seconds) return -1;
    for (std::int32_t i = 0; i < list->count; ++i) {
        if (plist_append(seconds.get(), list->params[i], &list->vectors[i], 0, nullptr, 0) < 0) return -1;
    }
    curve3_owner origins{curve3_from_plist(seconds.get())};
    if (!origins) return -1;
    // A new point's origin is interpolated at its parameter between the neighbouring saved
    // origins.
    return refine_slid(m, list, [&](double t, const vec3&, vec3* o) { return curve3_eval(origins.get(), t, o) >= 0; });
}

}  // namespace tarnwick
