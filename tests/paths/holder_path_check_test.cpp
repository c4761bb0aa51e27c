// The holder checks of whole paths: the check modes on a path whose shaft meets a plate (cut,
// stop with message and stored position, mark every zone with one message, lift), the narrow
// holder exits of both check variants at their exact limits, the lift of the avoiding check on
// the height grid and the two-point path that the body test leaves empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contact/holder_check.h"
#include "contact/holder_state.h"
#include "cycle/base/cycle.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "geom/grid.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "models/model_grid.h"
#include "paths/holder_path_check.h"
#include "testkit/holder_jobs.h"
#include "testkit/tri_meshes.h"
#include "testkit/typed_paths.h"
#include "testkit/unit_scales.h"

namespace tarnwick {
namespace {

using hgrid_owner = owner<height_grid, hgrid_free>;
using testkit::make_tool;
using testkit::mesh_model;
using testkit::plate;
using testkit::plate_job;
using testkit::types_of;

// Messages (channel 0) and point marks (channel 42) while it lives.
class out_log {
public:
    out_log() {
        current_ = this;
        (void)cycle_channel_register(&cycle_, 0, on_message, on_message, 1);
        (void)cycle_channel_register(&cycle_, 42, on_point, on_point, 1);
        nc_set_context(&cycle_);
        msg_level_set(0, 9);
    }
    ~out_log() {
        msg_level_set(0, msg_level_default);
        nc_set_context(nullptr);
        cycle_channels_free(&cycle_);
        current_ = nullptr;
    }
    out_log(const out_log&) = delete;
    out_log& operator=(const out_log&) = delete;
    [[nodiscard]] int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& l : messages) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    std::vector<std::string> messages;
    int points = 0;

private:
    static int on_message(cycle_class*, output_record* r) {
        current_->messages.emplace_back(r->pair.text);
        return 1;
    }
    static int on_point(cycle_class*, output_record*) {
        ++current_->points;
        return 1;
    }
    cycle_class cycle_{};
    inline static out_log* current_ = nullptr;
};

// Points along x at height 0 spaced by step; '.' plain, 'B' break.
plist_owner typed_line(const std::string& types, double step = 1.0) {
    plist_owner p{plist_new(static_cast<std::int32_t>(types.size()), 0)};
    for (std::size_t i = 0; i < types.size(); ++i) {
        const vec3 pt{static_cast<double>(i) * step, 0.0, 0.0};
        const pt_type t = types[i] == 'B' ? pt_type::break_point : pt_type::regular;
        (void)plist_append(p.get(), static_cast<double>(i), &pt, pt_kind(t, 0), nullptr, 0);
    }
    return p;
}

class HolderPathCheck : public ::testing::Test {
protected:
    void SetUp() override { holder_state_reset(); }
    void TearDown() override { holder_state_reset(); }
};

struct check_mode_case {
    const char* name;
    int mode;
    int result;
    const char* after;
    int messages_6007;
    int points;
};

TEST_F(HolderPathCheck, ModesOnTheFirstCheck) {
    const check_mode_case cases[] = {
        {"mode_0_cuts_before_the_hit", 0, -2, ".....", 0, 0},
        {"mode_1_counts_as_0", 1, -2, ".....", 0, 0},
        {"mode_2_marks_the_rest_and_stops", 2, 0, ".....MMMMMMMMMBMMMMM", 1, 1},
        {"mode_3_marks_the_zone", 3, 0, ".....MMMMMMM..B.....", 1, 0},
        {"mode_4_cuts_in_the_shank_test", 4, 0, ".....", 0, 0},
    };
    for (const check_mode_case& c : cases) {
        holder_state_reset();
        plate_job job;
        ASSERT_TRUE(job.ok);
        out_log log;
        plist_owner p = typed_line("..............B.....");
        EXPECT_EQ(holder_collision_check(&job.mm.m, &job.lp, p.get(), c.mode, 0.0), c.result) << c.name;
        EXPECT_EQ(types_of(p.get()), c.after) << c.name;
        EXPECT_EQ(log.count("6007"), c.messages_6007) << c.name;
        EXPECT_EQ(log.points, c.points) << c.name;
        EXPECT_EQ(holder_ref_get(nullptr), 1) << c.name;
        EXPECT_EQ(holder_check_mode(), c.mode == 1 ? 0 : c.mode) << c.name;
    }
}

TEST_F(HolderPathCheck, StoppedOutputMarksLaterPathsWhole) {
    plate_job job;
    ASSERT_TRUE(job.ok);
    out_log log;
    plist_owner first = typed_line("....................");
    ASSERT_EQ(holder_collision_check(&job.mm.m, &job.lp, first.get(), 2, 0.0), 0);
    // A later path far from the plate: every point but the break is marked, nothing is sent.
    plist_owner later = typed_line("...B.", 1.0);
    for (int i = 0; i < later->count; ++i) later->points[i].y = 100;
    EXPECT_EQ(holder_collision_check(&job.mm.m, &job.lp, later.get(), 2, 0.0), 0);
    EXPECT_EQ(types_of(later.get()), "MMMBM");
    plist_owner avoid = typed_line("....", 1.0);
    EXPECT_EQ(holder_collision_check_avoid(&job.mm.m, &job.lp, avoid.get(), 2, 0.0), 0);
    EXPECT_EQ(types_of(avoid.get()), "MMMM");
    EXPECT_EQ(log.count("6007"), 1);
    EXPECT_EQ(log.points, 1);
    // Quiet: neither the message nor the point.
    holder_state_reset();
    holder_check_force_set(1);  // force and quiet together
    out_log quiet;
    plist_owner again = typed_line("....................");
    EXPECT_EQ(holder_collision_check(&job.mm.m, &job.lp, again.get(), 2, 0.0), 0);
    EXPECT_EQ(quiet.count("6007"), 0);
    EXPECT_EQ(quiet.points, 0);
}

TEST_F(HolderPathCheck, ModeThreeMarksThreeZonesAndReportsOnce) {
    // Points 5 apart; plates under points 4, 10 and 16.
    plate_job job({20.0, 50.0, 80.0});
    ASSERT_TRUE(job.ok);
    out_log log;
    plist_owner p = typed_line("....................", 5.0);
    EXPECT_EQ(holder_collision_check(&job.mm.m, &job.lp, p.get(), 3, 3.0), 0);
    EXPECT_EQ(types_of(p.get()), "...MMM...MMM...MMM..");
    EXPECT_EQ(log.count("6007"), 1);
    EXPECT_EQ(holder_reported(), 1);
    // A second path of the run is marked but not reported again.
    plist_owner q = typed_line("....................", 5.0);
    EXPECT_EQ(holder_collision_check(&job.mm.m, &job.lp, q.get(), 3, 3.0), 0);
    EXPECT_EQ(log.count("6007"), 1);
}

TEST_F(HolderPathCheck, TypeThreeIsResetAndFreePathsReturnOne) {
    plate_job job;
    ASSERT_TRUE(job.ok);
    plist_owner p = typed_line("..........");
    for (int i = 0; i < p->count; ++i) p->points[i].y = 100;  // far from the plate
    plist_set_type(p.get(), 4, pt_type::deleted);
    // Zero tolerances keep every point.
    EXPECT_EQ(holder_collision_check(&job.mm.m, &job.lp, p.get(), 0, 0.0), 1);
    EXPECT_EQ(types_of(p.get()), "..........");
}

struct narrow_case {
    const char* name;
    double shaft;
    bool with_grid;
    int check;
    int avoid;
};

TEST_F(HolderPathCheck, NarrowHolderLimitsOfBothVariants) {
    // The shaft at 2R + 1e-6 R still meets the plate through the neck test (flat of radius 1
    // 10 above the tip); the grid node meets the holder body of points from x = 3 on.
    const narrow_case cases[] = {
        {"shaft_2r_plus_tol_without_grid", 2.0 + holder_zero_length(1.0), false, 1, -2},
        {"shaft_2r_without_grid", 2.0, false, 1, 1},
        {"shaft_2r_with_grid", 2.0, true, 1, -2},
        {"wide_shaft", 6.0, false, -2, -2},
    };
    for (const narrow_case& c : cases) {
        holder_state_reset();
        plate_job job({8.0}, c.shaft);
        ASSERT_TRUE(job.ok);
        hgrid_owner grid{hgrid_new(1.0, {-30, -30, 0}, {30, 30, 0})};
        for (int r = 0; r < grid->rows; ++r)
            for (int col = 0; col < grid->columns; ++col) grid->heights[r][col] = -100;
        grid->heights[30][42] = 35;  // x = 12
        job.lp.geom.z1 = 30;
        job.lp.geom.z2 = job.lp.geom.z3 = 40;
        job.lp.geom.z4 = 50;
        job.lp.geom.z5 = 60;
        job.lp.geom.d1 = job.lp.geom.d2 = job.lp.geom.d3 = 20;
        job.lp.geom.dmax = 40;
        job.lp.holder_grid = c.with_grid ? grid.get() : nullptr;
        plist_owner a = typed_line("..........");
        EXPECT_EQ(holder_collision_check(&job.mm.m, &job.lp, a.get(), 0, 0.0), c.check) << c.name;
        if (c.check == 1) {
            EXPECT_EQ(a->count, 10) << c.name;
        }
        plist_owner b = typed_line("..........");
        EXPECT_EQ(holder_collision_check_avoid(&job.mm.m, &job.lp, b.get(), 0, 0.0), c.avoid) << c.name;
        if (c.avoid == 1) {
            EXPECT_EQ(b->count, 10) << c.name;
        } else {
            EXPECT_LT(b->count, 10) << c.name;
        }
    }
}

TEST_F(HolderPathCheck, AvoidingCheckLiftsInModeFourAndEmptiesATwoPointPath) {
    // A tool as wide as its shaft: only the body test runs.
    plate_job job({8.0}, 2.0);
    ASSERT_TRUE(job.ok);
    hgrid_owner grid{hgrid_new(1.0, {-30, -30, 0}, {30, 30, 0})};
    for (int r = 0; r < grid->rows; ++r)
        for (int col = 0; col < grid->columns; ++col) grid->heights[r][col] = -100;
    grid->heights[30][42] = 35;
    job.lp.geom.z1 = 30;
    job.lp.geom.z2 = job.lp.geom.z3 = 40;
    job.lp.geom.z4 = 50;
    job.lp.geom.z5 = 60;
    job.lp.geom.d1 = job.lp.geom.d2 = job.lp.geom.d3 = 20;
    job.lp.geom.dmax = 40;
    job.lp.holder_grid = grid.get();

    plist_owner p = typed_line("..........");
    EXPECT_EQ(holder_collision_check_avoid(&job.mm.m, &job.lp, p.get(), 4, 0.0), 1);
    EXPECT_EQ(p->count, 10);
    EXPECT_NEAR(holder_lift_get(), 5.0, 1e-12);

    holder_state_reset();
    plist_owner two = typed_line("..");
    for (int i = 0; i < two->count; ++i) two->points[i].x = 2.0 + i;  // the second point collides
    EXPECT_EQ(holder_collision_check_avoid(&job.mm.m, &job.lp, two.get(), 0, 0.0), -2);
    EXPECT_EQ(two->count, 0);
}

class HolderPathCheckAtScale : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { holder_state_reset(); }
    void TearDown() override { holder_state_reset(); }
};

// A ball of radius 1 mm with its shaft from 10 above the tip under a plate 12 high, drawn at
// the unit scale: a shaft exactly as wide as the ball leaves the path alone, a shaft a
// thousandth of the radius wider is tested and meets the plate.
TEST_P(HolderPathCheckAtScale, ShaftAsWideAsTheBallSkipsTheShankTest) {
    const double s = GetParam();
    struct row {
        const char* name;
        double shaft;  // in cutter radii
        int result;
        int count;
    };
    for (const row& r : {row{"shaft_exactly_2r", 2.0, 1, 10}, row{"shaft_a_thousandth_wider", 2.001, -2, 0}}) {
        testkit::scaled_shaft_job job(s, r.shaft);
        ASSERT_TRUE(job.ok);
        link_params lp{};
        holder_state_reset();
        plist_owner p = typed_line("..........", s);
        EXPECT_EQ(holder_collision_check(&job.mm.m, &lp, p.get(), 0, 0.0), r.result) << r.name;
        EXPECT_EQ(p->count, r.count) << r.name;
    }
}

INSTANTIATE_TEST_SUITE_P(UnitScales, HolderPathCheckAtScale, ::testing::Values(1e-3, 1.0, 1e3, 1.0 / 25.4),
                         testkit::unit_scale_name);

}  // namespace
}  // namespace tarnwick
