// File, number and text helpers: number reading without the locale, the three-number reader,
// path joining, opening input files ("| stdin", "~"), character replacement, the fixed-decimal
// formatter, text escaping and the C library wrappers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cycle/base/fileutil.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/syslib.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Runs the helpers on literal inputs and compares return values, output arguments and buffers with
// exact expectations. Two tables, one for the three-number reader and one for the number
// formatter, feed parameterized tests named after their rows; the rest are plain tests. Output
// arguments often start at a marker such as 99 or 7, so a value the helper should leave alone
// shows up if it is written. Process-wide state matters in two places: the formatter's decimals
// are set before formatting, and the file-opening test rewrites HOME.
struct three_case {
    const char* name;
    const char* text;
    int count;
    double x, y, z;  // 99 where the result must stay untouched
};
// googletest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const three_case& c, std::ostream* os) { *os << c.name; }

class ParseThree : public ::testing::TestWithParam<three_case> {};

TEST_P(ParseThree, CountAndValues) {
    const three_case& tc = GetParam();
    double x = 99, y = 99, z = 99;
    EXPECT_EQ(parse_three_numbers(tc.text, &x, &y, &z), tc.count);
    EXPECT_EQ(x, tc.x);
    EXPECT_EQ(y, tc.y);
    EXPECT_EQ(z, tc.z);
}

// A token gives at most one number, read from its start: "1-2" yields 1 and the "-2" is dropped,
// so y keeps 99. A lone point still counts as a number with value 0, which puts the 5 of "x. 5"
// into y.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseThree,
    ::testing::Values(three_case{"Words", "x=1, y=2 and z=3", 3, 1, 2, 3},
                      three_case{"Commas", "1,2,3", 3, 1, 2, 3},
                      three_case{"MinusInsideToken", "1-2", 1, 1, 99, 99},
                      three_case{"TwoNumbers", "a 1.5 b -2e1", 2, 1.5, -20, 99},
                      three_case{"NoDigits", "no numbers here", 0, 99, 99, 99},
                      three_case{"NullText", nullptr, 0, 99, 99, 99},
                      three_case{"FourthIgnored", "1 2 3 4", 3, 1, 2, 3},
                      three_case{"LonePointIsZero", "x. 5", 2, 0, 5, 99},
                      three_case{"ExponentLetterAloneSeparates", "e1", 1, 1, 99, 99}),
    [](const ::testing::TestParamInfo<three_case>& p) { return std::string(p.param.name); });

TEST(ParseThree, OverlongTokenReadFromItsStart) {
    const std::string digits = "1" + std::string(120, '0');
    double x = 0, y = 99;
    // The token has 121 characters and is cut to a 1 and 78 zeros, hence 1e78. The other 42 are
    // skipped, not read as a second number, or y would be 0 instead of 7.
    EXPECT_EQ(parse_three_numbers((digits + " 7").c_str(), &x, &y, nullptr), 2);
    EXPECT_EQ(x, 1e78);  // the first 79 characters
    EXPECT_EQ(y, 7);
}

TEST(NumberReading, PrefixesLikeStrtod) {
    const char* end = nullptr;
    const char* t = "  -1.5e3xyz";
    EXPECT_EQ(num_strtod(t, &end), -1500);
    // Two blanks and the six characters of "-1.5e3" are consumed, so end stands at index 8, before
    // "xyz".
    EXPECT_EQ(end, t + 8);
    EXPECT_EQ(num_atof("+.5"), 0.5);
    t = "--1";
    EXPECT_EQ(num_strtod(t, &end), 0);
    EXPECT_EQ(end, t);
    EXPECT_EQ(num_atof("0x1p4"), 16);
    t = "1e+";
    EXPECT_EQ(num_strtod(t, &end), 1);
    // An exponent without digits does not belong to the number, so end stops in front of "e+".
    EXPECT_EQ(end, t + 1);
    EXPECT_TRUE(std::isinf(num_atof("-inf")));
    EXPECT_EQ(num_atof("1e999"), HUGE_VAL);
    // The comparison treats -0.0 and 0.0 as equal, so the sign of the underflowed result is left
    // open.
    EXPECT_EQ(num_atof("-1e-999"), 0.0);
    EXPECT_EQ(num_atof("abc"), 0);
    EXPECT_EQ(num_atof(""), 0);
    EXPECT_EQ(num_atof(nullptr), 0);
    EXPECT_EQ(num_atof("2,5"), 2);  // a comma is never a decimal point
    double v[3] = {7, 7, 7};
    EXPECT_EQ(num_scan_doubles("  4\t5\n6 7", v, 3), 3);
    EXPECT_EQ(v[2], 6);
    v[1] = 7;
    // A comma stops this scan after one value, unlike parse_three_numbers, which reads three
    // numbers from "1,2,3".
    EXPECT_EQ(num_scan_doubles("1,2", v, 3), 1);
    EXPECT_EQ(v[1], 7);
    EXPECT_EQ(sys_atof(" 12.5kg"), 12.5);
    EXPECT_EQ(sys_atoi(" -42x"), -42);
    EXPECT_EQ(sys_atoi("99999999999"), 2147483647);
    EXPECT_EQ(sys_atoi("-99999999999"), -2147483647 - 1);
}

// A "/" goes between the parts unless the directory is empty or already ends in a slash or
// backslash. A result that does not fit returns 0 and leaves the cut, terminated text in the
// buffer.
TEST(PathJoin, Separators) {
    char out[32];
    EXPECT_EQ(path_join("dir", out, sizeof out, "f.pcf"), 1);
    EXPECT_STREQ(out, "dir/f.pcf");
    EXPECT_EQ(path_join("dir/", out, sizeof out, "f"), 1);
    EXPECT_STREQ(out, "dir/f");
    EXPECT_EQ(path_join("c:\\dir\\", out, sizeof out, "f"), 1);
    EXPECT_STREQ(out, "c:\\dir\\f");
    EXPECT_EQ(path_join("", out, sizeof out, "f"), 1);
    EXPECT_STREQ(out, "f");
    char small[6];
    // "dir/file" needs 9 bytes with its terminator; six hold "dir/f".
    EXPECT_EQ(path_join("dir", small, sizeof small, "file"), 0);
    EXPECT_STREQ(small, "dir/f");
    EXPECT_EQ(path_join("directory", small, sizeof small, "f"), 0);
    EXPECT_STREQ(small, "direc");
}

TEST(FileOpen, StdinHomeAndRefusals) {
    testkit::scratch_dir dir;
    EXPECT_EQ(file_open_read("| stdin"), stdin);
    EXPECT_EQ(file_open_read("|stdin"), nullptr);
    EXPECT_EQ(file_open_read("| stdin "), nullptr);
    EXPECT_EQ(file_open_read("|cat x"), nullptr);
    EXPECT_EQ(file_open_read(nullptr), nullptr);
    EXPECT_EQ(file_open_read("missing.pcf"), nullptr);
    file_close_read(stdin);  // standard input stays open
    // F_GETFD fails with -1 on a closed descriptor, so this shows that file_close_read left
    // standard input alone.
    EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);

    testkit::write_file("p.pcf", "a := 1\r\n");
    ASSERT_EQ(setenv("HOME", dir.path().c_str(), 1), 0);
    std::FILE* f = file_open_read("~/p.pcf");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, f), 8u);  // no line-end translation
    file_close_read(f);
    // A home directory of file_path_max characters leaves no room for "/p.pcf", so the open has to
    // fail.
    const std::string long_home(file_path_max, 'h');
    ASSERT_EQ(setenv("HOME", long_home.c_str(), 1), 0);
    EXPECT_EQ(file_open_read("~/p.pcf"), nullptr);
    ASSERT_EQ(unsetenv("HOME"), 0);
    EXPECT_EQ(file_open_read("~/p.pcf"), nullptr);

    file_status st;
    EXPECT_EQ(file_stat_stub(-1, &st), 0);
    EXPECT_EQ(st.mode, file_mode_regular);
}

TEST(ReplaceChar, CopyAndInPlace) {
    char out[16];
    EXPECT_EQ(str_replace_char(out, "a.b.c", '.', '/'), 2);
    EXPECT_STREQ(out, "a/b/c");
    char text[] = "x\\y\\z";
    EXPECT_EQ(str_replace_char(text, text, '\\', '/'), 2);
    EXPECT_STREQ(text, "x/y/z");
    // Replacing a character by itself counts as no replacement, but the text is still copied.
    EXPECT_EQ(str_replace_char(out, "a.b", '.', '.'), 0);
    EXPECT_STREQ(out, "a.b");
    EXPECT_EQ(str_replace_char(out, "", '.', '/'), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(str_replace_char(out, nullptr, '.', '/'), 0);
    EXPECT_STREQ(out, "");
}

struct format_case {
    const char* name;
    std::uint16_t decimals;
    double x;
    const char* text;
};
void PrintTo(const format_case& c, std::ostream* os) { *os << c.name; }

class NumFormat : public ::testing::TestWithParam<format_case> {};

TEST_P(NumFormat, Text) {
    const format_case& tc = GetParam();
    // num_format takes no precision argument. It uses the value set here, so each row sets its own
    // instead of relying on the row before.
    num_precision_set(tc.decimals);
    char out[num_format_size];
    num_format(out, tc.x);
    EXPECT_STREQ(out, tc.text);
}

// 2.25 is exact in binary, so "2.3" shows that halves round away from zero and not to the even
// digit. Trailing zeros and a bare point are dropped after rounding: 9.999 with 2 decimals becomes
// 10.00 and then "10". A negative value that rounds to nothing loses its sign as well.
INSTANTIATE_TEST_SUITE_P(
    Values, NumFormat,
    ::testing::Values(format_case{"SixHalf", 6, 1.5, "1.5"}, format_case{"SixWhole", 6, 2, "2"},
                      format_case{"SixTinyIsZero", 6, 0.0000004, "0"},
                      format_case{"SixNegativeFraction", 6, -0.25, "-0.25"},
                      format_case{"SixNegativeTinyIsZero", 6, -0.0000004, "0"},
                      format_case{"OneRoundsHalfUp", 1, 2.25, "2.3"},
                      format_case{"ThreeHalf", 3, 1.5, "1.5"},
                      format_case{"ThreeNegativeTinyIsZero", 3, -0.0004, "0"},
                      format_case{"ZeroCountsAsOne", 0, 0.25, "0.3"},
                      format_case{"AboveEightCountsAsEight", 12, 1.123456789, "1.12345679"},
                      format_case{"NegativeWhole", 3, -12.0004, "-12"},
                      format_case{"CarryIntoInteger", 2, 9.999, "10"},
                      format_case{"RoundsUpToWhole", 6, 0.999999999, "1"},
                      format_case{"NegativeRoundsAway", 3, -0.0006, "-0.001"},
                      format_case{"WholeHundred", 6, 100, "100"},
                      format_case{"NegativeHalf", 6, -12.5, "-12.5"}),
    [](const ::testing::TestParamInfo<format_case>& p) { return std::string(p.param.name); });

TEST(TextEscape, KeptDoubledAndCoded) {
    char out[64];
    text_escape(out, sizeof out, "a(b) x");
    // The code is three decimal digits, not octal: "(" is 40 and ")" is 41. The tab's "\009"
    // further down could not be octal at all.
    EXPECT_STREQ(out, "a\\040b\\041 x");
    text_escape(out, sizeof out, "c:\\d");
    EXPECT_STREQ(out, "c:\\\\d");
    text_escape(out, sizeof out, "\xc3\xa9\"'{}");
    EXPECT_STREQ(out, "\\195\\169\"'{}");
    text_escape(out, sizeof out, "@$%&#~|-+*/=<>!?^,;.:_'{}\"");
    EXPECT_STREQ(out, "@$%&#~|-+*/=<>!?^,;.:_'{}\"");
    text_escape(out, sizeof out, "\t");
    EXPECT_STREQ(out, "\\009");
    char small[6];
    text_escape(small, sizeof small, "((");
    // Five characters are usable and one escape takes four. The second is left out whole, not cut
    // to a lone backslash.
    EXPECT_STREQ(small, "\\040");
}

TEST(SysWrappers, LikeTheLibrary) {
    EXPECT_EQ(sys_strcmp("a", "a"), 0);
    // Bytes compare as unsigned, so 0xff sorts after "a", and the result is reduced to -1, 0 or 1.
    EXPECT_EQ(sys_strcmp("\xff", "a"), 1);
    EXPECT_EQ(sys_strcmp("ab", "abc"), -1);
    char buf[8] = "abcdef";
    // Source and target overlap at index 2: "cde" lands on "abc" and the old "def" stays, giving
    // "cdedef".
    EXPECT_EQ(sys_memmove_len(buf, buf + 2, 3), 3u);
    EXPECT_STREQ(buf, "cdedef");
    const char* abc = "abc";
    EXPECT_EQ(sys_strchr(abc, 'c'), abc + 2);
    EXPECT_EQ(sys_strchr(abc, 'x'), nullptr);
    EXPECT_EQ(sys_sqrt(9), 3);
    EXPECT_EQ(sys_atan2(1, 0), std::atan2(1.0, 0.0));
    void* p = sys_calloc(4, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(p)[15], 0);
    sys_free(p);
    empty_hook();
}

}  // namespace
}  // namespace tarnwick
