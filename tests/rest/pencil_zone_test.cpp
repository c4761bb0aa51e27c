// Pencil zone paths: the depth passes, the lookup of zone positions by arc length and the tool
// axes at the ends of the path's runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "rest/curves/bicontact.h"
#include "rest/zones/pencil_zone.h"

namespace tw = tarnwick;

namespace {

struct passes_case {
    const char* name;
    double stock_height;
    double step_down;
    int count;
    double excess;
    bool block_zeroed;
};

class PencilPasses : public ::testing::TestWithParam<passes_case> {
protected:
    void TearDown() override { tw::g_cfg_block = tw::cfg_block_record{}; }
};

TEST_P(PencilPasses, CountExcessAndBlock) {
    const passes_case& c = GetParam();
    tw::g_cfg_block.stock_height = c.stock_height;
    tw::g_cfg_block.step_down = c.step_down;
    const tw::pencil_passes p = tw::pencil_passes_from_block();
    EXPECT_EQ(p.count, c.count);
    EXPECT_NEAR(p.excess, c.excess, 1e-12);
    if (c.block_zeroed) {
        EXPECT_EQ(tw::g_cfg_block.stock_height, 0.0);
        EXPECT_EQ(tw::g_cfg_block.step_down, 0.0);
    } else {
        EXPECT_EQ(tw::g_cfg_block.stock_height, c.stock_height);
        EXPECT_EQ(tw::g_cfg_block.step_down, c.step_down);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PencilPasses,
    ::testing::Values(passes_case{"FiveByTwo", 5.0, 2.0, 3, 1.0, false},
                      passes_case{"FourByTwoTruncates", 4.0, 2.0, 2, 0.0, false},
                      passes_case{"SixByTwo", 6.0, 2.0, 3, 0.0, false},
                      passes_case{"StepDownZero", 5.0, 0.0, 1, 0.0, true},
                      passes_case{"StepDownTiny", 5.0, 0.000005, 1, 0.0, true},
                      passes_case{"DefaultBlock", 0.0, 1000.0, 1, 0.0, true},
                      passes_case{"StockBelowStep", 1.5, 2.0, 1, 0.0, true},
                      passes_case{"NegativeStock", -3.0, 2.0, 1, 0.0, true},
                      passes_case{"HugeRatioStaysInRange", 1e300, 1e-3, 2147483647, 0.0, false}),
    [](const ::testing::TestParamInfo<passes_case>& i) { return std::string(i.param.name); });

// The heights the passes run at, above the path: raise by the stock, lower by one step per
// pass and raise the last by the excess.
TEST(PencilPasses, PassHeightsOfFiveByTwo) {
    const tw::pencil_passes p = tw::pencil_depth_passes(5.0, 2.0);
    std::vector<double> heights;
    double z = 5.0;
    for (int i = 1; i <= p.count; ++i) {
        z -= 2.0;
        if (i == p.count) z += p.excess;
        heights.push_back(z);
    }
    EXPECT_EQ(heights, (std::vector<double>{3.0, 1.0, 0.0}));
}

// A zone of tool centres along x at the given x values, z 5, contacts on either side.
tw::bicontact_curve* make_pencil_zone(const std::vector<double>& xs, double left_z = 2.0, double right_z = 2.0,
                               double right_y = 2.0) {
    tw::bicontact_curve* c = tw::bicontact_curve_new(static_cast<std::int32_t>(xs.size()) + 4, 1);
    for (double x : xs) {
        tw::bicontact_point p{};
        p.centre = {x, 0.0, 5.0};
        p.first = {x, -2.0, left_z};
        p.second = {x, right_y, right_z};
        EXPECT_GE(tw::bicontact_curve_append(c, &p), 0);
    }
    return c;
}

TEST(ZoneLookup, IntervalAtArcValues) {
    tw::bicontact_curve_owner zone{make_pencil_zone({0.0, 1.0, 3.0, 6.0})};
    ASSERT_EQ(zone->count, 4);
    struct lookup {
        double s;
        int i0, i1;
        double t;
    };
    const lookup cases[] = {
        {-1.0, 0, 0, 1.0},      // before the start
        {0.000005, 0, 0, 1.0},  // within the tolerance of the start
        {0.5, 0, 1, 0.5},
        {1.0, 1, 2, 1.0},       // on an inner point: the segment after it, all weight on i0
        {2.5, 1, 2, 0.25},
        {5.999995, 3, 3, 1.0},  // within the tolerance of the end
        {9.0, 3, 3, 1.0},
    };
    for (const lookup& c : cases) {
        std::int32_t i0 = -1, i1 = -1;
        double t = -1.0;
        tw::zone_interval_at(zone.get(), c.s, &i0, &i1, &t);
        EXPECT_EQ(i0, c.i0) << c.s;
        EXPECT_EQ(i1, c.i1) << c.s;
        EXPECT_NEAR(t, c.t, 1e-12) << c.s;
    }
}

TEST(ZoneLookup, NearestParamProjectsOntoTheCentrePolyline) {
    tw::bicontact_curve_owner zone{make_pencil_zone({0.0, 1.0, 3.0, 6.0})};
    struct probe {
        tw::vec3 p;
        double s;
    };
    const probe cases[] = {
        {{0.0, 0.0, 5.0}, 0.0},   {{2.0, 0.0, 5.0}, 2.0},  {{2.0, 3.0, 9.0}, 2.0},
        {{-4.0, 1.0, 5.0}, 0.0},  {{10.0, 0.0, 5.0}, 6.0}, {{4.5, -1.0, 5.0}, 4.5},
    };
    for (const probe& c : cases) EXPECT_NEAR(tw::zone_nearest_param(zone.get(), c.p), c.s, 1e-12) << c.p.x;
    // Lookup and evaluation agree: the arc value of an interpolated centre is its own.
    for (double s = 0.0; s <= 6.0; s += 0.37) {
        std::int32_t i0 = 0, i1 = 0;
        double t = 1.0;
        tw::zone_interval_at(zone.get(), s, &i0, &i1, &t);
        const double x = t * zone->points[i0].centre.x + (1.0 - t) * zone->points[i1].centre.x;
        EXPECT_NEAR(tw::zone_nearest_param(zone.get(), tw::vec3{x, 0.0, 5.0}), s, 1e-9) << s;
    }
}

tw::point_list* path_along(const std::vector<double>& xs, const std::vector<int>& breaks) {
    tw::point_list* l = tw::plist_new(static_cast<std::int32_t>(xs.size()) + 1, 1);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const tw::vec3 p{xs[i], 0.0, 5.0};
        const tw::vec3 v{9.0, 9.0, 9.0};
        (void)tw::plist_append(l, xs[i], &p, 0, &v, 0);
    }
    for (int b : breaks) tw::plist_set_type(l, b, tw::pt_type::break_point);
    return l;
}

TEST(PencilSideAxes, EndsOfRunsTiltAwayFromTheLowerContact) {
    const tw::tool_shape ball{1, 2.0, 2.0, 0, 0, 0, 0, 0, 0};
    // Symmetric contacts: every axis vertical.
    {
        tw::bicontact_curve_owner zone{make_pencil_zone({0.0, 2.0, 4.0, 6.0, 8.0})};
        tw::plist_owner path{path_along({0, 1, 2, 3, 4, 5, 6, 7, 8}, {4})};
        tw::pencil_side_axes(&ball, zone.get(), path.get());
        for (int i = 0; i < path->count; ++i) {
            EXPECT_NEAR(path->vectors[i].x, 0.0, 1e-12);
            EXPECT_NEAR(path->vectors[i].y, 0.0, 1e-12);
            EXPECT_NEAR(path->vectors[i].z, 1.0, 1e-12);
        }
    }
    // The second contact 1 higher and nearer the centre line: the midpoint of the contacts
    // lies at (x, -0.5, 2.5), so the ends of each run lean towards +y, away from it; inner
    // points stay vertical and the break gets no tilt.
    tw::bicontact_curve_owner zone{make_pencil_zone({0.0, 2.0, 4.0, 6.0, 8.0}, 2.0, 3.0, 1.0)};
    tw::plist_owner path{path_along({0, 1, 2, 3, 4, 5, 6, 7, 8}, {4})};
    tw::pencil_side_axes(&ball, zone.get(), path.get());
    const double d = std::sqrt(0.5 * 0.5 + 2.5 * 2.5);
    const int ends[] = {0, 3, 5, 8};
    for (int i = 0; i < path->count; ++i) {
        const bool end = std::find(std::begin(ends), std::end(ends), i) != std::end(ends);
        EXPECT_NEAR(path->vectors[i].x, 0.0, 1e-12) << i;
        EXPECT_NEAR(path->vectors[i].y, end ? 0.5 / d : 0.0, 1e-12) << i;
        EXPECT_NEAR(path->vectors[i].z, end ? 2.5 / d : 1.0, 1e-12) << i;
    }
    // A contact far above the other is first brought down to one radius above it: with the
    // second contact at (x, 1, 9) lowered to z 4 the midpoint is (x, -0.5, 3); unlowered the
    // axis would lean at 45 degrees.
    tw::bicontact_curve_owner steep{make_pencil_zone({0.0, 8.0}, 2.0, 9.0, 1.0)};
    tw::plist_owner two{path_along({0, 8}, {})};
    tw::pencil_side_axes(&ball, steep.get(), two.get());
    const double e = std::sqrt(0.5 * 0.5 + 2.0 * 2.0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(two->vectors[i].y, 0.5 / e, 1e-12);
        EXPECT_NEAR(two->vectors[i].z, 2.0 / e, 1e-12);
    }
}

}  // namespace
