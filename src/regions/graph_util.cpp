// Graph utilities: vertex order and merging, boxes, graph copies and the winged-record walks
// around a vertex. A copy is made by pointing every source record's spare word (a vertex's
// incidence word, an edge's auxiliary word) at its copy, so that edges and ring heads can be
// mapped without a lookup table; the old words are saved and written back afterwards.
#include "regions/graph_util.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "cycle/base/mem.h"
#include "regions/graph_prim.h"
#include "regions/polygon_assemble.h"
#include "regions/segment_box.h"

namespace tarnwick {

graph_vertex* vertex_from_point(const double* point) {
    return graph_vertex_new(2, point, nullptr, 0);
}

// Moves everything incident to v onto w: edge ends, counts and incidence cells. v stays allocated
// but empty, so the caller must still unlink and free it, as graph_merge_duplicate_vertices does.
// An edge that joined v and w becomes a loop at w.
int vertex_merge_into(graph_vertex* w, graph_vertex* v) {
    if (w == nullptr || v == nullptr) return 1;
    // Merging a vertex with itself must stop here, since the steps below would zero its counts and
    // join its cell chain to itself.
    if (w == v) return 0;
    // Every cell is checked before any edge changes, so a bad incidence list returns 1 with both
    // vertices still as they were.
    for (graph_cell* c = vertex_cells(v); c != nullptr; c = c->next) {
        const graph_edge* e = cell_edge(c);
        if (e == nullptr || (e->from != v && e->to != v)) return 1;
    }
    // A loop edge is named by two cells; the second finds it already re-ended.
    for (graph_cell* c = vertex_cells(v); c != nullptr; c = c->next) {
        graph_edge* e = cell_edge(c);
        if (e->from == v) e->from = w;
        if (e->to == v) e->to = w;
    }
    // With degree 2 at w and 3 at v, w ends at 5 and v at 0. Zeroing v keeps the same edge ends
    // from being counted at two vertices.
    w->degree += v->degree;
    w->in_degree += v->in_degree;
    w->out_degree += v->out_degree;
    v->degree = 0;
    v->in_degree = 0;
    v->out_degree = 0;
    w->incidence = chain_concat(vertex_cells(w), vertex_cells(v));
    v->incidence = nullptr;
    return 0;
}

namespace {

// -0.0 becomes +0.0, so that bit comparisons see one zero.
void zero_positive(graph_vertex* v) {
    // -0.0 compares equal to 0.0, so the test catches both zeros and the assignment replaces the
    // sign; other values are left untouched.
    if (v->coords[0] == 0.0) v->coords[0] = 0.0;
    if (v->coords[1] == 0.0) v->coords[1] = 0.0;
}

}  // namespace

// Compares list neighbours only, so equal points must already be adjacent, as they are after
// vertex_chain_sort. The first vertex of each run survives, which keeps the caller's head pointer
// valid. A return of 1 leaves the merges made so far in place.
int graph_merge_duplicate_vertices(graph_vertex* first) {
    for (graph_vertex* v = first; v != nullptr; v = v->next) {
        zero_positive(v);
        // v stays put while its followers are absorbed: for A, A, A, B the first A takes in the
        // second and the third, and the loop breaks at B.
        while (v->next != nullptr) {
            graph_vertex* w = v->next;
            // w needs its zeros rewritten before the bit test, or (0.0, 1) and (-0.0, 1) would
            // count as different points.
            zero_positive(w);
            if (!same_bits(v->coords[0], w->coords[0]) || !same_bits(v->coords[1], w->coords[1])) {
                break;
            }
            if (vertex_merge_into(v, w) != 0) return 1;
            // w follows v, so it is never the head of the chain.
            (void)chain_unlink(first, w);
            (void)graph_vertex_free(w);  // 1 only for null
        }
    }
    return 0;
}

int vertex_compare_xy(const graph_vertex* a, const graph_vertex* b) {
    return point_compare_xy(a->coords, b->coords);
}

// Relinks the chain in sorted order and, when box_refs is given, reports where minimum x, minimum
// y, maximum x and maximum y are found, in that order. An empty chain leaves box_refs unset, so
// graph_sort_vertices rejects a graph without vertices first.
int vertex_chain_sort(graph_vertex** chain, const double* box_refs[4]) {
    const int n = chain_count(*chain);
    // The coordinates travel with the vertices, so that the comparisons read neighbouring memory
    // rather than scattered vertices; the comparison is vertex_compare_xy's, and the sort makes
    // the same comparisons and moves as over the vertex pointers alone.
    struct keyed_vertex {
        double xy[2];
        graph_vertex* vertex;
    };
    std::vector<keyed_vertex> keyed;
    try {
        keyed.reserve(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        // Nothing has been relinked yet, so on -1 the caller's chain is still whole and in its old
        // order.
        return -1;
    }
    for (graph_vertex* v = *chain; v != nullptr; v = v->next) {
        keyed.push_back({{v->coords[0], v->coords[1]}, v});
    }
    median3_sort(keyed.data(), n, region_pointer_sort_small,
                 [](const keyed_vertex& a, const keyed_vertex& b) {
                     return point_compare_xy(a.xy, b.xy);
                 });
    graph_vertex* head = nullptr;
    graph_vertex* tail = nullptr;
    // The new order is read from the array, not from the next pointers, which are being rewritten
    // here.
    for (const keyed_vertex& k : keyed) chain_append(head, tail, k.vertex);
    *chain = head;
    if (box_refs != nullptr && n > 0) {
        // The first vertex in order with the least and with the greatest y.
        std::size_t low = 0;
        std::size_t high = 0;
        for (std::size_t i = 0; i < keyed.size(); ++i) {
            // Strict comparisons keep the earliest vertex on ties: for y values 2, 1, 1, 3 in
            // sorted order, low stops at index 1.
            if (keyed[i].xy[1] < keyed[low].xy[1]) low = i;
            if (keyed[i].xy[1] > keyed[high].xy[1]) high = i;
        }
        // The references point into the vertices and not into the sort array, which is gone once
        // the function returns. x needs no scan because x is the leading sort key, so its extremes
        // are at the two ends.
        box_refs[0] = &keyed.front().vertex->coords[0];
        box_refs[2] = &keyed.back().vertex->coords[0];
        box_refs[1] = &keyed[low].vertex->coords[1];
        box_refs[3] = &keyed[high].vertex->coords[1];
    }
    return 0;
}

// Needs a list in which equal x values are adjacent. With x values 1, 1, 2 a call on the first
// vertex returns the third; null means that v's group is the last one. The bits are compared, so
// both zeros count as one group only after graph_merge_duplicate_vertices has rewritten them.
graph_vertex* vertex_next_x_group(graph_vertex* v) {
    if (v == nullptr) return nullptr;
    const auto x = std::bit_cast<std::uint64_t>(v->coords[0]);
    graph_vertex* w = v->next;
    while (w != nullptr && std::bit_cast<std::uint64_t>(w->coords[0]) == x) w = w->next;
    return w;
}

namespace {

// Allocates only the missing halves. When one allocation fails the other stays attached to the
// graph and is used by the next attempt. The box flags are left to the caller, which must fill in
// the numbers first.
bool box_alloc(polygon_graph* graph) {
    if (graph->box_min == nullptr) {
        graph->box_min = static_cast<double*>(mem_alloc_zero(2 * sizeof(double)));
    }
    if (graph->box_max == nullptr) {
        graph->box_max = static_cast<double*>(mem_alloc_zero(2 * sizeof(double)));
    }
    return graph->box_min != nullptr && graph->box_max != nullptr;
}

}  // namespace

// Returns 1 for a graph with nothing to sort, -1 when memory runs out and 0 otherwise. The sorted
// flag makes a repeated call cheap, so code that disturbs the vertex order must clear it.
int graph_sort_vertices(polygon_graph* graph, int box_switch) {
    if (graph == nullptr || graph->vertices == nullptr) return 1;
    if ((graph->flags & graph_sorted) == 0) {
        const double* refs[4] = {};
        if (vertex_chain_sort(&graph->vertices, refs) != 0) return -1;
        graph->flags |= graph_sorted;
        if (box_switch != 0 && (graph->flags & graph_box_valid) == 0) {
            if (!box_alloc(graph)) return -1;
            // refs is completely filled here, because the guard at the top ensured at least one
            // vertex. Taking the box from the sort saves a second pass over the list.
            graph->box_min[0] = *refs[0];
            graph->box_min[1] = *refs[1];
            graph->box_max[0] = *refs[2];
            graph->box_max[1] = *refs[3];
            graph->flags = (graph->flags | graph_box_valid) & ~graph_box_stale;
        }
        return 0;
    }
    // The list was sorted by an earlier call, so no extremes are at hand and the box needs a pass
    // of its own.
    if (box_switch != 0 && (graph->flags & graph_box_valid) == 0) {
        return graph_compute_box(graph) < 0 ? -1 : 0;
    }
    return 0;
}

// The box must already hold at least one point. Then minimum <= maximum, and a value below the
// minimum cannot also exceed the maximum, which is why one else-if is enough. Starting from an
// inverted infinite box would fail: the first point would set the minimum only.
void box_update(polygon_graph* graph, const double* point) {
    for (int k = 0; k < 2; ++k) {
        if (point[k] < graph->box_min[k]) {
            graph->box_min[k] = point[k];
        } else if (point[k] > graph->box_max[k]) {
            graph->box_max[k] = point[k];
        }
    }
}

// Recomputes the box from the vertices even when the valid flag is set. Returns 1 when there is no
// graph or no vertex to bound, -1 when memory runs out and 0 on success; several callers treat 1
// as harmless and only a negative result as failure.
int graph_compute_box(polygon_graph* graph) {
    if (graph == nullptr) return 1;
    if (graph->vertices == nullptr) {
        // A graph without vertices has no box, so the old arrays and both flags go together; a
        // flag left behind would vouch for numbers that no longer exist.
        sys_free(graph->box_min);
        sys_free(graph->box_max);
        graph->box_min = nullptr;
        graph->box_max = nullptr;
        graph->flags &= ~(graph_box_valid | graph_box_stale);
        return 1;
    }
    if (!box_alloc(graph)) return -1;
    // Seeding both corners with the first vertex sets up the minimum <= maximum state that
    // box_update depends on.
    point2_copy(graph->box_min, graph->vertices->coords);
    point2_copy(graph->box_max, graph->vertices->coords);
    for (const graph_vertex* v = graph->vertices->next; v != nullptr; v = v->next) {
        box_update(graph, v->coords);
    }
    graph->flags = (graph->flags | graph_box_valid) & ~graph_box_stale;
    return 0;
}

// Boxes the edges that carry at least one bit of mark, or all edges when mark is 0, and returns
// how many were taken. A result of 0 means the box is still inverted, with infinite bounds, so the
// count has to be checked before the box is used.
std::size_t edge_chain_box(const graph_edge* chain, std::uint32_t mark, double box[4]) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    box[0] = inf;
    box[1] = inf;
    box[2] = -inf;
    box[3] = -inf;
    std::size_t n = 0;
    for (const graph_edge* e = chain; e != nullptr; e = e->next) {
        if (mark != 0 && (e->flags & mark) == 0) continue;
        ++n;
        edge_box_widen(e, box);
    }
    return n;
}

double box_max_abs(const double box[4]) { return bounds_max_abs(box, box + 2, 2); }

// The largest distance from zero on any axis: minimum (-3, 1) and maximum (2, 5) give 5. fmax
// passes over a NaN operand, so a NaN bound does not spread into the result, and n = 0 gives 0.
double bounds_max_abs(const double* minimum, const double* maximum, int n) {
    double m = 0.0;
    for (int k = 0; k < n; ++k) {
        m = std::fmax(m, std::fabs(minimum[k]));
        m = std::fmax(m, std::fabs(maximum[k]));
    }
    return m;
}

double graph_box_max_abs(polygon_graph* graph, int* failure) {
    *failure = 0;
    if (graph == nullptr || graph->vertices == nullptr) {
        *failure = 1;
        return 0.0;
    }
    if ((graph->flags & graph_box_valid) == 0 || graph->box_min == nullptr ||
        graph->box_max == nullptr) {
        if (graph_compute_box(graph) != 0) {
            *failure = 1;
            return 0.0;
        }
    }
    return bounds_max_abs(graph->box_min, graph->box_max, 2);
}

// Gives a half size for graph_add_square that leaves a margin around the vertices: a largest
// coordinate of 4.2 gives 5 + 1 = 6, and exactly 4 gives 5 rather than 4, so the square does not
// touch the outermost vertex.
double graph_square_half_size(polygon_graph* graph, int* failure) {
    const double m = graph_box_max_abs(graph, failure);
    return *failure != 0 ? 0.0 : std::ceil(m) + 1.0;
}

// Returns 1 when the boxes share at least a point, 0 when they do not and -1 on failure. Boxes (0,
// 0)-(4, 4) and (3, 1)-(6, 2) give (3, 1, 4, 2). rect is meaningful only with a result of 1:
// otherwise it may be inverted or not written at all.
int graph_pair_overlap_box(polygon_graph* a, polygon_graph* b, double rect[4]) {
    if (a == nullptr || b == nullptr || rect == nullptr) return -1;
    for (polygon_graph* g : {a, b}) {
        if ((g->flags & graph_box_valid) != 0 && g->box_min != nullptr && g->box_max != nullptr) {
            continue;
        }
        const int r = graph_compute_box(g);
        // Null graphs were rejected above, so 1 can only mean a graph without vertices, which
        // overlaps nothing.
        if (r == 1) return 0;
        if (r != 0) return -1;
    }
    rect[0] = std::fmax(a->box_min[0], b->box_min[0]);
    rect[1] = std::fmax(a->box_min[1], b->box_min[1]);
    rect[2] = std::fmin(a->box_max[0], b->box_max[0]);
    rect[3] = std::fmin(a->box_max[1], b->box_max[1]);
    // <= lets boxes that merely touch count as overlapping, since a shared border can still carry
    // a touch or an overlap of edges.
    return rect[0] <= rect[2] && rect[1] <= rect[3] ? 1 : 0;
}

// Uses only boxes that are already valid and computes none, unlike graph_pair_overlap_box. A graph
// without one is passed over, so the result may cover a single graph; with neither, 1 is returned
// and rect is not written.
int graph_pair_joint_box(const polygon_graph* a, const polygon_graph* b, double rect[4]) {
    auto has_box = [](const polygon_graph* g) {
        return g != nullptr && (g->flags & graph_box_valid) != 0 && g->box_min != nullptr &&
               g->box_max != nullptr;
    };
    bool filled = false;
    for (const polygon_graph* g : {a, b}) {
        if (!has_box(g)) continue;
        if (!filled) {
            rect[0] = g->box_min[0];
            rect[1] = g->box_min[1];
            rect[2] = g->box_max[0];
            rect[3] = g->box_max[1];
            filled = true;
            continue;
        }
        rect[0] = std::fmin(rect[0], g->box_min[0]);
        rect[1] = std::fmin(rect[1], g->box_min[1]);
        rect[2] = std::fmax(rect[2], g->box_max[0]);
        rect[3] = std::fmax(rect[3], g->box_max[1]);
    }
    return filled ? 0 : 1;
}

// Tests the segments themselves, so a slanted edge whose own box overlaps rect does not count
// unless the segment reaches it. The first hit ends the walk.
int chain_meets_box(const graph_edge* chain, const double rect[4]) {
    for (const graph_edge* e = chain; e != nullptr; e = e->next) {
        if (segment_meets_box(rect, e->from->coords, e->to->coords)) return 1;
    }
    return 0;
}

// Adds the square with corners at ±h, to a new graph when none is given. The new box is simply the
// square, so the old vertices must lie inside it; graph_square_half_size supplies such an h.
// Everything is allocated before the graph's lists are touched, so an allocation failure leaves an
// existing graph's vertices, edges and flags as they were.
polygon_graph* graph_add_square(polygon_graph* graph, double h, graph_vertex* face1,
                                graph_vertex* face2) {
    const bool made = graph == nullptr;
    if (made) graph = graph_new(nullptr, nullptr, nullptr, 0);
    if (graph == nullptr) return nullptr;
    const bool winged = (graph->flags & graph_winged) != 0;
    // Corners in ring order from the bottom left, counter-clockwise.
    const double corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    // One entry per edge in corner order: bottom, right, top, left. The left edge runs downwards
    // from (-h, h) to (-h, -h), so it starts at its later end in vertex order and carries the
    // right-to-left bit although its x does not change.
    constexpr std::uint32_t edge_marks[4] = {
        edge_square | edge_horizontal | edge_ring_head | edge_closed, edge_square | edge_vertical,
        edge_square | edge_horizontal | edge_right_to_left,
        edge_square | edge_vertical | edge_right_to_left};
    graph_vertex* v[4] = {};
    graph_edge* e[4] = {};
    bool failed = false;
    for (int k = 0; k < 4 && !failed; ++k) {
        v[k] = graph_vertex_new(2, corners[k], nullptr, vertex_square_corner);
        failed = v[k] == nullptr;
    }
    for (int k = 0; k < 4 && !failed; ++k) {
        // The modulo closes the ring: edge 3 runs from corner 3 back to corner 0.
        e[k] = graph_edge_new(v[k], v[(k + 1) % 4], edge_marks[k], 0);
        failed = e[k] == nullptr;
        if (!failed && winged) {
            e[k]->aux = winged_record_new(0, nullptr, nullptr, nullptr, face1, face2);
            failed = e[k]->aux == nullptr;
            // The flag is set only once the record exists, so it never claims a record that failed
            // to allocate.
            if (!failed) e[k]->flags |= edge_has_winged;
        }
    }
    if (!failed && !box_alloc(graph)) failed = true;
    if (failed) {
        for (graph_edge* edge : e) {
            if (edge != nullptr) {
                // The auxiliary record has to go before its edge, which holds the only pointer to
                // it. The edges in turn go before the corners they refer to.
                edge_aux_release(edge);
                graph_edge_release(edge);
            }
        }
        for (graph_vertex* corner : v) (void)graph_vertex_free(corner);  // null accepted
        if (made) (void)graph_free(graph);                               // always 0
        return nullptr;
    }
    // Faces count their edge sides: face1 lies left of the square's edges, face2 right.
    if (face1 != nullptr) {
        face1->degree += 4;
        face1->out_degree += 4;
    }
    if (face2 != nullptr) {
        face2->degree += 4;
        face2->in_degree += 4;
    }
    // Old coordinates need no comparison because they lie within the square, so the box is
    // overwritten and marked valid without a pass over the vertices.
    graph->box_min[0] = -h;
    graph->box_min[1] = -h;
    graph->box_max[0] = h;
    graph->box_max[1] = h;
    graph->flags = (graph->flags | graph_box_valid) & ~graph_box_stale;
    // Vertex order (-h, -h), (-h, h), the old vertices, (h, -h), (h, h) keeps a sorted list
    // sorted when the old vertices lie inside.
    graph_vertex* old_vertices = graph->vertices;
    graph_vertex* head = nullptr;
    graph_vertex* tail = nullptr;
    chain_append(head, tail, v[0]);
    chain_append(head, tail, v[3]);
    if (old_vertices != nullptr) {
        tail->next = old_vertices;
        old_vertices->prev = tail;
        tail = chain_last(old_vertices);
    }
    chain_append(head, tail, v[1]);
    chain_append(head, tail, v[2]);
    // From here on the graph owns the corners, so the failure returns below do not free them.
    graph->vertices = head;
    if (winged) {
        // Each insertion puts its edge in front, so the ring goes in backwards.
        for (int k = 3; k >= 0; --k) {
            if (graph_edge_insert_placed(graph, e[k]) != 0) {
                // The edge itself is linked; the ones not yet placed are not the graph's.
                for (int j = k - 1; j >= 0; --j) {
                    edge_aux_release(e[j]);
                    graph_edge_release(e[j]);
                }
                return nullptr;
            }
        }
        return graph;
    }
    // The square's ring goes in front of the old edges as one unbroken run that starts with its
    // ring head, because rings are read as consecutive edges of the chain.
    graph_edge* old_edges = graph->edges;
    graph->edges = nullptr;
    graph_edge* edge_tail = nullptr;
    for (graph_edge* edge : e) chain_append(graph->edges, edge_tail, edge);
    edge_tail->next = old_edges;
    if (old_edges != nullptr) old_edges->prev = edge_tail;
    for (graph_edge* edge : e) {
        if ((graph->flags & graph_incidence) != 0) {
            if (graph_incidence_add(edge->from, edge) != 0 ||
                graph_incidence_add(edge->to, edge) != 0) {
                return nullptr;
            }
        }
    }
    // Without incidence lists the counts are set by hand: each corner ends one square edge and
    // starts the next, so it has one in, one out and a degree of 2.
    if ((graph->flags & graph_incidence) == 0) {
        for (graph_vertex* corner : v) {
            corner->degree = 2;
            corner->in_degree = 1;
            corner->out_degree = 1;
        }
    }
    return graph;
}

namespace {

// Recomputes the box after square removal when the graph had one.
int box_after_removal(polygon_graph* graph, bool had_box) {
    if (!had_box) return 0;
    return graph_compute_box(graph) < 0 ? -1 : 0;
}

}  // namespace

// Removes the first ring whose head carries the square bit, and therefore needs the ring heads
// intact. Having no such ring is an error, -1, whereas graph_remove_square_edges accepts a graph
// without square edges.
int graph_remove_square_ring(polygon_graph* graph) {
    if (graph == nullptr) return -1;
    graph_edge* head = graph->edges;
    while (head != nullptr &&
           ((head->flags & edge_ring_head) == 0 || (head->flags & edge_square) == 0)) {
        head = head->next;
    }
    if (head == nullptr) return -1;
    const bool had_box = (graph->flags & graph_box_valid) != 0;
    if (graph_ring_remove(graph, head, 1) != 0) return -1;
    return box_after_removal(graph, had_box);
}

int graph_remove_square_edges(polygon_graph* graph) {
    if (graph == nullptr) return -1;
    const bool had_box = (graph->flags & graph_box_valid) != 0;
    graph_edge* e = graph->edges;
    while (e != nullptr) {
        // The successor is fetched first because e may no longer be readable after its removal.
        graph_edge* next = e->next;
        if ((e->flags & edge_square) != 0 && graph_edge_remove(graph, e, 1) != 0) return -1;
        e = next;
    }
    return box_after_removal(graph, had_box);
}

// One null entry rejects the whole array; the vertices made up to that point are freed, so a null
// result leaves nothing behind.
polygon_graph* graph_from_point_array(const double* const* points, int count) {
    if (points == nullptr || count <= 0) return nullptr;
    graph_vertex* head = nullptr;
    graph_vertex* tail = nullptr;
    for (int i = 0; i < count; ++i) {
        graph_vertex* v =
            points[i] != nullptr ? graph_vertex_new(2, points[i], nullptr, 0) : nullptr;
        if (v == nullptr) {
            graph_vertex_list_free(head);
            return nullptr;
        }
        chain_append(head, tail, v);
    }
    return graph_from_vertex_chain(head, 1);
}

// Lists the ring's points as the head's start followed by the end of every edge. A closed triangle
// has 3 edges and gives 4 entries, the last repeating the first point. The entries point into the
// vertices, so they last only as long as the ring does; the array itself is the caller's to free.
int ring_point_refs(const graph_edge* head, const double*** out) {
    const int count = ring_edge_count(head);
    // At least two edges are required, which makes three entries.
    if (count + 1 < 3 || head->from == nullptr) return -1;
    auto* points = static_cast<const double**>(
        mem_alloc_zero(static_cast<std::size_t>(count + 1) * sizeof(const double*)));
    if (points == nullptr) return -1;
    points[0] = head->from->coords;
    const graph_edge* e = head;
    for (int k = 1; k <= count; ++k, e = e->next) {
        // The walk must find exactly count edges of this ring. A chain that ends early, or another
        // ring head after the first edge, means the ring is damaged.
        if (e == nullptr || (k > 1 && (e->flags & edge_ring_head) != 0) || e->to == nullptr) {
            sys_free(points);
            return -1;
        }
        points[k] = e->to->coords;
    }
    *out = points;
    return count + 1;
}

// Index 0 is the outer ring and j >= 1 the j-th hole. A missing ring gives 0 and a bad argument or
// damaged ring -1, so a caller can count j upwards until it gets 0. Clearing the output first
// leaves it null on each of these returns.
int holed_ring_points(const polygon_node* node, int j, const double*** out) {
    *out = nullptr;
    if (node == nullptr || j < 0) return -1;
    const graph_edge* ring = node->ring;
    if (j > 0) {
        const graph_cell* c = node->holes;
        // Starting at k = 1 makes j = 1 stay on the first cell, while j = 3 takes two steps.
        for (int k = 1; k < j && c != nullptr; ++k) c = c->next;
        ring = c != nullptr ? static_cast<const graph_edge*>(c->item) : nullptr;
    }
    if (ring == nullptr) return 0;
    return ring_point_refs(ring, out);
}

int polygon_holes_node_free(polygon_node* node) {
    if (node == nullptr) return 0;
    graph_cell_list_free_plain(node->holes);
    // Cleared before the release, so that the node no longer points at freed cells.
    node->holes = nullptr;
    return polygon_node_release(node);
}

// On success the source still holds the forwarding pointers: each edge's aux and each vertex's
// incidence word lead to the twin. The caller may map its own references through them, then must
// hand both saved vectors to graph_copy_restore before the source is used normally again. On
// failure the source is already restored.
polygon_graph* graph_copy_forwarding(polygon_graph* graph, std::vector<void*>* edge_words,
                                     std::vector<void*>* vertex_words) {
    if (graph == nullptr) return nullptr;
    // Save every word first, so that a failure later can always put them back.
    std::vector<void*> saved_edges;
    std::vector<void*> saved_vertices;
    try {
        for (const graph_edge* e = graph->edges; e != nullptr; e = e->next) {
            saved_edges.push_back(e->aux);
        }
        for (const graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
            saved_vertices.push_back(v->incidence);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    polygon_graph* copy =
        graph_new(nullptr, nullptr, nullptr, graph->flags & ~(graph_arranged | graph_incidence));
    bool failed = copy == nullptr;
    if (!failed && graph->box_min != nullptr && graph->box_max != nullptr) {
        failed = !box_alloc(copy);
        if (!failed) {
            point2_copy(copy->box_min, graph->box_min);
            point2_copy(copy->box_max, graph->box_max);
        }
    }
    graph_vertex* vertex_tail = nullptr;
    // Vertices go first, because the edge loop finds its new ends through the incidence words set
    // here.
    for (graph_vertex* v = graph->vertices; v != nullptr && !failed; v = v->next) {
        const std::int32_t counts[3] = {v->degree, v->in_degree, v->out_degree};
        graph_vertex* twin = graph_vertex_new(2, v->coords, counts, v->flags);
        if (twin == nullptr) {
            failed = true;
            break;
        }
        chain_append(copy->vertices, vertex_tail, twin);
        v->incidence = twin;
    }
    graph_edge* edge_tail = nullptr;
    chain_lookahead<const graph_edge> ahead(graph->edges, edge_prefetch_distance);
    for (graph_edge* e = graph->edges; e != nullptr && !failed; e = e->next) {
        // The lookahead only brings coming edges' ends into the cache early; the result does not
        // depend on it.
        edge_ends_prefetch(ahead.step());
        if (e->from == nullptr || e->to == nullptr) {
            failed = true;
            break;
        }
        // The copy carries no auxiliary records, so it does not claim any.
        graph_edge* twin =
            graph_edge_new(static_cast<graph_vertex*>(e->from->incidence),
                           static_cast<graph_vertex*>(e->to->incidence),
                           e->flags & ~(edge_has_cache | edge_has_winged), e->operand);
        if (twin == nullptr) {
            failed = true;
            break;
        }
        chain_append(copy->edges, edge_tail, twin);
        e->aux = twin;
    }
    if (failed) {
        // Words not yet overwritten are simply written back with their own value, so it does not
        // matter how far the copying got.
        graph_copy_restore(graph, saved_edges, saved_vertices);
        (void)graph_free(copy);  // always 0
        return nullptr;
    }
    if (edge_words != nullptr) *edge_words = std::move(saved_edges);
    if (vertex_words != nullptr) *vertex_words = std::move(saved_vertices);
    return copy;
}

// Words are matched to records purely by position, so nothing may be added to, removed from or
// reordered in either chain between the copying and this call.
void graph_copy_restore(polygon_graph* graph, const std::vector<void*>& edge_words,
                        const std::vector<void*>& vertex_words) {
    std::size_t i = 0;
    for (graph_edge* e = graph->edges; e != nullptr && i < edge_words.size(); e = e->next) {
        e->aux = edge_words[i++];
    }
    i = 0;
    for (graph_vertex* v = graph->vertices; v != nullptr && i < vertex_words.size(); v = v->next) {
        v->incidence = vertex_words[i++];
    }
}

polygon_graph* graph_copy(polygon_graph* graph) {
    std::vector<void*> edge_words;
    std::vector<void*> vertex_words;
    polygon_graph* copy = graph_copy_forwarding(graph, &edge_words, &vertex_words);
    if (copy != nullptr) graph_copy_restore(graph, edge_words, vertex_words);
    return copy;
}

// One step around v in the winged records. Null means that e has no record or does not end at v.
// For a loop edge both ends match and the from side is the one followed.
graph_edge* edge_next_around(const graph_edge* e, const graph_vertex* v) {
    if (e == nullptr) return nullptr;
    const winged_record* w = edge_winged(e);
    if (w == nullptr) return nullptr;
    if (e->from == v) return w->next_at_from;
    if (e->to == v) return w->next_at_to;
    return nullptr;
}

void edge_set_next_around(graph_edge* e, const graph_vertex* v, graph_edge* next) {
    winged_record* w = edge_winged(e);
    if (w == nullptr) return;
    // Two separate tests rather than an else, so that a loop edge has both of its links set.
    if (e->from == v) w->next_at_from = next;
    if (e->to == v) w->next_at_to = next;
}

// The records link one way only, so the predecessor is found by walking round until an edge points
// back at e. With the order e, a, b, e the third step returns b; an edge alone at v returns
// itself. Limiting the walk to v's degree ends it even if the links never lead back to e.
graph_edge* edge_prev_around(graph_edge* e, const graph_vertex* v) {
    if (e == nullptr || v == nullptr) return nullptr;
    graph_edge* current = e;
    for (std::int32_t steps = 0; steps < v->degree; ++steps) {
        graph_edge* next = edge_next_around(current, v);
        if (next == nullptr) return nullptr;
        if (next == e) return current;
        current = next;
    }
    return nullptr;
}

// A result of 1 has two meanings for ownership: with a missing argument or edge end the edge was
// not linked and stays with the caller, while after a failed placing it is already in the graph's
// chain. graph_add_square passes only complete edges, so there a failure always means linked.
int graph_edge_insert_placed(polygon_graph* graph, graph_edge* e) {
    if (graph == nullptr || e == nullptr || e->from == nullptr || e->to == nullptr) return 1;
    // Linked first, so that the graph owns the edge whatever the placing gives.
    graph->edges = chain_push_front(graph->edges, e);
    if (graph_rotation_place(e->from, e) != 0) return 1;
    // A loop edge has a single vertex and is placed there just once.
    if (e->to != e->from && graph_rotation_place(e->to, e) != 0) return 1;
    return 0;
}

}  // namespace tarnwick
