// The deferred store of level paths and its passes: what is stored (whole paths or runs, with
// the macro head as side record), the regions the label grid gives to stacks of paths, and the
// emission order of both passes (region by region, top level first).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cycle/base/messages.h"
#include "cycle/base/zfin_settings.h"
#include "geom/link_params.h"
#include "geom/plist.h"
#include "paths/link_state.h"
#include "paths/plist_chain.h"
#include "paths/sink.h"
#include "testkit/nc_recorder.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "zlevel/rough/rough_setup.h"
#include "zlevel/rough/zholder.h"

namespace tarnwick {
namespace {

struct Zholder : ::testing::Test {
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

link_params holder_link() {
    link_params lp{};
    lp.clearance_height = 30.0;
    lp.safety_distance = 1.0;
    lp.reduce_tol_a = 0.01;
    lp.reduce_tol_b = 1.0;
    lp.macro.approach_kind = 0;
    lp.macro.retract_kind = 0;
    return lp;
}

// A closed square of half size h round (cx, cy) at height z, parameters as running length.
plist_owner holder_square(double cx, double cy, double h, double z) {
    plist_owner p{plist_new(16, 1)};
    const double c[5][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}, {-h, -h}};
    double len = 0.0;
    for (int i = 0; i < 5; ++i) {
        if (i > 0) len += 2.0 * h;
        const vec3 q{cx + c[i][0], cy + c[i][1], z};
        EXPECT_GE(plist_append(p.get(), len, &q, 0, nullptr, 0), 0);
    }
    return p;
}

void set_mode(int clip_sort, int slope_mode, int lauf, int zcondition) {
    zfin_settings& s = *zfin_settings_get();
    s.clip_sort = static_cast<std::int16_t>(clip_sort);
    s.slope_mode = static_cast<std::int16_t>(slope_mode);
    s.lauf = static_cast<std::int16_t>(lauf);
    s.zcondition = static_cast<std::int16_t>(zcondition);
    s.spiral_auto = 0;
    s.generate_arcs = 0;
    s.connect_factor = 0.0;
}

TEST_F(Zholder, StoresWholePathsOrRunsWithTheMacroHead) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    // A straight path of five points with a break at index 2: runs 0..1 and 3..4.
    plist_owner path{plist_new(8, 1)};
    for (int i = 0; i < 5; ++i) {
        const vec3 q{static_cast<double>(i), 0.0, 20.0};
        ASSERT_GE(plist_append(path.get(), 10.0 + i, &q, i == 2 ? pt_kind(pt_type::break_point, 0) : 0,
                               nullptr, 0),
                  0);
    }
    struct store_case {
        const char* name;
        int clip_sort, slope_mode, lauf, zcondition;
        bool stored;
        int items;
        bool sides;
    } cases[] = {
        {"storing off", 0, 0, 2, 0, false, 0, false},
        {"slope mode with one direction stores nothing", 0, 1, 1, 0, false, 0, false},
        {"clip sort stores runs", 1, 0, 1, 0, true, 2, true},
        {"slope mode alternating stores runs", 0, 1, 2, 0, true, 2, true},
        {"zcondition keeps the path whole", 1, 0, 1, 1, true, 1, false},
    };
    for (const auto& k : cases) {
        holdercoll_release();
        set_mode(k.clip_sort, k.slope_mode, k.lauf, k.zcondition);
        link_params lp = holder_link();
        lp.macro.retract_kind = 7;
        testkit::nc_recorder rec;
        plist_owner copy{plist_new(8, 1)};
        ASSERT_GE(plist_copy(copy.get(), path.get()), 0);
        const int r = holdercoll_store_path(copy.get(), &lp, &mm.m);
        EXPECT_GE(r, 0) << k.name;
        plist_set* st = holdercoll_store();
        if (!k.stored) {
            EXPECT_EQ(st, nullptr) << k.name;
            EXPECT_FALSE(rec.moves().empty()) << k.name << ": emitted at once";
            continue;
        }
        EXPECT_TRUE(rec.moves().empty()) << k.name << ": nothing emitted while storing";
        ASSERT_NE(st, nullptr) << k.name;
        ASSERT_EQ(st->count, k.items) << k.name;
        EXPECT_EQ(st->sides != nullptr, k.sides) << k.name;
        if (k.items == 2) {
            for (int i = 0; i < 2; ++i) {
                const point_list* run = st->items[i];
                ASSERT_EQ(run->count, 2) << k.name;
                EXPECT_NEAR(run->params[0], 0.0, 1e-9) << k.name << ": run length from its start";
                EXPECT_NEAR(run->params[1], 1.0, 1e-9) << k.name;
                macro_params head{};
                std::memcpy(&head, st->sides[i].bytes, sizeof head);
                EXPECT_EQ(head.retract_kind, 7) << k.name;
            }
            EXPECT_NEAR(st->items[1]->points[0].x, 3.0, 1e-9) << k.name;
            // Only the last item takes the later macro head.
            lp.macro.retract_kind = 9;
            holdercoll_set_last_info(&lp);
            macro_params a{}, b{};
            std::memcpy(&a, st->sides[0].bytes, sizeof a);
            std::memcpy(&b, st->sides[1].bytes, sizeof b);
            EXPECT_EQ(a.retract_kind, 7) << k.name;
            EXPECT_EQ(b.retract_kind, 9) << k.name;
        } else {
            EXPECT_EQ(st->items[0]->count, 5) << k.name;
            holdercoll_set_last_info(&lp);  // no side records: nothing to do, no fault
        }
    }
    holdercoll_release();
    EXPECT_EQ(holdercoll_store(), nullptr);
}

// Stacks of squares round a and b, stored level by level (a, b at each level).
plist_set* two_stacks(double ax, double bx, int levels, double top = 12.0) {
    plist_set* set = plist_set_new(16);
    for (int l = 0; l < levels; ++l) {
        const double z = top - l;
        for (double cx : {ax, bx}) {
            plist_owner sq = holder_square(cx, 0.0, 2.0, z);
            EXPECT_GE(plist_set_add(set, sq.get()), 0);
        }
    }
    return set;
}

TEST_F(Zholder, LabelRegionsFollowSeparateStacks) {
    plist_set_owner set{two_stacks(-6.0, 6.0, 3)};
    std::vector<int> regions(static_cast<std::size_t>(set->count));
    ASSERT_EQ(holdercoll_label_regions(set.get(), -10, 10, -10, 10, 0.3, 1.0, regions.data()), 1);
    EXPECT_NE(regions[0], 0);
    EXPECT_NE(regions[1], 0);
    EXPECT_NE(regions[0], regions[1]);
    for (int l = 1; l < 3; ++l) {
        EXPECT_EQ(regions[2 * l], regions[0]) << "level " << l << " continues stack a";
        EXPECT_EQ(regions[2 * l + 1], regions[1]) << "level " << l << " continues stack b";
    }
    // Squares 1.8 apart at their sides (less than the two marking radii) join into one region
    // at every level.
    plist_set_owner near{two_stacks(-2.9, 2.9, 2)};
    std::vector<int> rn(static_cast<std::size_t>(near->count));
    ASSERT_EQ(holdercoll_label_regions(near.get(), -10, 10, -10, 10, 0.3, 1.0, rn.data()), 1);
    EXPECT_EQ(rn[0], rn[1]);
    EXPECT_EQ(rn[2], rn[0]);
    EXPECT_EQ(rn[3], rn[0]);
    // A cell size of 0 makes no grid.
    EXPECT_EQ(holdercoll_label_regions(set.get(), -10, 10, -10, 10, 0.0, 1.0, regions.data()), -1);
    // Each level works through the whole grid: a stop request ends the labelling at the next.
    (void)cancel_poll_set(+[] { return 1; });
    EXPECT_EQ(holdercoll_label_regions(set.get(), -10, 10, -10, 10, 0.3, 1.0, regions.data()),
              holdercoll_cancelled);
    (void)cancel_poll_set(nullptr);
}

TEST_F(Zholder, BothPassesEmitOneStackThroughAllLevelsBeforeTheOther) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    for (int sort_mode : {0, 1}) {
        holdercoll_release();
        (void)link_state_reset();
        set_mode(1, 0, 1, 0);
        zfin_settings_get()->sort_mode = static_cast<std::int16_t>(sort_mode);
        link_params lp = holder_link();
        testkit::nc_recorder rec;
        plist_set_owner set{two_stacks(-6.0, 6.0, 3)};
        for (int i = 0; i < set->count; ++i) ASSERT_GE(holdercoll_store_path(set->items[i], &lp, &mm.m), 0);
        ASSERT_TRUE(rec.moves().empty());
        const int r = sort_mode == 1 ? holdercoll_order_nearest(&lp, &mm.m, nullptr)
                                     : holdercoll_check_paths(&lp, &mm.m, nullptr);
        EXPECT_GE(r, 0) << "sort mode " << sort_mode;
        // The sequence of (stack, level) of the cut moves on the squares, repeats collapsed.
        std::vector<std::pair<int, int>> order;
        for (const auto& mv : rec.moves()) {
            const double zr = std::round(mv.p.z);
            if (std::fabs(mv.p.z - zr) > 1e-6 || zr < 10.0 || zr > 12.0) continue;
            const int stack = mv.p.x < 0.0 ? 0 : 1;
            const std::pair<int, int> key{stack, static_cast<int>(zr)};
            if (order.empty() || order.back() != key) order.push_back(key);
        }
        const std::vector<std::pair<int, int>> want{{0, 12}, {0, 11}, {0, 10}, {1, 12}, {1, 11}, {1, 10}};
        EXPECT_EQ(order, want) << "sort mode " << sort_mode;
        if (sort_mode == 0) {
            EXPECT_EQ(holdercoll_store(), nullptr) << "the region pass frees the store";
        }
    }
}

// With *LAUF 2 the direction alternates from path to path: the region pass starts every region
// in the stored direction again, the nearest-path pass keeps its toggle across sweeps.
TEST_F(Zholder, AlternatingDirectionRestartsPerRegionOnlyInTheRegionPass) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    struct lauf_case {
        int sort_mode;
        std::vector<int> signs;  // per (stack, level) in emission order
    } cases[] = {{0, {1, -1, 1, 1, -1, 1}}, {1, {1, -1, 1, -1, 1, -1}}};
    for (const auto& k : cases) {
        holdercoll_release();
        (void)link_state_reset();
        set_mode(1, 0, 2, 0);
        zfin_settings_get()->sort_mode = static_cast<std::int16_t>(k.sort_mode);
        link_params lp = holder_link();
        testkit::nc_recorder rec;
        plist_set_owner set{two_stacks(-6.0, 6.0, 3)};
        for (int i = 0; i < set->count; ++i) ASSERT_GE(holdercoll_store_path(set->items[i], &lp, &mm.m), 0);
        const int r = k.sort_mode == 1 ? holdercoll_order_nearest(&lp, &mm.m, nullptr)
                                       : holdercoll_check_paths(&lp, &mm.m, nullptr);
        EXPECT_GE(r, 0);
        std::vector<std::pair<int, int>> keys;
        std::vector<std::vector<vec3>> pts;
        for (const auto& mv : rec.moves()) {
            const double zr = std::round(mv.p.z);
            if (std::fabs(mv.p.z - zr) > 1e-6 || zr < 10.0 || zr > 12.0 || mv.flag == 0) continue;
            const std::pair<int, int> key{mv.p.x < 0.0 ? 0 : 1, static_cast<int>(zr)};
            if (keys.empty() || keys.back() != key) {
                keys.push_back(key);
                pts.emplace_back();
            }
            pts.back().push_back(mv.p);
        }
        ASSERT_EQ(pts.size(), k.signs.size()) << "sort mode " << k.sort_mode;
        for (std::size_t g = 0; g < pts.size(); ++g) {
            double area = 0.0;
            for (std::size_t i = 0; i + 1 < pts[g].size(); ++i)
                area += pts[g][i].x * pts[g][i + 1].y - pts[g][i + 1].x * pts[g][i].y;
            EXPECT_EQ(area > 0.0 ? 1 : -1, k.signs[g]) << "sort mode " << k.sort_mode << ", path " << g;
        }
    }
}

// Slope mode: the stored paths are classified and, unless *ZCONDITION is 2, the slope tail
// writes the slope boundary file; *ZCONDITION 3 emits no level path but keeps the tail.
TEST_F(Zholder, SlopeTailRunsUnlessZconditionIsTwo) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    struct tail_case {
        int zcondition;
        int sort_mode;
        bool tail;
        bool paths;
    } cases[] = {{1, 0, true, true}, {2, 0, false, true}, {3, 0, true, false},
                 {1, 1, true, true}, {2, 1, false, true}};
    for (const auto& k : cases) {
        testkit::scratch_dir dir;
        holdercoll_release();
        (void)link_state_reset();
        set_mode(2, 1, 2, k.zcondition);
        zfin_settings& s = *zfin_settings_get();
        s.sort_mode = static_cast<std::int16_t>(k.sort_mode);
        (void)std::snprintf(s.tmp_dir.data(), s.tmp_dir.size(), "%s", dir.path().c_str());
        s.boundary[0] = '\0';
        const std::string slope_file = dir.path() + "/zslope.bnd";
        link_params lp = holder_link();
        testkit::nc_recorder rec;
        plist_set_owner set{two_stacks(-6.0, 6.0, 2)};
        for (int i = 0; i < set->count; ++i) ASSERT_GE(holdercoll_store_path(set->items[i], &lp, &mm.m), 0);
        ASSERT_NE(holdercoll_store(), nullptr);
        EXPECT_EQ(holdercoll_store()->sides, nullptr) << "no side records with *ZCONDITION above 0";
        const int r = k.sort_mode == 1 ? holdercoll_order_nearest(&lp, &mm.m, nullptr)
                                       : holdercoll_check_paths(&lp, &mm.m, nullptr);
        EXPECT_GE(r, 0) << "zcondition " << k.zcondition << ", sort mode " << k.sort_mode;
        EXPECT_EQ(std::filesystem::exists(slope_file), k.tail)
            << "zcondition " << k.zcondition << ", sort mode " << k.sort_mode;
        if (!k.paths) {
            for (const auto& mv : rec.moves())
                EXPECT_FALSE(mv.flag != 0 && std::fabs(mv.p.z - std::round(mv.p.z)) < 1e-6 &&
                             mv.p.z >= 10.0 && mv.p.z <= 12.0)
                    << "no level path with *ZCONDITION 3";
        }
        if (k.sort_mode == 0) {
            EXPECT_EQ(holdercoll_store(), nullptr);
        }
    }
}

// *SPIRAL_AUTO: a closed square below the one just emitted is entered by a spiral, so the
// tool passes heights between the levels while cutting; without it every move between two
// levels is a link. The levels lie well above the pyramid: the spiral's collision test wants
// five units of clearance.
TEST_F(Zholder, AutomaticSpiralDescendsBetweenTheLevelsOfARegion) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    for (int spiral : {0, 1}) {
        holdercoll_release();
        (void)link_state_reset();
        set_mode(1, 0, 1, 0);
        zfin_settings& s = *zfin_settings_get();
        s.sort_mode = 0;
        s.spiral_auto = static_cast<std::int16_t>(spiral);
        s.connect_factor = 1.0;
        s.vertzustel = 1.0;
        link_params lp = holder_link();
        testkit::nc_recorder rec;
        plist_set_owner set{two_stacks(-6.0, 6.0, 3, 22.0)};
        for (int i = 0; i < set->count; ++i) ASSERT_GE(holdercoll_store_path(set->items[i], &lp, &mm.m), 0);
        EXPECT_GE(holdercoll_check_paths(&lp, &mm.m, nullptr), 0) << "spiral " << spiral;
        int between = 0;
        for (const auto& mv : rec.moves())
            if (mv.flag != 0 && mv.p.z > 20.05 && mv.p.z < 21.95 && std::fabs(mv.p.z - 21.0) > 0.05 &&
                std::fabs(std::fabs(mv.p.x) - 6.0) <= 2.0 + 1e-6 && std::fabs(mv.p.y) <= 2.0 + 1e-6)
                ++between;
        if (spiral == 1) {
            EXPECT_GT(between, 0) << "spiral moves between the levels";
        } else {
            EXPECT_EQ(between, 0) << "no cut between the levels";
        }
    }
}

// The nearest-path pass does not go down to a path that lies nearer to another path of the
// level just left: that path waits for the next sweep, which starts with the other one.
TEST_F(Zholder, NearestPassLeavesALowerPathToTheNearerPathAbove) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    set_mode(1, 0, 1, 0);
    zfin_settings_get()->sort_mode = 1;
    link_params lp = holder_link();
    testkit::nc_recorder rec;
    const double stack[][2] = {{-6.0, 12.0}, {6.0, 12.0}, {6.0, 11.0}};  // x, z in storing order
    for (const auto& p : stack) {
        plist_owner sq = holder_square(p[0], 0.0, 2.0, p[1]);
        ASSERT_GE(holdercoll_store_path(sq.get(), &lp, &mm.m), 0);
    }
    EXPECT_GE(holdercoll_order_nearest(&lp, &mm.m, nullptr), 0);
    std::vector<std::pair<int, int>> order;
    for (const auto& mv : rec.moves()) {
        const double zr = std::round(mv.p.z);
        if (mv.flag == 0 || std::fabs(mv.p.z - zr) > 1e-6 || zr < 11.0 || zr > 12.0) continue;
        const std::pair<int, int> key{mv.p.x < 0.0 ? 0 : 1, static_cast<int>(zr)};
        if (order.empty() || order.back() != key) order.push_back(key);
    }
    const std::vector<std::pair<int, int>> want{{0, 12}, {1, 12}, {1, 11}};
    EXPECT_EQ(order, want);
    ASSERT_NE(holdercoll_store(), nullptr) << "the nearest-path pass keeps its store";
}

// With a roughing stock model, the region pass cuts the stored paths where the tool meets the
// stock: a path buried in it is dropped, a clear path is emitted.
TEST_F(Zholder, RegionPassDropsPathsBuriedInTheStock) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    testkit::mesh_model stock(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    ASSERT_TRUE(stock.ok);
    set_mode(1, 0, 1, 0);
    zfin_settings_get()->sort_mode = 0;
    link_params lp = holder_link();
    testkit::nc_recorder rec;
    plist_owner buried = holder_square(0.0, 0.0, 3.0, 2.0);
    plist_owner clear = holder_square(-6.0, 0.0, 2.0, 12.0);
    ASSERT_GE(holdercoll_store_path(clear.get(), &lp, &mm.m), 0);
    ASSERT_GE(holdercoll_store_path(buried.get(), &lp, &mm.m), 0);
    zrough_state_get()->stock = &stock.m;
    const int r = holdercoll_check_paths(&lp, &mm.m, nullptr);
    zrough_state_get()->stock = nullptr;
    EXPECT_GE(r, 0);
    int at_clear = 0;
    int at_buried = 0;
    for (const auto& mv : rec.moves()) {
        if (mv.flag == 0) continue;
        if (std::fabs(mv.p.z - 12.0) < 1e-6) ++at_clear;
        if (std::fabs(mv.p.z - 2.0) < 1e-6) ++at_buried;
    }
    EXPECT_GE(at_clear, 4);
    EXPECT_EQ(at_buried, 0);
}

// *GENERATE_ARCS puts the line/arc collector into the sink for a pass only: afterwards the
// sink's move callback is the one from before, for both passes.
TEST_F(Zholder, LineArcOutputIsSwitchedOffAfterEachPass) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    for (int sort_mode : {0, 1}) {
        holdercoll_release();
        (void)link_state_reset();
        set_mode(1, 0, 1, 0);
        zfin_settings& s = *zfin_settings_get();
        s.sort_mode = static_cast<std::int16_t>(sort_mode);
        s.generate_arcs = 1;
        link_params lp = holder_link();
        testkit::nc_recorder rec;
        const sink_move_fn before = sink_state().move;
        plist_set_owner set{two_stacks(-6.0, 6.0, 2)};
        for (int i = 0; i < set->count; ++i) ASSERT_GE(holdercoll_store_path(set->items[i], &lp, &mm.m), 0);
        const int r = sort_mode == 1 ? holdercoll_order_nearest(&lp, &mm.m, nullptr)
                                     : holdercoll_check_paths(&lp, &mm.m, nullptr);
        EXPECT_GE(r, 0) << "sort mode " << sort_mode;
        EXPECT_EQ(sink_state().move, before) << "sort mode " << sort_mode;
    }
}

TEST_F(Zholder, PassesWithoutAStoreDoNothing) {
    testkit::mesh_model mm(testkit::pyramid(8.0), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    link_params lp = holder_link();
    testkit::nc_recorder rec;
    EXPECT_EQ(holdercoll_check_paths(&lp, &mm.m, nullptr), 0);
    EXPECT_EQ(holdercoll_order_nearest(&lp, &mm.m, nullptr), 0);
    EXPECT_TRUE(rec.moves().empty());
}

}  // namespace
}  // namespace tarnwick
