// Whole pocket runs in stock mode and with the stock outside-in strategy: the rings grown from
// the island until they leave the stock, and a pocket with an open edge entered from outside.
// The path read back from the result text stays clear of the walls and sweeps the area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pocket/cycle/pocket_cycle.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_state.h"
#include "testkit/pocket_run_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// A rectangle as a KVX contour; the elements listed in open are preceded by vclip(true).
std::string rect_kvx(double x0, double y0, double x1, double y1, bool clockwise, std::vector<int> open = {}) {
    auto line = [](double a, double b, double c, double d) {
        return " oL( x[" + std::to_string(a) + "/" + std::to_string(c) + "] y[" + std::to_string(b) + "/" +
               std::to_string(d) + "] )\n";
    };
    std::vector<std::string> l;
    if (!clockwise) {
        l = {line(x0, y0, x1, y0), line(x1, y0, x1, y1), line(x1, y1, x0, y1), line(x0, y1, x0, y0)};
    } else {
        l = {line(x0, y0, x0, y1), line(x0, y1, x1, y1), line(x1, y1, x1, y0), line(x1, y0, x0, y0)};
    }
    std::string s = "oContour( ) {\n";
    for (int i = 0; i < 4; ++i) {
        const bool is_open = std::find(open.begin(), open.end(), i) != open.end();
        s += std::string(is_open ? " vclip(true)\n" : " vclip(false)\n") + l[static_cast<std::size_t>(i)];
    }
    return s + "}\n";
}

using stock_run_out = testkit::pocket_run_out;
using testkit::outside_box;
using testkit::run_pocket;
using testkit::seg_dist;

// Grid points of the box [x0, x1] x [y0, y1] outside the island that no path segment at depth z
// brings within R of the tool centre.
int uncovered(const stock_run_out& r, double x0, double y0, double x1, double y1, double z, double radius) {
    int missed = 0;
    for (double x = x0 + 0.5; x < x1; x += 1.0) {
        for (double y = y0 + 0.5; y < y1; y += 1.0) {
            if (outside_box(x, y, 40, 20, 60, 40) <= 0) continue;
            bool covered = false;
            for (std::size_t i = 1; i < r.points.size() && !covered; ++i) {
                if (std::fabs(r.points[i].z - z) > 1e-6 || std::fabs(r.points[i - 1].z - z) > 1e-6) continue;
                covered = seg_dist(x, y, r.points[i - 1], r.points[i]) <= radius + 1e-3;
            }
            if (!covered) ++missed;
        }
    }
    return missed;
}

constexpr double stock_radius = 5.0;
const std::string stock_base_pcf =
    "geoSource := in.kvx\ntoolDiameter := 10\ninfeedLength := 5\nclearancePlane := 10\n"
    "surface := 0\ndepth := 1\ninfeedDepth := 1\noriAutomatic := full\n";

TEST(StockRun, RingsGrowFromTheIslandUntilTheyLeaveTheStock) {
    testkit::scratch_dir dir;
    const stock_run_out r = run_pocket(stock_base_pcf + "stock := force\n",
                                       rect_kvx(0, 0, 100, 60, false) + rect_kvx(40, 20, 60, 40, true));
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(g_pocket_state.pocket_error_flag, 0) << r.text;
    ASSERT_GT(r.points.size(), 20u) << r.text;
    for (const vec3& p : r.points) {
        // Clear of the island by the radius, and never beyond the stock grown by the radius.
        EXPECT_GE(outside_box(p.x, p.y, 40, 20, 60, 40), stock_radius - 1e-3) << p.x << " " << p.y;
        EXPECT_LE(outside_box(p.x, p.y, 0, 0, 100, 60), stock_radius + 1e-3) << p.x << " " << p.y;
    }
    EXPECT_EQ(uncovered(r, 0, 0, 100, 60, -1.0, stock_radius), 0);
}

TEST(StockRun, OpenEdgePocketIsClearedWithoutCuttingTheWalls) {
    testkit::scratch_dir dir;
    // The bottom edge is open: no wall there.
    const stock_run_out r = run_pocket(stock_base_pcf + "strategy := stockOutin\n",
                                 rect_kvx(0, 0, 100, 60, true, {3}) + rect_kvx(40, 20, 60, 40, false));
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_NE(g_pocket_state.pocket_error_flag, 3020) << r.text;
    ASSERT_GT(r.points.size(), 20u) << r.text;
    for (const vec3& p : r.points) {
        EXPECT_GE(outside_box(p.x, p.y, 40, 20, 60, 40), stock_radius - 1e-3) << p.x << " " << p.y;
        EXPECT_GE(p.x, stock_radius - 1e-3) << p.x << " " << p.y;
        EXPECT_LE(p.x, 100 - stock_radius + 1e-3) << p.x << " " << p.y;
        EXPECT_LE(p.y, 60 - stock_radius + 1e-3) << p.x << " " << p.y;
    }
    // Inside the first ring: the ring along the open edge is open and only links the passes.
    EXPECT_EQ(uncovered(r, stock_radius, stock_radius, 100 - stock_radius, 60 - stock_radius, -1.0, stock_radius), 0);
}

TEST(StockRun, OpenEdgeBandIsCutAlongTheEdge) {
    testkit::scratch_dir dir;
    // The first ring runs stock_radius from the open bottom edge; the entries from the edge only cross
    // the band below the second ring, the ring's own pass along the edge clears it.
    const stock_run_out r = run_pocket(stock_base_pcf + "strategy := stockOutin\nstock := false\n",
                                 rect_kvx(0, 0, 100, 60, true, {3}) + rect_kvx(40, 20, 60, 40, false));
    ASSERT_EQ(r.code, 0) << r.text;
    for (const vec3& p : r.points) {
        EXPECT_GE(outside_box(p.x, p.y, 40, 20, 60, 40), stock_radius - 1e-3) << p.x << " " << p.y;
        EXPECT_GE(std::min({p.x, 100 - p.x, 60 - p.y}), stock_radius - 1e-3) << p.x << " " << p.y;
    }
    EXPECT_EQ(uncovered(r, stock_radius, 0, 100 - stock_radius, stock_radius, -1.0, stock_radius), 0);
    EXPECT_EQ(uncovered(r, stock_radius, stock_radius, 100 - stock_radius, 60 - stock_radius, -1.0, stock_radius), 0);
}

TEST(StockRun, AllowSingleCutReachesTheStrategy) {
    testkit::scratch_dir dir;
    // An outline 8 wide made only of open edges: narrow enough for one straight pass along its
    // middle line, which the strategy takes only when the run's allowSingleCut is on.
    const std::string geometry = rect_kvx(0, 0, 100, 8, false, {0, 1, 2, 3});
    const std::string pcf = stock_base_pcf + "strategy := stockOutin\noptimizeSingleCut := true\n";
    auto single_line = [](const stock_run_out& r) {
        return !r.points.empty() && std::all_of(r.points.begin(), r.points.end(),
                                                [](const vec3& p) { return std::fabs(p.y - 4.0) < 1e-6; });
    };
    struct tcase {
        const char* name;
        const char* extra;
        bool single;
    };
    // Runs of one process in this order: a run without the key after one with it takes no
    // single cut either.
    const tcase cases[] = {{"off", "", false},
                           {"on", "allowSingleCut := true\n", true},
                           {"off after on", "", false},
                           {"on again", "allowSingleCut := true\n", true},
                           {"false after on", "allowSingleCut := false\n", false}};
    for (const tcase& c : cases) {
        const stock_run_out r = run_pocket(pcf + c.extra, geometry);
        ASSERT_EQ(r.code, 0) << c.name << r.text;
        EXPECT_EQ(single_line(r), c.single) << c.name << r.text;
        if (!c.single) continue;
        double lo = 1e9;
        double hi = -1e9;
        for (const vec3& p : r.points) {
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
        // From 1 before the hull to 1 beyond it, pulled back by R at its end.
        EXPECT_NEAR(std::min(lo, 100 - hi), -1.0, 1e-6) << c.name;
        EXPECT_NEAR(std::max(lo, 100 - hi), stock_radius - 1.0, 1e-6) << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
