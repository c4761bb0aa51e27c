// Interval lists: growth and chained freeing, strict containment, runs of a point type (also on
// a descending point list), merging one interval and the union of two lists.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "testkit/geom_kit.h"
#include "cycle/base/alloc_fault.h"
#include "geom/intervals.h"
#include "geom/plist.h"

namespace tarnwick {
namespace {

using testkit::expect_vec;

using span_list = std::vector<std::pair<double, double>>;

// Spans go in as given, with no sorting here, so a case must spell its list in the order it wants.
// Each entry gets type 10 and reserved 0, which differ from the 3 and 7 the merge tests use for
// their item. The check is EXPECT because gtest's ASSERT macros only work in functions returning
// void.
interval_list_owner make(const span_list& spans) {
    interval_list_owner l(interval_list_new());
    for (const auto& [s, e] : spans) {
        const interval iv{s, e, 10, 0};
        EXPECT_EQ(interval_list_append(l.get(), &iv), 1);
    }
    return l;
}

// Drops type and reserved, so comparisons built on it look at bounds only, and it reads just this
// list's own items without following next.
span_list spans(const interval_list* l) {
    span_list out;
    for (int i = 0; i < l->count; ++i) out.emplace_back(l->items[i].start, l->items[i].end);
    return out;
}

struct merge_case {
    const char* name;
    span_list list;
    std::pair<double, double> item;
    span_list result;
};
void PrintTo(const merge_case& c, std::ostream* os) { *os << c.name; }

class IntervalMerge : public testing::TestWithParam<merge_case> {};

TEST_P(IntervalMerge, Result) {
    const merge_case& c = GetParam();
    interval_list_owner l = make(c.list);
    const interval iv{c.item.first, c.item.second, 3, 7};
    interval_list_owner merged(interval_list_merge_one(&iv, l.get()));
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(spans(merged.get()), c.result);
    EXPECT_EQ(spans(l.get()), c.list);  // the input stays
    // Merging the same into the result changes nothing more.
    interval_list_owner again(interval_list_merge_one(&iv, merged.get()));
    EXPECT_EQ(spans(again.get()), c.result);
}

// Touching end points are enough to join: in Bridging, {2, 5} meets {1, 2} at 2 and {5, 6} at 5,
// giving {1, 6}. In Between, {3, 4} meets neither neighbour and stays separate.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntervalMerge,
    testing::Values(merge_case{"Between", {{1, 2}, {5, 6}}, {3, 4}, {{1, 2}, {3, 4}, {5, 6}}},
                    merge_case{"Bridging", {{1, 2}, {5, 6}}, {2, 5}, {{1, 6}}},
                    merge_case{"TouchingPoint", {{1, 2}}, {2, 2}, {{1, 2}}},
                    merge_case{"Before", {{1, 2}}, {-3, 0}, {{-3, 0}, {1, 2}}},
                    merge_case{"After", {{1, 2}}, {4, 5}, {{1, 2}, {4, 5}}},
                    merge_case{"Covering", {{1, 2}, {3, 4}, {8, 9}}, {0, 5}, {{0, 5}, {8, 9}}},
                    merge_case{"IntoEmpty", {}, {1, 1}, {{1, 1}}}));

TEST(IntervalList, MergedIntervalKeepsItsOwnWords) {
    interval_list_owner l = make({{1, 2}});
    const interval iv{1.5, 4, 3, 7};
    interval_list_owner merged(interval_list_merge_one(&iv, l.get()));
    ASSERT_EQ(merged->count, 1);
    // The item {1.5, 4} overlaps {1, 2}, so the start 1 comes from the list, while type and
    // reserved come from the item and not from the list's 10 and 0.
    EXPECT_EQ(merged->items[0].type, 3);
    EXPECT_EQ(merged->items[0].reserved, 7);
    EXPECT_EQ(merged->items[0].start, 1.0);
}

TEST(IntervalList, Union) {
    interval_list_owner a = make({{1, 2}, {6, 7}});
    interval_list_owner b = make({{0, 0.5}, {1.5, 3}, {5, 6}, {9, 10}});
    interval_list_owner u(interval_list_union(a.get(), b.get()));
    // {1, 2} with {1.5, 3} gives {1, 3}, and {6, 7} with {5, 6} joins at the shared 6 to {5, 7}.
    EXPECT_EQ(spans(u.get()), (span_list{{0, 0.5}, {1, 3}, {5, 7}, {9, 10}}));
    interval_list_owner empty_a = make({});
    interval_list_owner empty_b = make({});
    interval_list_owner none(interval_list_union(empty_a.get(), empty_b.get()));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count, 0);
    interval_list_owner copy(interval_list_union(a.get(), empty_b.get()));
    EXPECT_EQ(spans(copy.get()), spans(a.get()));
    // Even with nothing to merge the result must be a separate list, because two owners would
    // otherwise free the same one.
    EXPECT_NE(copy.get(), a.get());
    // Union is symmetric on these lists.
    interval_list_owner ba(interval_list_union(b.get(), a.get()));
    EXPECT_EQ(spans(ba.get()), spans(u.get()));
}

TEST(IntervalList, ContainsIsStrict) {
    interval_list_owner l = make({{1, 2}, {4, 4}});
    EXPECT_EQ(interval_list_contains(l.get(), 1.5), 1);
    EXPECT_EQ(interval_list_contains(l.get(), 1.0), 0);
    EXPECT_EQ(interval_list_contains(l.get(), 2.0), 0);
    // The ends carry a tolerance: 0.000005 inside the start still counts as outside, 0.00002
    // counts as inside.
    EXPECT_EQ(interval_list_contains(l.get(), 1.000005), 0);
    EXPECT_EQ(interval_list_contains(l.get(), 1.00002), 1);
    // A zero-length interval has no interior, so it does not contain even its own point.
    EXPECT_EQ(interval_list_contains(l.get(), 4.0), 0);
    interval_list_owner empty = make({});
    EXPECT_EQ(interval_list_contains(empty.get(), 0.0), 0);
    // Chained lists are not searched.
    l->next = make({{10, 20}}).release();
    EXPECT_EQ(interval_list_contains(l.get(), 15), 0);
}

TEST(IntervalList, GrowthCopyAndNoMemory) {
    interval_list_owner l = make({});
    for (int i = 0; i < 250; ++i) {
        const interval iv{2.0 * i, 2.0 * i + 1, 0, 0};
        ASSERT_EQ(interval_list_append(l.get(), &iv), 1);
    }
    // Fits growth in steps of 100: 250 entries need a third step, where doubling from 100 would
    // have reached 400.
    EXPECT_EQ(l->capacity, 300);
    interval_list_owner dst = make({{-5, -4}});
    // Copying replaces the target's contents: {-5, -4} is gone, so the count is 250 and not 251.
    EXPECT_EQ(interval_list_copy(dst.get(), l.get()), 1);
    EXPECT_EQ(dst->count, 250);
    EXPECT_EQ(dst->items[0].start, 0.0);

    interval_list_owner full = make({});
    for (int i = 0; i < 100; ++i) {
        const interval iv{1.0 * i, 1.0 * i, 0, 0};
        interval_list_append(full.get(), &iv);
    }
    // The list is exactly full, so the next append has to allocate; when that fails, count and
    // capacity must stay as they were.
    alloc_fault_arm(1);
    const interval extra{500, 501, 0, 0};
    EXPECT_EQ(interval_list_append(full.get(), &extra), -1);
    EXPECT_EQ(full->count, 100);
    EXPECT_EQ(full->capacity, 100);
    alloc_fault_arm(1);
    EXPECT_EQ(interval_list_new(), nullptr);
    // Creation also fails when the second allocation is the one refused, so both failure points
    // are covered.
    alloc_fault_arm(2);
    EXPECT_EQ(interval_list_new(), nullptr);
    // Built before the fault is armed, since creating the list allocates too and would use the
    // fault up.
    interval_list_owner fresh = make({});
    alloc_fault_arm(1);  // the copy's target cannot grow beyond 100
    EXPECT_EQ(interval_list_copy(fresh.get(), l.get()), -1);
    // A failed copy is not rolled back: the first 100 entries that fit remain in the target.
    EXPECT_EQ(fresh->count, 100);
    alloc_fault_arm(0);
}

// Point i sits at x = i, so x still tells a point's original index if the list is reordered. Both
// vectors need the same length, as types is indexed by the positions of params.
plist_owner typed_path(const std::vector<double>& params, const std::vector<int>& types) {
    plist_owner l(plist_new(4, 0));
    for (std::size_t i = 0; i < params.size(); ++i) {
        const vec3 p{static_cast<double>(i), 0, 0};
        plist_append(l.get(), params[i], &p, pt_kind(static_cast<pt_type>(types[i]), 0), &p, 0);
    }
    return l;
}

TEST(IntervalList, RunsOfPointType) {
    // Falling parameters 10 .. 0, type 10 at 8, 7 and 2.
    plist_owner l = typed_path({10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 0, 10, 10, 0, 0, 0, 0, 10, 0, 0});
    l->direction = 1;
    interval_list_owner runs(interval_list_from_point_types(l.get(), 10));
    // Runs come out ascending although the parameters fall: indices 2 and 3 hold 8 and 7, giving
    // {7, 8}, and the lone point at 2 gives the zero-length {2, 2}, listed first.
    EXPECT_EQ(spans(runs.get()), (span_list{{2, 2}, {7, 8}}));
    EXPECT_EQ(runs->items[0].type, 10);
    EXPECT_EQ(runs->items[0].reserved, 0);
    // The point list keeps its order (and direction word) afterwards.
    EXPECT_EQ(l->params[0], 10.0);
    EXPECT_EQ(l->points[0].x, 0.0);
    EXPECT_EQ(l->direction, 1);

    // A run reaching the last point ends there; no run gives an empty list.
    plist_owner up = typed_path({0, 1, 2, 3}, {0, 4, 4, 4});
    interval_list_owner tail(interval_list_from_point_types(up.get(), 4));
    EXPECT_EQ(spans(tail.get()), (span_list{{1, 3}}));
    interval_list_owner none(interval_list_from_point_types(up.get(), 2));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count, 0);

    int first = -1, last = -1;
    // The search starts at index 2, inside the run 1 to 3, so first is 2 and not the run's real
    // beginning.
    EXPECT_EQ(interval_list_find_type_run(2, up.get(), 4, &first, &last), 1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    // Reset because the previous call left 2 and 3 here; the check below shows that a failed
    // search leaves first untouched.
    first = last = -1;
    EXPECT_EQ(interval_list_find_type_run(0, up.get(), 9, &first, &last), -1);
    EXPECT_EQ(first, -1);
}

}  // namespace
}  // namespace tarnwick
