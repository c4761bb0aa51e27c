// The keyword block: the table's shape (rows, aliases, kinds, field sizes, defaults), the two
// ways of filling the block from keyword files, the keyword-list reader, the dump against a
// golden file, and the scaling of length fields. The block is process-wide: every test that
// depends on its contents starts from the defaults with reset_block().
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "cycle/base/numfmt.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Exercises the keyword table and the code around it through the block the table points into. Most
// input tests write a small keyword file, send it through cfg_read_file or through cfg_file_load
// and cfg_apply_list, and read the field back as text through the row's own storage pointer. The
// dump tests compare written files with a golden copy or with each other. Besides the block, the
// boundary-name list and the full-dump switch outlive a test; this function restores neither, so
// tests that need an empty name list also read a missing file.
void reset_block() {
    g_cfg_block = cfg_block_record{};
    // The boundary name has its own storage outside g_cfg_block, so clearing the block alone would
    // leave the last *HBND value behind.
    g_cfg_hbnd = cfg_text<cfg_name_size>{};
}

// A failed lookup records a test failure and then falls back to row 0. Without the clamp, -1 would
// turn into a huge unsigned index and the test would read outside the table.
const cfg_keyword& cfg_row_of(const char* keyword) {
    const int i = cfg_keyword_find(keyword);
    EXPECT_GE(i, 0) << keyword;
    return cfg_keyword_table[static_cast<std::size_t>(std::max(i, 0))];
}

// %g keeps six significant digits, so whole values print without a fraction: 100.0 gives "100" and
// -100000.0 gives "-100000". Expected strings have to be written in that form.
std::string g(double x) {
    char b[64];
    std::snprintf(b, sizeof b, "%g", x);
    return b;
}

// The stored value of a keyword's field as text.
std::string field_text(const char* keyword) {
    const cfg_keyword& r = cfg_row_of(keyword);
    // The cast must match the row's storage type, because the table holds untyped pointers.
    // Reading an int16 field as int32 would take in two bytes that do not belong to it.
    switch (r.type) {
        case cfg_storage::int16: return std::to_string(*static_cast<const std::int16_t*>(r.storage));
        case cfg_storage::int32: return std::to_string(*static_cast<const std::int32_t*>(r.storage));
        case cfg_storage::real: return g(*static_cast<const double*>(r.storage));
        case cfg_storage::triple: {
            // A triple is three doubles in a row, and the row points at the first.
            const auto* v = static_cast<const double*>(r.storage);
            return g(v[0]) + " " + g(v[1]) + " " + g(v[2]);
        }
        case cfg_storage::text: return static_cast<const char*>(r.storage);
    }
    // Reached when a row has a storage type outside the cases above; the text then fails the
    // caller's comparison.
    return "?";
}

// For a line without a blank, find gives npos and substr returns the whole line, so a keyword that
// stands alone still comes back complete.
std::string first_word(const std::string& line) { return line.substr(0, line.find(' ')); }

TEST(CfgTable, RowsAliasesAndKinds) {
    // The table ends with a row whose keyword is null, so the rows can be counted without relying
    // on cfg_keyword_count.
    std::size_t rows = 0;
    while (cfg_keyword_table[rows].keyword != nullptr) ++rows;
    EXPECT_EQ(rows, 365u);
    EXPECT_STREQ(cfg_keyword_table[0].keyword, "*APPROX");
    EXPECT_STREQ(cfg_keyword_table[364].keyword, "*MASK_CLIP");

    // Aliases: later rows that share the storage of an earlier one.
    std::map<const void*, std::string> first;
    // Pairs of (later keyword, first keyword with the same storage).
    std::set<std::pair<std::string, std::string>> aliases;
    std::set<std::string> names;
    for (std::size_t i = 0; i < rows; ++i) {
        const cfg_keyword& r = cfg_keyword_table[i];
        std::string upper = r.keyword;
        // Lookup ignores case, so names are compared in upper case. Two rows that differ in case
        // alone would hide one another, and the later one could not be found.
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        EXPECT_TRUE(names.insert(upper).second) << r.keyword;
        EXPECT_EQ(cfg_keyword_find(r.keyword), static_cast<int>(i));
        // emplace keeps the first keyword seen for a storage address and reports later ones as not
        // fresh. *ZANGLE comes first, so *SLOPE_ANGLE is recorded as the pair (*SLOPE_ANGLE,
        // *ZANGLE).
        auto [it, fresh] = first.emplace(r.storage, r.keyword);
        if (!fresh) aliases.emplace(r.keyword, it->second);
    }
    // Compared as a whole set, so a row that shares storage by mistake fails the test just as a
    // lost alias does.
    const std::set<std::pair<std::string, std::string>> expected_aliases = {
        {"*INCH", "*INCH_MODE"},          {"*RGB_G0", "*G0_COLOR_RGB"},
        {"*RGB_G1", "*G1_COLOR_RGB"},     {"*SLOPE_ANGLE", "*ZANGLE"},
        {"*COLL_CHECK", "*COLL_CHECK_5AX"}, {"*TILT_MODE", "*TILT_STRATEGY"},
        {"*TILT_OFFSET", "*OFFSET_5AX"},  {"*HEAD_DIAMETER1", "*DIAMETER4"},
        {"*HEAD_DIAMETER2", "*DIAMETER3"}, {"*HEAD_LENGTH1", "*LENGTH4"},
        {"*HEAD_LENGTH2", "*LENGTH3"},    {"*COMMENT", "*A1"},
        {"*BOUND_KVX", "*MILL_KVX"},      {"*BOUND_BND", "*MILL_BND"},
        {"*BOUND_3DF", "*MILL_3DF"}};
    EXPECT_EQ(aliases, expected_aliases);

    // Text rows whose value is a single word. The parse kind of the other rows follows from their
    // storage type, with two text rows named as exceptions below.
    const std::set<std::string> word_rows = {"*APPROX_SEL", "*RIF_NAME", "*RIF_INNAME",
                                             "*LOC_DIR",    "*3DF_DIR",  "*RIF_DIR",
                                             "*TMP_DIR",    "*HBND"};
    for (std::size_t i = 0; i < rows; ++i) {
        const cfg_keyword& r = cfg_keyword_table[i];
        SCOPED_TRACE(r.keyword);
        const std::string k = r.keyword;
        // Holds for int16, int32 and real rows. Triples and text replace it below.
        cfg_parse want = cfg_parse::number;
        if (r.type == cfg_storage::triple) want = cfg_parse::three_numbers;
        if (r.type == cfg_storage::text) {
            // *DLL_DIR is a text row with the number kind. It still gets its text: the input cases
            // below show the file route storing the first word, "/x" from "/x y".
            want = word_rows.count(k) != 0   ? cfg_parse::word
                   : k == "*BND_LAYER"       ? cfg_parse::no_blanks
                   : k == "*DLL_DIR"         ? cfg_parse::number
                                             : cfg_parse::no_leading_blanks;
            std::size_t size = cfg_text_size;
            // Matches short names with a digit after *A or *Z, such as *A1. *AXS has a letter in
            // that place and is therefore named separately, and *COMMENT shares the storage of
            // *A1, so its size must agree.
            if ((k.size() <= 4 && (k[1] == 'A' || k[1] == 'Z') && std::isdigit(k[2])) ||
                k == "*AXS" || k == "*COMMENT") {
                size = cfg_note_size;
            }
            if (k == "*MOD_NAME" || k == "*SET_NAME" || k == "*PRG_DIR" || k == "*BND_NAME" ||
                k == "*HBND") {
                size = cfg_name_size;
            }
            EXPECT_EQ(r.size, size);
        }
        EXPECT_EQ(r.kind, want);
    }
    EXPECT_NE(cfg_row_of("*HBND").storage, nullptr);
    // Half-open range check: the address must not lie between the start of the block and one past
    // its end. This is why reset_block clears that storage separately.
    EXPECT_FALSE(cfg_row_of("*HBND").storage >= static_cast<const void*>(&g_cfg_block) &&
                 cfg_row_of("*HBND").storage < static_cast<const void*>(&g_cfg_block + 1));
}

// Samples defaults of several storage types. The alias *SLOPE_ANGLE must show the same 80 as
// *ZANGLE, since both read one field.
TEST(CfgTable, DefaultsAndLookup) {
    reset_block();
    const std::map<std::string, std::string> defaults = {
        {"*FRRADIUS", "4"},          {"*SICHEBENE", "100"},     {"*STARTPT", "0 0 -100000"},
        {"*MOD_NAME", "CORVADINE"},  {"*SET_NAME", "1"},        {"*BND_LAYER", "VARN_CVBND"},
        {"*ZCONDITION", "2"},        {"*ZANGLE", "80"},         {"*SLOPE_ANGLE", "80"},
        {"*REF_ALLOWANCE", "-1"},    {"*AXS", "NONE"},          {"*TILT_CURVE", "."},
        {"*MAXFACES", "10000"},      {"*COMP_AXVAL", "0.0001"}, {"*G1_COLOR_RGB", "1 1 0"},
        {"*AUTO_CRANGE90", "12.5"},  {"*CHECK_ZLIFT", "-1"},    {"*MASK_CLIP", "0"},
        {"*APPROX", ""}};
    for (const auto& [k, v] : defaults) EXPECT_EQ(field_text(k.c_str()), v) << k;
    EXPECT_EQ(cfg_keyword_find("*frRadius"), cfg_keyword_find("*FRRADIUS"));
    EXPECT_EQ(cfg_keyword_find("*NOT_THERE"), -1);
    // The star is part of the keyword, so the bare name is not found.
    EXPECT_EQ(cfg_keyword_find("FRRADIUS"), -1);
    EXPECT_EQ(cfg_keyword_find(nullptr), -1);
}

// One keyword file with the result expected from each route. The two results differ where the
// routes treat blanks and tabs differently.
struct input_case {
    const char* name;
    std::string text;      // keyword file contents
    const char* keyword;   // field to look at
    std::string via_file;  // after cfg_read_file
    std::string via_list;  // after cfg_file_load + cfg_apply_list
};
// gtest finds this by argument lookup and prints the case name in place of the struct's raw bytes.
void PrintTo(const input_case& c, std::ostream* os) { *os << c.name; }

class CfgInput : public ::testing::TestWithParam<input_case> {};

TEST_P(CfgInput, FileAndListStoreTheValue) {
    const input_case& tc = GetParam();
    testkit::scratch_dir dir;
    testkit::write_file("job.CFG", tc.text);
    reset_block();
    ASSERT_EQ(cfg_read_file("job.CFG"), 1);
    EXPECT_EQ(field_text(tc.keyword), tc.via_file);
    // Clears the first route's result; otherwise the list route could store nothing and still pass
    // on the old value.
    reset_block();
    param_list_owner l(cfg_file_load(nullptr, "job.CFG", param_from_call_file));
    EXPECT_EQ(cfg_apply_list(l.get()), 1);
    EXPECT_EQ(field_text(tc.keyword), tc.via_list);
}

// Reals cut to integers drop the fraction towards zero: 2.9 gives 2 and -2.9 gives -2. *FRTYP is
// 16 bits wide, so 1e9 stops at 32767, while *MAXFACES holds 123456. A triple given one number
// keeps its other two, here the default zeros. The routes part on text: the list reader has
// already turned tabs into blanks and dropped trailing ones, and the list route does not cut a
// word value at its first blank, so *TMP_DIR becomes "/tmp/my" from the file but "/tmp/my dir"
// from the list.
INSTANTIATE_TEST_SUITE_P(
    Lines, CfgInput,
    ::testing::Values(
        input_case{"LowerCaseKeyword", "*frradius 6\n", "*FRRADIUS", "6", "6"},
        input_case{"AliasInch", "*INCH 1\n", "*INCH_MODE", "1", "1"},
        input_case{"IntTruncatesUp", "*FRTYP 2.9\n", "*FRTYP", "2", "2"},
        input_case{"IntTruncatesDown", "*FRTYP -2.9\n", "*FRTYP", "-2", "-2"},
        input_case{"IntClampsOutOfRange", "*FRTYP 1e9\n", "*FRTYP", "32767", "32767"},
        input_case{"LongTruncates", "*MAXFACES 123456.9\n", "*MAXFACES", "123456", "123456"},
        input_case{"Triple", "*NCKO_X 0 1 0\n", "*NCKO_X", "0 1 0", "0 1 0"},
        input_case{"TripleMissingNumbersKept", "*NCKO_X 5\n", "*NCKO_X", "5 0 0", "5 0 0"},
        input_case{"CommentAfterValue", "*FRRADIUS 5 # five\n", "*FRRADIUS", "5", "5"},
        input_case{"LastLineWins", "*FRRADIUS 5\n*FRRADIUS 7\n", "*FRRADIUS", "7", "7"},
        input_case{"UnknownKeywordIgnored", "*NOPE 3\n*SICHDIST 9\n", "*SICHDIST", "9", "9"},
        input_case{"WordKindCutAtBlankFromFile", "*TMP_DIR /tmp/my dir\n", "*TMP_DIR",
                   "/tmp/my", "/tmp/my dir"},
        input_case{"FirstWordKindZeroText", "*DLL_DIR /x y\n", "*DLL_DIR", "/x", "/x y"},
        input_case{"LeadingBlanksDropped", "*APPROX   my text  \n", "*APPROX", "my text  ",
                   "my text"},
        input_case{"TabsKeptInFileBlanksInList", "*APPROX\ta\t\tb\n", "*APPROX", "a\t\tb",
                   "a  b"},
        input_case{"AllBlanksRemoved", "*BND_LAYER a b  c\n", "*BND_LAYER", "abc", "abc"},
        input_case{"KeywordAloneText", "*APPROX\n", "*APPROX", "", ""},
        input_case{"KeywordAloneNumber", "*FRRADIUS\n", "*FRRADIUS", "0", "0"},
        input_case{"BlanksBeforeKeyword", "   *APPROX abc\n", "*APPROX", "abc", "abc"},
        input_case{"CrLfLines", "*APPROX x y\r\n*FRRADIUS 3\r\n", "*APPROX", "x y", "x y"},
        input_case{"NumberPrefixOnly", "*FRRADIUS 2.5mm\n", "*FRRADIUS", "2.5", "2.5"},
        input_case{"NotANumber", "*FRRADIUS abc\n", "*FRRADIUS", "0", "0"}),
    [](const ::testing::TestParamInfo<input_case>& p) { return std::string(p.param.name); });

TEST(CfgInput, OverlongValuesAreCutToTheirFields) {
    testkit::scratch_dir dir;
    reset_block();
    // Longer than each of the three fields tested, so every value has to be cut.
    const std::string v(600, 'q');
    param_list_owner l(cfg_list_add(nullptr, "*APPROX", v.c_str(), 21));
    // release hands the nodes to cfg_list_add, which returns the head to own again. Resetting with
    // a head that is still owned would free the list in use.
    l.reset(cfg_list_add(l.release(), "*MOD_NAME", v.c_str(), 21));
    l.reset(cfg_list_add(l.release(), "*A2", v.c_str(), 21));
    ASSERT_EQ(cfg_apply_list(l.get()), 1);
    // One byte of each field is kept for the terminating zero, hence size minus one.
    EXPECT_EQ(field_text("*APPROX"), std::string(cfg_text_size - 1, 'q'));
    EXPECT_EQ(field_text("*MOD_NAME"), std::string(cfg_name_size - 1, 'q'));
    EXPECT_EQ(field_text("*A2"), std::string(cfg_note_size - 1, 'q'));
    // A file line longer than a read piece: the piece fills the field, the rest of the line
    // is read as a line of its own and ignored.
    reset_block();
    // The leftover q characters match no keyword, and *FRRADIUS on the next line must still be
    // read.
    testkit::write_file("long.CFG", "*RIF_NAME " + v + "\n*FRRADIUS 8\n");
    ASSERT_EQ(cfg_read_file("long.CFG"), 1);
    // "*RIF_NAME " takes 10 characters of the piece, which leaves cfg_line_max - 10 for the value.
    EXPECT_EQ(field_text("*RIF_NAME"), std::string(cfg_line_max - 10, 'q'));
    EXPECT_EQ(field_text("*FRRADIUS"), "8");
}

// Three lines give two names: the value 0 adds none, and "b c" is cut to its first word. The
// lower-case spelling is accepted as the same keyword.
TEST(CfgInput, BoundaryNamesFromFile) {
    testkit::scratch_dir dir;
    reset_block();
    testkit::write_file("job.CFG", "*HBND a.bnd\n*hbnd 0\n*HBND b c\n");
    ASSERT_EQ(cfg_read_file("job.CFG"), 1);
    std::vector<std::string> names;
    // An empty list is a single node with null text, not a null pointer, so the loop has to test
    // both.
    for (const strlist* n = cfg_boundary_names(); n != nullptr && n->text != nullptr; n = n->next) {
        names.emplace_back(n->text);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.bnd", "b"}));
    ASSERT_EQ(cfg_write_dump("out.CFG"), 1);
    const std::vector<std::string> lines = testkit::text_lines(testkit::read_file("out.CFG"));
    ASSERT_GE(lines.size(), 3u);
    // The last entry of the split file is empty, which puts the two names just before it, in the
    // order they were read.
    EXPECT_EQ(lines[lines.size() - 3], "*HBND a.bnd");
    EXPECT_EQ(lines[lines.size() - 2], "*HBND b");
    EXPECT_EQ(lines.back(), "");
    // A file that cannot be opened gives 0 and an empty list, and changes no field.
    EXPECT_EQ(cfg_read_file("missing.CFG"), 0);
    ASSERT_NE(cfg_boundary_names(), nullptr);
    EXPECT_EQ(cfg_boundary_names()->text, nullptr);
    EXPECT_EQ(cfg_boundary_names()->next, nullptr);
}

// Keyword file contents and the (name, value) pairs the reader should produce, in file order.
struct line_case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> entries;
};
void PrintTo(const line_case& c, std::ostream* os) { *os << c.name; }

class CfgLineRead : public ::testing::TestWithParam<line_case> {};

TEST_P(CfgLineRead, Entries) {
    const line_case& tc = GetParam();
    testkit::scratch_dir dir;
    testkit::write_file("k.CFG", tc.text);
    // The flag given here must reach every node; the loop below checks it.
    param_list_owner l(cfg_file_load(nullptr, "k.CFG", 21));
    std::vector<std::pair<std::string, std::string>> got;
    for (const cfg_list* n = l.get(); n != nullptr; n = n->next) {
        got.emplace_back(n->name, n->value);
        EXPECT_EQ(n->flag, 21);
    }
    EXPECT_EQ(got, tc.entries);
}

// Tabs and blanks inside a value each become one blank, so "x\t\ty" keeps two, while those at
// either end are dropped. A hash ends the entry even inside the key: "*K#c v" gives *K with an
// empty value. The byte 0x1a ends the file but still delivers the entry before it; in these
// literals the escape stops at the star, which is not a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Format, CfgLineRead,
    ::testing::Values(
        line_case{"CommentEndsEntryLf", "*A 1 # c\n*B 2\n", {{"*A", "1"}, {"*B", "2"}}},
        line_case{"CommentEndsEntryCrLf", "*A 1 # c\r\n*B 2\r\n", {{"*A", "1"}, {"*B", "2"}}},
        line_case{"BlanksAndTabsInValue", "  *A\t x\t\ty  z  \n", {{"*A", "x  y  z"}}},
        line_case{"CommentLinesAndKeyAlone", "# only\n\n*K\n", {{"*K", ""}}},
        line_case{"NoFinalLineEnd", "*K v", {{"*K", "v"}}},
        line_case{"RepeatsKeptInOrder", "*K 1\n*J 2\n*K 3\n", {{"*K", "1"}, {"*J", "2"}, {"*K", "3"}}},
        line_case{"CtrlZAfterEntryEndsFile", "*K v\x1a*L w\n", {{"*K", "v"}}},
        line_case{"CtrlZAloneEndsFile", "#x\n\x1a*L w\n", {}},
        line_case{"HashInKey", "*K#c v\n*L\n", {{"*K", ""}, {"*L", ""}}},
        line_case{"KeyNotChecked", "free text here\n", {{"free", "text here"}}}),
    [](const ::testing::TestParamInfo<line_case>& p) { return std::string(p.param.name); });

TEST(CfgLineRead, LimitsNullFileAndList) {
    testkit::scratch_dir dir;
    const std::string k(300, 'k');
    const std::string v(700, 'v');
    testkit::write_file("k.CFG", k + " " + v + "\n");
    // Opened in binary so that the reader sees the line ends exactly as they are in the file.
    std::FILE* f = std::fopen("k.CFG", "rb");
    ASSERT_NE(f, nullptr);
    const char* key = nullptr;
    const char* value = nullptr;
    ASSERT_EQ(cfg_line_read(f, &key, &value), 1);
    EXPECT_EQ(std::string(key), std::string(cfg_key_max, 'k'));
    EXPECT_EQ(std::string(value), std::string(cfg_value_max, 'v'));
    // The characters beyond both limits were consumed with their entry; they must not return as a
    // second one.
    EXPECT_EQ(cfg_line_read(f, &key, &value), 0);
    std::fclose(f);
    EXPECT_EQ(cfg_line_read(nullptr, &key, &value), 0);

    // A null value is stored as an empty string. The two calls after it, with an empty and a null
    // name, add nothing and return the list as it was, so *B directly follows *A.
    param_list_owner l(cfg_list_add(nullptr, "*A", nullptr, 1));
    l.reset(cfg_list_add(l.release(), "", "x", 1));
    l.reset(cfg_list_add(l.release(), nullptr, "x", 1));
    l.reset(cfg_list_add(l.release(), "*B", "", 2));
    ASSERT_NE(l.get(), nullptr);
    EXPECT_STREQ(l->value, "");
    ASSERT_NE(l->next, nullptr);
    EXPECT_STREQ(l->next->name, "*B");
    EXPECT_EQ(l->next->next, nullptr);
    // A file that cannot be opened must return the caller's own list, so that assigning the result
    // never loses it.
    cfg_list* before = l.get();
    EXPECT_EQ(cfg_file_load(l.get(), "missing.CFG", 3), before);
}

// Runs first in its process (CTest runs every test alone): the full-dump switch is still
// clear, so rows marked for the full dump are left out.
TEST(CfgDump, PartialDumpLeavesFullOnlyRowsOut) {
    testkit::scratch_dir dir;
    // The failed read that follows empties the boundary-name list, which could otherwise add *HBND
    // lines left by an earlier read.
    reset_block();
    (void)cfg_read_file("missing.CFG");
    ASSERT_EQ(cfg_write_dump("part.CFG"), 1);
    std::vector<std::string> want;
    for (const std::string& l : testkit::text_lines(testkit::read_file(testkit::test_data_dir() +
                                                           "/cycle/cfg_default_full.dump"))) {
        // Builds the expected partial dump from the full golden file: lines that are not keyword
        // rows stay, and rows stay when their dump mark is 1.
        if (l.empty() || l[0] != '*' || cfg_row_of(first_word(l).c_str()).dump == 1) want.push_back(l);
    }
    std::vector<std::string> got = testkit::text_lines(testkit::read_file("part.CFG"));
    ASSERT_GE(got.size(), 2u);
    got[1] = "# Varnholt Corvadine - <time>";
    EXPECT_EQ(got, want);
    // 98 rows are left out, which gives 267 rows and 4 further lines, 271 in all.
    EXPECT_EQ(got.size(), 365u - 98u + 4u);
}

TEST(CfgDump, FullDumpOfDefaultsMatchesGolden) {
    testkit::scratch_dir dir;
    reset_block();
    (void)cfg_read_file("missing.CFG");
    ASSERT_EQ(cfg_dump("full.CFG"), 1);
    std::string got = testkit::read_file("full.CFG");
    const std::string want =
        testkit::read_file(testkit::test_data_dir() + "/cycle/cfg_default_full.dump");
    // Line 2 carries the time in ctime form: "# Varnholt Corvadine - Www Mmm dd hh:mm:ss yyyy\n".
    const std::size_t a = got.find('\n') + 1;
    const std::size_t b = got.find('\n', a) + 1;
    const std::string stamp = got.substr(a, b - a);
    ASSERT_EQ(stamp.rfind("# Varnholt Corvadine - ", 0), 0u) << stamp;
    // The ctime form has 24 characters, and the line end makes 25.
    EXPECT_EQ(stamp.size(), std::strlen("# Varnholt Corvadine - ") + 25u) << stamp;
    got.replace(a, b - a, "# Varnholt Corvadine - <time>\n");
    EXPECT_EQ(got, want);
    // The switch stays set: a later plain dump is full too.
    ASSERT_EQ(cfg_write_dump("again.CFG"), 1);
    EXPECT_EQ(testkit::text_lines(testkit::read_file("again.CFG")).size(), 365u + 4u);
}

TEST(CfgDump, UncreatableFileGivesZero) {
    testkit::scratch_dir dir;
    EXPECT_EQ(cfg_write_dump("no/such/dir/x.CFG"), 0);
    EXPECT_EQ(cfg_dump("no/such/dir/x.CFG"), 0);
}

// Text shorter than the width is filled up with blanks: "abc" at width 6 gets three. Text longer
// than the width is written whole and still followed by one blank, so neighbouring columns do not
// run together.
TEST(CfgDump, PaddedColumns) {
    testkit::scratch_dir dir;
    std::FILE* f = std::fopen("p.txt", "w");
    ASSERT_NE(f, nullptr);
    cfg_write_padded("abc", f, 6);
    cfg_write_padded("abcde", f, 6);
    cfg_write_padded("abcdefgh", f, 6);
    cfg_write_padded("", f, 3);
    std::fclose(f);
    EXPECT_EQ(testkit::read_file("p.txt"), "abc   abcde abcdefgh " "   ");
}

// Scaling: every real and triple field gets a non-zero value first, so that each scaled row
// shows in the dump; the rows that change must be exactly the length fields and their
// aliases.
TEST(CfgDump, ScalingChangesExactlyTheLengthRows) {
    testkit::scratch_dir dir;
    reset_block();
    (void)cfg_read_file("missing.CFG");
    for (std::size_t i = 0; i < cfg_keyword_count; ++i) {
        const cfg_keyword& r = cfg_keyword_table[i];
        // Aliases write the same field twice and the later row wins, so the values to compare with
        // are read back from the block afterwards.
        if (r.type == cfg_storage::real) *static_cast<double*>(r.storage) = 1.25 + double(i);
        if (r.type == cfg_storage::triple) {
            auto* v = static_cast<double*>(r.storage);
            v[0] = 1.5;
            v[1] = -2.5;
            v[2] = 3.5;
        }
    }
    const double zangle = g_cfg_block.zangle;
    const double frradius = g_cfg_block.frradius;
    ASSERT_EQ(cfg_dump("before.CFG"), 1);
    cfg_scale_lengths(2.0);
    ASSERT_EQ(cfg_dump("after.CFG"), 1);
    const std::vector<std::string> before = testkit::text_lines(testkit::read_file("before.CFG"));
    const std::vector<std::string> after = testkit::text_lines(testkit::read_file("after.CFG"));
    ASSERT_EQ(before.size(), after.size());
    std::set<std::string> changed;
    // The first three lines are skipped because they include the time stamp, which may change
    // between the two dumps.
    for (std::size_t i = 3; i < before.size(); ++i) {
        if (before[i] != after[i]) changed.insert(first_word(before[i]));
    }
    const std::set<std::string> lengths = {
        "*FRRADIUS", "*FRBOGEN", "*VERTZUSTEL", "*HORIZUSTEL", "*AUFMASS", "*OBERFL", "*TIEF",
        "*SICHDIST", "*SICHEBENE", "*WKZWECHSEL_Z", "*WKZWECHSEL_X", "*WKZWECHSEL_Y", "*START",
        "*ENDE", "*AUFLMIN", "*MACRO_THEIGHT", "*MACRO_TRAD", "*SCAL_HEIGHT", "*ZUST_MIN",
        "*STEP_MAX", "*PROFIL_MIN", "*PROFIL_MAX", "*PROF_STEP", "*STARTPT", "*BND_REDUCTION",
        "*REF_RADIUS", "*REF_BOGEN", "*PLANE_OFFS", "*PRECISION", "*RIF_TOL", "*RIF_EXTEND",
        "*TOTAL_TOOL_LENGTH", "*CUTTING_LENGTH", "*LENGTH1", "*LENGTH2", "*DIAMETER1",
        "*DIAMETER2", "*STOCK_HEIGHT", "*STEP_DOWN", "*REF_ALLOWANCE", "*OFFSET_5AX",
        "*SINTERVAL", "*TAPER_HEIGHT", "*LENGTH3", "*LENGTH4", "*DIAMETER3", "*DIAMETER4",
        "*SEG_RADIUS", "*DRAG_ALLOWANCE", "*SEG_HEIGHT", "*TIP_LENGTH", "*SHAFT_DIAMETER",
        "*CHAMFER_LENGTH", "*WCOLL_HTOL", "*FILLET_RADIUS", "*MACRO_ZLIFT", "*PROJ_DEPTH",
        "*ZPROJ_DEPTH", "*REF_ADD_MAX", "*TIP_DIAMETER", "*ZAUFMASS", "*HOLDER_CLEARANCE",
        "*HEAD_CLEARANCE", "*CLIP_OFFSET", "*MAX_CLEAR_DIST", "*HOLDER_3DF_TOL",
        "*HEAD_3DF_TOL", "*PLANE_OFFSET", "*MACRO_EXTRAD",
        // aliases of length fields
        "*TILT_OFFSET", "*HEAD_DIAMETER1", "*HEAD_DIAMETER2", "*HEAD_LENGTH1", "*HEAD_LENGTH2"};
    // A name entered twice would shrink the set, so the count guards the hand-written list: 69
    // fields and 5 aliases.
    EXPECT_EQ(lengths.size(), 69u + 5u);
    EXPECT_EQ(changed, lengths);
    EXPECT_EQ(g_cfg_block.frradius, 2 * frradius);
    EXPECT_EQ(g_cfg_block.zangle, zangle);
    EXPECT_EQ(field_text("*STARTPT"), "3 -5 7");
    // Doubling and halving are exact in binary floating point, so the original value must come
    // back bit for bit.
    cfg_scale_lengths(0.5);
    EXPECT_EQ(g_cfg_block.frradius, frradius);
}

TEST(CfgParse, KindsOnTheirOwn) {
    char value[16];
    // The starting values 7, 8 and 9 show which numbers a call has written.
    double n[3] = {7, 8, 9};
    std::strcpy(value, "  a b ");
    // Source and destination are the same buffer, so the parser has to work in place.
    EXPECT_EQ(cfg_parse_value(value, cfg_parse::no_leading_blanks, value, sizeof value, n), 0);
    EXPECT_STREQ(value, "a b ");
    std::strcpy(value, "   ");
    (void)cfg_parse_value(value, cfg_parse::no_leading_blanks, value, sizeof value, n);
    // Text made up of blanks alone is left as it is, not shortened to an empty string.
    EXPECT_STREQ(value, "   ");
    std::strcpy(value, " a b\tc ");
    (void)cfg_parse_value(value, cfg_parse::no_blanks, value, sizeof value, n);
    // This kind removes blanks but not tabs.
    EXPECT_STREQ(value, "ab\tc");
    (void)cfg_parse_value("1 2", cfg_parse::three_numbers, value, sizeof value, n);
    EXPECT_EQ(n[0], 1);
    EXPECT_EQ(n[1], 2);
    // Two numbers were given, so the third keeps its earlier value.
    EXPECT_EQ(n[2], 9);
    std::strcpy(value, "-3.5e1x");
    (void)cfg_parse_value("ignored", cfg_parse::number, value, sizeof value, n);
    // The number kind reads the word already in the value buffer, not the line passed first, and
    // stops at the first character that does not fit: "-3.5e1x" gives -35.
    EXPECT_EQ(n[0], -35);
    char key[8];
    char word[4];
    cfg_split_line("  *KEYWORDLONG\tvalue more", key, sizeof key, word, sizeof word);
    // Eight bytes hold seven characters and the terminator. The rest of the long key is skipped
    // and does not spill into the word, which is cut to three characters in the same way.
    EXPECT_STREQ(key, "*KEYWOR");
    EXPECT_STREQ(word, "val");
    cfg_split_line("*K \t\n", key, sizeof key, word, sizeof word);
    EXPECT_STREQ(key, "*K");
    EXPECT_STREQ(word, "");
}

}  // namespace
}  // namespace tarnwick
