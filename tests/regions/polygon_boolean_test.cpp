// The drivers on native polygons: booleans with the whole plane, the empty set and complements,
// the list forms, the stripping of the enclosing square, normalisation of complements and holes,
// snapping to nothing, and the ring selection of the offset.
#include "regions/polygon_boolean.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "testkit/region_kit.h"
#include "regions/graph_prim.h"
#include "regions/graph_util.h"
#include "regions/polygon_assemble.h"
#include "regions/polygon_build.h"
#include "regions/polygon_normalize.h"

namespace region_test {
namespace {

using namespace tarnwick;

// Area of what a node describes, reading the rings of its graph: the even-odd area of the rings,
// the plane (infinity) for the whole plane and the outside of the rings for a complement
// (reported as -area).
double described_area(const polygon_node* node) {
    if (node == nullptr) return 0.0;
    if ((node->flags & node_whole_plane) != 0) return INFINITY;
    double area = 0.0;
    int error = 0;
    if (node->graph != nullptr) {
        for (const graph_edge* e = node->graph->edges; e != nullptr; e = e->next) {
            if ((e->flags & edge_ring_head) != 0) area += ring_signed_area(e, &error);
        }
    }
    return (node->flags & node_complement) != 0 ? -std::fabs(area) : std::fabs(area);
}

polygon_node_owner square(double x0, double y0, double x1, double y1) {
    return polygon_node_owner{polygon_from(box(x0, y0, x1, y1))};
}

// A holed polygon through the drivers: the outer square minus the hole squares.
polygon_node_owner boolean_holed(const point_ring& outer, const std::vector<point_ring>& holes) {
    polygon_node* node = polygon_from(outer);
    for (const point_ring& h : holes) {
        int error = 0;
        node = polygon_subtract(node, polygon_from(h), &error);
        EXPECT_EQ(error, 0);
    }
    return polygon_node_owner{node};
}

TEST(PolygonUnite, WholePlaneAndEmptyOperands) {
    pools_guard pools;
    int error = -1;
    polygon_node* plane = polygon_whole_plane_new();
    polygon_node* result = polygon_unite(polygon_from(box(0, 0, 1, 1)), plane, &error);
    EXPECT_EQ(result, plane) << "the whole-plane node is the result";
    EXPECT_EQ(error, 0);
    (void)polygon_node_free(result);
    polygon_node* a = polygon_from(box(0, 0, 1, 1));
    result = polygon_unite(a, polygon_node_new(nullptr, nullptr, node_empty), &error);
    EXPECT_EQ(result, a) << "the empty node leaves the polygon itself";
    (void)polygon_node_free(result);
    // A complement without rings is the whole plane.
    result = polygon_unite(polygon_node_new(nullptr, nullptr, node_complement),
                           polygon_from(box(0, 0, 1, 1)), &error);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result->flags & node_whole_plane, 0U);
    (void)polygon_node_free(result);
    EXPECT_EQ(polygon_unite(nullptr, polygon_from(box(0, 0, 1, 1)), &error), nullptr);
    EXPECT_EQ(error, 1);
}

TEST(PolygonIntersect, WithAComplementEqualsTheDifference) {
    pools_guard pools;
    int error = -1;
    polygon_node_owner via_complement{polygon_intersect(
        polygon_from(box(0, 0, 10, 10)), polygon_complement(polygon_from(box(5, 5, 15, 15))),
        &error)};
    EXPECT_EQ(error, 0);
    polygon_node_owner difference{
        polygon_subtract(polygon_from(box(0, 0, 10, 10)), polygon_from(box(5, 5, 15, 15)), &error)};
    EXPECT_EQ(error, 0);
    EXPECT_DOUBLE_EQ(shape_of(via_complement.get()).area, 75);
    EXPECT_DOUBLE_EQ(shape_of(difference.get()).area, 75);
    // Two ordinary polygons: the assembled result comes back directly, not as a complement.
    polygon_node_owner both{
        polygon_intersect(polygon_from(box(0, 0, 10, 10)), polygon_from(box(5, 5, 15, 15)), &error)};
    ASSERT_TRUE(both);
    EXPECT_EQ(both->flags & node_complement, 0U);
    EXPECT_DOUBLE_EQ(shape_of(both.get()).area, 25);
    // A missing operand is the empty set.
    EXPECT_EQ(polygon_intersect(nullptr, polygon_from(box(0, 0, 1, 1)), &error), nullptr);
    EXPECT_EQ(error, 0);
}

TEST(PolygonSubtract, ItselfLeavesNothingAndNothingTakesNothing) {
    pools_guard pools;
    int error = -1;
    polygon_node_owner a = square(0, 0, 10, 10);
    polygon_node* copy = polygon_copy(a.get(), &error);
    EXPECT_EQ(polygon_subtract(a.release(), copy, &error), nullptr);
    EXPECT_EQ(error, 0) << "the empty set, not a failure";
    polygon_node_owner kept{polygon_subtract(polygon_from(box(0, 0, 10, 10)), nullptr, &error)};
    EXPECT_EQ(error, 0);
    EXPECT_DOUBLE_EQ(shape_of(kept.get()).area, 100);
}

TEST(PolygonNor, PlainOperandsGiveTheComplementOfTheirUnion) {
    pools_guard pools;
    int error = -1;
    polygon_node_owner nor{
        polygon_nor(polygon_from(box(0, 0, 10, 10)), polygon_from(box(5, 0, 15, 10)), &error)};
    ASSERT_TRUE(nor);
    EXPECT_EQ(error, 0);
    EXPECT_NE(nor->flags & node_complement, 0U);
    EXPECT_EQ(polygon_kind(nor.get()), node_kind_holes);
    EXPECT_EQ(nor->ring, nullptr) << "the plane minus holes";
    EXPECT_DOUBLE_EQ(described_area(nor.get()), -150);
    // The complement of the plane is empty; two complements give the intersection.
    EXPECT_EQ(polygon_nor(polygon_whole_plane_new(), polygon_from(box(0, 0, 1, 1)), &error),
              nullptr);
    EXPECT_EQ(error, 0);
    polygon_node_owner both{polygon_nor(polygon_complement(polygon_from(box(0, 0, 10, 10))),
                                polygon_complement(polygon_from(box(5, 0, 15, 10))), &error)};
    EXPECT_DOUBLE_EQ(described_area(both.get()), 50);
}

TEST(PolygonLists, UniteIntersectAndTheComplementOfOne) {
    pools_guard pools;
    int error = -1;
    auto chain = [](std::vector<polygon_node*> nodes) {
        polygon_node* head = nullptr;
        polygon_node* tail = nullptr;
        for (polygon_node* n : nodes) chain_append(head, tail, n);
        return head;
    };
    polygon_node_owner united{polygon_unite_list(
        chain({polygon_from(box(0, 0, 2, 2)), polygon_from(box(1, 1, 3, 3)),
               polygon_from(box(10, 10, 11, 11))}),
        &error)};
    EXPECT_EQ(error, 0);
    EXPECT_DOUBLE_EQ(shape_of(united.get()).area, 8);
    polygon_node_owner common{polygon_intersect_list(
        chain({polygon_from(box(0, 0, 4, 4)), polygon_from(box(1, 1, 5, 5)),
               polygon_from(box(2, 0, 6, 3))}),
        &error)};
    EXPECT_EQ(error, 0);
    EXPECT_DOUBLE_EQ(shape_of(common.get()).area, 4);
    // With a complement in the chain the union is a complement too.
    polygon_node_owner with_complement{polygon_unite_list(
        chain({polygon_complement(polygon_from(box(0, 0, 10, 10))), polygon_from(box(2, 2, 4, 4))}),
        &error)};
    EXPECT_DOUBLE_EQ(described_area(with_complement.get()), -96);
    // The complement of one node, and of none.
    polygon_node_owner one{polygon_nor_list(polygon_from(box(0, 0, 1, 1)), &error)};
    ASSERT_TRUE(one);
    EXPECT_DOUBLE_EQ(described_area(one.get()), -1);
    polygon_node_owner none{polygon_nor_list(nullptr, &error)};
    ASSERT_TRUE(none);
    EXPECT_NE(none->flags & node_whole_plane, 0U);
    // Parts refuse complements.
    EXPECT_EQ(polygon_unite_parts(chain({polygon_complement(polygon_from(box(0, 0, 1, 1))),
                                         polygon_from(box(2, 2, 3, 3))}),
                                  &error),
              nullptr);
    EXPECT_EQ(error, 1);
}

TEST(PolygonStripSquare, RefusesANodeWithoutSquare) {
    pools_guard pools;
    int error = -1;
    EXPECT_EQ(polygon_strip_square(polygon_from(box(0, 0, 1, 1)), &error), nullptr);
    EXPECT_EQ(error, 1);
    // The square alone becomes the whole plane.
    polygon_graph* g = graph_add_square(nullptr, 4.0, nullptr, nullptr);
    ASSERT_NE(g, nullptr);
    polygon_node_owner plane{polygon_strip_square(polygon_node_new(g, g->edges, 0), &error)};
    ASSERT_TRUE(plane);
    EXPECT_EQ(error, 0);
    EXPECT_NE(plane->flags & node_whole_plane, 0U);
    EXPECT_EQ(plane->graph, nullptr);
}

struct boolean_normalize_case {
    const char* name;
    bool complement;           // complement the holed polygon first
    std::vector<point_ring> holes;
    double described;  // described_area of the result (negative: a complement)
    unsigned kind;     // of the result, 0 for none
};

void PrintTo(const boolean_normalize_case& c, std::ostream* os) { *os << c.name; }

class PolygonNormalize : public ::testing::TestWithParam<boolean_normalize_case> {};

TEST_P(PolygonNormalize, KeepsTheDescribedSet) {
    const boolean_normalize_case& c = GetParam();
    pools_guard pools;
    int error = -1;
    polygon_node_owner node = boolean_holed(box(0, 0, 10, 10), c.holes);
    polygon_node* input = node.release();
    if (c.complement) {
        // The plane minus the holes, as the booleans make it: the complement of their union.
        (void)polygon_node_free(input);
        polygon_node* second = c.holes.size() > 1 ? polygon_from(c.holes[1])
                                                  : polygon_node_new(nullptr, nullptr, node_empty);
        input = polygon_nor(polygon_from(c.holes[0]), second, &error);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(polygon_kind(input), node_kind_holes);
        ASSERT_EQ(input->ring, nullptr);
    }
    polygon_node_owner result{polygon_normalize(input, nullptr, &error)};
    EXPECT_EQ(error, 0);
    EXPECT_EQ(result ? polygon_kind(result.get()) : 0U, c.kind);
    EXPECT_DOUBLE_EQ(described_area(result.get()), c.described);
}

const boolean_normalize_case boolean_normalize_cases[] = {
    {"SquareWithTwoHoles", false, {box(1, 1, 3, 3), box(5, 5, 8, 8)}, 100 - 4 - 9, 2},
    {"ComplementWithTwoHoles", true, {box(1, 1, 3, 3), box(5, 5, 8, 8)}, -13, 2},
    // A complement with exactly one hole normalises to a kind-1 complement, which keeps its
    // mark when it is normalised as a hole ring.
    {"ComplementWithOneHole", true, {box(1, 1, 3, 3)}, -4, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, PolygonNormalize, ::testing::ValuesIn(boolean_normalize_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PolygonNormalize, KindOneComplementStaysAComplement) {
    pools_guard pools;
    int error = -1;
    polygon_node_owner once{polygon_normalize(polygon_complement(polygon_from(box(0, 0, 2, 2))), nullptr,
                                      &error)};
    ASSERT_TRUE(once);
    EXPECT_DOUBLE_EQ(described_area(once.get()), -4);
    polygon_node_owner twice{polygon_normalize(once.release(), nullptr, &error)};
    EXPECT_DOUBLE_EQ(described_area(twice.get()), -4);
}

TEST(PolygonNormalize, VanishedOuterRingLeavesNothing) {
    pools_guard pools;
    int error = -1;
    // An outer ring without area around a hole ring: a holes node built by hand.
    polygon_graph* g = graph_from_rings({{{0, 0}, {10, 0}, {5, 0}}, reversed(box(2, 2, 4, 4))});
    graph_edge* hole = ring_last_edge(g->edges)->next;
    ASSERT_NE(hole, nullptr);
    graph_cell* cell = graph_cell_new(0, hole);
    polygon_node* node = polygon_holes_node_new(g, g->edges, cell, 0);
    EXPECT_EQ(polygon_normalize(node, nullptr, &error), nullptr);
    EXPECT_EQ(error, 0);
}

TEST(PolygonSnap, RingShorterThanTheToleranceVanishes) {
    pools_guard pools;
    int error = -1;
    polygon_node* tiny = polygon_from({{0, 0}, {4e-7, 0}, {4e-7, 4e-7}, {0, 4e-7}});
    polygon_node* result = polygon_snap(tiny, 1e-6, 1e-4, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(shape_of(result).area, 0.0);
    EXPECT_TRUE(result == nullptr || (result->flags & node_empty) != 0 || result->ring == nullptr);
    (void)polygon_node_free(result);
}

TEST(PolygonSnap, SetOfRingsLeavesNoVertexWithoutEdges) {
    pools_guard pools;
    int error = 0;
    // Three apart squares, each with a vertex a hair from a corner, as one set in one graph.
    polygon_node* parts = nullptr;
    for (const double x : {0.0, 5.0, 10.0}) {
        polygon_node* square = polygon_from({{x, 0}, {x + 1, 0}, {x + 1, 4e-7}, {x + 1, 1}, {x, 1}});
        parts = parts == nullptr ? square : polygon_unite(parts, square, &error);
        ASSERT_EQ(error, 0);
    }
    polygon_node_owner set{parts};
    ASSERT_EQ(polygon_kind(set.get()), node_kind_set);
    EXPECT_EQ(polygon_snap_vertices(set.get(), nullptr, 1e-6, 1e-4), 3);
    std::vector<const graph_vertex*> ends;
    for (const graph_edge* e = set->graph->edges; e != nullptr; e = e->next) {
        ends.push_back(e->from);
        ends.push_back(e->to);
    }
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    int vertices = 0;
    for (const graph_vertex* v = set->graph->vertices; v != nullptr; v = v->next) ++vertices;
    EXPECT_EQ(vertices, static_cast<int>(ends.size()));
    EXPECT_EQ(vertices, 12);
}

TEST(PolygonSelectRings, SetKeepingOneChildHandsItTheGraph) {
    pools_guard pools;
    int error = -1;
    // Two apart squares as one set; the reference covers only the first.
    polygon_node_owner set{polygon_unite(polygon_from(box(0, 0, 1, 1)), polygon_from(box(5, 5, 6, 6)),
                                 &error)};
    ASSERT_EQ(polygon_kind(set.get()), node_kind_set);
    polygon_node_owner reference = square(-1, -1, 2, 2);
    polygon_graph* graph = set->graph;
    // Drop the rings outside the reference.
    polygon_node_owner kept{polygon_select_rings(set.release(), graph, reference.get(), -1, &error)};
    ASSERT_TRUE(kept);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(polygon_kind(kept.get()), node_kind_ring);
    EXPECT_EQ(kept->graph, graph) << "the remaining child took the set's graph over";
    EXPECT_DOUBLE_EQ(shape_of(kept.get()).area, 1);
    // Inside, outside and on the boundary of the reference; the complement swaps the sides.
    const double inside[2] = {0.5, 0.5};
    const double outside[2] = {3, 3};
    const double on[2] = {2, 0};
    EXPECT_EQ(ring_side_class(reference.get(), inside), 1);
    EXPECT_EQ(ring_side_class(reference.get(), outside), -1);
    EXPECT_EQ(ring_side_class(reference.get(), on), 0);
    reference->flags |= node_complement;
    EXPECT_EQ(ring_side_class(reference.get(), inside), -1);
    EXPECT_EQ(ring_side_class(nullptr, inside), -1);
}

// Many rings against one reference with a hole: past the first few rings the selection locates
// them through an index over the reference's edges; each ring must still go by the side that
// ring_side_class gives its corners.
TEST(PolygonSelectRings, ManyRingsGoByTheirSide) {
    pools_guard pools;
    polygon_node_owner reference = boolean_holed(regular_polygon(64, 10), {regular_polygon(32, 4)});
    ASSERT_TRUE(reference);
    std::vector<point_ring> inside;
    std::vector<point_ring> outside;
    for (int i = -6; i <= 6; ++i) {
        for (int j = -6; j <= 6; ++j) {
            const point_ring r = box(2.0 * i, 2.0 * j, 2.0 * i + 0.5, 2.0 * j + 0.5);
            int sides[2] = {};
            for (const xy& c : r) {
                const double p[2] = {c.x, c.y};
                const int side = ring_side_class(reference.get(), p);
                if (side == 1 || side == -1) ++sides[side > 0 ? 1 : 0];
            }
            if (sides[1] == 4) inside.push_back(r);
            if (sides[0] == 4) outside.push_back(r);
        }
    }
    ASSERT_GT(inside.size(), 10U);
    ASSERT_GT(outside.size(), 10U);
    for (const int drop_class : {-1, 1}) {
        SCOPED_TRACE(drop_class);
        int error = 0;
        polygon_node* set = nullptr;
        for (const std::vector<point_ring>* group : {&inside, &outside}) {
            for (const point_ring& r : *group) {
                set = set == nullptr ? polygon_from(r) : polygon_unite(set, polygon_from(r), &error);
                ASSERT_EQ(error, 0);
            }
        }
        polygon_node_owner kept{
            polygon_select_rings(set, set->graph, reference.get(), drop_class, &error)};
        ASSERT_EQ(error, 0);
        ASSERT_TRUE(kept);
        const std::size_t expected = drop_class == -1 ? inside.size() : outside.size();
        EXPECT_DOUBLE_EQ(shape_of(kept.get()).area, 0.25 * static_cast<double>(expected));
        EXPECT_EQ(shape_of(kept.get()).polygons, static_cast<int>(expected));
    }
}

}  // namespace
}  // namespace region_test
