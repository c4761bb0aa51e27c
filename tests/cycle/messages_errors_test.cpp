// Numbered messages, the user-break poll, the error reporter and the system utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cycle/base/emit.h"
#include "cycle/base/error.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "cycle/base/sysutil.h"
#include "testkit/cycle_fixture.h"
#include "testkit/testkit.h"

namespace cycle_test {
namespace {

// Checks the message layer, the cancel poll, the error reporter and the utilities by what they
// return and what they leave behind. Message calls pass a level filter set with msg_level_set, and
// the texts that get out collect in this one vector. Tests compare it whole, so they need a fresh
// message_cycle first and no text left from an earlier test. The reporter tests read a log file in
// a scratch directory instead. They expect different answers from a debug switch that is read once
// per process, so they hold when each runs in a process of its own.
std::vector<std::string>& g_message_errors = captured_messages();

struct level_case {
    int level;
    int msg_class;
    int expected;
};
void PrintTo(const level_case& c, std::ostream* os) { *os << "level " << c.level << " class " << c.msg_class; }


class MessageLevel : public ::testing::TestWithParam<level_case> {};

// The filter compares class and level without their 8 bit. Level 11 counts as 3, so class 3 passes
// and class 12, which counts as 4, is refused; class 9 counts as 1 and passes level 3. A result of
// 1 means passed and 2 means refused, and a refused message leaves the vector empty.
TEST_P(MessageLevel, FilterOnClassWithoutTraceBit) {
    message_cycle mc;
    msg_level_set(0, GetParam().level);
    EXPECT_EQ(msg_long(GetParam().msg_class, 500, "", 1), GetParam().expected);
    EXPECT_EQ(g_message_errors.size(), GetParam().expected == 1 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageLevel,
                         ::testing::Values(level_case{3, 9, 1}, level_case{3, 4, 2},
                                           level_case{3, 3, 1}, level_case{11, 3, 1},
                                           level_case{11, 12, 2}, level_case{1, 2, 2},
                                           level_case{0, 0, 1}));

TEST(Messages, ValueFormats) {
    message_cycle mc;
    EXPECT_EQ(msg_double(1, 10, "", 0.000001), 1);
    EXPECT_EQ(msg_double(1, 11, "", 1.5), 1);
    EXPECT_EQ(msg_double(1, 12, "", -0.00002), 1);
    EXPECT_EQ(msg_long_pair(1, 13, "", 3, -4), 1);
    EXPECT_EQ(msg_string(1, 332, "* file %s", "a.poly"), 1);
    EXPECT_EQ(nc_message_code(14, nullptr), 1);
    EXPECT_EQ(g_message_errors, (std::vector<std::string>{"10,0", "11,1.500000", "12,-0.000020", "13,3,-4",
                                                  "332,a.poly", "14"}));
}

TEST(Messages, TraceTextsOnlyInTraceMode) {
    message_cycle mc;
    EXPECT_EQ(msg_printf_int(1, "count %d", 5), 1);
    // The 1 above says that the class passed the level, not that a text went out: with the trace
    // bit in neither class nor level, nothing is sent.
    EXPECT_TRUE(g_message_errors.empty());
    EXPECT_EQ(msg_printf_double(9, "value %.2f", 2.5), 1);  // trace bit in the class
    msg_level_set(0, 11);
    EXPECT_EQ(msg_printf_int(1, "count %d", 5), 1);
    // Level 11 turns tracing on but still filters by its 3, so class 4 is refused with 2.
    EXPECT_EQ(msg_printf_int(4, "count %d", 6), 2);
    EXPECT_EQ(g_message_errors, (std::vector<std::string>{"9999,value 2.50", "9999,count 5"}));
}

TEST(Messages, LongTextsAreCutTo127) {
    message_cycle mc;
    const std::string long_value(300, 'x');
    msg_string(1, 1, "", long_value.c_str());
    ASSERT_EQ(g_message_errors.size(), 1u);
    // The cut counts the number and the comma too: 302 characters shrink to 127, which leaves 125
    // of the x.
    EXPECT_EQ(g_message_errors[0], ("1," + long_value).substr(0, 127));
    g_message_errors.clear();
    msg_string(1, 1, "", std::string(126, 'y').c_str());  // 128 characters: not cut
    EXPECT_EQ(g_message_errors[0].size(), 128u);
}

TEST(Messages, NoCurrentCycleSendsNothing) {
    nc_set_context(nullptr);
    EXPECT_EQ(nc_message_code(1, "x"), 0);
    EXPECT_EQ(msg_long(1, 1, "", 1), 1);
}

TEST(CancelPoll, RegisteredPollAnswers) {
    EXPECT_EQ(cancel_poll(), 0);
    cancel_poll_set([] { return 2; });
    EXPECT_EQ(cancel_poll(), 2);
    // A null poll brings back the default answer 0 and keeps the lambda from answering in later
    // tests.
    cancel_poll_set(nullptr);
    EXPECT_EQ(cancel_poll(), 0);
}

TEST(ErrorReporter, DebugOffWritesNothing) {
    testkit::scratch_dir dir;
    ::setenv("TARNWICK_DEBUG_SWITCH", (dir.path() + "/absent.info").c_str(), 1);
    workdir_set(dir.path().c_str());
    EXPECT_EQ(error_last_code(), 0);
    EXPECT_STREQ(error_last_source(), "EMPTY");
    error_report(-1, "Kvgex5\\kont2d", 10);
    EXPECT_EQ(error_last_code(), -1);
    EXPECT_EQ(debug_enabled(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/gexerrno.txt"));
    error_log_text("free text");
    EXPECT_EQ(error_last_code(), -1);
    error_report(5, "x", 1);
    EXPECT_EQ(error_last_code(), 5);
    error_reset();
    EXPECT_EQ(error_last_code(), 0);
    EXPECT_STREQ(error_last_source(), "EMPTY");
    workdir_set("./");
}

TEST(ErrorReporter, DebugOnAppendsNegativeCodes) {
    testkit::scratch_dir dir;
    testkit::write_file("switch.info", "# switches\nDEBUG = 1\n");
    ::setenv("TARNWICK_DEBUG_SWITCH", (dir.path() + "/switch.info").c_str(), 1);
    workdir_set(dir.path().c_str());
    error_report(-3, "Kvgex5\\kont2d", 120);
    error_report(4, "positive", 1);
    error_log_text("a note");
    // The free text is logged with code -1 but does not become the last code, so the 4 stays. The
    // 4 itself was recorded without a log line, because the log takes negative codes.
    EXPECT_EQ(error_last_code(), 4);
    EXPECT_EQ(testkit::read_file("gexerrno.txt"),
              "code = -3, line = 120, file = Kvgex5\\kont2d\n"
              "code = -1, line = 0, file = a note\n");
    // The switch is read once per process.
    std::filesystem::remove("switch.info");
    EXPECT_EQ(debug_enabled(), 1);
    // A job without a work directory logs in the current one.
    workdir_set("");
    // This line joins the earlier two because the scratch directory is also the current directory.
    error_report(-7, "no directory", 3);
    EXPECT_EQ(testkit::read_file("gexerrno.txt"),
              "code = -3, line = 120, file = Kvgex5\\kont2d\n"
              "code = -1, line = 0, file = a note\n"
              "code = -7, line = 3, file = no directory\n");
    workdir_set("./");
}

TEST(ErrorReporter, SwitchNeedsDebugAndOneOnOneLine) {
    testkit::scratch_dir dir;
    testkit::write_file("switch.info", "DEBUG\n1\n");
    ::setenv("TARNWICK_DEBUG_SWITCH", (dir.path() + "/switch.info").c_str(), 1);
    EXPECT_EQ(debug_enabled(), 0);
}

TEST(SystemUtilities, GeneratorSwapsAndBlocks) {
    lcg_seed(0);
    // One step is (7141 * seed + 54773) mod 259200, divided by 259200. Seed 0 leaves the increment
    // alone, and 259201 acts as seed 1.
    EXPECT_DOUBLE_EQ(lcg_next(), 54773.0 / 259200.0);
    lcg_seed(259201);
    EXPECT_DOUBLE_EQ(lcg_next(), (7141.0 + 54773.0) / 259200.0);

    int a = 1, b = 2;
    EXPECT_EQ(int_swap(&a, &b), &a);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    int arr[5] = {1, 2, 3, 4, 5};
    array_reverse(arr, arr + 5, sizeof(int));
    EXPECT_EQ(std::vector<int>(arr, arr + 5), (std::vector<int>{5, 4, 3, 2, 1}));
    double x[2] = {1.0, 2.0};
    mem_swap(&x[0], &x[1], sizeof(double));
    EXPECT_EQ(x[0], 2.0);

    int dest = 42;
    // An empty stack answers 0 and leaves the destination untouched. Blocks come back last in,
    // first out, and since pop is given no size, the destination must have room for the block
    // pushed.
    EXPECT_EQ(memblock_pop(&dest), 0);
    EXPECT_EQ(dest, 42);
    const int v1 = 7, v2 = 8;
    EXPECT_EQ(memblock_push(&v1, sizeof v1), 1);
    EXPECT_EQ(memblock_push(&v2, sizeof v2), 1);
    EXPECT_EQ(memblock_pop(&dest), 1);
    EXPECT_EQ(dest, 8);
    EXPECT_EQ(memblock_pop(&dest), 1);
    EXPECT_EQ(dest, 7);
}

TEST(SystemUtilities, FilesAndTemporaryNames) {
    testkit::scratch_dir dir;
    workdir_set(dir.path().c_str());
    testkit::write_file("a.bin", std::string("ab\0c", 4));
    EXPECT_EQ(file_exists("a.bin"), 1);
    EXPECT_EQ(file_exists(""), 0);
    EXPECT_EQ(file_length("a.bin"), 4);
    EXPECT_EQ(file_length("missing"), 0);
    // An empty source name is answered with 0, apart from the -1 for an empty target or a missing
    // source.
    EXPECT_EQ(file_copy("", "b.bin"), 0);
    EXPECT_EQ(file_copy("a.bin", ""), -1);
    EXPECT_EQ(file_copy("missing", "b.bin"), -1);
    EXPECT_EQ(file_copy("a.bin", "b.bin"), 1);
    EXPECT_EQ(testkit::read_file("b.bin"), std::string("ab\0c", 4));
    char name[temp_name_size];
    ASSERT_EQ(temp_file_name(name, ".rif"), 1);
    const std::string n = name;
    EXPECT_EQ(n.rfind(dir.path() + "/", 0), 0u);
    EXPECT_EQ(n.substr(n.size() - 4), ".rif");
    // Only a name is made; creating the file is left to the caller.
    EXPECT_FALSE(std::filesystem::exists(n));
    workdir_set("");
    ASSERT_EQ(temp_file_name(name, ".rif"), 1);
    EXPECT_EQ(std::string(name).rfind("./", 0), 0u) << name;
    workdir_set("./");
}

}  // namespace
}  // namespace cycle_test
