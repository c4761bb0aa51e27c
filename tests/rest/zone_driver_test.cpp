// The zone driver: progress messages and the skip count, zones without points and zones that
// fail, the model heights it sets, and what rest_free_zones leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/cfg_block.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "rest/curves/bicontact.h"
#include "rest/setup/rest_setup.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/zone_driver.h"
#include "testkit/message_sink.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;

namespace {

class ZoneDriver : public ::testing::Test {
protected:
    void SetUp() override {
        tw::g_cfg_block = tw::cfg_block_record{};
        (void)tw::model_init(&model_, tw::model_kind_triangles);
        tool_ = testkit::ball_tool(1.0);
        model_.tool = &tool_;
        model_.box_min = {0, 0, -3};
        model_.box_max = {10, 10, 7};
        lp_.clearance_height = 50.0;
    }
    void TearDown() override {
        tw::g_cfg_block = tw::cfg_block_record{};
        tw::g_rest_state.rest_run = tw::rest_run_values{};
    }

    // n zones of two points each.
    tw::bicontact_curve* zones(int n) {
        tw::bicontact_curve* list = nullptr;
        for (int i = 0; i < n; ++i) {
            tw::bicontact_curve_owner c{tw::bicontact_curve_new(4, 1)};
            for (int k = 0; k < 2; ++k) {
                tw::bicontact_point p{};
                p.centre = {1.0 * i, 1.0 * k, 1.0};
                EXPECT_GE(tw::bicontact_curve_append(c.get(), &p), 0);
            }
            c->next = list;
            list = c.release();
        }
        return list;
    }

    std::vector<std::string> numbered(const testkit::message_sink& sink, const std::string& number) {
        std::vector<std::string> v;
        for (const std::string& l : sink.lines()) {
            if (l.rfind(number + ",", 0) == 0) v.push_back(l);
        }
        return v;
    }

    tw::model model_{};
    tw::tool_shape tool_{};
    tw::link_params lp_{};
};

TEST_F(ZoneDriver, MethodThreeReportsEveryZoneAndTheSkipCountPassesZonesOver) {
    tw::bicontact_list_owner list{zones(5)};
    auto& b = tw::g_cfg_block;
    b.method = 3;
    {
        testkit::message_sink sink;
        EXPECT_EQ(tw::rest_zone_driver(list.get(), &lp_, &model_, 0), 0);
        const auto lines = numbered(sink, "1232");
        ASSERT_EQ(lines.size(), 5U);
        EXPECT_EQ(lines.front(), "1232,1,5");
        EXPECT_EQ(lines.back(), "1232,5,5");
    }
    b.redo_cfg = 1;
    b.skip_bnd = 2;
    {
        testkit::message_sink sink;
        EXPECT_EQ(tw::rest_zone_driver(list.get(), &lp_, &model_, 0), 0);
        EXPECT_EQ(numbered(sink, "1232"), (std::vector<std::string>{"1232,3,5", "1232,4,5", "1232,5,5"}));
    }
    // Without *REDO_CFG the skip count is not used.
    b.redo_cfg = 0;
    {
        testkit::message_sink sink;
        EXPECT_EQ(tw::rest_zone_driver(list.get(), &lp_, &model_, 0), 0);
        EXPECT_EQ(numbered(sink, "1232").size(), 5U);
    }
    EXPECT_EQ(b.wcoll, 1);
    EXPECT_EQ(lp_.holder_grid, nullptr);
}

TEST_F(ZoneDriver, TimingMessagePerMachinedZone) {
    tw::bicontact_list_owner list{zones(4)};
    auto& b = tw::g_cfg_block;
    b.method = 3;
    b.redo_cfg = 1;
    b.skip_bnd = 1;
    for (const std::int16_t time_rest : {std::int16_t{0}, std::int16_t{1}}) {
        b.time_rest = time_rest;
        testkit::message_sink sink;
        EXPECT_EQ(tw::rest_zone_driver(list.get(), &lp_, &model_, 0), 0);
        // Skipped zones get no timing either.
        EXPECT_EQ(numbered(sink, "326").size(), time_rest != 0 ? 3U : 0U);
    }
}

TEST_F(ZoneDriver, ProgressMessageNumbersByMethod) {
    tw::bicontact_list_owner list{zones(2)};
    struct method_case {
        int method;
        const char* number;
    };
    // Zones without contacts give no paths, but every zone is reported. The parallel strategies
    // read the reference radius after the allowance from the set-up.
    tw::g_rest_state.rest_run.ref_radius = 8.0;
    const method_case cases[] = {{1, "1607"}, {2, "1230"}, {3, "1232"}, {4, "1232"}, {5, "1232"}, {6, "1232"}};
    for (const method_case& c : cases) {
        tw::g_cfg_block.method = static_cast<std::int16_t>(c.method);
        testkit::message_sink sink;
        EXPECT_EQ(tw::rest_zone_driver(list.get(), &lp_, &model_, 0), 0) << c.method;
        EXPECT_EQ(numbered(sink, c.number), (std::vector<std::string>{std::string(c.number) + ",1,2",
                                                                       std::string(c.number) + ",2,2"}))
            << c.method;
    }
}

// Zones that a join of the curve network emptied are passed over, neither machined nor counted;
// the flat cutter's path lines that find no station (the model is empty here) have nothing to
// slide and cost no zone. A zone that fails (a point list it cannot allocate) is reported by
// its number and the zones after it are still machined.
TEST_F(ZoneDriver, EmptyZonesAreNotCountedAndAFailingZoneCostsOnlyItself) {
    auto& b = tw::g_cfg_block;
    b.method = 2;
    tw::g_rest_state.rest_run.ref_radius = 8.0;
    tool_.type = tw::tool_type_flat;
    tool_.corner = 0.0;
    // From the head of the list: two points, none, one point, none, two points.
    tw::bicontact_list_owner list{zones(2)};
    auto insert_after = [](tw::bicontact_curve* at, int points) {
        tw::bicontact_curve_owner c{tw::bicontact_curve_new(4, 1)};
        for (int k = 0; k < points; ++k) {
            tw::bicontact_point p{};
            p.centre = {5.0, 1.0 * k, 1.0};
            EXPECT_GE(tw::bicontact_curve_append(c.get(), &p), 0);
        }
        c->next = at->next;
        at->next = c.release();
    };
    insert_after(list.get(), 0);
    insert_after(list.get()->next, 0);
    insert_after(list.get()->next, 1);
    const std::vector<std::string> all{"1230,1,3", "1230,2,3", "1230,3,3"};
    {
        testkit::message_sink sink;
        EXPECT_EQ(tw::rest_zone_driver(list.get(), &lp_, &model_, 0), 0);
        EXPECT_EQ(numbered(sink, "1230"), all);
        EXPECT_TRUE(numbered(sink, "1237").empty());
    }
    // The allocation that fails is moved forward until it lands in the second zone alone.
    bool landed = false;
    for (int k = 1; k < 2000 && !landed; ++k) {
        testkit::message_sink sink;
        tw::alloc_fault_arm(k);
        const int r = tw::rest_zone_driver(list.get(), &lp_, &model_, 0);
        tw::alloc_fault_arm(0);
        if (numbered(sink, "1237") != std::vector<std::string>{"1237,2,3"}) continue;
        landed = true;
        EXPECT_EQ(r, 0) << k;
        EXPECT_EQ(numbered(sink, "1230"), all) << k;
        // The skip message follows the zone's progress message, before the next zone's.
        const std::vector<std::string>& lines = sink.lines();
        const auto at = std::find(lines.begin(), lines.end(), "1237,2,3");
        EXPECT_TRUE(std::find(lines.begin(), at, "1230,2,3") != at) << k;
        EXPECT_TRUE(std::find(at, lines.end(), "1230,3,3") != lines.end()) << k;
    }
    EXPECT_TRUE(landed);
    // The skip count counts the zones with points only.
    b.redo_cfg = 1;
    b.skip_bnd = 2;
    testkit::message_sink sink;
    EXPECT_EQ(tw::rest_zone_driver(list.get(), &lp_, &model_, 0), 0);
    EXPECT_EQ(numbered(sink, "1230"), (std::vector<std::string>{"1230,3,3"}));
}

TEST_F(ZoneDriver, ModelHeights) {
    struct heights_case {
        const char* name;
        std::int16_t bottom_ok;
        double tief;
        double aufmass;
        double floor;
    };
    const heights_case cases[] = {
        {"from the model", 0, -100.0, 0.0, -3.0},
        {"from *TIEF", 1, -2.0, 0.0, -1.0},
        {"negative allowance lowers the model floor", 0, -100.0, -0.25, -3.25},
        {"negative allowance lowers *TIEF too", 1, -2.0, -0.25, -1.25},
        {"positive allowance leaves it", 0, -100.0, 0.25, -3.0},
    };
    tool_.tip_offset = 0.0;
    for (const heights_case& c : cases) {
        auto& b = tw::g_cfg_block;
        b.bottom_ok = c.bottom_ok;
        b.tief = c.tief;
        b.aufmass = c.aufmass;
        tw::zone_model_heights(&model_);
        EXPECT_DOUBLE_EQ(model_.z_bottom, c.floor) << c.name;
        EXPECT_DOUBLE_EQ(model_.z_top, 7.0 + 1.0 + 1.0) << c.name;
    }
}

TEST_F(ZoneDriver, EmptyListStillEndsTheJob) {
    tw::g_cfg_block.method = 0;
    tw::g_cfg_block.wcoll = 0;
    EXPECT_EQ(tw::rest_zone_driver(nullptr, &lp_, &model_, 0), 0);
    EXPECT_EQ(tw::g_cfg_block.wcoll, 1);
    EXPECT_EQ(tw::rest_stock_model(), nullptr);
}

}  // namespace
