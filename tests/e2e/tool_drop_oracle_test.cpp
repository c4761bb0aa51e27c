// The whole-tool drop oracle of the test kit against closed forms (an inclined plane, the top
// edge of a wall, depths into a floor and a wall) at three scales, and against a dense
// sampling of random triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "testkit/tool_drop_oracle.h"

namespace {

// The plane z = m x over [-4, 4]^2 (times s) as a grid of triangles.
testkit::stl_mesh oracle_plane(double m, double s) {
    testkit::stl_mesh mesh;
    const int n = 8;
    auto at = [&](int i, int j) {
        const double x = s * (-4.0 + i), y = s * (-4.0 + j);
        return testkit::vec{x, y, m * x};
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            mesh.tris.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.tris.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    }
    return mesh;
}

// A block [0, 2]^2 x [0, 1] (times s), its top and its four walls.
testkit::stl_mesh oracle_block(double s) {
    testkit::stl_mesh mesh;
    auto quad = [&mesh, s](testkit::vec a, testkit::vec b, testkit::vec c, testkit::vec d) {
        for (testkit::vec* v : {&a, &b, &c, &d})
            for (double& x : *v) x *= s;
        mesh.tris.push_back({a, b, c});
        mesh.tris.push_back({a, c, d});
    };
    quad({0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1});
    quad({0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {0, 0, 1});
    quad({2, 0, 0}, {2, 2, 0}, {2, 2, 1}, {2, 0, 1});
    quad({2, 2, 0}, {0, 2, 0}, {0, 2, 1}, {2, 2, 1});
    quad({0, 2, 0}, {0, 0, 0}, {0, 0, 1}, {0, 2, 1});
    return mesh;
}

}  // namespace

TEST(ToolDropOracle, ClosedFormsAtEveryScale) {
    for (const double s : {1e-3, 1.0, 1e3}) {
        const double r = 0.5 * s;
        for (const double m : {0.0, 0.3, 2.0}) {
            const testkit::stl_mesh plane = oracle_plane(m, s);
            for (const double x : {-1.3, 0.0, 0.77}) {
                const double h = testkit::ball_drop_height(plane, x * s, 0.4 * s, r);
                EXPECT_NEAR(h, m * x * s + r * std::sqrt(1.0 + m * m), 1e-12 * s) << s << " " << m << " " << x;
            }
        }
        // Beside the block's wall x = 2 at a distance d from its top edge: the edge holds the
        // ball at 1 + sqrt(r^2 - d^2); the shank keeps it there down the whole wall.
        const testkit::stl_mesh block = oracle_block(s);
        for (const double d : {0.0, 0.3, 0.45}) {
            const double h = testkit::ball_drop_height(block, (2.0 + d) * s, 1.0 * s, r);
            EXPECT_NEAR(h, s + std::sqrt(r * r - d * d * s * s), 1e-12 * s) << s << " " << d;
        }
        EXPECT_LT(testkit::ball_drop_height(block, 2.6 * s, s, r), -1e299);
        // Depths: a centre 0.1 r too low over the top, and an axis 0.1 r inside the wall at
        // half its height (the clear height there counts the whole wall, the depth does not).
        EXPECT_NEAR(testkit::ball_gouge_depth(block, {s, s, s + 0.9 * r}, r), 0.1 * r, 1e-5 * r) << s;
        EXPECT_NEAR(testkit::ball_gouge_depth(block, {2.0 * s + 0.9 * r, s, 0.5 * s}, r), 0.1 * r, 1e-5 * r) << s;
        // Touching the wall is no depth (within the halving's millionth of the radius).
        EXPECT_LE(testkit::ball_gouge_depth(block, {2.0 * s + r, s, 0.5 * s}, r), 1e-6 * r) << s;
        EXPECT_EQ(testkit::ball_gouge_depth(block, {2.0 * s + 1.001 * r, s, 0.5 * s}, r), 0.0) << s;
    }
}

TEST(ToolDropOracle, AgreesWithDenseSamplingOfTriangles) {
    // The clear height over a triangle is the largest q.z + sqrt(r^2 - d^2) over its points:
    // sampled on a fine lattice it never exceeds the oracle and comes within the lattice's
    // reach of it.
    std::mt19937 g(62);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int it = 0; it < 300; ++it) {
        std::array<testkit::vec, 3> t{};
        for (auto& v : t) v = {2.0 * u(g), 2.0 * u(g), 2.0 * u(g)};
        if (it % 4 == 0) t[1] = {t[0][0], t[0][1], t[1][2]};  // a vertical edge
        const double cx = u(g), cy = u(g), r = 0.3 + 0.7 * std::fabs(u(g));
        const double h = testkit::ball_drop_triangle(t, cx, cy, r);
        double best = -1e300;
        const int n = 300;
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; i + j <= n; ++j) {
                const double a = static_cast<double>(i) / n, b = static_cast<double>(j) / n;
                testkit::vec q{};
                for (int k = 0; k < 3; ++k) q[k] = t[0][k] + a * (t[1][k] - t[0][k]) + b * (t[2][k] - t[0][k]);
                const double d2 = (q[0] - cx) * (q[0] - cx) + (q[1] - cy) * (q[1] - cy);
                if (d2 <= r * r) best = std::max(best, q[2] + std::sqrt(r * r - d2));
            }
        }
        if (best < -1e299) continue;
        EXPECT_LE(best, h + 1e-9) << it;
        EXPECT_GE(best, h - 0.05) << it;
    }
}
