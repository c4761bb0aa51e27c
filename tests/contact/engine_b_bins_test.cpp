// A ball's drop through a model grid's cell leaves out the bins of a block whose triangles its
// bound passes over; it must agree bit for bit with the walk over a copy of the list, which the
// index does not know. Fixture: a fine bumpy sheet of small triangles under a ball a few
// triangles wide, so that most triangles near the axis are passed over by the ball's bound and
// the best comes from triangles off the axis; many drops over a small patch, so that the blocks
// of the cells are binned and come back often. Near the origin and at survey coordinates, at a
// millimetre and a micrometre scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "contact/contact_b.h"
#include "geom/cell_bins.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

std::vector<tri3> bins_sheet(double ox, double oy, double oz, double s) {
    std::vector<tri3> out;
    const int n = 160;
    const double step = 0.25;
    const auto at = [&](int i, int j) {
        const double x = i * step, y = j * step;
        const double z = 0.6 * std::sin(1.7 * x) * std::cos(1.3 * y) + 0.05 * ((i * 7 + j * 3) % 5);
        return vec3{ox + s * x, oy + s * y, oz + s * z};
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            out.push_back(tri3{{at(i, j), at(i + 1, j), at(i + 1, j + 1)}});
            out.push_back(tri3{{at(i, j), at(i + 1, j + 1), at(i, j + 1)}});
        }
    }
    return out;
}

struct bins_drop_case {
    const char* name;
    double ox, oy, oz;
    double scale;
};

void PrintTo(const bins_drop_case& c, std::ostream* os) { *os << c.name; }

class EngineBBins : public ::testing::TestWithParam<bins_drop_case> {};

TEST_P(EngineBBins, BallDropsLeavingOutBinsMatchWholeListWalks) {
    const bins_drop_case& c = GetParam();
    const double s = c.scale;
    testkit::mesh_model mesh(bins_sheet(c.ox, c.oy, c.oz, s), testkit::make_tool(tool_type_ball, 8.0 * s, 0.0));
    ASSERT_TRUE(mesh.ok);
    ASSERT_EQ(model_build_grid(&mesh.m), 1);
    ASSERT_NE(mesh.m.grid->bins, nullptr);
    const model& m = mesh.m;
    contact_set_model_b(m.tris, m.item_min, m.item_max, nullptr, c.oz - 1e9, c.oz + 1e9, 0);
    std::mt19937 rng(31u);
    std::uniform_real_distribution<double> u(14.0 * s, 22.0 * s);
    int drops = 0;
    for (const double r : {0.6, 1.3}) {
        const tool_shape tool = testkit::make_tool(tool_type_ball, r * s, 0.0);
        for (int k = 0; k < 2500; ++k) {
            const double x = c.ox + u(rng), y = c.oy + u(rng);
            // From below the sheet, and from just above the best so that the first touch sets
            // the tie band.
            const double from = c.oz + (k % 4 == 0 ? 0.45 : -5.0) * s;
            const bucket_cell* cell = bucket_grid_cell(m.grid, x, y);
            ASSERT_GE(cell->count, cell_bins_min_items);
            const std::vector<std::int32_t> copy(cell->items, cell->items + cell->count);
            vec3 plain{x, y, from}, indexed{x, y, from};
            vec3 plain_contact{}, indexed_contact{};
            std::int32_t plain_flag = 0, indexed_flag = 0;
            const int a = contact_point_b(&plain, from + 1000.0, &tool, copy.data(), cell->count, &plain_contact, &plain_flag);
            const int b = contact_point_b(&indexed, from + 1000.0, &tool, cell->items, cell->count, &indexed_contact,
                                          &indexed_flag);
            const auto same = [](const vec3& p, const vec3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
            ASSERT_TRUE(a == b && same(plain, indexed) && same(plain_contact, indexed_contact) && plain_flag == indexed_flag)
                << "r " << r << " at (" << x << ", " << y << ") from " << from << ": " << plain.z << " vs "
                << indexed.z;
            ++drops;
        }
    }
    contact_set_model_b(nullptr, nullptr, nullptr, nullptr, contact_b_z_low_default, contact_b_z_high_default, 0);
    EXPECT_EQ(drops, 5000);
}

INSTANTIATE_TEST_SUITE_P(Places, EngineBBins,
                         ::testing::Values(bins_drop_case{"NearTheOrigin", -20.0, -20.0, 0.0, 1.0},
                                           bins_drop_case{"SurveyCoordinates", 659531.0, 4751300.0, 312.0, 1.0},
                                           bins_drop_case{"Micrometres", 3.0, -2.0, 0.5, 1e-3}),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace tarnwick
