// Cross-valley rest machining (*METHOD 6, 4 and 5) run by the host program from keyword files
// on a V-valley along y with 30 degree flanks, checked with the tool path verifier: the POF
// positions are read back and measured against the STL triangles by brute force. A cutter of
// radius 2 cleans the rest left by a reference ball of radius 5, whose contacts lie at
// x = +-2.5: every cut runs across the valley inside that band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testkit/host_runner.h"
#include "testkit/model_files.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"

namespace {

using testkit::pof_move_kind;

constexpr double cross_tan30 = 0.57735026918962576451;
constexpr double cross_radius = 2.0;
constexpr double band = 2.5;  // reference radius 5 x sin 30

using e2e::write_v_valley;

std::string cross_cfg(int method, double step, int lauf) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "*APPROX      valley.stl\n*APT         job.pof\n*METHOD      %d\n*FRTYP       1\n"
                  "*FRRADIUS    2\n*REF_FRTYP   1\n*REF_RADIUS  5\n*ZCONDITION  0\n*SICHEBENE   30\n"
                  "*HORIZUSTEL  %g\n*LAUF        %d\n",
                  method, step, lauf);
    return text;
}

// Runs of consecutive feed moves low in the valley (the cuts; approach, retract and links run
// higher), each with its y and the x of its first and last move.
struct cut {
    double y;
    double x_first, x_last;
    std::size_t moves;
};

std::vector<cut> cuts_of(const testkit::pof_text& t, double below) {
    std::vector<cut> out;
    bool open = false;
    for (const auto& m : t.moves) {
        const bool low = m.kind != pof_move_kind::rapid && m.p[2] < below;
        if (!low) {
            open = false;
            continue;
        }
        if (!open || std::fabs(m.p[1] - out.back().y) > 0.01) {
            out.push_back({m.p[1], m.p[0], m.p[0], 0});
            open = true;
        }
        out.back().x_last = m.p[0];
        ++out.back().moves;
    }
    return out;
}

struct run_case {
    const char* name;
    int method;
};

class CrossValley : public ::testing::TestWithParam<run_case> {};

// Paths across the valley every *HORIZUSTEL, alternating under *LAUF 2, inside the band of
// the reference contacts, without gouging the flanks.
TEST_P(CrossValley, PathsAcrossTheValleyInsideTheBand) {
    const run_case& c = GetParam();
    testkit::scratch_dir dir;
    write_v_valley("valley.stl");
    testkit::write_file("run.CFG", cross_cfg(c.method, 2.0, 2));
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("signal=0"), std::string::npos) << r.err;
    const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
    EXPECT_EQ(pof.bad_lines, 0U);

    // The cuts lie below the flank height at the band's edge plus a radius.
    const double top = band * cross_tan30 + cross_radius / std::cos(std::numbers::pi / 6.0) + 0.1;
    const std::vector<cut> cuts = cuts_of(pof, top);
    ASSERT_GE(cuts.size(), 10U) << testkit::read_file("job.pof");
    std::map<long, int> rows;
    for (const cut& k : cuts) {
        EXPECT_LE(std::fabs(k.x_first), band + 0.01) << c.name << " y " << k.y;
        EXPECT_LE(std::fabs(k.x_last), band + 0.01) << c.name << " y " << k.y;
        ++rows[std::lround(k.y * 100.0)];
    }
    for (const auto& m : pof.moves) {
        if (m.kind != pof_move_kind::rapid && m.p[2] < top) {
            EXPECT_LE(std::fabs(m.p[0]), band + 0.01) << m.line;
        }
    }
    // Rows 2 apart along the valley.
    std::vector<double> ys;
    for (const auto& [key, n] : rows) ys.push_back(static_cast<double>(key) / 100.0);
    ASSERT_GE(ys.size(), 10U);
    int spaced = 0;
    for (std::size_t i = 1; i < ys.size(); ++i) spaced += std::fabs(ys[i] - ys[i - 1] - 2.0) < 0.05 ? 1 : 0;
    EXPECT_GE(spaced, static_cast<int>(ys.size()) - 3) << c.name;
    // Consecutive long cuts run in opposite directions.
    int alternating = 0, pairs = 0;
    for (std::size_t i = 1; i < cuts.size(); ++i) {
        const double a = cuts[i - 1].x_last - cuts[i - 1].x_first, b = cuts[i].x_last - cuts[i].x_first;
        if (std::fabs(a) < 1.0 || std::fabs(b) < 1.0) continue;
        ++pairs;
        alternating += a * b < 0.0 ? 1 : 0;
    }
    EXPECT_GE(pairs, 5) << c.name;
    EXPECT_EQ(alternating, pairs) << c.name;

    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read("valley.stl", &mesh));
    const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, 0.0, false, 0.25, 0.25);
    EXPECT_GE(g.min_distance, cross_radius - 0.01) << c.name << " " << testkit::gouge_where(pof, g);
}

INSTANTIATE_TEST_SUITE_P(Table, CrossValley,
                         ::testing::Values(run_case{"ContactLines", 6}, run_case{"SplineNormals", 4},
                                           run_case{"RefinedNormals", 5}),
                         [](const ::testing::TestParamInfo<run_case>& i) { return std::string(i.param.name); });

// *METHOD 5 finds the cutter's own corner at the zone's points (the tool path names no
// missing normal profile), and what it cuts stays in the band and clear of the flanks.
TEST(CrossRun, RefinedNormalsStayInTheBandWithoutGouging) {
    testkit::scratch_dir dir;
    write_v_valley("valley.stl");
    testkit::write_file("run.CFG", cross_cfg(5, 2.0, 2));
    const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("signal=0"), std::string::npos) << r.err;
    const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
    EXPECT_EQ(pof.bad_lines, 0U);
    EXPECT_EQ(testkit::pof_count_lines(pof, "error(1228"), 0U);
    for (const auto& m : pof.moves) {
        if (m.kind != pof_move_kind::rapid && m.p[2] < 5.0) {
            EXPECT_LE(std::fabs(m.p[0]), band + 0.01) << m.line;
        }
    }
    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read("valley.stl", &mesh));
    const testkit::gouge_result g = testkit::pof_gouge_check(pof, mesh, 0.0, false, 0.25, 0.25);
    EXPECT_GE(g.min_distance, cross_radius - 0.01) << " " << testkit::gouge_where(pof, g);
}

// A step longer than the zone: one path, at the zone's start; with *LAUF 1 it runs reversed
// like every path, which the same job with *LAUF 0 shows.
TEST(CrossRun, StepLongerThanTheZoneGivesOnePathAtTheStart) {
    std::vector<cut> by_lauf[2];
    for (int lauf = 0; lauf < 2; ++lauf) {
        testkit::scratch_dir dir;
        write_v_valley("valley.stl");
        testkit::write_file("run.CFG", cross_cfg(6, 100.0, lauf));
        const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
        EXPECT_NE(r.err.find("signal=0"), std::string::npos) << r.err;
        const testkit::pof_text pof = testkit::pof_parse_file("job.pof");
        by_lauf[lauf] = cuts_of(pof, 5.0);
        ASSERT_FALSE(by_lauf[lauf].empty()) << testkit::read_file("job.pof");
        for (const cut& k : by_lauf[lauf]) EXPECT_NEAR(k.y, by_lauf[lauf][0].y, 0.01) << lauf;
        // The zone starts at one end of the valley.
        EXPECT_TRUE(by_lauf[lauf][0].y < 2.0 || by_lauf[lauf][0].y > 38.0) << by_lauf[lauf][0].y;
    }
    const cut& plain = by_lauf[0].front();
    const cut& reversed = by_lauf[1].front();
    EXPECT_NEAR(plain.x_first, reversed.x_last, 0.01);
    EXPECT_NEAR(plain.x_last, reversed.x_first, 0.01);
}

// With a stock model (*STOCK_3DF) the cross paths cut only where the cutter meets stock: a
// block over the first half of the valley keeps the cuts at or below its edge plus a radius,
// where the same job without it cuts the whole valley. (Marking the points that meet the stock
// as breaks instead would leave only the cuts beyond the block: air.)
TEST(CrossRun, StockModelKeepsTheCutsUnderTheStock) {
    testkit::scratch_dir dir;
    write_v_valley("valley.stl");
    e2e::write_valley_stock_block("stock.stl");
    const double stock_y_end = 20.0;  // the far end of the stock block over the valley
    const double top = band * cross_tan30 + cross_radius / std::cos(std::numbers::pi / 6.0) + 0.1;
    double y_max[2] = {0.0, 0.0};
    for (int with_stock = 0; with_stock < 2; ++with_stock) {
        testkit::write_file("run.CFG", cross_cfg(6, 2.0, 2) + (with_stock != 0 ? "*STOCK_3DF   stock.stl\n" : ""));
        std::filesystem::remove("job.pof");
        const e2e::host_result r = e2e::run_host("kvRmat -Srun.CFG");
        ASSERT_NE(r.err.find("signal=0"), std::string::npos) << r.err;
        const std::vector<cut> cuts = cuts_of(testkit::pof_parse_file("job.pof"), top);
        ASSERT_GE(cuts.size(), 5U) << with_stock;
        for (const cut& k : cuts) y_max[with_stock] = std::max(y_max[with_stock], k.y);
    }
    EXPECT_GT(y_max[0], 30.0);
    EXPECT_LE(y_max[1], stock_y_end + cross_radius + 0.05);
}

}  // namespace
