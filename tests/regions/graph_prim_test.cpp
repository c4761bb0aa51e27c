// Graph primitives: chains, ring reversal, extraction and collapse, incidence lists, the
// rotation around a vertex, parity pairing, side combination and the quicksort.
#include "regions/graph_prim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "testkit/region_kit.h"
#include "regions/graph_util.h"
#include "regions/segment_arith.h"

namespace region_test {
namespace {

using namespace tarnwick;

// The return code tells where the record landed: -1 when it became the head, 1 when it became the
// tail, 0 in between, -2 when the call is refused. The vertices are chained without a graph, so
// the test frees them itself at the end.
TEST(Chains, InsertReportsItsPlace) {
    graph_vertex* chain = vertex_chain({{0, 0}, {1, 0}});
    graph_vertex* a = chain;
    graph_vertex* b = chain->next;
    graph_vertex* front = vertex_chain({{-1, 0}});
    graph_vertex* back = vertex_chain({{2, 0}});
    graph_vertex* middle = vertex_chain({{0.5, 0}});
    EXPECT_EQ(chain_insert(a, -1, front), -1) << "before the first record";
    EXPECT_EQ(chain_insert(b, 1, back), 1) << "after the last record";
    EXPECT_EQ(chain_insert(a, 1, middle), 0);
    // Both refused calls, one with side 0 and one with a null anchor, pass a record that is
    // already linked. The count of five and the order of xs below therefore also show that a
    // refusal disturbs no links.
    EXPECT_EQ(chain_insert(a, 0, middle), -2);
    EXPECT_EQ(chain_insert<graph_vertex>(nullptr, 1, middle), -2);
    EXPECT_EQ(chain_count(front), 5);
    std::vector<double> xs;
    for (graph_vertex* v = front; v != nullptr; v = v->next) xs.push_back(v->coords[0]);
    EXPECT_EQ(xs, (std::vector<double>{-1, 0, 0.5, 1, 2}));
    graph_vertex* reversed = chain_reverse(front);
    EXPECT_EQ(reversed, back) << "the old last record is the new head";
    EXPECT_EQ(reversed->prev, nullptr);
    EXPECT_EQ(front->next, nullptr);
    // The chain now reads 2, 1, 0.5, 0, -1, so unlinking its head must hand back the record at x =
    // 1 as the new head. A caller that kept the old head would hold a detached record.
    graph_vertex* head = chain_unlink(reversed, back);
    EXPECT_EQ(head, b);
    EXPECT_EQ(back->next, nullptr);
    // back has already left the chain, so this call has nothing to take out and four records
    // remain.
    head = chain_unlink_vertex(head, back);
    EXPECT_EQ(chain_count(head), 4);
    (void)chain_flags_or(head, 0x30);
    (void)chain_flags_and(head, 0x20);
    // The OR sets bits 0x10 and 0x20 and the AND keeps only 0x20, so the result is exactly 0x20
    // whatever flags the vertices had before.
    for (graph_vertex* v = head; v != nullptr; v = v->next) EXPECT_EQ(v->flags, 0x20U);
    graph_vertex_list_free(head);
}

// The ring p -> q -> r -> p becomes p -> r -> q -> p. The start vertex stays the same while the
// old last edge, now turned round, becomes the head.
TEST(RingReverse, ReversesInPlaceAndMovesTheHeadMarks) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {4, 0}, {0, 3}}, true)};
    graph_vertex* p = vertex_at(g.get(), 0);
    graph_vertex* q = vertex_at(g.get(), 1);
    graph_vertex* r = vertex_at(g.get(), 2);
    // A ring made from points starts with only the ring head and closed marks. Adding edge_rechain
    // completes edge_head_marks, so the check below covers the whole mask moving to the new head.
    g->edges->flags |= edge_rechain;
    // A second run in front, so that the ring is not the first run of the list.
    graph_edge* other = graph_edge_new(r, p, edge_ring_head, 0);
    g->edges = chain_push_front(g->edges, other);
    // other was pushed to the front, so other->next is the head of the triangle's ring.
    ASSERT_EQ(ring_reverse(g.get(), other->next), 0);
    graph_edge* h = g->edges;
    EXPECT_EQ(h->from, p);
    EXPECT_EQ(h->to, r);
    EXPECT_EQ(h->next->to, q);
    EXPECT_EQ(h->next->next->to, p);
    EXPECT_EQ(h->flags & edge_head_marks, edge_head_marks) << "the new head carries the marks";
    EXPECT_EQ(h->next->flags & edge_head_marks, 0U);
    EXPECT_EQ(h->next->next->flags & edge_head_marks, 0U);
    EXPECT_EQ(h->next->next->next, other) << "the ring goes in front of the edge list";
    for (graph_edge* e = h; e != other; e = e->next) {
        EXPECT_NE(e->flags & edge_right_to_left, 0U) << "every reversed edge toggles 0x40";
    }
    // Turning the ring round swaps p's incoming and outgoing edge, so both counts stay at 1. The
    // edge other also ends at p but does not show in them.
    EXPECT_EQ(p->in_degree, 1);
    EXPECT_EQ(p->out_degree, 1);
    // other follows directly and carries edge_ring_head, so the count has to stop there and give 3
    // rather than 4.
    EXPECT_EQ(ring_edge_count(h), 3);
}

// The graph is one triangle plus a loose vertex at (7, 7). Extraction takes the vertices the ring
// uses, and a vertex of degree 0 belongs to no ring, so it is left behind in g.
TEST(RingExtract, OnlyRingTakesEveryVertexWithEdges) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {4, 0}, {0, 3}}, true)};
    g->vertices = chain_concat(g->vertices, vertex_chain({{7, 7}}));
    // These marks are set by hand to see which ones the ring graph inherits: the outer ring mark
    // carries over, while the sorted and box marks must not.
    g->flags |= graph_sorted | graph_box_valid | graph_outer_ring;
    ASSERT_EQ(graph_incidence_build(g.get()), 0);
    // -1 is neither the success code 0 nor the failure code 1 expected below, so a call that never
    // wrote the code would be noticed.
    int error = -1;
    graph_owner ring{ring_extract_graph(g.get(), g->edges, graph_vertex_copy, &error)};
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(g->edges, nullptr);
    EXPECT_EQ(chain_count(g->vertices), 1) << "the isolated vertex stays";
    EXPECT_EQ(chain_count(ring->vertices), 3);
    EXPECT_EQ(ring->flags, graph_incidence | graph_outer_ring) << "no sorted or box mark";
    EXPECT_EQ(ring_extract_graph(g.get(), nullptr, graph_vertex_copy, &error), nullptr);
    EXPECT_EQ(error, 1);
}

// Five vertices and six edges are split in two. The ring graph gets the two unshared vertices of
// the second triangle and a copy of the shared one, and g keeps the first triangle with the
// original shared vertex.
TEST(RingExtract, SharedVertexIsCopiedWithDegreeTwoOnEachSide) {
    pools_guard pools;
    // Two triangles touching at (2, 0); the second ring starts at the shared point.
    graph_owner g{graph_from_points({{0, 0}, {2, 0}, {1, 2}}, true)};
    polygon_graph* second = graph_from_points({{2, 0}, {4, 0}, {3, 2}}, true);
    // The lookup comes before the lists are joined, while g holds only the first triangle, so it
    // can only find that triangle's vertex at (2, 0).
    graph_vertex* shared = find_vertex(g.get(), 2, 0);
    // Re-end the second ring at the first ring's vertex so that the vertex is shared.
    graph_vertex* dup = second->vertices;
    for (graph_edge* e = second->edges; e != nullptr; e = e->next) {
        if (e->from == dup) e->from = shared;
        if (e->to == dup) e->to = shared;
    }
    // The duplicate leaves the list only after the loop has re-ended its edges; otherwise an edge
    // would still point to a vertex outside the graph.
    second->vertices = chain_unlink_vertex(second->vertices, dup);
    // Kept aside because second->edges is cleared below, and the extraction needs the head of this
    // ring within the joined list.
    graph_edge* second_head = second->edges;
    g->edges = chain_concat(g->edges, second->edges);
    g->vertices = chain_concat(g->vertices, second->vertices);
    // g now holds these edges and vertices. Emptying both lists first keeps graph_free from
    // releasing them along with the second graph.
    second->edges = nullptr;
    second->vertices = nullptr;
    EXPECT_EQ(graph_free(second), 0);
    // Built only after the join, so that the shared vertex sees the edges of both rings: two from
    // each, degree 4.
    ASSERT_EQ(graph_incidence_build(g.get()), 0);
    ASSERT_EQ(shared->degree, 4);
    int error = -1;
    graph_owner ring{ring_extract_graph(g.get(), second_head, graph_vertex_copy, &error)};
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(chain_count(ring->edges), 3);
    EXPECT_EQ(chain_count(g->edges), 3);
    // The copy has the same coordinates as the original but is another record. The degree of 4 and
    // its cells divide into two on each side, one edge in and one out.
    graph_vertex* twin = find_vertex(ring.get(), 2, 0);
    ASSERT_NE(twin, nullptr);
    EXPECT_NE(twin, shared);
    EXPECT_EQ(shared->degree, 2);
    EXPECT_EQ(twin->degree, 2);
    EXPECT_EQ(twin->in_degree, 1);
    EXPECT_EQ(twin->out_degree, 1);
    EXPECT_EQ(cell_count(shared), 2);
    EXPECT_EQ(cell_count(twin), 2);
    // Each edge of the ring graph must have been moved from the original vertex to the twin, or it
    // would point into the other graph. edge_mark_high must not remain on it either.
    for (graph_edge* e = ring->edges; e != nullptr; e = e->next) {
        EXPECT_NE(e->from, shared);
        EXPECT_NE(e->to, shared);
        EXPECT_EQ(e->flags & edge_mark_high, 0U);
    }
    EXPECT_EQ(find_vertex(g.get(), 4, 0), nullptr) << "unshared vertices moved";
    EXPECT_EQ(chain_count(g->vertices), 3);
}

// A graph of closed rings in which rings meeting at a point share one vertex there, with the
// vertex chain shuffled, so that chain order and ring order differ; incidence lists built.
polygon_graph* shared_rings_graph(const std::vector<point_ring>& rings, unsigned seed) {
    polygon_graph* g = graph_from_rings(rings);
    std::vector<graph_vertex*> kept;
    for (graph_vertex* v = g->vertices; v != nullptr;) {
        // Read before the body runs, because v may be unlinked there and its link can't be relied
        // on afterwards.
        graph_vertex* next = v->next;
        const auto same = std::find_if(kept.begin(), kept.end(), [v](const graph_vertex* k) {
            return k->coords[0] == v->coords[0] && k->coords[1] == v->coords[1];
        });
        if (same == kept.end()) {
            kept.push_back(v);
        } else {
            // The whole edge list is scanned because no incidence lists exist yet. The edges must
            // move to the surviving vertex before v leaves the chain.
            for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
                if (e->from == v) e->from = *same;
                if (e->to == v) e->to = *same;
            }
            g->vertices = chain_unlink_vertex(g->vertices, v);
        }
        v = next;
    }
    // The same seed and the same rings give the same shuffle, so graphs built by separate calls
    // have matching chains and can be compared step by step.
    std::mt19937 rng(seed);
    std::shuffle(kept.begin(), kept.end(), rng);
    g->vertices = nullptr;
    graph_vertex* tail = nullptr;
    for (graph_vertex* v : kept) chain_append(g->vertices, tail, v);
    // Built last, once the edges have their final ends. The graph is returned as a plain pointer,
    // and the caller takes ownership.
    EXPECT_EQ(graph_incidence_build(g), 0);
    return g;
}

// A vertex as a split leaves it: point and degrees.
struct split_vertex {
    xy at;
    int degree, in_degree, out_degree;
    // Compares by value, so vertices from graphs built separately can be equal although their
    // records differ.
    bool operator==(const split_vertex&) const = default;
};
// GoogleTest finds this function by argument-dependent lookup and uses it to print elements of a
// failed comparison.
void PrintTo(const split_vertex& v, std::ostream* os) {
    *os << "(" << v.at.x << ", " << v.at.y << ") d" << v.degree;
}

// The snapshot follows the chain, so comparing two of them checks the order of the vertices as
// well as their points and degrees.
std::vector<split_vertex> chain_vertices(const polygon_graph* g) {
    std::vector<split_vertex> out;
    for (const graph_vertex* v = g->vertices; v != nullptr; v = v->next) {
        out.push_back({{v->coords[0], v->coords[1]}, v->degree, v->in_degree, v->out_degree});
    }
    return out;
}

// Takes every ring out of the graph, always the middle one of those left, and lists the
// vertices of each ring graph followed by the vertices left behind.
std::vector<std::vector<split_vertex>> split_every_ring(polygon_graph* g,
                                                        const vertex_chain_order* order) {
    std::vector<std::vector<split_vertex>> steps;
    while (g->edges != nullptr) {
        // The heads are collected again on each pass, since an extraction takes one ring's edges
        // out of the list. With nine rings the fifth head is taken, with eight again the fifth,
        // and with one the only one.
        std::vector<graph_edge*> heads;
        for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
            if ((e->flags & edge_ring_head) != 0) heads.push_back(e);
        }
        int error = -1;
        graph_owner ring{
            ring_extract_graph(g, heads[heads.size() / 2], graph_vertex_copy, &error, order)};
        EXPECT_EQ(error, 0);
        // Without this exit a failed extraction could leave the edges in place and the loop would
        // not end. The caller's check on the number of steps then reports the shortfall.
        if (ring == nullptr) break;
        // Two entries are added per ring, so nine rings give eighteen. They are copies and stay
        // valid after the ring graph is released at the end of the pass.
        steps.push_back(chain_vertices(ring.get()));
        steps.push_back(chain_vertices(g));
    }
    return steps;
}

// Splitting without an order serves as the reference. An order taken once, before the first split,
// must give the same chains through all nine extractions, even as vertices leave and shared ones
// are copied.
TEST(RingExtract, ChainOrderSplitsAsTheWalkAlongTheChainDoes) {
    pools_guard pools;
    // Squares in a row, some touching at corners and some along edges, a triangle inside one.
    const std::vector<point_ring> rings = {
        box(0, 0, 2, 2), box(2, 2, 4, 4), box(4, 0, 6, 2),       box(6, 0, 8, 2),
        box(9, 0, 11, 2), {{9.5, 0.5}, {10.5, 0.5}, {10, 1.5}}, box(11, 2, 13, 4),
        box(20, 0, 22, 2), reversed(box(2, 0, 4, 2)),
    };
    for (const unsigned seed : {1U, 2U, 3U}) {
        SCOPED_TRACE(seed);
        graph_owner walked{shared_rings_graph(rings, seed)};
        graph_owner ordered{shared_rings_graph(rings, seed)};
        graph_owner foreign{shared_rings_graph(rings, seed)};
        // The later comparisons mean something only if the graphs start with identical chains, so
        // a difference here ends the test.
        ASSERT_EQ(chain_vertices(walked.get()), chain_vertices(ordered.get()));
        vertex_chain_order order;
        ASSERT_TRUE(order.take(ordered.get()));
        EXPECT_EQ(order.graph(), ordered.get());
        vertex_chain_order other;
        // Taken while walked still has its vertices, since the next statement empties that graph.
        // It is used further down against foreign, to which it does not belong.
        ASSERT_TRUE(other.take(walked.get()));
        const auto expected = split_every_ring(walked.get(), nullptr);
        ASSERT_EQ(expected.size(), 2 * rings.size());
        EXPECT_EQ(split_every_ring(ordered.get(), &order), expected);
        // An order of another graph is passed over.
        EXPECT_EQ(split_every_ring(foreign.get(), &other), expected);
    }
}

TEST(RingExtract, ChainOrderKnowsOnlyTheVerticesItWasTakenFrom) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {4, 0}, {0, 3}, {5, 5}}, true)};
    // This vertex has the same point as the first vertex of g, so the refused lookup below shows
    // that an order goes by the vertex record and not by coordinates.
    graph_owner h{graph_from_points({{0, 0}}, false)};
    vertex_chain_order order;
    ASSERT_TRUE(order.take(g.get()));
    // 99 is no place in a chain of four, so a lookup that succeeded without writing the place
    // would fail the first comparison.
    std::size_t at = 99;
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_TRUE(order.place(vertex_at(g.get(), static_cast<int>(k)), &at));
        EXPECT_EQ(at, k);
    }
    EXPECT_FALSE(order.place(h->vertices, &at));
    order.forget();
    EXPECT_EQ(order.graph(), nullptr);
    EXPECT_FALSE(order.place(g->vertices, &at));
}

// Collapsing (0, 0) -> (3, 0) merges (3, 0) into (0, 0), so the next edge now starts at (0, 0) and
// two edges remain. The head is passed by address because its edge may vanish: it becomes the next
// edge, or null when no ring is left.
TEST(RingCollapse, HeadMarksMoveToTheNextEdgeAndFullCollapseLeavesNoRing) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {3, 0}, {0, 3}}, true)};
    ASSERT_EQ(graph_incidence_build(g.get()), 0);
    graph_edge* head = g->edges;
    graph_edge* second = head->next;
    head->flags |= edge_rechain | edge_mark_low;
    ASSERT_EQ(ring_collapse_marked(g.get(), &head, edge_mark_high, edge_mark_low), 0);
    EXPECT_EQ(head, second);
    EXPECT_EQ(second->flags & edge_head_marks, edge_head_marks);
    EXPECT_EQ(ring_edge_count(head), 2);
    graph_vertex* gone = find_vertex(g.get(), 3, 0);
    EXPECT_EQ(gone->degree, 0) << "the to vertex merged into the from vertex";
    EXPECT_EQ(second->from, find_vertex(g.get(), 0, 0));
    (void)chain_flags_or(head, edge_mark_high);
    ASSERT_EQ(ring_collapse_marked(g.get(), &head, edge_mark_high, 0), 0);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(g->edges, nullptr);
    // The last vertex standing also drops to degree 0, since no edge is left to end at it.
    // Collapsing changes degrees but keeps the vertices listed until graph_remove_isolated takes
    // them out.
    for (graph_vertex* v = g->vertices; v != nullptr; v = v->next) EXPECT_EQ(v->degree, 0);
    EXPECT_EQ(chain_count(g->vertices), 3) << "merged-away vertices wait for the clean-up";
    EXPECT_EQ(graph_remove_isolated(g.get()), 0);
    EXPECT_EQ(g->vertices, nullptr);
}

// A single closed point yields one edge from the vertex to itself. Its degree is 2 either way, as
// both ends count, but the number of cells depends on how the list was made, so cells and degree
// can't be taken as equal.
TEST(Incidence, LoopEdgeHasOneCellWhenFilledAndTwoWhenAdded) {
    pools_guard pools;
    graph_owner g{graph_from_points({{1, 1}}, true)};
    ASSERT_EQ(chain_count(g->edges), 1);
    EXPECT_EQ(g->edges->flags & edge_head_marks, edge_ring_head | edge_closed);
    ASSERT_EQ(graph_incidence_build(g.get()), 0);
    graph_vertex* v = g->vertices;
    EXPECT_EQ(cell_count(v), 1);
    EXPECT_EQ(v->degree, 2);
    // Removing the edge must take off both ends at once, bringing the degree from 2 to 0 although
    // there was only one cell.
    EXPECT_EQ(graph_incidence_remove(v, g->edges), 0);
    EXPECT_EQ(v->degree, 0);
    EXPECT_EQ(graph_incidence_add(v, g->edges), 0);
    EXPECT_EQ(cell_count(v), 2);
    EXPECT_EQ(v->in_degree, 1);
    EXPECT_EQ(v->out_degree, 1);
    // This vertex is at neither end of the edge, so adding and removing are both refused with 1.
    // It belongs to no graph and is freed by hand.
    graph_vertex* stranger = vertex_chain({{5, 5}});
    EXPECT_EQ(graph_incidence_add(stranger, g->edges), 1);
    EXPECT_EQ(graph_incidence_remove(stranger, g->edges), 1);
    graph_vertex_list_free(stranger);
}

TEST(Incidence, BuildIsIdempotentAndRefusedInWingedMode) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true)};
    ASSERT_EQ(graph_incidence_build(g.get()), 0);
    // The first cell's address is remembered: finding it again after the second build shows that
    // the list was kept, and the degrees of 2 below show that nothing was counted twice.
    graph_cell* cells = vertex_cells(g->vertices);
    EXPECT_EQ(graph_incidence_build(g.get()), 0);
    EXPECT_EQ(vertex_cells(g->vertices), cells) << "existing lists are kept";
    for (graph_vertex* v = g->vertices; v != nullptr; v = v->next) {
        EXPECT_EQ(v->degree, 2);
        EXPECT_EQ(v->in_degree, 1);
        EXPECT_EQ(v->out_degree, 1);
    }
    // The lists are dropped first so that the refusal below comes from the winged mark and not
    // from lists already present.
    EXPECT_EQ(graph_incidence_drop(g.get()), 0);
    EXPECT_EQ(g->flags & graph_incidence, 0U);
    g->flags |= graph_winged;
    EXPECT_EQ(graph_incidence_build(g.get()), 1);
    // These edges have no winged records, so the mark is taken back before the graph is released.
    g->flags &= ~graph_winged;
}

// A star of edges leaving the origin, placed into the rotation in a scrambled order.
struct star {
    graph_owner graph;
    // Points into graph, as do the edges in by_angle, so both are valid only as long as graph
    // lives.
    graph_vertex* centre;
    std::vector<graph_edge*> by_angle;  // counter-clockwise from positive x
};

star make_star(const std::vector<xy>& tips_by_angle, const std::vector<int>& insert_order) {
    star s;
    std::vector<xy> points{{0, 0}};
    points.insert(points.end(), tips_by_angle.begin(), tips_by_angle.end());
    s.graph.reset(graph_new(nullptr, nullptr, vertex_chain(points), 0));
    s.centre = s.graph->vertices;
    for (std::size_t k = 0; k < tips_by_angle.size(); ++k) {
        // The centre is the first vertex of the chain, so the tip with index k sits at place k +
        // 1.
        graph_vertex* tip = vertex_at(s.graph.get(), static_cast<int>(k) + 1);
        // Alternate the edge directions; the order around the centre must not care.
        graph_edge* e = k % 2 == 0 ? graph_edge_new(s.centre, tip, edge_has_winged, 0)
                                   : graph_edge_new(tip, s.centre, edge_has_winged, 0);
        // Placing an edge in the rotation needs this record; without one the insertion is refused,
        // as InsertWithoutWingedRecordFails shows.
        e->aux = winged_record_new(0, nullptr, nullptr, nullptr, nullptr, nullptr);
        edge_set_direction(e);  // the angular order reads the direction classes
        s.by_angle.push_back(e);
    }
    // Edges are placed only after all have been made, so by_angle keeps the order of the tips
    // while the insertion order varies freely.
    for (int k : insert_order) {
        EXPECT_EQ(graph_edge_insert_placed(s.graph.get(), s.by_angle[static_cast<std::size_t>(k)]),
                  0);
    }
    s.graph->flags |= graph_winged;
    return s;
}

// Four tips lie on the axes and one inside each quadrant, at varying distances, so the order can
// come only from the angle.
const std::vector<xy> star_tips = {{3, 0},  {2, 1},   {0, 2},  {-1, 3},
                                   {-2, 0}, {-1, -1}, {0, -4}, {2, -1}};

TEST(Rotation, PlacedEdgesRunCounterClockwiseFromPositiveX) {
    pools_guard pools;
    // The edge along positive x is placed fourth, so the entry of the centre has to move to it
    // after other edges are already there.
    star s = make_star(star_tips, {5, 2, 7, 0, 3, 6, 1, 4});
    EXPECT_EQ(s.centre->degree, 8);
    EXPECT_EQ(vertex_entry(s.centre), s.by_angle[0]) << "the entry is the first direction";
    graph_edge* e = vertex_entry(s.centre);
    for (std::size_t k = 0; k < s.by_angle.size(); ++k) {
        EXPECT_EQ(e, s.by_angle[k]) << "position " << k;
        e = edge_next_around(e, s.centre);
    }
    EXPECT_EQ(e, s.by_angle[0]) << "the rotation is circular";
    EXPECT_EQ(edge_prev_around(s.by_angle[0], s.centre), s.by_angle[7]);
    EXPECT_EQ(edge_prev_around(s.by_angle[3], s.centre), s.by_angle[2]);
    // Edge 1 has an odd index, so make_star ran it from the tip to the centre; the choice here
    // works for either direction.
    graph_vertex* tip = s.by_angle[1]->from == s.centre ? s.by_angle[1]->to : s.by_angle[1]->from;
    EXPECT_EQ(edge_next_around(s.by_angle[1], tip), s.by_angle[1]) << "alone at its tip";
}

TEST(Rotation, IncidenceListsSortByAngle) {
    pools_guard pools;
    std::vector<xy> points{{0, 0}};
    points.insert(points.end(), star_tips.begin(), star_tips.end());
    graph_owner g{graph_new(nullptr, nullptr, vertex_chain(points), 0)};
    std::vector<graph_edge*> by_angle;
    for (std::size_t k = 0; k < star_tips.size(); ++k) {
        by_angle.push_back(
            graph_edge_new(g->vertices, vertex_at(g.get(), static_cast<int>(k) + 1), 0, 0));
    }
    for (int k : {3, 0, 6, 1, 7, 4, 2, 5}) {
        g->edges = chain_push_front(g->edges, by_angle[static_cast<std::size_t>(k)]);
    }
    // The directions have to be set before the sort, because the angular order is read from them.
    set_directions(g->edges);
    ASSERT_EQ(graph_incidence_build(g.get()), 0);
    ASSERT_EQ(graph_incidence_sort_all(g->vertices), 0);
    std::size_t k = 0;
    for (graph_cell* c = vertex_cells(g->vertices); c != nullptr; c = c->next) {
        EXPECT_EQ(cell_edge(c), by_angle[k++]);
    }
}

// Edges made from points carry no winged record, so both ways into the rotation return 1,
// whichever end of the edge is used.
TEST(Rotation, InsertWithoutWingedRecordFails) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {1, 0}}, false)};
    EXPECT_EQ(graph_rotation_insert(g->vertices, nullptr, 0, g->edges), 1);
    EXPECT_EQ(graph_rotation_place(vertex_at(g.get(), 1), nullptr), 1);
}

TEST(OddVertices, PairingJoinsOppositeBalances) {
    pools_guard pools;
    // An open path a -> b -> c: a has one edge out, c one edge in.
    graph_owner g{graph_from_points({{0, 0}, {1, 0}, {2, 1}}, false)};
    ASSERT_EQ(graph_all_degrees_even(g.get()), 0);
    EXPECT_EQ(graph_pair_odd_vertices(g.get()), 1) << "incidence lists required";
    ASSERT_EQ(graph_incidence_build(g.get()), 0);
    // Vertex a lacks an incoming edge and c an outgoing one, so the new edge c -> a, put at the
    // front of the list, brings both to degree 2. With b unchanged, all three vertices count as
    // above 1.
    ASSERT_EQ(graph_pair_odd_vertices(g.get()), 0);
    EXPECT_EQ(graph_all_degrees_even(g.get()), 1);
    graph_edge* joined = g->edges;
    EXPECT_EQ(joined->from, vertex_at(g.get(), 2)) << "from the vertex short of out-edges";
    EXPECT_EQ(joined->to, vertex_at(g.get(), 0));
    EXPECT_EQ(graph_count_vertices_above(g.get(), 1), 3);
    // A null graph gives -1, which keeps it apart from a count of 0 and from the answer that some
    // degree is odd.
    EXPECT_EQ(graph_count_vertices_above(nullptr, 1), -1);
    EXPECT_EQ(graph_all_degrees_even(nullptr), -1);
}

TEST(OddVertices, VerticalsCloseEachXGroupByParity) {
    pools_guard pools;
    // a=(0,0) -> b=(1,0) and c=(1,1) -> d=(0,1): every vertex has degree 1.
    graph_owner g{
        graph_new(nullptr, nullptr, vertex_chain({{0, 0}, {0, 1}, {1, 0}, {1, 1}}), graph_winged)};
    graph_vertex* a = vertex_at(g.get(), 0);
    graph_vertex* d = vertex_at(g.get(), 1);
    graph_vertex* b = vertex_at(g.get(), 2);
    graph_vertex* c = vertex_at(g.get(), 3);
    // Only the two corners at x = 1 are marked, so only the vertical between them may carry
    // edge_square; the one at x = 0 must not.
    b->flags |= vertex_square_corner;
    c->flags |= vertex_square_corner;
    for (auto [from, to] : {std::pair{a, b}, std::pair{c, d}}) {
        graph_edge* e = graph_edge_new(from, to, edge_horizontal | edge_has_winged, 0);
        e->aux = winged_record_new(0, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(graph_edge_insert_placed(g.get(), e), 0);
    }
    ASSERT_EQ(graph_close_odd_verticals(g.get()), 0);
    EXPECT_EQ(graph_all_degrees_even(g.get()), 1);
    // Two horizontals plus one vertical for each x group. The new edges go to the front, so the
    // group at x = 1, closed last, comes first.
    ASSERT_EQ(chain_count(g->edges), 4);
    graph_edge* right = g->edges;  // the last vertical made
    graph_edge* left = g->edges->next;
    EXPECT_EQ(left->from, d) << "a has its edge going out, so the join comes down into it";
    EXPECT_EQ(left->to, a);
    EXPECT_EQ(left->flags & (edge_vertical | edge_right_to_left | edge_square),
              edge_vertical | edge_right_to_left);
    // b already has an incoming edge, so the vertical leaves it and runs up to c. It therefore
    // lacks the edge_right_to_left mark that the downward edge at x = 0 carries.
    EXPECT_EQ(right->from, b);
    EXPECT_EQ(right->to, c);
    EXPECT_EQ(right->flags & (edge_vertical | edge_right_to_left | edge_square),
              edge_vertical | edge_square);
    // Two edges meet at c, so two steps around it return to the start. This shows that the
    // vertical was placed in the rotation as well as in the edge list.
    EXPECT_EQ(edge_next_around(edge_next_around(right, c), c), right);
}

TEST(SideCombine, TableAndUndecidedCodes) {
    // The row is a + 1 and the column b + 1. The result is the sign of b - a, so (-1, 0) gives 1
    // and (1, 0) gives -1, except that two equal nonzero sides give 2.
    const int table[3][3] = {{2, 1, 1}, {-1, 0, 1}, {-1, -1, 2}};
    for (int a = -1; a <= 1; ++a) {
        for (int b = -1; b <= 1; ++b) {
            EXPECT_EQ(side_combine(a, b), table[a + 1][b + 1]) << a << ", " << b;
        }
    }
    EXPECT_EQ(side_combine(2, 0), 2);
    EXPECT_EQ(side_combine(-1, 3), 2);
    // A first code of -2 gives way to a second code of 1 or -1, which is returned as it is. Paired
    // with 0 or another -2 nothing decides, and the result is 2.
    EXPECT_EQ(side_combine(-2, 1), 1);
    EXPECT_EQ(side_combine(-2, -1), -1);
    EXPECT_EQ(side_combine(-2, 0), 2);
    EXPECT_EQ(side_combine(-2, -2), 2);
    EXPECT_EQ(side_combine(0, -2), 2);
}

TEST(Values, BitComparisonsAndCopies) {
    const double zero = 0.0;
    const double negative_zero = -0.0;
    EXPECT_EQ(same_bits64(&zero, &zero), 1);
    // The two zeros are equal under ==, but their sign bits differ, so a comparison by bits must
    // tell them apart.
    EXPECT_EQ(same_bits64(&zero, &negative_zero), 0);
    const double source[2] = {1.25, -3.5};
    double target[2] = {};
    point2_copy(target, source);
    EXPECT_EQ(target[0], 1.25);
    EXPECT_EQ(target[1], -3.5);
    // Six 32-bit words make up the 24 bytes of the record, and their distinct values reveal a word
    // that was skipped or swapped.
    const std::uint32_t words[6] = {1, 2, 3, 4, 5, 6};
    std::uint32_t copy[6] = {};
    record24_copy(copy, words);
    EXPECT_TRUE(std::equal(words, words + 6, copy));
}

TEST(PointerArraySort, MatchesAStandardSortOnSeededArrays) {
    std::mt19937 rng(1234);
    for (int n : {0, 1, 2, 7, 8, 9, 50, 1000}) {
        // The bounds are inclusive, so the first range draws only 0 to 3 and fills the larger
        // arrays with ties, while the second makes ties rare.
        for (int range : {3, 1000000}) {
            std::vector<int> values(static_cast<std::size_t>(n));
            std::uniform_int_distribution<int> pick(0, range);
            for (int& v : values) v = pick(rng);
            std::vector<int*> pointers;
            // The pointers are taken once values has its final size, since growing the vector
            // could move its elements and leave them dangling.
            for (int& v : values) pointers.push_back(&v);
            pointer_array_sort(pointers.data(), n, [](const int* a, const int* b) {
                return *a < *b ? -1 : (*a > *b ? 1 : 0);
            });
            std::vector<int> sorted_values;
            for (int* p : pointers) sorted_values.push_back(*p);
            // The sort rearranges the pointers and leaves values in its drawn order, so the
            // expected result is sorted from a copy.
            std::vector<int> expected = values;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(sorted_values, expected) << "n " << n << " range " << range;
            // Comparing values alone could miss a pointer that was duplicated while another with
            // an equal value was lost. Sorting the pointers by address brings duplicates together,
            // where std::unique finds them.
            std::vector<int*> distinct = pointers;
            std::sort(distinct.begin(), distinct.end());
            EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end())
                << "a permutation of the pointers";
        }
    }
}

}  // namespace
}  // namespace region_test
