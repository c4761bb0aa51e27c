// Offset of contour sets: squares grown (rounded corners) and shrunk, an island growing into
// the shrinking outer contour, a lone open polyline, the refused inputs, the dump after ten
// failed attempts, and the seed helpers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "curves/contour_set_offset.h"
#include "curves/offs3d.h"
#include "curves/pkont3d.h"
#include "cycle/base/error.h"
#include "geom/kont2d.h"
#include "geom/stellist.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {


using std::numbers::pi;

kont2d_owner set_polyline(const std::vector<pt2>& p, bool close) {
    kont2d_owner k(kont2d_new(nullptr, 4));
    const std::size_t n = close ? p.size() : p.size() - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const pt2 a = p[i], b = p[(i + 1) % p.size()];
        EXPECT_EQ(kont2d_append(k.get(), seg2{a.x, a.y, b.x, b.y}), 1);
    }
    k->closed = close ? 1 : 0;
    k->z = 2.5;
    return k;
}

kont2d_owner set_square(double x0, double y0, double side, bool clockwise = false) {
    std::vector<pt2> p{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
    if (clockwise) p = {{x0, y0}, {x0, y0 + side}, {x0 + side, y0 + side}, {x0 + side, y0}};
    return set_polyline(p, true);
}

int count_contours(const kont2d_contour* k) {
    int n = 0;
    for (; k != nullptr; k = k->next) ++n;
    return n;
}

struct square_case {
    std::string name;
    double dist;
    bool clockwise;
    double area;  // of the result, signed like the input's orientation
    double lo, hi;  // its box
};

void PrintTo(const square_case& c, std::ostream* os) { *os << c.name; }

class OffsetSquare : public testing::TestWithParam<square_case> {};

TEST_P(OffsetSquare, AreaBoxAndOrientation) {
    const square_case& c = GetParam();
    testkit::scratch_dir dir;
    kont2d_owner sq = set_square(0, 0, 10, c.clockwise);
    kont2d_contour* raw = nullptr;
    ASSERT_EQ(offset2d_contours(sq.get(), c.dist, &raw), 1);
    kont2d_owner out(raw);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(count_contours(out.get()), 1);
    EXPECT_EQ(out->first_island, nullptr);
    // The chords of the rounded corners lie inside the arcs: the area is a little smaller.
    EXPECT_NEAR(std::fabs(kont2d_area(out.get())), c.area, 0.02);
    EXPECT_EQ(kont2d_orientation(out.get()), c.clockwise ? -1 : 1);
    EXPECT_NEAR(out->xmin, c.lo, 1e-3);
    EXPECT_NEAR(out->ymax, c.hi, 1e-3);
    EXPECT_DOUBLE_EQ(out->z, 2.5);
    EXPECT_EQ(out->closed, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Curves, OffsetSquare,
    testing::Values(square_case{"GrowRoundsTheCorners", 1, false, 100 + 40 + pi, -1, 11},
                    square_case{"GrowClockwise", 1, true, 100 + 40 + pi, -1, 11},
                    square_case{"GrowByThree", 3, false, 100 + 120 + 9 * pi, -3, 13},
                    square_case{"ShrinkKeepsASquare", -1, false, 64, 1, 9},
                    square_case{"ShrinkSmallDistance", -0.1, false, 9.8 * 9.8, 0.1, 9.9}),
    [](const testing::TestParamInfo<square_case>& i) { return i.param.name; });

TEST(OffsetContours, NoDistanceNoSet) {
    kont2d_owner sq = set_square(0, 0, 10);
    kont2d_contour* out = sq.get();
    EXPECT_EQ(offset2d_contours(sq.get(), 0.0, &out), 0);
    EXPECT_EQ(out, nullptr);
    out = sq.get();
    EXPECT_EQ(offset2d_contours(sq.get(), 9e-6, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(offset2d_contours(nullptr, 1.0, &out), 0);
    kont2d_owner empty(kont2d_new(nullptr, 3));
    EXPECT_EQ(offset2d_contours(empty.get(), 1.0, &out), 0);
}

TEST(OffsetContours, IslandGrowsIntoTheShrinkingOutline) {
    testkit::scratch_dir dir;
    const auto run = [](double dist, kont2d_contour** out) {
        kont2d_owner outer = set_square(0, 0, 10);
        kont2d_append_island(outer.get(), set_square(2, 2, 2, true).release());
        outer->first_island->z = outer->z;
        return offset2d_contours(outer.get(), dist, out);
    };
    // A small shrink: the outline moves in, the island grows, both stay apart.
    kont2d_contour* raw = nullptr;
    ASSERT_EQ(run(-0.5, &raw), 1);
    kont2d_owner apart(raw);
    ASSERT_NE(apart->first_island, nullptr);
    const double island = 4 + 4 * 2 * 0.5 + pi * 0.25;
    EXPECT_NEAR(std::fabs(kont2d_area(apart->first_island)), island, 0.02);
    EXPECT_NEAR(kont2d_area(apart.get()), 81 - island, 0.02);  // the material between them
    EXPECT_EQ(kont2d_orientation(apart.get()), 1);
    EXPECT_EQ(kont2d_orientation(apart->first_island), -1);
    EXPECT_EQ(apart->first_island->depth, 1);
    // Shrinking by more than the gap merges the island's offset into the outline.
    ASSERT_EQ(run(-1.5, &raw), 1);
    kont2d_owner merged(raw);
    EXPECT_EQ(count_contours(merged.get()), 1);
    EXPECT_EQ(merged->first_island, nullptr);
    EXPECT_LT(kont2d_area(merged.get()), 49);
    EXPECT_GT(kont2d_area(merged.get()), 20);
    EXPECT_NEAR(merged->xmax, 8.5, 1e-3);
}

TEST(OffsetContours, LoneOpenPolylineGoesAround) {
    testkit::scratch_dir dir;
    kont2d_owner line = set_polyline({{0, 0}, {4, 0}, {10, 0}}, false);
    const int exact = kont2d_get_exact_read(), nocheck = kont2d_get_nocheck();
    kont2d_contour* raw = nullptr;
    ASSERT_EQ(offset2d_contours(line.get(), 1.0, &raw), 1);
    kont2d_owner out(raw);
    // The circle rolls around both sides and both ends: a stadium.
    EXPECT_NEAR(std::fabs(kont2d_area(out.get())), 20 + pi, 0.02);
    EXPECT_EQ(line->closed, 0);
    EXPECT_EQ(kont2d_get_exact_read(), exact);
    EXPECT_EQ(kont2d_get_nocheck(), nocheck);
}

TEST(OffsetContours, RefusedInputs) {
    testkit::scratch_dir dir;
    kont2d_contour* out = nullptr;
    kont2d_owner open = set_polyline({{0, 0}, {10, 0}, {10, 10}}, false);
    kont2d_append_island(open.get(), set_square(4, 1, 1, true).release());
    (void)error_reset();
    EXPECT_EQ(offset2d_contours(open.get(), 1.0, &out), offset2d_err_open_in_set);
    EXPECT_EQ(error_last_line(), 211);
    EXPECT_EQ(out, nullptr);
    kont2d_owner bow = set_polyline({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true);
    EXPECT_EQ(offset2d_contours(bow.get(), 1.0, &out), offset2d_err_check);
    EXPECT_EQ(out, nullptr);
}

TEST(OffsetContours, ProblemFileAfterTenFailedAttempts) {
    testkit::scratch_dir dir;
    // Two pieces without length: an open contour whose seeds cannot move anywhere.
    kont2d_owner dots(kont2d_new(nullptr, 3));
    (void)kont2d_append(dots.get(), seg2{0, 0, 0, 0});
    (void)kont2d_append(dots.get(), seg2{5, 0, 5, 0});
    kont2d_contour* out = nullptr;
    (void)error_reset();
    EXPECT_EQ(offset2d_contours(dots.get(), 1.0, &out), offset2d_err_no_progress);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(testkit::read_file(offset2d_problem_file).empty());
    EXPECT_STREQ(error_last_source(), offset2d_source);
}

TEST(OffsetContours, Helpers) {
    pt2 v{3, 4};
    (void)vec2_turn_right(&v);
    EXPECT_DOUBLE_EQ(v.x, 4);
    EXPECT_DOUBLE_EQ(v.y, -3);
    (void)vec2_turn_left(&v);
    EXPECT_DOUBLE_EQ(v.x, 3);
    EXPECT_DOUBLE_EQ(v.y, 4);
    const seg2 a{1, 0, 0, 0}, b{2, 0, 0, 0};
    EXPECT_EQ(offset2d_cmp_x1(&a, &b), -1);
    EXPECT_EQ(offset2d_cmp_x1(&b, &a), 1);
    EXPECT_EQ(offset2d_cmp_x1(&a, &a), -1);  // never 0
    offs3d_data data{};
    offs3d_params params{};
    offs3d_result result{};
    kont2d_owner sq = set_square(0, 0, 10);
    EXPECT_EQ(offset2d_seeds(&data, 10, &params, &result, sq.get(), 5), offset2d_err_type);
}

TEST(OffsetContours, SeedFilterAndCoveredSeeds) {
    kont2d_owner sorted(kont2d_new(nullptr, 3));
    (void)kont2d_append(sorted.get(), seg2{0, 0, 10, 0});
    (void)kont2d_append(sorted.get(), seg2{0, 20, 10, 20});
    stellist_owner seeds(stellist_new(4));
    (void)stellist_append(seeds.get(), seg2{5, 11, 5, 0});    // 9 from the upper segment: goes
    (void)stellist_append(seeds.get(), seg2{5, -11, 5, 0});   // clear of both: stays
    (void)stellist_append(seeds.get(), seg2{15, 25, 15, 36});  // 7 from an end of the upper one
    offset2d_filter_seeds(sorted.get(), seeds.get(), 10);
    ASSERT_EQ(seeds->count, 1);
    EXPECT_DOUBLE_EQ(seeds->items[0].y1, -11);

    // A traced curve along y = 1 whose contact points lie below it (on y = 0).
    pkont3d_owner pk(pkont3d_new(4));
    (void)pkont3d_add(pk.get(), seg3{0, 1, 0, 5, 1, 0}, vec3{5, 0, 0}, 0, 4);
    (void)pkont3d_add(pk.get(), seg3{5, 1, 0, 10, 1, 0}, vec3{10, 0, 0}, 0, 4);
    stellist_owner more(stellist_new(4));
    (void)stellist_append(more.get(), seg2{2, 3, 2, 0});      // crosses the curve
    (void)stellist_append(more.get(), seg2{7, 0.9, 7, 0.5});  // near it, on the contact side
    (void)stellist_append(more.get(), seg2{7, 1.1, 7, 1.5});  // near it, on the other side
    (void)stellist_append(more.get(), seg2{30, 3, 30, 0});    // far away
    ASSERT_EQ(offset2d_drop_covered_seeds(-4, more.get(), pk.get(), 99), 1);
    ASSERT_EQ(more->count, 2);
    EXPECT_EQ(more->sort_state, stellist_sorted);
    for (int i = 0; i < more->count; ++i) EXPECT_NE(more->items[i].y1, 0.9);
    EXPECT_EQ(offset2d_drop_covered_seeds(0, more.get(), pk.get(), 0), 1);
    EXPECT_EQ(more->count, 2);
}

}  // namespace
}  // namespace tarnwick
