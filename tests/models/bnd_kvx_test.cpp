// Conversion of exchange-format geometry into boundary, profile and synch work files: block
// headers and numbering per kind, write modes, point lines of lines and chords of arcs, the
// settings copied into the cycle, the plunge line and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cycle/base/fileutil.h"
#include "geom/csys.h"
#include "models/bnd_kvx.h"
#include "platform/platform.h"
#include "testkit/kvx_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Runs the converter on small geometry texts and compares the work files it leaves, line by line,
// with the expected text. Each test builds a conversion, whose own fields receive the settings
// through pointers in the target, and run() turns a body into a source file, converts it and
// returns the number of blocks. The output is found again by rebuilding its name from the process
// id and the kind. The plunge switch lives outside the fixture, which therefore clears it at both
// ends of its life.
std::vector<std::string> file_lines(const std::string& path) {
    std::istringstream in(testkit::read_file(path));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A conversion target over fields of its own, in a scratch directory with identity frames.
struct conversion {
    testkit::scratch_dir dir;
    double surface = 500, depth = 1000;
    // The 7 is a marker: a test that still finds it knows the conversion left the direction alone.
    int infeed = 7, start_given = 0, synch = 0;
    vec3 start{0, 0, 0};
    char names[bnd_kvx_out_count][256] = {};
    bnd_kvx_target t;

    conversion() {
        const vec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
        csys_set_a(&o, &x, &y, &z);
        csys_set_b(&o, &x, &y, &z);
        (void)csys_init();
        t.temp_directory = ".";
        // From here on the target points into this object, so a copied conversion would still
        // write to the fields and names of the original.
        t.surface = &surface;
        t.depth = &depth;
        t.infeed_direction = &infeed;
        t.start_point = &start;
        t.start_point_given = &start_given;
        t.synch_given = &synch;
        for (int i = 0; i < bnd_kvx_out_count; ++i) t.work_file[i] = names[i];
        t.work_file_size = sizeof names[0];
        bnd_plunge_output_set(0);
    }
    // Clearing the switch here also covers a test that leaves early through a failed ASSERT.
    ~conversion() { bnd_plunge_output_set(0); }

    int run(const std::string& body) {
        testkit::write_file("geo.kvx", testkit::kvx_file(body));
        t.geo_source = "geo.kvx";
        return bnd_from_kvx_target(&t);
    }
    // Must follow the converter's own naming, for example "./1234.bnd" for process 1234 with "."
    // as the directory. A kind not named in the chain falls through to "snc".
    std::string path(bnd_kvx_out out) const {
        return "./" + std::to_string(platform_process_id()) + "." +
               std::string(out == bnd_kvx_out::bnd   ? "bnd"
                           : out == bnd_kvx_out::prf ? "prf"
                           : out == bnd_kvx_out::pr2 ? "pr2"
                           : out == bnd_kvx_out::trc ? "trc"
                                                     : "snc");
    }
    std::vector<std::string> lines(bnd_kvx_out out) const { return file_lines(path(out)); }
};

// The first line gives start and end; the others give only an end, as in x[/5], and start where
// the previous line stopped. Three lines thus make four points, the last equal to the first.
const char* triangle =
    "oContour[boundary]( )\n{\nv3Dtype(boundary)\n"
    "oL( x[0/10] y[0/0] z[0/0] )\noL( x[/5] y[/8] z[/0] )\noL( x[/0] y[/0] z[/0] )\n}\n";

TEST(BndFromKvx, ClosedTriangleGivesOneBlockOfFourPoints) {
    conversion cv;
    EXPECT_EQ(cv.run(triangle), 1);
    EXPECT_EQ(cv.lines(bnd_kvx_out::bnd),
              (std::vector<std::string>{"**BND 1", "X0.000000 Y0.000000 Z0.000000",
                                        "X10.000000 Y0.000000 Z0.000000",
                                        "X5.000000 Y8.000000 Z0.000000",
                                        "X0.000000 Y0.000000 Z0.000000", "**END"}));
    // The converter also hands the name of the file it wrote back through the target's name field.
    EXPECT_EQ(std::string(cv.names[0]), cv.path(bnd_kvx_out::bnd));
}

TEST(BndFromKvx, BlocksAreNumberedPerKindAndAppended) {
    conversion cv;
    const std::string body = std::string(triangle) + triangle +
                             "{\nv3Dtype(profile)\noL( x[1/2] y[1/2] z[0/0] )\n}\n"
                             "{\nv3Dtype(profile)\noL( x[3/4] y[3/4] z[0/0] )\n}\n"
                             "{\nv3Dtype(profile)\noL( x[5/6] y[5/6] z[0/0] )\n}\n";
    // The result counts all five blocks, the third profile included, although that one reaches no
    // file.
    EXPECT_EQ(cv.run(body), 5);
    const auto bnd = cv.lines(bnd_kvx_out::bnd);
    // Two blocks of six lines each: header, four points, end. The second header is therefore at
    // index 6.
    ASSERT_EQ(bnd.size(), 12u);
    EXPECT_EQ(bnd[6], "**BND 2");
    EXPECT_EQ(cv.lines(bnd_kvx_out::prf),
              (std::vector<std::string>{"**PRF 1", "X1.000000 Y1.000000 Z0.000000",
                                        "X2.000000 Y2.000000 Z0.000000", "**END"}));
    EXPECT_EQ(cv.lines(bnd_kvx_out::pr2).front(), "**PRF 2");
    // The third profile opens nothing and so is lost on purpose; the second file holds only its own.
    EXPECT_EQ(cv.lines(bnd_kvx_out::pr2).size(), 4u);
}

TEST(BndFromKvx, ARerunStartsTheBoundaryFileAgain) {
    conversion cv;
    ASSERT_EQ(cv.run(triangle), 1);
    ASSERT_EQ(cv.run(triangle), 1);
    // Both runs use the same file name, as the process id is unchanged. Blocks append within a
    // run, but a new run starts over, so there are 6 lines and not 12.
    EXPECT_EQ(cv.lines(bnd_kvx_out::bnd).size(), 6u);
}

TEST(BndFromKvx, LinesBeforeTheTypeAndOutsideBlocksAreDropped) {
    conversion cv;
    EXPECT_EQ(cv.run("oL( x[9/9] y[9/9] z[9/9] )\n"
                     "{\noL( x[7/8] y[7/8] z[0/0] )\nv3Dtype(boundary)\n"
                     "oL( x[/1] y[/2] z[/3] )\n}\noL( x[1/2] y[1/2] z[0/0] )\n"),
              1);
    // The end-only line starts where the dropped line ended.
    EXPECT_EQ(cv.lines(bnd_kvx_out::bnd),
              (std::vector<std::string>{"**BND 1", "X8.000000 Y8.000000 Z0.000000",
                                        "X1.000000 Y2.000000 Z3.000000", "**END"}));
}

// One arc line, the angle step in degrees and the number of chords expected from it.
struct bnd_arc_case {
    const char* name;
    const char* arc;
    double step_deg;
    int chords;
};

class BndFromKvxArc : public testing::TestWithParam<bnd_arc_case> {};

TEST_P(BndFromKvxArc, ChordCountAndEndPoint) {
    const bnd_arc_case& c = GetParam();
    conversion cv;
    cv.t.segment_angle = c.step_deg;
    ASSERT_EQ(cv.run(std::string("{\nv3Dtype(boundary)\n") + c.arc + "\n}\n"), 1);
    const auto lines = cv.lines(bnd_kvx_out::bnd);
    // A quarter turn in steps of 10 degrees has 9 chords and so 12 lines.
    ASSERT_EQ(static_cast<int>(lines.size()), c.chords + 3);  // header, start, ends, END
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(lines[lines.size() - 2].c_str(), "X%lf Y%lf Z%lf", &x, &y, &z), 3);
    // Every chord point lies on the circle.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        // The check assumes centre (0, 0), radius 10 and Z 2, so a new case must keep to these.
        // The loop bounds leave out the header and the end line.
        double px = 0, py = 0, pz = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "X%lf Y%lf Z%lf", &px, &py, &pz), 3);
        // The file holds six decimals, so the parsed points meet the radius only to within
        // rounding.
        EXPECT_NEAR(std::hypot(px, py), 10, 1e-5) << lines[i];
        EXPECT_EQ(pz, 2) << lines[i];
    }
}

// Each bracket lists start, end and centre. From (10, 0) to (0, 10) counter-clockwise is 90
// degrees, or 9 chords of 10; clockwise it is 270 degrees, or 27. A step of 0 is raised to a
// minimum, and 1571 chords over 90 degrees put that at about 0.0573 degrees.
INSTANTIATE_TEST_SUITE_P(
    Cases, BndFromKvxArc,
    testing::Values(
        bnd_arc_case{"QuarterCcw", "oA( o[+] x[10/0/0] y[0/10/0] z[2/2] )", 10, 9},
        bnd_arc_case{"QuarterCw", "oA( o[-] x[0/10/0] y[10/0/0] z[2/2] )", 10, 9},
        bnd_arc_case{"ThreeQuartersCw", "oA( o[-] x[10/0/0] y[0/10/0] z[2/2] )", 10, 27},
        bnd_arc_case{"HalfTurnThroughCentre", "oA( o[+] x[10/-10/0] y[0/0/0] z[2/2] )", 30, 6},
        bnd_arc_case{"StepBelowMinimumIsRaised", "oA( o[+] x[10/0/0] y[0/10/0] z[2/2] )", 0, 1571}),
    [](const testing::TestParamInfo<bnd_arc_case>& i) { return std::string(i.param.name); });

TEST(BndFromKvx, SynchLinesCarryBothEndsAndSetTheFlag) {
    conversion cv;
    // A synch line becomes one output line, with the start in lower-case letters and the end in
    // upper case, instead of one line per point.
    EXPECT_EQ(cv.run("{\nv3Dtype(synch)\noL( x[0/1] y[0/2] z[0/3] )\n}\n"), 1);
    EXPECT_EQ(cv.synch, 1);
    EXPECT_EQ(cv.lines(bnd_kvx_out::snc),
              (std::vector<std::string>{
                  "**SYN 1", "x0.000000 y0.000000 z0.000000 X1.000000 Y2.000000 Z3.000000",
                  "**END"}));
}

TEST(BndFromKvx, SettingsGoIntoTheCycle) {
    conversion cv;
    // Settings are placed before, inside and after the block to show that surface, depth and start
    // point do not depend on being in one.
    EXPECT_EQ(cv.run("vsurface(12.5)\nvdepth(3)\n{\nv3Dtype(profile)\n"
                     "vsideOfCompensation(rightOfContour)\n}\noP( x[1/9] y[2/9] z[3/9] )\n"),
              1);
    EXPECT_EQ(cv.surface, 12.5);
    EXPECT_EQ(cv.depth, 3);
    EXPECT_EQ(cv.infeed, 1);
    EXPECT_EQ(cv.start_given, 1);
    // The start point takes the first number of each pair: x[1/9] gives 1, and the 9 is not used.
    EXPECT_EQ(cv.start.x, 1);
    EXPECT_EQ(cv.start.z, 3);
    // sideOfCompensation only acts in profile blocks.
    conversion other;
    (void)other.run("{\nv3Dtype(boundary)\nvsideOfCompensation(rightOfContour)\n}\n");
    EXPECT_EQ(other.infeed, 7);
}

TEST(BndFromKvx, PlungeLineOnlyWithTheSwitch) {
    // The plunge point comes before the type line, yet its output belongs after the block header,
    // so the converter has to hold it until the kind is known.
    const char* body = "{\nvplungePoint(1.5/2.5)\nv3Dtype(boundary)\noL( x[0/1] y[0/0] z[0/0] )\n}\n";
    conversion off;
    ASSERT_EQ(off.run(body), 1);
    EXPECT_EQ(off.lines(bnd_kvx_out::bnd)[1], "X0.000000 Y0.000000 Z0.000000");
    conversion on;
    // This has to follow the construction of the conversion, because the constructor sets the
    // switch back to 0.
    bnd_plunge_output_set(1);
    ASSERT_EQ(on.run(body), 1);
    EXPECT_EQ(on.lines(bnd_kvx_out::bnd)[1], "**PLUNGE X1.500000 Y2.500000");
}

TEST(BndFromKvx, UnusableInputIsRefused) {
    conversion cv;
    cv.t.geo_source = "missing.kvx";
    // Called directly, since run() would write a valid file and point the source at it.
    EXPECT_EQ(bnd_from_kvx_target(&cv.t), -1);
    testkit::write_file("other.kvx",
                        "Varnholt Data Exchange File (c) Quillmate, 1993\nkVX-Version: 1.0\n"
                        "Tools\ntests\n\n{\nv3Dtype(boundary)\n}\n");
    cv.t.geo_source = "other.kvx";
    EXPECT_EQ(bnd_from_kvx_target(&cv.t), -1);
    // A refused source must not leave a boundary file behind.
    EXPECT_FALSE(file_open_read(cv.path(bnd_kvx_out::bnd).c_str()));
    EXPECT_EQ(bnd_from_kvx(nullptr), -1);  // no binding in this program
}

TEST(BndFromKvx, UnopenableOutputLosesOnlyItsBlock) {
    conversion cv;
    cv.t.temp_directory = "no/such/dir";
    // The block still counts when its file cannot be opened, so a result of 1 does not prove that
    // output was written.
    EXPECT_EQ(cv.run(triangle), 1);
    conversion too_long;
    too_long.t.temp_directory = ".";
    too_long.t.work_file_size = 4;  // the name does not fit the field
    EXPECT_EQ(too_long.run(triangle), 1);
    // A name that does not fit leaves the field empty, with no shortened name in it.
    EXPECT_EQ(too_long.names[0][0], '\0');
}

}  // namespace
}  // namespace tarnwick
