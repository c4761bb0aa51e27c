// The optimise operation of the segment-order optimiser and its strategies. The live one
// (type 3, the wrapper's) is a nearest-next construction with a direction tie-break followed
// by improvement sweeps of chain reversals and single-segment reinsertion on a doubly linked
// working list. The other types combine cheapest insertion, chain moves, triple permutations,
// a window search against a lower bound and an exhaustive successor enumeration. Every
// strategy keeps a copy of the order and puts it back when its result is not better, or when
// its working memory cannot be had. Also the inspection dump in the exchange format.
#include "geom/segopt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "cycle/base/error.h"
#include "cycle/base/numfmt.h"

namespace tarnwick {
namespace {

std::int32_t g_window = dlo_window_small;
double g_lower_bound = 0.0;

// The exhaustive enumeration gives up after this many odometer steps, keeping the order, and
// the sweeps of the alternative strategies stop after this many in all: both searches could
// otherwise run without end on unlucky input.
constexpr long long dlo_exhaustive_step_cap = 5'000'000;
constexpr int dlo_sweep_cap = 1000;

double dist_xy(const vec3& a, const vec3& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Bounds on dist_xy that take no square root, for the passes to pass over the moves that cannot
// win. hypot never returns less than the larger leg (the exact value is at least that leg, and
// the rounding is faithful), and at most the sum of the legs widened by dlo_bound_widen, which
// covers the rounding of the sum and of hypot. Rounding keeps order, so a sum or difference of
// bounds bounds the same sum or difference of distances: a move whose bounded gain cannot pass
// the test is one that the exact test turns down too, and the order comes out the same. A
// bound that is no number passes nothing, so the exact test runs; where only the exact
// distance is no number (fmax passes over one), the exact test would turn the move down too.
constexpr double dlo_bound_widen = 1.0 + 1e-14;
double dist_xy_below(const vec3& a, const vec3& b) {
    return std::fmax(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}
double dist_xy_above(const vec3& a, const vec3& b) {
    return (std::fabs(b.x - a.x) + std::fabs(b.y - a.y)) * dlo_bound_widen;
}

// The working list of the improvement passes: one node per segment, addressed by the segment
// index, linked both ways; -1 stands for no node.
struct work_list {
    std::vector<int> prev;
    std::vector<int> next;
    int head = -1;
    int tail = -1;

    explicit work_list(const dlo_record* o) : prev(static_cast<std::size_t>(o->count), -1),
                                             next(static_cast<std::size_t>(o->count), -1) {}

    void build(const std::int32_t* order, int n) {
        head = tail = -1;
        for (int p = 0; p < n; ++p) append(order[p]);
    }
    void unlink(int i) {
        const auto u = static_cast<std::size_t>(i);
        if (prev[u] >= 0) next[static_cast<std::size_t>(prev[u])] = next[u];
        else head = next[u];
        if (next[u] >= 0) prev[static_cast<std::size_t>(next[u])] = prev[u];
        else tail = prev[u];
        prev[u] = next[u] = -1;
    }
    void append(int i) {
        const auto u = static_cast<std::size_t>(i);
        prev[u] = tail;
        next[u] = -1;
        if (tail >= 0) next[static_cast<std::size_t>(tail)] = i;
        else head = i;
        tail = i;
    }
    // Inserts i in front of k; k < 0 appends.
    void insert_before(int i, int k) {
        if (k < 0) {
            append(i);
            return;
        }
        const auto u = static_cast<std::size_t>(i);
        const auto v = static_cast<std::size_t>(k);
        prev[u] = prev[v];
        next[u] = k;
        if (prev[v] >= 0) next[static_cast<std::size_t>(prev[v])] = i;
        else head = i;
        prev[v] = i;
    }
    [[nodiscard]] int succ(int i) const { return i < 0 ? -1 : next[static_cast<std::size_t>(i)]; }
    [[nodiscard]] int pred(int i) const { return i < 0 ? -1 : prev[static_cast<std::size_t>(i)]; }
    // Number of nodes written into order.
    int write(std::int32_t* order, int room) const {
        int n = 0;
        for (int k = head; k >= 0 && n < room; k = succ(k)) order[n++] = k;
        return n;
    }
    [[nodiscard]] double length(const dlo_record* o) const {
        double sum = 0.0;
        for (int k = head; k >= 0 && succ(k) >= 0; k = succ(k)) sum += dlo_link(o, k, succ(k));
        return sum;
    }
    // Reverses the run c .. d (d reached from c through succ).
    void reverse_run(int c, int d) {
        const int a = pred(c);
        const int b = succ(d);
        std::vector<int> run;
        for (int k = c;; k = succ(k)) {
            run.push_back(k);
            if (k == d) break;
        }
        for (int k : run) prev[static_cast<std::size_t>(k)] = next[static_cast<std::size_t>(k)] = -1;
        int last = a;
        for (auto it = run.rbegin(); it != run.rend(); ++it) {
            prev[static_cast<std::size_t>(*it)] = last;
            if (last >= 0) next[static_cast<std::size_t>(last)] = *it;
            else head = *it;
            last = *it;
        }
        next[static_cast<std::size_t>(last)] = b;
        if (b >= 0) prev[static_cast<std::size_t>(b)] = last;
        else tail = last;
    }
};

// Order array copies that put themselves back unless told to keep the new order.
struct order_copy {
    dlo_record* o;
    std::vector<std::int32_t> saved;
    explicit order_copy(dlo_record* rec) : o(rec), saved(rec->order, rec->order + rec->count) {}
    void restore() const { std::copy(saved.begin(), saved.end(), o->order); }
};

// The previous exit point before node k: the start point in front of the first node.
vec3 exit_before(const dlo_record* o, const work_list& l, int k) {
    const int p = l.pred(k);
    return p >= 0 ? o->exits[p] : o->start;
}

int reverse_chains(const dlo_record* o, work_list& l) {
    if (o->count < dlo_reverse_min_count) return 0;
    int changed = 0;
    for (int a = l.head; a >= 0; a = l.succ(a)) {
        int c = l.succ(a);
        int d = l.succ(c);
        int b = l.succ(d);
        if (c < 0 || d < 0 || b < 0) break;
        // Reversals of one anchor can undo each other with directed links; an anchor stops
        // after count of them so that the pass always ends.
        int reversals = 0;
        while (b >= 0) {
            // The links after the reversal are at least these, those before at most these.
            const double after_below = dist_xy_below(o->exits[a], o->entries[d]) + dist_xy_below(o->exits[c], o->entries[b]);
            const double before_above = dist_xy_above(o->exits[a], o->entries[c]) + dist_xy_above(o->exits[d], o->entries[b]);
            const bool cannot_gain = after_below >= before_above - dlo_min_gain;
            if (!cannot_gain && dlo_exchange_gain(o, a, b, c, d) != 0 && reversals < o->count) {
                l.reverse_run(c, d);
                changed = 1;
                ++reversals;
                c = l.succ(a);
                d = l.succ(c);
                b = l.succ(d);
            } else {
                d = b;
                b = l.succ(b);
            }
        }
    }
    return changed;
}

int reinsert(const dlo_record* o, work_list& l) {
    int moved = 0;
    for (int i = 0; i < o->count; ++i) {
        const int q = l.pred(i);
        const int n = l.succ(i);
        if (q < 0 && n < 0) continue;
        double g = 0.0;
        if (q < 0) {
            g = dlo_link(o, i, n) + dist_xy(o->start, o->entries[i]) - dist_xy(o->start, o->entries[n]);
        } else if (n < 0) {
            g = dlo_link(o, q, i);
        } else {
            g = dlo_link(o, q, i) + dlo_link(o, i, n) - dlo_link(o, q, n);
        }
        l.unlink(i);
        double best = g;
        int place = n;  // in front of n; -1 appends
        bool better = false;
        vec3 prev_exit = o->start;
        for (int k = l.head; k >= 0; k = l.succ(k)) {
            const double cost_below = dist_xy_below(prev_exit, o->entries[i]) +
                                      dist_xy_below(o->exits[i], o->entries[k]) -
                                      dist_xy_above(prev_exit, o->entries[k]);
            const double cost = cost_below >= best - dlo_min_gain
                                    ? cost_below
                                    : dist_xy(prev_exit, o->entries[i]) + dlo_link(o, i, k) -
                                          dist_xy(prev_exit, o->entries[k]);
            if (cost < best - dlo_min_gain) {
                best = cost;
                place = k;
                better = true;
            }
            if (l.succ(k) < 0) {
                const double tail_cost = dlo_link(o, k, i);
                if (tail_cost < best - dlo_min_gain) {
                    best = tail_cost;
                    place = -1;
                    better = true;
                }
            }
            prev_exit = o->exits[k];
        }
        l.insert_before(i, place);
        if (better) moved = 1;
    }
    return moved;
}

// The cheapest insertion construction: the segment at position 0, then every further one
// where the link length (approach counted in front of the first node) grows least.
void construct(const dlo_record* o, work_list& l) {
    l.head = l.tail = -1;
    l.append(o->order[0]);
    for (int p = 1; p < o->count; ++p) {
        const int i = o->order[p];
        double best = std::numeric_limits<double>::infinity();
        int place = -1;
        vec3 prev_exit = o->start;
        for (int k = l.head; k >= 0; k = l.succ(k)) {
            const double cost = dist_xy(prev_exit, o->entries[i]) + dlo_link(o, i, k) -
                                dist_xy(prev_exit, o->entries[k]);
            if (cost < best) {
                best = cost;
                place = k;
            }
            if (l.succ(k) < 0 && dlo_link(o, k, i) < best) {
                best = dlo_link(o, k, i);
                place = -1;
            }
            prev_exit = o->exits[k];
        }
        l.insert_before(i, place);
    }
}

// Cost of the links into (from prev_exit), inside and out of (to node y, when there is one)
// a run of segments given in visiting order.
double run_cost(const dlo_record* o, const vec3& prev_exit, const std::vector<int>& run, int y) {
    double c = dist_xy(prev_exit, o->entries[run.front()]);
    for (std::size_t k = 1; k < run.size(); ++k) c += dlo_link(o, run[k - 1], run[k]);
    if (y >= 0) c += dlo_link(o, run.back(), y);
    return c;
}

int or_opt(const dlo_record* o, work_list& l, int k) {
    int moved = 0;
    std::vector<int> run;
    for (int i = 0; i < o->count; ++i) {
        run.clear();
        for (int m = i; m >= 0 && static_cast<int>(run.size()) < k; m = l.succ(m)) run.push_back(m);
        if (static_cast<int>(run.size()) < k) continue;
        const int p = l.pred(run.front());
        const int n = l.succ(run.back());
        if (p < 0 && n < 0) continue;
        const vec3 pe = p >= 0 ? o->exits[p] : o->start;
        // What the run costs where it stands, less the link that closes the gap.
        const double here = run_cost(o, pe, run, n) - (n >= 0 ? dist_xy(pe, o->entries[n]) : 0.0);
        for (int m : run) l.unlink(m);
        std::vector<int> reversed(run.rbegin(), run.rend());
        double best = here;
        int place = n;
        bool flip = false;
        bool better = false;
        vec3 prev_exit = o->start;
        for (int x = l.head; x >= 0; x = l.succ(x)) {
            for (int r = 0; r < 2; ++r) {
                const std::vector<int>& v = r == 0 ? run : reversed;
                const double c = run_cost(o, prev_exit, v, x) - dist_xy(prev_exit, o->entries[x]);
                if (c < best - dlo_min_gain) {
                    best = c;
                    place = x;
                    flip = r == 1;
                    better = true;
                }
                if (l.succ(x) < 0) {
                    const double t = run_cost(o, o->exits[x], v, -1);
                    if (t < best - dlo_min_gain) {
                        best = t;
                        place = -1;
                        flip = r == 1;
                        better = true;
                    }
                }
            }
            prev_exit = o->exits[x];
        }
        const std::vector<int>& v = flip ? reversed : run;
        for (int m : v) l.insert_before(m, place);
        if (better) moved = 1;
    }
    return moved;
}

int permute_triples(const dlo_record* o, work_list& l) {
    if (o->count < dlo_triples_min_count) return 0;
    static constexpr int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    int changed = 0;
    for (int x = l.head; x >= 0; x = l.succ(x)) {
        const int y = l.succ(x);
        const int z = l.succ(y);
        if (y < 0 || z < 0) break;
        const int n = l.succ(z);
        const vec3 pe = exit_before(o, l, x);
        const int nodes[3] = {x, y, z};
        const double current = run_cost(o, pe, {x, y, z}, n);
        double best = current;
        int pick = 0;
        for (int q = 1; q < 6; ++q) {
            const std::vector<int> v{nodes[perms[q][0]], nodes[perms[q][1]], nodes[perms[q][2]]};
            const double c = run_cost(o, pe, v, n);
            if (c < best - dlo_min_gain) {
                best = c;
                pick = q;
            }
        }
        if (pick == 0) continue;
        l.unlink(x);
        l.unlink(y);
        l.unlink(z);
        for (int m : perms[pick]) l.insert_before(nodes[m], n);
        changed = 1;
        x = nodes[perms[pick][0]];
    }
    return changed;
}

// One sweep of the alternative strategies; with chain moves it reports a gain of at least
// dlo_min_gain, without them any change.
int improve_sweep(const dlo_record* o, work_list& l, bool chain_moves) {
    const double before = l.length(o);
    int changed = 0;
    if (chain_moves) {
        for (int k = std::min(g_window, o->count - 1); k >= 2; --k) changed |= or_opt(o, l, k);
    }
    changed |= permute_triples(o, l);
    if (reverse_chains(o, l) != 0) {
        changed = 1;
        changed |= permute_triples(o, l);
    }
    changed |= reinsert(o, l);
    if (!chain_moves) return changed;
    return before - l.length(o) >= dlo_min_gain ? 1 : 0;
}

// Sweeps until dlo_sweep_limit of them have brought nothing (the count is not reset).
void sweep_until_limit(const dlo_record* o, work_list& l, bool chain_moves) {
    int idle = 0;
    for (int sweeps = 0; idle < dlo_sweep_limit && sweeps < dlo_sweep_cap; ++sweeps) {
        if (improve_sweep(o, l, chain_moves) == 0) ++idle;
    }
}

// Writes the list into the order and keeps it when it holds every segment and its length
// passes the test; otherwise the copy goes back. 1 when kept.
template <class Accept>
int keep_if(dlo_record* o, const work_list& l, const order_copy& copy, Accept accept) {
    const int n = l.write(o->order, o->count);
    if (n == o->count && accept(dlo_order_length(o, o->order))) return 1;
    copy.restore();
    return 0;
}

double list_length_of_order(const dlo_record* o) { return dlo_order_length(o, o->order); }

}  // namespace

std::int32_t dlo_window() { return g_window; }
void dlo_window_set(std::int32_t window) { g_window = window; }
void dlo_lower_bound_set(double bound) { g_lower_bound = bound; }

double dlo_link(const dlo_record* o, int a, int b) { return dist_xy(o->exits[a], o->entries[b]); }

double dlo_order_length(const dlo_record* o, const std::int32_t* order) {
    double sum = 0.0;
    for (int p = 1; p < o->count; ++p) sum += dlo_link(o, order[p - 1], order[p]);
    return sum;
}

int dlo_exchange_gain(const dlo_record* o, int a, int b, int c, int d) {
    const double after = dlo_link(o, a, d) + dlo_link(o, c, b);
    const double before = dlo_link(o, a, c) + dlo_link(o, d, b);
    return after < before - dlo_min_gain ? 1 : 0;
}

double dlo_lower_bound(const dlo_record* o) {
    if (o == nullptr || o->count < 1) return 0.0;
    double sum = 0.0;
    double largest = -dlo_far;
    for (int i = 0; i < o->count; ++i) {
        double shortest = dlo_far;
        for (int j = 0; j < o->count; ++j) {
            if (j != i) shortest = std::min(shortest, dlo_link(o, i, j));
        }
        sum += shortest;
        largest = std::max(largest, shortest);
    }
    return sum - largest;
}

namespace {

// Nearest-next construction from the start point. With the tie-break, an entry within
// dlo_tie_band of the reference distance (the distance of the last strictly nearer pick) wins
// only by a larger dot product of its move with the previous move; without it the strictly
// nearest entry wins, the first found among equals. The new order stays unless it is longer.
int nearest_next(dlo_record* o, bool tie_break) {
    if (o == nullptr || o->count < 1 || o->start_set == 0) return 0;
    try {
        const double before = list_length_of_order(o);
        const order_copy copy(o);
        std::vector<char> placed(static_cast<std::size_t>(o->count), 0);
        vec3 current = o->start;
        double px = 0.0, py = 0.0;  // the previous move
        for (int p = 0; p < o->count; ++p) {
            int best = -1;
            double ref = dlo_far;
            double ref_dot = -std::numeric_limits<double>::infinity();
            for (int j = 0; j < o->count; ++j) {
                if (placed[static_cast<std::size_t>(j)] != 0) continue;
                const double mx = o->entries[j].x - current.x;
                const double my = o->entries[j].y - current.y;
                const double d = std::hypot(mx, my);
                const double s = mx * px + my * py;
                if (tie_break && std::fabs(d - ref) < dlo_tie_band) {
                    if (s > ref_dot) {  // a near-tie: the reference distance stays
                        best = j;
                        ref_dot = s;
                    }
                } else if (d < ref) {
                    best = j;
                    ref = d;
                    ref_dot = s;
                }
            }
            // Entries without a finite distance are never picked above; they follow in index order.
            if (best < 0) {
                best = static_cast<int>(std::find(placed.begin(), placed.end(), 0) - placed.begin());
            }
            placed[static_cast<std::size_t>(best)] = 1;
            o->order[p] = best;
            px = o->entries[best].x - current.x;
            py = o->entries[best].y - current.y;
            current = o->exits[best];
        }
        if (list_length_of_order(o) > before) {
            copy.restore();
            return 0;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;  // the order was not touched before the copy existed
    }
}

}  // namespace

int dlo_greedy(dlo_record* o) { return nearest_next(o, true); }

int dlo_greedy2(dlo_record* o) { return nearest_next(o, false); }

int dlo_improve_passes(dlo_record* o) {
    if (o == nullptr || o->count < 2 || o->start_set == 0) return 0;
    try {
        const order_copy copy(o);
        const double l0 = list_length_of_order(o);
        work_list l(o);
        l.build(o->order, o->count);
        int countdown = dlo_improve_countdown;
        for (;;) {
            const double lb = l.length(o);
            const int reversed = reverse_chains(o, l);
            const int moved = reinsert(o, l);
            if (reversed == 0 && moved == 0) break;
            const double la = l.length(o);
            if (la + dlo_min_gain > lb && --countdown == 0) break;
        }
        return keep_if(o, l, copy, [l0](double len) { return len < l0; });
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

namespace {

template <class Pass>
int run_pass(dlo_record* o, Pass pass) {
    if (o == nullptr || o->count < 1) return 0;
    try {
        work_list l(o);
        l.build(o->order, o->count);
        const int changed = pass(o, l);
        (void)l.write(o->order, o->count);  // the list holds every segment
        return changed;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace

int dlo_reverse_chains(dlo_record* o) { return run_pass(o, reverse_chains); }

int dlo_reinsert(dlo_record* o) {
    if (o == nullptr || o->start_set == 0) return 0;
    return run_pass(o, reinsert);
}

int dlo_insertion_improve(dlo_record* o, int construct_first) {
    if (o == nullptr || o->count < 1 || o->start_set == 0) return 0;
    try {
        const order_copy copy(o);
        const double l0 = list_length_of_order(o);
        work_list l(o);
        if (construct_first != 0) {
            construct(o, l);
        } else {
            l.build(o->order, o->count);
            (void)reinsert(o, l);  // the sweeps judge the result
        }
        sweep_until_limit(o, l, true);
        return keep_if(o, l, copy, [l0](double len) { return len < l0; });
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int dlo_insertion_improve2(dlo_record* o) {
    if (o == nullptr || o->count < 1 || o->start_set == 0) return 0;
    try {
        const order_copy copy(o);
        const double l0 = list_length_of_order(o);
        work_list l(o);
        construct(o, l);
        sweep_until_limit(o, l, false);
        return keep_if(o, l, copy, [l0](double len) { return len <= l0; });
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int dlo_window_search(dlo_record* o, int flag) {
    if (o == nullptr || o->count < 2) return 0;
    try {
        const std::int32_t saved_window = g_window;
        const int w = std::min(g_window, o->count - 1);
        const order_copy start(o);
        std::vector<std::int32_t> best(start.saved);
        double best_len = list_length_of_order(o);
        int found = 0;
        if (best_len > g_lower_bound + dlo_bound_slack) {
            for (int v = 1; v <= w; ++v) {
                g_window = v;
                start.restore();
                if (flag != 0) {
                    while (dlo_insertion_improve(o, 1) == 1) {
                    }
                } else {
                    (void)dlo_insertion_improve(o, 0);  // its order is judged below
                }
                const double len = list_length_of_order(o);
                if (len < best_len - dlo_min_gain) {
                    best_len = len;
                    best.assign(o->order, o->order + o->count);
                    found = 1;
                }
                if (best_len <= g_lower_bound + dlo_bound_slack) break;
            }
        }
        g_window = saved_window;
        std::copy(best.begin(), best.end(), o->order);
        return found;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

namespace {

// Distance matrix with every row sorted by distance: rank r of row i is the r-th nearest
// other segment.
struct dlo_matrix {
    int n = 0;
    std::vector<double> dist;   // n x n
    std::vector<int> ranked;    // n x (n - 1)
};

void dlo_matrix_sort_row(dlo_matrix& m, int i) {
    auto row = m.ranked.begin() + static_cast<std::ptrdiff_t>(i) * (m.n - 1);
    const double* d = &m.dist[static_cast<std::size_t>(i) * static_cast<std::size_t>(m.n)];
    std::stable_sort(row, row + (m.n - 1), [d](int a, int b) { return d[a] < d[b]; });
}

bool dlo_matrix_new(const dlo_record* o, dlo_matrix& m) {
    m.n = o->count;
    const auto n = static_cast<std::size_t>(m.n);
    m.dist.assign(n * n, 0.0);
    m.ranked.clear();
    m.ranked.reserve(n * (n - 1));
    for (int i = 0; i < m.n; ++i) {
        for (int j = i + 1; j < m.n; ++j) {
            const double d = dlo_link(o, i, j);
            m.dist[static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j)] = d;
            m.dist[static_cast<std::size_t>(j) * n + static_cast<std::size_t>(i)] = d;
        }
        for (int j = 0; j < m.n; ++j) {
            if (j != i) m.ranked.push_back(j);
        }
    }
    return true;
}

// The diagnostic lines of the bounds go to the error log.
void dlo_matrix_bounds(const dlo_matrix& m) {
    const int r_len = m.n - 1;
    std::vector<char> covered(static_cast<std::size_t>(m.n), 0);
    int covered_count = 0;
    int complete = r_len;
    for (int r = 0; r < r_len; ++r) {
        for (int i = 0; i < m.n; ++i) {
            const int j = m.ranked[static_cast<std::size_t>(i * r_len + r)];
            if (covered[static_cast<std::size_t>(j)] == 0) {
                covered[static_cast<std::size_t>(j)] = 1;
                ++covered_count;
            }
        }
        if (covered_count == m.n) {
            complete = r + 1;
            break;
        }
    }
    double lo = 0.0, hi = 0.0, largest_min = 0.0;
    for (int i = 0; i < m.n; ++i) {
        const auto row = static_cast<std::size_t>(i * r_len);
        const double first = m.dist[static_cast<std::size_t>(i * m.n + m.ranked[row])];
        const double last = m.dist[static_cast<std::size_t>(i * m.n + m.ranked[row + static_cast<std::size_t>(r_len - 1)])];
        lo += first;
        hi += last;
        largest_min = std::max(largest_min, first);
    }
    char line[160];
    std::snprintf(line, sizeof line, "Complete in line %d", complete);
    (void)error_log_text(line);
    std::snprintf(line, sizeof line, "Min: %lg (%lg)   Max: %lg", lo, lo - largest_min, hi);
    (void)error_log_text(line);
}

// The odometer of successor choices: one digit per segment, digit r naming the r-th nearest
// other segment as its successor.
struct perm {
    std::vector<int> digits;
    int base = 0;
};

bool perm_new(perm& p, int n) {
    p.digits.assign(static_cast<std::size_t>(n), 0);
    p.base = n - 1;
    return true;
}

// Advances digit position k and clears the digits after it; false when the odometer ran out.
bool perm_skip(perm& p, int k) {
    for (auto u = static_cast<std::size_t>(k) + 1; u < p.digits.size(); ++u) p.digits[u] = 0;
    for (int i = k; i >= 0; --i) {
        auto& d = p.digits[static_cast<std::size_t>(i)];
        if (++d < p.base) return true;
        d = 0;
    }
    return false;
}

bool perm_next(perm& p) { return perm_skip(p, static_cast<int>(p.digits.size()) - 1); }

// First digit position whose successor repeats an earlier one, or -1.
int dlo_perm_conflict(const dlo_matrix& m, const perm& p, std::vector<int>& succ, std::vector<char>& used) {
    std::fill(used.begin(), used.end(), 0);
    for (int i = 0; i < m.n; ++i) {
        const int s = m.ranked[static_cast<std::size_t>(i * (m.n - 1) + p.digits[static_cast<std::size_t>(i)])];
        if (used[static_cast<std::size_t>(s)] != 0) return i;
        used[static_cast<std::size_t>(s)] = 1;
        succ[static_cast<std::size_t>(i)] = s;
    }
    return -1;
}

bool one_cycle(const std::vector<int>& succ) {
    int k = 0;
    for (std::size_t steps = 1; steps <= succ.size(); ++steps) {
        k = succ[static_cast<std::size_t>(k)];
        if (k == 0) return steps == succ.size();
    }
    return false;
}

}  // namespace

int dlo_exhaustive(dlo_record* o) {
    if (o == nullptr || o->count < 2) return 1;
    try {
        dlo_matrix m;
        (void)dlo_matrix_new(o, m);
        for (int i = 0; i < m.n; ++i) dlo_matrix_sort_row(m, i);
        dlo_matrix_bounds(m);
        perm p;
        (void)perm_new(p, m.n);
        std::vector<int> succ(static_cast<std::size_t>(m.n), -1);
        std::vector<char> used(static_cast<std::size_t>(m.n), 0);
        for (long long steps = 0; steps < dlo_exhaustive_step_cap; ++steps) {
            const int k = dlo_perm_conflict(m, p, succ, used);
            if (k < 0 && one_cycle(succ)) {
                int s = succ[static_cast<std::size_t>(m.n - 1)];
                for (int pos = 0; pos < m.n; ++pos) {
                    o->order[pos] = s;
                    s = succ[static_cast<std::size_t>(s)];
                }
                return 1;
            }
            if (!(k < 0 ? perm_next(p) : perm_skip(p, k))) break;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

void dlo_optimize(dlo_record* o) {
    if (o == nullptr) return;
    g_window = o->count <= dlo_window_max_count ? dlo_window_small
                                                : std::max(dlo_window_min, dlo_window_budget / o->count);
    const std::int32_t t = o->strategy;
    switch (t) {
        case 2:
            (void)dlo_greedy(o);
            break;
        case 3:
            (void)dlo_greedy(o);  // the passes run whatever the construction kept
            (void)dlo_improve_passes(o);
            break;
        case 4:
            break;
        case 6:
            (void)dlo_exhaustive(o);
            break;
        case 7:
            (void)dlo_window_search(o, 1);
            break;
        case 8:
            (void)dlo_insertion_improve2(o);
            break;
        case 101:
            (void)dlo_greedy(o);
            (void)dlo_window_search(o, 0);
            break;
        case 102:
            (void)dlo_insertion_improve(o, 1);
            (void)dlo_greedy2(o);
            break;
        case 103:
            (void)dlo_greedy2(o);
            (void)dlo_greedy2(o);
            break;
        case 104:
            (void)dlo_insertion_improve(o, 1);
            (void)dlo_insertion_improve(o, 1);
            break;
        default:
            (void)dlo_insertion_improve(o, 1);
            break;
    }
}

namespace {

std::string fmt(double v) { return num_text(v).text; }

void put(std::FILE* out, const std::string& s) { std::fputs(s.c_str(), out); }

std::string pair_line(int k, const vec3& a, const vec3& b, int fg) {
    return "  oL[" + std::to_string(k) + "]( x[" + fmt(a.x) + "/" + fmt(b.x) + "] y[" + fmt(a.y) + "/" + fmt(b.y) +
           "] z[" + fmt(a.z) + "/" + fmt(b.z) + "] fg[" + std::to_string(fg) + "] )\n";
}

}  // namespace

int dlo_write_kvx(dlo_record* o, std::FILE* out, int with_frame) {
    if (o == nullptr || out == nullptr) return 1;
    if (o->count < 1 || (with_frame == 1 && o->count < 2)) return 1;
    try {
        if (with_frame == 1) {
            const vec3& first = o->exits[o->order[0]];
            double x0 = first.x, x1 = first.x, y0 = first.y, y1 = first.y;
            auto cover = [&](const vec3& p) {
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            };
            for (int k = 1; k < o->count; ++k) {
                cover(o->entries[o->order[k]]);
                cover(o->exits[o->order[k]]);
            }
            if (o->start_set == 1) cover(o->start);
            put(out, "vminX(" + fmt(x0) + ")\nvmaxX(" + fmt(x1) + ")\nvminY(" + fmt(y0) + ")\nvmaxY(" + fmt(y1) +
                         ")\n\n");
            if (o->start_set == 1) {
                const double m = dlo_dump_marker * std::max(x1 - x0, y1 - y0);
                const double x = o->start.x;
                const double y = o->start.y;
                put(out, "oContour[START]( )\n{\n");
                put(out, "  oM( x[/" + fmt(x - m) + "] y[/" + fmt(y + m) + "] )\n");
                put(out, "  oL( y[/" + fmt(y - m) + "] fg[12] )\n");
                put(out, "  oL( x[/" + fmt(x + m) + "] )\n");
                put(out, "  oL( y[/" + fmt(y + m) + "] )\n");
                put(out, "  oL( x[/" + fmt(x - m) + "] )\n");
                put(out, "}\n\n");
            }
        }
        std::string head = "oContour";
        if (o->name != nullptr) head += "[" + std::string(o->name) + "]";
        head += "( n[" + std::to_string(o->count) + "]";
        if (o->length_valid == 1) head += " l[" + fmt(o->length) + "]";
        if (o->start_set == 1) head += " sp[" + fmt(o->start.x) + "/" + fmt(o->start.y) + "/" + fmt(o->start.z) + "]";
        put(out, head + " )\n{\n");
        for (int k = 1; k <= o->count; ++k) {
            const int s = o->order[k - 1];
            put(out, pair_line(k, o->entries[s], o->exits[s], 10));
        }
        put(out, "}\n\n");
        if (with_frame == 1) {
            put(out, o->name != nullptr ? "oContour[con-" + std::string(o->name) + "]( )\n{\n"
                                        : std::string("oContour[con]( )\n{\n"));
            if (o->start_set == 1) put(out, pair_line(0, o->start, o->entries[o->order[0]], 8));
            for (int k = 1; k < o->count; ++k) {
                put(out, pair_line(k, o->exits[o->order[k - 1]], o->entries[o->order[k]], 8));
            }
            put(out, "}\n\n");
        }
    } catch (const std::bad_alloc&) {
        return 1;  // the dump is for inspection only
    }
    return 1;
}

}  // namespace tarnwick
