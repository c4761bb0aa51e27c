// The earlier release's pair-by-pair neighbour linking: both-way links, preset slots kept,
// edges shared by more than two triangles linked in order, and agreement with the sorted
// pairing on real triangulations (where no slot is preset and no edge has three sharers).
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "geom/kont2d.h"
#include "geom/tri_mesh.h"
#include "testkit/shapes.h"

namespace tarnwick {
namespace {

using testkit::add_island;
using testkit::polygon;
using testkit::square;

struct slots {
    std::int32_t na, nb, nc;
    bool operator==(const slots&) const = default;
};

slots slots_of(const tri_mesh* m, int t) {
    const tri_mesh_triangle& x = m->triangles[t];
    return {x.na, x.nb, x.nc};
}

// A mesh over the points (0,0) (1,0) (0,1) (1,1) (-1,-1) (2,2) with the given triangles; each
// triangle as (va, vb, vc, na, nb, nc).
tri_mesh_owner mesh_of(std::initializer_list<tri_mesh_triangle_in> triangles) {
    tri_mesh_owner m{tri_mesh_new(static_cast<std::int32_t>(triangles.size()))};
    for (const pt2 p : {pt2{0, 0}, pt2{1, 0}, pt2{0, 1}, pt2{1, 1}, pt2{-1, -1}, pt2{2, 2}}) {
        (void)pt2_list_add(m->vertices, p);
    }
    for (const tri_mesh_triangle_in& t : triangles) EXPECT_EQ(tri_mesh_add_triangle(m.get(), t), 1);
    return m;
}

TEST(TriMeshPairwise, SharedEdgeLinksBothWays) {
    auto m = mesh_of({{0, 1, 2, -1, -1, -1, 1, 0}, {1, 3, 2, -1, -1, -1, 1, 0}});
    ASSERT_EQ(tri_mesh_link_neighbours_pairwise(m.get()), 1);
    EXPECT_EQ(slots_of(m.get(), 0), (slots{1, -1, -1}));  // edge 1-2 lies opposite vertex 0
    EXPECT_EQ(slots_of(m.get(), 1), (slots{-1, 0, -1}));  // and opposite vertex 3 (vb)
}

TEST(TriMeshPairwise, PresetSlotsStay) {
    // Triangle 0's slot across 1-2 is preset to 7: neither it nor triangle 1's slot changes,
    // while the free slots are still linked where they can be.
    auto m = mesh_of({{0, 1, 2, 7, -1, -1, 1, 0},
                      {1, 3, 2, -1, -1, -1, 1, 0},
                      {0, 4, 1, -1, -1, -1, 1, 0}});  // shares 0-1 with triangle 0
    ASSERT_EQ(tri_mesh_link_neighbours_pairwise(m.get()), 1);
    EXPECT_EQ(slots_of(m.get(), 0), (slots{7, -1, 2}));
    EXPECT_EQ(slots_of(m.get(), 1), (slots{-1, -1, -1}));
    // Triangle 2 links back across 0-1 (which slot that is depends on how it was stored).
    const slots third = slots_of(m.get(), 2);
    EXPECT_EQ((third.na == 0) + (third.nb == 0) + (third.nc == 0), 1);
    EXPECT_EQ((third.na == -1) + (third.nb == -1) + (third.nc == -1), 2);
    // A second run changes nothing: every linked slot is now set.
    ASSERT_EQ(tri_mesh_link_neighbours_pairwise(m.get()), 1);
    EXPECT_EQ(slots_of(m.get(), 0), (slots{7, -1, 2}));
}

TEST(TriMeshPairwise, ManySharersLinkInOrder) {
    // Four triangles on the edge 1-2: 0 takes 1, 2 takes 3. With three, the last stays open.
    auto four = mesh_of({{0, 1, 2, -1, -1, -1, 1, 0},
                         {1, 3, 2, -1, -1, -1, 1, 0},
                         {1, 2, 4, -1, -1, -1, 1, 0},
                         {2, 1, 5, -1, -1, -1, 1, 0}});
    ASSERT_EQ(tri_mesh_link_neighbours_pairwise(four.get()), 1);
    EXPECT_EQ(slots_of(four.get(), 0).na, 1);
    EXPECT_EQ(slots_of(four.get(), 1).nb, 0);
    EXPECT_EQ(slots_of(four.get(), 2).nc, 3);
    EXPECT_EQ(slots_of(four.get(), 3).nc, 2);
    auto three = mesh_of({{0, 1, 2, -1, -1, -1, 1, 0},
                          {1, 3, 2, -1, -1, -1, 1, 0},
                          {1, 2, 4, -1, -1, -1, 1, 0}});
    ASSERT_EQ(tri_mesh_link_neighbours_pairwise(three.get()), 1);
    EXPECT_EQ(slots_of(three.get(), 2), (slots{-1, -1, -1}));
}

TEST(TriMeshPairwise, NullAndSingleTriangle) {
    EXPECT_EQ(tri_mesh_link_neighbours_pairwise(nullptr), 1);
    auto one = mesh_of({{0, 1, 2, -1, -1, -1, 1, 0}});
    ASSERT_EQ(tri_mesh_link_neighbours_pairwise(one.get()), 1);
    EXPECT_EQ(slots_of(one.get(), 0), (slots{-1, -1, -1}));
}

// On triangulations of real contours both linkings give the same slots.
TEST(TriMeshPairwise, AgreesWithSortedPairingOnTriangulations) {
    std::vector<kont2d_contour*> shapes;
    shapes.push_back(polygon(square(0, 0, 10)));
    kont2d_contour* holed = polygon(square(0, 0, 10));
    add_island(holed, polygon(square(3, 3, 2, false)));
    shapes.push_back(holed);
    shapes.push_back(polygon({{0, 0}, {8, 0}, {8, 2}, {2, 2}, {2, 6}, {8, 6}, {8, 8}, {0, 8}}));
    for (kont2d_contour* k : shapes) {
        tri_mesh_owner sorted{tri_mesh_from_kont2d(k)};
        ASSERT_NE(sorted, nullptr);
        std::vector<slots> expected;
        for (int t = 0; t < sorted->count; ++t) {
            expected.push_back(slots_of(sorted.get(), t));
            tri_mesh_triangle& x = sorted->triangles[t];
            x.na = x.nb = x.nc = -1;
        }
        ASSERT_EQ(tri_mesh_link_neighbours_pairwise(sorted.get()), 1);
        for (int t = 0; t < sorted->count; ++t) {
            EXPECT_EQ(slots_of(sorted.get(), t), expected[static_cast<std::size_t>(t)]) << t;
        }
        kont2d_free(k);
    }
}

}  // namespace
}  // namespace tarnwick
