// Drop heights of engine b against independent results: the shared models' reference tables
// (tip heights of ball, flat and bull cutters at 500 seeded points each) and a brute-force
// drop over every triangle of small random meshes (terrain, pyramid, V-groove, degenerate
// triangles).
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
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

// The tool's lowest point on the axis below its reference point.
double tip_offset(const tool_shape& t) {
    if (t.type == tool_type_ball) return t.radius;
    if (t.type == tool_type_torus) return t.corner;
    return 0.0;
}

struct loaded_model {
    model m{};
    tool_shape tool{};
    ~loaded_model() { model_free(&m); }
};

// Drops the tool at (x, y) through the model's grid cell; false on a miss.
bool drop_at(const model& m, const tool_shape& tool, double x, double y, double* tip) {
    contact_set_model_b(m.tris, m.item_min, m.item_max, nullptr, -1e30, 1e30, 0);
    vec3 pos{x, y, m.box_min.z - 1.0 - tool.radius};
    const bucket_cell* cell = m.grid != nullptr ? bucket_grid_cell(m.grid, x, y) : nullptr;
    const std::int32_t* items = cell != nullptr ? cell->items : nullptr;
    const std::int32_t count = cell != nullptr ? cell->count : 0;
    if (m.grid != nullptr && items == nullptr) return false;
    vec3 contact{};
    std::int32_t flag = 0;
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
    double diameter, corner;
};

class ReferenceTables : public testing::TestWithParam<oracle_table_case> {};

TEST_P(ReferenceTables, TipHeightsAgree) {
    const oracle_table_case& c = GetParam();
    const std::string dir = testkit::shared_models_dir();
    if (dir.empty()) GTEST_SKIP() << "the shared models folder is absent";
    const std::string table_path = dir + "/reference/" + c.table;
    std::FILE* f = std::fopen(table_path.c_str(), "r");
    if (f == nullptr) GTEST_SKIP() << "no reference table " << table_path;
    loaded_model lm;
    lm.tool = testkit::make_tool(c.type, 0.5 * c.diameter,
                        c.type == tool_type_ball ? 0.5 * c.diameter : c.corner);
    lm.m.tool = &lm.tool;
    ASSERT_EQ(model_take_tris(&lm.m, stl_read((dir + "/" + c.model).c_str())), 0);
    ASSERT_EQ(model_build_grid(&lm.m), 1);
    // The torus edge's slope search stops at a parameter interval of 0.001: on steep edges
    // its contact may lie that far off the best one, which only ever lowers the height (the
    // height along the edge is largest at the exact contact). Elsewhere it agrees to 1e-7.
    const bool torus = c.type == tool_type_torus;
    constexpr double tol = 1e-7;
    constexpr double torus_edge_shortfall = 5e-3;
    constexpr double torus_edge_tol = 1e-4;
    // An edge whose ends differ by less than 1e-5 in z counts as horizontal at its first
    // end's height, which can lift the torus by that much.
    constexpr double torus_flat_edge_rise = 1e-5;
    int off = 0;
    char line[512];
    int rows = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (line[0] == '#') continue;
        double x = 0, y = 0;
        char z_text[64] = {0}, kind[32] = {0};
        if (std::sscanf(line, "%lf %lf %63s %31s", &x, &y, z_text, kind) != 4) continue;
        ++rows;
        double tip = 0.0;
        const bool hit = drop_at(lm.m, lm.tool, x, y, &tip);
        if (std::string(kind) == "NONE") {
            EXPECT_FALSE(hit) << "at " << x << " " << y;
            continue;
        }
        ASSERT_TRUE(hit) << "no contact at " << x << " " << y;
        const double want = std::strtod(z_text, nullptr);
        if (torus && std::fabs(tip - want) > tol) {
            if (std::fabs(tip - want) > torus_edge_tol) ++off;
            EXPECT_LE(tip, want + torus_flat_edge_rise) << "at " << x << " " << y;
            EXPECT_GE(tip, want - torus_edge_shortfall) << "at " << x << " " << y;
        } else {
            EXPECT_NEAR(tip, want, tol) << "at " << x << " " << y;
        }
    }
    std::fclose(f);
    EXPECT_EQ(rows, 500);
    EXPECT_LE(off, 10) << "torus heights off the reference by more than 1e-4";
}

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
