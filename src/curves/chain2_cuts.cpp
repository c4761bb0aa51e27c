// Crossing searches of the segment-chain offset: the x-run candidate filter, the growable
// crossing list, the self-crossings of one chain and the crossings between two chains.
// Crossings at segment ends are found twice (as the end of one segment and the start of the
// next); the rules below keep one of them, step a crossing back onto the segment before when
// a collinear overlap makes that one the owner, and drop touches where one chain only meets
// the other without crossing it (the angle tests).
#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "curves/chain2_geom.h"
#include "curves/chain2_offset.h"
#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"
#include "geom/box_tree.h"
#include "geom/seg2geom.h"

namespace tarnwick {
namespace {

using namespace chain2_detail;

constexpr double two_pi = 2.0 * std::numbers::pi;
constexpr double xrun_tol = 0.00001;

double coord1(const seg2& s, int axis) { return axis == 0 ? s.x1 : s.y1; }
double coord2(const seg2& s, int axis) { return axis == 0 ? s.x2 : s.y2; }

// x range of the query segment.
void query_range(const seg2* s, int axis, double* lo, double* hi) {
    const double a = coord1(*s, axis);
    const double b = coord2(*s, axis);
    *lo = std::min(a, b);
    *hi = std::max(a, b);
}

void fill_extents(xrun_index* index, const seg2* chain) {
    for (int r = 0; r < index->run_count; ++r) {
        const xrun_run& run = index->runs[r];
        double lo = 0.0;
        double hi = 0.0;
        for (int j = run.first; j <= run.last; ++j) {
            const double a = coord1(chain[j], index->axis);
            const double b = coord2(chain[j], index->axis);
            lo = j == run.first ? std::min(a, b) : std::min({lo, a, b});
            hi = j == run.first ? std::max(a, b) : std::max({hi, a, b});
            index->forward[j] = xrun_extent{lo, hi};
        }
        for (int j = run.last; j >= run.first; --j) {
            const double a = coord1(chain[j], index->axis);
            const double b = coord2(chain[j], index->axis);
            lo = j == run.last ? std::min(a, b) : std::min({lo, a, b});
            hi = j == run.last ? std::max(a, b) : std::max({hi, a, b});
            index->backward[j] = xrun_extent{lo, hi};
        }
    }
}

void set_run(xrun_index* index, int r, int first, int last, int direction, double lo, double hi) {
    index->runs[r] = xrun_run{1, static_cast<std::int16_t>(first), static_cast<std::int16_t>(last),
                              static_cast<std::int16_t>(direction), lo, hi};
}

// Kind 1: at most two runs, up to and after the last segment that ends at the largest x.
void runs_by_peak(xrun_index* index, const seg2* chain, int n) {
    const int axis = index->axis;
    double lo = coord1(chain[0], axis);
    double hi = lo;
    int noted = 0;
    for (int i = 0; i < n; ++i) {
        for (const double v : {coord1(chain[i], axis), coord2(chain[i], axis)}) {
            lo = std::min(lo, v);
            if (v > hi) {
                hi = v;
                noted = i;
            }
        }
    }
    const seg2& last = chain[n - 1];
    if (std::max(coord1(last, axis), coord2(last, axis)) >= hi - xrun_tol) {
        index->run_count = 1;
        set_run(index, 0, 0, n - 1, 1, lo, hi);
        return;
    }
    int peak = noted - 1;
    if (std::fabs(coord2(chain[noted], axis) - hi) < xrun_tol) {
        peak = noted;
        while (peak + 1 < n && std::fabs(coord2(chain[peak + 1], axis) - hi) < xrun_tol) ++peak;
    }
    if (peak < 0) {
        index->run_count = 1;
        set_run(index, 0, 0, n - 1, -1, lo, hi);
        return;
    }
    index->run_count = 2;
    set_run(index, 0, 0, peak, 1, lo, hi);
    set_run(index, 1, peak + 1, n - 1, -1, lo, hi);
}

// Kind 2: runs in which the coordinate changes monotonically; false when more than the table
// holds would be needed.
bool runs_monotone(xrun_index* index, const seg2* chain, int n) {
    const int axis = index->axis;
    int first = 0;
    int direction = 0;
    int runs = 0;
    for (int i = 0; i <= n; ++i) {
        int d = 0;
        if (i < n) {
            const double delta = coord2(chain[i], axis) - coord1(chain[i], axis);
            d = delta > 0.0 ? 1 : (delta < 0.0 ? -1 : 0);
        }
        if (i < n && (d == 0 || direction == 0 || d == direction)) {
            if (direction == 0) direction = d;
            continue;
        }
        if (runs == xrun_max_runs) return false;
        double lo = coord1(chain[first], axis);
        double hi = lo;
        for (int j = first; j < i; ++j) {
            lo = std::min({lo, coord1(chain[j], axis), coord2(chain[j], axis)});
            hi = std::max({hi, coord1(chain[j], axis), coord2(chain[j], axis)});
        }
        set_run(index, runs++, first, i - 1, direction >= 0 ? 1 : -1, lo, hi);
        first = i;
        direction = d;
    }
    index->run_count = static_cast<std::int16_t>(runs);
    return true;
}

// Where the records of one search go: the fixed table or a growable list.
struct table_sink {
    isect_rec* table;
    int count;
    int limit;
    [[nodiscard]] int size() const { return count; }
    [[nodiscard]] isect_rec* data() const { return table; }
    bool push(const isect_rec& r) {
        if (count >= limit) return false;
        table[count++] = r;
        return true;
    }
};

struct list_sink {
    isect_list* list;
    [[nodiscard]] int size() const { return list->count; }
    [[nodiscard]] isect_rec* data() const { return list->items; }
    bool push(const isect_rec& r) { return isect_list_add(list, &r) == 1; }
};

bool alloc_marks(std::vector<unsigned char>& marks, std::size_t n) {
    try {
        marks.assign(n, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The angle test at a crossing x at the end of q (self-crossings): true when the crossing is
// recorded, false when q stays on one side of p or only touches it.
bool crossing_kept(const seg2* chain, int pi, int qj, const pt2& x, bool gap_mode) {
    const seg2& p = chain[pi];
    const seg2& q = chain[qj];
    const double pb = angle_to(x, seg_start(p));
    double pn = pb + std::numbers::pi;
    if (at_end(x, p)) {
        pn = seg_angle(chain[pi + 1]);
        if (pn < pb) pn += two_pi;
    }
    double qb = angle_to(seg_end(q), seg_start(q));
    double qn = seg_angle(chain[qj + 1]);
    if (qb < pb - chain2_angle_tol) qb += two_pi;
    if (qn < pb - chain2_angle_tol) qn += two_pi;
    if (qb > pn && qn > pn + chain2_angle_tol) return false;
    if (qb < pn && pb + chain2_angle_tol < qn && qn < pn - chain2_angle_tol) return false;
    if (!gap_mode && (std::fabs(qn - pb) < chain2_angle_tol || std::fabs(qn - pn) < chain2_angle_tol)) return false;
    return true;
}

template <class Sink>
int collect_cuts(const seg2* chain, int n, Sink& sink, int status) {
    if (chain == nullptr || n <= 0) return 0;
    const bool closed = same_point(seg_start(chain[0]), seg_end(chain[n - 1]), chain2_closed_tol);
    xrun_index* index = xrun_index_new(chain, n, 1, 0);
    std::vector<unsigned char> gaps;
    if (status == -1) {
        if (!alloc_marks(gaps, static_cast<std::size_t>(n))) {
            xrun_index_free(index);
            index = nullptr;
            if (!alloc_marks(gaps, static_cast<std::size_t>(n))) return -1;
        }
        for (int i = 0; i < n; ++i) {
            const seg2& next = chain[i + 1 < n ? i + 1 : 0];
            gaps[static_cast<std::size_t>(i)] = same_point(seg_end(chain[i]), seg_start(next), geom_eq_tol) ? 0 : 1;
        }
    }
    bool full = false;
    int prev_overlap = -1;
    for (int i = 0; i < n && !full; ++i) {
        const seg2* p = &chain[i];
        int row_overlap = -1;
        const int row_start = sink.size();
        if (i < n - 2 && xrun_index_first(index, p, i + 2) < 0) {
            prev_overlap = row_overlap;
            continue;
        }
        for (int j = xrun_index_first(index, p, i); j >= 0 && j < n; j = xrun_index_next(p, index, j + 1)) {
            pt2 x{0, 0};
            const int r = seg2_intersect(p, &chain[j], &x);
            if (r == -1) {
                row_overlap = j;
                continue;
            }
            if (r != 1 || j < i + 2 || (closed && i == 0 && j == n - 1)) continue;
            int pi = i;
            int qj = j;
            if (at_start(x, chain[j])) {
                if (j - 1 != row_overlap) continue;
                qj = j - 1;
            }
            if (at_start(x, chain[i])) {
                if (qj == prev_overlap && i > 0) {
                    pi = i - 1;
                } else if (i != 0) {
                    continue;
                }
            }
            if (at_end(x, chain[qj])) {
                if (qj == n - 1) continue;
                bool gap_mode = false;
                if (!gaps.empty()) {
                    for (int g = pi; g < qj; ++g) gap_mode = gap_mode || gaps[static_cast<std::size_t>(g)] != 0;
                }
                if (gap_mode && gaps[static_cast<std::size_t>(qj)] != 0) continue;
                if (!crossing_kept(chain, pi, qj, x, gap_mode)) continue;
            }
            isect_rec rec{};
            rec.x = x.x;
            rec.y = x.y;
            rec.t = seg_param(chain[pi], x);
            rec.first = pi + 1;
            rec.second = qj + 1;
            if (!sink.push(rec)) {
                full = true;
                break;
            }
        }
        sort_records_by_segment(sink.data() + row_start, sink.size() - row_start);
        prev_overlap = row_overlap;
    }
    xrun_index_free(index);
    return full ? -1 : sink.size();
}

// The segment pairs (a row-major cell number each) that overlap along a line. They are few, so
// they are kept as a sorted list rather than one bit per pair of the two chains, whose table
// grows with the product of the segment counts.
class overlap_marks {
public:
    // False when memory runs out.
    bool set(long long cell) {
        try {
            if (cells_.empty() || cells_.back() < cell) {
                cells_.push_back(cell);
            } else {
                const auto at = std::lower_bound(cells_.begin(), cells_.end(), cell);
                if (at == cells_.end() || *at != cell) cells_.insert(at, cell);
            }
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    [[nodiscard]] bool get(long long cell) const { return std::binary_search(cells_.begin(), cells_.end(), cell); }

private:
    std::vector<long long> cells_;
};

bool identical_chains(const seg2* a, int na, const seg2* b, int nb) {
    if (na != nb) return false;
    for (int i = 0; i < na; ++i) {
        const seg2& s = a[i];
        const seg2& t = b[i];
        if (!(std::fabs(s.x1 - t.x1) < xrun_tol && std::fabs(s.y1 - t.y1) < xrun_tol &&
              std::fabs(s.x2 - t.x2) < xrun_tol && std::fabs(s.y2 - t.y2) < xrun_tol))
            return false;
    }
    return true;
}

// Angle test of two chains at a crossing x at the end of b: true when the steps back are
// undone (b only touches a from one side).
bool undo_step_back(const seg2* a, int na, int ia, const seg2* b, int nb, int jb, const pt2& x, bool was_at_a_start) {
    const seg2& sa = a[ia];
    const seg2& sb = b[jb];
    const double pb = was_at_a_start ? 0.0 : angle_to(x, seg_start(sa));
    double pn = pb + std::numbers::pi;
    if (at_end(x, sa)) {
        pn = seg_angle(a[ia + 1 < na ? ia + 1 : 0]);
        if (pn < pb) pn += two_pi;
    }
    double qb = angle_to(seg_end(sb), seg_start(sb));
    double qn = seg_angle(b[jb + 1 < nb ? jb + 1 : 0]);
    if (qb < pb - chain2_angle_tol) qb += two_pi;
    if (qn < pb - chain2_angle_tol) qn += two_pi;
    return (qb > pn && qn > pn - chain2_angle_tol) ||
           (qb < pn && pb - chain2_angle_tol < qn && qn < pn + chain2_angle_tol);
}

struct xrun_span {
    int first;
    int last;
};

// Rows whose x-run spans hold more candidates than this look them up in the box tree of the
// other chain's reach boxes; shorter spans are scanned.
constexpr int chains_cross_scan_max = 48;

bool reach_tree_build(const std::vector<seg2_reach_box>& reach, box_tree* tree) {
    std::vector<double> boxes;
    boxes.reserve(4 * reach.size());
    for (const seg2_reach_box& r : reach) boxes.insert(boxes.end(), {r.xlo, r.ylo, r.xhi, r.yhi});
    return box_tree_build(tree, boxes) == 0;
}

bool in_spans(const std::vector<xrun_span>& spans, int j) {
    for (const xrun_span& s : spans) {
        if (j >= s.first && j <= s.last) return true;
    }
    return false;
}

}  // namespace

xrun_index* xrun_index_new(const seg2* chain, int n, int kind, int axis) {
    if (chain == nullptr || n < 1 || n > INT16_MAX || (kind != 1 && kind != 2)) return nullptr;
    auto* index = static_cast<xrun_index*>(mem_alloc_zero(sizeof(xrun_index)));
    if (index == nullptr) return nullptr;
    index->count = static_cast<std::int16_t>(n);
    index->axis = static_cast<std::int16_t>(axis == 0 ? 0 : 1);
    index->forward = capacity_alloc<xrun_extent>(n);
    index->backward = capacity_alloc<xrun_extent>(n);
    if (index->forward == nullptr || index->backward == nullptr) {
        xrun_index_free(index);
        return nullptr;
    }
    if (kind == 1) {
        runs_by_peak(index, chain, n);
    } else if (!runs_monotone(index, chain, n)) {
        xrun_index_free(index);
        return nullptr;
    }
    fill_extents(index, chain);
    return index;
}

void xrun_index_free(xrun_index* index) {
    if (index == nullptr) return;
    sys_free(index->forward);
    sys_free(index->backward);
    sys_free(index);
}

int xrun_index_first(const xrun_index* index, const seg2* segment, int lo) {
    if (index == nullptr) return lo;
    if (lo < 0) lo = 0;
    double qlo = 0.0;
    double qhi = 0.0;
    query_range(segment, index->axis, &qlo, &qhi);
    for (int r = 0; r < index->run_count; ++r) {
        const xrun_run& run = index->runs[r];
        if (run.last < lo) continue;
        if (qhi < run.min - xrun_tol || qlo > run.max + xrun_tol) continue;
        // The first segment whose running extent from the run's start can reach the query:
        // the test is monotone along the run, so bisection finds it.
        auto reaches = [&](int j) {
            const xrun_extent& e = index->forward[j];
            return run.direction > 0 ? qlo <= e.max + xrun_tol : qhi >= e.min - xrun_tol;
        };
        int from = std::max<int>(lo, run.first);
        int to = run.last;
        if (!reaches(to)) continue;
        while (from < to) {
            const int mid = from + (to - from) / 2;
            if (reaches(mid)) {
                to = mid;
            } else {
                from = mid + 1;
            }
        }
        return from;
    }
    return -1;
}

int xrun_index_next(const seg2* segment, const xrun_index* index, int k) {
    if (index == nullptr) return k;
    if (k < 0) k = 0;
    for (int r = 0; r < index->run_count; ++r) {
        const xrun_run& run = index->runs[r];
        if (run.last < k) continue;
        const int at = std::max<int>(k, run.first);
        double qlo = 0.0;
        double qhi = 0.0;
        query_range(segment, index->axis, &qlo, &qhi);
        const xrun_extent& back = index->backward[at];
        if (qlo > back.max + xrun_tol || qhi < back.min - xrun_tol) {
            return xrun_index_first(index, segment, run.last + 1);
        }
        return at;
    }
    return -1;
}

namespace {

// The segments that xrun_index_first and xrun_index_next visit for the segment, from 0 on, as
// ascending spans, and their total count. Within a run the visits go on while the backward
// extent still meets the query; those extents shrink along the run, so the end of each span is
// found by bisection instead of one call per segment.
int xrun_index_spans(const xrun_index* index, const seg2* segment, int n, std::vector<xrun_span>* out) {
    out->clear();
    if (n <= 0) return 0;
    if (index == nullptr) {
        out->push_back(xrun_span{0, n - 1});
        return n;
    }
    double qlo = 0.0;
    double qhi = 0.0;
    query_range(segment, index->axis, &qlo, &qhi);
    auto meets = [&](int k) {
        const xrun_extent& back = index->backward[k];
        return !(qlo > back.max + xrun_tol || qhi < back.min - xrun_tol);
    };
    int total = 0;
    int j = xrun_index_first(index, segment, 0);
    while (j >= 0 && j < n) {
        int r = 0;
        while (r < index->run_count && index->runs[r].last < j) ++r;
        if (r == index->run_count) break;
        int from = j + 1;
        int to = std::min<int>(index->runs[r].last, n - 1) + 1;  // ends as the first one not visited
        while (from < to) {
            const int mid = from + (to - from) / 2;
            if (meets(mid)) {
                from = mid + 1;
            } else {
                to = mid;
            }
        }
        out->push_back(xrun_span{j, to - 1});
        total += to - j;
        j = xrun_index_next(segment, index, to);
    }
    return total;
}

}  // namespace

isect_list* isect_list_new(int capacity) {
    auto* list = static_cast<isect_list*>(mem_alloc_zero(sizeof(isect_list)));
    if (list == nullptr) return nullptr;
    list->capacity = capacity < 1 ? 1 : capacity;
    list->items = capacity_alloc<isect_rec>(list->capacity);
    if (list->items == nullptr) {
        sys_free(list);
        return nullptr;
    }
    return list;
}

int isect_list_add(isect_list* list, const isect_rec* record) {
    if (list == nullptr || record == nullptr) return -1;
    if (list->count >= list->capacity) {
        const std::int32_t grown = capacity_grow_double(list->capacity);
        if (grown < 0 || !capacity_realloc(&list->items, grown)) return -1;
        list->capacity = grown;
    }
    list->items[list->count++] = *record;
    return 1;
}

int chain2_collect_cuts_fixed(const seg2* chain, int n, isect_rec* table, int status) {
    if (table == nullptr) return -1;
    table_sink sink{table, 0, chain2_table_size - 1};
    return collect_cuts(chain, n, sink, status);
}

int chain2_collect_cuts(const seg2* chain, int n, isect_list* list, int status) {
    if (list == nullptr) return -1;
    list->count = 0;
    list_sink sink{list};
    return collect_cuts(chain, n, sink, status);
}

int chain2_cross_target_init(chain2_cross_target* target, const seg2* b, int nb) {
    if (target == nullptr) return -1;
    *target = chain2_cross_target{};
    if (b == nullptr || nb <= 0) return 0;
    try {
        target->reach.reserve(static_cast<std::size_t>(nb));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (int j = 0; j < nb; ++j) target->reach.push_back(seg2_reach(b[j]));
    target->index.reset(xrun_index_new(b, nb, 1, 0));
    target->chain = b;
    target->count = nb;
    return 0;
}

int chain2_chains_cross(const seg2* a, int na, const seg2* b, int nb, isect_rec* records, int capacity) {
    if (a == nullptr || b == nullptr || na <= 0 || nb <= 0) return 0;
    if (identical_chains(a, na, b, nb)) return 0;
    chain2_cross_target target;
    if (chain2_cross_target_init(&target, b, nb) != 0) return -1;
    return chain2_chains_cross_target(a, na, nullptr, &target, records, capacity);
}

int chain2_chains_cross_target(const seg2* a, int na, const seg2_reach_box* a_reach_ready, chain2_cross_target* target,
                               isect_rec* records, int capacity) {
    if (a == nullptr || target == nullptr || target->chain == nullptr || na <= 0 || target->count <= 0) return 0;
    const seg2* b = target->chain;
    const int nb = target->count;
    if (identical_chains(a, na, b, nb)) return 0;
    const std::vector<seg2_reach_box>& b_reach = target->reach;
    const xrun_index* index = target->index.get();
    box_tree& tree = target->tree;
    bool& tree_built = target->tree_built;
    std::vector<xrun_span> spans;
    std::vector<int> found;
    try {
        spans.reserve(xrun_max_runs);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    overlap_marks marks;
    int count = 0;
    bool full = false;
    for (int ia = 0; ia < na && !full; ++ia) {
        const int row_start = count;
        const seg2_reach_box a_reach = a_reach_ready != nullptr ? a_reach_ready[ia] : seg2_reach(a[ia]);
        // The candidates of the x-run filter in ascending order; where its spans are long, only
        // those whose reach boxes meet a's, from the box tree (the others are skipped below).
        try {
            const int span_total = xrun_index_spans(index, &a[ia], nb, &spans);
            found.clear();
            if (span_total > chains_cross_scan_max) {
                if (!tree_built) {
                    if (!reach_tree_build(b_reach, &tree)) return -1;
                    tree_built = true;
                }
                const double query[4] = {a_reach.xlo, a_reach.ylo, a_reach.xhi, a_reach.yhi};
                box_tree_query_loose(tree, query, [&](std::int32_t j) {
                    if (in_spans(spans, j)) found.push_back(j);
                    return true;
                });
                std::sort(found.begin(), found.end());
            } else {
                for (const xrun_span& s : spans) {
                    for (int j = s.first; j <= s.last; ++j) found.push_back(j);
                }
            }
        } catch (const std::bad_alloc&) {
            return -1;
        }
        // The filter's first candidate of the row never steps back onto the segment before it.
        const int first_candidate = spans.empty() ? -1 : spans.front().first;
        for (const int j : found) {
            if (seg2_reach_apart(a_reach, b_reach[static_cast<std::size_t>(j)])) continue;  // they do not meet
            pt2 x{0, 0};
            const int r = seg2_intersect(&a[ia], &b[j], &x);
            if (r == -1) {
                if (!marks.set(static_cast<long long>(ia) * nb + j)) return -1;
                continue;
            }
            if (r != 1) continue;
            auto differs_from_last = [&] {
                return count > 0 && !(eq_tol(records[count - 1].x, x.x) != 0 && eq_tol(records[count - 1].y, x.y) != 0);
            };
            int sa = ia;
            int sb = j;
            const bool at_a_start = at_start(x, a[ia]);
            const long long above = static_cast<long long>(ia - 1) * nb + j;
            if (at_a_start && ia > 0 && (marks.get(above) || differs_from_last())) {
                sa = ia - 1;
            }
            if (at_start(x, b[j]) && j > 0 && j != first_candidate &&
                (marks.get(static_cast<long long>(sa) * nb + (j - 1)) || differs_from_last())) {
                sb = j - 1;
            }
            if (at_end(x, b[sb]) && undo_step_back(a, na, sa, b, nb, sb, x, at_a_start)) {
                sa = ia;
                sb = j;
            }
            if (count >= capacity || records == nullptr) {
                full = true;
                break;
            }
            isect_rec& rec = records[count++];
            rec = isect_rec{};
            rec.x = x.x;
            rec.y = x.y;
            rec.t = seg_param(a[sa], x);
            rec.first = sa + 1;
            rec.second = sb + 1;
            rec.state = 1;
            if (sa != ia) sort_records_by_segment(records + row_start, count - row_start);
        }
        if (!full) sort_records_by_segment(records + row_start, count - row_start);
    }
    return full ? -1 : count;
}

}  // namespace tarnwick
