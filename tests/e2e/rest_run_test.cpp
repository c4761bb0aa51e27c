// Rest machining jobs (*METHOD 1 and 2) run by the host program, checked with the tool path
// verifier: the POF positions are read back and measured against the STL triangles by brute
// force. A 4 mm ball after an 8 mm reference tool cleans the band that the reference tool left
// in a 30 degree V-valley and in the floor corners of a pocket; the same valley at half the size
// gives half the path; the shipped parameter-file job runs on the demo part and on a real model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/model_files.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"

namespace {

using testkit::up_facet;

using testkit::pof_move_kind;

constexpr double run_tan30 = 0.57735026918962576451;
constexpr double sin30 = 0.5;

// A valley along y from 0 to 40 s: two flanks rising at 30 degrees from the line x = 0, z = 0
// to x = +-10 s.
void write_scaled_v_valley(const std::string& path, double s = 1.0) {
    const double w = 10.0 * s, l = 40.0 * s, h = w * run_tan30;
    std::vector<testkit::stl_facet> f = {
        up_facet({0, 0, 0}, {w, 0, h}, {w, l, h}),   up_facet({0, 0, 0}, {w, l, h}, {0, l, 0}),
        up_facet({0, 0, 0}, {0, l, 0}, {-w, l, h}),  up_facet({0, 0, 0}, {-w, l, h}, {-w, 0, h}),
    };
    testkit::write_file(path, testkit::stl_ascii_text(f));
}

std::string rest_cfg(const std::string& model, int method, double radius, double reference,
                     const std::string& extra = "") {
    char text[512];
    std::snprintf(text, sizeof text,
                  "*APPROX      %s\n*APT         job.pof\n*METHOD      %d\n*FRTYP       1\n"
                  "*FRRADIUS    %g\n*REF_FRTYP   1\n*REF_RADIUS  %g\n*ZCONDITION  0\n*SICHEBENE   60\n",
                  model.c_str(), method, radius, reference);
    return text + extra;
}

// The cutting positions: feed moves whose ball centre touches the model (within tol of the
// radius; approach, retract and link moves stand clear of it).
std::vector<testkit::vec> cutting_centres(const testkit::pof_text& pof, const testkit::stl_mesh& mesh, double r,
                                          double tip_offset = 0.0, double tol = 0.02) {
    std::vector<testkit::vec> v;
    for (const auto& m : pof.moves) {
        if (m.kind == pof_move_kind::rapid) continue;
        const testkit::vec c{m.p[0], m.p[1], m.p[2] + tip_offset};
        if (testkit::mesh_distance(mesh, c) < r + tol) v.push_back(c);
    }
    return v;
}

using segment = std::array<testkit::vec, 2>;

// The segments between consecutive cutting positions, scaled.
std::vector<segment> cutting_segments(const testkit::pof_text& pof, const testkit::stl_mesh& mesh, double r,
                                      double tol, double scale) {
    std::vector<segment> v;
    auto touching = [&](const testkit::vec& p) { return testkit::mesh_distance(mesh, p) < r + tol; };
    for (std::size_t i = 1; i < pof.moves.size(); ++i) {
        const auto& m0 = pof.moves[i - 1];
        const auto& m1 = pof.moves[i];
        if (m1.kind == pof_move_kind::rapid || !touching(m0.p) || !touching(m1.p)) continue;
        v.push_back({testkit::vec{scale * m0.p[0], scale * m0.p[1], scale * m0.p[2]},
                     testkit::vec{scale * m1.p[0], scale * m1.p[1], scale * m1.p[2]}});
    }
    return v;
}

double path_distance(const std::vector<segment>& path, const testkit::vec& p) {
    double best = 1e300;
    for (const segment& s : path) {
        testkit::vec d{}, w{};
        double dd = 0.0, t = 0.0;
        for (int k = 0; k < 3; ++k) {
            d[k] = s[1][k] - s[0][k];
            w[k] = p[k] - s[0][k];
            dd += d[k] * d[k];
            t += d[k] * w[k];
        }
        t = dd > 0.0 ? std::clamp(t / dd, 0.0, 1.0) : 0.0;
        double e = 0.0;
        for (int k = 0; k < 3; ++k) e += (w[k] - t * d[k]) * (w[k] - t * d[k]);
        best = std::min(best, std::sqrt(e));
    }
    return best;
}

struct run_output {
    e2e::host_result host;
    testkit::pof_text pof;
    testkit::stl_mesh mesh;
};

run_output run_job(const std::string& job, const std::string& pof_name, const std::string& stl) {
    run_output out;
    out.host = e2e::run_host("kvRmat -S" + job);
    out.pof = testkit::pof_parse_file(pof_name);
    EXPECT_TRUE(testkit::stl_read(stl, &out.mesh)) << stl;
    return out;
}

// Band, gouge and coverage checks of a V-valley run with r = 4 after R = 8: every cutting
// centre lies within (R - r) sin 30 (and `band_extra`) of the valley line, no position comes
// closer than r to the model, and the cuts run along the whole valley. The number of cutting
// centres.
std::size_t check_valley(const run_output& o, const char* name, double band_extra = 0.0) {
    const double r = 4.0, big_r = 8.0;
    EXPECT_EQ(o.host.status, 0) << name << "\n" << o.host.err;
    EXPECT_TRUE(signal_zero(o.host)) << name << "\n" << o.host.err;
    EXPECT_EQ(o.pof.bad_lines, 0U) << name;
    const testkit::gouge_result g = testkit::pof_gouge_check(o.pof, o.mesh, 0.0, false, 0.5, 0.5);
    if (!o.pof.moves.empty()) {
        EXPECT_GE(g.min_distance, r - 0.01) << name << " " << testkit::gouge_where(o.pof, g);
    }
    const auto cuts = cutting_centres(o.pof, o.mesh, r);
    double y_lo = 1e9, y_hi = -1e9;
    for (const auto& c : cuts) {
        EXPECT_LE(std::fabs(c[0]), (big_r - r) * sin30 + 0.02 + band_extra) << name << " at y " << c[1] << " z " << c[2];
        y_lo = std::min(y_lo, c[1]);
        y_hi = std::max(y_hi, c[1]);
    }
    if (!cuts.empty()) {
        EXPECT_LE(y_lo, 1.0) << name;
        EXPECT_GE(y_hi, 39.0) << name;
    }
    return cuts.size();
}

}  // namespace

struct parallel_case {
    const char* name;
    const char* extra;
    std::size_t min_offsets;  // distinct offsets of the cutting centres from the valley line
    std::size_t min_cuts;     // cutting positions (a straight path keeps few points)
};

class RestParallel : public ::testing::TestWithParam<parallel_case> {};

// *METHOD 2: parallel paths along the valley, side by side across the band, in "parallel"
// blocks, whatever the order options; *PARALLEL_MODE 1 cuts one path along the valley bottom,
// and so does a step beyond the reference radius (one pline, the fan's middle direction).
TEST_P(RestParallel, PathsCleanTheValleyBand) {
    const parallel_case& c = GetParam();
    testkit::scratch_dir dir;
    write_scaled_v_valley("valley.stl");
    testkit::write_file("run.CFG", rest_cfg("valley.stl", 2, 4.0, 8.0, c.extra));
    const run_output o = run_job("run.CFG", "job.pof", "valley.stl");
    EXPECT_GE(testkit::pof_count_lines(o.pof, "10: tech(milling)"), 1U);
    ASSERT_GE(check_valley(o, c.name), c.min_cuts) << testkit::read_file("job.pof");
    EXPECT_EQ(testkit::pof_count_lines(o.pof, "beg ctx rmat dat(parallel)"),
              testkit::pof_count_lines(o.pof, "end ctx rmat dat(parallel)"));
    EXPECT_EQ(testkit::pof_count_lines(o.pof, "zlevel"), 0U);
    std::vector<double> xs;
    for (const auto& p : cutting_centres(o.pof, o.mesh, 4.0)) {
        if (p[1] > 10.0 && p[1] < 30.0) xs.push_back(std::round(p[0] * 10.0) / 10.0);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    EXPECT_GE(xs.size(), c.min_offsets);
    if (c.min_offsets == 1) {
        ASSERT_FALSE(xs.empty());
        EXPECT_NEAR(xs.front(), 0.0, 0.05);
        EXPECT_NEAR(xs.back(), 0.0, 0.05);
    } else {
        EXPECT_GE(testkit::pof_count_lines(o.pof, "beg ctx rmat dat(parallel)"), 1U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RestParallel,
    ::testing::Values(parallel_case{"Default", "", 5, 20}, parallel_case{"Climb", "*CLIMB       1\n", 5, 20},
                      parallel_case{"SortedSet", "*SORT_PARALLEL 1\n", 5, 20},
                      parallel_case{"ZigzagOrder", "*PAR_CUTDIR  1\n", 5, 20},
                      parallel_case{"ValleyBottom", "*PARALLEL_MODE 1\n", 1, 2},
                      parallel_case{"StepBeyondTheReferenceRadius", "*HORIZUSTEL  9\n", 1, 2}),
    [](const ::testing::TestParamInfo<parallel_case>& i) { return std::string(i.param.name); });

struct fillet_case {
    const char* name;
    const char* extra;
    double band_extra;
};

class RestFillet : public ::testing::TestWithParam<fillet_case> {};

// *METHOD 1 fills the band with fillet arcs in "zlevel" blocks, along the whole valley and one
// step beyond its open ends, where the arcs hang over the ends' edges. The arcs stay in the band;
// the links between them never cut the flanks (where a straight one would, at the open ends, the
// cutter goes over the clearance plane), and the job ends normally.
TEST_P(RestFillet, FilletPathsStayInTheValleyBand) {
    const fillet_case& c = GetParam();
    testkit::scratch_dir dir;
    write_scaled_v_valley("valley.stl");
    testkit::write_file("run.CFG", rest_cfg("valley.stl", 1, 4.0, 8.0, c.extra));
    const run_output o = run_job("run.CFG", "job.pof", "valley.stl");
    ASSERT_GE(check_valley(o, c.name, c.band_extra), 20U) << testkit::read_file("job.pof");
    EXPECT_GE(testkit::pof_count_lines(o.pof, "beg ctx rmat dat(zlevel)"), 1U);
    EXPECT_EQ(testkit::pof_count_lines(o.pof, "beg ctx rmat dat(zlevel)"),
              testkit::pof_count_lines(o.pof, "end ctx rmat dat(zlevel)"));
    EXPECT_EQ(testkit::pof_count_lines(o.pof, "dat(parallel)"), 0U);
    EXPECT_EQ(testkit::pof_count_lines(o.pof, "error(1607,1,"), 1U);
    // Each arc runs across the band from one flank's contact to the other's through the valley
    // bottom.
    double x_lo = 1e9, x_hi = -1e9, x_mid = 1e9;
    for (const auto& p : cutting_centres(o.pof, o.mesh, 4.0)) {
        if (p[1] < 10.0 || p[1] > 30.0) continue;
        x_lo = std::min(x_lo, p[0]);
        x_hi = std::max(x_hi, p[0]);
        x_mid = std::min(x_mid, std::fabs(p[0]));
    }
    EXPECT_LE(x_lo, -1.9);
    EXPECT_GE(x_hi, 1.9);
    EXPECT_LE(x_mid, 0.2);
}

// *CONNECT_SMOOTH (on by default) prolongs every arc at both ends with an end arc that turns on
// by atan2(s, d - s) about the centre (d = R - r = 4 from the centre to the arc's end, s = 1 the
// smoothing radius), rolling on along the flank before it bends in towards the centre. Its first
// points still touch the flank up to d s / (d - s) beyond the band's edge, cos 30 of that across
// the valley: they lead the cutter in and out of the band, over material the reference tool
// has already cut.
INSTANTIATE_TEST_SUITE_P(Table, RestFillet,
                         ::testing::Values(fillet_case{"Arcs", "*CONNECT_SMOOTH 0\n", 0.0},
                                           fillet_case{"SmoothedEnds", "", 4.0 * 1.0 / 3.0 * 0.8660254}),
                         [](const ::testing::TestParamInfo<fillet_case>& i) { return std::string(i.param.name); });

// The pocket's corners, with parallel paths (*METHOD 2) and with fillet arcs (*METHOD 1):
// cutting centres within R of a wall and within R above the floor (or within R of a second wall,
// up the vertical edges), and no gouge. The fillet arcs' floor ends lie under their centres; at
// the inner corners of the band, where the zones along two walls meet, a few of those ends land
// up to 0.04 beyond R (on the floor the reference tool has already cut).
// The smoothed ends (*CONNECT_SMOOTH, on by default) roll on along the floor and the walls by up
// to d s / (d - s) = 4 / 3 beyond that (see the valley's fillet table).
TEST(RestRun, PocketCornersWithoutGouging) {
    struct pocket_case {
        int method;
        const char* extra;
        double reach;  // beyond R
        const char* block;
    };
    const pocket_case cases[] = {{2, "", 0.0, "beg ctx rmat dat(parallel)"},
                                 {1, "*CONNECT_SMOOTH 0\n", 0.03, "beg ctx rmat dat(zlevel)"},
                                 {1, "", 0.03 + 4.0 / 3.0, "beg ctx rmat dat(zlevel)"}};
    for (const pocket_case& k : cases) {
        SCOPED_TRACE(testing::Message() << "*METHOD " << k.method << " " << k.extra);
        testkit::scratch_dir dir;
        e2e::write_wide_pocket_block("pocket.stl");
        testkit::write_file("run.CFG", rest_cfg("pocket.stl", k.method, 4.0, 8.0, k.extra));
        const run_output o = run_job("run.CFG", "job.pof", "pocket.stl");
        EXPECT_TRUE(signal_zero(o.host)) << o.host.err;
        const testkit::gouge_result g = testkit::pof_gouge_check(o.pof, o.mesh, 0.0, false, 0.5, 0.5);
        ASSERT_FALSE(o.pof.moves.empty());
        EXPECT_GE(g.min_distance, 4.0 - 0.01) << testkit::gouge_where(o.pof, g);
        const auto cuts = cutting_centres(o.pof, o.mesh, 4.0);
        ASSERT_FALSE(cuts.empty()) << testkit::read_file("job.pof");
        // A floor corner (near a wall and near the floor) or a wall corner (near two walls; its
        // zone runs up the vertical edge).
        const double band = 8.0 + 0.02 + k.reach;
        std::size_t floor_corner = 0;
        for (const auto& c : cuts) {
            const double dx = 15.0 - std::fabs(c[0]), dy = 10.0 - std::fabs(c[1]);
            const bool near_floor = c[2] - 10.0 <= band;
            EXPECT_LE(std::min(dx, dy), band) << c[0] << " " << c[1] << " " << c[2];
            EXPECT_TRUE(near_floor || std::max(dx, dy) <= band) << c[0] << " " << c[1] << " " << c[2];
            if (near_floor) ++floor_corner;
        }
        EXPECT_GT(floor_corner, 10U);
        EXPECT_GE(testkit::pof_count_lines(o.pof, k.block), 1U);
    }
}

// With *ZCONDITION 2 the pocket's vertical corners are steep zones, which *ZSTRATEGY 0 (the
// default) machines level by level: each zone reports its time, nothing gouges, and whatever the
// level fillets cut goes out in "zlevel" blocks.
TEST(RestRun, SteepZonesRunLevelByLevel) {
    testkit::scratch_dir dir;
    e2e::write_wide_pocket_block("pocket.stl");
    std::string cfg = rest_cfg("pocket.stl", 2, 4.0, 8.0, "*TIME_REST   1\n");
    cfg.replace(cfg.find("*ZCONDITION  0"), 14, "*ZCONDITION  2");
    testkit::write_file("run.CFG", cfg);
    const run_output o = run_job("run.CFG", "job.pof", "pocket.stl");
    EXPECT_EQ(o.host.status, 0) << o.host.err;
    EXPECT_TRUE(signal_zero(o.host)) << o.host.err;
    EXPECT_GE(testkit::pof_count_lines(o.pof, "error(326,"), 1U) << testkit::read_file("job.pof");
    const testkit::gouge_result g = testkit::pof_gouge_check(o.pof, o.mesh, 0.0, false, 0.5, 0.5);
    if (g.checked > 0) {
        EXPECT_GE(g.min_distance, 4.0 - 0.01) << testkit::gouge_where(o.pof, g);
    }
    if (!cutting_centres(o.pof, o.mesh, 4.0).empty()) {
        EXPECT_GE(testkit::pof_count_lines(o.pof, "zlevel"), 1U);
    }
}

// The valley at half the size with r = 2 after R = 4 and half the step (computed at scale 2.8
// instead of 1) gives the unscaled run's cutting path at half the size.
TEST(RestRun, HalfSizeValleyGivesHalfThePath) {
    testkit::scratch_dir dir;
    write_scaled_v_valley("full.stl");
    write_scaled_v_valley("half.stl", 0.5);
    testkit::write_file("full.CFG", rest_cfg("full.stl", 2, 4.0, 8.0));
    testkit::write_file("half.CFG", rest_cfg("half.stl", 2, 2.0, 4.0, "*HORIZUSTEL  0.5\n"));
    const run_output full = run_job("full.CFG", "job.pof", "full.stl");
    std::filesystem::rename("job.pof", "full.pof");
    const run_output half = run_job("half.CFG", "job.pof", "half.stl");
    ASSERT_TRUE(signal_zero(full.host) && signal_zero(half.host)) << full.host.err << half.host.err;
    auto a = cutting_centres(full.pof, full.mesh, 4.0);
    const auto b = cutting_centres(half.pof, half.mesh, 2.0, 0.0, 0.01);
    ASSERT_GT(a.size(), 10U);
    ASSERT_GT(b.size(), 10U);
    for (auto& p : a) p = {0.5 * p[0], 0.5 * p[1], 0.5 * p[2]};
    const auto sa = cutting_segments(full.pof, full.mesh, 4.0, 0.02, 0.5);
    const auto sb = cutting_segments(half.pof, half.mesh, 2.0, 0.01, 1.0);
    // Every cutting centre of one run lies on the other run's cutting path (its points are
    // sampled differently), away from the valley's ends by the reference radius.
    double worst_ab = 0.0, worst_ba = 0.0;
    for (const auto& p : a) {
        if (p[1] > 4.0 && p[1] < 16.0) worst_ab = std::max(worst_ab, path_distance(sb, p));
    }
    for (const auto& p : b) {
        if (p[1] > 4.0 && p[1] < 16.0) worst_ba = std::max(worst_ba, path_distance(sa, p));
    }
    EXPECT_LT(worst_ab, 0.01);
    EXPECT_LT(worst_ba, 0.01);
    // The band edges agree.
    double xa = 0.0, xb = 0.0;
    for (const auto& p : a) xa = std::max(xa, std::fabs(p[0]));
    for (const auto& p : b) xb = std::max(xb, std::fabs(p[0]));
    EXPECT_NEAR(xa, xb, 0.01);
}

namespace {

struct shipped_job {
    std::string model;
    std::string name;
    const char* tool;  // diameters as the job's text gives them
    const char* reference;
    double radius;
};

// The shipped job with the model and the tool sizes set, once per strategy ("" the default):
// the job ends normally, nothing gouges, and a named strategy cuts.
void run_shipped_job(const shipped_job& j, std::initializer_list<const char*> strategies) {
    const std::string shipped = testkit::read_file(std::string(TW_SOURCE_DIR) + "/examples/demo/demo.pcf");
    auto set_value = [](std::string* text, const std::string& key, const std::string& value) {
        const std::size_t k = text->find(key);
        ASSERT_NE(k, std::string::npos) << key;
        const std::size_t v = text->find(":=", k) + 2;
        const std::size_t e = text->find('\n', v);
        text->replace(v, e - v, "  " + value);
    };
    for (const char* strategy : strategies) {
        testkit::scratch_dir dir;
        std::filesystem::copy_file(j.model, j.name);
        std::string pcf = shipped;
        set_value(&pcf, "polySource", "\"" + j.name + "\"");
        set_value(&pcf, "toolDiameter", j.tool);
        set_value(&pcf, "referenceToolDiameter", j.reference);
        // Above every model, so that the first position is reached at a safe height.
        set_value(&pcf, "clearancePlane", "50");
        if (strategy[0] != '\0') pcf += std::string("  strategy := \"") + strategy + "\"\n";
        testkit::write_file("demo.pcf", pcf);
        // The tool path of a parameter-file job goes to standard output.
        const e2e::host_result r = e2e::run_host("kvRmat -Sdemo.pcf");
        const std::string what = j.name + " " + strategy;
        EXPECT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_TRUE(signal_zero(r)) << what << "\n" << r.err;
        const testkit::pof_text pof = testkit::pof_parse(r.out);
        EXPECT_EQ(pof.bad_lines, 0U) << what;
        testkit::stl_mesh mesh;
        ASSERT_TRUE(testkit::stl_read(j.name, &mesh));
        // The .pcf default writes tool tips (toolReference 1): the centre is one radius up.
        const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, j.radius, true, 0.0, j.radius / 4);
        if (g.checked > 0) {
            EXPECT_GE(g.min_distance, j.radius * 0.995) << what << " " << testkit::gouge_where(pof, g);
        }
        if (strategy[0] != '\0') {
            EXPECT_FALSE(cutting_centres(pof, mesh, j.radius, j.radius, 0.01 * j.radius).empty()) << what;
        }
    }
}

}  // namespace

// The shipped parameter-file job (the defaults: *METHOD 1, *ZCONDITION 0) on the demo part and,
// with tool sizes that suit them, on the real models; also with the "parallel" strategy.
TEST(RestRun, ShippedJobRunsOnItsModels) {
    std::vector<shipped_job> jobs = {
        {std::string(TW_SOURCE_DIR) + "/examples/demo/demo_part.stl", "demo_part.stl", "4", "10", 2.0}};
    const std::string shared = testkit::shared_models_dir();
    const shipped_job real[] = {{"lettered_pocket_box.stl", "lettered_pocket_box.stl", "4", "10", 2.0},
                                {"shapes_on_plate_crlf.stl", "shapes_on_plate_crlf.stl", "4", "10", 2.0},
                                {"mold_cavity_inch.stl", "mold_cavity_inch.stl", "0.125", "0.5", 0.0625}};
    for (const shipped_job& j : real) {
        if (!shared.empty() && std::filesystem::exists(shared + "/" + j.model))
            jobs.push_back({shared + "/" + j.model, j.name, j.tool, j.reference, j.radius});
    }
    for (const shipped_job& j : jobs) run_shipped_job(j, {"", "parallel"});
    if (jobs.size() < 2) GTEST_SKIP() << "the real models of ../shared/data/models are absent";
}

// The large figure (188k triangles) takes the longest: the default job only.
TEST(RestRun, ShippedJobRunsOnTheLargeFigure) {
    const std::string shared = testkit::shared_models_dir();
    if (shared.empty() || !std::filesystem::exists(shared + "/robot_figure_188k.stl"))
        GTEST_SKIP() << "the real models of ../shared/data/models are absent";
    run_shipped_job({shared + "/robot_figure_188k.stl", "robot_figure_188k.stl", "4", "10", 2.0}, {""});
}

namespace {

// The job with every move between the cutting runs (outside the "3dPath" contexts: approach,
// retract and link moves) turned into a rapid move, so that the verifier samples exactly those
// segments at its rapid step and takes the runs by their end points.
testkit::pof_text links_as_rapids(testkit::pof_text pof) {
    std::vector<bool> in_run(pof.lines.size() + 2, false);
    bool open = false;
    for (std::size_t i = 0; i < pof.lines.size(); ++i) {
        if (pof.lines[i].find("beg ctx 3dPath") != std::string::npos) open = true;
        if (pof.lines[i].find("end ctx 3dPath") != std::string::npos) open = false;
        in_run[i + 1] = open;
    }
    for (testkit::pof_move& m : pof.moves) {
        if (!in_run[m.line]) m.kind = testkit::pof_move_kind::rapid;
    }
    return pof;
}

}  // namespace

// *METHOD 2, path by path and with *SORT_PARALLEL (the runs of the parallel paths go out in
// nearest-neighbour sweeps): a run that starts near the last position is linked to it straight.
// Where that straight link would cut (between the runs around the lettered box's letters), the
// run is reached over the clearance plane instead: no move between the runs comes closer than r.
TEST(RestRun, ParallelLinksDoNotCut) {
    struct model_case {
        const char* name;
        double radius, reference, clearance;
        const char* order;
    };
    const model_case cases[] = {{"valley", 4.0, 8.0, 60.0, "*SORT_PARALLEL 1\n"},
                                {"pocket", 4.0, 8.0, 60.0, "*SORT_PARALLEL 1\n"},
                                {"lettered", 2.0, 5.0, 20.0, "*SORT_PARALLEL 1\n"},
                                {"lettered", 2.0, 5.0, 20.0, ""}};
    std::size_t ran = 0;
    for (const model_case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.name << " " << k.order);
        testkit::scratch_dir dir;
        const std::string stl = std::string(k.name) + ".stl";
        if (std::string(k.name) == "valley") {
            write_scaled_v_valley(stl);
        } else if (std::string(k.name) == "pocket") {
            e2e::write_wide_pocket_block(stl);
        } else {
            const std::string shared = testkit::shared_models_dir();
            if (shared.empty() || !std::filesystem::exists(shared + "/lettered_pocket_box.stl")) continue;
            std::filesystem::copy_file(shared + "/lettered_pocket_box.stl", stl);
        }
        ++ran;
        std::string cfg = rest_cfg(stl, 2, k.radius, k.reference, k.order);
        cfg.replace(cfg.find("*SICHEBENE   60"), 15, "*SICHEBENE   " + std::to_string(k.clearance));
        testkit::write_file("run.CFG", cfg);
        const run_output o = run_job("run.CFG", "job.pof", stl);
        EXPECT_EQ(o.host.status, 0) << o.host.err;
        EXPECT_TRUE(signal_zero(o.host)) << o.host.err;
        ASSERT_FALSE(cutting_centres(o.pof, o.mesh, k.radius).empty()) << testkit::read_file("job.pof");
        EXPECT_GE(testkit::pof_count_lines(o.pof, "beg ctx rmat dat(parallel)"), 1U);
        // The moves between the runs sampled along their segments in pieces of at most 0.05 r,
        // the runs' positions as they are.
        const testkit::pof_text links = links_as_rapids(o.pof);
        const testkit::gouge_result g = testkit::pof_gouge_check(links, o.mesh, 0.0, false, 0.0, 0.05 * k.radius);
        EXPECT_GE(g.min_distance, k.radius - 0.01) << testkit::gouge_where(o.pof, g);
    }
    if (ran < std::size(cases)) GTEST_SKIP() << "lettered_pocket_box.stl of ../shared/data/models is absent";
}
