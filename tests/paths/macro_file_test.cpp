// User macro files: the commands and their frame, the line records, syntax errors with their
// message, and seeded random mutations of small files (no crash, hang or overrun; a macro or
// null, never a half-read one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/cycle.h"
#include "cycle/base/messages.h"
#include "cycle/base/nc_state.h"
#include "paths/macro.h"
#include "testkit/geom_kit.h"
#include "testkit/mutate.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::expect_point;
using std::numbers::pi;

// Global because the channel callback is a plain function with no place for a fixture pointer.
// SetUp empties it, so a test sees just its own messages.
std::vector<std::string> g_messages;

// Keeps the text of type 101 records and lets other types pass unrecorded, returning 1 for both.
int capture_message(cycle_class*, output_record* r) {
    if (r->type == 101) g_messages.emplace_back(r->pair.text);
    return 1;
}

// A scratch directory and a current message cycle whose channel 0 collects the messages.
class MacroFile : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        // The channel is registered before the cycle becomes the current one, so a message sent
        // through it already finds its receiver.
        ASSERT_EQ(cycle_channel_register(&cycle_, 0, capture_message, capture_message, 1), 1);
        nc_set_context(&cycle_);
        msg_level_set(0, msg_level_default);
    }
    void TearDown() override {
        // The current cycle is unset before its channels are freed, so no later message can go to
        // a channel that is gone.
        nc_set_context(nullptr);
        cycle_channels_free(&cycle_);
    }

    // Rewrites m.txt on each call, so one test may read several texts in turn. The defaults give a
    // frame whose x is +x and an arc step of 10 degrees; apart from the step the parameters are
    // zero.
    link_macro_owner read(const std::string& text, int type = link_macro_retract,
                          vec3 from = {0, 0, 0}, vec3 to = {-1, 0, 0}, double step = pi / 18) {
        testkit::write_file("m.txt", text);
        macro_params p{};
        p.arc_step = step;
        return link_macro_owner(macro_read(type, &from, &to, &p, "m.txt"));
    }

    testkit::scratch_dir dir_;
    cycle_class cycle_{};
};

// Copies index and text out of the linked list, so a whole list can be compared in one expectation
// and the order counts.
std::vector<std::pair<int, std::string>> lines_of(const link_macro* m) {
    std::vector<std::pair<int, std::string>> out;
    for (const macro_line* l = m->lines; l != nullptr; l = l->next) out.emplace_back(l->index, l->text);
    return out;
}

TEST_F(MacroFile, CommentsAndBlankLinesOnly) {
    auto m = read("# lead in\n\n   \r\n# end\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->count, 1);
    EXPECT_EQ(m->kind, macro_kind_file);
    EXPECT_EQ(m->lines, nullptr);
    // A file macro leaves the direction at zero, unlike the built kinds, which store the unit
    // tangent there.
    expect_point(m->direction, 0, 0, 0);
    expect_point(m->tool_axis, 0, 0, 1);
    EXPECT_EQ(m->distance, 0);
}

TEST_F(MacroFile, LineFollowsTheTangentOutOfThePath) {
    auto r = read("LINE(5)\n", link_macro_retract, {0, 0, 0}, {-1, 0, 0});
    ASSERT_EQ(r->count, 2);
    expect_point(r->points[1], 5, 0, 0);
    // For an approach `to` is the second path point: x points back against the path.
    auto a = read("LINE(5)\n", link_macro_approach, {0, 0, 0}, {1, 0, 0});
    expect_point(a->points[1], -5, 0, 0);
}

TEST_F(MacroFile, RotationsTurnTheFrame) {
    // Rotations change the frame without adding a point, so seven commands give three new points.
    // Each turn is about the axes as the previous commands left them, which makes the order
    // matter.
    auto m = read("ROTZ(90)\nLINE(2)\nROTX(90)\nROTZ(90)\nLINE(1)\nROTY(-90)\nLINE(3)\n");
    ASSERT_EQ(m->count, 4);
    // x = +x, y = unit(Z x x) = +y, z = +z; ROTZ(90) makes x the former y.
    expect_point(m->points[1], 0, 2, 0);
    // ROTX(90): y' = z, z' = -y = +x; then ROTZ(90): x' = y' = +z, y' = -x' = -y.
    expect_point(m->points[2], 0, 2, 1);
    // ROTY(-90): x' = cos a x - sin a z = the former z = +x.
    expect_point(m->points[3], 3, 2, 1);
}

TEST_F(MacroFile, ArcChordsAndTheFrameAfterIt) {
    auto m = read("ARC(2,95,0)\nLINE(1)\n");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->count, 1 + 10 + 1);
    // The arc is cut into trunc(95 / 10) + 1 = 10 chords of 9.5 degrees, so half a chord's angle
    // is 95 / 20 = 4.75 degrees.
    const double chord = 2 * 2 * std::sin(95.0 / 20.0 * pi / 180.0);
    for (int k = 1; k <= 10; ++k) {
        const vec3 d{m->points[k].x - m->points[k - 1].x, m->points[k].y - m->points[k - 1].y,
                     m->points[k].z - m->points[k - 1].z};
        EXPECT_NEAR(std::hypot(d.x, d.y), chord, 1e-12) << k;
        // Chord k is turned by k whole steps, so the first one already heads 9.5 degrees and the
        // last 95. The frame ends on that same heading, which the LINE after the arc follows.
        EXPECT_NEAR(std::atan2(d.y, d.x), k * 9.5 * pi / 180.0, 1e-12) << k;
        EXPECT_EQ(d.z, 0);
    }
    const vec3 d{m->points[11].x - m->points[10].x, m->points[11].y - m->points[10].y, 0};
    EXPECT_NEAR(std::atan2(d.y, d.x), 95 * pi / 180.0, 1e-12);
    EXPECT_NEAR(std::hypot(d.x, d.y), 1, 1e-12);
}

TEST_F(MacroFile, ArcRisesAlongTheFrameZAndTurnsOnlyWithoutStep) {
    auto m = read("ARC(1,-95,3)\n");
    ASSERT_EQ(m->count, 1 + 10);  // trunc(95 / 10) + 1 chords
    EXPECT_NEAR(m->points[10].z, 3, 1e-12);
    EXPECT_LT(m->points[10].y, 0);  // a negative angle turns from x away from y
    // A step of 0 leaves no way to divide the arc.
    auto flat = read("ARC(1,90,0)\nLINE(1)\n", link_macro_retract, {0, 0, 0}, {-1, 0, 0}, 0.0);
    ASSERT_EQ(flat->count, 2);  // no arc points, but the frame turned
    expect_point(flat->points[1], 0, 1, 0);
}

TEST_F(MacroFile, LinesAreKeptWithTheIndexOfTheNextPoint) {
    auto m = read("CC(1)\nLINE (5) # lead\r\nPP(x)\n  \nLINE(1)\n");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->count, 3);
    // The index is the point count at the moment the line is read. CC and PP add no point, so
    // CC(1) shares index 1 with the LINE after it and PP(x) shares index 2. Comments, line ends
    // and blank lines are not kept.
    EXPECT_EQ(lines_of(m.get()), (std::vector<std::pair<int, std::string>>{
                                     {1, "CC(1)"}, {1, "LINE (5)"}, {2, "PP(x)"}, {2, "LINE(1)"}}));
    expect_point(m->points[1], 5, 0, 0);
}

TEST_F(MacroFile, ArgumentsAsAtofReadsThem) {
    // Reading stops at the first character that cannot belong to the number, so +2.5e0abc is 2.5,
    // and further arguments are ignored. LINE() still adds a point, equal to the one before it.
    auto m = read("LINE(  +2.5e0abc , 7)\nLINE()\nLINE(1,2,3,4,5\nLINE(-.5)\n");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->count, 5);
    EXPECT_NEAR(m->points[1].x, 2.5, 1e-12);
    EXPECT_NEAR(m->points[2].x, 2.5, 1e-12);  // missing number: 0
    EXPECT_NEAR(m->points[3].x, 3.5, 1e-12);  // no ')': the rest of the line
    EXPECT_NEAR(m->points[4].x, 3.0, 1e-12);
}

struct bad_file_case {
    const char* name;
    const char* text;
};

// MacroFile is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class MacroFileBad : public MacroFile, public ::testing::WithParamInterface<bad_file_case> {};

TEST_P(MacroFileBad, SyntaxErrorGivesTheMessageAndNoMacro) {
    EXPECT_EQ(read(GetParam().text), nullptr);
    // Exactly one message is expected, even where a valid LINE(1) precedes the bad line; what was
    // read up to there is dropped.
    EXPECT_EQ(g_messages, (std::vector<std::string>{"9999,m.txt"}));
}

// In PointsNotFinite both numbers are finite, but the second point's sum of 2e308 overflows. The
// last arc would need 1e9 / 10 + 1, about a hundred million chords.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroFileBad,
    ::testing::Values(bad_file_case{"LowerCase", "LINE(1)\nline(5)\n"},
                      bad_file_case{"NoParenthesis", "LINE 5\n"},
                      bad_file_case{"UnknownName", "MOVE(1)\n"},
                      bad_file_case{"TabInName", "LINE\t(1)\n"},
                      bad_file_case{"NotFinite", "LINE(inf)\n"},
                      bad_file_case{"NotANumber", "LINE(nan)\n"},
                      bad_file_case{"Overflow", "LINE(1e400)\n"},
                      bad_file_case{"PointsNotFinite", "LINE(1e308)\nLINE(1e308)\n"},
                      bad_file_case{"ArcBeyondThePointLimit", "ARC(1,1e9,0)\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(MacroFile, LongLinesReadInPiecesOf511) {
    // 511 characters of a comment after the command: the second piece starts with spaces and
    // 'x's and is a syntax error.
    std::string text = "LINE(1) #" + std::string(600, 'x') + "\n";
    // The line has 609 characters, so 98 of the 'x's arrive in a second piece that has no '#' in
    // front of them and is taken for a command.
    EXPECT_EQ(read(text), nullptr);
    // 7 characters plus 504 spaces fill the first piece exactly, so LINE(2) starts the second one
    // and counts as a line of its own.
    text = "LINE(1)" + std::string(504, ' ') + "LINE(2)\n";  // 511 characters, then the next read
    auto m = read(text);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->count, 3);
}

TEST_F(MacroFile, GrowsByHundredsOfPoints) {
    std::string text;
    for (int i = 0; i < 250; ++i) text += "LINE(1)\n";
    auto m = read(text);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->count, 251);
    // 250 lines plus the path end make 251 points, and room is added by the hundred, which gives
    // 300.
    EXPECT_EQ(m->capacity, 300);
    EXPECT_NEAR(m->points[250].x, 250, 1e-9);
}

TEST_F(MacroFile, MemoryFailureGivesTheMessageAndNoMacro) {
    std::string text;
    for (int i = 0; i < 150; ++i) text += "LINE(1)\n";
    alloc_fault_arm(3);  // the record and its points are made; the first growth fails
    EXPECT_EQ(read(text), nullptr);
    alloc_fault_arm(0);
    EXPECT_EQ(g_messages, (std::vector<std::string>{"9999,m.txt"}));
    // The earlier message has to go first, or the check for silence at the end would fail on it.
    g_messages.clear();
    alloc_fault_arm(1);
    EXPECT_EQ(read(text), nullptr);  // no record at all: silent
    alloc_fault_arm(0);
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(MacroFile, SilentNullWithoutFileOrFrame) {
    vec3 from{0, 0, 0}, to{-1, 0, 0};
    macro_params p{};
    EXPECT_EQ(macro_read(link_macro_retract, &from, &to, &p, "missing.txt"), nullptr);
    testkit::write_file("m.txt", "LINE(1)\n");
    // With x vertical, Z cross x is zero and no y axis can be formed. With both points equal there
    // is no x either.
    vec3 below{0, 0, -1};
    EXPECT_EQ(macro_read(link_macro_retract, &from, &below, &p, "m.txt"), nullptr);  // vertical x
    EXPECT_EQ(macro_read(link_macro_retract, &from, &from, &p, "m.txt"), nullptr);
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(MacroFile, BuildTakesTheStoredFileNames) {
    testkit::write_file("in.txt", "LINE(1)\n");
    testkit::write_file("out.txt", "LINE(2)\nLINE(2)\n");
    // Two names in one buffer, each ended by a zero byte. A setter returns the position after its
    // name's zero byte: 6 + 1 = 7 for the first, and 7 + 7 + 1 = 15, the size of the array, for
    // the second.
    const char names[] = "in.txt\0out.txt";
    const char* next = macro_approach_file_set(names);
    EXPECT_EQ(next, names + 7);
    EXPECT_EQ(macro_retract_file_set(next), names + sizeof names);
    macro_params p{};
    p.approach_kind = macro_kind_file;
    p.retract_kind = macro_kind_file;
    vec3 from{0, 0, 0}, to{-1, 0, 0};
    link_macro_owner a(macro_build(link_macro_approach, &from, &to, &p, 1, nullptr, 0, nullptr));
    link_macro_owner r(macro_build(link_macro_retract, &from, &to, &p, 1, nullptr, 0, nullptr));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(r, nullptr);
    // The files differ in their number of lines, so the counts show that each end read its own
    // file.
    EXPECT_EQ(a->count, 2);
    EXPECT_EQ(r->count, 3);
    EXPECT_EQ(a->type, link_macro_approach);
    const std::string long_name(2000, 'n');
    (void)macro_approach_file_set(long_name.c_str());
    // A name that is too long is cut to the limit, not refused.
    EXPECT_EQ(std::strlen(macro_approach_file()), macro_file_name_max);
    (void)macro_approach_file_set("");
    (void)macro_retract_file_set("");
}

TEST(MacroCommand, SplitsNameAndArguments) {
    char line[] = " L I N E (1, 2) x)";
    char name[8], args[8];
    EXPECT_EQ(macro_command(line, name, sizeof name, args, sizeof args), macro_cmd_line);
    EXPECT_STREQ(name, "LINE");
    // Spaces are dropped from the name but kept in the arguments, and the first ')' does not end
    // them. These 7 characters and the zero byte fill args exactly.
    EXPECT_STREQ(args, "1, 2) x");
    char tiny[] = "ARC(123456789)";
    // A size of 4 leaves room for three characters and the zero byte; the surplus is cut without
    // an error.
    EXPECT_EQ(macro_command(tiny, name, sizeof name, args, 4), macro_cmd_arc);
    EXPECT_STREQ(args, "123");
    char none[] = "ROTZ 5";
    // A known name without '(' is still an error.
    EXPECT_EQ(macro_command(none, name, sizeof name, args, sizeof args), macro_cmd_error);
}

constexpr int fuzz_rounds = 1500;
// Holds a zero byte in the middle and none at the end, so it has to be passed on with its size,
// not as a C string.
const char fuzz_special[] = {'(', ')', ',', '#', '\n', '\r', ' ', '.', 'e', '-', '9', 0, 'L'};

std::string mutate(std::string s, std::mt19937& rng) {
    return testkit::mutate(std::move(s), rng,
                           {std::string_view(fuzz_special, sizeof fuzz_special), {}, 4, 40, 600});
}

TEST_F(MacroFile, FuzzedFilesGiveAMacroOrNull) {
    const std::vector<std::string> corpus = {
        "# approach\nROTZ(90)\nLINE(2)\nARC(2,95,0.5)\nCC(1)\nPP(x)\n",
        "ROTX(30)\r\nROTY(-15)\r\nARC(1,-720,4) # two turns\r\nLINE (3)\r\n",
        "LINE(1,2,3,4)\nARC(3)\nARC(,,)\n",
    };
    // A fixed seed repeats the same sequence, so the round number in a failure message leads back
    // to its input.
    std::mt19937 rng(20250117u);
    for (int round = 0; round < fuzz_rounds; ++round) {
        g_messages.clear();
        auto m = read(mutate(corpus[round % corpus.size()], rng));
        // Null is a valid outcome for a damaged file. What follows checks that a returned macro is
        // complete.
        if (m == nullptr) continue;
        ASSERT_GE(m->count, 1);
        ASSERT_LE(m->count, m->capacity);
        ASSERT_LE(m->count, macro_file_max_points);
        ASSERT_TRUE(g_messages.empty()) << "a macro and a message in round " << round;
        for (int i = 0; i < m->count; ++i) {
            ASSERT_TRUE(std::isfinite(m->points[i].x) && std::isfinite(m->points[i].y) &&
                        std::isfinite(m->points[i].z));
        }
        int last_index = 0;
        for (const macro_line* l = m->lines; l != nullptr; l = l->next) {
            ASSERT_NE(l->text[0], '\0');
            ASSERT_LE(std::strlen(l->text), macro_line_max);
            ASSERT_EQ(std::strpbrk(l->text, "\r\n#"), nullptr);
            ASSERT_GE(l->index, last_index);
            // The index may equal the count: a line such as CC(1) after the last point refers to a
            // next point that does not come.
            ASSERT_LE(l->index, m->count);
            last_index = l->index;
        }
    }
}

}  // namespace
}  // namespace tarnwick
