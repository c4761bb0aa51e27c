// Level contour ordering. The sorts go through the module's record sort, whose Shell gaps
// decide the order of equal keys; the grouping keys are all in the records, so plain
// comparators do.
#include "zlevel/finish/zorder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "cycle/base/error.h"
#include "geom/sort.h"

namespace tarnwick {
namespace {

// A run of consecutive contours [first, end) with the heights of its first and last contour.
struct zorder_run {
    // Positions in the array the run was cut from: first 3 and end 6 stand for contours 3, 4 and
    // 5. Sorting that array across run limits makes them meaningless, while sorting inside one run
    // keeps them valid.
    std::int32_t first;
    std::int32_t end;
    double top;
    double bottom;
};

pt2 point_of(const zPath* zp, int i) {
    // Coordinates lie in pairs, x at 2i and y at 2i + 1. There is no range check, so i must be
    // from 0 to count - 1.
    return {static_cast<double>(zp->pts[2 * i]), static_cast<double>(zp->pts[2 * i + 1])};
}

double dist_sq(pt2 a, pt2 b) {
    // Left squared to save the root. A caller that compares it with a length has to square that
    // length too.
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Stands for the position of the whole contour in the nearest ordering.
pt2 min_corner(const zPath& zp) { return {zp.min_x, zp.min_y}; }

// Loops that collect a height class compare with its first member, not with the previous one, so a
// class cannot drift through many small steps.
bool same_height(double a, double b) { return std::fabs(a - b) < zorder_height_tol; }

// z descending; heights within the tolerance by material_inside ascending.
int cmp_z_material(const void* a, const void* b) {
    const auto* p = static_cast<const zPath*>(a);
    const auto* q = static_cast<const zPath*>(b);
    if (!same_height(p->z, q->z)) return p->z > q->z ? -1 : 1;
    // Contours with material_inside 0 come first in their height class. group_entries relies on
    // it: they open their groups before the contours inside them are looked at.
    return p->material_inside < q->material_inside ? -1
                                                   : (p->material_inside > q->material_inside);
}

// z descending, group number (held in entry_index) ascending, material_inside ascending.
int cmp_z_group_material(const void* a, const void* b) {
    const auto* p = static_cast<const zPath*>(a);
    const auto* q = static_cast<const zPath*>(b);
    if (!same_height(p->z, q->z)) return p->z > q->z ? -1 : 1;
    // Makes each group a consecutive run, and places a contour with material_inside 0, if the
    // group has one, at its start, where group_entries takes the entry point from.
    if (p->entry_index != q->entry_index) return p->entry_index < q->entry_index ? -1 : 1;
    return p->material_inside < q->material_inside ? -1
                                                   : (p->material_inside > q->material_inside);
}

int cmp_entry_z(const void* a, const void* b) {
    const auto* p = static_cast<const zPath*>(a);
    const auto* q = static_cast<const zPath*>(b);
    // By now entry_index is the number of an entry point. All groups that share a point come
    // together, from the highest contour down.
    if (p->entry_index != q->entry_index) return p->entry_index < q->entry_index ? -1 : 1;
    if (!same_height(p->z, q->z)) return p->z > q->z ? -1 : 1;
    return 0;
}

int cmp_inner_z(const void* a, const void* b) {
    const auto* p = static_cast<const zPath*>(a);
    const auto* q = static_cast<const zPath*>(b);
    // Contours that were given no inner point are sorted by the inner_index they came with.
    if (p->inner_index != q->inner_index) return p->inner_index < q->inner_index ? -1 : 1;
    if (!same_height(p->z, q->z)) return p->z > q->z ? -1 : 1;
    return 0;
}

int cmp_run_top_bottom(const void* a, const void* b) {
    const auto* p = static_cast<const zorder_run*>(a);
    const auto* q = static_cast<const zorder_run*>(b);
    // The run that starts highest comes first, and of equal tops the one that ends higher. Runs 10
    // to 0, 8 to 0 and 10 to 5 become 10 to 5, 10 to 0, 8 to 0.
    if (!same_height(p->top, q->top)) return p->top > q->top ? -1 : 1;
    if (!same_height(p->bottom, q->bottom)) return p->bottom > q->bottom ? -1 : 1;
    return 0;
}

int cmp_run_bottom_top(const void* a, const void* b) {
    const auto* p = static_cast<const zorder_run*>(a);
    const auto* q = static_cast<const zorder_run*>(b);
    // Here the bottom decides before the top. Runs 10 to 0, 8 to 5 and 10 to 5 become 10 to 5, 8
    // to 5, 10 to 0.
    if (!same_height(p->bottom, q->bottom)) return p->bottom > q->bottom ? -1 : 1;
    if (!same_height(p->top, q->top)) return p->top > q->top ? -1 : 1;
    return 0;
}

void sort_z_desc(zpath_list* list) {
    (void)sort_records(list->items, static_cast<std::size_t>(list->count), sizeof(zPath),
                       zpath_compare_z_desc);
}

// Runs of consecutive contours of equal key among [first, end).
template <class Key>
std::vector<zorder_run> cut_runs(const zPath* items, int first, int end, Key key) {
    // Only neighbours are joined, so the items must already be sorted by the key. Keys 0 0 1 1 1
    // give the runs [0, 2) and [2, 5), and an empty range gives none. The two heights are the real
    // top and bottom only if z falls within each run.
    std::vector<zorder_run> runs;
    for (int i = first; i < end;) {
        int j = i + 1;
        while (j < end && key(items[j]) == key(items[i])) ++j;
        runs.push_back({i, j, items[i].z, items[j - 1].z});
        i = j;
    }
    return runs;
}

// Within each class of runs of equal top and bottom heights, picks the run whose point is
// strictly nearest to the current position, position by position; the position moves to each
// picked point. A class of one run leaves the position where it is.
template <class Point>
void order_classes(std::vector<zorder_run>& runs, const zPath* items, pt2* pos, Point point) {
    // The runs must arrive sorted by top and bottom, because a class is found as a stretch of
    // neighbours.
    const std::size_t n = runs.size();
    for (std::size_t c = 0; c < n;) {
        std::size_t e = c + 1;
        while (e < n && same_height(runs[e].top, runs[c].top) &&
               same_height(runs[e].bottom, runs[c].bottom))
            ++e;
        if (e - c > 1) {
            // From position (0, 0) with points at x = 5, 1, 2, the first pick is 1, from there 2,
            // and last 5. On equal distances the earlier run stays. The last run is visited as
            // well, so that the position ends on its point.
            for (std::size_t p = c; p < e; ++p) {
                std::size_t best = p;
                double best_d = dist_sq(point(items[runs[p].first]), *pos);
                for (std::size_t k = p + 1; k < e; ++k) {
                    const double d = dist_sq(point(items[runs[k].first]), *pos);
                    if (d < best_d) {
                        best = k;
                        best_d = d;
                    }
                }
                // Only the run records change places. The contours themselves stay put until
                // write_back copies them in run order.
                std::swap(runs[p], runs[best]);
                *pos = point(items[runs[p].first]);
            }
        }
        c = e;
    }
}

// The incentre walk shared by the entry and inner point searches.
int inside_point(const zPath* zp, pt2* result, bool boss_rule, double limit, int error) {
    if (zp == nullptr || result == nullptr || zp->count <= 0) return error;
    const int n = zp->count;
    // Finds the leftmost vertex, the first one on ties. No part of the contour lies further left,
    // so the corner there points outwards and its inner side is known without knowing the
    // direction of the contour.
    int m = 0;
    for (int i = 1; i < n; ++i)
        if (zp->pts[2 * i] < zp->pts[2 * m]) m = i;
    const pt2 p = point_of(zp, m);
    // A step to the left of the leftmost vertex is certain to be outside the contour, which is
    // what an entry beside material needs.
    if (boss_rule && zp->material_inside == 1) {
        *result = {p.x - zorder_side_step, p.y};
        return 1;
    }
    const pt2 a = point_of(zp, (m + n - 1) % n);
    const pt2 b = point_of(zp, (m + 1) % n);
    // Both neighbours lie straight above or below the vertex, so the triangle has no width and no
    // usable incentre. The rest of the contour can only be to the right, hence the step that way.
    if (std::fabs(a.x - p.x) < zorder_height_tol && std::fabs(b.x - p.x) < zorder_height_tol) {
        *result = {p.x + zorder_side_step, p.y};
        return 1;
    }
    // Incentre: each vertex weighted by the length of the side opposite it.
    const double wa = std::sqrt(dist_sq(p, b)), wp = std::sqrt(dist_sq(a, b)),
                 wb = std::sqrt(dist_sq(a, p));
    // With p (0, 0), a (0, 3) and b (4, 0) the weights are wa 4, wp 5 and wb 3, the sum is 12 and
    // the incentre (1, 1).
    const double sum = wa + wp + wb;
    // Written as a negation so that a NaN is caught too, besides points that all coincide.
    if (!(sum > 0.0)) return error;
    const pt2 inc{(wa * a.x + wp * p.x + wb * b.x) / sum, (wa * a.y + wp * p.y + wb * b.y) / sum};
    const double len = std::sqrt(dist_sq(inc, p));
    if (!(len > 0.0)) return error;
    // The incentre gives only the direction. The first candidate lies at a fixed distance from the
    // vertex, however large the triangle is.
    pt2 cand{p.x + (inc.x - p.x) / len * zorder_incentre_step,
             p.y + (inc.y - p.y) / len * zorder_incentre_step};
    // Another part of the contour may cut across the step, so the candidate is halved towards the
    // vertex until it is inside. If the start were 1 and the limit 0.1, then 1, 0.5, 0.25 and
    // 0.125 would be tried and 0.0625 would give the error.
    while (zpath_contains_point(cand, zp) == 0) {
        cand = {(cand.x + p.x) * 0.5, (cand.y + p.y) * 0.5};
        if (dist_sq(cand, p) < limit * limit) return error;
    }
    *result = cand;
    return 1;
}

int group_entries(zpath_list* list) {
    // Gives 1, -1 for a failed sort, or the code of a failed point search. entry_index changes its
    // meaning on the way: INT_MAX for no group yet, then a group number, and finally the index of
    // an entry point. The sorts between the steps depend on the meaning it has at that moment.
    zPath* items = list->items;
    const int n = list->count;
    if (sort_records(items, static_cast<std::size_t>(n), sizeof(zPath), cmp_z_material) == 0)
        return -1;
    // Group numbers, class by class of equal height.
    int next = 0;
    for (int cs = 0; cs < n;) {
        int ce = cs + 1;
        while (ce < n && same_height(items[ce].z, items[cs].z)) ++ce;
        for (int i = cs; i < ce; ++i) {
            if (items[i].entry_index != INT_MAX) continue;
            // The counter runs on through all height classes, so a group never spans two heights.
            const int g = next++;
            items[i].entry_index = g;
            for (int k = cs; k < ce; ++k) {
                if (k == i) continue;
                // A contour with material_inside 0 collects those directly inside it. One left
                // over without such a contour collects those with the same parent instead. A
                // pocket with two bosses thus forms one group of three, and two bosses without a
                // pocket form one group of two.
                const bool joins = items[i].material_inside == 0
                                       ? zpath_directly_inside(&items[k], &items[i]) != 0
                                       : zpath_same_parent(list, i, k) != 0;
                if (joins) items[k].entry_index = g;
            }
        }
        cs = ce;
    }
    if (sort_records(items, static_cast<std::size_t>(n), sizeof(zPath), cmp_z_group_material) ==
        0)
        return -1;
    // Entry points from the bottom of the list up, so that a point made for a lower level can
    // serve the levels above it.
    std::vector<zorder_run> runs =
        cut_runs(items, 0, n, [](const zPath& z) { return z.entry_index; });
    std::vector<pt2> entries;
    entries.reserve(zorder_entry_capacity);
    bool below_secondary = false;
    // The test comes before the decrement, so the unsigned index goes from the last run down to 0
    // without wrapping.
    for (std::size_t r = runs.size(); r-- > 0;) {
        const zorder_run run = runs[r];
        int index = -1;
        const bool secondary = (items[run.first].flags & zpath_flag_secondary_bound) != 0;
        // Stored points are not tried if this group starts with a contour of a secondary boundary,
        // or if the group handled just before contained one. A new point is made then.
        if (secondary || below_secondary ||
            zpath_group_find_point(list, run.first, run.end, entries.data(),
                                   static_cast<int>(entries.size()), &index) == 0) {
            pt2 p{};
            // The first contour speaks for the group: one with material_inside 0 if there is any,
            // otherwise a boss, for which the point lies to its left.
            const int res = zpath_entry_point(&items[run.first], &p);
            if (res < 0) return res;
            entries.push_back(p);
            index = static_cast<int>(entries.size()) - 1;
        }
        below_secondary = false;
        for (int i = run.first; i < run.end; ++i) {
            // Overwrites the group number, which is no longer needed because the runs are already
            // cut. The coordinates are copied into each contour since the entries vector ends with
            // this function.
            items[i].entry_index = index;
            items[i].entry_x = entries[static_cast<std::size_t>(index)].x;
            items[i].entry_y = entries[static_cast<std::size_t>(index)].y;
            if ((items[i].flags & zpath_flag_secondary_bound) != 0) below_secondary = true;
        }
    }
    if (sort_records(items, static_cast<std::size_t>(n), sizeof(zPath), cmp_entry_z) == 0)
        return -1;
    // Inner points per entry group; a point serves further bosses until a contour of a
    // secondary boundary withdraws the stored points.
    for (const zorder_run& run :
         cut_runs(items, 0, n, [](const zPath& z) { return z.entry_index; })) {
        // The numbering starts at 0 in every entry group, so an inner_index means something only
        // within its own group. order_groups therefore splits by it inside one run at a time.
        std::vector<pt2> inner;
        std::vector<char> mark;
        for (int i = run.first; i < run.end; ++i) {
            zPath& zp = items[i];
            if ((zp.flags & zpath_flag_secondary_bound) != 0) {
                // The points are only marked as withdrawn, not removed, because contours above
                // already refer to them by index.
                std::fill(mark.begin(), mark.end(), 0);
                continue;
            }
            if (zp.material_inside == 0) continue;
            int found = -1;
            // Takes the first stored point that is still marked and lies inside this contour; only
            // without one is a new point made.
            for (std::size_t k = 0; k < inner.size() && found < 0; ++k)
                if (mark[k] != 0 && zpath_contains_point(inner[k], &zp) != 0)
                    found = static_cast<int>(k);
            if (found < 0) {
                pt2 p{};
                const int res = zpath_inner_point(&zp, &p);
                if (res < 0) return res;
                inner.push_back(p);
                mark.push_back(1);
                found = static_cast<int>(inner.size()) - 1;
            }
            zp.inner_index = found;
            zp.inner_x = inner[static_cast<std::size_t>(found)].x;
            zp.inner_y = inner[static_cast<std::size_t>(found)].y;
        }
    }
    return 1;
}

void write_back(zpath_list* list, const std::vector<zPath>& copy,
                const std::vector<zorder_run>& runs, int* out) {
    // out is the write position and carries on over several calls. The source has to be a copy, as
    // writing in a new order would overwrite contours not yet read. Together the runs must cover
    // each contour exactly once.
    for (const zorder_run& r : runs)
        for (int i = r.first; i < r.end; ++i) list->items[(*out)++] = copy[static_cast<std::size_t>(i)];
}

int order_groups(zpath_list* list, int mode, pt2 pos) {
    const int res = group_entries(list);
    if (res < 0) {
        // group_entries may stop after rearranging the list, so the fallback restores the order by
        // falling z before the code is passed on.
        sort_z_desc(list);
        return res;
    }
    const int n = list->count;
    // Taken after the grouping, so that it holds the sorted contours with their entry and inner
    // points.
    std::vector<zPath> copy(list->items, list->items + n);
    std::vector<zorder_run> runs =
        cut_runs(copy.data(), 0, n, [](const zPath& z) { return z.entry_index; });
    if (sort_records(runs.data(), runs.size(), sizeof(zorder_run), cmp_run_top_bottom) == 0)
        return -1;
    // pos is this function's own copy and moves along with the picks. The inner ordering below
    // continues from where it ends here.
    order_classes(runs, copy.data(), &pos,
                  [](const zPath& z) { return pt2{z.entry_x, z.entry_y}; });
    int out = 0;
    if ((mode & zorder_bit_inner) == 0) {
        write_back(list, copy, runs, &out);
        return res;
    }
    for (const zorder_run& run : runs) {
        // Sorts only within the limits of this run, so the positions in the other runs remain
        // valid.
        if (sort_records(copy.data() + run.first, static_cast<std::size_t>(run.end - run.first),
                         sizeof(zPath), cmp_inner_z) == 0)
            return -1;
        std::vector<zorder_run> subs = cut_runs(copy.data(), run.first, run.end,
                                                [](const zPath& z) { return z.inner_index; });
        if (sort_records(subs.data(), subs.size(), sizeof(zorder_run), cmp_run_bottom_top) == 0)
            return -1;
        // The position is carried from one group to the next, so the inner runs of a group are
        // chosen from where the previous group ended.
        order_classes(subs, copy.data(), &pos,
                      [](const zPath& z) { return pt2{z.inner_x, z.inner_y}; });
        write_back(list, copy, subs, &out);
    }
    return res;
}

}  // namespace

void zpath_order_nearest(zPath* contours, int n, pt2 start) {
    if (contours == nullptr) return;
    for (int i = 0; i < n; ++i) {
        // The reference is the corner of the contour placed just before, or the start for the
        // first. While j scans, slot i holds the nearest contour so far. From x = 0, corners at 4,
        // 1, 2 become 1, 2, 4.
        const pt2 ref = i == 0 ? start : min_corner(contours[i - 1]);
        for (int j = i + 1; j < n; ++j)
            if (dist_sq(min_corner(contours[j]), ref) < dist_sq(min_corner(contours[i]), ref))
                std::swap(contours[i], contours[j]);
    }
}

int zpath_group_find_point(const zpath_list* list, int first, int end, const pt2* points,
                           int count, int* index) {
    if (list == nullptr || points == nullptr || index == nullptr) return 0;
    // Goes from the newest point back to the oldest. An empty contour range excludes nothing and
    // gets the newest one.
    for (int k = count - 1; k >= 0; --k) {
        bool suits = true;
        for (int i = first; i < end && suits; ++i) {
            const bool inside = zpath_contains_point(points[k], &list->items[i]) != 0;
            // One point has to serve the whole group: inside each contour with material_inside 0
            // and outside all others. A point in the pocket but on one of its bosses is refused.
            suits = list->items[i].material_inside == 0 ? inside : !inside;
        }
        if (suits) {
            *index = k;
            return 1;
        }
    }
    return 0;
}

int zpath_entry_point(const zPath* zp, pt2* result) {
    // Unlike the inner point, a contour with material inside gets a point beside it, not in it.
    return inside_point(zp, result, true, zorder_entry_limit, zorder_err_entry);
}

int zpath_inner_point(const zPath* zp, pt2* result) {
    // The boss rule is off, so the point is looked for inside the contour even when that is where
    // the material is.
    return inside_point(zp, result, false, zorder_inner_limit, zorder_err_inner);
}

int zpath_group_entries(zpath_list* list) {
    if (list == nullptr || list->count <= 0) return 0;
    try {
        const int res = group_entries(list);
        // Only -1 is reported here. Codes from the point search are passed on for the caller to
        // handle.
        if (res == -1) error_report(-1, zpath_source, __LINE__);
        return res;
    } catch (const std::bad_alloc&) {
        error_report(-1, zpath_source, __LINE__);
        return -1;
    }
}

int zpath_list_order(zpath_list* list, int mode) {
    if (list == nullptr || list->count <= 0) return 0;
    // A single contour needs no order, so it also gets no depths, entry point or inner point.
    if (list->count == 1) return 1;
    // The start is the lower left corner of all contours together. Corners (2, 7) and (5, 1) give
    // (2, 1), which need not belong to any contour.
    pt2 pos{list->items[0].min_x, list->items[0].min_y};
    for (int i = 1; i < list->count; ++i) {
        pos.x = std::fmin(pos.x, list->items[i].min_x);
        pos.y = std::fmin(pos.y, list->items[i].min_y);
    }
    (void)zpath_list_depths(list);  // always 1
    // Sorts only if some contour lies higher than the one before it. A list already falling in z
    // keeps its order among equal heights, which the sort could change.
    for (int i = 0; i + 1 < list->count; ++i) {
        if (list->items[i].z < list->items[i + 1].z) {
            sort_z_desc(list);
            break;
        }
    }
    if (mode == zorder_mode_chains) return zpath_order_chains(list, pos, 2 * list->count);
    if ((mode & zorder_bit_nearest_only) != 0) {
        if ((mode & zorder_bit_nearest) != 0) {
            // Orders each level on its own, so the falling z order is kept. The last contour of a
            // level is the starting position for the next one down.
            for (int gs = 0; gs < list->count;) {
                int ge = gs + 1;
                while (ge < list->count &&
                       std::fabs(list->items[ge].z - list->items[gs].z) < zorder_level_tol)
                    ++ge;
                zpath_order_nearest(list->items + gs, ge - gs, pos);
                pos = min_corner(list->items[ge - 1]);
                gs = ge;
            }
        }
        return 1;
    }
    if ((mode & zorder_bit_group) != 0) {
        try {
            const int res = order_groups(list, mode, pos);
            if (res == -1) error_report(-1, zpath_source, __LINE__);
            return res;
        } catch (const std::bad_alloc&) {
            error_report(-1, zpath_source, __LINE__);
            return -1;
        }
    }
    // A mode with none of the tested bits leaves the list by falling z and returns 0, the same as
    // for an empty list.
    return 0;
}

}  // namespace tarnwick
