/*
 * Gives the spacing and piece count for sampling a straight move, and tests a single sample by
 * dropping the tool on the geometry. The sampling functions are plain arithmetic and share no
 * state with the drop. A clearance test runs through move_tool_clear into move_highest_rest, which
 * shrinks each tool, drops it and keeps the highest rest. The contact engines work on whatever
 * geometry is installed in them, so each drop has to sit between its own push and pop.
 */
#include "paths/move_samples.h"

#include <algorithm>
#include <cmath>

#include "contact/contact_a.h"
#include "contact/contact_b.h"
#include "geom/grid.h"
#include "geom/model.h"

namespace tarnwick {
namespace {

// Drops the shape at p's x and y onto the geometry installed in the engine of the model kind
// (engine a for facet records, b for triangle lists; the candidates of the grid's cell at p, all
// items without a grid): the rest height, or false when nothing was touched.
bool drop_shape(bool facets, const tool_shape& shape, const vec3& p, double floor, double from,
                const bucket_grid* grid, double* height, vec3* contact) {
    const std::int32_t* items = nullptr;
    std::int32_t count = 0;
    if (grid != nullptr) {
        const bucket_cell* cell = bucket_grid_cell(grid, p.x, p.y);
        if (cell != nullptr && cell->items != nullptr) {
            items = cell->items;
            count = cell->count;
        }
    }
    vec3 pos{p.x, p.y, floor};
    std::int32_t flag = 0;
    const int r = facets ? contact_point_a(&pos, from, &shape, items, count, contact, &flag)
                         : contact_point_b(&pos, from, &shape, items, count, contact, &flag);
    if (r <= 0) return false;
    *height = pos.z;
    return true;
}

}  // namespace

// Solves s^2 / (8 rho) = share * step for s: rho 2, share 0.25 and step 1 give s = 2, whose
// sagitta is 4 / 16 = 0.25.
double move_sample_spacing(double rho, double share, double step) { return std::sqrt(8.0 * rho * share * step); }

// The larger demand wins: len 10 at spacing 4 asks for 3, dz -3 at rim_step 0.5 for 6, so 6 is
// returned. The count stays a double, so a huge one cannot overflow an integer before the caller
// bounds it.
double move_sample_pieces(double len, double dz, double spacing, double rim_step) {
    double pieces = spacing > 0.0 ? std::ceil(len / spacing) : 1.0;
    if (rim_step > 0.0) pieces = std::max(pieces, std::ceil(std::fabs(dz) / rim_step));
    return pieces;
}

tool_shape move_shrunk_shape(const tool_shape& t, double d, double* rise) {
    tool_shape s = t;
    *rise = 0.0;
    // The negated test also turns away a NaN shrink.
    if (!(d > 0.0) || t.radius <= d) return s;
    s.radius -= d;
    if (s.shaft_diameter > 0.0) s.shaft_diameter = std::max(0.0, s.shaft_diameter - 2.0 * d);
    if (t.type == tool_type_ball) {
        s.corner = s.radius;
    } else if (t.type == tool_type_torus && t.corner > d) {
        // With radius 5 and corner 1, a shrink of 3 skips this branch: the result is a flat tool
        // of radius 2 with a rise of 2.
        s.corner -= d;
    } else {
        *rise = d - std::max(0.0, t.corner);
        s.type = tool_type_flat;
        s.corner = 0.0;
    }
    return s;
}

bool move_highest_rest(model* m, const vec3& p, double shrink, double* height, vec3* contact) {
    const double floor = std::min(m->box_min.z, p.z);
    const bool facets = m->kind != model_kind_triangles;
    bool touched = false;
    auto drop = [&](const tool_shape& tool, double from, const bucket_grid* grid) {
        double rise = 0.0;
        const tool_shape s = move_shrunk_shape(tool, shrink, &rise);
        double h = 0.0;
        vec3 c{};
        // *height is read only once something was touched, so its value on entry does not matter;
        // on a tie the earlier rest and its contact stay.
        if (!drop_shape(facets, s, p, floor, from, grid, &h, &c) || (touched && !(h - rise > *height))) return;
        *height = h - rise;
        touched = true;
        if (contact != nullptr) *contact = c;
    };
    auto push = [facets](const auto* geometry) {
        if (facets)
            contact_push_model_a(geometry);
        else
            contact_push_model_b(geometry);
    };
    auto pop = [facets] {
        if (facets)
            contact_pop_model_a();
        else
            contact_pop_model_b();
    };
    push(static_cast<const model*>(m));
    drop(*m->tool, m->tool->radius + m->box_max.z, m->grid);
    pop();
    for (const model_part* part = m->parts; part != nullptr; part = part->next) {
        push(part);
        drop(part->tool, part->tool.radius + part->box_max.z, part->grid);
        pop();
    }
    return touched;
}

int zchord_tool_clear(model* m, const vec3& p, double shrink, vec3* contact) {
    if (contact != nullptr) *contact = p;
    if (m == nullptr || m->tool == nullptr || m->kind != model_kind_triangles) return 1;
    return move_tool_clear(m, p, shrink, contact);
}

int move_tool_clear(model* m, const vec3& p, double shrink, vec3* contact) {
    if (contact != nullptr) *contact = p;
    if (m == nullptr || m->tool == nullptr) return 1;
    double h = 0.0;
    vec3 c{};
    // The tolerance scales with the unshrunk radius: at radius 5 a rest up to 5e-9 above the point
    // still counts as clear.
    if (!move_highest_rest(m, p, shrink, &h, &c) || !(h > p.z + zchord_clear_rel_tol * m->tool->radius)) return 1;
    if (contact != nullptr) *contact = c;
    return 0;
}

}  // namespace tarnwick
