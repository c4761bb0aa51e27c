// Arc recognition in point sequences: arcs found in sampled circles (one arc, two meeting
// arcs, either direction), straight runs reduced to one line, the radius bounds and the
// 30-degree rule, the single-arc test with a free centre, and the element walk.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "curves/arcrec.h"
#include "testkit/chains.h"

namespace tarnwick {
namespace {

using testkit::arc_points;
using testkit::line_points;

struct element {
    int kind;
    int end;
    double cx, cy;
};

// Runs a full recognition and walks the elements.
std::vector<element> recognise(const std::vector<pt2>& points, double tolerance, double least = 0.01,
                               double greatest = 999999.99, double longest_chord = 1e9) {
    const int n = static_cast<int>(points.size());
    arcpts_owner a(arcpts_from_points2d(points.data(), n));
    EXPECT_NE(a, nullptr);
    (void)arcpts_fit_pass(a.get(), n, tolerance, least, greatest, longest_chord);
    std::vector<element> out;
    double x = 0, y = 0, z = 0;
    if (arcpts_first(a.get(), n, &x, &y, &z) != 0) return out;
    int index = 0;
    for (;;) {
        element e{};
        double cx = 0, cy = 0;
        index = arcpts_next_element(index, a.get(), n, &e.kind, &x, &y, &z, &cx, &cy);
        if (index < 0) {
            EXPECT_EQ(e.kind, -1);
            break;
        }
        e.end = index;
        if (e.kind != arcpts_kind_line) {
            e.cx = cx;
            e.cy = cy;
        }
        EXPECT_EQ(x, points[static_cast<std::size_t>(index)].x);
        out.push_back(e);
    }
    return out;
}

std::string arcrec_kinds(const std::vector<element>& v) {
    std::string s;
    for (const element& e : v) s += e.kind == arcpts_kind_line ? 'L' : e.kind == arcpts_kind_arc_cw ? 'C' : 'A';
    return s;
}

TEST(ArcRecognition, QuarterCircleIsOneArc) {
    const auto p = arc_points(pt2{3, -2}, 10, 0.2, M_PI / 2, 19);  // 20 points
    const auto e = recognise(p, 0.01);
    ASSERT_EQ(arcrec_kinds(e), "A");
    EXPECT_EQ(e[0].end, 19);
    EXPECT_NEAR(e[0].cx, 3, 1e-4);
    EXPECT_NEAR(e[0].cy, -2, 1e-4);
    // The same points in reverse run clockwise.
    const std::vector<pt2> reversed(p.rbegin(), p.rend());
    const auto r = recognise(reversed, 0.01);
    ASSERT_EQ(arcrec_kinds(r), "C");
    EXPECT_NEAR(r[0].cx, 3, 1e-4);
}

TEST(ArcRecognition, StraightRunDropsItsInnerPoints) {
    // The point-run filter keeps the last point but one of a run, so the ten points come out
    // as a line to point 8 and a short one to point 9.
    const auto e = recognise(line_points(pt2{0, 0}, pt2{9, 4.5}, 9), 0.01);
    ASSERT_EQ(arcrec_kinds(e), "LL");
    EXPECT_EQ(e[0].end, 8);
    EXPECT_EQ(e[1].end, 9);
}

TEST(ArcRecognition, TwoMeetingArcs) {
    std::vector<pt2> p = arc_points(pt2{0, 0}, 10, -M_PI / 2, M_PI / 2, 19);
    testkit::add_points(p, arc_points(pt2{20, 0}, 10, M_PI, -M_PI / 2, 19));
    const auto e = recognise(p, 0.01);
    ASSERT_EQ(arcrec_kinds(e), "AC");
    EXPECT_EQ(e[0].end, 19);  // the second starts where the first ends
    EXPECT_EQ(e[1].end, 38);
    EXPECT_NEAR(e[0].cx, 0, 1e-4);
    EXPECT_NEAR(e[1].cx, 20, 1e-4);
}

TEST(ArcRecognition, LineThenArcThenLine) {
    std::vector<pt2> p = line_points(pt2{-10, 10}, pt2{0, 10}, 10);
    testkit::add_points(p, arc_points(pt2{0, 0}, 10, M_PI / 2, -M_PI / 2, 19));
    testkit::add_points(p, line_points(pt2{10, 0}, pt2{10, -10}, 10));
    const auto e = recognise(p, 0.01);
    // Lines, then clockwise arcs (the tangent junctions may move an arc end by a point), then
    // lines, each element starting where the one before ended.
    const std::string k = arcrec_kinds(e);
    EXPECT_TRUE(std::regex_match(k, std::regex("L+C+L+"))) << k;
    for (std::size_t i = 1; i < e.size(); ++i) EXPECT_GT(e[i].end, e[i - 1].end);
    EXPECT_EQ(e.back().end, static_cast<int>(p.size()) - 1);
}

struct reject_case {
    const char* name;
    std::vector<pt2> points;
    double tolerance, least, greatest;
};
void PrintTo(const reject_case& c, std::ostream* os) { *os << c.name; }

class ArcRecognitionRejects : public ::testing::TestWithParam<reject_case> {};

TEST_P(ArcRecognitionRejects, NoArc) {
    const reject_case& c = GetParam();
    const auto e = recognise(c.points, c.tolerance, c.least, c.greatest);
    EXPECT_EQ(arcrec_kinds(e).find_first_of("AC"), std::string::npos) << arcrec_kinds(e);
    EXPECT_EQ(e.back().end, static_cast<int>(c.points.size()) - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArcRecognitionRejects,
    ::testing::Values(
        reject_case{"RadiusAboveGreatest", arc_points(pt2{0, 0}, 10, 0, M_PI / 2, 19), 0.01, 0.01, 5},
        reject_case{"RadiusBelowLeast", arc_points(pt2{0, 0}, 10, 0, M_PI / 2, 19), 0.01, 20, 100},
        reject_case{"TurnsOfFortyDegrees", arc_points(pt2{0, 0}, 10, 0, 4 * 40 * M_PI / 180, 4), 2.0, 0.01,
                    999999.99},
        reject_case{"ThreePoints", arc_points(pt2{0, 0}, 10, 0, 0.2, 2), 0.01, 0.01, 999999.99}));

TEST(ArcRecognition, RadiusBoundsAreKept) {
    arcpts_radius_bounds_set(1e-9, 0.5);
    double least = 0, greatest = 0;
    arcpts_radius_bounds(&least, &greatest);
    EXPECT_EQ(least, 1e-6);
    EXPECT_EQ(greatest, 0.5);
    arcpts_radius_bounds_set(3, 2);
    arcpts_radius_bounds(&least, &greatest);
    EXPECT_EQ(greatest, 6);
}

TEST(ArcRecognition, FreeCentreSingleArc) {
    const auto good = arc_points(pt2{1, 1}, 10, 0, 4 * 25 * M_PI / 180, 4);  // turns of 25 degrees
    arcpts_owner a(arcpts_from_points2d(good.data(), 5));
    double cx = 0, cy = 0, r = 0;
    arcpts_radius_bounds_set(0.01, 999999.99);
    EXPECT_EQ(arcpts_arc_within_tolerance(0.3, a.get(), 0, 4, &cx, &cy, &r), 1);
    EXPECT_NEAR(cx, 1, 1e-3);
    EXPECT_NEAR(cy, 1, 1e-3);
    EXPECT_NEAR(r, 10, 1e-3);
    // The sagitta of the 25-degree chords (about 0.24) is above a tolerance of 0.1.
    EXPECT_EQ(arcpts_arc_within_tolerance(0.1, a.get(), 0, 4, &cx, &cy, &r), 0);
    // Turns of 40 degrees fail whatever the tolerance.
    const auto sharp = arc_points(pt2{1, 1}, 10, 0, 4 * 40 * M_PI / 180, 4);
    arcpts_owner b(arcpts_from_points2d(sharp.data(), 5));
    EXPECT_EQ(arcpts_arc_within_tolerance(5.0, b.get(), 0, 4, &cx, &cy, &r), 0);
}

TEST(ArcRecognition, RecordsAndWalkEdges) {
    arcpts_owner a(arcpts_new(3));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a.get()[0].state, 'g');
    EXPECT_EQ(a.get()[2].arc_end, 'n');
    EXPECT_EQ(a.get()[3].state, 0);  // the spare record
    double x = 1, y = 1, z = 1, cx = 0, cy = 0;
    int kind = 0;
    EXPECT_EQ(arcpts_first(a.get(), 0, &x, &y, &z), -1);
    EXPECT_EQ(arcpts_next_element(2, a.get(), 3, &kind, &x, &y, &z, &cx, &cy), -1);
    EXPECT_EQ(kind, -1);
    a.get()[1].state = 'u';
    a.get()[2].x = 7;
    EXPECT_EQ(arcpts_next_element(0, a.get(), 3, &kind, &x, &y, &z, &cx, &cy), 2);
    EXPECT_EQ(kind, arcpts_kind_line);
    EXPECT_EQ(x, 7);
    arcpts_owner b(arcpts_new(3));
    EXPECT_EQ(arcpts_copy(b.get(), a.get(), 3), b.get() + 3);
    EXPECT_EQ(b.get()[2].x, 7);
    EXPECT_EQ(arcpts_copy(b.get(), a.get(), 0), nullptr);
    EXPECT_EQ(arcpts_new(-1), nullptr);
    // An arc start whose end mark is missing gives no element.
    a.get()[0].arc_start = 'j';
    EXPECT_EQ(arcpts_next_element(0, a.get(), 3, &kind, &x, &y, &z, &cx, &cy), -1);
}

}  // namespace
}  // namespace tarnwick
