// Roughing set-up: the plunge grid layout (plain and aligned to the plunge point), the plunge
// node search by height band and distance, the plunge node of a point inside and outside the
// boundary, the seed order, the face filter's box test and the drop test of level positions
// on a box model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "contact/dropnet.h"
#include "contact/levelmask.h"
#include "cycle/base/zfin_settings.h"
#include "geom/kont2d.h"
#include "models/boundary.h"
#include "models/model_grid.h"
#include "testkit/tri_meshes.h"
#include "zlevel/rough/rough_setup.h"

namespace tarnwick {
namespace {

struct layout_case {
    std::string name;
    double width;
    double frradius;
    double factor;
    double spacing;
    int columns;
};

void PrintTo(const layout_case& c, std::ostream* os) { *os << c.name; }

class ZroughGridLayout : public testing::TestWithParam<layout_case> {};

TEST_P(ZroughGridLayout, CoversTheBoxWithOneNodeBeyondEachEnd) {
    const layout_case& c = GetParam();
    zfin_settings st{};
    st.frradius = c.frradius;
    st.grid_factor = c.factor;
    kont2d_owner box(kont2d_rectangle(pt2{3, -1}, pt2{3 + c.width, 4}));
    double origin[2] = {0, 0};
    std::int32_t rows = 0, columns = 0;
    double rs = 0, cs = 0;
    ASSERT_EQ(zrough_grid_layout(&st, box.get(), origin, &rows, &columns, &rs, &cs), 1);
    EXPECT_NEAR(cs, c.spacing, 1e-12);
    EXPECT_EQ(columns, c.columns);
    EXPECT_NEAR(origin[0], 3 + 0.025 - cs, 1e-12);
    // The last node lies beyond the inset box.
    EXPECT_GE(origin[0] + (columns - 1) * cs, 3 + c.width - 0.025);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZroughGridLayout,
                         testing::Values(layout_case{"Exact", 10.05, 2.5, 0, 2.5, 7},
                                         layout_case{"Factor", 10.05, 5, 0.5, 2.5, 7},
                                         layout_case{"Shrunk", 10.05, 3, 0, 2.5, 7},
                                         layout_case{"Narrow", 0.05, 2, 0, 2, 3}),
                         [](const testing::TestParamInfo<layout_case>& i) { return i.param.name; });

TEST(ZroughGridLayout, ZeroSpacingIsRefused) {
    zfin_settings st{};
    st.frradius = 0;
    kont2d_owner box(kont2d_rectangle(pt2{0, 0}, pt2{10, 10}));
    double origin[2];
    std::int32_t rows = 0, columns = 0;
    double rs = 0, cs = 0;
    EXPECT_LT(zrough_grid_layout(&st, box.get(), origin, &rows, &columns, &rs, &cs), 0);
}

// A 5 x 5 grid of spacing 1 from (0, 0) with every node set at height 5 unless given.
struct plunge_grid {
    fdropnet_owner net{fdropnet_new(0, 0, 5, 5, 1, 1)};
    boundary_owner boundary{boundary_new_rect(0.5, 3.5, 0.5, 3.5)};
    plunge_grid() {
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j) {
                net->state[i][j] = 1;
                net->height[i][j] = 5.0f;
            }
    }
};

TEST(ZroughPlungeSearch, LowestBandThenNearest) {
    plunge_grid g;
    g.net->height[1][1] = 0.0f;   // (1, 1), lowest
    g.net->height[3][3] = 0.05f;  // (3, 3), in the band
    g.net->height[2][3] = 0.2f;   // (3, 2), above the band although nearer
    g.net->height[3][4] = -1.0f;  // outside the boundary
    vec3 out{};
    ASSERT_EQ(zrough_plunge_grid_search(g.net.get(), pt2{3.2, 2.4}, g.boundary->segments, g.boundary->segment_count, &out), 1);
    EXPECT_EQ(out.x, 3);
    EXPECT_EQ(out.y, 3);
    EXPECT_NEAR(out.z, 0.05, 1e-6);
    // No set node inside the boundary.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) g.net->state[i][j] = 0;
    EXPECT_EQ(zrough_plunge_grid_search(g.net.get(), pt2{3, 3}, g.boundary->segments, g.boundary->segment_count, &out), -28);
}

TEST(ZroughPlungePoint, InsideTakesTheNearestInsideCorner) {
    plunge_grid g;
    zrough_plunge_node node{};
    pt2 plunge{};
    ASSERT_EQ(zrough_find_plunge_point(g.net.get(), &node, &plunge, 2.3, 1.8, g.boundary.get()), 1);
    EXPECT_EQ(plunge.x, 2.3);
    EXPECT_EQ(node.row, 2);
    EXPECT_EQ(node.column, 2);
    EXPECT_EQ(node.valid, 1);
    EXPECT_FLOAT_EQ(static_cast<float>(node.z), 5.0f);
    // Outside: the search's node (the lowest, at (1, 3)) is the candidate; result 0.
    g.net->height[3][1] = 1.0f;
    zrough_plunge_node outside{};
    ASSERT_EQ(zrough_find_plunge_point(g.net.get(), &outside, &plunge, 4.6, 4.6, g.boundary.get()), 0);
    EXPECT_EQ(outside.row, 3);
    EXPECT_EQ(outside.column, 1);
    EXPECT_FLOAT_EQ(static_cast<float>(outside.z), 1.0f);
}

TEST(ZroughSeeds, NearestToOriginThenNearestNeighbour) {
    seedlist_owner seeds(seedlist_new(5));
    const double pts[5][2] = {{10, 0}, {1, 0}, {0, 9}, {2, 0}, {9, 1}};
    DropNet* net = dropnet_new(0, 0, 1, 11, 1, 1);
    ASSERT_NE(net, nullptr);
    for (const auto& p : pts) {
        seed_point s{p[0], p[1], 0, 0, 0, 1};
        ASSERT_GE(seedlist_add(seeds.get(), net, 0, 0, 0), 0);
        seeds->seeds[seeds->count - 1] = s;
    }
    (void)dropnet_free(net);
    EXPECT_EQ(zrough_seeds_sort(seeds.get()), 0);
    const double expected[5][2] = {{1, 0}, {2, 0}, {9, 1}, {10, 0}, {0, 9}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(seeds->seeds[i].x, expected[i][0]) << i;
        EXPECT_EQ(seeds->seeds[i].y, expected[i][1]) << i;
    }
    EXPECT_EQ(zrough_seeds_sort(nullptr), 0);
}

TEST(ZroughPointBelow, CoveredOnlyUnderTheBox) {
    // A box 0..10 x 0..10 x 0..10 as its top and walls.
    std::vector<tri3> tris;
    const auto quad = [&](vec3 a, vec3 b, vec3 c, vec3 d) {
        tris.push_back(tri3{{a, b, c}});
        tris.push_back(tri3{{a, c, d}});
    };
    quad({0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10});
    quad({0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10});
    quad({10, 0, 0}, {10, 10, 0}, {10, 10, 10}, {10, 0, 10});
    quad({10, 10, 0}, {0, 10, 0}, {0, 10, 10}, {10, 10, 10});
    quad({0, 10, 0}, {0, 0, 0}, {0, 0, 10}, {0, 10, 10});
    testkit::mesh_model mm(tris, testkit::make_tool(tool_type_ball, 2, 2));
    ASSERT_TRUE(mm.ok);
    ASSERT_GE(model_build_grid(&mm.m), 0);
    zrough_set_model(&mm.m);
    const vec3 under{5, 5, 5};
    const vec3 beside{-2.5, 5, 5};    // more than the radius off the wall
    const vec3 touching{-2, 5, 5};    // the ball touches the wall: not covered
    EXPECT_EQ(zrough_point_below_model(&under), 1);
    EXPECT_EQ(zrough_point_below_model(&beside), 0);
    EXPECT_EQ(zrough_point_below_model(&touching), 0);
    EXPECT_EQ(zrough_state_get()->tool.radius, 2);  // restored
    zrough_state_get()->copy = model{};
    EXPECT_EQ(zrough_point_below_model(&under), 0);  // no model copy
}

}  // namespace
}  // namespace tarnwick
