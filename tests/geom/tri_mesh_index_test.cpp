// The triangulation index of a square with a square island: class values on and off the
// contours, boundary location, boundary crossings of segments, area, moving and scaling with
// the contour; neighbour linking and the adjacency test on small hand-made meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "cycle/base/error.h"
#include "geom/kont2d.h"
#include "testkit/shapes.h"
#include "geom/tri_mesh.h"

namespace tarnwick {
namespace {

using testkit::add_island;
using testkit::polygon;
using testkit::square;

// A 10 x 10 square (vertices 4 .. 7 of the mesh) with the island 3 .. 5 (vertices 8 .. 11,
// clockwise from (3, 3)), its index attached; the index is freed before the contour.
class SquareWithIsland : public ::testing::Test {
protected:
    void SetUp() override {
        k_ = polygon(square(0, 0, 10));
        add_island(k_, polygon(square(3, 3, 2, false)));
        k_->index = tri_mesh_from_kont2d(k_);
        ASSERT_NE(k_->index, nullptr);
    }
    void TearDown() override {
        (void)tri_mesh_free(k_->index);
        k_->index = nullptr;
        kont2d_free(k_);
    }
    [[nodiscard]] const tri_mesh* mesh() const { return k_->index; }

    kont2d_contour* k_ = nullptr;
};

struct point_case {
    const char* name;
    pt2 p;
    int mesh_class;     // tri_mesh_classify_point
    int contour_class;  // kont2d_classify_point with the index
    int located;        // kont2d_locate_point: -1 outer, 0 island, -202 none; away from the
                        // boundary it depends on the diagonals: not_checked
};

constexpr int not_checked = 1000;

void PrintTo(const point_case& c, std::ostream* os) { *os << c.name; }

class SquareIslandPoints : public SquareWithIsland,
                           public ::testing::WithParamInterface<point_case> {};

TEST_P(SquareIslandPoints, ClassAndLocation) {
    const point_case& c = GetParam();
    EXPECT_EQ(tri_mesh_classify_point(mesh(), c.p), c.mesh_class);
    EXPECT_EQ(kont2d_classify_point(k_, c.p), c.contour_class);
    if (c.located != not_checked) {
        EXPECT_EQ(kont2d_locate_point(k_, c.p), c.located);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SquareIslandPoints,
    ::testing::Values(point_case{"OnTheContour", {0, 5}, 3, 1, -1},
                      point_case{"OnTheContourTop", {7, 10}, 3, 1, -1},
                      point_case{"OnTheIslandBoundary", {3, 4}, 6, 2, 0},
                      point_case{"OnTheIslandTop", {4.5, 5}, 6, 2, 0},
                      point_case{"InsideTheIsland", {4, 4.2}, 4, 4, not_checked},
                      point_case{"InTheMaterial", {1, 1.5}, 2, 2, not_checked},
                      point_case{"InTheFrameOutside", {-0.5, 5}, 1, 1, not_checked},
                      point_case{"BeyondTheFrame", {-20, -20}, 1, 1, -202}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(SquareWithIsland, BeyondTheFrameIsLocatedNowhere) {
    double u = 0, v = 0, w = 0;
    EXPECT_EQ(tri_mesh_locate(mesh(), pt2{-20, -20}, &u, &v, &w), -1);
    const std::int32_t t = tri_mesh_locate(mesh(), pt2{1, 1}, &u, &v, &w);
    ASSERT_GE(t, 0);
    EXPECT_EQ(tri_mesh_triangle_contains(pt2{1, 1}, mesh(), t), 1);
    EXPECT_NEAR(u + v + w, 1.0, 1e-12);
}

struct crossing_case {
    const char* name;
    seg2 s;
    int result;
    std::vector<int> vertices;  // the crossed edge's vertex indices, sorted
    int kinds;                  // sum of the kinds of the two triangles
};

void PrintTo(const crossing_case& c, std::ostream* os) { *os << c.name; }

class SquareIslandCrossings : public SquareWithIsland,
                              public ::testing::WithParamInterface<crossing_case> {};

TEST_P(SquareIslandCrossings, EdgeAndTriangles) {
    const crossing_case& c = GetParam();
    std::int32_t t = -9, n = -9, i = -9, j = -9;
    ASSERT_EQ(tri_mesh_boundary_crossing(mesh(), c.s, &t, &n, &i, &j), c.result);
    if (c.result != 1) return;
    std::vector<int> ends{i, j};
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, c.vertices);
    EXPECT_EQ(tri_mesh_adjacent(t, n, mesh()), 1);
    EXPECT_EQ(mesh()->triangles[t].kind + mesh()->triangles[n].kind, c.kinds);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SquareIslandCrossings,
    ::testing::Values(crossing_case{"InsideTheMaterial", {1, 1, 2, 8}, 0, {}, 0},
                      crossing_case{"OutsideOnly", {-0.5, 1, -0.5, 8}, 0, {}, 0},
                      crossing_case{"OutThroughTheBottom", {6, 1, 6.5, -0.7}, 1, {4, 5}, 1},
                      crossing_case{"InThroughTheLeftSide", {-0.6, 8, 2, 9}, 1, {4, 7}, 1},
                      crossing_case{"IntoTheIsland", {1, 4, 4, 4.2}, 1, {8, 9}, 3},
                      crossing_case{"OutOfTheIslandUpwards", {4.5, 4.5, 4.2, 9}, 1, {9, 10}, 3}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(SquareWithIsland, CrossingWithoutIndex) {
    std::int32_t t = 0, n = 0, i = 0, j = 0;
    EXPECT_EQ(tri_mesh_boundary_crossing(nullptr, seg2{0, 0, 1, 1}, &t, &n, &i, &j), 0);
}

TEST_F(SquareWithIsland, AreaMoveAndScaleFollowTheContour) {
    // With an index the area is that of every triangle: the frame grown by a tenth per side.
    EXPECT_NEAR(kont2d_area(k_), 12.0 * 12.0, 1e-9);
    kont2d_move(k_, 5, -5, 1);
    EXPECT_EQ(tri_mesh_classify_point(mesh(), pt2{5, 0}), 3);
    EXPECT_EQ(mesh()->z, 1.0);
    const double inverse = mesh()->triangles[0].inv_area2;
    ASSERT_EQ(kont2d_scale(k_, 2.0), 1);
    EXPECT_DOUBLE_EQ(mesh()->triangles[0].inv_area2, inverse * 0.25);
    EXPECT_EQ(tri_mesh_classify_point(mesh(), pt2{10, 0}), 3);
    EXPECT_EQ(kont2d_locate_point(k_, pt2{16, -2}), 0);  // the island's left side, scaled
    EXPECT_NEAR(kont2d_area(k_), 4 * 144.0, 1e-9);
}

TEST_F(SquareWithIsland, MarkingAgainReplacesTheRecords) {
    tri_mesh* m = k_->index;
    const int before = m->edges->count;
    ASSERT_EQ(tri_mesh_mark_boundary(m, k_), 1);
    EXPECT_EQ(m->edges->count, before);
    EXPECT_EQ(tri_mesh_mark_boundary(nullptr, k_), 0);
    EXPECT_EQ(tri_mesh_mark_boundary(m, nullptr), 0);
}

// Two triangles over the unit square sharing the edge between vertices 1 and 2.
tri_mesh* two_triangles() {
    tri_mesh* m = tri_mesh_new(2);
    for (const pt2 p : {pt2{0, 0}, pt2{1, 0}, pt2{0, 1}, pt2{1, 1}}) (void)pt2_list_add(m->vertices, p);
    EXPECT_EQ(tri_mesh_add_triangle(m, {0, 1, 2, 7, 7, 7, 1, 0}), 1);
    EXPECT_EQ(tri_mesh_add_triangle(m, {1, 3, 2, 7, 7, 7, 1, 0}), 1);
    return m;
}

TEST(TriMeshLinks, SharedEdgeLinksBothWays) {
    tri_mesh* m = two_triangles();
    ASSERT_EQ(tri_mesh_link_neighbours(m), 1);
    const tri_mesh_triangle& a = m->triangles[0];  // (0, 1, 2): vertex 0 is va
    const tri_mesh_triangle& b = m->triangles[1];  // (1, 3, 2): vertex 3 is vb
    EXPECT_EQ(a.na, 1);
    EXPECT_EQ(a.nb, -1);
    EXPECT_EQ(a.nc, -1);
    EXPECT_EQ(b.na, -1);
    EXPECT_EQ(b.nb, 0);
    EXPECT_EQ(b.nc, -1);
    EXPECT_EQ(tri_mesh_link_neighbours(nullptr), 1);
    tri_mesh_free(m);
}

TEST(TriMeshLinks, AThirdTriangleOnAnEdgeStaysUnlinked) {
    tri_mesh* m = two_triangles();
    (void)pt2_list_add(m->vertices, pt2{-1, -1});
    ASSERT_EQ(tri_mesh_add_triangle(m, {1, 2, 4, 7, 7, 7, 0, 0}), 1);  // also on edge 1-2
    ASSERT_EQ(tri_mesh_link_neighbours(m), 1);
    int across = 0;  // slots that name a triangle across the edge 1-2
    for (int t = 0; t < 3; ++t) {
        const tri_mesh_triangle& tri = m->triangles[t];
        across += (tri.na >= 0) + (tri.nb >= 0) + (tri.nc >= 0);
    }
    EXPECT_EQ(across, 2);
    tri_mesh_free(m);
}

TEST(TriMeshLinks, Adjacency) {
    tri_mesh* m = two_triangles();
    ASSERT_EQ(tri_mesh_link_neighbours(m), 1);
    EXPECT_EQ(tri_mesh_adjacent(0, 1, m), 1);
    EXPECT_EQ(tri_mesh_adjacent(1, 0, m), 1);
    EXPECT_EQ(tri_mesh_adjacent(0, 0, m), 0);
    EXPECT_EQ(tri_mesh_adjacent(-1, 0, m), 1);  // triangle 0 has a side without neighbour
    EXPECT_EQ(tri_mesh_adjacent(-1, -1, m), 1);
    EXPECT_EQ(tri_mesh_adjacent(0, 5, m), 0);
    EXPECT_EQ(tri_mesh_adjacent(0, 1, nullptr), 0);
    m->triangles[1].nb = -1;  // one-sided: not neighbours of each other
    EXPECT_EQ(tri_mesh_adjacent(0, 1, m), 0);
    tri_mesh_free(m);
}

}  // namespace
}  // namespace tarnwick
