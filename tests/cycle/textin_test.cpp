// The text input stream: channel tags, line capacity, lost last lines, include files to any
// depth, layer bookkeeping and the name(value) parser, plus a seeded mutation run over small
// tagged files with includes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cycle/base/textin.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using line_log = std::vector<std::pair<int, std::string>>;
// Global because a layer takes a plain function and an integer, which leaves no room for a
// captured log. Each run must start with it cleared.
line_log g_lines;

// The logged number is the layer's user value, not the tag read from the file, so a test can tell
// two layers for the same channel apart.
int record_line(const char* text, std::intptr_t user) {
    g_lines.emplace_back(static_cast<int>(user), text);
    return 1;
}

// Runs a reader over the file with a recording layer per channel; returns the run result.
int read_file(const std::string& path, const std::vector<std::uint16_t>& channels,
              int capacity = 512) {
    g_lines.clear();
    text_reader_owner reader(text_reader_new(path.c_str(), capacity));
    EXPECT_NE(reader.get(), nullptr);
    // The channel is also passed as the user value, so logged numbers equal the tags here.
    for (std::uint16_t ch : channels) text_reader_add_layer(reader.get(), text_layer_new(ch, record_line, ch));
    return text_reader_run(reader.get());
}

struct tag_case {
    const char* name;
    std::string content;
    line_log expected;
};
void PrintTo(const tag_case& c, std::ostream* os) { *os << c.name; }

class TextReaderTags : public ::testing::TestWithParam<tag_case> {};

TEST_P(TextReaderTags, DeliversTaggedLines) {
    testkit::scratch_dir dir;
    testkit::write_file("in.txt", GetParam().content);
    // Lines for other channels have no layer and are dropped. The run returns 1 even when nothing
    // was delivered, as for the empty file.
    EXPECT_EQ(read_file("in.txt", {0, 1, 31, 12345}), 1);
    EXPECT_EQ(g_lines, GetParam().expected);
}

// A tag has at most five digits, leading zeros included, and blanks around them are skipped; text
// starts right after the colon and keeps its blanks. A line is delivered only when its line end
// arrives, so an unfinished last line or one cut by Ctrl-Z is lost. A line end inside a tag clears
// the digits; otherwise 31 followed by 1:a would be read as tag 311.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextReaderTags,
    ::testing::Values(
        tag_case{"BlanksBeforeTag", "  31:word\n", {{31, "word"}}},
        tag_case{"BlanksInsideTag", "\t3 1 :x y\n", {{31, "x y"}}},
        tag_case{"TextKeepsLeadingBlank", "1: a\n", {{1, " a"}}},
        tag_case{"FiveDigitTag", "12345:five\n", {{12345, "five"}}},
        tag_case{"SixDigitTagDropped", "123456:six\n1:next\n", {{1, "next"}}},
        tag_case{"LeadingZerosCount", "00031:z\n", {{31, "z"}}},
        tag_case{"ColonBeforeDigit", ":31:x\n1:y\n", {{1, "y"}}},
        tag_case{"LetterInTag", "3a1:x\nb:y\n1:z\n", {{1, "z"}}},
        tag_case{"EmptyTextDropped", "1:\n31:\r\n1:a\n", {{1, "a"}}},
        tag_case{"LineEndInsideTagStartsOver", "31\n1:a\n", {{1, "a"}}},
        tag_case{"CrLfAndCr", "1:a\r\n31:b\r1:c\n", {{1, "a"}, {31, "b"}, {1, "c"}}},
        tag_case{"LastLineWithoutEndLost", "1:a\n31:b", {{1, "a"}}},
        tag_case{"CtrlZEndsStream", "1:a\n1:b\x1a\n1:c\n", {{1, "a"}}},
        tag_case{"ChannelWithoutLayerDropped", "7:a\n1:b\n", {{1, "b"}}},
        // 65567 is 65536 + 31: a tag above the 16-bit range reaches no layer.
        tag_case{"TagAboveLayerRange", "65567:x\n31:y\n", {{31, "y"}}},
        tag_case{"EmptyFile", "", {}}));

TEST(TextReader, LongLineCutToCapacity) {
    testkit::scratch_dir dir;
    testkit::write_file("in.txt", "1:abcdefgh\n1:abc\n1:abcde\n");
    // Capacity counts the text without tag or terminator, so abcde just fits. The surplus fgh is
    // skipped up to the line end and does not come back as a line of its own.
    EXPECT_EQ(read_file("in.txt", {1}, 5), 1);
    EXPECT_EQ(g_lines, (line_log{{1, "abcde"}, {1, "abc"}, {1, "abcde"}}));
}

TEST(TextReader, CapacityIsBounded) {
    // Creating a reader does not need a readable file; a failure to open shows in the run's
    // result.
    text_reader_owner big(text_reader_new("x", 1 << 20));
    ASSERT_NE(big.get(), nullptr);
    EXPECT_EQ(big->capacity, text_line_capacity_max);
    // A negative capacity becomes 0 instead of wrapping to a huge size.
    text_reader_owner negative(text_reader_new("x", -3));
    ASSERT_NE(negative.get(), nullptr);
    EXPECT_EQ(negative->capacity, 0);
    text_reader_owner none(text_reader_new(nullptr, 10));
    ASSERT_NE(none.get(), nullptr);
    EXPECT_EQ(none->top, nullptr);
    EXPECT_EQ(text_reader_run(none.get()), 0);
}

// An include suspends the current file: its own line goes to the channel 0 layer first, then come
// the included file's lines, then the rest of the outer file. A blank before the word include is
// accepted but stays in the delivered text.
TEST(TextReader, NestedIncludesKeepLineOrder) {
    testkit::scratch_dir dir;
    testkit::write_file("a.txt", "1:a1\n0:include(b.txt)\n1:a2\n");
    testkit::write_file("b.txt", "1:b1\n0: include(c.txt)\n1:b2\n");
    testkit::write_file("c.txt", "1:c1\n0:include(d.txt)\n1:c2\n");
    testkit::write_file("d.txt", "1:d1\n");
    EXPECT_EQ(read_file("a.txt", {0, 1}), 1);
    EXPECT_EQ(g_lines, (line_log{{1, "a1"}, {0, "include(b.txt)"}, {1, "b1"}, {0, " include(c.txt)"},
                                 {1, "c1"}, {0, "include(d.txt)"}, {1, "d1"}, {1, "c2"}, {1, "b2"},
                                 {1, "a2"}}));
}

// The reader carries out includes itself, so they work even when no layer listens on channel 0.
TEST(TextReader, IncludeWorksWithoutChannelZeroLayer) {
    testkit::scratch_dir dir;
    testkit::write_file("a.txt", "0:include(b.txt)\n1:a\n");
    testkit::write_file("b.txt", "1:b\n");
    EXPECT_EQ(read_file("a.txt", {1}), 1);
    EXPECT_EQ(g_lines, (line_log{{1, "b"}, {1, "a"}}));
}

// On channel 1 the same words are plain text, and on channel 0 neither a longer name nor a capital
// letter is taken as an include.
TEST(TextReader, IncludeOnlyOnChannelZeroAndByExactName) {
    testkit::scratch_dir dir;
    testkit::write_file("a.txt", "1:include(b.txt)\n0:includes(b.txt)\n0:Include(b.txt)\n1:a\n");
    testkit::write_file("b.txt", "1:b\n");
    EXPECT_EQ(read_file("a.txt", {1}), 1);
    EXPECT_EQ(g_lines, (line_log{{1, "include(b.txt)"}, {1, "a"}}));
}

// A missing file, an empty name and the standard input name each add no lines, and the outer file
// goes on with result 1.
TEST(TextReader, UnreadableIncludeYieldsNothing) {
    testkit::scratch_dir dir;
    testkit::write_file("a.txt", "0:include(missing.txt)\n1:a\n0:include()\n0:include(| stdin)\n1:b\n");
    EXPECT_EQ(read_file("a.txt", {1}), 1);
    EXPECT_EQ(g_lines, (line_log{{1, "a"}, {1, "b"}}));
}

// The include precedes the text, so a line appears only once nesting has stopped and the levels
// unwind. Each level contributes at most one, which makes 1000 lines a bound on the depth as well.
TEST(TextReader, SelfIncludeEnds) {
    testkit::scratch_dir dir;
    testkit::write_file("a.txt", "0:include(a.txt)\n1:a\n");
    EXPECT_EQ(read_file("a.txt", {1}), 1);
    EXPECT_FALSE(g_lines.empty());
    EXPECT_LE(g_lines.size(), 1000u);
}

TEST(TextReader, MissingFileOrNoLayer) {
    testkit::scratch_dir dir;
    EXPECT_EQ(read_file("missing.txt", {1}), 0);
    EXPECT_TRUE(g_lines.empty());
    testkit::write_file("a.txt", "1:a\n");
    // A readable file without any layer also gives 0, the same result as a missing file.
    EXPECT_EQ(read_file("a.txt", {}), 0);
    EXPECT_TRUE(g_lines.empty());
}

// Layers stay sorted by channel whatever the order of adding, and a second layer for a channel
// takes the first one's place. User values 50 and 5 show which of the two received the lines. Null
// arguments are ignored.
TEST(TextReader, LayersSortedReplacedAndCounted) {
    testkit::scratch_dir dir;
    testkit::write_file("a.txt", "5:a\n1:b\n5:c\n");
    text_reader_owner reader(text_reader_new("a.txt", 64));
    text_reader_add_layer(reader.get(), text_layer_new(5, record_line, 50));
    text_reader_add_layer(reader.get(), text_layer_new(1, record_line, 1));
    text_reader_add_layer(reader.get(), text_layer_new(9, record_line, 9));
    text_reader_add_layer(reader.get(), text_layer_new(5, record_line, 5));  // replaces the first
    text_reader_add_layer(reader.get(), nullptr);
    text_reader_add_layer(nullptr, nullptr);
    std::vector<int> order;
    for (const text_layer* l = reader->layers; l != nullptr; l = l->next) order.push_back(l->channel);
    EXPECT_EQ(order, (std::vector<int>{1, 5, 9}));
    // This test builds its own reader, so it must clear the log itself.
    g_lines.clear();
    EXPECT_EQ(text_reader_run(reader.get()), 1);
    EXPECT_EQ(g_lines, (line_log{{5, "a"}, {1, "b"}, {5, "c"}}));
    // Counts follow the sorted order: one line for channel 1, two for 5, none for 9.
    EXPECT_EQ(reader->layers->count, 1);
    EXPECT_EQ(reader->layers->next->count, 2);
    EXPECT_EQ(reader->layers->next->next->count, 0);
}

TEST(TextReader, StandardInput) {
    testkit::scratch_dir dir;
    testkit::write_file("in.txt", "1:from stdin\n0:include(b.txt)\n1:after\n");
    testkit::write_file("b.txt", "1:b\n");
    // Standard input is redirected before the reader runs, in binary mode so that line ends arrive
    // unchanged. Includes met there still open ordinary files.
    ASSERT_NE(std::freopen("in.txt", "rb", stdin), nullptr);
    EXPECT_EQ(read_file("| stdin", {1}), 1);
    EXPECT_EQ(g_lines, (line_log{{1, "from stdin"}, {1, "b"}, {1, "after"}}));
}

struct name_value_case {
    const char* name;
    const char* text;
    int expected;
    const char* key;
    const char* value;
};
void PrintTo(const name_value_case& c, std::ostream* os) { *os << c.name; }

class NameValue : public ::testing::TestWithParam<name_value_case> {};

TEST_P(NameValue, Parses) {
    const name_value_case& p = GetParam();
    // The question marks match no expected text, so a success that writes nothing is noticed.
    char name[text_name_value_size] = "?";
    char value[text_name_value_size] = "?";
    EXPECT_EQ(text_parse_name_value(p.text, name, sizeof name, value, sizeof value), p.expected);
    if (p.expected == 1) {
        EXPECT_STREQ(name, p.key);
        EXPECT_STREQ(value, p.value);
    }
}

// The name is the last word before the opening parenthesis, and the value runs to the first
// closing one or to the end of the text. An empty value is valid, an empty name is not, and a
// closing parenthesis ahead of the opening one fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameValue,
    ::testing::Values(name_value_case{"Simple", "cycle(kvCCP)", 1, "cycle", "kvCCP"},
                      name_value_case{"LastWordIsName", "two words(v)", 1, "words", "v"},
                      name_value_case{"BlankBeforeParen", " a\t(v w)", 1, "a", "v w"},
                      name_value_case{"MissingClose", "error(1102,x", 1, "error", "1102,x"},
                      name_value_case{"ValueStopsAtClose", "a(b)c)", 1, "a", "b"},
                      name_value_case{"EmptyValue", "a()", 1, "a", ""},
                      name_value_case{"NoParen", "no paren", 0, "", ""},
                      name_value_case{"CloseFirst", "a)b(c)", 0, "", ""},
                      name_value_case{"EmptyName", " (v)", 0, "", ""},
                      name_value_case{"Null", nullptr, 0, "", ""}));

// Overlong parts are cut to the buffer size less the terminator, 7 and 15 characters here, and the
// parse still succeeds.
TEST(NameValueBounds, LongTextsAreCut) {
    const std::string text = std::string(300, 'n') + "(" + std::string(400, 'v') + ")";
    char name[8];
    char value[16];
    ASSERT_EQ(text_parse_name_value(text.c_str(), name, sizeof name, value, sizeof value), 1);
    EXPECT_EQ(std::string(name), std::string(7, 'n'));
    EXPECT_EQ(std::string(value), std::string(15, 'v'));
}

// The files can include one another in circles, for example a.txt to b.txt or c.txt and back to
// a.txt, so the run also checks that such nesting ends.
TEST(TextReaderFuzz, MutatedFilesWithIncludes) {
    testkit::scratch_dir dir;
    const std::vector<std::string> corpus = {
        "0:cycle(x)\n31: oL[1]( x[/1] y[/2] )\n0:include(b.txt)\n1:a\n",
        "  12 : text\r\n:bad\n123456:six\n0:include(a.txt)\n31:last",
        "0:include(c.txt)\n\x1a" "1:after\n",
    };
    const char special[] = {':', '\n', '\r', ' ', '\t', '(', ')', 26, '0', '1', 'i'};
    std::mt19937 rng(7141u);
    for (int round = 0; round < 600; ++round) {
        std::string s = corpus[static_cast<std::size_t>(round) % corpus.size()];
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            // The + 1 allows insertion at the very end and keeps the divisor above zero when
            // erasing has emptied the text.
            const std::size_t pos = rng() % (s.size() + 1);
            switch (rng() % 3) {
                case 0: if (pos < s.size()) s[pos] = static_cast<char>(rng() % 256); break;
                case 1: s.insert(pos, 1, special[rng() % sizeof special]); break;
                default: if (pos < s.size()) s.erase(pos, 1 + rng() % 5); break;
            }
        }
        testkit::write_file("a.txt", s);
        // In even rounds b.txt is a copy of the mutated text, so an include of b.txt in it makes
        // the file include itself.
        testkit::write_file("b.txt", round % 2 == 0 ? s : "1:b\n");
        testkit::write_file("c.txt", corpus[1]);
        // Capacities from 1 to 40 cut many of the lines; starting at 1 leaves room for the
        // non-empty text demanded below.
        const int capacity = 1 + static_cast<int>(rng() % 40);
        (void)read_file("a.txt", {0, 1, 12, 31}, capacity);
        for (const auto& [channel, text] : g_lines) {
            ASSERT_FALSE(text.empty());
            ASSERT_LE(text.size(), static_cast<std::size_t>(capacity));
        }
    }
}

}  // namespace
}  // namespace tarnwick
