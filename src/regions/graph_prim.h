// Small operations on the records of the polygon store that the drivers, construction and copy,
// the sweep and the assembly share: generic chain operations (templates over any record with
// previous/next links and a flag word), ring operations (cut, extract, reverse, collapse),
// incidence lists and the rotation of edges around a vertex, vertex pairing, and a few value
// routines. Failures come back as result codes; structures are left as far as they got.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "regions/polygon_store.h"
#include "regions/tolerances.h"

namespace tarnwick {

template <class R>
concept chain_record = requires(R* r) {
    { r->prev } -> std::convertible_to<R*>;
    { r->next } -> std::convertible_to<R*>;
};
template <class R>
concept flagged_record = chain_record<R> && requires(R* r) {
    { r->flags } -> std::convertible_to<std::uint32_t>;
};

// Asks the processor for a record that a walk is about to read. Graph records lie scattered over
// the heap and the pools, and the walks along their chains wait on memory far more than they
// compute. A prefetch is only a hint: it never faults, also for null.
inline void record_prefetch(const void* record) { __builtin_prefetch(record); }

// A pointer running a fixed number of records ahead of a walk along a chain: step() moves it on
// by one and returns the record now that far ahead, or null past the end.
template <chain_record R>
class chain_lookahead {
public:
    chain_lookahead(R* first, int distance) : at_(first) {
        for (int k = 0; k < distance && at_ != nullptr; ++k) at_ = at_->next;
    }
    R* step() {
        if (at_ != nullptr) at_ = at_->next;
        return at_;
    }

private:
    R* at_;
};

// How far ahead, in edges, walks along an edge chain fetch the end vertices of the edges.
inline constexpr int edge_prefetch_distance = 8;

// Fetches both end vertices of the edge (none for null); walks along an edge chain call it for
// the edge a chain_lookahead gives.
inline void edge_ends_prefetch(const graph_edge* e) {
    if (e == nullptr) return;
    record_prefetch(e->from);
    record_prefetch(e->to);
}

// How far ahead, in edges, an aux_lookahead fetches an edge's auxiliary record; the kept cache of
// a winged record is fetched two thirds as far and the heads of the cache's lists a third as far.
inline constexpr int aux_prefetch_distance = 12;

// A look-ahead for walks along an edge chain that release or read each edge's classification
// cache: call step() once per edge. Only the edge taken by the walk may leave the chain.
class aux_lookahead {
public:
    explicit aux_lookahead(graph_edge* first)
        : records_(first, aux_prefetch_distance),
          kept_(first, 2 * aux_prefetch_distance / 3),
          lists_(first, aux_prefetch_distance / 3) {}

    void step() {
        if (const graph_edge* e = records_.step(); e != nullptr) record_prefetch(e->aux);
        if (const graph_edge* e = kept_.step(); e != nullptr) {
            if (const winged_record* w = edge_winged(e); w != nullptr) {
                record_prefetch(w->kept_cache);
            }
        }
        if (const graph_edge* e = lists_.step(); e != nullptr) {
            if (const edge_class_cache* cache = edge_cache(e); cache != nullptr) {
                record_prefetch(cache->on);
                record_prefetch(cache->above);
                record_prefetch(cache->below);
            }
        }
    }

private:
    chain_lookahead<const graph_edge> records_;
    chain_lookahead<const graph_edge> kept_;
    chain_lookahead<const graph_edge> lists_;
};

// How far ahead, in vertices, an incidence_lookahead fetches: the first incidence cell of a vertex
// this far, that cell's edge and the second cell half as far, the second cell's edge a quarter as
// far, so that each stage reads what the one before fetched.
inline constexpr int incidence_prefetch_distance = 16;

// A look-ahead for walks along a vertex chain that read each vertex's incidence cells and their
// edges: call step() once per vertex. It keeps only vertex pointers and reads cells afresh at each
// step, so the walk may change the incidence lists of the vertices it has reached, and may add
// vertices (which the look-ahead may pass over), but must not free vertices ahead of it.
class incidence_lookahead {
public:
    explicit incidence_lookahead(graph_vertex* first)
        : cells_(first, incidence_prefetch_distance),
          edges_(first, incidence_prefetch_distance / 2),
          second_edges_(first, incidence_prefetch_distance / 4) {}

    void step() {
        if (const graph_vertex* v = cells_.step(); v != nullptr) record_prefetch(v->incidence);
        if (const graph_vertex* v = edges_.step(); v != nullptr) {
            if (const graph_cell* c = vertex_cells(v); c != nullptr) {
                record_prefetch(c->item);
                record_prefetch(c->next);
            }
        }
        if (const graph_vertex* v = second_edges_.step(); v != nullptr) {
            const graph_cell* c = vertex_cells(v);
            if (c != nullptr && c->next != nullptr) record_prefetch(c->next->item);
        }
    }

private:
    chain_lookahead<graph_vertex> cells_;
    chain_lookahead<graph_vertex> edges_;
    chain_lookahead<graph_vertex> second_edges_;
};

template <chain_record R>
[[nodiscard]] int chain_count(const R* first) {
    int n = 0;
    for (const R* r = first; r != nullptr; r = r->next) ++n;
    return n;
}

// Swaps previous and next in every record from r to the end of its chain; returns the old last
// record, which is now the head.
template <chain_record R>
R* chain_reverse(R* r) {
    R* last = r;
    while (r != nullptr) {
        R* following = r->next;
        r->next = r->prev;
        r->prev = following;
        last = r;
        r = following;
    }
    return last;
}

template <flagged_record R>
int chain_flags_and(R* first, std::uint32_t mask) {
    for (R* r = first; r != nullptr; r = r->next) r->flags &= mask;
    return 0;
}

template <flagged_record R>
int chain_flags_or(R* first, std::uint32_t mask) {
    for (R* r = first; r != nullptr; r = r->next) r->flags |= mask;
    return 0;
}

// Unlinks r from the chain that starts at head (its links are cleared); the new head.
template <chain_record R>
[[nodiscard]] R* chain_unlink(R* head, R* r) {
    if (r == nullptr) return head;
    if (r->prev != nullptr) {
        r->prev->next = r->next;
    } else if (r == head) {
        head = r->next;
    }
    if (r->next != nullptr) r->next->prev = r->prev;
    r->prev = nullptr;
    r->next = nullptr;
    return head;
}

// Links r before (side < 0) or after (side > 0) the anchor: 0 with neighbours on both sides,
// -1 when it became the first, 1 when it became the last, -2 for a missing argument or side 0.
template <chain_record R>
int chain_insert(R* anchor, int side, R* r) {
    if (anchor == nullptr || r == nullptr || side == 0) return -2;
    if (side < 0) {
        r->prev = anchor->prev;
        r->next = anchor;
        if (anchor->prev != nullptr) anchor->prev->next = r;
        anchor->prev = r;
        return r->prev == nullptr ? -1 : 0;
    }
    r->next = anchor->next;
    r->prev = anchor;
    if (anchor->next != nullptr) anchor->next->prev = r;
    anchor->next = r;
    return r->next == nullptr ? 1 : 0;
}

template <chain_record R>
[[nodiscard]] R* chain_last(R* r) {
    if (r == nullptr) return nullptr;
    while (r->next != nullptr) r = r->next;
    return r;
}

// a followed by b; a's head, or b when a is empty.
template <chain_record R>
R* chain_concat(R* a, R* b) {
    if (a == nullptr) return b;
    if (b == nullptr) return a;
    R* tail = chain_last(a);
    tail->next = b;
    b->prev = tail;
    return a;
}

// The first word of a record: a cell's tag, any other record's flag word.
template <chain_record R>
[[nodiscard]] auto record_first_word(const R* r) {
    if constexpr (requires { r->tag; }) {
        return r->tag;
    } else {
        return r->flags;
    }
}

// Sorts the chain by its records' first words, ascending for a positive direction and
// descending for a negative one (stable merge sort of the links); unchanged for direction 0 or
// fewer than two records. Returns the new head.
template <chain_record R>
[[nodiscard]] R* chain_sort_by_tag(R* head, int direction) {
    if (direction == 0 || head == nullptr || head->next == nullptr) return head;
    auto before = [direction](const R* a, const R* b) {
        return direction > 0 ? record_first_word(a) < record_first_word(b)
                             : record_first_word(b) < record_first_word(a);
    };
    // Bottom-up merges of runs of width 1, 2, 4, ... over the singly linked view.
    int n = chain_count(head);
    for (int width = 1; width < n; width *= 2) {
        R* out_head = nullptr;
        R* out_tail = nullptr;
        R* rest = head;
        while (rest != nullptr) {
            R* a = rest;
            R* b = a;
            for (int k = 0; k < width && b != nullptr; ++k) b = b->next;
            R* after = b;
            for (int k = 0; k < width && after != nullptr; ++k) after = after->next;
            int na = 0;
            for (R* r = a; r != b && na < width; r = r->next) ++na;
            int nb = 0;
            for (R* r = b; r != after && r != nullptr; r = r->next) ++nb;
            while (na > 0 || nb > 0) {
                R* take = nullptr;
                if (nb == 0 || (na > 0 && !before(b, a))) {
                    take = a;
                    a = a->next;
                    --na;
                } else {
                    take = b;
                    b = b->next;
                    --nb;
                }
                take->prev = out_tail;
                if (out_tail != nullptr) {
                    out_tail->next = take;
                } else {
                    out_head = take;
                }
                out_tail = take;
            }
            rest = after;
        }
        out_tail->next = nullptr;
        head = out_head;
    }
    return head;
}

// Links r behind tail (head and tail describe a chain being built; both null when empty).
template <chain_record R>
void chain_append(R*& head, R*& tail, R* r) {
    r->prev = tail;
    r->next = nullptr;
    if (tail != nullptr) {
        tail->next = r;
    } else {
        head = r;
    }
    tail = r;
}

// Calls fn on every record of the chain; fn may release the record it is given.
template <chain_record R, class F>
void chain_each_release(R* first, F fn) {
    while (first != nullptr) {
        R* next = first->next;
        fn(first);
        first = next;
    }
}

// Puts r in front of the chain; the new head.
template <chain_record R>
[[nodiscard]] R* chain_push_front(R* head, R* r) {
    r->prev = nullptr;
    r->next = head;
    if (head != nullptr) head->prev = r;
    return r;
}

// A chain being gathered (each record put in front) that is released with F unless taken.
template <chain_record R, auto F>
class chain_holder {
public:
    chain_holder() = default;
    chain_holder(const chain_holder&) = delete;
    chain_holder& operator=(const chain_holder&) = delete;
    ~chain_holder() { (void)F(head_); }

    void push_front(R* r) { head_ = chain_push_front(head_, r); }
    [[nodiscard]] bool empty() const { return head_ == nullptr; }
    [[nodiscard]] R* take() {
        R* head = head_;
        head_ = nullptr;
        return head;
    }

private:
    R* head_ = nullptr;
};

int chain_set_operand(graph_edge* first, std::int32_t value);
// chain_unlink, then graph_vertex_release; the new head.
[[nodiscard]] graph_vertex* chain_unlink_vertex(graph_vertex* head, graph_vertex* v);

// Median-of-three quicksort with an explicit stack; ranges of at most `small` elements are
// finished by insertion sort. cmp(a, b) is negative, zero or positive. Equal elements may change
// order. The stack holds two entries per level and the larger range is always deferred, so 128
// entries cover any int count.
template <class T, class Cmp>
void median3_sort(T* a, int n, int small, Cmp cmp) {
    if (a == nullptr || n < 2) return;
    std::array<int, 128> stack{};
    int top = 0;
    int l = 0;
    int ir = n - 1;
    for (;;) {
        if (ir - l < small) {
            for (int j = l + 1; j <= ir; ++j) {
                T v = a[j];
                int i = j - 1;
                for (; i >= l; --i) {
                    if (cmp(a[i], v) <= 0) break;
                    a[i + 1] = a[i];
                }
                a[i + 1] = v;
            }
            if (top == 0) return;
            ir = stack[static_cast<std::size_t>(--top)];
            l = stack[static_cast<std::size_t>(--top)];
        } else {
            const int k = l + (ir - l) / 2;
            std::swap(a[k], a[l + 1]);
            if (cmp(a[l], a[ir]) > 0) std::swap(a[l], a[ir]);
            if (cmp(a[l + 1], a[ir]) > 0) std::swap(a[l + 1], a[ir]);
            if (cmp(a[l], a[l + 1]) > 0) std::swap(a[l], a[l + 1]);
            int i = l + 1;
            int j = ir;
            T pivot = a[l + 1];
            for (;;) {
                do ++i;
                while (cmp(a[i], pivot) < 0);
                do --j;
                while (cmp(a[j], pivot) > 0);
                if (j < i) break;
                std::swap(a[i], a[j]);
            }
            a[l + 1] = a[j];
            a[j] = pivot;
            if (ir - i + 1 >= j - l) {
                stack[static_cast<std::size_t>(top++)] = i;
                stack[static_cast<std::size_t>(top++)] = ir;
                ir = j - 1;
            } else {
                stack[static_cast<std::size_t>(top++)] = l;
                stack[static_cast<std::size_t>(top++)] = j - 1;
                l = i;
            }
        }
    }
}

// Sorts an array of record pointers in place.
template <class T, class Cmp>
void pointer_array_sort(T** array, int n, Cmp cmp) {
    median3_sort(array, n, region_pointer_sort_small, cmp);
}

// Rings and edges. A ring is the run of the edge chain from an edge with edge_ring_head up to
// the next such edge or the chain's end.
[[nodiscard]] graph_edge* ring_last_edge(graph_edge* head);
[[nodiscard]] int ring_edge_count(const graph_edge* head);
[[nodiscard]] int ring_edge_count2(const graph_edge* head);
[[nodiscard]] graph_edge* ring_cut_out(graph_edge* list, graph_edge* head);
using vertex_copy_fn = graph_vertex* (*)(const graph_vertex* v);

// The places of a graph's vertices in its vertex chain, taken once, so that a caller that takes
// many rings out of one graph finds each ring's vertices in chain order without walking the
// chain for every ring. It stays right while vertices only leave the chain; the caller takes it
// again (or forgets it) once vertices join, move or are freed.
class vertex_chain_order {
public:
    // Takes the places of the graph's vertices; false without memory (the order is then empty).
    [[nodiscard]] bool take(const polygon_graph* graph);
    void forget() {
        graph_ = nullptr;
        by_address_.clear();
    }
    [[nodiscard]] const polygon_graph* graph() const { return graph_; }
    // The vertex's place in the chain when the order was taken; false when it was not there.
    [[nodiscard]] bool place(const graph_vertex* v, std::size_t* at) const;

private:
    const polygon_graph* graph_ = nullptr;
    std::vector<std::pair<const graph_vertex*, std::size_t>> by_address_;
};

// Moves the ring that starts at head into a new graph: its edges, the vertices only it meets and
// copies (made by copy) of the vertices it shares with other rings, in vertex chain order. An
// order of the graph's vertex chain, when given for this graph, saves the walk along the chain.
[[nodiscard]] polygon_graph* ring_extract_graph(polygon_graph* graph, graph_edge* head,
                                                vertex_copy_fn copy, int* error,
                                                const vertex_chain_order* order = nullptr);
// A new graph adopting the vertex chain (always: on failure the chain is freed with the graph),
// with one edge per consecutive pair and, with the closing switch, a closing edge.
[[nodiscard]] polygon_graph* graph_from_vertex_chain(graph_vertex* vertices, int closing);
[[nodiscard]] int ring_reverse(polygon_graph* graph, graph_edge* head);
[[nodiscard]] int graph_edge_reverse(graph_edge* e);
[[nodiscard]] int graph_edges_reverse(graph_edge* first);
[[nodiscard]] int graph_edge_collapse(polygon_graph* graph, graph_edge* e, int k);
[[nodiscard]] int ring_collapse_marked(polygon_graph* graph, graph_edge** head,
                                       std::uint32_t mask_a, std::uint32_t mask_b);

// Adds delta (1 or -1) to the vertex's counts for each end of the edge at the vertex: degree and
// out-degree at the from end, degree and in-degree at the to end (both for a loop).
inline void vertex_count_ends(graph_vertex* v, const graph_edge* e, std::int32_t delta) {
    if (e->from == v) {
        v->out_degree += delta;
        v->degree += delta;
    }
    if (e->to == v) {
        v->in_degree += delta;
        v->degree += delta;
    }
}

// Incidence lists and the rotation around a vertex.
[[nodiscard]] int graph_incidence_build(polygon_graph* graph);
[[nodiscard]] int graph_incidence_fill(graph_vertex* vertices, graph_edge* edges);
int graph_incidence_drop(polygon_graph* graph);
void graph_incidence_free_lists(graph_vertex* vertices);
[[nodiscard]] int graph_incidence_add(graph_vertex* v, graph_edge* e);
[[nodiscard]] int graph_incidence_remove(graph_vertex* v, graph_edge* e);
[[nodiscard]] int graph_incidence_sort_vertex(graph_vertex* v);
[[nodiscard]] int graph_incidence_sort_all(graph_vertex* vertices);
[[nodiscard]] int graph_rotation_insert(graph_vertex* v, graph_edge* neighbour, int side,
                                        graph_edge* e);
[[nodiscard]] int graph_rotation_place(graph_vertex* v, graph_edge* e);

// Vertices.
[[nodiscard]] graph_vertex* graph_extract_vertices_by_degree(polygon_graph* graph,
                                                             std::int32_t degree);
[[nodiscard]] int graph_all_degrees_even(const polygon_graph* graph);
[[nodiscard]] int graph_count_vertices_above(const polygon_graph* graph, std::int32_t value);
[[nodiscard]] int graph_pair_odd_vertices(polygon_graph* graph);
[[nodiscard]] int graph_close_odd_verticals(polygon_graph* graph);

// Values.
// Whether two doubles have the same bits (+0.0 and -0.0 differ); identity of stored coordinates.
[[nodiscard]] inline bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
[[nodiscard]] int side_combine(int a, int b);
[[nodiscard]] int same_bits64(const double* a, const double* b);
void point2_copy(double* destination, const double* source);
void record24_copy(std::uint32_t* destination, const std::uint32_t* source);

}  // namespace tarnwick
