// The holder body on the height grid: points inside the stepped body, the intervals of a
// quadratic, the tilted column test against a sampled oracle, the lift, the tilt search and
// the grid check with its stored collision and message, and the machine-position check with
// and without a bound host function.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "contact/holder_body.h"
#include "contact/holder_state.h"
#include "geom/grid.h"
#include "geom/holder_geom.h"
#include "testkit/message_sink.h"

namespace tarnwick {
namespace {

using hgrid_owner = owner<height_grid, hgrid_free>;

// Holder cone 30..40 (d1 = d2 = 20), nothing between 40 and 40, head cone 40..50 from 20 to
// 40, head cylinder 50..60 of 40.
holder_geom holder_body_geom() {
    holder_geom g{};
    g.radius = 3;
    g.shaft_diameter = 6;
    g.z1 = 30;
    g.z2 = 40;
    g.z3 = 40;
    g.z4 = 50;
    g.z5 = 60;
    g.d1 = 20;
    g.d2 = 20;
    g.d3 = 20;
    g.dmax = 40;
    g.holder_angle = 0.2;
    return g;
}

class HolderBody : public ::testing::Test {
protected:
    void SetUp() override { holder_state_reset(); }
    void TearDown() override {
        holder_state_reset();
        machine_position_bind(nullptr);
    }
};

struct contains_case {
    const char* name;
    vec3 axis;
    vec3 point;
    int top;
    int inside;
};

TEST_F(HolderBody, ContainsByBand) {
    const double c = std::cos(0.3), s = std::sin(0.3);
    const contains_case cases[] = {
        {"holder_9_off_axis", {0, 0, 1}, {9, 0, 35}, 0, 1},
        {"holder_11_off_axis", {0, 0, 1}, {11, 0, 35}, 0, 0},
        {"below_the_holder", {0, 0, 1}, {0, 0, 29}, 0, 0},
        {"head_cone_inside", {0, 0, 1}, {14, 0, 45}, 0, 1},   // cone radius 15
        {"head_cone_outside", {0, 0, 1}, {16, 0, 45}, 0, 0},
        {"head_cylinder", {0, 0, 1}, {19, 0, 55}, 0, 1},
        {"beyond_dmax", {0, 0, 1}, {21, 0, 55}, 1, 0},
        {"above_top_vertical_axis", {0, 0, 1}, {0, 0, 100}, 0, 1},
        {"above_top_tilted_closed", {s, 0, c}, {100 * s, 0, 100 * c}, 0, 0},
        {"above_top_tilted_open", {s, 0, c}, {100 * s, 0, 100 * c}, 1, 1},
    };
    const holder_geom g = holder_body_geom();
    for (const contains_case& k : cases) {
        holder_infinite_top_set(k.top);
        EXPECT_EQ(holder_body_contains({0, 0, 0}, k.axis, g, k.point), k.inside) << k.name;
        // The placement moves with the position.
        const vec3 shifted{k.point.x + 5, k.point.y - 7, k.point.z + 2};
        EXPECT_EQ(holder_body_contains({5, -7, 2}, k.axis, g, shifted), k.inside) << k.name;
    }
}

TEST_F(HolderBody, ShrinkingHolderConeIsNeverInside) {
    holder_geom g = holder_body_geom();
    g.d1 = 30;  // narrower at the top: the slope is negative
    EXPECT_EQ(holder_body_contains({0, 0, 0}, {0, 0, 1}, g, {0, 0, 35}), 0);
}

struct quad_case {
    const char* name;
    double a, b, c;
    std::vector<t_interval> expected;
};

TEST_F(HolderBody, QuadraticIntervals) {
    const double e = holder_open_end;
    const quad_case cases[] = {
        {"upward_two_roots", 1, 0, -1, {{-1, 1}}},
        {"downward_two_half_lines", -1, 0, 1, {{-e, -1}, {1, e}}},
        {"upward_no_root", 1, 0, 1, {}},
        {"downward_no_root", -1, 0, -1, {{-e, e}}},
        {"linear_rising", 0, 2, -4, {{-e, 2}}},
        {"linear_falling", 0, -2, 4, {{2, e}}},
        {"constant_negative", 0, 0, -1, {{-e, e}}},
        {"constant_zero", 0, 0, 0, {}},
        {"constant_just_below_tolerance", 0, 0, -2e-5, {{-e, e}}},
        {"shifted_roots", 2, -10, 8, {{1, 4}}},
    };
    for (const quad_case& k : cases) {
        t_interval out[2]{};
        const int n = quad_inside_intervals(k.a, k.b, k.c, out);
        ASSERT_EQ(n, static_cast<int>(k.expected.size())) << k.name;
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(out[i].from, k.expected[i].from, 1e-12) << k.name;
            EXPECT_NEAR(out[i].to, k.expected[i].to, 1e-12) << k.name;
        }
    }
}

// Sampled oracle: does any point of the column from the position's height up to the node lie
// inside the body?
bool sampled_hit(const vec3& pos, const vec3& axis, const holder_geom& g, const vec3& node) {
    const int steps = 20000;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const vec3 q{node.x, node.y, pos.z + t * (node.z - pos.z)};
        if (holder_body_contains(pos, axis, g, q) != 0) return true;
    }
    return false;
}

holder_geom grown(holder_geom g, double by) {
    g.d1 += by;
    g.d2 += by;
    g.d3 += by;
    g.dmax += by;
    return g;
}

TEST_F(HolderBody, TiltedColumnAgreesWithSampledOracle) {
    // The closed top: the column test ends at z5 as the body does for a tilted axis.
    holder_infinite_top_set(0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> xy(-40, 40), z(5, 80), angle(0.05, 0.8), turn(0, 6.283);
    int hits = 0, misses = 0;
    for (int i = 0; i < 300; ++i) {
        vec3 axis{};
        const double phi = turn(rng);
        vec_from_angle(&axis, {std::cos(phi), std::sin(phi)}, angle(rng));
        const vec3 node{xy(rng), xy(rng), z(rng)};
        const holder_geom g = holder_body_geom();
        const int hit = holder_column_hits_body({0, 0, 0}, axis, g, node);
        // A body a little larger must show the hit; a little smaller must show the miss.
        if (hit != 0) {
            ++hits;
            EXPECT_TRUE(sampled_hit({0, 0, 0}, axis, grown(g, 0.02), node)) << i;
        } else {
            ++misses;
            EXPECT_FALSE(sampled_hit({0, 0, 0}, axis, grown(g, -0.02), node)) << i;
        }
    }
    EXPECT_GT(hits, 20);
    EXPECT_GT(misses, 20);
}

TEST_F(HolderBody, ThinBandIsNeverHitByTiltedColumn) {
    // Only the holder cone band has material; a thickness below the tolerance leaves nothing.
    holder_geom g{};
    g.z1 = 30;
    g.d1 = g.d2 = g.d3 = g.dmax = 20;
    const double s = std::sin(0.3), c = std::cos(0.3);
    const vec3 axis{s, 0, c};
    const vec3 node{30 * s, 0, 60};  // the column passes the axis near height 30
    for (const auto& [thickness, hit] : {std::pair{5e-6, 0}, std::pair{1.0, 1}}) {
        g.z2 = g.z3 = g.z4 = g.z5 = g.z1 + thickness;
        EXPECT_EQ(holder_column_hits_body({0, 0, 0}, axis, g, node), hit) << thickness;
    }
}

TEST_F(HolderBody, LiftNeededByHolderAndHead) {
    holder_geom g = holder_body_geom();
    g.d2 = 30;  // holder cone from 20 to 30: slope 0.5 per unit height
    struct row {
        const char* name;
        vec3 point;
        double lift;
    };
    const row rows[] = {
        {"under_the_holder_bottom", {5, 0, 35}, 5},   // h - z1
        {"beside_the_holder_cone", {12, 0, 38}, 4},   // the cone reaches 12 at 34
        {"outside_everything", {21, 0, 70}, 0},
        {"holder_beats_head", {5, 0, 55}, 25},        // holder 55 - 30, head 55 - 40
        {"head_cone_only", {17, 0, 49}, 2},           // head cone reaches 17 at 47
    };
    for (const row& r : rows) {
        holder_lift_set(0);
        EXPECT_EQ(holder_lift_needed({0, 0, 0}, {0, 0, 1}, g, r.point), 0);
        EXPECT_NEAR(holder_lift_get(), r.lift, 1e-12) << r.name;
    }
    // The lift only grows.
    holder_lift_set(100);
    (void)holder_lift_needed({0, 0, 0}, {0, 0, 1}, g, {5, 0, 35});
    EXPECT_EQ(holder_lift_get(), 100);
}

// A grid over [-30, 30]^2 with cell 1, every node at z_floor, and the given nodes raised.
hgrid_owner flat_grid(double z_floor, const std::vector<vec3>& raised) {
    hgrid_owner g{hgrid_new(1.0, {-30, -30, 0}, {30, 30, 0})};
    for (int r = 0; r < g->rows; ++r)
        for (int c = 0; c < g->columns; ++c) g->heights[r][c] = z_floor;
    for (const vec3& v : raised) {
        const int c = static_cast<int>(std::lround(v.x - g->x0));
        const int r = static_cast<int>(std::lround(v.y - g->y0));
        g->heights[r][c] = v.z;
    }
    return g;
}

TEST_F(HolderBody, GridCheckWithoutTiltStoresFirstNodeInScanOrder) {
    const holder_geom g = holder_body_geom();
    holder_infinite_top_set(1);
    // Two nodes under the holder; the lower column index comes first in the scan.
    hgrid_owner grid = flat_grid(-100, {{3, -2, 35}, {-4, 5, 36}});
    vec3 axis{0, 0, 1};
    EXPECT_EQ(holder_grid_check({0, 0, 0}, grid.get(), g, &axis, 0, 0), holder_body_collision);
    vec3 ref{};
    ASSERT_EQ(holder_ref_get(&ref), 1);
    EXPECT_EQ(ref.x, -4);
    EXPECT_EQ(ref.y, 5);
    EXPECT_EQ(ref.z, 36);
    // Material below the holder bottom (z1) is skipped for a vertical axis.
    hgrid_owner low = flat_grid(-100, {{3, -2, 29}});
    holder_state_reset();
    EXPECT_EQ(holder_grid_check({0, 0, 0}, low.get(), g, &axis, 0, 0), holder_body_free);
    EXPECT_EQ(holder_ref_get(nullptr), 0);
    // No grid: free.
    EXPECT_EQ(holder_grid_check({0, 0, 0}, nullptr, g, &axis, 0, 0), holder_body_free);
}

TEST_F(HolderBody, GridCheckInLiftModeRaisesTheLiftInsteadOfColliding) {
    const holder_geom g = holder_body_geom();
    holder_check_mode_set(4);
    holder_infinite_top_set(1);
    hgrid_owner grid = flat_grid(-100, {{3, -2, 35}, {-4, 5, 38}});
    vec3 axis{0, 0, 1};
    EXPECT_EQ(holder_grid_check({0, 0, 0}, grid.get(), g, &axis, 0, 0), holder_body_free);
    EXPECT_NEAR(holder_lift_get(), 8.0, 1e-12);  // the higher node, 8 above z1
    EXPECT_EQ(holder_ref_get(nullptr), 0);
}

TEST_F(HolderBody, TiltSearchTowardTheVertical) {
    // A tilted axis whose head leans over a high node; upright the node is clear.
    holder_geom g = holder_body_geom();
    holder_infinite_top_set(1);
    const pt2 dir{1, 0};
    const vec3 node{25, 0, 50};
    vec3 upright{0, 0, 1};
    ASSERT_EQ(holder_column_hits_body({0, 0, 0}, upright, g, node), 0);
    double angle = 0.5;
    vec3 tilted{};
    vec_from_angle(&tilted, dir, angle);
    ASSERT_EQ(holder_column_hits_body({0, 0, 0}, tilted, g, node), 1);
    EXPECT_EQ(holder_tilt_search(node, dir, g, {0, 0, 0}, &angle, 1, 0), 1);
    EXPECT_LT(angle, 0.5);
    vec_from_angle(&tilted, dir, angle);
    EXPECT_EQ(holder_column_hits_body({0, 0, 0}, tilted, g, node), 0);
    // The bisection stops within its tolerance of the colliding angle.
    vec_from_angle(&tilted, dir, angle + 2 * holder_tilt_bisect_tol);
    EXPECT_EQ(holder_column_hits_body({0, 0, 0}, tilted, g, node), 1);
    // Away from the vertical (state 2) nothing is searched; without tilting the node is stored.
    double a2 = 0.5;
    EXPECT_EQ(holder_tilt_search(node, dir, g, {0, 0, 0}, &a2, 1, 2), holder_body_collision);
    EXPECT_EQ(a2, 0.5);
    EXPECT_EQ(holder_ref_get(nullptr), 0);
    EXPECT_EQ(holder_tilt_search(node, dir, g, {0, 0, 0}, &a2, 0, 0), holder_body_collision);
    EXPECT_EQ(holder_ref_get(nullptr), 1);
}

TEST_F(HolderBody, GridCheckTiltsTheAxisAndReportsOnce) {
    holder_geom g = holder_body_geom();
    holder_infinite_top_set(1);
    testkit::message_sink sink;
    hgrid_owner grid = flat_grid(-100, {{25, 0, 50}});
    for (int run = 0; run < 2; ++run) {
        vec3 axis{};
        vec_from_angle(&axis, {1, 0}, 0.5);
        EXPECT_EQ(holder_grid_check({0, 0, 0}, grid.get(), g, &axis, 1, 0), 1) << run;
        EXPECT_GT(axis.z, std::cos(0.5)) << run;
        EXPECT_GT(axis.x, 0.0) << run;
    }
    int sent = 0;
    for (const std::string& l : sink.lines()) sent += l.rfind("6011", 0) == 0 ? 1 : 0;
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(holder_reported(), 1);
}

int valid_up_to_0_3(double, double, double, double, double, double z, double, double* out) {
    *out = 42;  // not read by the module
    return std::acos(std::fmin(z, 1.0)) <= 0.3 ? 1 : 0;
}
int host_error(double, double, double, double, double, double, double, double*) { return -5; }

TEST_F(HolderBody, MachinePositionCheck) {
    vec3 axis{};
    vec_from_angle(&axis, {0, 1}, 0.6);
    const vec3 kept = axis;
    EXPECT_EQ(machine_position_check({0, 0, 0}, axis, 0, nullptr), machine_unbound);
    EXPECT_EQ(machine_valid_axis({0, 0, 0}, &axis, 0), machine_unbound);
    EXPECT_EQ(axis.y, kept.y);

    machine_position_bind(valid_up_to_0_3);
    EXPECT_EQ(machine_position_check({0, 0, 0}, {0, 0, 0}, 0, nullptr), machine_bad_axis);
    ASSERT_EQ(machine_valid_axis({0, 0, 0}, &axis, 0), 1);
    EXPECT_NEAR(std::acos(axis.z), 0.3, holder_tilt_bisect_tol);
    EXPECT_LE(std::acos(axis.z), 0.3);
    EXPECT_NEAR(axis.x, 0.0, 1e-15);
    // An axis already valid stays.
    vec3 small{};
    vec_from_angle(&small, {1, 0}, 0.1);
    const vec3 before = small;
    ASSERT_EQ(machine_valid_axis({0, 0, 0}, &small, 0), 1);
    EXPECT_EQ(small.x, before.x);

    machine_position_bind(host_error);
    EXPECT_EQ(machine_valid_axis({0, 0, 0}, &axis, 0), -5);
}

}  // namespace
}  // namespace tarnwick
