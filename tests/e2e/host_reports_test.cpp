// The host's own report lines ("tarnwick: ...") and exit status for runs that go wrong in ways
// the module does not flag: a -S file that is missing, a directory or unreadable (the module
// runs without it), a job without a required parameter (signal-out stays 0), and a run that
// does not start. Files the module does read, by its suffix and "~" rules, get no line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/testkit.h"

namespace {

using e2e::host_result;
using e2e::run_host;
using e2e::split_lines;
using report_lines = std::vector<std::string>;

// Holds both required parameters and names the part.stl that each case writes, so a run that reads
// it ends with status 0.
const char* const full_job = "  polySource    :=  \"part.stl\"\n  toolDiameter  :=  10\n";
// When both parameters are missing this line comes before the toolDiameter one, so polySource is
// then the first error.
const char* const no_poly = "tarnwick: required parameter polySource is missing";
const char* const no_tool = "tarnwick: required parameter toolDiameter is missing";
// The last line of a failed run names its first error.
const char* const first_no_poly = "tarnwick: first error: required parameter polySource is missing";
// Expected only where polySource is given and toolDiameter alone is missing.
const char* const first_no_tool = "tarnwick: first error: required parameter toolDiameter is missing";
// Ends the keyword file cases: without the file no model is named, and the module itself reports
// message 1119 and signals 1.
const char* const first_no_model = "tarnwick: first error: message 1119: * Error: 3DF file missing";

// Keeps the lines with the host's own prefix in their order and drops the module's messages and
// the "exec=" line, so the cases need not list what the module prints.
report_lines host_lines(const std::string& err) {
    report_lines out;
    for (const std::string& l : split_lines(err)) {
        if (l.rfind("tarnwick: ", 0) == 0) out.push_back(l);
    }
    return out;
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty one matches everywhere
// and the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Sets HOME for the host runs of one test and puts the old value back.
class home_override {
public:
    // The old value is copied before setenv, because the pointer from getenv may no longer hold
    // after the environment changes.
    explicit home_override(const std::string& home) {
        if (const char* old = std::getenv("HOME")) {
            old_ = old;
            had_ = true;
        }
        setenv("HOME", home.c_str(), 1);
    }
    // Runs on each way out of the test, a failed ASSERT included, so later tests in the same
    // process see the old HOME.
    ~home_override() {
        if (had_) {
            setenv("HOME", old_.c_str(), 1);
        } else {
            // A HOME that was not set before must be removed again; setting it to an empty string
            // would be a different state.
            unsetenv("HOME");
        }
    }
    // A copy would put the old value back a second time, at the end of its own life.
    home_override(const home_override&) = delete;
    home_override& operator=(const home_override&) = delete;

private:
    std::string old_;
    // Tells a HOME that was unset from one that was set but empty.
    bool had_ = false;
};

struct report_case {
    const char* name;
    // Lays out the case's files. It runs inside the scratch directory after part.stl is written
    // and HOME is set.
    std::function<void()> setup;
    // Read as a shell command line, hence the quotes round "|" and "~" and the "<run.pcf"
    // redirection.
    std::string args;
    report_lines expected;  // the host's own lines, in order; "<home>" stands for HOME
    int status;
    bool denied_by_mode = false;  // needs permission bits to bite (not as root)
    // Independent of the exit status: a missing required parameter gives status 1 while the signal
    // stays 0.
    int signal = 0;               // the module's signal: 1 when the rest run fails (no model)
};
void PrintTo(const report_case& c, std::ostream* os) { *os << c.name; }

// Stands in for an empty setup, as calling a std::function that holds nothing throws.
void nothing() {}
void write_full_job() { testkit::write_file("run.pcf", full_job); }

class HostReports : public ::testing::TestWithParam<report_case> {};

// The host's lines and the status are compared first, then the closing "exec=" line, which carries
// the module's own view of the run.
TEST_P(HostReports, LinesAndExitStatus) {
    const report_case& tc = GetParam();
    if (tc.denied_by_mode && geteuid() == 0) {
        GTEST_SKIP() << "running as root: permission bits do not stop reading";
    }
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    // With HOME at the scratch directory, "-S~/run" finds the run.pcf written there. Declared
    // after dir, it is destroyed first, so HOME is restored before the directory object goes.
    home_override home(dir.path());
    tc.setup();
    const host_result r = run_host(tc.args);
    report_lines expected;
    // The scratch path is known only at run time, so "<home>/nope.pcf" in the table gets its real
    // folder here.
    for (const std::string& l : tc.expected) expected.push_back(replace_all(l, "<home>", dir.path()));
    EXPECT_EQ(host_lines(r.err), expected) << r.err;
    EXPECT_EQ(r.status, tc.status) << r.err;
    const report_lines all = split_lines(r.err);
    ASSERT_FALSE(all.empty());
    // exec=1 is expected in every case: a bad -S file does not keep the module from running. This
    // line also has to come after the "first error" line.
    EXPECT_EQ(all.back(), "exec=1 signal=" + std::to_string(tc.signal));
}

// The names show the suffix rule: "-Snope" becomes nope.pcf and run.PCF stays as it is, while
// ".CFG" with nothing before it counts as a parameter file and becomes .CFG.pcf. Of two -S
// arguments the last is used, so the missing nope in "-Snope -Srun" gets no line.
INSTANTIATE_TEST_SUITE_P(
    SFiles, HostReports,
    ::testing::Values(
        report_case{"MissingParameterFile", nothing, "kvRmat -Snope",
                    {"tarnwick: parameter file nope.pcf not found; the module runs without it",
                     no_poly, no_tool, first_no_poly},
                    1},
        report_case{"MissingSlashForm", nothing, "kvRmat /snope.pcf",
                    {"tarnwick: parameter file nope.pcf not found; the module runs without it",
                     no_poly, no_tool, first_no_poly},
                    1},
        report_case{"MissingKeywordFile", nothing, "kvRmat -Snope.CFG",
                    {"tarnwick: keyword file nope.CFG not found; the module runs without it", first_no_model}, 1, false, 1},
        report_case{"LowerCaseCfgIsAKeywordFile", nothing, "kvRmat -Snope.cfg",
                    {"tarnwick: keyword file nope.cfg not found; the module runs without it", first_no_model}, 1, false, 1},
        report_case{"ShortCfgNameIsAParameterFile", nothing, "kvRmat -S.CFG",
                    {"tarnwick: parameter file .CFG.pcf not found; the module runs without it",
                     no_poly, no_tool, first_no_poly},
                    1},
        report_case{"DirectoryParameterFile",
                    [] { std::filesystem::create_directory("jobs.pcf"); }, "kvRmat -Sjobs",
                    {"tarnwick: parameter file jobs.pcf is a directory; the module runs without it",
                     no_poly, no_tool, first_no_poly},
                    1},
        report_case{"DirectoryKeywordFile",
                    [] { std::filesystem::create_directory("jobs.CFG"); }, "kvRmat -Sjobs.CFG",
                    {"tarnwick: keyword file jobs.CFG is a directory; the module runs without it", first_no_model},
                    1, false, 1},
        report_case{"UnreadableByPermission",
                    [] {
                        // The file has to be written before its mode is cleared, since mode 0
                        // would also refuse the writing.
                        write_full_job();
                        chmod("run.pcf", 0);
                    },
                    "kvRmat -Srun",
                    {"tarnwick: parameter file run.pcf cannot be read (Permission denied); the "
                     "module runs without it",
                     no_poly, no_tool, first_no_poly},
                    1, true},
        report_case{"UnreadableSymlinkLoop",
                    [] { std::filesystem::create_symlink("loop.pcf", "loop.pcf"); },
                    "kvRmat -Sloop",
                    {"tarnwick: parameter file loop.pcf cannot be read (Too many levels of "
                     "symbolic links); the module runs without it",
                     no_poly, no_tool, first_no_poly},
                    1},
        report_case{"PipeNameOtherThanStdin", write_full_job, "kvRmat '-S|run'",
                    {"tarnwick: parameter file |run.pcf cannot be read (only \"| stdin\" may "
                     "begin with '|'); the module runs without it",
                     no_poly, no_tool, first_no_poly},
                    1},
        report_case{"MissingUnderHome", nothing, "kvRmat '-S~/nope'",
                    {"tarnwick: parameter file <home>/nope.pcf not found; the module runs "
                     "without it",
                     no_poly, no_tool, first_no_poly},
                    1},
        report_case{"ReadFileGetsNoLine", write_full_job, "kvRmat -Srun", {}, 0},
        report_case{"ReadFileUnderHomeGetsNoLine", write_full_job, "kvRmat '-S~/run'", {}, 0},
        report_case{"AnyCasePcfSuffixIsNotAdded",
                    [] { testkit::write_file("run.PCF", full_job); }, "kvRmat -Srun.PCF", {}, 0},
        report_case{"LastSFileCounts", write_full_job, "kvRmat -Snope -Srun", {}, 0},
        report_case{"StandardInputGetsNoLine", write_full_job, "kvRmat '-S| stdin' <run.pcf", {},
                    0},
        report_case{"MissingRequiredParameter",
                    [] { testkit::write_file("run.pcf", "  polySource  :=  \"part.stl\"\n"); },
                    "kvRmat -Srun", {no_tool, first_no_tool}, 1}),
    [](const ::testing::TestParamInfo<report_case>& p) { return std::string(p.param.name); });

// The count includes the cycle name, which is why the loop starts at 1: many_arguments(3) gives
// "kvRmat a a".
std::string many_arguments(int count) {
    std::string args = "kvRmat";
    for (int i = 1; i < count; ++i) args += " a";
    return args;
}

TEST(HostReportsNotStarted, TooManyArgumentsAreNamed) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    host_result r = run_host(many_arguments(20000));
    // Status 2 is for a run that did not start, apart from the 1 of a run that started and failed.
    EXPECT_EQ(r.status, 2);
    // The whole output is compared, so nothing from the module may appear, and exec=0 confirms
    // that it did not run.
    EXPECT_EQ(r.err,
              "tarnwick: the run did not start: the module takes at most 16383 cycle arguments, "
              "20000 were given\nexec=0 signal=0\n");
    // The largest vector the module takes still runs (a version and usage run).
    r = run_host(many_arguments(16383));
    // Exactly at the limit of 16383 the run must start, so together with the refusal above this
    // catches a limit set too low.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(host_lines(r.err), report_lines{});
    EXPECT_NE(r.err.find("exec=1 signal=0"), std::string::npos);
}

TEST(HostReportsNotStarted, ShortVectorNamesTheCycle) {
    testkit::scratch_dir dir;
    e2e::write_part_model("part.stl");
    const host_result r = run_host(std::string("--lib ") + E2E_STUB_NOT_STARTED + " kvRmat -Snope");
    EXPECT_EQ(r.status, 2);
    // Before the run the file is named as usual.
    EXPECT_EQ(r.err,
              "tarnwick: parameter file nope.pcf not found; the module runs without it\n"
              "tarnwick: the run did not start: the module could not start its cycle (no such "
              "cycle class, or a class chain that does not fit together)\n"
              "exec=0 signal=0\n");
}

}  // namespace
