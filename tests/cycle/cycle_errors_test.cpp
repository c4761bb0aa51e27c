// The cycle error table: results and messages of known and unknown codes under the result
// mode and quiet switches. Each test runs in its own process, so the never-cleared result
// mode of one case does not leak into another.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cycle/base/cycle_errors.h"
#include "cycle/base/messages.h"
#include "testkit/cycle_fixture.h"

namespace cycle_test {
namespace {

// Passes error texts to cycle_error and compares both its return value and the messages that were
// sent. The messages are collected in one shared vector, to which this reference gives access, and
// each test that calls cycle_error first creates a message_cycle. The parameterised cases cover
// the text forms and the switches, and the table tests walk through the rows themselves.
std::vector<std::string>& g_cycle_errors = captured_messages();

// The text may be null, quiet is a number because any value other than 0 counts as on, and an
// empty messages list means that nothing may be sent.
struct error_case {
    const char* name;
    const char* text;
    bool result_mode;
    int quiet;
    int expected;
    std::vector<std::string> messages;
};
void PrintTo(const error_case& c, std::ostream* os) { *os << c.name; }

class CycleError : public ::testing::TestWithParam<error_case> {};

TEST_P(CycleError, ResultAndMessage) {
    const error_case& p = GetParam();
    message_cycle mc;
    // The quiet value is set for each case, 0 included, while the result mode can only be switched
    // on here.
    if (p.result_mode) cycle_error_mode();
    cycle_error_quiet(p.quiet);
    EXPECT_EQ(cycle_error(p.text), p.expected);
    EXPECT_EQ(g_cycle_errors, p.messages);
}

// The leading number selects the row and the rest of the text is ignored: "100,x" sends "1100,0".
// A text without a known code returns 0 and sends 1301 followed by the whole text, even when
// quiet. Result mode drops the message of a code that returns 0 but keeps that of one that returns
// -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CycleError,
    ::testing::Values(
        error_case{"StopCode", "1102", false, 0, -1, {"1102,0"}},
        error_case{"StopCodeWithText", "1102,0", false, 0, -1, {"1102,0"}},
        error_case{"ContinueCode", "1518", false, 0, 0, {"1518,0"}},
        error_case{"CodeDiffersFromMessage", "100,x", false, 0, 0, {"1100,0"}},
        error_case{"LeadingBlanks", "  7", false, 0, -1, {"1007,0"}},
        error_case{"ResultModeSilencesContinue", "1518", true, 0, 0, {}},
        error_case{"ResultModeKeepsStopMessage", "1102", true, 0, -1, {"1102,0"}},
        error_case{"QuietRow", "1102", false, 1, -1, {}},
        error_case{"QuietAnyValue", "1518", false, 7, 0, {}},
        error_case{"Unknown", "9999", false, 0, 0, {"1301,9999"}},
        error_case{"UnknownWithText", "9999,0", false, 0, 0, {"1301,9999,0"}},
        error_case{"UnknownStillSentWhenQuiet", "9999", false, 1, 0, {"1301,9999"}},
        error_case{"NoNumber", "abc", false, 0, 0, {"1301,abc"}},
        error_case{"HugeNumber", "99999999999999999999", false, 0, 0,
                   {"1301,99999999999999999999"}},
        error_case{"NullText", nullptr, false, 0, 0, {"1301,"}}));

TEST(CycleErrorTable, RowsKeepTheirOrderAndCodesAreUnique) {
    std::set<int> codes;
    int stops = 0;
    for (const cycle_error_row& row : cycle_error_table) {
        // The insertion reports false for a code that is already in the set, so a duplicate is
        // named in the failure.
        EXPECT_TRUE(codes.insert(row.code).second) << row.code;
        EXPECT_TRUE(row.result == 0 || row.result == -1) << row.code;
        if (row.result < 0) ++stops;
    }
    EXPECT_EQ(codes.size(), 42u);
    // Of the 42 rows, 28 return -1 and the other 14 return 0. The positions checked below pin the
    // first row, the last row and two in between.
    EXPECT_EQ(stops, 28);
    EXPECT_EQ(cycle_error_table[0].code, 1);
    EXPECT_EQ(cycle_error_table[8].message, 1100);
    EXPECT_EQ(cycle_error_table[25].code, 1522);
    EXPECT_EQ(cycle_error_table[41].code, 1191);
}

TEST(CycleErrorTable, EveryRowSendsItsMessage) {
    message_cycle mc;
    for (const cycle_error_row& row : cycle_error_table) {
        // Without clearing, the vector would still hold the messages of earlier rows. Comparing it
        // whole also catches a row that sends nothing or sends twice.
        g_cycle_errors.clear();
        EXPECT_EQ(cycle_error(std::to_string(row.code).c_str()), row.result);
        EXPECT_EQ(g_cycle_errors, std::vector<std::string>{std::to_string(row.message) + ",0"});
    }
}

TEST(CycleErrorTable, FilteredByMessageLevel) {
    message_cycle mc;
    msg_level_set(0, 0);
    // The level holds back the message, yet the caller still gets the -1 that tells it to stop.
    EXPECT_EQ(cycle_error("1102"), -1);
    EXPECT_TRUE(g_cycle_errors.empty());
}

}  // namespace
}  // namespace cycle_test
