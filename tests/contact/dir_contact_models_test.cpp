// The straight-down directional scan over grid cells of the shared models against their
// reference tables of tip heights (ball, flat and bull cutters at 500 seeded points each):
// the lift over a point below the model plus the point's height is the drop height.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "contact/tool_contact.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_tris.h"
#include "models/stl.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

struct models_table_case {
    const char* model;
    const char* table;
    std::int16_t type;
    double diameter, corner;
};

class DirScanReference : public testing::TestWithParam<models_table_case> {};

TEST_P(DirScanReference, StraightDownLiftGivesTheTipHeight) {
    const models_table_case& c = GetParam();
    const std::string dir = testkit::shared_models_dir();
    if (dir.empty()) GTEST_SKIP() << "the shared models folder is absent";
    std::FILE* f = std::fopen((dir + "/reference/" + c.table).c_str(), "r");
    if (f == nullptr) GTEST_SKIP() << "no reference table " << c.table;
    tool_shape tool = testkit::make_tool(c.type, 0.5 * c.diameter, c.corner);
    model m{};
    (void)model_init(&m, model_kind_triangles);
    m.tool = &tool;
    ASSERT_EQ(model_take_tris(&m, stl_read((dir + "/" + c.model).c_str())), 0);
    ASSERT_EQ(model_build_grid(&m), 1);
    const double tip = c.type == tool_type_flat ? 0.0 : tool.corner;
    const double r = tool.radius;
    const vec3 down{0, 0, -1};
    // As for the drop: the torus edge search may stop up to 5e-3 short on steep edges and a
    // nearly level edge may lift it by 1e-5; elsewhere the heights agree to 1e-7.
    const bool torus = c.type == tool_type_torus;
    int off = 0, rows = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (line[0] == '#') continue;
        double x = 0, y = 0;
        char z_text[64] = {0}, kind[32] = {0};
        if (std::sscanf(line, "%lf %lf %63s %31s", &x, &y, z_text, kind) != 4) continue;
        ++rows;
        const vec3 p{x, y, m.box_min.z - 1.0 - r};
        const bucket_cell* cell = bucket_grid_cell(m.grid, x, y);
        ASSERT_NE(cell, nullptr);
        static constexpr std::int32_t none[1] = {0};
        const std::int32_t* items = cell->items != nullptr ? cell->items : none;
        double lift = 0.0;
        vec3 contact{};
        const int res = tool_contact_max(&m, items, cell->count, &p, &down,
                                         m.box_max.z - p.z + 2.0 * r + 1.0, &lift, &contact);
        if (std::string(kind) == "NONE") {
            EXPECT_EQ(res, 0) << "at " << x << " " << y;
            continue;
        }
        ASSERT_EQ(res, 1) << "no contact at " << x << " " << y;
        const double got = p.z + lift - tip;
        const double want = std::strtod(z_text, nullptr);
        if (torus && std::fabs(got - want) > 1e-7) {
            if (std::fabs(got - want) > 1e-4) ++off;
            EXPECT_LE(got, want + 1e-5) << "at " << x << " " << y;
            EXPECT_GE(got, want - 5e-3) << "at " << x << " " << y;
        } else {
            EXPECT_NEAR(got, want, 1e-7) << "at " << x << " " << y;
        }
    }
    std::fclose(f);
    model_free(&m);
    EXPECT_EQ(rows, 500);
    EXPECT_LE(off, 10);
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
        models_table_case{"shapes_on_plate_crlf.stl", "shapes_on_plate_crlf.bull-d2-r0.25.txt", tool_type_torus, 2, 0.25}),
    [](const testing::TestParamInfo<models_table_case>& i) {
        std::string s = i.param.table;
        for (char& ch : s) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return s;
    });

}  // namespace
}  // namespace tarnwick
