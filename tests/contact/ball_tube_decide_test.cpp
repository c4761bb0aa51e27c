// A ball scan reads the tube test's outcome off the distance its lift bound computed when that
// distance leaves no doubt. Such a reading must agree with the tube test itself, bit for bit
// of its outcome: spheres placed around random lines at and a hair either side of the tube's
// border (the band where the two distances round differently), with directions off unit
// length by up to what the filter accepts, near the origin, at micrometre and at survey scale.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "contact/tool_contact.h"
#include "geom/types.h"
#include "testkit/geom_kit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

struct decide_case {
    const char* name;
    vec3 origin;
    double radius;
    double span;  // how far starts, reaches and spheres spread about the origin
    bool settles;  // the radius is large enough against the span for clear cases to be read off
};

struct decide_tally {
    int decided = 0, undecided = 0, differ = 0;
};

void td_compare(decide_tally* a, const ball_box_filter& f, double reach, const tri_sphere& t, const vec3& s,
             const vec3& d, double r) {
    const int got = ball_tube_decided(f, reach, t);
    if (got < 0) {
        ++a->undecided;
        return;
    }
    ++a->decided;
    const bool want = ball_tube_clear(t, s, d, r);
    if ((got == 1) != want) {
        ++a->differ;
        ADD_FAILURE() << "start (" << s.x << ", " << s.y << ", " << s.z << ") direction (" << d.x << ", " << d.y
                      << ", " << d.z << ") reach " << reach << " centre (" << t.g.x << ", " << t.g.y << ", "
                      << t.g.z << ") spread " << t.spread << ": read " << got << ", the test " << want;
    }
}

class BallTubeDecided : public testing::TestWithParam<decide_case> {};

TEST_P(BallTubeDecided, AgreesWithTheTubeTestAtItsBorder) {
    const decide_case& c = GetParam();
    const double r = c.radius;
    const tool_shape ball = testkit::ball_tool(r);
    std::mt19937 rng(7u);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    decide_tally a;
    for (int k = 0; k < 3000; ++k) {
        vec3 d = testkit::v_unit({u(rng), u(rng), u(rng)});
        if (k % 4 == 0) d = {0.0, 0.0, -1.0};
        // Off unit length by up to the filter's tolerance (a filter that refuses is off).
        if (k % 3 == 1) d = testkit::v_times(d, 1.0 + 4.9e-13 * u(rng));
        const vec3 s = testkit::v_add(c.origin, {c.span * u(rng), c.span * u(rng), c.span * u(rng)});
        const double reach = c.span * u(rng);
        const ball_box_filter f = ball_box_filter_make(&ball, s, d, reach);
        if (!f.bounds) continue;
        // A sphere centre at a chosen distance from the line, ahead of or behind P.
        const vec3 side = testkit::v_unit(testkit::v_cross(d, {u(rng), u(rng), u(rng)}));
        const double spread = r * (k % 5 == 0 ? 0.0 : 2.0 * u01(rng));
        const double along = c.span * u(rng);
        for (const double rel : {-1e-2, -1e-5, -1e-7, -1e-9, -1e-12, 0.0, 1e-12, 1e-9, 1e-7, 1e-5, 1e-2}) {
            // The border of the tube test: radius + its absolute slack; rel of the coordinates
            // either side of it, where the two distances' roundings differ.
            const double across = r + spread + 1e-6 + rel * (c.span + std::fabs(c.origin.x) + r);
            const tri_sphere t{testkit::v_add(testkit::v_add(s, testkit::v_times(d, reach + along)), testkit::v_times(side, across)), spread};
            td_compare(&a, f, reach, t, s, d, r);
        }
        if (!c.settles) continue;
        // Clearly inside and clearly outside: these the reading settles.
        const int inside =
            ball_tube_decided(f, reach, tri_sphere{testkit::v_add(testkit::v_add(s, testkit::v_times(d, along)), testkit::v_times(side, 0.5 * r)), spread});
        const int outside = ball_tube_decided(
            f, reach, tri_sphere{testkit::v_add(testkit::v_add(s, testkit::v_times(d, along)), testkit::v_times(side, 3.0 * r + spread)), spread});
        EXPECT_EQ(inside, 0);
        EXPECT_EQ(outside, 1);
    }
    EXPECT_EQ(a.differ, 0);
    EXPECT_GT(a.decided, 0);
    EXPECT_GT(a.undecided, 0);
}

TEST(BallTubeDecided, LeavesEverythingToTheTestWithoutLiftBounds) {
    const vec3 s{1.0, 2.0, 3.0};
    const tri_sphere t{{1.0, 2.0, 0.0}, 0.1};
    // Not a ball, and a direction that is no unit vector: no bounds, nothing read off.
    EXPECT_EQ(ball_tube_decided(ball_box_filter_make(nullptr, s, {0.0, 0.0, -1.0}, 1.0), 1.0, t), -1);
    const tool_shape ball = testkit::ball_tool(1.0);
    EXPECT_EQ(ball_tube_decided(ball_box_filter_make(&ball, s, {0.0, 0.0, -2.0}, 1.0), 1.0, t), -1);
    // A reach that is no number leaves the filter without bounds too.
    EXPECT_EQ(ball_tube_decided(ball_box_filter_make(&ball, s, {0.0, 0.0, -1.0}, NAN), NAN, t), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, BallTubeDecided,
    testing::Values(decide_case{"unit_ball", {0.0, 0.0, 0.0}, 1.0, 20.0, true},
                    decide_case{"micrometre", {0.002, -0.001, 0.003}, 5e-4, 2e-3, true},
                    decide_case{"long_reach", {10.0, 20.0, 30.0}, 2.0, 1000.0, true},
                    decide_case{"needle", {-3.0, 7.0, 1.0}, 1e-3, 1000.0, false},
                    decide_case{"survey_coordinates", {659531.0, 4751300.0, 809.0}, 2.5, 50.0, true}),
    [](const testing::TestParamInfo<decide_case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tarnwick
