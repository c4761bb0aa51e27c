// The exact whole-tool drop against results it does not share code with: closed-form heights
// on an inclined plane and on the top edge of a wall (the torus as the highest of the balls on
// its corner ring), a dense sampling of the points of small random meshes, and the shared
// models' reference tables, each at the scales 1e-3, 1 and 1e3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "probe/tool_drop_oracle.h"
#include "testkit/pof_verify.h"
#include "testkit/testkit.h"

namespace {

using tarnwick::verify::drop_kind;
using tarnwick::verify::oracle_tool;
using tarnwick::verify::tool_drop_oracle;
using tarnwick::verify::triangle;
using tarnwick::verify::vec3;

constexpr double oracle_scales[] = {1e-3, 1.0, 1e3};

enum class cutter { ball, flat, torus };

const char* cutter_name(cutter c) { return c == cutter::ball ? "ball" : c == cutter::flat ? "flat" : "torus"; }

// Radius 1 and (torus) corner 0.25, at the scale.
oracle_tool scaled_cutter(cutter c, double scale) {
    const double corner = c == cutter::ball ? 1.0 : c == cutter::flat ? 0.0 : 0.25;
    return oracle_tool{scale, corner * scale};
}

// The plane z = m x over [-10, 10]^2, cut into 2 n^2 triangles, all scaled.
std::vector<triangle> inclined_plane(double m, double scale, int n = 8) {
    std::vector<triangle> tris;
    auto p = [&](int i, int j) {
        const double x = -10.0 + 20.0 * i / n, y = -10.0 + 20.0 * j / n;
        return vec3{scale * x, scale * y, scale * m * x};
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            tris.push_back({p(i, j), p(i + 1, j), p(i + 1, j + 1)});
            tris.push_back({p(i, j), p(i + 1, j + 1), p(i, j + 1)});
        }
    }
    return tris;
}

TEST(ToolDropOracle, InclinedPlaneClosedForm) {
    for (const double scale : oracle_scales) {
        for (const cutter c : {cutter::ball, cutter::flat, cutter::torus}) {
            for (const double m : {0.0, 0.05, 0.4, 1.0, 3.0, 30.0}) {
                SCOPED_TRACE(testing::Message() << cutter_name(c) << " scale " << scale << " slope " << m);
                const oracle_tool tool = scaled_cutter(c, scale);
                const auto tris = inclined_plane(m, scale);
                const tool_drop_oracle oracle(tris, tool);
                ASSERT_TRUE(oracle.ok());
                const double big_r = tool.radius, r = tool.corner;
                const double rise = m * (big_r - r) + r * (std::sqrt(1.0 + m * m) - 1.0);
                for (const double x : {-7.3, -1.0, 0.0, 0.31, 5.55}) {
                    for (const double y : {-6.0, 0.01, 2.5}) {
                        const double want = scale * m * x + rise;
                        const double got = oracle.drop(scale * x, scale * y);
                        EXPECT_NEAR(got, want, 1e-12 * scale * (1.0 + 10.0 * m)) << x << " " << y;
                    }
                }
            }
        }
    }
}

// A vertical wall in the plane y = 0 whose top edge rises at slope k: z = k x for x in
// [-20, 20] (scaled); the tool stands in front of it at y = -dy.
std::vector<triangle> sloped_wall(double k, double scale) {
    const double l = 20.0 * scale, bottom = -50.0 * scale - 40.0 * k * scale;
    return {{vec3{-l, 0.0, bottom}, vec3{l, 0.0, bottom}, vec3{l, 0.0, k * l}},
            {vec3{-l, 0.0, bottom}, vec3{l, 0.0, k * l}, vec3{-l, 0.0, -k * l}}};
}

// The highest ball of radius r whose centre lies on the circle of radius a about (0, -dy)
// touching the line y = 0, z = k x from above, less r: the tip height of a torus (a = R - r) or
// of a ball (a = 0) on that line. A ball over a line whose plan lies q from its centre
// (q <= r) rests with its centre rho sqrt(1 + k^2) above the line's height under the centre,
// rho = sqrt(r^2 - q^2). Sampled round the circle, then refined by golden sections.
double ring_of_balls_on_line(double k, double big_r, double r, double dy) {
    const double a = big_r - r;
    auto centre_height = [&](double phi) {
        const double cx = a * std::cos(phi), cy = -dy + a * std::sin(phi);
        const double q = std::fabs(cy);
        if (q > r) return -std::numeric_limits<double>::infinity();
        return k * cx + std::sqrt((r - q) * (r + q)) * std::sqrt(1.0 + k * k);
    };
    if (a == 0.0) return centre_height(0.0) - r;
    constexpr int samples = 4096;
    constexpr double two_pi = 6.283185307179586477;
    int best = 0;
    for (int i = 1; i < samples; ++i) {
        if (centre_height(two_pi * i / samples) > centre_height(two_pi * best / samples)) best = i;
    }
    double lo = two_pi * (best - 1) / samples, hi = two_pi * (best + 1) / samples;
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    for (int i = 0; i < 200; ++i) {
        const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
        (centre_height(m1) < centre_height(m2) ? lo : hi) = centre_height(m1) < centre_height(m2) ? m1 : m2;
    }
    return centre_height(0.5 * (lo + hi)) - r;
}

TEST(ToolDropOracle, SlopedWallTopEdge) {
    for (const double scale : oracle_scales) {
        for (const cutter c : {cutter::ball, cutter::flat, cutter::torus}) {
            for (const double k : {0.05, 0.3, 1.0, 4.0, 30.0}) {
                for (const double dy : {0.0, 0.2, 0.5, 0.8, 0.97}) {
                    SCOPED_TRACE(testing::Message() << cutter_name(c) << " scale " << scale << " slope " << k
                                                    << " off " << dy);
                    const oracle_tool tool = scaled_cutter(c, scale);
                    const auto tris = sloped_wall(k, scale);
                    const tool_drop_oracle oracle(tris, tool);
                    // Flat: the highest point of the edge within the radius, at the end of the
                    // chord.
                    const double want = c == cutter::flat ? k * std::sqrt(1.0 - dy * dy)
                                                          : ring_of_balls_on_line(k, 1.0, tool.corner / scale, dy);
                    const auto got = oracle.drop_at(0.0, -dy * scale);
                    EXPECT_NEAR(got.z, scale * want, 1e-12 * scale * (1.0 + k)) << cutter_name(c);
                    EXPECT_EQ(got.kind, drop_kind::edge);
                }
            }
        }
    }
}

// Points of the triangle on a barycentric grid of n steps, and of its edges in 64 n steps.
template <class F>
void each_sample(const triangle& t, int n, F&& f) {
    auto mix = [&t](double u, double v) {
        const double w = 1.0 - u - v;
        return vec3{w * t[0][0] + u * t[1][0] + v * t[2][0], w * t[0][1] + u * t[1][1] + v * t[2][1],
                    w * t[0][2] + u * t[1][2] + v * t[2][2]};
    };
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; i + j <= n; ++j) f(mix(double(i) / n, double(j) / n));
    }
    const int edge_steps = 64 * n;
    for (int i = 0; i <= edge_steps; ++i) {
        const double s = double(i) / edge_steps;
        f(mix(s, 0.0));
        f(mix(0.0, s));
        f(mix(1.0 - s, s));
    }
}

// Random triangles in a box of size 10 about (offset, offset): gentle, steep, near-vertical,
// vertical and degenerate ones.
std::vector<triangle> random_soup(std::mt19937_64& rng, double scale, double offset) {
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    std::vector<triangle> tris;
    for (int i = 0; i < 18; ++i) {
        triangle t{};
        for (vec3& v : t) v = {u(rng), u(rng), 0.4 * u(rng)};
        switch (i % 6) {
        case 1:  // steep: squeezed in y
            for (vec3& v : t) v[1] = t[0][1] + 0.05 * (v[1] - t[0][1]);
            break;
        case 2:  // vertical: in the plane y = y0
            for (vec3& v : t) v[1] = t[0][1];
            break;
        case 3:  // near-vertical
            t[1][1] = t[0][1] + 1e-7;
            t[2][1] = t[0][1] - 2e-7;
            break;
        case 4:  // degenerate: a segment
            t[2] = {0.5 * (t[0][0] + t[1][0]), 0.5 * (t[0][1] + t[1][1]), 0.5 * (t[0][2] + t[1][2])};
            break;
        default:
            break;
        }
        for (vec3& v : t) v = {offset + scale * v[0], offset + scale * v[1], scale * v[2]};
        tris.push_back(t);
    }
    return tris;
}

// Every dense sample of the model lies on or below the tool (the drop is not too low), and the
// touching point lies on a triangle at the height the drop gives, within the radius (not too
// high); the densest sample comes close to the drop.
TEST(ToolDropOracle, DenseSamplingOfRandomMeshes) {
    std::mt19937_64 rng(62);
    for (const double scale : oracle_scales) {
        for (const double offset : {0.0, 1e5}) {
            const double shift = offset * scale;
            const auto tris = random_soup(rng, scale, shift);
            testkit::stl_mesh mesh;
            mesh.tris = tris;
            std::uniform_real_distribution<double> u(-6.0, 6.0);
            for (const cutter c : {cutter::ball, cutter::flat, cutter::torus}) {
                SCOPED_TRACE(testing::Message() << cutter_name(c) << " scale " << scale << " offset " << offset);
                const oracle_tool tool = scaled_cutter(c, scale);
                const tool_drop_oracle oracle(tris, tool);
                double worst_gap = 0.0;
                for (int q = 0; q < 40; ++q) {
                    const double x = shift + scale * u(rng), y = shift + scale * u(rng);
                    const auto got = oracle.drop_at(x, y);
                    double sampled = -std::numeric_limits<double>::infinity();
                    for (const triangle& t : tris) {
                        each_sample(t, 48, [&](const vec3& p) {
                            const double d = std::hypot(p[0] - x, p[1] - y);
                            if (d <= tool.radius) sampled = std::max(sampled, p[2] - tarnwick::verify::oracle_profile(tool, d));
                        });
                    }
                    if (got.kind == drop_kind::none) {
                        EXPECT_EQ(sampled, -std::numeric_limits<double>::infinity()) << x << " " << y;
                        EXPECT_EQ(got.z, -std::numeric_limits<double>::infinity());
                        continue;
                    }
                    const double unit = 1e-12 * (scale * 10.0 + shift);
                    EXPECT_LE(sampled, got.z + unit) << x << " " << y;
                    const double d = std::hypot(got.point[0] - x, got.point[1] - y);
                    EXPECT_LE(d, tool.radius * (1.0 + 1e-12) + unit);
                    EXPECT_NEAR(got.point[2] - tarnwick::verify::oracle_profile(tool, d), got.z, unit);
                    EXPECT_LE(testkit::mesh_distance(mesh, got.point), 1e-9 * scale) << x << " " << y;
                    worst_gap = std::max(worst_gap, got.z - sampled);
                }
                EXPECT_LT(worst_gap, 0.02 * scale);
            }
        }
    }
}

TEST(ToolDropOracle, EmptyFarAndBadInput) {
    const auto tris = inclined_plane(0.5, 1.0, 2);
    const tool_drop_oracle oracle(tris, {1.0, 1.0});
    EXPECT_EQ(oracle.drop(30.0, 0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(oracle.drop(std::nan(""), 0.0)));
    // A vertex exactly one radius away touches the ball's equator.
    const std::vector<triangle> one = {{vec3{0, 0, 5}, vec3{1, 0, 5}, vec3{0, 1, 5}}};
    const tool_drop_oracle ball(one, {1.0, 1.0});
    EXPECT_DOUBLE_EQ(ball.drop(-1.0, 0.0), 4.0);
    EXPECT_EQ(ball.drop(-1.0 - 1e-12, 0.0), -std::numeric_limits<double>::infinity());
    const tool_drop_oracle none(std::vector<triangle>{}, {1.0, 0.0});
    EXPECT_EQ(none.drop(0.0, 0.0), -std::numeric_limits<double>::infinity());
    std::vector<triangle> bad = one;
    bad.push_back({vec3{0, 0, std::numeric_limits<double>::infinity()}, vec3{1, 0, 5}, vec3{0, 1, 5}});
    const tool_drop_oracle skipping(bad, {1.0, 0.0});
    EXPECT_EQ(skipping.size(), 1U);
    EXPECT_EQ(skipping.skipped(), 1U);
    EXPECT_DOUBLE_EQ(skipping.drop(0.2, 0.2), 5.0);
    for (const oracle_tool t : {oracle_tool{0.0, 0.0}, oracle_tool{1.0, 1.5}, oracle_tool{1.0, -0.1},
                                oracle_tool{std::nan(""), 0.0}, oracle_tool{1.0, std::nan("")}}) {
        const tool_drop_oracle o(one, t);
        EXPECT_FALSE(o.ok());
        EXPECT_TRUE(std::isnan(o.drop(0.2, 0.2)));
    }
}

struct reference_table {
    const char* model;
    const char* table;
    double radius, corner;
};

class ToolDropOracleReference : public testing::TestWithParam<reference_table> {};

// The shared models' reference tables (tip heights, "nan NONE" where nothing lies under the
// cutter) agree within 1e-7 of the scale at every point, at the scales 1e-3, 1 and 1e3.
TEST_P(ToolDropOracleReference, TipHeightsAgreeAtEveryScale) {
    const reference_table& c = GetParam();
    const std::string dir = testkit::shared_models_dir();
    if (dir.empty()) GTEST_SKIP() << "the shared models folder is absent";
    testkit::stl_mesh mesh;
    ASSERT_TRUE(testkit::stl_read(dir + "/" + c.model, &mesh));
    struct row {
        double x, y, z;
    };
    std::vector<row> rows;
    std::FILE* f = std::fopen((dir + "/reference/" + c.table).c_str(), "r");
    ASSERT_NE(f, nullptr) << c.table;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (line[0] == '#') continue;
        double x = 0, y = 0;
        char z_text[64] = {0}, kind[32] = {0};
        if (std::sscanf(line, "%lf %lf %63s %31s", &x, &y, z_text, kind) != 4) continue;
        rows.push_back({x, y, std::string(kind) == "NONE" ? std::nan("") : std::strtod(z_text, nullptr)});
    }
    std::fclose(f);
    ASSERT_EQ(rows.size(), 500U);
    for (const double scale : oracle_scales) {
        std::vector<triangle> tris = mesh.tris;
        for (triangle& t : tris) {
            for (vec3& v : t) v = {scale * v[0], scale * v[1], scale * v[2]};
        }
        const tool_drop_oracle oracle(tris, {scale * c.radius, scale * c.corner});
        double worst = 0.0;
        for (const row& r : rows) {
            const double got = oracle.drop(scale * r.x, scale * r.y);
            if (std::isnan(r.z)) {
                EXPECT_EQ(got, -std::numeric_limits<double>::infinity()) << r.x << " " << r.y;
                continue;
            }
            EXPECT_NEAR(got, scale * r.z, 1e-7 * scale) << "scale " << scale << " at " << r.x << " " << r.y;
            worst = std::max(worst, std::fabs(got - scale * r.z) / scale);
        }
        RecordProperty("worst_at_scale_" + std::to_string(static_cast<int>(std::log10(scale))), std::to_string(worst));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shared, ToolDropOracleReference,
    testing::Values(reference_table{"mold_cavity_inch.stl", "mold_cavity_inch.ball-d0.25.txt", 0.125, 0.125},
                    reference_table{"mold_cavity_inch.stl", "mold_cavity_inch.flat-d0.25.txt", 0.125, 0.0},
                    reference_table{"mold_cavity_inch.stl", "mold_cavity_inch.bull-d0.5-r0.0625.txt", 0.25, 0.0625},
                    reference_table{"lettered_pocket_box.stl", "lettered_pocket_box.ball-d3.txt", 1.5, 1.5},
                    reference_table{"lettered_pocket_box.stl", "lettered_pocket_box.flat-d3.txt", 1.5, 0.0},
                    reference_table{"lettered_pocket_box.stl", "lettered_pocket_box.bull-d6-r1.txt", 3.0, 1.0},
                    reference_table{"shapes_on_plate_crlf.stl", "shapes_on_plate_crlf.ball-d1.txt", 0.5, 0.5},
                    reference_table{"shapes_on_plate_crlf.stl", "shapes_on_plate_crlf.flat-d1.txt", 0.5, 0.0},
                    reference_table{"shapes_on_plate_crlf.stl", "shapes_on_plate_crlf.bull-d2-r0.25.txt", 1.0, 0.25},
                    reference_table{"canyon_terrain_utm.stl", "canyon_terrain_utm.ball-d40.txt", 20.0, 20.0},
                    reference_table{"canyon_terrain_utm.stl", "canyon_terrain_utm.flat-d40.txt", 20.0, 0.0},
                    reference_table{"canyon_terrain_utm.stl", "canyon_terrain_utm.bull-d60-r10.txt", 30.0, 10.0},
                    reference_table{"robot_figure_188k.stl", "robot_figure_188k.ball-d2.txt", 1.0, 1.0},
                    reference_table{"robot_figure_188k.stl", "robot_figure_188k.flat-d2.txt", 1.0, 0.0},
                    reference_table{"robot_figure_188k.stl", "robot_figure_188k.bull-d4-r0.5.txt", 2.0, 0.5}),
    [](const testing::TestParamInfo<reference_table>& i) {
        std::string n = i.param.table;
        n = n.substr(0, n.rfind('.'));
        for (char& ch : n) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        std::string out;
        bool up = true;
        for (char ch : n) {
            if (ch == '_') {
                up = true;
                continue;
            }
            out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
            up = false;
        }
        return out;
    });

}  // namespace
