// Help files: choosing the section for a language, content lines, end lines, comments, the
// four handles, and the -P/-A/-Y stages whose run code says whether the section had a line.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cycle/base/help.h"
#include "testkit/cycle_fixture.h"
#include "testkit/testkit.h"

namespace cycle_test {
namespace {

// Writes small help files into a scratch directory and checks which lines come back. Opening a
// file with a language picks the section, the next-line call delivers its content until it stops
// returning 1, and closing gives the handle back; read_section runs these steps in that order.
// Handles come from a small shared pool, so a test that kept one open would take it from the tests
// after it. The stage tests go one level higher: a definition file names the help files and the
// run code of a whole cycle is compared.
std::vector<std::string> read_section(const std::string& path, const char* language) {
    std::vector<std::string> lines;
    const int handle = help_file_open(path.c_str(), language);
    EXPECT_GE(handle, help_file_first_handle);
    // EXPECT_GE records the failure but does not leave the function, so a negative handle has to
    // be stopped here.
    if (handle < 0) return lines;
    char line[help_line_size];
    while (help_file_next_line(handle, line, sizeof line) == 1) lines.emplace_back(line);
    // The call that ends the loop must also empty the buffer, so that a caller cannot mistake the
    // previous line for a new one.
    EXPECT_STREQ(line, "");
    help_file_close(handle);
    return lines;
}

// The default section stands second, so taking the default and taking the first section give
// different lines. The blank after the indented colon belongs to the content: that line is
// delivered as " Zeile zwei".
const std::string two_sections =
    "default english\n"
    "language german\n"
    "start german\n"
    ":Zeile eins\n"
    "  : Zeile zwei\n"
    "end german\n"
    "start english\n"
    ":line one\n"
    "end english\n";

struct section_case {
    const char* name;
    std::string content;
    const char* language;
    std::vector<std::string> expected;
};
void PrintTo(const section_case& c, std::ostream* os) { *os << c.name; }

class HelpSection : public ::testing::TestWithParam<section_case> {};

// Content starts after the colon, so ":" alone is an empty line that is delivered, while a really
// empty line is skipped. A last line needs its line end: ":two" at the end of the file is lost
// without one and delivered with one.
TEST_P(HelpSection, Lines) {
    testkit::scratch_dir dir;
    testkit::write_file("help.txt", GetParam().content);
    EXPECT_EQ(read_section("help.txt", GetParam().language), GetParam().expected);
}

// A requested language counts if a "language" line declares it; otherwise the default is used, and
// without a default the first section. Asking for "b" in a file without declarations therefore
// gives "first", although a section b exists. Once a language is chosen there is no second
// fallback: "french" falls back to the default english, and if that section is absent the result
// is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelpSection,
    ::testing::Values(
        section_case{"RequestedLanguage",
                     "default english\nlanguage german\nstart german\n:eins\n:zwei\nend german\n",
                     "german", {"eins", "zwei"}},
        section_case{"DefaultMissingGivesNothing",
                     "default english\nlanguage german\nstart german\n:eins\n:zwei\nend german\n",
                     "french", {}},
        section_case{"DefaultSection", two_sections, "french", {"line one"}},
        section_case{"SecondSectionByLanguage", two_sections, "german", {"Zeile eins", " Zeile zwei"}},
        section_case{"CaseSensitive", two_sections, "German", {"line one"}},
        section_case{"FirstSectionWithoutDefault", "start a\n:first\nend a\nstart b\n:second\nend b\n",
                     "b", {"first"}},
        section_case{"LineWithoutColonSkipped", "start x\n:one\nplain text\n:two\nend x\n", "x",
                     {"one", "two"}},
        section_case{"EndNeedsBlank", "start x\n:one\nend\n:two\nend x\n:after\n", "x", {"one", "two"}},
        section_case{"CommentsOnKeywordLines",
                     "default english ; the default\nlanguage german;x\nstart german ; c\n:eins\n"
                     "end german ; done\n:nach\n",
                     "german", {"eins"}},
        section_case{"CrLfAndEmptyLines", "start x\r\n\r\n:one\r\n\r\n:two\r\nend x\r\n", "x",
                     {"one", "two"}},
        section_case{"EmptyContentLine", "start x\n:\n:b\nend x\n", "x", {"", "b"}},
        section_case{"UnknownWordEndsSearch", "test line\nstart x\n:one\nend x\n", "x", {}},
        section_case{"LastLineWithoutEndLost", "start x\n:one\n:two", "x", {"one"}},
        section_case{"SectionRunsToEndOfFile", "start x\n:one\n:two\n", "x", {"one", "two"}}));

TEST(HelpFile, LongLinesAndWordsAreBounded) {
    testkit::scratch_dir dir;
    const std::string long_word(300, 'a');
    testkit::write_file("help.txt", "language " + long_word + "\nstart " + long_word + "\n:" +
                                        std::string(400, 'x') + "\nend x\n");
    // The long language word is never saved, so the first section is taken.
    const auto lines = read_section("help.txt", long_word.c_str());
    // The cut part of the 400 characters must not come back as a second line. ASSERT is needed
    // because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(help_line_size - 1, 'x'));
}

TEST(HelpFile, FourHandlesAtMost) {
    testkit::scratch_dir dir;
    testkit::write_file("help.txt", "start x\n:one\nend x\n");
    std::vector<int> handles;
    for (int i = 0; i < 4; ++i) handles.push_back(help_file_open("help.txt", "x"));
    EXPECT_EQ(handles, (std::vector<int>{123, 124, 125, 126}));
    EXPECT_EQ(help_file_open("help.txt", "x"), help_file_too_many);
    help_file_close(124);
    // The pool is full except for the slot just closed, so its number is handed out again.
    EXPECT_EQ(help_file_open("help.txt", "x"), 124);
    char line[help_line_size];
    // Reading through one handle does not depend on the others, which have the same file open at
    // their own positions.
    EXPECT_EQ(help_file_next_line(126, line, sizeof line), 1);
    EXPECT_STREQ(line, "one");
    EXPECT_EQ(help_file_next_line(126, line, sizeof line), 0);
    EXPECT_EQ(help_file_next_line(126, line, sizeof line), 0);
    // 122 and 127 lie just outside the handle range and read as an ended file.
    EXPECT_EQ(help_file_next_line(122, line, sizeof line), 0);
    EXPECT_EQ(help_file_next_line(127, line, sizeof line), 0);
    // 126 is closed twice and 99 was never a handle; neither may disturb the pool. The failed open
    // after this must not keep a slot either, since the next good open gets 123 again.
    for (int h : {123, 124, 125, 126, 126, 99}) help_file_close(h);
    EXPECT_EQ(help_file_open("missing.txt", "x"), help_file_unreadable);
    EXPECT_EQ(help_file_open("help.txt", "x"), 123);
    help_file_close(123);
}

TEST(HelpFile, PrintSaysWhetherTheSectionHadALine) {
    testkit::scratch_dir dir;
    testkit::write_file("full.txt", two_sections);
    testkit::write_file("empty.txt", "start x\nend x\n");
    EXPECT_EQ(help_file_print("full.txt", "german"), 1);
    // An empty section and a missing file both give 0, so the result alone does not tell them
    // apart.
    EXPECT_EQ(help_file_print("empty.txt", "x"), 0);
    EXPECT_EQ(help_file_print("missing.txt", "x"), 0);
}

// The mutated text has no known right answer, so only general rules are checked: the file opens,
// lines are terminated inside the buffer, and reading comes to an end. The fixed seed makes a
// failing round repeatable.
TEST(HelpFileFuzz, MutatedFiles) {
    testkit::scratch_dir dir;
    const char special[] = {':', ';', ' ', '\t', '\n', '\r', 26, 'd', 'e', 'n', 's'};
    std::mt19937 rng(1116u);
    for (int round = 0; round < 800; ++round) {
        std::string s = two_sections;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, which is valid for inserting at the end but not for
            // overwriting a character, hence the size checks below.
            const std::size_t pos = rng() % (s.size() + 1);
            switch (rng() % 4) {
                case 0: if (pos < s.size()) s[pos] = static_cast<char>(rng() % 256); break;
                case 1: s.insert(pos, 1, special[rng() % sizeof special]); break;
                case 2: s.insert(pos, std::string(rng() % 400, 'e')); break;
                default: if (pos < s.size()) s.erase(pos, 1 + rng() % 6); break;
            }
        }
        testkit::write_file("help.txt", s);
        const int handle = help_file_open("help.txt", round % 2 == 0 ? "german" : "english");
        ASSERT_GE(handle, help_file_first_handle);
        char line[help_line_size];
        int lines = 0;
        while (help_file_next_line(handle, line, sizeof line) == 1) {
            ASSERT_LT(std::strlen(line), sizeof line);
            // A reader that never reported the end would hang the test; this stops it at the
            // 1000th line.
            ASSERT_LT(++lines, 1000);
        }
        // With four handles in all, leaving them open would make the fifth round fail.
        help_file_close(handle);
    }
}

struct help_mode_case {
    const char* name;
    const char* mode;
    const char* help_file;
    int expected;
};
void PrintTo(const help_mode_case& c, std::ostream* os) { *os << c.name; }

class HelpStage : public ::testing::TestWithParam<help_mode_case> {};

// The three keys name the same help file, so the mode alone decides which stage runs. A stage
// whose section has a line ends with 0. Without one the code depends on the stage, 13 for -P and
// 15 for -Y, and a missing file counts like an empty section.
TEST_P(HelpStage, RunCode) {
    testkit::scratch_dir dir;
    testkit::write_file("full.txt", two_sections);
    testkit::write_file("empty.txt", "start english\nend english\n");
    testkit::write_file("tstHlp.def", std::string("SystemLanguage := german\nparameters := ") +
                                          GetParam().help_file + "\nalgorithm := " +
                                          GetParam().help_file + "\nlayers := " +
                                          GetParam().help_file + "\n");
    cycle_class c;
    c.parent = &g_kernel_class;
    c.cycle_code = 4712;
    c.version_major = 5;
    c.long_name = "help test";
    c.short_name = "tstHlp";
    EXPECT_EQ(start_and_run(&c, {"tstHlp", GetParam().mode}), GetParam().expected);
    cycle_release(&c);
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpStage,
                         ::testing::Values(help_mode_case{"ParametersWithLines", "-P", "full.txt", 0},
                                           help_mode_case{"ParametersEmpty", "-P", "empty.txt", 13},
                                           help_mode_case{"ParametersMissing", "-P", "none.txt", 13},
                                           help_mode_case{"AlgorithmWithLines", "-A", "full.txt", 0},
                                           help_mode_case{"LayersEmpty", "-Y", "empty.txt", 15}));

}  // namespace
}  // namespace cycle_test
