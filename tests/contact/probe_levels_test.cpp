// The probe's grid commands run as a program: a drop-height grid on a real model agrees with
// single drops at its nodes, its file reads back into a level mask, and the segment tree
// command finds the crossings of two small segment files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/probe_kit.h"
#include "testkit/testkit.h"

namespace {

using testkit::run_probe_here;

// Keeps just the lines whose words all start with a number and drops the rest, so summary lines
// such as "result 0" do not disturb the rows. Indices therefore count numeric lines, not output
// lines. A word "nan" counts as a number, since strtod reads it.
std::vector<std::vector<double>> levels_number_lines(const std::string& text) {
    std::vector<std::vector<double>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<double> v;
        std::string w;
        bool numeric = true;
        while (words >> w) {
            char* end = nullptr;
            const double d = std::strtod(w.c_str(), &end);
            // strtod leaves end at the start of the word when it could read nothing. One such word
            // rejects the whole line.
            if (end == w.c_str()) numeric = false;
            v.push_back(d);
        }
        if (numeric && !v.empty()) out.push_back(v);
    }
    return out;
}

TEST(ProbeDropNet, NodesEqualSingleDropsOnARealModel) {
    const std::string dir = testkit::shared_models_dir();
    if (dir.empty()) GTEST_SKIP() << "no shared models (../shared/data/models)";
    const testkit::scratch_dir scratch;
    const std::string model = "'" + dir + "/lettered_pocket_box.stl'";
    for (const char* tool : {"ball:3", "torus:6,1", "flat:3"}) {
        SCOPED_TRACE(tool);
        // 13 x 17 nodes over the letters and the pocket walls.
        const testkit::probe_run net = run_probe_here(
            "dropnet " + model + " --tool " + tool + " --grid 20.25 5.5 13 17 3.1 6.3 --save n.bin --dump n.txt");
        ASSERT_EQ(net.status, 0) << net.err;
        const testkit::probe_output summary = testkit::parse_probe_output(net.out);
        EXPECT_EQ(summary.value("result"), 0);
        const auto nodes = levels_number_lines(testkit::read_file("n.txt"));
        ASSERT_EQ(nodes.size(), 13u * 17u);
        std::string points;
        // The drops are asked for in the order of the dump, so both can be walked together below.
        // to_string writes six decimals, enough for a grid whose origin and steps have at most
        // two.
        for (const auto& n : nodes) points += std::to_string(n[0]) + " " + std::to_string(n[1]) + "\n";
        testkit::write_file("p.txt", points);
        const testkit::probe_run drops =
            run_probe_here("drop " + model + " --tool " + tool + " --points p.txt");
        ASSERT_EQ(drops.status, 0) << drops.err;
        std::istringstream in(drops.out);
        std::string line;
        int set = 0;
        for (const auto& n : nodes) {
            ASSERT_TRUE(std::getline(in, line));
            std::istringstream words(line);
            double x = 0, y = 0;
            std::string z;
            words >> x >> y >> z;
            // The drop found no height, so there is nothing to compare. These nodes stay out of
            // the count in set.
            if (z == "nan") continue;
            ASSERT_EQ(n[3], 1) << line;
            ++set;
            EXPECT_NEAR(n[2], std::stod(z), 1e-5) << "node " << n[0] << " " << n[1];
        }
        // The loop checks that each drop with a height has a set node. Equal counts add the other
        // direction: a node set where the single drop found nothing would make the summary larger.
        EXPECT_EQ(summary.value("set"), set);
        EXPECT_GT(summary.value("steep"), 0);

        // The saved grid cut at a level: every node with a height is free or blocked by it.
        const testkit::probe_run mask = run_probe_here("levelmask n.bin -4.9");
        ASSERT_EQ(mask.status, 0) << mask.err;
        const auto rows = levels_number_lines(mask.out);
        // The mask rows come first; numeric lines after them are allowed.
        ASSERT_GE(rows.size(), 13u);
        int free = 0;
        for (int i = 0; i < 13; ++i) {
            ASSERT_EQ(rows[static_cast<std::size_t>(i)].size(), 17u);
            for (int j = 0; j < 17; ++j) {
                // The dump lists the 17 nodes of a row one after another, so node (i, j) is entry
                // i * 17 + j.
                const auto& n = nodes[static_cast<std::size_t>(i * 17 + j)];
                // -2 marks a node without a height, -1 one blocked by the level and 0 a free one.
                // At level -4.9 a height of -4 is blocked and -5 is free; a height equal to the
                // level is also free, because of the 1e-5 allowance.
                const double want = n[3] == 0 ? -2 : (n[2] > -4.9 + 1e-5 ? -1 : 0);
                EXPECT_EQ(rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], want);
                free += want == 0 ? 1 : 0;
            }
        }
        const testkit::probe_output cut = testkit::parse_probe_output(mask.out);
        EXPECT_EQ(cut.value("free"), free);
        // A mask without a single free node is reported as -1, although the command itself ends
        // with status 0.
        EXPECT_EQ(cut.value("result"), free > 0 ? 0 : -1);
    }
}

TEST(ProbeDropNet, FloatGridAndBadInput) {
    const std::string dir = testkit::shared_models_dir();
    if (dir.empty()) GTEST_SKIP() << "no shared models (../shared/data/models)";
    const testkit::scratch_dir scratch;
    const std::string model = "'" + dir + "/lettered_pocket_box.stl'";
    const testkit::probe_run d = run_probe_here("dropnet " + model +
                                                " --tool ball:3 --grid 10 10 4 5 2 2 --dump d.txt");
    const testkit::probe_run f = run_probe_here(
        "dropnet " + model + " --tool ball:3 --grid 10 10 4 5 2 2 --float --save f.bin --dump f.txt");
    ASSERT_EQ(d.status, 0) << d.err;
    ASSERT_EQ(f.status, 0) << f.err;
    const auto dn = levels_number_lines(testkit::read_file("d.txt"));
    const auto fn = levels_number_lines(testkit::read_file("f.txt"));
    ASSERT_EQ(dn.size(), fn.size());
    // Nodes without a height in the double grid are passed over. The tolerance is ten times wider
    // than for single drops because the second grid holds its heights as floats.
    for (std::size_t k = 0; k < dn.size(); ++k)
        if (dn[k][3] == 1) {
            EXPECT_NEAR(dn[k][2], fn[k][2], 1e-4) << k;
        }
    // The seed is a node of the 4 x 5 grid, in contrast to 9,9 in the list below.
    EXPECT_EQ(run_probe_here("levelmask f.bin 0 --seed 1,1").status, 0);
    // In order: a zero node count, a negative step, no grid, a missing file, a seed outside the
    // grid and a level that is not a number. The last two need the f.bin saved above, or they
    // would fail for want of the file.
    for (const std::string& bad :
         {"dropnet " + model + " --tool ball:3 --grid 0 0 0 5 1 1",
          "dropnet " + model + " --tool ball:3 --grid 0 0 3 5 -1 1", "dropnet " + model + " --tool ball:3",
          std::string("levelmask missing.bin 0"), std::string("levelmask f.bin 0 --seed 9,9"),
          std::string("levelmask f.bin zero")}) {
        const testkit::probe_run r = run_probe_here(bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_FALSE(r.err.empty()) << bad;
    }
}

TEST(ProbeSeg2d, CrossingPairs) {
    const testkit::scratch_dir scratch;
    // The first segment of a.txt crosses both the falling diagonal and the vertical of b.txt at
    // (5, 5), and the second meets the vertical at (5, 15). The middle segment of b.txt is in line
    // with the first of a.txt but starts beyond its end, so it pairs with nothing.
    testkit::write_file("a.txt", "# two segments\n0 0 10 10\n0 10 10 20\n");
    testkit::write_file("b.txt", "0 10 10 0\n20 20 30 30\n5 0 5 30\n");
    const testkit::probe_run r = run_probe_here("seg2d a.txt b.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = levels_number_lines(r.out);
    std::vector<std::pair<int, int>> pairs;
    for (const auto& l : lines)
        if (l.size() == 2) pairs.emplace_back(static_cast<int>(l[0]), static_cast<int>(l[1]));
    // Sorting keeps the test independent of the order in which the tree reports the pairs.
    std::sort(pairs.begin(), pairs.end());
    // a1 and b0 share their first point: touching counts.
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}, {1, 0}, {1, 2}}));
    EXPECT_EQ(testkit::parse_probe_output(r.out).value("pairs"), 4);
    const testkit::probe_run first = run_probe_here("seg2d a.txt b.txt --mode 0");
    // With --mode 0 the result is 1 for the same files that have four crossing pairs.
    EXPECT_EQ(testkit::parse_probe_output(first.out).value("result"), 1);
    testkit::write_file("bad.txt", "0 0 1\n");
    EXPECT_EQ(run_probe_here("seg2d a.txt bad.txt").status, 2);
    EXPECT_EQ(run_probe_here("seg2d a.txt").status, 2);
}

TEST(ProbeTricont, VertexSectionsOfABall) {
    const testkit::scratch_dir scratch;
    const testkit::probe_run two =
        run_probe_here("tricont ball 1 --circle 1 0.2 0.5 --z 0.6 --vertex 0 0 0");
    ASSERT_EQ(two.status, 0) << two.err;
    const auto pts = levels_number_lines(two.out);
    // At z 0.6 the unit ball around the vertex has a section of radius 0.8. The circle's centre is
    // about 1.02 from the vertex in plan, between 0.8 - 0.5 and 0.8 + 0.5, so the two circles cut
    // twice.
    ASSERT_EQ(pts.size(), 2u);
    for (const auto& p : pts) {
        EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 1.0, 1e-12);
        EXPECT_NEAR(std::hypot(p[0] - 1.0, p[1] - 0.2), 0.5, 1e-9);
    }
    EXPECT_EQ(testkit::parse_probe_output(two.out).value("result"), 2);
    // Exactly R above the vertex: touching, no points; inside the ball: -60.
    const testkit::probe_run touch =
        run_probe_here("tricont ball 1 --circle 1 0.2 0.5 --z 1 --vertex 0 0 0");
    EXPECT_TRUE(levels_number_lines(touch.out).empty());
    EXPECT_EQ(testkit::parse_probe_output(touch.out).value("result"), 1);
    const testkit::probe_run inside =
        run_probe_here("tricont ball 2 --circle 0.2 0 0.5 --z 0.1 --vertex 0 0 0");
    // At z 0.1 the section's radius is almost 2, while the circle reaches at most 0.7 from the
    // vertex, so it lies wholly inside.
    EXPECT_EQ(testkit::parse_probe_output(inside.out).value("result"), -60);
    // The first command lacks --z and the second names an unknown tool shape.
    EXPECT_EQ(run_probe_here("tricont ball 1 --circle 1 0.2 0.5 --vertex 0 0 0").status, 2);
    EXPECT_EQ(run_probe_here("tricont cone 1 --circle 1 0.2 0.5 --z 0 --vertex 0 0 0").status, 2);
}

}  // namespace
