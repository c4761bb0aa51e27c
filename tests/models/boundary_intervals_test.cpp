// Guide lines against boundaries: intervals of straight and polyline guides (crossings,
// islands, whole-line shortcuts, short and near-contour pieces, contact mode), the interval
// subtraction of islands as a table, a brute-force check on a real level contour with
// islands, the parameter and point tests, the held triangulated boundary and the curve order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "curves/pcurve.h"
#include "geom/seg2geom.h"
#include "models/boundary.h"
#include "testkit/bnd_text.h"
#include "testkit/message_sink.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::bnd_block;
using testkit::bnd_point;
using testkit::bnd_square;
using curve_owner = pcurve_owner;

struct iv {
    double from, to;
};

curve_owner line(double x0, double y0, double x1, double y1) {
    const vec3 a{x0, y0, 0}, e{x1, y1, 0};
    return curve_owner(pcurve_from_points(&a, &e));
}

curve_owner polyline(const std::vector<bnd_point>& pts) {
    std::vector<vec3> v;
    for (const auto& [x, y] : pts) v.push_back(vec3{x, y, 0});
    // Built from pairs so that the curve owns its points.
    curve_owner c(pcurve_from_points(&v[0], &v[1]));
    std::vector<pt2> points;
    for (const auto& [x, y] : pts) points.push_back(pt2{x, y});
    std::vector<seg2> segs;
    for (std::size_t i = 1; i < points.size(); ++i)
        segs.push_back(seg2{points[i - 1].x, points[i - 1].y, points[i].x, points[i].y});
    EXPECT_EQ(pcurve_set_segments(c.get(), segs.data(), static_cast<int>(segs.size())), 1);
    return c;
}

boundary_owner read_interval_boundary(const std::string& text, double contact = 0.0) {
    testkit::write_file("b.bnd", text);
    return boundary_owner(boundary_read("b.bnd", contact, 0.0));
}

std::vector<iv> stored(const boundary_rec& b) {
    std::vector<iv> out;
    for (std::int32_t i = 0; i < b.interval_count; ++i) out.push_back(iv{b.intervals[i].from, b.intervals[i].to});
    return out;
}

void expect_intervals(const std::vector<iv>& got, const std::vector<iv>& expected, double tol = 1e-6) {
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].from, expected[i].from, tol) << "interval " << i;
        EXPECT_NEAR(got[i].to, expected[i].to, tol) << "interval " << i;
    }
}

struct guide_case {
    const char* name;
    std::string bnd;
    double contact;
    std::vector<bnd_point> guide;
    std::vector<iv> expected;
};

void PrintTo(const guide_case& c, std::ostream* os) { *os << c.name; }

class BoundaryIntervals : public ::testing::TestWithParam<guide_case> {};

TEST_P(BoundaryIntervals, OfTheGuide) {
    testkit::scratch_dir dir;
    const guide_case& c = GetParam();
    const boundary_owner chain = read_interval_boundary(c.bnd, c.contact);
    ASSERT_NE(chain, nullptr);
    const curve_owner g = c.guide.size() == 2 ? line(c.guide[0].first, c.guide[0].second, c.guide[1].first,
                                                     c.guide[1].second)
                                              : polyline(c.guide);
    const int n = boundary_cut_intervals(chain.get(), g.get());
    ASSERT_EQ(n, static_cast<int>(c.expected.size()));
    expect_intervals(stored(*chain), c.expected);
    // A second cut replaces the first.
    ASSERT_EQ(boundary_cut_intervals(chain.get(), g.get()), n);
    expect_intervals(stored(*chain), c.expected);
}

const std::string square10_block = bnd_block(1, bnd_square(0, 0, 10));
const std::string square10_cw = bnd_block(1, bnd_square(0, 0, 10, false));

std::string with_islands(const std::vector<std::vector<bnd_point>>& islands) {
    std::string text = square10_block;
    int n = 2;
    for (const auto& i : islands) text += bnd_block(n++, i);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Guides, BoundaryIntervals,
    ::testing::Values(
        guide_case{"LineThroughASquare", square10_block, 0, {{-5, 5}, {15, 5}}, {{5, 15}}},
        guide_case{"LineThroughAClockwiseSquare", square10_cw, 0, {{15, 5}, {-5, 5}}, {{5, 15}}},
        guide_case{"LineMissingTheSquare", square10_block, 0, {{-5, 20}, {15, 20}}, {}},
        guide_case{"LineInsideWithoutCrossings", square10_block, 0, {{2, 5}, {8, 5}}, {{0, 6}}},
        guide_case{"LineThroughASquareWithAnIsland", with_islands({bnd_square(4, 4, 2)}), 0, {{-5, 5}, {15, 5}},
                   {{5, 9}, {11, 15}}},
        guide_case{"PolylineInAndOutTwice", square10_block, 0, {{-5, 2}, {5, 2}, {5, 20}, {8, 20}, {8, 5}, {15, 5}},
                   // in at x = 0 (t 5), out at y = 10 (t 18), in again at y = 10 (t 41), out at x = 10 (t 48)
                   {{5, 18}, {41, 48}}},
        // Four crossings on one guide segment, met by the contour in the reverse order
        // (x = 30, 20, 10, 0): the pieces between them are the two arms of the U.
        guide_case{"LineAcrossTheArmsOfAU",
                   bnd_block(1, {{0, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 2}, {10, 2}, {10, 10}, {0, 10}}), 0,
                   {{-5, 5}, {35, 5}}, {{5, 15}, {25, 35}}},
        guide_case{"ContourItself", square10_block, 0, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {{0, 40}}},
        guide_case{"ContourReversed", square10_block, 0, {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, {{0, 40}}},
        guide_case{"TwoPointsAlongASide", square10_block, 0, {{0, 0}, {10, 0}}, {{0, 10}}},
        guide_case{"TwoPointsAlongASideBackwards", square10_block, 0, {{10, 0}, {0, 0}}, {{0, 10}}},
        guide_case{"TwoPointsAlongASideWithinTolerance", square10_block, 0, {{10.0005, -0.0005}, {10, 10}}, {{0, 10.0005}}},
        // One crossing, then a piece that runs just inside the right side: the winding test
        // counts its middle inside, but it lies closer to the contour than the clearance.
        guide_case{"OneCrossingPieceHuggingTheContourIsDropped", square10_block, 0, {{9.999995, -5}, {9.999995, 5}}, {}},
        guide_case{"OneCrossingPieceClearOfTheContourIsKept", square10_block, 0, {{9.99998, -5}, {9.99998, 5}}, {{5, 10}}},
        guide_case{"PieceShorterThanTheMinimumIsDropped", square10_block, 0, {{-5, 5}, {0.0015, 5}}, {}},
        guide_case{"PieceJustLongEnoughIsKept", square10_block, 0, {{-5, 5}, {0.0025, 5}}, {{5, 5.0025}}},
        guide_case{"ContactModeGrowsTheOuter", square10_block, 1, {{-5, 5}, {15, 5}}, {{4, 16}}},
        guide_case{"ContactModeNegativeShrinksIt", square10_block, -1, {{-5, 5}, {15, 5}}, {{6, 14}}},
        guide_case{"ContactModeShrinksIslands", with_islands({bnd_square(3, 3, 4)}), 1, {{-5, 5}, {15, 5}},
                   {{4, 9}, {11, 16}}}),
    [](const auto& tp) { return std::string(tp.param.name); });

struct subtract_case {
    const char* name;
    std::vector<std::vector<bnd_point>> islands;
    std::vector<iv> expected;
};

void PrintTo(const subtract_case& c, std::ostream* os) { *os << c.name; }

class IslandSubtraction : public ::testing::TestWithParam<subtract_case> {};

// The guide (2, 5) -> (8, 5) runs inside the outer square: [0, 6] before the islands.
TEST_P(IslandSubtraction, OfTheOuterInterval) {
    testkit::scratch_dir dir;
    const boundary_owner chain = read_interval_boundary(with_islands(GetParam().islands));
    ASSERT_NE(chain, nullptr);
    const curve_owner g = line(2, 5, 8, 5);
    ASSERT_EQ(boundary_cut_intervals(chain.get(), g.get()), static_cast<int>(GetParam().expected.size()));
    expect_intervals(stored(*chain), GetParam().expected);
    // Islands keep no intervals of their own from the cut of their outer boundary.
    EXPECT_EQ(chain->next->intervals, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Islands, IslandSubtraction,
    ::testing::Values(subtract_case{"OverTheStart", {bnd_square(1, 4, 2)}, {{1, 6}}},
                      subtract_case{"OverTheEnd", {bnd_square(7, 4, 2)}, {{0, 5}}},
                      subtract_case{"OverEverything", {bnd_square(1, 1, 8)}, {}},
                      subtract_case{"InTheMiddle", {bnd_square(4, 4, 1)}, {{0, 2}, {3, 6}}},
                      subtract_case{"TwoInTheMiddle", {bnd_square(6, 4, 1), bnd_square(3, 4, 1)}, {{0, 1}, {2, 4}, {5, 6}}},
                      subtract_case{"BesideTheGuide", {bnd_square(4, 6, 1)}, {{0, 6}}},
                      subtract_case{"StartAndMiddle", {bnd_square(1, 4, 2), bnd_square(5, 4, 1)}, {{1, 3}, {4, 6}}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(BoundaryIntervals, NullAndFailures) {
    testkit::scratch_dir dir;
    const curve_owner g = line(-5, 5, 15, 5);
    EXPECT_EQ(boundary_cut_intervals(nullptr, g.get()), 0);
    std::vector<boundary_interval> out{{1, 2}};
    EXPECT_EQ(boundary_curve_intervals(nullptr, g.get(), &out), 0);
    EXPECT_TRUE(out.empty());

    testkit::message_sink sink;
    // Contact mode on a contour without orientation: message 702 and -1, no intervals kept.
    const boundary_owner flat = read_interval_boundary("**BND 1\nX0 Y0\nX5 Y5\n**END\n", 1.0);
    ASSERT_NE(flat, nullptr);
    ASSERT_EQ(boundary_cut_intervals(flat.get(), line(0, 5, 10, 5).get()), -1);  // keeps nothing
    EXPECT_TRUE(sink.has("702,0"));
    EXPECT_EQ(flat->intervals, nullptr);
    EXPECT_EQ(flat->interval_count, 0);

    // A failing island is passed over; the outer result stands.
    sink.clear();
    const boundary_owner chain = read_interval_boundary(square10_block + "**BND 2\nX4 Y5\nX6 Y5\n**END\n", 1.0);
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(chain->next->outer, 0);
    ASSERT_EQ(boundary_cut_intervals(chain.get(), g.get()), 1);
    expect_intervals(stored(*chain), {{4, 16}});
    EXPECT_TRUE(sink.has("702,0"));
}

// Brute force on a real level contour: one outer ring with four holes (mould cavity). For
// guide lines at several angles, every sample point of the guide must lie in an interval
// exactly when it is inside the outer ring and outside every hole (samples close to an
// interval end are not judged).
TEST(BoundaryIntervals, MatchSampledInsideTestOnMouldCavity) {
    const std::string path =
        testkit::shared_models_dir() + "/reference/polygons/cavity_levels_z-0.5_vs_z-0.03.txt";
    const auto rings = testkit::reference_rings(path, "subject");
    if (rings.empty()) GTEST_SKIP() << "no reference polygons at " << path;
    testkit::scratch_dir dir;
    std::string text;
    for (std::size_t i = 0; i < rings.size(); ++i) text += bnd_block(static_cast<int>(i) + 1, rings[i]);
    const boundary_owner chain = read_interval_boundary(text);
    ASSERT_NE(chain, nullptr);
    boundary_rec* outer = chain.get();
    while (outer != nullptr && outer->outer == 0) outer = outer->next;
    ASSERT_NE(outer, nullptr);
    const double cx = (outer->xmin + outer->xmax) / 2, cy = (outer->ymin + outer->ymax) / 2;
    const double r = std::hypot(outer->xmax - outer->xmin, outer->ymax - outer->ymin);
    std::mt19937 rng(99u);
    int judged = 0, intervals = 0;
    for (int k = 0; k < 24; ++k) {
        const double a = k * 0.13 + 0.01;
        const double ox = cx + (static_cast<double>(rng() % 1000) / 1000 - 0.5) * 0.5 * r;
        const double oy = cy + (static_cast<double>(rng() % 1000) / 1000 - 0.5) * 0.5 * r;
        const curve_owner g = line(ox - r * std::cos(a), oy - r * std::sin(a), ox + r * std::cos(a), oy + r * std::sin(a));
        const int n = boundary_cut_intervals(outer, g.get());
        ASSERT_GE(n, 0);
        intervals += n;
        const std::vector<iv> got = stored(*outer);
        for (std::size_t i = 1; i < got.size(); ++i) ASSERT_LE(got[i - 1].to, got[i].from);
        auto inside_at = [&](double t) {
            pt2 p{0, 0};
            double h = 0;
            EXPECT_GE(pcurve_eval(g.get(), std::clamp(t, g->start, g->end), &p, &h), 0);
            const vec3 q{p.x, p.y, 0};
            bool inside = boundary_contains_point(outer, &q) != 0;
            for (const boundary_island_link* l = outer->islands; l != nullptr; l = l->next)
                inside = inside && boundary_contains_point(l->island, &q) == 0;
            return inside;
        };
        for (double t = g->start; t <= g->end; t += 0.003) {
            bool near_end = false, in_interval = false;
            for (const iv& v : got) {
                near_end = near_end || std::fabs(t - v.from) < 0.003 || std::fabs(t - v.to) < 0.003;
                in_interval = in_interval || (t >= v.from && t <= v.to);
            }
            const bool inside = inside_at(t);
            // Samples next to an interval end or a contour are not judged: pieces below the
            // minimum length are dropped on purpose.
            if (near_end || inside_at(t - 0.003) != inside || inside_at(t + 0.003) != inside) continue;
            ASSERT_EQ(in_interval, inside) << "guide " << k << " at t = " << t;
            ++judged;
        }
    }
    EXPECT_GT(judged, 10000);
    EXPECT_GT(intervals, 24);
}

struct param_case {
    const char* name;
    double t;
    int inside;
};

void PrintTo(const param_case& c, std::ostream* os) { *os << c.name; }

class BoundaryParamInside : public ::testing::TestWithParam<param_case> {};

TEST_P(BoundaryParamInside, AgainstTwoIntervals) {
    boundary_interval intervals[] = {{1, 2}, {4, 5}};
    boundary_rec b{};
    b.intervals = intervals;
    b.interval_count = 2;
    b.outer = 1;
    EXPECT_EQ(boundary_param_inside(&b, GetParam().t), GetParam().inside);
    EXPECT_EQ(boundary_list_param_inside(&b, GetParam().t), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundaryParamInside,
                         ::testing::Values(param_case{"Before", 0.5, 0}, param_case{"JustBeforeWithinSlack", 0.999995, 1},
                                           param_case{"AtFrom", 1, 1}, param_case{"Inside", 1.5, 1},
                                           param_case{"JustAfterWithinSlack", 2.000005, 1},
                                           param_case{"JustAfterBeyondSlack", 2.00002, 0}, param_case{"Between", 3, 0},
                                           param_case{"SecondInterval", 4.5, 1}, param_case{"After", 6, 0}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(BoundaryParamInside, NullNoArrayAndChains) {
    EXPECT_EQ(boundary_param_inside(nullptr, 3), 1);
    EXPECT_EQ(boundary_list_param_inside(nullptr, 3), 1);
    boundary_rec none{};
    none.outer = 1;
    EXPECT_EQ(boundary_param_inside(&none, 3), 0);
    EXPECT_EQ(boundary_list_param_inside(&none, 3), 0);

    // Only outer boundaries with intervals count in a chain.
    boundary_interval a[] = {{0, 1}};
    boundary_interval c[] = {{5, 6}};
    boundary_rec first{}, island{}, last{};
    first.outer = 1;
    first.intervals = a;
    first.interval_count = 1;
    island.outer = 0;
    island.intervals = c;
    island.interval_count = 1;
    first.next = &island;
    island.next = &last;
    last.outer = 1;
    EXPECT_EQ(boundary_list_param_inside(&first, 0.5), 1);
    EXPECT_EQ(boundary_list_param_inside(&first, 5.5), 0);
    last.intervals = c;
    last.interval_count = 1;
    EXPECT_EQ(boundary_list_param_inside(&first, 5.5), 1);
}

TEST(BoundaryPointTests, WindingAndHeldTriangulation) {
    testkit::scratch_dir dir;
    boundary_tri_clear();
    const vec3 centre{5, 5, 0}, in_island{5, 5.5, 0}, material{1, 1, 0}, outside{20, 5, 0};
    EXPECT_EQ(boundary_tri_inside(&material), -1);  // nothing held yet

    const boundary_owner chain = read_interval_boundary(square10_block + bnd_block(2, bnd_square(4, 4, 2, false)));
    ASSERT_NE(chain, nullptr);
    EXPECT_NE(boundary_contains_point(chain.get(), &material), 0);
    EXPECT_NE(boundary_contains_point(chain.get(), &centre), 0);  // the winding test sees no islands
    EXPECT_EQ(boundary_contains_point(chain.get(), &outside), 0);
    EXPECT_EQ(boundary_contains_point(nullptr, &outside), 1);

    // The outer boundary alone, with copies of its islands.
    ASSERT_EQ(boundary_islands_copy(chain.get()), 1);
    boundary_rec alone = *chain;
    alone.next = nullptr;
    ASSERT_EQ(boundary_tri_set(&alone), 1);
    EXPECT_EQ(boundary_tri_inside(&material), 1);
    EXPECT_EQ(boundary_tri_inside(&in_island), 0);
    EXPECT_EQ(boundary_tri_inside(&centre), 0);
    EXPECT_EQ(boundary_tri_inside(&outside), 0);

    // The outer boundary as the reader chains it, its island read as a boundary of its own
    // after it: the island is held once, through its copy, and stays out.
    ASSERT_EQ(boundary_tri_set(chain.get()), 1);
    EXPECT_EQ(boundary_tri_inside(&material), 1);
    EXPECT_EQ(boundary_tri_inside(&in_island), 0);
    EXPECT_EQ(boundary_tri_inside(&centre), 0);
    EXPECT_EQ(boundary_tri_inside(&outside), 0);

    // An island is not taken, and what was held is gone.
    EXPECT_EQ(boundary_tri_set(chain->next), 0);
    EXPECT_EQ(boundary_tri_inside(&material), -1);
    ASSERT_EQ(boundary_tri_set(&alone), 1);
    boundary_tri_clear();
    EXPECT_EQ(boundary_tri_inside(&material), -1);
}

// Two outer boundaries with an island each, read from one file; copies are made of the first
// boundary's islands only. Both islands stay out of the held triangulation.
TEST(BoundaryPointTests, HeldTriangulationKeepsTheIslandsOfEveryBoundary) {
    testkit::scratch_dir dir;
    boundary_tri_clear();
    const boundary_owner chain =
        read_interval_boundary(square10_block + bnd_block(2, bnd_square(4, 4, 2, false)) +
                               bnd_block(3, bnd_square(20, 0, 10)) + bnd_block(4, bnd_square(24, 4, 2, false)));
    ASSERT_NE(chain, nullptr);
    ASSERT_EQ(boundary_islands_copy(chain.get()), 1);
    ASSERT_EQ(boundary_tri_set(chain.get()), 1);
    const struct {
        vec3 p;
        int inside;
    } cases[] = {{{1, 1, 0}, 1}, {{5, 5, 0}, 0}, {{21, 1, 0}, 1}, {{25, 5, 0}, 0}, {{15, 5, 0}, 0}};
    for (const auto& c : cases) EXPECT_EQ(boundary_tri_inside(&c.p), c.inside) << c.p.x << " " << c.p.y;
    boundary_tri_clear();
}

TEST(BoundaryOrder, CurvesFromTheStartPointOnward) {
    testkit::message_sink sink;
    profile_curve* far = line(30, 0, 31, 0).release();
    profile_curve* near = line(10, 0, 11, 0).release();
    profile_curve* middle = line(20, 0, 21, 0).release();
    far->next = near;
    near->next = middle;
    profile_curve* head = far;
    ASSERT_EQ(boundary_order_optimize(&head, vec3{0, 0, 0}), 1);
    const curve_owner list(head);
    EXPECT_EQ(head, near);
    EXPECT_EQ(near->next, middle);
    EXPECT_EQ(middle->next, far);
    EXPECT_EQ(far->next, nullptr);
    EXPECT_TRUE(sink.has("1450,0"));
    EXPECT_TRUE(sink.has("1451,0"));

    profile_curve* empty = nullptr;
    EXPECT_EQ(boundary_order_optimize(&empty, vec3{0, 0, 0}), -1);
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(boundary_order_optimize(nullptr, vec3{0, 0, 0}), -1);
}

}  // namespace
}  // namespace tarnwick
