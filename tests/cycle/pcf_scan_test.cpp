// Parameter files: the scanner's grammar case by case, the list rules (newest first, repeated
// names replaced in place with the new flag), the definitions-then-call-file order, standard
// input, unreadable files and overlong values.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cycle/base/mem.h"
#include "cycle/base/param_list.h"
#include "cycle/base/pcf_scan.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using pcf_entries = std::vector<std::pair<std::string, std::string>>;

// Copies the texts into strings in list order, head first, so the result can be compared as a
// whole and stays valid when the list is freed. A null list gives an empty vector, which is what a
// file of comments must produce.
pcf_entries pcf_list_entries(const param_list* list) {
    pcf_entries out;
    for (const param_list* n = list; n != nullptr; n = n->next) out.emplace_back(n->name, n->value);
    return out;
}

struct scan_case {
    // Becomes part of the test's name through the lambda at the end of the instantiation, so it
    // must be unique and hold only letters, digits and underscores.
    const char* name;
    std::string text;
    pcf_entries expected;  // in list order: newest name first
};
// googletest finds this overload by argument type and prints the case name on a failure, instead
// of dumping the bytes of the structure.
void PrintTo(const scan_case& c, std::ostream* os) { *os << c.name; }

class PcfScan : public ::testing::TestWithParam<scan_case> {};

// The scratch directory has to exist before the file is written, since both the write and the load
// use a bare relative name. Starting from a null list means that the entries can only come from
// the file.
TEST_P(PcfScan, FileGivesEntries) {
    const scan_case& tc = GetParam();
    testkit::scratch_dir dir;
    testkit::write_file("job.pcf", tc.text);
    param_list_owner l(param_file_load(nullptr, "job.pcf", param_from_call_file));
    EXPECT_EQ(pcf_list_entries(l.get()), tc.expected);
}

// Expected lists run backwards through the file, because a new name goes in front. For "a := 1, b
// := 2, a := 3" the list is first a, then b a; the third line changes a where it stands, giving
// b=2, a=3. A ">" set apart by a blank joins the next value, blank lines skipped, while "x>" just
// ends the value at x. The split literal "\x1a" "b" is needed because b is a hex digit and would
// otherwise be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Grammar, PcfScan,
    ::testing::Values(
        scan_case{"WriterLayout", "; comment\n  speed      :=  10\n  path       :=  \"a/b\"\n",
                  {{"path", "a/b"}, {"speed", "10"}}},
        scan_case{"QuotedBlankAndSemicolon", "a := \"x y;z\"\n", {{"a", "x y;z"}}},
        scan_case{"QuotedEscapes", "a := \"x\\ty\\\\z\\\"q\\w\\b\\n\\r\"\n",
                  {{"a", "x\ty\\z\"qw\b\n\r"}}},
        scan_case{"CommentAfterValue", "a := 5 ; five\nb := 6\n", {{"b", "6"}, {"a", "5"}}},
        scan_case{"TrailingWordsIgnored", "a := 5 more words\nb := 6\n",
                  {{"b", "6"}, {"a", "5"}}},
        scan_case{"SemicolonEndsValue", "a := 5;x\nb := 6\n", {{"b", "6"}, {"a", "5"}}},
        scan_case{"Continuation", "a := part1 >\n\n   part2\nb := 1\n",
                  {{"b", "1"}, {"a", "part1part2"}}},
        scan_case{"ContinuationAfterCommentQuoted", "a := p1 > ; more\n  \"p 2\"\n",
                  {{"a", "p1p 2"}}},
        scan_case{"GreaterDirectlyAfterValueEnds", "a := x>\nb := y\n", {{"b", "y"}, {"a", "x"}}},
        scan_case{"NameWithoutAssignEndsFile", "a := 1\nname value\nb := 2\n", {{"a", "1"}}},
        scan_case{"AssignWithNothingEndsFile", "a := 1\nname :=\nb := 2\n", {{"a", "1"}}},
        scan_case{"ColonEqualsApartEndsFile", "a := 1\nb : = 2\nc := 3\n", {{"a", "1"}}},
        scan_case{"CtrlZEndsFile", "a := 1\n\x1a\nb := 2\n", {{"a", "1"}}},
        scan_case{"CtrlZAfterValueEndsFile", "a := 1\x1a" "b := 2\n", {{"a", "1"}}},
        scan_case{"CrLf", "a := 1\r\nb := \"x\"\r\nc := 3", {{"c", "3"}, {"b", "x"}, {"a", "1"}}},
        scan_case{"DuplicateNameReplacedInPlace", "a := 1\nb := 2\na := 3\n",
                  {{"b", "2"}, {"a", "3"}}},
        scan_case{"EmptyQuotedValueSkipped", "a := \"\"\nb := 2\n", {{"b", "2"}}},
        scan_case{"CommentsAndBlankLinesOnly", "; one\n\n   ; two\r\n\t\n", {}},
        scan_case{"QuotedName", "\"my name:x\" := v\n", {{"my name:x", "v"}}},
        scan_case{"NameKeepsQuotesAndEquals", "a\"b=c := v\n", {{"a\"b=c", "v"}}},
        scan_case{"BlanksAndTabsAroundAssign", "a \t := \t v\n", {{"a", "v"}}},
        scan_case{"CharAfterClosingQuoteConsumed", "a := \"xy\"z ; c\nb := \"q\"w\n",
                  {{"b", "q"}, {"a", "xy"}}},
        scan_case{"LineEndInsideQuotesEndsValue", "a := \"xy\nb := 1\n", {{"b", "1"}, {"a", "xy"}}},
        scan_case{"ValueAtEndOfFile", "a := 5", {{"a", "5"}}},
        scan_case{"NamesAreCaseSensitive", "a := 1\nA := 2\n", {{"A", "2"}, {"a", "1"}}}),
    [](const ::testing::TestParamInfo<scan_case>& p) { return std::string(p.param.name); });

TEST(PcfFile, CallFileReplacesDefinitionsWithItsFlag) {
    testkit::scratch_dir dir;
    testkit::write_file("cyc.def", "speed := 10\nfeed := 1\n");
    testkit::write_file("job.pcf", "speed := 20\n");
    param_list_owner l(param_file_load(nullptr, "cyc.def", param_from_def_file));
    // The loader takes the list over and returns its head, so the owner must let go with release()
    // before the call and take the result back afterwards. Otherwise two owners would hold one
    // list.
    l.reset(param_file_load(l.release(), "job.pcf", param_from_call_file));
    // speed was loaded first and so lies behind feed; the call file changes its value to 20
    // without moving it to the front.
    ASSERT_EQ(pcf_list_entries(l.get()), (pcf_entries{{"feed", "1"}, {"speed", "20"}}));
    std::uint16_t flag = 0;
    // The value comes back as a text of the caller's own, freed with sys_free below, and the
    // source flag is written through the third argument.
    char* v = param_get(l.get(), "speed", &flag);
    EXPECT_STREQ(v, "20");
    EXPECT_EQ(flag, param_from_call_file);
    sys_free(v);
    v = param_get(l.get(), "feed", &flag);
    // feed appears only in the definitions, so loading the call file must not touch its flag.
    EXPECT_EQ(flag, param_from_def_file);
    sys_free(v);
}

TEST(PcfFile, UnreadableFileLeavesListUnchanged) {
    testkit::scratch_dir dir;
    param_list_owner l(param_set(nullptr, "a", "1", param_from_module));
    param_list* before = l.get();
    l.reset(param_file_load(l.release(), "missing.pcf", param_from_call_file));
    // Comparing the head pointer as well as the entries shows that the same list came back, not an
    // equal copy of it.
    EXPECT_EQ(l.get(), before);
    EXPECT_EQ(pcf_list_entries(l.get()), (pcf_entries{{"a", "1"}}));
    // A name that begins with a bar but does not name standard input counts as unreadable and is
    // not looked for as input.
    l.reset(param_file_load(l.release(), "|other", param_from_call_file));
    EXPECT_EQ(l.get(), before);
}

TEST(PcfFile, StandardInputIsReadAndLeftOpen) {
    testkit::scratch_dir dir;
    testkit::write_file("in.pcf", "a := 1\nb := 2\n");
    // Redirects the stdin of the whole test process to the file. Without a valid stream the checks
    // below would mean nothing, hence the assert.
    ASSERT_NE(std::freopen("in.pcf", "rb", stdin), nullptr);
    param_list_owner l(param_file_load(nullptr, "| stdin", param_from_call_file));
    EXPECT_EQ(pcf_list_entries(l.get()), (pcf_entries{{"b", "2"}, {"a", "1"}}));
    // fcntl gives -1 for a closed descriptor, so this fails if the loader closed standard input
    // the way it closes files it opened itself.
    EXPECT_NE(fcntl(STDIN_FILENO, F_GETFD), -1);
    // Going back to the start also clears the end-of-file state left by the scan; reading the
    // first byte again then proves that the stream itself is still usable.
    std::rewind(stdin);
    EXPECT_EQ(std::fgetc(stdin), 'a');
}

TEST(PcfFile, OverlongTextsAreCut) {
    testkit::scratch_dir dir;
    const std::string long_value(pcf_text_max + 1000, 'v');
    const std::string long_name(pcf_text_max + 5, 'n');
    // The value is 1000 characters too long and the name 5. What is cut off must be consumed as
    // well: if the rest stayed in the stream it would be scanned as further text and the following
    // entries would be lost or changed.
    testkit::write_file("job.pcf", "a := " + long_value + "\n" + long_name + " := 1\nb := 2\n");
    param_list_owner l(param_file_load(nullptr, "job.pcf", param_from_call_file));
    const pcf_entries got = pcf_list_entries(l.get());
    // Exactly three entries, newest first: b at 0, the long name at 1 and a with the long value at
    // 2. The assert guards the indexing below.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].second, std::string(pcf_text_max, 'v'));
    EXPECT_EQ(got[1].first, std::string(pcf_text_max, 'n'));
    EXPECT_EQ(got[0], (std::pair<std::string, std::string>{"b", "2"}));
}

TEST(PcfFile, PairScanHandsOverTextsAndStopsAtEnd) {
    testkit::scratch_dir dir;
    testkit::write_file("job.pcf", "a := 1\n");
    std::FILE* f = std::fopen("job.pcf", "rb");
    ASSERT_NE(f, nullptr);
    param_pair pair;
    ASSERT_EQ(param_pair_read(f, &pair), 1);
    EXPECT_STREQ(pair.name, "a");
    EXPECT_STREQ(pair.value, "1");
    // At the end of the file the call returns 0 and sets both pointers to null, so a caller can't
    // mistake the texts of the last pair for new ones.
    EXPECT_EQ(param_pair_read(f, &pair), 0);
    EXPECT_EQ(pair.name, nullptr);
    EXPECT_EQ(pair.value, nullptr);
    EXPECT_EQ(param_pair_read(nullptr, &pair), 0);
    std::fclose(f);
}

TEST(ParamList, AddPairTakesTextsOver) {
    param_list_owner l;
    param_pair p{str_dup("a"), str_dup("1")};
    // A new name moves both texts into the list and nulls them in the pair, so each text has one
    // owner and nothing is left to free here.
    l.reset(param_add_pair(nullptr, &p, param_from_def_file));
    EXPECT_EQ(p.name, nullptr);
    EXPECT_EQ(p.value, nullptr);
    l.reset(param_set(l.release(), "b", "2", param_from_module));
    // An existing name takes the value only; the pair keeps its name text.
    param_pair q{str_dup("a"), str_dup("3")};
    l.reset(param_add_pair(l.release(), &q, param_from_call_file));
    EXPECT_STREQ(q.name, "a");
    EXPECT_EQ(q.value, nullptr);
    // The list already had its own "a", so this copy still belongs to the pair and is freed by the
    // test.
    sys_free(q.name);
    EXPECT_EQ(pcf_list_entries(l.get()), (pcf_entries{{"b", "2"}, {"a", "3"}}));
    // b was added in front, so the changed entry a is the second node.
    EXPECT_EQ(l->next->flag, param_from_call_file);
    // Empty texts leave list and pair alone.
    param_pair e{str_dup("c"), str_dup("")};
    param_list* before = l.get();
    // The call uses get() and not release() because the list is expected back unchanged and l goes
    // on owning it.
    EXPECT_EQ(param_add_pair(l.get(), &e, 0), before);
    EXPECT_NE(e.name, nullptr);
    EXPECT_NE(e.value, nullptr);
    sys_free(e.name);
    sys_free(e.value);
}

TEST(ParamList, SetKeepsPositionAndTakesNewFlag) {
    param_list_owner l(param_set(nullptr, "x", "1", param_from_def_file));
    l.reset(param_set(l.release(), "y", "2", param_from_def_file));
    l.reset(param_set(l.release(), "x", "9", param_from_pocket_writer));
    // An empty value adds no entry, and neither does the empty name after it. The head is still
    // returned in both cases, so the owner can take it back as usual.
    l.reset(param_set(l.release(), "z", "", param_from_module));
    l.reset(param_set(l.release(), "", "3", param_from_module));
    EXPECT_EQ(pcf_list_entries(l.get()), (pcf_entries{{"y", "2"}, {"x", "9"}}));
    EXPECT_EQ(l->next->flag, param_from_pocket_writer);
    EXPECT_EQ(param_get(l.get(), "X"), nullptr);
}

}  // namespace
}  // namespace tarnwick
