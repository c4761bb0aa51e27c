// Engine b's ball drop skips triangles whose box keeps them below the best height so far. The
// skipping must change nothing: every drop is compared, bit for bit (height, contact point,
// flag and result), with a plain scan that hands every candidate to the per-triangle drop in
// the same order. Fixtures: triangle soups with steep, needle and tiny triangles, near the
// origin and at survey coordinates, and the large shared figure at its own grid's candidates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "contact/contact_b.h"
#include "contact/drop_query.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_sort.h"
#include "models/model_tris.h"
#include "models/stl.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

struct drop_result {
    int result;
    double z;
    vec3 contact;
    std::int32_t flag;
};

// Every candidate through the per-triangle drop, in order, with the engine's bookkeeping.
drop_result plain_scan(const model& m, const tool_shape& tool, double x, double y, double from,
                       const std::int32_t* cands, std::int32_t count) {
    if (cands == nullptr) count = m.tris->count;
    tool_drop_state s{&tool, x, y, from + 1000.0, from, false, false, {0.0, 0.0, 0.0}, 0};
    for (std::int32_t k = 0; k < count; ++k) {
        const int r = tool_drop_triangle(&s, m.tris->items[cands != nullptr ? cands[k] : k], nullptr, false);
        if (r <= 0) continue;
        s.touched = true;
        if (r == 2 && s.best >= m.z_bottom && s.best <= m.z_top) s.window_face = true;
    }
    if (!s.touched) return {0, from, {}, 0};
    return {s.window_face ? 2 : 1, s.best, s.contact, s.flag};
}

drop_result engine_drop(const tool_shape& tool, double x, double y, double from,
                        const std::int32_t* cands, std::int32_t count) {
    vec3 pos{x, y, from};
    vec3 contact{};
    std::int32_t flag = -1;
    const int r = contact_point_b(&pos, from + 1000.0, &tool, cands, count, &contact, &flag);
    return {r, pos.z, r > 0 ? contact : vec3{}, r > 0 ? flag : 0};
}

// Counts the positions where the two disagree in any bit, and the drops that touched.
struct drop_agreement {
    int drops = 0, touched = 0, differ = 0;
};

void compare_drop(drop_agreement* a, const model& m, const tool_shape& tool, double x, double y,
             double from, const std::int32_t* cands, std::int32_t count) {
    const drop_result want = plain_scan(m, tool, x, y, from, cands, count);
    const drop_result got = engine_drop(tool, x, y, from, cands, count);
    ++a->drops;
    if (want.result > 0) ++a->touched;
    const bool same = want.result == got.result && want.z == got.z && want.flag == got.flag &&
                      want.contact.x == got.contact.x && want.contact.y == got.contact.y &&
                      want.contact.z == got.contact.z;
    if (!same) {
        ++a->differ;
        ADD_FAILURE() << "drop at (" << x << ", " << y << ") from " << from << ": engine "
                      << got.result << " z " << got.z << ", plain scan " << want.result << " z "
                      << want.z;
    }
}

// A triangle model whose window reaches survey heights.
struct soup_model : ::testkit::mesh_model {
    explicit soup_model(const std::vector<tri3>& tris) : mesh_model(tris, testkit::ball_tool(1.0)) {
        EXPECT_TRUE(ok);
        m.z_bottom = -1e9;
        m.z_top = 1e9;
    }
};

// A rough terrain of small triangles with steep walls, needles standing almost upright,
// slivers and horizontal steps, around (ox, oy, oz).
std::vector<tri3> rough_soup(double ox, double oy, double oz, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<tri3> out;
    const int n = 24;
    const double cell = 0.5;
    auto height = [&](int i, int j) {
        return oz + 0.8 * std::sin(0.7 * i) * std::cos(0.5 * j) + ((i / 6 + j / 6) % 2) * 1.5;
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const vec3 a{ox + i * cell, oy + j * cell, height(i, j)};
            const vec3 b{ox + (i + 1) * cell, oy + j * cell, height(i + 1, j)};
            const vec3 c{ox + i * cell, oy + (j + 1) * cell, height(i, j + 1)};
            const vec3 d{ox + (i + 1) * cell, oy + (j + 1) * cell, height(i + 1, j + 1)};
            out.push_back(tri3{{a, b, d}});
            out.push_back(tri3{{a, d, c}});
        }
    }
    for (int k = 0; k < 300; ++k) {
        const double x = ox + u(rng) * n * cell, y = oy + u(rng) * n * cell;
        const double z = oz + 3.0 * u(rng);
        const double w = 1e-4 + u(rng) * 0.3;
        switch (k % 4) {
            case 0:  // a wall, upright or a hair off it
                out.push_back(tri3{{{x, y, z}, {x + w, y + 1e-9 * k, z}, {x, y + 1e-7, z + 2.0}}});
                break;
            case 1:  // a needle
                out.push_back(tri3{{{x, y, z}, {x + 1e-6, y, z}, {x, y + 1e-6, z + w}}});
                break;
            case 2:  // a horizontal step
                out.push_back(tri3{{{x, y, z}, {x + w, y, z}, {x, y + w, z}}});
                break;
            default:  // a sliver across the terrain
                out.push_back(tri3{{{x, y, z}, {x + 4.0 * w, y + 3.0 * w, z + w}, {x + 2e-7, y, z}}});
                break;
        }
    }
    return out;
}

struct soup_case {
    const char* name;
    double ox, oy, oz;
    double radius;
};

class SkippedTrianglesChangeNothing : public testing::TestWithParam<soup_case> {};

TEST_P(SkippedTrianglesChangeNothing, OnRoughSoups) {
    const soup_case& c = GetParam();
    soup_model sm(rough_soup(c.ox, c.oy, c.oz, 7u));
    sm.tool = testkit::ball_tool(c.radius);
    contact_set_model_b(sm.m.tris, sm.m.item_min, sm.m.item_max, nullptr, sm.m.z_bottom,
                        sm.m.z_top, 0);
    drop_agreement a;
    std::mt19937 rng(11u);
    std::uniform_real_distribution<double> u(-1.0, 13.0);
    // Positions on a grid through the vertices (edges and corners straight below the axis),
    // then at random, each from low (every triangle counts) and from a height above some.
    for (int i = 0; i < 30; ++i) {
        for (int j = 0; j < 30; ++j) {
            const double x = c.ox + 0.5 * i - 1.0, y = c.oy + 0.5 * j - 1.0;
            compare_drop(&a, sm.m, sm.tool, x, y, c.oz - 100.0, nullptr, 0);
        }
    }
    for (int k = 0; k < 600; ++k) {
        const double x = c.ox + u(rng), y = c.oy + u(rng);
        compare_drop(&a, sm.m, sm.tool, x, y, c.oz - 100.0, nullptr, 0);
        compare_drop(&a, sm.m, sm.tool, x, y, c.oz + 1.0 + c.radius, nullptr, 0);
    }
    EXPECT_EQ(a.differ, 0);
    // The fixture must exercise contacts, not a miss everywhere.
    EXPECT_GT(a.touched, a.drops / 3);
}

INSTANTIATE_TEST_SUITE_P(
    Balls, SkippedTrianglesChangeNothing,
    testing::Values(soup_case{"small_ball", 0.0, 0.0, 0.0, 0.3},
                    soup_case{"large_ball", 0.0, 0.0, 0.0, 4.0},
                    soup_case{"survey_coordinates", 659531.0, 4751300.0, 809.0, 2.0},
                    soup_case{"negative_offset", -1234.5, -987.25, -40.0, 1.0}),
    [](const testing::TestParamInfo<soup_case>& p) { return std::string(p.param.name); });

// Engine b keeps each triangle's plane from one drop to the next. A list changed in place (the
// corners turned round, as the Z-level selection turns tops first, or raised), and a list freed
// and replaced by another at the same address, must give what a fresh plane gives.
TEST(SkippedTrianglesChangeNothing, AfterTheListChangesInPlaceOrIsReplaced) {
    const tool_shape tool = testkit::ball_tool(0.7);
    drop_agreement a;
    const auto drops = [&](const model& m) {
        contact_set_model_b(m.tris, m.item_min, m.item_max, nullptr, m.z_bottom, m.z_top, 0);
        for (int i = 0; i < 25; ++i) {
            for (int j = 0; j < 25; ++j)
                compare_drop(&a, m, tool, 0.45 * i + 0.013 * j, 0.45 * j + 0.007 * i, -100.0, nullptr, 0);
        }
    };
    {
        soup_model sm(rough_soup(0.0, 0.0, 0.0, 3u));
        drops(sm.m);
        trilist& l = *sm.m.tris;
        for (std::int32_t k = 0; k < l.count; ++k) {
            const tri3 t = l.items[k];
            l.items[k] = tri3{{t.v[1], t.v[2], t.v[0]}};
        }
        drops(sm.m);
        for (std::int32_t k = 0; k < l.count; k += 3) {
            for (vec3& p : l.items[k].v) p.z += 0.25;
        }
        trilist_sort_top_desc(&l);  // the scan's stop rule wants the tops in order again
        tri_item_boxes(l.items, l.count, sm.m.item_min, sm.m.item_max);
        drops(sm.m);
    }
    // Another soup of the same size, likely in the memory the first one left.
    soup_model other(rough_soup(0.1, -0.2, 0.3, 4u));
    drops(other.m);
    EXPECT_EQ(a.differ, 0);
    EXPECT_GT(a.touched, a.drops / 3);
}

TEST(SkippedTrianglesChangeNothing, OnTheLargeFigureAtItsGridCells) {
    const std::string dir = testkit::shared_models_dir();
    if (dir.empty()) GTEST_SKIP() << "the shared models folder is absent";
    const std::string path = dir + "/robot_figure_188k.stl";
    tool_shape tool = testkit::ball_tool(2.0);
    model m{};
    (void)model_init(&m, model_kind_triangles);
    m.tool = &tool;
    trilist* tris = stl_read(path.c_str());
    if (tris == nullptr) GTEST_SKIP() << "the shared model " << path << " did not load";
    ASSERT_EQ(model_take_tris(&m, tris), 0);
    ASSERT_EQ(model_build_grid(&m), 1);
    m.z_bottom = -1e9;
    m.z_top = 1e9;
    contact_set_model_b(m.tris, m.item_min, m.item_max, nullptr, m.z_bottom, m.z_top, 0);
    drop_agreement a;
    std::mt19937 rng(5u);
    std::uniform_real_distribution<double> ux(m.box_min.x - 1.0, m.box_max.x + 1.0);
    std::uniform_real_distribution<double> uy(m.box_min.y - 1.0, m.box_max.y + 1.0);
    for (int k = 0; k < 150; ++k) {
        const double x = ux(rng), y = uy(rng);
        const bucket_cell* cell = bucket_grid_cell(m.grid, x, y);
        ASSERT_NE(cell, nullptr);
        compare_drop(&a, m, tool, x, y, m.box_min.z - 10.0, cell->items, cell->count);
    }
    model_free(&m);
    EXPECT_EQ(a.differ, 0);
    EXPECT_GT(a.touched, a.drops / 2);
}

// What a drop gives depends on triangles below its final height, in two ways that a scan passing
// over such triangles would lose: a run of near-ties, each within the tie band of the best so
// far, keeps the contact of the first of them while the height climbs past it by more than the
// band; and a face that raised the drop on its way up marks the window face though the tool
// comes to rest on an edge or a vertex higher up. Both scenes sit at unit scales 1e-3, 1 and
// 1e3, at the origin and far from it; every drop is also checked after other drops, in two
// orders, so that nothing a drop leaves behind changes the next one.
struct history_case {
    const char* name;
    double scale;
    double ox, oy;  // in units of the scale
};

class DropsBelowTheRest : public testing::TestWithParam<history_case> {};

TEST_P(DropsBelowTheRest, KeepTieRunsAndWindowFaceMarks) {
    const history_case& c = GetParam();
    const double s = c.scale, ox = c.ox * s, oy = c.oy * s;
    const double r = s;
    const double band = drop_tie_rel * r;
    std::vector<tri3> tris;
    // A small level triangle whose corner nearest the axis through (ax, ay) is p: the ball
    // rests on that corner.
    const auto dot_at = [&](vec3 p, double ax, double ay) {
        const double dx = p.x - ax, dy = p.y - ay, m = std::hypot(dx, dy);
        const double ux = dx / m, uy = dy / m, w = 1e-4 * s;
        tris.push_back(tri3{{p, {p.x + w * ux - w * uy, p.y + w * uy + w * ux, p.z},
                             {p.x + w * ux + w * uy, p.y + w * uy - w * ux, p.z}}});
    };
    // The run: corners ever nearer the axis and lower, so the list meets them in this order,
    // each holding the ball 0.9 of the band above the one before. The first lies lowest in y,
    // so the tie rule keeps its contact.
    const int run = 6;
    std::vector<vec3> corners;
    for (int k = 0; k < run; ++k) {
        const double m = s * (0.9 - 0.12 * k);
        const double a = k == 0 ? -0.5 * std::numbers::pi : std::numbers::pi * k / 6.0;
        const double z = 5.0 * s + k * 0.9 * band - std::sqrt(r * r - m * m);
        corners.push_back({ox + m * std::cos(a), oy + m * std::sin(a), z});
        dot_at(corners.back(), ox, oy);
    }
    // Beside it, a piece of a sloping face off the axis that the list meets first (its top is the
    // higher), which the ball touches on its face, and a corner near the axis that holds the
    // ball above the bound of the piece's box: the ball rests on the corner, and only the piece
    // marks the window face.
    const double bx = ox + 10.0 * s, by = oy;
    const auto sloping = [&](double u, double v) { return vec3{bx + u * s, by + v * s, 0.3 * u * s}; };
    tris.push_back(tri3{{sloping(0.2, -0.3), sloping(0.6, -0.3), sloping(0.2, 0.3)}});
    const double m_b = 0.1 * s;
    const vec3 high{bx - m_b * 0.6, by - m_b * 0.8, 1.17 * r - std::sqrt(r * r - m_b * m_b)};
    dot_at(high, bx, by);
    soup_model sm(tris);
    sm.tool = testkit::ball_tool(r);
    contact_set_model_b(sm.m.tris, sm.m.item_min, sm.m.item_max, nullptr, sm.m.z_bottom,
                        sm.m.z_top, 0);
    const double from = -100.0 * s;

    // The run's drop: the height of the last corner, the contact of the first.
    tool_drop_state first{&sm.tool, ox, oy, from + 1000.0, from, false, false, {0.0, 0.0, 0.0}, 0};
    ASSERT_GT(tool_drop_triangle(&first, tris[0], nullptr, false), 0);
    const drop_result tie_run = engine_drop(sm.tool, ox, oy, from, nullptr, 0);
    ASSERT_EQ(tie_run.result, 1);
    EXPECT_GT(tie_run.z, first.best + band) << "the run must climb past the tie band";
    EXPECT_EQ(tie_run.contact.x, corners[0].x);
    EXPECT_EQ(tie_run.contact.y, corners[0].y);
    EXPECT_EQ(tie_run.contact.z, corners[0].z);
    // The face's drop: at rest on the corner, marked by the face on the way up.
    const drop_result marked = engine_drop(sm.tool, bx, by, from, nullptr, 0);
    EXPECT_EQ(marked.result, 2);
    EXPECT_EQ(marked.flag, 1);
    EXPECT_EQ(marked.contact.x, high.x);
    EXPECT_EQ(marked.contact.y, high.y);

    // Every drop, against the plain scan, after the drops before it.
    std::vector<pt2> at{{ox, oy}, {bx, by}};
    for (int k = 0; k < run; ++k) at.push_back({corners[k].x, corners[k].y});
    for (int i = -3; i <= 3; ++i) {
        for (int j = -3; j <= 3; ++j) {
            at.push_back({ox + 0.31 * s * i, oy + 0.29 * s * j});
            at.push_back({bx + 0.47 * s * i, by + 0.43 * s * j});
        }
    }
    drop_agreement a;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < at.size(); ++k) {
            const pt2& p = pass == 0 ? at[k] : at[at.size() - 1 - k];
            compare_drop(&a, sm.m, sm.tool, p.x, p.y, from, nullptr, 0);
            compare_drop(&a, sm.m, sm.tool, ox, oy, from, nullptr, 0);
            compare_drop(&a, sm.m, sm.tool, bx, by, from, nullptr, 0);
        }
    }
    EXPECT_EQ(a.differ, 0);
    EXPECT_GT(a.touched, a.drops / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, DropsBelowTheRest,
    testing::Values(history_case{"milli", 1e-3, 0.0, 0.0}, history_case{"unit", 1.0, 0.0, 0.0},
                    history_case{"kilo", 1e3, 0.0, 0.0},
                    history_case{"milli_far", 1e-3, 65000.0, 470000.0},
                    history_case{"unit_far", 1.0, 65000.0, 470000.0},
                    history_case{"kilo_far", 1e3, -6500.0, 4700.0}),
    [](const testing::TestParamInfo<history_case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tarnwick
