// Gouge check with the torus drop primitive: a ball cutter is a torus of ring radius 0, a flat
// cutter one of tube radius 0.
#include "contact/gouge.h"

#include <cmath>

#include "contact/drop_query.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/trilist.h"

namespace tarnwick {

// Decides whether a cutter at one position cuts into a triangle-list model. triangle_gouge_check
// takes the triangles of the grid cell under the point, or the whole list when no cell with items
// is found, and skips those whose box misses the cutter sideways. The rest go to tri_gouges, which
// drops the torus from above and then onto the mirrored triangle. The first cut found ends the
// search.
double tri_z_span(const tri3* t) {
    const double a = std::fabs(t->v[0].z - t->v[1].z);
    const double b = std::fabs(t->v[0].z - t->v[2].z);
    const double c = std::fabs(t->v[1].z - t->v[2].z);
    return std::fmax(a, std::fmax(b, c));
}

int tri_gouges(const tri3* t, const tool_shape* tool, const vec3* p) {
    const double span = tri_z_span(t);
    const double depth = gouge_depth_rel * tool->radius;
    drop_query q{};
    q.tri = *t;
    q.pos = {p->x, p->y, p->z + span + 1.0};
    q.height = p->z;
    q.ring_radius = tool->radius - tool->corner;
    q.tube_radius = tool->corner;
    q.radius = tool->radius;
    q.kind = 0;
    q.dir = {0.0, 0.0, -1.0};
    // A cutter that rests on the triangle or clears it from above leaves here, as the drop did not
    // raise height by depth. With radius 5 that depth is 0.00005.
    if (torus_drop_triangle(&q) == 0 || q.height < p->z + depth) return 0;
    drop_query m = q;
    m.tri = *t;
    for (vec3& v : m.tri.v) v.z = -v.z;
    m.pos = {p->x, p->y, span - p->z + 1.0};
    m.height = -p->z;
    m.kind = 0;
    if (torus_drop_triangle(&m) == 0) return 0;
    return m.height >= depth - p->z ? 1 : 0;
}

int triangle_gouge_check(const model* m, const vec3* p) {
    // Missing input gives 1, the same answer as a clear position.
    if (m == nullptr || p == nullptr || m->tool == nullptr || m->tris == nullptr ||
        m->item_min == nullptr || m->item_max == nullptr)
        return 1;
    const double r = m->tool->radius, rc = m->tool->corner;
    const std::int32_t* items = nullptr;
    std::int32_t count = m->tris->count;
    if (m->grid != nullptr) {
        const bucket_cell* cell = bucket_grid_cell(m->grid, p->x, p->y);
        if (cell != nullptr && cell->items != nullptr) {
            items = cell->items;
            count = cell->count;
        }
    }
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t i = items != nullptr ? items[k] : k;
        const vec3& lo = m->item_min[i];
        const vec3& hi = m->item_max[i];
        if (hi.x < p->x - r || lo.x > p->x + r || hi.y < p->y - r || lo.y > p->y + r) continue;
        // The cutter reaches no lower than p->z - rc, so the break also relies on the cell's items
        // keeping that order.
        if (hi.z < p->z - rc) break;  // triangles are kept highest top first
        if (tri_gouges(&m->tris->items[i], m->tool, p) == 1) return 0;
    }
    return 1;
}

}  // namespace tarnwick
