// Construction from points, deep copies and ring read-back: orientation, degenerate input,
// copies of every node kind (holes and children come back in reverse order), restoring the
// source's words, and the polygon and ring addressing of the read-back.
#include "regions/polygon_build.h"

#include <gtest/gtest.h>

#include <vector>

#include "cycle/base/mem.h"
#include "geom/types.h"
#include "testkit/region_kit.h"
#include "regions/graph_prim.h"

namespace region_test {
namespace {

using namespace tarnwick;

// One row of the construction test. In the rows below, expected_n is the number of input points
// plus one, because the ring read back repeats its first pointer at the end: a square gives 5, and
// an outline that already repeats its first point gives 6.
struct build_case {
    const char* name;
    std::vector<xy> points;
    int expected_n;  // pointers read back for ring (0, 0)
    double area;     // area of the read-back ring
    bool reversed;   // the ring comes back against the input order
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const build_case& c, std::ostream* os) { *os << c.name; }

class PolygonFromPoints : public ::testing::TestWithParam<build_case> {
protected:
    // A fixture member is built before the test body and destroyed after its locals, so the nodes
    // a test owns are released while the guard still exists.
    pools_guard pools;
};

// Builds the closed ring that should be read back. The first point stays first in both directions,
// and a reversal affects the rest: 0,1,2,3 becomes 0,3,2,1 and then 0 again. The input must not be
// empty, since front() is read and size() - 1 would wrap.
std::vector<xy> expected_ring(const std::vector<xy>& in, bool reversed) {
    std::vector<xy> ring{in.front()};
    if (reversed) {
        for (std::size_t k = in.size() - 1; k > 0; --k) ring.push_back(in[k]);
    } else {
        for (std::size_t k = 1; k < in.size(); ++k) ring.push_back(in[k]);
    }
    ring.push_back(in.front());
    return ring;
}

TEST_P(PolygonFromPoints, ComesBackCounterClockwiseWithItsPoints) {
    const build_case& c = GetParam();
    polygon_node_owner node{polygon_from(c.points)};
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(polygon_kind(node.get()), node_kind_ring);
    int n = 0;
    const std::vector<xy> ring = read_ring(node.get(), 0, 0, &n);
    ASSERT_EQ(n, c.expected_n);
    EXPECT_EQ(ring, expected_ring(c.points, c.reversed));
    EXPECT_EQ(closed_area(ring), c.area);
    const polygon_graph* g = node->graph;
    // The node points at the head of the edge chain, and that head must carry both the ring mark
    // and the closed mark.
    EXPECT_EQ(node->ring, g->edges);
    EXPECT_EQ(g->edges->flags & edge_head_marks, edge_ring_head | edge_closed);
    for (const graph_edge* e = g->edges; e != nullptr; e = e->next) {
        EXPECT_EQ(e->flags & edge_right_to_left, 0U) << "reversal leaves no right-to-left mark";
        // Compares vertex pointers, not coordinates: neighbouring edges must share one vertex
        // object, and the last edge must end on the very vertex where the first one starts.
        EXPECT_EQ(e->to, e->next != nullptr ? e->next->from : g->edges->from);
    }

    // Reversed and translated input gives the same area, counter-clockwise again.
    std::vector<xy> moved(c.points.rbegin(), c.points.rend());
    // The shifts are powers of two and the coordinates small integers, so the moved values are
    // exact in binary and the area can be compared with EXPECT_EQ rather than with a tolerance.
    for (xy& p : moved) p = {p.x + 1024.0, p.y - 512.0};
    polygon_node_owner other{polygon_from(moved)};
    ASSERT_NE(other, nullptr);
    int m = 0;
    EXPECT_EQ(closed_area(read_ring(other.get(), 0, 0, &m)), c.area);
    EXPECT_EQ(m, n);
}

// The last argument turns the case name into the test name suffix, so names must be unique and
// free of spaces and punctuation. The collinear row has area 0 and thus no orientation to correct,
// which is why it is expected in input order.
INSTANTIATE_TEST_SUITE_P(
    Cases, PolygonFromPoints,
    ::testing::Values(
        build_case{"CounterClockwiseSquare", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 5, 1.0, false},
        build_case{"ClockwiseSquare", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 5, 1.0, true},
        build_case{"ClockwiseTriangle", {{0, 0}, {0, 2}, {3, 0}}, 4, 3.0, true},
        build_case{
            "ClockwiseLShape", {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}, 7, 3.0, true},
        build_case{"CollinearPointsKeepTheirOrder", {{0, 0}, {1, 1}, {2, 2}}, 4, 0.0, false},
        build_case{"ClosedOutlineKeepsAZeroLengthEdge",
                   {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}},
                   6,
                   4.0,
                   false},
        build_case{
            "ClosedClockwiseOutline", {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}, 6, 4.0, true},
        build_case{"DuplicatePointsStay", {{0, 0}, {3, 0}, {3, 0}, {0, 3}}, 5, 4.5, false}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(PolygonFromPointsInput, FewPointsAndBadPointers) {
    pools_guard pools;
    polygon_node_owner empty{polygon_from({})};
    ASSERT_NE(empty, nullptr);
    // No points at all is valid input and yields an empty node without a graph, whereas one or two
    // points yield no node.
    EXPECT_EQ(empty->flags, node_kind_ring | node_empty);
    EXPECT_EQ(empty->graph, nullptr);
    // Starts from a value the reader should not produce, so the 0 below shows that the count was
    // really written.
    int n = -5;
    (void)read_ring(empty.get(), 0, 0, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(polygon_from({{1, 1}}), nullptr);
    EXPECT_EQ(polygon_from({{1, 1}, {2, 2}}), nullptr);
    EXPECT_EQ(polygon_from_points(nullptr, 4), nullptr);
    EXPECT_EQ(polygon_from_points(nullptr, -1), nullptr);
    const xy a{0, 0};
    const xy b{1, 0};
    // Three entries are enough for a ring, so the refusal has to come from the null in the middle
    // and not from the count.
    const double* with_gap[3] = {&a.x, nullptr, &b.x};
    EXPECT_EQ(polygon_from_points(with_gap, 3), nullptr);
}

TEST(PolygonFromPointsInput, ExtraCoordinatesAreIgnored) {
    pools_guard pools;
    const vec3 outline[3] = {{0, 0, 7}, {4, 0, 8}, {0, 4, 9}};
    // Each pointer addresses the x of a vec3, with y and z behind it. The third values 7, 8 and 9
    // must not matter: the triangle with legs 4 and 4 has area 8.
    const double* refs[3] = {&outline[0].x, &outline[1].x, &outline[2].x};
    polygon_node_owner node{polygon_from_points(refs, 3)};
    int n = 0;
    const std::vector<xy> ring = read_ring(node.get(), 0, 0, &n);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(closed_area(ring), 8.0);
}

// Joins the rings of several graphs into the first graph; returns the ring heads in order.
std::vector<graph_edge*> join_rings(polygon_graph* target, std::vector<polygon_graph*> others) {
    std::vector<graph_edge*> heads{target->edges};
    for (polygon_graph* g : others) {
        // The head is recorded before the chains are joined. The edges are relinked and not
        // copied, so the pointer still identifies this ring inside the target, where it is no
        // longer at the front.
        heads.push_back(g->edges);
        target->edges = chain_concat(target->edges, g->edges);
        target->vertices = chain_concat(target->vertices, g->vertices);
        // The target now holds these chains. They are detached first, so that freeing the emptied
        // graph does not release edges and vertices still in use.
        g->edges = nullptr;
        g->vertices = nullptr;
        EXPECT_EQ(graph_free(g), 0);
    }
    return heads;
}

const std::vector<xy> build_outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
// The holes run clockwise, against the counter-clockwise outer ring. They have 4, 3 and 5 points,
// so a mix-up among them shows in the count as well as in the coordinates.
const std::vector<xy> hole_a = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
const std::vector<xy> hole_b = {{4, 4}, {4, 5}, {5, 4}};
const std::vector<xy> hole_c = {{7, 7}, {7, 9}, {9, 9}, {9, 8}, {8, 7}};

polygon_node* holed_polygon() {
    polygon_graph* g = graph_from_points(build_outer, true);
    const std::vector<graph_edge*> heads =
        join_rings(g, {graph_from_points(hole_a, true), graph_from_points(hole_b, true),
                       graph_from_points(hole_c, true)});
    graph_cell* holes = nullptr;
    // Pushing to the front while counting down leaves the list in ascending order, with tags 1, 2,
    // 3 for hole_a, hole_b, hole_c. The loop stops before index 0, which is the outer ring.
    for (std::size_t k = heads.size() - 1; k > 0; --k) {
        holes = chain_push_front(holes, graph_cell_new(static_cast<std::int32_t>(k), heads[k]));
    }
    return polygon_holes_node_new(g, heads[0], holes, 0);
}

// Repeats the first point at the end, the form in which read_ring returns a ring. The points must
// not be empty.
std::vector<xy> closed(const std::vector<xy>& points) {
    std::vector<xy> ring = points;
    ring.push_back(points.front());
    return ring;
}

TEST(PolygonCopy, RingCopyIsIndependent) {
    pools_guard pools;
    polygon_node_owner node{polygon_from({{0, 0}, {5, 0}, {5, 3}, {0, 3}})};
    int error = -1;
    polygon_node_owner copy{polygon_copy(node.get(), &error)};
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_NE(copy->graph, node->graph);
    const double** a = nullptr;
    const double** b = nullptr;
    ASSERT_EQ(polygon_contour_points(node.get(), 0, 0, &a), 5);
    ASSERT_EQ(polygon_contour_points(copy.get(), 0, 0, &b), 5);
    for (int k = 0; k < 5; ++k) {
        // Different addresses with equal coordinates show that the copy has its own vertices.
        EXPECT_NE(a[k], b[k]);
        EXPECT_EQ(a[k][0], b[k][0]);
        EXPECT_EQ(a[k][1], b[k][1]);
    }
    // The pointer arrays belong to the caller and are released separately from the nodes whose
    // coordinates they refer to.
    sys_free(static_cast<void*>(a));
    sys_free(static_cast<void*>(b));
    // The source goes away before the copy is read, so a copy still leaning on the source's graph
    // would be caught here. The area is 5 times 3.
    node.reset();
    int n = 0;
    EXPECT_EQ(closed_area(read_ring(copy.get(), 0, 0, &n)), 15.0);
}

TEST(PolygonCopy, RingHeadIsMappedWhenItIsNotTheFirstRun) {
    pools_guard pools;
    polygon_graph* g = graph_from_points({{0, 0}, {2, 0}, {2, 2}}, true);
    // Saved now, because g->edges will point at the open chain once that is put in front. The node
    // must keep referring to the ring itself.
    graph_edge* ring = g->edges;
    // An open chain in front of the ring.
    polygon_graph* chain = graph_from_points({{5, 5}, {6, 6}}, false);
    g->edges = chain_concat(chain->edges, g->edges);
    g->vertices = chain_concat(g->vertices, chain->vertices);
    chain->edges = nullptr;
    chain->vertices = nullptr;
    EXPECT_EQ(graph_free(chain), 0);
    polygon_node_owner node{polygon_node_new(g, ring, 0)};
    int error = -1;
    polygon_node_owner copy{polygon_copy(node.get(), &error)};
    ASSERT_NE(copy, nullptr);
    int n = 0;
    EXPECT_EQ(read_ring(copy.get(), 0, 0, &n), closed({{0, 0}, {2, 0}, {2, 2}}));
    // Three ring edges plus the single edge of the open chain: the copy takes the whole graph,
    // including edges outside the node's ring.
    EXPECT_EQ(chain_count(copy->graph->edges), 4);
}

TEST(PolygonCopy, HolesComeBackInReverseOrderAndTheSourceKeepsItsWords) {
    pools_guard pools;
    polygon_node_owner node{holed_polygon()};
    // Fills the incidence words of the source vertices. They are recorded here and compared after
    // the copy, in vertex order, to show that copying leaves them as they were.
    ASSERT_EQ(graph_incidence_build(node->graph), 0);
    std::vector<void*> incidence;
    for (graph_vertex* v = node->graph->vertices; v != nullptr; v = v->next) {
        incidence.push_back(v->incidence);
    }
    node->graph->edges->aux = &incidence;  // any word; it must survive the copy
    int error = -1;
    polygon_node_owner copy{polygon_copy(node.get(), &error)};
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(polygon_kind(copy.get()), node_kind_holes);
    EXPECT_EQ(copy->graph->flags & graph_incidence, 0U) << "the copy has no incidence lists";
    int n = 0;
    EXPECT_EQ(read_ring(copy.get(), 0, 0, &n), closed(build_outer));
    EXPECT_EQ(read_ring(copy.get(), 0, 1, &n), closed(hole_c));
    EXPECT_EQ(read_ring(copy.get(), 0, 2, &n), closed(hole_b));
    EXPECT_EQ(read_ring(copy.get(), 0, 3, &n), closed(hole_a));
    (void)read_ring(copy.get(), 0, 4, &n);
    // Index 0 is the outer ring and 1 to 3 are the holes, so index 4 lies just past the end and
    // gives a count of 0.
    EXPECT_EQ(n, 0);
    std::vector<std::int32_t> tags;
    for (graph_cell* c = copy->holes; c != nullptr; c = c->next) tags.push_back(c->tag);
    EXPECT_EQ(tags, (std::vector<std::int32_t>{3, 2, 1})) << "tags travel with their holes";
    EXPECT_EQ(read_ring(node.get(), 0, 1, &n), closed(hole_a)) << "the source is unchanged";
    EXPECT_EQ(node->graph->edges->aux, &incidence);
    std::size_t k = 0;
    for (graph_vertex* v = node->graph->vertices; v != nullptr; v = v->next) {
        EXPECT_EQ(v->incidence, incidence[k++]);
    }
    // The vector is declared after the node and so is destroyed before it; clearing the word keeps
    // the node from being released with a dangling pointer in its graph.
    node->graph->edges->aux = nullptr;
}

TEST(PolygonCopy, SetChildrenComeBackInReverseOrder) {
    pools_guard pools;
    const std::vector<xy> first = {{0, 0}, {1, 0}, {1, 1}};
    const std::vector<xy> second = {{3, 0}, {4, 0}, {4, 1}, {3, 1}};
    polygon_graph* g = graph_from_points(first, true);
    const std::vector<graph_edge*> heads =
        join_rings(g, {graph_from_points(second, true), graph_from_points(build_outer, true),
                       graph_from_points(hole_b, true)});
    // The children get no graph of their own, since the set node receives the one graph that holds
    // all four rings.
    polygon_node* a = polygon_node_new(nullptr, heads[0], 0);
    polygon_node* b = polygon_node_new(nullptr, heads[1], 0);
    polygon_node* c = polygon_holes_node_new(nullptr, heads[2], graph_cell_new(0, heads[3]), 0);
    // The siblings are linked by hand, and both directions have to agree. The set is given just
    // the first child and reaches the others through next.
    a->next = b;
    b->prev = a;
    b->next = c;
    c->prev = b;
    polygon_node_owner set{polygon_set_node_new(g, a, 0)};
    int error = -1;
    polygon_node_owner copy{polygon_copy(set.get(), &error)};
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(polygon_kind(copy.get()), node_kind_set);
    // Four rings make three children, because the fourth ring is a hole of the last child and is
    // addressed by ring index, not by polygon index.
    EXPECT_EQ(chain_count(copy->children), 3);
    int n = 0;
    EXPECT_EQ(read_ring(copy.get(), 0, 0, &n), closed(build_outer));
    EXPECT_EQ(read_ring(copy.get(), 0, 1, &n), closed(hole_b));
    EXPECT_EQ(read_ring(copy.get(), 1, 0, &n), closed(second));
    EXPECT_EQ(read_ring(copy.get(), 2, 0, &n), closed(first));
    for (polygon_node* child = copy->children; child != nullptr; child = child->next) {
        EXPECT_EQ(child->graph, nullptr) << "children use the set's graph";
    }
    set.reset();
    EXPECT_EQ(read_ring(copy.get(), 2, 0, &n), closed(first)) << "the copy owns its graph";
}

TEST(PolygonCopy, RefusesWhatItCannotCopy) {
    pools_guard pools;
    int error = -1;
    EXPECT_EQ(polygon_copy(nullptr, &error), nullptr);
    // A null source gives a null result without counting as an error, unlike the refusals below,
    // so callers have to look at both values.
    EXPECT_EQ(error, 0);
    graph_owner g{graph_from_points({{0, 0}, {1, 0}, {0, 1}}, true)};
    // A ring node that does not own the graph of its ring, outside of a set.
    polygon_node_owner orphan{polygon_node_new(nullptr, g->edges, 0)};
    EXPECT_EQ(polygon_copy(orphan.get(), &error), nullptr);
    EXPECT_EQ(error, 1);
    polygon_node_owner odd{polygon_node_new(nullptr, nullptr, 0)};
    odd->flags = (odd->flags & ~node_kind_mask) | 3;
    // Cleared because the previous refusal left it at 1; otherwise the check below could pass on
    // the old value.
    error = 0;
    EXPECT_EQ(polygon_copy(odd.get(), &error), nullptr);
    EXPECT_EQ(error, 1);
    // Restores a regular kind before the owner releases the node at the end of the test.
    odd->flags = (odd->flags & ~node_kind_mask) | node_kind_ring;
    polygon_node_owner plane{polygon_whole_plane_new()};
    polygon_node_owner plane_copy{polygon_copy(plane.get(), &error)};
    ASSERT_NE(plane_copy, nullptr);
    EXPECT_EQ(error, 0);
    // The whole plane has no ring to duplicate, so its flags are what the copy must carry over.
    EXPECT_EQ(plane_copy->flags, node_kind_ring | node_whole_plane);
}

// One lookup by polygon index i and ring index j. A positive result counts pointers including the
// repeated first one, 0 means there is no such polygon or ring, and -1 marks a negative index or a
// broken ring.
struct address_case {
    const char* name;
    int kind;  // polygon under test: 1 ring, 2 holed, 4 set of two rings, 9 one-edge ring
    int i, j;
    int expected;
};
void PrintTo(const address_case& c, std::ostream* os) { *os << c.name; }

class ContourAddressing : public ::testing::TestWithParam<address_case> {
protected:
    pools_guard pools;
};

TEST_P(ContourAddressing, ResultForPolygonAndRingIndex) {
    const address_case& c = GetParam();
    polygon_node_owner node;
    if (c.kind == 1) node.reset(polygon_from(build_outer));
    if (c.kind == 2) node.reset(holed_polygon());
    // A single point closed onto itself gives a ring of one edge, which polygon_from would refuse,
    // so the node is put together directly from a graph.
    if (c.kind == 9) {
        polygon_graph* loop = graph_from_points({{1, 1}}, true);
        node.reset(polygon_node_new(loop, loop->edges, 0));
    }
    if (c.kind == 4) {
        polygon_graph* g = graph_from_points(hole_a, true);
        const std::vector<graph_edge*> heads = join_rings(g, {graph_from_points(hole_b, true)});
        polygon_node* a = polygon_node_new(nullptr, heads[0], 0);
        polygon_node* b = polygon_node_new(nullptr, heads[1], 0);
        a->next = b;
        b->prev = a;
        node.reset(polygon_set_node_new(g, a, 0));
    }
    const double** out = nullptr;
    EXPECT_EQ(polygon_contour_points(node.get(), c.i, c.j, &out), c.expected);
    if (c.expected > 0) {
        ASSERT_NE(out, nullptr);
        // Compares addresses: the closing entry is the same pointer as the first, not another
        // vertex with equal coordinates.
        EXPECT_EQ(out[0], out[c.expected - 1]);
    }
    sys_free(static_cast<void*>(out));
}

// Ring 0 is the outline and holes count from 1, so ring 2 of the holed polygon is hole_b: 3 points
// and 4 pointers. In the set, i selects the child, and child 1 is hole_b again, also with 4.
// Indices too large give 0, negative ones -1.
INSTANTIATE_TEST_SUITE_P(Cases, ContourAddressing,
                         ::testing::Values(address_case{"RingOuter", 1, 0, 0, 5},
                                           address_case{"RingHasNoHole", 1, 0, 1, 0},
                                           address_case{"RingHasNoSecondPolygon", 1, 1, 0, 0},
                                           address_case{"NegativePolygon", 1, -1, 0, -1},
                                           address_case{"NegativeRing", 2, 0, -1, -1},
                                           address_case{"HoledSecondHole", 2, 0, 2, 4},
                                           address_case{"HoledHasNoSecondPolygon", 2, 1, 0, 0},
                                           address_case{"HoledBeyondLastHole", 2, 0, 5, 0},
                                           address_case{"SetSecondChild", 4, 1, 0, 4},
                                           address_case{"SetBeyondLastChild", 4, 5, 0, 0},
                                           address_case{"SetRingChildHasNoHole", 4, 0, 1, 0},
                                           address_case{"OneEdgeRingIsBroken", 9, 0, 0, -1}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// A missing node or ring is an error, -1, while the whole plane is a proper node that merely has
// no ring: it gives 0 and leaves the output pointer null.
TEST(ContourAddressingInput, MissingNodeAndRinglessNode) {
    const double** out = nullptr;
    EXPECT_EQ(polygon_contour_points(nullptr, 0, 0, &out), -1);
    EXPECT_EQ(tarnwick::ring_points(nullptr, &out), -1);
    polygon_node_owner plane{polygon_whole_plane_new()};
    EXPECT_EQ(polygon_contour_points(plane.get(), 0, 0, &out), 0);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace region_test
