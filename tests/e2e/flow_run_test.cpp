// Flow rest machining (*METHOD 2 with *RFLOW, with and without infeed layers) run by the host
// program on a V-valley along y with 30 degree flanks, cutter radius 2 after reference radius
// 5. The run goes through the plines, the corner split, the side origins and the flow tables to
// the end. Whatever it writes is checked by brute force against the STL and against the
// valley's own height: no position comes closer than the radius to the flanks, none lies below
// them, the cutting positions stay in the band between the reference tool's contacts, run the
// whole valley and lie on the milled flow columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/model_files.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"

namespace {

using testkit::up_facet;

constexpr double flow_tan30 = 0.57735026918962576451;
constexpr double cutter = 2.0;
constexpr double flow_reference = 5.0;

// The valley's surface height at (x, y); far below outside its footprint.
double valley_height(double x, double y) {
    if (std::fabs(x) > 10.0 || y < 0.0 || y > 40.0) return -1e300;
    return std::fabs(x) * flow_tan30;
}

// The deepest any output position (every move end and every feed, arc and rapid segment
// sampled at 0.1) lies under the valley surface: 0 when none does.
double deepest_below_surface(const testkit::pof_text& pof, std::size_t* line) {
    double worst = 0.0;
    for (std::size_t i = 0; i < pof.moves.size(); ++i) {
        const testkit::vec b = pof.moves[i].p;
        const testkit::vec a = i > 0 ? pof.moves[i - 1].p : b;
        const double len = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                     (b[2] - a[2]) * (b[2] - a[2]));
        const int n = std::max(1, static_cast<int>(std::ceil(len / 0.1)));
        for (int k = 0; k <= n; ++k) {
            const double t = static_cast<double>(k) / n;
            const double x = a[0] + t * (b[0] - a[0]), y = a[1] + t * (b[1] - a[1]), z = a[2] + t * (b[2] - a[2]);
            const double depth = valley_height(x, y) - z;
            if (depth > worst) {
                worst = depth;
                *line = pof.moves[i].line;
            }
        }
    }
    return worst;
}

// Whether p lies inside a closed mesh: the ray up from p crosses an odd number of triangles
// (nudged off the vertices and edges that a model's grid-aligned coordinates would hit).
bool inside_closed_mesh(const testkit::stl_mesh& mesh, const testkit::vec& p) {
    const double x = p[0] + 1.23456789e-7, y = p[1] + 2.34567891e-7;
    int crossings = 0;
    for (const auto& t : mesh.tris) {
        const double ax = t[0][0] - x, ay = t[0][1] - y, bx = t[1][0] - x, by = t[1][1] - y, cx = t[2][0] - x,
                     cy = t[2][1] - y;
        const double u = bx * cy - by * cx, v = cx * ay - cy * ax, w = ax * by - ay * bx;
        if (!((u > 0 && v > 0 && w > 0) || (u < 0 && v < 0 && w < 0))) continue;
        const double z = (u * t[0][2] + v * t[1][2] + w * t[2][2]) / (u + v + w);
        if (z > p[2]) ++crossings;
    }
    return crossings % 2 == 1;
}

struct flow_case {
    const char* name;
    const char* extra;
    bool layers;  // infeed layers go first, clear of the final fillet
};

class FlowRun : public ::testing::TestWithParam<flow_case> {};

TEST_P(FlowRun, MillsTheValleyAlongItsColumnsWithoutGouging) {
    const flow_case& c = GetParam();
    testkit::scratch_dir dir;
    const double h = 10.0 * flow_tan30;
    testkit::write_file("valley.stl",
                        testkit::stl_ascii_text({up_facet({0, 0, 0}, {10, 0, h}, {10, 40, h}),
                                                 up_facet({0, 0, 0}, {10, 40, h}, {0, 40, 0}),
                                                 up_facet({0, 0, 0}, {0, 40, 0}, {-10, 40, h}),
                                                 up_facet({0, 0, 0}, {-10, 40, h}, {-10, 0, h})}));
    testkit::write_file("run.CFG", std::string("*APPROX      valley.stl\n*APT         job.pof\n*METHOD      2\n"
                                               "*FRTYP       1\n*FRRADIUS    2\n*REF_FRTYP   1\n*REF_RADIUS  5\n"
                                               "*ZCONDITION  0\n*SICHEBENE   30\n*HORIZUSTEL  1\n") +
                                       c.extra);
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("signal=0"), std::string::npos) << r.err;
    const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
    EXPECT_EQ(pof.bad_lines, 0U);
    EXPECT_EQ(testkit::pof_count_lines(pof, "error(1230,1,1)"), 1U);
    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read("valley.stl", &mesh));

    const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, 0.0, false, 0.1, 0.1);
    ASSERT_GT(g.checked, 0U);
    EXPECT_GE(g.min_distance, cutter - 0.01) << testkit::gouge_where(pof, g);
    std::size_t below_line = 0;
    EXPECT_LE(deepest_below_surface(pof, &below_line), 0.0) << "line " << below_line;

    // The ball centres on the flanks along the fillet run between the reference tool's
    // contacts, |x| <= (R - r) sin 30 = 1.5. The row is two straight pieces of length
    // sqrt(3) from x = -1.5 over the valley line to 1.5; HORIZUSTEL 1 gives 5 columns at a
    // quarter of it each, of which the middle three (x = -0.75, 0, 0.75) are milled.
    std::vector<testkit::vec> cuts;
    for (const auto& m : pof.moves) {
        if (m.kind != testkit::pof_move_kind::rapid && testkit::mesh_distance(mesh, m.p) < cutter + 0.02) cuts.push_back(m.p);
    }
    ASSERT_FALSE(cuts.empty());
    double y_lo = 1e9, y_hi = -1e9;
    for (const auto& p : cuts) {
        EXPECT_LE(std::fabs(p[0]), (flow_reference - cutter) * 0.5 + 0.02) << "y " << p[1];
        y_lo = std::min(y_lo, p[1]);
        y_hi = std::max(y_hi, p[1]);
        if (p[1] < 1.0 || p[1] > 39.0) continue;  // the ends bend round the valley's end faces
        const double column = std::min({std::fabs(p[0] + 0.75), std::fabs(p[0]), std::fabs(p[0] - 0.75)});
        EXPECT_LE(column, 0.05) << "x " << p[0] << " y " << p[1];
    }
    EXPECT_LE(y_lo, 0.5);
    EXPECT_GE(y_hi, 39.5);

    // With infeed layers the first feed move inside the valley stands clear of the final
    // fillet and the last one cuts it.
    if (c.layers) {
        std::vector<double> inside;
        for (const auto& m : pof.moves) {
            if (m.kind != testkit::pof_move_kind::rapid && m.p[1] > 1.0 && m.p[1] < 39.0 && std::fabs(m.p[0]) < 10.0)
                inside.push_back(testkit::mesh_distance(mesh, m.p));
        }
        ASSERT_FALSE(inside.empty());
        EXPECT_GT(inside.front(), cutter + 0.2);
        EXPECT_LT(inside.back(), cutter + 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FlowRun,
                         ::testing::Values(flow_case{"Flow", "*RFLOW       1\n", false},
                                           flow_case{"FlowInfeed", "*RFLOW       1\n*INFEED_DEPTH 1\n", true},
                                           flow_case{"FlowWithoutOrigins", "*RFLOW       2\n", false}),
                         [](const ::testing::TestParamInfo<flow_case>& i) { return std::string(i.param.name); });

struct real_case {
    const char* name;
    const char* model;
    double radius;
    const char* settings;  // tool sizes, clearance plane and step
};

class FlowRunRealModel : public ::testing::TestWithParam<real_case> {};

// Real models (closed meshes): the pocket box with raised letters (mm) and the mould cavity
// (inch), flow paths with a ball after a reference tool three to four times its size. Every
// feed position stays a radius clear of the model and outside it, and the flow zones cut.
// Around the letters the arc contact meets walls behind the arc's centre; its moves from there
// must not reach the path.
TEST_P(FlowRunRealModel, WithoutGouging) {
    const real_case& c = GetParam();
    const std::string shared = testkit::shared_models_dir();
    const std::string model = shared + "/" + c.model;
    if (shared.empty() || !std::filesystem::exists(model))
        GTEST_SKIP() << "the real models of ../shared/data/models are absent";
    testkit::scratch_dir dir;
    std::filesystem::copy_file(model, "part.stl");
    testkit::write_file("run.CFG", std::string("*APPROX      part.stl\n*APT         job.pof\n*METHOD      2\n"
                                               "*RFLOW       1\n*FRTYP       1\n*REF_FRTYP   1\n*ZCONDITION  0\n") +
                                       c.settings);
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("signal=0"), std::string::npos) << r.err;
    const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
    EXPECT_EQ(pof.bad_lines, 0U);
    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read("part.stl", &mesh));
    const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, 0.0, true, 0.0, c.radius / 2);
    ASSERT_GT(g.checked, 0U);
    // Row points are contacted samples: the straight pieces between them cut the round of a
    // vertical edge by their sagitta (about 1% of the radius at the path step).
    EXPECT_GE(g.min_distance, c.radius * 0.985) << testkit::gouge_where(pof, g);
    std::size_t cutting = 0, inside = 0, first_inside = 0;
    for (const auto& m : pof.moves) {
        if (m.kind == testkit::pof_move_kind::rapid) continue;
        if (testkit::mesh_distance(mesh, m.p) < c.radius * 1.01) ++cutting;
        if (inside_closed_mesh(mesh, m.p) && inside++ == 0) first_inside = m.line;
    }
    EXPECT_GT(cutting, 100U);
    EXPECT_EQ(inside, 0U) << "first at line " << first_inside;
}

INSTANTIATE_TEST_SUITE_P(
    Models, FlowRunRealModel,
    ::testing::Values(real_case{"LetteredPocketBox", "lettered_pocket_box.stl", 1.0,
                                "*FRRADIUS    1\n*REF_RADIUS  3\n*SICHEBENE   20\n*HORIZUSTEL  1\n"},
                      real_case{"MoldCavityInch", "mold_cavity_inch.stl", 0.0625,
                                "*FRRADIUS    0.0625\n*REF_RADIUS  0.25\n*SICHEBENE   1\n*HORIZUSTEL  0.05\n"}),
    [](const ::testing::TestParamInfo<real_case>& i) { return std::string(i.param.name); });

}  // namespace
