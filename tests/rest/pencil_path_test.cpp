// The same-radius pencil strategy on a loaded model: a valley whose bottom rises along y. The
// path is read back from the work list after the strategy ran (one pass, so it stands at its
// final height): *CLIMB reverses it, and a zone flagged steep gives a path that never rises.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "contact/box_cands.h"
#include "cycle/base/alloc_fault.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "cycle/base/comp_scale.h"
#include "geom/csys.h"
#include "geom/link_params.h"
#include "geom/plist.h"
#include "models/model.h"
#include "rest/curves/bicontact.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/pencil_zone.h"
#include "rest/curves/rest_detect.h"
#include "rest/zones/rest_main.h"
#include "rest/setup/rest_setup.h"
#include "rest/zones/zone_driver.h"
#include "testkit/message_sink.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"

namespace tw = tarnwick;

namespace {

using testkit::set_text;

constexpr double pencil_tan30 = 0.57735026918962576451;
constexpr double pencil_cos30 = 0.86602540378443864676;
constexpr double rise = 0.2;  // of the valley bottom per unit of y

using testkit::up_facet;

struct climb_case {
    const char* name;
    std::uint8_t first_flag;
    std::int16_t climb;
    bool reversed;
    bool never_rises;
};

class ValleyModel : public ::testing::Test {
protected:
    void SetUp() override {
        tw::g_cfg_block = tw::cfg_block_record{};
        const double h = 10.0 * pencil_tan30, top = 40.0 * rise;
        testkit::write_file("valley.stl",
                            testkit::stl_ascii_text({up_facet({0, 0, 0}, {10, 0, h}, {10, 40, top + h}),
                                                     up_facet({0, 0, 0}, {10, 40, top + h}, {0, 40, top}),
                                                     up_facet({0, 0, 0}, {0, 40, top}, {-10, 40, top + h}),
                                                     up_facet({0, 0, 0}, {-10, 40, top + h}, {-10, 0, h})}));
        auto& b = tw::g_cfg_block;
        set_text(b.approx, "valley.stl");
        b.method = 0;
        b.frtyp = 1;
        b.frradius = 4.0;
        b.ref_frtyp = 1;
        b.ref_radius = 4.0;
        ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
        ASSERT_EQ(tw::comp_scale, 1.0);
        ASSERT_GE(tw::rest_prepare_model(&tw::g_rest_state.rest_model, b.ref_add_max), 0);
        (void)tw::rest_prepare_pass(&tw::g_rest_state.rest_model, 1);
        lp_.clearance_height = 50.0;
    }
    void TearDown() override {
        tw::box_candidates_free(tw::g_rest_state.rest_model.box_cands);
        tw::g_rest_state.rest_model.box_cands = nullptr;
        tw::model_free(&tw::g_rest_state.rest_model);
        tw::g_cfg_block = tw::cfg_block_record{};
        tw::comp_scale = 1.0;
        tw::csys_scale_by(1.0);
    }
    testkit::scratch_dir dir_;
    tw::link_params lp_{};
};

class PencilPath : public ValleyModel, public ::testing::WithParamInterface<climb_case> {};

TEST_P(PencilPath, ClimbAndSteepFlag) {
    const climb_case& c = GetParam();
    tw::g_cfg_block.climb = c.climb;
    // The reference-tool centres along the valley, contacts on both flanks.
    tw::bicontact_curve_owner zone{tw::bicontact_curve_new(32, 1)};
    const double lift = 4.0 / pencil_cos30;
    for (int k = 2; k <= 38; k += 2) {
        const double y = k, z = rise * y;
        tw::bicontact_point p{};
        p.centre = {0.0, y, z + lift};
        p.first = {-2.0, y, z + 2.0 * pencil_tan30};
        p.second = {2.0, y, z + 2.0 * pencil_tan30};
        ASSERT_GE(tw::bicontact_curve_append(zone.get(), &p), 0);
    }
    zone->flags[0] = c.first_flag;
    tw::plist_owner work{tw::plist_new(1000, 1)};
    ASSERT_EQ(
        tw::zone_pencil_same_radius(zone.get(), work.get(), &lp_, &tw::g_rest_state.rest_model), 0);
    ASSERT_GE(work->count, 2);
    const tw::vec3 first = work->points[0], last = work->points[work->count - 1];
    EXPECT_EQ(first.y > last.y, c.reversed) << first.y << " " << last.y;
    bool rises = false;
    for (int i = 1; i < work->count; ++i) rises = rises || work->points[i].z > work->points[i - 1].z + 1e-9;
    EXPECT_EQ(rises, !c.never_rises);
    // Every point lies over the valley line.
    for (int i = 0; i < work->count; ++i) EXPECT_NEAR(work->points[i].x, 0.0, 0.01) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, PencilPath,
                         ::testing::Values(climb_case{"Plain", 0, 0, false, false},
                                           climb_case{"Climb", 0, 1, true, true},
                                           climb_case{"SteepFlag", 2, 0, false, true},
                                           climb_case{"OtherFlag", 1, 0, false, false}),
                         [](const ::testing::TestParamInfo<climb_case>& i) { return std::string(i.param.name); });

// The retract hook halves the retract until its end leaves the model by a tool radius; a
// retract that never does gets length 0.
TEST_F(ValleyModel, RetractHookShortensOrDropsTheRetract) {
    tw::macro_params mp = tw::g_rest_state.rest_link_params.macro;
    ASSERT_NE(mp.retract_kind, 0);
    const double lift = 4.0 / pencil_cos30;
    struct hook_case {
        const char* name;
        tw::vec3 from;
        int result;
        bool dropped;
    };
    const hook_case cases[] = {
        // In the valley, 0.6 below the two-flank height: the upward retract of 0.5 and every
        // shortened one still end within a radius of the flanks.
        {"inside the valley", {0.0, 20.0, rise * 20.0 + lift - 0.6}, 1, true},
        // High above the part: the first try is free.
        {"above the part", {0.0, 20.0, 40.0}, 0, false},
    };
    for (const hook_case& c : cases) {
        tw::macro_params m = mp;
        m.retract_length = 0.5;
        const tw::vec3 to{c.from.x, c.from.y - 1.0, c.from.z};
        EXPECT_EQ(tw::pencil_retract_hook(&c.from, &to, &tw::g_rest_state.rest_link_params,
                                          &tw::g_rest_state.rest_model, &m, nullptr),
                  c.result)
            << c.name;
        if (c.dropped) {
            EXPECT_EQ(m.retract_length, 0.0) << c.name;
        } else {
            EXPECT_EQ(m.retract_length, 0.5) << c.name;
        }
    }
    // Only for a ball and a retract kind other than 0.
    tw::macro_params none = mp;
    none.retract_kind = 0;
    none.retract_length = 0.5;
    const tw::vec3 in{0.0, 20.0, rise * 20.0 + lift - 0.6}, to{0.0, 19.0, rise * 20.0 + lift - 0.6};
    EXPECT_EQ(tw::pencil_retract_hook(&in, &to, &tw::g_rest_state.rest_link_params,
                                      &tw::g_rest_state.rest_model, &none, nullptr),
              0);
    EXPECT_EQ(none.retract_length, 0.5);
    tw::macro_params flat = mp;
    flat.retract_length = 0.5;
    const std::int16_t type = tw::g_rest_state.rest_model.tool->type;
    tw::g_rest_state.rest_model.tool->type = tw::tool_type_flat;
    EXPECT_EQ(tw::pencil_retract_hook(&in, &to, &tw::g_rest_state.rest_link_params,
                                      &tw::g_rest_state.rest_model, &flat, nullptr),
              0);
    tw::g_rest_state.rest_model.tool->type = type;
    EXPECT_EQ(flat.retract_length, 0.5);
}

// Out of memory: the strategy gives -3 with its message (the guide profile is the first thing
// it allocates), the driver gives -3 when its work list cannot be made.
TEST_F(ValleyModel, NoMemoryGivesMinusThree) {
    tw::bicontact_curve_owner zone{tw::bicontact_curve_new(8, 1)};
    for (int k = 2; k <= 10; k += 2) {
        tw::bicontact_point p{};
        p.centre = {0.0, 1.0 * k, rise * k + 4.0 / pencil_cos30};
        ASSERT_GE(tw::bicontact_curve_append(zone.get(), &p), 0);
    }
    tw::plist_owner work{tw::plist_new(1000, 1)};
    ASSERT_TRUE(work);
    {
        testkit::message_sink sink;
        tw::alloc_fault_arm(1, 1000000);
        const int r =
            tw::zone_pencil_same_radius(zone.get(), work.get(), &lp_, &tw::g_rest_state.rest_model);
        tw::alloc_fault_arm(0);
        EXPECT_EQ(r, tw::zone_no_memory);
        bool reported = false;
        for (const std::string& l : sink.lines()) reported = reported || l.rfind("1212,", 0) == 0;
        EXPECT_TRUE(reported);
    }
    tw::alloc_fault_arm(1, 1000000);
    const int r = tw::rest_zone_driver(zone.get(), &lp_, &tw::g_rest_state.rest_model, 0);
    tw::alloc_fault_arm(0);
    EXPECT_EQ(r, tw::zone_no_memory);
}

// A cancel request ends the driver with -2 after the zone's path went out, and the driver
// still releases what it made.
TEST_F(ValleyModel, CancelEndsTheDriver) {
    tw::bicontact_list_owner first{tw::bicontact_curve_new(8, 1)};
    for (int k = 2; k <= 10; k += 2) {
        tw::bicontact_point p{};
        p.centre = {0.0, 1.0 * k, rise * k + 4.0 / pencil_cos30};
        ASSERT_GE(tw::bicontact_curve_append(first.get(), &p), 0);
    }
    tw::bicontact_curve* second = tw::bicontact_curve_copy(nullptr, first.get());
    ASSERT_NE(second, nullptr);
    first->next = second;
    tw::g_cfg_block.wcoll = 0;
    (void)tw::cancel_poll_set([] { return 1; });
    testkit::message_sink sink;
    const int r = tw::rest_zone_driver(first.get(), &lp_, &tw::g_rest_state.rest_model, 0);
    (void)tw::cancel_poll_set(nullptr);  // the setter answers the poll it was given
    EXPECT_EQ(r, tw::zone_cancelled);
    // Only the first zone was started.
    int progress = 0;
    for (const std::string& l : sink.lines()) progress += l.rfind("1231,", 0) == 0 ? 1 : 0;
    EXPECT_EQ(progress, 1);
    EXPECT_EQ(tw::g_cfg_block.wcoll, 1);
    EXPECT_EQ(lp_.holder_grid, nullptr);
}

}  // namespace
