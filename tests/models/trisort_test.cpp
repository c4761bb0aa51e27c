// Triangle selections: the index form's walk with removal and compaction, the pair form's
// offsets, out shape, marked-surface flag, vertex rotation and top order.
#include <gtest/gtest.h>

#include <vector>

#include "geom/model.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_tris.h"
#include "models/trisort.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

// Builds small models from hand-made triangles and checks the selections drawn from them. The
// second field of the context picks the form: 0 gives indices into the model's own triangles, 1
// gives triangle and offset pairs that also cover the parts. The fill tests call trisort_init
// first, then trisort_fill, and then read, remove and compact entries. The rotation test pushes
// its pairs by hand instead of filling. Both forms refer to triangles held by the model or its
// parts, so a selection is of use only while those lists live.
tri3 tri_at(double z0, double z1, double z2, double x = 0.0) {
    return tri3{{{x, 0, z0}, {x + 1, 0, z1}, {x, 1, z2}}};
}

// Nothing in the tests frees the returned list directly: it goes to model_take_tris or becomes a
// part's list.
trilist* list_of(const std::vector<tri3>& tris) {
    trilist* l = trilist_new(static_cast<std::int32_t>(tris.size()));
    for (const tri3& t : tris) (void)trilist_append(l, t);
    return l;
}

// The model holds a pointer to the tool member beside it, so an object must stay where it was
// built; a copy's model would still point at the first object's tool.
struct selection_model {
    tool_shape tool;
    model m{};
    tri_selection sel{};
    selection_model(const std::vector<tri3>& tris, double radius) : tool(testkit::ball_tool(radius)) {
        (void)model_init(&m, model_kind_triangles);
        m.tool = &tool;
        EXPECT_EQ(model_take_tris(&m, list_of(tris)), 0);
        // The selection borrows the model's list and box arrays, so this has to follow
        // model_take_tris, which puts the triangles in place.
        sel.tris = m.tris;
        sel.item_min = m.item_min;
        sel.item_max = m.item_max;
    }
    // A part of the given cutter radius over the triangles, appended to the part list.
    model_part* add_part(const std::vector<tri3>& tris, double radius, int marked) {
        auto* p = model_part_new(&m, 0.0, 0, model_kind_triangles, marked, 1);
        EXPECT_NE(p, nullptr);
        (void)trilist_free(p->tris);
        // The list that came with the new part is freed above, since this assignment drops the
        // last pointer to it.
        p->tris = list_of(tris);
        p->tool = testkit::ball_tool(radius);
        model_part_append(&m, p);
        return p;
    }
    // The selection goes first because its entries refer to the model's lists. After the index
    // walk this is a second trisort_free on the same selection.
    ~selection_model() {
        trisort_free(&sel);
        model_free(&m);
    }
};

TEST(TriSelection, IndexFormWalk) {
    selection_model sm({tri_at(3, 3, 3), tri_at(2, 2, 2, 5), tri_at(1, 1, 1, -5)}, 2.0);
    const trisort_context ctx{&sm.m, 0};
    ASSERT_EQ(trisort_init(&sm.sel, &ctx), 1);
    ASSERT_NE(sm.sel.indices, nullptr);
    EXPECT_EQ(sm.sel.pairs, nullptr);
    tool_shape out = testkit::ball_tool(7.0);
    ASSERT_EQ(trisort_fill(&sm.sel, &ctx, &out), 1);
    EXPECT_EQ(out.radius, 2.0);  // the model's shape, whatever came in
    ASSERT_EQ(trisel_count(&sm.sel), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sm.sel.indices->items[i], i);
    EXPECT_EQ(trisel_get(&sm.sel, 1), &sm.m.tris->items[1]);
    vec3 lo{}, hi{};
    trisel_item_bbox(&sm.sel, 1, &lo, &hi);
    EXPECT_EQ(lo.x, sm.m.item_min[1].x);
    EXPECT_EQ(hi.z, sm.m.item_max[1].z);

    // Removal only marks the slot, so positions hold during a walk: {0, 1, 2} becomes {0, -1, 2},
    // and compaction closes the gap to {0, 2} in the same order.
    trisel_remove(&sm.sel, 1);
    EXPECT_EQ(sm.sel.indices->items[1], -1);
    EXPECT_EQ(trisel_compact(&sm.sel), static_cast<void*>(sm.sel.indices));
    ASSERT_EQ(trisel_count(&sm.sel), 2);
    EXPECT_EQ(sm.sel.indices->items[0], 0);
    EXPECT_EQ(sm.sel.indices->items[1], 2);
    EXPECT_EQ(trisel_get(&sm.sel, 1), &sm.m.tris->items[2]);
    // The whole list's box, removed entries included.
    trisel_bbox(&sm.sel, &lo, &hi);
    EXPECT_EQ(lo.x, -5.0);
    EXPECT_EQ(hi.x, 6.0);
    EXPECT_EQ(hi.z, 3.0);
    EXPECT_EQ(lo.z, 1.0);
    // A second fill restores every index.
    ASSERT_EQ(trisort_fill(&sm.sel, &ctx, &out), 1);
    // Three and not 2 + 3: a fill starts the list afresh instead of appending to what is left.
    EXPECT_EQ(trisel_count(&sm.sel), 3);

    trisort_free(&sm.sel);
    EXPECT_EQ(sm.sel.indices, nullptr);
    EXPECT_EQ(trisel_count(&sm.sel), 0);
    EXPECT_EQ(trisel_get(&sm.sel, 0), nullptr);
    EXPECT_EQ(trisel_compact(&sm.sel), nullptr);
}

TEST(TriSelection, PairFormOffsetsShapeAndOrder) {
    selection_model sm({tri_at(4, 0, 0), tri_at(1, 1, 1)}, 3.0);
    sm.add_part({tri_at(2, 2, 2), tri_at(0, 0, 5)}, 5.0, 0);
    const trisort_context ctx{&sm.m, 1};
    ASSERT_EQ(trisort_init(&sm.sel, &ctx), 1);
    EXPECT_EQ(sm.sel.indices, nullptr);
    ASSERT_NE(sm.sel.pairs2, nullptr);
    ASSERT_NE(sm.sel.pairs3, nullptr);
    EXPECT_EQ(sm.sel.pairs2->capacity, 1000);
    tool_shape out{};
    ASSERT_EQ(trisort_fill(&sm.sel, &ctx, &out), 1);
    EXPECT_EQ(out.radius, 5.0);  // the part's shape, the largest cutter
    ASSERT_EQ(trisel_count(&sm.sel), 4);
    // This pointer is read again after the compaction below, which therefore has to work within
    // the same array.
    const auto* pairs = static_cast<const tri_pair*>(sm.sel.pairs->items);
    // Highest top first: 5 (part), 4 (model), 2 (part), 1 (model).
    const double tops[4] = {5, 4, 2, 1};
    // An offset is the entry's own cutter radius less the largest one: 3 - 5 = -2 for the model, 5
    // - 5 = 0 for the part.
    const float offsets[4] = {0.0f, -2.0f, 0.0f, -2.0f};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(pairs[i].tri, nullptr);
        // The part's triangle with heights 0, 0, 5 has its top at the last vertex, so finding 5 at
        // vertex 0 shows that the fill rotates the vertices, and does so in the part's own list.
        EXPECT_EQ(pairs[i].tri->v[0].z, tops[i]) << i;
        EXPECT_EQ(pairs[i].offset, offsets[i]) << i;
        EXPECT_EQ(trisel_get(&sm.sel, i), pairs[i].tri);
    }
    // The pair triangles point into the model's and the part's own lists.
    EXPECT_EQ(pairs[1].tri, &sm.m.tris->items[0]);
    EXPECT_EQ(pairs[0].tri, &sm.m.parts->tris->items[1]);

    vec3 lo{}, hi{};
    trisel_item_bbox(&sm.sel, 0, &lo, &hi);
    EXPECT_EQ(lo.z, 0.0);
    EXPECT_EQ(hi.z, 5.0);
    EXPECT_EQ(hi.x, 1.0);
    // Entries 0 and 2 are the part's two triangles, with tops 5 and 2; the model's two move up
    // together with their offsets.
    trisel_remove(&sm.sel, 0);
    trisel_remove(&sm.sel, 2);
    ASSERT_EQ(trisel_compact(&sm.sel), static_cast<void*>(sm.sel.pairs));
    ASSERT_EQ(trisel_count(&sm.sel), 2);
    EXPECT_EQ(pairs[0].tri->v[0].z, 4.0);
    EXPECT_EQ(pairs[0].offset, -2.0f);
    EXPECT_EQ(pairs[1].tri->v[0].z, 1.0);
    trisel_bbox(&sm.sel, &lo, &hi);
    EXPECT_EQ(lo.z, 0.0);
    // Here the box covers just the remaining pairs, so the removed top of 5 is gone, unlike the
    // index form, whose box spans the whole list.
    EXPECT_EQ(hi.z, 4.0);
}

TEST(TriSelection, OutShapeStartsWithTheCallersValue) {
    selection_model sm({tri_at(1, 1, 1)}, 3.0);
    sm.add_part({tri_at(2, 2, 2)}, 2.0, 0);
    const trisort_context ctx{&sm.m, 1};
    ASSERT_EQ(trisort_init(&sm.sel, &ctx), 1);
    tool_shape out = testkit::ball_tool(4.0);
    ASSERT_EQ(trisort_fill(&sm.sel, &ctx, &out), 1);
    EXPECT_EQ(out.radius, 4.0);
    // Offsets relative to the largest radius, the caller's 4: model -1, part -2.
    const auto* pairs = static_cast<const tri_pair*>(sm.sel.pairs->items);
    EXPECT_EQ(pairs[0].offset, -2.0f);
    EXPECT_EQ(pairs[1].offset, -1.0f);
}

TEST(TriSelection, MarkedSurfaceFlagAndQuery) {
    selection_model sm({tri_at(1, 1, 1)}, 3.0);
    sm.add_part({tri_at(2, 2, 2)}, 3.0, 0);
    model_part* marked = sm.add_part({tri_at(3, 3, 3)}, 3.0, 1);
    const trisort_context ctx{&sm.m, 1};
    ASSERT_EQ(trisort_init(&sm.sel, &ctx), 1);
    tool_shape out{};
    // Cleared beforehand, so that the 1 read below can only come from the fill.
    trisort_marked_surface_set(0);
    ASSERT_EQ(trisort_fill(&sm.sel, &ctx, &out), 1);
    EXPECT_EQ(trisort_any_marked_surface(), 1);
    marked->marked = 0;
    ASSERT_EQ(trisort_fill(&sm.sel, &ctx, &out), 1);
    // The flag was 1 before this fill, so a fill also resets it when no part is marked.
    EXPECT_EQ(trisort_any_marked_surface(), 0);
    marked->marked = 1;
    struct marked_case {
        int n, result;
    };
    // Number 0 is the model, 1 the unmarked part and 2 the marked one; 3 and -1 lie outside the
    // range and count as unmarked.
    for (const marked_case& c : {marked_case{0, 0}, marked_case{1, 0}, marked_case{2, 1},
                                 marked_case{3, 0}, marked_case{-1, 0}})
        EXPECT_EQ(surface_is_marked(&ctx, c.n), c.result) << c.n;
}

TEST(TriSelection, RotateTopsLaterVertexWinsTies) {
    struct rotate_case {
        double z0, z1, z2;
        int first;  // the old vertex that becomes V0; the order stays cyclic
    };
    // Vertex 0 loses a tie to a later vertex, but between vertices 1 and 2 the first wins: {3, 1,
    // 3} starts at 2, while {1, 3, 3} and {5, 5, 5} start at 1.
    const rotate_case cases[] = {
        {5, 5, 5, 1}, {1, 3, 3, 1}, {3, 1, 3, 2}, {3, 3, 1, 1}, {4, 1, 2, 0},
        {1, 4, 2, 1}, {1, 2, 4, 2}, {2, 1, 1, 0},
    };
    std::vector<tri3> tris;
    for (const rotate_case& c : cases) tris.push_back(tri_at(c.z0, c.z1, c.z2));
    selection_model sm(tris, 1.0);
    // Copied by value, since the rotation changes the model's triangles in place.
    const std::vector<tri3> before(sm.m.tris->items, sm.m.tris->items + sm.m.tris->count);
    const trisort_context ctx{&sm.m, 1};
    ASSERT_EQ(trisort_init(&sm.sel, &ctx), 1);
    for (std::int32_t k = 0; k < sm.m.tris->count; ++k) {
        tri_pair p{&sm.m.tris->items[k], 0.0f, 0};
        ASSERT_GE(quad_list_push(sm.sel.pairs, &p), 0);
    }
    trisel_rotate_tops(&sm.sel);
    for (std::size_t k = 0; k < before.size(); ++k) {
        // The model's loader may have reordered the triangles; find each case by its heights.
        const tri3& old = before[k];
        const tri3& now = sm.m.tris->items[k];
        int first = -1;
        for (const rotate_case& c : cases)
            if (c.z0 == old.v[0].z && c.z1 == old.v[1].z && c.z2 == old.v[2].z) first = c.first;
        ASSERT_GE(first, 0);
        for (int v = 0; v < 3; ++v) {
            // For heights {1, 2, 4} first is 2, so the old vertices 2, 0, 1 are expected, giving
            // 4, 1, 2.
            EXPECT_EQ(now.v[v].x, old.v[(first + v) % 3].x) << k;
            EXPECT_EQ(now.v[v].y, old.v[(first + v) % 3].y) << k;
            EXPECT_EQ(now.v[v].z, old.v[(first + v) % 3].z) << k;
        }
    }
}

TEST(TriSelection, TopComparator) {
    tri3 a = tri_at(1, 0, 0), b = tri_at(2, 0, 0);
    const tri_pair pa{&a, 0.0f, 0}, pb{&b, 0.0f, 0};
    // A positive result puts the first argument later, as in qsort, so the lower top of 1 sorts
    // behind 2.
    EXPECT_EQ(cmp_tri_top_desc(&pa, &pb), 1);
    EXPECT_EQ(cmp_tri_top_desc(&pb, &pa), -1);
    EXPECT_EQ(cmp_tri_top_desc(&pa, &pa), 0);
}

}  // namespace
}  // namespace tarnwick
