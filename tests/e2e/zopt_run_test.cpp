// Host runs of the rest cycle with the Z-level hand-off (*ZOPT_MODE) on a pocket block: the
// rest boundary and rest stock files in the work directory, the Z-level moves along the walls
// inside the rest boundary, and every output position checked against the STL by brute force
// (no gouge).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/model_files.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"

namespace {

struct ring_point {
    double x, y;
};
using ring = std::vector<ring_point>;

// The "**BND" blocks of a boundary text as closed rings.
std::vector<ring> bnd_rings(const std::string& text) {
    std::vector<ring> rings;
    for (const std::string& l : e2e::split_lines(text)) {
        if (l.rfind("**BND", 0) == 0) {
            rings.emplace_back();
            continue;
        }
        double x = 0, y = 0, z = 0;
        if (!rings.empty() && std::sscanf(l.c_str(), "X%lf Y%lf Z%lf", &x, &y, &z) == 3)
            rings.back().push_back({x, y});
    }
    return rings;
}

double segment_distance(ring_point a, ring_point b, double x, double y) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + t * dx - x, a.y + t * dy - y);
}

// Inside the area of the rings (even-odd over all of them, so islands are holes), or within
// tol of one of their edges.
bool in_rings(const std::vector<ring>& rings, double x, double y, double tol) {
    bool inside = false;
    for (const ring& r : rings) {
        for (std::size_t i = 0, n = r.size(); i < n; ++i) {
            const ring_point a = r[i], b = r[(i + 1) % n];
            if (segment_distance(a, b, x, y) <= tol) return true;
            if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
        }
    }
    return inside;
}

// Distance from (x, y) to the nearest wall of the square pocket [10, 30]^2.
double wall_distance(double x, double y) { return std::min({x - 10.0, 30.0 - x, y - 10.0, 30.0 - y}); }

std::string zopt_cfg(int mode) {
    return "*APPROX      part.stl\n*APT         job.pof\n*FRTYP       1\n*FRRADIUS    2\n"
           "*REF_FRTYP   1\n*REF_RADIUS  8\n*SICHEBENE   30\n*OBERFL      10\n*TIEF        0\n*ZOPT_MODE   " +
           std::to_string(mode) + "\n";
}

struct zopt_case {
    const char* name;
    int mode;
    bool zlevel_only;  // no zone driver runs: every cut comes from the Z-level run
};

class ZoptRun : public ::testing::TestWithParam<zopt_case> {};

TEST_P(ZoptRun, CutsTheWallsLevelByLevelInsideTheRestBoundaryWithoutGouging) {
    // The square pocket (walls 10 deep) keeps rest material along its walls for the reference
    // ball of radius 8; the rest boundary runs between the walls and the reference ball's floor
    // contacts, and the Z-level run follows the walls with the ball of radius 2 at every level.
    const zopt_case& c = GetParam();
    testkit::scratch_dir dir;
    e2e::write_square_pocket_block("part.stl");
    testkit::write_file("run.CFG", zopt_cfg(c.mode));
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_NE(r.err.find("signal=0"), std::string::npos) << r.err;
    ASSERT_TRUE(std::filesystem::exists("zopt.bnd")) << r.err;
    ASSERT_TRUE(std::filesystem::exists("zopt.3df"));
    const std::string bnd = testkit::read_file("zopt.bnd");
    EXPECT_NE(bnd.find("**BND 1\n"), std::string::npos) << bnd;
    // The stock file holds whole records after its header.
    const std::string stock = testkit::read_file("zopt.3df");
    ASSERT_GE(stock.size(), 256u);
    EXPECT_EQ((stock.size() - 256u) % 98u, 0u);
    EXPECT_EQ(static_cast<std::size_t>(testkit::image_i32(stock, 252)), (stock.size() - 256u) / 98u);

    // The rest boundary lies in the pocket and reaches from near the walls to the floor
    // contacts: the line 2 from the walls, where the cutter touches them, is inside it all
    // round, the pocket's middle is not.
    const std::vector<ring> rings = bnd_rings(bnd);
    ASSERT_FALSE(rings.empty());
    for (const ring& rg : rings) {
        for (const ring_point& p : rg) EXPECT_GE(wall_distance(p.x, p.y), -0.01) << p.x << " " << p.y;
    }
    for (double t = 12.0; t <= 28.0; t += 1.0) {
        for (const ring_point p : {ring_point{12.0, t}, ring_point{28.0, t}, ring_point{t, 12.0}, ring_point{t, 28.0}})
            EXPECT_TRUE(in_rings(rings, p.x, p.y, 0.0)) << p.x << " " << p.y << "\n" << bnd;
    }
    EXPECT_FALSE(in_rings(rings, 20.0, 20.0, 0.0));

    const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read("part.stl", &mesh));
    std::set<long> levels_on_wall;
    std::size_t cuts = 0;
    for (const testkit::pof_move& m : pof.moves) {
        if (m.kind == testkit::pof_move_kind::rapid) continue;
        const double x = m.p[0], y = m.p[1], z = m.p[2];
        ++cuts;
        // Every cutting position lies in the rest areas along the walls; without zone drivers
        // inside the rest boundary.
        if (c.zlevel_only) {
            EXPECT_TRUE(in_rings(rings, x, y, 0.05)) << "line " << m.line << ": " << x << " " << y << " " << z;
        }
        EXPECT_LE(wall_distance(x, y), 8.0) << "line " << m.line;
        if (z < 10.0 && std::fabs(wall_distance(x, y) - 2.0) < 0.02) levels_on_wall.insert(std::lround(z));
    }
    EXPECT_GT(cuts, 0u) << "the Z-level run writes its moves";
    // The ball runs along the walls at every level from the floor (centre at 2) to the top.
    for (long z = 2; z <= 9; ++z) EXPECT_EQ(levels_on_wall.count(z), 1u) << "level " << z;
    // Every position and every feed segment stays a radius off the part.
    const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, 0.0, false, 0.1, 0.1);
    EXPECT_GT(g.checked, 0u);
    EXPECT_GE(g.min_distance, 2.0 - 0.005) << testkit::gouge_where(pof, g);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZoptRun,
                         ::testing::Values(zopt_case{"SteepCornersAndZones", 1, false},
                                           zopt_case{"ZLevelOnly", 2, true},
                                           zopt_case{"EverythingToZLevel", 3, true}),
                         [](const ::testing::TestParamInfo<zopt_case>& i) { return std::string(i.param.name); });

TEST(ZoptTwoAreas, EachRestAreaIsMachinedInItsOwnPassOnly) {
    // Two blocks side by side, each with a square pocket, give two separate rest areas, and the
    // Z-level run machines them one contour after the other: the levels of a contour, then the
    // flat areas of its floor between the steep paths. Each contour's flat areas lie inside that
    // contour alone, so the cutting moves stay in one pocket until they leave it for good; a
    // flat-area pass that pockets every rest area again on each contour goes back to the first
    // pocket.
    testkit::scratch_dir dir;
    e2e::write_square_pocket_row("part.stl", 2);
    testkit::write_file("run.CFG", zopt_cfg(2));
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_NE(r.err.find("signal=0"), std::string::npos) << r.err;
    const std::vector<ring> rings = bnd_rings(testkit::read_file("zopt.bnd"));
    ASSERT_GE(rings.size(), 2u);
    const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
    int pocket = -1;
    int entries = 0;
    std::size_t floor_cuts[2] = {0, 0};
    for (const testkit::pof_move& m : pof.moves) {
        if (m.kind == testkit::pof_move_kind::rapid) continue;
        const int k = m.p[0] < 40.0 ? 0 : 1;
        if (k != pocket) {
            ++entries;
            pocket = k;
        }
        const double local_x = m.p[0] - 40.0 * k;
        if (std::fabs(m.p[2] - 2.0) < 0.01 && wall_distance(local_x, m.p[1]) > 2.5) ++floor_cuts[k];
    }
    EXPECT_EQ(entries, 2) << "the cutting moves enter a pocket again";
    // Both floors are machined between the walls' levels and the rest boundary.
    EXPECT_GT(floor_cuts[0], 0u);
    EXPECT_GT(floor_cuts[1], 0u);
    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read("part.stl", &mesh));
    const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, 0.0, false, 0.1, 0.1);
    EXPECT_GE(g.min_distance, 2.0 - 0.005) << testkit::gouge_where(pof, g);
}

// The hand-off on the real pocket with raised letters: the levels around the letters are
// joined by links that go straight only where that stays clear of the letters, else up over
// them. Every move, links and rapid moves included, keeps the ball of radius 1 off the part; by
// mode: steep pieces to the Z level with zone paths for the rest, Z-level paths only, and
// everything to the Z level.
class ZoptRealRun : public ::testing::TestWithParam<zopt_case> {};

TEST_P(ZoptRealRun, LinksBetweenLevelsClearTheLettersOfARealPocket) {
    const std::string shared = testkit::shared_models_dir();
    if (shared.empty() || !std::filesystem::exists(shared + "/lettered_pocket_box.stl"))
        GTEST_SKIP() << "the real models of ../shared/data/models are absent";
    testkit::scratch_dir dir;
    std::filesystem::copy_file(shared + "/lettered_pocket_box.stl", "part.stl");
    testkit::write_file("run.CFG",
                        "*APPROX      part.stl\n*APT         job.pof\n*FRTYP       1\n*FRRADIUS    1\n"
                        "*REF_FRTYP   1\n*REF_RADIUS  3\n*SICHEBENE   20\n*OBERFL      0\n*TIEF        -10\n"
                        "*ZOPT_MODE   " +
                            std::to_string(GetParam().mode) + "\n");
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_NE(r.err.find("signal=0"), std::string::npos) << r.err;
    const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read("part.stl", &mesh));
    std::size_t cuts = 0;
    for (const testkit::pof_move& m : pof.moves) cuts += m.kind != testkit::pof_move_kind::rapid ? 1 : 0;
    EXPECT_GT(cuts, 100u) << "the run follows the letters and the pocket walls";
    // Every move, rapid moves and links included, sampled along its segment in pieces of at
    // most 0.05 (feed pieces are under two feed steps).
    const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, 0.0, false, 0.025, 0.05);
    EXPECT_GT(g.checked, pof.moves.size());
    EXPECT_GE(g.min_distance, 1.0 - 0.005) << testkit::gouge_where(pof, g);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZoptRealRun,
                         ::testing::Values(zopt_case{"SteepCornersAndZones", 1, false},
                                           zopt_case{"ZLevelOnly", 2, true},
                                           zopt_case{"EverythingToZLevel", 3, true}),
                         [](const ::testing::TestParamInfo<zopt_case>& i) { return std::string(i.param.name); });

}  // namespace
