// Drop heights that do not depend on the model's units. A finely tessellated inclined plane and
// a vertical wall whose top edge, cut into short pieces, rises at slopes from 0.05 to 30, in
// models scaled by 1e-3, 1/25.4 (a millimetre shape in inches), 1 and 1e3 together with their
// ball, flat and torus cutters, dropped by engine b and by the straight-down directional scan.
// The expected tip heights come from closed forms (the plane) and from a sweep of the torus's
// ring circle (the wall's edge, testkit/torus_oracle.h), not from the primitives under test,
// and must hold to 1e-9 of the cutter's diameter at every scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "contact/contact_b.h"
#include "contact/tool_contact.h"
#include "geom/grid.h"
#include "geom/model.h"
#include "models/model_grid.h"
#include "testkit/torus_oracle.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

enum class cutter_kind { ball, flat, torus };

const char* cutter_name(cutter_kind c) {
    switch (c) {
        case cutter_kind::ball: return "Ball";
        case cutter_kind::flat: return "Flat";
        case cutter_kind::torus: return "Torus";
    }
    return "";
}

// The cutters in unit lengths: radius 1, torus corner 0.25.
constexpr double unit_radius = 1.0;
constexpr double unit_corner = 0.25;
constexpr double height_tol_rel = 1e-9;  // of the diameter

tool_shape scaled_cutter(cutter_kind c, double s) {
    switch (c) {
        case cutter_kind::ball: return testkit::make_tool(tool_type_ball, unit_radius * s, 0.0);
        case cutter_kind::flat: return testkit::make_tool(tool_type_flat, unit_radius * s, 0.0);
        case cutter_kind::torus:
            return testkit::make_tool(tool_type_torus, unit_radius * s, unit_corner * s);
    }
    return {};
}

// The tip below the engines' reference point (ball centre, flat bottom, torus ring plane).
double reference_to_tip(const tool_shape& t) {
    return t.type == tool_type_flat ? 0.0 : t.corner;
}

std::vector<tri3> scaled(std::vector<tri3> tris, double s) {
    for (tri3& t : tris)
        for (vec3& p : t.v) p = {p.x * s, p.y * s, p.z * s};
    return tris;
}

// A scaled model with its grid, and the two ways of dropping the cutter onto it.
struct scale_drop_model {
    testkit::mesh_model mm;
    scale_drop_model(const std::vector<tri3>& tris, const tool_shape& t) : mm(tris, t) {
        ok = mm.ok && model_build_grid(&mm.m) == 1;
    }
    bool ok = false;

    // Engine b's single-position drop: the tip height, or false on a miss.
    bool drop_b(double x, double y, double* tip) {
        const model& m = mm.m;
        contact_set_model_b(m.tris, m.item_min, m.item_max, nullptr, -1e300, 1e300, 0);
        contact_b_taper_set(0);
        const bucket_cell* cell = bucket_grid_cell(m.grid, x, y);
        if (cell == nullptr || cell->items == nullptr) return false;
        const double span = m.box_max.z - m.box_min.z;
        vec3 pos{x, y, m.box_min.z - span - 4.0 * mm.tool.radius};
        vec3 contact{};
        std::int32_t flag = 0;
        if (contact_point_b(&pos, m.box_max.z + 4.0 * mm.tool.radius, &mm.tool, cell->items,
                            cell->count, &contact, &flag) <= 0)
            return false;
        *tip = pos.z - reference_to_tip(mm.tool);
        return true;
    }
    // The directional scan straight down from below the model: the start plus the lift.
    bool drop_dir(double x, double y, double* tip) {
        model& m = mm.m;
        const bucket_cell* cell = bucket_grid_cell(m.grid, x, y);
        if (cell == nullptr || cell->items == nullptr) return false;
        const double span = m.box_max.z - m.box_min.z;
        const vec3 p{x, y, m.box_min.z - span - 4.0 * mm.tool.radius};
        const vec3 down{0.0, 0.0, -1.0};
        double lift = 0.0;
        vec3 contact{};
        if (tool_contact_max(&m, cell->items, cell->count, &p, &down,
                             m.box_max.z - p.z + 4.0 * mm.tool.radius, &lift, &contact) != 1)
            return false;
        *tip = p.z + lift - reference_to_tip(mm.tool);
        return true;
    }
};

constexpr double unit_scales[] = {1e-3, 1.0 / 25.4, 1.0, 1e3};

std::string scale_label(double s) {
    if (s == 1e-3) return "Milli";
    if (s == 1.0) return "Unit";
    if (s == 1e3) return "Kilo";
    return "Inch";
}

// ---- the inclined plane z = m x + 0.5 ----

struct plane_case {
    cutter_kind cutter;
    double slope;
};

// Closed-form tip heights over z = m x + c (unit radius R, corner r): the ball's centre sits
// R sqrt(1 + m^2) above the plane along the axis, the flat's rim point m R higher than the
// axis point, the torus's ring circle point (R - r) m higher and its tube r sqrt(1 + m^2).
double plane_tip(cutter_kind c, double m, double x, double z0) {
    const double base = m * x + z0, k = std::sqrt(1.0 + m * m);
    switch (c) {
        case cutter_kind::ball: return base + unit_radius * (k - 1.0);
        case cutter_kind::flat: return base + m * unit_radius;
        case cutter_kind::torus:
            return base + m * (unit_radius - unit_corner) + unit_corner * (k - 1.0);
    }
    return 0.0;
}

class ScaledPlaneDrop : public testing::TestWithParam<plane_case> {};

TEST_P(ScaledPlaneDrop, BothEnginesGiveTheClosedFormAtEveryScale) {
    const plane_case& c = GetParam();
    constexpr double z0 = 0.5;
    // Cells of 0.15 R: at scale 1e-3 every face's |E1 x E2| is near 2e-8.
    const std::vector<tri3> unit_plane = testkit::height_mesh(
        -3, -3, 3, 3, 40, [&c](double x, double) { return c.slope * x + z0; });
    std::mt19937 rng(7u);
    std::uniform_real_distribution<double> at(-1.5, 1.5);
    std::vector<pt2> points;
    for (int i = 0; i < 6; ++i) points.push_back(pt2{at(rng), at(rng)});
    for (double s : unit_scales) {
        const tool_shape tool = scaled_cutter(c.cutter, s);
        scale_drop_model sm(scaled(unit_plane, s), tool);
        ASSERT_TRUE(sm.ok);
        const double tol = height_tol_rel * 2.0 * tool.radius;
        for (const pt2& p : points) {
            const double want = plane_tip(c.cutter, c.slope, p.x, z0) * s;
            double b = 0.0, d = 0.0;
            ASSERT_TRUE(sm.drop_b(p.x * s, p.y * s, &b)) << scale_label(s);
            ASSERT_TRUE(sm.drop_dir(p.x * s, p.y * s, &d)) << scale_label(s);
            EXPECT_NEAR(b, want, tol) << scale_label(s) << " drop at " << p.x << " " << p.y;
            EXPECT_NEAR(d, want, tol) << scale_label(s) << " scan at " << p.x << " " << p.y;
        }
    }
}

std::vector<plane_case> plane_cases() {
    std::vector<plane_case> v;
    for (cutter_kind c : {cutter_kind::ball, cutter_kind::flat, cutter_kind::torus})
        for (double m : {0.0, 0.2, 1.0, 4.0}) v.push_back(plane_case{c, m});
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cutters, ScaledPlaneDrop, testing::ValuesIn(plane_cases()),
    [](const testing::TestParamInfo<plane_case>& i) {
        return std::string(cutter_name(i.param.cutter)) + "Slope" +
               std::to_string(static_cast<int>(std::lround(i.param.slope * 10.0)));
    });

// ---- a vertical wall y = 0 whose top edge rises as z = k x ----

struct wall_case {
    cutter_kind cutter;
    double slope;
};

double wall_tip(cutter_kind c, double k, double x0, double delta) {
    switch (c) {
        case cutter_kind::ball:
            return k * x0 + std::sqrt((unit_radius * unit_radius - delta * delta) * (1 + k * k)) -
                   unit_radius;
        case cutter_kind::flat:
            // The highest point of the chord that the bottom disc cuts from the edge.
            return k * (x0 + std::sqrt(unit_radius * unit_radius - delta * delta));
        case cutter_kind::torus:
            return testkit::torus_ring_height_over_line(k, x0, delta, unit_radius - unit_corner,
                                                        unit_corner) -
                   unit_corner;
    }
    return 0.0;
}

class ScaledWallEdgeDrop : public testing::TestWithParam<wall_case> {};

TEST_P(ScaledWallEdgeDrop, BothEnginesFollowTheRisingTopEdge) {
    const wall_case& c = GetParam();
    constexpr double half = 3.0, depth = 5.0;
    const double k = c.slope;
    // A strip of vertical triangles under the top edge (-3, 0, -3k) -> (3, 0, 3k), cut into
    // pieces 0.015 long (at scale 1e-3 a piece of slope 0.05 rises 7.5e-7), standing on a floor
    // far below every contact (which gives the model's grid its width).
    constexpr int pieces = 400;
    const double low = -k * half - depth;
    std::vector<tri3> unit_wall;
    for (int i = 0; i < pieces; ++i) {
        const double xa = -half + 2.0 * half * i / pieces, xb = -half + 2.0 * half * (i + 1) / pieces;
        const vec3 a{xa, 0, k * xa}, b{xb, 0, k * xb}, bl{xb, 0, low}, al{xa, 0, low};
        unit_wall.push_back(tri3{{a, b, bl}});
        unit_wall.push_back(tri3{{a, bl, al}});
    }
    unit_wall.push_back(tri3{{{-half, -half, low}, {half, -half, low}, {half, half, low}}});
    unit_wall.push_back(tri3{{{-half, -half, low}, {half, half, low}, {-half, half, low}}});
    // Axis distances from the wall: through the edge, inside the torus's ring, under its tube.
    std::vector<double> deltas{0.0, 0.55 * unit_radius};
    if (c.cutter == cutter_kind::torus)
        deltas = {0.0, 0.4 * (unit_radius - unit_corner), unit_radius - 0.4 * unit_corner};
    for (double s : unit_scales) {
        const tool_shape tool = scaled_cutter(c.cutter, s);
        scale_drop_model sm(scaled(unit_wall, s), tool);
        ASSERT_TRUE(sm.ok);
        const double tol = height_tol_rel * 2.0 * tool.radius;
        for (double x0 : {-0.37, 0.41}) {
            for (double delta : deltas) {
                const double want = wall_tip(c.cutter, k, x0, delta) * s;
                double bh = 0.0, dh = 0.0;
                ASSERT_TRUE(sm.drop_b(x0 * s, delta * s, &bh)) << scale_label(s);
                ASSERT_TRUE(sm.drop_dir(x0 * s, delta * s, &dh)) << scale_label(s);
                EXPECT_NEAR(bh, want, tol) << scale_label(s) << " drop x0 " << x0 << " delta " << delta;
                EXPECT_NEAR(dh, want, tol) << scale_label(s) << " scan x0 " << x0 << " delta " << delta;
            }
        }
    }
}

std::vector<wall_case> wall_cases() {
    std::vector<wall_case> v;
    for (cutter_kind c : {cutter_kind::ball, cutter_kind::flat, cutter_kind::torus})
        for (double k : {0.05, 0.3, 1.0, 3.0, 30.0}) v.push_back(wall_case{c, k});
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Cutters, ScaledWallEdgeDrop, testing::ValuesIn(wall_cases()),
    [](const testing::TestParamInfo<wall_case>& i) {
        return std::string(cutter_name(i.param.cutter)) + "Slope" +
               std::to_string(static_cast<int>(std::lround(i.param.slope * 100.0)));
    });

}  // namespace
}  // namespace tarnwick
