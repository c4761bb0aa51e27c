// Stage runner, class-chain initialisation, argument parsing and version text.
#include <gtest/gtest.h>

#include <cstring>

#include "cycle/base/param_list.h"
#include "cycle/classes/cyc3d.h"
#include "testkit/cycle_fixture.h"
#include "testkit/testkit.h"

namespace cycle_test {
namespace {

// Runs a test class through start, stages and end while a probe logs the calls and events and can
// make chosen slots fail. The tables give arguments and failing slots and compare the return code,
// the call order or the parsed state. Other tests call cycle_start directly to look at slot
// inheritance, refusal and version text. The probe is shared by the tests, so one that reads it
// first assigns a fresh probe, before the class starts.
struct runner_case {
    const char* name;
    std::vector<int> failing_slots;
    int expected_code;
    std::vector<std::string> expected_calls;
};
// GoogleTest finds this overload by argument type and prints the row's name in failure messages
// instead of the struct's bytes.
void PrintTo(const runner_case& c, std::ostream* os) { *os << c.name; }


// Its tests register as Cases/StageRunner, so the plain TESTs below can reuse the suite name
// without this fixture.
class StageRunner : public ::testing::TestWithParam<runner_case> {};

TEST_P(StageRunner, RunCodeAndStageOrder) {
    const runner_case& tc = GetParam();
    probe& p = current_probe();
    p = probe{};
    // A result of 0 makes the slot report failure; slots not listed keep the probe's default.
    for (int s : tc.failing_slots) p.results[static_cast<std::size_t>(s)] = 0;
    cycle_class c = make_test_class();
    EXPECT_EQ(start_and_run(&c, {"-Sjob.pcf"}), tc.expected_code);
    EXPECT_EQ(p.calls, tc.expected_calls);
    // Whatever the outcome, the parameter list and the file name taken from -S must be gone after
    // the run.
    EXPECT_EQ(c.params, nullptr);
    EXPECT_EQ(c.parameter_file, nullptr);
}

// A scoped enum does not convert to int by itself, and failing_slots holds ints.
constexpr int S(cycle_slot s) { return static_cast<int>(s); }
const std::vector<std::string> all_full = {"read_pcf", "init",   "params", "check",
                                           "run",      "finish", "end"};

// A failing stage skips the stages after it, but end is called in each row. Codes 21 to 24 follow
// the order params, check, run, finish; a failing init changes nothing. Code 31 for a failing end
// appears only when no earlier stage failed: with check and end both failing, the result stays 22.
INSTANTIATE_TEST_SUITE_P(
    Cases, StageRunner,
    ::testing::Values(
        runner_case{"AllSucceed", {}, 0, all_full},
        runner_case{"InitFailureIgnored", {S(cycle_slot::init)}, 0, all_full},
        runner_case{"ParametersFail", {S(cycle_slot::parameters)}, 21,
                    {"read_pcf", "init", "params", "end"}},
        runner_case{"CheckFails", {S(cycle_slot::check)}, 22,
                    {"read_pcf", "init", "params", "check", "end"}},
        runner_case{"RunFails", {S(cycle_slot::run)}, 23,
                    {"read_pcf", "init", "params", "check", "run", "end"}},
        runner_case{"FinishFails", {S(cycle_slot::finish)}, 24, all_full},
        runner_case{"OnlyEndFails", {S(cycle_slot::end)}, 31, all_full},
        runner_case{"CheckAndEndFail", {S(cycle_slot::check), S(cycle_slot::end)}, 22,
                    {"read_pcf", "init", "params", "check", "end"}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(StageRunner, FullRunEventSequence) {
    probe& p = current_probe();
    p = probe{};
    cycle_class c = make_test_class();
    record_events(&c);
    ASSERT_EQ(start_and_run(&c, {"-Sjob.pcf"}), 0);
    // The configuration report inside the init stage sends the run's first record.
    const std::vector<int> expected = {121, 129, 311, 312, 319, 321, 329, 331, 339,
                                       341, 349, 351, 359, 391, 399, 411, 419};
    EXPECT_EQ(p.events, expected);
}

TEST(StageRunner, KeywordFileUsesKeywordSlots) {
    probe& p = current_probe();
    p = probe{};
    cycle_class c = make_test_class();
    // The .cfg extension alone selects read_cfg and params_kw; the remaining stages are the same
    // as for a .pcf file.
    ASSERT_EQ(start_and_run(&c, {"-Sjob.cfg"}), 0);
    EXPECT_EQ(p.calls, (std::vector<std::string>{"read_cfg", "init", "params_kw", "check",
                                                 "run", "finish", "end"}));
}

struct runner_mode_case {
    const char* name;
    std::vector<std::string> args;
    std::vector<int> failing_slots;
    int expected_code;
    std::vector<std::string> expected_calls;
};
void PrintTo(const runner_mode_case& c, std::ostream* os) { *os << c.name; }


class ModeRun : public ::testing::TestWithParam<runner_mode_case> {};

// Mode switches replace the normal stages: after the input stage only the requested outputs run,
// and end is not among the expected calls of any row.
TEST_P(ModeRun, OnlyRequestedStagesRunAndNoEnd) {
    const runner_mode_case& tc = GetParam();
    probe& p = current_probe();
    p = probe{};
    for (int s : tc.failing_slots) p.results[static_cast<std::size_t>(s)] = 0;
    cycle_class c = make_test_class();
    EXPECT_EQ(start_and_run(&c, tc.args), tc.expected_code);
    EXPECT_EQ(p.calls, tc.expected_calls);
}

// Outputs run in the fixed order version, usage, help_p, help_a, help_y, opt_d, whatever the order
// of the switches. The failure code is 10 plus the place in that order: version 11, help_a 14,
// opt_d 16. The first failure stops the rest, so help_y is not reached in FirstFailureStops.
// Without file or switch, version and usage are the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeRun,
    ::testing::Values(
        runner_mode_case{"NoFileNoSwitch", {}, {}, 0, {"read_pcf", "version", "usage"}},
        runner_mode_case{"VersionAndAlgorithm", {"-V", "-A"}, {}, 0,
                  {"read_pcf", "version", "help_a"}},
        runner_mode_case{"AllModesInOrder", {"-D", "-Y", "-A", "-P", "-?", "-V"}, {}, 0,
                  {"read_pcf", "version", "usage", "help_p", "help_a", "help_y", "opt_d"}},
        runner_mode_case{"FirstFailureStops", {"-V", "-A", "-Y"}, {S(cycle_slot::help_algorithm)}, 14,
                  {"read_pcf", "version", "help_a"}},
        runner_mode_case{"VersionFails", {"-V"}, {S(cycle_slot::version)}, 11,
                  {"read_pcf", "version"}},
        runner_mode_case{"OptionDFails", {"-d"}, {S(cycle_slot::option_d)}, 16, {"read_pcf", "opt_d"}},
        runner_mode_case{"QuestionMarkAfterFile", {"-Sa.pcf", "?"}, {}, 0, {"read_pcf", "usage"}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(ModeRun, EventsOfVersionAndAlgorithm) {
    probe& p = current_probe();
    p = probe{};
    cycle_class c = make_test_class();
    record_events(&c);
    ASSERT_EQ(start_and_run(&c, {"-V", "-A"}), 0);
    // The middle digit is the output's place in the fixed order: 21x for version, 24x for help_a,
    // matching failure codes 11 and 14.
    EXPECT_EQ(p.events, (std::vector<int>{121, 129, 211, 219, 241, 249, 411, 419}));
}

// One command line and the complete state expected right after cycle_start, before any stage
// beyond input and arguments is run.
struct argument_case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> positional;
    std::uint16_t mode_bits;
    std::uint16_t m_number;
    int output_mode;
    const char* file;  // null: none
    int keyword_mode;
};
void PrintTo(const argument_case& c, std::ostream* os) { *os << c.name; }


class ArgumentParsing : public ::testing::TestWithParam<argument_case> {};

TEST_P(ArgumentParsing, StartState) {
    const argument_case& tc = GetParam();
    probe& p = current_probe();
    p = probe{};
    cycle_class c = make_test_class();
    std::vector<const char*> argv;
    // The pointers borrow from the row's strings, which outlive the start call.
    for (const auto& a : tc.args) argv.push_back(a.c_str());
    ASSERT_NE(cycle_start(&c, argv.data(), static_cast<unsigned>(argv.size()), 0), 0);
    EXPECT_EQ(c.positional, tc.positional);
    EXPECT_EQ(c.mode_bits, tc.mode_bits);
    EXPECT_EQ(c.m_number, tc.m_number);
    EXPECT_EQ(c.output_mode, tc.output_mode);
    if (tc.file == nullptr) {
        EXPECT_EQ(c.parameter_file, nullptr);
    } else {
        ASSERT_NE(c.parameter_file, nullptr);
        EXPECT_STREQ(c.parameter_file, tc.file);
    }
    EXPECT_EQ(c.keyword_mode, tc.keyword_mode);
    // The arguments stage is called once for all positional words together, and not at all when
    // there are none.
    const auto argument_calls = std::count(p.calls.begin(), p.calls.end(), "arguments");
    EXPECT_EQ(argument_calls, tc.positional.empty() ? 0 : 1);
    // A successful start leaves the class holding its words and file name until this release.
    cycle_release(&c);
}

// Mode bits begin at 3, version (1) plus usage (2). A file changes them to 0x100 and a switch such
// as /V to its own bit; a question mark discards what was set, so -Sa.pcf -V ? ends at 2. The
// first letter's case matters for the output switch: -Pcf sets output mode 1, while -pcf is an
// ordinary word. A keyword file needs a name before the extension, so .CFG alone leaves
// keyword_mode 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentParsing,
    ::testing::Values(
        argument_case{"WordFileAndPcf", {"word", "-Sa.pcf", "-PCF"}, {"word"}, 0x100, 0, 1,
                      "a.pcf", 0},
        argument_case{"SmallPcfIsPositional", {"-pcf"}, {"-pcf"}, 3, 0, 0, nullptr, 0},
        argument_case{"CapitalPMixedCase", {"-Pcf"}, {}, 3, 0, 1, nullptr, 0},
        argument_case{"PofAfterPcf", {"-PCF", "-PoF"}, {}, 3, 0, 0, nullptr, 0},
        argument_case{"IpcAccepted", {"-IPC7", "/ipc12"}, {}, 3, 0, 0, nullptr, 0},
        argument_case{"BareSIsPositional", {"-S"}, {"-S"}, 3, 0, 0, nullptr, 0},
        argument_case{"BareMIsPositional", {"-M"}, {"-M"}, 3, 0, 0, nullptr, 0},
        argument_case{"QuestionMarkReplacesBits", {"-Sa.pcf", "-V", "?"}, {}, 2, 0, 0, "a.pcf",
                      0},
        argument_case{"SecondFileWins", {"-Sa.pcf", "-sb.pcf"}, {}, 0x100, 0, 0, "b.pcf", 0},
        argument_case{"SmallMNumber", {"-m12"}, {}, 3, 12, 0, nullptr, 0},
        argument_case{"CfgAloneIsNoKeywordFile", {"-S.CFG"}, {}, 0x100, 0, 0, ".CFG", 0},
        argument_case{"SmallCfgIsKeywordFile", {"-Sx.cfg"}, {}, 0x100, 0, 0, "x.cfg", 1},
        argument_case{"SlashOption", {"/V"}, {}, 1, 0, 0, nullptr, 0},
        argument_case{"UnknownLettersArePositional", {"-X", "-Vx", "-", "/"},
                      {"-X", "-Vx", "-", "/"}, 3, 0, 0, nullptr, 0}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(CycleStart, RefusesMoreArgumentsThanItCanHold) {
    cycle_class c = make_test_class();
    // One word above the limit is refused as a whole, with none stored; exactly the limit is
    // accepted. The same class object is used for both, so a refusal must leave it able to start.
    std::vector<const char*> argv(cycle_max_arguments + 1, "word");
    EXPECT_EQ(cycle_start(&c, argv.data(), static_cast<unsigned>(argv.size()), 0), 0);
    EXPECT_TRUE(c.positional.empty());
    argv.resize(cycle_max_arguments);
    ASSERT_NE(cycle_start(&c, argv.data(), static_cast<unsigned>(argv.size()), 0), 0);
    EXPECT_EQ(c.positional.size(), cycle_max_arguments);
    cycle_release(&c);
}

TEST(CycleStart, FailingInputStageReleasesAndFails) {
    probe& p = current_probe();
    p = probe{};
    p.results[static_cast<std::size_t>(cycle_slot::read_parameter_file)] = 0;
    cycle_class c = make_test_class();
    record_events(&c);
    // A failed start is reported as -1, apart from the stage codes. The word and file name already
    // parsed must be released, and the closing event 419 is still sent.
    EXPECT_EQ(start_and_run(&c, {"word", "-Sa.pcf"}), -1);
    EXPECT_TRUE(c.positional.empty());
    EXPECT_EQ(c.parameter_file, nullptr);
    EXPECT_EQ(p.events.back(), 419);
}

TEST(ClassChain, InterfaceMismatchStaysUninitialised) {
    cycle_class c = make_test_class();
    c.interface_version = 4;
    EXPECT_EQ(cycle_start(&c, nullptr, 0, 0), 0);
    EXPECT_EQ(c.initialised, 0);
    // The second call shows that a refused class is not taken for an initialised one later.
    EXPECT_EQ(cycle_start(&c, nullptr, 0, 0), 0);
    EXPECT_EQ(c.initialised, 0);
}

TEST(ClassChain, EmptySlotsInheritOnce) {
    cycle_class c = make_test_class();
    c.slots[static_cast<std::size_t>(cycle_slot::end)] = nullptr;
    // The chain-only flag stops after slot inheritance, so the test needs no release. The slot
    // emptied above must be filled from the kernel class.
    ASSERT_EQ(cycle_start(&c, nullptr, 0, cycle_start_chain_only), 1);
    EXPECT_EQ(c.slot(cycle_slot::end), &kern_cycle_end);
    EXPECT_EQ(c.initialised, 1);
}

// Slots resolve through several levels: run is the class's own, init and end come from the
// three-dimensional class, and reading the file comes from the kernel.
TEST(ClassChain, RestClassInheritsThreeDimensionalStages) {
    ASSERT_EQ(cycle_start(&g_rmat_class, nullptr, 0, cycle_start_chain_only), 1);
    EXPECT_EQ(g_rmat_class.slot(cycle_slot::end), &cyc3d_cycle_end);
    EXPECT_EQ(g_rmat_class.slot(cycle_slot::init), &cyc3d_init);
    EXPECT_EQ(g_rmat_class.slot(cycle_slot::arguments), &cycle_stage_fail);
    EXPECT_EQ(g_rmat_class.slot(cycle_slot::read_parameter_file), &kern_read_pcf);
    EXPECT_EQ(g_rmat_class.slot(cycle_slot::help_parameters), &cyc3d_help_parameters);
    EXPECT_EQ(g_rmat_class.slot(cycle_slot::run), &rmat_frame);
    EXPECT_EQ(g_pecl_class.slot(cycle_slot::run), &pecl_frame);
    // Starting a class also makes it the current one, even when only the chain is set up.
    EXPECT_STREQ(cycle_class_current()->short_name, "kvRmat");
    EXPECT_EQ(cycle_class_current()->cycle_code, 1003);
}

TEST(VersionText, TakenFromTheModuleVersionBlock) {
    cycle_class c = make_test_class();
    ASSERT_NE(cycle_start(&c, nullptr, 0, 0), 0);
    // The text is read after the release, so it must not depend on the started class. For a
    // version 1.2.3 it reads 1.2.3-1.2.3.0.
    cycle_release(&c);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d.%d.%d-%d.%d.%d.0", TARNWICK_VERSION_MAJOR,
                  TARNWICK_VERSION_MINOR, TARNWICK_VERSION_PATCH, TARNWICK_VERSION_MAJOR,
                  TARNWICK_VERSION_MINOR, TARNWICK_VERSION_PATCH);
    EXPECT_STREQ(cycle_version_text(), expected);
}

// The search must find the eight-digit key behind the block name with one byte or two bytes per
// character, and must respect the given length.
TEST(VersionText, TranslationKeyInNarrowAndWideBlocks) {
    std::vector<unsigned char> narrow(80, 0);
    std::memcpy(narrow.data() + 10, "StringFileInfo", 14);
    std::memcpy(narrow.data() + 30, "040704b0", 8);
    char key[9] = {};
    ASSERT_EQ(version_translation_find(key, narrow.data(), narrow.size()), 1);
    EXPECT_STREQ(key, "040704b0");

    std::vector<unsigned char> wide(120, 0);
    const char* name = "StringFileInfo";
    // Each letter takes two bytes with the high one left zero, so the name fills bytes 4 to 31 and
    // the key starts at 40.
    for (int i = 0; i < 14; ++i) wide[4 + 2 * i] = static_cast<unsigned char>(name[i]);
    const char* k = "040904e4";
    for (int i = 0; i < 8; ++i) wide[4 + 36 + 2 * i] = static_cast<unsigned char>(k[i]);
    ASSERT_EQ(version_translation_find(key, wide.data(), wide.size()), 1);
    EXPECT_STREQ(key, "040904e4");

    // Each byte matches the name's first letter, yet the full name never occurs.
    std::vector<unsigned char> none(80, 'S');
    EXPECT_EQ(version_translation_find(key, none.data(), none.size()), 0);
    // The name spans bytes 10 to 23, so a length of 20 cuts it off although the memory behind it
    // holds the rest.
    EXPECT_EQ(version_translation_find(key, narrow.data(), 20), 0);
}

TEST(CycleStart, PassThroughFileGoesToStandardOutputInPofMode) {
    testkit::scratch_dir dir;
    testkit::write_file("bypass.txt", "line one\nline two\n");
    probe& p = current_probe();
    p = probe{};
    cycle_class c = make_test_class();
    // The entry is set before the start because cycle_start itself copies the named file to
    // standard output. With no -PCF argument, output mode is 0.
    c.params = param_set(c.params, "POFbypass", "bypass.txt", 21);
    // The kernel's input stage keeps the list; the test class's input stage does not touch it.
    const std::string out = testkit::capture_stdout([&] {
        const char* argv[] = {"-Sa.pcf"};
        ASSERT_NE(cycle_start(&c, argv, 1, 0), 0);
    });
    EXPECT_EQ(out, "line one\nline two\n");
    cycle_release(&c);
}

}  // namespace
}  // namespace cycle_test
