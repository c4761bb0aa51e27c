// Rounding of arc paths about a common centre: refusals, the rework angle, arcs without inner
// corners, and a 90-degree corner bridged by an arc of the fillet radius, in the XY plane and
// in a tilted plane.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "geom/plist.h"
#include "rest/curves/arc_round.h"
#include "testkit/geom_kit.h"

namespace tw = tarnwick;
using tw::vec3;

namespace {

using testkit::dist;

// Turns p about the x axis through the origin by angle a and shifts it by o.
vec3 place(const vec3& p, double a, const vec3& o) {
    return {p.x + o.x, p.y * std::cos(a) - p.z * std::sin(a) + o.y, p.y * std::sin(a) + p.z * std::cos(a) + o.z};
}

// A path through the points with running length as parameter and the centre as every second
// vector.
tw::plist_owner round_path_of(const std::vector<vec3>& pts, const vec3& centre) {
    tw::plist_owner l{tw::plist_new(static_cast<std::int32_t>(pts.size()) + 1, 1)};
    double t = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) t += dist(pts[i - 1], pts[i]);
        EXPECT_GE(tw::plist_append(l.get(), t, &pts[i], 1, &centre, 1), 0);
    }
    return l;
}

// Points of an arc of radius r about the centre, from angle a0 to a1, in the plane turned by
// `tilt` about the x axis.
std::vector<vec3> arc_points(double r, double a0, double a1, int n, double tilt, const vec3& centre) {
    std::vector<vec3> out;
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + (a1 - a0) * i / n;
        out.push_back(place({r * std::cos(a), r * std::sin(a), 0.0}, tilt, centre));
    }
    return out;
}

TEST(ArcRound, Refusals) {
    const vec3 c{1, 2, 3};
    // Second vectors that do not share one position: -1, path unchanged.
    tw::plist_owner p = round_path_of(arc_points(5.0, -2.5, -0.5, 20, 0.0, c), c);
    p->vectors[7].x += 0.01;
    const vec3 before = p->points[7];
    EXPECT_EQ(tw::arc_path_round(p.get(), 1.0, 0.001), -1);
    EXPECT_EQ(p->points[7].x, before.x);
    // A path that comes closer to the centre than the radius: 0, unchanged.
    tw::plist_owner q = round_path_of(arc_points(2.0, -2.5, -0.5, 20, 0.0, c), c);
    EXPECT_EQ(tw::arc_path_round(q.get(), 3.0, 0.001), 0);
    EXPECT_EQ(q->count, 21);
    // An empty path: 0.
    tw::plist_owner e{tw::plist_new(4, 1)};
    EXPECT_EQ(tw::arc_path_round(e.get(), 1.0, 0.001), 0);
    // A tolerance that gives no sampling step cannot be worked with.
    tw::plist_owner z = round_path_of(arc_points(5.0, -2.5, -0.5, 20, 0.0, c), c);
    EXPECT_EQ(tw::arc_path_round(z.get(), 1.0, 0.0), -1);
    EXPECT_EQ(z->count, 21);
}

TEST(ArcRound, ReworkAngleFollowsTheTolerance) {
    struct angle_case {
        double tol;
        double degrees;
    };
    const angle_case cases[] = {{0.001, 0.5}, {0.01, 5.0}, {0.005, 2.5}, {0.0001, 0.5}, {0.00999, 5.0},
                                {0.009, 4.5}};
    for (const angle_case& k : cases) {
        tw::plist_owner e{tw::plist_new(4, 1)};
        (void)tw::arc_path_round(e.get(), 1.0, k.tol);
        EXPECT_NEAR(tw::arc_round_angle_deg(), k.degrees, 1e-9) << k.tol;
    }
    // path_turns_by compares with the angle of the last call: a 3-degree bend turns by more
    // than 0.5 degrees but not by more than 5.
    const double b = 3.0 * std::numbers::pi / 180.0;
    tw::plist_owner bend = round_path_of({{0, 0, 0}, {1, 0, 0}, {1 + std::cos(b), std::sin(b), 0}}, {0, 5, 0});
    tw::plist_owner e{tw::plist_new(4, 1)};
    (void)tw::arc_path_round(e.get(), 1.0, 0.001);
    EXPECT_EQ(tw::path_turns_by(bend.get(), 0, 1, 2), 1);
    EXPECT_EQ(tw::path_turns_by(bend.get(), 0, 1, 3), 0);  // outside the path
    (void)tw::arc_path_round(e.get(), 1.0, 0.01);
    EXPECT_EQ(tw::path_turns_by(bend.get(), 0, 1, 2), 0);
}

TEST(ArcRound, ArcWithoutInnerCornersKeepsItsShape) {
    struct plane_case {
        const char* name;
        double tilt;
        vec3 centre;
        double a0, a1;
    };
    const plane_case cases[] = {
        {"xy plane", 0.0, {0, 0, 0}, -2.6, -0.4},
        {"tilted, shifted", 0.7, {3, -2, 5}, -2.6, -0.4},
        {"vertical plane, wide sweep", std::numbers::pi / 2, {0, 1, 2}, 0.3, 2.9},
    };
    for (const plane_case& k : cases) {
        SCOPED_TRACE(k.name);
        const double r = 5.0, tol = 0.001;
        tw::plist_owner p = round_path_of(arc_points(r, k.a0, k.a1, 60, k.tilt, k.centre), k.centre);
        const double first = p->params[0], last = p->params[p->count - 1];
        ASSERT_EQ(tw::arc_path_round(p.get(), 1.0, tol), 1);
        ASSERT_GT(p->count, 60);  // resampled at 16 x tol
        EXPECT_NEAR(p->params[0], first, 1e-12);
        EXPECT_NEAR(p->params[p->count - 1], last, 1e-12);
        for (int i = 0; i < p->count; ++i) {
            // The chords of the given polyline lie inside the circle by up to r (1 - cos(step / 2)).
            EXPECT_NEAR(dist(p->points[i], k.centre), r, 0.005) << i;
            EXPECT_NEAR(dist(p->vectors[i], k.centre), 0.0, 1e-12) << i;
            if (i > 0) {
                EXPECT_GT(p->params[i], p->params[i - 1]) << i;
            }
        }
    }
}

TEST(ArcRound, CornerAwayFromTheCentreBecomesAnArcOfTheRadius) {
    // Two legs meeting at a right angle at V, the corner pointing away from the centre; the
    // disc of radius r cannot enter it, so the corner point moves r (sqrt 2 - 1) towards the
    // centre and points farther than r from V (and away from the ends) stay where they were.
    for (const double tilt : {0.0, 0.9}) {
        SCOPED_TRACE(tilt);
        const vec3 o{2, 1, -3};
        const vec3 centre = place({0, 0, 0}, tilt, o);
        const vec3 a = place({-3, -1, 0}, tilt, o), v = place({0, -4, 0}, tilt, o), b = place({3, -1, 0}, tilt, o);
        std::vector<vec3> pts;
        for (int i = 0; i <= 30; ++i) pts.push_back(place({-3 + 0.1 * i, -1 - 0.1 * i, 0}, tilt, o));
        for (int i = 1; i <= 30; ++i) pts.push_back(place({0.1 * i, -4 + 0.1 * i, 0}, tilt, o));
        tw::plist_owner given = round_path_of(pts, centre);
        tw::plist_owner p = round_path_of(pts, centre);
        const double r = 1.0, tol = 0.001;
        ASSERT_EQ(tw::arc_path_round(p.get(), r, tol), 1);
        const double t_corner = given->params[30];
        vec3 at{};
        ASSERT_GE(tw::plist_eval(p.get(), t_corner, &at), 0);
        EXPECT_NEAR(dist(at, v), r * (std::sqrt(2.0) - 1.0), 0.01);
        EXPECT_GT(dist(at, centre), 0.0);
        EXPECT_LT(dist(at, centre), dist(v, centre));
        for (int i = 0; i < p->count; ++i) {
            vec3 g{};
            ASSERT_GE(tw::plist_eval(given.get(), p->params[i], &g), 0);
            // Never farther from the centre than the given path, and the same beyond the corner.
            EXPECT_LE(dist(p->points[i], centre), dist(g, centre) + 1e-9) << i;
            // The disc cannot pass the open ends either, so points within about 2r of them
            // (where the rays to the centre meet the legs obliquely) come in as well.
            if (dist(g, v) > r + 0.05 && dist(g, a) > 2.0 * r && dist(g, b) > 2.0 * r) {
                EXPECT_NEAR(dist(p->points[i], g), 0.0, 1e-6) << i;
            }
            // In the plane of the path.
            const vec3 local{p->points[i].x - o.x, p->points[i].y - o.y, p->points[i].z - o.z};
            EXPECT_NEAR(-local.y * std::sin(tilt) + local.z * std::cos(tilt), 0.0, 1e-9) << i;
        }
    }
}

TEST(ArcRound, DiscReach) {
    struct reach_case {
        const char* name;
        tw::pt2 p, u;
        double r;
        std::vector<tw::seg2> segs;
        double limit;
        tw::pt2 expect;
    };
    const reach_case cases[] = {
        {"line below, towards it", {0, 0}, {0, 1}, 1.0, {{-5, 0, 5, 0}}, -1.0, {0, 1}},
        {"limit cuts the reach", {0, 0}, {0, 1}, 1.0, {{-5, 0, 5, 0}}, 0.5, {0, 0}},
        {"slanted segment", {0, 0}, {0, 1}, 1.0, {{-5, -5, 5, 5}}, -1.0, {0, std::sqrt(2.0)}},
        {"vertex ahead", {0, 0}, {0, 1}, 1.0, {{0, 3, 2, 3}}, -1.0, {0, 4}},
        {"vertex off the ray", {0, 0}, {1, 0}, 1.0, {{2, 0.6, 2, 5}}, -1.0, {2.8, 0}},
        {"nothing within reach", {0, 0}, {1, 0}, 1.0, {{0, 3, 5, 3}}, -1.0, {0, 0}},
    };
    for (const reach_case& k : cases) {
        tw::pt2 out{};
        ASSERT_EQ(tw::disc_reach(&k.p, &k.u, k.r, k.segs, k.limit, &out), 1);
        EXPECT_NEAR(out.x, k.expect.x, 1e-9) << k.name;
        EXPECT_NEAR(out.y, k.expect.y, 1e-9) << k.name;
    }
}

}  // namespace
