// Point lists: creation and growth with their out-of-memory paths, the kind-word rule, sorted
// and interpolated inserts, lookup and interpolation by parameter (with the process-wide find
// cache), densification, copies, reversal, cutting, start rotation, z classification and
// pending points.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "testkit/geom_kit.h"
#include "cycle/base/alloc_fault.h"
#include "geom/plist.h"

namespace tarnwick {
namespace {

using testkit::expect_vec;

constexpr int kind_of(pt_type t, int source = 0) { return pt_kind(t, source); }

struct pt_row {
    double param;
    vec3 p;
    pt_type type = pt_type::regular;
};

plist_owner make_list(const std::vector<pt_row>& pts, int capacity = 4, int extras = 1) {
    plist_owner l(plist_new(capacity, extras));
    for (const auto& s : pts) {
        const vec3 second{0, 0, 1};
        EXPECT_GE(plist_append(l.get(), s.param, &s.p, kind_of(s.type, 7), &second, 1), 0);
    }
    return l;
}

// Points on the X axis at the given x, with parameter = x.
plist_owner on_x_axis(const std::vector<double>& xs, int extras = 1) {
    std::vector<pt_row> pts;
    for (double x : xs) pts.push_back({x, {x, 0, 0}});
    return make_list(pts, 4, extras);
}

TEST(PointList, CreationCapsAndOptionalArrays) {
    plist_owner big(plist_new(50000, 1));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->capacity, 40000);
    EXPECT_NE(big->vectors, nullptr);
    EXPECT_NE(big->marks, nullptr);
    plist_owner small(plist_new(5, 0));
    EXPECT_EQ(small->capacity, 5);
    EXPECT_EQ(small->vectors, nullptr);
    EXPECT_EQ(small->marks, nullptr);
    EXPECT_EQ(small->count, 0);
    EXPECT_EQ(small->direction, 0);
    EXPECT_EQ(plist_alloc(-1, 0), nullptr);
    plist_free(nullptr);
}

TEST(PointList, CreationWithoutMemory) {
    // The first try fails: one retry with a tenth of the capped capacity.
    alloc_fault_arm(1);
    plist_owner retried(plist_new(50000, 1));
    ASSERT_NE(retried, nullptr);
    EXPECT_EQ(retried->capacity, 4000);
    alloc_fault_arm(1);
    plist_owner at_least_one(plist_new(5, 0));
    EXPECT_EQ(at_least_one->capacity, 1);
    // Both tries fail: null.
    alloc_fault_arm(1, 2);
    EXPECT_EQ(plist_new(100, 1), nullptr);
    // Allocation order: record, parameters, kinds, points, second vectors, marks. No memory
    // for the second vectors gives a list without both; none for the marks fails creation.
    alloc_fault_arm(5);
    plist_owner bare(plist_alloc(10, 1));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->vectors, nullptr);
    EXPECT_EQ(bare->marks, nullptr);
    alloc_fault_arm(6);
    EXPECT_EQ(plist_alloc(10, 1), nullptr);
    for (int k = 1; k <= 4; ++k) {
        alloc_fault_arm(k);
        EXPECT_EQ(plist_alloc(10, 0), nullptr) << k;
    }
    alloc_fault_arm(0);
}

static_assert(plist_grown_capacity(1) == 2 && plist_grown_capacity(2) == 3 &&
              plist_grown_capacity(3) == 4 && plist_grown_capacity(4) == 6 &&
              plist_grown_capacity(6) == 9 && plist_grown_capacity(10) == 15 &&
              plist_grown_capacity(0) == 1);

TEST(PointList, GrowthSequenceAndFailedGrowth) {
    for (int extras : {0, 1}) {
        plist_owner l(plist_new(1, extras));
        std::vector<int> caps;
        const vec3 p{1, 2, 3};
        for (int i = 0; i < 9; ++i) {
            ASSERT_EQ(plist_append(l.get(), i, &p, 0, &p, 0), i);
            if (caps.empty() || caps.back() != l->capacity) caps.push_back(l->capacity);
        }
        EXPECT_EQ(caps, (std::vector<int>{1, 2, 3, 4, 6, 9}));
    }
    plist_owner ten(plist_new(10, 1));
    const vec3 p{0, 0, 0};
    for (int i = 0; i < 11; ++i) ASSERT_EQ(plist_append(ten.get(), i, &p, 0, &p, 0), i);
    EXPECT_EQ(ten->capacity, 15);

    // A full list that cannot grow refuses the append and keeps its points, whichever of its
    // five arrays fails; it grows normally afterwards.
    plist_owner full = on_x_axis({0, 1, 2, 3});
    ASSERT_EQ(full->capacity, 4);
    for (int k = 1; k <= 5; ++k) {
        alloc_fault_arm(k);
        EXPECT_EQ(plist_append(full.get(), 4, &p, 0, &p, 0), -1) << k;
        EXPECT_EQ(full->count, 4);
        EXPECT_EQ(full->capacity, 4);
        EXPECT_EQ(full->params[3], 3.0);
    }
    alloc_fault_arm(1);
    EXPECT_EQ(plist_insert_sorted(full.get(), 0.5, &p, 0, &p, 0), -1);
    alloc_fault_arm(0);
    EXPECT_EQ(plist_insert_sorted(full.get(), 0.5, &p, 0, &p, 0), 1);
    EXPECT_EQ(full->capacity, 6);
    EXPECT_EQ(full->params[4], 3.0);
}

TEST(PointList, BreakKindLosesSourceKind) {
    plist_owner l(plist_new(4, 1));
    const vec3 p{0, 0, 0};
    plist_append(l.get(), 0, &p, 0x0203, &p, 0);
    plist_append(l.get(), 1, &p, 0x0A05, &p, 0);
    plist_insert_sorted(l.get(), 2, &p, 0x0263, &p, 0);
    EXPECT_EQ(l->kinds[0], 0x0200);
    EXPECT_EQ(l->kinds[1], 0x0A05);
    EXPECT_EQ(l->kinds[2], 0x0200);
    plist_owner copy(plist_new(1, 0));
    l->kinds[1] = 0x0207;  // written behind the list's back: a copy clears it too
    ASSERT_EQ(plist_copy(copy.get(), l.get()), 1);
    EXPECT_EQ(copy->kinds[1], 0x0200);
}

TEST(PointList, SortedInsertPlacesBeforeEqualParameters) {
    plist_owner asc = on_x_axis({1, 2, 3});
    const vec3 p{9, 9, 9};
    EXPECT_EQ(plist_insert_sorted(asc.get(), 2.0, &p, 0, &p, 0), 1);
    EXPECT_EQ(asc->points[1].x, 9.0);
    EXPECT_EQ(asc->params[2], 2.0);
    EXPECT_EQ(plist_insert_sorted(asc.get(), 0.0, &p, 0, &p, 0), 0);
    EXPECT_EQ(plist_insert_sorted(asc.get(), 7.0, &p, 0, &p, 0), 5);
    // Within the tolerance below an existing parameter still goes before it.
    EXPECT_EQ(plist_insert_sorted(asc.get(), 3.0 + 0.9e-5, &p, 0, &p, 0), 4);

    // Descending lists are detected from the first and last parameter.
    plist_owner desc = on_x_axis({3, 2, 1});
    EXPECT_EQ(plist_insert_sorted(desc.get(), 2.0, &p, 0, &p, 0), 2);
    EXPECT_EQ(plist_insert_sorted(desc.get(), 5.0, &p, 0, &p, 0), 0);
    EXPECT_EQ(plist_insert_sorted(desc.get(), 0.0, &p, 0, &p, 0), 5);
    // Extras are shifted with their points.
    EXPECT_EQ(desc->marks[1], 1);
    EXPECT_EQ(desc->marks[0], 0);
}

TEST(PointList, EvalRangeAndInterpolation) {
    plist_owner l = on_x_axis({1, 2, 4});
    vec3 out{-7, -7, -7};
    EXPECT_EQ(plist_eval(l.get(), 1.0, &out), 0);
    expect_vec(out, {1, 0, 0});
    out = {-7, -7, -7};
    EXPECT_EQ(plist_eval(l.get(), 1.0 - 1e-9, &out), -1);  // no tolerance below the first
    expect_vec(out, {-7, -7, -7});
    EXPECT_EQ(plist_eval(l.get(), 4.0 + 2e-5, &out), -1);
    EXPECT_EQ(plist_eval(l.get(), 3.0, &out), 1);
    expect_vec(out, {3, 0, 0});
    // At an inner parameter the result is the segment that ends there.
    EXPECT_EQ(plist_eval(l.get(), 2.0, &out), 0);
    expect_vec(out, {2, 0, 0});
    // Up to the tolerance beyond the last parameter is still on the last segment.
    EXPECT_EQ(plist_eval(l.get(), 4.0 + 0.000005, &out), 1);
    expect_vec(out, {4, 0, 0}, 1e-5);
    plist_owner one = on_x_axis({5});
    EXPECT_EQ(plist_eval(one.get(), 5.0 + 0.000005, &out), 0);
    expect_vec(out, {5, 0, 0});
    plist_owner empty(plist_new(2, 0));
    EXPECT_EQ(plist_eval(empty.get(), 0.0, &out), -1);
}

TEST(PointList, EvalVectorTurnsBetweenEnds) {
    plist_owner l(plist_new(4, 1));
    const vec3 a{0, 0, 0}, b{1, 0, 0}, za{0, 0, 1}, xb{1, 0, 0};
    plist_append(l.get(), 0, &a, 0, &za, 1);
    plist_append(l.get(), 1, &b, 0, &xb, 1);
    vec3 p, v;
    ASSERT_EQ(plist_eval_vector(l.get(), 0.5, &p, &v), 1);
    expect_vec(p, {0.5, 0, 0});
    expect_vec(v, {std::sqrt(0.5), 0, std::sqrt(0.5)});
    ASSERT_EQ(plist_eval_vector(l.get(), 1.0 + 0.5e-5, &p, &v), 1);
    expect_vec(v, {1, 0, 0}, 1e-4);
    plist_owner bare = on_x_axis({0, 1}, 0);
    EXPECT_EQ(plist_eval_vector(bare.get(), 0.5, &p, &v), -1);
}

TEST(PointList, FindParamOnNearlyFullList) {
    // count + 1 reaches the capacity: the search still answers.
    plist_owner l = on_x_axis({0, 1, 2});
    ASSERT_EQ(l->capacity, 4);
    vec3 p{-1, -1, -1}, v{-1, -1, -1};
    int flag = -1;
    EXPECT_EQ(plist_find_param(l.get(), 2.0, &p, &v, &flag), 2);
    expect_vec(p, {2, 0, 0});
    expect_vec(v, {0, 0, 1});
    EXPECT_EQ(flag, 1);
    const vec3 q{3, 0, 0};
    plist_append(l.get(), 3, &q, 0, &q, 0);  // now full
    EXPECT_EQ(plist_find_param(l.get(), 1.0 + 0.5e-5, &p, &v, &flag), 1);
    expect_vec(p, {1, 0, 0});

    // Not found: -1 and nothing written.
    p = v = {-1, -1, -1};
    flag = -1;
    EXPECT_EQ(plist_find_param(l.get(), 1.5, &p, &v, &flag), -1);
    expect_vec(p, {-1, -1, -1});
    EXPECT_EQ(flag, -1);
    plist_owner bare = on_x_axis({0, 1}, 0);
    EXPECT_EQ(plist_find_param(bare.get(), 1.0, &p, &v, &flag), 1);
    EXPECT_EQ(flag, 0);
    expect_vec(v, {-1, -1, -1});
    EXPECT_EQ(plist_find_param(nullptr, 1.0, &p, &v, &flag), -1);
}

TEST(PointList, FindCacheIsSharedByAllLists) {
    // Duplicate parameters show which candidate answered: the backward scan finds the later
    // one, the cache candidate (last find + 1) the earlier one.
    plist_owner dup = on_x_axis({0, 1, 1, 2});
    dup->points[1].y = 10;
    dup->points[2].y = 20;
    vec3 p, v;
    int flag;
    EXPECT_EQ(plist_find_param(dup.get(), 1.0, &p, &v, &flag), 2);  // fresh process: cache -1 -> 0
    plist_owner other = on_x_axis({5, 6, 7, 8, 9, 10});
    EXPECT_EQ(plist_find_param(other.get(), 5.0, &p, &v, &flag), 0);
    // The cache now holds 0 from the other list: candidate 1 answers first.
    EXPECT_EQ(plist_find_param(dup.get(), 1.0, &p, &v, &flag), 1);
    EXPECT_EQ(p.y, 10.0);
    // A cache beyond this list's count wraps modulo the count: 5 + 1 = 6 -> 6 mod 4 = 2.
    EXPECT_EQ(plist_find_param(other.get(), 10.0, &p, &v, &flag), 5);
    EXPECT_EQ(plist_find_param(dup.get(), 1.0, &p, &v, &flag), 2);
    // A failed search resets the cache to -1, so the next candidate is point 0.
    EXPECT_EQ(plist_find_param(dup.get(), 0.5, &p, &v, &flag), -1);
    dup->params[3] = 0.0;
    EXPECT_EQ(plist_find_param(dup.get(), 0.0, &p, &v, &flag), 0);
    // The backward scan stops at the first parameter below x.
    plist_owner unsorted = on_x_axis({3, 9, 1, 4});
    EXPECT_EQ(plist_find_param(unsorted.get(), 3.0, &p, &v, &flag), -1);
}

TEST(PointList, InsertAtParameterAndLastInsert) {
    EXPECT_EQ(plist_last_insert(), -1);
    plist_owner l = on_x_axis({0, 1, 2});
    plist_set_type(l.get(), 0, pt_type::fixed);
    EXPECT_EQ(plist_insert_at_param(l.get(), 0.5, 0.1), 1);
    EXPECT_EQ(plist_last_insert(), 1);
    ASSERT_EQ(l->count, 4);
    expect_vec(l->points[1], {0.5, 0, 0});
    EXPECT_EQ(l->kinds[1], kind_of(pt_type::fixed, pt_source_interpolated));
    expect_vec(l->vectors[1], {0.5, 0, 0});
    EXPECT_EQ(l->marks[1], 1);
    // Matches within the tolerance on either side.
    EXPECT_EQ(plist_insert_at_param(l.get(), 1.05, 0.1), 0);
    EXPECT_EQ(plist_last_insert(), 2);
    EXPECT_EQ(plist_insert_at_param(l.get(), 1.95, 0.1), 0);
    EXPECT_EQ(plist_last_insert(), 3);
    // Beyond the end: -1 and the last insert cleared.
    EXPECT_EQ(plist_insert_at_param(l.get(), 3.0, 0.1), -1);
    EXPECT_EQ(plist_last_insert(), -1);
    // Descending list.
    plist_owner desc = on_x_axis({2, 1, 0});
    EXPECT_EQ(plist_insert_at_param(desc.get(), 1.5, 0.1), 1);
    EXPECT_EQ(plist_last_insert(), 1);
    expect_vec(desc->points[1], {1.5, 0, 0});
    // Two points with the same parameter around x refuse.
    plist_owner flat = on_x_axis({0, 1, 1, 2});
    EXPECT_EQ(plist_insert_at_param(flat.get(), 1.5, 0.1), 1);
    // The two points around x lie within the parameter tolerance of each other.
    plist_owner same = on_x_axis({0, 1 - 1.5e-5, 1 - 0.8e-5, 3});
    EXPECT_EQ(plist_insert_at_param(same.get(), 1.0, 0.1), -1);
    EXPECT_EQ(same->count, 4);
}

TEST(PointList, DensifySplitsLongSegmentsOnly) {
    plist_owner l = on_x_axis({0, 2.5});
    plist_set_type(l.get(), 1, pt_type::fixed);
    ASSERT_EQ(plist_densify(l.get(), 1.0), 1);
    ASSERT_EQ(l->count, 4);
    EXPECT_NEAR(l->points[1].x, 2.5 / 3, 1e-12);
    EXPECT_NEAR(l->points[2].x, 5.0 / 3, 1e-12);
    EXPECT_NEAR(l->params[2], 5.0 / 3, 1e-12);
    EXPECT_EQ(l->kinds[1], kind_of(pt_type::fixed, pt_source_interpolated));
    EXPECT_EQ(l->marks[2], 1);
    expect_vec(l->vectors[2], l->points[2]);

    plist_owner just_over = on_x_axis({0, 1.000005});
    ASSERT_EQ(plist_densify(just_over.get(), 1.0), 1);
    EXPECT_EQ(just_over->count, 2);
    EXPECT_EQ(plist_densify(just_over.get(), 0.5e-5), 0);
    // A negative step inserts nothing (and must not loop); an absurdly small one cannot fit.
    EXPECT_EQ(plist_densify(just_over.get(), -1.0), 1);
    EXPECT_EQ(just_over->count, 2);
    just_over->points[1].x = 1e9;
    EXPECT_EQ(plist_densify(just_over.get(), 2e-5), -1);
    EXPECT_EQ(just_over->count, 2);

    // Segments touching a break are not split; parameters become arc lengths first.
    plist_owner broken = make_list({{7, {0, 0, 0}}, {8, {0, 3, 0}, pt_type::break_point}, {9, {0, 6, 0}}, {10, {0, 6, 4}}});
    ASSERT_EQ(plist_densify(broken.get(), 1.5), 1);
    EXPECT_EQ(broken->count, 6);
    EXPECT_EQ(broken->params[1], 3.0);
    EXPECT_EQ(broken->kinds[3], kind_of(pt_type::regular, pt_source_interpolated));
    EXPECT_NEAR(broken->points[4].z, 8.0 / 3, 1e-12);

    // A failing insert ends with -1.
    plist_owner tight(plist_new(2, 0));
    const vec3 a{0, 0, 0}, b{5, 0, 0};
    plist_append(tight.get(), 0, &a, 0, &a, 0);
    plist_append(tight.get(), 0, &b, 0, &b, 0);
    alloc_fault_arm(1);
    EXPECT_EQ(plist_densify(tight.get(), 1.0), -1);
    alloc_fault_arm(0);
}

TEST(PointList, LengthSkipsBreakSegments) {
    plist_owner l = make_list({{0, {0, 0, 0}}, {0, {3, 4, 0}}, {0, {3, 4, 1}, pt_type::break_point}, {0, {3, 4, 5}}, {0, {3, 4, 7}}});
    EXPECT_DOUBLE_EQ(plist_length(l.get()), 5.0 + 2.0);
    EXPECT_EQ(plist_param_by_length(l.get()), 5);
    EXPECT_DOUBLE_EQ(l->params[4], 5.0 + 1.0 + 4.0 + 2.0);
}

TEST(PointList, CopiesKeepDirectionAndOrder) {
    plist_owner src = on_x_axis({0, 1, 2}, 0);
    src->direction = -1;
    plist_owner dst(plist_new(1, 1));
    ASSERT_EQ(plist_copy(dst.get(), src.get()), 1);
    EXPECT_EQ(dst->count, 3);
    EXPECT_EQ(dst->direction, -1);
    expect_vec(dst->vectors[2], {0, 0, 1});
    EXPECT_EQ(dst->marks[2], 0);

    plist_owner desc = on_x_axis({10, 8, 7, 2, 0});
    desc->direction = 1;
    plist_owner part(plist_new(1, 0));
    ASSERT_EQ(plist_copy_range(part.get(), desc.get(), 1, 3), 1);
    ASSERT_EQ(part->count, 3);
    EXPECT_EQ(part->params[0], 8.0);
    EXPECT_EQ(part->params[2], 2.0);
    EXPECT_EQ(part->points[1].x, 7.0);
    EXPECT_EQ(part->direction, 1);
    EXPECT_EQ(plist_copy_range(part.get(), desc.get(), 3, 1), 1);
    EXPECT_EQ(part->count, 0);
    EXPECT_EQ(plist_copy_range(part.get(), desc.get(), 2, 9), -1);
}

TEST(PointList, ReverseCutAndShiftStart) {
    plist_owner l = on_x_axis({0, 1, 2, 3, 4});
    plist_reverse(l.get());
    EXPECT_EQ(l->direction, 0);
    EXPECT_EQ(l->points[0].x, 4.0);
    EXPECT_EQ(l->params[4], 0.0);
    l->direction = 1;
    plist_reverse(l.get());
    EXPECT_EQ(l->direction, -1);

    plist_cut(l.get(), 3, 1);
    EXPECT_EQ(l->count, 5);
    plist_cut(l.get(), -5, 0);
    ASSERT_EQ(l->count, 4);
    EXPECT_EQ(l->points[0].x, 1.0);
    plist_cut(l.get(), 2, 99);
    EXPECT_EQ(l->count, 2);

    plist_owner open = on_x_axis({0, 1, 2, 3, 4});
    plist_shift_start(open.get(), 2);
    ASSERT_EQ(open->count, 3);
    EXPECT_EQ(open->points[0].x, 2.0);
    EXPECT_EQ(open->points[2].x, 4.0);

    // Closed: point 4 repeats point 0 (within 0.1); labelled by their parameters.
    plist_owner closed = make_list({{0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {1, 1, 0}}, {3, {0, 1, 0}}, {4, {0.05, 0, 0}}});
    plist_shift_start(closed.get(), 2);
    ASSERT_EQ(closed->count, 5);
    const double want[5] = {2, 3, 4, 1, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(closed->params[i], want[i]) << i;
    plist_shift_start(closed.get(), 5);
    plist_shift_start(closed.get(), 0);
    EXPECT_EQ(closed->params[0], 2.0);
}

TEST(PointList, ClassifyZMonotoneKeepsFirstRun) {
    plist_owner l = make_list({{0, {0, 0, 0}, pt_type::deleted},
                               {1, {1, 0, 2}},
                               {2, {2, 0, 1}},
                               {3, {3, 0, 3}},
                               {4, {4, 0, 0}, pt_type::break_point},
                               {5, {5, 0, 9}},
                               {6, {6, 0, 1}}},
                              8);
    plist_classify_z(l.get(), 2);
    EXPECT_EQ(l->points[2].z, 2.0);  // raised to the highest z so far
    EXPECT_EQ(l->points[3].z, 3.0);
    EXPECT_EQ(l->points[6].z, 9.0);  // raised within its own run before it is cut off
    EXPECT_EQ(plist_type(l.get(), 3), pt_type::regular);
    EXPECT_EQ(plist_type(l.get(), 5), pt_type::break_point);
    EXPECT_EQ(plist_type(l.get(), 6), pt_type::break_point);
    plist_classify_z(l.get(), 7);  // other modes do nothing
}

struct classify_case {
    const char* name;
    std::vector<vec3> pts;
    std::vector<int> breaks_after;  // indices that end as breaks
};
void PrintTo(const classify_case& c, std::ostream* os) { *os << c.name; }

class ClassifyZRising : public testing::TestWithParam<classify_case> {};

TEST_P(ClassifyZRising, Breaks) {
    const classify_case& c = GetParam();
    std::vector<pt_row> pts;
    for (const vec3& p : c.pts) pts.push_back({0, p});
    plist_owner l = make_list(pts);
    plist_classify_z(l.get(), 3);
    std::vector<int> breaks;
    for (int i = 0; i < l->count; ++i) {
        EXPECT_NE(plist_type(l.get(), i), pt_type::rising);
        if (plist_type(l.get(), i) == pt_type::break_point) breaks.push_back(i);
    }
    EXPECT_EQ(breaks, c.breaks_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyZRising,
    testing::Values(
        // A flat path longer than 1 stays.
        classify_case{"Flat", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}},
        // A climb of 2 in the middle: the rising point becomes a break.
        classify_case{"TallClimb", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 2}, {4, 0, 2}}, {2}},
        // A climb below 1 in all is cleared again.
        classify_case{"SmallClimb", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 0.5}, {4, 0, 0.5}}, {}},
        // A rise at the very first point is never cleared.
        classify_case{"RiseAtStart", {{0, 0, 0}, {0, 0, 0.5}, {2, 0, 0.5}}, {0}},
        // The remaining pieces shorter than 1 go as well.
        classify_case{"ShortPiece", {{0, 0, 0}, {0.5, 0, 0}, {0.5, 0, 3}, {3, 0, 3}}, {0, 1}},
        // Falling is no rise.
        classify_case{"Falling", {{0, 0, 5}, {0, 0, 0}, {2, 0, 0}}, {}}));

TEST(PointList, ResolvePendingBetweenAnchors) {
    auto add = [](point_list* l, double x, pt_type t, int source) {
        const vec3 p{x, 0, 0};
        plist_append(l, x, &p, pt_kind(t, source), &p, 0);
    };
    plist_owner l(plist_new(8, 0));
    add(l.get(), 0, pt_type::pending, 0);  // no anchor before it: break
    add(l.get(), 1, pt_type::regular, 5);  // anchor
    add(l.get(), 2, pt_type::pending, 0);  // anchors 1 and 3 are 2 apart: bridged
    add(l.get(), 3, pt_type::regular, 5);  // anchor
    add(l.get(), 4, pt_type::pending, 0);  // next anchor 9 is 6 away: break
    add(l.get(), 8, pt_type::pending, 3);  // pending with a source kind is no anchor
    add(l.get(), 9, pt_type::regular, 5);
    add(l.get(), 10, pt_type::pending, 0);  // no next anchor: break
    plist_resolve_pending(l.get(), 2.5);
    const pt_type want[8] = {pt_type::break_point, pt_type::regular, pt_type::bridged,
                             pt_type::regular, pt_type::break_point, pt_type::break_point,
                             pt_type::regular, pt_type::break_point};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(plist_type(l.get(), i), want[i]) << i;
}

TEST(PointList, NeighbourAndTypeQueries) {
    plist_owner l = make_list({{0, {0, 0, 0}},
                               {1, {1, 0, 0}, pt_type::deleted},
                               {2, {2, 0, 0}, pt_type::deleted_earlier},
                               {3, {3, 0, 0}, pt_type::break_point},
                               {4, {4, 0, 0}, pt_type::pending},
                               {5, {5, 0, 0}, pt_type::deleted}});
    int prev = -9, next = -9;
    EXPECT_EQ(plist_live_neighbours(l.get(), 2, &prev, &next), 0);
    EXPECT_EQ(prev, 0);
    EXPECT_EQ(next, 3);
    prev = next = -9;
    EXPECT_EQ(plist_live_neighbours(l.get(), 0, &prev, &next), -1);
    EXPECT_EQ(prev, -9);
    EXPECT_EQ(plist_live_neighbours(l.get(), 4, &prev, &next), -1);
    EXPECT_EQ(prev, 3);
    EXPECT_EQ(next, -9);

    EXPECT_EQ(plist_type_changes(l.get(), 0, 3), 1);
    EXPECT_EQ(plist_type_changes(l.get(), 3, 4), 1);  // break and pending differ both ways
    EXPECT_EQ(plist_type_changes(l.get(), 0, 1), 0);
    EXPECT_EQ(plist_type_changes(l.get(), 0, 6), 0);
    EXPECT_EQ(plist_type_changes(nullptr, 0, 0), 0);

    EXPECT_EQ(plist_break_after(l.get(), 2), 1);
    EXPECT_EQ(plist_break_after(l.get(), 3), 0);
    EXPECT_EQ(plist_break_after(l.get(), 5), 1);
    EXPECT_EQ(plist_all_breaks(l.get()), 0);
    plist_owner empty(plist_new(1, 0));
    EXPECT_EQ(plist_all_breaks(empty.get()), 1);
    plist_owner breaks = make_list({{0, {0, 0, 0}, pt_type::break_point}, {1, {1, 0, 0}, pt_type::break_point}});
    EXPECT_EQ(plist_all_breaks(breaks.get()), 1);
}

}  // namespace
}  // namespace tarnwick
