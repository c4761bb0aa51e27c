// Segment-chain offset: a table of offsets with their expected shape (rerun translated), the
// chamfer and mitre geometry of outside corners, the guards on the caller's room, and the
// crossing searches against brute-force oracles.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "curves/chain2_geom.h"
#include "curves/chain2_offset.h"
#include "cycle/base/mem.h"
#include "geom/seg2geom.h"
#include "testkit/chains.h"

namespace tarnwick {
namespace {

using namespace testkit;

// Keeps the module's corner tolerance for one test.
struct corner_tol_scope {
    double previous;
    explicit corner_tol_scope(double t) : previous(offset_corner_tol_set(t)) {}
    ~corner_tol_scope() { (void)offset_corner_tol_set(previous); }
};

struct offset_case {
    const char* name;
    std::vector<pt2> points;
    double dist;
    int side;
    double corner_tol;
    int count;            // expected segment count
    box2 box;             // expected bounding box of the result
    bool closed;          // the result closes on itself
    double clearance;     // every end point of the result lies at least this far from the source
};
void PrintTo(const offset_case& c, std::ostream* os) { *os << c.name; }

class ChainOffset : public testing::TestWithParam<offset_case> {};

void check_offset(const offset_case& c, double dx, double dy) {
    std::vector<pt2> pts = c.points;
    for (pt2& p : pts) p = pt2{p.x + dx, p.y + dy};
    const std::vector<seg2> source = chain_of(pts);
    std::vector<seg2> chain = source;
    std::vector<seg2> out(4 * chain.size() + 16);
    corner_tol_scope tol(c.corner_tol);
    const int r = chain2_offset(chain.data(), static_cast<int>(chain.size()), c.dist, out.data(), c.side,
                                static_cast<int>(out.size()));
    ASSERT_EQ(r, c.count);
    EXPECT_EQ(chain2_offset_failed(), 0);
    EXPECT_TRUE(chain_connected(out.data(), r));
    EXPECT_EQ(chain_closed(out.data(), r), c.closed);
    if (r == 0) return;
    const box2 b = chain_box(out.data(), r);
    EXPECT_NEAR(b.xmin, c.box.xmin + dx, 1e-4);
    EXPECT_NEAR(b.ymin, c.box.ymin + dy, 1e-4);
    EXPECT_NEAR(b.xmax, c.box.xmax + dx, 1e-4);
    EXPECT_NEAR(b.ymax, c.box.ymax + dy, 1e-4);
    EXPECT_GE(min_clearance(source, out.data(), r), c.clearance - 1e-9);
}

TEST_P(ChainOffset, ShapeAndClearance) { check_offset(GetParam(), 0, 0); }
TEST_P(ChainOffset, SameShapeWhenTranslated) { check_offset(GetParam(), 137.25, -61.5); }

constexpr double chamfer_cut = 0.41421356237309515;  // tan(22.5 deg): where a chamfer meets the edge

INSTANTIATE_TEST_SUITE_P(
    Cases, ChainOffset,
    testing::Values(
        // A distance below 1e-5 hands back the chain itself.
        offset_case{"TinyDistanceCopies", closed(square(0, 0, 10)), 5e-6, 1, 0.02, 4, {0, 0, 10, 10}, true, 0},
        // Counter-clockwise square, right side: outward, four chamfers.
        offset_case{"SquareOutwardChamfers", closed(square(0, 0, 10)), 1, -1, 0.02, 8, {-1, -1, 11, 11}, true, 1},
        // Clockwise square, left side: outward as well.
        offset_case{"ClockwiseSquareOutward", {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}, 1, 1, 0.02, 8,
                    {-1, -1, 11, 11}, true, 1},
        offset_case{"SquareOutwardMitres", closed(square(0, 0, 10)), 1, -1, 1.02, 4, {-1, -1, 11, 11}, true, 1},
        offset_case{"SquareInward", closed(square(0, 0, 10)), 1, 1, 0.02, 4, {1, 1, 9, 9}, true, 1},
        // Inward by more than half the side: nothing remains.
        offset_case{"SquareInwardVanishes", closed(square(0, 0, 10)), 6, 1, 0.02, 0, {0, 0, 0, 0}, false, 0},
        // Two collinear segments: one straight line through the shared vertex.
        offset_case{"CollinearStraight", {{0, 0}, {1, 0}, {2, 0}}, 0.5, 1, 0.02, 2, {0, 0.5, 2, 0.5}, false, 0.5},
        // A notch one wide offset into by one: the raw offset crosses itself and the loop goes.
        offset_case{"NotchLoopRemoved", {{0, 0}, {10, 0}, {10, -5}, {11, -5}, {11, 0}, {20, 0}}, 1, 1, 0.02, 4,
                    {0, std::sqrt(2.0) - 0.5, 20, 1}, false, 0.9},
        // A closed chain whose rebuilt offset ends short of its start by less than dist: the last
        // end is moved onto the start.
        offset_case{"ClosingByMove",
                    {{-1, 2}, {-8, 3}, {-10, -4}, {-6, -10}, {0, -2}, {7, -6}, {10, 0}, {7, 6}, {0, 1}, {-1, 2}}, 2, -1,
                    0.02, 14, {-12.0439, -12.0279, 12, 8.1632}, true, 1.8},
        // ... and one whose gap is wider than dist gets a closing segment.
        offset_case{"ClosingBySegment",
                    {{2, 2}, {2, 13}, {-6, 10}, {-3, 1}, {-2, -1}, {-3, -6}, {1, -3}, {1, -1}, {9, 0}, {2, 2}}, 1.5, 1,
                    0.02, 9, {-4.1199, -0.9, 8.8139, 10.8355}, true, 0.2}));

TEST(ChainOffsetCorners, ChamfersLieAtDistanceFromCorners) {
    const std::vector<pt2> pts = closed(square(0, 0, 10));
    std::vector<seg2> chain = chain_of(pts);
    std::vector<seg2> out(32);
    const double dist = 1.5;
    ASSERT_EQ(chain2_offset(chain.data(), 4, dist, out.data(), -1, 32), 8);
    // Output segments 1, 3, 5, 7 are the chamfers at corners (10,0), (10,10), (0,10), (0,0).
    const pt2 corners[4] = {{10, 0}, {10, 10}, {0, 10}, {0, 0}};
    for (int k = 0; k < 4; ++k) {
        const seg2& c = out[2 * k + 1];
        EXPECT_NEAR(line2_point_dist(corners[k].x, corners[k].y, &c), dist, 1e-9) << "corner " << k;
        EXPECT_NEAR(seg_len(c), 2 * dist * chamfer_cut, 1e-9);
    }
}

TEST(ChainOffsetCorners, MitreAndChamferJoin) {
    // A right angle turning left, offset to the right: an outside corner.
    seg2 a{0, 0, 10, 0}, b{10, 0, 10, 10}, j{};
    corner_tol_scope chamfer(0.02);
    ASSERT_EQ(offset_corner_join(&a, &b, 2, &j, -1), 1);
    EXPECT_NEAR(a.x2, 10 + 2 * chamfer_cut, 1e-12);
    EXPECT_NEAR(a.y2, -2, 1e-12);
    EXPECT_NEAR(j.x2, 12, 1e-12);
    EXPECT_NEAR(j.y2, -2 * chamfer_cut, 1e-12);
    seg2 c{0, 0, 10, 0}, d{10, 0, 10, 10};
    (void)offset_corner_tol_set(1.02);
    ASSERT_EQ(offset_corner_join(&c, &d, 2, &j, -1), 2);
    EXPECT_NEAR(j.x1, 12, 1e-12);
    EXPECT_NEAR(j.y1, -2, 1e-12);
    EXPECT_EQ(j.x1, j.x2);
    EXPECT_EQ(j.y1, j.y2);
    // Opposite directions have no bisector.
    seg2 e{0, 0, 10, 0}, f{10, 0, 0, 0};
    EXPECT_EQ(offset_corner_join(&e, &f, 2, &j, 1), -1);
}

TEST(ChainOffsetRetry, DegenerateSegmentIsCleanedOnFirstRetry) {
    std::vector<seg2> chain = chain_of({{0, 0}, {10, 0}, {10, 1e-8}, {10, 10}, {0, 10}, {0, 0}});
    const std::vector<seg2> source = chain;
    std::vector<seg2> out(64);
    seg2 raw[16];
    int m = 0;
    EXPECT_EQ(chain2_offset_raw(1, chain.data(), 5, raw, &m, -1), 0);
    const int r = chain2_offset(chain.data(), 5, 1, out.data(), -1, 64);
    ASSERT_EQ(r, 8);
    // One retry: the distance grew by 0.0006 once.
    EXPECT_NEAR(out[0].y1, -(1 + chain2_retry_grow), 1e-12);
    EXPECT_NEAR(out[0].y2, -(1 + chain2_retry_grow), 1e-12);
}

// A zig-zag of 0.5 long teeth, 0.05 high, ending in a segment of 1e-8 that fails the first
// attempt, so that the driver cleans and retries.
std::vector<seg2> zigzag(int teeth) {
    std::vector<pt2> pts{{0, 0}};
    for (int i = 0; i < teeth; ++i) pts.push_back({0.5 * (i + 1), (i % 2) == 0 ? 0.05 : 0.0});
    pts.push_back({pts.back().x + 1e-8, pts.back().y});
    return chain_of(pts);
}

TEST(ChainOffsetRetry, ShortZigZagsMergedOnlyFromFiftySegments) {
    for (const int teeth : {40, 60}) {
        std::vector<seg2> chain = zigzag(teeth);
        const int n = static_cast<int>(chain.size());
        std::vector<seg2> out(static_cast<std::size_t>(4 * n));
        const int r = chain2_offset(chain.data(), n, 0.3, out.data(), 1, 4 * n);
        ASSERT_GT(r, 0) << teeth;
        if (teeth < 50) {
            EXPECT_GE(r, teeth) << "below 50 segments every tooth stays";
        } else {
            EXPECT_LT(r, teeth / 2) << "from 50 segments the teeth are merged";
        }
    }
}

TEST(ChainOffsetRetry, MergeKeepsEndsAndRefusesOneSidedTurns) {
    std::vector<seg2> teeth = zigzag(10);
    const int merged = chain2_merge_short(teeth.data(), 10, 1.0);
    EXPECT_LT(merged, 10);
    EXPECT_TRUE(chain_connected(teeth.data(), merged));
    EXPECT_EQ(teeth[0].x1, 0.0);
    EXPECT_NEAR(teeth[merged - 1].x2, 5.0, 1e-12);
    // Turns in one sense (a polygonal arc) are not merged.
    std::vector<pt2> arc;
    for (int i = 0; i <= 12; ++i) arc.push_back({10 * std::cos(i * 0.1), 10 * std::sin(i * 0.1)});
    std::vector<seg2> curve = chain_of(arc);
    EXPECT_EQ(chain2_merge_short(curve.data(), 12, 1.5), 12);
    EXPECT_EQ(chain2_drop_short(curve.data(), 12, 1.5), 0);
}

TEST(ChainOffsetRoom, RefusesTooLittleRoomAndOversizedRebuild) {
    std::vector<seg2> chain = chain_of(closed(square(0, 0, 10)));
    std::vector<seg2> out(64);
    EXPECT_EQ(chain2_offset(chain.data(), 4, 1, out.data(), -1, 8), -1);  // below 2 n + 1
    // The notch rebuilds into four segments; a declared room of three is refused as unusable.
    std::vector<seg2> notch = chain_of({{0, 0}, {10, 0}, {10, -5}, {11, -5}, {11, 0}, {20, 0}});
    EXPECT_EQ(chain2_offset_once(notch.data(), 5, 1, out.data(), 1, 3), 0);
    EXPECT_EQ(chain2_offset_failed(), 1);
    EXPECT_EQ(chain2_offset_once(notch.data(), 5, 1, out.data(), 1, 64), 4);
}

// Random polylines in general position: every crossing of two segments is a proper one.
std::vector<pt2> random_walk(std::mt19937& rng, int n, double extent) {
    std::uniform_real_distribution<double> u(0, extent);
    std::vector<pt2> pts;
    for (int i = 0; i <= n; ++i) pts.push_back({u(rng), u(rng)});
    return pts;
}

TEST(ChainCrossings, TwoChainsMatchBruteForce) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 20; ++round) {
        const std::vector<seg2> a = chain_of(random_walk(rng, 15 + round, 100));
        const std::vector<seg2> b = chain_of(random_walk(rng, 25, 100));
        int expected = 0;
        for (const seg2& s : a) {
            for (const seg2& t : b) {
                pt2 x{0, 0};
                if (seg2_intersect(&s, &t, &x) == 1) ++expected;
            }
        }
        std::vector<isect_rec> recs(1000);
        const int r = chain2_chains_cross(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                          recs.data(), 1000);
        ASSERT_EQ(r, expected) << "round " << round;
        for (int i = 1; i < r; ++i) {
            const bool ordered = recs[i - 1].first < recs[i].first ||
                                 (recs[i - 1].first == recs[i].first && recs[i - 1].t <= recs[i].t);
            EXPECT_TRUE(ordered) << i;
        }
        if (expected > 0) {
            EXPECT_EQ(chain2_chains_cross(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                          recs.data(), expected - 1),
                      -1);
        }
        EXPECT_EQ(chain2_chains_cross(a.data(), static_cast<int>(a.size()), a.data(), static_cast<int>(a.size()),
                                      recs.data(), 1000),
                  0);
    }
}

// The crossing search of two chains as it was before the box tree: every candidate of the x-run
// filter, one call at a time. The oracle for the search that looks long runs up in the tree.
bool run_scan_undo_step_back(const seg2* a, int na, int ia, const seg2* b, int nb, int jb, const pt2& x,
                             bool was_at_a_start) {
    using namespace chain2_detail;
    constexpr double two_pi = 2.0 * std::numbers::pi;
    const seg2& sa = a[ia];
    const seg2& sb = b[jb];
    const double pb = was_at_a_start ? 0.0 : angle_to(x, seg_start(sa));
    double pn = pb + std::numbers::pi;
    if (at_end(x, sa)) {
        pn = seg_angle(a[ia + 1 < na ? ia + 1 : 0]);
        if (pn < pb) pn += two_pi;
    }
    double qb = angle_to(seg_end(sb), seg_start(sb));
    double qn = seg_angle(b[jb + 1 < nb ? jb + 1 : 0]);
    if (qb < pb - chain2_angle_tol) qb += two_pi;
    if (qn < pb - chain2_angle_tol) qn += two_pi;
    return (qb > pn && qn > pn - chain2_angle_tol) ||
           (qb < pn && pb - chain2_angle_tol < qn && qn < pn + chain2_angle_tol);
}

int chains_cross_by_run_scan(const seg2* a, int na, const seg2* b, int nb, isect_rec* records, int capacity) {
    using namespace chain2_detail;
    xrun_index* index = xrun_index_new(b, nb, 1, 0);
    std::set<long long> marks;
    int count = 0;
    bool full = false;
    for (int ia = 0; ia < na && !full; ++ia) {
        const int row_start = count;
        bool first_candidate = true;
        const seg2_reach_box a_reach = seg2_reach(a[ia]);
        for (int j = xrun_index_first(index, &a[ia], 0); j >= 0 && j < nb;
             j = xrun_index_next(&a[ia], index, j + 1), first_candidate = false) {
            if (seg2_reach_apart(a_reach, seg2_reach(b[j]))) continue;
            pt2 x{0, 0};
            const int r = seg2_intersect(&a[ia], &b[j], &x);
            if (r == -1) {
                marks.insert(static_cast<long long>(ia) * nb + j);
                continue;
            }
            if (r != 1) continue;
            auto differs_from_last = [&] {
                return count > 0 && !(eq_tol(records[count - 1].x, x.x) != 0 && eq_tol(records[count - 1].y, x.y) != 0);
            };
            int sa = ia;
            int sb = j;
            const bool at_a_start = at_start(x, a[ia]);
            const long long above = static_cast<long long>(ia - 1) * nb + j;
            if (at_a_start && ia > 0 && (marks.count(above) != 0 || differs_from_last())) sa = ia - 1;
            if (at_start(x, b[j]) && j > 0 && !first_candidate &&
                (marks.count(static_cast<long long>(sa) * nb + (j - 1)) != 0 || differs_from_last()))
                sb = j - 1;
            if (at_end(x, b[sb]) && run_scan_undo_step_back(a, na, sa, b, nb, sb, x, at_a_start)) {
                sa = ia;
                sb = j;
            }
            if (count >= capacity) {
                full = true;
                break;
            }
            isect_rec& rec = records[count++];
            rec = isect_rec{};
            rec.x = x.x;
            rec.y = x.y;
            rec.t = seg_param(a[sa], x);
            rec.first = sa + 1;
            rec.second = sb + 1;
            rec.state = 1;
            if (sa != ia) sort_records_by_segment(records + row_start, count - row_start);
        }
        if (!full) sort_records_by_segment(records + row_start, count - row_start);
    }
    xrun_index_free(index);
    return full ? -1 : count;
}

// Walks on a coarse grid, axis-parallel or also diagonal: crossings at corners, touches and
// overlaps along lines, the cases where the search moves records onto the segment before.
std::vector<pt2> grid_walk(std::mt19937& rng, int n, int cells, bool diagonal, double scale) {
    std::uniform_int_distribution<int> step(-1, 1);
    std::vector<pt2> pts{{0, 0}};
    int x = cells / 2;
    int y = cells / 2;
    pts[0] = pt2{x * scale, y * scale};
    while (static_cast<int>(pts.size()) <= n) {
        int dx = step(rng);
        int dy = step(rng);
        if (!diagonal && dx != 0) dy = 0;
        if ((dx == 0 && dy == 0) || x + dx < 0 || x + dx > cells || y + dy < 0 || y + dy > cells) continue;
        x += dx;
        y += dy;
        pts.push_back(pt2{x * scale, y * scale});
    }
    return pts;
}

struct cross_oracle_case {
    const char* name;
    int na, nb;
    int cells;         // grid walks on cells x cells, 0 for random points
    bool diagonal;
    double scale;
};
void PrintTo(const cross_oracle_case& c, std::ostream* os) { *os << c.name; }

class ChainCrossingsOracle : public testing::TestWithParam<cross_oracle_case> {};

TEST_P(ChainCrossingsOracle, SameRecordsAsTheRunScan) {
    const cross_oracle_case& c = GetParam();
    std::mt19937 rng(4321);
    std::uniform_real_distribution<double> u(0, 100 * c.scale);
    auto walk = [&](int n) {
        if (c.cells > 0) return grid_walk(rng, n, c.cells, c.diagonal, c.scale);
        std::vector<pt2> pts;
        for (int i = 0; i <= n; ++i) pts.push_back({u(rng), u(rng)});
        return pts;
    };
    constexpr int capacity = 20000;
    std::vector<isect_rec> got(capacity);
    std::vector<isect_rec> want(capacity);
    for (int round = 0; round < 6; ++round) {
        const std::vector<seg2> a = chain_of(walk(c.na));
        const std::vector<seg2> b = chain_of(round % 2 == 0 ? walk(c.nb) : closed(walk(c.nb)));
        const int na = static_cast<int>(a.size());
        const int nb = static_cast<int>(b.size());
        const int expected = chains_cross_by_run_scan(a.data(), na, b.data(), nb, want.data(), capacity);
        ASSERT_GT(expected, 0) << "round " << round;
        ASSERT_EQ(chain2_chains_cross(a.data(), na, b.data(), nb, got.data(), capacity), expected) << "round " << round;
        for (int k = 0; k < expected; ++k) {
            const isect_rec& g = got[static_cast<std::size_t>(k)];
            const isect_rec& w = want[static_cast<std::size_t>(k)];
            ASSERT_TRUE(g.x == w.x && g.y == w.y && g.t == w.t && g.first == w.first && g.second == w.second &&
                        g.state == w.state)
                << "round " << round << " record " << k << ": " << g.first << "/" << g.second << " against "
                << w.first << "/" << w.second;
        }
        // A table that fills up is reported the same way.
        EXPECT_EQ(chain2_chains_cross(a.data(), na, b.data(), nb, got.data(), expected / 2),
                  chains_cross_by_run_scan(a.data(), na, b.data(), nb, want.data(), expected / 2));
        // A target made once serves several first chains, its tree built by the first of them.
        chain2_cross_target target;
        ASSERT_EQ(chain2_cross_target_init(&target, b.data(), nb), 0);
        for (int other = 0; other < 3; ++other) {
            const std::vector<seg2> c2 = other == 0 ? a : chain_of(walk(c.na / (other + 1)));
            const int n2 = static_cast<int>(c2.size());
            const int want2 = chains_cross_by_run_scan(c2.data(), n2, b.data(), nb, want.data(), capacity);
            // The first chain's reach boxes from a target of its own, or computed on the way.
            chain2_cross_target first;
            ASSERT_EQ(chain2_cross_target_init(&first, c2.data(), n2), 0);
            const seg2_reach_box* reach = other == 1 ? nullptr : first.reach.data();
            ASSERT_EQ(chain2_chains_cross_target(c2.data(), n2, reach, &target, got.data(), capacity), want2)
                << "round " << round << " chain " << other;
            for (int k = 0; k < want2; ++k) {
                const isect_rec& g = got[static_cast<std::size_t>(k)];
                const isect_rec& w = want[static_cast<std::size_t>(k)];
                ASSERT_TRUE(g.x == w.x && g.y == w.y && g.t == w.t && g.first == w.first && g.second == w.second)
                    << "round " << round << " chain " << other << " record " << k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, ChainCrossingsOracle,
    testing::Values(cross_oracle_case{"grid_axis", 150, 300, 12, false, 1.0},
                    cross_oracle_case{"grid_diagonal", 150, 300, 12, true, 1.0},
                    cross_oracle_case{"grid_diagonal_milli", 150, 300, 12, true, 1e-3},
                    cross_oracle_case{"grid_axis_kilo", 150, 300, 12, false, 1e3},
                    cross_oracle_case{"grid_inch", 100, 200, 8, true, 25.4},
                    cross_oracle_case{"random", 60, 200, 0, false, 1.0},
                    cross_oracle_case{"short_rows", 40, 30, 6, true, 1.0},
                    // More segments than the run filter takes: every segment is a candidate.
                    cross_oracle_case{"beyond_run_index", 8, 33000, 40, true, 1.0}),
    [](const testing::TestParamInfo<cross_oracle_case>& param) { return std::string(param.param.name); });

// A crossing at the start of a segment whose predecessor overlaps the other chain along a line
// is recorded once, on the predecessor.
TEST(ChainCrossings, OverlapBeforeACornerMovesTheRecordBack) {
    const std::vector<seg2> a = chain_of({{0, 0}, {10, 0}, {10, 10}});
    const std::vector<seg2> b = chain_of({{5, 0}, {15, 0}});
    std::vector<isect_rec> recs(16);
    ASSERT_EQ(chain2_chains_cross(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  recs.data(), 16),
              1);
    EXPECT_NEAR(recs[0].x, 10.0, 1e-12);
    EXPECT_NEAR(recs[0].y, 0.0, 1e-12);
    EXPECT_EQ(recs[0].first, 1);
    EXPECT_EQ(recs[0].second, 1);
    EXPECT_DOUBLE_EQ(recs[0].t, 1.0);
}

TEST(ChainCrossings, SelfCrossingsMatchBruteForce) {
    std::mt19937 rng(99);
    isect_list* list = isect_list_new(1);
    ASSERT_NE(list, nullptr);
    for (int round = 0; round < 20; ++round) {
        const std::vector<seg2> c = chain_of(random_walk(rng, 30, 50));
        const int n = static_cast<int>(c.size());
        int expected = 0;
        for (int i = 0; i < n; ++i) {
            for (int j = i + 2; j < n; ++j) {
                pt2 x{0, 0};
                if (seg2_intersect(&c[i], &c[j], &x) == 1) ++expected;
            }
        }
        const int fixed = chain2_collect_cuts_fixed(c.data(), n, chain2_cut_table(), 1);
        ASSERT_EQ(fixed, expected) << "round " << round;
        ASSERT_EQ(chain2_collect_cuts(c.data(), n, list, 1), expected);
        for (int i = 0; i < expected; ++i) {
            EXPECT_EQ(list->items[i].first, chain2_cut_table()[i].first);
            EXPECT_LT(list->items[i].first, list->items[i].second - 1);
        }
    }
    sys_free(list->items);
    sys_free(list);
}

TEST(ChainCrossings, FixedTableLimitAndGrowingList) {
    // A long segment and a zig-zag back across it 4100 times.
    std::vector<pt2> pts{{0, 0}, {5000, 0}};
    for (int i = 0; i < 4100; ++i) pts.push_back({4999.0 - i, (i % 2) == 0 ? 1.0 : -1.0});
    const std::vector<seg2> c = chain_of(pts);
    const int n = static_cast<int>(c.size());
    EXPECT_EQ(chain2_collect_cuts_fixed(c.data(), n, chain2_cut_table(), 1), -1);
    isect_list* list = isect_list_new(1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(chain2_collect_cuts(c.data(), n, list, 1), 4099);
    EXPECT_GE(list->capacity, 4099);
    for (int i = 1; i < list->count; ++i) EXPECT_GT(list->items[i].t, list->items[i - 1].t);
    sys_free(list->items);
    sys_free(list);
}

TEST(ChainCrossings, ListDoublesAndKeepsOrder) {
    isect_list* list = isect_list_new(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->capacity, 1);
    for (int i = 0; i < 5; ++i) {
        isect_rec r{};
        r.first = i;
        ASSERT_EQ(isect_list_add(list, &r), 1);
    }
    EXPECT_EQ(list->capacity, 8);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list->items[i].first, i);
    sys_free(list->items);
    sys_free(list);
}

TEST(ChainCrossings, RunIndexNeverSkipsAnOverlappingSegment) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 100);
    for (int round = 0; round < 30; ++round) {
        std::vector<pt2> pts;
        // Rising then falling x, with noise: the shape the peak split is made for, and others.
        for (int i = 0; i <= 40; ++i) {
            const double peaked = (i < 25 ? 4.0 * i : 200.0 - 4.0 * i) + u(rng) / 10;
            pts.push_back({round % 2 == 0 ? peaked : u(rng), u(rng)});
        }
        const std::vector<seg2> c = chain_of(pts);
        const int n = static_cast<int>(c.size());
        xrun_index* index = xrun_index_new(c.data(), n, 1, 0);
        ASSERT_NE(index, nullptr);
        for (int q = 0; q < 20; ++q) {
            const double x0 = u(rng) * 1.2 - 10;
            const seg2 query{x0, 0, x0 + u(rng) / 8, 1};
            std::vector<bool> seen(static_cast<std::size_t>(n), false);
            int k = xrun_index_first(index, &query, 0);
            for (; k >= 0 && k < n; k = xrun_index_next(&query, index, k + 1)) seen[static_cast<std::size_t>(k)] = true;
            for (int j = 0; j < n; ++j) {
                const double lo = std::min(c[j].x1, c[j].x2) - 1e-5;
                const double hi = std::max(c[j].x1, c[j].x2) + 1e-5;
                if (!(hi < std::min(query.x1, query.x2) || lo > std::max(query.x1, query.x2))) {
                    EXPECT_TRUE(seen[static_cast<std::size_t>(j)]) << "round " << round << " segment " << j;
                }
            }
        }
        xrun_index_free(index);
    }
    EXPECT_EQ(xrun_index_new(nullptr, 3, 1, 0), nullptr);
}

TEST(ChainCircle, HitsAndTrim) {
    const std::vector<seg2> c = chain_of({{0, 0}, {10, 0}, {10, 10}});
    circle2 circle{};
    circle.cx = 5;
    circle.cy = 1;
    circle.r = 2;
    EXPECT_EQ(chain2_circle_hits(&circle, c.data(), 2), 1);
    circle.r = 0.5;
    EXPECT_EQ(chain2_circle_hits(&circle, c.data(), 2), 0);
    circle.r = 1;  // tangent
    EXPECT_EQ(chain2_circle_hits(&circle, c.data(), 2), 0);
    // The circle of radius sqrt(10) around the source start cuts the offset at (3, 1): with
    // which = 1 the offset starts there, otherwise it ends there.
    const std::vector<seg2> source = chain_of({{0, 0}, {10, 0}});
    std::vector<seg2> out = chain_of({{-1, 1}, {2, 1}, {6, 1}});
    EXPECT_EQ(chain2_trim_at_circle(source.data(), out.data(), 2, std::sqrt(10.0), 1), 1);
    EXPECT_NEAR(out[0].x1, 3, 1e-9);
    EXPECT_NEAR(out[0].x2, 6, 1e-9);
    out = chain_of({{-1, 1}, {2, 1}, {6, 1}});
    EXPECT_EQ(chain2_trim_at_circle(source.data(), out.data(), 2, std::sqrt(10.0), 2), 2);
    EXPECT_NEAR(out[1].x2, 3, 1e-9);
    EXPECT_EQ(chain2_trim_at_circle(source.data(), out.data(), 2, 0.5, 1), 2);  // no cut point
}

}  // namespace
}  // namespace tarnwick
