// The operand overlay and the balanced union, assembled and compared with known shapes: the
// status (overlay, merge without overlay, failure), which graph survives when one operand
// contains the other, areas, ring and hole counts; and the edge selection underneath (edges
// inside another operand, coincident edges of different operands, cancelling pairs of one
// operand, the parallel edges around a vertex).
#include "regions/graph_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "testkit/area_oracle.h"
#include "testkit/region_kit.h"
#include "regions/graph_prim.h"
#include "regions/graph_resolve.h"
#include "regions/graph_sweep.h"
#include "regions/graph_util.h"
#include "regions/polygon_assemble.h"

namespace region_test {
namespace {

using namespace tarnwick;

// A chain of operand graphs, each from its rings.
polygon_graph* operand_chain(const std::vector<operand_rings>& operands) {
    polygon_graph* head = nullptr;
    polygon_graph* tail = nullptr;
    for (const operand_rings& rings : operands) chain_append(head, tail, graph_from_rings(rings));
    return head;
}

struct overlay_case {
    const char* name;
    std::vector<operand_rings> operands;
    int status;
    int kept;  // index of the operand graph that comes back itself, or -1
    unsigned kind;
    int polygons;
    int holes;
    double area;
    int edges;  // edges of the assembled graph, or -1 when not checked
};

void PrintTo(const overlay_case& c, std::ostream* os) { *os << c.name; }

class OverlayCases : public ::testing::TestWithParam<overlay_case> {};

TEST_P(OverlayCases, StatusShapeAndArea) {
    const overlay_case& c = GetParam();
    pools_guard pools;
    polygon_graph* chain = operand_chain(c.operands);
    std::vector<polygon_graph*> inputs;
    for (polygon_graph* g = chain; g != nullptr; g = g->next) inputs.push_back(g);
    int status = 99;
    polygon_graph* merged = graph_overlay(chain, &status);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(status, c.status);
    if (c.kept >= 0) {
        EXPECT_EQ(merged, inputs[static_cast<std::size_t>(c.kept)]);
    }
    for (graph_edge* e = merged->edges; e != nullptr; e = e->next) {
        EXPECT_EQ(e->operand, 0) << "operand ids are reset";
    }
    EXPECT_TRUE(edge_conflicts(merged, 3).empty());
    int error = -1;
    polygon_node_owner node{polygon_assemble(merged, &error)};
    ASSERT_EQ(error, 0);
    const polygon_shape shape = shape_of(node.get());
    EXPECT_EQ(shape.kind, c.kind);
    EXPECT_EQ(shape.polygons, c.polygons);
    EXPECT_EQ(shape.holes, c.holes);
    EXPECT_NEAR(shape.area, c.area, 1e-12);
    EXPECT_NEAR(shape.area, clipper_union_area(c.operands, 1 << 20), 1e-9);
    EXPECT_TRUE(shape.oriented);
    if (c.edges >= 0) {
        EXPECT_EQ(chain_count(node->graph->edges), c.edges);
    }
}

const point_ring overlay_l_shape = {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};

// A star ring around (cx, cy): corners at even angles, each at a random 60 to 100 % of the radius.
point_ring random_star(std::mt19937& rng, std::uniform_real_distribution<double>& unit, double cx, double cy,
                       double radius, int corners) {
    point_ring r;
    const double pi = std::acos(-1.0);
    for (int k = 0; k < corners; ++k) {
        const double a = 2.0 * pi * k / corners;
        const double q = radius * (0.6 + 0.4 * unit(rng));
        r.push_back({cx + q * std::cos(a), cy + q * std::sin(a)});
    }
    return r;
}
const operand_rings overlay_holed = {box(0, 0, 10, 10), box(3, 3, 7, 7)};

const overlay_case overlay_cases[] = {
    {"DisjointBoxesMergeWithoutOverlay",
     {{box(0, 0, 1, 1)}, {box(3, 3, 4, 4)}},
     overlay_merged,
     -1,
     node_kind_set,
     2,
     0,
     2,
     8},
    {"ContainedOperandLeavesTheOuterGraph",
     {{box(0, 0, 10, 10)}, {box(2, 2, 3, 3)}},
     overlay_done,
     0,
     node_kind_ring,
     1,
     0,
     100,
     4},
    {"ContainingOperandSecond",
     {{box(2, 2, 3, 3)}, {box(0, 0, 10, 10)}},
     overlay_done,
     1,
     node_kind_ring,
     1,
     0,
     100,
     4},
    {"SquareInTheNotchOfAnL",
     {{overlay_l_shape}, {box(6, 6, 9, 9)}},
     overlay_merged,
     -1,
     node_kind_set,
     2,
     0,
     84,
     10},
    {"SquareInTheHoleOfAnotherOperand",
     {overlay_holed, {box(4, 4, 6, 6)}},
     overlay_merged,
     -1,
     node_kind_set,
     2,
     1,
     84 + 4,
     12},
    {"UnitSquaresSharingASide",
     {{box(0, 0, 1, 1)}, {box(1, 0, 2, 1)}},
     overlay_done,
     -1,
     node_kind_ring,
     1,
     0,
     2,
     6},
    {"SquareAndAnEqualCopy",
     {{box(0, 0, 1, 1)}, {box(0, 0, 1, 1)}},
     overlay_done,
     -1,
     node_kind_ring,
     1,
     0,
     1,
     4},
    {"OverlappingSquares",
     {{box(0, 0, 2, 2)}, {box(1, 1, 3, 3)}},
     overlay_done,
     -1,
     node_kind_ring,
     1,
     0,
     7,
     8},
    {"SquaresTouchingAtACorner",
     {{box(0, 0, 1, 1)}, {box(1, 1, 2, 2)}},
     overlay_done,
     -1,
     node_kind_set,
     2,
     0,
     2,
     8},
    {"SharedVerticalSideOfDifferentLength",
     {{box(0, 0, 1, 1)}, {box(1, 0, 2, 2)}},
     overlay_done,
     -1,
     node_kind_ring,
     1,
     0,
     3,
     7},
    {"BarAcrossAHoleSplitsIt",
     {overlay_holed, {box(2, 4, 8, 6)}},
     overlay_done,
     -1,
     node_kind_holes,
     1,
     2,
     92,
     -1},
    {"OperandFillingAHoleExactly",
     {overlay_holed, {box(3, 3, 7, 7)}},
     overlay_done,
     -1,
     node_kind_ring,
     1,
     0,
     100,
     4},
    {"ThreeOperandsAtOnce",
     {{box(0, 0, 2, 2)}, {box(1, 0, 3, 2)}, {box(0.5, 1, 2.5, 4)}},
     overlay_done,
     -1,
     node_kind_ring,
     1,
     0,
     6 + 4,
     -1},
    // The probe vertex carries -0.0 against the other graph's +0.0 abscissas.
    {"NegativeZeroProbe",
     {{{{-0.0, 9}, {-1, 8}, {-3, 7}}}, {{{0, 7}, {4, 7}, {4, 6}, {0, 6}}}},
     overlay_merged,
     -1,
     node_kind_set,
     2,
     0,
     4.5,
     7},
    {"SingleGraphIsMergedOnly",
     {{box(0, 0, 2, 2), box(5, 0, 6, 1)}},
     overlay_merged,
     -1,
     node_kind_set,
     2,
     0,
     5,
     8},
};

INSTANTIATE_TEST_SUITE_P(Cases, OverlayCases, ::testing::ValuesIn(overlay_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A cut vertex one unit in the last place left of an operand's leftmost abscissa: the sample of
// the edge from it is the interval between two neighbouring doubles, outside that operand's
// index, where no edge of the operand lies above it.
TEST(Overlay, SampleBetweenNeighbouringDoublesBesideAnOperand) {
    pools_guard pools;
    const std::vector<operand_rings> operands = {
        {{{-1, 7}, {-1, 6}, {-3, 3}, {-1, 3}, {0, 3}, {1, 1}, {2, 4}}},
        {{{2, 5}, {1, 4}, {1, 3}, {3, 4}, {4, 4}, {4, 5}}},
        {box(0, 0, 5, 5)}};
    int status = 99;
    polygon_graph* merged = graph_overlay(operand_chain(operands), &status);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(status, overlay_done);
    int error = -1;
    polygon_node_owner node{polygon_assemble(merged, &error)};
    const polygon_shape shape = shape_of(node.get());
    EXPECT_NEAR(shape.area, clipper_union_area(operands, 68719476736.0), 1e-9);
    EXPECT_TRUE(shape.oriented);
    EXPECT_TRUE(edge_conflicts(node->graph, 3).empty());
}

TEST(Overlay, EmptyChainAndFailures) {
    pools_guard pools;
    int status = 99;
    EXPECT_EQ(graph_overlay(nullptr, &status), nullptr);
    EXPECT_EQ(status, overlay_done);
    // Operands without vertices bound nothing; their overlay is an empty graph.
    polygon_graph* empty = graph_new(nullptr, nullptr, nullptr, 0);
    empty->next = graph_new(nullptr, nullptr, nullptr, 0);
    empty->next->prev = empty;
    graph_owner nothing{graph_overlay(empty, &status)};
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(status, overlay_done);
    EXPECT_EQ(nothing->edges, nullptr);
    // A coordinate the arrangement refuses: everything is destroyed (the leak check sees it).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    polygon_graph* chain =
        operand_chain({{box(0, 0, 2, 2)}, {{{1, 1}, {3, 1}, {nan, 3}}}, {box(5, 5, 6, 6)}});
    EXPECT_EQ(graph_overlay(chain, &status), nullptr);
    EXPECT_EQ(status, overlay_failed);
}

TEST(UnionBalanced, SplitsFirstHalfLarger) {
    pools_guard pools;
    // Five graphs whose first three and last two lie apart: the top overlay of 3 + 2 merges
    // without overlay. A split of 2 + 3 would overlay (the third overlaps the fourth's box).
    const std::vector<operand_rings> apart = {{box(0, 0, 2, 2)},
                                              {box(1, 1, 3, 3)},
                                              {box(2, 0, 4, 1)},
                                              {box(10, 0, 12, 2)},
                                              {box(11, 1, 13, 3)}};
    int status = 99;
    polygon_graph* united = graph_union_balanced(operand_chain(apart), -1, &status);
    ASSERT_NE(united, nullptr);
    EXPECT_EQ(status, overlay_merged);
    int error = -1;
    polygon_node_owner node{polygon_assemble(united, &error)};
    EXPECT_NEAR(shape_of(node.get()).area, clipper_union_area(apart, 1 << 20), 1e-9);
    // Three graphs split 2 + 1: the first two apart from the third.
    const std::vector<operand_rings> three = {
        {box(0, 0, 1, 1)}, {box(0.5, 0, 2, 1)}, {box(5, 5, 6, 6)}};
    united = graph_union_balanced(operand_chain(three), 3, &status);
    ASSERT_NE(united, nullptr);
    EXPECT_EQ(status, overlay_merged);
    node.reset(polygon_assemble(united, &error));
    EXPECT_EQ(shape_of(node.get()).polygons, 2);
    EXPECT_DOUBLE_EQ(shape_of(node.get()).area, 3);
    // One graph comes back as it is.
    polygon_graph* one = operand_chain({{box(0, 0, 1, 1)}});
    EXPECT_EQ(graph_union_balanced(one, -1, &status), one);
    EXPECT_EQ(status, overlay_merged);
    (void)graph_destroy(one);
}

TEST(UnionBalanced, FailureDestroysEverything) {
    pools_guard pools;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int status = 99;
    polygon_graph* chain = operand_chain({{box(0, 0, 2, 2)},
                                          {box(1, 1, 3, 3)},
                                          {box(2, 0, 4, 1)},
                                          {{{1, 1}, {3, 1}, {nan, 3}}},
                                          {box(11, 1, 13, 3)}});
    EXPECT_EQ(graph_union_balanced(chain, -1, &status), nullptr);
    EXPECT_EQ(status, overlay_failed);
}

// The merged and arranged graph of two operands, with their entries, ready for the selection.
struct selection_fixture {
    graph_owner first;
    graph_owner second;
    graph_owner merged;
    operand_entry* entries = nullptr;

    // With `indexed`, the entries come with an index per operand; without, the point tests
    // build what they need.
    selection_fixture(const operand_rings& a, const operand_rings& b, bool indexed = true) {
        first.reset(graph_from_rings(a));
        second.reset(graph_from_rings(b));
        polygon_graph* parts[2] = {first.get(), second.get()};
        for (int k = 0; k < 2; ++k) {
            (void)chain_set_operand(parts[k]->edges, k + 1);
            EXPECT_EQ(graph_compute_box(parts[k]), 0);
        }
        first->next = second.get();
        second->prev = first.get();
        int error = 0;
        merged.reset(graph_merge_records(first.get(), 0, &error));
        EXPECT_EQ(error, 0);
        EXPECT_GE(graph_sweep_run(merged.get(), 1, vertex_from_point, sweep_build_index, nullptr),
                  0);
        EXPECT_EQ(graph_check_loops_and_pairs(merged.get(), 0), 0);
        int failure = 0;
        entries = indexed ? operand_entries_build(merged.get(), 2, first.get(), &failure)
                          : operand_entries_gather(merged.get(), 2, first.get(), &failure);
        EXPECT_EQ(failure, 0);
    }
    ~selection_fixture() {
        operand_entries_release(merged.get(), entries, 2);
        first->next = nullptr;
        second->prev = nullptr;
    }
    selection_fixture(const selection_fixture&) = delete;
    selection_fixture& operator=(const selection_fixture&) = delete;

    int marked(int operand) const {
        int n = 0;
        for (graph_edge* e = entries[operand - 1].edges; e != nullptr; e = e->next) {
            n += (e->flags & edge_mark_high) != 0 ? 1 : 0;
        }
        return n;
    }
};

struct selection_case {
    const char* name;
    operand_rings a;
    operand_rings b;
    int inside_a;  // edges of operand 1 marked as inside operand 2
    int inside_b;
    int parallel;  // further edges marked among the coincident ones
};

void PrintTo(const selection_case& c, std::ostream* os) { *os << c.name; }

class SelectionCases : public ::testing::TestWithParam<selection_case> {};

TEST_P(SelectionCases, InsideAndCoincidentEdgesMarked) {
    const selection_case& c = GetParam();
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "operand indexes" : "indexes built by the tests");
        pools_guard pools;
        selection_fixture f(c.a, c.b, indexed);
        ASSERT_NE(f.entries, nullptr);
        ASSERT_EQ(operands_mark_inside(f.entries, 2, edge_mark_high, edge_mark_low), 0);
        EXPECT_EQ(f.marked(1), c.inside_a);
        EXPECT_EQ(f.marked(2), c.inside_b);
        EXPECT_EQ(f.entries[0].busy | f.entries[1].busy, 0U);
        ASSERT_EQ(graph_mark_parallel_edges(f.merged.get(), edge_mark_high, f.entries), 0);
        EXPECT_EQ(f.marked(1) + f.marked(2), c.inside_a + c.inside_b + c.parallel);
    }
}

const selection_case selection_cases[] = {
    // The corner of each square inside the other: the horizontal piece there is tested and
    // marked with the vertical piece it continues through the degree-2 corner.
    {"OverlappingSquares", {box(0, 0, 3, 3)}, {box(2, 2, 4, 4)}, 2, 2, 0},
    // A shared horizontal side with the operands on opposite sides: both edges.
    {"SharedSideBothMarked", {box(0, 0, 1, 1)}, {box(0, 1, 1, 2)}, 0, 0, 2},
    // Same sides: one edge of each horizontal pair (vertical edges are never marked here).
    {"EqualCopyOneOfEachPair", {box(0, 0, 1, 1)}, {box(0, 0, 1, 1)}, 0, 0, 2},
    // One inside edge marks the whole inner ring through its degree-2 corners.
    {"SquareInsideSquare", {box(0, 0, 4, 4)}, {box(1, 1, 2, 2)}, 0, 4, 0},
    // A slot reaching from below into a square with a hole and ending above the hole: its edge
    // below the square (four square edges above it) stays unmarked; its top edge marks the sides
    // up to the hole; of the square, the pieces of the bottom and of the hole's sides within
    // the slot are marked, the top above it is not.
    {"SlotThroughSquareWithHole",
     {box(0, 0, 8, 8), {{3, 3}, {3, 5}, {5, 5}, {5, 3}}},
     {{{3.5, -3}, {4.5, -3}, {4.5, 6.5}, {3.5, 6.5}}},
     3,
     3,
     0},
    // A small square across the boundary of a polygon of 200 sides: the polygon's index is
    // narrowed to the edges beside the square's.
    {"SmallSquareAcrossALargePolygon", {regular_polygon(200, 100.0)}, {box(95, -2, 105, 2)}, 2,
     3, 0},
    // Two copies of a 24-sided polygon: every edge has a coincident twin, more point tests of one
    // operand than it answers by scans before it gets its index.
    {"EqualPolygonsManyTwins", {regular_polygon(24, 10.0)}, {regular_polygon(24, 10.0)}, 0, 0,
     24},
};

INSTANTIATE_TEST_SUITE_P(Cases, SelectionCases, ::testing::ValuesIn(selection_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Random star polygons of 40 to 160 corners, two to five operands of one or two rings each
// (more than a container's scanned edges, so that the gathered entries build an index over the
// container's edges or over those beside the tested ones): the edges marked inside another
// operand are the same whether the operands come with indexes (every edge of a tested operand
// walked) or are gathered without (only the edges not beside the container's box tested).
// With more than two operands a tested operand meets several containers, and one whose edges are
// all marked is passed over by the later ones.
TEST(SelectionRandom, GatheredEntriesMarkAsIndexedOnes) {
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto star = [&](double cx, double cy, double radius, int corners) {
        return random_star(rng, unit, cx, cy, radius, corners);
    };
    // (operand, from, to, marked) of every edge in entry order.
    struct mark_row {
        std::int32_t operand;
        double x0, y0, x1, y1;
        bool marked;
        bool operator==(const mark_row&) const = default;
    };
    auto marks = [](const std::vector<operand_rings>& operands, bool indexed) {
        std::vector<mark_row> rows;
        pools_guard pools;
        const int n = static_cast<int>(operands.size());
        std::vector<graph_owner> parts;
        for (int k = 0; k < n; ++k) {
            parts.emplace_back(graph_from_rings(operands[static_cast<std::size_t>(k)]));
            (void)chain_set_operand(parts.back()->edges, k + 1);
            EXPECT_EQ(graph_compute_box(parts.back().get()), 0);
        }
        for (int k = 0; k + 1 < n; ++k) {
            parts[static_cast<std::size_t>(k)]->next = parts[static_cast<std::size_t>(k) + 1].get();
            parts[static_cast<std::size_t>(k) + 1]->prev = parts[static_cast<std::size_t>(k)].get();
        }
        int error = 0;
        graph_owner merged{graph_merge_records(parts.front().get(), 0, &error)};
        EXPECT_EQ(error, 0);
        EXPECT_GE(graph_sweep_run(merged.get(), 1, vertex_from_point, sweep_build_index, nullptr),
                  0);
        EXPECT_EQ(graph_check_loops_and_pairs(merged.get(), 0), 0);
        int failure = 0;
        operand_entry* entries =
            indexed ? operand_entries_build(merged.get(), n, parts.front().get(), &failure)
                    : operand_entries_gather(merged.get(), n, parts.front().get(), &failure);
        EXPECT_EQ(failure, 0);
        if (entries == nullptr) return rows;
        EXPECT_EQ(operands_mark_inside(entries, n, edge_mark_high, edge_mark_low), 0);
        for (int k = 0; k < n; ++k) {
            for (const graph_edge* e = entries[k].edges; e != nullptr; e = e->next) {
                rows.push_back({e->operand, e->from->coords[0], e->from->coords[1],
                                e->to->coords[0], e->to->coords[1],
                                (e->flags & edge_mark_high) != 0});
            }
        }
        operand_entries_release(merged.get(), entries, n);
        for (graph_owner& g : parts) g->next = g->prev = nullptr;
        return rows;
    };
    int marked_total = 0;
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<operand_rings> operands;
        const int n = 2 + trial % 4;
        for (int k = 0; k < n; ++k) {
            // Some small operands, whose few edges beside a large container's narrow its index.
            const double radius = k == 1 && trial % 2 == 1 ? 2.0 : 5.0 + 10.0 * unit(rng);
            const double cx = 20.0 * unit(rng);
            const double cy = 20.0 * unit(rng);
            operand_rings rings{star(cx, cy, radius, 40 + trial % 7 * 20)};
            // Every third operand has a second ring far off or a small one inside (a hole).
            if (k % 3 == 2) {
                rings.push_back(trial % 2 == 0 ? star(cx + 60.0, cy, radius, 50)
                                               : reversed(star(cx, cy, 0.3 * radius, 45)));
            }
            operands.push_back(rings);
        }
        const std::vector<mark_row> indexed = marks(operands, true);
        const std::vector<mark_row> gathered = marks(operands, false);
        ASSERT_FALSE(indexed.empty());
        EXPECT_TRUE(indexed == gathered);
        for (const mark_row& r : gathered) marked_total += r.marked ? 1 : 0;
    }
    EXPECT_GT(marked_total, 0);
}

// An arranged graph of segments whose operands are set by the caller.
graph_owner arranged(const std::vector<segment>& segments) {
    graph_owner g{graph_from_segments(segments)};
    EXPECT_GE(graph_sweep_run(g.get(), 1, vertex_from_point, 0, nullptr), 0);
    return g;
}

// The overlay against its steps taken one after another (numbering, merge, ring marks cleared,
// clean-up, the boolean sweep with index): the same vertices and edges in the same order, with
// the same flags. The operands come arranged, with records on their edges and ring marks, as
// the pieces of a balanced union do.
TEST(OverlayRandom, SameGraphAsTheStepsOneByOne) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto star = [&](double cx, double cy, double radius, int corners) {
        return random_star(rng, unit, cx, cy, radius, corners);
    };
    struct edge_row {
        double x0, y0, x1, y1;
        std::uint32_t flags;
        std::int32_t operand;
        bool operator==(const edge_row&) const = default;
    };
    struct dump {
        int status = 0;
        std::vector<double> vertices;  // x, y, degree of each in order
        std::vector<edge_row> edges;
        bool operator==(const dump&) const = default;
    };
    auto arranged_chain = [](const std::vector<operand_rings>& operands) {
        polygon_graph* chain = operand_chain(operands);
        for (polygon_graph* g = chain; g != nullptr; g = g->next) {
            EXPECT_EQ(graph_arrangement_refresh(g, 1), 0);
        }
        return chain;
    };
    auto dump_of = [](const polygon_graph* g, int status) {
        dump d;
        d.status = status;
        if (g == nullptr) return d;
        for (const graph_vertex* v = g->vertices; v != nullptr; v = v->next) {
            d.vertices.insert(d.vertices.end(), {v->coords[0], v->coords[1], 1.0 * v->degree});
        }
        for (const graph_edge* e = g->edges; e != nullptr; e = e->next) {
            d.edges.push_back({e->from->coords[0], e->from->coords[1], e->to->coords[0],
                               e->to->coords[1], e->flags, e->operand});
        }
        return d;
    };
    auto by_overlay = [&](const std::vector<operand_rings>& operands) {
        pools_guard pools;
        int status = 0;
        graph_owner merged{graph_overlay(arranged_chain(operands), &status)};
        return dump_of(merged.get(), status);
    };
    // The steps for operands that overlap with boundaries meeting in the overlap (or more than
    // two operands): nothing decides them before the sweep.
    auto by_steps = [&](const std::vector<operand_rings>& operands) {
        pools_guard pools;
        polygon_graph* chain = arranged_chain(operands);
        int n = 0;
        for (polygon_graph* g = chain; g != nullptr; g = g->next) {
            (void)graph_incidence_drop(g);
            (void)chain_set_operand(g->edges, ++n);
        }
        double rect[4] = {};
        const bool clip = n == 2;
        if (clip) {
            EXPECT_EQ(graph_pair_overlap_box(chain, chain->next, rect), 1);
        }
        int error = 0;
        graph_owner merged{graph_merge_records(chain, 0, &error)};
        EXPECT_EQ(error, 0);
        (void)chain_flags_and(merged->edges, ~edge_head_marks);
        EXPECT_EQ(graph_fixup(merged.get(), 0), 0);
        EXPECT_GE(graph_boolean_sweep(merged.get(), 1, 1, clip ? rect : nullptr, n, chain), 0);
        (void)graph_list_destroy(chain);
        return dump_of(merged.get(), overlay_done);
    };
    for (int round = 0; round < 40; ++round) {
        std::vector<operand_rings> operands;
        const int count = 2 + round % 2;
        for (int k = 0; k < count; ++k) {
            const double cx = 0.6 * k + 0.3 * unit(rng);
            const double cy = 0.3 * unit(rng);
            operand_rings rings{star(cx, cy, 1.0, 5 + static_cast<int>(20 * unit(rng)))};
            // Holes on some, which overlap the other operands' boundaries too.
            if (unit(rng) < 0.5) rings.push_back(reversed(star(cx, cy, 0.3, 7)));
            operands.push_back(rings);
        }
        const dump expected = by_steps(operands);
        ASSERT_FALSE(expected.edges.empty()) << "round " << round;
        EXPECT_EQ(by_overlay(operands), expected) << "round " << round;
    }
}

TEST(CancelPairs, SlitsAndEqualEdgesOfOneOperandGo) {
    pools_guard pools;
    // A slit (there and back), a doubled edge the same way, and a coincident pair of two
    // operands that must stay.
    graph_owner g = arranged({{{0, 0}, {2, 0}},
                              {{2, 0}, {0, 0}},
                              {{0, 1}, {2, 1}},
                              {{0, 1}, {2, 1}},
                              {{0, 2}, {2, 2}},
                              {{0, 2}, {2, 2}}});
    edge_at(g.get(), 5)->operand = 1;
    ASSERT_EQ(graph_cancel_pairs(g.get(), 1), 0);
    EXPECT_EQ(chain_count(g->edges), 2);
    EXPECT_EQ(chain_count(g->vertices), 2) << "vertices left bare are removed";
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) EXPECT_EQ(e->from->coords[1], 2.0);
}

TEST(CancelPairs, EachEdgeInOnePairOppositeFirst) {
    pools_guard pools;
    graph_owner g = arranged({{{0, 0}, {2, 0}}, {{2, 0}, {0, 0}}, {{0, 0}, {2, 0}}});
    ASSERT_EQ(graph_cancel_pairs(g.get(), 0), 0);
    ASSERT_EQ(chain_count(g->edges), 1);
    EXPECT_EQ(g->edges->from->coords[0], 0.0) << "one of the two running the same way stays";
}

TEST(ChainMark, FollowsDegreeTwoVerticesOnly) {
    pools_guard pools;
    // A path a-b-c-d where c also carries a branch: marking from a-b stops at c.
    graph_owner g =
        arranged({{{0, 0}, {1, 0}}, {{1, 0}, {2, 1}}, {{2, 1}, {3, 0}}, {{2, 1}, {2, 3}}});
    graph_edge* first = nullptr;
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        if (e->from->coords[0] == 0.0) first = e;
    }
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(edge_chain_mark(first, edge_mark_low), 0);
    int marked = 0;
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        marked += (e->flags & edge_mark_low) != 0 ? 1 : 0;
    }
    EXPECT_EQ(marked, 2);
    // A closed chain is marked completely.
    graph_owner square{graph_from_rings({box(0, 0, 1, 1)})};
    ASSERT_EQ(graph_arrangement_refresh(square.get(), 1), 0);
    ASSERT_EQ(edge_chain_mark(square->edges, edge_mark_low), 0);
    for (graph_edge* e = square->edges; e != nullptr; e = e->next) {
        EXPECT_NE(e->flags & edge_mark_low, 0U);
    }
}

TEST(ParallelEdges, EachCoincidentEdgeOnceAroundTheVertex) {
    pools_guard pools;
    graph_owner g = arranged(
        {{{0, 0}, {2, 0}}, {{2, 0}, {0, 0}}, {{0, 0}, {2, 0}}, {{0, 0}, {0, 2}}, {{0, 0}, {1, 1}}});
    int status = -1;
    graph_cell* list = vertex_parallel_edges(find_vertex(g.get(), 0, 0), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(chain_count(list), 3);
    for (graph_cell* c = list; c != nullptr; c = c->next) {
        EXPECT_EQ(cell_edge(c)->from->coords[1] + cell_edge(c)->to->coords[1], 0.0);
    }
    graph_cell_list_free_plain(list);
    EXPECT_EQ(vertex_parallel_edges(find_vertex(g.get(), 0, 2), &status), nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(vertex_parallel_edges(find_vertex(g.get(), 1, 1), &status), nullptr)
        << "a single edge";
}

TEST(SampleCounts, EdgesAboveAndParity) {
    pools_guard pools;
    graph_owner g{graph_from_rings({box(0, 0, 4, 4), box(1, 1, 3, 3)})};
    ASSERT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
    graph_edge* outer_bottom = g->edges;
    graph_edge* inner_bottom = ring_last_edge(g->edges)->next;
    EXPECT_EQ(edges_above_count(g->edges, outer_bottom), 1) << "the outer top at x = 0.5";
    EXPECT_EQ(edges_contain_sample(g->edges, outer_bottom), 1);
    EXPECT_EQ(edges_above_count(g->edges, inner_bottom), 2);
    EXPECT_EQ(edges_contain_sample(g->edges, inner_bottom), 0);
    EXPECT_EQ(edges_above_count(g->edges, outer_bottom->next), -1) << "vertical: no sample";
    EXPECT_EQ(edges_contain_sample(g->edges, outer_bottom->next), -1);
}

}  // namespace
}  // namespace region_test
