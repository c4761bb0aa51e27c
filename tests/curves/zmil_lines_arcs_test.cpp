// Line/arc fitting of segment chains: which elements cover straight runs, arcs and closed
// circles, the five-segment rule for arcs, tolerances that are not positive, and the cutting
// of segments longer than the fitting step.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "curves/zmil_lines_arcs.h"
#include "testkit/chains.h"
#include "testkit/curves_kit.h"

namespace tarnwick {
namespace {

using testkit::add_points;
using testkit::arc_points;
using testkit::chain;
using testkit::chain_of;
using testkit::fit_step;
using testkit::line_points;

// Kinds of the fitted elements as a word: 'L' line, 'A' arc.
std::string zmil_kinds(const zmil_elements* l) {
    std::string s;
    // One letter per element in list order, so a single string comparison checks count, order and
    // kinds together.
    for (int i = 0; i < l->count; ++i) s += l->elements[i].kind == zmil_kind_arc ? 'A' : 'L';
    return s;
}

struct zmil_fit_case {
    const char* name;
    std::vector<pt2> points;
    // A negative value keeps segments from being joined, leaving one line for each.
    double tolerance;
    // Limits both the pieces a long segment is cut into and the length of a fitted line; 1e30 puts
    // both limits out of reach.
    double step;
    std::string expected;
};
// GoogleTest finds this overload by argument type and prints the case name in failure messages
// instead of the raw bytes.
void PrintTo(const zmil_fit_case& c, std::ostream* os) { *os << c.name; }

// The run heads along +x into (0, 10), where the clockwise quarter starts in the same direction,
// so no sharp corner marks the change from line to arc.
std::vector<pt2> line_then_quarter() {
    std::vector<pt2> p = line_points(pt2{-6, 10}, pt2{0, 10}, 6);
    add_points(p, arc_points(pt2{0, 0}, 10, M_PI / 2, -M_PI / 2, 12));
    return p;
}
// The loop starts and ends at (10, 0), and the chain stops there, with no segment after the
// circle.
std::vector<pt2> lead_into_circle() {
    std::vector<pt2> p = {{20, 0}};
    add_points(p, arc_points(pt2{0, 0}, 10, 0, 2 * M_PI, 60));
    return p;
}
// An S-curve: clockwise from (-10, 0) to (0, 10), then counter-clockwise to (10, 20). Both arcs
// have radius 10 and share a tangent at the joint, so only centre and direction tell them apart.
std::vector<pt2> two_arcs_meeting() {
    std::vector<pt2> p = arc_points(pt2{0, 0}, 10, M_PI, -M_PI / 2, 12);
    add_points(p, arc_points(pt2{0, 20}, 10, -M_PI / 2, M_PI / 2, 12));
    return p;
}

class ZmilFitLinesArcs : public ::testing::TestWithParam<zmil_fit_case> {};

TEST_P(ZmilFitLinesArcs, Elements) {
    const zmil_fit_case& p = GetParam();
    fit_step step(p.step);
    const chain c = chain_of(p.points);
    // Half the segment count is only a starting capacity; the list grows when one segment yields
    // several elements, as in LongSegmentIsCut.
    zmil_elements_owner list(zmil_elements_new(static_cast<int>(c.size()) / 2));
    ASSERT_EQ(zmil_fit_lines_arcs(c.data(), static_cast<int>(c.size()), p.tolerance, list.get()), 1);
    EXPECT_EQ(zmil_kinds(list.get()), p.expected);
    // The elements join up and run from the chain's start to its end.
    ASSERT_GT(list->count, 0);
    EXPECT_NEAR(list->elements[0].start.x, c.front().x1, 1e-9);
    EXPECT_NEAR(list->elements[list->count - 1].end.y, c.back().y2, 1e-9);
    for (int i = 1; i < list->count; ++i) {
        EXPECT_NEAR(list->elements[i].start.x, list->elements[i - 1].end.x, 1e-9) << i;
        EXPECT_NEAR(list->elements[i].start.y, list->elements[i - 1].end.y, 1e-9) << i;
    }
}

// Worked cases: the half circle has 40 segments of 4.5 degrees, and one arc may not turn past 135
// degrees, so a second arc takes the rest. A step of 4 splits ten unit segments into lines of 4, 4
// and 2. A 3.5 long segment at step 1 gives pieces of 1, 1, 1 and 0.5. The closed circle reads as
// the approach line, the loop's first segment, two half arcs and its last segment.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZmilFitLinesArcs,
    ::testing::Values(
        zmil_fit_case{"QuarterCircleIsOneArc", arc_points(pt2{0, 0}, 10, 0, M_PI / 2, 20), 0.01, 1e30, "A"},
        zmil_fit_case{"StraightRunIsOneLine", line_points(pt2{0, 0}, pt2{10, 5}, 10), 0.01, 1e30, "L"},
        zmil_fit_case{"LineThenArc", line_then_quarter(), 0.01, 1e30, "LA"},
        zmil_fit_case{"TwoArcsMeeting", two_arcs_meeting(), 0.01, 1e30, "AA"},
        zmil_fit_case{"FourSegmentArcLosesToLines", arc_points(pt2{0, 0}, 10, 0, M_PI / 4, 4), 0.01, 1e30, "LLLL"},
        zmil_fit_case{"HalfCircleNeedsTwoArcs", arc_points(pt2{0, 0}, 10, 0, M_PI, 40), 0.01, 1e30, "AA"},
        zmil_fit_case{"NegativeToleranceGivesOneLinePerSegment", arc_points(pt2{0, 0}, 10, 0, M_PI / 2, 6), -0.75,
                 1e30, "LLLLLL"},
        zmil_fit_case{"LongSegmentIsCut", line_points(pt2{0, 0}, pt2{3.5, 0}, 1), -0.75, 1.0, "LLLL"},
        zmil_fit_case{"StepLimitsLines", line_points(pt2{0, 0}, pt2{10, 0}, 10), 0.01, 4.0, "LLL"},
        zmil_fit_case{"ClosedCircleAtTheEnd", lead_into_circle(), 0.01, 1e30, "LLAAL"}));

// The arc runs clockwise from (11, 2) to (1, -8), so its end points are themselves the box's xmax
// and ymin.
TEST(ZmilFitLinesArcs, ArcGeometry) {
    const chain c = chain_of(arc_points(pt2{1, 2}, 10, 0, -M_PI / 2, 20));
    zmil_elements_owner list(zmil_elements_new(4));
    ASSERT_EQ(zmil_fit_lines_arcs(c.data(), static_cast<int>(c.size()), 0.01, list.get()), 1);
    ASSERT_EQ(list->count, 1);
    const zmil_element& a = list->elements[0];
    EXPECT_NEAR(a.centre.x, 1, 1e-9);
    EXPECT_NEAR(a.centre.y, 2, 1e-9);
    EXPECT_NEAR(a.radius, 10, 1e-9);
    EXPECT_EQ(a.direction, -1);
    EXPECT_NEAR(list->xmax, 11, 1e-9);
    EXPECT_NEAR(list->ymin, -8, 1e-9);
}

TEST(ZmilFitLinesArcs, CutPiecesAndBadArguments) {
    fit_step step(1.0);
    const chain c = chain_of(line_points(pt2{0, 0}, pt2{0, 3.5}, 1));
    zmil_elements_owner list(zmil_elements_new(1));
    ASSERT_EQ(zmil_fit_lines_arcs(c.data(), 1, -0.75, list.get()), 1);
    ASSERT_EQ(list->count, 4);
    EXPECT_DOUBLE_EQ(list->elements[3].start.y, 3.0);
    EXPECT_DOUBLE_EQ(list->elements[3].end.y, 3.5);
    EXPECT_EQ(zmil_fit_lines_arcs(c.data(), 1, 0.01, nullptr), -1);
    EXPECT_EQ(zmil_fit_lines_arcs(nullptr, 2, 0.01, list.get()), -1);
    // A count of zero is success with nothing to fit, unlike the null arguments above, which
    // return -1.
    EXPECT_EQ(zmil_fit_lines_arcs(c.data(), 0, 0.01, list.get()), 1);
    EXPECT_EQ(bbox_list_free(static_cast<zmil_elements*>(nullptr)), 0);
}

TEST(ZmilFitLinesArcs, ExtremeCoordinatesEnd) {
    fit_step step(1.0);
    const double inf = HUGE_VAL;
    // With a step of 1 both segments would be candidates for cutting, but their lengths are
    // infinite and NaN.
    const chain c = {{0, 0, inf, 0}, {inf, 0, NAN, 1}};
    zmil_elements_owner list(zmil_elements_new(4));
    // The infinite and undefined segments are not cut (cutting them would never end).
    EXPECT_EQ(zmil_fit_lines_arcs(c.data(), 2, 0.01, list.get()), 1);
    // One element per segment: neither was cut, and the positive tolerance did not join them.
    EXPECT_EQ(list->count, 2);
}

}  // namespace
}  // namespace tarnwick
