// Open contour chains: splitting a 3D offset result into chains with their sides, handing out
// the nearest chain (closed ones cut open at the nearest point), chain growth, and the grid and
// segment helpers of the trace.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "curves/open_chain.h"
#include "curves/pkont3d.h"
#include "geom/grid.h"

namespace tarnwick {
namespace {


// Appends the polyline with the given second tag; the vector is the end point lifted to z 5.
void add_path(pkont3d* pk, const std::vector<pt2>& pts, std::int32_t second_tag) {
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const pt2 a = pts[i - 1], b = pts[i];
        (void)pkont3d_add(pk, seg3{a.x, a.y, 0, b.x, b.y, 0}, vec3{b.x, b.y, 5}, 0, second_tag);
    }
}

const std::vector<pt2> closed_square{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
const std::vector<pt2> open_line{{10, 0}, {12, 0}, {14, 0}};

TEST(OpenChain, TwoCurvesTwoChainsWithDefaultSide) {
    pkont3d_owner pk(pkont3d_new(8));
    add_path(pk.get(), closed_square, 0);
    add_path(pk.get(), open_line, 0);
    chainset_owner set(chainset_new(1.5, 4, 2));
    chainset_default_side_set(-1);
    ASSERT_EQ(chainset_from_contours(set.get(), pk.get()), 1);
    chainset_default_side_set(1);
    ASSERT_EQ(set->count, 2);
    EXPECT_EQ(set->chains[0].count, 4);
    EXPECT_EQ(set->chains[1].count, 2);
    EXPECT_EQ(set->chains[0].side, -1);
    EXPECT_EQ(set->chains[1].active, 1);
    // Second tags 0 give zero attributes.
    EXPECT_DOUBLE_EQ(set->chains[0].attributes[1].z, 0);
    EXPECT_EQ(chainset_default_side(), 1);
}

TEST(OpenChain, SideFromTheReferencePoint) {
    pkont3d_owner pk(pkont3d_new(8));
    // Tagged segments whose vectors (the contact points) lie left of the direction: side -1.
    (void)pkont3d_add(pk.get(), seg3{0, 0, 0, 1, 0, 0}, vec3{0.5, 1, 0}, 3, 1);
    (void)pkont3d_add(pk.get(), seg3{1, 0, 0, 2, 0, 0}, vec3{1.5, 1, 0}, 3, 1);
    // A second curve without tags keeps the reference of the first, which lies to its right.
    (void)pkont3d_add(pk.get(), seg3{0, 2, 0, 2, 2, 0}, vec3{}, 0, 0);
    chainset_owner set(chainset_new(0, 4, 1));
    ASSERT_EQ(chainset_from_contours(set.get(), pk.get()), 1);
    ASSERT_EQ(set->count, 2);
    EXPECT_EQ(set->chains[0].side, -1);
    EXPECT_EQ(set->chains[1].side, 1);
    EXPECT_DOUBLE_EQ(set->chains[0].attributes[1].x, 1.5);
}

TEST(OpenChain, FullSetAndBadCapacities) {
    pkont3d_owner pk(pkont3d_new(8));
    add_path(pk.get(), closed_square, 0);
    add_path(pk.get(), open_line, 0);
    chainset_owner one(chainset_new(0, 1, 4));
    EXPECT_EQ(chainset_from_contours(one.get(), pk.get()), chainset_full);
    EXPECT_EQ(one->count, 1);  // the chains made so far stay
    EXPECT_EQ(chainset_new(0, 0, 4), nullptr);
    chainset_owner no_segments(chainset_new(0, 2, 0));
    EXPECT_EQ(chainset_from_contours(no_segments.get(), pk.get()), -1);
}

TEST(OpenChain, AppendGrowsTwicePlusTen) {
    chainset_owner set(chainset_new(0, 1, 1));
    pkont3d_owner pk(pkont3d_new(2));
    add_path(pk.get(), {{0, 0}, {1, 0}}, 1);
    ASSERT_EQ(chainset_from_contours(set.get(), pk.get()), 1);
    chain& c = set->chains[0];
    EXPECT_EQ(c.capacity, 1);
    EXPECT_EQ(chain_append(&c, seg2{1, 0, 2, 0}, vec3{}), 1);
    EXPECT_EQ(c.capacity, 12);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(chain_append(&c, seg2{}, vec3{}), 1);
    EXPECT_EQ(c.capacity, 34);
    EXPECT_EQ(chain_append(nullptr, seg2{}, vec3{}), -1);
}

TEST(OpenChain, NearestChainsHandedOutOnce) {
    pkont3d_owner pk(pkont3d_new(8));
    add_path(pk.get(), closed_square, 1);
    add_path(pk.get(), open_line, 1);
    chainset_owner set(chainset_new(0, 4, 4));
    ASSERT_EQ(chainset_from_contours(set.get(), pk.get()), 1);
    EXPECT_EQ(chainset_nearest_chain(set.get(), pt2{11, 1}), 1);
    // The open chain comes back unchanged.
    EXPECT_EQ(set->chains[1].count, 2);
    EXPECT_DOUBLE_EQ(set->chains[1].segments[0].x1, 10);
    EXPECT_EQ(chainset_nearest_chain(set.get(), pt2{11, 1}), 0);
    EXPECT_EQ(chainset_nearest_chain(set.get(), pt2{11, 1}), -1);
}

TEST(OpenChain, ClosedChainCutOpenAtTheNearestPoint) {
    pkont3d_owner pk(pkont3d_new(8));
    add_path(pk.get(), closed_square, 1);
    chainset_owner set(chainset_new(0, 2, 4));
    ASSERT_EQ(chainset_from_contours(set.get(), pk.get()), 1);
    ASSERT_EQ(chainset_nearest_chain(set.get(), pt2{5, 1}), 0);
    const chain& c = set->chains[0];
    ASSERT_EQ(c.count, 5);
    EXPECT_DOUBLE_EQ(c.segments[0].x1, 4);
    EXPECT_DOUBLE_EQ(c.segments[0].y1, 1);
    EXPECT_DOUBLE_EQ(c.segments[4].x2, 4);
    EXPECT_DOUBLE_EQ(c.segments[4].y2, 1);
    // The attribute at the cut is interpolated a quarter of the way along segment 1,
    // between the attributes (4, 4) of segment 1 and (0, 4) of segment 2.
    EXPECT_DOUBLE_EQ(c.attributes[0].x, 0.75 * 4 + 0.25 * 0);
    EXPECT_DOUBLE_EQ(c.attributes[0].y, 4);
    EXPECT_EQ(c.active, 0);
}

TEST(OpenChain, CutAtAVertexLeavesNoZeroLengthPiece) {
    pkont3d_owner pk(pkont3d_new(8));
    add_path(pk.get(), closed_square, 1);
    chainset_owner set(chainset_new(0, 2, 4));
    ASSERT_EQ(chainset_from_contours(set.get(), pk.get()), 1);
    ASSERT_EQ(chainset_nearest_chain(set.get(), pt2{5, 5}), 0);
    const chain& c = set->chains[0];
    ASSERT_EQ(c.count, 4);
    EXPECT_DOUBLE_EQ(c.segments[0].x1, 4);
    EXPECT_DOUBLE_EQ(c.segments[0].y1, 4);
    EXPECT_DOUBLE_EQ(c.segments[3].x2, 4);
    EXPECT_DOUBLE_EQ(c.segments[3].y2, 4);
    for (int i = 0; i < c.count; ++i) EXPECT_GT(std::hypot(c.segments[i].x2 - c.segments[i].x1, c.segments[i].y2 - c.segments[i].y1), 1);
}

TEST(OpenChain, SegmentHelpers) {
    seg2 s[4] = {{0, 0, 1, 0}, {1, 0, 1, 0.000001}, {1, 0, 1, 1}, {1, 1, 1, 1}};
    vec3 a[4] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    EXPECT_EQ(segments_drop_zero_length(s, 4, a), 2);
    EXPECT_DOUBLE_EQ(a[1].x, 3);
    const seg3 t[3] = {{0, 0, 0, 4, 0, 9}, {4, 0, 0, 4, 4, 0}, {0, 3, 0, 4, 3, 0}};
    int index = -1;
    EXPECT_DOUBLE_EQ(segments_nearest(t, 3, pt2{3, 2}, &index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_DOUBLE_EQ(segments_nearest(t, 0, pt2{3, 2}, &index), 0);
    pkont3d_owner pk(pkont3d_new(4));
    for (const seg3& x : t) (void)pkont3d_add(pk.get(), x, vec3{}, 0, 0);
    // The end (4.005, 3) lies 0.005 from segment 1, which runs along the tested segment.
    EXPECT_EQ(pkont3d_near_segment_test(pk.get(), 0, 3, seg3{4.005, 1, 0, 4.005, 3, 0}, 0.01), 1);
    EXPECT_EQ(pkont3d_near_segment_test(pk.get(), 0, 3, seg3{4.005, 1, 0, 4.005, 3, 0}, 0.001), 0);
    // Segment 2 is the nearest to (2, 3.005) and runs across the tested one.
    EXPECT_EQ(pkont3d_near_segment_test(pk.get(), 0, 3, seg3{2, 5, 0, 2, 3.005, 0}, 0.01), 0);
    EXPECT_EQ(pkont3d_near_segment_test(pk.get(), 2, 2, seg3{4.005, 1, 0, 4.005, 3, 0}, 0.01), 0);
}

TEST(OpenChain, SeggridFillSpreadsAZeroWidth) {
    bucket_grid_owner grid(bucket_grid_new(2, 3, 4));
    const seggrid_header header{2, 5, 0, 5, 10};
    const seggrid_box boxes[2] = {{5, 0, 5, 1, 0}, {5, 6, 5, 10, 1}};
    ASSERT_EQ(seggrid_fill(grid.get(), &header, boxes, 0.5), 1);
    EXPECT_DOUBLE_EQ(grid->cell_width, 1e-6 / 3);
    EXPECT_DOUBLE_EQ(grid->cell_height, 5);
    // The margin reaches across every column; in y box 0 stays in row 0 (1.5 / 5 truncates).
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(grid->cells[0][column].count, 1);
        EXPECT_EQ(grid->cells[0][column].items[0], 0);
        EXPECT_EQ(grid->cells[1][column].count, 1);
        EXPECT_EQ(grid->cells[1][column].items[0], 1);
        EXPECT_EQ(grid->cells[0][column].capacity, 1);  // shrunk to the count
    }
    EXPECT_EQ(seggrid_fill(grid.get(), &header, nullptr, 0.5), -1);
}

}  // namespace
}  // namespace tarnwick
