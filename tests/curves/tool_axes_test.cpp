// Tool axes along point lists: tilt towards the side's normal on straight and closed circular
// paths, the two-point case that is not smoothed, the unwrapping of azimuths across +-180
// degrees, the three axis types and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "curves/tool_axes.h"
#include "testkit/geom_kit.h"
#include "geom/plist.h"

namespace {

using namespace tarnwick;
using testkit::expect_vec;

using std::numbers::pi;

// The flag decides whether the list has room for the axis vectors, which the axis functions write
// to.
plist_owner path_of(const std::vector<vec3>& pts, bool with_vectors = true) {
    plist_owner l(plist_new(static_cast<std::int32_t>(pts.size()), with_vectors ? 1 : 0));
    for (const vec3& p : pts) (void)plist_append(l.get(), 0, &p, 0, nullptr, 0);
    (void)plist_param_by_length(l.get());
    // The parameters now hold the running path length, starting at 0. Tests that need other values
    // overwrite them afterwards.
    return l;
}

// There are n + 1 points: the last repeats the first and closes the circle, though only up to
// rounding, since sin(2 * pi) is not exactly 0 in floating point.
std::vector<vec3> axes_circle(int n, double r) {
    std::vector<vec3> pts;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * pi * i / n;
        pts.push_back({r * std::cos(a), r * std::sin(a), 1.0});
    }
    return pts;
}

// Side 1 means left of the direction of travel, which is +y for a path along +x. Any other value
// means right.
struct side_case {
    const char* name;
    int side;
    double ny;  // y of the horizontal normal for a path along +x
};
void PrintTo(const side_case& c, std::ostream* os) { *os << c.name; }

class ToolAxesStraight : public ::testing::TestWithParam<side_case> {};

TEST_P(ToolAxesStraight, EqualAxesTiltedTowardsTheSide) {
    std::vector<vec3> pts;
    // The path climbs by 0.5 per step, yet the expected axes have no x component: only the
    // horizontal direction of travel counts, and the tilt is measured from the vertical. With tilt
    // 0.3 the left axis is about (0, 0.296, 0.955).
    for (int i = 0; i <= 10; ++i) pts.push_back({double(i), 0, 0.5 * i});
    auto l = path_of(pts);
    const double tilt = 0.3;
    ASSERT_EQ(polyline_tool_axes(l.get(), 2.0, GetParam().side, tilt), 1);
    for (int i = 0; i < l->count; ++i) {
        expect_vec(l->vectors[i], {0, std::sin(tilt) * GetParam().ny, std::cos(tilt)}, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, ToolAxesStraight,
                         ::testing::Values(side_case{"Left", 1, 1.0}, side_case{"Right", 0, -1.0},
                                           side_case{"AnyOtherIsRight", 5, -1.0}),
                         [](const ::testing::TestParamInfo<side_case>& param_info) {
                             return std::string(param_info.param.name);
                         });

// The 72 steps turn the path by 5 degrees each, which sets the scale of the tolerance. The loop
// includes both copies of the closing point, so an axis that went wrong at the seam would show.
TEST(ToolAxes, ClosedCircleAxesAreRadialAtEveryPoint) {
    auto l = path_of(axes_circle(72, 10.0));
    const double tilt = 0.4;
    ASSERT_EQ(polyline_tool_axes(l.get(), 1.5, 1, tilt), 1);
    for (int i = 0; i < l->count; ++i) {
        const vec3& p = l->points[i];
        const vec3& v = l->vectors[i];
        // The horizontal part of a unit axis is the sine of its tilt, about 0.389 for 0.4. It is
        // well above 0, so dividing by it below is possible.
        const double h = std::hypot(v.x, v.y);
        // Left of a counter-clockwise circle is its centre; smoothing moves angles 5 degrees at most.
        const double inward = -(v.x * p.x + v.y * p.y) / (h * std::hypot(p.x, p.y));
        // This is the cosine of the angle between the axis in plan and the direction to the
        // centre, so a larger value means a better aligned axis.
        EXPECT_GT(inward, std::cos(5.01 * pi / 180)) << i;
        EXPECT_NEAR(std::hypot(h, v.z), 1.0, 1e-12);
        EXPECT_NEAR(std::atan2(h, v.z), tilt, 5.01 * pi / 180) << i;
    }
}

TEST(ToolAxes, TwoPointsAreNotSmoothed) {
    auto two = path_of({{0, 0, 0}, {3, 4, 0}});
    // The true parameters would be 0 and 5. These differ from them, so a recalculation of the
    // lengths would be noticed.
    two->params[0] = 5.0;
    two->params[1] = 7.0;
    ASSERT_EQ(polyline_tool_axes(two.get(), 1.0, 1, 0.5), 1);
    EXPECT_EQ(two->params[1], 7.0);  // smoothing would have set the lengths
    // The direction is (0.6, 0.8) and its left normal (-0.8, 0.6). With tilt 0.5 the axis is about
    // (-0.384, 0.288, 0.878).
    expect_vec(two->vectors[0], {std::sin(0.5) * -0.8, std::sin(0.5) * 0.6, std::cos(0.5)}, 1e-12);

    auto three = path_of({{0, 0, 0}, {3, 4, 0}, {6, 8, 0}});
    // From three points on the axes are smoothed, which first sets the parameters to the path
    // lengths: 5 + 5 = 10 replaces the 99.
    three->params[2] = 99.0;
    ASSERT_EQ(polyline_tool_axes(three.get(), 1.0, 1, 0.5), 1);
    EXPECT_DOUBLE_EQ(three->params[2], 10.0);
}

TEST(ToolAxesSmooth, AzimuthAcrossMinusPlus180HasNoJump) {
    // Azimuths 170 .. -170 degrees through 180, constant elevation.
    std::vector<vec3> pts;
    // Even spacing and even azimuth steps make the angle a straight line over the path length,
    // which smoothing should leave as it is.
    for (int i = 0; i < 9; ++i) pts.push_back({double(i), 0, 0});
    auto l = path_of(pts);
    std::vector<vec3> before;
    for (int i = 0; i < l->count; ++i) {
        // The azimuth runs from 170 to 190 degrees, but an arctangent reads 182.5 as -177.5.
        // Averaging 177.5 with -177.5 without unwrapping would give 0, an axis pointing the
        // opposite way in plan.
        const double az = (170.0 + 2.5 * i) * pi / 180;
        const double el = 60.0 * pi / 180;
        l->vectors[i] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
        // Smoothing overwrites the vectors in place, so the input has to be kept for the
        // comparison.
        before.push_back(l->vectors[i]);
    }
    ASSERT_EQ(polyline_smooth_axes(l.get(), 10.0, 3), 1);
    for (int i = 0; i < l->count; ++i) expect_vec(l->vectors[i], before[static_cast<std::size_t>(i)], 1e-6);
}

// The type selects how an axis is split into the values that are smoothed. A constant axis must
// come back from each of them.
class ToolAxesSmoothTypes : public ::testing::TestWithParam<int> {};

TEST_P(ToolAxesSmoothTypes, ConstantAxisStays) {
    // The steps are uneven, 1, sqrt(2), 1 and sqrt(5), so weights that do not add up to one would
    // change the axis. The axis itself has length 1: 0.09 + 0.16 + 0.75.
    auto l = path_of({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}, {4, 3, 0}});
    const vec3 axis{0.3, -0.4, std::sqrt(0.75)};
    for (int i = 0; i < l->count; ++i) l->vectors[i] = axis;
    ASSERT_EQ(polyline_smooth_axes(l.get(), 4.0, GetParam()), 1);
    for (int i = 0; i < l->count; ++i) expect_vec(l->vectors[i], axis, 1e-9);
}

// Type 0 lies outside the three axis types and is still accepted.
INSTANTIATE_TEST_SUITE_P(Types, ToolAxesSmoothTypes, ::testing::Values(1, 2, 3, 0));

TEST(ToolAxesSmooth, RepeatedPointFailsAndKeepsTheAxes) {
    auto l = path_of({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    // The axes differ from point to point, so a partly written result could not pass for the
    // input.
    for (int i = 0; i < l->count; ++i) l->vectors[i] = {0, std::sin(0.1 * i), std::cos(0.1 * i)};
    EXPECT_EQ(polyline_smooth_axes(l.get(), 10.0, 3), axes_smooth_failed);
    EXPECT_DOUBLE_EQ(l->vectors[3].y, std::sin(0.3));
    auto bare = path_of({{0, 0, 0}, {1, 0, 0}}, false);
    EXPECT_EQ(polyline_smooth_axes(bare.get(), 10.0, 3), -1);
}

struct failure_case {
    const char* name;
    std::vector<vec3> pts;
    bool vectors;
    double window;
    double tilt;
};
void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }

class ToolAxesFailure : public ::testing::TestWithParam<failure_case> {};

// The side is 1 in every case; the refusal comes from the path, the window, the tilt or the
// missing vectors.
TEST_P(ToolAxesFailure, Refused) {
    auto l = path_of(GetParam().pts, GetParam().vectors);
    EXPECT_EQ(polyline_tool_axes(l.get(), GetParam().window, 1, GetParam().tilt), -1);
}

// Tilts of 0 and pi leave the axis no horizontal part to turn towards the side. A single point and
// a pure plunge have no horizontal direction of travel, so no side normal exists. A window of 0 is
// refused even though two points would not be smoothed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolAxesFailure,
    ::testing::Values(failure_case{"Vertical", {{0, 0, 0}, {5, 0, 0}}, true, 1.0, 0.0},
                      failure_case{"UpsideDown", {{0, 0, 0}, {5, 0, 0}}, true, 1.0, pi},
                      failure_case{"NoSecondVectors", {{0, 0, 0}, {5, 0, 0}}, false, 1.0, 0.3},
                      failure_case{"NoWindow", {{0, 0, 0}, {5, 0, 0}}, true, 0.0, 0.3},
                      failure_case{"OnePoint", {{0, 0, 0}}, true, 1.0, 0.3},
                      failure_case{"PlungeOnly", {{1, 1, 0}, {1, 1, -5}, {1, 1, -9}}, true, 1.0, 0.3}),
    [](const ::testing::TestParamInfo<failure_case>& param_info) { return std::string(param_info.param.name); });

}  // namespace
