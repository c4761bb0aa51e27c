// Typed growable lists: start capacities and growth of every family, running bounds, the
// polygon measures of a segment list and its self-intersection test against a brute-force
// oracle.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cycle/base/error.h"
#include "geom/geom2d.h"
#include "geom/tlist.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Makes a list with the requested capacity, then appends `appends` items, recording the
// capacity before the first append and after every growth.
using growth_probe = std::vector<int> (*)(int requested, int appends);

// L is named by the caller because it can't be deduced from the arguments; the three callables
// are. Any list type fits as long as it has capacity and count fields. The list is created and
// released here, so only the recorded capacities leave the function.
template <class L, class Make, class Add, class Free>
std::vector<int> probe(Make make, Add add, Free release, int requested, int appends) {
    L* list = make(requested);
    std::vector<int> caps{list->capacity};
    for (int i = 0; i < appends; ++i) {
        // Only the sign is checked because the families report success differently: int_list_push
        // and triple_list_push return the new item's index, seg_list_add and dbl_list_push return
        // 1, and -1 is the refusal.
        EXPECT_GE(add(list, i), 0);
        // Comparing with the last recorded value keeps one entry per growth step. An int list
        // started at 2 and given five items yields 2, 4, 7 and not one entry per append.
        if (list->capacity != caps.back()) caps.push_back(list->capacity);
    }
    EXPECT_EQ(list->count, appends);
    release(list);
    return caps;
}

// One row of the growth table. The same test body runs for every family because the family is
// hidden behind the function pointer.
struct growth_case {
    const char* name;
    growth_probe run;
    // The constructor may raise this: a requested 0 or 1 shows up as a first capacity of 3.
    int requested;
    // Chosen in each row as one more than the last capacity but one, so the final append is the
    // first that no longer fits. With 3, 5, 8 that is 5 + 1 = 6.
    int appends;
    // The whole expected sequence, the start capacity included, so it holds one entry even for a
    // list that does not grow.
    std::vector<int> capacities;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures;
// without it the struct would be shown as raw bytes.
void PrintTo(const growth_case& c, std::ostream* os) { *os << c.name; }

std::vector<int> int_probe(int r, int n) {
    return probe<int_list>(int_list_new, [](int_list* l, int i) { return int_list_push(l, i); },
                           int_list_free, r, n);
}
// Pairs, triples, quads and 40-byte records all live in a counted_array and share its free
// function. Only the constructor and the matching push differ, so the two must be kept together in
// each probe.
std::vector<int> pair_probe(int r, int n) {
    return probe<counted_array>(
        pair_list_new, [](counted_array* l, int i) { const int v[2] = {i, -i}; return pair_list_push(l, v); },
        counted_array_free, r, n);
}
// Covers the other route to a pair list: pair_list_new3 with pair_list_add, in place of
// pair_list_new with pair_list_push.
std::vector<int> pair3_probe(int r, int n) {
    return probe<counted_array>(
        pair_list_new3, [](counted_array* l, int i) { const int v[2] = {i, i}; return pair_list_add(l, v); },
        counted_array_free, r, n);
}
std::vector<int> triple_probe(int r, int n) {
    return probe<counted_array>(
        triple_list_new, [](counted_array* l, int i) { const int v[3] = {i, i, i}; return triple_list_push(l, v); },
        counted_array_free, r, n);
}
std::vector<int> quad_probe(int r, int n) {
    return probe<counted_array>(
        quad_list_new, [](counted_array* l, int i) { const int v[4] = {i, i, i, i}; return quad_list_push(l, v); },
        counted_array_free, r, n);
}
std::vector<int> rec40_probe(int r, int n) {
    return probe<counted_array>(
        rec40_list_new, [](counted_array* l, int i) {
            unsigned char v[40];
            // Fills each record with its own index. The value is stored as a byte, so records
            // would start to repeat from index 256 on.
            std::memset(v, i, sizeof v);
            return rec40_list_push(l, v);
        },
        counted_array_free, r, n);
}
// bbox_list_free accepts both pt2_list and seg_list, so its bare name can't be deduced as the Free
// argument. The lambda fixes the pointer type and drops the result.
std::vector<int> pt2_probe(int r, int n) {
    return probe<pt2_list>(pt2_list_new, [](pt2_list* l, int i) { return pt2_list_add(l, pt2{1.0 * i, 0}); },
                           [](pt2_list* l) { bbox_list_free(l); }, r, n);
}
std::vector<int> pt3_probe(int r, int n) {
    return probe<pt3_list>(pt3_list_new, [](pt3_list* l, int i) { return pt3_list_add(l, vec3{1.0 * i, 0, 0}); },
                           pt3_list_free, r, n);
}
std::vector<int> seg_probe(int r, int n) {
    return probe<seg_list>(seg_list_new, [](seg_list* l, int i) { return seg_list_add(l, seg2{1.0 * i, 0, 0, 0}); },
                           [](seg_list* l) { bbox_list_free(l); }, r, n);
}
std::vector<int> dbl_probe(int r, int n) {
    return probe<dbl_list>(dbl_list_new, [](dbl_list* l, int i) { return dbl_list_push(l, 1.0 * i); },
                           dbl_list_free, r, n);
}

class TypedListGrowth : public ::testing::TestWithParam<growth_case> {};

TEST_P(TypedListGrowth, StartCapacityAndGrowthSequence) {
    const growth_case& c = GetParam();
    // Compares complete vectors, so an extra growth step, a missing one or a wrong start capacity
    // each fails the row.
    EXPECT_EQ(c.run(c.requested, c.appends), c.capacities);
}

// trunc(capacity x 1.5 + 1): 3, 5, 8, 13, 20, 31 and 2, 4, 7, 11. A requested 2 stays 2 for the
// int, pair, triple, pt2 and pt3 lists and becomes 3 for the others.
INSTANTIATE_TEST_SUITE_P(
    Families, TypedListGrowth,
    ::testing::Values(growth_case{"IntFromZero", int_probe, 0, 21, {3, 5, 8, 13, 20, 31}},
                      growth_case{"IntFromTwo", int_probe, 2, 5, {2, 4, 7}},
                      growth_case{"PairFromTwo", pair_probe, 2, 5, {2, 4, 7}},
                      growth_case{"PairNew3FromThree", pair3_probe, 3, 6, {3, 5, 8}},
                      growth_case{"PairNew3FromFour", pair3_probe, 4, 5, {4, 7}},
                      growth_case{"TripleFromTwo", triple_probe, 2, 3, {2, 4}},
                      growth_case{"QuadFromTwo", quad_probe, 2, 4, {3, 5}},
                      growth_case{"QuadFromThree", quad_probe, 3, 4, {3, 5}},
                      growth_case{"Rec40FromThree", rec40_probe, 3, 9, {3, 5, 8, 13}},
                      growth_case{"Pt2FromTwo", pt2_probe, 2, 5, {2, 4, 7}},
                      growth_case{"Pt3FromOne", pt3_probe, 1, 4, {3, 5}},
                      growth_case{"SegFromTwo", seg_probe, 2, 4, {3, 5}},
                      growth_case{"DblFromTwo", dbl_probe, 2, 4, {3, 5}},
                      growth_case{"DblFromTen", dbl_probe, 10, 11, {10, 16}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(TypedLists, IntListBoundsAndReset) {
    int_list* l = int_list_new(0);
    ASSERT_NE(l, nullptr);
    // The empty bounds are inverted, min at the largest value and max at the smallest, so the
    // first pushed value replaces both without a special case.
    EXPECT_EQ(l->min, INT32_MAX);
    EXPECT_EQ(l->max, INT32_MIN);
    EXPECT_EQ(int_list_push(l, 5), 0);
    EXPECT_EQ(int_list_push(l, -2), 1);
    EXPECT_EQ(int_list_push(l, 7), 2);
    EXPECT_EQ(l->min, -2);
    EXPECT_EQ(l->max, 7);
    EXPECT_EQ(int_list_reset(l), 1);
    EXPECT_EQ(l->count, 0);
    EXPECT_EQ(l->min, INT32_MAX);
    EXPECT_EQ(l->max, INT32_MIN);
    // Three pushes fit the start capacity of 3, and the reset keeps that storage while emptying
    // the count and the bounds.
    EXPECT_EQ(l->capacity, 3);
    EXPECT_EQ(int_list_free(l), 1);
}

TEST(TypedLists, CountedArraysKeepContentsAcrossGrowth) {
    counted_array* rec = rec40_list_new(0);
    ASSERT_NE(rec, nullptr);
    // Taken and read before the first push, because growing may move the storage. The loop below
    // reads 120 bytes, so it relies on room for at least three records.
    const unsigned char* zero = static_cast<const unsigned char*>(rec->items);
    for (int i = 0; i < 3 * 40; ++i) EXPECT_EQ(zero[i], 0);  // created zero-filled
    // Gives the untyped 40 bytes a readable layout: four doubles take 32 bytes and two 32-bit
    // integers the remaining 8.
    struct rec40 {
        seg2 s;
        std::int32_t a, b;
    };
    // The push receives only a pointer and can't check the size, so a change to seg2 or to the
    // item size has to stop the build here.
    static_assert(sizeof(rec40) == rec40_item_size);
    for (int i = 0; i < 10; ++i) {
        const rec40 r{seg2{1.0 * i, 2.0 * i, 3.0 * i, 4.0 * i}, i, -i};
        EXPECT_EQ(rec40_list_push(rec, &r), 1);
    }
    // Fetched again after the pushes, since the address read earlier may no longer be the list's
    // storage.
    const auto* items = static_cast<const rec40*>(rec->items);
    for (int i = 0; i < 10; ++i) {
        // The last coordinate and the last integer are checked, so a wrong item stride or a partly
        // copied record shows up. For item 3 they are 12.0 and -3.
        EXPECT_EQ(items[i].s.y2, 4.0 * i);
        EXPECT_EQ(items[i].b, -i);
    }
    // Reset hands back its argument, null included, whereas counted_array_clear below returns 1.
    // The two are not interchangeable where the result is used.
    EXPECT_EQ(counted_array_reset(rec), rec);
    EXPECT_EQ(rec->count, 0);
    EXPECT_EQ(counted_array_reset(nullptr), nullptr);

    counted_array* triples = triple_list_new(1);
    for (int i = 0; i < 7; ++i) {
        const std::int32_t t[3] = {i, i + 1, i + 2};
        EXPECT_EQ(triple_list_push(triples, t), i);
    }
    // The storage is a flat run of integers, so item 6 starts at 18 and its third value is at 20.
    // That item was pushed as 6, 7, 8.
    EXPECT_EQ(static_cast<const std::int32_t*>(triples->items)[3 * 6 + 2], 8);
    EXPECT_EQ(counted_array_clear(triples), 1);
    EXPECT_EQ(triples->count, 0);
    EXPECT_EQ(counted_array_free(triples), 1);
    EXPECT_EQ(counted_array_free(rec), 1);
}

TEST(TypedLists, NullListsAreRefusedAndAccepted) {
    // Large enough for a pair or a quad but only 16 bytes, less than a 40-byte record. The record
    // push must therefore refuse the null list before it reads the item.
    const std::int32_t v[4] = {};
    EXPECT_EQ(int_list_push(nullptr, 1), -1);
    EXPECT_EQ(pair_list_push(nullptr, v), -1);
    EXPECT_EQ(pair_list_add(nullptr, v), -1);
    EXPECT_EQ(quad_list_push(nullptr, v), -1);
    EXPECT_EQ(rec40_list_push(nullptr, v), -1);
    EXPECT_EQ(pt2_list_add(nullptr, pt2{}), -1);
    EXPECT_EQ(pt3_list_add(nullptr, vec3{}), -1);
    EXPECT_EQ(seg_list_add(nullptr, seg2{}), -1);
    EXPECT_EQ(dbl_list_push(nullptr, 1.0), -1);
    // Freeing null returns 0 and freeing a real list returns 1, so the result tells whether there
    // was anything to free.
    EXPECT_EQ(int_list_free(nullptr), 0);
    EXPECT_EQ(counted_array_free(nullptr), 0);
    // The casts are needed to choose between the pt2_list and seg_list forms; a plain nullptr
    // names neither.
    EXPECT_EQ(bbox_list_free(static_cast<pt2_list*>(nullptr)), 0);
    EXPECT_EQ(bbox_list_free(static_cast<seg_list*>(nullptr)), 0);
    EXPECT_EQ(pt3_list_free(nullptr), 0);
    EXPECT_EQ(dbl_list_free(nullptr), 0);
    // Unlike free, reset returns 1 for null just as for a real list, so its result can't be used
    // to detect a missing list.
    EXPECT_EQ(int_list_reset(nullptr), 1);
    EXPECT_EQ(seg_list_reset(nullptr), 1);
    EXPECT_EQ(dbl_list_find(nullptr, 1.0, 1.0), -1);
}

TEST(TypedLists, BoxesWidenWithEveryItemAndResetToEmpty) {
    seg_list* segs = seg_list_new(0);
    EXPECT_EQ(segs->xmin, DBL_MAX);
    // The empty maximum is -DBL_MAX, not DBL_MIN, which is the smallest positive normal double and
    // would be wrong for negative coordinates.
    EXPECT_EQ(segs->xmax, -DBL_MAX);
    // The first end has the larger y and the second the larger x, so the box is right only if both
    // ends go into both bounds: x from 1 to 3, y from 2 to 5.
    EXPECT_EQ(seg_list_add(segs, seg2{1, 5, 3, 2}), 1);
    EXPECT_EQ(segs->xmin, 1.0);
    EXPECT_EQ(segs->ymin, 2.0);
    EXPECT_EQ(segs->xmax, 3.0);
    EXPECT_EQ(segs->ymax, 5.0);
    EXPECT_EQ(seg_list_reset(segs), 1);
    EXPECT_EQ(segs->ymin, DBL_MAX);
    EXPECT_EQ(segs->ymax, -DBL_MAX);
    bbox_list_free(segs);

    pt3_list* pts = pt3_list_new(1);
    EXPECT_EQ(pt3_list_add(pts, vec3{1, -2, 3}), 1);
    // Lowers the minimum in x and z and raises the maximum in y, while the minimum y of -2 and the
    // maximum z of 3 must survive from the first point.
    EXPECT_EQ(pt3_list_add(pts, vec3{-1, 2, 0}), 1);
    EXPECT_EQ(pts->min.x, -1.0);
    EXPECT_EQ(pts->min.y, -2.0);
    EXPECT_EQ(pts->min.z, 0.0);
    EXPECT_EQ(pts->max.z, 3.0);
    EXPECT_EQ(pt3_list_reset(pts), 1);
    EXPECT_EQ(pts->max.x, -DBL_MAX);
    EXPECT_EQ(pt3_list_free(pts), 1);
}

TEST(TypedLists, DoubleListFindRemoveAndDump) {
    testkit::scratch_dir dir;
    dbl_list* l = dbl_list_new(0);
    for (const double v : {1.05, 3.0, -2.0, 8.5}) EXPECT_EQ(dbl_list_push(l, v), 1);
    // Find returns the index of an item within the tolerance: 1.05 is 0.05 away from 1.0, so index
    // 0. The next search matches -2.0 at index 2 in the same way.
    EXPECT_EQ(dbl_list_find(l, 1.0, 0.1), 0);
    EXPECT_EQ(dbl_list_find(l, -2.05, 0.1), 2);
    EXPECT_EQ(dbl_list_find(l, 100.0, 0.1), -1);
    dbl_list* far = dbl_list_new(0);
    EXPECT_EQ(dbl_list_push(far, 1.1), 1);
    EXPECT_EQ(dbl_list_find(far, 1.0, 0.1), -1);  // 1.1 - 1.0 evaluates above 0.1
    EXPECT_EQ(dbl_list_free(far), 1);
    dbl_list_remove(l, 2);  // -2 leaves; the bounds only ever widen
    EXPECT_EQ(l->count, 3);
    // The tail moves down one place and keeps its order: 8.5 goes from index 3 to index 2, and the
    // dump below still lists 3.0 before it.
    EXPECT_EQ(l->items[2], 8.5);
    EXPECT_EQ(l->min, -2.0);
    dbl_list_remove(l, 7);  // outside the list: nothing
    EXPECT_EQ(l->count, 3);
    EXPECT_EQ(dbl_list_dump(l, "values.txt"), 1);
    // Each value is written on its own line with six decimals, in list order, with a newline after
    // the last one too.
    EXPECT_EQ(testkit::read_file("values.txt"), "1.050000\n3.000000\n8.500000\n");
    EXPECT_EQ(dbl_list_dump(l, "no/such/dir/values.txt"), -1);
    EXPECT_EQ(dbl_list_reset(l), 1);
    EXPECT_EQ(dbl_list_dump(l, "empty.txt"), 1);  // nothing to write: no file
    EXPECT_EQ(std::fopen("empty.txt", "r"), nullptr);
    EXPECT_EQ(dbl_list_free(l), 1);
}

// Turns n points into n segments, the last one closing the contour back to the first point. The
// caller owns the list and releases it with bbox_list_free.
seg_list* tlist_polygon(const std::vector<pt2>& pts) {
    seg_list* l = seg_list_new(static_cast<int>(pts.size()));
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // The modulo wraps the last point to the first; for four points, segment 3 runs from point
        // 3 to point 0.
        const pt2 a = pts[i], b = pts[(i + 1) % pts.size()];
        (void)seg_list_add(l, seg2{a.x, a.y, b.x, b.y});
    }
    return l;
}

TEST(TypedLists, SegmentListAreaAndLength) {
    seg_list* ccw = tlist_polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    seg_list* cw = tlist_polygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    EXPECT_DOUBLE_EQ(seg_list_area(ccw, 0, 4), 1.0);
    // The area is signed: the same square walked clockwise gives the negative value, so the
    // direction of the contour can be read from it.
    EXPECT_DOUBLE_EQ(seg_list_area(cw, 0, 4), -1.0);
    EXPECT_EQ(seg_list_area(ccw, 0, 1), 0.0);
    EXPECT_EQ(seg_list_area(nullptr, 0, 4), 0.0);
    EXPECT_DOUBLE_EQ(seg_list_area(ccw, 0, 99), 1.0);  // a range past the end stops at the end
    EXPECT_DOUBLE_EQ(seg_list_total_length(ccw, 0, 4), 4.0);
    // The range includes its first index and excludes its second: 1 to 3 covers segments 1 and 2,
    // two sides of length 1. Equal indices therefore give 0.
    EXPECT_DOUBLE_EQ(seg_list_total_length(ccw, 1, 3), 2.0);
    EXPECT_EQ(seg_list_total_length(ccw, 2, 2), 0.0);
    bbox_list_free(ccw);
    bbox_list_free(cw);
}

struct tlist_intersect_case {
    const char* name;
    std::vector<pt2> polygon;
    int expected;
    // Read only when a crossing is expected; the other rows leave it empty.
    pt2 crossing;
};

void PrintTo(const tlist_intersect_case& c, std::ostream* os) { *os << c.name; }

class SegmentListIntersect : public ::testing::TestWithParam<tlist_intersect_case> {};

TEST_P(SegmentListIntersect, ReportsRealCrossingsOnly) {
    const tlist_intersect_case& c = GetParam();
    seg_list* l = tlist_polygon(c.polygon);
    pt2_list* out = pt2_list_new(0);
    (void)error_reset();
    // The error state is cleared just before this call, so the code and line checked below come
    // from this search. The third argument, 0, ends it at the first crossing.
    EXPECT_EQ(seg_lists_intersect(l, out, 0, 0.00001), c.expected);
    if (c.expected == 1) {
        // Must be an assertion that ends the test, because the next lines read the first item.
        ASSERT_EQ(out->count, 1);
        EXPECT_NEAR(out->items[0].x, c.crossing.x, 1e-12);
        EXPECT_NEAR(out->items[0].y, c.crossing.y, 1e-12);
        // Stopping at the first crossing is recorded with a positive code.
        EXPECT_EQ(error_last_code(), 1);
        EXPECT_EQ(error_last_line(), 5218);
    } else {
        EXPECT_EQ(out->count, 0);
    }
    bbox_list_free(out);
    bbox_list_free(l);
}

// Meeting at a vertex doesn't count: one row passes through (1, 1) twice, each time at segment
// ends, and expects 0. In the six-point row the segment from (0, 3) to (2, -1) falls by 2 per unit
// of x and cuts the bottom side at x = 1.5.
INSTANTIATE_TEST_SUITE_P(
    Polygons, SegmentListIntersect,
    ::testing::Values(
        tlist_intersect_case{"Square", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 0, {}},
        tlist_intersect_case{"FigureEight", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 1, {1, 1}},
        tlist_intersect_case{"Triangle", {{0, 0}, {4, 0}, {0, 3}}, 0, {}},
        tlist_intersect_case{"TouchingAtSharedVertex", {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}, 0, {}},
        tlist_intersect_case{"BowTieOfSix", {{0, 0}, {3, 0}, {3, 1}, {1, 3}, {0, 3}, {2, -1}}, 1, {1.5, 0}}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The crossing criteria applied to every pair, for comparison with the grid search.
std::set<std::pair<double, double>> brute_crossings(const seg_list* l, double t) {
    // An ordered set of exact coordinates: it merges bit-identical points only, so two crossings
    // that are merely close stay separate.
    std::set<std::pair<double, double>> found;
    for (int i = 0; i < l->count; ++i) {
        for (int j = i + 1; j < l->count; ++j) {
            const seg2 &a = l->items[i], &b = l->items[j];
            const pt2 ends_a[2] = {{a.x1, a.y1}, {a.x2, a.y2}};
            const pt2 ends_b[2] = {{b.x1, b.y1}, {b.x2, b.y2}};
            bool shared = false;
            for (const pt2& p : ends_a)
                for (const pt2& q : ends_b) shared = shared || pt2_equal_tol(p, q, 0.000001) != 0;
            // Consecutive segments share an end and would otherwise all be candidates. The
            // intersection test gives only a yes or no, which is why the point is computed
            // separately below.
            if (shared || geocalc_segs_intersect(b, a) != 1) continue;
            pt2 p{};
            if (line_line_intersect_tol(a, b, 1e-12, &p) != 1) continue;
            const bool near_a = pt2_equal_tol(p, ends_a[0], t) || pt2_equal_tol(p, ends_a[1], t);
            const bool near_b = pt2_equal_tol(p, ends_b[0], t) || pt2_equal_tol(p, ends_b[1], t);
            // Dropped only when the point is near an end of both segments. Where one segment ends
            // in the middle of another, just one flag is set and the point is kept.
            if (near_a && near_b) continue;
            found.insert({p.x, p.y});
        }
    }
    return found;
}

TEST(TypedLists, GridSearchFindsWhatEveryPairGives) {
    // The fixed seed gives the same polylines in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-50.0, 50.0);
    for (const int n : {5, 40, 200}) {
        seg_list* l = seg_list_new(n);
        pt2 prev{coord(rng), coord(rng)};
        for (int i = 0; i < n; ++i) {
            const pt2 next{coord(rng), coord(rng)};
            (void)seg_list_add(l, seg2{prev.x, prev.y, next.x, next.y});
            // Each segment starts where the last one ended, which makes a connected polyline with
            // shared ends between neighbours. It is not closed.
            prev = next;
        }
        pt2_list* out = pt2_list_new(0);
        const auto expected = brute_crossings(l, 0.00001);
        // A third argument of 1 collects all crossings instead of stopping at the first, as the
        // comparison of the two sets needs.
        EXPECT_EQ(seg_lists_intersect(l, out, 1, 0.00001), expected.empty() ? 0 : 1);
        std::set<std::pair<double, double>> got;
        for (int i = 0; i < out->count; ++i) got.insert({out->items[i].x, out->items[i].y});
        // The coordinates are compared without tolerance, so both sides must compute each point
        // identically. Swapping the segments passed to line_line_intersect_tol in brute_crossings
        // could change the last bits and fail this.
        EXPECT_EQ(got, expected) << n << " segments";
        EXPECT_GE(out->count, static_cast<int>(expected.size()));  // a point once per shared cell
        bbox_list_free(out);
        bbox_list_free(l);
    }
}

// Without a point list the answer comes from the pairs of touching boxes rather than the grid;
// it must be the grid's answer: 1 exactly when some pair crosses, with the stop recorded at
// line 5218 when the search ends at the first crossing. Random polylines cross often; a long
// closed contour (many segments in each grid cell) does not, until one vertex is pulled across.
TEST(TypedLists, AnswerWithoutPointsIsTheGridsAnswer) {
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> coord(-50.0, 50.0);
    // Holds plain pointers; each list stays alive until the checking loop at the end frees it.
    std::vector<std::pair<std::string, seg_list*>> lists;
    for (const int n : {3, 12, 300}) {
        seg_list* l = seg_list_new(n);
        pt2 prev{coord(rng), coord(rng)};
        for (int i = 0; i < n; ++i) {
            const pt2 next{coord(rng), coord(rng)};
            (void)seg_list_add(l, seg2{prev.x, prev.y, next.x, next.y});
            prev = next;
        }
        lists.emplace_back("polyline " + std::to_string(n), l);
    }
    // A circle of 3000 chords, and the same with vertex 1000 pulled across the centre.
    constexpr int chords = 3000;
    const auto circle = [](int pulled, double factor) {
        std::vector<pt2> p;
        for (int k = 0; k < chords; ++k) {
            const double a = 2.0 * M_PI * k / chords;
            // A negative factor puts the vertex on the opposite side of the centre: vertex 1000
            // lies at 120 degrees, and a radius of -50 places it near (25, -43.3). A pulled index
            // of -1 matches no vertex and leaves the circle whole.
            const double r = k == pulled ? 100.0 * factor : 100.0;
            p.push_back({r * std::cos(a), r * std::sin(a)});
        }
        seg_list* l = seg_list_new(chords);
        for (int k = 0; k < chords; ++k) {
            const pt2 a = p[static_cast<std::size_t>(k)];
            const pt2 b = p[static_cast<std::size_t>((k + 1) % chords)];
            (void)seg_list_add(l, seg2{a.x, a.y, b.x, b.y});
        }
        return l;
    };
    lists.emplace_back("circle", circle(-1, 1.0));
    lists.emplace_back("circle pulled across", circle(1000, -0.5));
    for (auto& [name, l] : lists) {
        // The expected answer comes from the oracle and not from the list's name. For 3000 chords
        // that means 4,498,500 pairs, so it is computed once and used for both modes.
        const bool crosses = !brute_crossings(l, 0.00001).empty();
        for (const int find_all : {0, 1}) {
            (void)error_reset();
            EXPECT_EQ(seg_lists_intersect(l, nullptr, find_all, 0.00001), crosses ? 1 : 0)
                << name << " find_all " << find_all;
            // Only an early end leaves a record. A search for all crossings runs through and must
            // leave the code at 0, even when it finds some.
            const bool stopped = crosses && find_all == 0;
            EXPECT_EQ(error_last_code(), stopped ? 1 : 0) << name;
            if (stopped) {
                EXPECT_EQ(error_last_line(), 5218) << name;
            }
        }
        bbox_list_free(l);
    }
}

}  // namespace
}  // namespace tarnwick
