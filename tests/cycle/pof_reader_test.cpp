// The POF reader: a job written by the POF writer read back through recording hooks (the
// chain and slot sequence, included files, "tmp.dxf"), error lines mapped through the error
// table, malformed objects, channel 34, bulges and arc points, and a mutation run over lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/param_list.h"
#include "cycle/classes/cyc3d.h"
#include "cycle/output/pof_reader.h"
#include "cycle/output/pof_writer.h"
#include "cycle/output/tool_defs.h"
#include "testkit/cycle_fixture.h"
#include "testkit/testkit.h"

namespace cycle_test {
namespace {

// The hooks are plain functions with no context argument, so they can only record into a global.
// Each entry starts with the position of its hook in pof_reader_hooks, 0 for planar_begin up to 9
// for the infeed hook, followed by the arguments. One list for all hooks keeps the order between
// them.
std::vector<std::string> g_calls;
// A reference to the list that the message capture fills, not a copy, so clearing it here clears
// the captured messages. Entries have the form "code,text".
std::vector<std::string>& g_pof_errors = captured_messages();

// Four decimals hide rounding noise, so points can be compared as text. A tiny negative value
// would still print as -0.0000 and differ from 0.0000.
std::string pt(vec3 p) {
    char text[96];
    std::snprintf(text, sizeof text, "%.4f,%.4f,%.4f", p.x, p.y, p.z);
    return text;
}
// An empty layer leaves nothing before the slash, so slot 0 in colour 2 reads "0 /2".
std::string head(int slot, const char* layer, int colour) {
    return std::to_string(slot) + " " + layer + "/" + std::to_string(colour);
}
// The point passed here is the second position of the chain. The first position follows as the
// first planar point, so a chain from (1,2) to (3,2) records 3,2 here and then 1,2 and 3,2.
int rec_planar_begin(const char* l, int c, vec3 p) { g_calls.push_back(head(0, l, c) + " " + pt(p)); return 0; }
int rec_spatial_begin(const char* l, int c) { g_calls.push_back(head(1, l, c)); return 0; }
int rec_chain_end() { g_calls.emplace_back("2"); return 0; }
// The bulge belongs to the segment that arrives at this point: 0 for a line, 1 for a
// counter-clockwise half circle.
int rec_planar_point(const char* l, int c, vec3 p, double b) {
    char text[32];
    std::snprintf(text, sizeof text, " b%.4f", b);
    g_calls.push_back(head(3, l, c) + " " + pt(p) + text);
    return 0;
}
int rec_spatial_point(const char* l, int c, vec3 p) { g_calls.push_back(head(4, l, c) + " " + pt(p)); return 0; }
int rec_start(const char* v) { g_calls.push_back(std::string("5 ") + v); return 0; }
int rec_full(const char* v) { g_calls.push_back(std::string("6 ") + v); return 0; }
int rec_pocket(int f) { g_calls.push_back("7 " + std::to_string(f)); return 0; }
int rec_end() { g_calls.emplace_back("8"); return 0; }
int rec_infeed(int f) { g_calls.push_back("9 " + std::to_string(f)); return 0; }

// Recording hooks installed, and a message cycle that captures channel 0.
struct reader_fixture {
    // Declared first and so destroyed last, after the other members are gone.
    testkit::scratch_dir dir;
    message_cycle messages;
    pof_reader_hooks hooks{};

    explicit reader_fixture(bool with_pocket = true) {
        // The log is global and still holds the calls of the test before.
        g_calls.clear();
        pof_callbacks_clear(&hooks);
        // The order must match the fields of pof_reader_hooks, since the braces assign by
        // position. The null in the pocket slot is used to check that the reader skips an absent
        // hook.
        hooks = {rec_planar_begin, rec_spatial_begin, rec_chain_end, rec_planar_point, rec_spatial_point,
                 rec_start,        rec_full,          with_pocket ? rec_pocket : nullptr, rec_end,
                 rec_infeed};
        pof_callbacks_install(&hooks);
    }
    // Puts the earlier hook set back, so later tests don't record into this log.
    ~reader_fixture() { pof_callbacks_restore(); }
    // A copy would run the destructor a second time and restore the hooks twice.
    reader_fixture(const reader_fixture&) = delete;
    reader_fixture& operator=(const reader_fixture&) = delete;
};

// Writes one job with the POF writer into the file.
void write_job(const std::string& path, bool with_error) {
    cycle_class c = make_test_class();
    for (int ch : {0, 1, 10, 31, 32})
        (void)cycle_channel_register(&c, ch, pof_line_handler(ch), nullptr, 1);
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The stream has to be selected before the first record, because the header lines are written
    // when the cycle record goes out.
    pof_select_output(f);
    emit_text_pair(&c, 0, 103, "cycle", "test cycle");
    emit_text_pair(&c, 1, 201, "call", "x");
    // No z is given in these first moves, and the reader's points then show z 1.0000. The rapid
    // only sets the start; the chain begins with the feed to (10, 0).
    path_rapid_xy(&c, 0, 0);
    path_feed_xy(&c, 10, 0);
    path_feed_xy(&c, 10, 10);
    path_arc_xy(&c, 0, 0, 10, 5, 10);  // counter-clockwise half circle
    path_value(&c, "pocket", "start");
    path_value(&c, "start", "plunge");
    output_record r{};
    // The chain before is closed here, and the points run from (0, 10, 1) to (0, 0, 5) in colour
    // 1, the colour of rapids.
    r.type = 3103;  // rapid with z: a spatial chain
    r.move.x = 0;
    r.move.y = 0;
    r.move.z = 5;
    cycle_emit(&c, 31, &r);
    r = output_record{};
    // Runs from (0, 0, 5) to (10, 0, 3) about (5, 0). As a feed it gets a new spatial chain in
    // colour 2.
    r.type = 3122;  // clockwise arc with z
    r.move.flag = 1;
    r.move.x = 10;
    r.move.y = 0;
    r.move.z = 3;
    r.move.cx = 5;
    r.move.cy = 0;
    r.move.cz = 0;
    cycle_emit(&c, 31, &r);
    path_value(&c, "full", "end");
    path_value(&c, "pocket", "stop");
    path_value(&c, "end", "x");
    path_value(&c, "infeed", "start");
    // A name for which no hook exists; the expected calls hold no entry for it.
    path_value(&c, "other", "start");
    // Written before cycleEnd, so the reader still has lines to handle after the error.
    if (with_error) cycle_emit_error(&c, "1102,0");
    emit_text_pair(&c, 0, 104, "cycleEnd", "test cycle");
    // Deselected before it is closed, so the writer never holds a closed stream.
    pof_select_output(nullptr);
    std::fclose(f);
    cycle_channels_free(&c);
    if (c.tool_definitions != nullptr) {
        tool_defs_free(c.tool_definitions);
        sys_free(c.tool_definitions);
    }
}

// Value hooks fire as their lines are read, while a chain stays open until a later line ends it.
// So "7 1" and "5 plunge" come before the "2" caused by the rapid with z, and the last "2" comes
// from cycleEnd.
std::vector<std::string> expected_job_calls() {
    std::vector<std::string> v = {
        "0 /2 10.0000,0.0000,1.0000",
        "3 /2 0.0000,0.0000,1.0000 b0.0000",
        "3 /2 10.0000,0.0000,1.0000 b0.0000",
        "3 /2 10.0000,10.0000,1.0000 b0.0000",
        "3 /2 0.0000,10.0000,1.0000 b1.0000",
        "7 1",
        "5 plunge",
        "2",
        "1 /1",
        "4 /1 0.0000,10.0000,1.0000",
        "4 /1 0.0000,0.0000,5.0000",
        "2",
        "1 /2",
        "4 /2 0.0000,0.0000,5.0000",
    };
    // The clockwise half circle from (0, 0) over (5, 5) to (10, 0): 24 points, the last step
    // spanning two twenty-fifths of the sweep.
    for (int i = 1; i <= 24; ++i) {
        // Steps are 7.2 degrees: i = 1 lies at 172.8 and i = 23 at 14.4. The 24th point uses 25
        // and lands on the end at 0 degrees, a last step of 14.4. z has 24 equal steps instead,
        // from 5 down to 3.
        const double a = M_PI - (i < 24 ? i : 25) * M_PI / 25;
        v.push_back("4 /2 " + pt(vec3{5 + 5 * std::cos(a), 5 * std::sin(a), 5 - i * 2.0 / 24}));
    }
    v.insert(v.end(), {"6 end", "7 0", "8", "9 1", "2"});
    return v;
}

TEST(PofReader, WrittenJobReadsBackAsChains) {
    reader_fixture fx;
    write_job("job.pof", false);
    EXPECT_EQ(pof_to_dxf("job.pof"), 0);
    EXPECT_EQ(g_calls, expected_job_calls());
    EXPECT_TRUE(g_pof_errors.empty());
    // The hooks only record and draw nothing, so the ENTITIES section stays empty.
    EXPECT_EQ(testkit::read_file("tmp.dxf"), "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
}

TEST(PofReader, IncludedJobReadsTheSame) {
    reader_fixture fx;
    write_job("part.pof", false);
    testkit::write_file("main.pof", "0: include(part.pof)\n");
    EXPECT_EQ(pof_to_dxf("main.pof"), 0);
    EXPECT_EQ(g_calls, expected_job_calls());
}

TEST(PofReader, ErrorLineGivesMinusOneAfterTheWholeFile) {
    reader_fixture fx;
    write_job("job.pof", true);
    EXPECT_EQ(pof_to_dxf("job.pof"), -1);
    // The error decides the result but doesn't stop the reading: the calls are the same as for the
    // job without it.
    EXPECT_EQ(g_calls, expected_job_calls());
    EXPECT_EQ(g_pof_errors, (std::vector<std::string>{"1102,0"}));
    // A continuing code and an unknown one keep the result 0.
    testkit::write_file("soft.pof", "0: cycle(x)\n0: error(1518,0)\n0: break(9999)\n");
    g_pof_errors.clear();
    EXPECT_EQ(pof_to_dxf("soft.pof"), 0);
    // 1518 is passed on under its own number. The unknown 9999 is reported as 1301 with the
    // unknown code as its text.
    EXPECT_EQ(g_pof_errors, (std::vector<std::string>{"1518,0", "1301,9999"}));
}

TEST(PofReader, MissingFile) {
    reader_fixture fx;
    EXPECT_EQ(pof_to_dxf("missing.pof"), -1);
    EXPECT_EQ(g_pof_errors, (std::vector<std::string>{"1701,missing.pof"}));
    // A failed open must leave no empty drawing behind.
    EXPECT_FALSE(std::filesystem::exists("tmp.dxf"));
    EXPECT_TRUE(g_calls.empty());
}

struct lines_case {
    const char* name;
    std::string content;
    std::vector<std::string> calls;
    std::vector<std::string> errors;
};
void PrintTo(const lines_case& c, std::ostream* os) { *os << c.name; }

class PofReaderLines : public ::testing::TestWithParam<lines_case> {};

TEST_P(PofReaderLines, Calls) {
    // The fixture depends on the name of the case, so renaming "PocketWithoutSlot" in the table
    // means changing it here too.
    reader_fixture fx(std::string(GetParam().name) != "PocketWithoutSlot");
    testkit::write_file("in.pof", GetParam().content);
    (void)pof_to_dxf("in.pof");
    EXPECT_EQ(g_calls, GetParam().calls);
    EXPECT_EQ(g_pof_errors, GetParam().errors);
}

// A chain needs two complete positions. In XThenYCompletesStart x=1 alone places nothing, y=2
// completes (1,2), and x=3 keeps y and gives (3,2), so the chain begins. In the malformed case
// four lines each give 1702 and leave the position alone, so the next good line runs straight from
// (0,0) to (2,0). On channel 34 the z is 0 and the clockwise half circle from (4,0) to (0,0) has
// bulge -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, PofReaderLines,
    ::testing::Values(
        lines_case{"OneRapidGivesNothing", "0: cycle(x)\n31: oM[1]( x[/1] y[/2] )\n", {}, {}},
        lines_case{"XThenYCompletesStart",
                   "0: cycle(x)\n31: oM( x[/1] )\n31: oL( y[/2] )\n31: oL( x[/3] )\n",
                   {"0 /2 3.0000,2.0000,1.0000", "3 /2 1.0000,2.0000,1.0000 b0.0000",
                    "3 /2 3.0000,2.0000,1.0000 b0.0000"},
                   {}},
        lines_case{"CycleEndEndsChain",
                   "0: cycle(x)\n31: oM( x[/0] y[/0] )\n31: oL( x[/1] )\n0: cycleEnd(x)\n"
                   "31: oL( x[/2] )\n",
                   {"0 /2 1.0000,0.0000,1.0000", "3 /2 0.0000,0.0000,1.0000 b0.0000",
                    "3 /2 1.0000,0.0000,1.0000 b0.0000", "2"},
                   {}},
        lines_case{"MalformedObjectIsReportedAndSkipped",
                   "0: cycle(x)\n31: oM( x[/0] y[/0] )\n31: oL( x[1] )\n31: oL( q[/1] )\n"
                   "31: oL( x[/nan] )\n31: oA( x[/1] y[/1/0] )\n31: oL( x[/2] )\n",
                   {"0 /2 2.0000,0.0000,1.0000", "3 /2 0.0000,0.0000,1.0000 b0.0000",
                    "3 /2 2.0000,0.0000,1.0000 b0.0000"},
                   {"1702,0", "1702,0", "1702,0", "1702,0"}},
        lines_case{"OtherObjectsAndChannelsIgnored",
                   "0: cycle(x)\n31: oContour( ) {\n1: oM( x[/5] y[/5] )\n32: G0 X1 Y1\n"
                   "31: oM( x[/0] y[/0] ) oL( x[/1] ) }\n",
                   {"0 /2 1.0000,0.0000,1.0000", "3 /2 0.0000,0.0000,1.0000 b0.0000",
                    "3 /2 1.0000,0.0000,1.0000 b0.0000"},
                   {}},
        lines_case{"PocketWithoutSlot", "31: vpocket(start)\n31: vpocket(x)\n", {}, {}},
        lines_case{"FullCircleArcIsStraightInSpace",
                   "0: cycle(x)\n31: oM( x[/0] y[/0] z[/0] )\n31: oA( o[+] x[/0/1] y[/0/0] z[/1/0] )\n",
                   {"1 /2", "4 /2 0.0000,0.0000,0.0000", "4 /2 0.0000,0.0000,1.0000"},
                   {}},
        lines_case{"Layer34",
                   "34: oContour( ) {\n34: oM( x[/0] y[/0] )\n34: oL( x[/4] )\n"
                   "34: oA( o[-] x[/0/2] y[/0/0] )\n34: }\n",
                   {"0 VARN_GX/3 0.0000,0.0000,0.0000", "3 VARN_GX/3 0.0000,0.0000,0.0000 b0.0000",
                    "3 VARN_GX/3 4.0000,0.0000,0.0000 b0.0000",
                    "3 VARN_GX/3 0.0000,0.0000,0.0000 b-1.0000", "2"},
                   {}}));

TEST(PofReader, BulgeAndArcPoints) {
    const vec3 o{0, 0, 0};
    // The bulge is the tangent of a quarter of the sweep: 90 degrees counter-clockwise gives tan
    // 22.5, about 0.414. The same points clockwise sweep 270 degrees and give -tan 67.5, about
    // -2.414. Direction 0 counts as counter-clockwise.
    EXPECT_NEAR(pof_bulge(vec3{1, 0, 0}, o, vec3{0, 1, 0}, 1), std::tan(M_PI / 8), 1e-12);
    EXPECT_NEAR(pof_bulge(vec3{1, 0, 0}, o, vec3{0, 1, 0}, -1), std::tan(-3 * M_PI / 8), 1e-12);
    EXPECT_NEAR(pof_bulge(vec3{1, 0, 0}, o, vec3{0, 1, 0}, 0), std::tan(M_PI / 8), 1e-12);
    // A start this close to the centre has no usable angle, and the result is exactly 0, a
    // straight segment.
    EXPECT_EQ(pof_bulge(vec3{0.000001, 0, 0}, o, vec3{0, 1, 0}, 1), 0.0);
    vec3 points[pof_arc_point_count];
    // Quarter circle of radius 2 about the origin, z from 0 to 24.
    ASSERT_EQ(pof_arc_points_z(vec3{2, 0, 0}, vec3{0, 2, 24}, std::tan(M_PI / 8), points), 25);
    for (int i = 0; i < 24; ++i) {
        // The angle steps by a twenty-fifth of the quarter, 3.6 degrees, but z by a twenty-fourth
        // of the height. Point 23 is thus at 82.8 degrees and z 23, and the end follows at 90 and
        // 24.
        EXPECT_NEAR(std::atan2(points[i].y, points[i].x), i * (M_PI / 2) / 25, 1e-12) << i;
        EXPECT_NEAR(std::hypot(points[i].x, points[i].y), 2.0, 1e-12) << i;
        EXPECT_DOUBLE_EQ(points[i].z, i);
    }
    EXPECT_EQ(pt(points[24]), pt(vec3{0, 2, 24}));
    // With bulge 0 there is no arc to divide, so only start and end are returned.
    ASSERT_EQ(pof_arc_points_z(vec3{2, 0, 0}, vec3{0, 2, 1}, 0.0, points), 2);
    EXPECT_EQ(pt(points[1]), pt(vec3{0, 2, 1}));
}

TEST(PofReader, HookSetInstallAndRestore) {
    cycle_defaults_wire();
    const pof_reader_hooks before = pof_callbacks_current();
    EXPECT_NE(before.planar_begin, nullptr);  // the pocket runner's default hooks
    EXPECT_EQ(before.on_pocket, nullptr);
    pof_reader_hooks mine{};
    // The clear call returns its argument, which allows setting one slot in the same statement; a
    // null argument comes back as null, checked at the end.
    pof_callbacks_clear(&mine)->on_end = rec_end;
    pof_callbacks_install(&mine);
    // Installing replaces the whole set. Slots left null don't fall back to the default hooks.
    EXPECT_EQ(pof_callbacks_current().planar_begin, nullptr);
    pof_reader_on_pocket_set(rec_pocket);
    EXPECT_EQ(pof_callbacks_current().on_pocket, rec_pocket);
    pof_reader_on_pocket_clear();
    pof_reader_on_end_clear();
    EXPECT_EQ(pof_callbacks_current().on_end, nullptr);
    // Set again so that the restore has something to undo; otherwise the null check after it would
    // prove nothing.
    pof_reader_on_end_set(rec_end);
    pof_callbacks_restore();
    EXPECT_EQ(pof_callbacks_current().planar_begin, before.planar_begin);
    EXPECT_EQ(pof_callbacks_current().on_end, nullptr);
    EXPECT_EQ(pof_callbacks_clear(nullptr), nullptr);
}

TEST(PofReaderFuzz, MutatedLines) {
    reader_fixture fx;
    write_job("job.pof", true);
    const std::string base = testkit::read_file("job.pof");
    const char special[] = {'(', ')', '[', ']', '/', ':', '\n', ' ', 'o', 'A', 'M', 'L', 'v', '}', '-'};
    // A fixed seed gives the same edits in each run, so a failing round can be repeated.
    std::mt19937 rng(1119u);
    for (int round = 0; round < 400; ++round) {
        std::string s = base;
        const int edits = 1 + static_cast<int>(rng() % 10);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the length. That is valid for inserting at the end, but not
            // for replacing or erasing, hence the checks in those two branches.
            const std::size_t pos = rng() % (s.size() + 1);
            switch (rng() % 3) {
                case 0: if (pos < s.size()) s[pos] = static_cast<char>(rng() % 256); break;
                case 1: s.insert(pos, 1, special[rng() % sizeof special]); break;
                default: if (pos < s.size()) s.erase(pos, 1 + rng() % 8); break;
            }
        }
        testkit::write_file("fuzz.pof", s);
        g_calls.clear();
        const int r = pof_to_dxf("fuzz.pof");
        ASSERT_TRUE(r == 0 || r == -1);
        // The unchanged job gives 43 calls. The limit catches an edit that makes the reader repeat
        // itself or produce points without end.
        ASSERT_LT(g_calls.size(), 1000u);
    }
}

}  // namespace
}  // namespace cycle_test
