// Rest jobs beside faces that lean out over the corner they machine, checked against the
// whole vertical tool: every move (cutting, links, rapids) is sampled a quarter radius apart
// and measured against the exact drop of ball and shank onto the model's triangles (the
// probe's verifier, testkit::verify_job); no sample may reach deeper into the part than the
// job's machining tolerance. The parts are made here:
// a plate with a boss whose +y wall leans out over its foot (closed, 28 triangles, in mm) and
// the same boss with vertical walls, and an open disc with a sphere sunk into it so that it
// overhangs all round (in metres). Jobs without *TOOL_TIP write the ball's centre, and the
// header says so.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/model_files.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"
#include "testkit/verify_kit.h"

namespace {

using testkit::xyz;

// A 60 x 60 plate (top z 8) with a 20 x 20 boss up to z 28 in its middle; the boss's +y wall
// leans out by `lean` at its top.
std::vector<testkit::stl_facet> leaning_boss_facets(double lean) {
    std::vector<testkit::stl_facet> f;
    auto tri = [&f](xyz a, xyz b, xyz c) { f.push_back(testkit::up_facet(a, b, c)); };
    auto quad = [&tri](xyz a, xyz b, xyz c, xyz d) {
        tri(a, b, c);
        tri(a, c, d);
    };
    const double X = 30, B = 10, T = 8, H = 28;
    quad({-X, -X, 0}, {-X, X, 0}, {X, X, 0}, {X, -X, 0});
    quad({-X, -X, 0}, {X, -X, 0}, {X, -X, T}, {-X, -X, T});
    quad({X, -X, 0}, {X, X, 0}, {X, X, T}, {X, -X, T});
    quad({X, X, 0}, {-X, X, 0}, {-X, X, T}, {X, X, T});
    quad({-X, X, 0}, {-X, -X, 0}, {-X, -X, T}, {-X, X, T});
    const xyz outer[4] = {{-X, -X, T}, {X, -X, T}, {X, X, T}, {-X, X, T}};
    const xyz foot[4] = {{-B, -B, T}, {B, -B, T}, {B, B, T}, {-B, B, T}};
    const xyz top[4] = {{-B, -B, H}, {B, -B, H}, {B, B + lean, H}, {-B, B + lean, H}};
    for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        tri(outer[k], outer[n], foot[n]);
        tri(outer[k], foot[n], foot[k]);
        quad(foot[k], foot[n], top[n], top[k]);
    }
    quad(top[0], top[1], top[2], top[3]);
    return f;
}

// An open disc of radius 0.05 at z 0 and a sphere of radius 0.02 about (0, 0, 0.01), which
// stands 0.01 above the disc and overhangs its foot all round.
std::vector<testkit::stl_facet> sunk_sphere_disc_facets() {
    std::vector<testkit::stl_facet> f;
    const int rings = 10, around = 64;
    auto disc = [&](int i, int j) {
        const double r = 0.05 * i / rings, a = 2.0 * std::numbers::pi * j / around;
        return xyz{r * std::cos(a), r * std::sin(a), 0.0};
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < around; ++j) {
            f.push_back(testkit::up_facet(disc(i, j), disc(i + 1, j), disc(i + 1, j + 1)));
            if (i > 0) f.push_back(testkit::up_facet(disc(i, j), disc(i + 1, j + 1), disc(i, j + 1)));
        }
    }
    const int nu = 48, nv = 24;
    auto sphere = [&](int u, int v) {
        const double th = 2.0 * std::numbers::pi * u / nu, ph = std::numbers::pi * v / nv - std::numbers::pi / 2;
        return xyz{0.02 * std::cos(ph) * std::cos(th), 0.02 * std::cos(ph) * std::sin(th), 0.01 + 0.02 * std::sin(ph)};
    };
    for (int v = 0; v < nv; ++v) {
        for (int u = 0; u < nu; ++u) {
            if (v > 0) f.push_back(testkit::up_facet(sphere(u, v), sphere(u + 1, v), sphere(u + 1, v + 1)));
            if (v < nv - 1) f.push_back(testkit::up_facet(sphere(u, v), sphere(u + 1, v + 1), sphere(u, v + 1)));
        }
    }
    return f;
}

struct overhang_job {
    const char* name;
    const char* model;  // "boss", "vertical" or "disc"
    const char* keys;   // the strategy's keywords; null: the default parameter-file job
};

class RestOverhangRun : public ::testing::TestWithParam<overhang_job> {};

// The leaning boss cut 0.46 mm into the lean with the shank (every strategy: the fillet arcs
// and plines contacted the sphere only, the Z-level hand-off's contours followed the lean at
// their own level), the sunk sphere a whole radius; the vertical boss was clean and stays so.
TEST_P(RestOverhangRun, NoMoveReachesIntoThePart) {
    const overhang_job& j = GetParam();
    testkit::scratch_dir dir;
    const bool metres = std::string(j.model) == "disc";
    const std::vector<testkit::stl_facet> facets =
        metres ? sunk_sphere_disc_facets() : leaning_boss_facets(std::string(j.model) == "boss" ? 0.5 : 0.0);
    testkit::write_file("part.stl", testkit::stl_ascii_text(facets));
    // The lever plate's settings in mm; in metres the same tool sizes as there, scaled.
    const double radius = metres ? 0.001 : 1.5;
    const bool keyword = j.keys != nullptr;
    if (keyword) {
        const std::string sizes = metres ? "*FRRADIUS 0.001\n*REF_RADIUS 0.004\n*SICHEBENE 0.06\n*HORIZUSTEL 0.0005\n"
                                           "*PRECISION 0.00001\n*RIF_TOL 0.00005\n"
                                         : "*FRRADIUS 1.5\n*REF_RADIUS 5\n*SICHEBENE 60\n*HORIZUSTEL 0.5\n"
                                           "*PRECISION 0.01\n";
        testkit::write_file("run.CFG", "*APPROX part.stl\n*APT job.pof\n*FRTYP 1\n*REF_FRTYP 1\n*ZCONDITION 0\n" +
                                           sizes + j.keys);
    } else {
        // The parameter file's rest job: *METHOD 1 with *ZCONDITION 0, tool tips written.
        testkit::write_file("run.pcf", "polySource := \"part.stl\"\npofFilename := \"job.pof\"\n"
                                       "toolType := ballMill\ntoolDiameter := 3\nreferenceToolDiameter := 10\n"
                                       "clearancePlane := 60\n");
    }
    const e2e::host_result r = e2e::run_host(keyword ? "kvRmat -Srun.CFG" : "kvRmat -Srun.pcf");
    ASSERT_EQ(r.status, 0) << j.name << "\n" << r.err;
    EXPECT_NE(r.err.find("signal=0"), std::string::npos) << j.name << "\n" << r.err;
    const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
    EXPECT_EQ(pof.bad_lines, 0U) << j.name;
    // The corner round the boss's foot (the sphere's foot) holds rest material: the job cuts.
    ASSERT_GT(pof.moves.size(), 100U) << j.name;
    // No *TOOL_TIP: the positions are ball centres, and the header says so (the check takes
    // the reference point from there, and the tolerance from the job's *PRECISION). The
    // parameter-file job writes tips and no header; its machining tolerance is 0.01.
    if (keyword) {
        EXPECT_EQ(testkit::pof_count_lines(pof, "10: toolReference(center)"), 1U) << j.name;
    }
    const testkit::job_check c = testkit::verify_job("part.stl", "job.pof", {radius, radius}, keyword ? -1.0 : 0.01);
    ASSERT_TRUE(c.ok) << j.name << ": " << c.message;
    EXPECT_EQ(c.tolerance, metres ? 0.00001 : 0.01) << j.name;
    using tarnwick::verify::move_kind;
    EXPECT_GT(c.report.kinds[static_cast<int>(move_kind::feed)].samples, 0U) << j.name;
    EXPECT_GT(c.report.kinds[static_cast<int>(move_kind::rapid)].samples, 0U) << j.name;
    EXPECT_EQ(c.total.below, 0U) << j.name << ":\n" << testkit::job_check_text(c);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, RestOverhangRun,
    ::testing::Values(overhang_job{"Fillets", "boss", "*METHOD 1\n"}, overhang_job{"Parallel", "boss", "*METHOD 2\n"},
                      overhang_job{"Flow", "boss", "*METHOD 2\n*RFLOW 1\n"},
                      overhang_job{"ZlevelHandOff", "boss", "*METHOD 1\n*ZOPT_MODE 1\n"},
                      overhang_job{"ParameterFile", "boss", nullptr},
                      overhang_job{"VerticalWallFillets", "vertical", "*METHOD 1\n"},
                      overhang_job{"MetresFillets", "disc", "*METHOD 1\n"},
                      overhang_job{"MetresParallel", "disc", "*METHOD 2\n"},
                      overhang_job{"MetresFlow", "disc", "*METHOD 2\n*RFLOW 1\n"}),
    [](const ::testing::TestParamInfo<overhang_job>& case_info) { return std::string(case_info.param.name); });

}  // namespace
