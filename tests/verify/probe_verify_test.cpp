// The probe's verify command: the summary lines of a clean and of a gouging path (the tool and
// the reference point from the POF's header or from the options, the tolerance the job echoes),
// the exit statuses, the test kit's check in process, and the refusal of bad input. Each runs in a scratch folder of its own.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "testkit/model_files.h"
#include "testkit/probe_kit.h"
#include "testkit/testkit.h"
#include "testkit/verify_kit.h"

namespace {

// The words of each output line after its first, by that first word.
std::map<std::string, std::vector<std::string>> verify_lines(const std::string& out) {
    std::map<std::string, std::vector<std::string>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, w;
        words >> key;
        while (words >> w) lines[key].push_back(w);
    }
    return lines;
}

// A floor z = 0 over [-20, 20]^2 and a thin wall x = 5 up to z = 10, as ASCII STL.
std::string verify_floor_and_wall() {
    using testkit::up_facet;
    return testkit::stl_ascii_text({up_facet({-20, -20, 0}, {20, -20, 0}, {20, 20, 0}),
                                    up_facet({-20, -20, 0}, {20, 20, 0}, {-20, 20, 0}),
                                    up_facet({5, -20, 0}, {5, 20, 0}, {5, 20, 10}),
                                    up_facet({5, -20, 0}, {5, 20, 10}, {5, -20, 10})});
}

// A keyword job's header: a radius mill of diameter 2 and corner 0.25 written at its corner
// centre, and the machining tolerance 0.01 (echoed twice; the last counts).
const char* const verify_header =
    "11: oTool[T1]( type[radiusMill] ) {\n"
    "11: vtoolDiameter(2.000000)\n"
    "11: vcornerRadius(0.25)\n"
    "11: }\n"
    "10: toolReference(center)\n"
    "10: toolReferenceLength(0.25)\n"
    "1: cfg(*PRECISION 0.5)\n"
    "1: cfg(*PRECISION 0.01)\n";

TEST(ProbeVerify, CleanAndGougingPaths) {
    testkit::scratch_dir dir;
    testkit::write_file("part.stl", verify_floor_and_wall());
    const std::string model = dir.path() + "/part.stl";
    // On the floor (written at the corner centre, 0.25 up), then a rapid through the wall.
    testkit::write_file("clean.pof", std::string(verify_header) +
                                         "31: oM[1]( x[/0] y[/0] z[/15] )\n"
                                         "31: oL[2]( z[/0.25] )\n"
                                         "31: oL[3]( y[/10] )\n"
                                         "31: oA[4]( o[+] x[/2/2] y[/12/10] z[/0.25/0.25] )\n");
    testkit::write_file("gouge.pof", std::string(verify_header) +
                                         "31: oM[1]( x[/0] y[/0] z[/15] )\n"
                                         "31: oM[2]( z[/2] )\n"
                                         "31: oM[3]( x[/10] )\n"
                                         "31: oL[4]( z[/0.15] )\n");
    const testkit::probe_run clean = testkit::run_probe_here("verify " + model + " clean.pof");
    ASSERT_EQ(clean.status, 0) << clean.err << clean.out;
    auto c = verify_lines(clean.out);
    EXPECT_EQ(c["tool"], (std::vector<std::string>{"radius", "1", "corner", "0.25", "pof"}));
    EXPECT_EQ(c["reference"], (std::vector<std::string>{"center", "offset", "0.25"}));
    EXPECT_EQ(c["tolerance"], (std::vector<std::string>{"0.01", "job"}));
    EXPECT_EQ(c["step"], (std::vector<std::string>{"0.25"}));
    ASSERT_GE(c["feed"].size(), 8U);
    EXPECT_EQ(c["feed"][1], "2");    // moves
    EXPECT_EQ(c["feed"][3], "99");  // samples: 14.75 down and 10 along in pieces of at most 0.25
    EXPECT_EQ(c["feed"][5], "0");    // below
    EXPECT_EQ(c["feed"][7], "0");    // worst: on the floor
    EXPECT_EQ(c["arc"][1], "1");
    EXPECT_EQ(c["total"][5], "0");
    EXPECT_EQ(c["total"].back(), "none");  // reach
    EXPECT_EQ(c["unchecked"], (std::vector<std::string>{"moves", "0"}));

    // The rapid crosses the wall 2 above the floor; the last feed dips 0.1 into the floor.
    const testkit::probe_run gouge = testkit::run_probe_here("verify " + model + " gouge.pof");
    EXPECT_EQ(gouge.status, 1) << gouge.err << gouge.out;
    auto g = verify_lines(gouge.out);
    ASSERT_GE(g["rapid"].size(), 13U) << gouge.out;
    EXPECT_NE(g["rapid"][5], "0");
    EXPECT_EQ(g["rapid"][7], "8.25");  // the sample on the wall: its top 8.25 above the tip
    EXPECT_EQ(g["rapid"][9], "11");    // line
    EXPECT_EQ(g["rapid"][15], "1");  // reach: the axis on the wall, no shrunk tool comes clear
    EXPECT_EQ(g["rapid"][17], "11");
    EXPECT_EQ(g["feed"][5], "1");
    EXPECT_EQ((std::vector<std::string>(g["feed"].begin() + 6, g["feed"].end())),
              (std::vector<std::string>{"worst", "0.1", "line", "12", "at", "10", "0", "0.15", "reach", "0.1", "line",
                                        "12", "at", "10", "0", "0.15"}));

    // The test kit's check in process says the same.
    const testkit::job_check j = testkit::verify_job(model, "gouge.pof", {1.0, 0.25});
    ASSERT_TRUE(j.ok) << j.message;
    EXPECT_EQ(j.tolerance, 0.01);
    EXPECT_EQ(std::to_string(j.total.below), g["total"][5]);
    EXPECT_EQ(j.report.kinds[0].worst, 8.25);
    EXPECT_EQ(j.report.kinds[0].line, 11U);
    EXPECT_FALSE(testkit::verify_job(model, "missing.pof", {1.0, 0.25}).ok);

    // The options override the header: a ball of radius 1 written at its tip, with a looser
    // tolerance and a longer step.
    const testkit::probe_run ball =
        testkit::run_probe_here("verify " + model + " clean.pof --tool ball 1 --tol 0.3 --step 0.5");
    EXPECT_EQ(ball.status, 0) << ball.out;
    auto b = verify_lines(ball.out);
    EXPECT_EQ(b["tool"], (std::vector<std::string>{"radius", "1", "corner", "1", "option"}));
    EXPECT_EQ(b["tolerance"], (std::vector<std::string>{"0.3", "option"}));
    EXPECT_EQ(b["feed"][3], "50");
    EXPECT_EQ(b["reference"], (std::vector<std::string>{"center", "offset", "0.25"}));

    // Without a tolerance in the POF: a ten-thousandth of the radius.
    testkit::write_file("plain.pof", "31: oM[1]( x[/0] y[/0] z[/15] )\n");
    const testkit::probe_run plain = testkit::run_probe_here("verify " + model + " plain.pof --tool flat 2");
    EXPECT_EQ(plain.status, 0) << plain.err;
    auto p = verify_lines(plain.out);
    EXPECT_EQ(p["tolerance"], (std::vector<std::string>{"0.0002", "default"}));
    EXPECT_EQ(p["reference"], (std::vector<std::string>{"tip", "offset", "0"}));
}

// Every bad run exits with 2, says why on standard error and prints nothing else.
TEST(ProbeVerify, RefusesBadInput) {
    testkit::scratch_dir dir;
    testkit::write_file("m.stl", verify_floor_and_wall());
    testkit::write_file("j.pof", "31: oM[1]( x[/0] y[/0] z[/15] )\n31: oM[2]( x[/20] )\n");
    testkit::write_file("number.pof", "31: oM[1]( x[/0] y[/zero] z[/15] )\n");
    testkit::write_file("lollipop.pof", "11: oTool[L]( type[lollipop] ) {\n11: vtoolDiameter(4)\n"
                                        "31: oM[1]( x[/0] y[/0] z[/15] )\n");
    testkit::write_file("left.pof", "10: toolReference(left)\n31: oM[1]( x[/0] y[/0] z[/15] )\n");
    testkit::write_file("empty.stl", "solid x\nendsolid x\n");
    testkit::write_file("short.stl", "solid x\n vertex 1 2 3\n vertex 1 2\n");
    const std::pair<std::string, const char*> runs[] = {
        {"verify", "needs MODEL and POF"},
        {"verify m.stl missing.pof --tool ball 1", "cannot open missing.pof"},
        {"verify missing.stl j.pof --tool ball 1", "cannot open missing.stl"},
        {"verify empty.stl j.pof --tool ball 1", "no triangle"},
        {"verify short.stl j.pof --tool ball 1", "bad vertex number"},
        {"verify m.stl number.pof --tool ball 1", "line 1: bad move"},
        {"verify m.stl j.pof", "no --tool"},
        {"verify m.stl lollipop.pof", "no --tool"},
        {"verify m.stl left.pof --tool ball 1", "left is not tip or center"},
        {"verify m.stl j.pof --tool cone 1", "bad tool cone"},
        {"verify m.stl j.pof --tool ball -1", "bad tool radius"},
        {"verify m.stl j.pof --tool torus 1", "corner radius"},
        {"verify m.stl j.pof --tool torus 1 1", "corner radius"},
        {"verify m.stl j.pof --tool ball 1 --tol 1", "below the tool radius"},
        {"verify m.stl j.pof --tool ball 1 --tol -0.1", "bad tolerance"},
        {"verify m.stl j.pof --tool ball 1 --step 0", "bad step"},
        {"verify m.stl j.pof --tool ball 1 --step 1e-9", "move too long for the step"},
        {"verify m.stl j.pof --tool ball 1 --fast", "unknown or incomplete option"},
    };
    for (const auto& [args, message] : runs) {
        const testkit::probe_run r = testkit::run_probe_here(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find(message), std::string::npos) << args << ": " << r.err;
        EXPECT_EQ(r.out, "") << args;
    }
}

}  // namespace
