// The straight link test's height: a link counts as cutting when the dropped cutter rests
// above it by more than a tenth of the machining tolerance (an eighth of the model's smallest
// step), the same share at every unit scale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "paths/macro_link.h"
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

// A torus (radius 1, corner 1/3) across the crest of the same ridge: past the flat bottom the
// crest runs under the corner, and the cutter's tip rests at 3 - r (1 - cos t), sin t =
// (x - 2/3) / r (its reference point, the corner's centre, r higher).
// A straight link along the tangent of that profile at x = 0.75, lowered by 0.0033, dips into
// the cutter only over about 0.074 of its length, less than a tenth of the radius: samples a
// tenth of the radius apart can straddle it, whatever the link's length. Shifted along its line
// by a hundredth at a time, the link is found at every shift; along the tangent itself it is
// clear.
TEST(LinkGougeHeight, ADipBetweenSamplesIsFound) {
    const double slope = std::tan(std::numbers::pi / 6.0);
    const double r = 1.0 / 3.0, flat = 2.0 / 3.0, x0 = 0.75;
    const double sin_t = (x0 - flat) / r, cos_t = std::sqrt(1.0 - sin_t * sin_t);
    const double z0 = 3.0 - r * (1.0 - cos_t) + r, dz = -sin_t / cos_t;
    for (const double s : {1e-3, 1.0, 1e3}) {
        std::vector<tri3> tris = testkit::ridge(slope, 0.0, 100.0);
        for (tri3& t : tris) {
            for (vec3& v : t.v) v = vec3{v.x * s, v.y * s, v.z * s};
        }
        testkit::mesh_model scaled(tris, testkit::make_tool(tool_type_torus, s, r * s));
        ASSERT_TRUE(scaled.ok);
        scaled.m.step_max = 0.5 * s;
        scaled.m.step_min = 0.008 * s;
        scaled.m.z_bottom = -1000.0 * s;
        scaled.m.z_top = 1000.0 * s;
        for (int k = 0; k < 10; ++k) {
            const double from = x0 - 0.55 + 0.01 * k, to = from + 1.0;
            for (const auto& [lift, gouges] : {std::pair{-0.0033, 1}, std::pair{0.0, 0}}) {
                SCOPED_TRACE(::testing::Message() << "scale " << s << " shift " << k << " lift " << lift);
                auto on_line = [&](double x) { return vec3{x * s, 0.25 * s, (z0 + dz * (x - x0) + lift) * s}; };
                const vec3 a = on_line(from), b = on_line(to);
                EXPECT_EQ(link_gouges(&scaled.m, &a, &b), gouges);
                EXPECT_EQ(link_gouges(&scaled.m, &b, &a), gouges);
            }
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

// The drop that only asks whether the tool rests above a height answers as the drop from the
// floor does, on seeded terrain for each tool shape: at heights just around the resting one
// (the same double, one step either side), well above and below it, under the floor, over the
// drop's own top, not a number, and beside the model where nothing is touched.
TEST(LinkGougeHeight, DropFromTheVerdictAnswersAsTheDropFromTheFloor) {
    const double nan = std::nan("");
    const tool_shape tools[] = {testkit::ball_tool(1.5), testkit::make_tool(tool_type_flat, 1.5, 0.0),
                                testkit::make_tool(tool_type_torus, 1.5, 0.5)};
    for (const unsigned seed : {7u, 31u}) {
        for (const tool_shape& tool : tools) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " tool type " << tool.type);
            testkit::mesh_model mm(testkit::terrain(seed), tool);
            ASSERT_TRUE(mm.ok);
            int above = 0;
            for (double x = -13.0; x <= 13.0; x += 1.3) {
                for (double y = -12.5; y <= 12.5; y += 1.7) {
                    vec3 floor{x, y, 0.0};
                    const int r = model_contact_at(&floor, &mm.m, nullptr);
                    const double h = floor.z;
                    const double inf = std::numeric_limits<double>::infinity();
                    const double heights[] = {h, std::nextafter(h, -inf), std::nextafter(h, inf), h - 0.5, h + 0.5,
                                              h - 1e-9, -5000.0, 1e6, nan};
                    for (const double v : heights) {
                        const bool expected = r != 0 && h > v;
                        above += expected ? 1 : 0;
                        EXPECT_EQ(model_rests_above(vec3{x, y, 7.0}, &mm.m, v), expected)
                            << "at " << x << ", " << y << " height " << v << " rest " << h;
                    }
                }
            }
            EXPECT_GT(above, 0);
        }
    }
}

}  // namespace
}  // namespace tarnwick
