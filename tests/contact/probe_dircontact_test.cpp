// The probe's dircontact, refine and hull commands run as a program on a small STL plane and
// point files, and their refusals of bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/model_files.h"
#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace {

using testkit::run_probe_here;

using testkit::up_facet;

// The plane z = 1 over [0, 10]^2 as a binary STL in the current directory.
void write_plane() {
    const std::vector<testkit::stl_facet> facets = {up_facet({0, 0, 1}, {10, 0, 1}, {0, 10, 1}),
                                                    up_facet({10, 0, 1}, {10, 10, 1}, {0, 10, 1})};
    // The name is relative, so the plane lands in the current directory, where the commands look
    // for it. Each test makes its scratch_dir before it calls this.
    testkit::write_file("plane.stl", testkit::stl_binary_image(facets));
}

// Each output line gives one entry, even when it holds no leading number, so an index into the
// result is also the line number of the output. Reading a line ends at its first word that is not
// a number: "result 1" gives an empty entry and "0 NONE" gives {0}.
std::vector<std::vector<double>> dircontact_number_lines(const std::string& text) {
    std::vector<std::vector<double>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::vector<double> v;
        double d = 0;
        while (w >> d) v.push_back(d);
        out.push_back(v);
    }
    return out;
}

TEST(ProbeDirContact, LiftAlongADirectionAndDownward) {
    testkit::scratch_dir dir;
    write_plane();
    // Ball of radius 1, from z = -3 straight down: the centre rests at 2, lift 5.
    testkit::probe_run r =
        run_probe_here("dircontact plane.stl --tool ball:2 --at 5,5,-3 --dir 0,0,-1 --reach 20");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::vector<double>> l = dircontact_number_lines(r.out);
    ASSERT_EQ(l.size(), 1u);
    ASSERT_EQ(l[0].size(), 4u);
    // The first number is the lift and the fourth is the z of the contact, which is the plane's
    // height 1 and not the centre's height 2.
    EXPECT_NEAR(l[0][0], 5.0, 1e-12);
    EXPECT_NEAR(l[0][3], 1.0, 1e-12);
    // At 45 degrees the centre moves back sqrt(2) times as far.
    r = run_probe_here("dircontact plane.stl --tool ball:2 --at 5,5,-3 --dir 1,0,-1 --reach 20");
    ASSERT_EQ(r.status, 0) << r.err;
    l = dircontact_number_lines(r.out);
    // The centre still has to rise 5, so it also goes back 5 in x and ends at (5 - 5, 5, 2). The
    // ball then touches at (0, 5, 1), right on the plane's edge.
    EXPECT_NEAR(l.at(0).at(0), 5.0 * std::sqrt(2.0), 1e-9);
    // The start lies 40 outside the square in x and y, so a vertical move of a radius 1 ball
    // misses it. A miss is an answer with status 0, not a refusal.
    r = run_probe_here("dircontact plane.stl --tool ball:2 --at 50,50,-3 --dir 0,0,-1 --reach 20");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "0 NONE\n");
}

TEST(ProbeDirContact, RefinePrintsThePathWithTypes) {
    testkit::scratch_dir dir;
    write_plane();
    testkit::write_file("path.txt", "2 5 -20\n5 5 -3\n8 5 0 0 0 1\n");
    testkit::probe_run r = run_probe_here("refine plane.stl path.txt --tool flat:2");
    EXPECT_EQ(r.status, 2);  // mixed lines with and without axes
    // With an axis on each line the path is accepted. The flat end must rise 21, 4 and 1 to reach
    // z = 1, and of these just the first exceeds far_limit=10.
    testkit::write_file("path.txt", "2 5 -20 0 0 1\n5 5 -3 0 0 1\n8 5 0 0 0 1\n");
    r = run_probe_here("refine plane.stl path.txt --tool flat:2 --options far_mark=1,far_limit=10,single_pass=1");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::vector<double>> l = dircontact_number_lines(r.out);
    // The "result" line comes first and parses as the empty entry l[0], so the three points are
    // l[1] to l[3]. Index 3 holds z and index 4 the type.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(r.out.rfind("result 1\n", 0), 0u);
    EXPECT_EQ(l[1].at(3), -20.0);  // lift 21 beyond the limit: a break, unmoved
    EXPECT_EQ(l[1].at(4), 2.0);
    EXPECT_NEAR(l[2].at(3), 1.0, 1e-12);
    EXPECT_EQ(l[2].at(4), 0.0);
    EXPECT_NEAR(l[3].at(3), 1.0, 1e-12);
}

TEST(ProbeDirContact, HullOfAPointFile) {
    testkit::scratch_dir dir;
    testkit::write_file("pts.txt", "# square with a middle point\n0 0\n2 0\n1 1\n2 2\n0 2\n");
    const testkit::probe_run r = run_probe_here("hull pts.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    // The middle point (1, 1) is dropped, and the four corners come out counterclockwise from (2,
    // 0), followed by their count.
    EXPECT_EQ(r.out, "2 0\n2 2\n0 2\n0 0\nhull 4\n");
}

class ProbeDirContactRefused : public testing::TestWithParam<testkit::probe_bad_run> {};

TEST_P(ProbeDirContactRefused, EndsWithStatusTwo) {
    testkit::scratch_dir dir;
    write_plane();
    // The first line is good and the second is not, so the hull case also shows that a valid start
    // of a file prints nothing before the refusal.
    testkit::write_file("bad.txt", "1 2\n3 x\n");
    const testkit::probe_bad_run& c = GetParam();
    const testkit::probe_run r = run_probe_here(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeDirContactRefused,
    testing::Values(
        testkit::probe_bad_run{"NoDirection", "dircontact plane.stl --tool ball:2 --at 1,1,1 --reach 5", "required"},
        testkit::probe_bad_run{"ZeroDirection", "dircontact plane.stl --tool ball:2 --at 1,1,1 --dir 0,0,0 --reach 5", "required"},
        testkit::probe_bad_run{"BadPoint", "dircontact plane.stl --tool ball:2 --at 1,1 --dir 0,0,-1 --reach 5", "bad or unknown option"},
        testkit::probe_bad_run{"UnknownOption", "refine plane.stl bad.txt --tool ball:2 --options nope=1", "bad or unknown option"},
        testkit::probe_bad_run{"BadHullLine", "hull bad.txt", "bad point line"}),
    [](const testing::TestParamInfo<testkit::probe_bad_run>& i) { return std::string(i.param.name); });

}  // namespace
