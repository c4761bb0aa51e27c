// The tool path verifier itself: a rapid move that passes through the part between two
// positions clear of it is found only when rapid moves are sampled, and the report names it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "testkit/pof_verify.h"

namespace {

// A 10 x 10 x 10 cube at the origin, two triangles a side.
testkit::stl_mesh unit_box() {
    testkit::stl_mesh m;
    const double s = 10.0;
    auto quad = [&m](testkit::vec a, testkit::vec b, testkit::vec c, testkit::vec d) {
        m.tris.push_back({a, b, c});
        m.tris.push_back({a, c, d});
    };
    quad({0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0});
    quad({0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s});
    quad({0, 0, 0}, {s, 0, 0}, {s, 0, s}, {0, 0, s});
    quad({0, s, 0}, {s, s, 0}, {s, s, s}, {0, s, s});
    quad({0, 0, 0}, {0, s, 0}, {0, s, s}, {0, 0, s});
    quad({s, 0, 0}, {s, s, 0}, {s, s, s}, {s, 0, s});
    m.lo = {0, 0, 0};
    m.hi = {s, s, s};
    return m;
}

}  // namespace

TEST(PofVerify, RapidThroughThePartShowsOnlyWithRapidSampling) {
    // Feed down beside the cube, a rapid across it at half height, a feed away: every end
    // point is 3 off the cube, the rapid's middle lies inside it.
    const testkit::pof_text t = testkit::pof_parse(
        "31: oL[1]( x[/-3] y[/5] z[/20] )\n"
        "31: oL[#]( z[/5] )\n"
        "31: oM[#]( x[/13] )\n"
        "31: oL[#]( z[/20] )\n");
    ASSERT_EQ(t.moves.size(), 4U);
    const testkit::stl_mesh box = unit_box();
    struct check_case {
        bool feed_only;
        double feed_step, rapid_step;
        double min_distance;
        std::size_t worst_line;
    };
    const check_case cases[] = {
        {true, 0.5, 0.0, 3.0, 2},   // rapid left out altogether
        {false, 0.5, 0.0, 3.0, 2},  // rapid end point only
        {true, 0.5, 0.5, 0.0, 3},   // rapid sampled: through the cube
        {false, 0.0, 4.0, 1.0, 3},  // step 4: samples at x = 1, 5, 9, each 1 off a side
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.feed_only << " " << c.feed_step << " " << c.rapid_step);
        const testkit::gouge_result g = testkit::pof_gouge_check(t, box, 0.0, c.feed_only, c.feed_step, c.rapid_step);
        EXPECT_NEAR(g.min_distance, c.min_distance, 1e-9);
        EXPECT_EQ(t.moves[g.worst].line, c.worst_line);
    }
    const testkit::gouge_result g = testkit::pof_gouge_check(t, box, 0.0, true, 0.5, 0.5);
    EXPECT_EQ(testkit::gouge_where(t, g), "line 3 (rapid): 31: oM[#]( x[/13] )");
}

TEST(PofVerify, SampleSpacingAndTipOffset) {
    // Over the cube's top: a feed 1 above it from x = -3 to 13 (its end points 3 off the edges)
    // and a rapid 2 above it back. Feed pieces are whole steps (under two steps long: none at
    // 16 / 9), rapid pieces at most a step (a sample at x = 5 at step 9). With tool tips the
    // centres lie the offset higher.
    const testkit::pof_text t = testkit::pof_parse(
        "31: oL[1]( x[/-3] y[/5] z[/11] )\n"
        "31: oL[#]( x[/13] )\n"
        "31: oL[#]( z[/12] )\n"
        "31: oM[#]( x[/-3] )\n");
    const testkit::stl_mesh box = unit_box();
    struct check_case {
        double tip, feed_step, rapid_step;
        double min_distance;
        std::size_t worst_line;
    };
    const check_case cases[] = {
        {0.0, 0.0, 0.0, std::hypot(3.0, 1.0), 1},
        {0.0, 8.0, 0.0, 1.0, 2},
        {0.0, 9.0, 0.0, std::hypot(3.0, 1.0), 1},
        {0.0, 9.0, 9.0, 2.0, 4},
        {2.0, 0.0, 0.25, 4.0, 4},  // feeds by end points only (3 up, 3 out): the rapid 4 over the top
        {2.0, 8.0, 0.25, 3.0, 2},
        {4.0, 0.0, 0.25, std::hypot(3.0, 5.0), 1},
        {-1.5, 0.0, 0.25, 0.5, 4},  // centres under the tips: the rapid 0.5 over the top
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tip << " " << c.feed_step << " " << c.rapid_step);
        const testkit::gouge_result g = testkit::pof_gouge_check(t, box, c.tip, true, c.feed_step, c.rapid_step);
        EXPECT_NEAR(g.min_distance, c.min_distance, 1e-9);
        EXPECT_EQ(t.moves[g.worst].line, c.worst_line);
    }
    EXPECT_EQ(testkit::gouge_where(t, testkit::gouge_result{}), "line 1 (feed): 31: oL[1]( x[/-3] y[/5] z[/11] )");
}

TEST(PofVerify, WholeJobDistancesAreThoseOfThePlainLoop) {
    // A wavy surface of 1800 triangles and positions above, below and beside it: the check of
    // a job finds the same distance for each position as the loop over every triangle.
    testkit::stl_mesh wave;
    const auto height = [](double x, double y) { return 3.0 * std::sin(0.4 * x) * std::cos(0.3 * y); };
    for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 30; ++j) {
            const testkit::vec a{double(i), double(j), height(i, j)}, b{i + 1.0, double(j), height(i + 1, j)},
                c{i + 1.0, j + 1.0, height(i + 1, j + 1)}, d{double(i), j + 1.0, height(i, j + 1)};
            wave.tris.push_back({a, b, c});
            wave.tris.push_back({a, c, d});
        }
    }
    unsigned seed = 12345;
    const auto next = [&seed](double lo, double hi) {
        seed = seed * 1103515245U + 12345U;
        return lo + (hi - lo) * ((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int k = 0; k < 300; ++k) {
        const testkit::vec p{next(-10.0, 40.0), next(-10.0, 40.0), next(-8.0, 8.0)};
        char line[160];
        std::snprintf(line, sizeof line, "31: oL[1]( x[/%.9f] y[/%.9f] z[/%.9f] )\n", p[0], p[1], p[2]);
        const testkit::pof_text t = testkit::pof_parse(line);
        ASSERT_EQ(t.moves.size(), 1U);
        const testkit::gouge_result g = testkit::pof_gouge_check(t, wave, 0.0, false);
        EXPECT_NEAR(g.min_distance, testkit::mesh_distance(wave, t.moves[0].p), 1e-12) << line;
    }
}
