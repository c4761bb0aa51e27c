// Runs of the host program on small jobs in a scratch directory: the whole text of an empty
// rest machining run, missing parameters, output files, keyword files and the keyword dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/testkit.h"

namespace {

using e2e::host_result;
using e2e::run_host;
using e2e::split_lines;

// Replaces the fields that change from run to run by placeholders.
std::string mask(const std::string& text) {
    // Each pattern spells out the full shape of its field, so a record written in another format
    // is left unmasked and shows up as a difference from the expected text.
    std::string s = std::regex_replace(text, std::regex(R"(0: release\([^)]*\))"), "0: release(<release>)");
    // An id of 36 hex digits and dashes and the word null give the same placeholder, so the
    // expected text holds for either.
    s = std::regex_replace(s, std::regex(R"(0: ucid\(([0-9a-f-]{36}|null)\))"), "0: ucid(<uuid>)");
    s = std::regex_replace(s, std::regex(R"(0: time\(\d\d:\d\d:\d\d \d\d/\d\d/\d\d \w{3} \w{3}\))"),
                           "0: time(<time>)");
    s = std::regex_replace(s, std::regex(R"(0: elapsed\(\d+:\d\d:\d\d,\d\d\d\))"), "0: elapsed(<elapsed>)");
    return s;
}

// Searching backwards from position 0 can only match at the start of a line, so this is a
// starts-with test: "[A]" counts "[A] channel 0 ..." but not a line that has "[A]" further on.
long count_lines(const std::string& text, const std::string& prefix) {
    const auto lines = split_lines(text);
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Shared by the tests that need a job which runs to its end. It names no reference tool; rest_pcf
// further down does.
const char* const run_pcf = "  polySource    :=  \"part.stl\"\n  toolDiameter  :=  10\n";

TEST(HostRun, EmptyRestRunPrintsTheWholeJob) {
    // The scratch directory has to exist before anything is written, because the file names here
    // are relative and the listing at the end expects nothing else in it.
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    testkit::write_file("run.pcf", run_pcf);
    const host_result r = run_host("--callbacks kvRmat -Srun.pcf");
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole masked output is compared, so an added, lost or reordered record fails here even
    // if the counts below still hold.
    EXPECT_EQ(mask(r.out), testkit::read_file(testkit::test_data_dir() + "/e2e/empty_run.golden"));
    EXPECT_NE(r.err.find("exec=1 signal=0"), std::string::npos);
    // Callback A gets 869 records (the rest run's messages, technology block, the traced
    // valley's contour and the fillet arcs of its one rest zone among them), B 24 and C
    // none; the job record reaches the hooks after the values and arguments it triggered.
    EXPECT_EQ(count_lines(r.err, "[A]"), 869);
    EXPECT_EQ(count_lines(r.err, "[B]"), 24);
    EXPECT_EQ(count_lines(r.err, "[C]"), 0);
    const auto err = split_lines(r.err);
    const auto cycle = std::find(err.begin(), err.end(),
                                 "[A] channel 0 type 103 cycle: Varnholt 3D Rest Machining Cycle");
    const auto workplane = std::find(err.begin(), err.end(), "[A] channel 10 type 301 tr: workplane");
    // std::find gives end() for a missing line, which is the largest distance, so a lost workplane
    // record fails this check too.
    EXPECT_LT(workplane - err.begin(), cycle - err.begin());
    // The keyword dump and the shared work files are removed at the end; the rest run's work
    // boundary and its rest-boundary KVX file stay beside the model.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(".")) left.push_back(e.path().filename());
    // directory_iterator promises no order, so the names are sorted before they are compared with
    // the alphabetical list.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"host.err", "part.stl", "rbnd.kvx", "run.pcf", "tmp.bnd"}));
}

TEST(HostRun, MissingToolDiameterEndsTheJobTwice) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    testkit::write_file("run.pcf", "  polySource    :=  \"part.stl\"\n");
    const host_result r = run_host("kvRmat -Srun.pcf");
    // Signal-out stays 0; the host fails the run on the missing-parameter record.
    EXPECT_EQ(r.status, 1);
    const auto lines = split_lines(mask(r.out));
    const auto call = std::find(lines.begin(), lines.end(), "1: call(\"polySource\":=\"part.stl\")");
    // The tail starts one past the call record, so the search must have succeeded before call + 1
    // is formed.
    ASSERT_NE(call, lines.end());
    const std::vector<std::string> tail(call + 1, lines.end());
    // The closing block of time, elapsed, sigstat and the two nctx records is expected twice, with
    // the parameter error between them; cycleEnd follows only the second.
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "0: time(<time>)", "0: elapsed(<elapsed>)", "0: sigstat(0,0)",
                        "10: nctx(EOC)", "10: nctx(0)", "0: error(1,(toolDiameter))",
                        "0: time(<time>)", "0: elapsed(<elapsed>)", "0: sigstat(0,0)",
                        "10: nctx(EOC)", "10: nctx(0)",
                        "0: cycleEnd(Varnholt 3D Rest Machining Cycle)"}));
    // The parameter is named once when it is found missing and again as the run's first error,
    // while the signal reported is still 0. The comparison is exact, so any further diagnostic
    // fails it.
    EXPECT_EQ(r.err,
              "tarnwick: required parameter toolDiameter is missing\n"
              "tarnwick: first error: required parameter toolDiameter is missing\nexec=1 signal=0\n");
}

TEST(HostRun, PofFilenameTakesTheJobAndAppends) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    std::filesystem::create_directory("sub");
    // The C++ literal puts two backslashes into the parameter file, and the result is read back as
    // sub/out.pof: inside quotes an escaped backslash ends up as a directory separator. The
    // directory is created beforehand.
    testkit::write_file("run.pcf", std::string(run_pcf) + "  pofFilename   :=  \"sub\\\\out.pof\"\n");
    host_result r = run_host("kvRmat -Srun.pcf");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    const std::string first = testkit::read_file("sub/out.pof");
    EXPECT_EQ(first.rfind("10: tech(milling)\n", 0), 0u);
    EXPECT_EQ(count_lines(first, "0: cycleEnd("), 1);
    // The same job runs again with its output file left in place. The file must then begin with
    // every byte of the first run and hold two end records. No masking is needed, since the first
    // run's times are part of the bytes that must survive.
    r = run_host("kvRmat -Srun.pcf");
    EXPECT_EQ(r.out, "");
    const std::string both = testkit::read_file("sub/out.pof");
    EXPECT_EQ(both.rfind(first, 0), 0u);
    EXPECT_EQ(count_lines(both, "0: cycleEnd("), 2);
}

TEST(HostRun, MissingParameterClosesTheOutputFileEarly) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    // Both values are unquoted here. No p.3df is written, yet the error expected at the end of the
    // file is the one for toolDiameter.
    testkit::write_file("run.pcf", "  polySource :=  p.3df\n  pofFilename :=  out.pof\n");
    const host_result r = run_host("kvRmat -Srun.pcf");
    const std::string file = testkit::read_file("out.pof");
    const auto lines = split_lines(file);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "0: error(1,(toolDiameter))");
    // The rest of the run, with the end record's trailer, goes to standard output.
    const auto out = split_lines(mask(r.out));
    ASSERT_FALSE(out.empty());
    // Standard output picks up at the time record, the one that directly follows the parameter
    // error in the sequence of MissingToolDiameterEndsTheJobTwice.
    EXPECT_EQ(out.front(), "0: time(<time>)");
    EXPECT_EQ(out.back(), "0: cycleEnd(Varnholt 3D Rest Machining Cycle)");
}

TEST(HostRun, ConversionsReachTheKeywordDump) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    testkit::write_file("run.pcf",
                        "  polySource         :=  \"part.stl\"\n"
                        "  toolDiameter       :=  10\n"
                        "  toolType           :=  endMill\n"
                        "  depth              :=  5\n"
                        "  surface            :=  20\n"
                        "  clearancePlane     :=  30\n"
                        "  retractPlane       :=  50\n"
                        "  referenceAllowance :=  0.2\n"
                        "  NCOutp             :=  TRUE\n"
                        "  removeTempFiles    :=  false\n");
    // removeTempFiles is false in this job, which keeps the .cfg dump in the directory for the
    // loop below; a default run leaves none.
    const host_result r = run_host("kvRmat -Srun.pcf");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("0: error(5001)\n"), std::string::npos);
    EXPECT_NE(r.out.find("0: layers(12,35,36,41,42)\n"), std::string::npos);
    std::string dump;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        if (e.path().extension() == ".cfg") dump = testkit::read_file(e.path());
    }
    ASSERT_FALSE(dump.empty());
    // Looks a key up in the dump. The backslash escapes the key's leading asterisk, and the
    // newline before it ties the key to the start of a line, so *FRRADIUS cannot match in the
    // middle of another entry. At least one space must follow, which keeps a longer key with the
    // same beginning out. An absent key gives "<missing>", which equals none of the expected
    // values.
    auto value = [&](const std::string& key) {
        std::smatch m;
        const std::regex re("\n\\" + key + " +([^ \n]+)");
        return std::regex_search(dump, m, re) ? m[1].str() : std::string("<missing>");
    };
    EXPECT_EQ(value("*FRTYP"), "2");
    // The depth is turned into a height: surface 20 less depth 5 gives 15.
    EXPECT_EQ(value("*TIEF"), "15");
    // The value comes from clearancePlane, not from the retractPlane of 50.
    EXPECT_EQ(value("*SICHEBENE"), "30");
    // With no reference tool given, the cutter's own radius is the base: 10 / 2 plus the allowance
    // of 0.2 gives 5.2.
    EXPECT_EQ(value("*REF_RADIUS"), "5.2");
    EXPECT_EQ(value("*FRRADIUS"), "5");
    EXPECT_EQ(value("*METHOD"), "1");
}

TEST(HostRun, KeywordFileRun) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    testkit::write_file("run.CFG",
                        "# keyword job\n"
                        "*APPROX     part.stl\n"
                        "*APT        job.pof\n"
                        "*NCKO_X     0 0 2\n"
                        "*NCKO_X     0 1 0\n"
                        "*LITERAL_2  BTC:G90\n"
                        "*LITERAL_5  BTC:G17(x)\n"
                        "*FRRADIUS   3\n");
    const host_result r = run_host("kvRmat -Srun.CFG");
    // The last *NCKO_X equals the default Y axis: the frames cannot be set up, the run goes on
    // without them and the host names that error.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tarnwick: first error: message 1110: * Error initializing NC/Tool System\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    const auto lines = split_lines(mask(testkit::read_file("job.pof")));
    // Gives the index of a line, or lines.size() when it is absent. Comparing the result with
    // lines.size() is therefore a test for presence.
    auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
    // The min keeps the range inside the vector when the file has fewer than six lines, so a short
    // file fails the comparison instead of reading past the end.
    const std::vector<std::string> head(lines.begin(), lines.begin() + std::min<std::size_t>(6, lines.size()));
    // The BTC: prefix of a literal selects the block it is written to. Parentheses come out as
    // three-digit decimal character codes, 40 and 41, so G17(x) becomes G17\040x\041; read as
    // octal, \040 would be a space.
    EXPECT_EQ(head, (std::vector<std::string>{"10: tech(milling)", "10: tr(tech)", "10: nctx(BTC)",
                                              "10: Gcode(G90)", "10: Gcode(G17\\040x\\041)",
                                              "10: nctx(0)"}));
    EXPECT_LT(at("10: nctx(ATC)"), at("0: cycle(Varnholt 3D Rest Machining Cycle)"));
    // The second *NCKO_X replaces the first, and its axis is still written although the frames
    // could not be set up.
    EXPECT_LT(at("0: frameCs_x(0.00000000,1.00000000,0.00000000)"), static_cast<long>(lines.size()));
    EXPECT_LT(at("1: cfg(*APT job.pof)"), at("1: cfg(*FRRADIUS 3)"));
    // The order check above would also pass if the *FRRADIUS echo were absent, so its presence is
    // checked separately.
    EXPECT_LT(at("1: cfg(*FRRADIUS 3)"), static_cast<long>(lines.size()));
}

TEST(HostRun, KeywordFileRunWritesTheToolDefinition) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    testkit::write_file("run.CFG",
                        "*APT          job.pof\n"
                        "*APPROX       part.stl\n"
                        "*WKZNUMMER    4\n"
                        "*FRTYP        1\n"
                        "*FRRADIUS     3\n"
                        "*WKZKOMMENTAR ball six\n"
                        "*KUEHLMITTEL  1\n");
    const host_result r = run_host("kvRmat -Srun.CFG");
    EXPECT_EQ(r.status, 0);
    const auto lines = split_lines(mask(testkit::read_file("job.pof")));
    // Worked from the keywords: *FRTYP 1 gives ballMill, and radius 3 gives diameter 6, corner
    // radius 3 and a reference length of 3. The 4 of *WKZNUMMER appears in both oTool[4] and T(4).
    const std::vector<std::string> expected = {
        "0: toolCs_o(0.00000000,0.00000000,0.00000000)",
        "2: ball six",
        "11: oTool[4]( type[ballMill] cmnt[ball six] ) {",
        "11: vtoolDiameter(6.000000)",
        "11: vcornerRadius(3.000000)",
        "11: }",
        "10: toolReference(center)",  // no *TOOL_TIP: the ball's centre is written
        "10: toolReferenceLength(3.000000)",
        "10: T(4)"};
    // std::search needs the nine lines next to each other and in this order, so a record slipped
    // in between them fails the test.
    const auto at = std::search(lines.begin(), lines.end(), expected.begin(), expected.end());
    ASSERT_NE(at, lines.end());
    // The definition sits in the tool change block, before the cycle's own records.
    const auto atc = std::find(lines.begin(), lines.end(), "10: nctx(ATC)");
    const auto m8 = std::find(lines.begin(), lines.end(), "10: M8(1,0)");
    EXPECT_LT(at, m8);
    // A missing M8 record would be end(), which is less than nothing, so this line also proves
    // that the record is there.
    EXPECT_LT(m8, atc);
}

}  // namespace

namespace {

// Collects the numbers as text, in output order and with repeats. The pattern needs a comma after
// the digits, so a record without arguments, such as error(5001), is not collected. The regex is a
// named object because the iterator keeps a pointer to it through the loop.
std::vector<std::string> message_numbers(const std::string& pof) {
    std::vector<std::string> out;
    const std::regex re(R"(0: error\((\d+),)");
    for (auto it = std::sregex_iterator(pof.begin(), pof.end(), re); it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1].str());
    }
    return out;
}

// The reference tool is larger than the cutter, 10 against 4; the last test turns the two round to
// make the run fail.
const char* const rest_pcf =
    "  polySource := \"part.stl\"\n  toolDiameter := 4\n  referenceToolDiameter := 10\n";

TEST(HostRestRun, DetectionMessagesInOrderAndNoWorkFilesLeft) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    testkit::write_file("run.pcf", rest_pcf);
    const host_result r = run_host("kvRmat -Srun.pcf");
    EXPECT_EQ(r.status, 0) << r.err;
    // The full list is compared, so both the order of the messages and the absence of others are
    // checked.
    EXPECT_EQ(message_numbers(r.out),
              (std::vector<std::string>{"1602", "1011", "1018", "1128", "1129", "1023", "1313", "1130", "1607"}));
    EXPECT_FALSE(std::filesystem::exists("tmpx.rif"));
    EXPECT_FALSE(std::filesystem::exists("tmpy.rif"));
    EXPECT_NE(testkit::read_file("tmp.bnd").find("**BND 1\n"), std::string::npos);
}

TEST(HostRestRun, CancelDuringDetectionIsACancelNotSuccess) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    testkit::write_file("run.pcf", rest_pcf);
    // The same job as above, cancelled by a host option. Status 3 sets a cancel apart from
    // success, 0, and from a failed run, 1.
    const host_result r = run_host("--cancel-after 5 kvRmat -Srun.pcf");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("signal=100"), std::string::npos) << r.err;
    const auto numbers = message_numbers(r.out);
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), "1019"), numbers.end());
    // The work files must be gone after a cancelled run just as after a complete one.
    EXPECT_FALSE(std::filesystem::exists("tmpx.rif"));
    EXPECT_FALSE(std::filesystem::exists("tmpy.rif"));
}

TEST(HostRestRun, ReferenceToolSmallerThanTheCutterFails) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    testkit::write_file("run.pcf",
                        "  polySource := \"part.stl\"\n  toolDiameter := 10\n  referenceToolDiameter := 4\n");
    const host_result r = run_host("kvRmat -Srun.pcf");
    EXPECT_EQ(r.status, 1) << r.err;
    // This text is also the beginning of the cancel's signal=100; the status of 1 checked above
    // tells the two apart.
    EXPECT_NE(r.err.find("signal=1"), std::string::npos) << r.err;
    // The run stops right after its opening message: 1602 also starts the complete run, but none
    // of the messages that follow it there appear.
    EXPECT_EQ(message_numbers(r.out), (std::vector<std::string>{"1602", "1131"}));
}

}  // namespace
