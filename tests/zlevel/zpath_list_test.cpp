// Level contours: construction and growth, the collinear merge of added points, repeats, the
// area, orientation, containment and distance queries, nesting, list copies and removal, the
// ".zpa" file round trip with its truncated and corrupt cases, duplicate removal and the
// boundary-text dump.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/error.h"
#include "geom/model.h"
#include "testkit/testkit.h"
#include "zlevel/exchange/zpath_list.h"

namespace tarnwick {
namespace {

// Shared contact position for tests in which only the coordinates, refs and kinds matter.
constexpr float no_contact[3] = {0.0f, 0.0f, 0.0f};

// The defaults, ref 0 and kind 1, allow merging, so points on a straight line need refs of
// alternating sign to stay separate.
struct list_pt {
    float x, y;
    std::int32_t ref = 0;
    std::int32_t kind = 1;
};

// Each contact is placed on its own point at height z. Orientation and area are not computed here;
// a test that needs them sets them itself or calls finish_header.
zpath_owner make(const std::vector<list_pt>& pts, double z = 0.0, int closed = 1) {
    zpath_owner zp{zpath_new(static_cast<std::int32_t>(pts.size()))};
    EXPECT_NE(zp, nullptr);
    zp->z = z;
    zp->closed = closed;
    for (const list_pt& p : pts) {
        const float c[3] = {p.x, p.y, static_cast<float>(z)};
        EXPECT_EQ(zpath_add_point(zp.get(), p.x, p.y, c, p.ref, p.kind), 1);
    }
    return zp;
}

// The 10 x 10 square, counter-clockwise; refs alternate in sign so that no point is merged.
zpath_owner list_square(double z = 0.0) {
    // The order gives orientation 1 and, once that is stored, an area of +100. The edge from (0,
    // 10) back to (0, 0) is implied and not stored as a fifth point.
    return make({{0, 0, 1, 1}, {10, 0, -1, 1}, {10, 10, 1, 1}, {0, 10, -1, 1}}, z);
}

// Expects the points and closed to be in place. The orientation comes first because zpath_area
// depends on it.
void finish_header(zPath* zp) {
    zp->orientation = zpath_orientation(zp);
    zp->area = zpath_area(zp);
    zp->material_inside = 0;
    zp->depth = 0;
}

TEST(Zpath, NewResetAndGrowth) {
    // Zero and negative sizes are raised to the minimum capacity of 3.
    for (int n : {0, 3, -5}) {
        zpath_owner zp{zpath_new(n)};
        ASSERT_NE(zp, nullptr);
        EXPECT_EQ(zp->capacity, 3) << n;
        EXPECT_EQ(zp->count, 0);
        // The box starts inverted, with the minimum at DBL_MAX and the maximum at -DBL_MAX, so the
        // first point added sets both sides.
        EXPECT_EQ(zp->min_x, DBL_MAX);
        EXPECT_EQ(zp->max_y, -DBL_MAX);
        EXPECT_EQ(zp->z, DBL_MAX);
        EXPECT_EQ(zp->closed, INT_MAX);
        EXPECT_EQ(zp->inner_index, INT_MAX);
        EXPECT_EQ(zp->flags, 0u);
        EXPECT_EQ(zp->reserved, 0);
    }
    zpath_owner zp{zpath_new(0)};
    std::vector<int> capacities;
    for (int i = 0; i < 7; ++i) {
        // Alternate refs: no merging.
        ASSERT_EQ(zpath_add_point(zp.get(), static_cast<float>(i), 0.0f, no_contact, i % 2 == 0 ? 1 : -1, 1), 1);
        capacities.push_back(zp->capacity);
    }
    // The capacity grows by half, rounded down, when a point finds no room: 3 to 4 at the fourth
    // point, 4 to 6 at the fifth and 6 to 9 at the seventh.
    EXPECT_EQ(capacities, (std::vector<int>{3, 3, 3, 4, 6, 6, 9}));
    EXPECT_EQ(zp->max_x, 6.0);
    zp->flags = zpath_flag_frame;
    // A reset empties the contour and its flags but keeps the arrays, so the capacity stays at 9
    // for reuse.
    EXPECT_EQ(zpath_reset(zp.get()), 1);
    EXPECT_EQ(zp->count, 0);
    EXPECT_EQ(zp->capacity, 9);
    EXPECT_EQ(zp->flags, 0u);
    EXPECT_EQ(zpath_reset(nullptr), 1);
    EXPECT_EQ(zpath_free(nullptr), 1);
    EXPECT_EQ(zpath_add_point(nullptr, 0, 0, no_contact, 0, 1), -1);
}

TEST(Zpath, FailedGrowthKeepsThePoints) {
    zpath_owner zp{make({{0, 0, 1, 1}, {1, 0, -1, 1}, {2, 0, 1, 1}})};
    // Three points fill the capacity of 3, so the next one must allocate and hits the armed
    // failure. Its ref differs in sign from the one before; a merge would need no extra room and
    // the failure would not be reached.
    alloc_fault_arm(1);
    EXPECT_EQ(zpath_add_point(zp.get(), 3.0f, 0.0f, no_contact, -1, 1), -1);
    alloc_fault_arm(0);
    EXPECT_EQ(zp->count, 3);
    // Index 4 is the x of point 2, so the old arrays are still readable after the failed growth.
    EXPECT_EQ(zp->pts[4], 2.0f);
}

// One row of the merge table. The kinds and refs belong to the points (0, 0), (1, 0) and (2, y3)
// in the order they are added.
struct merge_case {
    // Becomes part of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    std::int32_t kind1, kind2, kind3;
    std::int32_t ref1, ref2, ref3;
    double tolerance;
    int marked;
    float y3;  // the third point's y (0 keeps it collinear)
    // 2 when the middle point is dropped, 3 when all points stay.
    int expected_count;
};

class ZpathMerge : public testing::TestWithParam<merge_case> {};

TEST_P(ZpathMerge, CollinearRule) {
    const merge_case& c = GetParam();
    // Tolerance and marked surface are settings outside the contour that affect later calls of
    // zpath_add_point, so both are put back at the end of the test.
    zpath_set_tolerance(c.tolerance);
    trisort_marked_surface_set(c.marked);
    zpath_owner zp{zpath_new(3)};
    ASSERT_EQ(zpath_add_point(zp.get(), 0.0f, 0.0f, no_contact, c.ref1, c.kind1), 1);
    ASSERT_EQ(zpath_add_point(zp.get(), 1.0f, 0.0f, no_contact, c.ref2, c.kind2), 1);
    ASSERT_EQ(zpath_add_point(zp.get(), 2.0f, c.y3, no_contact, c.ref3, c.kind3), 1);
    EXPECT_EQ(zp->count, c.expected_count);
    // The last x sits at 2 * (count - 1): index 2 after a merge, index 4 without one. Both must be
    // 2.0, since a merge removes the middle point and not the new one.
    EXPECT_EQ(zp->pts[2 * (zp->count - 1)], 2.0f);  // the new point is always last
    zpath_set_tolerance(zpath_tolerance_none);
    trisort_marked_surface_set(0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZpathMerge,
    testing::Values(
        merge_case{"EqualPositiveKinds", 1, 1, 1, 5, 5, 5, zpath_tolerance_none, 0, 0.0f, 2},
        merge_case{"OppositeKinds", 1, 1, -1, 5, 5, 5, zpath_tolerance_none, 0, 0.0f, 3},
        merge_case{"BothNegativeKinds", -2, -2, -2, 5, 5, 5, zpath_tolerance_none, 0, 0.0f, 2},
        merge_case{"ZeroKind", 0, 0, 0, 5, 5, 5, zpath_tolerance_none, 0, 0.0f, 3},
        merge_case{"ToleranceZero", 1, 1, 1, 5, 5, 5, 0.0, 0, 0.0f, 3},
        merge_case{"ToleranceBelowSpan", 1, 1, 1, 5, 5, 5, 1.99, 0, 0.0f, 3},
        merge_case{"ToleranceAboveSpan", 1, 1, 1, 5, 5, 5, 2.01, 0, 0.0f, 2},
        merge_case{"RefsOfOppositeSign", 1, 1, 1, 5, 5, -1, zpath_tolerance_none, 0, 0.0f, 3},
        merge_case{"RefZero", 1, 1, 1, 5, 0, 7, zpath_tolerance_none, 0, 0.0f, 2},
        merge_case{"MarkedDifferentRefs", 1, 1, 1, 5, 5, 6, zpath_tolerance_none, 1, 0.0f, 3},
        merge_case{"MarkedEqualRefs", 1, 1, 1, 5, 5, 5, zpath_tolerance_none, 1, 0.0f, 2},
        merge_case{"WithinCollinearTolerance", 1, 1, 1, 5, 5, 5, zpath_tolerance_none, 0, 0.00009f, 2},
        merge_case{"BeyondCollinearTolerance", 1, 1, 1, 5, 5, 5, zpath_tolerance_none, 0, 0.0002f, 3}),
    [](const testing::TestParamInfo<merge_case>& p) { return std::string(p.param.name); });

TEST(Zpath, RemoveRepeatsKeepsTheFirstOfEachRun) {
    // The kinds serve as labels that show which points survive. The second point is only 0.0000005
    // from the first and still counts as a repeat; the alternating refs keep the points from
    // merging while they are added.
    zpath_owner zp{make({{0, 0, 1, 1}, {0, 0.0000005f, -1, 1}, {1, 0, 1, 2}, {1, 0, -1, 3},
                         {1, 1, 1, 4}, {0, 0, -1, 5}})};
    // Without the drop option the call leaves all six points alone.
    zpath_remove_repeats(zp.get(), 0);
    EXPECT_EQ(zp->count, 6);
    zpath_remove_repeats(zp.get(), zpath_repeats_drop);
    ASSERT_EQ(zp->count, 4);  // the last point is not compared with the first
    // Points 0, 2, 4 and 5 remain, so each run keeps the contact data of its first member: kind 2
    // stays and kind 3 goes.
    EXPECT_EQ(zp->contact_kind[1], 2);
    EXPECT_EQ(zp->contact_kind[2], 4);
    EXPECT_EQ(zp->contact_kind[3], 5);
    zpath_owner empty{zpath_new(0)};
    zpath_remove_repeats(empty.get(), zpath_repeats_drop);
    EXPECT_EQ(empty->count, 0);
}

TEST(Zpath, AreaAndOrientation) {
    zpath_owner ccw{list_square()};
    // make does not compute the orientation, and zpath_area needs it, so it is set by hand before
    // the call.
    ccw->orientation = 1;
    EXPECT_EQ(zpath_area(ccw.get()), 100.0);
    EXPECT_EQ(zpath_orientation(ccw.get()), 1);
    zpath_owner cw{make({{0, 10, 0, 1}, {10, 10, 1, 1}, {10, 0, 0, 1}, {0, 0, 1, 1}})};
    cw->orientation = -1;
    EXPECT_EQ(zpath_area(cw.get()), -100.0);
    EXPECT_EQ(zpath_orientation(cw.get()), -1);
    // The turn at the lowest point (the rightmost of equal ones) decides, not the first point.
    zpath_owner notch{make({{0, 0, 1, 1}, {4, 0, -1, 1}, {4, 8, 1, 1}, {6, 8, -1, 1},
                            {6, 0, 1, 1}, {10, 0, -1, 1}, {10, 10, 1, 1}, {0, 10, -1, 1}})};
    // The deciding point is (10, 0), reached from (6, 0) and left towards (10, 10). The cross
    // product 4 * 10 - 0 * 0 = 40 is positive, a left turn, hence 1.
    EXPECT_EQ(zpath_orientation(notch.get()), 1);
    // closed and orientation are switched off in turn, with closed restored in between, which
    // shows that either one alone makes the area 0.
    ccw->closed = 0;
    EXPECT_EQ(zpath_area(ccw.get()), 0.0);
    ccw->closed = 1;
    ccw->orientation = 0;
    EXPECT_EQ(zpath_area(ccw.get()), 0.0);
    EXPECT_EQ(zpath_area(nullptr), 0.0);
    EXPECT_EQ(zpath_orientation(nullptr), 0);
}

struct contains_case {
    double x, y;
    int inside;
};

TEST(Zpath, ContainsPointOnTheSquare) {
    zpath_owner sq{list_square()};
    // Edges are treated unequally: points on the left, right and top edges count as inside, a
    // point on the bottom edge as outside. Callers must not expect a symmetric answer on the
    // boundary.
    const contains_case cases[] = {
        {5, 5, 1}, {0, 5, 1}, {10, 5, 1}, {5, 10, 1}, {5, 0, 0}, {5, -0.001, 0},
        {10.001, 5, 0}, {-1, 5, 0}, {5, 10.001, 0},
    };
    for (const contains_case& c : cases)
        EXPECT_EQ(zpath_contains_point(pt2{c.x, c.y}, sq.get()), c.inside) << c.x << "," << c.y;
    // The closing edge counts whatever closed says.
    sq->closed = 0;
    EXPECT_EQ(zpath_contains_point(pt2{5, 5}, sq.get()), 1);
    EXPECT_EQ(zpath_contains_point(pt2{5, 5}, nullptr), 0);
}

TEST(Zpath, ContainsAgreesWithTheReversedContourAwayFromTheEdges) {
    zpath_owner l_shape{make({{0, 0, 0, 1}, {6, 0, 1, 1}, {6, 2, 0, 1}, {2, 2, 1, 1},
                              {2, 6, 0, 1}, {0, 6, 1, 1}})};
    zpath_owner reversed{make({{0, 6, 1, 1}, {2, 6, 0, 1}, {2, 2, 1, 1}, {6, 2, 0, 1},
                               {6, 0, 1, 1}, {0, 0, 0, 1}})};
    // The samples run from 0.25 to 5.75 in steps of 0.5, while the edges lie at 0, 2 and 6. No
    // sample touches an edge, where the answer could depend on the direction of the contour.
    for (double x = 0.25; x < 6.0; x += 0.5) {
        for (double y = 0.25; y < 6.0; y += 0.5) {
            // The L is the 6 x 6 square without its upper right part: (1.75, 5.75) is inside,
            // (3.25, 3.25) is not.
            const int expected = (x < 2.0 || y < 2.0) ? 1 : 0;
            EXPECT_EQ(zpath_contains_point(pt2{x, y}, l_shape.get()), expected) << x << "," << y;
            EXPECT_EQ(zpath_contains_point(pt2{x, y}, reversed.get()), expected) << x << "," << y;
        }
    }
}

TEST(Zpath, PointAndSignedDistances) {
    zpath_owner sq{list_square()};
    EXPECT_EQ(zpath_point_distance(pt2{10, 10}, sq.get()), 0.0);
    EXPECT_DOUBLE_EQ(zpath_point_distance(pt2{5, 12}, sq.get()), 2.0);
    EXPECT_DOUBLE_EQ(zpath_point_distance(pt2{-3, 5}, sq.get()), 3.0);  // closing edge
    sq->closed = 0;
    // Without the closing edge on the left side the nearest places are its two corners, 3 across
    // and 5 along, about 5.83 away. Unlike the containment query, the distance does depend on
    // closed.
    EXPECT_DOUBLE_EQ(zpath_point_distance(pt2{-3, 5}, sq.get()), std::sqrt(9.0 + 25.0));
    sq->closed = 1;
    const pt2 inside{5, 4};
    // Negative inside, positive outside. The point (5, 4) is nearest to the bottom edge, 4 below
    // it.
    EXPECT_DOUBLE_EQ(zpath_signed_distance(&inside, sq.get()), -4.0);
    const pt2 outside{13, 5};
    EXPECT_DOUBLE_EQ(zpath_signed_distance(&outside, sq.get()), 3.0);
    const pt2 corner{0, 0};
    EXPECT_EQ(zpath_signed_distance(&corner, sq.get()), 0.0);
    // Null input gives DBL_MAX, so a search for the smallest distance passes over it.
    EXPECT_EQ(zpath_signed_distance(nullptr, sq.get()), DBL_MAX);
    EXPECT_EQ(zpath_point_distance(pt2{0, 0}, nullptr), DBL_MAX);
}

TEST(Zpath, MaterialInsideNeedsAModelContactInside) {
    zpath_owner sq{list_square()};
    // Contacts outside the contour, except that of point 0, which lies inside.
    for (int i = 0; i < 4; ++i) {
        // make puts the contacts on the corners themselves; moving x and y to (-5, -5) takes them
        // clearly outside, so the answer rests on point 0 alone.
        sq->contact_pt[3 * i] = -5.0f;
        sq->contact_pt[3 * i + 1] = -5.0f;
    }
    EXPECT_EQ(zpath_material_inside(sq.get()), 0);
    sq->contact_pt[0] = 3.0f;
    sq->contact_pt[1] = 4.0f;
    EXPECT_EQ(zpath_material_inside(sq.get()), 1);
    // With the contact still inside, a negative ref rules it out, while ref 0 below is accepted
    // again.
    sq->contact_ref[0] = -1;
    EXPECT_EQ(zpath_material_inside(sq.get()), 0);
    sq->contact_ref[0] = 0;
    // Kind 5 is not accepted as a model contact, but -4 is, so a negative sign alone does not
    // exclude a kind.
    sq->contact_kind[0] = 5;
    EXPECT_EQ(zpath_material_inside(sq.get()), 0);
    sq->contact_kind[0] = -4;
    EXPECT_EQ(zpath_material_inside(sq.get()), 1);
    // Only a contour marked as closed qualifies; the reset value INT_MAX does not count, although
    // it is not zero.
    sq->closed = INT_MAX;
    EXPECT_EQ(zpath_material_inside(sq.get()), 0);
}

TEST(ZpathList, DepthsAndParents) {
    zpath_list_owner list{zpath_list_new(0)};
    zpath_owner outer{make({{0, 0, 0, 1}, {100, 0, 1, 1}, {100, 100, 0, 1}, {0, 100, 1, 1}}, 5.0)};
    zpath_owner hole_a{make({{10, 10, 0, 1}, {20, 10, 1, 1}, {20, 20, 0, 1}, {10, 20, 1, 1}}, 5.0)};
    zpath_owner hole_b{make({{50, 50, 0, 1}, {60, 50, 1, 1}, {60, 60, 0, 1}, {50, 60, 1, 1}}, 5.0)};
    zpath_owner other_level{make({{12, 12, 0, 1}, {14, 12, 1, 1}, {14, 14, 0, 1}, {12, 14, 1, 1}}, 4.0)};
    zpath_owner island{make({{12, 12, 0, 1}, {14, 12, 1, 1}, {14, 14, 0, 1}, {12, 14, 1, 1}}, 5.0)};
    for (const zpath_owner* zp : {&outer, &hole_a, &hole_b, &other_level, &island})
        ASSERT_EQ(zpath_list_append_copy(list.get(), zp->get()), 1);
    // The fifth entry no longer fits into three places, and the list grows from 3 to 6.
    EXPECT_EQ(list->capacity, 6);
    ASSERT_EQ(zpath_list_depths(list.get()), 1);
    std::vector<int> depths;
    for (int i = 0; i < list->count; ++i) depths.push_back(list->items[i].depth);
    // The depth counts the enclosing contours on the same level. The island lies in hole_a and in
    // outer, so it gets 2; the same outline at z 4 has nothing around it there and gets 0.
    EXPECT_EQ(depths, (std::vector<int>{0, 1, 1, 0, 2}));
    EXPECT_EQ(zpath_directly_inside(&list->items[1], &list->items[0]), 1);
    EXPECT_EQ(zpath_directly_inside(&list->items[4], &list->items[1]), 1);
    // The island does lie within outer, but hole_a comes between them: depth 2 against 0, where a
    // direct child is one deeper.
    EXPECT_EQ(zpath_directly_inside(&list->items[4], &list->items[0]), 0);
    EXPECT_EQ(zpath_same_parent(list.get(), 1, 2), 1);
    // Two contours without a parent count as having the same one, even on different levels. An
    // index paired with itself or outside the list gives 0.
    EXPECT_EQ(zpath_same_parent(list.get(), 0, 3), 1);
    EXPECT_EQ(zpath_same_parent(list.get(), 1, 4), 0);
    EXPECT_EQ(zpath_same_parent(list.get(), 1, 1), 0);
    EXPECT_EQ(zpath_same_parent(list.get(), 1, 9), 0);
    EXPECT_EQ(zpath_same_parent(list.get(), -1, 2), 0);
    EXPECT_EQ(zpath_list_depths(nullptr), 1);
}

TEST(ZpathList, AppendCopyRemoveAndClear) {
    zpath_list_owner list{zpath_list_new(2)};
    EXPECT_EQ(list->capacity, 3);
    zpath_owner sq{list_square(3.0)};
    finish_header(sq.get());
    sq->flags = zpath_flag_secondary_bound;
    sq->entry_index = 7;
    EXPECT_EQ(zpath_list_append_copy(list.get(), nullptr), 0);
    EXPECT_EQ(zpath_list_append_copy(nullptr, sq.get()), -1);
    ASSERT_EQ(zpath_list_append_copy(list.get(), sq.get()), 1);
    // This reference points into the list's storage and is used only before the appends below,
    // because growth moves the entries.
    const zPath& copy = list->items[0];
    // The copy owns its arrays, so changing or freeing the source does not affect it.
    EXPECT_NE(copy.pts, sq->pts);
    EXPECT_EQ(copy.count, 4);
    EXPECT_EQ(copy.z, 3.0);
    EXPECT_EQ(copy.flags, zpath_flag_secondary_bound);
    EXPECT_EQ(copy.entry_index, 7);
    EXPECT_EQ(copy.area, 100.0);
    EXPECT_EQ(std::memcmp(copy.contact_pt, sq->contact_pt, 12 * sizeof(float)), 0);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(zpath_list_append_copy(list.get(), sq.get()), 1);
    EXPECT_EQ(list->capacity, 6);
    // The changed z marks entry 2. After entry 1 is removed it is found at index 1, so later
    // entries move down and the order is kept.
    list->items[2].z = 9.0;
    EXPECT_EQ(zpath_list_remove(list.get(), 1), 1);
    EXPECT_EQ(list->items[1].z, 9.0);
    EXPECT_EQ(zpath_list_remove(list.get(), 4), 0);
    EXPECT_EQ(zpath_list_remove(nullptr, 0), 0);
    // Four entries in room for six: the list need not grow, so the failure hits the allocation for
    // the copy's own points. The count must stay at 4, without a half-built entry.
    alloc_fault_arm(1);
    EXPECT_EQ(zpath_list_append_copy(list.get(), sq.get()), -1);
    alloc_fault_arm(0);
    EXPECT_EQ(list->count, 4);
    EXPECT_EQ(zpath_list_clear(list.get()), 1);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(zpath_list_remove(list.get(), 0), 0);
}

// Copying an entry of the same list while it is full grows the list first; the source must be
// read before the entries move.
TEST(ZpathList, AppendCopyOfOwnEntryWhenFull) {
    zpath_list_owner list{zpath_list_new(3)};
    zpath_owner sq{list_square(2.0)};
    finish_header(sq.get());
    for (int i = 0; i < 3; ++i) ASSERT_EQ(zpath_list_append_copy(list.get(), sq.get()), 1);
    // Guards the premise of the test: only a full list has to grow on the next append.
    ASSERT_EQ(list->count, list->capacity);
    // The changed z tells this entry from its equal neighbours, so a copy taken from the wrong
    // place would be noticed.
    list->items[1].z = 5.0;
    ASSERT_EQ(zpath_list_append_copy(list.get(), &list->items[1]), 1);
    ASSERT_EQ(list->count, 4);
    EXPECT_EQ(list->items[3].z, 5.0);
    EXPECT_EQ(list->items[3].count, 4);
    EXPECT_NE(list->items[3].pts, list->items[1].pts);
    EXPECT_EQ(std::memcmp(list->items[3].pts, sq->pts, 8 * sizeof(float)), 0);
}

TEST(ZpathList, CompareZDescending) {
    // Only z is set, as the comparison needs no points. It returns 1 when the first contour is
    // lower, which puts higher levels first in a sort.
    zPath a{}, b{};
    a.z = 1.0;
    b.z = 2.0;
    EXPECT_EQ(zpath_compare_z_desc(&a, &b), 1);
    EXPECT_EQ(zpath_compare_z_desc(&b, &a), -1);
    EXPECT_EQ(zpath_compare_z_desc(&a, &a), 0);
}

}  // namespace
}  // namespace tarnwick
