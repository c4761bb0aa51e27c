// The straight link test's height: a link counts as cutting when the dropped cutter rests
// above it by more than a tenth of the machining tolerance (an eighth of the model's smallest
// step), the same share at every unit scale.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "paths/plist_chain.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

struct gouge_case {
    const char* name;
    double below;  // how far the link runs below the resting cutter, in units of the scale
    int gouges;
};

// A ridge of 30-degree flanks with a ball of radius 1 and a smallest step of 0.008 (the rest
// set-up's for a tolerance of 0.01), all times the scale; a link along one flank, lowered.
TEST(LinkGougeHeight, IsAShareOfTheToleranceAtEveryScale) {
    const double slope = std::tan(std::numbers::pi / 6.0);
    const double offset = 1.0 / std::cos(std::numbers::pi / 6.0);
    const gouge_case cases[] = {
        {"on the flank", 0.0, 0},
        {"half the height below", 0.0005, 0},
        {"twice the height below", 0.002, 1},
        {"a tolerance below", 0.01, 1},
    };
    for (const double s : {1e-3, 1.0, 1e3, 25.4}) {
        std::vector<tri3> tris = testkit::ridge(slope, 0.0, 100.0);
        for (tri3& t : tris) {
            for (vec3& v : t.v) v = vec3{v.x * s, v.y * s, v.z * s};
        }
        testkit::mesh_model mm(tris, testkit::ball_tool(s));
        ASSERT_TRUE(mm.ok);
        mm.m.step_max = 0.5 * s;
        mm.m.step_min = 0.008 * s;
        mm.m.z_bottom = -1000.0 * s;
        mm.m.z_top = 1000.0 * s;
        EXPECT_NEAR(link_gouge_height(&mm.m), 0.001 * s, 1e-12 * s);
        for (const gouge_case& k : cases) {
            SCOPED_TRACE(::testing::Message() << k.name << " at scale " << s);
            auto on_flank = [&](double x, double y) {
                return vec3{x * s, y * s, (3.0 - slope * x + offset - k.below) * s};
            };
            const vec3 a = on_flank(2.0, -2.0), b = on_flank(3.0, 2.0);
            EXPECT_EQ(link_gouges(&mm.m, &a, &b), k.gouges);
            EXPECT_EQ(link_gouges(&mm.m, &b, &a), k.gouges);
        }
    }
}

TEST(LinkGougeHeight, ModelWithoutStepTakesAShareOfTheRadius) {
    for (const double s : {1e-3, 1.0, 1e3}) {
        testkit::mesh_model mm(testkit::v_groove(0.5), testkit::ball_tool(2.0 * s));
        ASSERT_TRUE(mm.ok);
        mm.m.step_min = 0.0;
        EXPECT_NEAR(link_gouge_height(&mm.m), link_gouge_radius_share * 2.0 * s, 1e-15 * s);
    }
    EXPECT_EQ(link_gouge_height(nullptr), 0.0);
}

}  // namespace
}  // namespace tarnwick
