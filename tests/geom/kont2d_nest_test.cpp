// Contour sets: nesting by height and containment (table of nestings with expected depths and
// links), islands without a parent, the validity check with its codes and debug dump, and the
// builders from boundary records and level contours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cycle/base/error.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/boundary_rec.h"
#include "testkit/shapes.h"
#include "testkit/testkit.h"
#include "geom/zpath.h"

namespace tarnwick {
namespace {

using testkit::polygon;
using testkit::square;

// Counts the contours of a set: outer contours and their islands.
int set_size(const kont2d_contour* set) {
    int n = 0;
    for (const kont2d_contour* o = set; o != nullptr; o = o->next) {
        ++n;
        for (const kont2d_contour* i = o->first_island; i != nullptr; i = i->next) ++n;
    }
    return n;
}

struct nest_case {
    const char* name;
    std::vector<std::vector<pt2>> contours;  // in the order handed to kont2d_nest
    std::vector<double> z;
    // Expected set, outer contours in chain order as (xmin, depth, number of islands).
    std::vector<std::vector<double>> outers;
};

void PrintTo(const nest_case& c, std::ostream* os) { *os << c.name; }

class Kont2dNest : public ::testing::TestWithParam<nest_case> {};

TEST_P(Kont2dNest, DepthsAndLinks) {
    const nest_case& c = GetParam();
    std::vector<kont2d_contour*> a;
    for (std::size_t i = 0; i < c.contours.size(); ++i) a.push_back(polygon(c.contours[i], c.z[i]));
    ASSERT_EQ(kont2d_nest(a.data(), static_cast<int>(a.size())), 1);
    kont2d_contour* head = a[0];
    EXPECT_EQ(head->back, nullptr);
    std::size_t n = 0;
    for (kont2d_contour* o = head; o != nullptr; o = o->next, ++n) {
        ASSERT_LT(n, c.outers.size());
        EXPECT_EQ(o->xmin, c.outers[n][0]) << n;
        EXPECT_EQ(o->depth, static_cast<int>(c.outers[n][1])) << n;
        int islands = 0;
        const kont2d_contour* back = o;
        for (kont2d_contour* i = o->first_island; i != nullptr; i = i->next) {
            ++islands;
            EXPECT_EQ(i->depth, o->depth + 1);
            EXPECT_EQ(i->back, back);
            back = i;
        }
        EXPECT_EQ(islands, static_cast<int>(c.outers[n][2])) << n;
        if (o->next != nullptr) {
            EXPECT_EQ(o->next->back, o);
        }
    }
    EXPECT_EQ(n, c.outers.size());
    EXPECT_EQ(set_size(head), static_cast<int>(c.contours.size()));
    kont2d_free(head);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, Kont2dNest,
    ::testing::Values(
        nest_case{"ThreeNestedSquares",
                  {square(2, 2, 6), square(0, 0, 10), square(4, 4, 2)},
                  {0, 0, 0},
                  {{0, 0, 1}, {4, 2, 0}}},
        nest_case{"FourNestedSquares",
                  {square(3, 3, 4), square(1, 1, 8), square(0, 0, 10), square(2, 2, 6)},
                  {0, 0, 0, 0},
                  {{0, 0, 1}, {2, 2, 1}}},
        nest_case{"SideBySideByXmin",
                  {square(20, 0, 5), square(0, 0, 5), square(10, 0, 5), square(1, 1, 1)},
                  {0, 0, 0, 0},
                  {{0, 0, 1}, {10, 0, 0}, {20, 0, 0}}},
        nest_case{"HeightsApartMakeGroups",
                  {square(0, 0, 10), square(2, 2, 2)},
                  {0, 2e-6},
                  {{2, 0, 0}, {0, 0, 0}}},
        nest_case{"HeightsCloseShareAGroup",
                  {square(0, 0, 10), square(2, 2, 2)},
                  {0, 5e-7},
                  {{0, 0, 1}}},
        nest_case{"HighestGroupFirst",
                  {square(0, 0, 10), square(50, 0, 10), square(2, 2, 2)},
                  {1, 5, 1},
                  {{50, 0, 0}, {0, 0, 1}}}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Many contours in one height group, nested as every pair says: each contour's depth is the
// number of others that hold its first start (pt_in_kont2d_tol, band 0), and an island hangs
// under the first outer contour of the chain one level up that holds its first start
// (pt_in_kont2d). The seeded layout puts squares, holes and islands in the cells of a grid,
// with squares that straddle cells and starts on other contours' edges, so that contours
// overlap, touch and nest several levels deep.
TEST(Kont2dNest, ManyContoursNestAsEveryPairSays) {
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<kont2d_contour*> a;
    for (int i = 0; i < 14; ++i) {
        for (int j = 0; j < 14; ++j) {
            const double x = 10.0 * i, y = 10.0 * j;
            switch (pick(rng)) {
                case 0: break;
                case 1: a.push_back(polygon(square(x + 5, y + 5, 10))); break;  // straddles
                case 2: a.push_back(polygon(square(x, y, 4))); break;           // on cell lines
                case 3:
                    a.push_back(polygon(square(x + 1, y + 1, 8)));
                    a.push_back(polygon(square(x + 2, y + 2, 6, false)));
                    a.push_back(polygon(square(x + 3, y + 3, 4)));
                    a.push_back(polygon(square(x + 4, y + 4, 2, false)));
                    break;
                default:
                    a.push_back(polygon(square(x + 1, y + 1, 8)));
                    a.push_back(polygon(square(x + 3, y + 3, 3, false)));
                    break;
            }
        }
    }
    const auto n = a.size();
    const auto start = [](const kont2d_contour* k) {
        return pt2{k->segments[0].x1, k->segments[0].y1};
    };
    const std::vector<kont2d_contour*> given = a;
    std::vector<pt2> starts(n);
    std::vector<int> depth(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        starts[i] = start(given[i]);
        for (std::size_t j = 0; j < n; ++j) {
            if (j != i && pt_in_kont2d_tol(starts[i], given[j], 0.0) != 0) ++depth[i];
        }
    }
    ASSERT_EQ(kont2d_nest(a.data(), static_cast<int>(n)), 1);
    ASSERT_NE(a[0], nullptr);
    std::vector<const kont2d_contour*> outers;
    std::vector<const kont2d_contour*> parent_of(n, nullptr);
    std::vector<bool> reached(n, false);
    const auto slot = [&](const kont2d_contour* k) {
        return static_cast<std::size_t>(std::find(given.begin(), given.end(), k) - given.begin());
    };
    for (const kont2d_contour* o = a[0]; o != nullptr; o = o->next) {
        outers.push_back(o);
        reached[slot(o)] = true;
        for (const kont2d_contour* i = o->first_island; i != nullptr; i = i->next) {
            reached[slot(i)] = true;
            parent_of[slot(i)] = o;
        }
    }
    int islands = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const kont2d_contour* expected = nullptr;
        if (depth[i] % 2 != 0) {
            ++islands;
            for (const kont2d_contour* o : outers) {
                if (o->depth == depth[i] - 1 && pt_in_kont2d(starts[i], o) != 0) {
                    expected = o;
                    break;
                }
            }
            EXPECT_EQ(parent_of[i], expected) << "island " << i;
        }
        // An island without parent is freed; every other contour is in the set.
        EXPECT_EQ(reached[i], depth[i] % 2 == 0 || expected != nullptr) << "contour " << i;
        if (reached[i]) {
            EXPECT_EQ(given[i]->depth, depth[i]) << "contour " << i;
        }
    }
    EXPECT_GT(islands, 100);
    kont2d_free(a[0]);
}

TEST(Kont2dNest, IslandWithoutParentIsFreedAndReported) {
    // Two overlapping squares each start inside the other (both depth 1), so neither finds a
    // parent of depth 0 that contains it; the square far away is the only outer contour.
    std::vector<kont2d_contour*> a{polygon({{10, 10}, {0, 10}, {0, 0}, {10, 0}}),
                                   polygon(square(5, 5, 10)), polygon(square(100, 100, 1))};
    (void)error_reset();
    ASSERT_EQ(kont2d_nest(a.data(), 3), 1);
    EXPECT_EQ(a[0]->xmin, 100.0);
    EXPECT_EQ(a[1], nullptr);
    EXPECT_EQ(a[2], nullptr);
    EXPECT_EQ(set_size(a[0]), 1);
    EXPECT_EQ(error_last_code(), -1);
    kont2d_free(a[0]);  // the sanitizer build finds a leak if the islands were dropped unfreed

    // The same pair in a higher group of its own: the set starts at the lower group's square.
    std::vector<kont2d_contour*> b{polygon({{10, 10}, {0, 10}, {0, 0}, {10, 0}}, 5.0),
                                   polygon(square(5, 5, 10), 5.0), polygon(square(100, 100, 1))};
    ASSERT_EQ(kont2d_nest(b.data(), 3), 1);
    ASSERT_NE(b[0], nullptr);
    EXPECT_EQ(b[0]->xmin, 100.0);
    EXPECT_EQ(b[0]->back, nullptr);
    EXPECT_EQ(set_size(b[0]), 1);
    kont2d_free(b[0]);

    // Alone, nothing can head the set.
    std::vector<kont2d_contour*> c{polygon({{10, 10}, {0, 10}, {0, 0}, {10, 0}}),
                                   polygon(square(5, 5, 10))};
    ASSERT_EQ(kont2d_nest(c.data(), 2), 1);
    EXPECT_EQ(c[0], nullptr);
    EXPECT_EQ(c[1], nullptr);
}

TEST(Kont2dCheck, IslandOrientationAndSelfIntersection) {
    kont2d_contour* k = polygon(square(0, 0, 10));
    kont2d_contour* island = polygon(square(2, 2, 2, false));
    k->first_island = island;
    island->back = k;
    EXPECT_EQ(kont2d_check(k, 3), 1);
    kont2d_reverse(island);  // now like the contour
    (void)error_reset();
    EXPECT_EQ(kont2d_check(k, 3), -47);
    EXPECT_EQ(error_last_code(), -47);
    EXPECT_EQ(error_last_line(), 4611);
    EXPECT_EQ(kont2d_check(k, 2), 1);  // island test off
    kont2d_reverse(island);
    island->closed = 0;  // an open island
    EXPECT_EQ(kont2d_check(k, 1), -47);
    kont2d_free(k);

    kont2d_contour* eight = polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    EXPECT_EQ(kont2d_check(eight, 3), -41);
    EXPECT_EQ(error_last_line(), 4693);
    EXPECT_EQ(kont2d_check(eight, 1), 1);
    kont2d_set_nocheck(1);
    EXPECT_EQ(kont2d_check(eight, 3), 1);
    kont2d_set_nocheck(0);
    EXPECT_EQ(kont2d_check(nullptr, 3), 0);
    pt2_list* points = pt2_list_new(0);
    EXPECT_EQ(kont2d_self_intersect(eight, points, 1, 0.00001), 1);
    ASSERT_GE(points->count, 1);
    EXPECT_DOUBLE_EQ(points->items[0].x, 1.0);
    bbox_list_free(points);
    kont2d_free(eight);

    // A crossing between the contour and its island counts as well.
    kont2d_contour* outer = polygon(square(0, 0, 10));
    kont2d_contour* poking = polygon(square(8, 8, 4, false));
    outer->first_island = poking;
    EXPECT_EQ(kont2d_self_intersect(outer, nullptr, 0, 0.00001), 1);
    kont2d_free(outer);
}

TEST(Kont2dCheck, ProblemDumpOnlyWithTheDebugSwitch) {
    testkit::scratch_dir dir;
    testkit::write_file("switch.info", "DEBUG 1\n");
    const std::string path = dir.path() + "/switch.info";
    setenv("TARNWICK_DEBUG_SWITCH", path.c_str(), 1);
    workdir_set(dir.path().c_str());
    if (debug_enabled() == 0) GTEST_SKIP() << "the debug switch was read earlier in this process";
    kont2d_contour* eight = polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    kont2d_contour* sibling = polygon(square(5, 5, 1));
    eight->next = sibling;
    EXPECT_EQ(kont2d_check(eight, 3), -41);
    EXPECT_EQ(eight->next, sibling);
    const std::string dump = testkit::read_file("problem.bnd");
    EXPECT_NE(dump.find("**WZ"), std::string::npos);
    EXPECT_EQ(dump.find("X5.000000"), std::string::npos);  // the contour alone
    EXPECT_NE(testkit::read_file("gexerrno.txt").find("code = -41"), std::string::npos);
    kont2d_free(eight);
}

TEST(Kont2dCheck, NoProblemDumpWithoutTheDebugSwitch) {
    testkit::scratch_dir dir;
    setenv("TARNWICK_DEBUG_SWITCH", (dir.path() + "/missing.info").c_str(), 1);
    if (debug_enabled() != 0) GTEST_SKIP() << "the debug switch was read earlier in this process";
    kont2d_contour* eight = polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    EXPECT_EQ(kont2d_check(eight, 3), -41);
    EXPECT_EQ(std::fopen("problem.bnd", "r"), nullptr);
    kont2d_free(eight);
}

// Boundary records over caller-held segment arrays.
struct held_boundary {
    std::vector<seg2> segs;
    boundary_rec rec{};

    held_boundary(const std::vector<pt2>& pts, double z) {
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const pt2 a = pts[i], b = pts[(i + 1) % pts.size()];
            segs.push_back(seg2{a.x, a.y, b.x, b.y});
        }
        rec.segment_count = static_cast<std::int32_t>(segs.size());
        rec.segments = segs.data();
        rec.z_low = z;
        rec.outer = 1;
    }
};

TEST(Kont2dBuilders, BoundaryWithIslandBecomesCleanedOrientedSet) {
    // Outer boundary clockwise with a collinear extra corner, island counter-clockwise.
    held_boundary outer({{0, 0}, {0, 10}, {10, 10}, {10, 5}, {10, 0}}, 3.0);
    held_boundary island({{2, 2}, {4, 2}, {4, 4}, {2, 4}}, 0.0);
    outer.rec.island_copies = &island.rec;
    kont2d_contour* set = kont2d_from_boundary_rec(&outer.rec);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 4);  // the collinear corner was merged
    EXPECT_EQ(kont2d_orientation(set), 1);
    EXPECT_EQ(set->closed, 1);
    EXPECT_EQ(set->z, kont2d_no_z);
    ASSERT_NE(set->first_island, nullptr);
    EXPECT_EQ(kont2d_orientation(set->first_island), -1);
    EXPECT_EQ(set->next, nullptr);
    EXPECT_DOUBLE_EQ(kont2d_area(set), 96.0);
    EXPECT_EQ(kont2d_check(set, 3), 1);
    kont2d_free(set);

    kont2d_contour* cw = kont2d_from_boundary_rec_oriented(&outer.rec, -1, 0);
    ASSERT_NE(cw, nullptr);
    EXPECT_EQ(kont2d_orientation(cw), -1);
    EXPECT_EQ(cw->z, 0.0);
    ASSERT_NE(cw->first_island, nullptr);
    EXPECT_EQ(kont2d_orientation(cw->first_island), 1);
    EXPECT_EQ(cw->first_island->z, 0.0);
    kont2d_free(cw);

    // Taking the outer height puts the island (height 0) into a group of its own, where it is
    // an outer contour.
    kont2d_contour* with_z = kont2d_from_boundary_rec_oriented(&outer.rec, 1, 1);
    ASSERT_NE(with_z, nullptr);
    EXPECT_EQ(with_z->z, 3.0);
    EXPECT_EQ(with_z->first_island, nullptr);
    ASSERT_NE(with_z->next, nullptr);
    EXPECT_EQ(with_z->next->z, 0.0);
    EXPECT_EQ(with_z->next->depth, 0);
    EXPECT_EQ(kont2d_orientation(with_z->next), 1);
    kont2d_free(with_z);
}

TEST(Kont2dBuilders, ChainOfBoundariesAndRefusedInput) {
    held_boundary a(square(0, 0, 5), 0), b(square(10, 0, 5), 0);
    a.rec.next = &b.rec;
    kont2d_contour* set = kont2d_from_boundary_rec(&a.rec);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set_size(set), 2);
    EXPECT_EQ(set->next->xmin, 10.0);
    kont2d_free(set);
    EXPECT_EQ(kont2d_from_boundary_rec(nullptr), nullptr);
    boundary_rec empty{};
    EXPECT_EQ(kont2d_from_boundary_rec(&empty), nullptr);
    // An open boundary gives a contour without the closed mark.
    held_boundary open(square(0, 0, 5), 0);
    open.segs.pop_back();
    open.rec.segment_count = 3;
    kont2d_contour* k = kont2d_from_boundary_rec_oriented(&open.rec, 1, 1);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->closed, 0);
    kont2d_free(k);
}

// Two outer boundaries, each with an island chained after it as the reader links them; only
// the first carries copies of its islands. Each builder takes every island exactly once: the
// first through its copy, the second where it stands in the chain.
TEST(Kont2dBuilders, ChainedIslandsTakenOnceWithCopiesOnSomeBoundaries) {
    held_boundary a(square(0, 0, 10), 0), a_island(square(4, 4, 2), 0);
    held_boundary b(square(20, 0, 10), 0), b_island(square(24, 4, 2), 0);
    a.rec.next = &a_island.rec;
    a_island.rec.next = &b.rec;
    b.rec.next = &b_island.rec;
    a_island.rec.outer = 0;
    b_island.rec.outer = 0;
    boundary_island_link a_link{&a_island.rec, nullptr}, b_link{&b_island.rec, nullptr};
    a.rec.islands = &a_link;
    b.rec.islands = &b_link;
    boundary_rec a_copy = a_island.rec;
    a_copy.next = nullptr;

    using builder = std::function<kont2d_contour*(const boundary_rec*)>;
    const std::vector<std::pair<const char*, builder>> builders = {
        {"plain", [](const boundary_rec* r) { return kont2d_from_boundary_rec(r); }},
        {"oriented", [](const boundary_rec* r) { return kont2d_from_boundary_rec_oriented(r, -1, 0); }},
    };
    for (const bool copies : {false, true}) {
        a.rec.island_copies = copies ? &a_copy : nullptr;
        for (const auto& [name, build] : builders) {
            SCOPED_TRACE(std::string(name) + (copies ? " with copies" : " without copies"));
            kont2d_contour* set = build(&a.rec);
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set_size(set), 4);
            int outers = 0;
            for (const kont2d_contour* o = set; o != nullptr; o = o->next) {
                ++outers;
                EXPECT_EQ(o->depth, 0);
                ASSERT_NE(o->first_island, nullptr);
                EXPECT_EQ(o->first_island->next, nullptr);
                EXPECT_EQ(o->first_island->depth, 1);
                EXPECT_DOUBLE_EQ(std::fabs(kont2d_area(o)), 96.0);
            }
            EXPECT_EQ(outers, 2);
            kont2d_free(set);
        }
    }
}

TEST(Kont2dBuilders, LevelContourStartsWithItsClosingSegment) {
    std::vector<float> pts{0, 0, 4, 0, 4, 3, 0, 3};
    zPath path{};
    path.count = path.capacity = 4;
    path.pts = pts.data();
    path.z = -2.5;
    kont2d_contour* k = kont2d_from_float_polygon(&path);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->count, 4);
    EXPECT_EQ(k->segments[0].x1, 0.0);
    EXPECT_EQ(k->segments[0].y1, 3.0);
    EXPECT_EQ(k->segments[0].x2, 0.0);
    EXPECT_EQ(k->segments[0].y2, 0.0);
    EXPECT_EQ(k->segments[3].x2, 0.0);
    EXPECT_EQ(k->segments[3].y2, 3.0);
    EXPECT_EQ(k->closed, 1);
    EXPECT_EQ(k->z, -2.5);
    EXPECT_DOUBLE_EQ(kont2d_area(k), 12.0);
    kont2d_free(k);
    path.count = 2;
    EXPECT_EQ(kont2d_from_float_polygon(&path), nullptr);
    EXPECT_EQ(kont2d_from_float_polygon(nullptr), nullptr);
}

}  // namespace
}  // namespace tarnwick
