// The straight-down directional scan over grid cells of the shared models against their
// reference tables of tip heights (ball, flat and bull cutters at 500 seeded points each), in
// the models' own units and scaled by 1e-3 and 1e3: the lift over a point below the model plus
// the point's height is the drop height.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "contact/tool_contact.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_tris.h"
#include "models/stl.h"
#include "testkit/drop_tables.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

// Each case pairs a model file with a table of expected heights and the cutter they belong to. For
// every case the test rebuilds the cutter, the triangles and the grid at each scale, then sends
// each table row through the grid cell under its point. Only that cell's triangles reach the scan,
// so a matching height also depends on the grid listing the triangles that carry the cutter there.
// A missing folder or table skips the case instead of failing it.
struct models_table_case {
    const char* model;
    const char* table;
    std::int16_t type;
    // In the model's own units, before scaling; the corner is zero for the ball and flat cases.
    double diameter, corner;
};

class DirScanReference : public testing::TestWithParam<models_table_case> {};

// Frees the model on every way out of a scale's pass, including the early returns that a failed
// ASSERT makes.
struct scan_model {
    model m{};
    ~scan_model() { model_free(&m); }
};

// In the models' own units and scaled by 1e-3 and 1e3: the heights agree with the table's
// scaled heights to 1e-7 of the scale.
TEST_P(DirScanReference, StraightDownLiftGivesTheTipHeight) {
    const models_table_case& c = GetParam();
    const std::string dir = testkit::shared_models_dir();
    if (dir.empty()) GTEST_SKIP() << "the shared models folder is absent";
    for (double s : {1e-3, 1.0, 1e3}) {
        std::vector<testkit::drop_table_row> rows;
        if (!testkit::read_drop_table(dir + "/reference/" + c.table, s, &rows))
            GTEST_SKIP() << "no reference table " << c.table;
        tool_shape tool = testkit::make_tool(c.type, 0.5 * c.diameter * s, c.corner * s);
        // Declared after the tool, so it is destroyed first and the model's tool pointer stays
        // valid throughout its life.
        scan_model sm;
        model& m = sm.m;
        (void)model_init(&m, model_kind_triangles);
        m.tool = &tool;
        ASSERT_EQ(model_take_tris(&m, testkit::scaled_stl_tris(dir + "/" + c.model, s)), 0);
        ASSERT_EQ(model_build_grid(&m), 1);
        // Height of the reference point above the tip. It is read from the built tool because the
        // case's own corner is zero for a ball.
        const double tip = c.type == tool_type_flat ? 0.0 : tool.corner;
        const double r = tool.radius;
        const double span = m.box_max.z - m.box_min.z;
        const vec3 down{0, 0, -1};
        for (const testkit::drop_table_row& row : rows) {
            // Starts below the whole model, so the reach passed below comes to twice the span plus
            // eight radii. With the bottom at 0, span 10 and radius 1.5, z is -16 and the reach
            // 32.
            const vec3 p{row.x, row.y, m.box_min.z - span - 4.0 * r};
            const bucket_cell* cell = bucket_grid_cell(m.grid, row.x, row.y);
            ASSERT_NE(cell, nullptr);
            static constexpr std::int32_t none[1] = {0};
            // A null list with count 0 makes the scan take all triangles, so an empty cell passes
            // a non-null dummy to mean no candidates.
            const std::int32_t* items = cell->items != nullptr ? cell->items : none;
            double lift = 0.0;
            vec3 contact{};
            const int res = tool_contact_max(&m, items, cell->count, &p, &down,
                                             m.box_max.z - p.z + 4.0 * r, &lift, &contact);
            // A NaN tip marks a point where the cutter misses the model.
            if (std::isnan(row.tip)) {
                EXPECT_EQ(res, 0) << "scale " << s << " at " << row.x << " " << row.y;
                continue;
            }
            ASSERT_EQ(res, 1) << "scale " << s << ": no contact at " << row.x << " " << row.y;
            // For example, z -16 with lift 17.5 and tip 1.5 gives a tip height of 0.
            EXPECT_NEAR(p.z + lift - tip, row.tip, 1e-7 * s)
                << "scale " << s << " at " << row.x << " " << row.y;
        }
        // Without this a truncated or empty table would pass on the rows it still has.
        EXPECT_EQ(rows.size(), 500U);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SharedModels, DirScanReference,
    testing::Values(
        models_table_case{"mold_cavity_inch.stl", "mold_cavity_inch.ball-d0.25.txt", tool_type_ball, 0.25, 0},
        models_table_case{"mold_cavity_inch.stl", "mold_cavity_inch.flat-d0.25.txt", tool_type_flat, 0.25, 0},
        models_table_case{"mold_cavity_inch.stl", "mold_cavity_inch.bull-d0.5-r0.0625.txt", tool_type_torus, 0.5, 0.0625},
        models_table_case{"lettered_pocket_box.stl", "lettered_pocket_box.ball-d3.txt", tool_type_ball, 3, 0},
        models_table_case{"lettered_pocket_box.stl", "lettered_pocket_box.flat-d3.txt", tool_type_flat, 3, 0},
        models_table_case{"lettered_pocket_box.stl", "lettered_pocket_box.bull-d6-r1.txt", tool_type_torus, 6, 1},
        models_table_case{"shapes_on_plate_crlf.stl", "shapes_on_plate_crlf.ball-d1.txt", tool_type_ball, 1, 0},
        models_table_case{"shapes_on_plate_crlf.stl", "shapes_on_plate_crlf.flat-d1.txt", tool_type_flat, 1, 0},
        models_table_case{"shapes_on_plate_crlf.stl", "shapes_on_plate_crlf.bull-d2-r0.25.txt", tool_type_torus, 2, 0.25},
        models_table_case{"canyon_terrain_utm.stl", "canyon_terrain_utm.ball-d40.txt", tool_type_ball, 40, 0},
        models_table_case{"canyon_terrain_utm.stl", "canyon_terrain_utm.flat-d40.txt", tool_type_flat, 40, 0},
        models_table_case{"canyon_terrain_utm.stl", "canyon_terrain_utm.bull-d60-r10.txt", tool_type_torus, 60, 10},
        models_table_case{"robot_figure_188k.stl", "robot_figure_188k.ball-d2.txt", tool_type_ball, 2, 0},
        models_table_case{"robot_figure_188k.stl", "robot_figure_188k.flat-d2.txt", tool_type_flat, 2, 0},
        models_table_case{"robot_figure_188k.stl", "robot_figure_188k.bull-d4-r0.5.txt", tool_type_torus, 4, 0.5}),
    [](const testing::TestParamInfo<models_table_case>& i) {
        std::string s = i.param.table;
        for (char& ch : s) {
            // Test names may hold only letters, digits and underscores, so ball-d0.25.txt becomes
            // ball_d0_25_txt. The cast matters because isalnum is undefined for negative char
            // values.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return s;
    });

}  // namespace
}  // namespace tarnwick
