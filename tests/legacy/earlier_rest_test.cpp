// The rest computation as the earlier release runs it (this test program is linked as that
// release): the set-up without the later rules, the reader's distance limit, shown points and
// kept work files, the offset fan without its angle wrap, the boundary loop without the
// safety-plane warning, and pass 3 without extending curve ends onto the curves they run into.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/cycle.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "geom/csys.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "paths/link_state.h"
#include "platform/platform.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/offset_fan.h"
#include "rest/curves/rest_kvx_bnd.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/rest_main.h"
#include "rest/setup/rest_setup.h"
#include "rest/setup/rif.h"
#include "rest/curves/zsections.h"
#include "testkit/host_runner.h"
#include "testkit/message_sink.h"
#include "testkit/rif_kit.h"
#include "testkit/run_start_kit.h"
#include "testkit/testkit.h"

namespace tw = tarnwick;

namespace {

using testkit::set_text;

class EarlierRest : public ::testing::Test {
protected:
    void SetUp() override {
        testkit::module_state_run_start();  // the module as a run starts it
        // Tests that call a stage without the set-up read the release's settings it fills.
        tw::rest_release_settings_load();
        tw::g_cfg_block = tw::cfg_block_record{};
        tw::g_link_state.on_model_factor = tw::link_on_model_factor_default;
    }
    void TearDown() override {
        tw::rif_info_free();
        tw::g_cfg_block = tw::cfg_block_record{};
        tw::comp_scale = 1.0;
        tw::csys_scale_by(1.0);
        (void)tw::cancel_poll_set(nullptr);
    }
    testkit::scratch_dir dir_;
};

TEST(EarlierReleaseProgram, AnswersAsTheEarlierRelease) {
    // Every other test here relies on it.
    ASSERT_TRUE(tw::earlier_release());
}

// Inputs that the current release turns into a tapered tool, smooth-connection macros, the
// start-point check plane, the global clearance, holder files from the tool contour, a
// projection factor, a capped step and macro feeds in the technology record.
TEST_F(EarlierRest, SetUpLeavesOutTheLaterRules) {
    auto& b = tw::g_cfg_block;
    b.method = 1;
    b.taper_angle = 10.0;
    b.connect_smooth = 1;
    b.macro_start = 1;
    b.macro_end = 1;
    b.check_plane = 1;
    b.check_startpt = 1;
    b.precision = 0.04;
    b.macro_sfeed = 300.0;
    b.macro_efeed = 400.0;
    b.macro_lfeed = 500.0;
    set_text(b.approx, "part.stl");
    set_text(b.tool_contour, "holder.kvx");
    tw::g_rest_state.release = tw::rest_release_settings{};
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    ASSERT_DOUBLE_EQ(tw::comp_scale, 1.0);
    EXPECT_EQ(tw::g_rest_state.release, tw::rest_release_settings_for(true));

    EXPECT_EQ(tw::g_rest_state.rest_tool.tapered, 0);
    // Kind 12 of rest machining stays: no smooth connection (16).
    EXPECT_EQ(tw::g_rest_state.rest_link_params.macro.approach_kind, 12);
    EXPECT_EQ(tw::g_rest_state.rest_link_params.macro.retract_kind, 12);
    EXPECT_EQ(tw::g_rest_state.rest_link_params.check_start_point, 1);
    // No cap at 0.01: half the precision.
    EXPECT_DOUBLE_EQ(b.step_min, 0.02);
    EXPECT_STREQ(b.holder_3df.data(), "");
    EXPECT_STREQ(b.head_3df.data(), "");
    EXPECT_DOUBLE_EQ(tw::g_link_state.on_model_factor, tw::link_on_model_factor_default);
    // The technology record ends after the link distance.
    EXPECT_DOUBLE_EQ(tw::g_rest_state.rest_nc_values.jump_distance, 10.0);
    EXPECT_EQ(tw::g_rest_state.rest_nc_values.macro_start_feed, 0.0);
    EXPECT_EQ(tw::g_rest_state.rest_nc_values.macro_end_feed, 0.0);
    EXPECT_EQ(tw::g_rest_state.rest_nc_values.macro_link_feed, 0.0);
    // Without *WCOLL_HTOL the holder sections still get the clearance value 0.1 and the
    // automatic clearance of the reference ball (0.2 x 8): 30 + 2 x 1.7.
    EXPECT_NEAR(tw::g_rest_state.rest_link_params.geom.d2, 33.4, 1e-12);
}

TEST_F(EarlierRest, PencilKeepsItsAllowancesAndAZeroRifToleranceScalesByFive) {
    auto& b = tw::g_cfg_block;
    b.method = 0;
    b.aufmass = 0.3;
    b.zaufmass = 0.1;
    b.rif_tol = 0.0;
    b.check_rdepth = 1;
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    EXPECT_DOUBLE_EQ(tw::comp_scale, 5.0);
    EXPECT_NEAR(b.aufmass, 1.5, 1e-12);
    EXPECT_NE(b.zaufmass, b.aufmass);
    EXPECT_EQ(b.check_rdepth, 1);
}

// Contacts of a radius-3 ball 6 sin 13 = 1.35 apart: above the current limit 0.4 r = 1.2, below
// the earlier 0.5 r = 1.5. The writer keeps both (1.5 apart is a jump); the earlier reader
// drops the point.
TEST_F(EarlierRest, ReaderLimitIsHalfTheRadiusAndRedoKeepsTheFiles) {
    const double r = 3.0;
    for (const int redo : {0, 1}) {
        tw::rif_info_free();
        tw::g_cfg_block.redo_cfg = static_cast<std::int16_t>(redo);
        ASSERT_EQ(testkit::rif_write_file("tmpx.rif", testkit::rif_ball_header(r),
                                          {testkit::rif_turning_pair(r, 26.0, 0.0)}),
                  std::vector<std::int32_t>{2});
        // 60 degrees spread the contacts 3 apart: kept by both releases.
        ASSERT_EQ(testkit::rif_write_file("tmpy.rif", testkit::rif_ball_header(r),
                                          {testkit::rif_turning_pair(r, 60.0, 5.0)}),
                  std::vector<std::int32_t>{2});
        tw::rif_read_params params{};
        tw::rif_params_fill(&params, "tmpx.rif");
        ASSERT_EQ(tw::rif_load(&params, "tmpx.rif", "tmpy.rif"), 1);
        const tw::rif_list* info = tw::rif_info();
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->count, 1) << redo;
        EXPECT_DOUBLE_EQ(info->points[0].centre.y, 5.0);
        EXPECT_EQ(std::filesystem::exists("tmpx.rif"), redo == 1);
        EXPECT_EQ(std::filesystem::exists("tmpy.rif"), redo == 1);
    }
}

// The point marks (channel 42) that the module shows while the counter lives.
class point_marks {
public:
    point_marks() {
        current_ = this;
        (void)tw::cycle_channel_register(&cycle_, 42, record, record, 1);
        tw::nc_set_context(&cycle_);
    }
    ~point_marks() {
        tw::nc_set_context(nullptr);
        tw::cycle_channels_free(&cycle_);
        current_ = nullptr;
    }
    point_marks(const point_marks&) = delete;
    point_marks& operator=(const point_marks&) = delete;
    [[nodiscard]] const std::vector<tw::vec3>& points() const { return points_; }

private:
    static int record(tw::cycle_class*, output_record* r) {
        current_->points_.push_back(tw::vec3{r->mark.p[0], r->mark.p[1], r->mark.p[2]});
        return 1;
    }
    tw::cycle_class cycle_{};
    std::vector<tw::vec3> points_;
    inline static point_marks* current_ = nullptr;
};

// With *SHOW_AREAS the earlier reader shows the tool centre of every point it keeps.
TEST_F(EarlierRest, ReaderShowsKeptPointsWithShowAreas) {
    const double r = 3.0;
    for (const int show : {0, 1}) {
        tw::rif_info_free();
        tw::g_cfg_block.show_areas = static_cast<std::int16_t>(show);
        ASSERT_EQ(testkit::rif_write_file("tmpx.rif", testkit::rif_ball_header(r),
                                          {testkit::rif_turning_pair(r, 60.0, 5.0),
                                           testkit::rif_turning_pair(r, 60.0, 9.0)}),
                  (std::vector<std::int32_t>{2, 2}));
        tw::rif_read_params params{};
        tw::rif_params_fill(&params, "tmpx.rif");
        point_marks marks;
        ASSERT_EQ(tw::rif_load(&params, "tmpx.rif", nullptr), 1);
        const tw::rif_list* info = tw::rif_info();
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->count, 2);
        if (show == 0) {
            EXPECT_TRUE(marks.points().empty());
            continue;
        }
        ASSERT_EQ(marks.points().size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(marks.points()[i].x, info->points[i].centre.x, 1e-9);
            EXPECT_NEAR(marks.points()[i].y, info->points[i].centre.y, 1e-9);
        }
    }
}

// The raw contact angle of a direction about the sweep axis, measured against r.
double raw_angle(const tw::vec3& axis, const tw::vec3& d, const tw::vec3& r) {
    const double dot_ad = axis.x * d.x + axis.y * d.y + axis.z * d.z;
    const double c = std::acos(std::fmax(-1.0, std::fmin(1.0, dot_ad)));
    const double dot_rd = r.x * d.x + r.y * d.y + r.z * d.z;
    return dot_rd >= 0.0 ? tw::offset_fan_half_pi - c
                         : c + tw::offset_fan_half_pi - tw::offset_fan_two_pi;
}

TEST(EarlierOffsetFan, ContactAnglesStayAsMeasured) {
    // Contact angles more than half a turn apart, which the current release would wrap.
    const tw::bicontact_point a{{-4, -2, 0}, {4, -2, -1}, {0, 0, 0}};
    const tw::bicontact_point b{{-1, 4, -1}, {0, -2, -5}, {1, 0, 0}};
    tw::rest_release_settings_load();
    tw::offset_fan_owner fan{tw::offset_fan_new(2.0, 3)};
    ASSERT_TRUE(fan);
    ASSERT_EQ(tw::offset_fan_set(fan.get(), &a, &b), 1);
    const tw::offset_fan& f = *fan;
    EXPECT_NEAR(f.alpha1, raw_angle(f.axis, f.d1a, f.u), 1e-12);
    EXPECT_NEAR(f.alpha2, raw_angle(f.axis, f.d2a, f.u), 1e-12);
    EXPECT_GT(std::fabs(f.alpha1 - f.alpha2), tw::offset_fan_pi);
}

// A safety plane below the model's top: the current release warns with 316, the earlier one
// does not. The cancelled detection ends the loop right after (0 or -2).
TEST_F(EarlierRest, BoundaryLoopSendsNoSafetyPlaneWarning) {
    e2e::write_part_model("part.stl");
    auto& b = tw::g_cfg_block;
    b.method = 1;
    b.sichebene = 1.0;
    set_text(b.approx, "part.stl");
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    testkit::message_sink sink;
    (void)tw::cancel_poll_set([] { return 1; });
    EXPECT_LE(tw::rest_cycle_main(), 0);
    EXPECT_TRUE(sink.has("1011,")) << "the loop ran";
    for (const std::string& line : sink.lines()) EXPECT_NE(line.rfind("316,", 0), 0u) << line;
}

// The last outline point of every curve block of a boundary output file.
std::vector<std::string> outline_ends(const std::string& text) {
    std::vector<std::string> ends;
    for (std::size_t cln = text.find("**CLN "); cln != std::string::npos;
         cln = text.find("**CLN ", cln + 1)) {
        const std::size_t end = text.find("**END\n", cln);
        if (end == std::string::npos) break;
        const std::size_t start = text.rfind('\n', end - 2);
        ends.push_back(text.substr(start + 1, end - start - 2));
    }
    return ends;
}

// A section curve of straight steps with both contacts beside each tool centre.
tw::bicontact_curve* section_curve(tw::vec3 from, tw::vec3 step, int n, tw::vec3 side) {
    tw::bicontact_curve* c = tw::bicontact_curve_new(n + 4, 1);
    if (c == nullptr) return nullptr;
    for (int i = 0; i < n; ++i) {
        tw::bicontact_point& p = c->points[i];
        p.centre = tw::vec3{from.x + i * step.x, from.y + i * step.y, from.z + i * step.z};
        p.first = tw::vec3{p.centre.x - side.x, p.centre.y - side.y, p.centre.z - 1.4};
        p.second = tw::vec3{p.centre.x + side.x, p.centre.y + side.y, p.centre.z - 1.4};
        c->arc[i] = i;
        c->flags[i] = 1;
    }
    c->count = n;
    return c;
}

// Pass 3 of the boundary-only method on two section curves with *BICONNECT: the second curve
// runs towards the first and stops 1 short of it. The current release extends its end onto
// the first curve; the earlier release has no such step, so the end stays at y = 1.
TEST_F(EarlierRest, PassThreeDoesNotConnectCurveEnds) {
    auto& b = tw::g_cfg_block;
    b.method = 10;
    b.manual = 1;
    b.rbnd_write = 0;
    b.biconnect = 1;
    tw::tool_shape tool{};
    tool.type = tw::tool_type_ball;
    tool.radius = 2.0;
    tool.corner = 2.0;
    tw::model m{};
    m.tool = &tool;
    m.step_min = 0.05;
    m.step_max = 1.0;

    tw::bicontact_curve* along_x = section_curve({0, 0, 2}, {1, 0, 0}, 11, {0, 1.4, 0});
    tw::bicontact_curve* towards = section_curve({5, 8, 2}, {0, -1, 0}, 8, {1.4, 0, 0});
    ASSERT_TRUE(along_x != nullptr && towards != nullptr);
    along_x->next = towards;
    *tw::rest_section_list() = along_x;

    ASSERT_EQ(tw::bnd_out_create("out.bnd"), 1);
    tw::link_params lp{};
    EXPECT_GE(tw::rest_generate_curves(&m, &lp), 0);
    (void)tw::bnd_out_close();
    tw::rest_sections_free();
    const std::vector<std::string> ends = outline_ends(testkit::read_file("out.bnd"));
    ASSERT_EQ(ends.size(), 2u);
    bool stays = false;
    for (const std::string& e : ends) stays = stays || e.rfind("X5.000000 Y1.000000 ", 0) == 0;
    EXPECT_TRUE(stays) << ends[0] << " / " << ends[1];
}

}  // namespace
