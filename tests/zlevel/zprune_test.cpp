// Triangle pruning below a level: top faces inside a boss go, triangles outside it stay; with a
// pocket the frame turns the outside into material; triangles near a contour or too low stay,
// and a too-low triangle ends the candidates.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "geom/tlist.h"
#include "geom/trilist.h"
#include "zlevel/finish/zprune.h"

namespace tarnwick {
namespace {

// A small flat triangle with its first vertex at (x, y), at height z.
tri3 flat_tri(double x, double y, double z) {
    // The legs are 0.5 long, so flat_tri(10, 19.2, 2) reaches up to y 19.7. All three vertices
    // share z, which makes the lowest and highest z of its box equal.
    return {{{x, y, z}, {x + 0.5, y, z}, {x, y + 0.5, z}}};
}

// The selection in the index form over the given triangles (highest first, as the loader
// leaves them).
struct selection {
    trilist_owner tris{trilist_new(8)};
    int_list_owner idx{int_list_new(8)};
    std::vector<vec3> lo, hi;
    tri_selection sel{};

    // Checks here use EXPECT because the fatal ASSERT macros return from the function and cannot
    // be used in a constructor.
    explicit selection(const std::vector<tri3>& ts) {
        for (const tri3& t : ts) {
            EXPECT_GE(trilist_append(tris.get(), t), 0);
            // The box starts from the first vertex and grows over all three, so no sentinel
            // extremes are needed.
            vec3 a = t.v[0], b = t.v[0];
            for (const vec3& v : t.v) {
                a = {std::min(a.x, v.x), std::min(a.y, v.y), std::min(a.z, v.z)};
                b = {std::max(b.x, v.x), std::max(b.y, v.y), std::max(b.z, v.z)};
            }
            lo.push_back(a);
            hi.push_back(b);
            EXPECT_GE(int_list_push(idx.get(), static_cast<std::int32_t>(lo.size() - 1)), 0);
        }
        // The raw pointers are taken only after the loop, because push_back may reallocate lo and
        // hi. Neither vector may grow afterwards.
        sel.tris = tris.get();
        sel.indices = idx.get();
        sel.item_min = lo.data();
        sel.item_max = hi.data();
    }
    // The pruning edits the index list in place through sel.indices, so idx shows what survived.
    // The values are positions in the original triangle order: {1} means the second triangle
    // stayed.
    std::vector<int> kept() const {
        return {idx->items, idx->items + idx->count};
    }
};

// Builds the contour in a scratch path and puts a copy in the list. Four points are enough, since
// the closed flag stands for the edge back to the first.
zpath_list_owner one_square(double x0, double y0, double x1, double y1, double z,
                            int material_inside) {
    zpath_list_owner list{zpath_list_new(4)};
    zpath_owner zp{zpath_new(4)};
    const float c[3] = {0, 0, 0};
    const float xs[4] = {float(x0), float(x1), float(x1), float(x0)};
    const float ys[4] = {float(y0), float(y0), float(y1), float(y1)};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(zpath_add_point(zp.get(), xs[i], ys[i], c, i, 1), 1);
    zp->z = z;
    zp->closed = 1;
    zp->orientation = 1;
    EXPECT_EQ(zpath_list_append_copy(list.get(), zp.get()), 1);
    // Set on the list's own item, since the scratch path never carries this flag.
    list->items[0].material_inside = material_inside;
    list->items[0].orientation = 1;
    return list;
}

// A result of 1 does not mean that something was removed: the row near the boss edge expects 1
// with its triangle kept. The rows expecting 0 start with a triangle that is already too low.
struct prune_case {
    const char* name;
    int material_inside;
    std::vector<tri3> tris;
    int result;
    std::vector<int> kept;
};

// The triangle at (10, 19.2) ends 0.3 short of the side y = 20, which is less than 1.01, so it
// stays. The one at (10, 10) is 9.5 from the nearest side and can go.
TEST(ZpathPrune, Cases) {
    const arczpath_tool tool{1.0, 0.0, 1, 0};
    // The level contour is the square (0,0)-(20,20) at z 0; d = 1, so m = 1.01.
    const std::vector<prune_case> cases{
        {"boss top face inside is removed", 1, {flat_tri(10, 10, 2)}, 1, {}},
        {"near the boss edge is kept", 1, {flat_tri(10, 19.2, 2)}, 1, {0}},
        {"outside the boss is kept", 1, {flat_tri(10, 10, 2), flat_tri(30, 10, 2)}, 1, {1}},
        {"pocket: outside within the frame is removed", 0, {flat_tri(30, 10, 2)}, 1, {}},
        {"pocket: inside the pocket is kept", 0, {flat_tri(30, 10, 2), flat_tri(10, 10, 2)}, 1,
         {1}},
        {"0.05 above is never removed", 1, {flat_tri(10, 10, 0.05)}, 0, {0}},
        {"nothing after a low triangle", 1, {flat_tri(10, 10, 0.05), flat_tri(5, 5, 0.04)}, 0,
         {0, 1}},
        {"a low triangle ends the candidates", 1,
         {flat_tri(10, 10, 2), flat_tri(5, 5, 0.05), flat_tri(6, 6, 0.04)}, 1, {1, 2}},
    };
    for (const prune_case& pc : cases) {
        // Each row needs a fresh selection, because pruning changes the index list.
        selection s(pc.tris);
        auto list = one_square(0, 0, 20, 20, 0.0, pc.material_inside);
        EXPECT_EQ(zpath_prune_triangles(list.get(), &s.sel, &tool), pc.result) << pc.name;
        EXPECT_EQ(s.kept(), pc.kept) << pc.name;
        EXPECT_EQ(list->count, 1) << pc.name << ": the frame stays out of the caller's list";
    }
}

TEST(ZpathPrune, EmptyInputsDoNothing) {
    const arczpath_tool tool{1.0, 0.0, 1, 0};
    selection s({flat_tri(10, 10, 2)});
    zpath_list_owner empty{zpath_list_new(3)};
    EXPECT_EQ(zpath_prune_triangles(nullptr, &s.sel, &tool), 0);
    EXPECT_EQ(zpath_prune_triangles(empty.get(), &s.sel, &tool), 0);
    selection none({});
    auto list = one_square(0, 0, 20, 20, 0.0, 1);
    EXPECT_EQ(zpath_prune_triangles(list.get(), &none.sel, &tool), 0);
    // Neither call with a missing or empty contour list may have touched the selection.
    EXPECT_EQ(s.kept(), std::vector<int>{0});
}

TEST(ZpathPrune, TriangleBeyondLine) {
    const seg2 s{0, 0, 10, 0};
    // The segment lies on y = 0, so each |y| is a vertex's distance from its line. A 1 needs all
    // three vertices on one side and farther than t: 0.5 is too near, 2 and -3 straddle the line,
    // and a vertex exactly at t = 1 fails too.
    struct {
        double y0, y1, y2, t;
        int want;
    } rows[] = {{2, 3, 4, 1, 1}, {-2, -3, -4, 1, 1}, {2, 0.5, 4, 1, 0}, {2, -3, 4, 1, 0},
                {1, 2, 3, 1, 0}};
    for (const auto& r : rows) {
        const tri3 t{{{0, r.y0, 0}, {5, r.y1, 0}, {9, r.y2, 0}}};
        EXPECT_EQ(zpath_tri_beyond_line(s, r.t, t), r.want) << r.y0 << " " << r.y1 << " " << r.y2;
    }
    // Every vertex is at least 4 from the point (1, 1), far more than 0.1, so the expected 0 comes
    // from the segment having no direction, not from closeness.
    const tri3 t{{{0, 5, 0}, {1, 5, 0}, {2, 5, 0}}};
    EXPECT_EQ(zpath_tri_beyond_line({1, 1, 1, 1}, 0.1, t), 0) << "degenerate segment";
}

}  // namespace
}  // namespace tarnwick
