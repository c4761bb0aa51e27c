// The height window of rest curve points: the output height from the reference position, the
// window test and the clipping of a point above the window at a curve's end.
#include <gtest/gtest.h>

#include <cmath>

#include "cycle/base/cfg_block.h"
#include "rest/setup/rest_setup.h"
#include "rest/curves/rest_window.h"

namespace tw = tarnwick;

namespace {

class RestWindow : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = tw::g_cfg_block;
        tw::cfg_block_record& b = tw::g_cfg_block;
        b.method = tw::rest_method_rest;
        b.ref_frtyp = tw::tool_type_ball;
        b.ref_radius = 3.0;
        b.ref_bogen = 0.5;
        b.frtyp = tw::tool_type_ball;
        b.frradius = 1.0;
        b.frbogen = 0.25;
        b.tool_tip = 2;
        b.tief = 0.0;
        b.oberfl = 3.0;
    }
    void TearDown() override { tw::g_cfg_block = saved_; }
    tw::cfg_block_record saved_{};
};

tw::bicontact_point at(double x, double z) {
    tw::bicontact_point p{};
    p.centre = {x, 0.0, z};
    p.first = {x - 1.0, 0.0, z - 1.0};
    p.second = {x + 1.0, 0.0, z - 1.0};
    return p;
}

TEST_F(RestWindow, InWindow) {
    struct window_case {
        const char* name;
        std::int16_t ref_frtyp, frtyp, tool_tip, method;
        double z;
        int expected;
    };
    const window_case cases[] = {
        {"top edge", 1, 1, 2, 1, 5.0, 1},                // h = 5 - 3 + 1 = 3
        {"above", 1, 1, 2, 1, 5.1, 0},
        {"tip ball lowers the height", 1, 1, 1, 1, 5.1, 1},  // h = 2.1
        {"tip torus uses its corner", 1, 3, 1, 1, 5.3, 0},   // h = 5.3 - 3 + 1 - 0.25 = 3.05
        {"torus reference uses its corner", 3, 1, 2, 1, 2.5, 1},  // h = 2.5 - 0.5 + 1 = 3
        {"below the floor", 1, 1, 2, 1, 1.9, 0},         // h = -0.1
        {"boundary method takes all", 1, 1, 2, 10, 50.0, 1},
    };
    for (const window_case& c : cases) {
        tw::g_cfg_block.ref_frtyp = c.ref_frtyp;
        tw::g_cfg_block.frtyp = c.frtyp;
        tw::g_cfg_block.tool_tip = c.tool_tip;
        tw::g_cfg_block.method = c.method;
        const tw::bicontact_point p = at(0.0, c.z);
        EXPECT_EQ(tw::rest_point_in_window(&p), c.expected) << c.name << " h " << tw::rest_point_height(&p);
    }
}

TEST_F(RestWindow, ClipTopMovesBackAlongTheEnd) {
    tw::bicontact_curve_owner c{tw::bicontact_curve_new(4, 1)};
    for (const tw::bicontact_point& p : {at(0.0, 1.0), at(1.0, 2.0)}) ASSERT_EQ(tw::bicontact_curve_append(c.get(), &p), 1);
    tw::bicontact_point p = at(2.0, 6.0);  // g = 6 - 3 + 1 = 4: 1 above the window
    ASSERT_EQ(tw::rest_point_clip_top(&p, c.get(), 1), 1);
    const double s = std::sqrt(0.5);
    EXPECT_NEAR(p.centre.x, 2.0 - s, 1e-12);
    EXPECT_NEAR(p.centre.z, 6.0 - s, 1e-12);
    EXPECT_NEAR(p.first.z, 5.0 - s, 1e-12);  // all three moved alike
    // At the start the direction runs from the second point to the first.
    tw::bicontact_point q = at(2.0, 6.0);
    ASSERT_EQ(tw::rest_point_clip_top(&q, c.get(), 0), 1);
    EXPECT_NEAR(q.centre.x, 2.0 + s, 1e-12);
    EXPECT_NEAR(q.centre.z, 6.0 + s, 1e-12);
    tw::bicontact_point low = at(2.0, 4.0);  // g = 2: below the top
    EXPECT_EQ(tw::rest_point_clip_top(&low, c.get(), 1), 0);
    // An end point already near the top is not clipped.
    c->points[1] = at(1.0, 4.95);  // height 2.95 > 3 - 0.1
    tw::bicontact_point r = at(2.0, 6.0);
    EXPECT_EQ(tw::rest_point_clip_top(&r, c.get(), 1), 0);
    c->count = 1;
    EXPECT_EQ(tw::rest_point_clip_top(&r, c.get(), 1), 0);
    tw::g_cfg_block.method = tw::rest_method_boundaries;
    EXPECT_EQ(tw::rest_point_clip_top(&r, c.get(), 1), 0);  // fewer than two points first
    c->count = 2;
    EXPECT_EQ(tw::rest_point_clip_top(&r, c.get(), 1), 1);
    EXPECT_EQ(r.centre.z, 6.0);
}

}  // namespace
