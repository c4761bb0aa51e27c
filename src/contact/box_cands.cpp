// Box heights and box candidate lists. The resting height on a box is taken from the XY
// distance e between the axis and the box's rectangle: the cutter's profile at distance e
// rests on the box top.
#include "contact/box_cands.h"

#include <cmath>
#include <span>

#include "cycle/base/capacity.h"
#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "geom/cell_bins.h"
#include "geom/model.h"

namespace tarnwick {
namespace {

// Turns axis-aligned boxes into a short list of items a cutter could touch at one position,
// ordered by the height at which it would rest. A refill clears the list, drops boxes outside the
// tool's square reach and, when diagonal extents are set, its turned reach, then asks the height
// function of the tool type and sorts the hits. The box and diagonal arrays are borrowed through
// setters, so they must be installed before a refill and stay alive through it.
struct box_set {
    const vec3* lower;
    const vec3* upper;
};

constinit box_set g_set_a{nullptr, nullptr};
constinit box_set g_set_b{nullptr, nullptr};
constinit const pt2* g_diag_lower = nullptr;
constinit const pt2* g_diag_upper = nullptr;

// XY distance from p to the box's rectangle; false when no case places it (an inverted box or
// a coordinate that is not a number).
bool box_distance(const vec3& l, const vec3& u, const vec3& p, double* e) {
    const bool in_x = l.x <= p.x && p.x <= u.x;
    const bool in_y = l.y <= p.y && p.y <= u.y;
    // The bounds are inclusive, so a point exactly on an edge counts as over the box and gets
    // distance 0.
    if (in_x && in_y) {
        *e = 0.0;
        return true;
    }
    if (in_x) {
        *e = std::fmin(std::fabs(l.y - p.y), std::fabs(u.y - p.y));
        return true;
    }
    if (in_y) {
        *e = std::fmin(std::fabs(l.x - p.x), std::fabs(u.x - p.x));
        return true;
    }
    // Outside in both directions the nearest point is a corner. For a box from 0 to 10 in x and y
    // and p = (13, 14), the corner is (10, 10) and the distance hypot(3, 4) = 5.
    double cx, cy;
    if (p.x < l.x) cx = l.x;
    else if (p.x > u.x) cx = u.x;
    else return false;
    if (p.y < l.y) cy = l.y;
    else if (p.y > u.y) cy = u.y;
    else return false;
    *e = std::hypot(p.x - cx, p.y - cy);
    return true;
}

void raise_to(vec3* p, double h) {
    if (h > p->z) p->z = h;
}

// Shell sort in place with cmp_candidate_height, so that a refill allocates nothing.
void sort_candidates(box_cand* a, std::int32_t n) {
    // The last gap of 1 is a plain insertion sort, so it settles the final order; the larger gaps
    // only shorten the moves. A gap of n or more does no work.
    static constexpr std::int32_t gaps[] = {701, 301, 132, 57, 23, 10, 4, 1};
    for (const std::int32_t gap : gaps) {
        for (std::int32_t i = gap; i < n; ++i) {
            const box_cand c = a[i];
            std::int32_t j = i;
            for (; j >= gap && cmp_candidate_height(&a[j - gap], &c) > 0; j -= gap)
                a[j] = a[j - gap];
            a[j] = c;
        }
    }
}

int candidates(const box_set& set, box_cand_list* list, const std::int32_t* items,
               std::int32_t count, const tool_shape* tool, const vec3* pos) {
    if (list == nullptr || tool == nullptr || pos == nullptr) return 0;
    // The reset comes before the array check, so a set without arrays leaves an empty, complete
    // list and not the hits of an earlier position.
    list->complete = 1;
    list->count = 0;
    list->last_pos = -1;
    list->last_index = -1;
    if (set.lower == nullptr || set.upper == nullptr || list->items == nullptr) return 0;
    const double r = tool->radius;
    const double x0 = pos->x - r, x1 = pos->x + r, y0 = pos->y - r, y1 = pos->y + r;
    const bool diag = g_diag_lower != nullptr && g_diag_upper != nullptr;
    // An item along the line x = y has a wide XY box but a narrow u extent. With extent u = 0, a
    // tool at (80, 20) and radius 5, u is about 42.4 and 0 < 37.4 rejects the item although its XY
    // box passes.
    const double u = (pos->x - pos->y) * box_diag_factor;
    const double v = (pos->x + pos->y) * box_diag_factor;
    std::int32_t n = 0;
    // One item at position k of the list: false when the list ran full.
    const auto visit = [&](std::int32_t k) {
        const std::int32_t i = items != nullptr ? items[k] : k;
        list->last_index = i;
        if (items != nullptr) list->last_pos = k;
        const vec3& lo = set.lower[i];
        const vec3& hi = set.upper[i];
        if (hi.x < x0 || hi.y < y0 || lo.x > x1 || lo.y > y1) return true;
        if (diag && (g_diag_upper[i].x < u - r || g_diag_upper[i].y < v - r ||
                     g_diag_lower[i].x > u + r || g_diag_lower[i].y > v + r))
            return true;
        // Starting below the box guarantees that raise_to takes the computed height, so probe.z
        // ends as the resting height itself and not as the tool's present level.
        vec3 probe{pos->x, pos->y, lo.z - box_probe_depth};
        int reached = 0;
        switch (tool->type) {
            case tool_type_ball: reached = ball_box_height(&lo, &hi, r, &probe); break;
            case tool_type_flat: reached = flat_box_height(&lo, &hi, r, &probe); break;
            case tool_type_torus:
                reached = torus_box_height(&lo, &hi, r, tool->corner, &probe);
                break;
            // A tool type without a box height stores nothing, and the refill then reports 0
            // candidates, not a failure. contact_point_a therefore does not ask for a list when
            // the tool is a shaft.
            default: break;
        }
        if (reached != 1) return true;
        // Tested only after the box proved reachable: with capacity 4, four hits still leave the
        // list complete and the fifth marks it incomplete.
        if (n >= list->capacity) {
            list->complete = 0;
            return false;
        }
        list->items[n++] = box_cand{i, probe.z};
        return true;
    };
    // A grid cell's list is walked only at the positions whose boxes may come within r; the
    // others fail the reach test, so the candidates and their order stay. A whole walk ends
    // at the list's last item.
    cell_bins_walk walk;
    if (items != nullptr && walk.open(items, count, set.lower, set.upper, x0, y0, x1, y1)) {
        cell_bins_part part;
        bool full = false;
        while (!full && walk.next(&part)) {
            // Both the range and the single positions index the caller's list, not the boxes;
            // visit maps them to item numbers.
            for (std::int32_t k = part.begin; !full && k < part.end; ++k) full = !visit(k);
            for (std::size_t j = 0; !full && j < part.positions.size(); ++j) full = !visit(part.positions[j]);
        }
        if (!full) {
            list->last_index = items[count - 1];
            list->last_pos = count - 1;
        }
    } else {
        for (std::int32_t k = 0; k < count; ++k) {
            if (!visit(k)) break;
        }
    }
    list->count = n;
    sort_candidates(list->items, n);
    return list->complete != 0 ? n : -1;
}

}  // namespace

box_cand_list* box_candidates_new(std::int32_t capacity) {
    return capacity_record_new<box_cand_list>(capacity < 1 ? 1 : capacity);
}

void box_candidates_free(box_cand_list* list) {
    if (list == nullptr) return;
    // The array goes first because its pointer is stored in the record freed next.
    sys_free(list->items);
    sys_free(list);
}

void boxes_set_a(const vec3* lower, const vec3* upper) { g_set_a = {lower, upper}; }
void boxes_set_b(const vec3* lower, const vec3* upper) { g_set_b = {lower, upper}; }
// The extents are indexed by the same item numbers as the boxes, so they must match whichever set
// is refilled next.
void boxes_diag_set(const pt2* lower, const pt2* upper) {
    g_diag_lower = lower;
    g_diag_upper = upper;
}

int boxes_candidates_a(box_cand_list* list, const std::int32_t* items, std::int32_t count,
                       const tool_shape* tool, const vec3* pos) {
    return candidates(g_set_a, list, items, count, tool, pos);
}

int boxes_candidates_b(box_cand_list* list, const std::int32_t* items, std::int32_t count,
                       const tool_shape* tool, const vec3* pos) {
    return candidates(g_set_b, list, items, count, tool, pos);
}

int flat_box_height(const vec3* lower, const vec3* upper, double radius, vec3* p) {
    double e = 0.0;
    if (!box_distance(*lower, *upper, *p, &e)) {
        (void)error_log_text("* ?PROBLEM\n");
        return 0;
    }
    // Written as a negation so that a distance that is not a number is rejected too.
    if (!(e <= radius)) return 0;
    raise_to(p, upper->z);
    return 1;
}

int ball_box_height(const vec3* lower, const vec3* upper, double radius, vec3* p) {
    double e = 0.0;
    if (!box_distance(*lower, *upper, *p, &e)) {
        (void)error_log_text("?PROBLEM\n");
        return 0;
    }
    if (!(e <= radius)) return 0;
    // The height is that of the ball's centre: radius 5 at e = 3 rests at upper->z + 4, and
    // directly over the box at upper->z + 5.
    raise_to(p, upper->z + std::sqrt(radius * radius - e * e));
    return 1;
}

int torus_box_height(const vec3* lower, const vec3* upper, double radius, double corner,
                     vec3* p) {
    double e = 0.0;
    if (!box_distance(*lower, *upper, *p, &e)) {
        (void)error_log_text("?PROBLEM\n");
        return 0;
    }
    if (!(e <= radius)) return 0;
    // g is how far the box edge lies past the flat bottom. With radius 10 and corner 2, e = 9.2
    // gives g = 1.2 and a height of upper->z + 1.6, while e = 7 gives g = -1 and the full corner,
    // upper->z + 2.
    const double g = e - (radius - corner);
    raise_to(p, g < box_torus_flat_tol ? upper->z + corner
                                       : upper->z + std::sqrt(corner * corner - g * g));
    return 1;
}

int cmp_candidate_height(const void* a, const void* b) {
    const double ha = static_cast<const box_cand*>(a)->height;
    const double hb = static_cast<const box_cand*>(b)->height;
    // The tolerance makes this no strict ordering: 0 ties with 0.8e-5 and that with 1.6e-5, yet
    // the outer two differ. Do not pass it to a sort that relies on transitive ties.
    if (std::fabs(ha - hb) < box_cand_tie_tol) return 0;
    return ha < hb ? 1 : -1;
}

}  // namespace tarnwick
