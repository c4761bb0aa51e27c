// Flow rest machining (*METHOD 2 with *RFLOW 1 and infeed layers) run by the host program on
// a V-valley along y with 30 degree flanks: the run goes through the plines, the corner split,
// the side origins and the flow tables to the end, and whatever it cuts stays clear of the
// flanks (checked by brute force against the STL).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/model_files.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"

namespace {

constexpr double tan30 = 0.57735026918962576451;

testkit::stl_facet tri(testkit::xyz a, testkit::xyz b, testkit::xyz c) {
    testkit::stl_facet f{};
    f.normal = {0, 0, 1};
    f.v[0] = a;
    f.v[1] = b;
    f.v[2] = c;
    return f;
}

}  // namespace

struct flow_case {
    const char* name;
    const char* extra;
};

class FlowRun : public ::testing::TestWithParam<flow_case> {};

TEST_P(FlowRun, EndsWithSignalZeroWithoutGouging) {
    const flow_case& c = GetParam();
    testkit::scratch_dir dir;
    const double h = 10.0 * tan30;
    testkit::write_file("valley.stl",
                        testkit::stl_ascii_text({tri({0, 0, 0}, {10, 0, h}, {10, 40, h}),
                                                 tri({0, 0, 0}, {10, 40, h}, {0, 40, 0}),
                                                 tri({0, 0, 0}, {0, 40, 0}, {-10, 40, h}),
                                                 tri({0, 0, 0}, {-10, 40, h}, {-10, 0, h})}));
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
    const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, 0.0, false, 0.25);
    if (g.checked > 0) EXPECT_GE(g.min_distance, 2.0 - 0.01) << "line " << pof.moves[g.worst].line;
}

INSTANTIATE_TEST_SUITE_P(Table, FlowRun,
                         ::testing::Values(flow_case{"Flow", "*RFLOW       1\n"},
                                           flow_case{"FlowInfeed", "*RFLOW       1\n*INFEED_DEPTH 1\n"},
                                           flow_case{"FlowWithoutOrigins", "*RFLOW       2\n"}),
                         [](const ::testing::TestParamInfo<flow_case>& i) { return std::string(i.param.name); });
