// Sliding tool positions until the tool stands free, on a plane with a bump (a plateau of
// height 5 from x 4 to 6, ramps of one unit either side) under a ball of radius 1. The farthest
// free point is checked against a fine brute-force walk along the move.
#include <gtest/gtest.h>

#include <cmath>

#include "geom/plist.h"
#include "rest/rest_slide.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;

namespace {

double bump(double x, double) { return x >= 4.0 && x <= 6.0 ? 5.0 : 0.0; }

struct bump_model : testkit::mesh_model {
    bump_model()
        : testkit::mesh_model(testkit::height_mesh(-10, -10, 10, 10, 20, bump),
                              testkit::make_tool(tw::tool_type_ball, 1.0, 1.0)) {}
};

// The first point of the move from o towards t (steps of 0.0005) where the tool is blocked,
// as a distance from o; the full distance when none is.
double first_blocked(tw::model* m, const tw::vec3& o, const tw::vec3& t) {
    const double d = std::hypot(t.x - o.x, t.y - o.y, t.z - o.z);
    for (double s = 0.0; s <= d; s += 0.0005) {
        const double f = s / d;
        const tw::vec3 p{o.x + f * (t.x - o.x), o.y + f * (t.y - o.y), o.z + f * (t.z - o.z)};
        if (tw::rest_point_free(m, &p, nullptr, 0) == 0) return s;
    }
    return d;
}

}  // namespace

TEST(RestSlide, PointFreeByRestingHeight) {
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    struct row { tw::vec3 p; int free; };
    const row rows[] = {
        {{0, 0, 1.0}, 1},      // resting on the plane exactly
        {{0, 0, 0.995}, 1},    // within the smallest step below its rest
        {{0, 0, 0.9}, 0},
        {{5, 0, 6.0}, 1},      // on the plateau
        {{5, 0, 3.0}, 0},
        {{4.5, 0, 1.0}, 0},    // inside the ramp
        {{-20, 0, -3.0}, 1},   // beside the model: nothing touched
    };
    for (const row& r : rows) EXPECT_EQ(tw::rest_point_free(&bm.m, &r.p, nullptr, 0), r.free) << r.p.x << " " << r.p.z;
}

TEST(RestSlide, SlideKeepsFreeMovesAndStopsBeforeTheBump) {
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    const tw::vec3 origin{0, 0, 1};

    tw::vec3 kept{-5, 2, 1};
    ASSERT_EQ(tw::rest_point_slide(&bm.m, &kept, &origin, nullptr, 0), 1);
    EXPECT_EQ(kept.x, -5.0);
    EXPECT_EQ(kept.y, 2.0);

    // Blocked target, and a free target behind the bump: both end where the move first meets it.
    for (const double x : {4.5, 8.0}) {
        tw::vec3 t{x, 0, 1};
        const double limit = first_blocked(&bm.m, origin, t);
        ASSERT_EQ(tw::rest_point_slide(&bm.m, &t, &origin, nullptr, 0), 1) << x;
        EXPECT_NEAR(t.x, limit, 0.001) << x;
        EXPECT_LT(t.x, 4.0) << x;
        EXPECT_EQ(tw::rest_point_free(&bm.m, &t, nullptr, 0), 1) << x;
    }

    const tw::vec3 blocked{4.8, 0, 1};
    tw::vec3 t{0, 0, 1};
    EXPECT_EQ(tw::rest_point_slide(&bm.m, &t, &blocked, nullptr, 0), -1);
}

TEST(RestSlide, ListSlidFromItsOwnSecondVectorsRestsOnTheBump) {
    // Each point drops from 10 above it to z 1: on the plane it stays, over the plateau and the
    // ramps it stops where it rests; the ramps bend the path, so points go in there, all free.
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    bm.m.step_max = 0.5;
    tw::plist_owner pl{tw::plist_new(64, 1)};
    for (int i = 0; i <= 10; ++i) {
        const tw::vec3 p{static_cast<double>(i), 0, 1}, v{static_cast<double>(i), 0, 10};
        ASSERT_GE(tw::plist_append(pl.get(), i, &p, 0, &v, 1), 0);
    }
    ASSERT_EQ(tw::plist_slide_free_own(&bm.m, pl.get()), 1);
    EXPECT_GT(pl->count, 11);
    for (int i = 0; i < pl->count; ++i) {
        const tw::vec3& p = pl->points[i];
        EXPECT_EQ(tw::rest_point_free(&bm.m, &p, nullptr, 0), 1) << i;
        const tw::vec3 lower{p.x, p.y, p.z - 0.01};
        // The given points come down until they rest; an inserted midpoint is kept where it
        // is when it already stands free.
        if (p.x == std::floor(p.x) && p.z > 1.0 + 1e-9) {
            EXPECT_EQ(tw::rest_point_free(&bm.m, &lower, nullptr, 0), 0) << i << " " << p.x << " " << p.z;
        }
        EXPECT_NEAR(pl->vectors[i].z, 10.0, 1e-9) << i;
        if (i > 0) {
            EXPECT_GT(pl->params[i], pl->params[i - 1]) << i;
        }
    }
    bool on_top = false;
    for (int i = 0; i < pl->count; ++i) {
        if (pl->points[i].x != 5.0) continue;
        on_top = true;
        EXPECT_NEAR(pl->points[i].z, 6.0, 0.01);
    }
    EXPECT_TRUE(on_top);
}

TEST(RestSlide, ListSlidFromOneOriginStaysBeforeTheBump) {
    bump_model bm;
    ASSERT_TRUE(bm.ok);
    tw::plist_owner pl{tw::plist_new(16, 1)};
    for (int i = 0; i <= 4; ++i) {
        const tw::vec3 p{2.0 * i, 0, 1};
        ASSERT_GE(tw::plist_append(pl.get(), i, &p, 0, nullptr, 1), 0);
    }
    const tw::vec3 origin{0, 0, 1};
    ASSERT_EQ(tw::plist_slide_free(&bm.m, pl.get(), &origin, 1, nullptr, 0), 1);
    for (int i = 0; i < pl->count; ++i) {
        EXPECT_LT(pl->points[i].x, 4.0) << i;
        EXPECT_EQ(tw::rest_point_free(&bm.m, &pl->points[i], nullptr, 0), 1) << i;
    }
    const tw::vec3 blocked{4.8, 0, 1};
    EXPECT_EQ(tw::plist_slide_free(&bm.m, pl.get(), &blocked, 0, nullptr, 0), -1);
}
