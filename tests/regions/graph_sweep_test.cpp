// The arrangement sweep on small graphs whose result is known: counts of cuts, the vertices made,
// degrees, coincident pieces of overlapping edges, the clip box, merged duplicates, the retired
// source edges with their operand bits, the rotation built afterwards, and the clean-up of loops
// and duplicate edges.
#include "regions/graph_sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

#include "testkit/region_kit.h"
#include "regions/edge_class.h"
#include "regions/graph_prim.h"
#include "regions/graph_util.h"

namespace region_test {
namespace {

using namespace tarnwick;

// The return value of graph_sweep_run beside the lengths of the three chains it leaves. Retired
// source edges sit in the removed chain and are not counted in edges.
struct sweep_result {
    int cuts = 0;
    int vertices = 0;
    int edges = 0;
    int removed = 0;
};

// A refused sweep does not stop here: cuts is then -1 and the chains are counted as they stand, so
// a caller that depends on success has to look at cuts.
sweep_result run_sweep(polygon_graph* g, int flags = 0, const double* clip = nullptr) {
    sweep_result r;
    r.cuts = graph_sweep_run(g, 1, vertex_from_point, flags, clip);
    r.vertices = chain_count(g->vertices);
    r.edges = chain_count(g->edges);
    r.removed = chain_count(g->removed);
    return r;
}

// Every vertex's degree counts the edge ends in the edge list.
void expect_degrees_match(polygon_graph* g) {
    for (graph_vertex* v = g->vertices; v != nullptr; v = v->next) {
        int n = 0;
        // A loop has its vertex at both ends and adds two, so the stored degree must count a loop
        // twice as well.
        for (graph_edge* e = g->edges; e != nullptr; e = e->next)
            n += (e->from == v) + (e->to == v);
        EXPECT_EQ(v->degree, n) << "at (" << v->coords[0] << ", " << v->coords[1] << ")";
    }
}

// cuts counts edges cut, not crossing points: two edges crossing at one point give 2. In this
// table edges is the number of segments plus cuts, since a cut turns one piece into two; the case
// with two verticals has 7 + 4 = 11.
struct sweep_case {
    const char* name;
    std::vector<segment> segments;
    int cuts;
    int vertices;
    int edges;
};

// GoogleTest finds this function by argument lookup and prints the case name in a failure in place
// of the raw bytes of the struct.
void PrintTo(const sweep_case& c, std::ostream* os) { *os << c.name; }

class SweepCounts : public ::testing::TestWithParam<sweep_case> {};

TEST_P(SweepCounts, CutsVerticesAndEdges) {
    const sweep_case& c = GetParam();
    // The counts must not depend on sweep_build_index. Each pass builds a new graph, because a
    // swept one is winged and would be refused with -1.
    for (int flags : {0, sweep_build_index}) {
        pools_guard pools;
        graph_owner g{graph_from_segments(c.segments)};
        const sweep_result r = run_sweep(g.get(), flags);
        EXPECT_EQ(r.cuts, c.cuts) << "index " << flags;
        EXPECT_EQ(r.vertices, c.vertices) << "index " << flags;
        EXPECT_EQ(r.edges, c.edges) << "index " << flags;
        expect_degrees_match(g.get());
        // The mask has one bit more than the expected value, so this also requires that the
        // incidence bit is clear once the sweep is done.
        EXPECT_EQ(g->flags & (graph_winged | graph_class_caches | graph_incidence),
                  graph_winged | graph_class_caches);
    }
}

// In the collinear case (2, 1) cuts the first edge and (4, 2) the second. That gives four pieces
// on four vertices, and two of the pieces both join (2, 1) to (4, 2); the sweep leaves such twins
// in place.
const sweep_case sweep_cases[] = {
    {"TwoCrossingEdges", {{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}}, 2, 5, 4},
    {"NothingCrosses", {{{0, 0}, {1, 0}}, {{0, 1}, {1, 2}}, {{3, 0}, {3, 4}}}, 0, 6, 3},
    {"SharedEndOnly", {{{0, 0}, {2, 1}}, {{2, 1}, {4, 0}}, {{2, 1}, {2, 3}}}, 0, 4, 3},
    {"EndInsideAnotherEdge", {{{0, 0}, {4, 0}}, {{2, 0}, {3, 5}}}, 1, 4, 3},
    {"CollinearOverlapLeavesCoincidentPieces", {{{0, 0}, {4, 2}}, {{2, 1}, {6, 3}}}, 2, 4, 4},
    {"HorizontalAcrossVertical", {{{0, 1}, {4, 1}}, {{2, 0}, {2, 3}}}, 2, 5, 4},
    {"VerticalHoldsAnEndedEdgesEnd", {{{2, 0}, {2, 4}}, {{0, 0}, {2, 2}}}, 1, 4, 3},
    {"VerticalsOverlap", {{{1, 0}, {1, 3}}, {{1, 2}, {1, 5}}}, 2, 4, 4},
    // Two verticals on one line, each holding the right ends of two edges ending there, and an
    // end on each vertical's own end, which cuts nothing.
    {"VerticalsHoldSeveralEndedEnds",
     {{{2, 0}, {2, 4}},
      {{2, 6}, {2, 10}},
      {{0, 1}, {2, 1}},
      {{0, 3}, {2, 3}},
      {{0, 4}, {2, 4}},
      {{0, 7}, {2, 7}},
      {{0, 9}, {2, 9}}},
     4,
     13,
     11},
    {"StarOfThreeThroughOnePoint",
     {{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, {{1, -1}, {1, 3}}},
     3,
     7,
     6},
};

// The case name becomes part of the test name, so names in the table must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, SweepCounts, ::testing::ValuesIn(sweep_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Sweep, PentagramGetsFiveCrossingVerticesOfDegreeFour) {
    pools_guard pools;
    std::vector<xy> tips;
    // 2 * k % 5 visits the tips as 0, 2, 4, 1, 3, so each edge skips a tip and the closed ring is
    // a star. Each of the five edges crosses two others, hence 5 + 5 vertices and 5 + 10 edges.
    for (int k = 0; k < 5; ++k) {
        const double a = std::numbers::pi / 2 + 2 * std::numbers::pi * (2 * k % 5) / 5;
        tips.push_back({10 * std::cos(a), 10 * std::sin(a)});
    }
    graph_owner g{graph_from_points(tips, true)};
    const sweep_result r = run_sweep(g.get());
    EXPECT_EQ(r.cuts, 10) << "five crossings, each cutting two edges";
    EXPECT_EQ(r.vertices, 10);
    EXPECT_EQ(r.edges, 15);
    EXPECT_EQ(r.removed, 5) << "every source edge was cut and retired";
    EXPECT_EQ(graph_all_degrees_even(g.get()), 1);
    int made = 0;
    for (graph_vertex* v = g->vertices; v != nullptr; v = v->next) {
        if ((v->flags & vertex_cut_made) != 0) {
            ++made;
            EXPECT_EQ(v->degree, 4);
        }
    }
    EXPECT_EQ(made, 5);
    expect_degrees_match(g.get());
}

TEST(Sweep, SignedZerosAreMergedBeforeTheSweep) {
    pools_guard pools;
    // -0.0 and 0.0 compare equal but differ in their bits. The two start points must become one
    // vertex, which leaves three of the four ends, and the vertex kept must store the positive
    // zero.
    graph_owner g{graph_from_segments({{{-0.0, 1}, {1, 2}}, {{0.0, 1}, {1, 0}}})};
    const sweep_result r = run_sweep(g.get());
    EXPECT_EQ(r.cuts, 0);
    EXPECT_EQ(r.vertices, 3);
    EXPECT_EQ(vertex_at(g.get(), 0)->degree, 2);
    EXPECT_FALSE(std::signbit(vertex_at(g.get(), 0)->coords[0]));
}

TEST(Sweep, NearlyEqualVerticesStaySeparate) {
    pools_guard pools;
    // The second y is the next double above 1, so a merge with a tolerance would leave only three
    // vertices here.
    graph_owner g{graph_from_segments({{{1, 1}, {2, 2}}, {{1, 1.0000000000000002}, {0, 3}}})};
    EXPECT_EQ(run_sweep(g.get()).vertices, 4);
}

TEST(Sweep, ClipBoxLeavesDistantCrossingsUncut) {
    pools_guard pools;
    // Two crossings: one near the origin, one far away at (100, 100).
    const std::vector<segment> segments = {
        {{-1, -1}, {1, 1}}, {{-1, 1}, {1, -1}}, {{99, 99}, {101, 101}}, {{99, 101}, {101, 99}}};
    const double clip[4] = {-2, -2, 2, 2};
    graph_owner g{graph_from_segments(segments)};
    const sweep_result r = run_sweep(g.get(), 0, clip);
    EXPECT_EQ(r.cuts, 2) << "only the crossing inside the box";
    EXPECT_EQ(find_vertex(g.get(), 100, 100), nullptr);
    EXPECT_NE(find_vertex(g.get(), 0, 0), nullptr);
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        EXPECT_EQ(e->flags & edge_live, 0U) << "live marks are cleared";
    }
    // Grown by 1e-6, a box ending just short of the far crossing reaches it.
    const double tight[4] = {-2, -2, 99.9999995, 99.9999995};
    // The upper bounds lie 5e-7 below 100, less than the growth of 1e-6, so both crossings are
    // cut: 2 + 2. A second graph is needed because the first is winged by now.
    graph_owner h{graph_from_segments(segments)};
    EXPECT_EQ(run_sweep(h.get(), 0, tight).cuts, 4);
}

TEST(Sweep, PiecesTakeTheirSourcesOperandBitsAndSourcesAreRetired) {
    pools_guard pools;
    graph_owner g{graph_from_segments({{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}})};
    // The edge list follows the order of the segments, so each source gets a different operand
    // bit. Each is cut once, and its two pieces must both carry its bit, hence two of either kind
    // below.
    g->edges->flags |= edge_operand_first;
    g->edges->next->flags |= edge_operand_second;
    ASSERT_EQ(run_sweep(g.get()).cuts, 2);
    int first = 0;
    int second = 0;
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        EXPECT_EQ(e->flags & edge_source, 0U) << "only pieces remain";
        first += (e->flags & edge_operand_first) != 0;
        second += (e->flags & edge_operand_second) != 0;
    }
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 2);
    ASSERT_EQ(chain_count(g->removed), 2);
    for (graph_edge* s = g->removed; s != nullptr; s = s->next) {
        EXPECT_NE(s->flags & edge_source, 0U);
    }
}

TEST(Sweep, RotationRunsCounterClockwiseAtACrossing) {
    pools_guard pools;
    graph_owner g{graph_from_segments({{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, {{-1, 1}, {3, 1}}})};
    ASSERT_EQ(run_sweep(g.get()).cuts, 3);
    graph_vertex* centre = find_vertex(g.get(), 1, 1);
    ASSERT_NE(centre, nullptr);
    ASSERT_EQ(centre->degree, 6);
    // Far ends counter-clockwise from positive x.
    const std::vector<xy> expected = {{3, 1}, {2, 2}, {0, 2}, {-1, 1}, {0, 0}, {2, 0}};
    // The rotation is expected to enter at the edge towards positive x. Six steps then have to
    // visit the far ends in the listed order and come back to the entry, which shows that the
    // cycle is closed and has no extra edge.
    graph_edge* e = vertex_entry(centre);
    for (const xy& far : expected) {
        const graph_vertex* other = e->from == centre ? e->to : e->from;
        // The outer parentheses are needed: without them the preprocessor would split the macro's
        // arguments at the comma inside the braces.
        EXPECT_EQ((xy{other->coords[0], other->coords[1]}), far);
        e = edge_next_around(e, centre);
    }
    EXPECT_EQ(e, vertex_entry(centre));
}

TEST(Sweep, NewVertexOnAThirdEdgeIsCachedOnItAtOnce) {
    pools_guard pools;
    // The crossing of the first two edges is (1, 1), which lies on the third edge's line.
    graph_owner g{graph_from_segments({{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}, {{-3, -1}, {5, 3}}})};
    // Setup, source marks and sweep are called one by one because graph_sweep leaves the cut
    // sources in the edge list, where they can be examined. graph_sweep_run moves them to the
    // removed chain.
    ASSERT_EQ(graph_arrangement_setup(g.get(), 0), 0);
    (void)chain_flags_or(g->edges, edge_source);
    // Taken before the sweep, while the third edge is still two links behind the first; afterwards
    // pieces stand between the sources.
    graph_edge* third = g->edges->next->next;
    ASSERT_EQ(graph_sweep(g.get(), vertex_from_point, 0, nullptr), 3);
    graph_vertex* centre = find_vertex(g.get(), 1, 1);
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(edge_cached_on(third, centre), 1) << "the source keeps the classification";
    EXPECT_EQ(centre->degree, 6) << "six pieces meet there";
    ASSERT_NE(third->next, nullptr);
    EXPECT_EQ(third->next->flags & edge_source, 0U) << "its pieces follow it";
    // The pieces keep the direction of their source: the first runs from (-3, -1) to the centre,
    // the second from the centre to (5, 3).
    EXPECT_EQ(third->next->to, centre);
    EXPECT_EQ(third->next->next->from, centre);
}

TEST(Sweep, MissingGraphOrVerticesGiveZero) {
    pools_guard pools;
    EXPECT_EQ(graph_sweep_run(nullptr, 1, vertex_from_point, 0, nullptr), 0);
    EXPECT_EQ(graph_sweep(nullptr, vertex_from_point, 0, nullptr), 0);
    // A graph without vertices counts as nothing to do and gives 0, as a null graph does; -1 is
    // kept for a graph that is refused.
    graph_owner empty{graph_new(nullptr, nullptr, nullptr, 0)};
    EXPECT_EQ(graph_sweep_run(empty.get(), 1, vertex_from_point, 0, nullptr), 0);
    EXPECT_EQ(graph_sweep(empty.get(), vertex_from_point, 0, nullptr), 0);
}

TEST(Sweep, NonFiniteCoordinatesAreRefused) {
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        pools_guard pools;
        graph_owner g{graph_from_segments({{{0, 0}, {2, 2}}, {{0, 2}, {bad, 0}}})};
        EXPECT_EQ(graph_sweep_run(g.get(), 1, vertex_from_point, 0, nullptr), -1) << bad;
        // The two entry points report the same refusal differently, the sweep with -1 and the
        // refresh with 1.
        EXPECT_EQ(graph_arrangement_refresh(g.get(), 1), 1) << bad;
    }
}

TEST(Sweep, WingedGraphIsRefusedUntilFixedUp) {
    pools_guard pools;
    graph_owner g{graph_from_segments({{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}})};
    ASSERT_EQ(run_sweep(g.get()).cuts, 2);
    EXPECT_EQ(graph_sweep_run(g.get(), 1, vertex_from_point, 0, nullptr), -1);
    // The fix-up makes the winged graph acceptable again. The four pieces meet only at their ends,
    // so the second sweep finds no cut.
    ASSERT_EQ(graph_fixup(g.get(), 0), 0);
    EXPECT_EQ(graph_sweep_run(g.get(), 1, vertex_from_point, 0, nullptr), 0)
        << "a swept graph has nothing left to cut";
    expect_degrees_match(g.get());
}

TEST(Sweep, RefreshArrangesWithoutCutting) {
    pools_guard pools;
    graph_owner g{graph_from_segments({{{0, 0}, {2, 2}}, {{0, 2}, {2, 0}}})};
    ASSERT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
    // The two edges cross at (1, 1) and still stay whole, since the refresh does not look for
    // crossings.
    EXPECT_EQ(chain_count(g->edges), 2);
    EXPECT_EQ(g->flags & graph_arranged, graph_arranged);
    const graph_edge* e = g->edges;
    EXPECT_NE(edge_cache(e), nullptr) << "rotation mode 1 keeps the caches";
    EXPECT_EQ(graph_arrangement_refresh(g.get(), 1), 0) << "an arranged graph is used as it is";
    // With one of its marks missing the graph no longer counts as arranged, so this refresh has to
    // do its work again and can apply the other rotation mode. With both marks set the call above
    // returned at once.
    g->flags &= ~graph_class_caches;
    EXPECT_EQ(graph_arrangement_refresh(g.get(), 0), 0) << "one mark alone: fixed up first";
    EXPECT_EQ(edge_cache(g->edges), nullptr) << "rotation mode 0 drops the caches";
    EXPECT_EQ(g->flags & graph_class_caches, 0U);
}

TEST(CheckPair, RemovesLoopsAndDuplicateEdges) {
    pools_guard pools;
    // Two coincident overlapping edges leave coincident pieces; a zero-length edge is a loop.
    graph_owner g{graph_from_segments({{{0, 0}, {4, 0}}, {{4, 0}, {0, 0}}, {{5, 5}, {5, 5}}})};
    // The first two edges have the same ends in opposite directions. Neither holds an end of the
    // other in its inside, so nothing is cut and both survive the sweep.
    ASSERT_EQ(run_sweep(g.get()).cuts, 0);
    ASSERT_EQ(chain_count(g->edges), 3);
    // The loop goes, and so does one of the opposite twins, because direction does not matter for
    // a duplicate. The vertex (5, 5) is then bare and is freed only by the second call.
    ASSERT_EQ(graph_check_pair(g.get(), 0), 0);
    EXPECT_EQ(chain_count(g->edges), 1);
    EXPECT_EQ(chain_count(g->vertices), 3) << "switch 0 keeps bare vertices";
    ASSERT_EQ(graph_check_pair(g.get(), 1), 0);
    EXPECT_EQ(chain_count(g->vertices), 2) << "switch 1 frees them";
    expect_degrees_match(g.get());
    EXPECT_EQ(graph_check_pair(nullptr, 0), 0);
}

}  // namespace
}  // namespace region_test
