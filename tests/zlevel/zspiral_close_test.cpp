// The end of an emission by region with automatic spirals: the last level was entered by a
// spiral, whose ramp ran over the start of that level's contour, so the pending contour is
// closed by cutting its first connection length (2 x *STEEP_CONNECT_FACTOR x tool radius) at
// the level, through the holder-checked emission of held-back contours.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cycle/base/zfin_settings.h"
#include "geom/link_params.h"
#include "geom/plist.h"
#include "paths/link_state.h"
#include "testkit/nc_recorder.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "zlevel/rough/zholder.h"

namespace tarnwick {
namespace {

// A closed square of half size h round the origin at height z, starting at (-h, -h).
plist_owner spiral_square(double h, double z) {
    plist_owner p{plist_new(16, 1)};
    const double c[5][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}};
    double len = 0.0;
    for (int i = 0; i < 5; ++i) {
        if (i > 0) len += 2.0 * h;
        const vec3 q{c[i][0], c[i][1], z};
        EXPECT_GE(plist_append(p.get(), len, &q, 0, nullptr, 0), 0);
    }
    return p;
}

struct SpiralClose : ::testing::Test {
    zfin_settings saved = *zfin_settings_get();
    void SetUp() override {
        holdercoll_release();
        (void)link_state_reset();
    }
    void TearDown() override {
        holdercoll_release();
        *zfin_settings_get() = saved;
        (void)link_state_reset();
    }
};

// Three squares (half size 2, levels 22, 21, 20) stored for the region pass and emitted; the
// feed moves that follow the last complete square at the lowest level. The levels lie well
// above the pyramid, so the spirals' collision test passes.
std::vector<vec3> tail_after_last_level(int spiral, double connect_factor) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    EXPECT_TRUE(mm.ok);
    zfin_settings& s = *zfin_settings_get();
    s.clip_sort = 1;
    s.slope_mode = 0;
    s.lauf = 1;
    s.zcondition = 0;
    s.generate_arcs = 0;
    s.sort_mode = 0;
    s.spiral_auto = static_cast<std::int16_t>(spiral);
    s.connect_factor = connect_factor;
    s.vertzustel = 1.0;
    link_params lp{};
    lp.clearance_height = 30.0;
    lp.safety_distance = 1.0;
    lp.reduce_tol_a = 0.01;
    lp.reduce_tol_b = 1.0;
    testkit::nc_recorder rec;
    for (double z : {22.0, 21.0, 20.0}) {
        plist_owner sq = spiral_square(2.0, z);
        EXPECT_GE(holdercoll_store_path(sq.get(), &lp, &mm.m), 0);
    }
    EXPECT_GE(holdercoll_check_paths(&lp, &mm.m, nullptr), 0);
    // The last square at level 20 ends where it began, at (-2, -2); it is complete once the
    // corner (-2, 2) was passed.
    const auto& moves = rec.moves();
    std::size_t k = 0;
    for (std::size_t i = 0; i < moves.size(); ++i)
        if (moves[i].flag != 0 && moves[i].p.z == 20.0 && moves[i].p.x == -2.0 && moves[i].p.y == 2.0) k = i;
    EXPECT_GT(k, 0u);
    std::vector<vec3> tail;
    for (std::size_t i = k + 1; i < moves.size(); ++i)
        if (moves[i].flag != 0) tail.push_back(moves[i].p);
    return tail;
}

TEST_F(SpiralClose, LastSpiralLevelIsClosedOverTheConnectionLength) {
    struct row {
        double connect_factor;
        double closing;  // 2 x factor x radius 1
    };
    for (const row& r : {row{1.0, 2.0}, row{1.5, 3.0}}) {
        holdercoll_release();
        (void)link_state_reset();
        const std::vector<vec3> tail = tail_after_last_level(1, r.connect_factor);
        // Back to the start corner, then on along the first side at the level for the closing
        // length, and nothing after it.
        ASSERT_GE(tail.size(), 2u) << r.connect_factor;
        EXPECT_EQ(tail.front().x, -2.0);
        EXPECT_EQ(tail.front().y, -2.0);
        for (const vec3& p : tail) {
            EXPECT_EQ(p.z, 20.0) << r.connect_factor;
            EXPECT_EQ(p.y, -2.0) << r.connect_factor;
        }
        EXPECT_NEAR(tail.back().x, -2.0 + r.closing, 1e-9) << r.connect_factor;
    }
}

TEST_F(SpiralClose, WithoutSpiralsTheLastLevelEndsWithItsContour) {
    const std::vector<vec3> tail = tail_after_last_level(0, 1.0);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].x, -2.0);
    EXPECT_EQ(tail[0].y, -2.0);
    EXPECT_EQ(tail[0].z, 20.0);
}

}  // namespace
}  // namespace tarnwick
