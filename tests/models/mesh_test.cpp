// Polyhedron meshes: the height order of triangles and facets, the named facet and triangle
// lists, and both mesh builders (chain order, transforms, boxes, per-element extents, diagonal
// extents and orientation, failures), checked on two real models against their published
// triangle counts and boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "geom/csys.h"
#include "geom/frame_workplane.h"
#include "models/mesh.h"
#include "models/named_list.h"
#include "testkit/kvx_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// Feeds hand-made triangles, facets and small model files to the height ordering, the named lists
// and the two mesh builders, and compares the results with values worked out by hand. The builder
// tests write a file into a scratch directory, build a mesh from it and read its items together
// with the extent arrays, which share one index. Scale factors, workplane and coordinate frames
// are set by calls outside the mesh and act on later builds, so the order of calls inside a test
// matters. The last test builds meshes from real STL models if they are present.
tri3 tri(double z1, double z2, double z3) { return tri3{{{1, 0, z1}, {2, 0, z2}, {3, 0, z3}}}; }

struct mesh_rotate_case {
    const char* name;
    tri3 in;
    std::vector<double> xs;  // x of the vertices after the rotation (x names the vertex)
};
void PrintTo(const mesh_rotate_case& c, std::ostream* os) { *os << c.name; }

class TriRotate : public ::testing::TestWithParam<mesh_rotate_case> {};

// The vertices are rotated and not swapped, so their cyclic order stays the same. With heights 1,
// 2, 2 the second vertex comes first and the order is 2, 3, 1; when the first vertex ties for the
// top, nothing moves.
TEST_P(TriRotate, TopVertexFirst) {
    tri3 t = GetParam().in;
    EXPECT_EQ(tri_rotate_top_first(&t), &t);
    EXPECT_EQ((std::vector<double>{t.v[0].x, t.v[1].x, t.v[2].x}), GetParam().xs);
}

INSTANTIATE_TEST_SUITE_P(Cases, TriRotate,
                         ::testing::Values(mesh_rotate_case{"AllEqualKeepOrder", tri(1, 1, 1), {1, 2, 3}},
                                           mesh_rotate_case{"FirstHighest", tri(5, 1, 2), {1, 2, 3}},
                                           mesh_rotate_case{"SecondAndThirdTie", tri(1, 2, 2), {2, 3, 1}},
                                           mesh_rotate_case{"ThirdHighest", tri(1, 2, 3), {3, 1, 2}},
                                           mesh_rotate_case{"FirstAndThirdTie", tri(3, 1, 3), {1, 2, 3}}));

// Just corner 1 lies at the given top; the others are 1 or 2 lower, so a comparison has to look
// beyond the first corner. The last two corners are equal, which is how a facet holds a triangle.
facet_rec facet_with_top(double top, double x = 0) {
    facet_rec f{};
    f.corner[0] = {x, 0, top - 1};
    f.corner[1] = {x + 1, 0, top};
    f.corner[2] = {x + 1, 1, top - 2};
    f.corner[3] = f.corner[2];
    return f;
}

// Tops 0.000005 apart count as equal, while 0.00002 apart do not. The result is 1 when the first
// argument is the lower one, so sorting by it puts the highest first.
TEST(MeshOrder, CompareWithinTolerance) {
    const facet_rec a = facet_with_top(1.0), b = facet_with_top(1.000005), c = facet_with_top(1.00002);
    EXPECT_EQ(facet_cmp_top_z(&a, &b), 0);
    EXPECT_EQ(facet_cmp_top_z(&a, &c), 1);
    EXPECT_EQ(facet_cmp_top_z(&c, &a), -1);
    const tri3 t = tri(0, 1.0, 0), u = tri(1.000005, 0, 0), w = tri(0, 0, 0.5);
    EXPECT_EQ(tri_cmp_top_z(&t, &u), 0);
    EXPECT_EQ(tri_cmp_top_z(&w, &t), 1);
    EXPECT_EQ(tri_cmp_top_z(&t, &w), -1);
}

TEST(MeshOrder, HeapSortHighestFirst) {
    // The fixed seed gives the same random sequence in each run, so a failure can be repeated.
    std::mt19937 rng(4143u);
    for (int n : {0, 1, 2, 3, 7, 64, 1000}) {
        std::vector<facet_rec> facets;
        // The tops are 0.001 apart, far more than the tolerance, so the strict comparison after
        // the sort is justified.
        for (int i = 0; i < n; ++i) facets.push_back(facet_with_top(0.001 * i, i));
        std::shuffle(facets.begin(), facets.end(), rng);
        facet_heap_sort(n, facets.data());
        for (int i = 1; i < n; ++i)
            ASSERT_GT(facets[i - 1].corner[1].z, facets[i].corner[1].z) << n << " at " << i;
    }
    // A null array is passed over even with a count of 3.
    facet_heap_sort(3, nullptr);
}

TEST(NamedLists, FacetAppendAndGrowth) {
    named_list_owner l{facet98_list_new_named("", 0)};
    ASSERT_NE(l, nullptr);
    // An empty name is stored as null, not as an empty string.
    EXPECT_EQ(l->name, nullptr);
    EXPECT_EQ(l->capacity, 0);
    double x[4] = {0, 1, 1, 9}, y[4] = {0, 0, 1, 9}, z[4] = {5, 5, 5, 9};
    ASSERT_EQ(facet98_list_add(l.get(), 3, x, y, z), 1);
    // A list made with capacity 0 gets its first block of items when the first facet is added.
    EXPECT_EQ(l->capacity, facet98_list_step);
    EXPECT_EQ(x[3], 1);  // the third corner repeated into the caller's arrays
    EXPECT_EQ(l->facets[0].corner[3].y, 1);
    // Corner counts other than 3 and 4 are refused, and the list stays as it was.
    EXPECT_EQ(facet98_list_add(l.get(), 5, x, y, z), 0);
    EXPECT_EQ(facet98_list_add(l.get(), 2, x, y, z), 0);
    // The low 16 bits of 0x10004 are 4, so this is added as a quadrilateral.
    EXPECT_EQ(facet98_list_add(l.get(), 0x10004, x, y, z), 1);  // the count is taken as 16 bits
    for (int i = 0; i < facet98_list_step; ++i) ASSERT_EQ(facet98_list_add(l.get(), 4, x, y, z), 1);
    // Two facets were in before the loop added a whole step. That passes the first block by two,
    // so the capacity grows once, to two steps.
    EXPECT_EQ(l->count, facet98_list_step + 2);
    EXPECT_EQ(l->added, l->count);
    EXPECT_EQ(l->capacity, 2 * facet98_list_step);
    EXPECT_EQ(facet98_list_add(nullptr, 3, x, y, z), 0);

    named_list_owner sized{facet98_list_new_named("p", 10)};
    EXPECT_STREQ(sized->name, "p");
    EXPECT_EQ(sized->capacity, 10);
}

// The face is split along the diagonal from corner 1 to corner 3, into corners 1, 2, 3 and 3, 4,
// 1. Both triangles keep the direction of the face.
TEST(NamedLists, QuadrilateralBecomesTwoTriangles) {
    named_list_owner l{tri72_list_new("q", 0)};
    const double x[4] = {0, 1, 1, 0}, y[4] = {0, 0, 1, 1}, z[4] = {0, 0, 0, 0};
    ASSERT_EQ(tri72_list_add_face(l.get(), 4, x, y, z), 1);
    ASSERT_EQ(l->count, 2);
    EXPECT_EQ(l->added, 2);
    EXPECT_EQ(l->capacity, tri72_list_step);
    auto v = [](const vec3& p) { return std::vector<double>{p.x, p.y, p.z}; };
    EXPECT_EQ(v(l->tris[0].v[0]), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(v(l->tris[0].v[1]), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(v(l->tris[0].v[2]), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(v(l->tris[1].v[0]), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(v(l->tris[1].v[1]), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(v(l->tris[1].v[2]), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(tri72_list_add_face(l.get(), 5, x, y, z), 0);

    // A positive reservation changes nothing once the list holds triangles; a negative one
    // shrinks the items to the count.
    const tri3* items = l->tris;
    tri72_list_reserve(l.get(), 10);
    EXPECT_EQ(l->tris, items);
    EXPECT_EQ(l->capacity, tri72_list_step);
    tri72_list_reserve(l.get(), -1);
    EXPECT_EQ(l->capacity, 2);
    // The second triangle is still intact after the items were shrunk to fit.
    EXPECT_EQ(l->tris[1].v[1].y, 1);

    named_list_owner empty{tri72_list_new(nullptr, 0)};
    tri72_list_reserve(empty.get(), 7);
    EXPECT_EQ(empty->capacity, 7);
    // On an empty list the shrink goes down to nothing: capacity 0 and no items.
    tri72_list_reserve(empty.get(), -1);
    EXPECT_EQ(empty->capacity, 0);
    EXPECT_EQ(empty->tris, nullptr);
    tri72_list_reserve(nullptr, 1);
}

// Two polyhedra of 3 and 5 faces at interleaved heights: triangles at z 1, 3, 5 in the first,
// four triangles at z 0, 2, 4, 6 and a quadrilateral at z 7 in the second.
std::string two_polyhedra() {
    // Point numbers in the faces start at 1, so the three faces use points 1 to 3, 4 to 6 and 7 to
    // 9.
    std::string body = "oPolyhedron[low]( nFace[3] ) {\n mP[1](";
    for (int z : {1, 3, 5}) body += "+0+0+" + std::to_string(z) + " +1+0+" + std::to_string(z) + " +0+1+" + std::to_string(z) + " ";
    body += ")\n mV(1/1//2//3)\n mV(1/4//5//6)\n mV(1/7//8//9)\n}\n";
    body += "oPolyhedron[high]( nFace[5] ) {\n oPset[2]( ) {\n";
    for (int z : {0, 2, 4, 6})
        body += "  oP( x[2] y[0] z[" + std::to_string(z) + "] ) oP( x[3] ) oP( y[1] )\n";
    body += "  oP( x[-1] y[-1] z[7] ) oP( x[4] ) oP( y[4] ) oP( x[-1] )\n }\n";
    for (int k = 0; k < 5; ++k) {
        // Each triangle has three points of its own, so face k starts at point 3k + 1. For k = 4
        // that is 13, and the quadrilateral takes points 13 to 16.
        const int first = 3 * k + 1;
        body += " oFace( vx[2/" + std::to_string(first) + "] vx[/" + std::to_string(first + 1) + "] vx[/" +
                std::to_string(first + 2) + "]" + (k == 4 ? " vx[/16]" : "") + " )\n";
    }
    return body + "}\n";
}

// The scale factors outlast a mesh, so they go back to 1 when the test ends, also when an ASSERT
// leaves it early.
struct scale_guard {
    ~scale_guard() { mesh_scale_set(vec3{1, 1, 1}); }
};

TEST(MeshBuild, FacetsOfTwoPolyhedraSortedTogether) {
    testkit::scratch_dir dir;
    testkit::write_file("m.kvx", testkit::kvx_file(two_polyhedra()));
    mesh_node_owner m{mesh_from_polyhedron_a("m.kvx", "POLY", 1, 0)};
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "POLY");
    EXPECT_EQ(m->kind, 1);
    EXPECT_EQ(m->next, nullptr);
    // Diagonal extents are made on request, and the last argument of 0 didn't ask for them.
    EXPECT_EQ(m->diag_min, nullptr);
    const facet_list& l = *m->facets;
    ASSERT_EQ(l.count, 8);
    std::vector<double> tops;
    for (int i = 0; i < l.count; ++i) {
        // The extent arrays follow the sorted facets: entry i belongs to facet i after the sort,
        // not to the order in the file.
        tops.push_back(m->maxima[i].z);
        for (const vec3& p : l.items[i].corner) {
            EXPECT_GE(p.x, m->minima[i].x);
            EXPECT_LE(p.y, m->maxima[i].y);
        }
    }
    EXPECT_EQ(tops, (std::vector<double>{7, 6, 5, 4, 3, 2, 1, 0}));
    // The quadrilateral at z 7 is the highest facet, so entry 0 must show its reach from -1 to 4.
    EXPECT_EQ(m->minima[0].x, -1);
    EXPECT_EQ(m->maxima[0].y, 4);
    EXPECT_EQ((std::vector<double>{l.min.x, l.min.y, l.min.z, l.max.x, l.max.y, l.max.z}),
              (std::vector<double>{-1, -1, 0, 4, 4, 7}));

    mesh_node_b_owner b{mesh_from_polyhedron_b("m.kvx", "POLY", 3)};
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->triangles->count, 9);  // the quadrilateral gives two
    EXPECT_EQ(b->kind, 3);
    for (int i = 0; i < b->triangles->count; ++i) {
        const tri3& t = b->triangles->items[i];
        EXPECT_EQ(t.v[0].z, b->maxima[i].z);  // rotated: the top vertex first
        // Equal tops are allowed here because both halves of the quadrilateral lie at z 7.
        if (i > 0) {
            EXPECT_LE(b->maxima[i].z, b->maxima[i - 1].z);
        }
    }
    EXPECT_EQ(b->triangles->max.z, 7);
    EXPECT_EQ(b->triangles->min.x, -1);
}

TEST(MeshBuild, ScaleFactorsAndWorkplane) {
    testkit::scratch_dir dir;
    scale_guard guard;
    testkit::write_file("m.kvx", testkit::kvx_file(two_polyhedra()));
    // Only z is doubled, so the top goes from 7 to 14 while the largest x stays 4.
    mesh_scale_set(vec3{1, 1, 2});
    mesh_node_owner a{mesh_from_polyhedron_a("m.kvx", "POLY", 1, 0)};
    mesh_node_b_owner b{mesh_from_polyhedron_b("m.kvx", "POLY", 1)};
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->facets->max.z, 14);
    EXPECT_EQ(a->facets->max.x, 4);
    EXPECT_EQ(b->triangles->max.z, 14);
    EXPECT_EQ(a->maxima[0].z, 14);

    // A workplane moved to (10, 0, 0) maps the points into it: x - 10.
    mesh_scale_set(vec3{1, 1, 1});
    const vec3 o{10, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, zero{0, 0, 0};
    ASSERT_EQ(frame_set_workplane(&o, &x, &y, &z), 0);
    mesh_node_owner moved{mesh_from_polyhedron_a("m.kvx", "POLY", 1, 0)};
    // The workplane is put back before the mesh is checked, because a failed ASSERT would leave
    // the test and the shifted plane would act on later builds.
    ASSERT_EQ(frame_set_workplane(&zero, &x, &y, &z), 0);
    ASSERT_NE(moved, nullptr);
    // The x range of -1 to 4 becomes -11 to -6 after the shift by 10.
    EXPECT_EQ(moved->facets->min.x, -11);
    EXPECT_EQ(moved->facets->max.x, -6);
}

TEST(MeshBuild, ClassifyGivesDiagonalExtentsAndCounterClockwiseFacets) {
    testkit::scratch_dir dir;
    // One clockwise quadrilateral.
    testkit::write_file("m.kvx", testkit::kvx_file("oPolyhedron[q]( ) {\n mP[1](+0+0+0 +0+1+0 +1+1+0 +1+0+0)\n"
                                                   " mV(1/1//2//3//4)\n}\n"));
    // This build has to come before the frames are set below, since it checks that the facet then
    // keeps its order.
    mesh_node_owner plain{mesh_from_polyhedron_a("m.kvx", "POLY", 1, 1)};
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->diag_min, nullptr);
    const double k = mesh_diag_factor;
    // Over the corners (0,0), (0,1), (1,1), (1,0) the difference x - y runs from -1 to 1 and the
    // sum x + y from 0 to 2, which gives the four extents.
    EXPECT_DOUBLE_EQ(plain->diag_min[0].x, -1 * k);  // u = (x - y) k over the corners
    EXPECT_DOUBLE_EQ(plain->diag_min[0].y, 0);
    EXPECT_DOUBLE_EQ(plain->diag_max[0].x, 1 * k);
    EXPECT_DOUBLE_EQ(plain->diag_max[0].y, 2 * k);
    EXPECT_EQ(plain->facets->items[0].corner[1].y, 1);  // frame A not set: left as read

    const vec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    csys_set_a(&o, &x, &y, &z);
    csys_set_b(&o, &x, &y, &z);
    // The frames take part in later builds once both are set and this call has succeeded.
    ASSERT_EQ(csys_init(), 1);
    mesh_node_owner turned{mesh_from_polyhedron_a("m.kvx", "POLY", 1, 1)};
    mesh_node_owner unclassified{mesh_from_polyhedron_a("m.kvx", "POLY", 1, 0)};
    ASSERT_NE(turned, nullptr);
    // Corners 1 and 3 have changed places, from (0,1) and (1,0) to (1,0) and (0,1), so the facet
    // now runs counter-clockwise.
    const facet_rec& f = turned->facets->items[0];
    EXPECT_EQ((std::vector<double>{f.corner[1].x, f.corner[1].y, f.corner[3].x, f.corner[3].y}),
              (std::vector<double>{1, 0, 0, 1}));
    // Without the classify argument the facet stays as read, even with the frames set.
    EXPECT_EQ(unclassified->facets->items[0].corner[1].y, 1);
}

TEST(MeshBuild, FailuresGiveNull) {
    testkit::scratch_dir dir;
    EXPECT_EQ(mesh_from_polyhedron_a("missing.kvx", "POLY", 1, 0), nullptr);
    EXPECT_EQ(mesh_from_polyhedron_b("missing.kvx", "POLY", 1), nullptr);
    // A readable file that holds no polyhedron fails just like a missing one.
    testkit::write_file("none.kvx", testkit::kvx_file("oContour( ) { oL( x[/1] ) }\n"));
    EXPECT_EQ(mesh_from_polyhedron_a("none.kvx", "POLY", 1, 0), nullptr);
    EXPECT_EQ(mesh_from_polyhedron_b("none.kvx", "POLY", 1), nullptr);
    // The second face names point 4, but three are defined. One bad face fails the whole mesh,
    // although the first face is good.
    testkit::write_file("undef.kvx", testkit::kvx_file("oPolyhedron[p]( ) {\n mP[1](+0+0+0 +1+0+0 +1+1+0)\n"
                                                       " mV(1/1//2//3)\n mV(1/1//2//4)\n}\n"));
    EXPECT_EQ(mesh_from_polyhedron_a("undef.kvx", "POLY", 1, 1), nullptr);
    EXPECT_EQ(mesh_from_polyhedron_b("undef.kvx", "POLY", 1), nullptr);
    // A polyhedron without faces is a mesh without facets.
    testkit::write_file("empty.kvx", testkit::kvx_file("oPolyhedron[p]( ) { }\n"));
    mesh_node_owner empty{mesh_from_polyhedron_a("empty.kvx", std::string(200, 'n').c_str(), 1, 1)};
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->facets->count, 0);
    // A name that is too long is cut to leave room for the closing zero.
    EXPECT_EQ(std::string(empty->name), std::string(mesh_name_size - 1, 'n'));
    mesh_node_b_owner empty_b{mesh_from_polyhedron_b("empty.kvx", nullptr, 1)};
    ASSERT_NE(empty_b, nullptr);
    EXPECT_EQ(empty_b->triangles->count, 0);
    // A null name becomes an empty one.
    EXPECT_STREQ(empty_b->name, "");
    mesh_list_free_a(nullptr);
    mesh_list_free_b(nullptr);
}

struct mesh_real_model {
    const char* file;
    int triangles;
    vec3 min, max;
};
void PrintTo(const mesh_real_model& m, std::ostream* os) { *os << m.file; }

class MeshRealModel : public ::testing::TestWithParam<mesh_real_model> {};

TEST_P(MeshRealModel, CountAndBoxAsTheStlFile) {
    const mesh_real_model& p = GetParam();
    const std::string models = testkit::shared_models_dir();
    // Without the shared models the test is skipped and doesn't fail.
    if (models.empty()) GTEST_SKIP() << "shared models not present";
    testkit::scratch_dir dir;
    const testkit::kvx_from_stl kvx = testkit::kvx_polyhedron_from_ascii_stl(models + "/" + p.file);
    // The count is checked right after the conversion, so a wrong number here points to the
    // converted text and not to the mesh builders.
    ASSERT_EQ(kvx.triangles, p.triangles);
    testkit::write_file("model.kvx", kvx.text);
    mesh_node_b_owner b{mesh_from_polyhedron_b("model.kvx", "POLY", 1)};
    mesh_node_owner a{mesh_from_polyhedron_a("model.kvx", "POLY", 1, 1)};
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b->triangles->count, p.triangles);
    // The model consists of triangles, so no facet is split and both builders must give the same
    // count.
    EXPECT_EQ(a->facets->count, p.triangles);
    for (const auto& [lo, hi] : {std::pair{b->triangles->min, b->triangles->max}, std::pair{a->facets->min, a->facets->max}}) {
        EXPECT_NEAR(lo.x, p.min.x, 1e-9);
        EXPECT_NEAR(lo.y, p.min.y, 1e-9);
        EXPECT_NEAR(lo.z, p.min.z, 1e-9);
        EXPECT_NEAR(hi.x, p.max.x, 1e-9);
        EXPECT_NEAR(hi.y, p.max.y, 1e-9);
        EXPECT_NEAR(hi.z, p.max.z, 1e-9);
    }
    // Tops within the tolerance compare as equal, so a facet may stand above its predecessor by up
    // to that amount.
    for (int i = 1; i < a->facets->count; ++i)
        ASSERT_LE(a->maxima[i].z, a->maxima[i - 1].z + mesh_top_z_tol) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Shared, MeshRealModel,
    ::testing::Values(mesh_real_model{"lettered_pocket_box.stl", 1444, {0, 0, -10}, {130, 50, 0}},
                      mesh_real_model{"shapes_on_plate_crlf.stl", 1894, {0, 0, -3.4e-17}, {10, 10, 2}}));

}  // namespace
}  // namespace tarnwick
