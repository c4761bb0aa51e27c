// Graph utilities around the arrangement: merging duplicate vertices, the enclosing square and
// its removal, boxes of graph pairs, removal and reversal of edges in winged mode, loop removal,
// ring re-chaining and the sort of a chain by its first words.
#include "regions/graph_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testkit/region_kit.h"
#include "regions/graph_prim.h"
#include "regions/graph_sweep.h"
#include "regions/polygon_assemble.h"

namespace region_test {
namespace {

using namespace tarnwick;

TEST(MergeDuplicates, SignedZerosMergeNeighbouringDoublesDoNot) {
    pools_guard pools;
    graph_owner g{graph_from_segments({{{0.0, 1.0}, {2, 2}},
                                       {{-0.0, 1.0}, {2, 0}},
                                       {{1, 1}, {3, 3}},
                                       {{1, 1.0000000000000002}, {3, 1}}})};
    // The merge is given the vertex chain alone, so the incidence cells and the sorted order have
    // to be in place before it runs.
    ASSERT_EQ(graph_incidence_build(g.get()), 0);
    ASSERT_EQ(graph_sort_vertices(g.get(), 0), 0);
    ASSERT_EQ(graph_merge_duplicate_vertices(g->vertices), 0);
    // Eight edge ends, of which only the two with a zero x become one vertex. The ends at y = 1
    // and the next double above it stay two.
    EXPECT_EQ(chain_count(g->vertices), 7);
    // The merged vertex has the smallest x and therefore stands first in the sorted chain. It
    // takes over the ends of both edges, so degree and cell count are 2 and the second edge must
    // start at it too.
    graph_vertex* zero = g->vertices;
    EXPECT_EQ(zero->degree, 2);
    EXPECT_EQ(cell_count(zero), 2);
    EXPECT_FALSE(std::signbit(zero->coords[0]));
    EXPECT_EQ(edge_at(g.get(), 0)->from, zero);
    EXPECT_EQ(edge_at(g.get(), 1)->from, zero);
    EXPECT_NE(find_vertex(g.get(), 1, 1), find_vertex(g.get(), 1, 1.0000000000000002));
}

TEST(Square, PlainGraphGetsARingInFrontAndKeepsItsVertexOrder) {
    pools_guard pools;
    graph_owner g{graph_from_points({{-1, -1}, {2, 0}, {0, 3}}, true)};
    ASSERT_EQ(graph_sort_vertices(g.get(), 1), 0);
    // The returned pointer is the graph passed in, so it must not get a second owner. A null
    // graph, as in the winged test below, makes a new one that the caller owns.
    ASSERT_EQ(graph_add_square(g.get(), 5, nullptr, nullptr), g.get());
    ASSERT_EQ(chain_count(g->edges), 7);
    const std::uint32_t marks[4] = {0x4013, 0x4020, 0x4050, 0x4060};
    graph_edge* e = g->edges;
    for (int k = 0; k < 4; ++k, e = e->next) {
        EXPECT_EQ(e->flags, marks[k]);
        // The list continues with the triangle after the fourth side, so the side that closes the
        // ring is compared with the head instead of e->next.
        const graph_edge* next = k < 3 ? e->next : g->edges;
        EXPECT_EQ(e->to, next->from) << "one counter-clockwise ring";
    }
    // The first side runs along the bottom, from (-5, -5) to x = 5.
    EXPECT_EQ(g->edges->from->coords[0], -5.0);
    EXPECT_EQ(g->edges->from->coords[1], -5.0);
    EXPECT_EQ(g->edges->to->coords[0], 5.0);
    // Sorted: (-5, -5), (-5, 5), the old vertices, (5, -5), (5, 5).
    graph_vertex* previous = nullptr;
    for (graph_vertex* v = g->vertices; v != nullptr; v = v->next) {
        if (previous != nullptr) {
            // Strictly less: the chain must be sorted and must not hold two equal vertices.
            EXPECT_LT(vertex_compare_xy(previous, v), 0);
        }
        previous = v;
    }
    EXPECT_EQ(g->box_max[0], 5.0);
    EXPECT_EQ(g->edges->from->degree, 2);
    // Removal takes the four sides in front and their corners. The box shrinks from 5 back to the
    // triangle's, and a second call returns -1 because the first ring is now the triangle.
    ASSERT_EQ(graph_remove_square_ring(g.get()), 0);
    EXPECT_EQ(chain_count(g->edges), 3);
    EXPECT_EQ(chain_count(g->vertices), 3) << "the corners are freed";
    EXPECT_EQ(g->box_min[0], -1.0) << "the box is computed again";
    EXPECT_EQ(graph_remove_square_ring(g.get()), -1);
}

TEST(Square, WingedGraphNamesTheFacesAndPlacesTheEdges) {
    pools_guard pools;
    graph_owner g{graph_new(nullptr, nullptr, nullptr, graph_winged)};
    graph_vertex* outside = graph_vertex_new(2, nullptr, nullptr, 4);
    // The same vertex is named as the face on both sides. Four sides add two each, so its degree
    // becomes 8, split evenly between out and in.
    ASSERT_EQ(graph_add_square(g.get(), 3, outside, outside), g.get());
    EXPECT_EQ(outside->degree, 8);
    EXPECT_EQ(outside->out_degree, 4);
    EXPECT_EQ(outside->in_degree, 4);
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        ASSERT_NE(edge_winged(e), nullptr);
        EXPECT_EQ(edge_winged(e)->left_face, outside);
        // Only two sides meet at a corner, so two steps around it lead back to the same edge.
        EXPECT_EQ(edge_next_around(edge_next_around(e, e->to), e->to), e) << "two at each corner";
    }
    EXPECT_EQ(g->edges->flags & edge_head_marks, edge_ring_head | edge_closed);
    ASSERT_EQ(graph_remove_square_edges(g.get()), 0);
    EXPECT_EQ(g->edges, nullptr);
    EXPECT_EQ(g->vertices, nullptr);
    // The face vertex is not part of the graph and outlives the removal. Its count has to fall
    // back to 0 before the test frees it.
    EXPECT_EQ(outside->degree, 0) << "removal gives the sides back";
    (void)graph_vertex_free(outside);
    graph_owner made{graph_add_square(nullptr, 1, nullptr, nullptr)};
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(chain_count(made->vertices), 4);
}

TEST(Boxes, OverlapJointAndMeeting) {
    pools_guard pools;
    graph_owner a{graph_from_points({{0, 0}, {4, 0}, {4, 4}}, true)};
    graph_owner b{graph_from_points({{2, 1}, {9, 1}, {9, 3}}, true)};
    graph_owner c{graph_from_points({{5, 5}, {6, 5}, {6, 6}}, true)};
    graph_owner empty{graph_new(nullptr, nullptr, nullptr, 0)};
    double rect[4] = {};
    // The overlap runs from the larger of the lower bounds to the smaller of the upper ones: [0,
    // 4] x [0, 4] and [2, 9] x [1, 3] share [2, 4] x [1, 3]. Here 1 means that there is an
    // overlap.
    ASSERT_EQ(graph_pair_overlap_box(a.get(), b.get(), rect), 1);
    EXPECT_EQ(std::vector<double>(rect, rect + 4), (std::vector<double>{2, 1, 4, 3}));
    EXPECT_EQ(graph_pair_overlap_box(a.get(), c.get(), rect), 0);
    EXPECT_EQ(graph_pair_overlap_box(a.get(), empty.get(), rect), 0);
    ASSERT_EQ(graph_pair_joint_box(a.get(), c.get(), rect), 0);
    EXPECT_EQ(std::vector<double>(rect, rect + 4), (std::vector<double>{0, 0, 6, 6}));
    // The joint box returns the other way round: 0 is success and 1 means that neither graph has
    // anything to enclose.
    EXPECT_EQ(graph_pair_joint_box(empty.get(), nullptr, rect), 1);
    const double near_b[4] = {8.5, 2.5, 10, 10};
    const double away[4] = {7, 3.5, 8, 4};
    // The side of b at x = 9 runs up to y = 3 and enters the first box between 2.5 and 3. The
    // second box starts at y = 3.5, above the whole triangle.
    EXPECT_EQ(chain_meets_box(b->edges, near_b), 1);
    EXPECT_EQ(chain_meets_box(b->edges, away), 0);
}

TEST(WingedEdges, RemovalKeepsTheRotationAndLoopsGoWithTwoDegrees) {
    pools_guard pools;
    // Three edges leaving the origin, and a loop at (3, 0).
    graph_owner g{graph_from_segments(
        {{{0, 0}, {3, 0}}, {{0, 0}, {0, 3}}, {{0, 0}, {-3, 0}}, {{3, 0}, {3, 0}}})};
    ASSERT_EQ(graph_sweep_run(g.get(), 1, vertex_from_point, 0, nullptr), 0);
    graph_vertex* origin = find_vertex(g.get(), 0, 0);
    graph_vertex* end = find_vertex(g.get(), 3, 0);
    ASSERT_EQ(origin->degree, 3);
    // One from the edge to the origin and two from the loop.
    ASSERT_EQ(end->degree, 3);
    graph_edge* up = edge_at(g.get(), 1);
    ASSERT_EQ(graph_edge_remove(g.get(), up, 1), 0);
    EXPECT_EQ(origin->degree, 2);
    EXPECT_EQ(find_vertex(g.get(), 0, 3), nullptr) << "freed with the switch";
    graph_edge* e = vertex_entry(origin);
    // Two edges are left at the origin, so two steps must close the rotation. This would fail if
    // the removal had left a link to the edge taken out.
    EXPECT_EQ(edge_next_around(edge_next_around(e, origin), origin), e);
    ASSERT_EQ(graph_remove_loops(g.get(), 0), 0);
    EXPECT_EQ(end->degree, 1) << "the loop took two";
    EXPECT_EQ(chain_count(g->edges), 2);
    graph_edge* right = edge_at(g.get(), 0);
    winged_record* w = edge_winged(right);
    // Both links are saved first because the reversal exchanges them: when from and to swap, each
    // link has to stay with its vertex.
    graph_edge* at_from = w->next_at_from;
    graph_edge* at_to = w->next_at_to;
    ASSERT_EQ(edge_reverse_winged(right), 0);
    EXPECT_EQ(w->next_at_from, at_to);
    EXPECT_EQ(w->next_at_to, at_from);
    EXPECT_EQ(right->from, end);
    EXPECT_NE(right->flags & edge_right_to_left, 0U);
    EXPECT_EQ(vertex_detach_edge(find_vertex(g.get(), -3, 0), right), 1) << "not an end";
}

// Relinks the graph's edges in the given order.
void relink(polygon_graph* g, const std::vector<graph_edge*>& order) {
    graph_edge* tail = nullptr;
    // Cleared first so that appending starts a new list; the order therefore has to name each edge
    // of the graph.
    g->edges = nullptr;
    for (graph_edge* e : order) chain_append(g->edges, tail, e);
}

TEST(RingRechain, ForwardReversesStrayEdgesBackwardReversesTheRun) {
    pools_guard pools;
    {
        graph_owner g{graph_from_points({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true)};
        // One edge turned against a ring that is otherwise in order. The forward pass turns it
        // back and leaves the head where it was.
        ASSERT_EQ(graph_edge_reverse(edge_at(g.get(), 2)), 0);
        EXPECT_EQ(ring_rechain(g.get(), g->edges), g->edges);
        for (graph_edge* e = g->edges; e->next != nullptr; e = e->next) {
            EXPECT_EQ(e->to, e->next->from);
        }
    }
    {
        // The ring a -> b -> c -> a listed as (a -> b, c -> a, c -> b): after the head it runs
        // backwards, and its last edge also points the wrong way.
        graph_owner g{graph_from_points({{0, 0}, {4, 0}, {4, 4}}, true)};
        graph_edge* ab = edge_at(g.get(), 0);
        graph_edge* bc = edge_at(g.get(), 1);
        graph_edge* ca = edge_at(g.get(), 2);
        ASSERT_EQ(graph_edge_reverse(bc), 0);
        relink(g.get(), {ab, ca, bc});
        // This mark on the head tells the rechaining that the ring may run against its list order.
        ab->flags |= edge_rechain;
        EXPECT_EQ(ring_rechain(nullptr, ab), nullptr) << "a backward ring needs its graph";
        // The run is turned round in the list, so the last edge becomes the head and takes over
        // the marks. c -> b also becomes b -> c again, which gives b -> c, c -> a, a -> b. Because
        // the head changes, the graph's list start has to follow.
        graph_edge* head = ring_rechain(g.get(), ab);
        ASSERT_EQ(head, bc);
        EXPECT_EQ(g->edges, head);
        EXPECT_EQ(head->flags & edge_head_marks, edge_head_marks);
        EXPECT_EQ(ab->flags & edge_head_marks, 0U);
        std::vector<graph_edge*> order;
        for (graph_edge* e = head; e != nullptr; e = e->next) order.push_back(e);
        ASSERT_EQ(order, (std::vector<graph_edge*>{bc, ca, ab}));
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(order[k]->to, order[(k + 1) % 3]->from);
    }
    {
        graph_owner g{graph_from_segments({{{0, 0}, {1, 0}}, {{5, 5}, {6, 6}}})};
        g->edges->flags |= edge_ring_head;
        EXPECT_EQ(ring_rechain(g.get(), g->edges), nullptr) << "edges without a common vertex";
    }
}

TEST(ChainSort, ByFirstWordBothWays) {
    pools_guard pools;
    graph_cell* list = nullptr;
    const int tags[] = {3, 1, 2, 1, 5, 0};
    // Pushing in front makes the starting list 0, 5, 1, 2, 1, 3, which is sorted in neither
    // direction and has an equal pair.
    for (int t : tags) list = chain_push_front(list, graph_cell_new(t, nullptr));
    list = chain_sort_by_tag(list, 1);
    std::vector<int> up;
    for (graph_cell* c = list; c != nullptr; c = c->next) {
        up.push_back(c->tag);
        if (c->next != nullptr) {
            // The sort must repair the back links as well as the forward ones.
            EXPECT_EQ(c->next->prev, c);
        }
    }
    EXPECT_EQ(up, (std::vector<int>{0, 1, 1, 2, 3, 5}));
    EXPECT_EQ(list->prev, nullptr);
    list = chain_sort_by_tag(list, -1);
    std::vector<int> down;
    for (graph_cell* c = list; c != nullptr; c = c->next) down.push_back(c->tag);
    EXPECT_EQ(down, (std::vector<int>{5, 3, 2, 1, 1, 0}));
    // Direction 0 returns the same head.
    EXPECT_EQ(chain_sort_by_tag(list, 0), list);
    graph_cell_list_free_plain(list);
}

TEST(PointArray, RingThroughThePoints) {
    pools_guard pools;
    const double a[2] = {0, 0};
    const double b[2] = {1, 0};
    const double c[2] = {0, 1};
    const double* points[] = {a, b, c};
    graph_owner g{graph_from_point_array(points, 3)};
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ring_edge_count(g->edges), 3);
    EXPECT_NE(g->edges->flags & edge_closed, 0U);
    // A count of zero, and below a null entry among the points, give no graph at all.
    EXPECT_EQ(graph_from_point_array(points, 0), nullptr);
    const double* holey[] = {a, nullptr, c};
    EXPECT_EQ(graph_from_point_array(holey, 3), nullptr);
}

TEST(RingRemove, EveryEdgeOfTheRingGoes) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {4, 0}, {4, 4}}, true)};
    ASSERT_EQ(graph_incidence_build(g.get()), 0);
    // The box is computed before the removal, since the last check requires that its valid flag is
    // clear once the ring is gone.
    ASSERT_EQ(graph_compute_box(g.get()), 0);
    // Only a ring head is accepted; the second edge is refused with 1, and the ring is still there
    // for the next call.
    EXPECT_EQ(graph_ring_remove(g.get(), g->edges->next, 1), 1) << "not a ring head";
    ASSERT_EQ(graph_ring_remove(g.get(), g->edges, 0), 0);
    EXPECT_EQ(g->edges, nullptr);
    EXPECT_EQ(chain_count(g->vertices), 3) << "kept without the switch";
    EXPECT_EQ(g->flags & graph_box_valid, 0U);
}

}  // namespace
}  // namespace region_test
