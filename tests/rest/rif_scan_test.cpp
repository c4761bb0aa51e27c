// The detection scans on the V-groove: the scan step, the stations without contact, the lines
// each pass writes, where the rest information lands, what the scan leaves on the model, a
// user break between lines and the failures with their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "contact/box_cands.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/messages.h"
#include "geom/link_params.h"
#include "geom/plist.h"
#include "geom/csys.h"
#include "models/boundary.h"
#include "models/model.h"
#include "rest/curves/rest_detect.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rif_scan.h"
#include "rest/zones/rest_main.h"
#include "rest/setup/rest_setup.h"
#include "rest/setup/rif.h"
#include "rest/setup/rest_vec.h"
#include "testkit/host_runner.h"
#include "testkit/message_sink.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;

namespace {

struct step_case {
    const char* name;
    double radius, step_fac, frradius, expected;
};

class ScanStep : public ::testing::TestWithParam<step_case> {};

TEST_P(ScanStep, RadiusTimesFactorCutToTwiceTheCutterThenToSeven) {
    const step_case& c = GetParam();
    EXPECT_DOUBLE_EQ(tw::rif_scan_step(c.radius, c.step_fac, c.frradius), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ScanStep,
    ::testing::Values(step_case{"plain", 3.0, 1.0, 4.0, 3.0},
                      step_case{"half factor", 3.0, 0.5, 4.0, 1.5},
                      step_case{"twice the cutter", 8.0, 1.0, 2.0, 4.0},
                      step_case{"equal to twice the cutter stays", 6.0, 1.0, 3.0, 6.0},
                      step_case{"seven", 8.0, 1.0, 4.0, 7.0},
                      step_case{"seven below twice the cutter", 10.0, 1.0, 6.0, 7.0},
                      step_case{"cutter below seven wins", 20.0, 1.0, 3.0, 6.0}),
    [](const auto& case_info) {
        std::string n = case_info.param.name;
        for (char& ch : n) {
            if (ch == ' ') ch = '_';
        }
        return n;
    });

struct fill_case {
    const char* name;
    tw::tool_shape tool;
    double below;
};

class FillContacts : public ::testing::TestWithParam<fill_case> {};

TEST_P(FillContacts, StationsWithoutContactRestOnePointBelowTheirCentre) {
    const fill_case& c = GetParam();
    tw::plist_owner l{tw::plist_new(8, 1)};
    ASSERT_TRUE(l);
    const tw::vec3 contact{9, 9, 9};
    for (int i = 0; i < 4; ++i) {
        const tw::vec3 p{double(i), 1.0, 5.0 + i};
        // Stations 1 and 3 (the last) have no contact.
        const bool with = i == 0 || i == 2;
        ASSERT_GE(tw::plist_append(l.get(), i, &p, 0, with ? &contact : nullptr, with ? 1 : 0), 0);
    }
    tw::rif_scan_fill_contacts(l.get(), &c.tool);
    EXPECT_EQ(l->marks[1], 1) << c.name;
    EXPECT_DOUBLE_EQ(l->vectors[1].x, 1.0) << c.name;
    EXPECT_DOUBLE_EQ(l->vectors[1].y, 1.0) << c.name;
    EXPECT_DOUBLE_EQ(l->vectors[1].z, 6.0 - c.below) << c.name;
    // Stations with contact keep theirs; the last station stays without.
    EXPECT_DOUBLE_EQ(l->vectors[0].z, 9.0) << c.name;
    EXPECT_DOUBLE_EQ(l->vectors[2].z, 9.0) << c.name;
    EXPECT_EQ(l->marks[3], 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, FillContacts,
    ::testing::Values(fill_case{"ball", testkit::make_tool(tw::tool_type_ball, 3.0, 0.0), 3.0},
                      fill_case{"torus", testkit::make_tool(tw::tool_type_torus, 3.0, 1.0), 1.0},
                      fill_case{"flat", testkit::make_tool(tw::tool_type_flat, 3.0, 0.0), 0.0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The insertion rule's test of the contact directions of two stations on a level straight
// line, where nothing else asks for a station: a turn above scan_contact_angle in the plane of
// the line asks for one. The rule gives what the difference of the two directions' angles
// gives, for turns on either side of the angle and close to it, for directions all round the
// circle (across the line's backward direction, where the angles wrap), for short and long
// contact vectors, on lines along x and along y, and with a contact at the centre.
TEST(ScanRefine, ContactTurnAgreesWithTheAngleDifference) {
    const tw::tool_shape ball = testkit::make_tool(tw::tool_type_ball, 3.0, 0.0);
    const double turns[] = {0.0,     0.03,   0.0797, 0.0799, 0.0801, 0.0869, 0.08699, 0.087,
                            0.08701, 0.0871, 0.0996, 0.0998, 0.1001, 0.5,    1.6,     3.1,
                            M_PI};
    // The stations at (i, 0.5, 5) or (0.5, i, 5) with the contacts d1, d2, d2 from their
    // centres; the rule's answer and the angle difference of the first two contact
    // directions as the list holds them.
    const auto check = [&](bool along_x, const tw::vec3& d1, const tw::vec3& d2) {
        tw::plist_owner l{tw::plist_new(4, 1)};
        EXPECT_TRUE(l);
        for (int i = 0; i < 3; ++i) {
            const tw::vec3 c = along_x ? tw::vec3{double(i), 0.5, 5.0} : tw::vec3{0.5, double(i), 5.0};
            const tw::vec3& d = i == 0 ? d1 : d2;
            const tw::vec3 contact{c.x + d.x, c.y + d.y, c.z + d.z};
            EXPECT_GE(tw::plist_append(l.get(), i, &c, 0, &contact, 1), 0);
        }
        const tw::vec3 dp = tw::rv_sub(l->vectors[0], l->points[0]);
        const tw::vec3 dq = tw::rv_sub(l->vectors[1], l->points[1]);
        const double a = along_x ? tw::angle_diff(dp.x, dp.z, dq.x, dq.z) : tw::angle_diff(dp.y, dp.z, dq.y, dq.z);
        EXPECT_EQ(tw::scan_refine_needed(l.get(), &ball, 1.0, 0, 1, 2, 5.0),
                  std::fabs(a) > tw::scan_contact_angle ? 1 : 0);
    };
    const auto contact_at = [](bool along_x, double len, double angle) {
        return along_x ? tw::vec3{len * std::cos(angle), 0.0, len * std::sin(angle)}
                       : tw::vec3{0.0, len * std::cos(angle), len * std::sin(angle)};
    };
    for (const bool along_x : {true, false}) {
        for (const double len : {1e-3, 3.0, 250.0}) {
            for (int k = 0; k < 48; ++k) {
                const double base = -M_PI + 2.0 * M_PI * k / 48.0;
                for (const double turn : turns) {
                    for (const double sign : {1.0, -1.0}) {
                        SCOPED_TRACE(::testing::Message() << along_x << " len " << len << " base " << base
                                                          << " turn " << sign * turn);
                        check(along_x, contact_at(along_x, len, base),
                              contact_at(along_x, 0.7 * len, base + sign * turn));
                    }
                }
            }
            // A contact at the centre has no direction of its own.
            for (const double a : {0.0, 0.05, -0.05, 0.1, -0.1, 3.0}) {
                SCOPED_TRACE(::testing::Message() << along_x << " len " << len << " angle " << a);
                check(along_x, tw::vec3{0.0, 0.0, 0.0}, contact_at(along_x, len, a));
            }
        }
    }
}

// A line of a written file: its count and its records.
struct file_line {
    std::vector<tw::rif_record> records;
};

std::vector<file_line> read_lines(const char* path, tw::rif_header* h) {
    std::vector<file_line> out;
    std::FILE* f = std::fopen(path, "rb");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return out;
    EXPECT_EQ(tw::rif_read_header(f, h), 0);
    std::vector<tw::rif_record> buf(tw::rif_read_records_max);
    for (;;) {
        std::int32_t n = 0;
        if (tw::rif_read_records(f, &n, buf.data(), tw::rif_read_records_max) != 0) break;
        out.push_back(file_line{std::vector<tw::rif_record>(buf.begin(), buf.begin() + n)});
    }
    std::fclose(f);
    return out;
}

// The V-groove z = |x| over [-10, 10]^2 (45-degree flanks, valley along y at x = 0) with a
// ball of radius 3: it rests on both flanks at centre height 3 sqrt 2, contacts at x = +-3/sqrt 2
// and height 3/sqrt 2.
class GrooveScan : public ::testing::Test {
protected:
    static constexpr double r = 3.0;
    void SetUp() override {
        tw::g_cfg_block = tw::cfg_block_record{};
        tw::g_cfg_block.step_fac = 1.0;
        tw::g_cfg_block.frradius = 4.0;
        ASSERT_TRUE(mm_.ok);
        set_boundary(-10, 10, -10, 10);
    }
    void TearDown() override {
        mm_.m.boundary = nullptr;
        tw::g_cfg_block = tw::cfg_block_record{};
        (void)tw::cancel_poll_set(nullptr);
    }
    void set_boundary(double x0, double x1, double y0, double y1) {
        bnd_.reset(tw::boundary_new_rect(x0, x1, y0, y1));
        ASSERT_TRUE(bnd_);
        mm_.m.boundary = bnd_.get();
    }
    int scan(const char* path, int pass) {
        tw::link_params lp{};
        lp.link_distance = 1.0;
        return tw::rif_scan_write(&lp, &mm_.m, path, pass);
    }

    testkit::scratch_dir dir_;
    testkit::mesh_model mm_{testkit::v_groove(1.0), testkit::make_tool(tw::tool_type_ball, r, 0.0)};
    tw::boundary_owner bnd_;
};

TEST_F(GrooveScan, LinesAcrossTheValleyKeepTheJumpOverTheValley) {
    ASSERT_EQ(scan("tmpy.rif", 2), 0);
    tw::rif_header h{};
    const std::vector<file_line> lines = read_lines("tmpy.rif", &h);
    EXPECT_EQ(h.tool_type, tw::tool_type_ball);
    EXPECT_DOUBLE_EQ(h.radius, r);
    // Step 3 over a box 20 wide: floor(20 / 3) + 1 lines.
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& recs = lines[i].records;
        // Every record stands on the tool's surface; stations on one flank are 2.7 apart, so
        // the writer keeps them all (their contacts lie 1.5 or more apart), and the pair that
        // straddles the valley has been refined to lie close to it.
        int straddling = 0;
        for (std::size_t k = 0; k < recs.size(); ++k) {
            const tw::rif_record& rec = recs[k];
            EXPECT_NEAR(rec.contact.z, std::fabs(rec.contact.x), 1e-6) << "line " << i;
            const double dx = rec.centre.x - rec.contact.x, dz = rec.centre.z - rec.contact.z;
            EXPECT_NEAR(std::hypot(dx, dz), r, 1e-6) << "line " << i;
            EXPECT_EQ(rec.flag, 1);
            if (k > 0 && recs[k - 1].contact.x * rec.contact.x < 0.0) {
                ++straddling;
                EXPECT_LT(std::fabs(recs[k - 1].centre.x), 0.2) << "line " << i;
                EXPECT_LT(std::fabs(rec.centre.x), 0.2) << "line " << i;
            }
        }
        EXPECT_EQ(straddling, 1) << "line " << i;
    }

    // Read back into bi-contact points: one per line, over the valley, touching both flanks.
    tw::rif_list* list = tw::rif_list_new(100);
    ASSERT_NE(list, nullptr);
    tw::rif_read_params params{};
    tw::rif_params_fill(&params, "tmpy.rif");
    ASSERT_EQ(tw::rif_read(list, &params, "tmpy.rif"), 1);
    EXPECT_EQ(list->count, 7);
    for (int i = 0; i < list->count; ++i) {
        const tw::bicontact_point& b = list->points[i];
        EXPECT_LT(std::fabs(b.centre.x), 0.2);
        EXPECT_NEAR(b.centre.z, r * std::sqrt(2.0), 0.2);
        EXPECT_NEAR(b.first.z, r / std::sqrt(2.0), 0.2);
        EXPECT_NEAR(b.second.z, r / std::sqrt(2.0), 0.2);
        EXPECT_LT(b.first.x * b.second.x, 0.0);
    }
    tw::rif_list_free(list);
}

TEST_F(GrooveScan, LinesAlongTheValleyGiveNoRestInformation) {
    ASSERT_EQ(scan("tmpx.rif", 1), 0);
    tw::rif_header h{};
    const std::vector<file_line> lines = read_lines("tmpx.rif", &h);
    ASSERT_EQ(lines.size(), 7u);
    // Each line runs along one flank: the contact never turns, so nothing is read back.
    tw::rif_list* list = tw::rif_list_new(100);
    ASSERT_NE(list, nullptr);
    tw::rif_read_params params{};
    tw::rif_params_fill(&params, "tmpx.rif");
    ASSERT_EQ(tw::rif_read(list, &params, "tmpx.rif"), 1);
    EXPECT_EQ(list->count, 0);
    tw::rif_list_free(list);
}

TEST_F(GrooveScan, BoxNarrowerThanOneStepGivesOneLineAtTheFirstPosition) {
    set_boundary(-10, 10, 2.0, 4.5);
    ASSERT_EQ(scan("tmpy.rif", 2), 0);
    tw::rif_header h{};
    const std::vector<file_line> lines = read_lines("tmpy.rif", &h);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_FALSE(lines[0].records.empty());
    for (const tw::rif_record& rec : lines[0].records) EXPECT_NEAR(rec.centre.y, 2.0, 1e-9);
}

TEST_F(GrooveScan, StationsOffTheModelAreWrittenWithTheContactOneRadiusBelow) {
    // The box reaches past the groove's end at y = 10: stations there find nothing.
    set_boundary(-10, 10, 8.0, 30.0);
    ASSERT_EQ(scan("tmpx.rif", 1), 0);
    tw::rif_header h{};
    const std::vector<file_line> lines = read_lines("tmpx.rif", &h);
    bool seen = false;
    for (const file_line& l : lines) {
        for (const tw::rif_record& rec : l.records) {
            if (rec.centre.y <= 10.0 + r) continue;
            seen = true;
            EXPECT_DOUBLE_EQ(rec.contact.x, rec.centre.x);
            EXPECT_DOUBLE_EQ(rec.contact.y, rec.centre.y);
            EXPECT_DOUBLE_EQ(rec.contact.z, rec.centre.z - r);
        }
    }
    EXPECT_TRUE(seen) << "the jump off the groove's end is written";
}

TEST_F(GrooveScan, ScanRestoresStepsWidensTheBoxAndSetsTheHeightWindow) {
    tw::model& m = mm_.m;
    m.step_max = 0.77;
    m.step_min = 0.011;
    const tw::vec3 lo = m.box_min, hi = m.box_max;
    ASSERT_EQ(scan("tmpx.rif", 1), 0);
    ASSERT_EQ(scan("tmpy.rif", 2), 0);
    EXPECT_DOUBLE_EQ(m.step_max, 0.77);
    EXPECT_DOUBLE_EQ(m.step_min, 0.011);
    EXPECT_EQ(m.guide, nullptr);
    // Each scan widens the box by twice the radius on every side in x and y.
    EXPECT_DOUBLE_EQ(m.box_min.x, lo.x - 4 * r);
    EXPECT_DOUBLE_EQ(m.box_min.y, lo.y - 4 * r);
    EXPECT_DOUBLE_EQ(m.box_max.x, hi.x + 4 * r);
    EXPECT_DOUBLE_EQ(m.box_max.y, hi.y + 4 * r);
    EXPECT_DOUBLE_EQ(m.box_min.z, lo.z);
    EXPECT_DOUBLE_EQ(m.z_bottom, lo.z);
    EXPECT_DOUBLE_EQ(m.z_top, hi.z + r + 1.0);
}

int g_polls = 0;
int g_polls_allowed = 0;
int cancel_after_polls() { return ++g_polls > g_polls_allowed ? 1 : 0; }

TEST_F(GrooveScan, StopBetweenLinesLeavesCompleteLines) {
    for (int allowed : {0, 1, 3}) {
        g_polls = 0;
        g_polls_allowed = allowed;
        (void)tw::cancel_poll_set(cancel_after_polls);
        EXPECT_EQ(scan("tmpy.rif", 2), -2) << allowed;
        (void)tw::cancel_poll_set(nullptr);
        tw::rif_header h{};
        const std::vector<file_line> lines = read_lines("tmpy.rif", &h);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(allowed)) << allowed;
        for (const file_line& l : lines) EXPECT_FALSE(l.records.empty());
        EXPECT_EQ(mm_.m.guide, nullptr);
    }
}

// A stop request inside a line too long to wait for (one line of 7400 stations across a box
// 20000 long and narrower than a step) ends the scan at once; the unfinished line is not
// written.
TEST_F(GrooveScan, StopInsideALongLineEndsTheScan) {
    set_boundary(-10000, 10000, -1, 1);
    g_polls = 0;
    g_polls_allowed = 1;  // the scan's poll before the line
    (void)tw::cancel_poll_set(cancel_after_polls);
    EXPECT_EQ(scan("tmpy.rif", 2), -2);
    (void)tw::cancel_poll_set(nullptr);
    EXPECT_EQ(g_polls, 2);
    tw::rif_header h{};
    EXPECT_TRUE(read_lines("tmpy.rif", &h).empty());
    EXPECT_EQ(mm_.m.guide, nullptr);
}

// A boundary with a point far away (or at infinity) makes a scan of hundreds of millions of
// lines, or lines of hundreds of millions of stations: refused as too many points before the
// first line, with nothing but the header written.
TEST_F(GrooveScan, ScanOfAFarBoundaryIsRefusedBeforeItsFirstLine) {
    struct far_case {
        const char* name;
        double x0, x1, y0, y1;
        int pass;
    };
    const far_case cases[] = {
        {"lines along y, stepped to x 1e9", -10, 1e9, -10, 10, 1},
        {"lines along x, 1e9 long", -10, 1e9, -10, 10, 2},
        {"lines along y, 1e9 long", -10, 10, -10, 1e9, 1},
        {"infinite", -10, INFINITY, -10, 10, 2},
        {"a few million lines of a few million stations", -5e6, 5e6, -5e6, 5e6, 2},
    };
    for (const far_case& c : cases) {
        set_boundary(c.x0, c.x1, c.y0, c.y1);
        testkit::message_sink sink;
        EXPECT_EQ(scan("tmp.rif", c.pass), -7) << c.name;
        EXPECT_TRUE(sink.has("1209,0")) << c.name;
        tw::rif_header h{};
        EXPECT_TRUE(read_lines("tmp.rif", &h).empty()) << c.name;
        EXPECT_EQ(mm_.m.guide, nullptr);
    }
}

TEST_F(GrooveScan, FailuresSendTheirMessageAndCode) {
    testkit::message_sink sink;
    EXPECT_EQ(scan("no-such-dir/tmpx.rif", 1), -1);
    ASSERT_FALSE(sink.lines().empty());
    EXPECT_EQ(sink.lines().back().rfind("1200", 0), 0u) << sink.lines().back();

    sink.clear();
    mm_.m.boundary = nullptr;
    EXPECT_EQ(scan("tmpx.rif", 1), -3);
    ASSERT_FALSE(sink.lines().empty());
    EXPECT_EQ(sink.lines().back().rfind("1203", 0), 0u) << sink.lines().back();
    EXPECT_EQ(mm_.m.guide, nullptr);
}

// The run's detection on the generated V-valley (flanks rising at 45 degrees from the x axis
// to z 10 at y = +-10, x from 0 to 20) with the default reference ball of radius 8: set-up,
// model preparation, both scans and the read-back.
TEST(ValleyDetection, BothScansLoadRestInformationOverTheValley) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    tw::g_cfg_block = tw::cfg_block_record{};
    auto& b = tw::g_cfg_block;
    b.method = 1;
    std::snprintf(b.approx.data(), b.approx.size(), "%s", "part.stl");
    ASSERT_EQ(tw::rest_cycle_setup(nullptr), tw::rest_setup_ok);
    ASSERT_GE(tw::rest_prepare_model(&tw::g_rest_state.rest_model, b.ref_add_max), 0);
    const double r = tw::g_rest_state.rest_tool.radius;
    tw::boundary_owner bnd{tw::boundary_new_rect(
        tw::g_rest_state.rest_model.box_min.x - r, tw::g_rest_state.rest_model.box_max.x + r,
        tw::g_rest_state.rest_model.box_min.y - r, tw::g_rest_state.rest_model.box_max.y + r)};
    ASSERT_TRUE(bnd);
    tw::g_rest_state.rest_model.boundary = bnd.get();

    EXPECT_EQ(tw::rest_detect_areas(), 1);
    EXPECT_FALSE(std::filesystem::exists("tmpx.rif"));
    EXPECT_FALSE(std::filesystem::exists("tmpy.rif"));
    const tw::rif_list* info = tw::rif_info();
    ASSERT_NE(info, nullptr);
    EXPECT_GT(info->count, 0);
    // Over the part every point sits on the valley line: the reference ball on both flanks,
    // centre 8 sqrt 2 high, contacts 8 / sqrt 2 to either side at that height. Beyond the
    // part's borders stations find no model; their jumps against the border give points
    // outside the part, which this check leaves aside.
    const double rr = r * std::sqrt(0.5);
    int over_valley = 0;
    for (int i = 0; info != nullptr && i < info->count; ++i) {
        const tw::bicontact_point& p = info->points[i];
        if (p.centre.x < 0.0 || p.centre.x > 20.0 || std::fabs(p.centre.y) > 10.0) continue;
        ++over_valley;
        EXPECT_LT(std::fabs(p.centre.y), 0.1) << i << " x " << p.centre.x;
        EXPECT_NEAR(p.centre.z, 2.0 * rr, 0.05) << i;
        EXPECT_NEAR(p.first.z, rr, 0.05) << i;
        EXPECT_NEAR(p.second.z, rr, 0.05) << i;
        EXPECT_NEAR(std::fabs(p.first.y), rr, 0.05) << i;
        EXPECT_LT(p.first.y * p.second.y, 0.0) << i;
    }
    // Pass 1 crosses the valley at x = 0, 7 and 14 (step 7).
    EXPECT_GE(over_valley, 3);

    tw::rif_info_free();
    tw::g_rest_state.rest_model.boundary = nullptr;
    tw::box_candidates_free(tw::g_rest_state.rest_model.box_cands);
    tw::g_rest_state.rest_model.box_cands = nullptr;
    tw::model_free(&tw::g_rest_state.rest_model);
    tw::g_cfg_block = tw::cfg_block_record{};
    tw::comp_scale = 1.0;
    tw::csys_scale_by(1.0);
}

}  // namespace
