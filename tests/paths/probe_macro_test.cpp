// The developer probe's linking commands run as a program: a macro's printed record, a refused
// macro, a macro file with its lines, the sink walk, and bad arguments.
#include <gtest/gtest.h>

#include <string>

#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace {

using testkit::run_probe;
using testkit::has_line;
using testkit::run_probe_here;

TEST(ProbeMacro, PrintsTheRecord) {
    const auto r = run_probe("macro --type 1 --kind 0 --from 10,0,0 --to 11,0,0 --len 3 --distance 0.5");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, "macro type 1 kind 0 count 2 capacity 2 distance 0.5")) << r.out;
    // Point 1 is the --from point raised by --len along the tool axis: z is 0 + 3 = 3, while x and
    // y stay at 10 and 0.
    EXPECT_TRUE(has_line(r.out, "point 1 10 0 3")) << r.out;
    EXPECT_TRUE(has_line(r.out, "tool_axis 0 0 1")) << r.out;
    // The direction points from --to back to --from, against the run of the path: 10 - 11 = -1 in
    // x.
    EXPECT_TRUE(has_line(r.out, "direction -1 0 0")) << r.out;
    EXPECT_TRUE(has_line(r.out, "arc mark 0 side 0 ramp_angle 0 radius 0")) << r.out;
}

TEST(ProbeMacro, RefusedMacroAndRewrites) {
    // The arguments themselves are well formed here; it is the macro of kind 2 with length 0 that
    // is refused, so the refusal is a line on standard output with status 1.
    const auto refused = run_probe("macro --type 1 --kind 2 --from 0,0,0 --to 1,0,0 --len 0");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(has_line(refused.out, "macro refused")) << refused.out;
    // Kind 7 takes its length from --height instead of --len: 4 replaces 1, which shows both in
    // the height of point 1 and in the rewritten approach_length.
    const auto rewritten = run_probe("macro --type 1 --kind 7 --from 0,0,0 --to 1,0,0 --len 1 --height 4");
    ASSERT_EQ(rewritten.status, 0) << rewritten.err;
    EXPECT_TRUE(has_line(rewritten.out, "point 1 0 0 4")) << rewritten.out;
    EXPECT_TRUE(has_line(rewritten.out, "rewritten approach_kind 0 retract_kind 7 approach_length 4"))
        << rewritten.out;
}

TEST(ProbeMacro, MacroFileAndPathFile) {
    testkit::scratch_dir dir;
    testkit::write_file("m.txt", "CC(1)\nLINE(2)\n");
    auto r = run_probe_here("macro --type 2 --from 0,0,0 --to -1,0,0 --file m.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    // LINE(2) puts the point 2 away from --from, on the side opposite --to: --to lies at x = -1,
    // so the point lies at x = 2.
    EXPECT_TRUE(has_line(r.out, "point 1 2 0 0")) << r.out;
    EXPECT_TRUE(has_line(r.out, "line 1 CC(1)")) << r.out;
    testkit::write_file("path.txt", "# a straight run\n0 0 0\n1 0 0\n2 0 0 10\n");
    r = run_probe_here("macro --type 1 --kind 8 --from 0,0,0 --to 1,0,0 --angle 30 --height 2 --path path.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    // The capacity may exceed the count, so only 5 of the 15 places hold points. Without
    // --distance the record prints -1.
    EXPECT_TRUE(has_line(r.out, "macro type 1 kind 8 count 5 capacity 15 distance -1")) << r.out;
}

// The walk takes no input, so its lines can be compared literally; an additional argument is
// refused, as the SinkArguments case below checks.
TEST(ProbeMacro, SinkDemo) {
    const auto r = run_probe("sink-demo");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.out, "    dropped: repeats the last position")) << r.out;
    EXPECT_TRUE(has_line(r.out, "    move forced (2, 0, 1e-05)")) << r.out;
    EXPECT_TRUE(has_line(r.out, "    move rapid (5, 6, 1)")) << r.out;
    EXPECT_EQ(r.out.find("1234567"), std::string::npos) << r.out;
}

class ProbeMacroBad : public ::testing::TestWithParam<testkit::probe_bad_run> {};

TEST_P(ProbeMacroBad, Refused) { testkit::expect_refused(GetParam()); }

// Each row reaches a different check. UnknownOption also lacks --from and --to, yet expects the
// option message, so options are read before the required ones are checked. BadNumber shows that a
// number followed by other characters is refused as a whole, and MissingPath is valid up to the
// opening of the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeMacroBad,
    ::testing::Values(
        testkit::probe_bad_run{"NoType", "macro --from 0,0,0 --to 1,0,0", "--type, --from and --to are required"},
        testkit::probe_bad_run{"BadPoint", "macro --type 1 --from 0,0 --to 1,0,0", "bad value"},
        testkit::probe_bad_run{"BadNumber", "macro --type 1 --from 0,0,0 --to 1,0,0 --len 1x", "bad value"},
        testkit::probe_bad_run{"UnknownOption", "macro --type 1 --colour red", "unknown option"},
        testkit::probe_bad_run{"MissingPath", "macro --type 1 --from 0,0,0 --to 1,0,0 --path nowhere.txt",
                               "cannot open"},
        testkit::probe_bad_run{"SinkArguments", "sink-demo now", "sink-demo"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
