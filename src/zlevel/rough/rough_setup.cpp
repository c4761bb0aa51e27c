// The roughing set-up: module-wide roughing state, plunge grid and plunge node, seed order,
// model loading with the boundary face filter, the drop test of level positions and the
// release of the state at the end of a run.
#include "zlevel/rough/rough_setup.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "contact/contact_b.h"
#include "contact/holder_data.h"
#include "contact/model_contact.h"
#include "cycle/base/error.h"
#include "cycle/base/zfin_settings.h"
#include "geom/boundary_rec.h"
#include "geom/csys.h"
#include "geom/frame_workplane.h"
#include "geom/kont2d.h"
#include "geom/plist.h"
#include "geom/seg2geom.h"
#include "geom/tlist.h"
#include "models/boundary.h"
#include "models/mesh.h"
#include "models/model.h"
#include "models/model_load.h"
#include "models/polyhedron.h"
#include "models/tool_shape.h"
#include "paths/link_state.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/exchange/zlevels.h"
#include "zlevel/rough/zspiral.h"

namespace tarnwick {
namespace {

// A null pointer and an empty string both count as unset, so the settings' file names can be
// tested the same way in either case.
bool blank(const char* t) { return t == nullptr || t[0] == '\0'; }

double dist_sq(double ax, double ay, double bx, double by) { return (ax - bx) * (ax - bx) + (ay - by) * (ay - by); }

// Any nonzero winding number counts as inside, so the result does not depend on the direction in
// which the boundary runs.
bool inside(const seg2* segs, std::int32_t count, pt2 q) { return contour2_winding(segs, count, &q) != 0; }

}  // namespace

// A null model leaves the previous state as it was. The tool shape is copied by value into the
// state, while the geometry pointers in the copied record still refer to the caller's data, which
// must outlive their use through the copy.
void zrough_set_model(const model* m) {
    if (m == nullptr) return;
    g_zlevel_state.zrough.copy = *m;
    g_zlevel_state.zrough.tool = m->tool != nullptr ? *m->tool : tool_shape{};
    // The copy has to point at the state's own tool, because zrough_point_below_model shrinks that
    // tool for its test and the contact call sees it only through this pointer. The caller's tool
    // stays untouched.
    g_zlevel_state.zrough.copy.tool = m->tool != nullptr ? &g_zlevel_state.zrough.tool : nullptr;
}

// Drops the tool at the point's XY and compares the height it comes to rest at with the point's
// own height. With the point at z 5 the test starts at -5; a resting height of 5.02 gives 1, while
// 5.005 is within the 0.01 tolerance and gives 0. No contact also gives 0.
int zrough_point_below_model(const vec3* point) {
    model* m = &g_zlevel_state.zrough.copy;
    if (point == nullptr || m->tool == nullptr || (m->tris == nullptr && m->facets == nullptr)) return 0;
    // The test tool is smaller by the allowance, so that a tool just touching a wall at the
    // level does not count as covered.
    const tool_shape saved = g_zlevel_state.zrough.tool;
    shape_apply_allowance(&g_zlevel_state.zrough.tool, zrough_below_allowance, 0);
    vec3 p{point->x, point->y, point->z - zrough_below_drop};
    vec3 contact{};
    std::int32_t kind = 0;
    const int r = model_contact_point(m, &p, &contact, &kind);
    // The full tool goes back before the result is looked at, so that every return below leaves it
    // restored. Otherwise each call would shrink the tool further.
    g_zlevel_state.zrough.tool = saved;
    if (r < 0) return tw_fail;
    if (r == 0) return 0;
    return point->z + zrough_below_tol < p.z ? 1 : 0;
}

}  // namespace tarnwick

namespace tarnwick {

// Overwrites both pointers, so lists from an earlier call must have gone through zrough_free_lists
// first. If the second allocation fails, the first list stays in the state until it is released
// there.
int zrough_alloc_lists() {
    g_zlevel_state.zrough.held = plist_new(zrough_list_capacity, 1);
    if (g_zlevel_state.zrough.held == nullptr) return tw_fail;
    g_zlevel_state.zrough.spiral = plist_new(zrough_list_capacity, 1);
    return g_zlevel_state.zrough.spiral == nullptr ? tw_fail : 1;
}

// zrough_free does not touch these two lists; they are released only here.
void zrough_free_lists() {
    plist_free(g_zlevel_state.zrough.held);
    plist_free(g_zlevel_state.zrough.spiral);
    g_zlevel_state.zrough.held = nullptr;
    g_zlevel_state.zrough.spiral = nullptr;
}

int zrough_grid_layout(const zfin_settings* st, const kont2d_contour* boundary, double origin[2], std::int32_t* rows,
                       std::int32_t* columns, double* row_spacing, double* column_spacing) {
    if (st == nullptr || boundary == nullptr) return tw_fail;
    double s = st->frradius;
    // A grid factor of practically zero means no factor: the spacing is then the radius setting
    // alone.
    if (std::fabs(st->grid_factor) >= zrough_grid_min) s *= st->grid_factor;
    // A spacing of zero or less would make the node counts unbounded.
    if (!(s > 0)) return tw_fail;
    const double xmin = boundary->xmin, ymin = boundary->ymin, xmax = boundary->xmax, ymax = boundary->ymax;
    // Here the grid is shifted so that a node falls 0.025 beside the given infeed point, and the
    // spacing stays exactly s. The other layout below fits the spacing to the boundary box
    // instead.
    if (st->adjust_grid != 0 && st->zustell_ok != 0) {
        vec3 p{st->zustell_x, st->zustell_y, 0};
        csys_to_a(&p);
        const double h = 1 / s;
        // Steps back from the point by whole spacings to the first position at or right of xmin,
        // then one more for the outer column. With s 5, xmin 0 and the point at 12 this is 12 - 10
        // + 0.025 - 5 = -2.975, so the nodes run 2.025, 7.025, 12.025 and so on.
        origin[0] = p.x - std::floor(h * (p.x - xmin)) * s + zrough_grid_inset - s;
        origin[1] = p.y - std::floor(h * (p.y - ymin)) * s + zrough_grid_inset - s;
        *row_spacing = *column_spacing = s;
        *rows = static_cast<std::int32_t>(std::trunc(h * (ymax - ymin))) + zrough_grid_extra;
        *columns = static_cast<std::int32_t>(std::trunc(h * (xmax - xmin))) + zrough_grid_extra;
        return 1;
    }
    // The spacing is reduced until a whole number of steps fills the inset width. For a box 20.05
    // wide and s 6, w is 20, four steps are needed and the spacing becomes 5. The column count is
    // then 4 + 3 = 7: five nodes across the width and one outside on each side. The 0.1 added
    // before truncation keeps a quotient such as 3.9999 from losing a column.
    const double w = xmax - xmin - 2 * zrough_grid_inset;
    const double hh = ymax - ymin - 2 * zrough_grid_inset;
    *column_spacing = std::fabs(w) >= zrough_grid_min ? w / std::ceil(w / s) : s;
    *row_spacing = std::fabs(hh) >= zrough_grid_min ? hh / std::ceil(hh / s) : s;
    *columns = static_cast<std::int32_t>(std::trunc(w / *column_spacing + zrough_grid_round)) + zrough_grid_extra;
    *rows = static_cast<std::int32_t>(std::trunc(hh / *row_spacing + zrough_grid_round)) + zrough_grid_extra;
    // The origin lies one spacing outside the inset box, which gives the outer ring of nodes that
    // the extra count provides for.
    origin[0] = xmin + zrough_grid_inset - *column_spacing;
    origin[1] = ymin + zrough_grid_inset - *row_spacing;
    return 1;
}

// Three-way comparison by height alone; XY plays no part, so nodes at equal heights compare as
// equal.
int zrough_cmp_z(const void* a, const void* b) {
    const double za = static_cast<const vec3*>(a)->z, zb = static_cast<const vec3*>(b)->z;
    return za < zb ? -1 : (za > zb ? 1 : 0);
}

// Looks for the node nearest to the target among the lowest ones only. Nodes with state 0 or
// outside the boundary do not take part. The output is written only on success; running out of
// memory and finding no node give different negative codes.
int zrough_plunge_grid_search(const fDropNet* grid, pt2 target, const seg2* segments, std::int32_t count, vec3* out) {
    if (grid == nullptr || out == nullptr) return tw_fail;
    std::vector<vec3> nodes;
    try {
        nodes.reserve(zrough_search_capacity);
        for (std::int32_t i = 0; i < grid->rows; ++i) {
            for (std::int32_t j = 0; j < grid->columns; ++j) {
                if (grid->state[i][j] == 0) continue;
                const pt2 q{grid->x0 + j * grid->column_spacing, grid->y0 + i * grid->row_spacing};
                if (!inside(segments, count, q)) continue;
                nodes.push_back(vec3{q.x, q.y, static_cast<double>(grid->height[i][j])});
            }
        }
    } catch (const std::bad_alloc&) {
        (void)error_report(tw_fail, zrough_source, __LINE__);
        return tw_fail;
    }
    if (nodes.empty()) {
        (void)error_report(zrough_err_no_node, zrough_source, __LINE__);
        return zrough_err_no_node;
    }
    // The stable sort keeps equal heights in row and column order, which makes the choice between
    // equally near nodes repeatable, as the distance test below replaces the best only when
    // strictly nearer.
    std::stable_sort(nodes.begin(), nodes.end(), [](const vec3& a, const vec3& b) { return zrough_cmp_z(&a, &b) < 0; });
    // With heights 1.00, 1.05 and 1.20 the limit is 1.10, so only the first two compete on
    // distance.
    const double top = nodes.front().z + zrough_search_band;
    vec3 best = nodes.front();
    double best_d = dist_sq(best.x, best.y, target.x, target.y);
    for (const vec3& n : nodes) {
        // The nodes are in ascending height, so everything after the first one above the band is
        // too high as well.
        if (n.z > top) break;
        const double d = dist_sq(n.x, n.y, target.x, target.y);
        if (d < best_d) {
            best = n;
            best_d = d;
        }
    }
    *out = best;
    return 1;
}

// Chooses a start position and snaps it to a corner of its grid cell that lies inside the
// boundary. Returns 1 when the requested point itself was inside, 0 when a grid node had to
// replace it, and a negative code on failure. The plunge output keeps the transformed request even
// when it was replaced; the node is filled only on success.
int zrough_find_plunge_point(const fDropNet* grid, zrough_plunge_node* node, pt2* plunge, double x, double y,
                             const boundary_rec* boundary) {
    if (grid == nullptr || node == nullptr || plunge == nullptr || boundary == nullptr) return tw_fail;
    vec3 p{x, y, 0};
    csys_to_a(&p);
    *plunge = pt2{p.x, p.y};
    const seg2* segs = boundary->segments;
    const std::int32_t n = boundary->segment_count;
    pt2 cand = *plunge;
    int result = 1;
    if (!inside(segs, n, cand)) {
        vec3 found{};
        // Every failure of the search, lack of memory included, is passed on as the no-node code.
        if (zrough_plunge_grid_search(grid, cand, segs, n, &found) < 0) return zrough_err_no_node;
        cand = pt2{found.x, found.y};
        result = 0;
    }
    // Positive spacings are needed for the divisions below, and positive counts for the clamping,
    // whose upper limit must not fall below 0.
    if (!(grid->column_spacing > 0) || !(grid->row_spacing > 0) || grid->rows <= 0 || grid->columns <= 0) return tw_fail;
    // Gives the cell's lower column: with x0 0, a spacing of 5 and a candidate at 12 it is 2, so
    // columns 2 and 3 are tried.
    const auto k = static_cast<std::int32_t>(std::trunc((cand.x - grid->x0) / grid->column_spacing));
    const auto m = static_cast<std::int32_t>(std::trunc((cand.y - grid->y0) / grid->row_spacing));
    const std::int32_t corners[4][2] = {{m, k}, {m, k + 1}, {m + 1, k + 1}, {m + 1, k}};
    int best = -1;
    double best_d = 0;
    std::int32_t br = 0, bc = 0;
    for (int c = 0; c < 4; ++c) {
        // A candidate at the edge of the grid can give corners outside it. Clamping keeps the
        // array indices valid, and two corners may then fall on the same node.
        const std::int32_t i = std::clamp(corners[c][0], 0, grid->rows - 1);
        const std::int32_t j = std::clamp(corners[c][1], 0, grid->columns - 1);
        const pt2 q{grid->x0 + j * grid->column_spacing, grid->y0 + i * grid->row_spacing};
        if (!inside(segs, n, q)) continue;
        const double d = dist_sq(q.x, q.y, cand.x, cand.y);
        if (best < 0 || d < best_d) {
            best = c;
            best_d = d;
            br = i;
            bc = j;
        }
    }
    // None of the four corners lies inside the boundary, which can happen where the boundary is
    // narrower than a cell.
    if (best < 0) return tw_fail;
    node->x = grid->x0 + bc * grid->column_spacing;
    node->y = grid->y0 + br * grid->row_spacing;
    node->z = static_cast<double>(grid->height[br][bc]);
    node->row = br;
    node->column = bc;
    node->valid = 1;
    return result;
}

// Orders the seeds in place as a chain: the one nearest the origin first, then each time the
// nearest of those left. Seeds (1,0), (0,2) and (3,0) end as (1,0), (3,0), (0,2), because from
// (1,0) the squared distances are 4 to (3,0) and 5 to (0,2). The result is always 0, also for a
// null or single-entry list.
int zrough_seeds_sort(seedlist* seeds) {
    if (seeds == nullptr || seeds->count < 2) return 0;
    seed_point* s = seeds->seeds;
    const int n = seeds->count;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (dist_sq(s[j].x, s[j].y, 0, 0) < dist_sq(s[i].x, s[i].y, 0, 0)) std::swap(s[i], s[j]);
        }
    }
    // Entries up to i are final here; the nearest remaining seed is swapped into place i + 1. This
    // is a greedy choice, so the whole chain need not be the shortest.
    for (int i = 0; i + 1 < n; ++i) {
        int pick = i + 1;
        double best = dist_sq(s[pick].x, s[pick].y, s[i].x, s[i].y);
        for (int j = i + 2; j < n; ++j) {
            const double d = dist_sq(s[j].x, s[j].y, s[i].x, s[i].y);
            if (d < best) {
                best = d;
                pick = j;
            }
        }
        std::swap(s[i + 1], s[pick]);
    }
    return 0;
}

// Returns 1 for a face that passes and 0 for one that is rejected. It works on state that
// zrough_load_model sets around the load, since the callback's arguments carry only the vertices.
int zrough_face_filter(int count, const double* x, const double* y, const double* z) {
    const zfin_settings* st = zfin_settings_get();
    box2 b;
    for (int i = 0; i < count; ++i) {
        // The vertices must go through frame, scale and coordinate system in this order before
        // they are compared with the height limit and the contour boxes.
        vec3 p{x[i], y[i], z[i]};
        frame_apply_point(&p);
        (void)mesh_scale_point(&p);
        csys_to_a(&p);
        // A single vertex above the limit rejects the whole face. With a limit height of 20 and
        // tief -30 the limit lies at -10. Values from 99990 upwards switch the test off.
        if (st->limit_height < zrough_limit_off && p.z > st->limit_height + st->tief) return 0;
        b.widen(p.x, p.y);
    }
    const double m = g_zlevel_state.zrough.filter_margin;
    // A negative margin or a missing contour list turns the XY test off, but the height limit
    // above has already been applied.
    if (m < 0 || g_zlevel_state.zrough.filter_contours == nullptr) return 1;
    for (const kont2d_contour* k = g_zlevel_state.zrough.filter_contours; k != nullptr; k = k->next) {
        // Only boxes are compared, and touching counts as overlap, so a face can pass without
        // reaching the contour itself. With margin 5, a face starting at x 12 still passes a
        // contour ending at x 8, since 7 is not above 8.
        if (b.xmin - m <= k->xmax && b.xmax + m >= k->xmin && b.ymin - m <= k->ymax && b.ymax + m >= k->ymin)
            return 1;
    }
    return 0;
}

// Loads the model with the face filter switched on only when boundaries are given, then passes the
// model's data to the contact engine. The result is that of the load call chosen by the settings.
int zrough_load_model(model* m, const char* file, const kont2d_contour* boundaries, double margin) {
    const zfin_settings* st = zfin_settings_get();
    // Owns the rectangle for the whole function, because the filter state holds a plain pointer to
    // it while the faces are read.
    kont2d_owner rect;
    if (boundaries != nullptr) {
        const kont2d_contour* filter = boundaries;
        // Several boundaries are replaced by one rectangle around them all, so faces lying between
        // separate boundaries pass too.
        if (boundaries->next != nullptr) {
            box2 box;
            for (const kont2d_contour* k = boundaries; k != nullptr; k = k->next)
                box.widen(box2{k->xmin, k->ymin, k->xmax, k->ymax});
            rect.reset(kont2d_rectangle(pt2{box.xmin, box.ymin}, pt2{box.xmax, box.ymax}));
            // The filter is not installed yet at this point, so there is nothing to undo.
            if (rect == nullptr) return tw_fail;
            filter = rect.get();
        }
        g_zlevel_state.zrough.filter_contours = filter;
        g_zlevel_state.zrough.filter_margin = margin;
        polyhedron_face_filter_set(zrough_face_filter);
    }
    const bool multi = st->multi_poly != 0;
    int r = 0;
    // The clip case takes precedence over the extra models, and it loads the model named in the
    // settings' approx entry instead of the file argument.
    if (!blank(st->clip_3df.data()) || (st->bound_strategy == 1 && !blank(st->mill_3df.data()))) {
        r = multi ? model_load_with_checks(m, st->approx.data(), "", st->clip_3df.data(), st->tool_tip, st->clip_offset)
                  : model_load_with_extras(m, st->approx.data(), st->clip_3df.data(), "", st->tool_tip, st->clip_offset);
    } else if (st->extra_count > 0) {
        r = multi ? model_load_any_merge_extra(m, file, st->extra_3df.data(), st->tool_tip, 0)
                  : model_load_merge_extra(m, file, st->extra_3df.data());
    } else {
        r = multi ? model_load_any(m, file, st->tool_tip, 0) : model_load(m, file);
    }
    // The filter has to be removed before this function returns: it is installed globally and
    // would otherwise act on later loads, with a pointer to a rectangle that is gone.
    if (boundaries != nullptr) polyhedron_face_filter_clear();
    g_zlevel_state.zrough.filter_contours = nullptr;
    g_zlevel_state.zrough.filter_margin = 0;
    // This has to come after the load, which fills the model record that the values are taken
    // from.
    contact_set_model_b(m->tris, m->item_min, m->item_max, m->box_cands, contact_b_z_low_default,
                        contact_b_z_high_default, m->floor_contact);
    return r;
}

// Offers the height of each usable node, shifted by the offset, to the level list, with the
// minimum stepdown as the tolerance. Nodes with state 0 or a set flag are left out. A missing grid
// counts as success with nothing added; a failed insertion stops at once and leaves the levels
// added so far in the list.
int zlevels_add_from_dropnet(zlevels* list, const DropNet* net, double offset) {
    if (net == nullptr) return 1;
    const double tol = zfin_settings_get()->min_stepdown;
    for (std::int32_t i = 0; i < net->rows; ++i) {
        for (std::int32_t j = 0; j < net->columns; ++j) {
            if (net->state[i][j] == 0 || net->flag[i][j] != 0) continue;
            if (zlevels_insert(list, offset + net->height[i][j], tol, 1) < 0) return tw_fail;
        }
    }
    return 1;
}

// Without a model only the roughing state is released. The pointers are cleared as they are
// released, so that a later call does not release the same objects again.
void zrough_free(model* m) {
    if (m != nullptr) model_free(m);
    boundary_free(g_zlevel_state.zrough.boundaries);
    g_zlevel_state.zrough.boundaries = nullptr;
    (void)dropnet_free(g_zlevel_state.zrough.dropnet);
    g_zlevel_state.zrough.dropnet = nullptr;
    (void)seedlist_free(g_zlevel_state.zrough.seeds);
    g_zlevel_state.zrough.seeds = nullptr;
    plist_free(g_zlevel_state.zrough.work);
    g_zlevel_state.zrough.work = nullptr;
    (void)counted_array_free(g_zlevel_state.zrough.plunge_points);
    g_zlevel_state.zrough.plunge_points = nullptr;
    zlevels_free(g_zlevel_state.zrough.levels);
    g_zlevel_state.zrough.levels = nullptr;
    if (g_zlevel_state.zrough.stock != nullptr) model_delete(g_zlevel_state.zrough.stock);
    g_zlevel_state.zrough.stock = nullptr;
    // The holder data of a roughing run are released here whether or not *WCOLL is still set:
    // the roughing clears *WCOLL once it has made them.
    holder_check_free();
    // The copy shares the geometry that was just released.
    g_zlevel_state.zrough.copy = model{};
    g_zlevel_state.zrough.tool = tool_shape{};
    // This also clears the node's valid mark, so that no plunge node is carried into the next run.
    g_zlevel_state.zrough.node = zrough_plunge_node{};
}

// A result of 0 does not show that an end point was set, as it is also returned when there is no
// model or no last position.
int zrough_end_at_plunge_point(const link_params* lp, const model* m) {
    (void)lp;  // the end point goes to the link state, not into the parameters
    vec3 last{};
    if (m == nullptr || last_tool_position(&last) == 0) return 0;
    // The plunge point is taken at the last position's height, so the move tested is purely
    // horizontal.
    const vec3 q{g_zlevel_state.zrough.plunge.x, g_zlevel_state.zrough.plunge.y, last.z};
    // The tolerance is ten times the model's step, so 0.01 gives 0.1; a step of zero or less falls
    // back to the default.
    const double tol = zrough_end_tol_factor * (m->step_min > 0.0 ? m->step_min : model_step_min_default);
    // Anything but a positive result refuses the move, so a failed check is reported as a
    // collision too.
    if (segment_collision_check(&last, &q, m, tol) <= 0) return zrough_end_collides;
    job_end_point_set(1, &q);
    return 0;
}

zrough_state* zrough_state_get() { return &g_zlevel_state.zrough; }
// The stock is null after zrough_free, so callers have to test the pointer, as the pocket passes
// do.
model* zrough_get_model() { return g_zlevel_state.zrough.stock; }

}  // namespace tarnwick
