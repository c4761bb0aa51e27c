// The region interface: the library bracket, the state and ownership rules of the booleans,
// construction, copy, move and read-back, boolean areas of random polygons with holes against
// Clipper, and the calling order of the rest machining driver from set-up to teardown.
#include "regions/region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "testkit/area_oracle.h"
#include "cycle/base/mem.h"
#include "testkit/region_kit.h"

namespace region_test {
namespace {

using namespace tarnwick;

double region_area_of(const region* r) { return r->polygon == nullptr ? 0.0 : shape_of(r->polygon).area; }

TEST(RegionLibrary, SetupAndTeardownAnswerWhetherTheyActed) {
    // Another test of this process may have left the library set up.
    (void)region_library_setup(1);
    EXPECT_EQ(region_library_setup(1), 1) << "teardown of a library that is not set up";
    EXPECT_EQ(region_library_setup(0), 0);
    EXPECT_NE(g_region_pools.edge, nullptr);
    EXPECT_EQ(region_library_setup(0), 1) << "already set up";
    EXPECT_EQ(region_library_setup(2), 0) << "any mode but 0 tears down";
    EXPECT_EQ(g_region_pools.edge, nullptr);
    EXPECT_EQ(region_library_setup(5), 1);
}

// The operands of the ownership table.
enum class operand : int { missing, empty, points, square, small_square };

struct ownership_case {
    const char* name;
    int op;  // 0 unite, 1 intersect, 2 subtract
    operand first;
    operand second;
    int result;
    bool first_unchanged;  // the first region keeps its very polygon
    bool first_has_polygon;
    double first_area;
    bool second_keeps_polygon;
};

void PrintTo(const ownership_case& c, std::ostream* os) { *os << c.name; }

class BooleanOwnership : public ::testing::TestWithParam<ownership_case> {};

region_owner make_operand(operand kind) {
    switch (kind) {
        case operand::missing:
            return nullptr;
        case operand::empty:
            return region_owner{region_init_empty(region_new())};
        case operand::points:
            return region_points(box(0, 0, 10, 10));
        case operand::square:
            return region_rings({box(0, 0, 10, 10)});
        case operand::small_square:
            return region_rings({box(5, 5, 15, 15)});
    }
    return nullptr;
}

TEST_P(BooleanOwnership, ResultStateAndPolygons) {
    const ownership_case& c = GetParam();
    library_guard library;
    region_owner first = make_operand(c.first);
    region_owner second = make_operand(c.second);
    const polygon_node* before = first ? first->polygon : nullptr;
    const polygon_node* second_before = second ? second->polygon : nullptr;
    int (*const ops[])(region*, region*) = {region_unite, region_intersect, region_subtract};
    EXPECT_EQ(ops[c.op](first.get(), second.get()), c.result);
    if (first) {
        // A changed polygon may be allocated where the old one was: only sameness is checked.
        if (c.first_unchanged) {
            EXPECT_EQ(first->polygon, before);
        }
        EXPECT_EQ(first->polygon != nullptr, c.first_has_polygon);
        EXPECT_NEAR(region_area_of(first.get()), c.first_area, 1e-9);
    }
    if (second) {
        EXPECT_EQ(second->polygon != nullptr, c.second_keeps_polygon);
        if (c.second_keeps_polygon) {
            EXPECT_EQ(second->polygon, second_before);
        }
    }
}

const ownership_case ownership_cases[] = {
    {"FirstFromPointsIsRefused", 0, operand::points, operand::square, -1, true, true, 100, true},
    {"FirstMissingIsRefused", 0, operand::missing, operand::square, -1, true, false, 0, true},
    {"SecondMissingIsRefused", 2, operand::square, operand::missing, -1, true, true, 100, false},
    {"SecondFromPointsIsTaken", 0, operand::empty, operand::points, 0, false, true, 100, false},
    {"UniteOverlapping", 0, operand::square, operand::small_square, 0, false, true, 175, false},
    {"IntersectWithEmptyLeavesNothing", 1, operand::square, operand::empty, 0, false, false, 0,
     false},
    {"SubtractEmptyKeepsTheFirst", 2, operand::square, operand::empty, 0, true, true, 100, false},
    {"SubtractFromEmpty", 2, operand::empty, operand::square, 0, true, false, 0, false},
    {"IntersectOverlapping", 1, operand::square, operand::small_square, 0, false, true, 25, false},
    {"SubtractOverlapping", 2, operand::square, operand::small_square, 0, false, true, 75, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, BooleanOwnership, ::testing::ValuesIn(ownership_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BooleanOwnership, OneRegionAsBothOperandsIsConsumedOnce) {
    library_guard library;
    region_owner r = region_rings({box(0, 0, 10, 10)});
    EXPECT_EQ(region_unite(r.get(), r.get()), 0);
    EXPECT_DOUBLE_EQ(region_area_of(r.get()), 100);
    EXPECT_EQ(region_intersect(r.get(), r.get()), 0);
    EXPECT_DOUBLE_EQ(region_area_of(r.get()), 100);
    EXPECT_EQ(region_subtract(r.get(), r.get()), 0);
    EXPECT_EQ(r->polygon, nullptr);
}

TEST(RegionCombine, TargetMayBeAnOperand) {
    library_guard library;
    region_owner a = region_rings({box(0, 0, 10, 10)});
    region_owner b = region_rings({box(5, 0, 15, 10)});
    // The result replaced the target's own polygon: 1; a target apart from the operands loses
    // its polygon first: 0.
    EXPECT_EQ(region_combine_unite(b.get(), a.get(), b.get()), 1);
    EXPECT_EQ(a->polygon, nullptr);
    EXPECT_DOUBLE_EQ(region_area_of(b.get()), 150);
    region_owner t = region_rings({box(0, 0, 1, 1)});
    region_owner c = region_rings({box(0, 0, 4, 4)});
    EXPECT_EQ(region_combine_intersect(t.get(), b.get(), c.get()), 0);
    EXPECT_DOUBLE_EQ(region_area_of(t.get()), 16);
    EXPECT_EQ(b->polygon, nullptr);
    EXPECT_EQ(c->polygon, nullptr);
    EXPECT_EQ(region_combine_subtract(t.get(), nullptr, c.get()), -1);
}

TEST(RegionState, NormalizeAndSnapRefuseRegionsFromPoints) {
    library_guard library;
    region_owner s = region_points(box(0, 0, 10, 10));
    EXPECT_EQ(s->state, region_state::from_points);
    const polygon_node* before = s->polygon;
    EXPECT_EQ(region_normalize(s.get()), -1);
    EXPECT_EQ(region_snap(s.get(), 1e-6, 1e-4), -1);
    EXPECT_EQ(s->polygon, before);
    EXPECT_EQ(region_normalize(nullptr), -1);
    // Without polygon there is nothing to do: the region stays as it is.
    region empty;
    EXPECT_EQ(region_normalize(&empty), 0);
    EXPECT_EQ(region_snap(&empty, 1e-6, 1e-4), 0);
    EXPECT_EQ(empty.polygon, nullptr);
}

TEST(RegionConstruction, FromPointsByCount) {
    library_guard library;
    const point_ring two = {{0, 0}, {1, 1}};
    EXPECT_EQ(region_contour_count(region_points(two).get()), -1) << "two points: no polygon";
    region_owner none = region_points({});
    ASSERT_NE(none->polygon, nullptr);
    EXPECT_NE(none->polygon->flags & node_empty, 0U);
    EXPECT_EQ(region_contour_count(none.get()), 1) << "a node marked empty";
    const double** out = nullptr;
    EXPECT_EQ(region_contour_points(none.get(), 0, 0, &out), 0);
    // A clockwise ring is turned; the points' third coordinates are ignored.
    const double points3[4][3] = {{0, 0, 5}, {0, 4, 6}, {4, 4, 7}, {4, 0, 8}};
    const double* refs[4] = {points3[0], points3[1], points3[2], points3[3]};
    region r;
    ASSERT_EQ(region_from_points(&r, refs, 4), &r);
    EXPECT_EQ(r.state, region_state::from_points);
    EXPECT_DOUBLE_EQ(region_area_of(&r), 16);
    region_destroy(&r);
    EXPECT_EQ(r.polygon, nullptr);
}

TEST(RegionReadBack, ContourPointsOfASquare) {
    library_guard library;
    region_owner r = region_points(box(0, 0, 4, 4));
    const double** out = nullptr;
    ASSERT_EQ(region_contour_points(r.get(), 0, 0, &out), 5);
    EXPECT_EQ(out[0], out[4]) << "the first entry designates the same point as the last";
    sys_free(static_cast<void*>(out));
    EXPECT_EQ(region_contour_points(r.get(), 0, 1, &out), 0) << "no hole";
    EXPECT_EQ(region_contour_points(r.get(), 1, 0, &out), 0) << "no second polygon";
    EXPECT_EQ(region_contour_points(r.get(), -1, 0, &out), -1);
    region empty;
    const double** untouched = reinterpret_cast<const double**>(&empty);
    out = untouched;
    EXPECT_EQ(region_contour_points(&empty, 0, 0, &out), -1);
    EXPECT_EQ(out, untouched) << "without polygon the out value is not touched";
    EXPECT_EQ(region_contour_count(&empty), -1);
    // Two apart squares make a set of two polygons; a square with a hole reads its hole as
    // ring 1, clockwise.
    region_owner two = region_rings({box(0, 0, 1, 1)});
    region_owner other = region_points(box(5, 5, 6, 6));
    ASSERT_EQ(region_unite(two.get(), other.get()), 0);
    EXPECT_EQ(region_contour_count(two.get()), 2);
    region_owner holed = region_rings({box(0, 0, 10, 10), box(2, 2, 4, 4)});
    EXPECT_EQ(region_contour_count(holed.get()), 1);
    const polygon_shape shape = shape_of(holed->polygon);
    EXPECT_EQ(shape.holes, 1);
    EXPECT_TRUE(shape.oriented);
    EXPECT_DOUBLE_EQ(shape.area, 96);
}

TEST(RegionCopyMove, CopiesAreIndependentAndMovesTakeOver) {
    library_guard library;
    region_owner source = region_points(box(0, 0, 3, 3));
    region copy;
    ASSERT_EQ(region_copy(&copy, source.get()), &copy);
    EXPECT_EQ(copy.state, region_state::valid) << "a copy is valid whatever its source";
    EXPECT_NE(copy.polygon, source->polygon);
    EXPECT_DOUBLE_EQ(region_area_of(&copy), 9);
    EXPECT_EQ(region_copy(&copy, &copy), &copy);
    EXPECT_DOUBLE_EQ(region_area_of(&copy), 9) << "copying a region onto itself changes nothing";
    EXPECT_EQ(region_copy(&copy, nullptr)->polygon, nullptr);

    region_owner a = region_rings({box(0, 0, 1, 1)});
    region_owner b = region_rings({box(0, 0, 2, 2)});
    const polygon_node* taken = b->polygon;
    EXPECT_EQ(region_move(a.get(), a.get()), 0);
    EXPECT_EQ(region_move(a.get(), b.get()), 0);
    EXPECT_EQ(a->polygon, taken);
    EXPECT_EQ(b->polygon, nullptr);
    EXPECT_EQ(region_move(a.get(), nullptr), -1);
}

TEST(RegionOffset, DistanceZeroGivesAnIndependentValidCopy) {
    library_guard library;
    region_owner s = region_points(box(0, 0, 10, 10));
    int error = -1;
    region_owner copy{region_offset(s.get(), 0.0, 0.05, &error)};
    ASSERT_TRUE(copy);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(copy->state, region_state::valid);
    EXPECT_NE(copy->polygon, s->polygon);
    EXPECT_DOUBLE_EQ(region_area_of(copy.get()), 100);
    region empty;
    EXPECT_EQ(region_offset(&empty, 1.0, 0.05, &error), nullptr);
    EXPECT_EQ(error, 0);
}

// Random operands with holes on a grid: an outer polygon (a rectangle or a star) with up to two
// rectangular holes inside it.
struct boolean_case {
    const char* name;
    unsigned seed;
    int rounds;
    int grid;
};

void PrintTo(const boolean_case& c, std::ostream* os) { *os << c.name; }

class region_operand_maker {
public:
    region_operand_maker(int grid, std::mt19937& rng) : grid_(grid), rng_(rng) {}

    operand_rings make() {
        const int x0 = pick(0, grid_ / 2 - 1);
        const int y0 = pick(0, grid_ / 2 - 1);
        const int x1 = pick(x0 + grid_ / 3, grid_);
        const int y1 = pick(y0 + grid_ / 3, grid_);
        operand_rings rings;
        if (pick(0, 1) == 0) {
            rings.push_back(box(x0, y0, x1, y1));
        } else {
            rings.push_back(star((x0 + x1) / 2.0, (y0 + y1) / 2.0, (x1 - x0) / 2.0,
                                 (y1 - y0) / 2.0));
        }
        // Holes in the middle third, apart from each other.
        const int holes = pick(0, 2);
        const double w = (x1 - x0) / 3.0;
        const double h = (y1 - y0) / 3.0;
        for (int k = 0; k < holes; ++k) {
            const double hx0 = std::floor(x0 + w + k * w / 2.0);
            const double hy0 = std::floor(y0 + h);
            const double hx1 = hx0 + std::max(1.0, std::floor(w / 2.0) - 1.0);
            const double hy1 = hy0 + std::max(1.0, std::floor(h));
            if (hx1 < x1 - w + 1 && hy1 < y1 - h + 1) rings.push_back(box(hx0, hy0, hx1, hy1));
        }
        return rings;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // A star-shaped ring around the box's centre reaching at least the box's inner third.
    point_ring star(double cx, double cy, double rx, double ry) {
        point_ring r;
        const int n = pick(5, 12);
        for (int k = 0; k < n; ++k) {
            const double a = 2.0 * 3.141592653589793 * (k + 0.5) / n;
            const double s = std::uniform_real_distribution<double>(0.75, 1.0)(rng_);
            r.push_back({std::round(cx + s * rx * std::cos(a)), std::round(cy + s * ry * std::sin(a))});
        }
        return r;
    }

    int grid_;
    std::mt19937& rng_;
};

// Clipper rounds crossings to integers: at 2^30 per unit its rounding moves areas by far less
// than the comparison's tolerance.
constexpr double region_clipper_scale = 1073741824.0;

class BooleanAreas : public ::testing::TestWithParam<boolean_case> {};

TEST_P(BooleanAreas, AgreeWithClipperAndWithEachOther) {
    const boolean_case& c = GetParam();
    std::mt19937 rng(c.seed);
    region_operand_maker maker(c.grid, rng);
    library_guard library;
    for (int round = 0; round < c.rounds; ++round) {
        const operand_rings a_rings = maker.make();
        const operand_rings b_rings = maker.make();
        SCOPED_TRACE("round " + std::to_string(round));
        region_owner a = region_rings(a_rings);
        region_owner b = region_rings(b_rings);
        const double area_a = region_area_of(a.get());
        const double area_b = region_area_of(b.get());
        const double tolerance = 1e-9 * (1.0 + area_a + area_b);
        EXPECT_NEAR(area_a, clipper_boolean_area(a_rings, {}, clipper_op::unite, region_clipper_scale),
                    tolerance);
        struct run {
            int (*op)(region*, region*);
            clipper_op oracle;
            double area = 0.0;
        };
        std::array<run, 3> runs = {run{region_unite, clipper_op::unite},
                                   run{region_intersect, clipper_op::intersect},
                                   run{region_subtract, clipper_op::subtract}};
        for (run& r : runs) {
            region first;
            region second;
            (void)region_copy(&first, a.get());
            (void)region_copy(&second, b.get());
            ASSERT_EQ(r.op(&first, &second), 0);
            EXPECT_EQ(second.polygon, nullptr);
            if (first.polygon != nullptr) {
                const polygon_shape shape = shape_of(first.polygon);
                EXPECT_TRUE(shape.oriented) << "outer rings counter-clockwise, holes clockwise";
                EXPECT_TRUE(shape.readable);
                EXPECT_EQ(first.polygon->flags & node_complement, 0U);
                EXPECT_EQ(edge_conflicts(first.polygon->graph, 1), std::vector<std::string>{});
                EXPECT_EQ(first.polygon->graph->flags & graph_arranged, 0U) << "cleaned up";
            }
            r.area = region_area_of(&first);
            EXPECT_NEAR(r.area, clipper_boolean_area(a_rings, b_rings, r.oracle, region_clipper_scale),
                        tolerance);
            region_destroy(&first);
        }
        EXPECT_NEAR(runs[0].area + runs[1].area, area_a + area_b, tolerance);
        EXPECT_NEAR(runs[2].area, area_a - runs[1].area, tolerance);
        if (::testing::Test::HasFailure()) return;
    }
}

const boolean_case boolean_cases[] = {
    {"CoarseGridTouchingAndSharedEdges", 21, 150, 6},
    {"MediumGrid", 22, 150, 24},
    {"FineGrid", 23, 80, 400},
};

INSTANTIATE_TEST_SUITE_P(Cases, BooleanAreas, ::testing::ValuesIn(boolean_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The rest machining driver's use of the library, step by step: zone outlines united into Q,
// Q normalised, snapped and grown, the boundary region built from an outer boundary and an
// island, Q clipped to it and read back.
TEST(RestDriverCallingOrder, OutlinesGrownAndClipped) {
    ASSERT_EQ(region_library_setup(0), 0);
    region q;
    (void)region_init_empty(&q);
    // Two zone outlines as 3D points (x, y used): an L shape of area 10x4 + 4x6.
    const std::vector<std::vector<std::array<double, 3>>> outlines = {
        {{0, 0, 1}, {10, 0, 1}, {10, 4, 1}, {0, 4, 1}},
        {{0, 2, 2}, {4, 2, 2}, {4, 10, 2}, {0, 10, 2}},
    };
    for (const auto& outline : outlines) {
        std::vector<const double*> refs;
        for (const auto& p : outline) refs.push_back(p.data());
        region* s = region_new();
        ASSERT_NE(s, nullptr);
        (void)region_from_points(s, refs.data(), static_cast<int>(refs.size()));
        EXPECT_EQ(region_normalize(s), -1);
        EXPECT_EQ(region_snap(s, 1e-6, 1e-4), -1);
        EXPECT_EQ(region_unite(&q, s), 0);
        region_destroy(s);
        region_free(s);
    }
    EXPECT_EQ(region_normalize(&q), 0);
    EXPECT_EQ(region_snap(&q, 1e-6, 1e-4), 0);
    EXPECT_DOUBLE_EQ(region_area_of(&q), 64);
    // Grown by 1: the strips along the perimeter of 40, five quarter circles of 4 chords at the
    // convex corners and one overlap of 1x1 at the reflex corner.
    const double x = 1.0;
    int error = -1;
    region* grown = region_offset(&q, -x, 0.05, &error);
    EXPECT_EQ(error, 0);
    if (error == 0) {
        EXPECT_EQ(region_move(&q, grown), 0);
    }
    if (grown != nullptr) {
        region_destroy(grown);
        region_free(grown);
    }
    const double circle16 = 8.0 * std::sin(2.0 * 3.141592653589793 / 16.0);
    const double expected_grown = 64 + 40 + 1.25 * circle16 - 1.0;
    EXPECT_NEAR(region_area_of(&q), expected_grown, 1e-9);
    // The boundary: [-5, 8] x [-5, 20] minus the island [1, 2] x [5, 7]; it cuts the grown
    // shape at x = 8.
    region b;
    (void)region_init_empty(&b);
    for (const auto& [ring, outer] : {std::pair{box(-5, -5, 8, 20), true},
                                      std::pair{box(1, 5, 2, 7), false}}) {
        region_owner piece = region_points(ring);
        EXPECT_EQ(outer ? region_unite(&b, piece.get()) : region_subtract(&b, piece.get()), 0);
    }
    EXPECT_EQ(region_intersect(&q, &b), 0);
    EXPECT_EQ(b.polygon, nullptr);
    region_destroy(&b);
    // Cut away beyond x = 8: [8, 11] x [-1, 5] with its two rounded corners.
    const double cut = 3 * 6 - 2 * (1 - 0.25 * circle16);
    const double expected = expected_grown - cut - 2.0;
    // Read back as the driver does.
    const int polygons = region_contour_count(&q);
    ASSERT_EQ(polygons, 1);
    double area = 0.0;
    int rings = 0;
    for (int i = 0; i < polygons; ++i) {
        for (int j = 0;; ++j) {
            const double** points = nullptr;
            const int n = region_contour_points(&q, i, j, &points);
            if (n <= 0) break;
            ++rings;
            EXPECT_EQ(points[0], points[n - 1]);
            double sum = 0.0;
            for (int k = 0; k + 1 < n; ++k) {
                sum += points[k][0] * points[k + 1][1] - points[k + 1][0] * points[k][1];
            }
            EXPECT_EQ(sum > 0, j == 0) << "outer ring counter-clockwise, holes clockwise";
            area += 0.5 * sum;
            sys_free(static_cast<void*>(points));
        }
    }
    EXPECT_EQ(rings, 2) << "the outline and the island";
    EXPECT_NEAR(area, expected, 1e-9);
    region_destroy(&q);
    EXPECT_EQ(region_library_setup(1), 0);
}

// The union of a list in one overlay covers what uniting the regions one at a time covers:
// random boxes and stars with holes, apart, touching and overlapping, some regions empty or
// missing from the list; every region of the list ends without polygon.
TEST(RegionUniteList, CoversWhatOneAtATimeCovers) {
    library_guard library;
    std::mt19937 rng(41u);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int grid = 8 + round;
        region_operand_maker maker(grid, rng);
        const int n = 2 + round % 9;
        std::vector<operand_rings> operands;
        for (int k = 0; k < n; ++k) operands.push_back(maker.make());
        region_owner first = region_rings(maker.make());
        region_owner sequential{region_new()};
        (void)region_copy(sequential.get(), first.get());
        std::vector<region_owner> pieces;
        std::vector<region*> list;
        for (int k = 0; k < n; ++k) {
            pieces.push_back(k % 5 == 3 ? region_owner{region_new()} : region_rings(operands[static_cast<std::size_t>(k)]));
            region_owner copy{region_new()};
            (void)region_copy(copy.get(), pieces.back().get());
            ASSERT_EQ(region_unite(sequential.get(), copy.get()), 0);
            list.push_back(pieces.back().get());
        }
        list.push_back(nullptr);
        ASSERT_EQ(region_unite_list(first.get(), list.data(), static_cast<int>(list.size())), 0);
        const polygon_shape got = shape_of(first->polygon);
        const polygon_shape want = shape_of(sequential->polygon);
        EXPECT_NEAR(got.area, want.area, 1e-9 * (1.0 + want.area));
        EXPECT_EQ(got.polygons, want.polygons);
        EXPECT_EQ(got.holes, want.holes);
        EXPECT_TRUE(got.oriented);
        for (const region_owner& piece : pieces) EXPECT_EQ(piece->polygon, nullptr);
    }
}

// Many rings side by side across the sweep line and many operands overlapping each other: the
// union in one overlay against the area oracle, with the polygons and holes the layout makes
// (-1: not counted) and no two result edges meeting but at shared ends. Points lie on grids of
// powers of two, which the oracle's scaling keeps exactly.
struct many_rings_case {
    const char* name;
    std::vector<point_ring> rings;
    int polygons;
    int holes;
};

std::ostream& operator<<(std::ostream& os, const many_rings_case& c) { return os << c.name; }

// n x n squares of the side at the pitch.
std::vector<point_ring> square_grid(int n, double side, double pitch) {
    std::vector<point_ring> rings;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            rings.push_back(box(i * pitch, j * pitch, i * pitch + side, j * pitch + side));
        }
    }
    return rings;
}

// n x n frames of eight overlapping squares around an empty middle, the frames apart.
std::vector<point_ring> framed_holes(int n) {
    std::vector<point_ring> rings;
    for (int f = 0; f < n * n; ++f) {
        const double x = 40.0 * (f % n);
        const double y = 40.0 * (f / n);
        for (int k = 0; k < 9; ++k) {
            if (k == 4) continue;
            const double a = x + 9.0 * (k % 3);
            const double b = y + 9.0 * (k / 3);
            rings.push_back(box(a, b, a + 10, b + 10));
        }
    }
    return rings;
}

// Stars of seven points on a grid, each reaching into its neighbours.
std::vector<point_ring> star_grid(int n) {
    std::vector<point_ring> rings;
    for (int f = 0; f < n * n; ++f) {
        point_ring star;
        for (int k = 0; k < 14; ++k) {
            const double r = k % 2 == 0 ? 8.0 : 3.5;
            const double a = 0.1 * f + std::acos(-1.0) * k / 7.0;
            star.push_back({std::round(1024.0 * (9.0 * (f % n) + r * std::cos(a))) / 1024.0,
                            std::round(1024.0 * (9.0 * (f / n) + r * std::sin(a))) / 1024.0});
        }
        rings.push_back(star);
    }
    return rings;
}

// Squares of random place and size (multiples of 1/64), most of them overlapping several others.
std::vector<point_ring> random_squares(int n) {
    std::mt19937 rng(66u);
    std::uniform_int_distribution<int> place(0, 120 * 64);
    std::uniform_int_distribution<int> side(2 * 64, 25 * 64);
    std::vector<point_ring> rings;
    for (int k = 0; k < n; ++k) {
        const double x = place(rng) / 64.0;
        const double y = place(rng) / 64.0;
        const double s = side(rng) / 64.0;
        rings.push_back(box(x, y, x + s, y + s));
    }
    return rings;
}

class RegionUniteListMany : public ::testing::TestWithParam<many_rings_case> {};

TEST_P(RegionUniteListMany, MatchesTheAreaOracle) {
    const many_rings_case& c = GetParam();
    library_guard library;
    std::vector<region_owner> pieces;
    std::vector<region*> list;
    std::vector<operand_rings> operands;
    for (const point_ring& r : c.rings) {
        pieces.push_back(region_rings({r}));
        list.push_back(pieces.back().get());
        operands.push_back({r});
    }
    region_owner first{region_new()};
    ASSERT_EQ(region_unite_list(first.get(), list.data(), static_cast<int>(list.size())), 0);
    const polygon_shape shape = shape_of(first->polygon);
    // The oracle rounds crossing points to its integer grid: a relative margin far below what
    // a ring lost or kept wrongly would change.
    const double want = clipper_union_area(operands, 1 << 20);
    EXPECT_NEAR(shape.area, want, 1e-9 * want);
    if (c.polygons >= 0) {
        EXPECT_EQ(shape.polygons, c.polygons);
    }
    if (c.holes >= 0) {
        EXPECT_EQ(shape.holes, c.holes);
    }
    EXPECT_TRUE(shape.oriented);
    EXPECT_TRUE(shape.readable);
    ASSERT_NE(first->polygon, nullptr);
    EXPECT_TRUE(edge_conflicts(first->polygon->graph, 3).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RegionUniteListMany,
    ::testing::Values(many_rings_case{"OverlappingSquares", square_grid(15, 10, 7), 1, 0},
                      many_rings_case{"TouchingSquares", square_grid(12, 10, 10), 1, 0},
                      many_rings_case{"ApartSquares", square_grid(12, 10, 12), 144, 0},
                      many_rings_case{"FramesAroundHoles", framed_holes(5), 25, 25},
                      many_rings_case{"OverlappingStars", star_grid(12), -1, -1},
                      many_rings_case{"RandomSquares", random_squares(250), -1, -1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The rings of a region read back through the interface (first point repeated at the end).
std::vector<point_ring> region_rings_read(const region* r) {
    std::vector<point_ring> rings;
    const int polygons = r->polygon != nullptr ? region_contour_count(r) : 0;
    for (int i = 0; i < polygons; ++i) {
        for (int j = 0;; ++j) {
            const double** points = nullptr;
            const int n = region_contour_points(r, i, j, &points);
            if (n <= 0) break;
            point_ring ring;
            for (int k = 0; k < n; ++k) ring.push_back({points[k][0], points[k][1]});
            sys_free(static_cast<void*>(points));
            rings.push_back(ring);
        }
    }
    return rings;
}

// Whether the point lies inside the rings: the parity of the ring edges that a ray from the
// point in +x crosses.
bool rings_cover(const std::vector<point_ring>& rings, xy p) {
    bool inside = false;
    for (const point_ring& ring : rings) {
        for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
            const xy a = ring[k];
            const xy b = ring[k + 1];
            if ((a.y > p.y) == (b.y > p.y)) continue;
            const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (x > p.x) inside = !inside;
        }
    }
    return inside;
}

// Sets of rings that the union of a list in one overlay must resolve as uniting the regions one
// at a time does: every layout on grids of 1/64, so that the rings themselves are exact.
struct ring_set_case {
    const char* name;
    std::vector<operand_rings> (*make)(std::mt19937& rng);
};

void PrintTo(const ring_set_case& c, std::ostream* os) { *os << c.name; }

int pick_in(std::mt19937& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// A regular polygon of n corners round (cx, cy), corners on the 1/64 grid.
point_ring circle_ring(double cx, double cy, double radius, int n) {
    point_ring r = regular_polygon(n, radius);
    for (xy& p : r) p = {std::round(64.0 * (cx + p.x)) / 64.0, std::round(64.0 * (cy + p.y)) / 64.0};
    return r;
}

std::vector<operand_rings> overlapping_squares_set(std::mt19937& rng) {
    std::vector<operand_rings> set;
    for (int k = pick_in(rng, 2, 25); k > 0; --k) {
        const int x = pick_in(rng, 0, 30), y = pick_in(rng, 0, 30), side = pick_in(rng, 1, 12);
        set.push_back({box(x, y, x + side, y + side)});
    }
    return set;
}

std::vector<operand_rings> circles_set(std::mt19937& rng) {
    std::vector<operand_rings> set;
    for (int k = pick_in(rng, 2, 15); k > 0; --k) {
        set.push_back({circle_ring(pick_in(rng, 5, 35), pick_in(rng, 5, 35), pick_in(rng, 2, 9),
                                   pick_in(rng, 5, 40))});
    }
    return set;
}

// Squares of one grid, some left out: neighbours share whole edges, diagonal ones one corner.
std::vector<operand_rings> touching_squares_set(std::mt19937& rng) {
    std::vector<operand_rings> set;
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            if (pick_in(rng, 0, 2) == 0) set.push_back({box(5 * i, 5 * j, 5 * i + 5, 5 * j + 5)});
        }
    }
    return set;
}

// Squares meeting only at corners (a chequerboard), with the odd rectangle across the seams.
std::vector<operand_rings> shared_corners_set(std::mt19937& rng) {
    std::vector<operand_rings> set;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            if ((i + j) % 2 == 0) set.push_back({box(4 * i, 4 * j, 4 * i + 4, 4 * j + 4)});
        }
    }
    for (int k = pick_in(rng, 0, 3); k > 0; --k) {
        const int x = 4 * pick_in(rng, 0, 4), y = 4 * pick_in(rng, 0, 4);
        set.push_back({box(x, y + 1, x + 8, y + 3)});
    }
    return set;
}

// Frames (a square with a square hole), islands inside the holes, rings nested in other rings
// and rings covering the holes partly.
std::vector<operand_rings> holes_and_nesting_set(std::mt19937& rng) {
    std::vector<operand_rings> set;
    for (int k = pick_in(rng, 1, 4); k > 0; --k) {
        const int x = pick_in(rng, 0, 20), y = pick_in(rng, 0, 20), side = pick_in(rng, 9, 16);
        set.push_back({box(x, y, x + side, y + side), box(x + 3, y + 3, x + side - 3, y + side - 3)});
        if (pick_in(rng, 0, 1) == 0) set.push_back({box(x + 4, y + 4, x + 5, y + 5)});
        if (pick_in(rng, 0, 1) == 0) set.push_back({box(x + 1, y + 1, x + 2, y + 2)});
        if (pick_in(rng, 0, 1) == 0) set.push_back({box(x + 2, y + 4, x + 6, y + 6)});
    }
    set.push_back({circle_ring(20, 20, 25, 36)});  // around most of them
    if (pick_in(rng, 0, 1) == 0) set.back() = {circle_ring(20, 20, 5, 24)};
    return set;
}

// Every ring given two or three times, once in the reverse order of its points.
std::vector<operand_rings> duplicates_set(std::mt19937& rng) {
    std::vector<operand_rings> set = pick_in(rng, 0, 1) == 0 ? overlapping_squares_set(rng)
                                                             : circles_set(rng);
    const std::size_t n = set.size();
    for (std::size_t k = 0; k < n; ++k) {
        set.push_back(set[k]);
        if (pick_in(rng, 0, 1) == 0) set.push_back({reversed(set[k][0])});
    }
    std::shuffle(set.begin(), set.end(), rng);
    return set;
}

// Overlapping squares among rings without area: collinear points, a ring doubling back on
// itself, and one repeated point.
std::vector<operand_rings> zero_area_set(std::mt19937& rng) {
    std::vector<operand_rings> set = overlapping_squares_set(rng);
    const int x = pick_in(rng, 0, 30), y = pick_in(rng, 0, 30);
    set.push_back({{{double(x), double(y)}, {x + 4.0, y + 2.0}, {x + 8.0, y + 4.0}}});
    set.push_back({{{double(x), double(y)}, {x + 6.0, double(y)}, {x + 3.0, double(y)}}});
    set.push_back({{{double(x), double(y)}, {double(x), double(y)}, {double(x), double(y)}}});
    std::shuffle(set.begin(), set.end(), rng);
    return set;
}

class RegionUniteListSets : public ::testing::TestWithParam<ring_set_case> {};

TEST_P(RegionUniteListSets, SameSetAsOneAtATime) {
    const ring_set_case& c = GetParam();
    library_guard library;
    std::mt19937 rng(66u);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<operand_rings> operands = c.make(rng);
        std::vector<region_owner> pieces;
        std::vector<region*> list;
        region_owner sequential{region_init_empty(region_new())};
        for (const operand_rings& rings : operands) {
            pieces.push_back(region_rings(rings));
            list.push_back(pieces.back().get());
            region_owner copy{region_new()};
            (void)region_copy(copy.get(), pieces.back().get());
            ASSERT_EQ(region_unite(sequential.get(), copy.get()), 0);
        }
        region_owner united{region_init_empty(region_new())};
        ASSERT_EQ(region_unite_list(united.get(), list.data(), static_cast<int>(list.size())), 0);
        const polygon_shape got = shape_of(united->polygon);
        const polygon_shape want = shape_of(sequential->polygon);
        EXPECT_NEAR(got.area, want.area, 1e-9 * (1.0 + want.area));
        EXPECT_NEAR(got.area, clipper_union_area(operands, region_clipper_scale),
                    1e-9 * (1.0 + want.area));
        EXPECT_EQ(got.polygons, want.polygons);
        EXPECT_EQ(got.holes, want.holes);
        EXPECT_TRUE(got.oriented);
        EXPECT_TRUE(got.readable);
        if (united->polygon != nullptr) {
            EXPECT_TRUE(edge_conflicts(united->polygon->graph, 3).empty());
        }
        // Points off the 1/64 grid, where no ring edge passes exactly.
        const std::vector<point_ring> got_rings = region_rings_read(united.get());
        const std::vector<point_ring> want_rings = region_rings_read(sequential.get());
        int differ = 0;
        for (int i = 0; i < 120; ++i) {
            for (int j = 0; j < 120; ++j) {
                const xy p{-10.0 + 0.5 * i + 0.0071, -10.0 + 0.5 * j + 0.0043};
                if (rings_cover(got_rings, p) != rings_cover(want_rings, p)) ++differ;
            }
        }
        EXPECT_EQ(differ, 0) << "grid points inside one union but not the other";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RegionUniteListSets,
    ::testing::Values(ring_set_case{"OverlappingSquares", overlapping_squares_set},
                      ring_set_case{"Circles", circles_set},
                      ring_set_case{"TouchingEdges", touching_squares_set},
                      ring_set_case{"SharedCorners", shared_corners_set},
                      ring_set_case{"HolesAndNesting", holes_and_nesting_set},
                      ring_set_case{"Duplicates", duplicates_set},
                      ring_set_case{"ZeroAreaRings", zero_area_set}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// An empty list leaves the first region as it was; one ring gives that ring; rings without area
// and empty regions add nothing.
TEST(RegionUniteList, DegenerateLists) {
    library_guard library;
    region_owner first = region_rings({box(0, 0, 4, 4)});
    const polygon_node* before = first->polygon;
    EXPECT_EQ(region_unite_list(first.get(), nullptr, 0), 0);
    EXPECT_EQ(first->polygon, before);
    EXPECT_DOUBLE_EQ(region_area_of(first.get()), 16);

    region_owner one = region_rings({circle_ring(0, 0, 3, 12)});
    const double ring_area = region_area_of(one.get());
    region* just_one[] = {one.get()};
    region_owner from_one{region_init_empty(region_new())};
    ASSERT_EQ(region_unite_list(from_one.get(), just_one, 1), 0);
    EXPECT_DOUBLE_EQ(region_area_of(from_one.get()), ring_area);
    EXPECT_EQ(shape_of(from_one->polygon).polygons, 1);

    region_owner line = region_points({{0, 0}, {2, 1}, {4, 2}});
    region_owner folded = region_points({{0, 0}, {3, 0}, {1, 0}});
    region_owner empty{region_init_empty(region_new())};
    region* nothing[] = {line.get(), folded.get(), empty.get(), nullptr};
    region_owner none{region_init_empty(region_new())};
    ASSERT_EQ(region_unite_list(none.get(), nothing, 4), 0);
    EXPECT_DOUBLE_EQ(region_area_of(none.get()), 0);
    EXPECT_EQ(line->polygon, nullptr);
    EXPECT_EQ(folded->polygon, nullptr);
}

TEST(RegionUniteList, RefusesAMissingOrInvalidFirstRegion) {
    library_guard library;
    region_owner piece = region_rings({box(0, 0, 4, 4)});
    region* list[] = {piece.get()};
    EXPECT_EQ(region_unite_list(nullptr, list, 1), -1);
    region_owner points = region_points(box(0, 0, 2, 2));
    EXPECT_EQ(region_unite_list(points.get(), list, 1), -1);
    EXPECT_NE(piece->polygon, nullptr) << "a refused union leaves the list alone";
    region_owner first{region_new()};
    EXPECT_EQ(region_unite_list(first.get(), nullptr, 1), -1);
    EXPECT_EQ(region_unite_list(first.get(), nullptr, 0), 0);
    EXPECT_EQ(first->polygon, nullptr) << "the union of nothing is empty";
    EXPECT_EQ(region_unite_list(first.get(), list, 1), 0);
    EXPECT_DOUBLE_EQ(region_area_of(first.get()), 16);
}


// region_offset_pair against the two region_offset calls it stands for: the same rings, point
// for point, and the same error words, on shapes whose shrunk side keeps rings, holes or
// nothing, at every unit scale.
struct offset_pair_case {
    const char* name;
    std::vector<point_ring> adding;   // united first
    std::vector<point_ring> cutting;  // then subtracted
    double distance;                  // before scaling
};

void PrintTo(const offset_pair_case& c, std::ostream* os) { *os << c.name; }

// Every ring of the region, as read back.
std::vector<std::vector<xy>> rings_of(const region* r) {
    std::vector<std::vector<xy>> out;
    if (r == nullptr || r->polygon == nullptr) return out;
    const int polygons = region_contour_count(r);
    for (int i = 0; i < polygons; ++i) {
        for (int j = 0;; ++j) {
            int result = 0;
            std::vector<xy> ring = read_ring(r->polygon, i, j, &result);
            if (result <= 0) break;
            out.push_back(std::move(ring));
        }
    }
    return out;
}

point_ring scaled(point_ring ring, double k) {
    for (xy& p : ring) p = xy{p.x * k, p.y * k};
    return ring;
}

class RegionOffsetPair : public ::testing::TestWithParam<offset_pair_case> {};

TEST_P(RegionOffsetPair, GivesTheTwoOffsetsOfRegionOffset) {
    const offset_pair_case& c = GetParam();
    for (const double k : {1e-3, 1.0, 1e3, 25.4}) {
        SCOPED_TRACE(k);
        library_guard library;
        region_owner shape{region_init_empty(region_new())};
        for (const point_ring& ring : c.adding) {
            region_owner piece = region_points(scaled(ring, k));
            ASSERT_EQ(region_unite(shape.get(), piece.get()), 0);
        }
        for (const point_ring& ring : c.cutting) {
            region_owner piece = region_points(scaled(ring, k));
            ASSERT_EQ(region_subtract(shape.get(), piece.get()), 0);
        }
        const double d = c.distance * k;
        const double tolerance = 0.01 * k;
        int grown_error = -1, shrunk_error = -1;
        region_owner grown{region_offset(shape.get(), -d, tolerance, &grown_error)};
        region_owner shrunk{region_offset(shape.get(), d, tolerance, &shrunk_error)};
        region* pair_grown = nullptr;
        region* pair_shrunk = nullptr;
        int pair_grown_error = -1, pair_shrunk_error = -1;
        ASSERT_TRUE(region_offset_pair(shape.get(), d, tolerance, &pair_grown, &pair_shrunk, &pair_grown_error,
                                       &pair_shrunk_error));
        region_owner grown_twin{pair_grown};
        region_owner shrunk_twin{pair_shrunk};
        EXPECT_EQ(pair_grown_error, grown_error);
        EXPECT_EQ(pair_shrunk_error, shrunk_error);
        ASSERT_EQ(grown_twin == nullptr, grown == nullptr);
        ASSERT_EQ(shrunk_twin == nullptr, shrunk == nullptr);
        EXPECT_EQ(rings_of(grown_twin.get()), rings_of(grown.get()));
        EXPECT_EQ(rings_of(shrunk_twin.get()), rings_of(shrunk.get()));
        EXPECT_FALSE(rings_of(grown.get()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RegionOffsetPair,
    ::testing::Values(offset_pair_case{"Square", {box(0, 0, 10, 10)}, {}, 1.0},
                      offset_pair_case{"SquareShrunkAway", {box(0, 0, 10, 10)}, {}, 6.0},
                      offset_pair_case{"LShape", {box(0, 0, 10, 4), box(0, 0, 4, 10)}, {}, 1.5},
                      offset_pair_case{"FrameWithHole", {box(0, 0, 20, 20)}, {box(5, 5, 15, 15)}, 1.0},
                      offset_pair_case{"TwoApartThatMeetGrown", {box(0, 0, 10, 10), box(11, 0, 21, 10)}, {}, 1.0},
                      offset_pair_case{"Polygon", {regular_polygon(24, 10)}, {}, 2.0}),
    [](const ::testing::TestParamInfo<offset_pair_case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace region_test
