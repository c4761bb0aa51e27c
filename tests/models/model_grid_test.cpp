// Facet grids of models: the grid shape from the box, the reach of plain, tapered and shafted
// cutters, which parts get a grid, the coarse search grid with its slope widening and caps,
// the box copy of the pencil cut control and the tool-centre offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cycle/base/owner.h"
#include "geom/contact_globals.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_copy.h"
#include "models/model_grid.h"
#include "models/plist_offset.h"

namespace tarnwick {
namespace {

struct dims_case {
    const char* name;
    double dx, dy;
    std::int32_t cells;
    std::int32_t rows, columns;
};

TEST(ModelGridDims, ShapedLikeTheBox) {
    const dims_case cases[] = {
        {"square_100", 100, 100, 400, 21, 22},
        {"long_400_by_1", 400, 1, 400, 2, 402},
        {"tall_1_by_400", 1, 400, 400, 284, 2},
        {"point", 0, 0, 400, 21, 22},
        {"part_grid_square", 100, 100, 30, 6, 7},
        {"part_grid_long", 90, 2, 30, 1, 31},
        {"wall_without_width_capped", 1e7, 0, 400, 1, model_grid_side_max},
        {"no_number", std::nan(""), 1, 400, 1, 1},
        {"infinite", INFINITY, 1, 400, 1, 1},
    };
    for (const dims_case& c : cases) {
        const model_grid_size s = model_grid_dims(vec3{-5, 3, 0}, vec3{-5 + c.dx, 3 + c.dy, 1}, c.cells);
        EXPECT_EQ(s.rows, c.rows) << c.name;
        EXPECT_EQ(s.columns, c.columns) << c.name;
    }
}

TEST(ModelGridReach, TaperAndShaft) {
    tool_shape ball{};
    ball.type = tool_type_ball;
    ball.radius = ball.corner = 3.0;
    EXPECT_EQ(model_shape_reach(&ball), 3.0);
    // Tapered ball, radius 3, taper 10 degrees, tip length 20: the taper's radius at the tip
    // length, 3 cos a + tan a (20 + 3 sin a).
    tool_shape tapered = ball;
    tapered.tapered = 1;
    tapered.taper_angle = 10.0;
    tapered.tip_length = 20.0;
    const double a = 10.0 * M_PI / 180.0;
    const double expected = 3.0 * std::cos(a) + std::tan(a) * (20.0 + 3.0 * std::sin(a));
    EXPECT_NEAR(model_shape_reach(&tapered), expected, 1e-12);
    EXPECT_NEAR(model_shape_reach(&tapered), 6.572, 0.001);
    tool_shape shafted = ball;
    shafted.shaft_diameter = 10.0;
    EXPECT_EQ(model_shape_reach(&shafted), 5.0);
}

// A kind-3 model over [0, 100] x [0, 100] with one small triangle near (50, 50) and its item
// boxes, plus two parts: a triangle part and a facet part.
struct grid_model {
    tool_shape tool{};
    model m{};
    grid_model() {
        tool.type = tool_type_ball;
        tool.radius = tool.corner = 3.0;
        (void)model_init(&m, model_kind_triangles);
        m.tool = &tool;
        m.tris = trilist_new(2);
        (void)trilist_append(m.tris, tri3{{{50, 50, 1}, {51, 50, 1}, {50, 51, 1}}});
        (void)trilist_append(m.tris, tri3{{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}}});
        m.item_min = static_cast<vec3*>(std::calloc(2, sizeof(vec3)));
        m.item_max = static_cast<vec3*>(std::calloc(2, sizeof(vec3)));
        m.item_min[0] = vec3{50, 50, 1};
        m.item_max[0] = vec3{51, 51, 1};
        m.item_min[1] = vec3{0, 0, 0};
        m.item_max[1] = vec3{100, 100, 0};
        m.box_min = vec3{0, 0, 0};
        m.box_max = vec3{100, 100, 1};
    }
    ~grid_model() { model_free(&m); }
    grid_model(const grid_model&) = delete;
    grid_model& operator=(const grid_model&) = delete;
};

// Whether the cell at (x, y) lists item i.
bool cell_has(const bucket_grid* g, double x, double y, int i) {
    const bucket_cell* c = bucket_grid_cell(g, x, y);
    for (int k = 0; c != nullptr && k < c->count; ++k) {
        if (c->items[k] == i) return true;
    }
    return false;
}

TEST(ModelBuildGrid, ModelAndPartsWithTheirReach) {
    grid_model g;
    // A triangle part (gets a grid) and a facet part (passed over in a kind-3 model).
    model src{};
    (void)model_init(&src, model_kind_triangles);
    src.tool = &g.tool;
    src.tris = g.m.tris;
    ASSERT_EQ(model_copy_parts3(&g.m, &src), 1);
    model_part* facet_part = model_part_new(&g.m, 0.0, 0, model_kind_facets, 0, 1);
    ASSERT_NE(facet_part, nullptr);
    facet_part->facet_count = 1;
    model_part_append(&g.m, facet_part);
    g.m.parts->tool.radius = 10.0;

    ASSERT_EQ(model_build_grid(&g.m), 1);
    ASSERT_NE(g.m.grid, nullptr);
    EXPECT_EQ(g.m.grid->rows, 21);
    EXPECT_EQ(g.m.grid->columns, 22);
    // The small triangle, widened by the radius 3: in the cell at (46, 50), not at (44, 50).
    EXPECT_TRUE(cell_has(g.m.grid, 46.0, 50.5, 0));
    EXPECT_FALSE(cell_has(g.m.grid, 42.0, 50.5, 0));
    ASSERT_NE(g.m.parts->grid, nullptr);
    EXPECT_EQ(g.m.parts->grid->rows, 21) << "the part's grid is rebuilt at 400 cells";
    // The part's own reach 10 (its items are the same triangles in sorted order).
    const int small = g.m.parts->item_max[0].z == 1.0 ? 0 : 1;
    EXPECT_TRUE(cell_has(g.m.parts->grid, 42.0, 50.5, small));
    EXPECT_EQ(facet_part->grid, nullptr);

    // A tapered cutter widens the model's cells to the taper's reach, and the contact
    // globals describe the model's cutter afterwards, even after the parts' shapes.
    g.tool.tapered = 1;
    g.tool.taper_angle = 10.0;
    g.tool.tip_length = 20.0;
    g.m.parts->tool.tapered = 1;
    g.m.parts->tool.taper_angle = 30.0;
    ASSERT_EQ(model_build_grid(&g.m), 1);
    EXPECT_TRUE(cell_has(g.m.grid, 44.0, 50.5, 0));
    EXPECT_NEAR(contact_globals()->taper_widening, 3.572, 0.001);
    EXPECT_EQ(contact_globals()->taper_angle, 10.0);

    // A fill that cannot run (no item boxes) drops that grid and reports -1.
    std::free(g.m.item_min);
    g.m.item_min = nullptr;
    EXPECT_EQ(model_build_grid(&g.m), -1);
    EXPECT_EQ(g.m.grid, nullptr);
    EXPECT_NE(g.m.parts->grid, nullptr);
}

// A second build over the same items, box and reach keeps the grid; a change to the reach or to
// an item's box in place (the arrays where they were) makes a grid that shows the change.
TEST(ModelBuildGrid, KeepsTheGridOnlyWhileANewOneWouldComeOutTheSame) {
    grid_model g;
    ASSERT_EQ(model_build_grid(&g.m), 1);
    const bucket_grid* first = g.m.grid;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(model_build_grid(&g.m), 1);
    EXPECT_EQ(g.m.grid, first) << "same items, box and reach";
    EXPECT_TRUE(cell_has(g.m.grid, 46.0, 50.5, 0));
    EXPECT_FALSE(cell_has(g.m.grid, 42.0, 50.5, 0));

    g.tool.radius = 10.0;  // a wider cutter reaches the cell at (42, 50)
    ASSERT_EQ(model_build_grid(&g.m), 1);
    EXPECT_TRUE(cell_has(g.m.grid, 42.0, 50.5, 0));
    g.tool.radius = 3.0;
    ASSERT_EQ(model_build_grid(&g.m), 1);
    EXPECT_FALSE(cell_has(g.m.grid, 42.0, 50.5, 0));

    // The small triangle's box moved in place to (20, 20).
    g.m.item_min[0] = vec3{20, 20, 1};
    g.m.item_max[0] = vec3{21, 21, 1};
    ASSERT_EQ(model_build_grid(&g.m), 1);
    EXPECT_TRUE(cell_has(g.m.grid, 20.5, 20.5, 0));
    EXPECT_FALSE(cell_has(g.m.grid, 50.5, 50.5, 0));
}

TEST(ModelGridNew, CellsFromSlopeAndDistance) {
    grid_model g;
    g.tool.radius = 2.0;
    struct slope_case {
        const char* name;
        double extent;  // of the triangle list in x and y
        double slope;
        double taper;
        std::int32_t columns;
    };
    // Cells of 2 (sin a 10 + 2): a = 0 counts as 0.001 (cell 4.02); a = 2 is capped at a right
    // angle (cell 24); a taper adds its angle.
    const double tapered_cell = 2.0 * (std::sin(0.5 + 5.0 * 0.017453292519943295) * 10.0 + 2.0);
    const slope_case cases[] = {
        {"zero_slope", 40.3, 0.0, 0.0, 11},
        {"just_below_a_cell", 40.19, 0.0, 0.0, 10},
        {"capped_slope", 40.3, 2.0, 0.0, 2},
        {"tapered", 10.0 * tapered_cell + 0.01, 0.5, 5.0, 11},
        {"at_most_30", 1000.0, 0.0, 0.0, 30},
    };
    for (const slope_case& c : cases) {
        g.m.tris->min = vec3{0, 0, 0};
        g.m.tris->max = vec3{c.extent, c.extent, 1};
        g.tool.tapered = c.taper != 0.0 ? 1 : 0;
        g.tool.taper_angle = c.taper;
        bucket_grid_owner grid{model_grid_new(&g.m, 10.0, c.slope)};
        ASSERT_NE(grid, nullptr) << c.name;
        EXPECT_EQ(grid->columns, c.columns) << c.name;
        EXPECT_EQ(grid->rows, c.columns) << c.name;
    }
    model empty{};
    (void)model_init(&empty, model_kind_facets);
    empty.tool = &g.tool;
    EXPECT_EQ(model_grid_new(&empty, 10.0, 0.0), nullptr);
}

TEST(ModelCopyInBox, SelectsByStrictOverlap) {
    grid_model g;
    (void)trilist_append(g.m.tris, tri3{{{10, 0, 0}, {12, 0, 0}, {10, 2, 0}}});
    (void)trilist_append(g.m.tris, tri3{{{60, 60, 2}, {70, 60, 2}, {60, 70, 2}}});
    g.m.z_top = 9.0;
    model target{};
    (void)model_init(&target, model_kind_triangles);
    target.step_max = 0.5;
    // A box around the small triangle; the triangle starting at x = 10 only touches the box
    // widened to x < 10 at its border and stays out.
    ASSERT_EQ(model_copy_in_box(&g.m, &target, pt2{45, 45}, pt2{55, 55}, 0.0), 0);
    ASSERT_NE(target.tris, nullptr);
    EXPECT_EQ(target.tris->count, 2);  // the small triangle and the big one under it
    EXPECT_EQ(target.tris->capacity, 2) << "room for n / 3 with a valid box";
    EXPECT_EQ(target.z_top, 9.0);
    EXPECT_EQ(target.step_max, 0.5) << "other fields stay";
    EXPECT_EQ(target.item_max[0].x, 51.0);
    model_free(&target);
    (void)model_init(&target, model_kind_triangles);
    // A box without width is no box: the source's box selects, the list has room for all.
    ASSERT_EQ(model_copy_in_box(&g.m, &target, pt2{5, 5}, pt2{5, 10}, 0.0), 0);
    EXPECT_EQ(target.tris->count, 4) << "the source's box selects everything";
    EXPECT_EQ(target.tris->capacity, 4);
    model_free(&target);
    (void)model_init(&target, model_kind_triangles);
    ASSERT_EQ(model_copy_in_box(&g.m, &target, pt2{0, 0}, pt2{8, 8}, 2.0), 0);
    EXPECT_EQ(target.tris->count, 1) << "x 10 touches the widened box only at its border";
    model_free(&target);
}

TEST(PlistOffsets, BallAndFlatShapes) {
    plist_owner list{plist_new(4, 1)};
    ASSERT_NE(list, nullptr);
    const vec3 p0{0, 0, 2}, q0{0, 0, 0};
    const vec3 p1{3, 0, 0}, q1{0, 0, 0};
    const vec3 p2{5, 5, 5};
    ASSERT_GE(plist_append(list.get(), 0.0, &p0, 0, &q0, 0), 0);
    ASSERT_GE(plist_append(list.get(), 1.0, &p1, 0, &q1, 0), 0);
    ASSERT_GE(plist_append(list.get(), 2.0, &p2, 0, &p2, 0), 0);  // on its contact point
    plist_offset_ball(list.get(), 0.5);
    EXPECT_DOUBLE_EQ(list->points[0].z, 2.5);
    EXPECT_DOUBLE_EQ(list->points[1].x, 2.5) << "moved to the first point's distance + 0.5";
    EXPECT_EQ(list->points[2].x, 5.0);

    tool_shape ball{};
    ball.type = tool_type_ball;
    ball.radius = ball.corner = 2.0;
    EXPECT_EQ(plist_tool_offset(list.get(), &ball, 3.0, 0.0), 0);
    EXPECT_DOUBLE_EQ(list->points[0].z, 2.5);
    tool_shape flat{};
    flat.type = tool_type_flat;
    flat.radius = 2.0;
    // Straight above the contact point: sqrt(A^2 - R^2) + b.
    EXPECT_EQ(plist_tool_offset(list.get(), &flat, 3.0, 0.25), 1);
    EXPECT_DOUBLE_EQ(list->points[0].z, std::sqrt(9.0 - 4.0) + 0.25);
    // Level with it (|cos| below 1e-5): A - R + b.
    EXPECT_DOUBLE_EQ(list->points[1].x, 3.0 - 2.0 + 0.25);
}

}  // namespace
}  // namespace tarnwick
