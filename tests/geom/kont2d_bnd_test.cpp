// Boundary text of contour sets: the exact lines the writers produce, round trips of a table of
// sets through files and through the text form (with the frame conversion), the reading rules
// (letters in any order, duplicate points, truncation, running heights, blocks split at gaps)
// and the error codes of bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cycle/base/error.h"
#include "geom/csys.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/tri_mesh.h"
#include "testkit/shapes.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::polygon;
using testkit::square;

// Builds a set through the nesting, as the readers do.
kont2d_contour* nested(std::vector<kont2d_contour*> contours) {
    (void)kont2d_nest(contours.data(), static_cast<int>(contours.size()));
    return contours[0];
}

struct set_summary {
    int outers = 0;
    int islands = 0;
    double area = 0.0;  // summed signed area of the outer contours with their islands
    std::vector<int> depths;
    std::vector<double> z;

    bool operator==(const set_summary&) const = default;
};

std::ostream& operator<<(std::ostream& os, const set_summary& s) {
    os << s.outers << " outer, " << s.islands << " islands, area " << s.area << ", depths";
    for (const int d : s.depths) os << ' ' << d;
    return os;
}

set_summary summarise(const kont2d_contour* set) {
    set_summary s;
    for (const kont2d_contour* o = set; o != nullptr; o = o->next) {
        ++s.outers;
        s.area += kont2d_area(o);
        s.depths.push_back(o->depth);
        s.z.push_back(o->z);
        for (const kont2d_contour* i = o->first_island; i != nullptr; i = i->next) {
            ++s.islands;
            s.depths.push_back(i->depth);
        }
    }
    s.area = std::round(s.area * 1e6) / 1e6;
    return s;
}

int split_block_number(const std::string& header) {
    int n = -1;
    std::sscanf(header.c_str(), "**BND %d", &n);
    return n;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class Kont2dBnd : public ::testing::Test {
protected:
    void SetUp() override {
        identity_frames();
        (void)kont2d_set_exact_read(0);
        (void)error_reset();
    }
    void TearDown() override {
        identity_frames();
        (void)kont2d_set_exact_read(0);
    }
    static void identity_frames() {
        const vec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
        csys_set_a(&o, &x, &y, &z);
        csys_set_b(&o, &x, &y, &z);
        (void)csys_init();  // scale 1
    }
    testkit::scratch_dir dir_;
};

TEST_F(Kont2dBnd, WrittenLinesOfAUnitSquare) {
    kont2d_contour* k = polygon(square(0, 0, 1));
    ASSERT_EQ(kont2d_write_bnd_wz(k, "sq.bnd"), 1);
    ASSERT_EQ(kont2d_write_bnd_wz(k, "sq.bnd"), 1);  // appended, with the next block number
    const std::vector<std::string> lines = lines_of(testkit::read_file("sq.bnd"));
    ASSERT_EQ(lines.size(), 14u);
    const int first = split_block_number(lines[0]);
    EXPECT_GE(first, 1);  // 1 when it is the first block of the process
    EXPECT_EQ(lines[0], "**BND " + std::to_string(first) + " **WZ");
    EXPECT_EQ(lines[1], "X0.000000 Y0.000000 Z0.000000");
    EXPECT_EQ(lines[2], "X1.000000 Y0.000000 Z0.000000");
    EXPECT_EQ(lines[3], "X1.000000 Y1.000000 Z0.000000");
    EXPECT_EQ(lines[4], "X0.000000 Y1.000000 Z0.000000");
    EXPECT_EQ(lines[5], "X0.000000 Y0.000000 Z0.000000");
    EXPECT_EQ(lines[6], "**END");
    EXPECT_EQ(lines[7], "**BND " + std::to_string(first + 1) + " **WZ");

    const kont2d_text text(k);
    const std::vector<std::string>& t = text.lines();
    ASSERT_EQ(t.size(), 7u);
    char id[64];
    std::snprintf(id, sizeof id, "**BND %p **WZ", static_cast<const void*>(k));
    EXPECT_EQ(t[0], id);
    EXPECT_EQ(t[1], "X0.000000 Y0.000000 Z0");
    EXPECT_EQ(t[6], "**END");
    kont2d_free(k);

    EXPECT_EQ(kont2d_write_bnd(nullptr, "none.bnd"), 0);
    kont2d_contour* empty = kont2d_new(nullptr, 0);
    EXPECT_EQ(kont2d_write_bnd_wz(empty, "none.bnd"), 0);
    kont2d_contour* unit = polygon(square(0, 0, 1));
    EXPECT_EQ(kont2d_write_bnd(unit, "no/such/dir/x.bnd"), -1);
    kont2d_free(unit);
    kont2d_free(empty);
}

TEST_F(Kont2dBnd, GapSplitsAContourIntoBlocksAndReadsBackAsTwo) {
    kont2d_contour* k = kont2d_new(nullptr, 0);
    for (const seg2& s : {seg2{0, 0, 4, 0}, seg2{4, 0, 4, 4}, seg2{4, 4, 0, 0},
                          seg2{10, 0, 14, 0}, seg2{14, 0, 14, 4}, seg2{14, 4, 10, 0}})
        ASSERT_EQ(kont2d_append(k, s), 1);
    k->z = 0;
    ASSERT_EQ(kont2d_write_bnd_wz(k, "gap.bnd"), 1);
    const std::vector<std::string> lines = lines_of(testkit::read_file("gap.bnd"));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[4], "X0.000000 Y0.000000 Z0.000000");  // the end before the gap
    EXPECT_EQ(lines[5], "**END");
    EXPECT_EQ(split_block_number(lines[6]), split_block_number(lines[0]) + 1);
    kont2d_contour* back = kont2d_read_bnd("gap.bnd", 1, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(summarise(back).outers, 2);
    EXPECT_EQ(summarise(back).area, 16.0);
    kont2d_free(back);
    const kont2d_text text(k);
    kont2d_contour* parsed = kont2d_text_parse(&text, 1, 1);
    EXPECT_EQ(summarise(parsed).outers, 2);
    kont2d_free(parsed);
    kont2d_free(k);
}

struct round_trip_case {
    const char* name;
    std::vector<std::vector<pt2>> contours;
    std::vector<double> z;
};

void PrintTo(const round_trip_case& c, std::ostream* os) { *os << c.name; }

class Kont2dBndRoundTrip : public Kont2dBnd, public ::testing::WithParamInterface<round_trip_case> {
protected:
    kont2d_contour* make_set() const {
        std::vector<kont2d_contour*> ks;
        for (std::size_t i = 0; i < GetParam().contours.size(); ++i)
            ks.push_back(polygon(GetParam().contours[i], GetParam().z[i]));
        kont2d_contour* set = nested(ks);
        // Orient as the readers do: outer contours counter-clockwise, islands clockwise.
        for (kont2d_contour* o = set; o != nullptr; o = o->next) {
            if (kont2d_orientation(o) != 1) {
                kont2d_contour* islands = o->first_island;
                o->first_island = nullptr;
                kont2d_reverse(o);
                o->first_island = islands;
            }
            for (kont2d_contour* i = o->first_island; i != nullptr; i = i->next) {
                if (kont2d_orientation(i) != -1) {
                    kont2d_reverse(i);
                }
            }
        }
        return set;
    }
};

TEST_P(Kont2dBndRoundTrip, FileReadBackKeepsTheSet) {
    kont2d_contour* set = make_set();
    const set_summary expected = summarise(set);
    ASSERT_EQ(kont2d_save_bnd(set, "set.bnd"), 1);
    ASSERT_EQ(kont2d_save_bnd(set, "set.bnd"), 1);  // saving replaces the file
    kont2d_contour* back = kont2d_read_bnd("set.bnd", 1, 1);
    ASSERT_NE(back, nullptr) << error_last_code();
    EXPECT_EQ(summarise(back), expected);
    kont2d_free(back);
    kont2d_free(set);
}

TEST_P(Kont2dBndRoundTrip, TextCopyKeepsTheSetAndTurnsItOnRequest) {
    kont2d_contour* set = make_set();
    const set_summary expected = summarise(set);
    kont2d_contour* copy = kont2d_copy_via_text(set, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(summarise(copy), expected);
    EXPECT_NE(copy, set);
    kont2d_contour* clockwise = kont2d_copy_via_text(set, -1);
    set_summary turned = expected;
    turned.area = -expected.area;
    EXPECT_EQ(summarise(clockwise), turned);
    kont2d_free(clockwise);
    kont2d_free(copy);
    kont2d_free(set);
}

// The frame conversion: written in the outside frame, read back into the computation frame.
TEST_P(Kont2dBndRoundTrip, FrameAndScaleRoundTrip) {
    const vec3 origin{100, -20, 5}, x{0, 1, 0}, y{-1, 0, 0}, z{0, 0, 1};
    csys_set_a(&origin, &x, &y, &z);
    ASSERT_EQ(csys_init(), 1);
    csys_scale_by(4.0);
    kont2d_contour* set = make_set();
    const set_summary expected = summarise(set);
    ASSERT_EQ(kont2d_write_bnd(set, "frame.bnd"), 1);
    const std::string text = testkit::read_file("frame.bnd");
    EXPECT_EQ(text.find("**WZ"), std::string::npos);
    (void)kont2d_set_exact_read(1);
    kont2d_contour* back = kont2d_read_bnd("frame.bnd", 1, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(summarise(back), expected);
    kont2d_free(back);
    kont2d_free(set);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, Kont2dBndRoundTrip,
    ::testing::Values(
        round_trip_case{"OneSquare", {square(0, 0, 4)}, {1.5}},
        round_trip_case{"SquareWithIsland", {square(0, 0, 10), square(4, 4, 2, false)}, {0, 0}},
        round_trip_case{"ThreeNested", {square(0, 0, 10), square(2, 2, 6), square(4, 4, 2)}, {2, 2, 2}},
        round_trip_case{"TwoApartTwoHeights", {square(0, 0, 4), square(10, 0, 4, false)}, {3, -1}},
        round_trip_case{"TwoIslands", {square(0, 0, 20), square(2, 2, 4), square(10, 10, 4)}, {0, 0, 0}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(Kont2dBnd, ReadingRulesForPointLines) {
    testkit::write_file("rules.bnd",
                        "**BND 1 **WZ\n"
                        "X0 Y0 Z0\n"
                        "X0 Y0.0000001 Z0\n"  // within 1e-6 of the previous point: dropped
                        "X4 Y0\n"             // no Z: skipped
                        "Z0 Y0 X4\n"          // letters in any order
                        "comment line\n"
                        "X4 Y4 Z0\n"
                        "X0 Y4 Z0\n"
                        "X0 Y0 Z0\n"
                        "**END\n");
    kont2d_contour* k = kont2d_read_bnd("rules.bnd", 1, 1);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->count, 4);
    EXPECT_DOUBLE_EQ(kont2d_area(k), 16.0);
    EXPECT_EQ(k->closed, 1);
    kont2d_free(k);
}

TEST_F(Kont2dBnd, ReadingTruncatesToThousandthsUnlessExact) {
    testkit::write_file("trunc.bnd",
                        "**BND 1\n"
                        "X1.23456 Y-1.23456 Z0\n"
                        "X5.0009 Y-1.23456 Z0\n"
                        "X5.0009 Y3 Z0\n"
                        "X1.23456 Y-1.23456 Z0\n"
                        "**END\n");
    kont2d_contour* k = kont2d_read_bnd("trunc.bnd", 1, 1);
    ASSERT_NE(k, nullptr);
    EXPECT_DOUBLE_EQ(k->segments[0].x1, 1.234);
    EXPECT_DOUBLE_EQ(k->segments[0].y1, -1.234);
    EXPECT_DOUBLE_EQ(k->segments[0].x2, 5.0);
    kont2d_free(k);
    (void)kont2d_set_exact_read(1);
    k = kont2d_read_bnd("trunc.bnd", 1, 1);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->segments[0].x1, 1.23456);
    kont2d_free(k);
    (void)kont2d_set_exact_read(0);
}

// The same boundary written by a job and by the job drawn a thousand times larger (both with a
// millimetre job's resolution) is read into the same computation frame at both scales. Scaled
// in, many written coordinates land exactly on the 0.001 grid, and the product came out a hair
// below the grid point at one scale and above it at the other: truncated, the two boundaries
// lay a whole grid step apart. A coordinate truly below a grid point is still truncated.
TEST_F(Kont2dBnd, TruncationGivesTheSameGridPointsAtEveryScale) {
    const struct {
        double model;    // millimetre coordinate written
        double grid;     // expected in the computation frame at scale 5 (millimetres)
    } cases[] = {{9.1922, 45.961}, {-9.1922, -45.961}, {1.2346, 6.173}, {0.2002, 1.001},
                 {9.19219, 45.960}, {-9.19219, -45.960}, {3.0, 15.0}, {-0.0002, -0.001}};
    for (const auto& c : cases) {
        double got[2] = {0.0, 0.0};
        for (int big = 0; big < 2; ++big) {
            const double times = big != 0 ? 1000.0 : 1.0;
            identity_frames();
            csys_scale_by(5.0 / times);
            char text[400];
            const double x = c.model * times, far = 40.0 * times;
            std::snprintf(text, sizeof text,
                          "**BND 1\nX%.*f Y%.*f Z0\nX%.*f Y%.*f Z0\nX%.*f Y%.*f Z0\nX%.*f Y%.*f Z0\n**END\n",
                          big != 0 ? 3 : 6, x, big != 0 ? 3 : 6, x, big != 0 ? 3 : 6, far, big != 0 ? 3 : 6, x,
                          big != 0 ? 3 : 6, far, big != 0 ? 3 : 6, far, big != 0 ? 3 : 6, x, big != 0 ? 3 : 6, far);
            testkit::write_file("grid.bnd", text);
            kont2d_contour* k = kont2d_read_bnd("grid.bnd", 1, 1);
            ASSERT_NE(k, nullptr) << c.model;
            double lowest = k->segments[0].x1;
            for (int i = 0; i < k->count; ++i) lowest = std::min(lowest, k->segments[i].x1);
            got[big] = lowest;
            kont2d_free(k);
        }
        EXPECT_DOUBLE_EQ(got[0], c.grid) << c.model;
        EXPECT_EQ(got[0], got[1]) << c.model << " at a thousand times the scale";
    }
}

// Rings that are simple as written but narrower than the 0.001 grid somewhere, far from the
// origin as a terrain in map coordinates is: truncation folds them over, so they are read as
// written. Both are cut from the work boundary of a terrain job, where an inward offset meets
// an arc that is nearly tangent to it.
struct fold_case {
    const char* name;
    std::vector<pt2> ring;
};

void PrintTo(const fold_case& c, std::ostream* os) { *os << c.name; }

class Kont2dBndFold : public Kont2dBnd, public ::testing::WithParamInterface<fold_case> {};

TEST_P(Kont2dBndFold, RingThatTruncationWouldFoldIsReadAsWritten) {
    const fold_case& c = GetParam();
    std::string text = "**BND 1\n";
    char line[128];
    for (std::size_t i = 0; i <= c.ring.size(); ++i) {
        const pt2& p = c.ring[i % c.ring.size()];
        std::snprintf(line, sizeof line, "X%.6lf Y%.6lf Z0.000000\n", p.x, p.y);
        text += line;
    }
    testkit::write_file("fold.bnd", text + "**END\n");
    kont2d_contour* k = kont2d_read_bnd("fold.bnd", 1, 1);
    ASSERT_NE(k, nullptr) << "code " << error_last_code();
    EXPECT_EQ(error_last_code(), 0);
    EXPECT_EQ(kont2d_orientation(k), 1);
    // Every point as written (the clean-up may merge a nearly collinear one), none moved onto
    // the grid.
    EXPECT_GE(k->count, 3);
    for (std::int32_t i = 0; i < k->count; ++i) {
        const pt2 q{k->segments[i].x1, k->segments[i].y1};
        bool written = false;
        for (const pt2& p : c.ring) written = written || (q.x == p.x && q.y == p.y);
        EXPECT_TRUE(written) << q.x << " " << q.y;
    }
    // The Z-level control triangulates the boundary it read.
    tri_mesh* mesh = tri_mesh_from_kont2d(k);
    EXPECT_NE(mesh, nullptr);
    (void)tri_mesh_free(mesh);
    kont2d_free(k);

    // With the exact-read switch the same file reads the same.
    (void)kont2d_set_exact_read(1);
    k = kont2d_read_bnd("fold.bnd", 1, 1);
    (void)kont2d_set_exact_read(0);
    ASSERT_NE(k, nullptr);
    kont2d_free(k);
}

INSTANTIATE_TEST_SUITE_P(
    Rings, Kont2dBndFold,
    ::testing::Values(
        // The two sides of a sliver run 0.00023 apart just before its tip: truncated, the side
        // back from the tip crosses the side out to it.
        fold_case{"SliverBetweenNearlyTangentSides",
                  {{662022.003550, 4754148.583444}, {662021.928406, 4754148.744648},
                   {662021.922140, 4754148.758171}, {662022.081928, 4754148.398577},
                   {662022.247515, 4754147.398947}, {662030.000000, 4754148.000000}}},
        // A needle tip of 2 degrees at the ring's start: truncated, the closing side lies on
        // the first one, doubled back.
        fold_case{"NeedleTipAtTheRingStart",
                  {{660639.327464, 4753250.039136}, {660640.702943, 4753250.039136},
                   {660645.000000, 4753255.000000}, {660639.347280, 4753250.039826}}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(Kont2dBnd, RunningHeightOfConsecutiveBlocks) {
    std::string text;
    const auto block = [&](double x0, double z) {
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "**BND 1 **WZ\nX%g Y0 Z%g\nX%g Y1 Z%g\nX%g Y1 Z%g\nX%g Y0 Z%g\n**END\n", x0, z,
                      x0 + 1, z, x0, z, x0, z);
        text += buf;
    };
    block(0, 5.0);
    block(10, 5.0005);
    block(20, 5.002);
    testkit::write_file("heights.bnd", text);
    (void)kont2d_set_exact_read(1);
    kont2d_contour* set = kont2d_read_bnd("heights.bnd", 1, 1);
    (void)kont2d_set_exact_read(0);
    ASSERT_NE(set, nullptr);
    std::vector<std::pair<double, double>> seen;  // (xmin, z) of each outer contour
    for (const kont2d_contour* o = set; o != nullptr; o = o->next) seen.push_back({o->xmin, o->z});
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::pair<double, double>{20, 5.002}));  // highest group first
    EXPECT_EQ(seen[1].second, 5.0);
    EXPECT_EQ(seen[2].second, 5.0);
    kont2d_free(set);

    // Z mode 0 puts every contour at height 0; other modes keep the block's height untested.
    set = kont2d_read_bnd("heights.bnd", 1, 0);
    for (const kont2d_contour* o = set; o != nullptr; o = o->next) EXPECT_EQ(o->z, 0.0);
    kont2d_free(set);
}

TEST_F(Kont2dBnd, LastBlockWithoutEndLineEndsAtTheEndOfTheFile) {
    testkit::write_file("open.bnd",
                        "**BND 1 **WZ\nX0 Y0 Z0\nX2 Y0 Z0\nX2 Y2 Z0\nX0 Y0 Z0\n**END\n"
                        "**BND 2 **WZ\nX5 Y0 Z0\nX7 Y0 Z0\nX7 Y2 Z0\nX5 Y0 Z0\n");
    kont2d_contour* set = kont2d_read_bnd("open.bnd", 1, 1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(summarise(set).outers, 2);
    kont2d_free(set);
}

struct bad_case {
    const char* name;
    const char* text;  // null: no file at all
    int z_mode;
    int code;          // error_last_code after the read; 0 when none is recorded
};

void PrintTo(const bad_case& c, std::ostream* os) { *os << c.name; }

class Kont2dBndBad : public Kont2dBnd, public ::testing::WithParamInterface<bad_case> {};

TEST_P(Kont2dBndBad, GivesNullWithTheCode) {
    const bad_case& c = GetParam();
    if (c.text != nullptr) testkit::write_file("bad.bnd", c.text);
    EXPECT_EQ(kont2d_read_bnd("bad.bnd", 1, c.z_mode), nullptr);
    EXPECT_EQ(error_last_code(), c.code);
    if (c.code != 0) {
        EXPECT_EQ(error_last_line(), 3698);
        EXPECT_STREQ(error_last_source(), "Kvgex5\\kont2d");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Kont2dBndBad,
    ::testing::Values(
        bad_case{"Missing", nullptr, 1, -29},
        bad_case{"Empty", "", 1, -1},
        bad_case{"NoBlocks", "X0 Y0 Z0\nX1 Y0 Z0\nX1 Y1 Z0\n", 1, -1},
        bad_case{"OnlyTwoPointBlocks", "**BND 1 **WZ\nX0 Y0 Z0\nX1 Y0 Z0\n**END\n**BND 2\nX0 Y0 Z0\n**END\n", 1, 0},
        bad_case{"PointOffItsHeight", "**BND 1 **WZ\nX0 Y0 Z1\nX1 Y0 Z1.02\nX1 Y1 Z1\nX0 Y0 Z1\n**END\n", 1, -20},
        bad_case{"SelfCrossing", "**BND 1 **WZ\nX0 Y0 Z0\nX2 Y2 Z0\nX2 Y0 Z0\nX0 Y2 Z0\nX0 Y0 Z0\n**END\n", 1, -41}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(Kont2dBnd, HeightOutsideTheBlockIsAcceptedOutsideZModeOne) {
    testkit::write_file("z.bnd", "**BND 1 **WZ\nX0 Y0 Z1\nX1 Y0 Z1.02\nX1 Y1 Z1\nX0 Y0 Z1\n**END\n");
    kont2d_contour* k = kont2d_read_bnd("z.bnd", 1, 2);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->z, 1.0);
    EXPECT_EQ(k->zmin, 1.0);
    EXPECT_EQ(k->zmax, 1.02);
    kont2d_free(k);
    EXPECT_EQ(kont2d_read_bnd(nullptr, 1, 1), nullptr);
    EXPECT_EQ(kont2d_read_bnd("", 1, 1), nullptr);
}

TEST_F(Kont2dBnd, CopyThroughTextTurnsAClockwiseContour) {
    kont2d_contour* cw = polygon(square(0, 0, 3, false), 2.0);
    kont2d_contour* copy = kont2d_copy_via_text(cw, 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(kont2d_orientation(copy), 1);
    EXPECT_DOUBLE_EQ(kont2d_area(copy), 9.0);
    EXPECT_EQ(copy->z, 2.0);
    EXPECT_EQ(copy->closed, 1);
    kont2d_free(copy);
    kont2d_free(cw);
    EXPECT_EQ(kont2d_copy_via_text(nullptr, 1), nullptr);
    // The copy of a crossing contour fails its check.
    kont2d_contour* eight = polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    EXPECT_EQ(kont2d_copy_via_text(eight, 1), nullptr);
    EXPECT_EQ(error_last_code(), -41);
    EXPECT_EQ(error_last_line(), 9421);
    kont2d_free(eight);
}

}  // namespace
}  // namespace tarnwick
