// The ball's drop leaves out edge and vertex contacts that cannot pass the query's height. The
// result must be the one the full computation gives: the triangle's own best (found with the
// query starting below everything) taken when strictly above the height, to the bit, else
// nothing. Heights are tried at and one step around the best and every vertex's bound, over
// random triangles near the axis, fans sharing edges and vertices, mirrored pairs (ties), survey
// coordinates and micrometre parts.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "contact/drop_query.h"

namespace tarnwick {
namespace {

struct floor_scene {
    const char* name;
    double cx, cy, cz;  // where the parts sit
    double size;        // triangle size
    double radius;      // ball radius
};

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

drop_query floor_query(const tri3& t, double x, double y, double r, double height,
                       drop_frame_slot* slot) {
    drop_query q{};
    q.tri = t;
    q.pos = {x, y, 0.0};
    q.height = height;
    q.contact = {-7.0, -7.0, -7.0};
    q.radius = r;
    q.ring_radius = r;
    q.kind = 0;
    q.dir = {0.0, 0.0, -1.0};
    q.frame = slot;
    return q;
}

// Every height at which the skip could matter: the best and each vertex's bound z + r, a step
// either side of each, and far off.
std::vector<double> floor_heights(const tri3& t, double r, double best) {
    std::vector<double> hs{-std::numeric_limits<double>::infinity(), best - 10.0 * r, best + r};
    std::vector<double> at{best};
    for (const vec3& v : t.v) at.push_back(v.z + r);
    for (const double h : at) {
        hs.push_back(h);
        hs.push_back(std::nextafter(h, -1e300));
        hs.push_back(std::nextafter(h, 1e300));
    }
    return hs;
}

// Checks one triangle at one axis against the full computation; returns the number of heights
// at which the triangle raised the query.
int check_floors(const tri3& t, double x, double y, double r) {
    drop_query full = floor_query(t, x, y, r, -std::numeric_limits<double>::infinity(), nullptr);
    const int r0 = sphere_drop_triangle(&full);
    int raised = 0;
    drop_frame_slot slot{};
    for (const double h : floor_heights(t, r, full.height)) {
        for (drop_frame_slot* s : {static_cast<drop_frame_slot*>(nullptr), &slot}) {
            drop_query q = floor_query(t, x, y, r, h, s);
            const int got = sphere_drop_triangle(&q);
            if (r0 != 0 && full.height > h) {
                ++raised;
                EXPECT_EQ(got, r0);
                EXPECT_TRUE(same_bits(q.height, full.height)) << q.height << " " << full.height;
                EXPECT_TRUE(same_bits(q.contact.x, full.contact.x) &&
                            same_bits(q.contact.y, full.contact.y) &&
                            same_bits(q.contact.z, full.contact.z));
            } else {
                EXPECT_EQ(got, 0) << "floor " << h << " best " << full.height;
                EXPECT_TRUE(same_bits(q.height, h));
                EXPECT_EQ(q.contact.x, -7.0);
            }
        }
    }
    return raised;
}

class DropFloor : public testing::TestWithParam<floor_scene> {};

TEST_P(DropFloor, RandomTrianglesMatchTheFullDrop) {
    const floor_scene& sc = GetParam();
    std::mt19937_64 rng(20261218);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int raised = 0;
    for (int n = 0; n < 400; ++n) {
        const double zs = n % 3 == 0 ? 0.05 : (n % 3 == 1 ? 1.0 : 4.0);  // flat, sloped, steep
        tri3 t;
        for (vec3& v : t.v) {
            v = {sc.cx + sc.size * u(rng), sc.cy + sc.size * u(rng), sc.cz + zs * sc.size * u(rng)};
        }
        const double x = sc.cx + 1.5 * sc.size * u(rng), y = sc.cy + 1.5 * sc.size * u(rng);
        raised += check_floors(t, x, y, sc.radius);
    }
    EXPECT_GT(raised, 400);
}

// A fan of triangles around one vertex, each sharing an edge with the next, dropped at points
// near the shared vertex and edges; and each triangle beside its mirror image about a vertical
// plane through the axis, which ties.
TEST_P(DropFloor, SharedEdgesVerticesAndMirrorTies) {
    const floor_scene& sc = GetParam();
    const int sides = 7;
    std::vector<vec3> ring;
    for (int k = 0; k < sides; ++k) {
        const double a = 2.0 * 3.14159265358979 * k / sides;
        ring.push_back({sc.cx + sc.size * std::cos(a), sc.cy + sc.size * std::sin(a),
                        sc.cz + 0.3 * sc.size * std::sin(3.0 * a)});
    }
    const vec3 hub{sc.cx, sc.cy, sc.cz + 0.5 * sc.size};
    const double probes[][2] = {{0.0, 0.0}, {0.5, 0.0}, {0.0, 0.7}, {1.0, 0.0}, {-0.3, 0.2}};
    for (int k = 0; k < sides; ++k) {
        const tri3 t{{hub, ring[k], ring[(k + 1) % sides]}};
        const tri3 mirror{{{hub.x, 2.0 * sc.cy - hub.y, hub.z},
                           {ring[k].x, 2.0 * sc.cy - ring[k].y, ring[k].z},
                           {ring[(k + 1) % sides].x, 2.0 * sc.cy - ring[(k + 1) % sides].y,
                            ring[(k + 1) % sides].z}}};
        for (const auto& p : probes) {
            const double x = sc.cx + p[0] * sc.size, y = sc.cy + p[1] * sc.size;
            (void)check_floors(t, x, y, sc.radius);
            (void)check_floors(mirror, x, y, sc.radius);
            (void)check_floors(t, x, sc.cy, sc.radius);
        }
    }
}

// Sloping planes from just steeper to well flatter than the ball's plane bound allows, for
// triangles from fat to just thinner than it allows, turned about the axis; the axis goes around
// and over each triangle, so that the ball rests on its face, an edge near the plane's height,
// a vertex or the rim of the ball. The plane bound must never leave out a contact the full drop
// takes.
TEST_P(DropFloor, SteepAndThinPlanesNearTheirBounds) {
    const floor_scene& sc = GetParam();
    const double gammas[] = {0.03, 0.049, 0.05, 0.051, 0.08, 0.3, 0.9};
    const double widths[] = {1.0, 2e-3, 1e-3, 5e-4};
    int raised = 0;
    int turn = 0;
    for (const double g : gammas) {
        const double slope = std::sqrt(1.0 / (g * g) - 1.0);
        for (const double w : widths) {
            const double a = 0.7 * ++turn;
            const double ca = std::cos(a), sa = std::sin(a);
            // Base along local x, apex across it at w of the base's length; the plane rises
            // along local y.
            const double local[3][2] = {{-1.0, 0.0}, {1.0, 0.0}, {0.3, 2.0 * w}};
            tri3 t;
            for (int k = 0; k < 3; ++k) {
                const double lx = sc.size * local[k][0], ly = sc.size * local[k][1];
                t.v[k] = {sc.cx + ca * lx - sa * ly, sc.cy + sa * lx + ca * ly, sc.cz + slope * ly};
            }
            for (int i = -4; i <= 4; ++i) {
                for (int j = -4; j <= 4; ++j) {
                    const double lx = sc.size * 0.3 * i, ly = (sc.size + sc.radius) * 0.25 * j;
                    raised += check_floors(t, sc.cx + ca * lx - sa * ly, sc.cy + sa * lx + ca * ly,
                                           sc.radius);
                }
            }
        }
    }
    EXPECT_GT(raised, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, DropFloor,
    testing::Values(floor_scene{"Unit", 0.0, 0.0, 0.0, 1.0, 2.0},
                    floor_scene{"SmallUnderBigBall", 1.0, -2.0, 3.0, 0.5, 10.0},
                    floor_scene{"Survey", 512345.678, 4123456.789, 1034.5, 3.0, 10.0},
                    floor_scene{"Micrometre", 1e-6, 2e-6, -3e-6, 2e-6, 1.5e-6}),
    [](const testing::TestParamInfo<floor_scene>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarnwick
