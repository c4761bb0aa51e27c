// Side and order decisions over classification caches: the bottom-to-top order of two edges,
// the counter-clockwise order around a shared vertex, the side of a vertex (stored only when
// the exact test was needed), point location by the upward ray, sample abscissas and parities.
#include "regions/edge_class.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "testkit/region_kit.h"
#include "regions/graph_prim.h"
#include "regions/graph_sweep.h"
#include "regions/x_index.h"

namespace region_test {
namespace {

using namespace tarnwick;

// Two segments and the sign edge_order_compare must give. From the cases, -1 means a runs below b,
// 1 means a runs above b, and 0 means that neither order can be told.
struct order_case {
    const char* name;
    segment a;
    segment b;
    int a_vs_b;  // edge_order_compare(a, b)
};

// GoogleTest finds this overload by argument-dependent lookup, so a failing case prints its name
// instead of the raw bytes of the struct.
void PrintTo(const order_case& c, std::ostream* os) { *os << c.name; }

class EdgeOrder : public ::testing::TestWithParam<order_case> {};

// Checks both call orders, because a sort needs an antisymmetric comparison: swapping the
// arguments must flip the sign, and 0 must stay 0.
TEST_P(EdgeOrder, ComparisonAndItsReverse) {
    const order_case& c = GetParam();
    // The guard is declared before the graph, so it is destroyed after it. Keep that order when
    // adding owners to a test.
    pools_guard pools;
    graph_owner g = graph_set_up({c.a, c.b});
    graph_edge* a = edge_at(g.get(), 0);
    graph_edge* b = edge_at(g.get(), 1);
    EXPECT_EQ(edge_order_compare(a, b), c.a_vs_b);
    EXPECT_EQ(edge_order_compare(b, a), -c.a_vs_b);
}

// LaterLeftEndAbove: b starts at x = 1 with height 3, where a has height 1, so a is below and the
// answer is -1. DirectionsDecideBeyondTheTouch: the edges meet at (2, 2), then a rises and b
// falls, so a is above. TouchAtTheNearerRightEnd: a already ends at the touch, no common x-range
// is left beyond it, and the answer is 0.
const order_case order_cases[] = {
    {"LaterLeftEndAbove", {{0, 0}, {4, 4}}, {{1, 3}, {5, 3}}, -1},
    {"LaterLeftEndBelow", {{0, 0}, {4, 4}}, {{1, 0}, {5, 1}}, 1},
    {"RisingAboveFallingFromOneVertex", {{0, 0}, {4, 4}}, {{0, 0}, {4, -4}}, 1},
    {"RisingAboveHorizontalFromOneVertex", {{0, 0}, {4, 4}}, {{0, 0}, {4, 0}}, 1},
    {"SteeperRisingAboveFromOneVertex", {{0, 0}, {4, 4}}, {{0, 0}, {4, 2}}, 1},
    {"SteeperRisingDecidedByAVertexBetween", {{0, 0}, {4, 4}}, {{0, 0}, {6, 3}}, 1},
    {"LeftEndsAtOneAbscissa", {{0, 0}, {4, 4}}, {{0, 1}, {3, 1}}, -1},
    {"CollinearOverlapSamePlace", {{0, 0}, {4, 4}}, {{2, 2}, {6, 6}}, 0},
    {"HorizontalsFromOneVertex", {{0, 0}, {4, 0}}, {{0, 0}, {2, 0}}, 0},
    {"DirectionsDecideBeyondTheTouch", {{0, 0}, {4, 4}}, {{2, 2}, {4, 0}}, 1},
    {"TouchAtTheNearerRightEnd", {{0, 0}, {2, 2}}, {{2, 2}, {4, 0}}, 0},
};

// The generator turns the name field into the test name, so each name must be unique in its table
// and hold only characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Cases, EdgeOrder, ::testing::ValuesIn(order_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Far ends of two edges that share the origin. -1 means a comes first when turning
// counter-clockwise from the positive x-axis.
struct angle_case {
    const char* name;
    xy far_a;  // both edges leave the origin
    xy far_b;
    int a_vs_b;
};

void PrintTo(const angle_case& c, std::ostream* os) { *os << c.name; }

class EdgeAngle : public ::testing::TestWithParam<angle_case> {};

TEST_P(EdgeAngle, CounterClockwiseFromPositiveX) {
    const angle_case& c = GetParam();
    pools_guard pools;
    // The second edge runs into the origin, so the order must not depend on storage direction.
    graph_owner g = graph_set_up({{{0, 0}, c.far_a}, {c.far_b, {0, 0}}});
    graph_edge* a = edge_at(g.get(), 0);
    graph_edge* b = edge_at(g.get(), 1);
    EXPECT_EQ(edge_angle_compare(a, b), c.a_vs_b);
    EXPECT_EQ(edge_angle_compare(b, a), -c.a_vs_b);
}

// Rising and falling are read from left to right, so the edge to (-1, 3) is falling although it
// leaves the origin upwards. In degrees: (2, 2) at 45 comes after (4, 2) at about 27, and (-4, -2)
// at about 207 comes before (-2, -2) at 225. Length has no influence: (2, 1) and (4, 2) compare as
// 0.
const angle_case angle_cases[] = {
    {"RightHorizontalBeforeRightRising", {3, 0}, {2, 1}, -1},
    {"RightRisingBeforeVerticalUp", {2, 1}, {0, 3}, -1},
    {"VerticalUpBeforeLeftFalling", {0, 3}, {-1, 3}, -1},
    {"LeftFallingBeforeLeftHorizontal", {-1, 3}, {-2, 0}, -1},
    {"LeftHorizontalBeforeLeftRising", {-2, 0}, {-1, -1}, -1},
    {"LeftRisingBeforeVerticalDown", {-1, -1}, {0, -4}, -1},
    {"RightFallingAfterEveryLeftEdge", {2, -1}, {0, -4}, 1},
    {"RightRisingFarEndAboveComesLater", {2, 2}, {4, 2}, 1},
    {"RightRisingNearerFarEndOfTheOther", {4, 2}, {2, 2}, -1},
    {"LeftRisingFarEndAboveComesEarlier", {-4, -2}, {-2, -2}, -1},
    {"RightFallingSteeperFirst", {4, -1}, {2, -2}, 1},
    {"SameDirectionDifferentLengths", {2, 1}, {4, 2}, 0},
    {"TwoVerticalsUp", {0, 1}, {0, 2}, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, EdgeAngle, ::testing::ValuesIn(angle_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Covers the answers outside the plain order: a zero-length edge sorts before an edge with a
// direction, 2 reports that no vertex is shared, and -2 reports a null edge. The edge back is the
// same segment as a stored the other way round, so it compares as equal.
TEST(EdgeAngleSpecial, ZeroLengthFirstAndNoSharedVertex) {
    pools_guard pools;
    graph_owner g =
        graph_set_up({{{0, 0}, {2, 1}}, {{0, 0}, {0, 0}}, {{5, 5}, {6, 6}}, {{2, 1}, {0, 0}}});
    graph_edge* a = edge_at(g.get(), 0);
    graph_edge* zero = edge_at(g.get(), 1);
    graph_edge* apart = edge_at(g.get(), 2);
    graph_edge* back = edge_at(g.get(), 3);
    EXPECT_EQ(edge_angle_compare(zero, a), -1);
    EXPECT_EQ(edge_angle_compare(a, zero), 1);
    EXPECT_EQ(edge_angle_compare(zero, zero), 0);
    EXPECT_EQ(edge_angle_compare(a, apart), 2);
    EXPECT_EQ(edge_angle_compare(a, back), 0) << "both ends shared";
    EXPECT_EQ(edge_angle_compare(nullptr, a), -2);
}

// The three horizontals have the same direction, so the angle cannot separate them and the tie
// rules must. The input order matches the expected order in no position, which shows that the sort
// really moved them.
TEST(EdgeArraySort, TiesPutTheSecondOperandFirstThenTheLowerId) {
    pools_guard pools;
    graph_owner g =
        graph_set_up({{{0, 0}, {2, 0}}, {{0, 0}, {2, 0}}, {{0, 0}, {0, 2}}, {{0, 0}, {2, 0}}});
    graph_edge* h1 = edge_at(g.get(), 0);
    graph_edge* h2 = edge_at(g.get(), 1);
    graph_edge* up = edge_at(g.get(), 2);
    graph_edge* h3 = edge_at(g.get(), 3);
    // h1 and h2 are told apart by their operand flags. h3 carries neither flag here, so against h1
    // the operand ids decide, 0 before 5.
    h1->flags |= edge_operand_first;
    h2->flags |= edge_operand_second;
    h3->operand = 0;
    h1->operand = 5;
    std::vector<graph_edge*> edges = {up, h1, h3, h2};
    ASSERT_EQ(edge_array_sort_angular(edges.data(), 4), 0);
    EXPECT_EQ(edges[3], up);
    EXPECT_EQ(edges[0], h3) << "the lower operand id before h1, and h2 comes before h1";
    EXPECT_EQ(edges[1], h2);
    EXPECT_EQ(edges[2], h1);
}

// At the abscissa of an end the height of that end is compared directly: (4, 1) lies under the end
// (4, 4) and gives -1, while (0, 3) lies over the end (0, 0) and gives 1. Neither answer needs the
// exact test, so all three cache lists stay empty.
TEST(EdgeSide, VertexAtAnEndsAbscissaUsesThatEndsHeight) {
    pools_guard pools;
    graph_owner g = graph_set_up({{{0, 0}, {4, 4}}, {{4, 1}, {5, 1}}, {{0, 3}, {1, 9}}});
    graph_edge* e = edge_at(g.get(), 0);
    EXPECT_EQ(edge_side_of_vertex(e, find_vertex(g.get(), 4, 1)), -1);
    EXPECT_EQ(edge_side_of_vertex(e, find_vertex(g.get(), 0, 3)), 1);
    EXPECT_EQ(edge_side_of_vertex(e, find_vertex(g.get(), 5, 1)), 2) << "outside the x-range";
    EXPECT_EQ(edge_side_of_vertex(e, find_vertex(g.get(), 4, 4)), 0) << "an end";
    const edge_class_cache* cache = edge_cache(e);
    EXPECT_EQ(cache->on, nullptr);
    EXPECT_EQ(cache->above, nullptr) << "(1, 9) lies clearly above: nothing stored";
    EXPECT_EQ(cache->below, nullptr);
}

// The zero-length segments only add single vertices. All three lie inside the box 0..4 of the
// edge, where the box cannot decide, so the exact test runs and files (1, 3) as above, (2, 2) as
// on and (3, 1) as below.
TEST(EdgeSide, ExactTestResultsAreStoredAndReused) {
    pools_guard pools;
    graph_owner g =
        graph_set_up({{{0, 0}, {4, 4}}, {{1, 3}, {1, 3}}, {{2, 2}, {2, 2}}, {{3, 1}, {3, 1}}});
    graph_edge* e = edge_at(g.get(), 0);
    const edge_class_cache* cache = edge_cache(e);
    ASSERT_EQ(chain_count(cache->above), 1);
    ASSERT_EQ(chain_count(cache->on), 1);
    ASSERT_EQ(chain_count(cache->below), 1);
    EXPECT_EQ(edge_cached_class(e, find_vertex(g.get(), 1, 3)), 1);
    EXPECT_EQ(edge_cached_class(e, find_vertex(g.get(), 2, 2)), 0);
    EXPECT_EQ(edge_cached_class(e, find_vertex(g.get(), 3, 1)), -1);
    EXPECT_EQ(edge_cached_on(e, find_vertex(g.get(), 2, 2)), 1);
    // A point beyond a vertex known above, away from the line, is above by inference.
    const double beyond[2] = {0.5, 3.5};
    // For points, 3 means outside the x-range, whereas edge_side_of_vertex reports that case as 2.
    // Here 2 means clearly above the box, as for (2, 9) over a box that ends at y = 4. Callers
    // must not mix the two sets of codes.
    const double outside[2] = {9, 9};
    const double high[2] = {2, 9};
    EXPECT_EQ(edge_side_of_point(e, beyond), 1);
    EXPECT_EQ(edge_side_of_point(e, outside), 3);
    EXPECT_EQ(edge_side_of_point(e, high), 2) << "clearly above the box";
}

// For a horizontal edge comparing heights settles the side, so no vertex is cached, not even (2,
// 1), which lies on the edge.
TEST(EdgeSide, HorizontalEdgeStoresNothingAndHoldsVerticesAtItsHeight) {
    pools_guard pools;
    graph_owner g = graph_set_up({{{0, 1}, {4, 1}}, {{2, 1}, {3, 5}}, {{1, 0}, {1, 0}}});
    graph_edge* h = edge_at(g.get(), 0);
    EXPECT_EQ(edge_side_of_vertex(h, find_vertex(g.get(), 2, 1)), 0);
    EXPECT_EQ(edge_side_of_vertex(h, find_vertex(g.get(), 1, 0)), -1);
    const edge_class_cache* cache = edge_cache(h);
    EXPECT_EQ(cache->on, nullptr);
    EXPECT_EQ(cache->above, nullptr);
    EXPECT_EQ(cache->below, nullptr);
    // The span classifier has its own answers: 2 for this vertex, for which edge_side_of_vertex
    // gives 0. It also takes the vertex first and the edge second.
    EXPECT_EQ(edge_classify_in_span(find_vertex(g.get(), 2, 1), h), 2);
}

// The graph gets directions but no arrangement, so the edge has no cache. (2, 1) lies inside the
// box of the edge, where the box alone cannot decide. The vertex query then answers -2 and the
// point query -3, neither of which may be read as a side.
TEST(EdgeSide, MissingCacheIsUndecided) {
    pools_guard pools;
    graph_owner g{graph_from_segments({{{0, 0}, {4, 4}}, {{2, 1}, {2, 1}}})};
    set_directions(g->edges);
    graph_edge* e = edge_at(g.get(), 0);
    EXPECT_EQ(edge_side_of_vertex(e, vertex_at(g.get(), 2)), -2);
    EXPECT_EQ(edge_side_of_point(e, vertex_at(g.get(), 2)->coords), -3);
}

// Each edge covers its left abscissa but not its right one, so a shared vertex is not counted
// twice. At x = 2 the edge from (0, 0) to the apex ends and is skipped, while the edge from the
// apex to (4, 0) begins and counts. From (2, 1) that makes one hit, odd, so inside; from (2, -1)
// the bottom edge adds a second, so outside.
TEST(PointSide, UpwardRayOverARing) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {4, 0}, {2, 4}}, true)};
    // The second argument 1 keeps the classification caches on the edges after the refresh.
    // graph_point_side needs them, as the next test shows by passing 0.
    ASSERT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
    struct probe {
        xy p;
        int side;
    };
    const std::vector<probe> probes = {
        {{2, 1}, 1},    // the ray meets the apex edges at their shared end once
        {{2, -1}, -1},  // bottom edge and the apex counted, the right end's abscissa is not
        {{4, -1}, -1},  // at the right ends' abscissa nothing counts
        {{1, 0}, 0},    // on the horizontal bottom edge
        {{0, 0}, 0},    // a vertex
        {{3, 2}, 0},    // on the right edge
        {{5, 1}, -1},
    };
    for (const probe& q : probes) {
        const double p[2] = {q.p.x, q.p.y};
        EXPECT_EQ(graph_point_side(g->edges, p), q.side) << "(" << q.p.x << ", " << q.p.y << ")";
    }
}

// (1, 1) lies inside the box of the edge from (0, 0) to (2, 4), so its side cannot be read from
// the box. Without a kept cache the whole query gives up with -2 instead of counting on.
TEST(PointSide, EdgeWithoutKeptCacheFails) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {4, 0}, {2, 4}}, true)};
    ASSERT_EQ(graph_arrangement_refresh(g.get(), 0), 0);
    const double p[2] = {1, 1};
    EXPECT_EQ(graph_point_side(g->edges, p), -2);
}

// The convex hull of lattice points (monotone chain), counter-clockwise, without collinear
// points: rings with vertical and horizontal edges and abscissas shared with other rings.
point_ring lattice_hull(std::vector<xy> pts) {
    // The chain must visit the points from left to right, with ties in x ordered by y. The sort
    // also brings equal points together, which std::unique relies on.
    std::sort(pts.begin(), pts.end(),
              [](const xy& a, const xy& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    pts.erase(std::unique(pts.begin(), pts.end(),
                          [](const xy& a, const xy& b) { return a.x == b.x && a.y == b.y; }),
              pts.end());
    if (pts.size() < 3) return {};
    // Positive when o, a, b turn left. Both loops drop the middle point when this is zero or less,
    // which removes collinear points as well as right turns.
    auto cross = [](const xy& o, const xy& a, const xy& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    // Room for the lower and the upper chain together; before the final resize they hold at most
    // one point more than the hull.
    std::vector<xy> hull(2 * pts.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // The way back builds the upper chain. t = k + 1 keeps the loop from removing points of the
    // finished lower chain.
    for (std::size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
        hull[k++] = pts[i - 1];
    }
    // The upper chain ends at the point where the lower one began, so this duplicate is cut off.
    // Points on one line leave only two, for example (0, 0) and (2, 2) from (0, 0), (1, 1), (2,
    // 2), and the result is then empty.
    hull.resize(k - 1);
    return hull.size() >= 3 ? hull : point_ring{};
}

// Disjoint and nested rings: a slanted ring around everything (long edges over every abscissa),
// a box inside it, and per cell of a 4 x 4 grid either nested boxes or a lattice hull, some
// reversed. Lattice coordinates make vertices share abscissas across rings.
std::vector<point_ring> point_index_rings(std::mt19937& rng) {
    std::vector<point_ring> rings = {{{-10, -8}, {50, -12}, {55, 50}, {-12, 47}},
                                     box(-5, -5, 45, 45)};
    std::uniform_int_distribution<int> coin(0, 1);
    // Offsets 1 to 9 keep each hull strictly inside its cell of side 10, so rings of neighbouring
    // cells never touch.
    std::uniform_int_distribution<int> lattice(1, 9);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const double x = 10.0 * i;
            const double y = 10.0 * j;
            if (coin(rng) == 0) {
                // With inset 1 the outer box spans 1..9 and the inner one 3..5 in y; with inset 2
                // they span 2..8 and 3..7. The inner box stays strictly inside in both cases.
                const int inset = 1 + coin(rng);
                rings.push_back(box(x + inset, y + inset, x + 10 - inset, y + 10 - inset));
                rings.push_back(reversed(box(x + 4, y + 3, x + 6, y + 3 + 2 * inset)));
                continue;
            }
            std::vector<xy> pts;
            // Braces evaluate their elements from left to right, so x is drawn before y and a seed
            // gives the same points again. Function arguments would not promise that order.
            for (int k = 0; k < 7; ++k) pts.push_back({x + lattice(rng), y + lattice(rng)});
            point_ring hull = lattice_hull(pts);
            // Seven draws can fall on one line or on fewer than three places. Such a cell is left
            // without a ring.
            if (hull.empty()) continue;
            rings.push_back(coin(rng) == 0 ? hull : reversed(hull));
        }
    }
    return rings;
}

// Points on vertices, on edges, at lattice and half-lattice places, anywhere, and non-finite.
std::vector<xy> point_index_probes(const polygon_graph* g, std::mt19937& rng) {
    std::vector<xy> probes;
    for (const graph_edge* e = g->edges; e != nullptr; e = e->next) {
        const double* a = e->from->coords;
        const double* b = e->to->coords;
        // Each edge contributes its start, its midpoint and the places half a unit above and below
        // the start. The last two share the abscissa of a vertex, where the rule for edge ends
        // matters.
        probes.push_back({a[0], a[1]});
        probes.push_back({(a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5});
        probes.push_back({a[0], a[1] + 0.5});
        probes.push_back({a[0], a[1] - 0.5});
    }
    // Halved, this covers -15..60, the same range as the real-valued draws. The outermost ring
    // spans -12..55 in x, so some probes fall outside everything.
    std::uniform_int_distribution<int> half(-30, 120);
    std::uniform_real_distribution<double> any(-15, 60);
    for (int k = 0; k < 400; ++k) probes.push_back({half(rng) * 0.5, half(rng) * 0.5});
    for (int k = 0; k < 200; ++k) probes.push_back({any(rng), any(rng)});
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Non-finite values must give the same answer as the plain walk too. -0.0 equals 0 but has
    // other bits, and the last four sit on corners or extreme abscissas of the slanted outer ring.
    for (const xy p : {xy{nan, 5}, xy{5, nan}, xy{inf, 5}, xy{-inf, 5}, xy{5, inf}, xy{5, -inf},
                       xy{-0.0, 3}, xy{-10, -8}, xy{55, 50}, xy{55, 49}, xy{-12, 0}}) {
        probes.push_back(p);
    }
    return probes;
}

// Uses graph_point_side as the reference and demands the same answer from the index for each
// probe, first with all caches kept and then with about a tenth of them removed.
TEST(PointIndex, AnswersAsThePlainWalk) {
    pools_guard pools;
    std::mt19937 rng(66);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        graph_owner g{graph_from_rings(point_index_rings(rng))};
        ASSERT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
        graph_point_index index;
        // Built once per round, before any cache is taken away. The second pass queries the same
        // index, so its answers must follow the present state of the edges and not a copy made
        // here.
        ASSERT_TRUE(index.build(g->edges));
        const std::vector<xy> probes = point_index_probes(g.get(), rng);
        // Then again with some edges undecided (no kept cache): which comes first in the chain,
        // an undecided edge or one the point lies on, decides between -2 and 0.
        std::vector<std::pair<winged_record*, edge_class_cache*>> knocked;
        for (int pass = 0; pass < 2; ++pass) {
            int seen[5] = {};  // answers -2, -1, 0, 1
            for (const xy& q : probes) {
                const double p[2] = {q.x, q.y};
                const int plain = graph_point_side(g->edges, p);
                ASSERT_EQ(index.side(p), plain) << "pass " << pass << " (" << q.x << ", " << q.y << ")";
                // Shifts the answers -2..1 to the slots 0..3; the clamp keeps an unexpected value
                // inside the array. The checks after the loop make sure that outside, on and
                // inside all occurred, so the agreement is not an empty one.
                ++seen[std::clamp(plain + 2, 0, 4)];
            }
            EXPECT_GT(seen[1], 0);
            EXPECT_GT(seen[2], 0);
            EXPECT_GT(seen[3], 0);
            if (pass == 1) {
                EXPECT_GT(seen[0], 0);
                break;
            }
            // Runs only after the first pass, since the second one breaks out before it. The
            // caches are set aside, not freed.
            std::bernoulli_distribution knock(0.1);
            for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
                ASSERT_NE(edge_winged(e), nullptr);
                if (!knock(rng)) continue;
                knocked.emplace_back(edge_winged(e), edge_winged(e)->kept_cache);
                edge_winged(e)->kept_cache = nullptr;
            }
        }
        // Hands each cache back to its record while the graph still exists.
        for (auto& [w, cache] : knocked) w->kept_cache = cache;
    }
}

// The count over an index of the whole chain, less the edges marked gone, against the plain
// count over the chain with those edges taken out: same counts, same first and last edges.
TEST(StabCount, AnswersAsThePlainCountWhileEdgesLeave) {
    pools_guard pools;
    constexpr std::uint32_t gone = edge_mark_high;
    std::mt19937 rng(17);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        graph_owner g{graph_from_rings(point_index_rings(rng))};
        ASSERT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
        // The index is built once over the full chain and never rebuilt. Edges that leave are
        // known to it only through the gone flag passed to each count.
        edge_x_stab stab;
        std::vector<std::uint32_t> found;
        ASSERT_TRUE(stab.build(g->edges));
        ASSERT_TRUE(stab.reserve_for(&found));
        graph_edge* left = nullptr;  // the edges taken out, put back at the end
        std::bernoulli_distribution leave(0.15);
        int counted = 0;
        while (g->edges != nullptr) {
            for (const graph_edge* e = g->edges; e != nullptr; e = e->next) {
                // Three kinds of interval: the edge's own sample, filled in below, a wide fixed
                // one from -6 to 30, and a single abscissa taken from a vertex. Edges without a
                // sample, such as vertical ones, are skipped.
                double samples[3][2] = {{0, 0}, {-6, 30}, {0, 0}};
                if (edge_sample_x(e, 0, samples[0]) != 0) continue;
                // An abscissa of a vertex, where an end of e may lie.
                samples[2][0] = samples[2][1] = e->from->coords[0];
                for (const auto& interval : samples) {
                    const graph_edge* plain_ends[2] = {};
                    const graph_edge* ends[2] = {};
                    const int plain = chain_count_above_ends(g->edges, e, interval, plain_ends);
                    EXPECT_EQ(stab_count_above_ends(stab, gone, g->edges, e, interval, ends, &found),
                              plain);
                    EXPECT_EQ(ends[0], plain_ends[0]);
                    EXPECT_EQ(ends[1], plain_ends[1]);
                    counted += plain > 0 ? 1 : 0;
                }
            }
            for (graph_edge* e = g->edges; e != nullptr;) {
                // Read before the edge moves to the other chain, because its links are rewritten
                // there.
                graph_edge* next = e->next;
                // The last edge of the chain leaves on each sweep whatever the draw says, so the
                // outer loop is sure to end.
                if (leave(rng) || next == nullptr) {
                    // The flag and the unlinking belong together: the indexed count sees the flag,
                    // the plain count sees the chain. Doing only one would make the two counts
                    // differ.
                    e->flags |= gone;
                    g->edges = chain_unlink(g->edges, e);
                    left = chain_push_front(left, e);
                }
                e = next;
            }
        }
        // Guards against a run in which nearly all counts are zero and the comparison proves
        // little.
        EXPECT_GT(counted, 100);
        // Clears the marks and gives the edges back to the graph, in another order than before, so
        // that it owns them again when it is destroyed.
        for (graph_edge* e = left; e != nullptr; e = e->next) e->flags &= ~gone;
        g->edges = left;
    }
}

// An empty chain still builds a usable index, and a null point is answered with -2 instead of
// being read.
TEST(PointIndex, EmptyChainAndMissingPoint) {
    pools_guard pools;
    graph_point_index index;
    ASSERT_TRUE(index.build(nullptr));
    const double p[2] = {0, 0};
    EXPECT_EQ(index.side(p), graph_point_side(nullptr, p));
    EXPECT_EQ(index.side(nullptr), -2);
}

TEST(Sample, MidpointOrNeighbouringDoubles) {
    pools_guard pools;
    const double next = std::nextafter(1.0, 2.0);
    graph_owner g = graph_set_up({{{0, 0}, {2, 2}}, {{1, 5}, {1, 5}}, {{1, 0}, {next, 1}}});
    double interval[2] = {};
    EXPECT_EQ(edge_sample_x(edge_at(g.get(), 0), 0, interval), 0);
    EXPECT_EQ(interval[0], 0.5) << "the midpoint of the first pair of abscissas";
    EXPECT_EQ(interval[1], 0.5);
    graph_edge* narrow = edge_at(g.get(), 2);
    EXPECT_EQ(edge_sample_x(narrow, 0, interval), 0);
    EXPECT_EQ(interval[0], 1.0);
    EXPECT_EQ(interval[1], next);
    EXPECT_EQ(edge_sample_x(narrow, 1, interval), 1) << "no proper midpoint at all";
    graph_owner v = graph_set_up({{{3, 0}, {3, 2}}});
    EXPECT_EQ(edge_sample_x(edge_at(v.get(), 0), 0, interval), 1) << "vertical";
}

TEST(Parity, NestedRingsAndCountsAbove) {
    pools_guard pools;
    graph_owner g{graph_from_points({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true)};
    graph_owner inner{graph_from_points({{2, 2}, {8, 2}, {5, 8}}, true)};
    // One graph holding both rings, the outer first.
    graph_edge* outer_head = g->edges;
    chain_last(g->edges)->next = inner->edges;
    inner->edges->prev = chain_last(g->edges);
    graph_edge* inner_head = inner->edges;
    chain_last(g->vertices)->next = inner->vertices;
    inner->vertices->prev = chain_last(g->vertices);
    // The chains now hang on g, so the second owner gives up its heads; otherwise both owners
    // would release the same edges and vertices.
    inner->edges = nullptr;
    inner->vertices = nullptr;
    ASSERT_EQ(graph_arrangement_refresh(g.get(), 1), 0);
    // The second ring is tested against the first: 1 when it lies inside, 0 when not. Swapping the
    // arguments asks a different question.
    EXPECT_EQ(ring_in_ring_parity(outer_head, inner_head), 1);
    EXPECT_EQ(ring_in_ring_parity(inner_head, outer_head), 0);
    double interval[2] = {};
    // The bottom edge runs from x = 2 to 8 and the apex at 5 splits that range, so the sample is
    // 3.5. Above it lie the left apex edge at height 5 and the outer top at 10.
    ASSERT_EQ(edge_sample_x(inner_head, 0, interval), 0);
    EXPECT_EQ(chain_count_above(g->edges, inner_head, interval), 2)
        << "the apex edge of the inner ring and the outer top edge";
    // The same through an index over the outer ring.
    x_interval_index* index = ring_x_index(outer_head, 0.0);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(ring_in_index_parity(index, inner_head), 1);
    EXPECT_EQ(index_count_above(index, inner_head, interval), 1) << "the outer top edge";
    (void)x_index_free(index);
    // Nearest neighbours of the inner bottom edge at its sample among all edges.
    graph_cell* cells = nullptr;
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        cells = chain_push_front(cells, graph_cell_new(0, e));
    }
    graph_edge* pair[2] = {};
    ASSERT_EQ(cells_nearest_above_below(cells, inner_head, neighbour_below | neighbour_above,
                                        interval, pair),
              0);
    EXPECT_EQ(pair[0], outer_head) << "the outer bottom edge below";
    ASSERT_NE(pair[1], nullptr);
    EXPECT_EQ(pair[1]->to, inner_head->from) << "the inner apex edge above, nearer than the top";
    graph_cell_list_free_plain(cells);
    // Receives pointers to the coordinates, the two minima before the two maxima, so the values
    // are valid only as long as the ring is.
    const double* box[4] = {};
    ASSERT_EQ(ring_box_refs(inner_head, box), 0);
    EXPECT_EQ(*box[0], 2.0);
    EXPECT_EQ(*box[1], 2.0);
    EXPECT_EQ(*box[2], 8.0);
    EXPECT_EQ(*box[3], 8.0);
    inner_head->flags &= ~edge_closed;
    EXPECT_EQ(ring_in_ring_parity(outer_head, inner_head), -2) << "needs the closed mark";
}

// The neighbours follow from the position in the sorted list: for the edge at y = 2 the next cell
// gives the one below, in pair[0], and the previous cell the one above, in pair[1]. An edge that
// is not in the list gives 1.
TEST(Parity, SortedNeighboursInListOrder) {
    pools_guard pools;
    graph_owner g = graph_set_up({{{0, 3}, {4, 3}}, {{0, 2}, {4, 2}}, {{0, 1}, {4, 1}}});
    graph_cell* cells = nullptr;
    for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
        cells = chain_push_front(cells, graph_cell_new(0, e));
    }
    // Pushing to the front reversed the chain order y = 3, 2, 1; reversing again restores it.
    cells = chain_reverse(cells);  // top to bottom
    const double interval[2] = {2, 2};
    graph_edge* pair[2] = {};
    ASSERT_EQ(sorted_cells_neighbours(edge_at(g.get(), 1), cells, interval, 3, pair), 0);
    EXPECT_EQ(pair[0], edge_at(g.get(), 2));
    EXPECT_EQ(pair[1], edge_at(g.get(), 0));
    graph_edge* stranger = edge_at(g.get(), 0);
    graph_cell_list_free_plain(cells);
    EXPECT_EQ(sorted_cells_neighbours(stranger, nullptr, interval, 3, pair), 1);
}

// The second segment supplies the largest coordinate, 9, so nearness is 12 * 9e-14 * 1e6, about
// 1.08e-6. The point half of that above the line is near, the one at twice that is not. An end of
// the edge does not count as near although it lies on the line.
TEST(Nearness, OffsetFromTheSourceLineAgainstTheSweepsNearness) {
    pools_guard pools;
    graph_owner g = graph_set_up({{{0, 0}, {4, 4}}, {{0, 9}, {1, 9}}});
    graph_edge* e = edge_at(g.get(), 0);
    // The tolerances are global and set from the graph being prepared, so they must be read after
    // graph_set_up.
    const double nearness = g_sweep_tolerances.nearness;
    EXPECT_EQ(g_sweep_tolerances.side, 1e-14 * 9.0) << "M is the largest box coordinate";
    EXPECT_EQ(nearness, 12.0 * (1e-14 * 9.0) * 1e6);
    const double close[2] = {2, 2 + nearness / 2};
    const double far[2] = {2, 2 + 2 * nearness};
    const double at_end[2] = {4, 4};
    EXPECT_EQ(edge_near_point(e, close), 1);
    EXPECT_EQ(edge_near_point(e, far), 0);
    EXPECT_EQ(edge_near_point(e, at_end), 0);
    EXPECT_EQ(edge_near_point(edge_at(g.get(), 1), close), 0) << "horizontal";
}

// The vertices an edge's cache holds, list by list in list order.
std::vector<const graph_vertex*> cached_vertices(const edge_class_cache* cache) {
    // A null after each list keeps the lists apart: a vertex that moved from on to above changes
    // the result even when the others stay empty.
    std::vector<const graph_vertex*> out;
    for (const graph_cell* list : {cache->on, cache->above, cache->below}) {
        for (const graph_cell* c = list; c != nullptr; c = c->next) {
            out.push_back(static_cast<const graph_vertex*>(c->item));
        }
        out.push_back(nullptr);  // the end of one list
    }
    return out;
}

// Coordinates are offset + scale * k with k from 0 to 12.
struct span_case {
    const char* name;
    double scale;
    double offset;  // added to both coordinates
};
void PrintTo(const span_case& c, std::ostream* os) { *os << c.name; }

class SpanFromArray : public ::testing::TestWithParam<span_case> {};

// The arrangement classifies each edge's span from an array of the sorted vertices; a walk along
// the chain from the edge's left end must store the same vertices in the same lists and order.
// Seeded ring sets on a coarse grid give overlapping rings, shared edges and vertices, vertices
// at the height or abscissa of an edge's ends and long edges over many vertices.
TEST_P(SpanFromArray, StoresWhatTheChainWalkStores) {
    const span_case& c = GetParam();
    pools_guard pools;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> grid(0, 12);
        std::vector<std::vector<xy>> rings;
        for (int k = 0; k < 6; ++k) {
            std::vector<xy> ring;
            // Rings get 3 to 8 corners drawn freely, so they may cross themselves or repeat a
            // corner.
            const int n = 3 + static_cast<int>(random() % 6);
            for (int i = 0; i < n; ++i) {
                const double x = c.offset + c.scale * grid(random);
                ring.push_back({x, c.offset + c.scale * grid(random)});
            }
            rings.push_back(ring);
            if (k % 3 == 0) rings.push_back(ring);  // every edge shared
        }
        graph_owner g{graph_from_rings(rings)};
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(graph_arrangement_setup(g.get(), 0), 0) << "seed " << seed;
        for (graph_edge* e = g->edges; e != nullptr; e = e->next) {
            auto* kept = static_cast<edge_class_cache*>(e->aux);
            ASSERT_NE(kept, nullptr);
            // An empty cache takes the place of the one the arrangement made, because
            // edge_classify_span writes into whatever hangs on the edge. The original goes back
            // before the checks, so the edge keeps its own cache and only the extra one is freed
            // here.
            edge_class_cache* walked = edge_class_cache_new(nullptr, nullptr, nullptr, e, nullptr);
            ASSERT_NE(walked, nullptr);
            e->aux = walked;
            const int r = edge_classify_span(e, edge_left_vertex(e));
            e->aux = kept;
            EXPECT_EQ(r, 0);
            EXPECT_EQ(cached_vertices(kept), cached_vertices(walked)) << "seed " << seed;
            (void)edge_class_cache_free(walked);
        }
    }
}

// The fine grid runs from -0.6 to 0.6 in steps of 0.1, which doubles cannot hold exactly, so
// points that should be collinear may miss by rounding. The far grid uses halves near 4e6, which
// are exact but leave small differences between large coordinates.
INSTANTIATE_TEST_SUITE_P(Cases, SpanFromArray,
                         ::testing::Values(span_case{"UnitGrid", 1.0, 0.0},
                                           span_case{"FineGridAroundZero", 0.1, -0.6},
                                           span_case{"FarFromTheOrigin", 0.5, 4.0e6}),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace region_test
