// Drop heights of engine b against independent results: the shared models' reference tables
// (tip heights of ball, flat and bull cutters at 500 seeded points each), with the models in
// their own units and scaled by 1e-3 and 1e3.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "contact/contact_b.h"
#include "contact/drop_query.h"
#include "geom/model.h"
#include "geom/grid.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_tris.h"
#include "models/stl.h"
#include "testkit/drop_tables.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

// The tool's lowest point on the axis below its reference point.
double tip_offset(const tool_shape& t) {
    // A ball's reference point is its centre, so the tip lies a full radius below it.
    if (t.type == tool_type_ball) return t.radius;
    // A torus is referenced at the plane of its ring circle, one corner radius above the tip.
    if (t.type == tool_type_torus) return t.corner;
    return 0.0;
}

// The test stores a pointer to tool inside m, so the two must live together and the object must
// stay where it was made. A copy would still point at the first object's tool, and both
// destructors would free the model.
struct loaded_model {
    model m{};
    tool_shape tool{};
    ~loaded_model() { model_free(&m); }
};

// Drops the tool at (x, y) through the model's grid cell; false on a miss.
bool drop_at(const model& m, const tool_shape& tool, double x, double y, double* tip) {
    // Engine b keeps the triangles as shared state: contact_point_b below receives only item
    // numbers. Setting them on each drop keeps one model's drops from reading another's triangles.
    contact_set_model_b(m.tris, m.item_min, m.item_max, nullptr, -1e300, 1e300, 0);
    const double span = m.box_max.z - m.box_min.z;
    // The start must lie below every possible contact, so that the height read back comes from a
    // contact. With z from 0 to 10 and radius 2 it is 0 - 10 - 8 = -18.
    vec3 pos{x, y, m.box_min.z - span - 4.0 * tool.radius};
    const bucket_cell* cell = m.grid != nullptr ? bucket_grid_cell(m.grid, x, y) : nullptr;
    const std::int32_t* items = cell != nullptr ? cell->items : nullptr;
    const std::int32_t count = cell != nullptr ? cell->count : 0;
    // With a grid, a null list means that no cell or no items were found, hence a miss. Without a
    // grid the null list goes on to the engine.
    if (m.grid != nullptr && items == nullptr) return false;
    vec3 contact{};
    std::int32_t flag = 0;
    // No reference point can rest higher than this sum: a ball on the model's top has its centre
    // one radius above box_max.z, and the other cutters sit lower.
    const int r = contact_point_b(&pos, tool.radius + m.box_max.z, &tool, items, count,
                                  &contact, &flag);
    if (r <= 0) return false;
    *tip = pos.z - tip_offset(tool);
    return true;
}

struct oracle_table_case {
    const char* model;
    const char* table;
    std::int16_t type;
    // Both are in the model's own units, before scaling. Ball rows leave corner at 0 and the test
    // puts the radius there.
    double diameter, corner;
};

class ReferenceTables : public testing::TestWithParam<oracle_table_case> {};

// The model and the table's points scaled by 1e-3, 1 and 1e3 (units of a thousand times
// larger or smaller): every tip height agrees with the table's scaled height to 1e-7 of the
// scale, torus cutters included.
TEST_P(ReferenceTables, TipHeightsAgreeAtEveryScale) {
    const oracle_table_case& c = GetParam();
    const std::string dir = testkit::shared_models_dir();
    if (dir.empty()) GTEST_SKIP() << "the shared models folder is absent";
    for (double s : {1e-3, 1.0, 1e3}) {
        std::vector<testkit::drop_table_row> rows;
        // The skip returns from the whole test, so the remaining scales are not tried either.
        if (!testkit::read_drop_table(dir + "/reference/" + c.table, s, &rows))
            GTEST_SKIP() << "no reference table " << c.table;
        loaded_model lm;
        // The 6 mm bull cutter with corner 1 becomes radius 3000 and corner 1000 at scale 1e3.
        lm.tool = testkit::make_tool(c.type, 0.5 * c.diameter * s,
                            (c.type == tool_type_ball ? 0.5 * c.diameter : c.corner) * s);
        lm.m.tool = &lm.tool;
        ASSERT_EQ(model_take_tris(&lm.m, testkit::scaled_stl_tris(dir + "/" + c.model, s)), 0);
        ASSERT_EQ(model_build_grid(&lm.m), 1);
        const double tol = 1e-7 * s;
        for (const testkit::drop_table_row& row : rows) {
            double tip = 0.0;
            const bool hit = drop_at(lm.m, lm.tool, row.x, row.y, &tip);
            // NaN marks a point where the reference found no contact. It must be handled before
            // EXPECT_NEAR, which fails on any NaN.
            if (std::isnan(row.tip)) {
                EXPECT_FALSE(hit) << "scale " << s << " at " << row.x << " " << row.y;
                continue;
            }
            // A miss leaves tip at 0, so the test stops here instead of comparing a height that
            // was never set.
            ASSERT_TRUE(hit) << "scale " << s << ": no contact at " << row.x << " " << row.y;
            EXPECT_NEAR(tip, row.tip, tol) << "scale " << s << " at " << row.x << " " << row.y;
        }
        // Without this count an empty or shortened table would pass unnoticed.
        EXPECT_EQ(rows.size(), 500U);
    }
}

// Test names may hold only letters, digits and underscores, and must be unique:
// "lettered_pocket_box.ball-d3.txt" becomes "lettered_pocket_box_ball_d3_txt". Two tables that
// differ only in punctuation would clash.
std::string table_name(const testing::TestParamInfo<oracle_table_case>& info) {
    std::string s = info.param.table;
    for (char& ch : s) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    SharedModels, ReferenceTables,
    testing::Values(
        oracle_table_case{"mold_cavity_inch.stl", "mold_cavity_inch.ball-d0.25.txt", tool_type_ball, 0.25, 0},
        oracle_table_case{"mold_cavity_inch.stl", "mold_cavity_inch.flat-d0.25.txt", tool_type_flat, 0.25, 0},
        oracle_table_case{"mold_cavity_inch.stl", "mold_cavity_inch.bull-d0.5-r0.0625.txt", tool_type_torus, 0.5, 0.0625},
        oracle_table_case{"lettered_pocket_box.stl", "lettered_pocket_box.ball-d3.txt", tool_type_ball, 3, 0},
        oracle_table_case{"lettered_pocket_box.stl", "lettered_pocket_box.flat-d3.txt", tool_type_flat, 3, 0},
        oracle_table_case{"lettered_pocket_box.stl", "lettered_pocket_box.bull-d6-r1.txt", tool_type_torus, 6, 1},
        oracle_table_case{"shapes_on_plate_crlf.stl", "shapes_on_plate_crlf.ball-d1.txt", tool_type_ball, 1, 0},
        oracle_table_case{"shapes_on_plate_crlf.stl", "shapes_on_plate_crlf.flat-d1.txt", tool_type_flat, 1, 0},
        oracle_table_case{"shapes_on_plate_crlf.stl", "shapes_on_plate_crlf.bull-d2-r0.25.txt", tool_type_torus, 2, 0.25},
        oracle_table_case{"canyon_terrain_utm.stl", "canyon_terrain_utm.ball-d40.txt", tool_type_ball, 40, 0},
        oracle_table_case{"canyon_terrain_utm.stl", "canyon_terrain_utm.flat-d40.txt", tool_type_flat, 40, 0},
        oracle_table_case{"canyon_terrain_utm.stl", "canyon_terrain_utm.bull-d60-r10.txt", tool_type_torus, 60, 10},
        oracle_table_case{"robot_figure_188k.stl", "robot_figure_188k.ball-d2.txt", tool_type_ball, 2, 0},
        oracle_table_case{"robot_figure_188k.stl", "robot_figure_188k.flat-d2.txt", tool_type_flat, 2, 0},
        oracle_table_case{"robot_figure_188k.stl", "robot_figure_188k.bull-d4-r0.5.txt", tool_type_torus, 4, 0.5}),
    table_name);

}  // namespace
}  // namespace tarnwick
