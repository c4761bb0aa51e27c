// The line/arc fitting steps: element list growth and box, cutting long segments, the closed
// circle test with its log line, arc halving, and the growth of single lines and arcs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "curves/zmil_lines_arcs.h"
#include "cycle/base/error.h"
#include "testkit/chains.h"
#include "testkit/curves_kit.h"
#include "testkit/testkit.h"
#include "cycle/base/zfin_settings.h"
#include "curves/zmil_fit.h"

namespace tarnwick {
namespace {

using testkit::arc_points;
using testkit::chain;
using testkit::chain_of;
using testkit::fit_step;

zmil_element zmil_line(pt2 a, pt2 b) {
    zmil_element e{};
    e.kind = zmil_kind_line;
    e.start = a;
    e.end = b;
    return e;
}

TEST(ZmilElements, GrowthAndExactArcBox) {
    zmil_elements_owner list(zmil_elements_new(0));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->capacity, 3);
    EXPECT_EQ(list->xmin, 1e10);
    EXPECT_EQ(list->xmax, -1e10);
    std::vector<int> capacities;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(zmil_elements_append(list.get(), zmil_line(pt2{0, 0}, pt2{1, 1})), i);
        capacities.push_back(list->capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int>{3, 3, 3, 4, 6, 6, 9}));
    // An arc of radius 2 about (5, 5) from -10 to +10 degrees, counter-clockwise.
    zmil_elements_reset(list.get());
    EXPECT_EQ(list->count, 0);
    zmil_element arc{};
    arc.kind = zmil_kind_arc;
    arc.centre = pt2{5, 5};
    arc.radius = 2;
    const double a = 10 * M_PI / 180;
    arc.start = pt2{5 + 2 * std::cos(-a), 5 + 2 * std::sin(-a)};
    arc.end = pt2{5 + 2 * std::cos(a), 5 + 2 * std::sin(a)};
    arc.direction = 1;
    ASSERT_EQ(zmil_elements_append(list.get(), arc), 0);
    EXPECT_DOUBLE_EQ(list->xmax, 7.0);
    EXPECT_DOUBLE_EQ(list->xmin, arc.start.x);
    EXPECT_DOUBLE_EQ(list->ymin, arc.start.y);
    EXPECT_DOUBLE_EQ(list->ymax, arc.end.y);
    // The same end points clockwise: the long way round touches the other three extremes.
    arc.direction = -1;
    ASSERT_EQ(zmil_elements_append(list.get(), arc), 1);
    EXPECT_DOUBLE_EQ(list->xmin, 3.0);
    EXPECT_DOUBLE_EQ(list->ymin, 3.0);
    EXPECT_DOUBLE_EQ(list->ymax, 7.0);
    EXPECT_EQ(zmil_elements_append(nullptr, arc), -1);
    zmil_elements empty{};
    EXPECT_EQ(zmil_elements_append(&empty, arc), -1);
    EXPECT_EQ(zmil_elements_reset(nullptr), 1);
}

struct cut_case {
    const char* name;
    double step;
    chain input;
    std::vector<double> lengths;
};
void PrintTo(const cut_case& c, std::ostream* os) { *os << c.name; }

class ZmilSubdivide : public ::testing::TestWithParam<cut_case> {};

TEST_P(ZmilSubdivide, Pieces) {
    fit_step step(GetParam().step);
    const chain& in = GetParam().input;
    kont2d_owner out(zmil_subdivide(in.data(), static_cast<int>(in.size())));
    ASSERT_NE(out, nullptr);
    std::vector<double> lengths;
    for (int i = 0; i < out->count; ++i) {
        const seg2& s = out->segments[i];
        lengths.push_back(std::round(std::hypot(s.x2 - s.x1, s.y2 - s.y1) * 1e6) / 1e6);
        if (i > 0) {
            EXPECT_EQ(s.x1, out->segments[i - 1].x2);
            EXPECT_EQ(s.y1, out->segments[i - 1].y2);
        }
    }
    EXPECT_EQ(lengths, GetParam().lengths);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZmilSubdivide,
    ::testing::Values(cut_case{"ExactlyTheStepStays", 2.0, {{0, 0, 2, 0}}, {2.0}},
                      cut_case{"SlightlyLongerGivesShortRest", 2.0, {{0, 0, 2.001, 0}}, {2.0, 0.001}},
                      cut_case{"EqualPiecesThenRest", 1.5, {{0, 0, 0, 4}, {0, 4, 1, 4}}, {1.5, 1.5, 1.0, 1.0}},
                      cut_case{"StepNotPositiveCutsNothing", -1.0, {{0, 0, 5, 0}}, {5.0}},
                      cut_case{"EmptyChain", 1.0, {}, {}}));

TEST(ZmilCircle, ClosedLoopBecomesLeadInArcsLeadOut) {
    // A lead line into (10, 0), then a counter-clockwise circle of radius 10 in 60 segments
    // that comes back to (10, 0), then nothing more: the chain ends on the loop's start.
    std::vector<pt2> p = {{20, 0}};
    const auto circle = arc_points(pt2{0, 0}, 10, 0, 2 * M_PI, 60);
    p.insert(p.end(), circle.begin(), circle.end());
    const chain c = chain_of(p);
    int loop = -2;
    zmil_element arc{}, lead_in{}, lead_out{};
    ASSERT_EQ(zmil_find_circle(c.data(), 0, &loop, static_cast<int>(c.size()), 0.01, &arc, &lead_in, &lead_out), 1);
    EXPECT_EQ(loop, 1);
    EXPECT_NEAR(arc.centre.x, 0, 1e-9);
    EXPECT_NEAR(arc.centre.y, 0, 1e-9);
    EXPECT_NEAR(arc.radius, 10, 1e-9);
    EXPECT_EQ(arc.direction, 1);
    EXPECT_NEAR(arc.start.x, 10 * std::cos(2 * M_PI / 60), 1e-9);
    EXPECT_NEAR(arc.end.y, 10 * std::sin(-2 * M_PI / 60), 1e-9);
    EXPECT_EQ(lead_in.start.x, 10);
    EXPECT_EQ(lead_in.end.x, arc.start.x);
    EXPECT_EQ(lead_out.end.x, c.back().x2);
    zmil_element halves[2];
    ASSERT_EQ(zmil_circle_arcs(arc, halves), 2);
    EXPECT_EQ(halves[0].start.x, arc.start.x);
    EXPECT_EQ(halves[1].end.x, arc.end.x);
    EXPECT_NEAR(halves[0].end.x, -10, 1e-9);  // the middle of the sweep, across the centre
    EXPECT_NEAR(halves[0].end.y, 0, 1e-9);
    // Clockwise the same loop turns the other way.
    std::vector<pt2> q = arc_points(pt2{0, 0}, 10, 0, -2 * M_PI, 60);
    const chain cw = chain_of(q);
    ASSERT_EQ(zmil_find_circle(cw.data(), 0, &loop, static_cast<int>(cw.size()), 0.01, &arc, &lead_in, &lead_out), 1);
    EXPECT_EQ(loop, 0);
    EXPECT_EQ(arc.direction, -1);
}

struct circle_case {
    const char* name;
    int segments;
    double squash;  // y scale of the loop
    double tolerance;
    int expected;
    int loop;
};
void PrintTo(const circle_case& c, std::ostream* os) { *os << c.name; }

class ZmilCircleCases : public ::testing::TestWithParam<circle_case> {};

TEST_P(ZmilCircleCases, Found) {
    const circle_case& p = GetParam();
    auto pts = arc_points(pt2{3, 4}, 5, 0.3, 2 * M_PI, p.segments);
    for (auto& q : pts) q.y = 4 + (q.y - 4) * p.squash;
    const chain c = chain_of(pts);
    int loop = -2;
    zmil_element arc{}, lead_in{}, lead_out{};
    EXPECT_EQ(zmil_find_circle(c.data(), 0, &loop, static_cast<int>(c.size()), p.tolerance, &arc, &lead_in,
                               &lead_out),
              p.expected);
    EXPECT_EQ(loop, p.loop);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZmilCircleCases,
    // A regular polygon of n sides has area and perimeter radii in the ratio of about
    // 1 - pi^2 / (6 n^2): round enough from 41 sides on.
    ::testing::Values(circle_case{"FortyFiveSegments", 45, 1.0, 0.5, 1, 0},
                      circle_case{"FortySegmentsNotRound", 40, 1.0, 0.5, 0, 0},
                      circle_case{"NineSegmentsNever", 9, 1.0, 0.5, 0, 0},
                      circle_case{"Ellipse", 60, 0.9, 0.5, 0, 0},
                      circle_case{"ToleranceNotPositive", 60, 1.0, -0.75, 0, 0}));

TEST(ZmilCircleCases, OpenChainHasNoLoop) {
    const chain c = chain_of(arc_points(pt2{0, 0}, 5, 0, 1.5 * M_PI, 30));
    int loop = 7;
    zmil_element arc{}, a{}, b{};
    EXPECT_EQ(zmil_find_circle(c.data(), 0, &loop, static_cast<int>(c.size()), 0.1, &arc, &a, &b), 0);
    EXPECT_EQ(loop, -1);
}

TEST(ZmilCircleLog, VertexFailureStillLogs) {
    testkit::scratch_dir dir;
    testkit::write_file("switch.info", "DEBUG 1\n");
    ::setenv("TARNWICK_DEBUG_SWITCH", (dir.path() + "/switch.info").c_str(), 1);
    workdir_set(dir.path().c_str());
    ASSERT_EQ(debug_enabled(), 1);
    // Sixty segments, round by area and perimeter, but one vertex lies 0.05 off the radius.
    auto pts = arc_points(pt2{0, 0}, 10, 0, 2 * M_PI, 60);
    pts[30].x *= 1.005;
    pts[30].y *= 1.005;
    const chain c = chain_of(pts);
    int loop = 0;
    zmil_element arc{}, a{}, b{};
    EXPECT_EQ(zmil_find_circle(c.data(), 0, &loop, static_cast<int>(c.size()), 0.01, &arc, &a, &b), 0);
    EXPECT_EQ(zmil_find_circle(c.data(), 0, &loop, static_cast<int>(c.size()), 0.1, &arc, &a, &b), 1);
    const std::string log = testkit::read_file("gexerrno.txt");
    EXPECT_NE(log.find("Circle found tstr1 = "), std::string::npos) << log;
    EXPECT_NE(log.find(", r = "), std::string::npos) << log;
    workdir_set("./");
}

TEST(ZmilLine, GrowsAcrossGentleTurnsOnly) {
    fit_step step(1e30);
    // Turns of 0.4 rad are allowed by the angle test; a wide tolerance lets the line grow.
    const chain gentle = chain_of({{0, 0}, {1, 0}, {1 + std::cos(0.4), std::sin(0.4)}, {3, 0.4}});
    zmil_element out{};
    EXPECT_EQ(zmil_fit_line(gentle.data(), 0, 3, 10.0, &out), 3);
    EXPECT_EQ(out.start.x, 0);
    EXPECT_EQ(out.end.x, 3);
    // A turn of 0.6 rad ends the line at the joint whatever the tolerance.
    const chain sharp = chain_of({{0, 0}, {1, 0}, {1 + std::cos(0.6), std::sin(0.6)}});
    EXPECT_EQ(zmil_fit_line(sharp.data(), 0, 2, 10.0, &out), 1);
    EXPECT_EQ(out.end.x, 1);
    // The deviation test: a small tolerance stops at the first bent vertex.
    EXPECT_EQ(zmil_fit_line(gentle.data(), 0, 3, 0.01, &out), 1);
    // A tolerance that is not positive never extends.
    const chain straight = chain_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    EXPECT_EQ(zmil_fit_line(straight.data(), 0, 3, -0.75, &out), 1);
    EXPECT_EQ(zmil_fit_line(straight.data(), 0, 3, 0.001, &out), 3);
    EXPECT_EQ(zmil_fit_line(straight.data(), 1, 3, 0.001, &out), 2);
}

TEST(ZmilLine, StepLimitsTheLength) {
    fit_step step(2.5);
    const chain straight = chain_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
    zmil_element out{};
    EXPECT_EQ(zmil_fit_line(straight.data(), 0, 4, 0.01, &out), 2);
    EXPECT_EQ(out.end.x, 2);
}

TEST(ZmilArc, GrowsWithinTheLimits) {
    // A quarter circle of radius 10 in 12 segments: one arc covers all of it.
    const chain quarter = chain_of(arc_points(pt2{0, 0}, 10, 0, M_PI / 2, 12));
    zmil_element out{};
    EXPECT_EQ(zmil_fit_arc(quarter.data(), 0, 12, 0.01, &out), 12);
    EXPECT_NEAR(out.centre.x, 0, 1e-9);
    EXPECT_NEAR(out.radius, 10, 1e-9);
    EXPECT_EQ(out.direction, 1);
    EXPECT_EQ(out.end.y, quarter.back().y2);
    // Clockwise.
    const chain cw = chain_of(arc_points(pt2{0, 0}, 10, 0, -M_PI / 2, 12));
    EXPECT_EQ(zmil_fit_arc(cw.data(), 0, 12, 0.01, &out), 12);
    EXPECT_EQ(out.direction, -1);
    // A half circle stops before 3 pi / 4.
    const chain half = chain_of(arc_points(pt2{0, 0}, 10, 0, M_PI, 25));
    const int n = zmil_fit_arc(half.data(), 0, 25, 0.01, &out);
    EXPECT_EQ(n, 18);  // 18 segments turn 129.6 degrees, 19 would turn 136.8
    // Tolerance 0 or negative: none.
    EXPECT_EQ(zmil_fit_arc(quarter.data(), 0, 12, 0.0, &out), 0);
    EXPECT_EQ(zmil_fit_arc(quarter.data(), 0, 12, -0.75, &out), 0);
    // A radius above 1000 is refused however well it fits.
    const chain flat = chain_of(arc_points(pt2{0, 0}, 2000, 0, 0.01, 12));
    EXPECT_EQ(zmil_fit_arc(flat.data(), 0, 12, 0.01, &out), 0);
    // Segments of very different length stop the arc.
    const chain uneven = chain_of({{10, 0}, {10 * std::cos(0.05), 10 * std::sin(0.05)},
                                   {10 * std::cos(0.3), 10 * std::sin(0.3)}});
    EXPECT_EQ(zmil_fit_arc(uneven.data(), 0, 2, 0.01, &out), 0);
}

}  // namespace
}  // namespace tarnwick
