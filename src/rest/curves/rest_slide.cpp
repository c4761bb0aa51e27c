// Sliding tool positions until the tool stands free.
#include "rest/curves/rest_slide.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "contact/contact_a.h"
#include "contact/contact_b.h"
#include "contact/drop_query.h"
#include "contact/facet_dir.h"
#include "curves/curve3.h"
#include "geom/cell_bins.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/trilist.h"
#include "paths/move_samples.h"
#include "rest/setup/rest_vec.h"

namespace tarnwick {
namespace {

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

// The height a drop's answer is compared with, for a caller that needs no more than the
// comparison: `height <= at` (with inclusive, `height < at`). The NaN default asks for the
// height itself.
struct rest_drop_stop {
    double at = std::numeric_limits<double>::quiet_NaN();
    bool inclusive = false;
};

// Drops the tool at p's x and y from drop onto the installed geometry: the resting height, or
// no value when nothing was touched. With a stop, a triangle model's drop may end once its
// height is past the stop, giving a lower bound that compares with the stop as the height does.
bool drop(bool tri, const vec3& p, double floor, double from, const tool_shape* tool, const std::int32_t* items,
          std::int32_t count, double* height, rest_drop_stop stop = {}) {
    vec3 pos{p.x, p.y, floor};
    vec3 contact{};
    std::int32_t flag = 0;
    const int r = tri ? contact_point_b_until(&pos, from, tool, items, count, stop.at, stop.inclusive,
                                              &contact, &flag)
                      : contact_point_a(&pos, from, tool, items, count, &contact, &flag);
    if (r <= 0) return false;
    *height = pos.z;
    return true;
}

// The height a triangle model's drop starts from when only its comparison with the stop is
// asked for. The drop keeps the highest of its start and the triangles' heights, and a triangle
// counts only when it lifts the tool above what it holds: started just below the stop (at it,
// when a height at the stop passes), the drop gives a height past the stop exactly when the
// drop from the floor does, and every other height it gives (the start, or nothing touched)
// lies before it, as the floor's answer does. The scan then passes over every triangle that
// cannot reach the stop, which the drop from the floor has to climb through first.
double verdict_start(bool tri, double floor, rest_drop_stop stop) {
    if (!tri || std::isnan(stop.at)) return floor;
    const double bar = stop.inclusive ? std::nextafter(stop.at, -std::numeric_limits<double>::infinity()) : stop.at;
    return bar > floor ? bar : floor;
}

double bend_factor(const model* m) {
    if (m->tool->type == tool_type_flat) return slide_bend_factor_flat;
    if (m->tool->type == tool_type_torus && m->tool->corner < m->step_max) return slide_bend_factor_torus;
    return slide_bend_factor;
}

bool rest_drop(model* m, const vec3* point, const std::int32_t* cells, std::int32_t n, double* height,
               double shrink = 0.0, rest_drop_stop stop = {});

// How a slid list is refined: midpoints whose origin is blocked fail the rounds or go in
// nowhere; with chords, a segment whose middle lies deeper in the material than
// slide_chord_depth of the model's smallest step gets a midpoint too, as a bend does. With
// origin_free, every origin has been found free with its own cell already and is not dropped
// again.
struct slid_refine_mode {
    bool skip_blocked = false;
    bool chords = false;
    bool origin_free = false;
};

int point_slide(model* m, vec3* target, const vec3* origin, const std::int32_t* cells, std::int32_t n,
                bool target_blocked, bool origin_free, rest_origin_memo* memo = nullptr,
                std::vector<std::int32_t>* near = nullptr);

// What the rounds of refine_slid know of a segment between two points that no round has
// moved apart: its middle stands within the chord depth, or its midpoint's origin is blocked.
// Either holds as long as the two points stay neighbours (points only go in), so the test is
// not made again: a segment with a blocked origin is passed over whatever its bends say, as
// the slide would fail there once more.
enum class seg_known : std::uint8_t { nothing, chord_clear, origin_blocked };

// The refinement rounds of a slid list: a slid midpoint goes in where a long enough segment
// bends. origin_of gives the origin of a new point at a parameter (false: none).
template <class Origin>
int refine_slid(model* m, point_list* list, Origin origin_of, slid_refine_mode mode = {},
                rest_origin_memo* shared = nullptr) {
    const double factor = bend_factor(m);
    // Breaks (a contact that touched nothing) and deleted points end the path: no segment
    // beside them is refined, and a list without any other point has nothing to refine (nor
    // can the copy below be made of it).
    auto live = [list](std::int32_t i) {
        const pt_type t = plist_type(list, i);
        return t != pt_type::deleted && t != pt_type::break_point;
    };
    bool any = false;
    for (std::int32_t i = 0; i < list->count && !any; ++i) any = live(i);
    if (!any) return 1;
    // known[i]: what is known of the segment from point i - 1 to point i.
    std::vector<seg_known> known(static_cast<std::size_t>(list->count), seg_known::nothing);
    rest_origin_memo own;
    rest_origin_memo& memo = shared != nullptr ? *shared : own;
    std::vector<std::int32_t> near;
    const auto chord_cuts = [&](std::int32_t i) {
        if (!mode.chords || known[static_cast<std::size_t>(i)] == seg_known::chord_clear) return false;
        if (!(rv_dist(list->points[i - 1], list->points[i]) > 2.0 * m->step_min)) return false;
        if (rest_point_within(m, rv_mid(list->points[i - 1], list->points[i]), slide_chord_depth * m->step_min) != 0) {
            known[static_cast<std::size_t>(i)] = seg_known::chord_clear;
            return false;
        }
        return true;
    };
    for (;;) {
        curve3_owner copy{curve3_from_plist(list)};
        if (!copy) return -1;
        bool inserted = false;
        for (std::int32_t i = 1; i < list->count; ++i) {
            const double t0 = list->params[i - 1], t1 = list->params[i];
            if (t1 - t0 <= m->step_min + slide_tol || !live(i - 1) || !live(i)) continue;
            if (known[static_cast<std::size_t>(i)] == seg_known::origin_blocked) continue;
            if (refine_segment_bends(list, m->tool, m->step_max, i - 1, i, i + 1, factor) != 1 &&
                refine_segment_bends(list, m->tool, m->step_max, i, i - 1, i - 2, factor) != 1 && !chord_cuts(i))
                continue;
            const double t = 0.5 * (t0 + t1);
            vec3 p{}, o{};
            if (curve3_eval(copy.get(), t, &p) < 0 || !origin_of(t, p, &o)) return -1;
            if (point_slide(m, &p, &o, nullptr, 0, false, mode.origin_free, &memo, &near) < 0) {
                if (mode.skip_blocked) {
                    // A skipping mode's origin depends on the segment's parameters alone.
                    known[static_cast<std::size_t>(i)] = seg_known::origin_blocked;
                    continue;
                }
                return -1;
            }
            const int mark = list->marks != nullptr ? list->marks[i - 1] : 0;
            const int at = plist_insert_sorted(list, t, &p, 0, &o, mark);
            if (at < 0) return -1;
            // The new point starts two segments; the others keep their ends.
            known.insert(known.begin() + at, seg_known::nothing);
            if (static_cast<std::size_t>(at) + 1 < known.size()) known[static_cast<std::size_t>(at) + 1] = seg_known::nothing;
            inserted = true;
            i = std::max<std::int32_t>(0, i - 2);
        }
        if (!inserted) return 1;
    }
}

// Drops the tool at the point's x and y onto the model and its parts (a part's contact replaces
// the model's): true with the resting height when anything was touched. A ball may be shrunk
// about its centre first. With a stop, the height is only good for comparing with it: each
// drop may end early (a height past the stop stays past it, whichever drop's height is kept),
// except one whose height is lowered by a rise afterwards, which is dropped in full.
bool rest_drop(model* m, const vec3* point, const std::int32_t* cells, std::int32_t n, double* height,
               double shrink, rest_drop_stop stop) {
    const bool tri = triangles(m);
    const double floor = std::min(m->box_min.z, point->z);
    // The tool shrunk about its reference point by the amount: a ball keeps its centre, a
    // torus its ring plane; a flat bottom (or a corner used up) moves up, so the drop's
    // height is lowered by that rise to compare with the reference point.
    double rise = 0.0;
    auto shrunk = [shrink, &rise](const tool_shape& t) {
        tool_shape s = t;
        if (!(shrink > 0.0) || t.radius <= shrink) return s;
        s.radius -= shrink;
        if (t.type == tool_type_ball) {
            s.corner = s.radius;
        } else if (t.type == tool_type_torus && t.corner > shrink) {
            s.corner -= shrink;
        } else if (t.type == tool_type_torus || t.type == tool_type_flat) {
            rise = shrink - t.corner;
            s.type = tool_type_flat;
            s.corner = 0.0;
        }
        return s;
    };
    bool touched = false;
    if (tri) contact_push_model_b(m);
    else contact_push_model_a(m);
    const tool_shape tool = shrunk(*m->tool);
    const double from = m->tool->radius + m->box_max.z;
    const double start = rise == 0.0 && m->parts == nullptr ? verdict_start(tri, floor, stop) : floor;
    touched = drop(tri, *point, start, from, &tool, cells, n, height, rise == 0.0 ? stop : rest_drop_stop{});
    *height -= rise;
    if (tri) contact_pop_model_b();
    else contact_pop_model_a();
    for (const model_part* part = m->parts; part != nullptr; part = part->next) {
        const std::int32_t* items = nullptr;
        std::int32_t count = 0;
        cell_of(part->grid, point->x, point->y, &items, &count);
        if (tri) contact_push_model_b(part);
        else contact_push_model_a(part);
        double h = 0.0;
        rise = 0.0;
        const tool_shape part_tool = shrunk(part->tool);
        if (drop(tri, *point, floor, part->tool.radius + part->box_max.z, &part_tool, items, count, &h,
                 rise == 0.0 ? stop : rest_drop_stop{})) {
            *height = h - rise;
            touched = true;
        }
        if (tri) contact_pop_model_b();
        else contact_pop_model_a();
    }
    return touched;
}

}  // namespace

int rest_point_free(model* m, const vec3* point, const std::int32_t* cells, std::int32_t n) {
    if (m == nullptr || m->tool == nullptr) return 0;
    double height = 0.0;
    const double at = point->z + m->step_min;
    return !rest_drop(m, point, cells, n, &height, 0.0, {at, true}) || height < at ? 1 : 0;
}

int rest_point_free_at(model* m, const vec3* point) {
    if (m == nullptr || m->tool == nullptr || point == nullptr) return 0;
    const std::int32_t* cells = nullptr;
    std::int32_t n = 0;
    cell_of(m->grid, point->x, point->y, &cells, &n);
    return rest_point_free(m, point, cells, n);
}

int rest_point_clear(model* m, const vec3* point, const std::int32_t* cells, std::int32_t n) {
    if (m == nullptr || m->tool == nullptr) return 0;
    double height = 0.0;
    const double at = point->z + rest_clear_rel_tol * m->tool->radius;
    return !rest_drop(m, point, cells, n, &height, 0.0, {at, false}) || height <= at ? 1 : 0;
}

int rest_point_within(model* m, const vec3& point, double depth) {
    if (m == nullptr || m->tool == nullptr) return 0;
    const std::int32_t* cells = nullptr;
    std::int32_t n = 0;
    cell_of(m->grid, point.x, point.y, &cells, &n);
    double height = 0.0;
    const double at = point.z + rest_clear_rel_tol * m->tool->radius;
    return !rest_drop(m, &point, cells, n, &height, depth, {at, false}) || height <= at ? 1 : 0;
}

namespace {

// The candidates of the drops a slide makes along its move from a to b (at a, b and between
// them, each started at a bar no lower than the lower end's height): cells/n narrowed into
// near. A drop walks the list (an indexed cell's walk meets the items as a walk over the whole
// list does) and passes over an item whose box misses the tool's footprint at its position
// without a trace; the footprints of the move's drops lie within the move's plan box widened
// by the tool. On a list whose box tops descend, the drop ends at the first item meeting the
// footprint whose top lies below the tool's lowest point at its height, which starts at the
// drop's bar and only rises; every item after it lies lower still. So the items that meet the
// move's box with tops no lower than the tool's lowest point at the lower end, in list order,
// hand every drop of the move the items it takes, in the same order, and end it where it ended
// or where nothing after would be taken: the drops land as on the whole list. Cells that are
// not indexed (too short to pay), not known to descend, or that keep many items, and models
// that drop onto parts or through the other engine, keep their whole list.
struct cand_span {
    const std::int32_t* items;
    std::int32_t count;
};

cand_span cands_near_move(const model* m, const vec3& a, const vec3& b, const std::int32_t* cells, std::int32_t n,
                          std::vector<std::int32_t>& near) {
    const cand_span all{cells, n};
    if (!triangles(m) || m->parts != nullptr || cells == nullptr || m->item_min == nullptr || m->item_max == nullptr)
        return all;
    const tool_shape& t = *m->tool;
    // The footprint's half width, and room for the rounding of the positions along the move.
    const double h = std::max(std::fabs(t.radius), 0.5 * std::fabs(t.shaft_diameter));
    const double size = std::fabs(a.x) + std::fabs(a.y) + std::fabs(a.z) + std::fabs(b.x) + std::fabs(b.y) +
                        std::fabs(b.z) + h + std::fabs(t.tip_length) + std::fabs(t.corner);
    const double pad = h + slide_near_pad_rel * size;
    const double x0 = std::min(a.x, b.x) - pad, x1 = std::max(a.x, b.x) + pad;
    const double y0 = std::min(a.y, b.y) - pad, y1 = std::max(a.y, b.y) + pad;
    // A touch lowers the drop's tie floor, and with it the lowest point, by the tie band.
    const double cut = tool_drop_level(t, std::min(a.z, b.z) - 4.0 * drop_tie_rel * std::fabs(t.radius)) -
                       slide_near_pad_rel * size;
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1) || !std::isfinite(cut))
        return all;
    const vec3* lower = m->item_min;
    const vec3* upper = m->item_max;
    cell_bins_walk walk;
    if (!walk.open(cells, n, lower, upper, x0, y0, x1, y1) || !walk.tops_descend()) return all;
    near.clear();
    const auto keep = [&](std::int32_t k) {
        const std::int32_t i = cells[k];
        const vec3& lo = lower[i];
        const vec3& hi = upper[i];
        if (hi.z >= cut && x0 <= hi.x && y0 <= hi.y && lo.x <= x1 && lo.y <= y1) near.push_back(i);
    };
    // The walk hands out, block by block in list order, the positions whose boxes may meet the
    // move's box, until no top from there on reaches the cut.
    cell_bins_part part;
    while (!(walk.rest_top() < cut) && walk.next(&part)) {
        if (part.begin < part.end) {
            for (std::int32_t k = part.begin; k < part.end; ++k) keep(k);
        } else {
            for (const std::int32_t k : part.positions) keep(k);
        }
        if (static_cast<std::int64_t>(near.size()) > slide_near_max) return all;
    }
    // An empty list must not read as no list (every item).
    static constexpr std::int32_t none = 0;
    return {near.empty() ? &none : near.data(), static_cast<std::int32_t>(near.size())};
}

// The slide from an origin known to be free. `target_blocked`: the caller has just found the
// target not clear with the same cells, so its test is not run again. near: scratch for the
// narrowed candidates (null: a list of its own).
void slide_from_free(model* m, vec3* target, const vec3* origin, const std::int32_t* cells, std::int32_t n,
                     bool target_blocked = false, std::vector<std::int32_t>* near = nullptr) {
    const vec3 move = rv_sub(*target, *origin);
    const double distance = rv_len(move);
    if (distance < slide_tol) return;
    std::vector<std::int32_t> own;
    const cand_span c = cands_near_move(m, *origin, *target, cells, n, near != nullptr ? *near : own);
    cells = c.items;
    n = c.count;
    const vec3 u = rv_scale(move, 1.0 / distance);
    // The halving runs between a clear distance lo and a blocked one hi. The origin counts as
    // free within the model's smallest step, but what the move keeps must stand clear: a
    // point accepted within that band would sit up to the step inside the material.
    double lo = 0.0, hi = distance;
    if (!target_blocked && rest_point_clear(m, target, cells, n) != 0) {
        const double radius = m->tool->radius;
        // A tiny radius would ask for more samples than the move has room for.
        const double steps = radius > slide_tol ? std::floor(distance / radius) : 0.0;
        const std::int32_t samples = !(steps >= 0.0) ? 0 : steps > 1e6 ? 1000000 : static_cast<std::int32_t>(steps);
        bool free = true;
        for (std::int32_t k = 1; k <= samples && free; ++k) {
            const double t = distance * k / (samples + 1);
            const vec3 s = rv_add(*origin, rv_scale(u, t));
            free = rest_point_clear(m, &s, cells, n) != 0;
            if (free) lo = t;
            else hi = t;
        }
        if (free) return;
        // The target itself is free: the search stays before the first blocked sample, not
        // beyond the obstacle the move runs through.
    }
    double reached = lo;
    // A radius of no length (or none at all) keeps the coarse step: the loop must end.
    const double fine = slide_fine_rel * m->tool->radius;
    const double finest = fine > 0.0 && fine < slide_min_step ? fine : slide_min_step;
    for (double step = hi - lo; step >= finest; step *= 0.5) {
        const double t = reached + step;
        if (t >= hi) continue;
        const vec3 s = rv_add(*origin, rv_scale(u, t));
        if (rest_point_clear(m, &s, cells, n) != 0) reached = t;
    }
    *target = rv_add(*origin, rv_scale(u, reached));
}

// The free test of the origin with the cells of its grid cell (rest_point_free), taken from
// the memo when its last test was made at the very same origin; the memo keeps the test.
int origin_free_memo(model* m, const vec3& origin, const std::int32_t* cells, std::int32_t n, rest_origin_memo* memo) {
    if (memo == nullptr) return rest_point_free(m, &origin, cells, n);
    const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
    if (memo->free >= 0 && same(memo->origin.x, origin.x) && same(memo->origin.y, origin.y) &&
        same(memo->origin.z, origin.z))
        return memo->free;
    memo->origin = origin;
    memo->free = rest_point_free(m, &origin, cells, n);
    return memo->free;
}

// rest_point_slide; `target_blocked` as for slide_from_free, `origin_free`: the origin has been
// found free with the same cells.
int point_slide(model* m, vec3* target, const vec3* origin, const std::int32_t* cells, std::int32_t n,
                bool target_blocked, bool origin_free, rest_origin_memo* memo, std::vector<std::int32_t>* near) {
    if (m == nullptr || m->tool == nullptr) return -1;
    if (cells == nullptr) cell_of(m->grid, origin->x, origin->y, &cells, &n);
    if (!origin_free && origin_free_memo(m, *origin, cells, n, memo) == 0) return -1;
    slide_from_free(m, target, origin, cells, n, target_blocked, near);
    return 1;
}

}  // namespace

int rest_point_slide(model* m, vec3* target, const vec3* origin, const std::int32_t* cells, std::int32_t n) {
    return point_slide(m, target, origin, cells, n, false, false);
}

int rest_point_slide_memo(model* m, vec3* target, const vec3* origin, rest_origin_memo* memo) {
    if (origin == nullptr || target == nullptr) return -1;
    return point_slide(m, target, origin, nullptr, 0, false, false, memo);
}

int plist_slide_free(model* m, point_list* list, const vec3* origin, int keep_z, const std::int32_t* cells,
                     std::int32_t n, rest_origin_memo* memo) {
    if (m == nullptr || m->tool == nullptr || list == nullptr) return -1;
    auto origin_for = [&](const vec3& p) {
        vec3 o = *origin;
        if (keep_z != 0) o.z = p.z;
        return o;
    };
    // One origin for all points (without keep_z) is tested once. The caller's memo holds
    // answers with the cell at the origin, so it serves only where no cells are given.
    if (cells != nullptr) memo = nullptr;
    rest_origin_memo own;
    rest_origin_memo* tested = memo != nullptr ? memo : &own;
    std::vector<std::int32_t> near;
    for (std::int32_t i = 0; i < list->count; ++i) {
        const vec3 o = origin_for(list->points[i]);
        if (point_slide(m, &list->points[i], &o, cells, n, false, false, tested, &near) < 0) return -1;
    }
    return refine_slid(
        m, list,
        [&](double, const vec3& p, vec3* o) {
            *o = origin_for(p);
            return true;
        },
        {}, memo);
}

int plist_slide_free_own(model* m, point_list* list) {
    if (m == nullptr || m->tool == nullptr || list == nullptr || list->vectors == nullptr) return -1;
    // A path line that found no station (a side of the fan beyond the zone) has nothing to
    // slide; the curve of its origins below would not exist.
    if (list->count == 0) return 1;
    // A point whose own origin is blocked has no free way to slide along: it stays as it is
    // and the emitter's run check breaks the path there when it is not clear, as for the
    // ball's points. One such point must not end the whole zone, and with it the job.
    for (std::int32_t i = 0; i < list->count; ++i) {
        const vec3 o = list->vectors[i];
        (void)rest_point_slide(m, &list->points[i], &o, nullptr, 0);
    }
    // A single point has no segment to refine.
    if (list->count < 2) return 1;
    // The origins of inserted points come from the second vectors as they were.
    plist_owner seconds{plist_new(std::max<std::int32_t>(list->count, 1), 0)};
    if (!seconds) return -1;
    for (std::int32_t i = 0; i < list->count; ++i) {
        if (plist_append(seconds.get(), list->params[i], &list->vectors[i], 0, nullptr, 0) < 0) return -1;
    }
    curve3_owner origins{curve3_from_plist(seconds.get())};
    if (!origins) return -1;
    return refine_slid(
        m, list, [&](double t, const vec3&, vec3* o) { return curve3_eval(origins.get(), t, o) >= 0; },
        slid_refine_mode{true, false});
}

int plist_slide_blocked(model* m, point_list* list, const vec3* origin, rest_origin_memo* origin_memo) {
    if (m == nullptr || m->tool == nullptr || list == nullptr) return -1;
    if (origin == nullptr && list->vectors == nullptr) return -1;
    // The origins of inserted points, from the second vectors as they were.
    curve3_owner origins;
    if (origin == nullptr && list->count > 0) {
        plist_owner seconds{plist_new(list->count, 0)};
        if (!seconds) return -1;
        for (std::int32_t i = 0; i < list->count; ++i) {
            if (plist_append(seconds.get(), list->params[i], &list->vectors[i], 0, nullptr, 0) < 0) return -1;
        }
        origins.reset(curve3_from_plist(seconds.get()));
        if (!origins) return -1;
    }
    // One origin for all points is tested once, with its grid cell.
    const std::int32_t* cells = nullptr;
    std::int32_t n = 0;
    if (origin != nullptr) {
        cell_of(m->grid, origin->x, origin->y, &cells, &n);
        if (origin_free_memo(m, *origin, cells, n, origin_memo) == 0) return 1;
    }
    bool moved = false;
    rest_origin_memo memo;
    std::vector<std::int32_t> near;
    for (std::int32_t i = 0; i < list->count; ++i) {
        vec3 p = list->points[i];
        // The contact along the ray kept the sphere off everything on its way out from the
        // origin: a point where the whole tool stands clear stays, the others slide.
        if (origin == nullptr) cell_of(m->grid, list->vectors[i].x, list->vectors[i].y, &cells, &n);
        if (rest_point_clear(m, &p, cells, n) != 0) continue;
        // A blocked origin leaves the point as it is: there is no free way to it to slide
        // along, and the emitter's run check drops it when it is not clear.
        if (origin != nullptr) slide_from_free(m, &p, origin, cells, n, true, &near);
        else if (point_slide(m, &p, &list->vectors[i], cells, n, true, false, &memo, &near) < 0) continue;
        if (rv_dist(p, list->points[i]) > m->step_min) moved = true;
        list->points[i] = p;
    }
    if (!moved) return 1;
    return refine_slid(
        m, list,
        [&](double t, const vec3&, vec3* o) {
            if (origin != nullptr) {
                *o = *origin;
                return true;
            }
            return curve3_eval(origins.get(), t, o) >= 0;
        },
        // One origin for all points was found free above with its cell.
        slid_refine_mode{true, true, origin != nullptr});
}

int plist_break_blocked(model* m, point_list* list) {
    if (m == nullptr || m->tool == nullptr || list == nullptr) return 0;
    int n = 0;
    for (std::int32_t i = 0; i < list->count; ++i) {
        const pt_type t = plist_type(list, i);
        if (t == pt_type::break_point || t == pt_type::deleted) continue;
        if (rest_point_within(m, list->points[i], m->step_min) != 0) continue;
        plist_set_type(list, i, pt_type::break_point);
        ++n;
    }
    return n;
}

namespace {

// Squared plan distance from p to the segment from a to b.
double plan_dist2_segment(const pt2& p, const pt2& a, const pt2& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, px = p.x - a.x, py = p.y - a.y;
    const double l2 = dx * dx + dy * dy;
    const double f = l2 > 0.0 ? std::clamp((dx * px + dy * py) / l2, 0.0, 1.0) : 0.0;
    const double ex = px - f * dx, ey = py - f * dy;
    return ex * ex + ey * ey;
}

// Twice the signed area of a, b, p: positive when p lies left of a to b.
double plan_side(const pt2& a, const pt2& b, const pt2& p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Squared plan distance from p to the triangle (0 within it; a triangle without area in plan
// holds every point of its sides' lines between them, which only makes the screen drop more).
double plan_dist2_triangle(const pt2 (&v)[3], const pt2& p) {
    const double s0 = plan_side(v[0], v[1], p), s1 = plan_side(v[1], v[2], p), s2 = plan_side(v[2], v[0], p);
    if ((s0 >= 0.0 && s1 >= 0.0 && s2 >= 0.0) || (s0 <= 0.0 && s1 <= 0.0 && s2 <= 0.0)) return 0.0;
    return std::min({plan_dist2_segment(p, v[0], v[1]), plan_dist2_segment(p, v[1], v[2]),
                     plan_dist2_segment(p, v[2], v[0])});
}

// Squared plan distance between the segment from a to b and the triangle (0 where they meet).
double plan_dist2_triangle_segment(const pt2 (&v)[3], const pt2& a, const pt2& b) {
    double d = std::min(plan_dist2_triangle(v, a), plan_dist2_triangle(v, b));
    for (int e = 0; e < 3 && d > 0.0; ++e) {
        const pt2& p = v[e];
        const pt2& q = v[(e + 1) % 3];
        const double sa = plan_side(p, q, a), sb = plan_side(p, q, b);
        const double sp = plan_side(a, b, p), sq = plan_side(a, b, q);
        if (((sa < 0.0 && sb > 0.0) || (sa > 0.0 && sb < 0.0)) && ((sp < 0.0 && sq > 0.0) || (sp > 0.0 && sq < 0.0)))
            return 0.0;
        d = std::min(d, plan_dist2_segment(p, a, b));
    }
    return d;
}

// The screen of the samples of plist_break_cutting_moves for a tool that the shrink leaves with
// a flat bottom (a flat end; a torus whose corner the step uses up). Such a rim asks for a
// sample per small part of the move's rise, so a move up a wall is dropped at up to
// slide_chord_samples_max samples, most of them where nothing near could hold the tool up.
// The flat bottom of radius r dropped at a sample rests on a triangle of the sample's
// candidates only where the triangle's plan comes within r of the axis, and then no higher
// than the triangle's top (both up to the drop's tolerances and rounding, which the screen's
// slack covers). Where no candidate whose top stands above the sample's height plus the
// rise comes that near, every contact leaves the shrunk tool at or below the sample, as the
// floor does, and the sample stands clear without a drop; every other sample is dropped as
// before, so the verdicts are those of dropping them all. Triangle models without parts only.
class cut_screen {
public:
    cut_screen(model* m, double shrink) : m_(m) {
        const tool_shape& t = *m->tool;
        if (!triangles(m) || m->tris == nullptr || m->parts != nullptr) return;
        // rest_drop's shrunk shape: only a flat bottom that the shrink lifts.
        if (!(shrink > 0.0) || t.radius <= shrink) return;
        if (t.type != tool_type_flat && !(t.type == tool_type_torus && t.corner <= shrink)) return;
        radius_ = t.radius - shrink;
        rise_ = shrink - t.corner;
        active_ = rise_ >= 0.0;
    }

    [[nodiscard]] bool active() const { return active_; }

    // A new move from a to b: its samples lie between the two.
    void move(const vec3& a, const vec3& b) {
        a_ = {a.x, a.y};
        b_ = {b.x, b.y};
        low_ = std::min(a.z, b.z);
        span_ = std::max(std::fabs(a.x), std::fabs(b.x)) + std::max(std::fabs(a.y), std::fabs(b.y)) + m_->tool->radius;
        built_ = false;
    }

    // False when the sample of the move stands clear without a drop.
    [[nodiscard]] bool needs_drop(const vec3& p) {
        const std::int32_t* items = nullptr;
        std::int32_t count = 0;
        cell_of(m_->grid, p.x, p.y, &items, &count);
        if (!built_ || items != items_) build(items, count);
        const pt2 q{p.x, p.y};
        for (const near_triangle& t : near_) {
            if (t.top - rise_ <= p.z) continue;
            if (plan_dist2_triangle(t.v, q) <= t.reach2) return true;
        }
        return false;
    }

private:
    struct near_triangle {
        pt2 v[3];
        double top;     // the highest corner, raised by the slack
        double reach2;  // the squared reach of the bottom, grown by the slack
    };

    // The candidates of a drop (the cell's items; none: every triangle) that could hold the
    // tool above some sample of the move.
    void build(const std::int32_t* items, std::int32_t count) {
        items_ = items;
        built_ = true;
        near_.clear();
        const std::int32_t n = items != nullptr ? count : m_->tris->count;
        for (std::int32_t k = 0; k < n; ++k) {
            const tri3& t = m_->tris->items[items != nullptr ? items[k] : k];
            const double top = std::max({t.v[0].z, t.v[1].z, t.v[2].z});
            const double bottom = std::min({t.v[0].z, t.v[1].z, t.v[2].z});
            const double wide = std::max({t.v[0].x, t.v[1].x, t.v[2].x}) - std::min({t.v[0].x, t.v[1].x, t.v[2].x}) +
                                std::max({t.v[0].y, t.v[1].y, t.v[2].y}) - std::min({t.v[0].y, t.v[1].y, t.v[2].y});
            // The rounding of the lengths in play, and the inside test's widening, which
            // raises a contact by a share of the triangle's rise and moves it off the
            // triangle by a share of its extent.
            const double rounding = slide_screen_round_rel * (span_ + std::fabs(top) + (top - bottom) + wide);
            const double lift = slide_screen_widen_rel * (top - bottom) + rounding;
            if (top + lift - rise_ <= low_) continue;
            const double off = slide_screen_widen_rel * (wide + top - bottom) + rounding;
            near_triangle c{{{t.v[0].x, t.v[0].y}, {t.v[1].x, t.v[1].y}, {t.v[2].x, t.v[2].y}}, top + lift, 0.0};
            const double reach = radius_ + off;
            c.reach2 = reach * reach;
            if (plan_dist2_triangle_segment(c.v, a_, b_) > reach * (reach + off)) continue;
            near_.push_back(c);
        }
    }

    model* m_;
    bool active_ = false;
    double radius_ = 0.0, rise_ = 0.0;
    pt2 a_{}, b_{};
    double low_ = 0.0, span_ = 0.0;
    bool built_ = false;
    const std::int32_t* items_ = nullptr;
    std::vector<near_triangle> near_;
};

}  // namespace

int plist_break_cutting_moves(model* m, point_list* list, plist_cut_check* check) {
    if (m == nullptr || m->tool == nullptr || list == nullptr) return 0;
    auto live = [list](std::int32_t i) { return plist_type(list, i) != pt_type::break_point; };
    double spacing = slide_chord_sample * m->tool->radius;
    if (m->step_max > 0.0) spacing = std::min(spacing, m->step_max);
    // The tool shrunk by the step is rounded with its corner radius less the step; a flat end
    // has no rounding to bound the sag by.
    const double corner = m->tool->type == tool_type_ball    ? m->tool->radius
                          : m->tool->type == tool_type_torus ? m->tool->corner
                                                             : 0.0;
    const double rho = corner - m->step_min;
    if (rho > 0.0 && m->step_min > 0.0)
        spacing = std::min(spacing, move_sample_spacing(rho, slide_chord_sag, m->step_min));
    // A flat end's rim is sharp: in plan its side bounds the sag like a ball of its radius, and a
    // move that climbs or sinks can carry an edge of the model across the rim's corner between
    // two samples, by as much as the move rises or sinks between them.
    const bool sharp = m->tool->type == tool_type_flat && m->step_min > 0.0;
    if (sharp) spacing = std::min(spacing, move_sample_spacing(m->tool->radius, slide_chord_sag, m->step_min));
    cut_screen screen(m, m->step_min);
    const bool screened = screen.active() && (check == nullptr || check->screened);
    int n = 0;
    std::int32_t prev = -1;
    for (std::int32_t i = 0; i < list->count; ++i) {
        // Deleted points go before the emission: the move runs between their live neighbours.
        if (plist_type(list, i) == pt_type::deleted) continue;
        if (!live(i)) {
            prev = -1;
            continue;
        }
        if (prev < 0) {
            prev = i;
            continue;
        }
        const vec3 a = list->points[prev], b = list->points[i];
        const double len = rv_dist(a, b);
        bool cuts = false;
        if (len > 2.0 * m->step_min) {
            // A long move is sampled no finer than the cap allows.
            const double pieces = move_sample_pieces(len, b.z - a.z, spacing, sharp ? slide_chord_sag * m->step_min : 0.0);
            const std::int32_t k_max = static_cast<std::int32_t>(std::clamp(pieces, 2.0, slide_chord_samples_max));
            if (screened) screen.move(a, b);
            for (std::int32_t k = 1; k < k_max && !cuts; ++k) {
                const double t = static_cast<double>(k) / k_max;
                const vec3 s = rv_add(a, rv_scale(rv_sub(b, a), t));
                if (check != nullptr) ++check->samples;
                if (screened && !screen.needs_drop(s)) continue;
                if (check != nullptr) ++check->drops;
                cuts = rest_point_within(m, s, m->step_min) == 0;
            }
        }
        if (cuts) {
            const double pa = list->params[prev], pb = list->params[i];
            const vec3 mid = rv_mid(a, b);
            const int kind = static_cast<int>(pt_type::break_point) << 8;
            bool between = false;
            if (std::fabs(pb - pa) > 4.0 * plist_param_tol) {
                const vec3 up{0.0, 0.0, 1.0};
                const int at = plist_insert_sorted(list, 0.5 * (pa + pb), &mid, kind, &up, 0);
                if (at < 0) return n;
                // The parameters put it between the two points unless they run otherwise
                // there; then it is dropped again and the later point breaks.
                between = at > prev && at <= i;
                if (!between) plist_set_type(list, at, pt_type::deleted);
                if (at <= i) ++i;
            }
            if (!between) plist_set_type(list, i, pt_type::break_point);
            ++n;
            prev = live(i) ? i : -1;
            continue;
        }
        prev = i;
    }
    return n;
}

}  // namespace tarnwick
