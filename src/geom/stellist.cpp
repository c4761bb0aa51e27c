// Segment lists: storage, random first hatch, the two mask scans, the sliding candidate window
// of the covered-hatch filter, and the comparators.
#include "geom/stellist.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "cycle/base/sysutil.h"
#include "cycle/base/capacity.h"
#include "geom/geocalc.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/sort.h"
#include "geom/tlist.h"
#include "geom/tri_mesh.h"
#include "geom/level_mask.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Strict tolerance test on the x difference. A segment shorter than the tolerance in both
// directions is vertical and horizontal at once, so the order in which callers ask matters.
bool vertical(const seg2& s) { return std::fabs(s.x1 - s.x2) < stellist_axis_tol; }
bool horizontal(const seg2& s) { return std::fabs(s.y1 - s.y2) < stellist_axis_tol; }

int compare(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Copies the record out, so the comparators put no alignment demand on the pointers they get.
seg2 record_at(const void* p) {
    seg2 s{};
    std::memcpy(&s, p, sizeof s);
    return s;
}

// Appends when the segment's start lies inside the region; false when the append fails.
bool offer(stellist* list, const kont2d_contour* region, const seg2& s) {
    // A start outside the material is skipped and still reports true; false is kept for a failed
    // append, which makes scan_mask drop the whole list.
    if ((kont2d_classify_point(region, pt2{s.x1, s.y1}) & tri_mesh_class_material) == 0) return true;
    return stellist_append(list, s) == 1;
}

// One line of nodes, along a row or a column: the cell and the node's point.
struct mask_line {
    const level_mask* mask;
    bool row;       // walk the columns of row `index`, else the rows of column `index`
    std::int32_t index;

    [[nodiscard]] std::int32_t length() const { return row ? mask->columns : mask->rows; }
    [[nodiscard]] std::int16_t cell(std::int32_t k) const { return row ? mask->cells[index][k] : mask->cells[k][index]; }
    [[nodiscard]] pt2 node(std::int32_t k) const {
        // The position along the line scales one axis and index the other: k = 3 in row 2 lies at
        // x0 + 3 column spacings, y0 + 2 row spacings.
        return row ? pt2{mask->x0 + k * mask->column_spacing, mask->y0 + index * mask->row_spacing}
                   : pt2{mask->x0 + index * mask->column_spacing, mask->y0 + k * mask->row_spacing};
    }
};

seg2 seg_of(pt2 a, pt2 b) { return seg2{a.x, a.y, b.x, b.y}; }

// The run hatches of one line of the mask.
bool scan_runs(stellist* list, const kont2d_contour* region, const mask_line& line) {
    // Walks the line once, remembering in a where the current marked run began, and emits hatches
    // when a free node ends the run.
    const std::int32_t n = line.length();
    bool in_run = false;
    std::int32_t a = 0, marked = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const std::int16_t c = line.cell(j);
        if (c == level_mask_marked) {
            ++marked;
            if (!in_run) {
                in_run = true;
                a = j;
            }
        } else if (c == level_mask_free && in_run) {
            in_run = false;
            // With a free node on both sides the run is hatched in both directions, from free node
            // to free node. For marked nodes 3 to 5 the hatches join nodes 2 and 6. A run that
            // begins at node 0 has no free node before it, so it gets one hatch, from the free
            // node after it back to node 0.
            if (a > 0) {
                const seg2 s = seg_of(line.node(a - 1), line.node(j));
                if (!offer(list, region, s) || !offer(list, region, seg2{s.x2, s.y2, s.x1, s.y1})) return false;
            } else if (!offer(list, region, seg_of(line.node(j), line.node(0)))) {
                return false;
            }
        }
    }
    if (in_run && marked < n && !offer(list, region, seg_of(line.node(a - 1), line.node(n - 1)))) return false;
    return true;
}

// The boundary-step hatches of one line: from each free node into a marked neighbour.
bool scan_steps(stellist* list, const kont2d_contour* region, const mask_line& line) {
    // Looks at neighbouring pairs, so a line of fewer than two nodes gives nothing. The hatch
    // starts at the free node whichever side it is on, because offer() tests the start point.
    for (std::int32_t j = 0; j + 1 < line.length(); ++j) {
        const std::int16_t c0 = line.cell(j), c1 = line.cell(j + 1);
        if (c0 == level_mask_free && c1 == level_mask_marked) {
            if (!offer(list, region, seg_of(line.node(j), line.node(j + 1)))) return false;
        } else if (c0 == level_mask_marked && c1 == level_mask_free) {
            if (!offer(list, region, seg_of(line.node(j + 1), line.node(j)))) return false;
        }
    }
    return true;
}

template <class Scan>
stellist* scan_mask(const level_mask* mask, const kont2d_contour* region, std::int32_t kind, Scan scan) {
    if (mask == nullptr) return nullptr;
    stellist* list = stellist_new(stellist_mask_capacity);
    if (list == nullptr) return nullptr;
    // Missing cells are an error only when the mask claims to have nodes; a mask without rows or
    // columns gives an empty list.
    bool ok = mask->cells != nullptr || mask->rows <= 0 || mask->columns <= 0;
    for (std::int32_t i = 0; ok && mask->cells != nullptr && i < mask->rows; ++i)
        ok = scan(list, region, mask_line{mask, true, i});
    for (std::int32_t j = 0; ok && mask->cells != nullptr && j < mask->columns; ++j)
        ok = scan(list, region, mask_line{mask, false, j});
    // A failed append stops both loops, and the partial list is freed here because the caller gets
    // only null.
    if (!ok) {
        stellist_free(list);
        return nullptr;
    }
    list->kind = kind;
    return list;
}

// Moves a window [first, end) over the part of values v(0) .. v(n - 1) (ascending) toward the
// range [lo, hi] with spacing w.
template <class V>
void slide(std::int32_t* first, std::int32_t* end, std::int32_t n, V v, double lo, double hi, double w) {
    // Keeps every value above lo - w and up to hi + w inside the window, provided v ascends.
    // Starting from the old ends makes small shifts of the range cheap. An empty part leaves both
    // ends untouched.
    if (n <= 0) return;
    std::int32_t w0 = *first < 0 ? 0 : (*first > n - 1 ? n - 1 : *first);
    // The start moves only when it lags by more than 2w or is too close to lo. With values 0 to 9,
    // w = 1 and lo = 5, a start at 0 runs on to 5 and steps back to 4, while a start at 6 walks
    // back to 2.
    if (lo - v(w0) > 2 * w) {
        while (w0 < n && lo - v(w0) >= w) ++w0;
        w0 = w0 > 0 ? w0 - 1 : 0;
    } else if (v(w0) > lo - w) {
        while (w0 >= 0 && v(w0) >= lo - 2 * w) --w0;
        if (w0 < 0) w0 = 0;
    }
    // The end is exclusive and may equal n, so it is clamped to a readable index first.
    std::int32_t w1 = *end > n - 1 ? n - 1 : *end;
    if (w1 < 0) w1 = 0;
    // With values 0 to 9, w = 1 and hi = 5, an end at 9 walks back to 6 and becomes 7, while an
    // end at 6 advances to 8.
    if (v(w1) > hi + 2 * w) {
        while (w1 >= 0 && v(w1) - hi >= 2 * w) --w1;
        w1 = w1 + 1;
    } else if (v(w1) <= hi + w) {
        while (w1 < n && v(w1) <= hi + 2 * w) ++w1;
    }
    *first = w0;
    *end = w1;
}

// Side of h's start against a: the cross product of the predicates, times t.
double start_side(const seg2& a, const seg2& h, int t) {
    // The sign tells the side of a's line, and t = -1 swaps the sides. For a from (0, 0) to (1, 0)
    // and a start at (0.5, 1) the product is -1, so with t = 1 a start left of a is negative.
    return ((h.y1 - a.y2) * (a.x1 - a.x2) - (h.x1 - a.x2) * (a.y1 - a.y2)) * t;
}

}  // namespace

stellist* stellist_new(std::int32_t capacity) {
    if (capacity < stellist_min_capacity) capacity = stellist_min_capacity;
    stellist* list = capacity_record_new<stellist>(capacity);
    return list;
}

void stellist_free(stellist* list) {
    if (list == nullptr) return;
    // The array goes first, because its pointer is stored in the record freed next.
    sys_free(list->items);
    sys_free(list);
}

int stellist_append(stellist* list, const seg2& s) {
    if (list == nullptr || list->items == nullptr) return -1;
    if (!capacity_make_room(list, capacity_grow_half)) return -1;
    list->items[list->count++] = s;
    return 1;
}

void stellist_shuffle_first(stellist* list, unsigned seed) {
    // A single item could only pick index 0, and the loop below would not end.
    if (list == nullptr || list->count < 2) return;
    lcg_seed(seed);
    std::int32_t k = 0;
    // The generator runs through its whole period, so a non-zero pick always comes.
    while (k == 0) k = static_cast<std::int32_t>(lcg_next() * list->count);
    const seg2 first = list->items[0];
    list->items[0] = list->items[k];
    list->items[k] = first;
    // The swap breaks any sorted order, so the list must no longer count as sorted.
    list->sort_state = 0;
}

stellist* stellist_from_mask(const level_mask* mask, const kont2d_contour* region) {
    return scan_mask(mask, region, stellist_kind_runs, scan_runs);
}

stellist* stellist_from_mask_b(const level_mask* mask, const kont2d_contour* region) {
    return scan_mask(mask, region, stellist_kind_steps, scan_steps);
}

void stellist_window_update(stellist* list, stellist_window* w, const double box[4]) {
    // A set flag means the split must be counted afresh. The count stops at the first non-vertical
    // item, so the list must already be in stellist_cmp_hatch order. The stored pointers lead into
    // items and hold only while that array stays in place.
    if (list->window_flag != 0) {
        list->window_flag = 0;
        std::int32_t r = 0;
        while (r < list->count && vertical(list->items[r])) ++r;
        list->vertical_count = r;
        list->nonvertical_count = list->count - r;
        list->first_nonvertical = list->items + r;
        list->split_items = list->items;
    } else {
        // Between calls n_first and n_end are indices into the whole list; slide() needs them
        // relative to the non-vertical part, and the last two lines shift them back.
        w->n_first -= list->vertical_count;
        w->n_end -= list->vertical_count;
    }
    const std::int32_t r = list->vertical_count;
    const std::int32_t m = list->nonvertical_count;
    const seg2* items = list->split_items;
    const seg2* others = list->first_nonvertical;
    // Verticals are searched by x1 against box[0] to box[2], the others by y1 against box[1] to
    // box[3], the keys each part is sorted by.
    slide(&w->v_first, &w->v_end, r, [&](std::int32_t i) { return items[i].x1; }, box[0], box[2], w->wx);
    slide(&w->n_first, &w->n_end, m, [&](std::int32_t i) { return others[i].y1; }, box[1], box[3], w->wy);
    // The earlier release never widens the window to the whole list.
    if (!earlier_release() &&
        (m == 0 || r == 0 || std::fabs(w->wx) < stellist_spacing_min || std::fabs(w->wy) < stellist_spacing_min)) {
        // slide() leaves the window of an empty part as it was, and a spacing near zero gives it
        // no usable margin, so both parts are opened completely.
        w->v_first = 0;
        w->v_end = r;
        w->n_first = 0;
        w->n_end = m;
    }
    w->n_first += r;
    w->n_end += r;
}

int stellist_covers_run(const seg2& a, const seg2& h, int t) {
    // On the accepted side, which includes a's line itself, h counts if it meets a directly or
    // after a limited sideways shift.
    if (start_side(a, h, t) >= 0) {
        if (geocalc_segs_intersect(a, h) == 1) return 1;
        seg2 moved = h;
        if (horizontal(h)) {
            // The shift is the gap to a's middle, capped at stellist_move_max. With h.y1 = 3 and a
            // running from y 1 to 2 the gap is 1.5, so h moves down to 1.5 if the cap allows it.
            const double l = std::fmin(std::fabs(h.y1 - (a.y1 + a.y2) / 2), stellist_move_max);
            const double dy = h.y1 > a.y1 ? -l : l;
            moved.y1 += dy;
            moved.y2 += dy;
        } else {
            const double l = std::fmin(std::fabs(h.x1 - (a.x1 + a.x2) / 2), stellist_move_max);
            const double dx = a.x1 < h.x1 ? -l : l;
            moved.x1 += dx;
            moved.x2 += dx;
        }
        return geocalc_segs_intersect(a, moved) == 1 ? 1 : 0;
    }
    const pt2 s{h.x1, h.y1};
    pt2 foot{};
    // The earlier release holds the foot to the end points' distance.
    const double foot_limit = earlier_release() ? stellist_end_dist_sq : stellist_foot_dist_sq;
    // From the other side only closeness of h's start counts, first to its foot on a, then to a's
    // end points. Distances and limits are both squared.
    if (pt_foot_on_segment(s, a, &foot) == 1 && pt2_distance_sq(s, foot) < foot_limit) return 1;
    if (pt2_distance_sq(s, pt2{a.x1, a.y1}) < stellist_end_dist_sq ||
        pt2_distance_sq(s, pt2{a.x2, a.y2}) < stellist_end_dist_sq)
        return 1;
    return 0;
}

int stellist_covers_edge(const seg2& a, const seg2& h, int t) {
    // Crossing a from the wrong side is not yet a refusal; the nearness tests below can still
    // accept h.
    if (geocalc_segs_intersect(a, h) == 1 && start_side(a, h, t) >= 0) return 1;
    // A near start point is accepted on either side of a's line.
    if (geocalc_circle_touches_segment(pt2{h.x1, h.y1}, stellist_near_radius, a) == 1) return 1;
    return geocalc_circle_touches_segment(pt2{h.x2, h.y2}, stellist_near_radius, a);
}

int stellist_covers_edge_side(const seg2& a, const seg2& h, int t, pt2 v) {
    if (geocalc_segs_intersect(a, h) == 1 && start_side(a, h, t) >= 0) return 1;
    // A near start point counts unless it and v lie on opposite sides of a's line.
    const pt2 s{h.x1, h.y1};
    if (geocalc_circle_touches_segment(s, stellist_near_radius, a) == 1) {
        double la = 0, lb = 0, lc = 0;
        (void)geocalc_line_equation(a, &la, &lb, &lc);
        // Only a product of -1 refuses the start; a 0 from either point accepts it. After a
        // refusal h's end point is still tested.
        if (line_side(s, la, lb, lc) * line_side(v, la, lb, lc) != -1) return 1;
    }
    return geocalc_circle_touches_segment(pt2{h.x2, h.y2}, stellist_near_radius, a);
}

int stellist_cmp_hatch(const void* pa, const void* pb) {
    const seg2 a = record_at(pa), b = record_at(pb);
    const bool va = vertical(a), vb = vertical(b);
    // Verticals come first because stellist_window_update counts them from the front. Each group
    // then ascends by the key its window slides over, x1 or y1.
    if (va != vb) return va ? -1 : 1;
    return va ? compare(a.x1, b.x1) : compare(a.y1, b.y1);
}

int stellist_cmp_ybox(const void* pa, const void* pb) {
    const seg2 a = record_at(pa), b = record_at(pb);
    // Lower box edge first; the swapped arguments in the second and fourth tests put the larger
    // extent first. A y range of 0 to 5 therefore comes before 0 to 3. A segment and its reverse
    // compare equal.
    if (const int c = compare(std::fmin(a.y1, a.y2), std::fmin(b.y1, b.y2)); c != 0) return c;
    if (const int c = compare(std::fmax(b.y1, b.y2), std::fmax(a.y1, a.y2)); c != 0) return c;
    if (const int c = compare(std::fmin(a.x1, a.x2), std::fmin(b.x1, b.x2)); c != 0) return c;
    return compare(std::fmax(b.x1, b.x2), std::fmax(a.x1, a.x2));
}

}  // namespace tarnwick
