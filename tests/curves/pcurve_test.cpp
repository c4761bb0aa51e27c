// Profile curves: the point-line reader (letters, headers, "**END", 128-character pieces,
// frame mapping, dedup) with a mutation fuzz, evaluation and direction at the edges,
// sampling into boxes, the box and angle constructors with every reverse/side combination,
// the moves by kind and the reload from the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "curves/pcurve.h"
#include "cycle/base/mem.h"
#include "geom/csys.h"
#include "geom/plist.h"
#include "geom/trilist.h"
#include "geom/boundary_rec.h"
#include "geom/link_macro.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using namespace testkit;


// A curve that owns a copy of the points.
pcurve_owner owned_curve(const std::vector<pt2>& pts, char kind = 'p') {
    // pcurve_new works on the array it is given, as the reload test shows with its roomy array.
    // The points are therefore copied first, and setting owns_points makes the copy the curve's
    // own, independent of the caller's vector.
    auto* copy = static_cast<pt2*>(mem_alloc_zero(pts.size() * sizeof(pt2)));
    std::copy(pts.begin(), pts.end(), copy);
    pcurve_owner c(pcurve_new(copy, static_cast<int>(pts.size()), kind));
    c->owns_points = 1;
    return c;
}

// room is the limit passed to the reader. The z of expected is compared only when heights is set,
// and the size of expected is the count the reader must return.
struct read_case {
    const char* name;
    std::string text;
    bool heights;
    int room;
    std::vector<vec3> expected;
};
void PrintTo(const read_case& c, std::ostream* os) { *os << c.name; }

class PointLines : public testing::TestWithParam<read_case> {};

TEST_P(PointLines, ReadsThePointsOfTheProfile) {
    const read_case& c = GetParam();
    testkit::scratch_dir dir;
    testkit::write_file("p.prf", c.text);
    // One element more than the room, filled with -99, so that pts[n] exists even when the reader
    // fills the room, as in RoomStopsReading with n = room = 2. The last check of the test then
    // sees a point written one place too far.
    std::vector<pt2> pts(static_cast<std::size_t>(c.room) + 1, pt2{-99, -99});
    std::vector<double> hs(static_cast<std::size_t>(c.room) + 1, -99);
    const int n = pcurve_read_points(pts.data(), c.heights ? hs.data() : nullptr, "p.prf", c.room);
    ASSERT_EQ(n, static_cast<int>(c.expected.size()));
    for (int i = 0; i < n; ++i) {
        EXPECT_DOUBLE_EQ(pts[i].x, c.expected[i].x) << i;
        EXPECT_DOUBLE_EQ(pts[i].y, c.expected[i].y) << i;
        if (c.heights) {
            EXPECT_DOUBLE_EQ(hs[i], c.expected[i].z) << i;
        }
    }
    EXPECT_EQ(pts[static_cast<std::size_t>(n)].x, -99) << "nothing written past the points read";
}

// With the star this is 300 characters and a newline, which makes three pieces. Only the first
// starts with the star and counts as a header; the other two start with 'a', carry no coordinates
// and so stand for the running point.
const std::string long_comment = "*" + std::string(299, 'a') + "\n";

// Running values start at 0, and a letter without a readable number keeps its last value. In
// NonFiniteNumbersAreNoValue, "X inf Y2" keeps x = 1 and takes y = 2; "Y-nan" then keeps y = 2, so
// the third line repeats (1, 2) and is dropped. RepeatedPointGivesOne shows that a difference of
// 0.000001 still counts as the same point.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointLines,
    testing::Values(
        read_case{"RepeatedPointGivesOne", "X1 Y2 Z3\nX1 Y2 Z3\nX1.000001 Y2 Z3\n", false, 10, {{1, 2, 0}}},
        read_case{"MissingLettersKeepRunningValues", "Y5\nX2\nZ7 X3\n", true, 10, {{0, 5, 0}, {2, 5, 0}, {3, 5, 7}}},
        read_case{"PlusOrPointAfterLetterIsNoValue", "X5 Y1\nX+7 Y2\nX.5 Y3\n", false, 10,
                  {{5, 1, 0}, {5, 2, 0}, {5, 3, 0}}},
        read_case{"BlankThenMinus", "X -5 Y1\n", false, 10, {{-5, 1, 0}}},
        read_case{"HeadersCarryNoPoint", "*HEADER X9 Y9\nX1 Y1\n", false, 10, {{1, 1, 0}}},
        read_case{"EndEndsTheProfile", "X1 Y1\n  **END\nX2 Y2\n", false, 10, {{1, 1, 0}}},
        read_case{"EndMustBeTheWholeFirstWord", "X1 Y1\n**ENDX\nX2 Y2\n", false, 10, {{1, 1, 0}, {2, 2, 0}}},
        // The comment's second and third 128-character pieces are point lines of their own.
        read_case{"LongLineCountsAsPieces", long_comment + "X1 Y1\n", false, 10, {{0, 0, 0}, {1, 1, 0}}},
        read_case{"RoomStopsReading", "X1\nX2\nX3\n", false, 2, {{1, 0, 0}, {2, 0, 0}}},
        read_case{"HeightsSeparatePoints", "X1 Y1 Z0\nX1 Y1 Z1\n", true, 10, {{1, 1, 0}, {1, 1, 1}}},
        read_case{"WithoutHeightsZIsIgnoredForDedup", "X1 Y1 Z0\nX1 Y1 Z1\n", false, 10, {{1, 1, 0}}},
        read_case{"NonFiniteNumbersAreNoValue", "X1 Y1\nX inf Y2\nX1 Y-nan\n", false, 10, {{1, 1, 0}, {1, 2, 0}}}));

TEST(PointLinesFrame, MappedValuesBecomeTheRunningCoordinates) {
    testkit::scratch_dir dir;
    testkit::write_file("p.prf", "X5 Y0\nY1\n");
    const vec3 origin{1, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, zero{0, 0, 0};
    csys_set_a(&origin, &x, &y, &z);
    ASSERT_EQ(csys_init(), 1);
    pt2 pts[4];
    const int n = pcurve_read_points(pts, nullptr, "p.prf", 4);
    // The frame is global and goes back to the origin before the points are checked, because a
    // failed ASSERT returns at once and would leave the shifted frame to later tests in the same
    // process.
    csys_set_a(&zero, &x, &y, &z);
    ASSERT_EQ(csys_init(), 1);
    ASSERT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(pts[0].x, 4);
    // The omitted X is the mapped 4, mapped again.
    EXPECT_DOUBLE_EQ(pts[1].x, 3);
    EXPECT_DOUBLE_EQ(pts[1].y, 1);
    EXPECT_EQ(pcurve_read_points(pts, nullptr, "missing.prf", 4), -1);
}

TEST(PointLinesFrame, FuzzedProfilesStayInsideTheRoom) {
    testkit::scratch_dir dir;
    const std::vector<std::string> corpus{"*PROFILE\nX1 Y2 Z3\nX4.5 Y-1e3\n**END\n", "X 1 Y 2\nX-3 Y+4 Z\n\n",
                                          long_comment + "X1e308 Y-1e-308\n**END extra\n"};
    std::mt19937 rng(42);
    const std::string alphabet = "XYZ*-+.e0123456789 \n\t**END";
    for (int round = 0; round < 300; ++round) {
        std::string text = corpus[static_cast<std::size_t>(round) % corpus.size()];
        const int edits = 1 + static_cast<int>(rng() % 12);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the length: insertion then appends, while erasing and
            // overwriting check for it. The + 1 also keeps the modulus above zero when the edits
            // have emptied the text.
            const std::size_t at = rng() % (text.size() + 1);
            switch (rng() % 3) {
                case 0:
                    text.insert(at, 1, alphabet[rng() % alphabet.size()]);
                    break;
                case 1:
                    if (at < text.size()) text.erase(at, 1);
                    break;
                default:
                    if (at < text.size()) text[at] = static_cast<char>(rng() % 256);
                    break;
            }
        }
        testkit::write_file("f.prf", text);
        std::vector<pt2> pts(6);
        std::vector<double> hs(6);
        const int n = pcurve_read_points(pts.data(), hs.data(), "f.prf", 5);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 5);
        for (int i = 0; i < n; ++i) {
            // An inserted digit can turn the corpus value 1e308 into 1e3080, which does not fit a
            // double. Such a number must not reach the arrays as infinity.
            EXPECT_TRUE(std::isfinite(pts[i].x) && std::isfinite(pts[i].y) && std::isfinite(hs[i]));
        }
    }
}

TEST(ProfileEval, EdgesOfTheParameterRange) {
    pcurve_owner c = owned_curve({{0, 0}, {10, 0}, {10, 5}});
    pt2 p{};
    EXPECT_DOUBLE_EQ(c->end, 15);
    // The parameter is the length along the polyline and the return value is the index of the
    // segment it falls on. A parameter 0.5e-5 before the start is still accepted as segment 0,
    // while 2e-5 beyond either end gives -1.
    EXPECT_EQ(pcurve_eval(c.get(), -0.5e-5, &p, nullptr), 0);
    EXPECT_EQ(pcurve_eval(c.get(), -2e-5, &p, nullptr), -1);
    EXPECT_EQ(pcurve_eval(c.get(), 15 + 2e-5, &p, nullptr), -1);
    EXPECT_EQ(pcurve_eval(c.get(), 12.5, &p, nullptr), 1);
    EXPECT_DOUBLE_EQ(p.x, 10);
    EXPECT_DOUBLE_EQ(p.y, 2.5);
    // The end itself belongs to the last segment, so the index is 1 and not the point index 2,
    // which has no segment after it.
    EXPECT_EQ(pcurve_eval(c.get(), 15, &p, nullptr), 1);
    EXPECT_DOUBLE_EQ(p.y, 5);
    EXPECT_EQ(pcurve_eval(c.get(), std::nan(""), &p, nullptr), -1);
    vec3 q{};
    EXPECT_EQ(pcurve_eval3(c.get(), 5, &q), -1);  // no heights

    pcurve_owner one = owned_curve({{3, 4}});
    EXPECT_EQ(one->end, 0);
    EXPECT_EQ(pcurve_eval(one.get(), 0, &p, nullptr), 0);
    EXPECT_DOUBLE_EQ(p.x, 3);

    const vec3 a{0, 0, 1}, b{4, 3, 3};
    pcurve_owner h(pcurve_from_points(&a, &b));
    // The parameter runs over the plan length only: (0, 0) to (4, 3) is 5 long, so 2.5 is halfway
    // and the height is 1 + 0.5 * (3 - 1) = 2. pcurve_length3 counts the height as well: 25 + 2 *
    // 2 = 29 under the root.
    ASSERT_EQ(pcurve_eval3(h.get(), 2.5, &q), 0);
    EXPECT_DOUBLE_EQ(q.z, 2);
    EXPECT_DOUBLE_EQ(pcurve_length3(h.get()), std::sqrt(29.0));
}

TEST(ProfileEval, DirectionAtTheEnds) {
    pt2 d{};
    pcurve_owner two = owned_curve({{0, 0}, {10, 0}});
    // At its end a line of two points gives no direction, while the three-point curve below does.
    // The values expected there are the unit vector of (10, 5), from points[0] to points[2], and
    // not the direction (0, 1) of the last segment.
    EXPECT_EQ(pcurve_direction_at(two.get(), 10, &d), -1);
    ASSERT_EQ(pcurve_direction_at(two.get(), -3, &d), 1);  // clamped to the start
    EXPECT_DOUBLE_EQ(d.x, 1);
    pcurve_owner three = owned_curve({{0, 0}, {10, 0}, {10, 5}});
    ASSERT_EQ(pcurve_direction_at(three.get(), 15, &d), 1);
    EXPECT_NEAR(d.x, 10 / std::sqrt(125.0), 1e-12);
    EXPECT_NEAR(d.y, 5 / std::sqrt(125.0), 1e-12);
    // At the vertex the target at the vertex itself is skipped.
    ASSERT_EQ(pcurve_direction_at(three.get(), 10, &d), 1);
    EXPECT_NEAR(d.x, 0, 1e-12);
    EXPECT_NEAR(d.y, 1, 1e-12);
    // Both points coincide, so there is no length to normalise by and the call has to fail.
    pcurve_owner dot = owned_curve({{1, 1}, {1, 1}});
    EXPECT_EQ(pcurve_direction_at(dot.get(), 0, &d), -1);
}

// step is the wanted piece length and margin widens the boxes on all four sides. pieces is the
// total over all intervals, and last is the expected box of the final piece only.
struct sample_case {
    const char* name;
    std::vector<pt2> points;
    char kind;
    double step;
    double margin;
    std::vector<boundary_interval> intervals;
    int pieces;
    pcurve_box last;
};
void PrintTo(const sample_case& c, std::ostream* os) { *os << c.name; }

class ProfileSample : public testing::TestWithParam<sample_case> {};

TEST_P(ProfileSample, PiecesAndTheirBoxes) {
    const sample_case& c = GetParam();
    pcurve_owner curve = owned_curve(c.points, c.kind);
    boundary_rec b{};
    std::vector<boundary_interval> intervals = c.intervals;
    b.interval_count = static_cast<std::int32_t>(intervals.size());
    b.intervals = intervals.empty() ? nullptr : intervals.data();
    counted_buffer_owner boxes(pcurve_sample(curve.get(), c.margin, &b, c.step));
    ASSERT_NE(boxes, nullptr);
    // The count is asserted before the last box is read, because that box is addressed by the
    // expected number and not by the returned one.
    ASSERT_EQ(boxes->count, c.pieces);
    const auto* all = static_cast<const pcurve_box*>(boxes->data);
    const pcurve_box& last = all[c.pieces - 1];
    EXPECT_NEAR(last.xmin, c.last.xmin, 1e-9);
    EXPECT_NEAR(last.ymin, c.last.ymin, 1e-9);
    EXPECT_NEAR(last.xmax, c.last.xmax, 1e-9);
    EXPECT_NEAR(last.ymax, c.last.ymax, 1e-9);
}

// StepThree cuts the length 10 at 3, 6 and 9, so the fourth piece is only 1 long.
// TinyStepCountsAsOne grows its last piece, 9 to 10, by the margin 0.5. IntervalsLimitTheRange
// agrees with cuts at 1, 3 and 5, counted from the first interval's start: the pieces inside the
// intervals are 1 to 2, 4 to 5 and 5 to 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileSample,
    testing::Values(sample_case{"StepOne", {{0, 0}, {10, 0}}, 'p', 1, 0, {}, 10, {9, 0, 10, 0}},
                    sample_case{"StepThree", {{0, 0}, {10, 0}}, 'p', 3, 0, {}, 4, {9, 0, 10, 0}},
                    sample_case{"TinyStepCountsAsOne", {{0, 0}, {10, 0}}, 'p', 1e-6, 0.5, {}, 10,
                                {8.5, -0.5, 10.5, 0.5}},
                    sample_case{"BoxCoversInnerPoints", {{0, 0}, {5, 3}, {10, 0}}, 'p', 100, 0, {}, 1, {0, 0, 10, 3}},
                    sample_case{"IntervalsLimitTheRange", {{0, 0}, {10, 0}}, 'p', 2, 0, {{1, 2}, {4, 6}}, 3,
                                {5, 0, 6, 0}},
                    sample_case{"CrossLineIsOnePiece", {{0, 0}, {10, 0}}, 'x', 1, 0, {}, 1, {0, 0, 10, 0}}));

TEST(ProfileSampleFail, TooFewPointsOrOutsideTheCurve) {
    pcurve_owner one = owned_curve({{0, 0}});
    EXPECT_EQ(pcurve_sample(one.get(), 0, nullptr, 1), nullptr);
    pcurve_owner line = owned_curve({{0, 0}, {10, 0}});
    boundary_rec b{};
    // The line ends at 10, so an interval up to 30 leaves it. The whole call then gives null, not
    // the part from 5 to 10.
    boundary_interval beyond{5, 30};
    b.interval_count = 1;
    b.intervals = &beyond;
    EXPECT_EQ(pcurve_sample(line.get(), 0, &b, 1), nullptr);
}

// offset_start and offset_end are the coordinate across the line at the start and at the far end
// of the sweep: y for kind 'x', x for kind 'y'. XForwardSide0 lies on y = -1 and sweeps up to 21.
struct cross_case {
    const char* name;
    char kind;
    int reverse, side;
    pt2 first, second;
    double offset_start, offset_end;
    pt2 shift;  // movement of the points by pcurve_offset(+1)
};
void PrintTo(const cross_case& c, std::ostream* os) { *os << c.name; }

class CrossLine : public testing::TestWithParam<cross_case> {};

// The boundary's box (0, 0)-(10, 20) grown by its offset 1: (-1, -1)-(11, 21).
TEST_P(CrossLine, StartsOnTheSideAndSweepsAcross) {
    const cross_case& c = GetParam();
    boundary_rec b{};
    b.xmin = 0;
    b.ymin = 0;
    b.xmax = 10;
    b.ymax = 20;
    b.contact_offset = 1;
    pcurve_owner curve(pcurve_new_xy(c.kind, &b, c.reverse, c.side));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->kind, c.kind);
    EXPECT_EQ(curve->points[0].x, c.first.x);
    EXPECT_EQ(curve->points[0].y, c.first.y);
    EXPECT_EQ(curve->points[1].x, c.second.x);
    EXPECT_EQ(curve->points[1].y, c.second.y);
    EXPECT_EQ(curve->offset_start, c.offset_start);
    EXPECT_EQ(curve->offset_end, c.offset_end);
    EXPECT_EQ(curve->box[0], -1);
    EXPECT_EQ(curve->box[3], 21);
    // A positive distance moves the line from offset_start towards offset_end, into the box, in
    // all eight cases: from -1 towards 21 is a step of +1, from 21 towards -1 a step of -1.
    ASSERT_EQ(pcurve_offset(curve.get(), 1), 0);
    EXPECT_DOUBLE_EQ(curve->points[0].x, c.first.x + c.shift.x);
    EXPECT_DOUBLE_EQ(curve->points[0].y, c.first.y + c.shift.y);
    EXPECT_DOUBLE_EQ(curve->points[1].y, c.second.y + c.shift.y);
    // Loading puts the line back where it started.
    ASSERT_EQ(pcurve_load(curve.get()), 0);
    EXPECT_EQ(curve->points[0].x, c.first.x);
    EXPECT_EQ(curve->points[0].y, c.first.y);
    EXPECT_EQ(curve->points[1].x, c.second.x);
    EXPECT_EQ(curve->points[1].y, c.second.y);
}

// Side 0 puts the sweep to the left of the line's direction, side 1 to the right. Reversing turns
// the direction round, so with the same side the line starts on the opposite edge: XForwardSide0
// runs in +x along the bottom and sweeps up, XReverseSide0 runs in -x along the top and sweeps
// down.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrossLine,
    testing::Values(cross_case{"XForwardSide0", 'x', 0, 0, {-1, -1}, {11, -1}, -1, 21, {0, 1}},
                    cross_case{"XForwardSide1", 'x', 0, 1, {-1, 21}, {11, 21}, 21, -1, {0, -1}},
                    cross_case{"XReverseSide0", 'x', 1, 0, {11, 21}, {-1, 21}, 21, -1, {0, -1}},
                    cross_case{"XReverseSide1", 'x', 1, 1, {11, -1}, {-1, -1}, -1, 21, {0, 1}},
                    cross_case{"YForwardSide0", 'y', 0, 0, {11, -1}, {11, 21}, 11, -1, {-1, 0}},
                    cross_case{"YForwardSide1", 'y', 0, 1, {-1, -1}, {-1, 21}, -1, 11, {1, 0}},
                    cross_case{"YReverseSide0", 'y', 1, 0, {-1, 21}, {-1, -1}, -1, 11, {1, 0}},
                    cross_case{"YReverseSide1", 'y', 1, 1, {11, 21}, {11, -1}, 11, -1, {-1, 0}}));

TEST(ProfileConstruct, WrongBoxKindAndAngledLine) {
    boundary_rec b{};
    EXPECT_EQ(pcurve_new_xy('p', &b, 0, 0), nullptr);
    EXPECT_EQ(pcurve_new_xy('x', nullptr, 0, 0), nullptr);
    // A 4 x 2 rectangle starting at (1, 1). Angle 0: the line runs along the bottom edge and
    // sweeps across the height; angle 90 degrees: up the right edge, sweeping across the width.
    seg2 segs[4] = {{1, 1, 5, 1}, {5, 1, 5, 3}, {5, 3, 1, 3}, {1, 3, 1, 1}};
    // The box fields of b stay zero: pcurve_new_at_angle takes the extent from the segments, where
    // pcurve_new_xy uses the box.
    b.segment_count = 4;
    b.segments = segs;
    pcurve_owner flat(pcurve_new_at_angle(0, &b, 1, 1));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->kind, 'p');
    EXPECT_DOUBLE_EQ(flat->points[0].x, 1);
    EXPECT_DOUBLE_EQ(flat->points[1].x, 5);
    EXPECT_DOUBLE_EQ(flat->points[1].y, 1);
    EXPECT_DOUBLE_EQ(flat->offset_end, 2);
    // reverse is stored, but the points still run from x = 1 to x = 5, unlike those of
    // pcurve_new_xy, which come out swapped.
    EXPECT_EQ(flat->reverse, 1);
    pcurve_owner up(pcurve_new_at_angle(std::acos(-1.0) / 2, &b, 0, 0));
    EXPECT_NEAR(up->points[0].x, 5, 1e-12);
    EXPECT_NEAR(up->points[0].y, 1, 1e-12);
    EXPECT_NEAR(up->points[1].y, 3, 1e-12);
    EXPECT_NEAR(up->offset_end, 4, 1e-12);
}

TEST(ProfileConstruct, FromMacroAndPointList) {
    vec3 pts[3] = {{0, 0, 5}, {1, 0, 4}, {3, 0, 2}};
    const auto macro_of = [&pts](std::int32_t type, std::int32_t count) {
        link_macro m{};
        m.type = type;
        m.capacity = 3;
        m.count = count;
        m.points = pts;
        return m;
    };
    link_macro approach = macro_of(link_macro_approach, 3);
    pcurve_owner a(pcurve_from_curve(&approach));
    ASSERT_NE(a, nullptr);
    // An approach is turned round: the macro's last point (3, 0, 2) comes first, and the heights
    // turn with the points. A retract keeps the macro's order.
    EXPECT_EQ(a->points[0].x, 3);
    EXPECT_EQ(a->heights[0], 2);
    link_macro retract = macro_of(link_macro_retract, 3);
    pcurve_owner r(pcurve_from_curve(&retract));
    EXPECT_EQ(r->points[0].x, 0);
    EXPECT_EQ(r->heights[2], 2);
    link_macro other = macro_of(7, 3);
    EXPECT_EQ(pcurve_from_curve(&other), nullptr);
    link_macro empty = macro_of(link_macro_retract, 0);
    EXPECT_EQ(pcurve_from_curve(&empty), nullptr);

    point_list* list = plist_new(4, 0);
    for (const vec3& p : pts) plist_append(list, 0, &p, 0, nullptr, 0);
    pcurve_owner l(pcurve_from_plist(list));
    // The list is freed before the curve is read, so the curve must hold its own points and
    // heights. Its end is 1 + 2 = 3, the plan length without the falling height.
    plist_free(list);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->count, 3);
    EXPECT_EQ(l->owns_points, 1);
    EXPECT_DOUBLE_EQ(l->end, 3);
    EXPECT_EQ(l->heights[1], 4);
}

TEST(ProfileMove, PolylineOffsetBySideAndReverse) {
    pcurve_owner c = owned_curve({{0, 0}, {10, 0}});
    const pt2* before = c->points;
    ASSERT_EQ(pcurve_offset(c.get(), 0), 0);
    EXPECT_EQ(c->points, before);
    ASSERT_EQ(pcurve_offset(c.get(), 1), 0);
    EXPECT_DOUBLE_EQ(c->points[0].y, 1);  // left of the direction
    c->side = 1;
    ASSERT_EQ(pcurve_offset(c.get(), 1), 0);
    EXPECT_DOUBLE_EQ(c->points[0].y, 0);
    pcurve_owner one = owned_curve({{0, 0}});
    EXPECT_EQ(pcurve_offset(one.get(), 1), -1);
    c->kind = 'q';
    EXPECT_EQ(pcurve_offset(c.get(), 1), -1);
    EXPECT_EQ(pcurve_offset(nullptr, 1), -1);

    pcurve_owner r = owned_curve({{0, 0}, {3, 4}, {3, 10}});
    pcurve_reverse(r.get());
    EXPECT_EQ(r->points[0].y, 10);
    // The reversed points are (3, 10), (3, 4) and (0, 0). The running lengths are measured again
    // from the new start: 6, then 6 + 5 = 11, where they were 5 and 11 before.
    EXPECT_DOUBLE_EQ(r->lengths[1], 6);
    EXPECT_DOUBLE_EQ(r->lengths[2], 11);
    int n = 0;
    seg2* segs = pcurve_to_segments(r.get(), 8, &n);
    ASSERT_EQ(n, 2);
    // The last segment now runs from (3, 4) to (7, 0), so its length is sqrt(16 + 16). The end
    // becomes 6 + sqrt(32) only if pcurve_set_segments measures the curve again.
    segs[1].x2 = 7;
    ASSERT_EQ(pcurve_set_segments(r.get(), segs, 2), 1);
    sys_free(segs);
    EXPECT_DOUBLE_EQ(r->end, 6 + std::sqrt(32.0));
}

TEST(ProfileMove, ReloadReadsTheFileAgain) {
    testkit::scratch_dir dir;
    testkit::write_file("three.prf", "*P\nX0 Y0\nX10 Y0\nX10 Y10\n**END\n");
    // A curve over the caller's two points, named after a file with more: the reload goes
    // into an array of the curve's own and leaves the caller's points alone.
    pt2 mine[2] = {{5, 5}, {6, 6}};
    pcurve_owner c(pcurve_new(mine, 2, 'p'));
    std::snprintf(c->name, sizeof c->name, "%s", "three.prf");
    c->reverse = 1;
    ASSERT_EQ(pcurve_load(c.get()), 0);
    EXPECT_EQ(mine[0].x, 5);
    EXPECT_EQ(c->owns_points, 1);
    ASSERT_EQ(c->count, 3);
    EXPECT_EQ(c->points[0].y, 10);
    EXPECT_DOUBLE_EQ(c->end, 20);
    // Offset at load by offset_start, without the side's sign.
    c->reverse = 0;
    c->side = 1;
    c->offset_start = 1;
    ASSERT_EQ(pcurve_load(c.get()), 0);
    EXPECT_DOUBLE_EQ(c->points[0].y, 1);
    EXPECT_DOUBLE_EQ(c->points[c->count - 1].x, 9);
    // A caller's array that holds every line is read into.
    pt2 roomy[8] = {};
    // The count of 8 stands for the array's room here and becomes 3 after the load. The file has
    // five lines with its header and end mark, which fit in 8 but not in the two points of the
    // first curve.
    pcurve_owner d(pcurve_new(roomy, 8, 'e'));
    std::snprintf(d->name, sizeof d->name, "%s", "three.prf");
    ASSERT_EQ(pcurve_load(d.get()), 0);
    EXPECT_EQ(d->points, roomy);
    EXPECT_EQ(d->count, 3);
    EXPECT_EQ(roomy[1].x, 10);
    std::snprintf(d->name, sizeof d->name, "%s", "gone.prf");
    // A failed load reports -1 and leaves the count of the previous load in place.
    EXPECT_EQ(pcurve_load(d.get()), -1);
    EXPECT_EQ(d->count, 3);
}

}  // namespace
}  // namespace tarnwick
