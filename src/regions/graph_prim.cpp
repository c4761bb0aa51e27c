// Graph primitives of the region library: ring cutting, extraction, reversal and collapse,
// incidence lists and the rotation around a vertex, parity pairing of vertices and the small
// value routines. Incidence cells are put in front of a vertex's list; a loop edge gets one cell
// when the lists are filled and two when it is added later.
#include "regions/graph_prim.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "regions/edge_class.h"
#include "regions/graph_util.h"

namespace tarnwick {

namespace {

// Testing the low bit also works for negative counts, where n % 2 would give -1: -3 & 1 is 1.
bool is_odd(std::int32_t n) { return (n & 1) != 0; }

// Puts a cell naming the edge in front of the vertex's incidence list; false without memory.
bool incidence_push(graph_vertex* v, graph_edge* e) {
    graph_cell* cell = graph_cell_new(0, e);
    if (cell == nullptr) return false;
    v->incidence = chain_push_front(vertex_cells(v), cell);
    return true;
}

}  // namespace

// Runs to the end of the chain, not of the ring, so a ring has to be cut out first if only its own
// edges are to change.
int chain_set_operand(graph_edge* first, std::int32_t value) {
    for (graph_edge* e = first; e != nullptr; e = e->next) e->operand = value;
    return 0;
}

graph_vertex* chain_unlink_vertex(graph_vertex* head, graph_vertex* v) {
    // Unlinking comes first because it reads v's links to join the two neighbours.
    head = chain_unlink(head, v);
    (void)graph_vertex_release(v);  // 1 only for a null vertex
    return head;
}

// Only the edges after head are tested for edge_ring_head. The result is therefore the same
// whether or not head carries the flag, and an edge from the middle of a ring gives that ring's
// last edge.
graph_edge* ring_last_edge(graph_edge* head) {
    if (head == nullptr) return nullptr;
    graph_edge* last = head;
    while (last->next != nullptr && (last->next->flags & edge_ring_head) == 0) last = last->next;
    return last;
}

// Gives -1 both for null and for an edge that does not start a ring, so a valid count is at least
// 1.
int ring_edge_count(const graph_edge* head) {
    if (head == nullptr || (head->flags & edge_ring_head) == 0) return -1;
    int n = 1;
    for (const graph_edge* e = head->next; e != nullptr && (e->flags & edge_ring_head) == 0;
         e = e->next) {
        ++n;
    }
    return n;
}

// Differs from ring_edge_count only for null, which counts as 0 here; an edge that is not a ring
// head still gives -1.
int ring_edge_count2(const graph_edge* head) { return head == nullptr ? 0 : ring_edge_count(head); }

// Returns the new head of the list. With the chain a1 a2 b1 b2 c1 and head b1, a2 and c1 are
// joined and a1 is returned; with head a1 the result is b1. Everything from head up to the next
// ring head goes, so head should be the ring's first edge.
graph_edge* ring_cut_out(graph_edge* list, graph_edge* head) {
    if (head == nullptr) return list;
    graph_edge* last = ring_last_edge(head);
    graph_edge* before = head->prev;
    graph_edge* after = last->next;
    if (before != nullptr) {
        before->next = after;
    } else if (list == head) {
        list = after;
    }
    if (after != nullptr) after->prev = before;
    // Clearing both outer links makes the ring a chain of its own, so chain-wide calls such as
    // chain_reverse or chain_flags_or stay within it.
    head->prev = nullptr;
    last->next = nullptr;
    return list;
}

// A null graph counts as success and leaves an empty order whose graph() is null.
bool vertex_chain_order::take(const polygon_graph* graph) {
    forget();
    if (graph == nullptr) return true;
    try {
        std::size_t at = 0;
        for (const graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
            by_address_.emplace_back(v, at++);
        }
    } catch (const std::bad_alloc&) {
        forget();
        return false;
    }
    // Sorting by address lets place() use a binary search; the chain position travels along as the
    // second member. std::less gives a total order even for pointers into unrelated allocations,
    // which a plain < does not promise.
    std::sort(by_address_.begin(), by_address_.end(), [](const auto& a, const auto& b) {
        return std::less<const graph_vertex*>()(a.first, b.first);
    });
    // Set only once the table is complete, so a graph() that matches means a usable order.
    graph_ = graph;
    return true;
}

// Compares addresses only and never reads through v. When v is not found, *at is left untouched.
bool vertex_chain_order::place(const graph_vertex* v, std::size_t* at) const {
    const auto before = [](const auto& a, const graph_vertex* b) {
        return std::less<const graph_vertex*>()(a.first, b);
    };
    const auto it = std::lower_bound(by_address_.begin(), by_address_.end(), v, before);
    if (it == by_address_.end() || it->first != v) return false;
    *at = it->second;
    return true;
}

namespace {

// A vertex with its place in the vertex chain.
struct placed_vertex {
    // Serves only to order vertices against one another. Taken from a vertex_chain_order it is the
    // place at the time of taking, so gaps appear once vertices have left the chain.
    std::size_t at;
    graph_vertex* v;
};

// The distinct end vertices of the edges from head on, in vertex chain order, into out; a vertex
// that is not in the chain is left out, as a walk along the chain never meets it. Without a
// usable order the chain is walked until it has passed all of them. false without memory.
bool edge_ends_in_chain_order(const polygon_graph* graph, const graph_edge* head,
                              const vertex_chain_order* order, std::vector<placed_vertex>* out) {
    out->clear();
    try {
        std::vector<graph_vertex*> ends;
        for (const graph_edge* e = head; e != nullptr; e = e->next) {
            ends.push_back(e->from);
            ends.push_back(e->to);
        }
        // Each vertex usually occurs as an end of two ring edges: the triangle ab, bc, ca gives a
        // b b c c a, which shrinks to a b c. The sorted array is also what the binary search in
        // the chain walk below needs.
        std::sort(ends.begin(), ends.end(), std::less<graph_vertex*>());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
        out->reserve(ends.size());
        if (order != nullptr && order->graph() == graph) {
            bool all_placed = true;
            for (graph_vertex* v : ends) {
                std::size_t at = 0;
                // One vertex unknown to the order makes the whole order unusable here, since the
                // vertex may have joined the chain later. The partial result is dropped and the
                // chain is walked instead.
                all_placed = all_placed && order->place(v, &at);
                if (!all_placed) break;
                out->push_back({at, v});
            }
            if (all_placed) {
                const auto earlier = [](const placed_vertex& a, const placed_vertex& b) {
                    return a.at < b.at;
                };
                std::sort(out->begin(), out->end(), earlier);
                return true;
            }
            out->clear();
        }
        // Counts the ends still to be met, so the walk stops early once all are found. An end that
        // is not in the chain keeps it above zero, and the walk then runs to the chain's end.
        std::size_t left = ends.size();
        std::size_t at = 0;
        for (graph_vertex* v = graph->vertices; v != nullptr && left > 0; v = v->next, ++at) {
            if (std::binary_search(ends.begin(), ends.end(), v, std::less<graph_vertex*>())) {
                out->push_back({at, v});
                --left;
            }
        }
    } catch (const std::bad_alloc&) {
        out->clear();
        return false;
    }
    return true;
}

}  // namespace

polygon_graph* ring_extract_graph(polygon_graph* graph, graph_edge* head, vertex_copy_fn copy,
                                  int* error, const vertex_chain_order* order) {
    *error = 0;
    if (graph == nullptr || head == nullptr || copy == nullptr ||
        (graph->flags & graph_incidence) == 0 || (head->flags & edge_ring_head) == 0) {
        *error = 1;
        return nullptr;
    }
    // The cut must come before the marking below: chain_flags_or runs to the end of the chain and
    // would otherwise mark the following rings too.
    graph->edges = ring_cut_out(graph->edges, head);
    // The incidence flag is carried over because moved vertices keep their lists and copied ones
    // are given cells through graph_incidence_add. The sorted and box marks are not passed on.
    polygon_graph* ring =
        graph_new(nullptr, head, nullptr, graph->flags & ~(graph_sorted | graph_box_valid));
    if (ring == nullptr) {
        // Without a new graph the ring goes back to the front of the edge chain, not to its old
        // place. The second ring_last_edge call already sees the rejoined chain and relies on the
        // remaining edges starting with a ring head.
        ring_last_edge(head)->next = graph->edges;
        if (graph->edges != nullptr) graph->edges->prev = ring_last_edge(head);
        graph->edges = head;
        *error = 1;
        return nullptr;
    }
    graph_vertex* tail = nullptr;
    auto append = [&](graph_vertex* v) { chain_append(ring->vertices, tail, v); };
    // This was the last ring, so no vertex can be shared: those with edges move over as they are,
    // without marks or copies, and vertices of degree 0 stay behind.
    if (graph->edges == nullptr) {
        graph_vertex* v = graph->vertices;
        while (v != nullptr) {
            // Read before the move, because chain_unlink and append both overwrite v's links.
            graph_vertex* next = v->next;
            if (v->degree != 0) {
                graph->vertices = chain_unlink(graph->vertices, v);
                append(v);
            }
            v = next;
        }
        return ring;
    }
    (void)chain_flags_or(head, edge_mark_high);
    // Only the ring's own vertices meet its marked edges (the mark is a temporary one that no
    // other edge of the graph carries), so visiting just them in chain order does what a walk
    // along the whole chain would: a set split ring by ring would otherwise walk the chain for
    // every ring.
    std::vector<placed_vertex> ring_vertices;
    bool failed = !edge_ends_in_chain_order(graph, head, order, &ring_vertices);
    std::vector<graph_edge*> marked;
    for (const placed_vertex& placed : ring_vertices) {
        if (failed) break;
        graph_vertex* v = placed.v;
        // If all cells are marked, the vertex belongs to this ring alone and is moved. If only
        // some are, it is shared: the original stays in the graph and a twin takes over the ring's
        // edges.
        bool any_marked = false;
        bool all_marked = true;
        for (graph_cell* c = vertex_cells(v); c != nullptr; c = c->next) {
            if ((cell_edge(c)->flags & edge_mark_high) != 0) {
                any_marked = true;
            } else {
                all_marked = false;
            }
        }
        if (any_marked && all_marked) {
            graph->vertices = chain_unlink(graph->vertices, v);
            append(v);
        } else if (any_marked) {
            graph_vertex* twin = copy(v);
            if (twin == nullptr) {
                failed = true;
                break;
            }
            // Appended at once, so that from here on the twin belongs to the new graph, also when
            // a later step fails.
            append(twin);
            try {
                // The edges are gathered first because graph_incidence_remove frees cells of the
                // very list being walked. Each edge is kept once: a loop edge may have two cells,
                // but one removal takes both, and a second would fail.
                marked.clear();
                for (graph_cell* c = vertex_cells(v); c != nullptr; c = c->next) {
                    graph_edge* e = cell_edge(c);
                    if ((e->flags & edge_mark_high) == 0) continue;
                    bool seen = false;
                    for (graph_edge* m : marked) seen = seen || m == e;
                    if (!seen) marked.push_back(e);
                }
            } catch (const std::bad_alloc&) {
                failed = true;
                break;
            }
            for (graph_edge* e : marked) {
                // The order matters: removal needs the edge to name v as an end, both for its
                // check and for the counts, while graph_incidence_add needs it to name the twin.
                // The ends are therefore switched between the two calls.
                if (graph_incidence_remove(v, e) != 0) {
                    failed = true;
                    break;
                }
                if (e->from == v) e->from = twin;
                if (e->to == v) e->to = twin;
                if (graph_incidence_add(twin, e) != 0) {
                    failed = true;
                    break;
                }
            }
        }
    }
    (void)chain_flags_and(ring->edges, ~edge_mark_high);
    // Unlike after a failed graph_new, nothing is put back here: the ring's edges and the vertices
    // moved so far go with the new graph.
    if (failed) {
        (void)graph_destroy(ring);  // always 0
        *error = 1;
        return nullptr;
    }
    return ring;
}

// Four vertices give three edges, or four with closing; an empty chain gives a graph without
// edges. The degrees are added to what the vertices already hold, so they should arrive at zero.
// No incidence lists are built.
polygon_graph* graph_from_vertex_chain(graph_vertex* vertices, int closing) {
    polygon_graph* graph = graph_new(nullptr, nullptr, vertices, 0);
    if (graph == nullptr) {
        graph_vertex_list_free(vertices);
        return nullptr;
    }
    graph_edge* tail = nullptr;
    auto add_edge = [&](graph_vertex* p, graph_vertex* q) {
        graph_edge* e = graph_edge_new(p, q, 0, 0);
        if (e == nullptr) return false;
        // Only the first edge is the ring's head, and a null tail identifies it.
        if (tail == nullptr) e->flags = edge_ring_head | (closing != 0 ? edge_closed : 0U);
        chain_append(graph->edges, tail, e);
        ++p->degree;
        ++p->out_degree;
        ++q->degree;
        ++q->in_degree;
        return true;
    };
    // Starting at the first vertex lets a single vertex with closing get a loop edge, which brings
    // its degree to 2, one out and one in.
    graph_vertex* last = vertices;
    for (graph_vertex* p = vertices; p != nullptr && p->next != nullptr; p = p->next) {
        if (!add_edge(p, p->next)) {
            (void)graph_destroy(graph);  // always 0
            return nullptr;
        }
        last = p->next;
    }
    if (closing != 0 && vertices != nullptr && !add_edge(last, vertices)) {
        (void)graph_destroy(graph);  // always 0
        return nullptr;
    }
    return graph;
}

// The ring ends up at the front of the edge chain. Edges e1 e2 e3 become e3 e2 e1, each with its
// ends swapped.
int ring_reverse(polygon_graph* graph, graph_edge* head) {
    if (graph == nullptr || head == nullptr) return 1;
    graph->edges = ring_cut_out(graph->edges, head);
    // The head marks must move to the new first edge. Left on the old head, now the last edge,
    // edge_ring_head would split the ring there.
    const std::uint32_t marks = head->flags & edge_head_marks;
    head->flags &= ~edge_head_marks;
    // A failure is only reported at the end: the links are still reversed and the ring is put
    // back, but the edges from the failing one on keep their direction.
    const int failed = graph_edges_reverse(head);
    graph_edge* new_head = chain_reverse(head);
    new_head->flags |= marks;
    head->next = graph->edges;
    if (graph->edges != nullptr) graph->edges->prev = head;
    graph->edges = new_head;
    return failed != 0 ? 1 : 0;
}

// The degree stays the same, as one end turns from outgoing to incoming and the other the opposite
// way; for a loop the four changes cancel out. Incidence cells need no change, because they name
// the edge and not its direction.
int graph_edge_reverse(graph_edge* e) {
    if (e == nullptr || e->from == nullptr || e->to == nullptr) return 1;
    graph_vertex* old_from = e->from;
    graph_vertex* old_to = e->to;
    e->from = old_to;
    e->to = old_from;
    --old_from->out_degree;
    ++old_from->in_degree;
    --old_to->in_degree;
    ++old_to->out_degree;
    e->flags ^= edge_right_to_left;
    return 0;
}

// Stops at the first edge that lacks an end; the edges before it stay reversed.
int graph_edges_reverse(graph_edge* first) {
    for (graph_edge* e = first; e != nullptr; e = e->next) {
        if (graph_edge_reverse(e) != 0) return 1;
    }
    return 0;
}

// With k 0 the from vertex is merged into the to vertex, with any other k the reverse. The merge
// comes before the edge's cells are removed, so that all of them are looked for in the survivor's
// list.
int graph_edge_collapse(polygon_graph* graph, graph_edge* e, int k) {
    if (graph == nullptr || e == nullptr || (graph->flags & graph_incidence) == 0) return 1;
    graph_vertex* gone = k == 0 ? e->from : e->to;
    graph_vertex* survivor = k == 0 ? e->to : e->from;
    if (gone == nullptr || survivor == nullptr) return 1;
    // A loop edge has nothing to merge.
    if (gone != survivor && vertex_merge_into(survivor, gone) != 0) return 1;
    if (graph_incidence_remove(survivor, e) != 0) return 1;
    // Marks of a ring head are lost with the edge; ring_collapse_marked passes them on before it
    // calls this.
    graph->edges = chain_unlink(graph->edges, e);
    edge_aux_release(e);
    graph_edge_release(e);
    return 0;
}

// An edge with a flag of mask_a loses its from vertex, one with only mask_b its to vertex. If the
// first two of e1 e2 e3 match, *head moves to e2 and then to e3; if all three match, it ends as
// null.
int ring_collapse_marked(polygon_graph* graph, graph_edge** head, std::uint32_t mask_a,
                         std::uint32_t mask_b) {
    if (head == nullptr || *head == nullptr) return 0;
    const std::uint32_t marks = (*head)->flags & edge_head_marks;
    // Found before anything is removed, because it is the first edge of the next ring and marks
    // where the walk must end.
    graph_edge* stop = ring_last_edge(*head)->next;
    graph_edge* e = *head;
    while (e != nullptr && e != stop) {
        // Read first, since the collapse releases e.
        graph_edge* next = e->next;
        if ((e->flags & (mask_a | mask_b)) != 0) {
            if (e == *head) {
                if (next != nullptr && next != stop) {
                    *head = next;
                    next->flags |= marks;
                } else {
                    *head = nullptr;
                }
            }
            const int k = (e->flags & mask_a) != 0 ? 0 : 1;
            if (graph_edge_collapse(graph, e, k) != 0) return 1;
        }
        e = next;
    }
    return 0;
}

int graph_incidence_build(polygon_graph* graph) {
    if (graph == nullptr || (graph->flags & graph_incidence) != 0) return 0;
    // In a winged graph a vertex's incidence field holds an edge, as graph_rotation_insert sets
    // it, so it cannot also hold a list of cells.
    if ((graph->flags & graph_winged) != 0) return 1;
    if (graph_incidence_fill(graph->vertices, graph->edges) != 0) {
        // Do not leave half-built lists behind an unset mark.
        graph_incidence_free_lists(graph->vertices);
        return 1;
    }
    graph->flags |= graph_incidence;
    return 0;
}

// Recounts all degrees from zero and overwrites the list pointers without freeing anything, so old
// lists must be gone already. A loop edge adds 2 to the degree but only one cell. On failure the
// lists stay partly built, and graph_incidence_build frees them.
int graph_incidence_fill(graph_vertex* vertices, graph_edge* edges) {
    for (graph_vertex* v = vertices; v != nullptr; v = v->next) {
        v->incidence = nullptr;
        v->degree = 0;
        v->in_degree = 0;
        v->out_degree = 0;
    }
    for (graph_edge* e = edges; e != nullptr; e = e->next) {
        if (e->from == nullptr || e->to == nullptr) return 1;
        ++e->from->degree;
        ++e->from->out_degree;
        if (!incidence_push(e->from, e)) return 1;
        ++e->to->degree;
        ++e->to->in_degree;
        if (e->to != e->from && !incidence_push(e->to, e)) return 1;
    }
    return 0;
}

int graph_incidence_drop(polygon_graph* graph) {
    if (graph != nullptr && (graph->flags & graph_incidence) != 0) {
        graph_incidence_free_lists(graph->vertices);
        graph->flags &= ~graph_incidence;
    }
    return 0;
}

// The degree counts are kept; only the cells go.
void graph_incidence_free_lists(graph_vertex* vertices) {
    for (graph_vertex* v = vertices; v != nullptr; v = v->next) {
        graph_cell_list_free_plain(vertex_cells(v));
        v->incidence = nullptr;
    }
}

// Serves one end vertex per call, so an ordinary edge needs a call for each end; a loop gets both
// cells from one call. The counts go up before the cell is made and stay raised if memory runs
// out.
int graph_incidence_add(graph_vertex* v, graph_edge* e) {
    if (v == nullptr || e == nullptr || (e->from != v && e->to != v)) return 1;
    if (e->from == v) {
        ++v->out_degree;
        ++v->degree;
        if (!incidence_push(v, e)) return 1;
    }
    if (e->to == v) {
        ++v->in_degree;
        ++v->degree;
        if (!incidence_push(v, e)) return 1;
    }
    return 0;
}

// Takes up to two cells, because a loop may have one or two. The counts follow the edge's ends and
// not the cells found, so a loop lowers the degree by 2 either way. If no cell is found, the
// counts stay as they are.
int graph_incidence_remove(graph_vertex* v, graph_edge* e) {
    if (v == nullptr || e == nullptr || (e->from != v && e->to != v)) return 1;
    int found = 0;
    graph_cell* c = vertex_cells(v);
    while (c != nullptr && found < 2) {
        graph_cell* next = c->next;
        if (c->item == e) {
            v->incidence = graph_cell_unlink_free(vertex_cells(v), c, nullptr);
            ++found;
        }
        c = next;
    }
    if (found == 0) return 1;
    vertex_count_ends(v, e, -1);
    return 0;
}

int graph_incidence_sort_vertex(graph_vertex* v) {
    if (v == nullptr) return 1;
    const int n = chain_count(vertex_cells(v));
    // One or two edges have the same cyclic order however they are listed, so there is nothing to
    // sort.
    if (n < 3) return 0;
    std::vector<graph_edge*> edges;
    try {
        edges.reserve(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    for (graph_cell* c = vertex_cells(v); c != nullptr; c = c->next) edges.push_back(cell_edge(c));
    if (edge_array_sort_angular(edges.data(), n) != 0) return 1;
    std::size_t i = 0;
    // The cells stay linked as they are and only the edges they name are reassigned. As the sort
    // worked on a copy, its failure leaves the list unchanged.
    for (graph_cell* c = vertex_cells(v); c != nullptr; c = c->next) c->item = edges[i++];
    return 0;
}

int graph_incidence_sort_all(graph_vertex* vertices) {
    incidence_lookahead lookahead(vertices);
    for (graph_vertex* v = vertices; v != nullptr; v = v->next) {
        lookahead.step();
        if (graph_incidence_sort_vertex(v) != 0) return 1;
    }
    return 0;
}

// A positive side puts e after the neighbour, any other side before it. The counts are raised
// before the neighbours are checked, so a later failure leaves them raised.
int graph_rotation_insert(graph_vertex* v, graph_edge* neighbour, int side, graph_edge* e) {
    if (v == nullptr || e == nullptr) return 1;
    winged_record* w = edge_winged(e);
    if (w == nullptr) return 1;
    const bool at_from = e->from == v;
    const bool at_to = e->to == v;
    if (!at_from && !at_to) return 1;
    vertex_count_ends(v, e, 1);
    if (neighbour == nullptr) {
        // The first edge at a vertex follows itself, which closes a rotation of one.
        if (at_from) w->next_at_from = e;
        if (at_to) w->next_at_to = e;
        v->incidence = e;
        return 0;
    }
    graph_edge* before = neighbour;
    graph_edge* after = nullptr;
    if (side > 0) {
        after = edge_next_around(neighbour, v);
    } else {
        after = neighbour;
        before = edge_prev_around(neighbour, v);
    }
    if (before == nullptr || after == nullptr || edge_winged(before) == nullptr ||
        (before->from != v && before->to != v)) {
        return 1;
    }
    // With the rotation p, q and e put after p, e is linked to q and p to e. If p is alone, it is
    // its own successor, and the same two steps give p, e, p.
    edge_set_next_around(e, v, after);
    edge_set_next_around(before, v, e);
    // An edge put before the entry becomes the entry, so the walk in graph_rotation_place still
    // starts at the first edge in angular order.
    if (side <= 0 && after == vertex_entry(v)) v->incidence = e;
    return 0;
}

int graph_rotation_place(graph_vertex* v, graph_edge* e) {
    if (v == nullptr || e == nullptr) return 1;
    graph_edge* entry = vertex_entry(v);
    if (entry == nullptr) return graph_rotation_insert(v, nullptr, 0, e);
    graph_edge* p = entry;
    // A sound rotation returns to its entry within the vertex's degree.
    for (std::int32_t steps = 0; steps <= v->degree; ++steps) {
        // With the rotation a, b, c from entry a, an e that compares 1 with a and -1 with b goes
        // before b. If it compares 1 with all three, the walk comes back to a and e goes after c.
        // Equal edges go in front of the one they match.
        const int order = edge_angle_compare(e, p);
        if (order > 1 || order < -1) return 1;
        if (order <= 0) return graph_rotation_insert(v, p, -1, e);
        graph_edge* next = edge_next_around(p, v);
        if (next == nullptr) return 1;
        if (next == entry) return graph_rotation_insert(v, p, 1, e);
        p = next;
    }
    return 1;
}

// The vertices leave the graph in their old order and the returned chain belongs to the caller.
// Edges are not touched, so for a degree other than 0 they still point at the extracted vertices.
graph_vertex* graph_extract_vertices_by_degree(polygon_graph* graph, std::int32_t degree) {
    if (graph == nullptr) return nullptr;
    graph_vertex* head = nullptr;
    graph_vertex* tail = nullptr;
    graph_vertex* v = graph->vertices;
    while (v != nullptr) {
        graph_vertex* next = v->next;
        if (v->degree == degree) {
            graph->vertices = chain_unlink(graph->vertices, v);
            chain_append(head, tail, v);
        }
        v = next;
    }
    return head;
}

// An empty graph counts as even; only a null one gives -1.
int graph_all_degrees_even(const polygon_graph* graph) {
    if (graph == nullptr) return -1;
    for (const graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
        if (is_odd(v->degree)) return 0;
    }
    return 1;
}

int graph_count_vertices_above(const polygon_graph* graph, std::int32_t value) {
    if (graph == nullptr) return -1;
    int n = 0;
    for (const graph_vertex* v = graph->vertices; v != nullptr; v = v->next) {
        if (v->degree > value) ++n;
    }
    return n;
}

int graph_pair_odd_vertices(polygon_graph* graph) {
    if (graph == nullptr || (graph->flags & graph_incidence) == 0) return 1;
    for (graph_vertex* u = graph->vertices; u != nullptr; u = u->next) {
        if (!is_odd(u->degree)) continue;
        // An odd degree means out and in differ, so one comparison tells which is short. The new
        // edge leaves u if u lacks outgoing edges: u with 1 out, 2 in and a partner with 2 out, 1
        // in both end at 2 and 2.
        const bool u_short = u->out_degree < u->in_degree;
        graph_vertex* partner = nullptr;
        graph_vertex* first_odd = nullptr;
        for (graph_vertex* w = u->next; w != nullptr; w = w->next) {
            if (!is_odd(w->degree)) continue;
            if (first_odd == nullptr) first_odd = w;
            if ((w->out_degree < w->in_degree) != u_short) {
                partner = w;
                break;
            }
        }
        // Without a vertex of the opposite imbalance the first later odd one is taken, which evens
        // both degrees but not the partner's balance. The partner is then even and is skipped when
        // the outer loop reaches it.
        if (partner == nullptr) partner = first_odd;
        if (partner == nullptr) return 1;
        graph_edge* e =
            u_short ? graph_edge_new(u, partner, 0, 0) : graph_edge_new(partner, u, 0, 0);
        if (e == nullptr) return 1;
        // The edge is added without edge_ring_head, so the new edges at the front of the chain do
        // not form rings yet.
        graph->edges = chain_push_front(graph->edges, e);
        if (graph_incidence_add(e->from, e) != 0 || graph_incidence_add(e->to, e) != 0) return 1;
    }
    return 0;
}

int graph_close_odd_verticals(polygon_graph* graph) {
    if (graph == nullptr) return 1;
    graph_vertex* group = graph->vertices;
    while (group != nullptr) {
        graph_vertex* group_end = vertex_next_x_group(group);
        // Each odd vertex is joined to the next of its group, which hands the oddness upward:
        // degrees 1, 2, 1 become 2, 3, 1 and then 2, 4, 2, once each insert has counted both ends.
        // The last vertex gets no edge of its own, so it ends even only if the group's degrees sum
        // to an even number.
        for (graph_vertex* lower = group; lower != nullptr && lower->next != group_end;
             lower = lower->next) {
            if (!is_odd(lower->degree)) continue;
            graph_vertex* upper = lower->next;
            const bool upward = lower->out_degree < lower->in_degree;
            std::uint32_t flags = edge_vertical | edge_has_winged;
            if (!upward) flags |= edge_right_to_left;
            if ((lower->flags & vertex_square_corner) != 0 &&
                (upper->flags & vertex_square_corner) != 0) {
                flags |= edge_square;
            }
            graph_edge* e = upward ? graph_edge_new(lower, upper, flags, 0)
                                   : graph_edge_new(upper, lower, flags, 0);
            if (e == nullptr) return 1;
            e->aux = winged_record_new(0, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (e->aux == nullptr) {
                // The flag promises a record in aux, so it is withdrawn before the edge is
                // released without one.
                e->flags &= ~edge_has_winged;
                graph_edge_release(e);
                return 1;
            }
            if (graph_edge_insert_placed(graph, e) != 0) return 1;
        }
        group = group_end;
    }
    return 0;
}

// The arguments cannot be swapped when one lies below -1: (-2, 1) gives 1, but (1, -2) gives 2.
int side_combine(int a, int b) {
    if (a > 1 || b > 1) return 2;
    if (a < -1) {
        if (b == a) return 2;
        if (b == 1) return 1;
        return b == -1 ? -1 : 2;
    }
    if (b < -1) return 2;
    // For values from -1 to 1 the result is 1 if b is greater than a and -1 if it is smaller.
    // Equal values give 0 for two zeros and 2 otherwise: (1, 0) reads table[2][1], which is -1,
    // and (1, 1) gives 2.
    static constexpr int table[3][3] = {{2, 1, 1}, {-1, 0, 1}, {-1, -1, 2}};
    return table[a + 1][b + 1];
}

// A NaN equals itself here if the bits agree, unlike with ==.
int same_bits64(const double* a, const double* b) {
    return std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b) ? 1 : 0;
}

void point2_copy(double* destination, const double* source) {
    destination[0] = source[0];
    destination[1] = source[1];
}

void record24_copy(std::uint32_t* destination, const std::uint32_t* source) {
    // Copies 6 words of 4 bytes, 24 in all; memmove allows the two records to overlap.
    std::memmove(destination, source, 6 * sizeof(std::uint32_t));
}

}  // namespace tarnwick
