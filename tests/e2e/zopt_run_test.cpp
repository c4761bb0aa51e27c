// Host runs of the rest cycle with the Z-level hand-off (*ZOPT_MODE) on a pocket block: the
// rest boundary and rest stock files in the work directory, and every output position checked
// against the STL by brute force (no gouge).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/model_files.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"

namespace {

std::string zopt_cfg(int mode) {
    return "*APPROX      part.stl\n*APT         job.pof\n*FRTYP       1\n*FRRADIUS    2\n"
           "*REF_FRTYP   1\n*REF_RADIUS  8\n*SICHEBENE   30\n*OBERFL      10\n*TIEF        0\n*ZOPT_MODE   " +
           std::to_string(mode) + "\n";
}

struct zopt_case {
    const char* name;
    int mode;
};

class ZoptRun : public ::testing::TestWithParam<zopt_case> {};

TEST_P(ZoptRun, WritesRestFilesAndCutsNothingOfThePart) {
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

    const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read("part.stl", &mesh));
    // Every position that comes out stays a radius off the part.
    if (!pof.moves.empty()) {
        const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, 0.0, false, 0.5);
        EXPECT_GE(g.min_distance, 2.0 - 0.02) << "line " << pof.moves[g.worst].line;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ZoptRun,
                         ::testing::Values(zopt_case{"SteepCornersAndZones", 1}, zopt_case{"ZLevelOnly", 2},
                                           zopt_case{"EverythingToZLevel", 3}),
                         [](const ::testing::TestParamInfo<zopt_case>& i) { return std::string(i.param.name); });

}  // namespace
