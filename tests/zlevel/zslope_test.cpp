// Slope angle under the tool for each tool type, against angles worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "zlevel/zslope.h"

namespace tarnwick {
namespace {

TEST(ZSlope, ContactAngleByToolType) {
    const double s = std::sqrt(0.5);
    struct c {
        const char* name;
        std::int16_t type;
        double radius, corner;
        vec3 contact;
        double degrees;
    } cases[] = {
        // ball radius 2, tool point at its centre height for simplicity: contact on the sphere
        {"ball under the centre is flat", 1, 2.0, 2.0, {0, 0, -2}, 0.0},
        {"ball at 45 degrees", 1, 2.0, 2.0, {2 * s, 0, -2 * s}, 45.0},
        {"ball on the side is vertical", 1, 2.0, 2.0, {0, 2, 0}, 90.0},
        {"flat: b is the radius", 2, 2.0, 0.0, {2, 0, -1}, 60.0},
        {"torus without corner counts as flat", 3, 2.0, 0.0, {2, 0, -1}, 60.0},
        // torus r 3, corner 1: arc centre at x 2 (point height), contact at 45 degrees on the arc
        {"torus contact on the corner arc", 3, 3.0, 1.0, {2 + s, 0, -s}, 45.0},
        {"torus contact under the axis", 3, 3.0, 1.0, {0, 0, -1}, 0.0},
    };
    for (const auto& t : cases) {
        tool_shape tool{};
        tool.type = t.type;
        tool.radius = t.radius;
        tool.corner = t.corner;
        const double a = slope_contact_angle(t.contact, vec3{0, 0, 0}, tool);
        EXPECT_NEAR(a * 180.0 / std::numbers::pi, t.degrees, 1e-9) << t.name;
    }
}

TEST(ZSlope, MarkByAngleLimitIsFlatAndHeldBackSpreads) {
    // angles in degrees; an angle equal to the limit is flat; a steep point beside a held-back
    // one (type 10) is held back too
    const double deg[] = {30.0, 45.0, 45.0 + 1e-9, 60.0, 80.0, 20.0, 70.0};
    const int before[] = {0, 0, 0, 0, 10, 0, 0};
    const int after[] = {2, 2, 0, 10, 10, 2, 0};
    plist_owner l{plist_new(8, 1)};
    ASSERT_TRUE(l && l->vectors && l->kinds);
    l->count = 7;
    for (int i = 0; i < 7; ++i) {
        l->vectors[i] = vec3{0, 0, deg[i] * 0.017453292519943295};
        l->kinds[i] = static_cast<std::uint16_t>(before[i] << 8 | 3);
    }
    slope_mark_by_angle(45.0, l.get());
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(static_cast<int>(plist_type(l.get(), i)), after[i]) << i;
        EXPECT_EQ(plist_source(l.get(), i), 3) << i;
    }
}

TEST(ZSlope, AdjacentLevelRanges) {
    // levels by path: z 10, 10, 8, 8, 8, 5
    const double zs[] = {10, 10, 8, 8 + 1e-6, 8, 5};
    plist_set_owner set{plist_set_new(8)};
    ASSERT_TRUE(set);
    for (double z : zs) {
        plist_owner p{plist_new(2, 0)};
        ASSERT_TRUE(p);
        const vec3 a{0, 0, z};
        ASSERT_GE(plist_append(p.get(), 0.0, &a, 0, nullptr, 0), 0);
        ASSERT_GE(plist_set_add(set.get(), p.get()), 0);
    }
    ASSERT_EQ(set->count, 6);
    struct c {
        int i, direction, result, first, last;
    } cases[] = {
        {0, -1, -1, 0, 0}, {1, -1, -1, 0, 0}, {0, 1, 1, 2, 4}, {1, 1, 1, 2, 4},
        {3, -1, 1, 0, 1},  {3, 1, 1, 5, 5},   {5, -1, 1, 2, 4}, {5, 1, -1, 0, 0},
    };
    for (const auto& t : cases) {
        int f = 0, l = 0;
        EXPECT_EQ(slope_adjacent_level_range(set.get(), t.i, t.direction, &f, &l), t.result)
            << t.i << " " << t.direction;
        if (t.result == 1) {
            EXPECT_EQ(f, t.first) << t.i << " " << t.direction;
            EXPECT_EQ(l, t.last) << t.i << " " << t.direction;
        }
    }
}

}  // namespace
}  // namespace tarnwick
