// Stock pockets (see zstock.h). Pockets are numbered through their contour's reserved1 field
// before ordering; the pair matrix caches the dependency of two pockets by those numbers.
#include "zlevel/finish/zstock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "geom/seg2geom.h"
#include "geom/sort.h"

namespace tarnwick {
namespace {

// Turns connected runs of a 3D profile into pocket records, orders those records for machining and
// hands them back from the end of the set. Splitting appends to the set, so several profiles can
// be collected before one sort. The sort numbers the pockets, caches pair dependencies under those
// numbers and, for a nonzero strategy, picks a nearest-next order in which higher dependent
// pockets come first. It then reverses the set, because popping takes the last record. Each record
// owns its contour and profile until it is destroyed.
int fail(int code, int line) {
    error_report(code, stockpocket_source, line);
    return code;
}

stock_pocket* at(const dynarray* set, int i) { return static_cast<stock_pocket*>(dynarray_get(set, i)); }

// Crossing segments have distance 0. Otherwise the shortest distance between two plane segments
// always touches an end point of one of them, so four point-to-segment distances suffice. For
// (0,0)-(10,0) and (4,3)-(4,8) the end point (4,3) gives 3.
double seg_seg_distance(const seg2& a, const seg2& b) {
    pt2 x{};
    if (seg2_intersect(&a, &b, &x) != 0) return 0.0;
    const pt2 pa[2] = {{a.x1, a.y1}, {a.x2, a.y2}}, pb[2] = {{b.x1, b.y1}, {b.x2, b.y2}};
    double d = 1e300;
    for (const pt2& p : pa) d = std::min(d, seg2_point_dist(&p, &b));
    for (const pt2& p : pb) d = std::min(d, seg2_point_dist(&p, &a));
    return d;
}

// Whether the contours (with islands) come closer than 2d; a direct pair test, the boxes
// having been checked by the caller.
bool stockpocket_near(const kont2d_contour* a, const kont2d_contour* b, double d) {
    bool near = false;
    kont2d_for_each_with_islands(a, [&](const kont2d_contour& ka) {
        kont2d_for_each_with_islands(b, [&](const kont2d_contour& kb) {
            // The loops also test near, so the quadratic search ends at the first pair closer than
            // 2d.
            for (int i = 0; i < ka.count && !near; ++i)
                for (int j = 0; j < kb.count && !near; ++j)
                    if (seg_seg_distance(ka.segments[i], kb.segments[j]) < 2.0 * d) near = true;
            return !near;
        });
        return !near;
    });
    return near;
}

// Sorts higher pockets first. Heights within 1e-6 count as equal, and then the larger box xmin,
// then the larger ymin, goes first.
int stockpocket_compare(const void* pa, const void* pb) {
    const stock_pocket* a = static_cast<const stock_pocket*>(pa);
    const stock_pocket* b = static_cast<const stock_pocket*>(pb);
    if (std::fabs(a->height - b->height) > stockpocket_same_height) return a->height > b->height ? -1 : 1;
    if (a->contour->xmin != b->contour->xmin) return a->contour->xmin > b->contour->xmin ? -1 : 1;
    if (a->contour->ymin != b->contour->ymin) return a->contour->ymin > b->contour->ymin ? -1 : 1;
    return 0;
}

// Tests pocket k against the pockets ahead of it in work, which the sort has made higher or level
// with it. Pockets already taken have left work and no longer block. For k = 0 nothing is ahead,
// so the front pocket always qualifies.
bool independent_of_all(const std::vector<stock_pocket>& work, std::size_t k, pocket_pair_matrix* m,
                        double d) {
    for (std::size_t i = 0; i < k; ++i)
        if (stockpocket_overlap(&work[k], &work[i], m, d) == 0) return false;
    return true;
}

double corner_dist(const stock_pocket& a, const stock_pocket& b) {
    return std::hypot(a.contour->xmin - b.contour->xmin, a.contour->ymin - b.contour->ymin);
}

}  // namespace

// Releases what the record owns but not the record itself, since records are stored by value in
// the set or on the stack.
void stockpocket_destroy(stock_pocket* p) {
    if (p == nullptr) return;
    kont2d_free(p->contour);
    pkont3d_free(p->profile);
    p->contour = nullptr;
    p->profile = nullptr;
}

void stockpocket_set_free(dynarray* set) {
    if (set == nullptr) return;
    // The pockets' contours and profiles must go before the array, which holds the only pointers
    // to them.
    for (int i = 0; i < set->count; ++i) stockpocket_destroy(at(set, i));
    dynarray_free(set);
}

pocket_pair_matrix* pocket_pair_matrix_new(std::int32_t n) {
    if (n < 0) return nullptr;
    auto* m = static_cast<pocket_pair_matrix*>(mem_alloc_zero(sizeof(pocket_pair_matrix)));
    if (m == nullptr) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    // At least one byte is requested, so that n = 0 does not depend on what a zero-size allocation
    // returns.
    m->bytes = static_cast<std::int8_t*>(mem_alloc_zero(bytes > 0 ? bytes : 1));
    if (m->bytes == nullptr) {
        sys_free(m);
        return nullptr;
    }
    // Zeroed memory would read as "dependent" for each pair, so the untested mark has to be
    // written explicitly.
    std::fill(m->bytes, m->bytes + bytes, pocket_pair_untested);
    m->n = n;
    m->untested = pocket_pair_untested;
    return m;
}

void pocket_pair_matrix_free(pocket_pair_matrix* m) {
    if (m == nullptr) return;
    sys_free(m->bytes);
    sys_free(m);
}

// Despite the name, 0 means the pockets interact and 1 means they do not. Both contours need at
// least one segment, because segments[0] is read once the boxes meet. The cache is used only when
// both reserved1 numbers lie within the matrix; otherwise the result is computed afresh.
int stockpocket_overlap(const stock_pocket* a, const stock_pocket* b, pocket_pair_matrix* m, double d) {
    const int ia = a->contour->reserved1, ib = b->contour->reserved1;
    const bool cached = m != nullptr && ia >= 0 && ib >= 0 && ia < m->n && ib < m->n;
    if (cached && m->bytes[ib * m->n + ia] != m->untested) return m->bytes[ib * m->n + ia];
    const kont2d_contour* ka = a->contour;
    const kont2d_contour* kb = b->contour;
    int result = 1;
    // Each box grows by d, matching the 2d limit of the segment test. With d = 2, xmax = 10 and
    // xmin = 13 give 11 <= 12 and the test goes on; xmin = 15 gives 13 <= 12, which fails, and the
    // pair is independent without looking at segments.
    const bool meet = ka->xmin - d <= kb->xmax + d && kb->xmin - d <= ka->xmax + d &&
                      ka->ymin - d <= kb->ymax + d && kb->ymin - d <= ka->ymax + d;
    if (meet) {
        const bool same_box = std::fabs(ka->xmin - kb->xmin) < stockpocket_same_box &&
                              std::fabs(ka->ymin - kb->ymin) < stockpocket_same_box &&
                              std::fabs(ka->xmax - kb->xmax) < stockpocket_same_box &&
                              std::fabs(ka->ymax - kb->ymax) < stockpocket_same_box;
        const auto first = [](const kont2d_contour* k) { return pt2{k->segments[0].x1, k->segments[0].y1}; };
        // Cheap checks come first and the segment pair search last. The point classification is
        // tried both ways round, since either contour may be the outer one.
        if (same_box || kont2d_classify_point(ka, first(kb)) == 2 ||
            kont2d_classify_point(kb, first(ka)) == 2 || stockpocket_near(ka, kb, d))
            result = 0;
    }
    // The relation is symmetric, so both cells are filled and a later query hits the cache
    // whichever pocket is passed first.
    if (cached) m->bytes[ib * m->n + ia] = m->bytes[ia * m->n + ib] = static_cast<std::int8_t>(result);
    return result;
}

// Appends one pocket per connected run, creating the set if needed. On failure the pockets
// appended so far stay in the set and remain the caller's to free.
int stockpocket_split(dynarray** set, const pkont3d* profile) {
    if (profile == nullptr || profile->count == 0) return 0;
    if (*set == nullptr) {
        *set = dynarray_new(stockpocket_initial_capacity, sizeof(stock_pocket));
        if (*set == nullptr) return fail(tw_fail, __LINE__);
    }
    int first = 0;
    while (first < profile->count) {
        int end = first + 1;
        while (end < profile->count) {
            const seg3& p = profile->segments[end - 1];
            const seg3& s = profile->segments[end];
            // The gap is measured in 3D, so a pure step in z also starts a new pocket. A segment
            // ending at (10,0,5) followed by one starting at (10,0,4.5) leaves 0.5 > 0.001 and
            // splits there.
            const double d = std::sqrt((s.x1 - p.x2) * (s.x1 - p.x2) + (s.y1 - p.y2) * (s.y1 - p.y2) +
                                       (s.z1 - p.z2) * (s.z1 - p.z2));
            if (d > stockpocket_join_tol) break;
            ++end;
        }
        stock_pocket rec{};
        rec.height = profile->segments[first].z1;
        rec.profile = pkont3d_new(end - first);
        rec.contour = kont2d_new(nullptr, end - first);
        bool ok = rec.profile != nullptr && rec.contour != nullptr;
        for (int i = first; i < end && ok; ++i) {
            const seg3& s = profile->segments[i];
            ok = pkont3d_add(rec.profile, s, profile->vectors[i], profile->first_tags[i],
                             profile->second_tags[i]) >= 0 &&
                 kont2d_append(rec.contour, seg2{s.x1, s.y1, s.x2, s.y2}) >= 0;
        }
        if (ok) {
            rec.contour->z = rec.height;
            const seg2& a = rec.contour->segments[0];
            const seg2& b = rec.contour->segments[rec.contour->count - 1];
            // Closure is judged in XY alone, so a run that ends above or below its start still
            // counts as closed.
            rec.contour->closed = std::fabs(a.x1 - b.x2) < geom_eq_tol && std::fabs(a.y1 - b.y2) < geom_eq_tol;
            (void)kont2d_update_bbox(rec.contour);
            // A successful append hands ownership of contour and profile to the set; rec must not
            // be destroyed after that.
            ok = dynarray_append(*set, &rec) >= 0;
        }
        if (!ok) {
            // The record did not reach the set, so whatever part of it was allocated is released
            // here.
            stockpocket_destroy(&rec);
            return fail(tw_fail, __LINE__);
        }
        first = end;
    }
    return 1;
}

// Lets a caller loop while the result is 1. The pocket leaves the set and is destroyed even when
// copying its profile fails, so it cannot be fetched again.
int stockpocket_pop(dynarray** set, pkont3d* profile) {
    if (set == nullptr || *set == nullptr) return 0;
    if ((*set)->count == 0) {
        dynarray_free(*set);
        *set = nullptr;
        return 0;
    }
    stock_pocket rec{};
    (void)dynarray_pop(*set, &rec, sizeof rec);
    (void)pkont3d_reset(profile);
    int r = 1;
    for (int i = 0; rec.profile != nullptr && i < rec.profile->count; ++i)
        if (pkont3d_add(profile, rec.profile->segments[i], rec.profile->vectors[i],
                        rec.profile->first_tags[i], rec.profile->second_tags[i]) < 0)
            r = fail(tw_fail, __LINE__);
    stockpocket_destroy(&rec);
    return r;
}

int stockpocket_sort(dynarray* set, double distance, int strategy) {
    return ruppkvx_data_sort(set, distance, strategy);
}

// The distance x serves as d in the dependency test, so contours closer than 2x depend on each
// other. If the matrix cannot be made, the set keeps its order.
int ruppkvx_data_sort(dynarray* set, double x, int strategy) {
    const auto t0 = std::chrono::steady_clock::now();
    if (set == nullptr || set->count < 2) return 0;
    const int n = set->count;
    for (int i = 0; i < n; ++i) {
        if (at(set, i)->contour == nullptr || at(set, i)->contour->count == 0) {
            (void)fail(0, __LINE__);
            return 0;
        }
        // These numbers index the pair matrix. They sit in the contour, which the copies in work
        // share, so they stay valid however the records are moved.
        at(set, i)->contour->reserved1 = i;
        at(set, i)->contour->mark = 0;
    }
    std::vector<stock_pocket> work;
    work.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) work.push_back(*at(set, i));
    pocket_pair_matrix* m = pocket_pair_matrix_new(n);
    if (m == nullptr) return fail(tw_fail, __LINE__);
    (void)sort_records(work.data(), work.size(), sizeof(stock_pocket), stockpocket_compare);
    if (strategy != 0) {
        (void)dynarray_clear(set);
        const double zmax = work.front().height, zmin = work.back().height;
        std::size_t take = 0;
        stock_pocket last{};
        while (!work.empty()) {
            last = work[take];
            (void)dynarray_append(set, &last);  // room for n records was there
            work.erase(work.begin() + static_cast<std::ptrdiff_t>(take));
            if (work.empty()) break;
            const bool windowed = work.size() > static_cast<std::size_t>(stockpocket_window_count);
            std::size_t best = 0;
            double best_d = 1e300;
            for (std::size_t k = 0; k < work.size(); ++k) {
                // Above 1000 remaining pockets the search stops 20% of the total height range
                // below the last pocket. With heights from 50 to 0 and the last at 40, it ends at
                // the first pocket under 30. Breaking is valid because work runs downwards in
                // height.
                if (windowed && work[k].height < last.height - stockpocket_window_share * (zmax - zmin)) break;
                if (!independent_of_all(work, k, m, x)) continue;
                const double d = corner_dist(work[k], last);
                // A lower pocket may overtake a higher one if independent of it. With the front
                // pocket 50 away and a lower one 3 away, the lower is taken next; if it depends on
                // the front one it is skipped.
                if (d < best_d) {
                    best_d = d;
                    best = k;
                }
            }
            // Index 0 means the front pocket won or the window shut out the whole list; the choice
            // then falls to the pockets level with the front one.
            if (best != 0) {
                take = best;
                continue;
            }
            // The nearest among the leading pockets of the first pocket's height.
            std::size_t near = 0;
            double near_d = 1e300;
            for (std::size_t k = 0; k < work.size() && std::fabs(work[k].height - work[0].height) <= stockpocket_first_height; ++k) {
                const double d = corner_dist(work[k], last);
                if (d < near_d) {
                    near_d = d;
                    near = k;
                }
            }
            // Moves the chosen pocket to the front and shifts those before it back by one. They
            // share one height within 1e-8, so the descending order the search relies on is kept.
            std::rotate(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(near),
                        work.begin() + static_cast<std::ptrdiff_t>(near) + 1);
            take = 0;
        }
    }
    pocket_pair_matrix_free(m);
    // Popping takes from the end, so an order A, B, C is stored as C, B, A and comes back as A, B,
    // C. This step runs for every strategy.
    std::reverse(reinterpret_cast<stock_pocket*>(set->items), reinterpret_cast<stock_pocket*>(set->items) + set->count);
    const double ms = static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    // The timing line goes to standard error, apart from the module's output.
    std::fprintf(stderr, "ruppkvx_data_sort in %g  %d Eintraege \n", ms * 0.001, n);
    return 1;
}

}  // namespace tarnwick
