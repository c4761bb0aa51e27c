// The level boundary pocket: the temporary exchange file of a boundary, the macro kinds, the
// narrowest direction of a boundary, the point tests, parallel-line pockets on a plate (half a
// step in, alternating directions, the range test, no boundary) and the stop on a holder
// collision.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "cycle/base/comp_scale.h"
#include "cycle/base/messages.h"
#include "cycle/base/zfin_settings.h"
#include "geom/link_params.h"
#include "geom/plist.h"
#include "models/boundary.h"
#include "models/model_grid.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "testkit/nc_recorder.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"
#include "contact/holder_state.h"
#include "contact/path_refine.h"
#include "zlevel/rough/rough_setup.h"
#include "zlevel/rough/zbpocket.h"

namespace tarnwick {
namespace {

struct Zbpocket : ::testing::Test {
    zfin_settings saved = *zfin_settings_get();
    testkit::scratch_dir dir;
    void SetUp() override {
        (void)link_state_reset();
        job_end_point_set(0, nullptr);  // an earlier run's end point is not reset with the state
        holder_state_reset();
    }
    void TearDown() override {
        *zfin_settings_get() = saved;
        (void)link_state_reset();
        holder_state_reset();
    }
};

std::string bnd_block(const std::vector<std::array<double, 2>>& pts) {
    std::string s = "**BND 1\n";
    char line[128];
    for (const auto& p : pts) {
        std::snprintf(line, sizeof line, "X%.6f Y%.6f Z0.000000\n", p[0], p[1]);
        s += line;
    }
    std::snprintf(line, sizeof line, "X%.6f Y%.6f Z0.000000\n", pts[0][0], pts[0][1]);
    return s + line + "**END\n";
}

std::string rect_block(double x0, double y0, double x1, double y1) {
    return bnd_block({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

TEST(KvxTempBoundaryName, ExtensionReplacedOrAppended) {
    struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"pock.bnd", "pock.kvx"},
        {"/tmp/w/pock.bnd", "/tmp/w/pock.kvx"},
        {"pock", "pock.kvx"},           // no extension: nothing of the name is lost
        {"ab", "ab.kvx"},               // shorter than an extension
        {"dir.d/pock", "dir.d/pock.kvx"},  // the dot belongs to the directory
        {"a.bn", "a.bn.kvx"},           // a two-character extension is kept
    };
    for (const auto& r : rows) {
        char out[64];
        ASSERT_TRUE(kvx_temp_boundary_name(r.in, out, sizeof out)) << r.in;
        EXPECT_STREQ(out, r.out) << r.in;
    }
    char small[6];
    EXPECT_FALSE(kvx_temp_boundary_name("pock.bnd", small, sizeof small));
    EXPECT_STREQ(small, "");
    EXPECT_FALSE(kvx_temp_boundary_name("", small, sizeof small));
    EXPECT_FALSE(kvx_temp_boundary_name(nullptr, small, sizeof small));
}

// The outer boundary is block 1 and each island the next number; coordinates leave divided by
// the computation scale.
TEST_F(Zbpocket, TempBoundaryFileText) {
    const double kept_scale = comp_scale;
    comp_scale = 2.0;
    boundary_owner outer{boundary_new_rect(0, 8, 0, 4)};
    boundary_owner island{boundary_new_rect(2, 4, 1, 3)};
    ASSERT_NE(outer, nullptr);
    island->outer = 0;
    ASSERT_EQ(boundary_island_add(outer.get(), island.get()), 1);
    EXPECT_EQ(kvx_write_temp_boundary("p.bnd", outer.get()), 1);
    comp_scale = kept_scale;
    const std::string text = testkit::read_file("p.kvx");
    const std::string head =
        "Varnholt Data Exchange File (c) Quillmate, 1993\nkVX-Version: 1.0\ntemporary\ncvdriltl\n\n"
        "vprecision(4) ; Nachkommastellen\n\n"
        "oContour[1]()\n{\n"
        "  oL( x[0.000000/4.000000] y[0.000000/0.000000] )\n"
        "  oL( x[4.000000/4.000000] y[0.000000/2.000000] )\n"
        "  oL( x[4.000000/0.000000] y[2.000000/2.000000] )\n"
        "  oL( x[0.000000/0.000000] y[2.000000/0.000000] )\n}\n"
        "oContour[2]()\n{\n"
        "  oL( x[1.000000/2.000000] y[0.500000/0.500000] )\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    EXPECT_EQ(kvx_write_temp_boundary("no/such/dir/p.bnd", outer.get()), -1);
    EXPECT_EQ(kvx_write_temp_boundary("q.bnd", nullptr), -1);
    // the island is owned by its own owner here, not by the chain
    outer->islands->island = nullptr;
}

TEST_F(Zbpocket, MacroKindsFromTheSettings) {
    struct {
        int start, end;
        int approach, retract;
    } rows[] = {{1, 1, 0, 0}, {2, 2, 1, 1}, {3, 3, 2, 2}, {4, 4, 9, 9},
                {6, 6, 6, 77}, {8, 8, 8, 77}, {5, 5, 77, 77}, {0, 0, 77, 77}};
    for (const auto& r : rows) {
        zfin_settings& s = *zfin_settings_get();
        s.macro_start = static_cast<std::int16_t>(r.start);
        s.macro_end = static_cast<std::int16_t>(r.end);
        link_params lp{};
        lp.macro.approach_kind = 77;
        lp.macro.retract_kind = 77;
        bpocket_macro_modes(&lp);
        EXPECT_EQ(lp.macro.approach_kind, r.approach) << r.start;
        EXPECT_EQ(lp.macro.retract_kind, r.retract) << r.end;
        EXPECT_EQ(lp.link_mode, link_mode_direct);
    }
}

// A long thin rectangle, turned by an angle, gives lines along its long side; so does the
// same rectangle with a notch that does not change its hull.
TEST_F(Zbpocket, NarrowestDirectionFollowsTheLongSide) {
    for (const double deg : {0.0, 30.0, 100.0, -45.0}) {
        const double a = deg * std::numbers::pi / 180.0;
        const double c = std::cos(a), s = std::sin(a);
        auto at = [&](double x, double y) { return std::array<double, 2>{x * c - y * s, x * s + y * c}; };
        testkit::write_file("thin.bnd", bnd_block({at(0, 0), at(20, 0), at(20, 2), at(10, 1), at(0, 2)}));
        boundary_owner b{boundary_read_nested("thin.bnd", 0, 0, 1)};
        ASSERT_NE(b, nullptr);
        const double got = bpocket_min_width_angle(b.get());
        // parallel to the long side: the cross product of the directions vanishes
        EXPECT_NEAR(std::sin(got - a), 0.0, 1e-6) << deg;
    }
    EXPECT_EQ(bpocket_min_width_angle(nullptr), 0.0);
}

plist_owner points(const std::vector<std::pair<double, bool>>& z_break) {
    plist_owner p{plist_new(16, 0)};
    for (std::size_t i = 0; i < z_break.size(); ++i) {
        const vec3 q{static_cast<double>(i), 0.0, z_break[i].first};
        const pt_type t = z_break[i].second ? pt_type::break_point : pt_type::regular;
        (void)plist_append(p.get(), static_cast<double>(i), &q, pt_kind(t, 0), nullptr, 0);
    }
    return p;
}

TEST(BpocketPointTests, BreaksAreIgnoredAndEmptyListsPass) {
    struct {
        const char* name;
        std::vector<std::pair<double, bool>> pts;
        int below_5, above_1;
    } rows[] = {
        {"empty", {}, 1, 1},
        {"inside", {{1, false}, {5, false}, {3, false}}, 1, 1},
        {"a break above", {{2, false}, {50, true}, {3, false}}, 1, 1},
        {"a break below", {{2, false}, {-50, true}}, 1, 1},
        {"a point above", {{2, false}, {5.001, false}}, 0, 1},
        {"a point below", {{0.999, false}, {2, false}}, 1, 0},
    };
    for (const auto& r : rows) {
        plist_owner p = points(r.pts);
        EXPECT_EQ(bpocket_all_below(p.get(), 5.0), r.below_5) << r.name;
        EXPECT_EQ(bpocket_all_above(p.get(), 1.0), r.above_1) << r.name;
    }
    plist_owner p = points({{1, true}, {2, false}, {3, true}});
    bpocket_clear_rapids(p.get());
    for (int i = 0; i < p->count; ++i) EXPECT_EQ(plist_type(p.get(), i), pt_type::regular) << i;
}

// A plate at z = 0 over [-20, 20]^2 and a ball of radius 1.
std::vector<tri3> plate(double z = 0.0) {
    return testkit::height_mesh(-20, -20, 20, 20, 2, [z](double, double) { return z; });
}

link_params bpocket_link() {
    link_params lp{};
    lp.clearance_height = 30.0;
    lp.safety_distance = 1.0;
    lp.reduce_tol_a = 0.01;
    lp.reduce_tol_b = 1.0;
    return lp;
}

zfin_settings& line_settings() {
    zfin_settings& s = *zfin_settings_get();
    s.horizustel = 2.0;
    s.oberfl = 5.0;
    s.tief = -5.0;
    s.clear_angle = 0.0;
    s.clear_angle_ok = 1;
    s.clip_sort = 0;
    s.clip_3df[0] = '\0';
    s.ramp_top = -10000.0;
    s.macro_start = 1;
    s.macro_end = 1;
    return s;
}

// The settings of a pocket-mode run: no fillet, the tool's radius 1.
zfin_settings& pocket_settings() {
    zfin_settings& s = line_settings();
    s.fillet_radius = 0.0;
    s.step_min = 0.01;
    s.frradius = 1.0;
    return s;
}

// The feed passes of a run: runs of consecutive cutting moves.
std::vector<std::vector<vec3>> passes(const testkit::nc_recorder& rec) {
    std::vector<std::vector<vec3>> out;
    bool open = false;
    for (const auto& mv : rec.moves()) {
        if (mv.flag == 0) {
            open = false;
            continue;
        }
        if (!open) out.emplace_back();
        open = true;
        out.back().push_back(mv.p);
    }
    return out;
}

// The cutting passes of a line-mode run, split where a direct link joins two passes, by the
// coordinate that stays constant along a pass (y for lines along x).
std::vector<std::vector<vec3>> line_passes(const testkit::nc_recorder& rec, bool along_x) {
    std::vector<std::vector<vec3>> got;
    auto across = [along_x](const vec3& q) { return along_x ? q.y : q.x; };
    for (auto& p : passes(rec)) {
        std::vector<vec3> pass;
        for (const vec3& q : p) {
            if (!pass.empty() && std::fabs(across(q) - across(pass.back())) > 1e-6) {
                got.push_back(pass);
                pass.clear();
            }
            pass.push_back(q);
        }
        if (pass.size() > 1) got.push_back(pass);
    }
    std::sort(got.begin(), got.end(),
              [&](const auto& a, const auto& b) { return across(a[0]) < across(b[0]); });
    return got;
}

// Lines along x across the rectangle [0, 10] x [0, 6.5] at the step 2: half a step in from the
// edge and a step at a time (y = 1, 3, 5), then the last step shortened so that the last line
// lies on the far edge (a thousandth of the tool radius inside it); with *CLIP_3DF the step is
// never shortened. The passes alternate
// in direction (the link layer emits the collected passes last first), each on the plate (ball
// centre at z = 1) and inside the rectangle.
TEST_F(Zbpocket, ParallelLinesHalfAStepInFittedAndAlternating) {
    testkit::mesh_model mm(plate(), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    testkit::write_file("r.bnd", rect_block(0, 0, 10, 6.5));
    struct {
        const char* clip_3df;
        std::vector<double> want_y;
    } rows[] = {{"", {1, 3, 5, 6.5 - bpocket_last_line_inset}}, {"clip.3df", {1, 3, 5}}};
    for (const auto& r : rows) {
        zfin_settings& s = line_settings();
        std::snprintf(s.clip_3df.data(), s.clip_3df.size(), "%s", r.clip_3df);
        (void)link_state_reset();
        const link_params lp = bpocket_link();
        testkit::nc_recorder rec;
        ASSERT_EQ(level_boundary_pocket(&lp, &mm.m, "r.bnd", 0), 0);
        const auto got = line_passes(rec, true);
        ASSERT_EQ(got.size(), r.want_y.size()) << r.clip_3df;
        for (std::size_t i = 0; i < got.size(); ++i) {
            for (const vec3& p : got[i]) {
                EXPECT_NEAR(p.y, r.want_y[i], 1e-6) << i;
                EXPECT_NEAR(p.z, 1.0, 1e-6) << i;
                EXPECT_GE(p.x, -1e-6) << i;
                EXPECT_LE(p.x, 10 + 1e-6) << i;
            }
            const double run = got[i].back().x - got[i].front().x;
            EXPECT_GT(std::fabs(run), 9.0) << i;
            if (i > 0) {
                EXPECT_LT(run * (got[i - 1].back().x - got[i - 1].front().x), 0.0) << "alternating " << i;
            }
        }
    }
    EXPECT_EQ(mm.m.boundary, nullptr);
    EXPECT_EQ(mm.m.guide, nullptr);
    EXPECT_EQ(mm.m.z_bottom, -1000.0) << "the contact height is put back";
}

// Pocket mode: the boundary goes to the in-process pocket cycle as "r.kvx", and its profile
// curves are dropped onto the plate; every cut stays on the plate inside the rectangle.
TEST_F(Zbpocket, PocketModeCutsTheProfileOfTheBoundary) {
    testkit::mesh_model mm(plate(), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    (void)pocket_settings();
    testkit::write_file("r.bnd", rect_block(0, 0, 10, 6));
    const link_params lp = bpocket_link();
    testkit::nc_recorder rec;
    ASSERT_EQ(level_boundary_pocket(&lp, &mm.m, "r.bnd", 1), 0);
    EXPECT_TRUE(std::filesystem::exists("r.kvx"));
    std::size_t cuts = 0;
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto& mv : rec.moves()) {
        if (mv.flag == 0) continue;
        ++cuts;
        EXPECT_NEAR(mv.p.z, 1.0, 1e-6);
        x0 = std::min(x0, mv.p.x);
        x1 = std::max(x1, mv.p.x);
        y0 = std::min(y0, mv.p.y);
        y1 = std::max(y1, mv.p.y);
    }
    EXPECT_GT(cuts, 8u);
    EXPECT_GE(x0, -1e-3);
    EXPECT_LE(x1, 10 + 1e-3);
    EXPECT_GE(y0, -1e-3);
    EXPECT_LE(y1, 6 + 1e-3);
    EXPECT_GT(x1 - x0, 5.0) << "the profile spans the rectangle";
}

// The ramping entries of *RAMP_TOP switch the link context off for the pocket only: the
// context of the run (the Z-level hand-off installs one) is back when the pocket returns, so
// that the level paths after it keep their checked macros.
TEST_F(Zbpocket, RampPocketPutsTheLinkContextBack) {
    testkit::mesh_model mm(plate(), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    pocket_settings().ramp_top = 3.0;
    testkit::write_file("r.bnd", rect_block(0, 0, 10, 6));
    const link_params lp = bpocket_link();
    link_context context{};
    (void)link_context_clear(&context);
    context.retract.enabled = 1;
    for (const int holder : {0, 1}) {
        link_context_set(&context, holder);
        testkit::nc_recorder rec;
        ASSERT_EQ(level_boundary_pocket(&lp, &mm.m, "r.bnd", 1), 0);
        EXPECT_EQ(g_link_state.active_context, &context) << holder;
        EXPECT_EQ(g_link_state.context_holder_test, holder);
    }
    link_context_set(nullptr, 0);
}

// *CLEAR_ANGLE_OK 0: a tall thin rectangle gets lines along y, half a step in from one long
// side and the last on the other (x = 1, 3, 4 or, swept from the other side, 3, 1, 0, each a
// thousandth of the tool radius inside); *CLEAR_ANGLE 90 does the same.
TEST_F(Zbpocket, LinesAlongTheLongSide) {
    testkit::mesh_model mm(plate(), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    testkit::write_file("t.bnd", rect_block(0, 0, 4, 12));
    for (const auto& [ok, angle] : {std::pair{0, 0.0}, std::pair{1, 90.0}}) {
        zfin_settings& s = line_settings();
        s.clear_angle_ok = static_cast<std::int16_t>(ok);
        s.clear_angle = angle;
        (void)link_state_reset();
        const link_params lp = bpocket_link();
        testkit::nc_recorder rec;
        ASSERT_EQ(level_boundary_pocket(&lp, &mm.m, "t.bnd", 0), 0);
        const auto got = line_passes(rec, false);
        ASSERT_EQ(got.size(), 3u) << ok;
        const bool from_left = got[0][0].x > 0.5;
        constexpr double in = bpocket_last_line_inset;
        const double want_x[2][3] = {{in, 1, 3}, {1, 3, 4 - in}};
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_GT(std::fabs(got[i].back().y - got[i].front().y), 11.0) << ok;
            for (const vec3& p : got[i]) EXPECT_NEAR(p.x, want_x[from_left ? 1 : 0][i], 1e-6) << ok;
        }
    }
}

// The last line of a sweep runs along the far edge of the boundary, which (as a boundary made
// from rounded level paths does) may waver by far less than any tolerance: vertices alternately
// on the edge and a little below it, so that the far extreme lies on a few vertices only. The
// line is one pass over the whole edge however small the wavering, and on the edge's far side
// of the vertices (a line on the extreme would touch the edge at its high vertices and leave
// the low stretches, and which it keeps rests on the coordinates' last bits).
TEST_F(Zbpocket, LastLineAlongAWaveringEdgeCutsItWhole) {
    testkit::mesh_model mm(plate(), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    for (const double depth : {0.0, 1e-12, 1e-9, 1e-7, 1e-5}) {
        // The rectangle [0, 10] x [0, 6.5], its top edge from x 10 back to 0 through a vertex
        // at every unit, every second one the depth below the edge.
        std::vector<std::array<double, 2>> pts{{0, 0}, {10, 0}};
        for (int k = 10; k >= 0; --k) pts.push_back({static_cast<double>(k), 6.5 - (k % 2 == 1 ? depth : 0.0)});
        std::string text = "**BND 1\n";
        char line[128];
        for (const auto& p : pts) {
            std::snprintf(line, sizeof line, "X%.17g Y%.17g Z0\n", p[0], p[1]);
            text += line;
        }
        testkit::write_file("w.bnd", text + "X0 Y0 Z0\n**END\n");
        (void)line_settings();
        (void)link_state_reset();
        const link_params lp = bpocket_link();
        testkit::nc_recorder rec;
        ASSERT_EQ(level_boundary_pocket(&lp, &mm.m, "w.bnd", 0), 0) << depth;
        const auto got = line_passes(rec, true);
        EXPECT_EQ(got.size(), 4u) << depth;
        if (got.size() != 4u) continue;
        const std::vector<vec3>& top = got.back();
        EXPECT_NEAR(top.front().y, 6.5 - bpocket_last_line_inset, 1e-9) << depth;
        const auto [lo, hi] = std::minmax(top.front().x, top.back().x);
        EXPECT_LT(lo, 1e-3) << depth;
        EXPECT_GT(hi, 10 - 1e-3) << depth;
    }
}

// Lines over a boundary that is not convex cut only inside it: on an L (the foot [0, 10] x
// [0, 2], the leg [0, 2] x [2, 8]) the lines along x above the foot stop at the leg's edge
// x = 2 instead of running across the whole width of the L, and the foot's line spans it. The
// model's boundary flag, set for the lines, is put back as the caller had it.
TEST_F(Zbpocket, LinesOverANonConvexBoundaryStayInsideIt) {
    testkit::mesh_model mm(plate(), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    testkit::write_file("l.bnd", bnd_block({{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 8}, {0, 8}}));
    for (const std::int32_t flag : {0, 1}) {
        (void)line_settings();
        (void)link_state_reset();
        mm.m.floor_contact = flag;
        const link_params lp = bpocket_link();
        testkit::nc_recorder rec;
        ASSERT_EQ(level_boundary_pocket(&lp, &mm.m, "l.bnd", 0), 0);
        const auto got = line_passes(rec, true);
        ASSERT_GE(got.size(), 4u) << flag;
        bool foot = false;
        for (const auto& pass : got) {
            for (const vec3& p : pass) {
                EXPECT_NEAR(p.z, 1.0, 1e-6) << flag;
                EXPECT_GE(p.x, -1e-6) << flag;
                EXPECT_LE(p.y, 8 + 1e-6) << flag;
                if (p.y > 2 + 1e-6) { EXPECT_LE(p.x, 2 + 1e-6) << flag << " at y " << p.y; }
            }
            const auto [lo, hi] = std::minmax(pass.front().x, pass.back().x);
            if (pass.front().y < 2) foot = foot || (lo < 0.5 && hi > 9.5);
        }
        EXPECT_TRUE(foot) << flag;
        EXPECT_EQ(mm.m.floor_contact, flag);
    }
}

// Passes outside the height range of the run are dropped without output: the plate lies above
// *OBERFL + corner + twice the allowance, or the floor *TIEF - corner - twice the allowance lies
// above it.
TEST_F(Zbpocket, PassesOutsideTheHeightRangeAreDropped) {
    struct {
        const char* name;
        double plate_z, oberfl, tief;
        bool moves;
    } rows[] = {
        {"inside", 0.0, 5.0, -5.0, true},
        {"plate at the top", 2.0, 2.0, -5.0, true},  // centre 3 <= 2 + 1 + 2 x 0.008
        {"plate just above the top", 2.02, 2.0, -5.0, false},
        {"floor above the plate", 0.0, 5.0, 2.5, false},
    };
    for (const auto& r : rows) {
        testkit::mesh_model mm(plate(r.plate_z), testkit::make_tool(tool_type_ball, 1.0, 1.0));
        ASSERT_TRUE(mm.ok);
        zfin_settings& s = line_settings();
        s.oberfl = r.oberfl;
        s.tief = r.tief;
        testkit::write_file("r.bnd", rect_block(0, 0, 10, 4));
        const link_params lp = bpocket_link();
        testkit::nc_recorder rec;
        EXPECT_EQ(level_boundary_pocket(&lp, &mm.m, "r.bnd", 0), 0) << r.name;
        EXPECT_EQ(!passes(rec).empty(), r.moves) << r.name;
    }
}

// A file without boundary: message 304 and result 0, nothing cut.
TEST_F(Zbpocket, NoBoundaryIsReportedAndCutsNothing) {
    testkit::mesh_model mm(plate(), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    line_settings();
    testkit::write_file("empty.bnd", "");
    for (const char* file : {"missing.bnd", "empty.bnd"}) {
        const link_params lp = bpocket_link();
        testkit::nc_recorder rec;
        EXPECT_EQ(level_boundary_pocket(&lp, &mm.m, file, 0), 0) << file;
        int msg304 = 0;
        for (const std::string& l : rec.log()) msg304 += l.rfind("msg 304,", 0) == 0;
        EXPECT_EQ(msg304, 1) << file;
        EXPECT_TRUE(passes(rec).empty()) << file;
    }
}

// With a roughing stock the points where the tool meets it become breaks; a pass with some
// free points keeps all its points (the breaks are cleared), a pass buried in the stock stays
// all breaks and cuts nothing.
TEST_F(Zbpocket, StockMarksOnlyDropBuriedPasses) {
    testkit::mesh_model mm(plate(), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    struct {
        const char* name;
        double stock_x1;  // the stock layer at z = 0.5 covers x from -20 to here
        bool cuts;
    } rows[] = {{"half covered", 5.0, true}, {"buried", 20.0, false}};
    for (const auto& r : rows) {
        testkit::mesh_model stock(
            testkit::height_mesh(-20, -20, r.stock_x1, 20, 2, [](double, double) { return 0.5; }),
            testkit::make_tool(tool_type_ball, 1.0, 1.0));
        ASSERT_TRUE(stock.ok);
        line_settings();
        testkit::write_file("r.bnd", rect_block(0, 0, 10, 2));  // one line at y = 1
        (void)link_state_reset();
        // As the roughing set-up installs a stock: the directional test in strict mode, so
        // that the stock below a tool centre counts as met.
        zrough_state_get()->stock = &stock.m;
        contact_dir_strict_set(1);
        const link_params lp = bpocket_link();
        testkit::nc_recorder rec;
        const int result = level_boundary_pocket(&lp, &mm.m, "r.bnd", 0);
        contact_dir_strict_set(0);
        zrough_state_get()->stock = nullptr;
        EXPECT_EQ(result, 0) << r.name;
        const auto got = passes(rec);
        EXPECT_EQ(!got.empty(), r.cuts) << r.name;
        for (const auto& pass : got) {
            EXPECT_GT(std::fabs(pass.back().x - pass.front().x), 9.0) << r.name << ": the whole line";
        }
    }
}

// A pocket profile that cannot be made (no work directory for its parameter file): message
// 310 and -6.
TEST_F(Zbpocket, NoPiecesGiveMinusSix) {
    testkit::mesh_model mm(plate(), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    zfin_settings& s = line_settings();
    std::snprintf(s.tmp_dir.data(), s.tmp_dir.size(), "%s", "no/such/dir");
    testkit::write_file("r.bnd", rect_block(0, 0, 10, 6));
    const link_params lp = bpocket_link();
    testkit::nc_recorder rec;
    EXPECT_EQ(level_boundary_pocket(&lp, &mm.m, "r.bnd", 1), -6);
    EXPECT_EQ(rec.count("msg 310,0"), 1);
    EXPECT_TRUE(passes(rec).empty());
}

int g_polls_left = 0;
int cancel_after_polls() { return --g_polls_left < 0 ? 1 : 0; }

// A cancel at the boundary, at the piece or between two lines of a piece ends the pocket with
// -2, without the holder messages and without cutting; without a cancel the same pocket cuts.
TEST_F(Zbpocket, CancelEndsWithMinusTwo) {
    testkit::mesh_model mm(plate(), testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    testkit::write_file("r.bnd", rect_block(0, 0, 10, 4));
    struct {
        const char* name;
        int polls;  // polls answered "go on" before the cancel
        int result;
    } rows[] = {{"at the boundary", 0, -2},
                {"at the piece", 1, -2},
                {"between the lines of a piece", 3, -2},
                {"never", 1000, 0}};
    for (const auto& r : rows) {
        line_settings();
        (void)link_state_reset();
        g_polls_left = r.polls;
        (void)cancel_poll_set(cancel_after_polls);
        const link_params lp = bpocket_link();
        testkit::nc_recorder rec;
        const int result = level_boundary_pocket(&lp, &mm.m, "r.bnd", 0);
        (void)cancel_poll_set(nullptr);
        EXPECT_EQ(result, r.result) << r.name;
        EXPECT_EQ(passes(rec).empty(), r.result == -2) << r.name;
        for (const std::string& l : rec.log()) EXPECT_NE(l.rfind("msg 60", 0), 0u) << r.name << ": " << l;
    }
}

// A plate 12 high beside the area meets the shaft (diameter 6 from 10 above the tip) of the
// passes near it: the holder check in stop mode ends the pocket with -2 after 6007 and 6012.
TEST_F(Zbpocket, HolderCollisionStopsWithMinusTwo) {
    std::vector<tri3> tris = plate();
    const std::vector<tri3> high =
        testkit::height_mesh(7.5, -10, 8.5, 10, 1, [](double, double) { return 12.0; });
    tris.insert(tris.end(), high.begin(), high.end());
    testkit::mesh_model mm(tris, testkit::make_tool(tool_type_ball, 1.0, 1.0));
    ASSERT_TRUE(mm.ok);
    mm.tool.tip_length = 10;
    mm.tool.shaft_diameter = 6;
    ASSERT_EQ(model_build_grid(&mm.m), 1);  // the shaft test searches the model's grid
    zfin_settings& s = line_settings();
    s.oberfl = 20.0;
    s.clear_angle = 90.0;  // lines along y, x = 1, 3, 5
    testkit::write_file("r.bnd", rect_block(0, -4, 6, 4));
    struct {
        const char* name;
        int check;
        int result;
    } rows[] = {{"no holder check", 0, 0}, {"holder check, stop mode", 2, -2}};
    for (const auto& r : rows) {
        holder_state_reset();
        (void)link_state_reset();
        link_params lp = bpocket_link();
        lp.holder_check = static_cast<std::int16_t>(r.check);
        lp.holder_check_mode = 0;
        testkit::nc_recorder rec;
        EXPECT_EQ(level_boundary_pocket(&lp, &mm.m, "r.bnd", 0), r.result) << r.name;
        int m6007 = 0, m6012 = 0;
        for (const std::string& l : rec.log()) {
            m6007 += l.rfind("msg 6007,", 0) == 0;
            m6012 += l.rfind("msg 6012,", 0) == 0;
        }
        const int want = r.result == -2 ? 1 : 0;
        EXPECT_EQ(m6007, want) << r.name;
        EXPECT_EQ(m6012, want) << r.name;
        // Whatever was cut stays clear of the high plate's shaft zone.
        for (const auto& pass : passes(rec))
            for (const vec3& p : pass) {
                EXPECT_NEAR(p.z, 1.0, 1e-6) << r.name;
                if (r.result == -2) {
                    EXPECT_LT(p.x, 4.5 + 1e-6) << r.name;
                }
            }
    }
}

}  // namespace
}  // namespace tarnwick
