// The Z-level settings: the table's shape (rows, aliases, field sizes, documented defaults),
// keyword lookup, the settings file reader and writer with their round trip, the full dump,
// the pair-list reader, the collision tolerance and the scaling of length fields. The record
// is process-wide: every test starts from the defaults with reset_settings().
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "cycle/base/zfin_settings.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Checks the keyword table and the settings record it describes, through every way values get in
// and out. A table row ties a keyword to a field's address, size, storage type and parse kind, and
// its dump flag decides whether the writer puts the row out as an active line or as a comment.
// Values enter through a settings file, a pair list or a direct assignment, and are then read from
// the record or from the written file. Resetting assigns the defaults in place, so references to
// the record stay valid, but it does not touch the table's dump flags.
void reset_settings() { *zfin_settings_get() = zfin_settings{}; }

// Returns the table row of a keyword. An unknown keyword is reported as a failure and row 0 is
// returned instead, so the reference stays valid and the index is never -1; further failures after
// that one then speak about the wrong row. EXPECT is used because a gtest ASSERT cannot stand in a
// function that returns a value.
const zfin_keyword& zfin_row_of(const char* keyword) {
    const int i = zfin_keyword_find(keyword);
    EXPECT_GE(i, 0) << keyword;
    return zfin_keyword_table[static_cast<std::size_t>(i < 0 ? 0 : i)];
}

// The bytes of every field that the table names, in table order.
std::string field_bytes() {
    std::string out;
    for (const zfin_keyword& r : zfin_keyword_table) {
        // The table ends with a row whose keyword is null and which describes no field, so the
        // loop must stop before using it.
        if (r.keyword == nullptr) break;
        // Copies the raw field at its full size, so a comparison also covers the bytes behind the
        // end of a text. A field with two keywords is appended twice, which does no harm as long
        // as both sides are built the same way.
        out.append(static_cast<const char*>(r.storage), r.size);
    }
    return out;
}

TEST(ZfinSettingsTable, RowsAreUniqueAndEndWithTheNullRow) {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < zfin_keyword_count; ++i) {
        const zfin_keyword& r = zfin_keyword_table[i];
        ASSERT_NE(r.keyword, nullptr) << i;
        EXPECT_TRUE(seen.insert(r.keyword).second) << r.keyword;
        // The lookup ignores case and the set does not. Two keywords that differ only in case
        // would pass the check above but fail here, because the second would be found at the index
        // of the first.
        EXPECT_EQ(zfin_keyword_find(r.keyword), static_cast<int>(i));
    }
    EXPECT_EQ(zfin_keyword_table[zfin_keyword_count].keyword, nullptr);
    EXPECT_STREQ(zfin_keyword_table[0].keyword, "*APPROX");
    EXPECT_STREQ(zfin_keyword_table[zfin_keyword_count - 1].keyword, "*NO_SCALE");
}

TEST(ZfinSettingsTable, AliasesShareTheFieldAndOnlyTheFirstIsWrittenActive) {
    // In each pair the first keyword is the one written active and the second the one written as a
    // comment. Swapping two names makes the dump checks below fail, and a new alias in the table
    // needs a new pair here.
    const std::pair<const char*, const char*> twins[] = {
        {"*MACRO_SRAD", "*MACRO_SLENGTH"}, {"*MACRO_ERAD", "*MACRO_ELENGTH"},
        {"*A1", "*COMMENT"}, {"*GAUGE_3DF", "*GOUGE_3DF"}, {"*GAUGE_FREE", "*GOUGE_FREE"},
        {"*G0_COLOR_RGB", "*RGB_G0"}, {"*G1_COLOR_RGB", "*RGB_G1"}, {"*INCH", "*INCH_MODE"},
        {"*REF_PLANE", "*REFERFL"}, {"*REF_POFFILE", "*REFAPT"},
        {"*GEN_ZRESINO", "*GEN_ZRESINFO"}, {"*TILT_STRATEGY", "*TILT_MODE"},
        {"*OFFSET_5AX", "*TILT_OFFSET"}, {"*COLL_ANGLE", "*CONE_ANGLE"},
        {"*LENGTH3", "*HEAD_LENGTH2"}, {"*LENGTH4", "*HEAD_LENGTH1"},
        {"*DIAMETER3", "*HEAD_DIAMETER2"}, {"*DIAMETER4", "*HEAD_DIAMETER1"},
        {"*CONNECT_FACTOR", "*STEEP_CONNECT_FACTOR"}, {"*AUFMASS_HORI", "*HORI_AUFMASS"},
        {"*XDWPIN", "*DWP"}, {"*MILL_KVX", "*BOUND_KVX"}, {"*MILL_BND", "*BOUND_BND"},
        {"*MILL_3DF", "*BOUND_3DF"}, {"*COLL_CONTINUE", "*COLL_CONTINE"},
    };
    std::set<const void*> shared;
    for (const auto& [first, second] : twins) {
        const zfin_keyword& a = zfin_row_of(first);
        const zfin_keyword& b = zfin_row_of(second);
        EXPECT_EQ(a.storage, b.storage) << first;
        EXPECT_EQ(a.type, b.type) << first;
        EXPECT_EQ(a.dump, 1) << first;
        EXPECT_EQ(b.dump, 0) << second;
        shared.insert(a.storage);
    }
    // No other two rows share a field.
    std::set<const void*> fields;
    for (const zfin_keyword& r : zfin_keyword_table) {
        if (r.keyword == nullptr) break;
        fields.insert(r.storage);
    }
    // Each of the 25 pairs saves one field, so the number of different addresses is the row count
    // less 25. An alias that is not listed above would lower the number further.
    EXPECT_EQ(fields.size(), zfin_keyword_count - std::size(twins));
    // All the shared addresses differ, so no field has three keywords.
    EXPECT_EQ(shared.size(), std::size(twins));
}

TEST(ZfinSettingsTable, NotesHold256BytesAndOtherTextsHold257) {
    // *COMMENT is among the notes because it shares the field of *A1. A larger size in its row
    // would let a long value run past the end of that field.
    for (const char* k : {"*A1", "*A10", "*Z1", "*Z10", "*COMMENT"}) {
        EXPECT_EQ(zfin_row_of(k).size, zfin_note_size) << k;
    }
    for (const char* k : {"*APPROX", "*BOUNDARY", "*TMP_DIR", "*MILL_3DF", "*ZOPZ_PATH"}) {
        EXPECT_EQ(zfin_row_of(k).size, zfin_text_size) << k;
    }
    EXPECT_EQ(zfin_row_of("*STARTPT").type, cfg_storage::triple);
    EXPECT_EQ(zfin_row_of("*STARTPT").kind, cfg_parse::three_numbers);
}

TEST(ZfinSettingsTable, DocumentedDefaults) {
    reset_settings();
    const zfin_settings& s = *zfin_settings_get();
    EXPECT_STREQ(s.tmp_dir.data(), ".");
    EXPECT_STREQ(s.boundary.data(), "");
    // Exact comparison is fine for these numbers, since both sides come from the same literal
    // without arithmetic in between.
    EXPECT_EQ(s.frradius, 4.0);
    EXPECT_EQ(s.frtyp, 1);
    EXPECT_EQ(s.tool_tip, 2);
    EXPECT_EQ(s.vertzustel, 2.0);
    EXPECT_EQ(s.horizustel, 10.0);
    EXPECT_EQ(s.oberfl, 10000.0);
    EXPECT_EQ(s.tief, -10000.0);
    EXPECT_EQ(s.macro_trad, 3.0);
    EXPECT_EQ(s.macro_tmode, 1);
    EXPECT_EQ(s.step_max, 10.0);
    EXPECT_EQ(s.step_min, 0.01);
    EXPECT_EQ(s.seite, 1);
    EXPECT_EQ(s.finish_pass, 1);
    EXPECT_EQ(s.coll_tolerance, 0.1);
    EXPECT_EQ(s.precision, 0.01);
    EXPECT_EQ(s.grid_factor, 0.5);
    EXPECT_EQ(s.lauf, 1);
    EXPECT_EQ(s.grdraw, 1);
    EXPECT_EQ(s.zustell_art, 1);
    EXPECT_EQ(s.scal_height, 0.1);
    EXPECT_EQ(s.zust_min, 0.1);
    EXPECT_EQ(s.holder_clearance, 0.5);
    EXPECT_EQ(s.pocket_sort_boss, 1);
    EXPECT_EQ(s.planes_exact, 1);
    EXPECT_EQ(s.complete_lastlevel, 1);
    EXPECT_EQ(s.ramp_top, -10000.0);
    EXPECT_EQ(s.fillet_factor, 0.2);
    EXPECT_EQ(s.fillet_angle, 30.0);
    EXPECT_EQ(s.holdcheck_clear_distance, 0.0);
    // This is not the record's precision field, which is 0.01 by default. It stays at -1 until
    // scaling stores the unscaled precision there.
    EXPECT_EQ(zfin_precision(), -1.0);
    EXPECT_EQ(zfin_precision_cap(), 0.05);
}

TEST(ZfinSettings, KeywordLookupIgnoresCase) {
    EXPECT_EQ(zfin_keyword_find("*vertzustel"), zfin_keyword_find("*VERTZUSTEL"));
    EXPECT_EQ(zfin_keyword_find("*VertZustel"), zfin_keyword_find("*VERTZUSTEL"));
    // One letter short must not match, so keywords are compared over their whole length; the star
    // belongs to the keyword too.
    EXPECT_EQ(zfin_keyword_find("*VERTZUSTE"), -1);
    EXPECT_EQ(zfin_keyword_find("VERTZUSTEL"), -1);
    EXPECT_EQ(zfin_keyword_find(nullptr), -1);
}

TEST(ZfinSettings, CollisionToleranceIsCappedByThePrecisionCap) {
    reset_settings();
    // The smaller of tolerance and cap is returned: 0.1 is held to 0.05, while 0.02 below passes
    // unchanged.
    zfin_settings_get()->coll_tolerance = 0.1;
    EXPECT_EQ(zfin_coll_tolerance(), 0.05);
    zfin_settings_get()->coll_tolerance = 0.02;
    EXPECT_EQ(zfin_coll_tolerance(), 0.02);
}

TEST(ZfinSettings, ValueParseKinds) {
    char word[64] = "2.5";
    double numbers[3] = {};
    // Kind 0 takes its number from the word itself, here 2.5, and puts it into the first of the
    // three slots.
    EXPECT_EQ(zfin_value_parse(word, sizeof word, "", 0, numbers), 0);
    EXPECT_EQ(numbers[0], 2.5);
    std::strcpy(word, "abc");
    // Kind 2 takes the rest of the line as text and overwrites the word with it, which is why
    // "abc" was put there first. Leading blanks are dropped, the two blanks inside the value are
    // kept.
    EXPECT_EQ(zfin_value_parse(word, sizeof word, "  a b  c", 2, numbers), 0);
    EXPECT_STREQ(word, "a b  c");
    // Kind 15 needs three numbers in the rest of the line; with only two the parse returns -1.
    EXPECT_EQ(zfin_value_parse(word, sizeof word, "1 2 3", 15, numbers), 0);
    EXPECT_EQ(numbers[2], 3.0);
    EXPECT_EQ(zfin_value_parse(word, sizeof word, "1 2", 15, numbers), -1);
    // Enumeration kinds: there are none, so nothing parses.
    EXPECT_EQ(zfin_value_parse(word, sizeof word, "x", 7, numbers), -1);
}

TEST(ZfinSettingsReader, FileLines) {
    testkit::scratch_dir dir;
    reset_settings();
    // Each line stands for one rule of the reader: a keyword without a value, a lower-case alias
    // with a trailing comment, an unknown word, too few numbers, a CR before the line feed, blanks
    // inside a text, fractions for whole-number fields, and empty lines. One bad line must not
    // stop the lines after it.
    testkit::write_file("s.cfg",
                        "# a comment line\n"
                        "*VERTZUSTEL\n"
                        "*macro_slength 7.5   # after the value\n"
                        "*UNKNOWN_WORD 12\n"
                        "*STARTPT 1 2\n"
                        "*NCKO_X 0 1 0\r\n"
                        "*BOUNDARY   my file.bnd\n"
                        "*FRTYP 3.9\n"
                        "*MAXFACES -70000.7\n"
                        "\n"
                        "   \t\n"
                        "*FILLET_CORNERS -2\n");
    ASSERT_EQ(zfin_settings_read_file("s.cfg"), 1);
    const zfin_settings& s = *zfin_settings_get();
    EXPECT_EQ(s.vertzustel, 0.0);  // an empty value stores 0
    EXPECT_EQ(s.macro_srad, 7.5);  // through the alias
    EXPECT_EQ(s.startpt[2], -100000.0);  // fewer than three numbers: skipped
    EXPECT_EQ(s.ncko_x[1], 1.0);
    EXPECT_STREQ(s.boundary.data(), "my file.bnd");
    // Whole-number fields drop the fraction instead of rounding: 3.9 gives 3, and -70000.7 gives
    // -70000, toward zero.
    EXPECT_EQ(s.frtyp, 3);
    EXPECT_EQ(s.maxfaces, -70000);
    EXPECT_EQ(s.fillet_corners, -2);
    EXPECT_EQ(zfin_settings_read_file("missing.cfg"), 0);
    EXPECT_EQ(zfin_settings_read_file(nullptr), 0);
}

TEST(ZfinSettingsReader, LongValuesAreCutToTheirFieldAndLongLinesEndThere) {
    testkit::scratch_dir dir;
    reset_settings();
    const std::string long_note(300, 'n');
    // The line is longer than the reader's lines: its tail, which reads like a keyword line,
    // must not set *VERTZUSTEL.
    const std::string tail_line = std::string(260, 'x') + "*VERTZUSTEL 99";
    testkit::write_file("s.cfg", "*A1 " + long_note + "\n*APPROX " + tail_line + "\n*FRRADIUS 6\n");
    ASSERT_EQ(zfin_settings_read_file("s.cfg"), 1);
    const zfin_settings& s = *zfin_settings_get();
    // The first 256 characters of the line: "*A1 " and 252 of the value.
    EXPECT_EQ(std::strlen(s.a1.data()), zfin_line_max - 4);
    EXPECT_EQ(s.vertzustel, 2.0);
    // The radius line follows the overlong one, so 6 instead of the default 4 shows that the
    // reader has found the start of the next line again.
    EXPECT_EQ(s.frradius, 6.0);
}

TEST(ZfinSettingsWriter, WritesHeaderRowsAndCommentsForSecondTwins) {
    testkit::scratch_dir dir;
    reset_settings();
    ASSERT_EQ(zfin_settings_write_file("out.cfg"), 1);
    const auto lines = testkit::text_lines(testkit::read_file("out.cfg"));
    // Three header lines, then one line for each row; the null row is not written. The line of a
    // keyword is therefore 3 plus its table index, as used below.
    ASSERT_EQ(lines.size(), 3 + zfin_keyword_count);
    EXPECT_EQ(lines[0], "#" + std::string(73, '-'));
    EXPECT_EQ(lines[1].rfind("# Corvadine - ", 0), 0u);
    EXPECT_EQ(lines[2], lines[0]);
    EXPECT_EQ(lines[3], "*APPROX ");
    // Keyword padded to 20, value padded to 15.
    const std::size_t frradius = 3 + static_cast<std::size_t>(zfin_keyword_find("*FRRADIUS"));
    EXPECT_EQ(lines[frradius], "*FRRADIUS           4              ");
    const std::size_t startpt = 3 + static_cast<std::size_t>(zfin_keyword_find("*STARTPT"));
    EXPECT_EQ(lines[startpt], "*STARTPT            0 0 -100000    ");
    const std::size_t twin = 3 + static_cast<std::size_t>(zfin_keyword_find("*MACRO_SLENGTH"));
    // The comment mark comes in front of the padded keyword, so the value starts two columns
    // further right than on an active line. It shows the shared field's value, here the default 3.
    EXPECT_EQ(lines[twin], "# *MACRO_SLENGTH      3              ");
    const std::size_t tmp = 3 + static_cast<std::size_t>(zfin_keyword_find("*TMP_DIR"));
    // Texts follow their keyword after a single blank and are not padded, unlike numbers.
    EXPECT_EQ(lines[tmp], "*TMP_DIR .");
    EXPECT_EQ(zfin_settings_write_file("no/such/dir/out.cfg"), 0);
}

TEST(ZfinSettingsWriter, RoundTripIsExact) {
    testkit::scratch_dir dir;
    reset_settings();
    zfin_settings& s = *zfin_settings_get();
    s.frradius = 2.375;
    s.tief = -12.5;
    s.frtyp = 3;
    s.maxfaces = 123456;
    // The value 3e-5 has no exact binary form, so it comes back equal only if the writer puts out
    // enough digits.
    s.startpt = {1.5, -2.25, 3e-5};
    std::strcpy(s.boundary.data(), "dir with blanks/b.bnd");
    std::strcpy(s.a3.data(), "note");
    s.macro_erad = 0.125;  // written through *MACRO_ERAD; *MACRO_ELENGTH is a comment
    ASSERT_EQ(zfin_settings_write_file("rt.cfg"), 1);
    const std::string written = field_bytes();
    // Without this reset a row that the reader skipped would still hold its old value, and the
    // comparison would pass for the wrong reason. The bytes to compare with have to be taken
    // before it.
    reset_settings();
    ASSERT_EQ(zfin_settings_read_file("rt.cfg"), 1);
    EXPECT_EQ(field_bytes(), written);
    EXPECT_STREQ(s.boundary.data(), "dir with blanks/b.bnd");
    EXPECT_EQ(s.startpt[2], 3e-5);
}

TEST(ZfinSettingsWriter, DumpWritesEveryRowActive) {
    testkit::scratch_dir dir;
    reset_settings();
    ASSERT_EQ(zfin_settings_dump("dump.cfg"), 1);
    const auto lines = testkit::text_lines(testkit::read_file("dump.cfg"));
    ASSERT_EQ(lines.size(), 3 + zfin_keyword_count);
    for (std::size_t i = 3; i < lines.size(); ++i) EXPECT_NE(lines[i][0], '#') << lines[i];
    for (const zfin_keyword& r : zfin_keyword_table) {
        if (r.keyword == nullptr) break;
        // The full dump sets the flag of every row to 1 and leaves it there, second twins
        // included. Tests that expect 0 for those twins therefore have to run before this one in
        // the same process.
        EXPECT_EQ(r.dump, 1) << r.keyword;
    }
}

TEST(ZfinSettings, PairsAreAppliedLikeFileLines) {
    reset_settings();
    cfg_list* pairs = nullptr;
    // Each call returns the list to go on with, so its result has to be kept; the first call
    // starts from null.
    pairs = cfg_list_add(pairs, "*vertzustel", "0.75", 0);
    pairs = cfg_list_add(pairs, "*NOT_A_KEYWORD", "5", 0);
    pairs = cfg_list_add(pairs, "*HORI_AUFMASS", "0.2", 0);
    pairs = cfg_list_add(pairs, "*ORIG_O", "1 2 3", 0);
    pairs = cfg_list_add(pairs, "*CLIP_3DF", "  clip.3df", 0);
    const std::string long_note(300, 'n');
    pairs = cfg_list_add(pairs, "*Z10", long_note.c_str(), 0);
    // The result is 1 although one keyword is unknown: that pair is skipped and the ones after it
    // still apply.
    EXPECT_EQ(zfin_settings_apply_pairs(pairs), 1);
    // The list is released before the checks, so the settings must hold copies of its texts.
    param_list_free(pairs);
    const zfin_settings& s = *zfin_settings_get();
    EXPECT_EQ(s.vertzustel, 0.75);
    EXPECT_EQ(s.aufmass_hori, 0.2);
    EXPECT_EQ(s.orig_o[1], 2.0);
    EXPECT_STREQ(s.clip_3df.data(), "clip.3df");
    // Here only the field limits the note: 255 characters and the terminator. From a file the line
    // limit cuts first, at 252.
    EXPECT_EQ(std::strlen(s.z10.data()), zfin_note_size - 1);
}

TEST(ZfinSettings, ScaleMultipliesLengthsAndCapsThePrecision) {
    reset_settings();
    zfin_settings& s = *zfin_settings_get();
    s.grid_factor = 0.001;
    s.precision = 0.004;
    s.startpt = {1.0, 2.0, 3.0};
    // Scaling by 10 turns the radius 4 into 40 and the grid factor 0.001 into 0.01. The precision
    // would become 0.04 but is held at 0.01, and zfin_precision() keeps the 0.004 from before.
    zfin_settings_scale(10.0);
    EXPECT_EQ(zfin_precision(), 0.004);
    EXPECT_EQ(s.precision, 0.01);
    EXPECT_EQ(zfin_precision_cap(), 0.01);
    EXPECT_EQ(s.grid_factor, 0.01);
    EXPECT_EQ(s.frradius, 40.0);
    EXPECT_EQ(s.step_min, 0.1);
    EXPECT_EQ(s.length4, 0.0);
    EXPECT_EQ(s.ramp_top, -100000.0);
    EXPECT_EQ(s.startpt[2], 30.0);
    EXPECT_EQ(s.fillet_factor, 0.2);  // not a length
    EXPECT_EQ(s.frtyp, 1);
    // The cap has dropped to 0.01, so it still decides the result, whether or not the tolerance of
    // 0.1 was scaled.
    EXPECT_EQ(zfin_coll_tolerance(), 0.01);
}

}  // namespace
}  // namespace tarnwick
