// Facet grids of models and parts.
#include "models/model_grid.h"

#include <cmath>

#include "cycle/base/owner.h"
#include "geom/cell_bins.h"
#include "geom/contact_globals.h"
#include "geom/trilist.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// floor(v) + 1 clamped to [1, limit]; 1 for no number.
std::int32_t count_of(double v, std::int32_t limit) {
    if (!(v >= 0.0)) return 1;
    const double n = std::floor(v) + 1.0;
    return n >= static_cast<double>(limit) ? limit : static_cast<std::int32_t>(n);
}

struct grid_items {
    std::int32_t count;
    const vec3* item_min;
    const vec3* item_max;
    vec3 box_min, box_max;
    bool triangles;  // the drop engine of triangle lists indexes inside the cells
};

// A grid over the items, or null with *failed set when the fill ran out of memory. A grid
// that cannot be made leaves the items without a grid and is no failure.
bucket_grid* grid_over(const grid_items& items, double reach, bool* failed) {
    const model_grid_size size = model_grid_dims(items.box_min, items.box_max, model_grid_cells);
    bucket_grid_owner grid{bucket_grid_new(size.rows, size.columns, model_grid_cell_capacity)};
    if (!grid) return nullptr;
    if (bucket_grid_fill_block(grid.get(), items.count, items.box_min, items.box_max, items.item_min,
                               items.item_max, reach) < 0) {
        *failed = true;
        return nullptr;
    }
    // Without an index the drops walk whole cells: the same contacts, only slower.
    if (items.triangles) (void)cell_bins_attach(grid.get(), items.item_min, items.item_max);
    return grid.release();
}

// Whether the model's grid is the one grid_over would make again now: filled from the same
// items, box and reach (the boxes compared by value) and not changed since. Passes over the
// items of a job can ask for the same grid several times (each pass sets up the model for its
// own cutter), and a large model's grid is tens of megabytes written afresh.
bool grid_still_fits(const bucket_grid* grid, const grid_items& items, double reach) {
    if (grid == nullptr) return false;
    const model_grid_size size = model_grid_dims(items.box_min, items.box_max, model_grid_cells);
    if (grid->rows != size.rows || grid->columns != size.columns) return false;
    if (!items.triangles && grid->bins != nullptr) return false;
    return bucket_grid_same_fill(grid, items.count, items.box_min, items.box_max, items.item_min,
                                 items.item_max, reach);
}

}  // namespace

model_grid_size model_grid_dims(const vec3& box_min, const vec3& box_max, std::int32_t cells) {
    const double g = (box_max.x + 1.0 - box_min.x) / (box_max.y + 1.0 - box_min.y);
    if (!(g > 0.0) || !std::isfinite(g)) return model_grid_size{1, 1};
    const std::int32_t rows = count_of(std::sqrt(static_cast<double>(cells) / g), model_grid_side_max);
    const std::int32_t columns = count_of(static_cast<double>(rows) * g, model_grid_side_max);
    return model_grid_size{rows, columns};
}

double model_shape_reach(const tool_shape* shape) {
    if (shape == nullptr) return 0.0;
    double r = shape->radius;
    if (shape->tapered != 0) {
        contact_globals_set(shape);
        r += contact_globals()->taper_widening;
    }
    if (shape->shaft_diameter * 0.5 > r) r = shape->shaft_diameter * 0.5;
    return r;
}

int model_build_grid(model* m) {
    if (m == nullptr) return -1;
    bool failed = false;
    const std::int32_t own = m->kind == model_kind_triangles
                                 ? (m->tris != nullptr ? m->tris->count : 0)
                                 : m->facet_count;
    if (own > 0) {
        const grid_items items{own, m->item_min, m->item_max, m->box_min, m->box_max,
                               m->kind == model_kind_triangles};
        const double reach = model_shape_reach(m->tool);
        if (grid_still_fits(m->grid, items, reach)) {
            // A new grid would be indexed afresh; this one keeps its index, or gets one now.
            if (items.triangles && m->grid->bins == nullptr)
                (void)cell_bins_attach(m->grid, items.item_min, items.item_max);
        } else {
            bucket_grid_free(m->grid);
            m->grid = nullptr;
            m->grid = grid_over(items, reach, &failed);
        }
    } else {
        bucket_grid_free(m->grid);
        m->grid = nullptr;
    }
    for (model_part* p = m->parts; p != nullptr; p = p->next) {
        std::int32_t count = p->facet_count;
        if (m->kind == model_kind_facets) {
            if (p->facets == nullptr || p->facet_count == 0) continue;
        } else if (m->kind == model_kind_triangles) {
            if (p->tris == nullptr || p->tris->count == 0) continue;
            count = p->tris->count;
        }
        bucket_grid_free(p->grid);
        p->grid = grid_over(grid_items{count, p->item_min, p->item_max, p->box_min, p->box_max,
                                       m->kind == model_kind_triangles},
                            model_shape_reach(&p->tool), &failed);
    }
    // The parts' shapes have left their taper values behind; the contact code expects the
    // model's own.
    if (m->tool != nullptr && m->tool->tapered != 0 && m->parts != nullptr)
        contact_globals_set(m->tool);
    return failed ? -1 : 1;
}

bucket_grid* model_grid_new(const model* m, double d, double a) {
    if (m == nullptr || m->tool == nullptr) return nullptr;
    if (std::fabs(a) < model_grid_tol) {
        if (earlier_release()) return nullptr;  // the earlier release has no least slope
        a = model_grid_min_slope;
    }
    if (m->tool->tapered != 0) a += m->tool->taper_angle * model_grid_deg_to_rad;
    if (a > model_grid_right_angle) a = model_grid_right_angle;
    const double w = std::sin(a) * d + m->tool->radius;
    const double cell = 2.0 * w;
    std::int32_t count = 0;
    double dx = 0.0;
    double dy = 0.0;
    if (m->kind == model_kind_triangles) {
        if (m->tris == nullptr) return nullptr;
        count = m->tris->count;
        dx = m->tris->max.x - m->tris->min.x;
        dy = m->tris->max.y - m->tris->min.y;
    } else {
        if (m->facet_count <= 0) return nullptr;
        count = m->facet_count;
        dx = m->box_max.x - m->box_min.x;
        dy = m->box_max.y - m->box_min.y;
    }
    const std::int32_t columns = count_of(std::fabs(dx) / cell, model_grid_new_side_max);
    const std::int32_t rows = count_of(std::fabs(dy) / cell, model_grid_new_side_max);
    bucket_grid_owner grid{bucket_grid_new(rows, columns, model_grid_cell_capacity)};
    if (!grid) return nullptr;
    if (bucket_grid_fill(grid.get(), nullptr, count, m->box_min, m->box_max, m->item_min,
                         m->item_max, w) < 0)
        return nullptr;
    return grid.release();
}

}  // namespace tarnwick
