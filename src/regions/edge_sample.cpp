// Point location and parity tests over arranged edges: the vertical ray of graph_point_side,
// sample abscissas where no vertex lies (so that every order question there is answered by the
// classification caches), counts of edges above an edge's sample over a ring, a chain or an
// index interval, the nearest neighbours of an edge at a sample, boxes by coordinate
// references, and the nearness test of the sweep. For many such questions against one chain, a
// segment tree over its edges' x-ranges hands each question the few edges that can matter, in
// chain order, to the same per-edge step as the plain walk.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>

#include "regions/edge_class.h"
#include "regions/graph_overlay.h"
#include "regions/graph_prim.h"
#include "regions/segment_arith.h"
#include "regions/x_index.h"

namespace tarnwick {

namespace {

double vx(const graph_vertex* v) { return v->coords[0]; }

// Whether the edge's x-range overlaps the open interval.
bool spans(const graph_edge* e, const double* interval) {
    return vx(edge_left_vertex(e)) < interval[1] && vx(edge_right_vertex(e)) > interval[0];
}

// One edge c's part of count_above: false when its order against e is undecided, else true with
// the count (and the first and last edge counted, when asked) raised for c above e. The plain and
// the indexed count share it, so that they cannot drift apart.
bool count_step(const graph_edge* c, const graph_edge* e, const double* interval, int* n,
                const graph_edge** above) {
    if (c == e || !spans(c, interval)) return true;
    const int order = edge_order_compare(c, e);
    if (order > 1 || order < -1) return false;
    if (order == 1) {
        ++*n;
        if (above != nullptr) {
            if (above[0] == nullptr) above[0] = c;
            above[1] = c;
        }
    }
    return true;
}

// Counts the edges from `first` (up to the next ring head when `ring` is set) other than e that
// span the interval and lie above e; -1 when an order is undecided. With `above` given, it
// receives the first and the last edge counted (null when none).
int count_above(const graph_edge* first, bool ring, const graph_edge* e, const double* interval,
                const graph_edge** above = nullptr) {
    int n = 0;
    for (const graph_edge* c = first; c != nullptr; c = c->next) {
        if (ring && c != first && (c->flags & edge_ring_head) != 0) break;
        if (!count_step(c, e, interval, &n, above)) return -1;
    }
    return n;
}

}  // namespace

namespace {

// Result of ray_step for an edge that leaves the answer open.
constexpr int ray_go_on = 1;

// One edge's part of the vertical ray upwards from p: ray_go_on (with the count raised when the
// edge crosses the ray), or the answer 0 (on the edge) or -2 (failure). The plain and the indexed
// walk share it, so that they cannot drift apart.
int ray_step(const graph_edge* e, const double* p, int* count) {
    const double* l = edge_left_vertex(e)->coords;
    const double* r = edge_right_vertex(e)->coords;
    if (!(l[0] <= p[0] && p[0] <= r[0])) return ray_go_on;
    if (edge_is_vertical(e)) {
        if (l[1] <= p[1] && p[1] <= r[1]) return 0;
        return ray_go_on;
    }
    if (same_bits(p[0], l[0])) {
        if (p[1] == l[1]) return 0;
        if (p[1] < l[1]) ++*count;
        return ray_go_on;
    }
    if (same_bits(p[0], r[0])) {
        if (p[1] == r[1]) return 0;
        return ray_go_on;
    }
    // A point at the height of a horizontal edge inside its x-range lies on it; the box test
    // of edge_side_of_point would call it above.
    if ((e->flags & edge_class_mask) == edge_horizontal && p[1] == l[1]) return 0;
    if (edge_cache(e) == nullptr) return -2;
    const int side = edge_side_of_point(e, p);
    if (side == 0) return 0;
    if (side == -1 || side == -2) {
        ++*count;
    } else if (side != 1 && side != 2) {
        return -2;
    }
    return ray_go_on;
}

int ray_answer(int count) { return (count & 1) != 0 ? 1 : -1; }

}  // namespace

int graph_point_side(const graph_edge* chain, const double* p) {
    if (p == nullptr) return -2;
    int count = 0;
    for (const graph_edge* e = chain; e != nullptr; e = e->next) {
        const int r = ray_step(e, p, &count);
        if (r != ray_go_on) return r;
    }
    return ray_answer(count);
}

bool edge_x_stab::build(const graph_edge* chain) {
    edges_.clear();
    cuts_.clear();
    node_first_.clear();
    node_items_.clear();
    leaves_ = 0;
    try {
        for (const graph_edge* e = chain; e != nullptr; e = e->next) {
            if (edges_.size() >= UINT32_MAX) throw std::bad_alloc();
            edges_.push_back(e);
            const double l = vx(edge_left_vertex(e));
            const double r = vx(edge_right_vertex(e));
            // An edge whose closed range holds no abscissa (a NaN end, or ends out of order)
            // gets no cut and no node: no range test passes it.
            if (l <= r) {
                cuts_.push_back(l);
                cuts_.push_back(r);
            }
        }
        std::sort(cuts_.begin(), cuts_.end());
        // -0.0 and +0.0 compare equal, as they do in the range tests.
        cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
        if (cuts_.empty()) return true;
        // Slot 2i is the cut i itself, slot 2i + 1 the open interval between cuts i and i + 1.
        const std::size_t slots = 2 * cuts_.size() - 1;
        leaves_ = std::bit_ceil(slots);
        node_first_.assign(2 * leaves_ + 1, 0);
        // The nodes covering the slots of the edge's closed range, as in a bottom-up segment
        // tree: disjoint, so at most one lies on any leaf's path to the root.
        auto for_nodes = [this](const graph_edge* e, auto&& visit) {
            const double l = vx(edge_left_vertex(e));
            const double r = vx(edge_right_vertex(e));
            if (!(l <= r)) return;
            const auto a = static_cast<std::size_t>(
                std::lower_bound(cuts_.begin(), cuts_.end(), l) - cuts_.begin());
            const auto b = static_cast<std::size_t>(
                std::lower_bound(cuts_.begin(), cuts_.end(), r) - cuts_.begin());
            std::size_t lo = 2 * a + leaves_;
            std::size_t hi = 2 * b + leaves_ + 1;
            while (lo < hi) {
                if ((lo & 1) != 0) visit(lo++);
                if ((hi & 1) != 0) visit(--hi);
                lo >>= 1;
                hi >>= 1;
            }
        };
        for (const graph_edge* e : edges_) {
            for_nodes(e, [this](std::size_t node) { ++node_first_[node + 1]; });
        }
        for (std::size_t k = 1; k < node_first_.size(); ++k) node_first_[k] += node_first_[k - 1];
        node_items_.resize(node_first_.back());
        // Filled in chain order, so each node lists its edges in chain order.
        std::vector<std::uint32_t> fill(node_first_.begin(), node_first_.end() - 1);
        for (std::size_t i = 0; i < edges_.size(); ++i) {
            for_nodes(edges_[i], [this, &fill, i](std::size_t node) {
                node_items_[fill[node]++] = static_cast<std::uint32_t>(i);
            });
        }
    } catch (const std::bad_alloc&) {
        edges_.clear();
        cuts_.clear();
        node_first_.clear();
        node_items_.clear();
        leaves_ = 0;
        return false;
    }
    return true;
}

bool edge_x_stab::reserve_for(std::vector<std::uint32_t>* out) const {
    try {
        out->reserve(edges_.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void edge_x_stab::at(double x, std::vector<std::uint32_t>* out) const {
    out->clear();
    // The slot of x; none (no edge's range holds it) below the first cut, above the last, or
    // for NaN.
    const auto it = std::lower_bound(cuts_.begin(), cuts_.end(), x);
    const auto i = static_cast<std::size_t>(it - cuts_.begin());
    std::size_t slot = 0;
    if (it != cuts_.end() && *it == x) {
        slot = 2 * i;
    } else if (i == 0 || it == cuts_.end()) {
        return;
    } else {
        slot = 2 * i - 1;
    }
    for (std::size_t node = slot + leaves_; node >= 1; node >>= 1) {
        out->insert(out->end(), node_items_.begin() + node_first_[node],
                    node_items_.begin() + node_first_[node + 1]);
    }
    std::sort(out->begin(), out->end());
}

bool graph_point_index::build(const graph_edge* chain) {
    return stab_.build(chain) && stab_.reserve_for(&found_);
}

int graph_point_index::side(const double* p) {
    if (p == nullptr) return -2;
    int count = 0;
    stab_.at(p[0], &found_);
    for (const std::uint32_t k : found_) {
        const int r = ray_step(stab_.edge(k), p, &count);
        if (r != ray_go_on) return r;
    }
    return ray_answer(count);
}

int edge_sample_x(const graph_edge* e, int all, double* interval) {
    if (e == nullptr || interval == nullptr) return -1;
    if (edge_is_vertical(e)) return 1;
    const graph_vertex* right = edge_right_vertex(e);
    for (const graph_vertex* q = edge_left_vertex(e); q != right; q = q->next) {
        const graph_vertex* r = q->next;
        if (r == nullptr) return -1;  // the right end is not behind the left end
        if (vx(q) == vx(r)) continue;
        const double m = (vx(q) + vx(r)) * 0.5;
        if (vx(q) < m && m < vx(r)) {
            interval[0] = m;
            interval[1] = m;
            return 0;
        }
        // Neighbouring doubles: the interval between them is the sample.
        interval[0] = vx(q);
        interval[1] = vx(r);
        if (all == 0) return 0;
    }
    return all != 0 ? 1 : -1;
}

int ring_sample_x(const graph_edge* head, int all, double* interval) {
    if (head == nullptr || (head->flags & edge_ring_head) == 0) return -1;
    for (const graph_edge* e = head; e != nullptr; e = e->next) {
        if (e != head && (e->flags & edge_ring_head) != 0) break;
        const int r = edge_sample_x(e, all, interval);
        if (r <= 0) return r;
    }
    return 1;
}

int edge_box_refs(const graph_edge* e, const double* box[4]) {
    if (e == nullptr || box == nullptr || e->from == nullptr || e->to == nullptr) return 1;
    const double* l = edge_left_vertex(e)->coords;
    const double* r = edge_right_vertex(e)->coords;
    box[0] = l;
    box[2] = r;
    box[1] = r[1] < l[1] ? &r[1] : &l[1];
    box[3] = r[1] < l[1] ? &l[1] : &r[1];
    return 0;
}

int edge_ends(const graph_edge* e, graph_vertex** left, graph_vertex** right) {
    if (e == nullptr || left == nullptr || right == nullptr) return 1;
    *left = edge_left_vertex(e);
    *right = edge_right_vertex(e);
    return 0;
}

int ring_box_refs(const graph_edge* head, const double* box[4]) {
    if (head == nullptr || box == nullptr) return 1;
    if (edge_box_refs(head, box) != 0) return 1;
    for (const graph_edge* e = head->next; e != nullptr && (e->flags & edge_ring_head) == 0;
         e = e->next) {
        const double* b[4] = {};
        if (edge_box_refs(e, b) != 0) return 1;
        if (*b[0] < *box[0]) box[0] = b[0];
        if (*b[1] < *box[1]) box[1] = b[1];
        if (*b[2] > *box[2]) box[2] = b[2];
        if (*b[3] > *box[3]) box[3] = b[3];
    }
    return 0;
}

int ring_count_above(const graph_edge* head, const graph_edge* e, const double* interval) {
    if (head == nullptr || e == nullptr || interval == nullptr) return -1;
    return count_above(head, true, e, interval);
}

int chain_count_above(const graph_edge* chain, const graph_edge* e, const double* interval) {
    if (e == nullptr || interval == nullptr) return -1;
    return count_above(chain, false, e, interval);
}

int chain_count_above_ends(const graph_edge* chain, const graph_edge* e, const double* interval,
                           const graph_edge* above[2]) {
    if (above == nullptr) return -1;
    above[0] = above[1] = nullptr;
    if (e == nullptr || interval == nullptr) return -1;
    return count_above(chain, false, e, interval, above);
}

int stab_count_above_ends(const edge_x_stab& index, std::uint32_t gone, const graph_edge* chain,
                          const graph_edge* e, const double* interval, const graph_edge* above[2],
                          std::vector<std::uint32_t>* found) {
    if (above == nullptr) return -1;
    above[0] = above[1] = nullptr;
    if (e == nullptr || interval == nullptr || found == nullptr) return -1;
    // An edge spans a point m when m lies strictly inside its x-range, and the open interval
    // between two neighbouring doubles a < b when its x-range holds both: either way its closed
    // x-range holds interval[0]. A wider interval (a midpoint that overflowed) is counted over
    // the chain itself.
    const bool narrow = interval[0] == interval[1] ||
                        std::nextafter(interval[0], interval[1]) == interval[1];
    if (!narrow) return count_above(chain, false, e, interval, above);
    index.at(interval[0], found);
    int n = 0;
    for (const std::uint32_t k : *found) {
        const graph_edge* c = index.edge(k);
        if ((c->flags & gone) != 0) continue;
        if (!count_step(c, e, interval, &n, above)) return -1;
    }
    return n;
}

int index_count_above(const x_interval_index* index, const graph_edge* e, const double* interval) {
    if (index == nullptr || e == nullptr || interval == nullptr) return -1;
    // A sample beyond the index's cuts lies where none of its edges reaches: none is above it.
    // (An index over one ring or operand seldom spans every edge it is asked about.) A sample
    // interval between two neighbouring doubles stands for the open interval between them.
    const std::vector<index_entry>& entries = index->entries;
    if (entries.empty() || entries.front().key == nullptr || entries.back().key == nullptr) {
        return -1;
    }
    const double first = *entries.front().key;
    const double last = *entries.back().key;
    const bool point = interval[0] == interval[1];
    if (point ? (interval[0] < first || interval[0] > last)
              : (interval[1] <= first || interval[0] >= last)) {
        return 0;
    }
    const int i = x_index_search(index, interval);
    if (i < 0) return -1;
    // A count: the order in which the index gives the edges does not matter.
    int n = 0;
    const bool counted = x_index_for_each_at(index, i, [e, interval, &n](const graph_edge* other) {
        if (other == e || !spans(other, interval)) return true;
        const int order = edge_order_compare(other, e);
        if (order > 1 || order < -1) return false;
        if (order == 1) ++n;
        return true;
    });
    return counted ? n : -1;
}

int ring_point_parity(const graph_edge* head, const graph_edge* e) {
    return edge_sample_parity(
        e, [head, e](const double* interval) { return ring_count_above(head, e, interval); });
}

namespace {

// The first parity over the ring's edges that is not -1 (no sample).
template <class Parity>
int ring_first_parity(const graph_edge* head, Parity parity) {
    if (head == nullptr || (head->flags & edge_closed) == 0) return -2;
    for (const graph_edge* e = head; e != nullptr; e = e->next) {
        if (e != head && (e->flags & edge_ring_head) != 0) break;
        const int r = parity(e);
        if (r == -1) continue;
        return r == 0 || r == 1 ? r : -2;
    }
    return -1;
}

}  // namespace

int ring_in_ring_parity(const graph_edge* chain, const graph_edge* head) {
    return ring_first_parity(head,
                             [chain](const graph_edge* e) { return ring_point_parity(chain, e); });
}

int ring_in_index_parity(const x_interval_index* index, const graph_edge* head) {
    return ring_first_parity(
        head, [index](const graph_edge* e) { return index_contains_sample(index, e); });
}

int cells_nearest_above_below(const graph_cell* cells, const graph_edge* e, std::uint32_t mode,
                              const double* interval, graph_edge* pair[2]) {
    if (e == nullptr || interval == nullptr || pair == nullptr) return 1;
    pair[0] = nullptr;
    pair[1] = nullptr;
    for (const graph_cell* c = cells; c != nullptr; c = c->next) {
        graph_edge* other = cell_edge(c);
        if (other == e || !spans(other, interval)) continue;
        const int order = edge_order_compare(other, e);
        if (order > 1 || order < -1) return 1;
        // The best so far is replaced by an edge lying between it and e.
        const int k = order == -1 ? 0 : (order == 1 ? 1 : -1);
        if (k < 0 || (mode & (k == 0 ? neighbour_below : neighbour_above)) == 0) continue;
        if (pair[k] == nullptr) {
            pair[k] = other;
            continue;
        }
        const int versus = edge_order_compare(other, pair[k]);
        if (versus > 1 || versus < -1) return 1;
        if (versus == -order) pair[k] = other;
    }
    return 0;
}

int sorted_cells_neighbours(const graph_edge* e, const graph_cell* cells, const double* interval,
                            std::uint32_t mode, graph_edge* pair[2]) {
    if (pair == nullptr || interval == nullptr) return 1;
    pair[0] = nullptr;
    pair[1] = nullptr;
    const graph_cell* own = cells;
    while (own != nullptr && own->item != e) own = own->next;
    if (own == nullptr) return 1;
    if ((mode & neighbour_below) != 0) {
        for (const graph_cell* c = own->next; c != nullptr && pair[0] == nullptr; c = c->next) {
            if (spans(cell_edge(c), interval)) pair[0] = cell_edge(c);
        }
    }
    if ((mode & neighbour_above) != 0) {
        for (const graph_cell* c = own->prev; c != nullptr && pair[1] == nullptr; c = c->prev) {
            if (spans(cell_edge(c), interval)) pair[1] = cell_edge(c);
        }
    }
    return 0;
}

int edge_near_point(const graph_edge* e, const double* p) {
    if (e == nullptr || p == nullptr) return -1;
    if (edge_is_axis(e)) return 0;
    if (!(vx(edge_left_vertex(e)) < p[0] && p[0] < vx(edge_right_vertex(e)))) return 0;
    const edge_class_cache* cache = edge_cache(e);
    if (cache == nullptr || cache->source == nullptr) return -1;
    const graph_edge* source = cache->source;
    int error = 0;
    const double offset =
        segment_vertical_offset(edge_left_vertex(source)->coords, edge_right_vertex(source)->coords,
                                source->flags & edge_class_mask, p, &error);
    if (error != 0) return -1;
    return std::fabs(offset) <= g_sweep_tolerances.nearness ? 1 : 0;
}

}  // namespace tarnwick
