// The earlier release's cone edge contact: the cone height at the point at 3D distance h along
// the edge (h the XY distance from the start to the axis's foot), and its refusals. Expected
// heights are worked out here from the cone's line z = h1 + (h2 - h1)(d - r1)/(r2 - r1).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "contact/drop_query.h"

namespace tarnwick {
namespace {

// Axis at the origin; r1 1 at h1 0, r2 5 at h2 4 (a 45 degree cone) unless a case says else.
struct cone_nearest_case {
    const char* name;
    vec3 e0, e1;
    double r2;
    int result;
    vec3 point;  // the evaluated point when result is 1
};

double cone_height_at(const cone_values& c, const vec3& p) {
    const double d = std::hypot(p.x - c.x, p.y - c.y);
    return p.z - (c.h1 + (c.h2 - c.h1) * (d - c.r1) / (c.r2 - c.r1));
}

class ConeEdgeNearest : public ::testing::TestWithParam<cone_nearest_case> {};

TEST_P(ConeEdgeNearest, EvaluatesOnePointOfTheEdge) {
    const cone_nearest_case& c = GetParam();
    const cone_values cv{0.0, 0.0, 1.0, c.r2, 0.0, c.r2 - 1.0};
    double h = -1e9;
    vec3 at{};
    ASSERT_EQ(cone_edge_contact_nearest(cv, &c.e0, &c.e1, &h, &at), c.result) << c.name;
    if (c.result == 1) {
        EXPECT_NEAR(at.x, c.point.x, 1e-9) << c.name;
        EXPECT_NEAR(at.y, c.point.y, 1e-9) << c.name;
        EXPECT_NEAR(at.z, c.point.z, 1e-9) << c.name;
        EXPECT_NEAR(h, cone_height_at(cv, c.point), 1e-9) << c.name;
        // Reversing the edge lays h off from the other end: same point only when level.
        double hr = 0.0;
        if (cone_edge_contact_nearest(cv, &c.e1, &c.e0, &hr) == 1 && c.e0.z == c.e1.z) {
            EXPECT_NEAR(hr, h, 1e-9) << c.name;
        }
    } else {
        EXPECT_EQ(h, -1e9) << c.name;  // untouched
    }
}

// The rising edge from (-4, 3, 0) to (4, 3, 8): XY foot at x 0 (h = 4), 3D length 8 sqrt 2, so
// the point lies 4 / (8 sqrt 2) of the way along: (-4 + 2 sqrt 2, 3, 2 sqrt 2), not at the foot
// (0, 3, 4).
const double s2 = 2.0 * std::sqrt(2.0);

INSTANTIATE_TEST_SUITE_P(
    Table, ConeEdgeNearest,
    ::testing::Values(
        cone_nearest_case{"level edge at its foot", {-4, 3, 2}, {4, 3, 2}, 5.0, 1, {0, 3, 2}},
        cone_nearest_case{"rising edge at 3D distance h", {-4, 3, 0}, {4, 3, 8}, 5.0, 1, {-4 + s2, 3, s2}},
        cone_nearest_case{"falling edge", {4, 3, 8}, {-4, 3, 0}, 5.0, 1, {4 - s2, 3, 8 - s2}},
        cone_nearest_case{"vertical edge", {0, 3, 0}, {0, 3, 5}, 5.0, 0, {}},
        cone_nearest_case{"line inside r1", {-4, 0.5, 0}, {4, 0.5, 0}, 5.0, 0, {}},
        cone_nearest_case{"line beyond r2", {-4, 6, 0}, {4, 6, 0}, 5.0, 0, {}},
        cone_nearest_case{"foot before the start", {1, 3, 0}, {4, 3, 0}, 5.0, 0, {}},
        cone_nearest_case{"foot at the start", {0, 3, 0}, {4, 3, 0}, 5.0, 0, {}},
        cone_nearest_case{"foot past the end", {-4, 3, 0}, {-1, 3, 0}, 5.0, 0, {}},
        // Steep edge: the foot distance 3 lies in [1, 4], but the point laid off along the
        // edge lies 4.69 from the axis, outside r2 4.
        cone_nearest_case{"steep edge point outside r2", {-4, 3, 0}, {4, 3, 80}, 4.0, 0, {}}),
    [](const auto& p) {
        std::string n = p.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

TEST(ConeEdgeNearest, NotEvaluatedAtTheXYFoot) {
    // The foot (0, 3, 4) of the rising edge would give 4 - (3 - 1) = 2; the point at 3D
    // distance h lies lower on the edge and farther from the axis.
    const cone_values cv{0.0, 0.0, 1.0, 5.0, 0.0, 4.0};
    const vec3 e0{-4, 3, 0}, e1{4, 3, 8};
    double h = 0.0;
    ASSERT_EQ(cone_edge_contact_nearest(cv, &e0, &e1, &h), 1);
    EXPECT_LT(h, 2.0 - 0.5);
    EXPECT_NEAR(h, s2 - std::hypot(4.0 - s2, 3.0) + 1.0, 1e-9);
}

}  // namespace
}  // namespace tarnwick
