// 2D segment geometry: intersections with their collinear cases, angles and turns, distances
// with degenerate and tiny segments, circle cuts, contour orientation and winding, the chain
// tests, and the two text helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "geom/isect_rec.h"
#include "geom/geomtext.h"
#include "geom/seg2geom.h"
#include "testkit/chains.h"
#include "testkit/testkit.h"
#include "testkit/winding_oracle.h"

namespace tarnwick {
namespace {

using std::numbers::pi;

struct seg_intersect_case {
    const char* name;
    seg2 a, b;
    int result;
    pt2 point;
};
void PrintTo(const seg_intersect_case& c, std::ostream* os) { *os << c.name; }

class Seg2Intersect : public testing::TestWithParam<seg_intersect_case> {};

TEST_P(Seg2Intersect, ResultAndPoint) {
    const seg_intersect_case& c = GetParam();
    pt2 out{9, 9};
    EXPECT_EQ(seg2_intersect(&c.a, &c.b, &out), c.result);
    if (c.result == 1) {
        EXPECT_NEAR(out.x, c.point.x, 1e-12);
        EXPECT_NEAR(out.y, c.point.y, 1e-12);
    }
    // Reversing the second segment changes neither the answer nor the point.
    const seg2 rb{c.b.x2, c.b.y2, c.b.x1, c.b.y1};
    pt2 again{9, 9};
    const int r = seg2_intersect(&c.a, &rb, &again);
    EXPECT_EQ(r, c.result);
    if (r == 1) {
        EXPECT_NEAR(again.x, c.point.x, 1e-12);
        EXPECT_NEAR(again.y, c.point.y, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Seg2Intersect,
    testing::Values(seg_intersect_case{"Crossing", {0, 0, 2, 0}, {1, -1, 1, 1}, 1, {1, 0}},
                    seg_intersect_case{"TouchingEnds", {0, 0, 1, 0}, {1, 0, 2, 0}, 1, {1, 0}},
                    seg_intersect_case{"TouchingEndsOtherWay", {1, 0, 2, 0}, {0, 0, 1, 0}, 1, {1, 0}},
                    seg_intersect_case{"CollinearOverlap", {0, 0, 2, 0}, {1, 0, 3, 0}, -1, {}},
                    seg_intersect_case{"CollinearDisjoint", {0, 0, 1, 0}, {2, 0, 3, 0}, 0, {}},
                    seg_intersect_case{"VerticalCollinearTouch", {0, 0, 0, 1}, {0, 1, 0, 3}, 1, {0, 1}},
                    seg_intersect_case{"ParallelDistinct", {0, 0, 2, 0}, {0, 1, 2, 1}, 0, {}},
                    seg_intersect_case{"LinesCrossOutside", {0, 0, 1, 0}, {2, -1, 2, 1}, 0, {}},
                    seg_intersect_case{"DegenerateOnOther", {1, 0, 1, 0}, {0, 0, 2, 0}, 1, {1, 0}},
                    seg_intersect_case{"DegenerateOff", {1, 1, 1, 1}, {0, 0, 2, 0}, 0, {}}));

// The reach boxes only rule out pairs that do not meet: short segments (whose point test
// accepts points far beyond their ends), near-collinear and degenerate ones, near the origin and
// at survey coordinates, with gaps around the boxes' own widening.
TEST(Seg2Geom, ReachBoxesApartOnlyWhenTheSegmentsDoNotMeet) {
    std::mt19937 rng(4711);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int apart = 0, met = 0;
    for (const double origin : {0.0, 5.0e6}) {
        for (int i = 0; i < 200000; ++i) {
            const double la = std::pow(10.0, -6.0 + 6.0 * unit(rng)) * (i % 7 == 0 ? 0.0 : 1.0);
            const double aa = 2.0 * pi * unit(rng);
            const double ax = origin + unit(rng), ay = origin + unit(rng);
            const seg2 a{ax, ay, ax + la * std::cos(aa), ay + la * std::sin(aa)};
            // b starts a small distance from a's end and runs across or along it.
            const double gap = std::pow(10.0, -6.0 + 5.0 * unit(rng));
            const double ga = 2.0 * pi * unit(rng);
            const double bx = a.x2 + gap * std::cos(ga), by = a.y2 + gap * std::sin(ga);
            const double ba = i % 3 == 0 ? aa : 2.0 * pi * unit(rng);
            const double lb = std::pow(10.0, -6.0 + 6.0 * unit(rng));
            const seg2 b = i % 2 == 0 ? seg2{bx, by, bx + lb * std::cos(ba), by + lb * std::sin(ba)}
                                      : seg2{bx - lb * std::cos(ba), by - lb * std::sin(ba), bx + lb * std::cos(ba),
                                             by + lb * std::sin(ba)};
            pt2 x{0, 0};
            const int r = seg2_intersect(&a, &b, &x);
            if (r != 0) ++met;
            if (!seg2_reach_apart(seg2_reach(a), seg2_reach(b))) continue;
            ++apart;
            ASSERT_EQ(r, 0) << "origin " << origin << " case " << i;
        }
    }
    EXPECT_GT(apart, 1000);
    EXPECT_GT(met, 1000);
}

TEST(Seg2Geom, LineIntersectSameAndParallel) {
    pt2 out;
    const seg2 a{0, 5, 2, 5}, same{3, 5, 0, 5}, parallel{0, 6, 2, 6}, slant{0, 0, 1, 1};
    EXPECT_EQ(line2_intersect(&a, &same, &out), -1);
    EXPECT_EQ(line2_intersect(&a, &parallel, &out), 0);
    EXPECT_EQ(line2_intersect(&a, &slant, &out), 1);
    EXPECT_NEAR(out.x, 5, 1e-12);
    EXPECT_NEAR(out.y, 5, 1e-12);
    const seg2 dot_a{1, 5, 1, 5}, dot_b{1, 5, 1, 5}, dot_c{1, 6, 1, 6};
    EXPECT_EQ(seg2_overlap(&dot_a, &dot_b, &out), 1);
    EXPECT_EQ(seg2_overlap(&dot_a, &dot_c, &out), 0);
    EXPECT_EQ(seg2_overlap(&a, &dot_a, &out), 1);
    EXPECT_EQ(seg2_overlap(&a, &slant, &out), 0);
}

TEST(Seg2Geom, AnglesAndSweeps) {
    EXPECT_DOUBLE_EQ(angle2_of(0, -1), pi);
    EXPECT_DOUBLE_EQ(angle2_of(-1, 0), 3 * pi / 2);
    EXPECT_DOUBLE_EQ(angle2_of(1, 0), pi / 2);
    EXPECT_EQ(angle2_of(0, 0), 0.0);
    const double near_full = angle2_of(-1e-14, 1);
    EXPECT_LT(near_full, 2 * pi);
    EXPECT_GT(near_full, 2 * pi - 1e-12);
    EXPECT_DOUBLE_EQ(angle2_of(-1, -1), 5 * pi / 4);
    // Left turn positive, right negative, straight and reversal 0.
    EXPECT_DOUBLE_EQ(angle2_sweep(0, 0, 1, 0, 1, 1), pi / 2);
    EXPECT_DOUBLE_EQ(angle2_sweep(0, 0, 1, 0, 1, -1), -pi / 2);
    EXPECT_EQ(angle2_sweep(0, 0, 1, 0, 2, 0), 0.0);
    EXPECT_EQ(angle2_sweep(0, 0, 1, 0, 0, 0), 0.0);
    // Across the 0 / 2 pi seam.
    EXPECT_NEAR(angle2_sweep(0, 1, 1, 0, 2, 1), pi / 2, 1e-12);
}

TEST(Seg2Geom, TurnsAndReversals) {
    const seg2 a{0, 0, 1, 0};
    const seg2 on{1, 0, 2, 0}, back{1, 0, 0, 0}, left{1, 0, 1, 1}, right{1, 0, 1, -1}, slight{1, 0, 2, 0.004};
    const seg2 tiny{1, 0, 1 + 1e-8, 0};
    int turn = 9;
    EXPECT_EQ(seg2_turn(&a, &on, &turn), 1);
    EXPECT_EQ(turn, 0);
    EXPECT_EQ(seg2_turn(&a, &back, &turn), 1);
    EXPECT_EQ(turn, -2);
    EXPECT_EQ(seg2_turn(&a, &left, &turn), 1);
    EXPECT_EQ(turn, 1);
    EXPECT_EQ(seg2_turn(&a, &right, &turn), 1);
    EXPECT_EQ(turn, -1);
    EXPECT_EQ(seg2_turn(&a, &slight, &turn), 1);
    EXPECT_EQ(turn, 0);
    turn = 9;
    EXPECT_EQ(seg2_turn(&a, &tiny, &turn), 0);
    EXPECT_EQ(turn, 9);
    EXPECT_EQ(seg2_reverses(&a, &left, 1), 0);
    EXPECT_EQ(seg2_reverses(&a, &left, -1), 1);
    EXPECT_EQ(seg2_reverses(&a, &back, -2), 1);  // the expected turn, but pointing back
    EXPECT_EQ(seg2_reverses(&a, &tiny, 0), 1);
}

TEST(Seg2Geom, DistancesAndFeet) {
    const seg2 s{0, 0, 2, 0};
    pt2 near;
    const pt2 p{5, 1};
    EXPECT_DOUBLE_EQ(seg2_nearest(&p, &s, &near), std::hypot(3, 1));
    EXPECT_EQ(near.x, 2.0);
    const pt2 above{1, 3};
    EXPECT_DOUBLE_EQ(seg2_point_dist(&above, &s), 3.0);
    EXPECT_DOUBLE_EQ(line2_point_dist(5, 1, &s), 1.0);
    // Not degenerate, but its squared length is below 1e-5: the foot fails, and the distance
    // is taken to the start point.
    const seg2 tiny{0, 0, 0.003, 0};
    const pt2 q{0.0015, 1};
    double fx = -1, fy = -1;
    EXPECT_EQ(seg2_foot(&tiny, q.x, q.y, &fx, &fy), 0);
    EXPECT_EQ(fx, -1.0);
    EXPECT_DOUBLE_EQ(seg2_point_dist(&q, &tiny), std::hypot(0.0015, 1));
    const seg2 dot{1, 1, 1, 1};
    EXPECT_DOUBLE_EQ(seg2_point_dist(&q, &dot), std::hypot(1 - 0.0015, 0));
    // The foot inside the segment is the nearest point.
    const seg2 long_x{2, 0, 4, 0};
    const pt2 mid{3, 3};
    EXPECT_DOUBLE_EQ(seg2_nearest(&mid, &long_x, &near), 3.0);
    EXPECT_EQ(near.x, 3.0);

    const seg2 segs[3] = {{0, 5, 1, 5}, {0, 0, 1, 0}, {0, 0, 1, 0}};
    int index = -1;
    EXPECT_DOUBLE_EQ(segs2_nearest(&above, segs, 3, &index), 2.0);
    EXPECT_EQ(index, 0);
    const pt2 low{0.5, -1};
    pt2 at{7, 7};
    EXPECT_DOUBLE_EQ(segs2_nearest_point(&low, segs, 3, &index, &at), 1.0);
    EXPECT_EQ(index, 1);  // the first of two equal
    EXPECT_EQ(at.x, 0.5);
    at = {7, 7};
    EXPECT_EQ(segs2_nearest_point(&low, segs, 0, &index, &at), 1e10);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(at.x, 7.0);
}

TEST(Seg2Geom, DirectionsAndSmallVectors) {
    const seg2 s{1, 1, 4, 5};
    pt2 d, n;
    ASSERT_EQ(seg2_dir(&s, &d), 1);
    EXPECT_DOUBLE_EQ(d.x, 0.6);
    ASSERT_EQ(seg2_normal(&s, &n, 0, 1), 1);
    EXPECT_DOUBLE_EQ(n.x, -0.8);
    EXPECT_DOUBLE_EQ(n.y, 0.6);
    ASSERT_EQ(seg2_normal(&s, &n, 0, -1), 1);
    EXPECT_DOUBLE_EQ(n.x, 0.8);
    const seg2 point{1, 1, 1, 1 + 1e-8};
    EXPECT_EQ(seg2_normal(&point, &n, 0, 1), 0);
    pt2 m;
    EXPECT_EQ(seg2_point_of(&s, &m, 3), 1);
    EXPECT_DOUBLE_EQ(m.x, 2.5);
    EXPECT_EQ(seg2_point_of(&s, &m, 4), 0);
    seg2 t = s;
    const pt2 p{9, 8};
    seg2_set_point(&t, &p, 1);
    seg2_set_point(&t, &p, 2);
    EXPECT_EQ(t.x1, 9.0);
    EXPECT_EQ(t.y2, 8.0);
    pt2 out{5, 5};
    const pt2 a{1, 2}, b{3, 5};
    EXPECT_EQ(vec2_add_sub(&a, &b, &out, -1), 1);
    EXPECT_EQ(out.x, -2.0);
    out = {5, 5};
    EXPECT_EQ(vec2_add_sub(&a, &b, &out, 0), 0);
    EXPECT_EQ(out.x, 5.0);
    vec2_scale(2, &b, &out);
    EXPECT_DOUBLE_EQ(vec2_len(&out), 2 * std::hypot(3, 5));
}

TEST(Seg2Geom, CirclePointsLieOnLineAndCircle) {
    circle2 c{};
    c.cx = 1;
    c.cy = 2;
    c.r = 3;
    const seg2 lines[] = {{-10, 2.5, 10, 2.5}, {1.5, -10, 1.5, 10}, {-5, -4, 5, 6}, {-5, 12, 5, -8}, {4, -5, 4, 5}};
    const int want[] = {2, 2, 2, 2, 1};
    for (int i = 0; i < 5; ++i) {
        pt2 p1{0, 0}, p2{0, 0};
        const int n = seg2_circle_points(&lines[i], &c, &p1, &p2);
        ASSERT_EQ(n, want[i]) << i;
        for (const pt2* p : {&p1, &p2}) {
            if (p == &p2 && n < 2) break;
            EXPECT_NEAR(std::hypot(p->x - c.cx, p->y - c.cy), c.r, 1e-9) << i;
            EXPECT_NEAR(line2_point_dist(p->x, p->y, &lines[i]), 0, 1e-9) << i;
        }
        if (n == 2 && std::fabs(lines[i].x1 - lines[i].x2) > 1e-5) {
            EXPECT_LT(p1.x, p2.x) << i;
        }
    }
    const seg2 miss{-10, 6, 10, 6};
    pt2 p1, p2;
    EXPECT_EQ(seg2_circle_points(&miss, &c, &p1, &p2), 0);
}

TEST(Seg2Geom, CircleCutOrderAndTangent) {
    circle2 c{};
    c.r = 1;
    circle_cut cut{};
    // Ends inside the circle: one cut, put first.
    const seg2 into{-3, 0, 0, 0};
    EXPECT_EQ(seg2_circle_cut(&into, &c, &cut), 1);
    EXPECT_NEAR(cut.p1.x, -1, 1e-12);
    // Starts inside: the cut is the second line point, still first in the record.
    const seg2 out_of{0, 0, 3, 0};
    EXPECT_EQ(seg2_circle_cut(&out_of, &c, &cut), 1);
    EXPECT_NEAR(cut.p1.x, 1, 1e-12);
    const seg2 through{-3, 0, 3, 0};
    EXPECT_EQ(seg2_circle_cut(&through, &c, &cut), 2);
    EXPECT_NEAR(cut.p1.x, -1, 1e-12);
    EXPECT_NEAR(cut.p2.x, 1, 1e-12);
    const seg2 tangent_in{-2, 1, 2, 1};
    EXPECT_EQ(seg2_circle_cut(&tangent_in, &c, &cut), -1);
    const seg2 tangent_out{1, 1, 3, 1};
    EXPECT_EQ(seg2_circle_cut(&tangent_out, &c, &cut), 0);
    const seg2 inside{-0.5, 0, 0.5, 0};
    EXPECT_EQ(seg2_circle_cut(&inside, &c, &cut), 0);

    // A chain: a crossing segment gives two records, a cut at a segment's end point none.
    const seg2 chain[3] = {{-3, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 3, 1}};
    isect_rec recs[6]{};
    ASSERT_EQ(chain2_circle_cuts(3, chain, &c, recs), 1);
    EXPECT_EQ(recs[0].first, 1);
    EXPECT_NEAR(recs[0].x, -1, 1e-12);
    const seg2 across[1] = {{0, -3, 0, 3}};
    ASSERT_EQ(chain2_circle_cuts(1, across, &c, recs), 2);
    EXPECT_NEAR(recs[0].y, -1, 1e-12);
    EXPECT_NEAR(recs[1].y, 1, 1e-12);
    EXPECT_EQ(chain2_circle_cuts(0, across, &c, recs), 0);
}

std::vector<seg2> seg_square(double x0, double y0, double side, bool ccw) {
    return testkit::chain_of(testkit::closed(testkit::square(x0, y0, side, ccw)));
}

TEST(Seg2Geom, OrientationAndWinding) {
    const auto ccw = seg_square(0, 0, 2, true);
    const auto cw = seg_square(0, 0, 2, false);
    EXPECT_EQ(contour2_orientation(ccw.data(), 4), 1);
    EXPECT_EQ(contour2_orientation(cw.data(), 4), -1);
    EXPECT_EQ(contour2_orientation(ccw.data(), 1), 0);
    const auto tiny = seg_square(0, 0, 0.001, true);
    EXPECT_EQ(contour2_orientation(tiny.data(), 4), 0);
    EXPECT_EQ(contour2_closed(ccw.data(), 4), 1);
    EXPECT_EQ(contour2_closed(ccw.data(), 3), 0);
    const pt2 in{0.5, 1.5}, out{3, 1};
    EXPECT_EQ(contour2_winding(ccw.data(), 4, &in), 1);
    EXPECT_EQ(contour2_winding(cw.data(), 4, &in), -1);
    EXPECT_EQ(contour2_winding(ccw.data(), 4, &out), 0);
    EXPECT_EQ(contour2_winding(ccw.data(), 0, &in), 0);
}

// The shortcut never answers for a point whose summed winding is not 0: points just off every
// side of the box (down to gaps of a few units of the last place), level in x with a corner,
// at small, unit, large and map-sized coordinates; and it answers for the plainly far ones.
TEST(Seg2Geom, WindingSurelyZeroAgreesWithTheSum) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int answered = 0;
    for (const double scale : {1e-3, 1.0, 25.4, 1e3}) {
        for (const double offset : {0.0, 512345.678}) {
            for (int round = 0; round < 6; ++round) {
                // A spiky star, or a staircase with corners level with each other.
                std::vector<pt2> pts;
                const int n = 7 + round * 5;
                for (int i = 0; i < n; ++i) {
                    const double a = 2 * pi * i / n;
                    const double r = round % 2 == 0 ? 0.2 + u(rng) : 1.0;
                    double x = r * std::cos(a), y = r * std::sin(a);
                    if (round % 2 == 1) {
                        x = std::round(4 * x) / 4;
                        y = std::round(4 * y) / 4;
                    }
                    pts.push_back({offset + scale * x, offset + scale * y});
                }
                const std::vector<seg2> c = testkit::chain_of(testkit::closed(pts));
                const int count = static_cast<int>(c.size());
                const contour2_outside_test t = contour2_outside_prepare(c.data(), count);
                ASSERT_TRUE(t.closed);
                std::vector<pt2> queries;
                for (const double gap : {0.0, 1e-15, 1e-13, 3e-13, 1e-9, 1e-3, 1.0}) {
                    for (int k = 0; k < 6; ++k) {
                        const pt2& corner = pts[static_cast<std::size_t>(rng() % pts.size())];
                        const double along = k < 3 ? corner.x : t.xmin + (t.xmax - t.xmin) * u(rng);
                        const double across = k < 3 ? corner.y : t.ymin + (t.ymax - t.ymin) * u(rng);
                        const double g = gap * scale;
                        queries.push_back({std::nextafter(t.xmin - g, -1e300), across});
                        queries.push_back({std::nextafter(t.xmax + g, 1e300), across});
                        queries.push_back({along, std::nextafter(t.ymin - g, -1e300)});
                        queries.push_back({along, std::nextafter(t.ymax + g, 1e300)});
                    }
                }
                for (const pt2& q : queries) {
                    if (!contour2_winding_surely_zero(t, c.data(), count, q)) continue;
                    ++answered;
                    ASSERT_EQ(contour2_winding(c.data(), count, &q), 0)
                        << "scale " << scale << " offset " << offset << " round " << round << " at " << q.x << " "
                        << q.y;
                }
                // Open, or with a gap: no answer.
                const pt2 far{t.xmax + 10 * scale, t.ymax};
                EXPECT_TRUE(contour2_winding_surely_zero(t, c.data(), count, far));
                const contour2_outside_test open = contour2_outside_prepare(c.data(), count - 1);
                EXPECT_FALSE(contour2_winding_surely_zero(open, c.data(), count - 1, far));
                std::vector<seg2> gapped = c;
                gapped[1].x1 = std::nextafter(gapped[1].x1, 1e300);
                EXPECT_FALSE(contour2_outside_prepare(gapped.data(), count).closed);
            }
        }
    }
    EXPECT_GT(answered, 2000);
}

// Contours to test the winding on: a star with random radii, a staircase whose corners are
// level with each other in x and in y, a pentagram (winding 2 in its centre), a ring wound
// twice, a needle whose tip angle is below the sum's threshold, and a square with a side that
// leans off vertical by less than angle2_of's snap over its length.
std::vector<std::vector<pt2>> winding_shapes(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::vector<pt2>> shapes;
    std::vector<pt2> star, stairs, pentagram, twice;
    for (int i = 0; i < 23; ++i) {
        const double a = 2 * pi * i / 23, r = 0.2 + u(rng);
        star.push_back({r * std::cos(a), r * std::sin(a)});
        stairs.push_back({std::round(4 * std::cos(a)) / 4, std::round(4 * std::sin(a)) / 4});
    }
    for (int i = 0; i < 5; ++i) pentagram.push_back({std::cos(4 * pi * i / 5), std::sin(4 * pi * i / 5)});
    for (int i = 0; i < 18; ++i) twice.push_back({std::cos(4 * pi * i / 18), 0.5 * std::sin(4 * pi * i / 18)});
    const std::vector<pt2> needle{{0, 0}, {1, 0.004}, {1, 0.0045}, {0, 0.0001}};
    const std::vector<pt2> leaning{{0, 0}, {1e-12, 1}, {-1, 1}, {-1, 0}};
    shapes = {star, stairs, pentagram, twice, needle, leaning};
    return shapes;
}

// Every decision of the turn count equals the angle sum's: random points in and around the
// box, the corners, points on the sides and on their extensions (as the arithmetic puts them,
// so on either side by the last bit), points level with a corner in x or y, and points a few
// units of the last place or 5e-14 beside a corner in x, where angle2_of snaps directions to
// vertical; at small, unit, inch-drawn and map-sized coordinates, both orientations, closed,
// open and with a gap of one unit in the last place.
TEST(Seg2Geom, WindingTurnCountAgreesWithTheAngleSum) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int points = 0, inside = 0;
    for (const double scale : {1e-3, 1.0, 25.4, 1e3}) {
        for (const double offset : {0.0, 512345.678}) {
            for (std::vector<pt2> pts : winding_shapes(rng)) {
                for (pt2& p : pts) p = {offset + scale * p.x, offset + scale * p.y};
                for (const bool reverse : {false, true}) {
                    if (reverse) std::reverse(pts.begin(), pts.end());
                    const std::vector<seg2> c = testkit::chain_of(testkit::closed(pts));
                    std::vector<std::vector<seg2>> variants{c, std::vector<seg2>(c.begin(), c.end() - 1), c};
                    variants[2][1].x1 = std::nextafter(variants[2][1].x1, 1e300);
                    std::vector<pt2> queries;
                    double x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
                    for (const pt2& p : pts) {
                        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
                    }
                    for (int k = 0; k < 200; ++k) {
                        queries.push_back({x0 + (x1 - x0) * (1.4 * u(rng) - 0.2), y0 + (y1 - y0) * (1.4 * u(rng) - 0.2)});
                    }
                    for (std::size_t i = 0; i < pts.size(); ++i) {
                        const pt2 a = pts[i], b = pts[(i + 1) % pts.size()];
                        queries.push_back(a);
                        for (const double t : {0.5, 1.0 / 3.0, u(rng), -0.5, 1.5}) {
                            queries.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
                        }
                        // Just off the side's line beyond its ends, where a leaning side's end
                        // lies within the snap of q in x.
                        for (const double t : {-0.03, 1.03}) {
                            for (const double nudge : {-1e-14, -1e-15, -1e-16, 1e-16, 1e-15, 1e-14}) {
                                queries.push_back({a.x + t * (b.x - a.x) + nudge * scale, a.y + t * (b.y - a.y)});
                            }
                        }
                        const double y = y0 + (y1 - y0) * u(rng), x = x0 + (x1 - x0) * u(rng);
                        queries.push_back({a.x, y});
                        queries.push_back({x, a.y});
                        for (const double dx : {-5e-14, 5e-14}) queries.push_back({a.x + dx, y});
                        double near = a.x;
                        for (int n = 0; n < 3; ++n) {
                            near = std::nextafter(near, 1e300);
                            queries.push_back({near, y});
                            queries.push_back({near, a.y + (b.y - a.y) * 0.5});
                        }
                    }
                    for (const std::vector<seg2>& v : variants) {
                        const int count = static_cast<int>(v.size());
                        for (const pt2& q : queries) {
                            const int expected = testkit::winding_by_angle_sum(v, q);
                            ++points;
                            inside += expected != 0 ? 1 : 0;
                            ASSERT_EQ(contour2_winding(v.data(), count, &q), expected)
                                << "scale " << scale << " offset " << offset << " " << count << " segments at "
                                << q.x << " " << q.y;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(inside, points / 10);
}

// The box shortcut of the near-segment scans never passes a segment that seg2_point_dist puts
// within d: long, short (its foot test then falls back on the start) and degenerate segments,
// points beside them and beyond their ends where the foot test's tolerance still takes a foot
// on the line; and it does pass the points plainly far away.
TEST(Seg2Geom, PointDistBeyondNeverPassesANearSegment) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int passed = 0;
    for (const double length : {10.0, 0.5, 0.004, 0.002, 3e-5, 5e-6}) {
        for (const double offset : {0.0, 5e5}) {
            for (int k = 0; k < 40; ++k) {
                const double a = pi * u(rng);
                const seg2 s{offset, offset, offset + length * std::cos(a), offset + length * std::sin(a)};
                for (const double d : {1e-5, 1e-3}) {
                    for (int j = 0; j < 200; ++j) {
                        // Along the line from well before the start to well after the end, and a
                        // little to the side of it.
                        const double t = 0.5 + (1.0 + 0.02 / length) * u(rng), side = 2 * d * u(rng);
                        const pt2 p{s.x1 + t * (s.x2 - s.x1) - side * std::sin(a),
                                    s.y1 + t * (s.y2 - s.y1) + side * std::cos(a)};
                        if (!seg2_point_dist_beyond(&p, &s, d)) continue;
                        ++passed;
                        ASSERT_GE(seg2_point_dist(&p, &s), d) << length << " " << t << " " << side;
                    }
                    const pt2 far{std::max(s.x1, s.x2) + 2 * seg2_foot_reach + d, s.y2};
                    EXPECT_TRUE(seg2_point_dist_beyond(&far, &s, d));
                }
            }
        }
    }
    EXPECT_GT(passed, 10000);
}

TEST(Seg2Geom, ChainTests) {
    const seg2 chain[4] = {{0, 0, 10, 0}, {10, 0, 10, 1}, {10, 1, 14, 1}, {14, 1, 14, 2}};
    EXPECT_EQ(chain2_length_ratio_test(4, chain, 1), 1);  // 4 + 1 = 5 > 0.4 * 10
    EXPECT_EQ(chain2_length_ratio_test(3, chain, 1), 0);  // 4 = 0.4 * 10, not above
    EXPECT_EQ(chain2_length_ratio_test(4, chain, 4), 0);
    EXPECT_EQ(chain2_length_ratio_test(4, chain, 9), 0);  // k beyond the chain: its whole length
    const seg2 probes[2] = {{5, 5, 5, 3}, {0, 0, 10.5, 0.5}};
    EXPECT_EQ(chain2_clearance_ok(chain, 4, 1.0, probes, 1), 1);
    EXPECT_EQ(chain2_clearance_ok(chain, 4, 1.0, probes, 2), 0);
    EXPECT_EQ(chain2_clearance_ok(chain, 4, 1.0, probes, 0), 1);
}

TEST(Seg2Geom, ContainsOnLine) {
    const seg2 s{0, 0, 2, 2};
    const pt2 mid{1, 1}, end{2.000005, 2}, beyond{3, 3};
    EXPECT_EQ(seg2_contains(&mid, &s), 1);
    EXPECT_EQ(seg2_contains(&end, &s), 1);
    EXPECT_EQ(seg2_contains(&beyond, &s), 0);
    const seg2 dot{1, 1, 1, 1};
    EXPECT_EQ(seg2_contains(&mid, &dot), 1);
    EXPECT_EQ(seg2_contains(&end, &dot), 0);
}

TEST(GeomText, ParseValueAfter) {
    double v = 7;
    EXPECT_EQ(parse_value_after('Y', "X1.0 Y-2.5 Z3", &v), 1);
    EXPECT_DOUBLE_EQ(v, -2.5);
    v = 7;
    EXPECT_EQ(parse_value_after('X', "X+1 Y2", &v), 0);
    EXPECT_EQ(v, 7.0);
    EXPECT_EQ(parse_value_after('X', "X.5", &v), 0);
    EXPECT_EQ(parse_value_after('Q', "X1 Y2", &v), 0);
    EXPECT_EQ(parse_value_after('Z', "Z 12e1abc", &v), 1);
    EXPECT_DOUBLE_EQ(v, 120);
    EXPECT_EQ(parse_value_after('Z', "Z  +4", &v), 1);
    EXPECT_DOUBLE_EQ(v, 4);
    EXPECT_EQ(parse_value_after('Z', "Z -", &v), 1);  // no digits: 0
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(parse_value_after('X', "AX3 X4", &v), 1);  // the first occurrence counts
    EXPECT_EQ(v, 3.0);
    v = 7;
    EXPECT_EQ(parse_value_after('X', "X1e999", &v), 0);  // no usable coordinate
    EXPECT_EQ(v, 7.0);
    EXPECT_EQ(parse_value_after('X', "X-1e-999", &v), 1);
    EXPECT_EQ(v, 0.0);
    // A decimal-comma locale does not change the reading.
    const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(parse_value_after('X', "X1.25", &v), 1);
    EXPECT_EQ(v, 1.25);
    if (old != nullptr) std::setlocale(LC_NUMERIC, "C");
}

TEST(GeomText, CountLinePieces) {
    testkit::scratch_dir dir;
    testkit::write_file("long.txt", std::string(300, 'a') + "\n");
    EXPECT_EQ(text_count_lines("long.txt"), 3);
    testkit::write_file("lines.txt", "a\n" + std::string(128, 'b') + "\nc");
    EXPECT_EQ(text_count_lines("lines.txt"), 4);  // the 128-character line leaves its line feed
    testkit::write_file("empty.txt", "");
    EXPECT_EQ(text_count_lines("empty.txt"), 0);
    EXPECT_EQ(text_count_lines("missing.txt"), -1);
    EXPECT_EQ(text_count_lines(""), -1);
    EXPECT_EQ(text_count_lines(" long.txt"), -1);
    EXPECT_EQ(text_count_lines(nullptr), -1);
}

// Seeded random mutations of a small corpus of point lines: the parser never reads past the
// text, leaves the output alone when it refuses, and agrees with the C library's conversion
// (in the "C" locale) on plain decimal numbers.
TEST(GeomText, ParseValueAfterMutations) {
    const std::vector<std::string> corpus = {"X1.0 Y-2.5 Z3", "X%lf Y%lf Z%lf", "**BND 3", "X -0.125Y7e2 Z",
                                             "Y  42", "Z-.5"};
    const std::string alphabet = "XYZ0123456789-+. eE*\t%";
    std::mt19937 gen(2024);
    for (int round = 0; round < 5000; ++round) {
        std::string line = corpus[gen() % corpus.size()];
        const int edits = 1 + static_cast<int>(gen() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = line.empty() ? 0 : gen() % line.size();
            const char c = alphabet[gen() % alphabet.size()];
            switch (gen() % 3) {
                case 0:
                    if (!line.empty()) line[at] = c;
                    break;
                case 1:
                    line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), c);
                    break;
                default:
                    if (!line.empty()) line.erase(at, 1);
                    break;
            }
        }
        for (char letter : {'X', 'Y', 'Z'}) {
            double v = 12345.0;
            const int r = parse_value_after(letter, line.c_str(), &v);
            const std::size_t at = line.find(letter);
            if (r == 0) {
                EXPECT_EQ(v, 12345.0) << line;
                continue;
            }
            EXPECT_TRUE(std::isfinite(v)) << line;
            ASSERT_NE(at, std::string::npos) << line;
            const char next = line[at + 1];
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(next)) || next == '-' || next == ' ') << line;
            const char* rest = line.c_str() + at + 1;
            while (*rest == ' ') ++rest;
            if (*rest == '-' || *rest == '+') ++rest;
            if (rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) continue;  // decimal only
            char* end = nullptr;
            const double want = std::strtod(line.c_str() + at + 1, &end);
            ASSERT_TRUE(std::isfinite(want)) << line;
            EXPECT_EQ(v, want) << line << " letter " << letter;
        }
    }
}

TEST(GeomText, CountLinePiecesOnRandomFiles) {
    testkit::scratch_dir dir;
    std::mt19937 gen(77);
    for (int round = 0; round < 40; ++round) {
        std::string text;
        const int n = static_cast<int>(gen() % 700);
        for (int i = 0; i < n; ++i) text.push_back(gen() % 9 == 0 ? '\n' : static_cast<char>('a' + gen() % 26));
        testkit::write_file("random.txt", text);
        // Each read takes up to 128 characters or up to and including a line feed.
        int want = 0;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t nl = text.find('\n', pos);
            const std::size_t line_end = nl == std::string::npos ? text.size() : nl + 1;
            const std::size_t take = std::min<std::size_t>(line_end - pos, text_piece_chars);
            pos += take;
            ++want;
        }
        EXPECT_EQ(text_count_lines("random.txt"), want) << round;
    }
}

}  // namespace
}  // namespace tarnwick
