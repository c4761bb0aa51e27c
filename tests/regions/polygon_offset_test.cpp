// The offset by a signed distance and its circle approximations: chord counts, the square of side
// 10 shrunk and grown, holes that shrink when the polygon grows, degenerate rings that become a
// stadium or a circle, distances beyond the inradius, the source left as it was, and the circle
// cache with its slots, matching and failures.
#include "regions/polygon_offset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "testkit/region_kit.h"
#include "regions/polygon_assemble.h"
#include "regions/region.h"
#include "regions/tolerances.h"

namespace region_test {
namespace {

using namespace tarnwick;

using std::numbers::pi;

// Area of a regular polygon of n chords inscribed in the unit circle.
double chord_circle(int n) { return 0.5 * n * std::sin(2.0 * pi / n); }

// Signed area of the one ring of a piece.
double ring_area_of(const polygon_graph* g) {
    int error = 0;
    return ring_signed_area(g->edges, &error);
}

double offset_area_of(const region* r) {
    return r == nullptr || r->polygon == nullptr ? 0.0 : shape_of(r->polygon).area;
}

struct approx_case {
    const char* name;
    double radius;
    double tolerance;
    int result;
    std::int32_t count;
};

void PrintTo(const approx_case& c, std::ostream* os) { *os << c.name; }

class CircleApprox : public ::testing::TestWithParam<approx_case> {};

TEST_P(CircleApprox, ChordCountOfTheHalfCircle) {
    const approx_case& c = GetParam();
    circle_key key{c.radius, c.tolerance, 0.0};
    circle_approx record{};
    record.key = &key;
    record.end_angle = pi;
    EXPECT_EQ(circle_approx_build(&record), c.result);
    if (c.result != 0) return;
    EXPECT_EQ(record.count, c.count);
    EXPECT_EQ(record.count % 2, 0);
    EXPECT_DOUBLE_EQ(record.sweep, pi);
    EXPECT_DOUBLE_EQ(record.step, pi / c.count);
    EXPECT_EQ(record.start_cos, 1.0);
    EXPECT_EQ(record.start_sin, 0.0);
}

const approx_case approx_cases[] = {
    // theta = 2 acos(0.95) = 0.6351: 4.95 chords, made 5, made even.
    {"RadiusOneTolerance005", 1.0, 0.05, 0, 6},
    // theta = pi when the tolerance reaches the radius: at least 2 chords.
    {"ToleranceBeyondRadius", 1.0, 2.0, 0, 2},
    {"FineTolerance", 10.0, 1e-4, 0, 352},
    {"ZeroToleranceFails", 1.0, 0.0, 1, 0},
    {"NegativeToleranceFails", 1.0, -0.1, 1, 0},
    {"TinyRadiusFails", 1e-21, 0.05, 1, 0},
    {"NaNRadiusFails", std::numeric_limits<double>::quiet_NaN(), 0.05, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, CircleApprox, ::testing::ValuesIn(approx_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct offset_case {
    const char* name;
    std::vector<point_ring> rings;  // the first united, the others subtracted
    double distance;
    double area;  // of the result; 0 for a region without polygon
    int polygons;
    int holes;
};

void PrintTo(const offset_case& c, std::ostream* os) { *os << c.name; }

class RegionOffsetCases : public ::testing::TestWithParam<offset_case> {};

TEST_P(RegionOffsetCases, AreaAndShape) {
    const offset_case& c = GetParam();
    library_guard library;
    region_owner source = region_rings(c.rings);
    std::vector<std::vector<xy>> before;
    for (int j = 0;; ++j) {
        int n = 0;
        std::vector<xy> ring = read_ring(source->polygon, 0, j, &n);
        if (n <= 0) break;
        before.push_back(ring);
    }
    int error = -1;
    region_owner result{region_offset(source.get(), c.distance, 0.05, &error)};
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(result) << "a region, also for the empty set";
    EXPECT_EQ(result->state, region_state::valid);
    EXPECT_NEAR(offset_area_of(result.get()), c.area, 1e-9 * (1.0 + c.area));
    if (result->polygon != nullptr) {
        const polygon_shape shape = shape_of(result->polygon);
        EXPECT_EQ(shape.polygons, c.polygons);
        EXPECT_EQ(shape.holes, c.holes);
        EXPECT_TRUE(shape.oriented);
        EXPECT_EQ(edge_conflicts(result->polygon->graph, 1), std::vector<std::string>{});
    } else {
        EXPECT_EQ(c.area, 0.0);
    }
    // The source is read only: same rings, no marks left on its vertices.
    for (int j = 0; j < static_cast<int>(before.size()); ++j) {
        int n = 0;
        EXPECT_EQ(read_ring(source->polygon, 0, j, &n), before[static_cast<std::size_t>(j)]);
    }
    for (const graph_vertex* v = source->polygon->graph->vertices; v != nullptr; v = v->next) {
        EXPECT_EQ(v->flags & 0xF0000000U, 0U);
    }
    EXPECT_EQ(source->polygon->graph->flags & graph_arranged, 0U);
}

const double offset_c16 = chord_circle(16);
const double c12 = chord_circle(12);

const offset_case offset_cases[] = {
    {"SquareShrunk", {box(0, 0, 10, 10)}, 1.0, 64, 1, 0},
    // Corners rounded by quarter arcs of 4 chords: a circle of 16 chords in all.
    {"SquareGrown", {box(0, 0, 10, 10)}, -1.0, 140 + offset_c16, 1, 0},
    {"SquareFarFromTheOrigin", {box(1000, -500, 1010, -490)}, -1.0, 140 + offset_c16, 1, 0},
    // Collinear extra vertices change nothing.
    {"SquareWithMidpoints",
     {{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {5, 10}, {0, 10}}},
     -1.0,
     140 + offset_c16,
     1,
     0},
    {"BeyondTheInradiusIsEmpty", {box(0, 0, 10, 10)}, 6.0, 0, 0, 0},
    // Grown, the hole shrinks from 10 to 8; shrunk, it grows with rounded corners.
    {"HoledGrown", {box(0, 0, 20, 20), box(5, 5, 15, 15)}, -1.0, 400 + 80 + offset_c16 - 64, 1, 1},
    {"HoledShrunk", {box(0, 0, 20, 20), box(5, 5, 15, 15)}, 1.0, 324 - (140 + offset_c16), 1, 1},
    // A ring through two distinct points: a stadium of two half circles of 6 chords.
    {"TwoPointRingIsAStadium", {{{0, 0}, {10, 0}, {10, 0}}}, -1.0, 20 + c12, 1, 0},
    // A ring collapsed onto one point: a circle of 12 chords.
    {"CollapsedRingIsACircle", {{{5, 5}, {5, 5}, {5, 5}}}, -1.0, c12, 1, 0},
    {"SmallSquareGrown", {box(0, 0, 4, 4)}, -1.0, 32 + offset_c16, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, RegionOffsetCases, ::testing::ValuesIn(offset_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(RegionOffset, ApartSquaresGrowIntoOne) {
    library_guard library;
    region_owner r = region_rings({box(0, 0, 4, 4)});
    region_owner other = region_points(box(5, 0, 9, 4));
    ASSERT_EQ(region_unite(r.get(), other.get()), 0);
    ASSERT_EQ(region_contour_count(r.get()), 2);
    int error = -1;
    region_owner grown{region_offset(r.get(), -1.0, 0.05, &error)};
    ASSERT_TRUE(grown);
    EXPECT_EQ(region_contour_count(grown.get()), 1);
    // Growing the union is uniting the grown parts.
    region_owner a = region_rings({box(0, 0, 4, 4)});
    region_owner b = region_rings({box(5, 0, 9, 4)});
    region_owner grown_a{region_offset(a.get(), -1.0, 0.05, &error)};
    region_owner grown_b{region_offset(b.get(), -1.0, 0.05, &error)};
    ASSERT_TRUE(grown_a && grown_b);
    EXPECT_NEAR(offset_area_of(grown_a.get()), 32 + offset_c16, 1e-9);
    ASSERT_EQ(region_unite(grown_a.get(), grown_b.get()), 0);
    EXPECT_NEAR(offset_area_of(grown.get()), offset_area_of(grown_a.get()), 1e-9);
    EXPECT_LT(offset_area_of(grown.get()), 2 * (32 + offset_c16));
}

TEST(RegionOffset, FailingApproximationGivesNoneWithoutError) {
    library_guard library;
    region_owner r = region_rings({box(0, 0, 10, 10)});
    int error = -1;
    EXPECT_EQ(region_offset(r.get(), 1.0, 0.0, &error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(region_offset(r.get(), std::numeric_limits<double>::quiet_NaN(), 0.05, &error),
              nullptr);
    EXPECT_EQ(error, 0);
}

TEST(OffsetPieces, WedgeAndRectangle) {
    pools_guard pools;
    circle_key key{1.0, 0.05, 2.0 * std::acos(0.95)};
    const double a[2] = {0, 0};
    const double b[2] = {10, 0};
    const double east[2] = {1, 0};
    const double north[2] = {0, 1};
    int failure = -1;
    // No turn: no wedge, the rectangle instead.
    EXPECT_EQ(offset_wedge_piece(a, b, east, east, &key, &failure), nullptr);
    EXPECT_EQ(failure, 0);
    graph_owner rect{offset_vertex_piece(a, b, east, east, &key)};
    ASSERT_TRUE(rect);
    EXPECT_NEAR(std::fabs(ring_area_of(rect.get())), 20.0, 1e-12);
    // A left turn of 90 degrees: the rectangle, the quarter sector of 4 chords on the right and
    // the triangle between b, the arc's end and the inner corner.
    graph_owner wedge{offset_vertex_piece(a, b, east, north, &key)};
    ASSERT_TRUE(wedge);
    EXPECT_NEAR(std::fabs(ring_area_of(wedge.get())), 20.0 + offset_c16 / 4 + 0.5, 1e-12);
    EXPECT_EQ(edge_conflicts(wedge.get(), 1), std::vector<std::string>{}) << "a simple ring";
    // A full reversal: a half circle ahead of b, no repeated point.
    const double west[2] = {-1, 0};
    graph_owner back{offset_vertex_piece(a, b, east, west, &key)};
    ASSERT_TRUE(back);
    EXPECT_EQ(edge_conflicts(back.get(), 1), std::vector<std::string>{});
}

TEST(OffsetPieces, NormalizeMin) {
    double v[2] = {3, 4};
    EXPECT_DOUBLE_EQ(vec2_normalize_min(v, 1e-20), 5);
    EXPECT_DOUBLE_EQ(v[0], 0.6);
    double w[2] = {1e-21, 0};
    EXPECT_EQ(vec2_normalize_min(w, 1e-20), 0.0);
    EXPECT_EQ(w[0], 0.0);
}

// The cache is process-wide; each test starts from an empty one.
class CircleCache : public ::testing::Test {
protected:
    void SetUp() override { g_circle_cache.used = 0; }
};

TEST_F(CircleCache, NinthRadiusOverwritesSlotZero) {
    for (int k = 0; k < 8; ++k) EXPECT_EQ(region_circle_cache_get(1.0 + k, 0.05), k);
    EXPECT_EQ(region_circle_cache_get(9.0, 0.05), 0);
    EXPECT_EQ(g_circle_cache.used, 8);
    EXPECT_EQ(g_circle_cache.keys[0].radius, 9.0);
    // The first radius is gone: it is built again, into slot 0 once more.
    EXPECT_EQ(region_circle_cache_get(1.0, 0.05), 0);
    EXPECT_EQ(g_circle_cache.keys[0].radius, 1.0);
    EXPECT_EQ(region_circle_cache_get(2.0, 0.05), 1) << "the others stay";
}

TEST_F(CircleCache, KeysMatchWithinAMillionth) {
    EXPECT_EQ(region_circle_cache_get(2.0, 0.05), 0);
    EXPECT_EQ(region_circle_cache_get(2.0 + 5e-7, 0.05), 0);
    EXPECT_EQ(region_circle_cache_get(2.0, 0.05 + 5e-7), 0);
    EXPECT_EQ(region_circle_cache_get(2.0 + 2e-6, 0.05), 1);
    EXPECT_EQ(region_circle_cache_get(2.0, 0.05 + 2e-6), 2);
    // A hit is handed out as it is, without a rebuild.
    g_circle_cache.records[0].count = 1234;
    EXPECT_EQ(region_circle_cache_get(2.0, 0.05), 0);
    EXPECT_EQ(g_circle_cache.records[0].count, 1234);
}

TEST_F(CircleCache, FailedBuildLeavesNoKeyBehind) {
    EXPECT_EQ(region_circle_cache_get(5.0, 0.0), -1);
    EXPECT_EQ(g_circle_cache.used, 0) << "the slot was given back";
    EXPECT_EQ(region_circle_cache_get(5.0, 0.0), -1) << "the same request fails again";
    EXPECT_EQ(region_circle_cache_get(5.0, 0.05), 0);
    EXPECT_EQ(g_circle_cache.records[0].count, 12) << "built for radius 5";
    // With all slots used, a failure overwrites slot 0 and must not be found later.
    for (int k = 1; k < 8; ++k) EXPECT_EQ(region_circle_cache_get(10.0 + k, 0.05), k);
    EXPECT_EQ(region_circle_cache_get(5.0, -1.0), -1);
    EXPECT_EQ(region_circle_cache_get(5.0, -1.0), -1);
    EXPECT_EQ(region_circle_cache_get(11.0, 0.05), 1);
}

}  // namespace
}  // namespace region_test
