// The moves of level paths and dropped paths between their points, against a brute-force
// distance oracle: a coarse level contour round a steep pyramid and a coarse pass across its
// top cut into it between their points; refined, every sample of every move keeps within the
// tolerance of the contour, at every unit scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "geom/plist.h"
#include "testkit/mesh_oracle.h"
#include "testkit/tri_meshes.h"
#include "zlevel/rough/zchord.h"

namespace tarnwick {
namespace {

struct chord_scale {
    const char* name;
    double scale;
};

class ZchordScales : public ::testing::TestWithParam<chord_scale> {};

std::vector<tri3> scaled(std::vector<tri3> tris, double s) {
    for (tri3& t : tris) {
        for (vec3& v : t.v) v = vec3{v.x * s, v.y * s, v.z * s};
    }
    return tris;
}

// How far the model reaches into the ball of radius r at c (negative: its clearance).
double reach(const testkit::stl_mesh& mesh, double r, const vec3& c) { return r - testkit::clearance(mesh, c); }

// The straight moves the emitter makes: from each point that is neither a break nor deleted
// to the next such point, none across a break.
std::vector<std::pair<vec3, vec3>> moves_of(const point_list* path) {
    std::vector<std::pair<vec3, vec3>> out;
    const vec3* last = nullptr;
    for (int i = 0; i < path->count; ++i) {
        switch (plist_type(path, i)) {
            case pt_type::deleted:
                break;
            case pt_type::break_point:
                last = nullptr;
                break;
            default:
                if (last != nullptr) out.emplace_back(*last, path->points[i]);
                last = &path->points[i];
        }
    }
    return out;
}

// The deepest reach of the ball along the moves of the path, sampled `step` apart.
double deepest(const testkit::stl_mesh& mesh, double r, const point_list* path, double step) {
    double worst = -1e300;
    for (const auto& [a, b] : moves_of(path)) {
        const int n = std::max(1, static_cast<int>(std::ceil(vec3_dist(&a, &b) / step)));
        for (int k = 0; k <= n; ++k) {
            const double f = static_cast<double>(k) / n;
            worst = std::max(worst, reach(mesh, r, vec3{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)}));
        }
    }
    return worst;
}

plist_owner path_of(const std::vector<vec3>& pts) {
    plist_owner p{plist_new(static_cast<std::int32_t>(pts.size()), 1)};
    const vec3 up{0.0, 0.0, 1.0};
    double len = 0.0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (i > 0) len += vec3_dist(&pts[i - 1], &pts[i]);
        EXPECT_GE(plist_append(p.get(), len, &pts[i], pt_kind(pt_type::regular, 1), &up, 1), 0);
    }
    return p;
}

// A pyramid 20 high over [-10, 10]^2 (flanks of slope 2), a ball of radius 2, the level at
// height 8 and a tolerance of 0.01, all times the scale.
struct pyramid_job {
    double s;
    double r, z, tol;
    std::vector<tri3> tris;
    testkit::stl_mesh mesh;
    explicit pyramid_job(double scale)
        : s(scale), r(2.0 * scale), z(8.0 * scale), tol(0.01 * scale), tris(scaled(testkit::pyramid(20.0), scale)),
          mesh(testkit::oracle_of(tris)) {}
    // The ball's contour point at the level in the direction of the angle, and its rest height
    // at x, y: found on the oracle coming in from outside (the distance to the triangles does
    // not tell the inside of the solid from the outside), a fiftieth of the radius at a time,
    // then halved down to the scale's rounding.
    template <class At>
    vec3 first_touch(At at, double from, double to) const {
        const double step = (to - from) / std::ceil(std::fabs(to - from) / (0.02 * r));
        double lo = from, hi = from;
        while (reach(mesh, r, at(hi)) <= 0.0 && std::fabs(hi - from) < std::fabs(to - from)) {
            lo = hi;
            hi += step;
        }
        for (int k = 0; k < 200 && std::fabs(hi - lo) > 1e-12 * s; ++k) {
            const double mid = 0.5 * (lo + hi);
            (reach(mesh, r, at(mid)) > 0.0 ? hi : lo) = mid;
        }
        return at(lo);
    }
    vec3 contour(double angle) const {
        return first_touch([&](double d) { return vec3{d * std::cos(angle), d * std::sin(angle), z}; }, 20.0 * s, 0.0);
    }
    vec3 dropped(double x, double y) const {
        return first_touch([&](double h) { return vec3{x, y, h}; }, 30.0 * s, -10.0 * s);
    }
    // The level contour by `corners` points, closed.
    plist_owner level_path(int corners) const {
        std::vector<vec3> pts;
        for (int k = 0; k <= corners; ++k) pts.push_back(contour(2.0 * std::numbers::pi * (k % corners) / corners + 0.1));
        return path_of(pts);
    }
};

TEST_P(ZchordScales, CoarseLevelContourKeepsWithinTheToleranceOnceRefined) {
    const pyramid_job job(GetParam().scale);
    testkit::mesh_model mm(job.tris, testkit::ball_tool(job.r));
    ASSERT_TRUE(mm.ok);
    plist_owner path = job.level_path(8);
    // The fixture bites: between its points the coarse contour runs deep into the pyramid's
    // rounded edges.
    ASSERT_GT(deepest(job.mesh, job.r, path.get(), 0.02 * job.r), 10.0 * job.tol);
    const int n = zchord_refine(&mm.m, path.get(), job.tol, zchord_mode::level);
    EXPECT_GT(n, 0);
    EXPECT_EQ(path->count, 9 + n);
    EXPECT_LE(deepest(job.mesh, job.r, path.get(), 0.01 * job.r), job.tol);
    for (int i = 0; i < path->count; ++i) {
        // On the level, and on the contour: clear of the model, and no farther off it than the
        // tolerance.
        EXPECT_NEAR(path->points[i].z, job.z, 1e-12 * job.s);
        EXPECT_GE(reach(job.mesh, job.r, path->points[i]), -job.tol) << i;
        EXPECT_LE(reach(job.mesh, job.r, path->points[i]), 1e-6 * job.r) << i;
        EXPECT_EQ(plist_type(path.get(), i), pt_type::regular);
        if (i > 0) {
            EXPECT_GE(path->params[i], path->params[i - 1]) << i;
        }
    }
}

// A level contour opened (as the level's first chain is, at the point nearest to where the
// tool stands) at the middle of one of the chords between its points: that start and end point
// lies inside the rounded edge, deeper than the tolerance, and no refinement of the moves on
// either side moves it. Both are pushed out onto the contour together, and the path stays
// closed. An open contour that starts on a chord (cut there by a boundary) starts on the
// contour as well.
TEST_P(ZchordScales, ContourOpenedOnAChordStartsOnTheContour) {
    const pyramid_job job(GetParam().scale);
    testkit::mesh_model mm(job.tris, testkit::ball_tool(job.r));
    ASSERT_TRUE(mm.ok);
    // Eight corners round the level: the chords between them reach far into the model.
    constexpr int corners = 8;
    std::vector<vec3> corner;
    for (int k = 0; k < corners; ++k) corner.push_back(job.contour(2.0 * std::numbers::pi * k / corners + 0.1));
    const vec3 mid{(corner[0].x + corner[1].x) / 2.0, (corner[0].y + corner[1].y) / 2.0, job.z};
    ASSERT_GT(reach(job.mesh, job.r, mid), 10.0 * job.tol);
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        std::vector<vec3> pts{mid};
        for (int k = 1; k <= corners; ++k) pts.push_back(corner[k % corners]);
        if (closed) pts.push_back(mid);
        plist_owner path = path_of(pts);
        ASSERT_GT(zchord_refine(&mm.m, path.get(), job.tol, zchord_mode::level), 0);
        const vec3 first = path->points[0], last = path->points[path->count - 1];
        if (closed) EXPECT_EQ(std::memcmp(&first, &last, sizeof(vec3)), 0);
        else EXPECT_EQ(std::memcmp(&last, &corner[0], sizeof(vec3)), 0);
        EXPECT_NEAR(first.z, job.z, 1e-12 * job.s);
        EXPECT_LE(reach(job.mesh, job.r, first), 1e-6 * job.r);
        EXPECT_GE(reach(job.mesh, job.r, first), -job.tol);
        EXPECT_LE(deepest(job.mesh, job.r, path.get(), 0.01 * job.r), job.tol);
    }
}

TEST_P(ZchordScales, CoarsePassAcrossTheTopRestsOnTheModelOnceRefined) {
    const pyramid_job job(GetParam().scale);
    testkit::mesh_model mm(job.tris, testkit::ball_tool(job.r));
    ASSERT_TRUE(mm.ok);
    // A pass along x over the top, its stations 4.5 apart: the moves to and from the top cut it.
    std::vector<vec3> pts;
    for (double x : {-9.0, -4.5, 0.0, 4.5, 9.0}) pts.push_back(job.dropped(x * job.s, 1.0 * job.s));
    // Its stations all plain, or those from the top on of the second kind, as a trace marks the
    // stations whose contact lies on a face of its height window: the move up to the top runs
    // between the two kinds and cuts as deep.
    for (const int second_from : {5, 2}) {
        SCOPED_TRACE(second_from);
        plist_owner path = path_of(pts);
        for (int i = second_from; i < path->count; ++i) plist_set_type(path.get(), i, pt_type::bridged);
        ASSERT_GT(deepest(job.mesh, job.r, path.get(), 0.02 * job.r), 10.0 * job.tol);
        const int n = zchord_refine(&mm.m, path.get(), job.tol, zchord_mode::dropped);
        EXPECT_GT(n, 0);
        EXPECT_LE(deepest(job.mesh, job.r, path.get(), 0.01 * job.r), job.tol);
        for (int i = 0; i < path->count; ++i) {
            // Every new point is a drop point: the ball rests there.
            EXPECT_NEAR(reach(job.mesh, job.r, path->points[i]), 0.0, 0.01 * job.tol) << i;
        }
    }
}

TEST_P(ZchordScales, FineContourAndBrokenMovesStayAsTheyAre) {
    const pyramid_job job(GetParam().scale);
    testkit::mesh_model mm(job.tris, testkit::ball_tool(job.r));
    ASSERT_TRUE(mm.ok);
    // A contour fine enough for the tolerance is left alone.
    plist_owner fine = job.level_path(720);
    const std::vector<vec3> before(fine->points, fine->points + fine->count);
    EXPECT_EQ(zchord_refine(&mm.m, fine.get(), job.tol, zchord_mode::level), 0);
    ASSERT_EQ(fine->count, 721);
    for (int i = 0; i < fine->count; ++i) EXPECT_EQ(std::memcmp(&fine->points[i], &before[i], sizeof(vec3)), 0) << i;
    // No move runs across a break or past deleted points: the coarse contour with its points 2
    // and 5 broken and deleted is refined between the others only, as the emitter runs it.
    plist_owner coarse = job.level_path(8);
    plist_set_type(coarse.get(), 2, pt_type::break_point);
    plist_set_type(coarse.get(), 5, pt_type::deleted);
    const vec3 p1 = coarse->points[1], p3 = coarse->points[3];
    ASSERT_GT(zchord_refine(&mm.m, coarse.get(), job.tol, zchord_mode::level), 0);
    int broken = -1;
    for (int i = 0; i < coarse->count; ++i) {
        if (plist_type(coarse.get(), i) == pt_type::break_point) broken = i;
    }
    ASSERT_GT(broken, 0);
    EXPECT_EQ(std::memcmp(&coarse->points[broken - 1], &p1, sizeof(vec3)), 0);
    EXPECT_EQ(std::memcmp(&coarse->points[broken + 1], &p3, sizeof(vec3)), 0);
    EXPECT_LE(deepest(job.mesh, job.r, coarse.get(), 0.01 * job.r), job.tol);
}

INSTANTIATE_TEST_SUITE_P(Scales, ZchordScales,
                         ::testing::Values(chord_scale{"Thousandth", 1e-3}, chord_scale{"One", 1.0},
                                           chord_scale{"Thousand", 1e3}, chord_scale{"Inch", 25.4}),
                         [](const ::testing::TestParamInfo<chord_scale>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarnwick
