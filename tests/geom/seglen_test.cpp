// Segment-length index: building over a range of a point list, finding entries among equal
// lengths, insertion positions and the replacement of an entry that keeps the order.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geom/seglen.h"
#include "cycle/base/alloc_fault.h"
#include "geom/plist.h"

namespace tarnwick {
namespace {


plist_owner path_with_steps(const std::vector<double>& steps, const std::vector<pt_type>& types = {}) {
    plist_owner l(plist_new(16, 0));
    double x = 0;
    for (std::size_t i = 0; i <= steps.size(); ++i) {
        const vec3 p{x, 0, 0};
        const pt_type t = i < types.size() ? types[i] : pt_type::regular;
        plist_append(l.get(), x, &p, pt_kind(t, 0), &p, 0);
        if (i < steps.size()) x += steps[i];
    }
    return l;
}

std::vector<double> lengths(const seglen_index* ix) {
    std::vector<double> out;
    for (int i = 0; i < ix->count; ++i) out.push_back(ix->entries[i].length);
    return out;
}

TEST(SegLenIndex, BuildsSortedOverRangeAndTypes) {
    // Steps 3, 1, 2, 5, 4; point 4 is a break, point 1 is bridged (indexed).
    plist_owner l = path_with_steps({3, 1, 2, 5, 4}, {pt_type::regular, pt_type::bridged, pt_type::regular,
                                                      pt_type::regular, pt_type::break_point});
    seglen_index_owner ix(seglen_index_new(l.get(), 0, 5));
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->capacity, 6);
    EXPECT_EQ(lengths(ix.get()), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ix->entries[0].first, 1);
    EXPECT_EQ(ix->entries[0].second, 2);

    seglen_index_owner part(seglen_index_new(l.get(), 1, 3));
    EXPECT_EQ(part->capacity, 3);
    EXPECT_EQ(lengths(part.get()), (std::vector<double>{1, 2}));

    plist_owner breaks = path_with_steps({1, 1}, {pt_type::break_point, pt_type::break_point, pt_type::break_point});
    seglen_index_owner none(seglen_index_new(breaks.get(), 0, 2));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count, 0);
    EXPECT_EQ(seglen_index_upper(none.get(), 1.0), 0);
    EXPECT_EQ(seglen_index_find(none.get(), 1.0, 0, 1), -1);

    plist_owner empty(plist_new(4, 0));
    EXPECT_EQ(seglen_index_new(empty.get(), 0, 0), nullptr);
    EXPECT_EQ(seglen_index_new(l.get(), 0, 6), nullptr);
    EXPECT_EQ(seglen_index_new(l.get(), -1, 3), nullptr);
    alloc_fault_arm(2);
    EXPECT_EQ(seglen_index_new(l.get(), 0, 5), nullptr);
    alloc_fault_arm(0);
}

TEST(SegLenIndex, FindAmongEqualLengths) {
    plist_owner l = path_with_steps({2, 1, 2, 2, 3, 2, 1, 2});
    seglen_index_owner ix(seglen_index_new(l.get(), 0, l->count - 1));
    ASSERT_EQ(ix->count, 8);
    // Every segment is found whatever order the sort left equal lengths in.
    for (int k = 1; k < l->count; ++k) {
        const double len = l->params[k] - l->params[k - 1];
        const int pos = seglen_index_find(ix.get(), len, k - 1, k);
        ASSERT_GE(pos, 0) << k;
        EXPECT_EQ(ix->entries[pos].first, k - 1);
        EXPECT_EQ(ix->entries[pos].length, len);
    }
    EXPECT_EQ(seglen_index_find(ix.get(), 2.0, 3, 5), -1);
    // Asked with a longer length than its own, an entry before the bisection's start is missed;
    // asked with a shorter one, the scan runs on and finds it.
    EXPECT_EQ(seglen_index_find(ix.get(), 3.5, 1, 2), -1);
    EXPECT_GE(seglen_index_find(ix.get(), 1.0, 4, 5), 0);
}

TEST(SegLenIndex, UpperPositions) {
    plist_owner l = path_with_steps({1, 2, 2, 3});
    seglen_index_owner ix(seglen_index_new(l.get(), 0, 4));
    EXPECT_EQ(seglen_index_upper(ix.get(), 3.5), 4);
    EXPECT_EQ(seglen_index_upper(ix.get(), 1.0), 1);
    EXPECT_EQ(seglen_index_upper(ix.get(), 2.0), 3);
    EXPECT_EQ(seglen_index_upper(ix.get(), 2.5), 3);
    EXPECT_EQ(seglen_index_upper(ix.get(), 3.0), 3);  // equal to the last: not beyond it
}

TEST(SegLenIndex, ReplaceKeepsOrder) {
    plist_owner l = path_with_steps({1, 2, 3, 4, 5, 6});
    seglen_index_owner ix(seglen_index_new(l.get(), 0, 6));
    // The entry at 2 (length 3) is replaced by a longer one that belongs before position 5.
    const seglen_entry longer{4.5, 10, 11};
    const int to = seglen_index_upper(ix.get(), longer.length);
    EXPECT_EQ(to, 4);
    seglen_index_insert(ix.get(), 2, 5, &longer);
    EXPECT_EQ(lengths(ix.get()), (std::vector<double>{1, 2, 4, 5, 4.5, 6}));
    EXPECT_EQ(ix->entries[4].first, 10);
    EXPECT_EQ(ix->count, 6);

    // A shorter replacement moves towards the front and the order holds.
    seglen_index_owner iy(seglen_index_new(l.get(), 0, 6));
    const seglen_entry shorter{1.5, 20, 21};
    seglen_index_insert(iy.get(), 4, seglen_index_upper(iy.get(), shorter.length), &shorter);
    EXPECT_EQ(lengths(iy.get()), (std::vector<double>{1, 1.5, 2, 3, 4, 6}));
    // Positions outside the index change nothing.
    seglen_index_insert(iy.get(), 6, 7, &shorter);
    seglen_index_insert(iy.get(), -1, 2, &shorter);
    EXPECT_EQ(lengths(iy.get()), (std::vector<double>{1, 1.5, 2, 3, 4, 6}));
}

}  // namespace
}  // namespace tarnwick
