// Engine b's drop that ends once its height is past a stop height must answer the caller's
// comparison (`height <= stop`, or `height < stop` when inclusive) exactly as the full drop's
// height does, with the same miss / floor-contact result. Checked on random triangle soups at
// three unit scales, for ball, flat and torus cutters, with stops at the full height, at each
// single triangle's height below it (the heights the scan passes through on its way up), one
// ulp either side of those, and NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "contact/contact_b.h"
#include "geom/model.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

// Triangles of every size and slope, tilted and flat, overlapping one another, in a square of
// side 10 s, heights between 0 and 3 s.
std::vector<tri3> random_soup(double s, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<tri3> out;
    for (int k = 0; k < 400; ++k) {
        const double x = 10.0 * s * u(rng), y = 10.0 * s * u(rng), z = 3.0 * s * u(rng);
        const double w = s * (0.01 + 2.0 * u(rng));
        auto corner = [&] {
            return vec3{x + w * (u(rng) - 0.5), y + w * (u(rng) - 0.5),
                        k % 5 == 0 ? z : z + w * (u(rng) - 0.5)};
        };
        out.push_back(tri3{{corner(), corner(), corner()}});
    }
    return out;
}

struct until_case {
    const char* name;
    double scale;
    std::int16_t type;
    double radius, corner;  // in units of the scale
    int floor_contact;
};

struct drop_out {
    int result;
    double z;
};

class DropUntilAnswersAsTheFullDrop : public testing::TestWithParam<until_case> {};

TEST_P(DropUntilAnswersAsTheFullDrop, OnRandomSoups) {
    const until_case& c = GetParam();
    const double s = c.scale;
    const tool_shape tool = testkit::make_tool(c.type, c.radius * s, c.corner * s);
    testkit::mesh_model mm(random_soup(s, 17u), tool);
    ASSERT_TRUE(mm.ok);
    contact_set_model_b(mm.m.tris, mm.m.item_min, mm.m.item_max, nullptr, mm.m.z_bottom,
                        mm.m.z_top, c.floor_contact);
    const double from = -2.0 * s, drop_height = 10.0 * s;
    const auto full = [&](double x, double y, const std::int32_t* cands, std::int32_t count) {
        vec3 pos{x, y, from};
        vec3 contact{};
        std::int32_t flag = 0;
        const int r = contact_point_b(&pos, drop_height, &tool, cands, count, &contact, &flag);
        return drop_out{r, pos.z};
    };
    const auto until = [&](double x, double y, double stop, bool inclusive) {
        vec3 pos{x, y, from};
        vec3 contact{};
        std::int32_t flag = 0;
        const int r = contact_point_b_until(&pos, drop_height, &tool, nullptr, 0, stop, inclusive,
                                            &contact, &flag);
        return drop_out{r, pos.z};
    };
    std::mt19937 rng(23u);
    std::uniform_real_distribution<double> u(-1.0 * s, 11.0 * s);
    int touched = 0, drops = 0;
    for (int k = 0; k < 300; ++k) {
        const double x = u(rng), y = u(rng);
        const drop_out want = full(x, y, nullptr, 0);
        ++drops;
        if (want.result > 0 && want.z > from) ++touched;
        const double inf = std::numeric_limits<double>::infinity();
        std::vector<double> stops = {want.z, from, std::numeric_limits<double>::quiet_NaN()};
        for (std::int32_t i = 0; i < mm.m.tris->count; ++i) {
            const drop_out one = full(x, y, &i, 1);
            if (one.result > 0 && one.z > from && one.z < want.z) stops.push_back(one.z);
        }
        for (std::size_t j = 0, n = stops.size(); j < n; ++j) {
            stops.push_back(std::nextafter(stops[j], inf));
            stops.push_back(std::nextafter(stops[j], -inf));
        }
        for (const double stop : stops) {
            for (const bool inclusive : {false, true}) {
                const drop_out got = until(x, y, stop, inclusive);
                const bool want_below = inclusive ? want.z < stop : want.z <= stop;
                const bool got_below = inclusive ? got.z < stop : got.z <= stop;
                // Only a contact ends a drop early, so a miss and the floor rule stay as they are.
                EXPECT_EQ(got.result > 0, want.result > 0) << "at " << x << ", " << y;
                if (want.result <= 0) continue;
                EXPECT_EQ(got_below, want_below)
                    << "at " << x << ", " << y << ": full " << want.z << ", stopped at " << got.z
                    << ", stop " << stop << (inclusive ? " (inclusive)" : "");
                // The stopped height is a height the full scan passed through.
                EXPECT_LE(got.z, want.z);
                if (std::isnan(stop) || want_below) {
                    EXPECT_EQ(got.z, want.z);
                }
            }
        }
    }
    // The soup must give contacts to decide, not misses everywhere.
    EXPECT_GT(touched, drops / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cutters, DropUntilAnswersAsTheFullDrop,
    testing::Values(until_case{"ball_milli", 1e-3, tool_type_ball, 0.8, 0.8, 0},
                    until_case{"ball_unit", 1.0, tool_type_ball, 0.8, 0.8, 0},
                    until_case{"ball_kilo_floor", 1e3, tool_type_ball, 0.8, 0.8, 1},
                    until_case{"flat_milli_floor", 1e-3, tool_type_flat, 0.6, 0.0, 1},
                    until_case{"flat_unit", 1.0, tool_type_flat, 0.6, 0.0, 0},
                    until_case{"flat_kilo", 1e3, tool_type_flat, 0.6, 0.0, 0},
                    until_case{"torus_milli", 1e-3, tool_type_torus, 1.0, 0.25, 0},
                    until_case{"torus_unit_floor", 1.0, tool_type_torus, 1.0, 0.25, 1},
                    until_case{"torus_kilo", 1e3, tool_type_torus, 1.0, 0.25, 0}),
    [](const testing::TestParamInfo<until_case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tarnwick
