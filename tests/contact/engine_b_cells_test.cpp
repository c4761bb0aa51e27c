// The drops and directional scans through a model grid's cells use the index inside the cells;
// handed a copy of a cell's list (which the index does not know) they walk the whole list.
// Both must agree bit for bit: heights, contact points, flags and results, for every cutter
// shape, with and without the box-candidate list, and for the directional scans with their
// stop rule. Fixture: a rough terrain of small triangles with walls, needles, large plates and
// slivers, made for a large tool so that the cells list far more triangles than a small tool
// meets, near the origin and at survey coordinates, and scaled to micrometres and metres.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "contact/box_cands.h"
#include "contact/contact_b.h"
#include "contact/tool_contact.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

// About 9000 triangles over 60 x 60 around (ox, oy, oz) at scale 1, with upright walls,
// needles, a few plates much larger than the rest and slivers; scaled by s about (ox, oy, oz).
std::vector<tri3> cells_terrain(double ox, double oy, double oz, double s, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<tri3> out;
    const int n = 60;
    auto height = [&](int i, int j) { return oz + 2.0 * std::sin(0.3 * i) * std::cos(0.2 * j) + ((i / 9 + j / 7) % 2); };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const vec3 a{ox + i, oy + j, height(i, j)}, b{ox + i + 1, oy + j, height(i + 1, j)};
            const vec3 c{ox + i, oy + j + 1, height(i, j + 1)}, d{ox + i + 1, oy + j + 1, height(i + 1, j + 1)};
            out.push_back(tri3{{a, b, d}});
            out.push_back(tri3{{a, d, c}});
        }
    }
    for (int k = 0; k < 1800; ++k) {
        const double x = ox + u(rng) * n, y = oy + u(rng) * n, z = oz + 4.0 * u(rng);
        const double w = 1e-4 + u(rng) * 0.8;
        switch (k % 4) {
            case 0: out.push_back(tri3{{{x, y, z}, {x + w, y + 1e-9 * k, z}, {x, y + 1e-7, z + 3.0}}}); break;
            case 1: out.push_back(tri3{{{x, y, z}, {x + 1e-6, y, z}, {x, y + 1e-6, z + w}}}); break;
            case 2:
                if (k % 40 == 2) out.push_back(tri3{{{x, y, z}, {x + 25.0, y, z}, {x, y + 25.0, z + 0.5}}});
                else out.push_back(tri3{{{x, y, z}, {x + w, y, z}, {x, y + w, z}}});
                break;
            default: out.push_back(tri3{{{x, y, z}, {x + 4.0 * w, y + 3.0 * w, z + w}, {x + 2e-7, y, z}}}); break;
        }
    }
    for (tri3& t : out) {
        for (vec3& v : t.v) v = {ox + s * (v.x - ox), oy + s * (v.y - oy), oz + s * (v.z - oz)};
    }
    return out;
}

struct cells_outcome {
    int result;
    vec3 pos, contact;
    std::int32_t flag;
    double lift;
    bool operator==(const cells_outcome& o) const {
        return result == o.result && flag == o.flag && pos.x == o.pos.x && pos.y == o.pos.y && pos.z == o.pos.z &&
               contact.x == o.contact.x && contact.y == o.contact.y && contact.z == o.contact.z && lift == o.lift;
    }
};

cells_outcome cells_drop(const tool_shape& tool, double x, double y, double from, const std::int32_t* items,
                         std::int32_t count) {
    cells_outcome o{};
    o.pos = {x, y, from};
    o.result = contact_point_b(&o.pos, from + 1000.0, &tool, items, count, &o.contact, &o.flag);
    return o;
}

struct cells_case {
    const char* name;
    double ox, oy, oz;
    double scale;
};

void PrintTo(const cells_case& c, std::ostream* os) { *os << c.name; }

class EngineBCells : public ::testing::TestWithParam<cells_case> {
protected:
    void SetUp() override {
        const cells_case& c = GetParam();
        mesh = std::make_unique<testkit::mesh_model>(cells_terrain(c.ox, c.oy, c.oz, c.scale, 17u),
                                                     testkit::make_tool(tool_type_ball, 8.0 * c.scale, 0.0));
        ASSERT_TRUE(mesh->ok);
        ASSERT_EQ(model_build_grid(&mesh->m), 1);
        ASSERT_NE(mesh->m.grid->bins, nullptr);
    }
    // A copy of the cell's list at (x, y), kept for the test's life.
    const std::int32_t* copy_of(const bucket_cell* cell) {
        copies.emplace_back(cell->items, cell->items + cell->count);
        return copies.back().data();
    }
    std::unique_ptr<testkit::mesh_model> mesh;
    std::vector<std::vector<std::int32_t>> copies;
};

TEST_P(EngineBCells, DropsThroughTheIndexMatchWholeListWalks) {
    const cells_case& c = GetParam();
    const model& m = mesh->m;
    box_cand_list_owner cands{box_candidates_new(3000)};
    boxes_set_b(m.item_min, m.item_max);
    const double s = c.scale;
    const tool_shape tools[] = {testkit::make_tool(tool_type_ball, 0.4 * s, 0.0),
                                testkit::make_tool(tool_type_ball, 3.0 * s, 0.0),
                                testkit::make_tool(tool_type_flat, 0.7 * s, 0.0),
                                testkit::make_tool(tool_type_torus, 1.5 * s, 0.4 * s)};
    std::mt19937 rng(23u);
    std::uniform_real_distribution<double> u(-2.0 * s, 62.0 * s);
    int drops = 0, touched = 0;
    for (const bool sorted : {false, true}) {
        contact_set_model_b(m.tris, m.item_min, m.item_max, sorted ? cands.get() : nullptr, c.oz - 1e9, c.oz + 1e9, 0);
        for (const tool_shape& tool : tools) {
            for (int k = 0; k < 700; ++k) {
                const double x = c.ox + u(rng), y = c.oy + u(rng);
                const double from = k % 3 == 0 ? c.oz + 2.5 * s : c.oz - 50.0 * s;
                const bucket_cell* cell = bucket_grid_cell(m.grid, x, y);
                const cells_outcome plain = cells_drop(tool, x, y, from, copy_of(cell), cell->count);
                const cells_outcome indexed = cells_drop(tool, x, y, from, cell->items, cell->count);
                ASSERT_TRUE(indexed == plain) << "tool " << tool.type << " r " << tool.radius << " at (" << x << ", "
                                              << y << ") from " << from << (sorted ? " with box candidates" : "");
                ++drops;
                touched += plain.result > 0;
            }
        }
    }
    contact_set_model_b(nullptr, nullptr, nullptr, nullptr, contact_b_z_low_default, contact_b_z_high_default, 0);
    EXPECT_GT(touched, drops / 2);
}

TEST_P(EngineBCells, DirectionalScansThroughTheIndexMatchWholeListWalks) {
    const cells_case& c = GetParam();
    model& m = mesh->m;
    const double s = c.scale;
    tool_shape tool = testkit::make_tool(tool_type_ball, 0.6 * s, 0.0);
    m.tool = &tool;
    std::mt19937 rng(29u);
    std::uniform_real_distribution<double> u(-2.0 * s, 62.0 * s), a(0.0, 6.283185307179586), t(0.0, 1.0);
    int contacts = 0;
    for (int k = 0; k < 1500; ++k) {
        const vec3 p{c.ox + u(rng), c.oy + u(rng), c.oz + (6.0 * t(rng) - 1.0) * s};
        // Straight down (the stop rule), steeply down, and sideways.
        const double tilt = k % 3 == 0 ? 0.0 : (k % 3 == 1 ? 0.3 : 1.4);
        const vec3 d{std::sin(tilt) * std::cos(a(rng)), std::sin(tilt) * std::sin(a(rng)), -std::cos(tilt)};
        const vec3 dn = [&] {
            const double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            return vec3{d.x / l, d.y / l, d.z / l};
        }();
        const double reach = (0.5 + 4.0 * t(rng)) * s;
        const bucket_cell* cell = bucket_grid_cell(m.grid, p.x, p.y);
        const std::int32_t* copy = copy_of(cell);
        cells_outcome plain{}, indexed{};
        plain.result = tool_contact_max(&m, copy, cell->count, &p, &dn, reach, &plain.lift, &plain.contact);
        indexed.result = tool_contact_max(&m, cell->items, cell->count, &p, &dn, reach, &indexed.lift, &indexed.contact);
        ASSERT_TRUE(indexed == plain) << "tool_contact_max at (" << p.x << ", " << p.y << ", " << p.z << ")";
        contacts += plain.result > 0;
        cells_outcome first_plain{}, first_indexed{};
        first_plain.result = tool_contact_first(&m, copy, cell->count, &p, &dn, reach, &first_plain.contact);
        first_indexed.result = tool_contact_first(&m, cell->items, cell->count, &p, &dn, reach, &first_indexed.contact);
        ASSERT_TRUE(first_indexed == first_plain) << "tool_contact_first at (" << p.x << ", " << p.y << ", " << p.z << ")";
    }
    m.tool = &mesh->tool;
    EXPECT_GT(contacts, 100);
}

INSTANTIATE_TEST_SUITE_P(Places, EngineBCells,
                         ::testing::Values(cells_case{"NearTheOrigin", -30.0, -30.0, 0.0, 1.0},
                                           cells_case{"SurveyCoordinates", 659531.0, 4751300.0, 809.0, 1.0},
                                           cells_case{"Micrometres", -0.03, -0.03, 0.0, 1e-3},
                                           cells_case{"Metres", -30000.0, -30000.0, 0.0, 1e3}),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace tarnwick
