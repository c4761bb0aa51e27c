// Contour records: creation and growth, copies, measures over a table of shapes with
// metamorphic reruns (reversed, moved, scaled), cleaning, point classification and location
// with and without a triangulation index, nearest points and the segment dumps.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cycle/base/error.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/tri_mesh.h"
#include "testkit/shapes.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::add_island;
using testkit::polygon;
using testkit::square;

// Sums the segment lengths of the contour and its islands, the measure behind the length column of
// the shape table. A side 10 square with a side 2 island gives 40 + 8 = 48.
double total_length(const kont2d_contour* k) {
    double sum = 0;
    kont2d_for_each_with_islands(k, [&](const kont2d_contour& c) {
        for (int i = 0; i < c.count; ++i)
            sum += pt2_distance(pt2{c.segments[i].x1, c.segments[i].y1},
                                pt2{c.segments[i].x2, c.segments[i].y2});
        // The walk must carry on through the islands for the expected totals to hold: 40 + 8 + 12
        // = 60 for the square with two of them.
        return true;
    });
    return sum;
}

TEST(Kont2dRecord, CreationCapacitiesAndGrowth) {
    kont2d_owner k(kont2d_new(nullptr, 0));
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->capacity, 3);
    EXPECT_EQ(k->owns_segments, 1);
    EXPECT_EQ(k->z, DBL_MAX);
    // A new contour's box starts inverted, low sides at 1e10 and high sides at -1e10, so the first
    // appended segment sets it. A reset inverts it with DBL_MAX instead, as checked further down.
    EXPECT_EQ(k->xmin, 1e10);
    EXPECT_EQ(k->ymax, -1e10);
    std::vector<int> caps;
    for (int i = 0; i < 7; ++i) {
        // Segment i runs from (i, 0) to (i + 1, 2), so after seven of them the box must span x
        // from 0 to 7 and y up to 2.
        ASSERT_EQ(kont2d_append(k.get(), seg2{1.0 * i, 0, 1.0 * i + 1, 2}), 1);
        caps.push_back(k->capacity);
    }
    // The capacity is recorded after each append, so a step shows when a full array meets one more
    // segment. The steps match growth by half, rounded down: 3 to 4, 4 to 6, 6 to 9.
    EXPECT_EQ(caps, (std::vector<int>{3, 3, 3, 4, 6, 6, 9}));
    EXPECT_EQ(k->xmin, 0.0);
    EXPECT_EQ(k->xmax, 7.0);
    EXPECT_EQ(k->ymax, 2.0);

    // A copy has exactly its count as capacity; a one-segment copy then grows to 2.
    kont2d_owner one(kont2d_new(nullptr, 5));
    ASSERT_EQ(kont2d_append(one.get(), seg2{0, 0, 1, 0}), 1);
    kont2d_owner copy(kont2d_copy(one.get()));
    EXPECT_EQ(copy->capacity, 1);
    ASSERT_EQ(kont2d_append(copy.get(), seg2{1, 0, 1, 1}), 1);
    // Half of a capacity of 1 rounds down to 0, so growth by half alone would leave no room here.
    // The array has to gain at least one place.
    EXPECT_EQ(copy->capacity, 2);

    // Null is answered differently by the two calls: an append has nowhere to put the segment and
    // returns -1, while a reset has nothing to do and reports 1.
    EXPECT_EQ(kont2d_append(nullptr, seg2{}), -1);
    EXPECT_EQ(kont2d_reset(nullptr), 1);
    ASSERT_EQ(kont2d_reset(k.get()), 1);
    EXPECT_EQ(k->count, 0);
    EXPECT_EQ(k->xmin, DBL_MAX);
    EXPECT_EQ(k->xmax, -DBL_MAX);
    kont2d_free(nullptr);
}

TEST(Kont2dRecord, CallersArrayIsUsedButNeverReallocated) {
    std::vector<seg2> storage(2);
    kont2d_contour* k = kont2d_new(storage.data(), 2);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->owns_segments, 0);
    EXPECT_EQ(k->capacity, 2);  // a caller's array keeps the caller's capacity
    ASSERT_EQ(kont2d_append(k, seg2{0, 0, 1, 0}), 1);
    ASSERT_EQ(kont2d_append(k, seg2{1, 0, 1, 1}), 1);
    EXPECT_EQ(k->segments, storage.data());
    EXPECT_EQ(storage[1].y2, 1.0);
    // The third segment does not fit the caller's two places. The contour switches to its own
    // array, takes the two earlier segments along and sets owns_segments, and from here on changes
    // to storage no longer reach it.
    ASSERT_EQ(kont2d_append(k, seg2{1, 1, 0, 0}), 1);  // moves into an owned array
    EXPECT_NE(k->segments, storage.data());
    EXPECT_EQ(k->owns_segments, 1);
    EXPECT_EQ(k->capacity, 3);
    EXPECT_EQ(k->segments[0].x2, 1.0);
    kont2d_free(k);  // frees the owned array only; storage is still ours
}

// One row of the measure table. Area and length cover the contour with its islands, while
// orientation and the box are those of the outer contour alone. Area is signed, so a clockwise
// outer contour has a negative one.
struct shape_case {
    const char* name;
    std::vector<pt2> outer;
    std::vector<std::vector<pt2>> islands;
    double area;
    double length;
    int orientation;
    double xmin, ymin, xmax, ymax;
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const shape_case& c, std::ostream* os) { *os << c.name; }

// Islands are linked in the given order and keep the orientation they come with. To be subtracted
// from the area, they must run opposite to the outer contour.
kont2d_contour* with_islands(const std::vector<pt2>& outer,
                             const std::vector<std::vector<pt2>>& islands) {
    kont2d_contour* k = polygon(outer);
    for (const auto& i : islands) add_island(k, polygon(i));
    return k;
}

kont2d_contour* build(const shape_case& c) { return with_islands(c.outer, c.islands); }

class Kont2dMeasures : public ::testing::TestWithParam<shape_case> {};

TEST_P(Kont2dMeasures, AreaLengthOrientationAndBox) {
    const shape_case& c = GetParam();
    kont2d_owner k(build(c));
    EXPECT_NEAR(kont2d_area(k.get()), c.area, 1e-9);
    EXPECT_NEAR(total_length(k.get()), c.length, 1e-9);
    EXPECT_EQ(kont2d_orientation(k.get()), c.orientation);
    EXPECT_EQ(k->xmin, c.xmin);
    EXPECT_EQ(k->ymin, c.ymin);
    EXPECT_EQ(k->xmax, c.xmax);
    EXPECT_EQ(k->ymax, c.ymax);
    // Until here the box came from the appends. Recomputing it from the segments must give the
    // same values.
    EXPECT_EQ(kont2d_update_bbox(k.get()), 1);
    EXPECT_EQ(k->xmin, c.xmin);
    EXPECT_EQ(k->ymax, c.ymax);
}

TEST_P(Kont2dMeasures, ReversedContourNegatesAreaAndOrientation) {
    const shape_case& c = GetParam();
    kont2d_owner k(build(c));
    ASSERT_EQ(kont2d_reverse(k.get()), 1);
    // The total can only change sign if the islands are turned as well: for the square with one
    // island, 100 - 4 becomes -100 + 4.
    EXPECT_NEAR(kont2d_area(k.get()), -c.area, 1e-9);
    EXPECT_NEAR(total_length(k.get()), c.length, 1e-9);
    // A contour of zero area reports -1 whichever way it runs, so its orientation cannot be
    // negated like the others.
    EXPECT_EQ(kont2d_orientation(k.get()), c.area == 0 ? -1 : -c.orientation);
    // Still a chain: every segment starts where the previous one ends.
    for (int i = 1; i < k->count; ++i) {
        EXPECT_EQ(k->segments[i].x1, k->segments[i - 1].x2);
        EXPECT_EQ(k->segments[i].y1, k->segments[i - 1].y2);
    }
}

TEST_P(Kont2dMeasures, MovedAndScaledContour) {
    const shape_case& c = GetParam();
    kont2d_owner k(build(c));
    // The height is fixed before the move, since the later checks build on it: 2 + 3 = 5 after the
    // move, then 5 * 3 = 15 after scaling.
    kont2d_set_z(k.get(), 2.0);
    kont2d_move(k.get(), 100, -50, 3);
    EXPECT_NEAR(kont2d_area(k.get()), c.area, 1e-9);
    EXPECT_DOUBLE_EQ(k->xmin, c.xmin + 100);
    EXPECT_DOUBLE_EQ(k->ymax, c.ymax - 50);
    EXPECT_EQ(k->z, 5.0);
    // Scaling is about the origin and not about the contour, so the earlier move is scaled too.
    // The unit square's xmax goes from 1 to 101 to 303. Area grows by the square of the factor, 9.
    EXPECT_EQ(kont2d_scale(k.get(), 3.0), 1);
    EXPECT_NEAR(kont2d_area(k.get()), 9 * c.area, 1e-6);
    EXPECT_NEAR(total_length(k.get()), 3 * c.length, 1e-9);
    EXPECT_DOUBLE_EQ(k->xmax, 3 * (c.xmax + 100));
    EXPECT_EQ(k->z, 15.0);
    EXPECT_EQ(kont2d_orientation(k.get()), c.orientation);
    // Islands have to follow the move and the scaling of their parent, height included. The island
    // starting at x = 4 ends up at 3 * 104 = 312.
    if (k->first_island != nullptr) {
        EXPECT_DOUBLE_EQ(k->first_island->segments[0].x1, 3 * (c.islands[0][0].x + 100));
        EXPECT_EQ(k->first_island->z, k->z);
    }
}

// Clockwise islands count negative in the area but add to the length. TwoIslands has 100 - 4 - 9 =
// 87 and 40 + 8 + 12 = 60.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Kont2dMeasures,
    ::testing::Values(
        shape_case{"UnitSquare", square(0, 0, 1), {}, 1.0, 4.0, 1, 0, 0, 1, 1},
        shape_case{"ClockwiseSquare", square(0, 0, 2, false), {}, -4.0, 8.0, -1, 0, 0, 2, 2},
        shape_case{"SquareWithIsland", square(0, 0, 10), {square(4, 4, 2, false)}, 96.0, 48.0, 1,
                   0, 0, 10, 10},
        shape_case{"TwoIslands", square(-5, -5, 10), {square(-4, -4, 2, false), square(1, 1, 3, false)},
                   87.0, 60.0, 1, -5, -5, 5, 5},
        shape_case{"Triangle", {{0, 0}, {4, 0}, {0, 3}}, {}, 6.0, 12.0, 1, 0, 0, 4, 3},
        shape_case{"LShape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, {}, 3.0, 8.0, 1, 0, 0, 2, 2}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(Kont2dRecord, ZeroAreaOrientationAndShortContours) {
    // All three points lie on y = 0, so the last segment runs back over the first two and the area
    // is 0. Orientation has no third value for this and falls to -1.
    kont2d_owner flat(polygon({{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(kont2d_orientation(flat.get()), -1);
    kont2d_owner two(polygon({{0, 0}, {1, 1}}));
    EXPECT_EQ(kont2d_area(two.get()), 0.0);
    EXPECT_EQ(kont2d_area(nullptr), 0.0);
}

TEST(Kont2dRecord, CopyCarriesIslandsButNotSiblings) {
    kont2d_owner k(with_islands(square(0, 0, 10), {square(1, 1, 2, false), square(5, 5, 2, false)}));
    kont2d_contour* sibling = polygon(square(20, 0, 1));
    k->next = sibling;
    sibling->back = k.get();
    k->z = 4.5;
    k->depth = 2;
    kont2d_owner copy(kont2d_copy(k.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->back, nullptr);
    EXPECT_EQ(copy->z, 4.5);
    EXPECT_EQ(copy->depth, 2);
    EXPECT_EQ(copy->closed, 1);
    ASSERT_NE(copy->first_island, nullptr);
    // The islands are duplicated, not shared, so the copy and the original can be changed and
    // freed independently.
    EXPECT_NE(copy->first_island, k->first_island);
    // In an island list the first back link leads to the parent contour and each later one to the
    // island before it. The copy must rebuild these links among its own records.
    EXPECT_EQ(copy->first_island->back, copy.get());
    ASSERT_NE(copy->first_island->next, nullptr);
    EXPECT_EQ(copy->first_island->next->back, copy->first_island);
    EXPECT_EQ(copy->first_island->next->segments[0].x1, 5.0);
    EXPECT_DOUBLE_EQ(kont2d_area(copy.get()), 92.0);
    EXPECT_EQ(kont2d_copy(nullptr), nullptr);
}

TEST(Kont2dRecord, SetZReachesIslandsAndScaleOfUnsetHeightOverflows) {
    kont2d_owner k(with_islands(square(0, 0, 10), {square(1, 1, 2, false)}));
    k->z = kont2d_no_z;
    ASSERT_EQ(kont2d_scale(k.get(), 2.0), 1);
    // Scaling does not treat the unset height specially: it is multiplied like any other, and
    // twice a value of DBL_MAX is infinity. Setting the height afterwards makes it finite again,
    // for the islands too.
    EXPECT_TRUE(std::isinf(k->z));
    EXPECT_EQ(kont2d_set_z(k.get(), 7.0), 1);
    EXPECT_EQ(k->first_island->z, 7.0);
    EXPECT_EQ(kont2d_scale(nullptr, 2.0), 1);
    kont2d_move(nullptr, 1, 1, 1);
}

TEST(Kont2dRecord, CleanMergesCollinearNeighbours) {
    // Three collinear pieces along the bottom, a right angle, a piece doubling back.
    kont2d_owner k(kont2d_new(nullptr, 0));
    for (const seg2& s : {seg2{0, 0, 1, 0}, seg2{1, 0, 2, 0}, seg2{2, 0, 3, 0}, seg2{3, 0, 3, 3},
                          seg2{3, 3, 3, 2}, seg2{3, 2, 0, 0}})
        ASSERT_EQ(kont2d_append(k.get(), s), 1);
    // The three bottom pieces become (0,0)-(3,0). The piece going up to y = 3 and the one coming
    // back to y = 2 become (3,0)-(3,2). The slanted closing segment stays, so six segments become
    // three.
    ASSERT_EQ(kont2d_clean(k.get()), 1);
    ASSERT_EQ(k->count, 3);
    EXPECT_EQ(k->segments[0].x2, 3.0);
    EXPECT_EQ(k->segments[1].y2, 2.0);  // the doubling-back piece was merged into its predecessor
    EXPECT_EQ(k->segments[2].x1, 3.0);
    EXPECT_EQ(k->ymax, 2.0);  // box recomputed
    kont2d_owner one(polygon({{0, 0}}));
    EXPECT_EQ(kont2d_clean(one.get()), 1);
    EXPECT_EQ(one->count, 1);
    EXPECT_EQ(kont2d_clean(nullptr), 1);
}

TEST(Kont2dRecord, ClassifyAndLocateWithoutIndex) {
    kont2d_owner k(with_islands(square(0, 0, 10), {square(2, 2, 2, false), square(6, 6, 2, false)}));
    // The classes are 4 for inside an island, 2 for between contour and islands, 1 for outside and
    // 0 for no contour at all.
    EXPECT_EQ(kont2d_classify_point(k.get(), pt2{7, 7}), 4);
    EXPECT_EQ(kont2d_classify_point(k.get(), pt2{5, 5}), 2);
    EXPECT_EQ(kont2d_classify_point(k.get(), pt2{15, 5}), 1);
    EXPECT_EQ(kont2d_classify_point(nullptr, pt2{5, 5}), 0);
    // Locating tells which contour a point lies on: -1 for the outer one, otherwise the island's
    // position in the list from 0. A point on none of them gives -202, even when it is well
    // inside.
    EXPECT_EQ(kont2d_locate_point(k.get(), pt2{5, 0}), -1);
    EXPECT_EQ(kont2d_locate_point(k.get(), pt2{3, 2}), 0);
    EXPECT_EQ(kont2d_locate_point(k.get(), pt2{8, 7}), 1);
    EXPECT_EQ(kont2d_locate_point(k.get(), pt2{5, 5}), -202);
    EXPECT_EQ(kont2d_locate_point(nullptr, pt2{5, 5}), -202);
}

// The unit square as an index of two triangles: t0 (0, 1, 2) outside, t1 (0, 2, 3) material,
// sharing the diagonal from vertex 0 to vertex 2, which is recorded as contour -1's segment 3.
tri_mesh* diagonal_mesh() {
    tri_mesh* m = tri_mesh_new(2);
    for (const pt2 p : {pt2{0, 0}, pt2{1, 0}, pt2{1, 1}, pt2{0, 1}}) (void)pt2_list_add(m->vertices, p);
    // Vertices are named by position, so they must be in the list first. The three values after
    // them name the neighbour opposite each vertex, -1 for none: the diagonal faces vertex 1 here
    // and vertex 3 in the next triangle. The seventh value is 0 for outside and 1 for material.
    EXPECT_EQ(tri_mesh_add_triangle(m, tri_mesh_triangle_in{0, 1, 2, -1, 1, -1, 0, 0}), 1);
    EXPECT_EQ(tri_mesh_add_triangle(m, tri_mesh_triangle_in{0, 2, 3, -1, -1, 0, 1, 0}), 1);
    const tri_mesh_edge e{0, 1, -1, 3};
    EXPECT_EQ(quad_list_push(m->edges, &e), 0);
    return m;
}

TEST(Kont2dRecord, IndexAnswersClassificationLocationAndArea) {
    kont2d_owner k(polygon(square(0, 0, 1)));
    k->index = diagonal_mesh();
    EXPECT_DOUBLE_EQ(kont2d_area(k.get()), 1.0);  // every triangle, whatever its kind
    EXPECT_EQ(kont2d_classify_point(k.get(), pt2{0.25, 0.75}), 2);
    // This point is inside the square but in the outside triangle. With an index attached, the
    // triangles decide and not the segments.
    EXPECT_EQ(kont2d_classify_point(k.get(), pt2{0.75, 0.25}), 1);
    EXPECT_EQ(kont2d_classify_point(k.get(), pt2{0.5, 0.5}), 1);  // on the edge: outside wins
    // The diagonal is no side of the square. The answer -1 is the contour number recorded on the
    // mesh edge.
    EXPECT_EQ(kont2d_locate_point(k.get(), pt2{0.5, 0.5}), -1);
    (void)error_reset();
    EXPECT_EQ(kont2d_locate_point(k.get(), pt2{5, 5}), -202);
    EXPECT_EQ(error_last_code(), -202);
    EXPECT_EQ(error_last_line(), 7835);
    // The index moves and scales with the contour.
    kont2d_move(k.get(), 1, 1, 0);
    EXPECT_EQ(kont2d_classify_point(k.get(), pt2{1.25, 1.75}), 2);
    ASSERT_EQ(kont2d_scale(k.get(), 2.0), 1);
    EXPECT_DOUBLE_EQ(kont2d_area(k.get()), 4.0);
    EXPECT_EQ(kont2d_classify_point(k.get(), pt2{2.5, 3.5}), 2);
    // The mesh is freed by hand here, and the pointer is cleared so that the contour's owner does
    // not meet a dangling index when it runs at the end of the scope.
    tri_mesh_free(k->index);
    k->index = nullptr;
}

TEST(Kont2dRecord, ParameterOfAPointOnTheContour) {
    kont2d_owner k(polygon(square(0, 0, 4)));
    pt2 p{3, 4};  // a quarter along the third segment
    // The parameter is the segment's index plus the fraction along it. The third segment runs from
    // (4, 4) to (0, 4), so x = 3 gives 2 + 1/4.
    EXPECT_DOUBLE_EQ(kont2d_pt_nearest_segment(k.get(), &p), 2.25);
    EXPECT_EQ(p.x, 3.0);
    EXPECT_EQ(p.y, 4.0);
    pt2 off{1, -0.5};
    EXPECT_DOUBLE_EQ(kont2d_pt_nearest_segment(k.get(), &off), 0.25);
    EXPECT_EQ(off.y, 0.0);  // replaced by the contour's point
    // The point is both input and output: (1, -0.5) is dropped onto the bottom side at (1, 0), a
    // quarter along segment 0.
    pt2 beyond{-3, -3};  // no segment takes it: the nearest start point does
    EXPECT_DOUBLE_EQ(kont2d_pt_nearest_segment(k.get(), &beyond), 0.0);
    EXPECT_EQ(beyond.x, 0.0);
}

TEST(Kont2dRecord, NearestPointOverContourAndIslands) {
    kont2d_owner k(with_islands(square(0, 0, 10), {square(4, 4, 2, false)}));
    pt2 out{};
    // The island's lower side is 0.5 away and the outer contour 3.5, so the island must win.
    ASSERT_EQ(kont2d_nearest_point(pt2{5, 3.5}, k.get(), &out), 1);
    EXPECT_DOUBLE_EQ(out.x, 5.0);
    EXPECT_DOUBLE_EQ(out.y, 4.0);
    ASSERT_EQ(kont2d_nearest_point(pt2{-3, -4}, k.get(), &out), 1);
    EXPECT_DOUBLE_EQ(out.x, 0.0);
    EXPECT_DOUBLE_EQ(out.y, 0.0);
    // The search has a limited reach: the contour exists, but at a distance of 199990 the call
    // reports that nothing was found.
    EXPECT_EQ(kont2d_nearest_point(pt2{200000, 0}, k.get(), &out), 0);
    EXPECT_EQ(kont2d_nearest_point(pt2{0, 0}, nullptr, &out), 0);
}

TEST(Kont2dRecord, RectangleRunsCounterClockwiseFromLowerLeft) {
    // The two corners are given as lower right and upper left. They have to be sorted per axis
    // into (2, 1) and (5, 3) before the sides are laid out.
    kont2d_owner r(kont2d_rectangle(pt2{5, 1}, pt2{2, 3}));
    ASSERT_EQ(r->count, 4);
    EXPECT_EQ(r->segments[0].x1, 2.0);
    EXPECT_EQ(r->segments[0].y1, 1.0);
    EXPECT_EQ(r->segments[0].x2, 5.0);
    EXPECT_EQ(r->segments[2].x2, 2.0);
    EXPECT_EQ(r->segments[3].y2, 1.0);
    // The four sides meet end to end, yet the closed mark and the height are left unset. A caller
    // that needs them has to set them.
    EXPECT_EQ(r->closed, 0);
    EXPECT_EQ(r->z, DBL_MAX);
    EXPECT_DOUBLE_EQ(kont2d_area(r.get()), 6.0);
}

TEST(Kont2dRecord, SegmentDumps) {
    testkit::scratch_dir dir;
    kont2d_owner k(with_islands({{0, 0}, {1, 0}, {0, 1}}, {{{0.1, 0.1}, {0.1, 0.2}, {0.2, 0.1}}}));
    // One line per segment as x1 y1 x2 y2 with six decimals, the outer contour first and then its
    // island.
    EXPECT_EQ(kont2d_dump(k.get(), "k.txt"), 1);
    EXPECT_EQ(testkit::read_file("k.txt"),
              "0.000000 0.000000 1.000000 0.000000\n"
              "1.000000 0.000000 0.000000 1.000000\n"
              "0.000000 1.000000 0.000000 0.000000\n"
              "0.100000 0.100000 0.100000 0.200000\n"
              "0.100000 0.200000 0.200000 0.100000\n"
              "0.200000 0.100000 0.100000 0.100000\n");
    EXPECT_EQ(kont2d_dump(nullptr, "k.txt"), -1);
    EXPECT_EQ(kont2d_dump(k.get(), "missing/dir/k.txt"), -1);
    // Numbered dumps: eight digits and ".kf", the counter only growing on success.
    EXPECT_EQ(kont2d_dump_numbered(k.get()), 1);
    EXPECT_EQ(kont2d_dump_numbered(nullptr), -1);
    EXPECT_EQ(kont2d_dump_numbered(k.get()), 1);
    // The numbering must start at 0, so this holds only if no earlier test in the process wrote a
    // numbered dump. The refused null call in between used up no number, hence 00000001 for the
    // second file.
    const std::string first = testkit::read_file("00000000.kf");
    EXPECT_EQ(first, testkit::read_file("k.txt"));
    EXPECT_EQ(testkit::read_file("00000001.kf"), first);
}

TEST(Kont2dRecord, Switches) {
    // Both switches outlive a single test, so the zeros expected here depend on earlier tests
    // having put them back, as this one does at its end.
    EXPECT_EQ(kont2d_get_exact_read(), 0);
    EXPECT_EQ(kont2d_get_nocheck(), 0);
    // Any nonzero value is stored as 1, and the setter returns the stored value: 5 gives 1 and 0
    // gives 0.
    EXPECT_EQ(kont2d_set_exact_read(5), 1);
    EXPECT_EQ(kont2d_get_exact_read(), 1);
    EXPECT_EQ(kont2d_set_exact_read(0), 0);
    kont2d_set_nocheck(-3);
    EXPECT_EQ(kont2d_get_nocheck(), 1);
    kont2d_set_nocheck(0);
    EXPECT_EQ(kont2d_get_nocheck(), 0);
}

}  // namespace
}  // namespace tarnwick
