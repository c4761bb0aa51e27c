// Whole pocket runs in-process from a parameter file and a KVX geometry file: the path read
// back from the result text stays clear of the outline and the island by the tool radius,
// sweeps the area (up to the corner residue) and reaches every depth level; the group order
// with "invertSequence"; and the run stage's failures, memory that runs out among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/cycle.h"
#include "cycle/output/pof_reader.h"
#include "geom/plist.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_prepare.h"
#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_errors.h"
#include "pocket/kernel/pocket_rest_circle.h"
#include "pocket/kernel/pocket_state.h"
#include "testkit/kvx_kit.h"
#include "testkit/pocket_run_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

std::string square_text(double x0, double y0, double x1, double y1, bool clockwise = false) {
    auto line = [](double a, double b, double c, double d) {
        return " oL( x[" + std::to_string(a) + "/" + std::to_string(c) + "] y[" + std::to_string(b) +
               "/" + std::to_string(d) + "] )\n";
    };
    std::string s = "oContour( ) {\n";
    if (!clockwise) {
        s += line(x0, y0, x1, y0) + line(x1, y0, x1, y1) + line(x1, y1, x0, y1) + line(x0, y1, x0, y0);
    } else {
        s += line(x0, y0, x0, y1) + line(x0, y1, x1, y1) + line(x1, y1, x1, y0) + line(x1, y0, x0, y0);
    }
    return s + "}\n";
}

using pocket_run_out = testkit::pocket_run_out;
using testkit::outside_box;
using testkit::run_pocket;
using testkit::seg_dist;

// Distance from (x, y) to the border of the box, negative outside.
double inside_box(double x, double y, double x0, double y0, double x1, double y1) {
    return std::min({x - x0, x1 - x, y - y0, y1 - y});
}

constexpr double run_radius = 5.0;

const std::string rect_pcf =
    "geoSource := in.kvx\ntoolDiameter := 10\ninfeedLength := 5\nclearancePlane := 10\n"
    "surface := 0\ndepth := 2\ninfeedDepth := 1\noriAutomatic := full\n";

TEST(PocketRun, RectangleWithIslandIsClearedAtEveryLevel) {
    testkit::scratch_dir dir;
    const pocket_run_out r = run_pocket(rect_pcf, square_text(0, 0, 100, 60) + square_text(40, 20, 60, 40, true));
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(g_pocket_state.pocket_error_flag, 0) << r.text;
    ASSERT_GT(r.points.size(), 20u) << r.text;
    std::vector<double> levels;
    for (const vec3& p : r.points) {
        EXPECT_GE(inside_box(p.x, p.y, 0, 0, 100, 60), run_radius - 1e-3) << p.x << " " << p.y;
        EXPECT_GE(outside_box(p.x, p.y, 40, 20, 60, 40), run_radius - 1e-3) << p.x << " " << p.y;
        if (std::none_of(levels.begin(), levels.end(), [&](double z) { return std::fabs(z - p.z) < 1e-6; })) {
            levels.push_back(p.z);
        }
    }
    for (const double z : {-1.0, -2.0}) {
        EXPECT_TRUE(std::any_of(levels.begin(), levels.end(), [&](double v) { return std::fabs(v - z) < 1e-6; }))
            << "level " << z;
    }
    // Every point of the area lies under the tool somewhere on the path, except the corner
    // residue of the outline (within 2R of a corner).
    int missed = 0;
    for (double x = 0.5; x < 100; x += 1.0) {
        for (double y = 0.5; y < 60; y += 1.0) {
            if (outside_box(x, y, 40, 20, 60, 40) <= 0) continue;
            bool corner = false;
            for (const double cx : {0.0, 100.0}) {
                for (const double cy : {0.0, 60.0}) corner = corner || std::hypot(x - cx, y - cy) < 2 * run_radius;
            }
            if (corner) continue;
            bool covered = false;
            for (std::size_t i = 1; i < r.points.size() && !covered; ++i) {
                if (std::fabs(r.points[i].z + 2.0) > 1e-6 || std::fabs(r.points[i - 1].z + 2.0) > 1e-6) continue;
                covered = seg_dist(x, y, r.points[i - 1], r.points[i]) <= run_radius + 1e-3;
            }
            if (!covered) ++missed;
        }
    }
    EXPECT_EQ(missed, 0);
}

// The x of the first point of each group (squares 30 apart), in the order they are cut.
std::vector<int> group_order(const pocket_run_out& r) {
    std::vector<int> order;
    for (const vec3& p : r.points) {
        const int g = static_cast<int>(std::floor(p.x / 30.0));
        if (order.empty() || order.back() != g) order.push_back(g);
    }
    return order;
}

TEST(PocketRun, InvertSequenceCutsTheGroupsInReverseOrder) {
    testkit::scratch_dir dir;
    const std::string geometry = square_text(0, 0, 20, 20) + square_text(30, 0, 50, 20) + square_text(60, 0, 80, 20);
    const std::string pcf = "geoSource := in.kvx\ntoolDiameter := 4\ninfeedLength := 2\nclearancePlane := 10\n"
                            "surface := 0\ndepth := 1\ninfeedDepth := 1\noriAutomatic := full\n";
    const pocket_run_out plain = run_pocket(pcf, geometry);
    const pocket_run_out inverted = run_pocket(pcf + "invertSequence := true\n", geometry);
    ASSERT_EQ(plain.code, 0);
    ASSERT_EQ(inverted.code, 0);
    std::vector<int> forward = group_order(plain);
    const std::vector<int> backward = group_order(inverted);
    ASSERT_EQ(forward.size(), 3u) << plain.text;
    std::reverse(forward.begin(), forward.end());
    EXPECT_EQ(backward, forward);
}

// The distinct heights of the cutting points (below the surface at 0), sorted downwards.
std::vector<double> cut_levels(const pocket_run_out& r) {
    std::vector<double> levels;
    for (const vec3& p : r.points) {
        if (p.z >= -1e-9) continue;
        if (std::none_of(levels.begin(), levels.end(), [&](double z) { return std::fabs(z - p.z) < 1e-6; })) {
            levels.push_back(p.z);
        }
    }
    std::sort(levels.begin(), levels.end(), std::greater<>());
    return levels;
}

TEST(PocketRun, RestFileRunByGroupsCutsOnlyTheCornersAtItsLevels) {
    // A reference tool of radius 8 has cleared the 100 x 60 pocket; the tool of radius 2 cuts
    // the four corners it left, through the rest areas and the level runner. An infeed depth
    // of 0 takes the whole height as one level.
    struct level_case {
        const char* infeed;
        std::vector<double> levels;
    };
    const level_case cases[] = {
        {"0", {-3.0}},
        {"1", {-1.0, -2.0, -3.0}},
    };
    for (const level_case& lc : cases) {
        SCOPED_TRACE(lc.infeed);
        testkit::scratch_dir dir;
        const std::string pcf = std::string("geoSource := in.kvx\ntoolDiameter := 4\ninfeedLength := 2\n"
                                            "clearancePlane := 10\nsurface := 0\ndepth := 3\n"
                                            "oriAutomatic := full\nevaluateRif := true\n"
                                            "referenceToolDiameter := 16\ninfeedDepth := ") +
                                lc.infeed + "\n";
        const pocket_run_out r = run_pocket(pcf, square_text(0, 0, 100, 60));
        ASSERT_EQ(r.code, 0) << r.text;
        EXPECT_EQ(cut_levels(r), lc.levels) << r.text;
        // Each area is pocketed from the reference circle about a corner point of the
        // reference path into the pocket corner: every cutting point lies near such a corner
        // point (the circle's ring pieces and the corner) and at least the tool radius from
        // the walls, and every corner is reached beyond the reference circle.
        const pt2 centres[4] = {{8, 8}, {92, 8}, {92, 52}, {8, 52}};
        double reach[4] = {0, 0, 0, 0};
        for (const vec3& p : r.points) {
            if (p.z >= -1e-9) continue;
            int k = 0;
            for (int j = 1; j < 4; ++j) {
                if (std::hypot(p.x - centres[j].x, p.y - centres[j].y) <
                    std::hypot(p.x - centres[k].x, p.y - centres[k].y)) {
                    k = j;
                }
            }
            const double d = std::hypot(p.x - centres[k].x, p.y - centres[k].y);
            EXPECT_LE(d, 8 * std::sqrt(2.0) + 1e-3) << p.x << " " << p.y;
            EXPECT_GE(inside_box(p.x, p.y, 0, 0, 100, 60), 2 - 1e-3) << p.x << " " << p.y;
            reach[k] = std::fmax(reach[k], d);
        }
        for (const double d : reach) EXPECT_GT(d, 8.0);
    }
}

TEST(PocketRun, RestRunLeavesNoRestCircleForTheNextRun) {
    testkit::scratch_dir dir;
    const std::string rest_pcf = "geoSource := in.kvx\ntoolDiameter := 4\ninfeedLength := 2\n"
                                 "clearancePlane := 10\nsurface := 0\ndepth := 3\ninfeedDepth := 3\n"
                                 "oriAutomatic := full\nevaluateRif := true\nreferenceToolDiameter := 16\n";
    const pocket_run_out rest = run_pocket(rest_pcf, square_text(0, 0, 100, 60));
    ASSERT_EQ(rest.code, 0) << rest.text;
    const rest_circle_rec circle = g_pocket_state.rest_circle;
    ASSERT_GT(circle.radius, 0.0);
    // A second run of the process without a reference tool: a small ring about the old
    // circle's centre is an ordinary ring, not a piece that starts inside a rest circle.
    const pocket_run_out plain = run_pocket(rect_pcf + "evaluateRif := false\nuseReferenceToolDiameter := false\n",
                                     square_text(0, 0, 100, 60));
    ASSERT_EQ(plain.code, 0) << plain.text;
    const double x = circle.centre.x;
    const double y = circle.centre.y;
    const std::vector<pocket_element> ring = {
        elem_make_line(x - 1, y - 1, x + 1, y - 1, 0), elem_make_line(x + 1, y - 1, x + 1, y + 1, 0),
        elem_make_line(x + 1, y + 1, x - 1, y + 1, 0), elem_make_line(x - 1, y + 1, x - 1, y - 1, 0)};
    EXPECT_EQ(rest_start_outside_circle(ring.data(), 4), 1);
    EXPECT_EQ(g_pocket_state.rest_pass_active, 0);
}

// A job run again in the same process, after pocket jobs with the other strategies and switches,
// a rest job and a failing job, gives the same moves as its first run, bit for bit: nothing a run leaves behind
// reaches the next.
TEST(PocketRun, AJobRunAgainAfterOtherJobsGivesTheSameMoves) {
    testkit::scratch_dir dir;
    const std::string geometry = square_text(0, 0, 100, 60) + square_text(40, 20, 60, 40, true);
    const pocket_run_out first = run_pocket(rect_pcf, geometry);
    ASSERT_EQ(first.code, 0) << first.text;
    ASSERT_FALSE(first.points.empty());
    const std::string three = square_text(0, 0, 20, 20) + square_text(30, 0, 50, 20) + square_text(60, 0, 80, 20);
    const std::string small_pcf =
        "geoSource := in.kvx\ntoolDiameter := 4\ninfeedLength := 2\nclearancePlane := 10\n"
        "surface := 0\ndepth := 1\ninfeedDepth := 1\noriAutomatic := full\n";
    for (const char* strategy : {"outsideIn", "outsideInDirect", "axisParallel", "stockOutin", "openPocket"}) {
        (void)run_pocket(rect_pcf + "strategy := " + strategy + "\n", geometry);
    }
    (void)run_pocket(small_pcf + "invertSequence := true\n", three);
    (void)run_pocket(small_pcf + "evaluateRif := true\nreferenceToolDiameter := 16\n", square_text(0, 0, 100, 60));
    (void)run_pocket(rect_pcf, "oContour( ) {\n oL( x[0/10] y[0/0] )\n oL( x[10/10] y[0/10] )\n}\n");
    for (int run = 0; run < 2; ++run) {
        const pocket_run_out again = run_pocket(rect_pcf, geometry);
        ASSERT_EQ(again.code, 0) << again.text;
        ASSERT_EQ(again.points.size(), first.points.size()) << run;
        for (std::size_t i = 0; i < first.points.size(); ++i) {
            const vec3& a = first.points[i];
            const vec3& b = again.points[i];
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << run << " point " << i;
        }
    }
}

TEST(PocketRun, UnclosedInputFailsTheCheckStage) {
    testkit::scratch_dir dir;
    const std::string open = "oContour( ) {\n oL( x[0/10] y[0/0] )\n oL( x[10/10] y[0/10] )\n"
                             " oL( x[10/0] y[10/10] )\n}\n";
    const pocket_run_out r = run_pocket(rect_pcf, open);
    EXPECT_EQ(r.code, 22) << r.text;
    EXPECT_NE(r.text.find("1102"), std::string::npos) << r.text;
    EXPECT_TRUE(r.points.empty());
}

// The countdown position of the operator-new fault that pocket_run_stage_with_fault arms.
int g_run_stage_fault_at = 0;

// The class's run stage with the operator-new fault armed for its length only, so that the
// fault lands in the run stage and not in the stages before it.
int pocket_run_stage_with_fault(cycle_class* cycle) {
    alloc_fault_arm_new(g_run_stage_fault_at);
    const int r = pocket_run(cycle);
    alloc_fault_arm_new(0);
    return r;
}

// Memory that runs out for a work array of the run stage (std::bad_alloc from a growing
// vector) fails the stage with error 3020 (message "1103") instead of throwing, and the next
// run cuts what a fresh one cuts.
TEST(PocketRun, MemoryThatRunsOutFailsTheRunStage) {
    testkit::scratch_dir dir;
    const std::string geometry = square_text(0, 0, 100, 60) + square_text(40, 20, 60, 40, true);
    const pocket_run_out first = run_pocket(rect_pcf, geometry);
    ASSERT_EQ(first.code, 0) << first.text;
    ASSERT_FALSE(first.points.empty());
    auto& slot = pocket_cycle_class.slots[static_cast<std::size_t>(cycle_slot::run)];
    const cycle_stage_fn saved = slot;
    slot = pocket_run_stage_with_fault;
    int failed = 0;
    for (const int k : {1, 3, 30, 300, 3000}) {
        g_run_stage_fault_at = k;
        const pocket_run_out r = run_pocket(rect_pcf, geometry);
        if (r.code != 0) {
            ++failed;
            EXPECT_EQ(r.code, 23) << k << r.text;
            EXPECT_NE(r.text.find("0: error(1103)"), std::string::npos) << k << r.text;
        } else {
            EXPECT_EQ(r.points.size(), first.points.size()) << k;
        }
    }
    slot = saved;
    EXPECT_GE(failed, 1);
    const pocket_run_out after = run_pocket(rect_pcf, geometry);
    EXPECT_EQ(after.code, 0) << after.text;
    ASSERT_EQ(after.points.size(), first.points.size());
    for (std::size_t i = 0; i < after.points.size(); ++i) {
        EXPECT_DOUBLE_EQ(after.points[i].x, first.points[i].x) << i;
        EXPECT_DOUBLE_EQ(after.points[i].y, first.points[i].y) << i;
        EXPECT_DOUBLE_EQ(after.points[i].z, first.points[i].z) << i;
    }
}

}  // namespace
}  // namespace tarnwick
