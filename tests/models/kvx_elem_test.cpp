// The KVX reader: header acceptance, every element form with its escapes and argument rules,
// long method bodies left in the file, the method trace, standard input, and a seeded
// mutation run over element text.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "models/kvx_elem.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Holds one element for a test and clears it on every way out, including a failed ASSERT. Copying
// is deleted because two records would then clear the same pointers.
struct elem_record {
    kvx_elem e{};
    elem_record() { kvx_elem_clear(&e); }
    ~elem_record() { kvx_elem_clear(&e); }
    elem_record(const elem_record&) = delete;
    elem_record& operator=(const elem_record&) = delete;
};

using opt = std::optional<std::string>;
// Copy of one argument that keeps a null pointer apart from an empty string. The defaulted
// comparison lets whole argument lists be compared with EXPECT_EQ.
struct arg_view {
    opt name;
    opt value;
    bool operator==(const arg_view&) const = default;
};
// GoogleTest finds this by argument lookup and uses it in failure messages, so a null name or
// value shows as "<null>".
void PrintTo(const arg_view& a, std::ostream* os) {
    *os << (a.name ? *a.name : "<null>") << "=" << (a.value ? *a.value : "<null>");
}

opt text_of(const char* p) { return p != nullptr ? opt(p) : std::nullopt; }

// Follows the next pointers in list order, so comparing the result also checks the order of the
// arguments.
std::vector<arg_view> args_of(const kvx_elem& e) {
    std::vector<arg_view> out;
    for (const kvx_arg* a = e.args; a != nullptr; a = a->next) out.push_back({text_of(a->name), text_of(a->value)});
    return out;
}

// One text and what a single read of it must give. With result 0 the fields after it are not
// compared, since a failed read has to leave the element empty.
struct elem_case {
    const char* name;
    const char* text;
    int result;
    char kind;
    opt elem_name;
    // For an 'o' or 'm' element this is the text in brackets after the name. For a 'v' element it
    // is the value in parentheses.
    opt index;
    std::vector<arg_view> args;
};
void PrintTo(const elem_case& c, std::ostream* os) { *os << c.name; }

class KvxElement : public ::testing::TestWithParam<elem_case> {};

// Reads one element and compares each part of it. Text behind that element is ignored here;
// KvxText below covers reading on from the cursor.
TEST_P(KvxElement, ReadsFromText) {
    const elem_case& p = GetParam();
    testkit::scratch_dir dir;  // method names may be traced to the work directory
    elem_record o;
    const char* cursor = p.text;
    ASSERT_EQ(kvx_read_elem_str(&cursor, &o.e), p.result);
    // Some cases fail only after the name has been read, such as "mdo(a(b)". The name must be gone
    // by then as well, or a caller could take a half-read element for a good one.
    if (p.result == 0) {
        EXPECT_EQ(o.e.kind, 0);
        EXPECT_EQ(o.e.name, nullptr);
        EXPECT_EQ(o.e.args, nullptr);
        return;
    }
    EXPECT_EQ(o.e.kind, static_cast<std::uint16_t>(p.kind));
    EXPECT_EQ(text_of(o.e.name), p.elem_name);
    EXPECT_EQ(text_of(o.e.index), p.index);
    EXPECT_EQ(args_of(o.e), p.args);
    // Only a long body left in a file sets a stream and positions. Text input has neither, so they
    // keep their null and -1.
    EXPECT_EQ(o.e.stream, nullptr);
    EXPECT_EQ(o.e.body_start, -1);
}

const opt no_value = std::nullopt;

// An escape takes up to three decimal digits: \0651 gives character 65, 'A', followed by a plain
// '1'. An escaped ')' does not end the value, and a ')' met before any value text is skipped, so
// "()x)" gives "x". A value may also end at the line end or the end of the text. Blanks and
// comments may stand between name and '(', but a comment directly after 'v' fails.
INSTANTIATE_TEST_SUITE_P(
    Values, KvxElement,
    ::testing::Values(
        elem_case{"EscapeThreeDigits", "v n(a\\041b)", 1, 'v', "n", "a)b", {}},
        elem_case{"EscapedClose", "v n(a\\)b)", 1, 'v', "n", "a)b", {}},
        elem_case{"EscapeThenDigit", "v n(\\0651)", 1, 'v', "n", "A1", {}},
        elem_case{"EscapeTwoDigits", "v n(\\65)", 1, 'v', "n", "A", {}},
        elem_case{"BlanksTrimmed", "v n(  a b  )", 1, 'v', "n", "a b", {}},
        elem_case{"CloseBeforeText", "v n()x)", 1, 'v', "n", "x", {}},
        elem_case{"ValueToLineEnd", "v n(abc\nv m(x)", 1, 'v', "n", "abc", {}},
        elem_case{"ValueToEnd", "v n(abc", 1, 'v', "n", "abc", {}},
        elem_case{"BlankAfterName", "v  pocket \n ; note\n (start)", 1, 'v', "pocket", "start", {}},
        elem_case{"CommentAfterName", "vname;c\n(x)", 1, 'v', "name", "x", {}},
        elem_case{"EmptyValueFails", "v n(   )", 0, 0, no_value, no_value, {}},
        elem_case{"BadValueChar", "v n(a[b)", 0, 0, no_value, no_value, {}},
        elem_case{"EmptyNameFails", "v (x)", 0, 0, no_value, no_value, {}},
        elem_case{"CommentBeforeNameFails", "v;c\nn(x)", 0, 0, no_value, no_value, {}}));

// The first two cases share their text except for the leading "31:", which is no element kind and
// so fails. Index blanks are dropped, giving "12" for "[ 1 2 ]". Argument t keeps its blanks while
// n is trimmed, and empty brackets give a null value. A line end before the value text is skipped,
// but one after it fails, unlike in a 'v' value. For "oContour[7]( )   {" only the object is
// returned; the brace is an element of its own.
INSTANTIATE_TEST_SUITE_P(
    Objects, KvxElement,
    ::testing::Values(
        elem_case{"Line", "31: oL[12]( x[/1.5] y[/-2] )", 0, 0, no_value, no_value, {}},
        elem_case{"LineElement", "  oL[12]( x[/1.5] y[/-2] )", 1, 'o', "L", "12",
                  {{"x", "/1.5"}, {"y", "/-2"}}},
        elem_case{"Arc", "oA( o[-] x[/3/1] y[/4/0] )", 1, 'o', "A", no_value,
                  {{"o", "-"}, {"x", "/3/1"}, {"y", "/4/0"}}},
        elem_case{"IndexWithBlanks", "o L [ 1 2 ] ( )", 1, 'o', "L", "12", {}},
        elem_case{"TextArgKeepsBlanks", "oT( t[ a ] n[ a ] e[] )", 1, 'o', "T", no_value,
                  {{"t", " a "}, {"n", "a"}, {"e", no_value}}},
        elem_case{"ValueOnNextLine", "oT( n[\n  v ] )", 1, 'o', "T", no_value, {{"n", "v"}}},
        elem_case{"NameThenBlankThenValue", "oT( n  [v] )", 1, 'o', "T", no_value, {{"n", "v"}}},
        elem_case{"ArgWithoutValue", "oT( a b[1] )", 0, 0, no_value, no_value, {}},
        elem_case{"ValueEndsAtLineEnd", "oL( x[1.0\n] )", 0, 0, no_value, no_value, {}},
        elem_case{"BracketInArgList", "oL( [x] )", 0, 0, no_value, no_value, {}},
        elem_case{"SemicolonInArgName", "oL( x;[1] )", 0, 0, no_value, no_value, {}},
        elem_case{"UnclosedObject", "oL( x[1]", 0, 0, no_value, no_value, {}},
        elem_case{"CommentInArgList", "oL( ; c\n x[1] )", 1, 'o', "L", no_value, {{"x", "1"}}},
        elem_case{"Contour", "oContour[7]( )   {", 1, 'o', "Contour", "7", {}},
        elem_case{"OpenBrace", " {", 1, '{', no_value, no_value, {}},
        elem_case{"CloseBrace", "\n}", 1, '}', no_value, no_value, {}},
        elem_case{"CommentOnly", "; nothing\n", 0, 0, no_value, no_value, {}},
        elem_case{"Empty", "", 0, 0, no_value, no_value, {}},
        elem_case{"UnknownKind", "x", 0, 0, no_value, no_value, {}}));

// A body arrives as a single argument without a name, and CR LF inside it becomes a plain line
// feed. The end of the text may close a body that has some text, but an empty body or a bare '('
// inside it fails.
INSTANTIATE_TEST_SUITE_P(
    Methods, KvxElement,
    ::testing::Values(
        elem_case{"Body", "mdo[3](a b\r\nc)", 1, 'm', "do", "3", {{no_value, "a b\nc"}}},
        elem_case{"CloseBeforeBody", "mdo()x)", 1, 'm', "do", no_value, {{no_value, "x"}}},
        elem_case{"BodyToEnd", "mdo(x", 1, 'm', "do", no_value, {{no_value, "x"}}},
        elem_case{"OpenInBodyFails", "mdo(a(b)", 0, 0, no_value, no_value, {}},
        elem_case{"EmptyBodyFails", "mdo(", 0, 0, no_value, no_value, {}}));

// Each read moves the cursor behind the element it returned, and the same record is reused without
// clearing it in between. Elements need no line break between them.
TEST(KvxText, ReadsElementsInTurnAndStopsAtTheEnd) {
    elem_record o;
    const char* text = "vstart(plunge) oL[1]( x[/1] ) }";
    const char* cursor = text;
    ASSERT_EQ(kvx_read_elem_str(&cursor, &o.e), 1);
    EXPECT_EQ(o.e.kind, 'v');
    ASSERT_EQ(kvx_read_elem_str(&cursor, &o.e), 1);
    EXPECT_EQ(o.e.kind, 'o');
    ASSERT_EQ(kvx_read_elem_str(&cursor, &o.e), 1);
    EXPECT_EQ(o.e.kind, '}');
    EXPECT_EQ(kvx_read_elem_str(&cursor, &o.e), 0);
    // The cursor stays on the terminating zero, so another read gives 0 again and does not run
    // past the text.
    EXPECT_EQ(*cursor, '\0');
    EXPECT_EQ(kvx_read_elem_str(&cursor, &o.e), 0);
    EXPECT_EQ(kvx_read_elem_str(nullptr, &o.e), 0);
    EXPECT_EQ(kvx_read_elem_str(&cursor, nullptr), 0);
    kvx_elem_clear(nullptr);
}

// Trimming works in place and takes only spaces from both ends; blanks inside the text stay.
TEST(KvxText, TrimBlanks) {
    char a[] = "  a \t b  ";
    str_trim_blanks(a);
    EXPECT_STREQ(a, "a \t b");
    // A tab is not a blank here, so it also shields the space next to it and the text stays
    // unchanged.
    char b[] = "\t x\t";
    str_trim_blanks(b);
    EXPECT_STREQ(b, "\t x\t");
    char c[] = "   ";
    str_trim_blanks(c);
    EXPECT_STREQ(c, "");
    str_trim_blanks(nullptr);
}

// A std::string, so that the cases below can join text to it with + and cut it with substr.
const std::string maker = kvx_maker_line;

// One file content and whether opening must accept it. The version numbers are compared only for
// accepted files.
struct header_case {
    const char* name;
    std::string content;
    bool accepted;
    int major, minor;
};
void PrintTo(const header_case& c, std::ostream* os) { *os << c.name; }

class KvxHeader : public ::testing::TestWithParam<header_case> {};

// Opening also reads the header, so a refused header shows as a null file. Accepted cases must
// carry the content line "Geometry", because that is checked for each of them.
TEST_P(KvxHeader, Acceptance) {
    const header_case& p = GetParam();
    testkit::scratch_dir dir;
    testkit::write_file("f.kvx", p.content);
    kvx_header h{};
    std::FILE* f = kvx_file_open("f.kvx", &h);
    EXPECT_EQ(f != nullptr, p.accepted);
    if (f != nullptr) {
        EXPECT_EQ(h.version_major, p.major);
        EXPECT_EQ(h.version_minor, p.minor);
        EXPECT_STREQ(h.content, "Geometry");
        kvx_file_close(f);
    }
    // Runs for refused files too, where reading may have stopped with part of the header filled
    // in.
    kvx_header_clear(&h);
}

// Of the versions tried, 0.7 and 1.0 pass while 1.1 and 2.0 do not; a version that is no number
// counts as 0.0 and passes. 65536.0 must be refused: cut to 16 bits its major number would become
// 0 and be accepted. Empty lines before the maker line and blanks around lines do no harm. The
// producer line may be absent, the content line may not.
INSTANTIATE_TEST_SUITE_P(
    Cases, KvxHeader,
    ::testing::Values(
        header_case{"Standard", maker + "\nkVX-Version: 1.0\nGeometry\nprog\n\n", true, 1, 0},
        header_case{"EmptyLinesAndTrailingBlanks",
                    "\n\n" + maker + "  \t\r\n  kVX-Version: 1.0\r\nGeometry \r\nprog\r\n", true, 1, 0},
        header_case{"MakerChanged", "X" + maker.substr(1) + "\nkVX-Version: 1.0\nGeometry\nprog\n",
                    false, 0, 0},
        header_case{"Version11", maker + "\nkVX-Version: 1.1\nGeometry\nprog\n", false, 0, 0},
        header_case{"Version20", maker + "\nkVX-Version: 2.0\nGeometry\nprog\n", false, 0, 0},
        header_case{"Version07", maker + "\nkVX-Version: 0.7\nGeometry\nprog\n", true, 0, 7},
        header_case{"VersionText", maker + "\nkVX-Version: x\nGeometry\nprog\n", true, 0, 0},
        header_case{"VersionWrapsNot", maker + "\nkVX-Version: 65536.0\nGeometry\n", false, 0, 0},
        header_case{"MissingPrefix", maker + "\nVersion: 1.0\nGeometry\nprog\n", false, 0, 0},
        header_case{"NoProducer", maker + "\nkVX-Version: 1.0\nGeometry", true, 1, 0},
        header_case{"NoContent", maker + "\nkVX-Version: 1.0\n", false, 0, 0},
        header_case{"Empty", "", false, 0, 0}));

// The second file is valid, so the null header alone causes that refusal. Neither call returns a
// file that would need closing.
TEST(KvxFile, MissingFileAndNullHeader) {
    testkit::scratch_dir dir;
    kvx_header h{};
    EXPECT_EQ(kvx_file_open("missing.kvx", &h), nullptr);
    testkit::write_file("f.kvx", maker + "\nkVX-Version: 1.0\nGeometry\nprog\n");
    EXPECT_EQ(kvx_file_open("f.kvx", nullptr), nullptr);
}

// Places one body exactly at the length limit and one a single character above it. The first must
// come back in memory, the second only as positions in the open file.
TEST(KvxFile, BodyElementsAndLongMethodBody) {
    testkit::scratch_dir dir;
    const std::string kept(kvx_body_kept_max, 'k');
    const std::string long_body(kvx_body_kept_max + 1, 'l');
    const std::string head = maker + "\nkVX-Version: 1.0\nGeometry\nprog\n\n";
    const std::string text = head + "oContour( ) {\n  oL( x[/1] )\n}\nmkeep (" + kept + ")\nmbig(" +
                             long_body + ")\nvafter(1)\n";
    // The expected positions are searched in this string, so the file must hold it byte for byte.
    testkit::write_file("f.kvx", text);
    kvx_header h{};
    std::FILE* f = kvx_file_open("f.kvx", &h);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(h.producer, "prog");
    elem_record o;
    std::string kinds;
    while (kvx_read_elem(f, &o.e) == 1) {
        kinds += static_cast<char>(o.e.kind);
        if (o.e.kind != 'm') continue;
        if (std::string(o.e.name) == "keep") {
            ASSERT_NE(o.e.args, nullptr);
            EXPECT_EQ(std::string(o.e.args->value), kept);
            EXPECT_EQ(o.e.stream, nullptr);
        } else {
            // A null argument list together with a stream marks a body left in the file. This loop
            // never reads that body, yet the next read must still find "vafter".
            EXPECT_EQ(o.e.args, nullptr);
            EXPECT_EQ(o.e.stream, f);
            const auto open = text.find("mbig(") + 5;
            EXPECT_EQ(o.e.body_start, static_cast<std::int32_t>(open));
            // The end counts the closing ')': with the body starting at offset p and n characters
            // long, ')' is at p + n and the end is p + n + 1.
            EXPECT_EQ(o.e.body_end, static_cast<std::int32_t>(open + long_body.size() + 1));
        }
    }
    EXPECT_EQ(kinds, "o{o}mmv");
    kvx_file_close(f);
    kvx_header_clear(&h);
    // "keep" was ended by a blank, so it is traced; "big" was ended by '('.
    EXPECT_EQ(testkit::read_file(kvx_method_trace_file), " methode = 'keep'\n");
}

// Text has no stream in which a long body could stay, so one character above the limit makes the
// read fail.
TEST(KvxText, LongBodyInTextFails) {
    elem_record o;
    const std::string text = "mbig(" + std::string(kvx_body_kept_max + 1, 'x') + ")";
    const char* cursor = text.c_str();
    EXPECT_EQ(kvx_read_elem_str(&cursor, &o.e), 0);
}

// The name "| stdin" selects standard input, which closing must leave open for its other users.
// The read after the close proves that. The content "temporary" also shows that opening does not
// insist on "Geometry".
TEST(KvxFile, StandardInputStaysOpen) {
    testkit::scratch_dir dir;
    testkit::write_file("in.kvx", maker + "\nkVX-Version: 1.0\ntemporary\nprog\n\nvx(1)\n");
    // The redirection lasts for the rest of the process; it is not undone when the test ends.
    ASSERT_NE(std::freopen("in.kvx", "rb", stdin), nullptr);
    kvx_header h{};
    std::FILE* f = kvx_file_open("| stdin", &h);
    ASSERT_EQ(f, stdin);
    EXPECT_STREQ(h.content, "temporary");
    kvx_file_close(f);
    elem_record o;
    EXPECT_EQ(kvx_read_elem(stdin, &o.e), 1);
    EXPECT_STREQ(o.e.index, "1");
    kvx_header_clear(&h);
}

// Damages valid texts and checks that the reader ends, stays inside the text and reports only
// known kinds. Whether a damaged text is accepted does not matter.
TEST(KvxFuzz, MutatedElementText) {
    testkit::scratch_dir dir;
    const std::vector<std::string> corpus = {
        "oL[1]( x[/1.5] y[/2] ) oA( o[+] x[/1/0] y[/0/1] ) vfull(start) }",
        "v n(a\\041b\\65) ; c\n mdo[3](body\r\n) { oT( t[ a ] n[] ) }",
    };
    // A list of single characters has no terminating zero, so sizeof below counts exactly the
    // characters that may be inserted.
    const char special[] = {'(', ')', '[', ']', '\\', ';', '\n', '\r', ' ', 26, 'o', 'v', 'm', '{', '}'};
    // The fixed seed and the plain remainders, in place of library distributions, give the same
    // texts on every platform.
    std::mt19937 rng(4140u);
    for (int round = 0; round < 2000; ++round) {
        std::string s = corpus[static_cast<std::size_t>(round) % corpus.size()];
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            const std::size_t pos = rng() % (s.size() + 1);
            switch (rng() % 3) {
                // Replacement codes run from 1 to 255, since a zero would cut the C string short.
                // A position equal to the size is valid only for inserting, so the other two edits
                // then do nothing.
                case 0: if (pos < s.size()) s[pos] = static_cast<char>(1 + rng() % 255); break;
                case 1: s.insert(pos, 1, special[rng() % sizeof special]); break;
                default: if (pos < s.size()) s.erase(pos, 1 + rng() % 5); break;
            }
        }
        elem_record o;
        const char* cursor = s.c_str();
        int reads = 0;
        while (kvx_read_elem_str(&cursor, &o.e) == 1) {
            ASSERT_TRUE(o.e.kind == 'o' || o.e.kind == 'v' || o.e.kind == 'm' || o.e.kind == '{' ||
                        o.e.kind == '}');
            ASSERT_LE(cursor, s.c_str() + s.size());
            // Guards against a read that succeeds without moving on. The longer text has 64
            // characters and six insertions make at most 70, so a reader that uses up at least one
            // character per element stays below 100.
            ASSERT_LT(++reads, 100);
        }
    }
}

}  // namespace
}  // namespace tarnwick
