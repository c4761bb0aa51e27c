// Triangulation index records: triangle insertion in counter-clockwise order, scaling of the
// stored areas, location by the neighbour walk (with the full scan behind it) and the class
// bits of points inside, outside and on edges.
#include <gtest/gtest.h>

#include "geom/tri_mesh.h"

namespace tarnwick {
namespace {

// Vertices of a 2 x 1 strip: two unit squares side by side, four triangles.
tri_mesh* strip(int kind_left, int kind_right) {
    tri_mesh* m = tri_mesh_new(1);
    for (const pt2 p : {pt2{0, 0}, pt2{1, 0}, pt2{2, 0}, pt2{0, 1}, pt2{1, 1}, pt2{2, 1}})
        (void)pt2_list_add(m->vertices, p);
    // t0 (0,1,4) t1 (0,4,3) left square; t2 (1,2,5) t3 (1,5,4) right square.
    EXPECT_EQ(tri_mesh_add_triangle(m, {0, 1, 4, 3, 1, -1, kind_left, 0}), 1);
    EXPECT_EQ(tri_mesh_add_triangle(m, {0, 4, 3, -1, -1, 0, kind_left, 0}), 1);
    EXPECT_EQ(tri_mesh_add_triangle(m, {1, 2, 5, -1, 3, -1, kind_right, 0}), 1);
    EXPECT_EQ(tri_mesh_add_triangle(m, {1, 5, 4, -1, 0, 2, kind_right, 0}), 1);
    return m;
}

TEST(TriMesh, ClockwiseTriangleIsStoredReversed) {
    tri_mesh* m = tri_mesh_new(1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->capacity, 3);
    for (const pt2 p : {pt2{0, 0}, pt2{0, 1}, pt2{1, 0}}) (void)pt2_list_add(m->vertices, p);
    ASSERT_EQ(tri_mesh_add_triangle(m, {0, 1, 2, 7, 8, 9, 1, 0}), 1);
    const tri_mesh_triangle& t = m->triangles[0];
    EXPECT_EQ(t.va, 2);
    EXPECT_EQ(t.vb, 1);
    EXPECT_EQ(t.vc, 0);
    EXPECT_EQ(t.na, 7);  // neighbours and kind as given
    EXPECT_EQ(t.kind, 1);
    EXPECT_EQ(t.inv_area2, 1.0);
    EXPECT_EQ(tri_mesh_add_triangle(m, {0, 1, 5, -1, -1, -1, 0, 0}), -1);  // no vertex 5
    EXPECT_EQ(tri_mesh_add_triangle(nullptr, {0, 1, 2, -1, -1, -1, 0, 0}), -1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tri_mesh_add_triangle(m, {0, 1, 2, -1, -1, -1, 0, 0}), 1);
    EXPECT_EQ(m->capacity, 6);
    ASSERT_EQ(tri_mesh_scale(m, 2.0), 1);
    EXPECT_EQ(m->triangles[0].inv_area2, 0.25);
    EXPECT_EQ(m->vertices->items[1].y, 2.0);
    tri_mesh_free(m);
    EXPECT_EQ(tri_mesh_free(nullptr), 1);
}

TEST(TriMesh, LocateWalksAcrossNeighbours) {
    tri_mesh* m = strip(1, 2);
    double u = 0, v = 0, w = 0;
    EXPECT_EQ(tri_mesh_locate(m, pt2{1.8, 0.5}, &u, &v, &w), 2);
    EXPECT_NEAR(u + v + w, 1.0, 1e-12);
    EXPECT_EQ(tri_mesh_locate(m, pt2{1.2, 0.9}, &u, &v, &w), 3);
    EXPECT_EQ(tri_mesh_locate(m, pt2{0.1, 0.9}, &u, &v, &w), 1);
    EXPECT_EQ(tri_mesh_locate(m, pt2{5, 5}, &u, &v, &w), -1);
    EXPECT_EQ(tri_mesh_triangle_contains(pt2{1.8, 0.5}, m, 2), 1);
    EXPECT_EQ(tri_mesh_triangle_contains(pt2{1.8, 0.5}, m, 0), 0);
    EXPECT_EQ(tri_mesh_triangle_contains(pt2{1.8, 0.5}, m, -1), 0);
    tri_mesh_move(m, 10, 0, 1);
    EXPECT_EQ(tri_mesh_locate(m, pt2{11.8, 0.5}, &u, &v, &w), 2);
    EXPECT_EQ(m->z, 1.0);
    tri_mesh_free(m);
}

TEST(TriMesh, ClassBitsInsideOutsideAndOnEdges) {
    tri_mesh* m = strip(1, 2);
    EXPECT_EQ(tri_mesh_classify_point(m, pt2{0.5, 0.2}), 2);
    EXPECT_EQ(tri_mesh_classify_point(m, pt2{1.5, 0.2}), 4);
    EXPECT_EQ(tri_mesh_classify_point(m, pt2{1.0, 0.5}), 6);  // the edge between the squares
    EXPECT_EQ(tri_mesh_classify_point(m, pt2{0.5, 0.0}), 3);  // the strip's border: no neighbour
    EXPECT_EQ(tri_mesh_classify_point(m, pt2{9, 9}), 1);
    EXPECT_EQ(tri_mesh_classify_point(nullptr, pt2{0, 0}), -1);
    m->triangles[0].kind = 5;
    EXPECT_EQ(tri_mesh_classify_point(m, pt2{0.9, 0.2}), -1);
    tri_mesh_free(m);
}

}  // namespace
}  // namespace tarnwick
