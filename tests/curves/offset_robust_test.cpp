// Robust contour offset: the route by side and closure, the halving of a failing step, the
// drop of short leading segments, the repeat 0.01 smaller, and the one "problem.bnd" dump of
// the 29th call. The expected results are rebuilt from the single steps the offset is made of.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "curves/chain2_offset.h"
#include "curves/offset2d.h"
#include "curves/offset_robust.h"
#include "testkit/chains.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using namespace testkit;

// contour_offset_step on a copy with the robust offset's room, applied for each distance.
std::vector<seg2> stepped(const std::vector<seg2>& chain, std::initializer_list<double> dists, int side) {
    std::vector<seg2> work = chain;
    const int capacity = 4 * static_cast<int>(chain.size());
    work.resize(static_cast<std::size_t>(capacity));
    int m = static_cast<int>(chain.size());
    for (const double d : dists) {
        if (contour_offset_step(work.data(), &m, capacity, side, d) <= 0) return {};
    }
    work.resize(static_cast<std::size_t>(m));
    return work;
}

void expect_same(const std::vector<seg2>& got, const std::vector<seg2>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].x1, want[i].x1) << i;
        EXPECT_EQ(got[i].y1, want[i].y1) << i;
        EXPECT_EQ(got[i].x2, want[i].x2) << i;
        EXPECT_EQ(got[i].y2, want[i].y2) << i;
    }
}

// The 29th call of the process writes "problem.bnd" into the current directory, whichever
// test makes it: every test runs in a scratch directory.
class RobustOffset : public testing::Test {
    testkit::scratch_dir dir_;
};

bool file_exists(const char* name) {
    std::FILE* f = std::fopen(name, "r");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

std::vector<seg2> robust(const std::vector<seg2>& chain, double dist, int side) {
    std::vector<seg2> out(4 * chain.size());
    const int r = contour_offset_robust(chain.data(), static_cast<int>(chain.size()), dist, out.data(), side);
    if (r < 1) return {};
    out.resize(static_cast<std::size_t>(r));
    return out;
}

TEST_F(RobustOffset, SingleSegmentFails) {
    const std::vector<seg2> one = chain_of({{0, 0}, {5, 0}});
    std::vector<seg2> out(4);
    EXPECT_EQ(contour_offset_robust(one.data(), 1, 0.5, out.data(), 1), -1);
}

TEST_F(RobustOffset, InwardOfAClosedContourTakesThePolygonRoute) {
    const std::vector<seg2> sq = chain_of(closed(square(0, 0, 1)));
    // Inward: the polygon route's mitre corners, a square of four segments.
    const std::vector<seg2> in = robust(sq, 0.1, 1);
    ASSERT_EQ(in.size(), 4u);
    const box2 b = chain_box(in.data(), 4);
    EXPECT_NEAR(b.xmin, 0.1, 1e-12);
    EXPECT_NEAR(b.xmax, 0.9, 1e-12);
    std::vector<seg2> direct(20);
    EXPECT_EQ(contour_offset_polygon_step(4, sq.data(), 0.1, direct.data(), 20, 1), 4);
    // Outward: the segment-chain route's chamfers.
    const std::vector<seg2> out = robust(sq, 0.1, -1);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_TRUE(chain_closed(out.data(), 8));
    // The input is left alone.
    EXPECT_EQ(sq[1].x1, 1);
}

TEST_F(RobustOffset, FailingFullStepSucceedsInTwoHalves) {
    // A clockwise spike offset outward: at the full distance the offsets of the short first
    // edge and its neighbour miss each other at their inside corner and no offset is found;
    // two steps of half the distance succeed.
    const std::vector<seg2> spike = chain_of({{9, 5}, {8, 4}, {9, 1}, {4, 9}, {9, 5}});
    EXPECT_TRUE(stepped(spike, {2.5}, 1).empty());
    const std::vector<seg2> halves = stepped(spike, {1.25, 1.25}, 1);
    ASSERT_FALSE(halves.empty());
    const std::vector<seg2> result = robust(spike, 2.5, 1);
    expect_same(result, halves);
    EXPECT_TRUE(chain_closed(result.data(), static_cast<int>(result.size())));
    EXPECT_GE(min_clearance(spike, result.data(), static_cast<int>(result.size())), 0.99 * 2.5);
}

TEST_F(RobustOffset, ShortLeadingSegmentsAreDropped) {
    // The chain starts with a 1 long segment that the next one reverses: no corner join, so
    // the chain offset fails; without the segment (shorter than 0.3 x 4) it succeeds.
    std::vector<seg2> chain = chain_of({{0, 0}, {1, 0}, {0.5, 0}, {0.5, -10}});
    EXPECT_EQ(chain2_short_lead_count(3, chain.data(), 4), 1);
    std::vector<seg2> copy = chain;
    std::vector<seg2> out(16);
    EXPECT_EQ(chain2_offset(copy.data(), 3, 4, out.data(), 1, 16), 0);
    std::vector<seg2> rest(chain.begin() + 1, chain.end());
    const int r = chain2_offset(rest.data(), 2, 4, out.data(), 1, 16);
    ASSERT_GT(r, 0);
    out.resize(static_cast<std::size_t>(r));
    expect_same(robust(chain, 4, 1), out);
}

TEST_F(RobustOffset, RepeatsSmallerWhenTooManySegmentsAreLost) {
    // 60 short teeth merged away on the chain offset's retries: the result has far fewer
    // segments than 61 / 3.5, so the offset is done again with 0.29 instead of 0.3.
    std::vector<pt2> pts{{0, 0}};
    for (int i = 0; i < 60; ++i) pts.push_back({0.5 * (i + 1), (i % 2) == 0 ? 0.05 : 0.0});
    pts.push_back({pts.back().x + 1e-8, pts.back().y});
    const std::vector<seg2> teeth = chain_of(pts);
    const std::vector<seg2> full = stepped(teeth, {0.3}, 1);
    ASSERT_FALSE(full.empty());
    ASSERT_GT(static_cast<double>(teeth.size()), 3.5 * static_cast<double>(full.size()));
    expect_same(robust(teeth, 0.3, 1), stepped(teeth, {0.29}, 1));
}

TEST_F(RobustOffset, ExtraLoopsOfComparableSizeFailAPolygonStep) {
    // Two equal boxes joined by a neck: the inward offset splits into two equal loops.
    const std::vector<seg2> chain = chain_of(dumbbell());
    std::vector<seg2> out(60);
    EXPECT_EQ(contour_offset_polygon_step(12, chain.data(), 1.5, out.data(), 60, 1), -2);
    EXPECT_GT(contour_offset_polygon_step(12, chain.data(), 0.5, out.data(), 60, 1), 0);
    pt2_stack* stack = pt2_stack_new();
    const pt2 sliver[3] = {{0, 0}, {2, 0}, {0, 0}};
    ASSERT_EQ(pt2_stack_push(stack, sliver, 3), 1);
    const pt2 main_loop[5] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
    EXPECT_EQ(offset_extra_loops_large(5, main_loop, stack), 1);  // 4 > 0.4 x 8
    EXPECT_EQ(stack->top, nullptr);
    ASSERT_EQ(pt2_stack_push(stack, sliver, 2), 1);
    EXPECT_EQ(offset_extra_loops_large(5, main_loop, stack), 0);  // 2 < 3.2
    pt2_stack_free(stack);
}

TEST_F(RobustOffset, RandomChainsStayWithinTheirRoom) {
    // Random polylines, closed or open, self-crossing or not, with steep spikes and repeated
    // points: every offset answers within its bounds (the sanitizer build checks the memory).
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(0, 20);
    for (int round = 0; round < 150; ++round) {
        std::vector<pt2> pts;
        const int k = 2 + static_cast<int>(rng() % 12);
        for (int i = 0; i < k; ++i) pts.push_back({std::round(u(rng) * 2) / 2, std::round(u(rng) * 2) / 2});
        if (rng() % 2 == 0) pts.push_back(pts[0]);
        const std::vector<seg2> chain = chain_of(pts);
        const int n = static_cast<int>(chain.size());
        const double dist = 0.1 + u(rng) / 4;
        const int side = rng() % 2 == 0 ? 1 : -1;
        std::vector<seg2> out(static_cast<std::size_t>(4 * n));
        const int r = contour_offset_robust(chain.data(), n, dist, out.data(), side);
        EXPECT_TRUE(r == -1 || (r >= 1 && r <= 4 * n)) << "round " << round << " r " << r;
        std::vector<seg2> copy = chain;
        std::vector<seg2> direct(static_cast<std::size_t>(2 * n + 1));
        const int c = chain2_offset(copy.data(), n, dist, direct.data(), side, 2 * n + 1);
        EXPECT_TRUE(c >= -1 && c <= 2 * n + 1) << "round " << round << " c " << c;
    }
}

TEST(RobustOffsetDump, WritesProblemBndOnTheTwentyNinthCallOnly) {
    if (contour_offset_robust_calls() >= robust_debug_call - 1) {
        GTEST_SKIP() << "the call counter lives for the process; run this test in a fresh process";
    }
    testkit::scratch_dir dir;
    const std::vector<seg2> sq = chain_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    std::vector<seg2> out(16);
    while (contour_offset_robust_calls() < robust_debug_call - 1) {
        (void)contour_offset_robust(sq.data(), 4, 0.25, out.data(), 1);  // the result is not looked at
    }
    EXPECT_FALSE(file_exists("problem.bnd"));
    EXPECT_EQ(contour_offset_robust(sq.data(), 4, 0.1, out.data(), -1), 8);
    EXPECT_EQ(testkit::read_file("problem.bnd"),
              "**BND -1 0.100000\n"
              "X0.000000 Y0.000000 Z0\n"
              "X1.000000 Y0.000000 Z0\n"
              "X1.000000 Y1.000000 Z0\n"
              "X0.000000 Y1.000000 Z0\n"
              "X0.000000 Y0.000000 Z0\n"
              "**END\n");
    ASSERT_EQ(std::remove("problem.bnd"), 0);
    (void)contour_offset_robust(sq.data(), 4, 0.1, out.data(), -1);  // the 30th call
    EXPECT_FALSE(file_exists("problem.bnd"));
}

}  // namespace
}  // namespace tarnwick
