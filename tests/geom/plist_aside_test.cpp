// Point lists held aside beyond a walk: a walk that splits pairs the way the path refinement
// does (midpoint inserts into a list and its copy, stepping back after each) gives exactly the
// lists, capacities included, that the same walk gives on whole lists; the hold refuses lists it
// cannot keep exact; a failing allocation never loses a point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "geom/plist.h"
#include "geom/plist_aside.h"

namespace tarnwick {
namespace {

// Points along a wavy line, parameter = index x step (+ offset), kinds and marks varied.
plist_owner aside_list(int n, double step, double offset, int extras) {
    plist_owner l{plist_new(n + 1, extras)};
    for (int i = 0; i < n; ++i) {
        const vec3 p{i * step, std::sin(i * 0.7), 0.1 * i};
        const vec3 v{0, std::cos(i * 0.3), 1};
        (void)plist_append(l.get(), offset + i * step, &p, pt_kind(i % 5 == 0 ? pt_type::fixed : pt_type::regular, i % 3),
                           &v, i % 2);
    }
    return l;
}

struct walk_case {
    const char* name;
    int points;
    double step;      // parameter step of the start list
    double offset;    // added to every parameter
    double gap;       // no split below this parameter gap
    unsigned seed;
    int hold_after;   // splits before the hold (-1: never)
    int extras;
};

// The refinement's walk: pairs split at random (a fixed sequence per seed) while their gap
// allows, the midpoint going into the copy and then the list, and the walk going on from the
// pair before the new point. With aside, the walk holds after hold_after splits and reaches
// one pair beyond its position. Returns the number of splits, or -1 when an insert fails.
int split_walk(const walk_case& c, point_list* list, point_list* copy, bool aside_on) {
    std::mt19937 random(c.seed);
    plist_aside aside;
    point_list* const lists[] = {list, copy};
    int splits = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int pos = 1;; ++pos) {
            if (aside_on) aside.reach(pos + 2);
            if (!(pos < list->count)) break;
            const bool want = random() % 3 != 0;
            if (!want || !(std::fabs(list->params[pos] - list->params[pos - 1]) >= c.gap)) continue;
            const double t = 0.5 * (list->params[pos - 1] + list->params[pos]);
            const vec3& a = copy->points[pos - 1];
            const vec3& b = copy->points[pos];
            const vec3 mid{0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * (a.z + b.z)};
            const vec3 up{0, 0, 1};
            const int at = plist_insert_sorted(copy, t, &mid, 1, &up, 1);
            if (at < 0) return -1;
            if (plist_insert_sorted(list, t, &mid, 1, &up, 1) != at) return -1;
            list->points[at].z += 0.25;  // the contact moves the new point
            if (aside_on && !aside.inserted(at)) return -1;
            if (++splits == c.hold_after && aside_on) (void)aside.hold(lists, pos + 2);
            pos = pos - 2 < 0 ? 0 : pos - 2;
        }
    }
    return splits;
}

void expect_same_list(const point_list* a, const point_list* b, const char* what) {
    ASSERT_EQ(a->count, b->count) << what;
    EXPECT_EQ(a->capacity, b->capacity) << what;
    EXPECT_EQ(a->direction, b->direction) << what;
    const auto n = static_cast<std::size_t>(a->count);
    EXPECT_EQ(std::memcmp(a->points, b->points, n * sizeof(vec3)), 0) << what;
    EXPECT_EQ(std::memcmp(a->params, b->params, n * sizeof(double)), 0) << what;
    EXPECT_EQ(std::memcmp(a->kinds, b->kinds, n * sizeof(std::uint16_t)), 0) << what;
    ASSERT_EQ(a->vectors == nullptr, b->vectors == nullptr) << what;
    ASSERT_EQ(a->marks == nullptr, b->marks == nullptr) << what;
    if (a->vectors != nullptr) {
        EXPECT_EQ(std::memcmp(a->vectors, b->vectors, n * sizeof(vec3)), 0) << what;
    }
    if (a->marks != nullptr) {
        EXPECT_EQ(std::memcmp(a->marks, b->marks, n), 0) << what;
    }
}

class AsideWalk : public testing::TestWithParam<walk_case> {};

TEST_P(AsideWalk, GivesTheListsOfTheWholeListWalk) {
    const walk_case& c = GetParam();
    plist_owner whole = aside_list(c.points, c.step, c.offset, c.extras);
    plist_owner whole_copy = aside_list(c.points, c.step, c.offset, 1);
    plist_owner held = aside_list(c.points, c.step, c.offset, c.extras);
    plist_owner held_copy = aside_list(c.points, c.step, c.offset, 1);
    const int plain = split_walk(c, whole.get(), whole_copy.get(), false);
    const int walked = split_walk(c, held.get(), held_copy.get(), true);
    ASSERT_GT(plain, 0) << c.name;
    EXPECT_EQ(walked, plain) << c.name;
    expect_same_list(held.get(), whole.get(), c.name);
    expect_same_list(held_copy.get(), whole_copy.get(), c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Walks, AsideWalk,
    testing::Values(
        // Splits down to the gap fill stretches from their far end back, far from the walk's front.
        walk_case{"fill_to_gap", 40, 1.0, 0.0, 0.01, 1, 16, 1},
        walk_case{"without_extras", 40, 1.0, 0.0, 0.01, 2, 16, 0},
        walk_case{"hold_at_once", 30, 1.0, -5.0, 0.05, 3, 1, 1},
        walk_case{"hold_late", 200, 0.5, 0.0, 0.1, 4, 300, 1},
        walk_case{"never_held", 50, 1.0, 0.0, 0.1, 5, -1, 1},
        // Pairs closer than twice the parameter tolerance: the midpoint's insert lands before the
        // pair's first point, out of order, and the hold gives everything back.
        walk_case{"inserts_out_of_order", 60, 1.5e-5, 0.0, 1e-5, 6, 4, 1},
        walk_case{"two_points", 2, 1.0, 0.0, 0.01, 7, 1, 1}),
    [](const testing::TestParamInfo<walk_case>& i) { return std::string(i.param.name); });

TEST(PlistAside, RefusesListsItCannotKeepExact) {
    plist_owner a = aside_list(10, 1.0, 0.0, 1);
    plist_owner b = aside_list(10, 1.0, 0.0, 1);
    plist_owner shorter = aside_list(9, 1.0, 0.0, 1);
    plist_owner falling = aside_list(10, 1.0, 0.0, 1);
    falling->params[6] = 2.5;
    plist_owner nan = aside_list(10, 1.0, 0.0, 1);
    nan->params[3] = std::numeric_limits<double>::quiet_NaN();
    struct refusal {
        const char* name;
        std::vector<point_list*> lists;
    };
    const refusal cases[] = {{"no list", {}},
                             {"three lists", {a.get(), b.get(), a.get()}},
                             {"other counts", {a.get(), shorter.get()}},
                             {"descending stretch", {a.get(), falling.get()}},
                             {"not a number", {nan.get()}},
                             {"null", {a.get(), nullptr}}};
    for (const refusal& r : cases) {
        plist_aside aside;
        EXPECT_FALSE(aside.hold(r.lists, 2)) << r.name;
        EXPECT_FALSE(aside.holding()) << r.name;
        EXPECT_EQ(a->count, 10) << r.name;
        EXPECT_EQ(falling->count, 10) << r.name;
    }
    plist_aside twice;
    point_list* const one[] = {a.get()};
    ASSERT_TRUE(twice.hold(one, 3));
    EXPECT_EQ(a->count, 3);
    EXPECT_FALSE(twice.hold(one, 5));
    twice.release();
    EXPECT_EQ(a->count, 10);
    expect_same_list(a.get(), b.get(), "after release");
}

TEST(PlistAside, GoesOutOfScopeWithTheListsWhole) {
    plist_owner a = aside_list(100, 1.0, 0.0, 1);
    plist_owner b = aside_list(100, 1.0, 0.0, 1);
    {
        plist_aside aside;
        point_list* const one[] = {a.get()};
        ASSERT_TRUE(aside.hold(one, 0));
        aside.reach(10);
        EXPECT_GE(a->count, 10);
        EXPECT_LE(a->count, 10 + 2 * plist_aside::ahead);
        aside.reach(3);  // back: the points beyond the reach go aside again
        EXPECT_LE(a->count, 3 + 2 * plist_aside::ahead);
    }
    expect_same_list(a.get(), b.get(), "after scope");
}

// Whatever allocation fails, the walk ends with every point of the start list still in it,
// the parameters ascending and the count within the capacity.
TEST(PlistAside, NoFailingAllocationLosesAPoint) {
    const walk_case c{"faults", 40, 1.0, 0.0, 0.01, 1, 16, 1};
    bool passed = false;
    for (int k = 1; k < 400 && !passed; ++k) {
        plist_owner list = aside_list(c.points, c.step, c.offset, 1);
        plist_owner copy = aside_list(c.points, c.step, c.offset, 1);
        alloc_fault_arm(k, 1000000);
        const int r = split_walk(c, list.get(), copy.get(), true);
        alloc_fault_arm(0);
        passed = r > 0;
        ASSERT_LE(list->count, list->capacity) << k;
        int found = 0;
        for (int i = 0; i < list->count; ++i) {
            if (i > 0) {
                ASSERT_LT(list->params[i - 1], list->params[i]) << k;
            }
            const double p = list->params[i];
            if (p == std::floor(p) && p < c.points) ++found;  // the start list's parameters are whole numbers
        }
        EXPECT_EQ(found, c.points) << k;
    }
    EXPECT_TRUE(passed);
}

}  // namespace
}  // namespace tarnwick
