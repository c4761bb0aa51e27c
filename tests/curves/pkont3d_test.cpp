// 3D profile contours: growth and boxes, merging of collinear neighbours, the text dumps,
// clipping against a region with an island, end matching and the triangle numbering of tags.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "curves/offs3d.h"
#include "curves/pkont3d.h"
#include "testkit/geom_kit.h"
#include "testkit/numbered_model.h"
#include "geom/kont2d.h"
#include "geom/trilist.h"
#include "geom/model.h"
#include "testkit/shapes.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {


// Each vector is its segment's end point at z = 9, so a test can tell which segment a vector came
// from. The contour starts with a capacity of 2, so longer paths also go through the growth.
pkont3d_owner pk_polyline(const std::vector<vec3>& pts, std::int32_t first = 7, std::int32_t second = 1) {
    pkont3d_owner pk(pkont3d_new(2));
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const vec3 &a = pts[i - 1], &b = pts[i];
        EXPECT_GE(pkont3d_add(pk.get(), seg3{a.x, a.y, a.z, b.x, b.y, b.z}, vec3{b.x, b.y, 9}, first, second), 0);
    }
    return pk;
}

kont2d_owner pk_square(double x0, double y0, double side, bool clockwise = false) {
    return kont2d_owner(testkit::polygon(testkit::square(x0, y0, side, !clockwise)));
}

TEST(Pkont3d, GrowthTagsAndBox) {
    pkont3d_owner pk(pkont3d_new(0));
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->capacity, 2);
    // An empty contour has its box inside out, the minimum at DBL_MAX and the maximum at -DBL_MAX,
    // so that the first segment added replaces both whatever its coordinates are.
    EXPECT_EQ(pk->box_min.x, DBL_MAX);
    EXPECT_EQ(pk->box_max.z, -DBL_MAX);
    std::vector<int> capacities;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pkont3d_add(pk.get(), seg3{double(i), 0, 1, double(i + 1), -double(i), 2}, vec3{}, -1, -1), i);
        capacities.push_back(pk->capacity);
    }
    // Growth is by half, rounded down: 2 + 1 = 3, 3 + 1 = 4, 4 + 2 = 6. The capacity is noted
    // after the add, so the third add already shows 3.
    EXPECT_EQ(capacities, (std::vector<int>{2, 2, 3, 4, 6}));
    EXPECT_EQ(pk->first_tags[4], -1);
    EXPECT_DOUBLE_EQ(pk->box_min.y, -4);
    EXPECT_DOUBLE_EQ(pk->box_max.x, 5);
    EXPECT_DOUBLE_EQ(pk->boxes[3].ymin, -3);
    EXPECT_DOUBLE_EQ(pk->boxes[3].zmax, 2);
    EXPECT_EQ(pkont3d_add_checked(pk.get(), seg3{}, vec3{}, 0, 0), 1);
    EXPECT_EQ(pkont3d_add(nullptr, seg3{}, vec3{}, 0, 0), -1);
    EXPECT_EQ(pkont3d_add_checked(nullptr, seg3{}, vec3{}, 0, 0), -1);
    // Writing to a segment directly leaves the stored boxes as they were, so pkont3d_update_boxes
    // has to run before they are used again.
    pk->segments[0].x1 = -10;
    EXPECT_EQ(pkont3d_update_boxes(pk.get()), 1);
    EXPECT_DOUBLE_EQ(pk->box_min.x, -10);
    EXPECT_EQ(pkont3d_reset(pk.get()), 1);
    EXPECT_EQ(pk->count, 0);
    EXPECT_EQ(pkont3d_update_boxes(pk.get()), 0);
    EXPECT_EQ(pkont3d_reset(nullptr), 0);
}

// first and end bound the range to merge, with end exclusive: in TailBehindTheRangeKept the range
// 0 to 7 covers segments 0 to 6, and segments 7 and 8 stay as they are.
struct merge_case {
    std::string name;
    std::vector<vec3> pts;
    int first, end;   // end -1: the count
    int count;        // after merging
};

void PrintTo(const merge_case& c, std::ostream* os) { *os << c.name; }

class Pkont3dMerge : public testing::TestWithParam<merge_case> {};

TEST_P(Pkont3dMerge, Counts) {
    const merge_case& c = GetParam();
    pkont3d_owner pk = pk_polyline(c.pts);
    const seg3 last = pk->segments[pk->count - 1];
    pkont3d_merge_collinear(pk.get(), c.first, c.end < 0 ? pk->count : c.end);
    EXPECT_EQ(pk->count, c.count);
    // The path is kept: connected, the same start and the same last segment.
    EXPECT_DOUBLE_EQ(pk->segments[0].x1, c.pts[0].x);
    for (int i = 1; i < pk->count; ++i) EXPECT_DOUBLE_EQ(pk->segments[i].x1, pk->segments[i - 1].x2);
    EXPECT_DOUBLE_EQ(pk->segments[pk->count - 1].x1, last.x1);
    EXPECT_DOUBLE_EQ(pk->segments[pk->count - 1].y2, last.y2);
}

std::vector<vec3> straight(int n) {
    std::vector<vec3> p;
    for (int i = 0; i <= n; ++i) p.push_back(vec3{double(i), 0, 0});
    return p;
}

// Five segments are too few to be merged. With more, the last segment of the range stays separate,
// which fixes the path's end: six straight ones become 0..4 merged plus 5. FromIndexTwo keeps 0
// and 1, merges 2..7 and keeps 8, which makes four. CornerKept merges the three along x, then
// three of the four along y, and keeps the last, which makes three.
INSTANTIATE_TEST_SUITE_P(
    Curves, Pkont3dMerge,
    testing::Values(merge_case{"FiveSegmentsUntouched", straight(5), 0, -1, 5},
                    merge_case{"SixIntoTwoLastKept", straight(6), 0, -1, 2},
                    merge_case{"FromIndexTwo", straight(9), 2, -1, 4},
                    merge_case{"TailBehindTheRangeKept", straight(9), 0, 7, 4},
                    merge_case{"CornerKept",
                               {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 3, 0}, {3, 4, 0}},
                               0, -1, 3}),
    [](const testing::TestParamInfo<merge_case>& i) { return i.param.name; });

TEST(Pkont3d, MergeKeepsDifferentTags) {
    pkont3d_owner pk = pk_polyline(straight(8));
    // Neighbours merge only when their tags agree as well as their direction, so changing one tag
    // breaks the straight run in two.
    pk->second_tags[3] = -1;
    pkont3d_merge_collinear(pk.get(), 0, pk->count);
    // 0..2 merge, 3 stands alone, 4..6 merge, 7 is the last.
    EXPECT_EQ(pk->count, 4);
    EXPECT_DOUBLE_EQ(pk->segments[0].x2, 3);
    EXPECT_EQ(pk->second_tags[1], -1);
    EXPECT_DOUBLE_EQ(pk->vectors[0].x, 3);  // the vector of the segment it took over
}

TEST(Pkont3d, DumpsAsText) {
    testkit::scratch_dir dir;
    pkont3d_owner pk(pkont3d_new(2));
    (void)pkont3d_add(pk.get(), seg3{1, 2, 3, 4.5, 5.25, -6}, vec3{0.1234, 7, 8}, 12, -3);
    ASSERT_EQ(pkont3d_dump(pk.get(), "a.pko"), 1);
    EXPECT_EQ(testkit::read_file("a.pko"), "1.000 2.000 3.000 4.500 5.250 -6.000 0.123 7.000 8.000 12  -3\n");
    EXPECT_EQ(pkont3d_dump(nullptr, "b.pko"), -1);
    EXPECT_EQ(pkont3d_dump(pk.get(), "no/such/dir/c.pko"), -1);
}

TEST(Pkont3d, NumberedDumpsOnlyWithTheDebugSwitch) {
    testkit::scratch_dir dir;
    // The switch is read once and then kept for the process, so an earlier test may have fixed it
    // as off. The test is then skipped, not failed.
    if (!testkit::debug_log_in(dir)) GTEST_SKIP() << "debug switch already read as off in this process";
    pkont3d_owner pk = pk_polyline(straight(2));
    ASSERT_EQ(pkont3d_dump_numbered(pk.get()), 1);
    ASSERT_EQ(pkont3d_dump_numbered(pk.get()), 1);
    EXPECT_FALSE(testkit::read_file("00000000.pko").empty());
    EXPECT_FALSE(testkit::read_file("00000001.pko").empty());
}

TEST(Pkont3d, NoNumberedDumpWithoutTheSwitch) {
    testkit::scratch_dir dir;
    // The variable has to name a missing file before the switch is first read in this process,
    // because the answer is kept from then on.
    setenv("TARNWICK_DEBUG_SWITCH", (dir.path() + "/none.info").c_str(), 1);
    if (debug_enabled() != 0) GTEST_SKIP() << "debug switch already read as on in this process";
    pkont3d_owner pk = pk_polyline(straight(2));
    EXPECT_EQ(pkont3d_dump_numbered(pk.get()), 1);
    EXPECT_TRUE(testkit::read_file("00000000.pko").empty());
}

TEST(Pkont3d, ContainsPointAndMatchEnd) {
    pkont3d_owner pk = pk_polyline({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}});
    EXPECT_EQ(pkont3d_contains_point(pt2{2, 2}, pk.get()), 1);
    EXPECT_EQ(pkont3d_contains_point(pt2{5, 2}, pk.get()), 0);
    pkont3d_owner empty(pkont3d_new(2));
    EXPECT_EQ(pkont3d_contains_point(pt2{0, 0}, empty.get()), 0);
    vec3 v{};
    std::int32_t a = 0, b = 0;
    // The point is 0.000001 off the corner (4, 4) and still matches. The call hands out the vector
    // (4, 4, 9) of the segment ending there and its tags; without a match it sets the vector to
    // zero and both tags to -1, so old values do not survive.
    EXPECT_EQ(pkont3d_match_end(&v, pk.get(), pt2{4, 4.000001}, &a, &b), 1);
    EXPECT_DOUBLE_EQ(v.x, 4);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(pkont3d_match_end(&v, pk.get(), pt2{2, 2}, &a, &b), 0);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
    EXPECT_DOUBLE_EQ(v.z, 0);
}

// Clipping against a region 0..10 with the island 4..6.
class Pkont3dClip : public testing::Test {
protected:
    void SetUp() override {
        region_ = pk_square(0, 0, 10);
        // release passes the island to the region, which holds it from then on. The island is
        // built with the opposite direction to the outer contour.
        kont2d_append_island(region_.get(), pk_square(4, 4, 2, true).release());
        // The region's z of 5 differs from the heights of the paths, so the tests can see that a
        // clipped path takes its height from its own first point and not from the region.
        region_->z = 5;
    }
    kont2d_owner region_;
};

TEST_F(Pkont3dClip, InsideKeptWhole) {
    pkont3d_owner pk = pk_polyline({{1, 1, 2}, {3, 1, 3}, {3, 3, 4}});
    ASSERT_EQ(pkont3d_from_kont2d(region_.get(), pk.get()), 1);
    ASSERT_EQ(pk->count, 2);
    EXPECT_DOUBLE_EQ(pk->segments[1].x2, 3);
    EXPECT_DOUBLE_EQ(pk->segments[1].z2, 2);  // at the height of the first point
    EXPECT_EQ(pk->first_tags[1], 7);
    EXPECT_DOUBLE_EQ(pk->vectors[1].z, 9);
}

TEST_F(Pkont3dClip, OutsideEmptied) {
    pkont3d_owner pk = pk_polyline({{11, 1, 0}, {15, 1, 0}, {15, -5, 0}});
    ASSERT_EQ(pkont3d_from_kont2d(region_.get(), pk.get()), 1);
    EXPECT_EQ(pk->count, 0);
}

TEST_F(Pkont3dClip, CrossingTwiceKeepsTheInnerPart) {
    pkont3d_owner pk = pk_polyline({{-2, 2, 1}, {12, 2, 1}});
    ASSERT_EQ(pkont3d_from_kont2d(region_.get(), pk.get()), 1);
    ASSERT_EQ(pk->count, 1);
    EXPECT_DOUBLE_EQ(pk->segments[0].x1, 0);
    EXPECT_DOUBLE_EQ(pk->segments[0].x2, 10);
    // The ends at x = 0 and x = 10 are made by the clipping and are not end points of the path
    // that was put in, so there is no tag or vector to carry over.
    EXPECT_EQ(pk->first_tags[0], -1);  // ends at a crossing
    EXPECT_DOUBLE_EQ(pk->vectors[0].z, 0);
}

TEST_F(Pkont3dClip, IslandPiecesDropped) {
    // Through the island: only the outer contour splits, so the piece over the island runs
    // from the left edge to the right edge, its midpoint lies in the island and it drops.
    pkont3d_owner through = pk_polyline({{-1, 5, 0}, {11, 5, 0}});
    ASSERT_EQ(pkont3d_from_kont2d(region_.get(), through.get()), 1);
    EXPECT_EQ(through->count, 0);
    // Ending inside the island: the island holds the midpoint of the only piece.
    pkont3d_owner into = pk_polyline({{5, 5.5, 0}, {5, 4.5, 0}, {5.5, 4.5, 0}});
    ASSERT_EQ(pkont3d_from_kont2d(region_.get(), into.get()), 1);
    EXPECT_EQ(into->count, 0);
    // Two pieces of a closed path around the island chain into one closed loop.
    pkont3d_owner ring = pk_polyline({{3, 3, 0}, {7, 3, 0}, {7, 7, 0}, {3, 7, 0}, {3, 3, 0}});
    ASSERT_EQ(pkont3d_from_kont2d(region_.get(), ring.get()), 1);
    // The sides lie at 3 and 7, one unit clear of the island and three inside the outer edge.
    // Nothing is cut, and the four segments put in come out again.
    EXPECT_EQ(ring->count, 4);
}

TEST_F(Pkont3dClip, NothingToClip) {
    pkont3d_owner pk = pk_polyline({{-2, 2, 1}, {12, 2, 1}});
    EXPECT_EQ(pkont3d_from_kont2d(nullptr, pk.get()), 1);
    EXPECT_EQ(pk->count, 1);
    pkont3d_owner empty(pkont3d_new(2));
    EXPECT_EQ(pkont3d_from_kont2d(region_.get(), empty.get()), 1);
}

// A model of four triangles and two parts of two and three triangles.
class Pkont3dNumbering : public testing::Test, protected testkit::numbered_model {};

TEST_F(Pkont3dNumbering, RunningNumbers) {
    // The running numbers start at 0: the model's four triangles take 0 to 3, the first part's two
    // 4 and 5, the second part's three 6 to 8. Tag 2 on surface 1 gives 4 + 2 - 1 = 5, and tag -3
    // on surface 2 gives 6 + 3 - 1 = 8, with the sign dropped. offs3d_surface_of_index goes the
    // other way, so 9 is past the end, and a negative index comes back unchanged.
    EXPECT_EQ(pkont3d_triangle_number(&data_, &surface_, &params_, nullptr, 0, 1), 2);
    EXPECT_EQ(pkont3d_triangle_number(&data_, &surface_, &params_, nullptr, 1, 2), 5);
    EXPECT_EQ(pkont3d_triangle_number(&data_, &surface_, &params_, nullptr, 2, -3), 8);
    EXPECT_EQ(pkont3d_triangle_number(&data_, &surface_, &params_, nullptr, 0, -4), 6);  // edge table
    EXPECT_EQ(pkont3d_triangle_number(&data_, &surface_, &params_, nullptr, -1, 1), -1);
    EXPECT_EQ(offs3d_surface_of_index(&model_, 2), 0);
    EXPECT_EQ(offs3d_surface_of_index(&model_, 5), 1);
    EXPECT_EQ(offs3d_surface_of_index(&model_, 8), 2);
    EXPECT_EQ(offs3d_surface_of_index(&model_, 9), -1);
    EXPECT_EQ(offs3d_surface_of_index(&model_, -5), -5);
    params_.numbering = 0;
    EXPECT_EQ(pkont3d_triangle_number(&data_, &surface_, &params_, nullptr, 2, 1), 0);
}

TEST_F(Pkont3dNumbering, TagsFromTheFirstIndexOn) {
    pkont3d_owner pk = pk_polyline(straight(4), 1, 2);
    pk->first_tags[0] = 0;
    pk->first_tags[2] = -2;
    offs3d_result result{pk.get(), nullptr, nullptr, nullptr};
    EXPECT_EQ(pkont3d_number_triangles(&data_, &surface_, &params_, &result, 1), 1);
    EXPECT_EQ(pk->first_tags[0], 0);   // before the first index
    EXPECT_EQ(pk->first_tags[1], 5);
    EXPECT_EQ(pk->first_tags[2], -2);  // negative tags stay
    EXPECT_EQ(pk->first_tags[3], 5);
}

TEST_F(Pkont3dNumbering, SurfaceChangeNeedsAMarkedSurface) {
    pkont3d_owner pk = pk_polyline(straight(1), 0, 1);
    offs3d_result result{pk.get(), nullptr, nullptr, nullptr};
    // The marked surface is global state. The test sets its own value first and puts 0 back at the
    // end, so that later tests do not inherit the mark.
    trisort_marked_surface_set(0);
    EXPECT_EQ(offs3d_same_surface_changed(&data_, &surface_, &params_, &result, 1, 1), 0);
    trisort_marked_surface_set(1);
    // The segment's tags 0 and 1 place it on surface 0, so it counts as changed when compared with
    // surface 1 and as unchanged when compared with surface 0.
    EXPECT_EQ(offs3d_same_surface_changed(&data_, &surface_, &params_, &result, 1, 1), 1);
    EXPECT_EQ(offs3d_same_surface_changed(&data_, &surface_, &params_, &result, 0, 1), 0);
    // A boundary end is passed over: the fallback list's last entry counts, none gives 0.
    pk->second_tags[0] = offs3d_boundary_tag;
    EXPECT_EQ(offs3d_same_surface_changed(&data_, &surface_, &params_, &result, 1, 1), 0);
    pkont3d_owner fallback = pk_polyline(straight(1), 2, 3);
    // The fallback's tags 2 and 3 place it on surface 2, which differs from 1 but not from 2.
    // result holds plain pointers, so both contour owners must outlive its use.
    result.fallback = fallback.get();
    EXPECT_EQ(offs3d_same_surface_changed(&data_, &surface_, &params_, &result, 1, 1), 1);
    EXPECT_EQ(offs3d_same_surface_changed(&data_, &surface_, &params_, &result, 2, 1), 0);
    trisort_marked_surface_set(0);
}

}  // namespace
}  // namespace tarnwick
