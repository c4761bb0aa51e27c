// The ball's directional contact gives up early on a triangle that keeps clear of the tube the
// ball sweeps, and the scans rule out a candidate whose box keeps clear of it. Giving up must
// change nothing: each call is compared with the ball's three tests run over the same scratch
// values without the early exit, and no triangle with a contact may have its box ruled out. Fixtures: random triangles
// (tiny, long, upright, degenerate) around random lines, near the origin and at survey
// coordinates, and triangles placed a hair inside and outside the tube.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "contact/dir_contact.h"
#include "contact/drop_query.h"
#include "contact/tool_contact.h"
#include "geom/types.h"
#include "testkit/geom_kit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

// The face switch tool_contact_ball derives from the triangle and the direction.
int face_flag_of(const tri3& t, const vec3& d) {
    vec3 c{};
    if (!drop_face_cross(t, &c)) return 0;
    const double l = std::sqrt(testkit::v_dot(c, c));
    const double w = std::fabs(testkit::v_dot(c, d)) / l;
    if (w < drop_vertical_gamma) return 0;
    return w > drop_horizontal_gamma ? 2 : 1;
}

struct tube_agreement {
    int calls = 0, hits = 0, differ = 0;
    int boxed = 0;  // triangles whose boxes the scans' box test ruled out
};

// One call, and the three tests again over the scratch values it left, without the exit.
void compare_tube_call(tube_agreement* a, const tri3& t, const vec3& s, const vec3& d, double r) {
    contact_dir_direction_set(&d);
    drop_query q{};
    q.tri = t;
    q.pos = s;
    q.height = -1000.0;
    q.radius = q.ring_radius = r;
    q.dir = d;
    const int got = tool_contact_ball(&q);
    // A triangle the exit ruled out leaves the scratch without its plane.
    const int face_flag = ball_plane_set();
    EXPECT_EQ(face_flag, face_flag_of(t, d));
    double best = dir_local_best_start;
    int want = ball_face_edges_contact(face_flag, &best);
    if (want != 0 && !(best > -1000.0)) want = 0;
    ++a->calls;
    if (want != 0) ++a->hits;
    // The box test must keep every triangle that has a contact.
    const tool_shape ball = testkit::ball_tool(r);
    vec3 lo = t.v[0], hi = t.v[0];
    for (const vec3& v : t.v) {
        lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
        hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
    }
    if (ball_box_filter_make(&ball, s, d).clear(lo, hi)) {
        ++a->boxed;
        if (got != 0 || want != 0) {
            ++a->differ;
            ADD_FAILURE() << "box ruled out a triangle with a contact, start (" << s.x << ", " << s.y << ", "
                          << s.z << ") direction (" << d.x << ", " << d.y << ", " << d.z << ")";
        }
    }
    if (got != want || (want != 0 && q.height != best)) {
        ++a->differ;
        ADD_FAILURE() << "start (" << s.x << ", " << s.y << ", " << s.z << ") direction (" << d.x
                      << ", " << d.y << ", " << d.z << "): " << got << " at " << q.height
                      << ", without the exit " << want << " at " << best;
    }
}

struct tube_case {
    const char* name;
    vec3 origin;
    double radius;
};

class BallTubeExitChangesNothing : public testing::TestWithParam<tube_case> {};

TEST_P(BallTubeExitChangesNothing, OnRandomTrianglesAndLines) {
    const tube_case& c = GetParam();
    std::mt19937 rng(3u);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    tube_agreement a;
    const double span = 2.5 * c.radius;  // where starts and triangles lie about the origin
    for (int k = 0; k < 4000; ++k) {
        vec3 d{u(rng), u(rng), u(rng)};
        if (!(testkit::v_dot(d, d) > 1e-6)) continue;
        if (k % 7 != 0) d = testkit::v_times(d, 1.0 / std::sqrt(testkit::v_dot(d, d)));  // else not a unit vector
        if (k % 5 == 0) d = {0.0, 0.0, -1.0};                         // straight down
        const vec3 s = testkit::v_add(c.origin, {span * u(rng), span * u(rng), span * u(rng)});
        // Triangles about a point at a chosen distance from the line, sizes from tiny to long.
        const double size = span * (k % 3 == 0 ? 1e-4 : (k % 3 == 1 ? 0.1 : 1.0));
        const vec3 g = testkit::v_add(c.origin, {span * u(rng), span * u(rng), span * u(rng)});
        tri3 t{{g, testkit::v_add(g, {size * u(rng), size * u(rng), size * u(rng)}),
                testkit::v_add(g, {size * u(rng), size * u(rng), size * u(rng)})}};
        if (k % 11 == 0) t.v[2] = t.v[1];                                     // degenerate
        if (k % 13 == 0) t.v[1] = {t.v[0].x, t.v[0].y, t.v[0].z + size};     // upright edge
        compare_tube_call(&a, t, s, d, c.radius);
    }
    EXPECT_EQ(a.differ, 0);
    EXPECT_GT(a.hits, a.calls / 10);
    EXPECT_GT(a.boxed, a.calls / 10);
}

TEST_P(BallTubeExitChangesNothing, TrianglesAHairInsideAndOutsideTheTube) {
    const tube_case& c = GetParam();
    const vec3 s = c.origin;
    const vec3 d{0.6, 0.0, -0.8};  // a unit vector
    const vec3 side{0.0, 1.0, 0.0};  // square to the line
    tube_agreement a;
    for (const double gap : {-1e-3, -1e-6, -1e-9, 0.0, 1e-9, 1e-6, 1e-3}) {
        for (const double size : {1e-5, 1e-2, 1.0}) {
            // The nearest corner at distance radius + gap from the line, the others beyond it.
            const vec3 p = testkit::v_add(testkit::v_add(s, testkit::v_times(d, 2.0)), testkit::v_times(side, c.radius + gap));
            const tri3 t{{p, testkit::v_add(p, {size, size, 0.0}), testkit::v_add(p, {0.0, size, size})}};
            compare_tube_call(&a, t, s, d, c.radius);
        }
    }
    EXPECT_EQ(a.differ, 0);
    EXPECT_GT(a.hits, 0);
}

#if defined(__SSE2__)
// The box test on x and y side by side rules out exactly the boxes the filter's own test does:
// random lines (level ones among them) against boxes about them, near the line and far off,
// inside out, with corners that are no number or infinite, and boxes touching the widened line.
TEST_P(BallTubeExitChangesNothing, BoxTestOnPairsAgreesWithTheFilter) {
    const tube_case& c = GetParam();
    const tool_shape ball = testkit::ball_tool(c.radius);
    std::mt19937 rng(11u);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double span = 2.5 * c.radius;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    int compared = 0, cleared = 0, kept = 0;
    for (int k = 0; k < 3000; ++k) {
        vec3 d{u(rng), u(rng), u(rng)};
        if (k % 4 == 1) d.z = 0.0;  // level
        if (!(testkit::v_dot(d, d) > 1e-6)) continue;
        d = testkit::v_times(d, 1.0 / std::sqrt(testkit::v_dot(d, d)));
        const vec3 s = testkit::v_add(c.origin, {span * u(rng), span * u(rng), span * u(rng)});
        const ball_box_filter f = ball_box_filter_make(&ball, s, d, span * (0.5 + u(rng)));
        const ball_box_pairs pairs(f);
        ASSERT_TRUE(pairs.usable);
        const double size = span * (k % 3 == 0 ? 1e-4 : (k % 3 == 1 ? 0.1 : 1.0));
        vec3 lo = testkit::v_add(c.origin, {span * u(rng), span * u(rng), span * u(rng)});
        if (k % 6 == 0) lo = testkit::v_add(s, testkit::v_times(d, span * u(rng)));  // on the line
        vec3 hi = testkit::v_add(lo, {size * (u(rng) + 1.0), size * (u(rng) + 1.0), size * (u(rng) + 1.0)});
        if (k % 10 == 5) {
            // The box's near face on the widened line's border along x.
            const double x = s.x + f.widen;
            lo = {x, s.y - size, s.z - size};
            hi = {x + size, s.y + size, s.z + size};
        }
        switch (k % 17) {
            case 2: std::swap(lo.x, hi.x); break;
            case 4: std::swap(lo.z, hi.z); break;
            case 6: lo.y = nan; break;
            case 8: hi.z = nan; break;
            case 10: lo.x = -inf; break;
            case 12: hi.y = inf; break;
            case 14: lo.z = -inf; break;
            default: break;
        }
        const bool want = f.clear(lo, hi);
        EXPECT_EQ(pairs.clear(lo, hi), want) << "box " << k;
        ++compared;
        cleared += want;
        kept += !want;
    }
    // The fixture reaches both outcomes.
    EXPECT_GT(cleared, compared / 10);
    EXPECT_GT(kept, compared / 10);
}
#endif

INSTANTIATE_TEST_SUITE_P(
    Balls, BallTubeExitChangesNothing,
    testing::Values(tube_case{"unit_ball", {0.0, 0.0, 0.0}, 1.0},
                    tube_case{"small_ball", {0.0, 0.0, 0.0}, 0.05},
                    tube_case{"survey_coordinates", {659531.0, 4751300.0, 809.0}, 2.5}),
    [](const testing::TestParamInfo<tube_case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tarnwick
