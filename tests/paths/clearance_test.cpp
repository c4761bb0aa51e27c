// The holder outline: sections from the tool and holder values with the clearance, the head on
// top, and the largest diameter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geom/holder_geom.h"
#include "geom/model.h"
#include "paths/clearance.h"

namespace tarnwick {
namespace {

// Inputs and expected outline of one case. With w as the widening per side, the expected values
// follow z1 = total - corner - w, not below 0, d1 = hd2 + 2w and d2 = hd1 + 2w.
struct outline_case {
    const char* name;
    std::int16_t type;
    double radius, corner;
    // 0 makes w = a + clearance and 1 makes w = a alone, while holder_clearance() reports the
    // computed clearance either way. With a = 0.5, Ball has z1 = 60 - 3 - 1.1 = 55.9 and
    // GivenAllowanceUnchanged has 60 - 3 - 0.5 = 56.5.
    int given;
    double a, total, hd1, hd2, hl1, hl2;
    double clearance, z1, d1, d2;
};

class ClearanceInit : public ::testing::TestWithParam<outline_case> {
protected:
    // The clearance settings are kept outside holder_geom and outlive a test, so each case starts
    // from the reset state.
    void SetUp() override { clearance_reset(); }
};

TEST_P(ClearanceInit, SectionsAndClearance) {
    const outline_case& c = GetParam();
    // Has to precede clearance_init, whose sections depend on this setting.
    clearance_use_global(c.given);
    tool_shape t{};
    t.type = c.type;
    t.radius = c.radius;
    t.corner = c.corner;
    holder_geom e{};
    // The argument order differs from the struct's: both lengths come first, then the total, then
    // the diameters.
    clearance_init(&e, &t, c.a, c.hl1, c.hl2, c.total, c.hd1, c.hd2);
    EXPECT_NEAR(holder_clearance(), c.clearance, 1e-12);
    EXPECT_NEAR(e.z1, c.z1, 1e-12);
    // Section 2 is the lower one, so hl2 is stacked on z1 before hl1: Ball gives 55.9 + 10 = 65.9,
    // then 95.9.
    EXPECT_NEAR(e.z2, c.z1 + c.hl2, 1e-12);
    EXPECT_NEAR(e.z3, c.z1 + c.hl2 + c.hl1, 1e-12);
    EXPECT_NEAR(e.d1, c.d1, 1e-12);
    EXPECT_NEAR(e.d2, c.d2, 1e-12);
    // Without a head the third diameter just repeats the second; clearance_set is what can widen
    // it.
    EXPECT_DOUBLE_EQ(e.d3, e.d2);
    EXPECT_DOUBLE_EQ(e.shaft_diameter, 2.0 * c.radius);
    EXPECT_DOUBLE_EQ(e.tip_length, 0.0);
    clearance_use_global(0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClearanceInit,
    ::testing::Values(
        // Ball: clearance max(0.2 x 3, 0.025 x 20) = 0.6 added to a = 0.5.
        outline_case{"Ball", tool_type_ball, 3, 3, 0, 0.5, 60, 20, 16, 30, 10, 0.6, 55.9, 18.2, 22.2},
        outline_case{"BallCode12", 12, 3, 3, 0, 0.5, 60, 20, 16, 30, 10, 0.6, 55.9, 18.2, 22.2},
        // Large holder: 0.025 x 80 = 2 wins over 0.2 x 3.
        outline_case{"HolderClearanceWins", tool_type_ball, 3, 3, 0, 0, 60, 80, 16, 30, 10, 2.0, 55, 20, 84},
        outline_case{"TorusCorner", tool_type_torus, 3, 1, 0, 0, 60, 20, 16, 30, 10, 0.6, 58.4, 17.2, 21.2},
        outline_case{"FlatNoCorner", tool_type_flat, 3, 0, 0, 0, 60, 20, 16, 30, 10, 0.6, 59.4, 17.2, 21.2},
        outline_case{"GivenAllowanceUnchanged", tool_type_ball, 3, 3, 1, 0.5, 60, 20, 16, 30, 10, 0.6, 56.5, 17, 21},
        outline_case{"ShortToolClampsZ1", tool_type_ball, 3, 3, 0, 0, 2, 20, 16, 30, 10, 0.6, 0, 17.2, 21.2},
        // Holder diameters below the cutter's are kept as they are.
        outline_case{"NarrowHolderNotRaised", tool_type_ball, 10, 10, 1, 0, 60, 5, 4, 30, 10, 2.0, 50, 4, 5}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(Clearance, HeadSectionsAndHolderAngle) {
    clearance_reset();
    tool_shape t{};
    t.type = tool_type_ball;
    t.radius = 3;
    t.corner = 3;
    holder_geom e{};
    clearance_init(&e, &t, 0.5, 30, 10, 60, 20, 16);
    // The angle runs from the cutter radius to the edge of the d2 section at z2: 22.2 / 2 = 11.1
    // at 55.9 + 10 = 65.9. The d1 edge is flatter, 6.1 over 55.9.
    EXPECT_NEAR(e.holder_angle, std::atan2(11.1 - 3, 65.9), 1e-12);
    // The head is stacked on z3 = 95.9: 20 more gives z4 and another 25 gives z5. Its outer edge,
    // 52.2 / 2 = 26.1 at z4, is now the steepest and replaces the angle.
    clearance_set(&e, 0.5, 40, 20, 50, 25);
    EXPECT_NEAR(e.d3, 42.2, 1e-12);  // w = (0.5 + 0.6) x 2
    EXPECT_NEAR(e.dmax, 52.2, 1e-12);
    EXPECT_NEAR(e.z4, 115.9, 1e-12);
    EXPECT_NEAR(e.z5, 140.9, 1e-12);
    EXPECT_NEAR(e.holder_angle, std::atan2(26.1 - 3, 115.9), 1e-12);
    EXPECT_NEAR(tool_shape_max_size(&e), 52.2, 1e-12);

    // A head narrower than the holder is no step: the diameters stay at d2 and the angle stays.
    holder_geom f{};
    clearance_init(&f, &t, 0.5, 30, 10, 60, 20, 16);
    const double angle = f.holder_angle;
    clearance_set(&f, 0.5, 10, 20, 12, 25);
    EXPECT_DOUBLE_EQ(f.d3, f.d2);
    EXPECT_DOUBLE_EQ(f.dmax, f.d2);
    EXPECT_DOUBLE_EQ(f.holder_angle, angle);
}

TEST(Clearance, TipValues) {
    holder_geom e{};
    e.radius = 3;
    e.z1 = 20;
    // The tip length 25 is cut to z1 = 20, which leaves no room for the chamfer of 10. The shaft
    // is as wide as the cutter, so the angle is 0.
    holder_geom_tip_set(25, 0, 10, 5, &e);
    EXPECT_DOUBLE_EQ(e.tip_length, 20) << "at most z1";
    EXPECT_DOUBLE_EQ(e.shaft_diameter, 6) << "none given: the cutter's";
    EXPECT_DOUBLE_EQ(e.chamfer_length, 0) << "at most z1 - tip length";
    EXPECT_DOUBLE_EQ(e.holder_angle, 0);
    // Everything fits below z1 here: the shaft radius 4 exceeds the cutter radius by 1 at height
    // 10 + 4 = 14, which gives the angle.
    holder_geom_tip_set(10, 8, 4, 5, &e);
    EXPECT_DOUBLE_EQ(e.chamfer_length, 4);
    EXPECT_NEAR(e.holder_angle, std::atan2(1.0, 14.0), 1e-12);
}

TEST(Clearance, FixedZeroStoresTheMinimumAndDoubles) {
    clearance_reset();
    clearance_set_fixed(0.0);
    tool_shape t{};
    t.type = tool_type_flat;
    t.radius = 3;
    holder_geom e{};
    // A fixed clearance replaces a + clearance: the 0.5 passed here has no effect. Twice the
    // stored 0.0001 is taken per side, so z1 loses 0.0002 and the diameters gain 0.0004.
    clearance_init(&e, &t, 0.5, 30, 10, 60, 20, 16);
    EXPECT_DOUBLE_EQ(holder_clearance(), 0.0001);
    EXPECT_NEAR(e.d1, 16.0004, 1e-12);
    EXPECT_NEAR(e.z1, 60 - 0.0002, 1e-12);
    clearance_set(&e, 0.5, 40, 20, 50, 25);
    EXPECT_NEAR(e.d3, 40.0004, 1e-12);
    clearance_reset();
    EXPECT_DOUBLE_EQ(holder_clearance(), 1.0);
}

}  // namespace
}  // namespace tarnwick
