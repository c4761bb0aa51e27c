// Holder tests of single points and the point-type work of the path checks. The drop tests
// take the candidates of the model's grid cell at the point (and of each part's own grid), so
// a point costs one cell of triangles; marked points and breaks are never tested again.
#include "contact/holder_check.h"

#include <algorithm>
#include <cmath>

#include "contact/contact_a.h"
#include "contact/contact_b.h"
#include "contact/holder_body.h"
#include "contact/holder_data.h"
#include "contact/holder_state.h"
#include "contact/model_contact.h"
#include "geom/grid.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Hands out the candidate list of the grid cell under x and y without copying it. No grid, no cell
// or a null item array gives null and 0, which engine_drop takes as nothing to drop on. The
// outputs are cleared first, so the list of one part cannot linger when the next part has none.
void cell_items(const bucket_grid* grid, double x, double y, const std::int32_t** items, std::int32_t* count) {
    *items = nullptr;
    *count = 0;
    if (grid == nullptr) return;
    const bucket_cell* cell = bucket_grid_cell(grid, x, y);
    if (cell == nullptr || cell->items == nullptr) return;
    *items = cell->items;
    *count = cell->count;
}

// The engine of the model's kind over the candidates; without candidates (no grid, or an
// empty cell) nothing is dropped on.
int engine_drop(bool tri, vec3* position, double drop_height, const tool_shape* tool,
                const std::int32_t* items, std::int32_t count, vec3* contact, std::int32_t* flag) {
    if (items == nullptr || count <= 0) return 0;
    if (tri) return contact_point_b(position, drop_height, tool, items, count, contact, flag);
    return contact_point_a(position, drop_height, tool, items, count, contact, flag);
}

double dist(const vec3& a, const vec3& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool open_point(const point_list* p, int i) { return !holder_is_break(p, i) && !holder_is_marked(p, i); }

// Length of points first..last along the path.
double run_length(const point_list* p, int first, int last) {
    // A run of one point has length 0 and so counts as shorter than any positive limit.
    double sum = 0.0;
    for (int i = first; i < last; ++i) sum += dist(p->points[i], p->points[i + 1]);
    return sum;
}

// Every inner open point whose neighbours both satisfy the test is marked, in index order.
template <class F>
void mark_between(point_list* p, F closed) {
    // The first and last points are left alone because they lack a neighbour. Marking in place
    // cannot cascade, since a point is marked only when its next neighbour is already closed:
    // types 10, 0, 10 become 10, 10, 10, while 10, 0, 0, 10 stays as it is.
    for (int i = 1; i + 1 < p->count; ++i)
        if (open_point(p, i) && closed(i - 1) && closed(i + 1)) plist_set_type(p, i, holder_marked);
}

// End of the run of open points that starts at i.
int open_run_end(const point_list* p, int i) {
    while (i + 1 < p->count && open_point(p, i + 1)) ++i;
    return i;
}

}  // namespace

tool_shape holder_shaft_form(const tool_shape& tool) {
    tool_shape t = tool;
    t.type = tool_type_shaft;
    return t;
}

tool_shape holder_neck_form(const tool_shape& tool, double radius) {
    tool_shape t = tool;
    t.type = tool_type_flat;
    t.radius = radius;
    t.corner = 0.0;
    return t;
}

// Drops the model's tool at the point's x and y on the model and then on each part, with one
// shared position, so every drop starts from the height the previous ones left. The final height
// is compared with the point's z. The model must already carry the tool form to be tested; without
// a model or tool the point is free.
int tool_drop_check(model* m, const vec3& point, vec3* out) {
    if (m == nullptr || m->tool == nullptr) return holder_free;
    model_contact_select(m, 0);
    const bool tri = m->kind == model_kind_triangles;
    // The drop starts at the model's floor, or at the point itself when that is lower, so a start
    // height above the point can never pass for a contact.
    vec3 position{point.x, point.y, std::min(std::max(m->box_min.z, m->z_bottom), point.z)};
    const std::int32_t* items = nullptr;
    std::int32_t count = 0;
    cell_items(m->grid, point.x, point.y, &items, &count);
    vec3 contact{};
    std::int32_t flag = 0;
    bool touched = engine_drop(tri, &position, m->box_max.z + m->tool->radius, m->tool, items, count,
                               &contact, &flag) > 0;
    for (const model_part* part = m->parts; part != nullptr; part = part->next) {
        cell_items(part->grid, point.x, point.y, &items, &count);
        // The engine works on the pushed part, so each push needs its pop, of the same a or b
        // kind, before the next part or the return.
        if (tri) contact_push_model_b(part);
        else contact_push_model_a(part);
        vec3 part_contact{};
        std::int32_t part_flag = 0;
        const int r = engine_drop(tri, &position, part->box_max.z + part->tool.radius, m->tool, items, count,
                                  &part_contact, &part_flag);
        // The contact is replaced only when this part reports one itself; otherwise the contact of
        // the model or an earlier part stays.
        if (r > 0 && part_flag != 0) {
            touched = true;
            contact = part_contact;
        }
        if (tri) contact_pop_model_b();
        else contact_pop_model_a();
    }
    // With radius 10 the margin is 0.01: for a point at z 5, a rest height of 5.005 is free and
    // 5.02 collides.
    const double margin = holder_drop_margin_factor * std::fabs(m->tool->radius);
    if (!touched || position.z < point.z + margin) return holder_free;
    if (out != nullptr) *out = contact;
    return -1;
}

// Runs tool_drop_check with the shaft form at the point and, when the check is forced, with the
// neck form as well. Unless forced, a tip length that counts as zero ends the test as free.
int holder_point_shank_check(model* m, const vec3& point) {
    if (m == nullptr || m->tool == nullptr) return holder_free;
    const tool_shape& tool = *m->tool;
    const bool forced = holder_check_forced() != 0;
    if (!forced && std::fabs(tool.tip_length) < holder_zero_length(tool.radius)) return holder_free;
    vec3 contact{};
    model copy = *m;
    tool_shape form = holder_shaft_form(tool);
    // The copy points at the local form, so the caller's model keeps its own tool. Assigning the
    // neck to the same variable later changes the copy's tool too.
    copy.tool = &form;
    if (tool_drop_check(&copy, point, &contact) < 0) return holder_hit;
    if (forced) {
        form = holder_neck_form(tool, tool.shaft_diameter / 2.0);
        // The neck begins a tip length above the tool tip: with the point at z 2 and tip length
        // 30, the neck of half the shaft diameter is dropped against z 32.
        const vec3 raised{point.x, point.y, point.z + tool.tip_length};
        if (tool_drop_check(&copy, raised, &contact) < 0) return holder_hit;
    }
    return holder_free;
}

void holder_mark_rest(point_list* path, int from) {
    for (int i = std::max(from, 0); i < path->count; ++i)
        if (!holder_is_break(path, i)) plist_set_type(path, i, holder_marked);
}

void holder_reset_deleted(point_list* path) {
    for (int i = 0; i < path->count; ++i)
        if (plist_type(path, i) == pt_type::deleted) plist_set_type(path, i, pt_type::regular);
}

int holder_path_body_check(point_list* path, const height_grid* grid, const holder_geom& g, int allow_tilt) {
    if (path == nullptr || grid == nullptr) return holder_free;
    const int had = path->count;
    // A path cut down to a single point is no path.
    const auto finish = [&](int rc) {
        // A cut at index 1 leaves one point, which becomes an empty path; a path that came in with
        // one point keeps it.
        if (had > 1 && path->count == 1) path->count = 0;
        return rc;
    };
    int result = holder_free;
    const int mode = holder_check_mode();
    for (int i = 0; i < path->count; ++i) {
        if (!open_point(path, i)) continue;
        const vec3 p = path->points[i];
        int rc = holder_free;
        if (holder_trees_ready() != 0) {
            if (mode == holder_mode_lift) {
                // The search starts from the lift already stored, so the lift found for earlier
                // points is the starting value for this one.
                double lift = holder_lift_get();
                // No free height above the point: the lift cannot clear it.
                if (holder_lift_trees(p, &lift) == 1) holder_lift_set(lift);
                else rc = holder_hit;
            } else {
                rc = holder_collides(p);
            }
        } else {
            // The axis is local to the point. A tilt found by the grid check only makes the point
            // count as free; the tilted axis is not passed on.
            vec3 axis{0.0, 0.0, 1.0};
            rc = holder_grid_check(p, grid, g, &axis, allow_tilt, 0);
        }
        if (rc != holder_hit) continue;
        plist_set_type(path, i, holder_marked);
        // The count becomes the index of the colliding point, so that point and all after it drop
        // out of the path.
        if (mode == holder_mode_cut) {
            path->count = i;
            return finish(holder_hit);
        }
        if (mode == holder_mode_stop) {
            holder_mark_rest(path, i);
            return finish(holder_hit);
        }
        if (mode == holder_mode_mark) result = holder_hit;
    }
    return finish(result);
}

void holder_zone_widen(point_list* path, double distance, double radius) {
    if (path == nullptr) return;
    point_list* p = path;
    const int n = p->count;
    mark_between(p, [&](int j) { return holder_is_marked(p, j); });
    if (std::fabs(distance) > holder_zero_length(radius) && n > 0) {
        bool any = false;
        for (int i = 0; i < n && !any; ++i) any = holder_is_marked(p, i);
        // Without a marked point the last one becomes the seed, so the widening runs back from the
        // end of the path.
        if (!any) plist_set_type(p, n - 1, holder_marked);

        int i = 0;
        while (i < n) {
            if (!holder_is_marked(p, i)) {
                ++i;
                continue;
            }
            const int first = i;
            int last = i;
            while (last + 1 < n && holder_is_marked(p, last + 1)) ++last;
            double sum = 0.0;
            for (int j = first - 1; j >= 0 && !holder_is_break(p, j); --j) {
                // The point is marked before the length is compared, so the first point beyond the
                // distance is marked too. With points 1 apart and distance 2.5, three points are
                // marked, at 1, 2 and 3.
                sum += dist(p->points[j], p->points[j + 1]);
                plist_set_type(p, j, holder_marked);
                if (sum > distance) break;
            }
            sum = 0.0;
            int stop = n - 1;
            for (int j = last + 1; j < n; ++j) {
                stop = j;
                if (holder_is_break(p, j)) break;
                sum += dist(p->points[j], p->points[j - 1]);
                plist_set_type(p, j, holder_marked);
                if (sum > distance) break;
            }
            // Continues behind the points just marked. Starting at last + 1 would take them for a
            // new zone and widen them again, on to the end of the path or a break.
            i = std::max(stop, last) + 1;
        }

        int first_marked = 0;
        while (first_marked < n && !holder_is_marked(p, first_marked)) ++first_marked;
        int k = first_marked;
        while (k + 1 < n && holder_is_marked(p, k + 1)) ++k;
        // Open runs behind the first marked zone that are shorter than the distance are closed;
        // the points before that zone are not tested.
        for (int s = k + 1; s < n;) {
            if (!open_point(p, s)) {
                ++s;
                continue;
            }
            const int e = open_run_end(p, s);
            if (run_length(p, s, e) < distance)
                for (int j = s; j <= e; ++j) plist_set_type(p, j, holder_marked);
            s = e + 1;
        }
    }
    mark_between(p, [&](int j) { return holder_is_marked(p, j) || holder_is_break(p, j); });
}

void holder_zone_fill(point_list* path, double length) {
    if (path == nullptr) return;
    point_list* p = path;
    bool testing = false;
    for (int s = 0; s < p->count;) {
        if (!open_point(p, s)) {
            ++s;
            continue;
        }
        const int e = open_run_end(p, s);
        const bool borders = (s > 0 && holder_is_marked(p, s - 1)) || (e + 1 < p->count && holder_is_marked(p, e + 1));
        // The earlier release tests every run, bordering a marked point or not.
        testing = testing || borders || earlier_release();
        // Once testing is on it stays on for the rest of the path. With length 5, a short run of 3
        // before the first marked zone and not touching it stays open, while the same run after it
        // is marked.
        if (testing && run_length(p, s, e) < length)
            for (int j = s; j <= e; ++j) plist_set_type(p, j, holder_marked);
        s = e + 1;
    }
}

int link_point_holder_check(model* m, const link_params* lp, const vec3& point) {
    (void)lp;  // the shank test reads the model's tool only
    if (m == nullptr || m->tool == nullptr) return holder_free;
    const tool_shape& tool = *m->tool;
    if (holder_check_forced() == 0 && holder_shaft_not_wider(tool.radius, tool.shaft_diameter))
        return holder_free;
    // Mode and infinite top are shared state and are not restored here, so they stay in force for
    // checks that follow.
    holder_check_mode_set(holder_mode_cut);
    holder_infinite_top_set(1);
    return holder_point_shank_check(m, point) == holder_hit ? holder_hit : holder_free;
}

int link_point_collision_check(model* m, const link_params* lp, const vec3& point) {
    holder_check_mode_set(holder_mode_cut);
    holder_infinite_top_set(1);
    bool hit = false;
    if (holder_trees_ready() != 0) {
        hit = holder_collides(point) == holder_hit;
    } else if (lp != nullptr) {
        // With tilting not allowed the grid check tests the upright axis alone. Without trees and
        // without link parameters the body test is left out and the shank test below decides.
        vec3 axis{0.0, 0.0, 1.0};
        hit = holder_grid_check(point, lp->holder_grid, lp->geom, &axis, 0, 0) == holder_hit;
    }
    if (!hit && m != nullptr && m->tool != nullptr) {
        const tool_shape& tool = *m->tool;
        // The shank test runs only when the body test found nothing, and then only for a shaft
        // wider than the cutter, or a forced check, on a tool without an effective taper.
        const bool wider = holder_check_forced() != 0 || 2.0 * tool.radius < tool.shaft_diameter;
        const bool untapered = tool.tapered == 0 || std::fabs(tool.taper_angle) < holder_check_tol;
        if (wider && untapered) hit = holder_point_shank_check(m, point) == holder_hit;
    }
    return hit ? holder_hit : holder_free;
}

}  // namespace tarnwick
