// 3D segment and polyline primitives: point and segment distances with their closest points,
// the skew and parallel cases of two segments (checked against a sampled search), plane cuts,
// lookups by parameter from either end, and the largest offset from a line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "testkit/geom_kit.h"
#include "geom/plist.h"
#include "geom/seg3geom.h"

namespace tarnwick {
namespace {

using testkit::expect_vec;

TEST(Seg3Geom, PointToSegment) {
    const vec3 a{0, 0, 0}, b{2, 0, 0};
    vec3 near;
    const vec3 over{1, 1, 0}, past{3, 1, 0};
    EXPECT_DOUBLE_EQ(seg3_point_dist(&a, &b, &over, &near), 1.0);
    expect_vec(near, {1, 0, 0});
    EXPECT_DOUBLE_EQ(seg3_point_dist(&a, &b, &past, &near), std::sqrt(2.0));
    expect_vec(near, {2, 0, 0});
    const vec3 dot{1, 1, 1};
    EXPECT_DOUBLE_EQ(seg3_point_dist(&dot, &dot, &over, &near), 1.0);

    const vec3 c{2, 0, 4};
    const pt2 p{1, 1};
    EXPECT_DOUBLE_EQ(seg3_point_dist_xy(&a, &c, &p, &near), 1.0);
    expect_vec(near, {1, 0, 2});
    const pt2 before{-1, 0};
    EXPECT_DOUBLE_EQ(seg3_point_dist_xy(&a, &c, &before, &near), 1.0);
    expect_vec(near, a);
    // A vertical segment is a point in XY: the nearer end on a tie is the end point.
    const vec3 top{0, 0, 5};
    EXPECT_DOUBLE_EQ(seg3_point_dist_xy(&a, &top, &p, &near), std::sqrt(2.0));
    expect_vec(near, top);
}

TEST(Seg3Geom, Polylines) {
    const vec3 pts[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {2, 2, 3}};
    vec3 near{9, 9, 9};
    int index = -1;
    const vec3 p{3, 1, 0};
    EXPECT_DOUBLE_EQ(polyline_nearest_point(pts, 4, &p, &near, &index), 1.0);
    expect_vec(near, {2, 1, 0});
    EXPECT_EQ(index, 2);
    near = {9, 9, 9};
    EXPECT_EQ(polyline_nearest_point(pts, 1, &p, &near, &index), 0.0);
    expect_vec(near, {9, 9, 9});
    const pt2 q{2, 2.5};
    EXPECT_DOUBLE_EQ(polyline_nearest_point_xy(pts, 4, &q, &near, &index), 0.5);
    EXPECT_EQ(index, 2);  // the vertical last segment ties and does not replace it
    EXPECT_DOUBLE_EQ(polyline_nearest_point_xy(pts + 3, 1, &q, &near, &index), 0.5);
    EXPECT_EQ(index, 1);
    index = -7;
    EXPECT_EQ(polyline_nearest_point_xy(pts, 0, &q, &near, &index), 0.0);
    EXPECT_EQ(index, -7);
}

// Polylines searched through the segment-box index, from points on, near and far from them;
// the plain search over every segment is the oracle, bit for bit, whatever segment the search
// starts from.
struct near_index_case {
    const char* name;
    std::vector<vec3> points;
};

std::vector<near_index_case> near_index_cases() {
    const double nan = std::nan("");
    std::vector<near_index_case> cases;
    // A long winding line (many blocks) far from the origin, as surveyed terrain lies.
    std::mt19937_64 rng(20261218);
    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    std::vector<vec3> winding;
    vec3 at{4.5e6, 5.3e6, 800.0};
    for (int k = 0; k < 700; ++k) {
        winding.push_back(at);
        at = {at.x + 3.0 + 4.0 * jitter(rng), at.y + 2.0 * std::sin(k * 0.05) + jitter(rng), at.z + jitter(rng)};
    }
    cases.push_back({"winding_far_out", winding});
    // The same points traced twice: equal segments are equally near and the first must win.
    std::vector<vec3> twice;
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 80; ++k) twice.push_back({std::cos(k * 0.08) * 10.0, std::sin(k * 0.08) * 10.0, 0.0});
    cases.push_back({"traced_twice", twice});
    // Repeated points (segments without length) and a hairpin whose legs lie a hair apart.
    std::vector<vec3> hairpin;
    for (int k = 0; k < 50; ++k) {
        hairpin.push_back({static_cast<double>(k), 0.0, 1.0});
        if (k % 7 == 0) hairpin.push_back({static_cast<double>(k), 0.0, 1.0});
    }
    for (int k = 49; k >= 0; --k) hairpin.push_back({static_cast<double>(k), 1e-9, 1.0});
    cases.push_back({"hairpin_with_repeats", hairpin});
    // Points that are not numbers inside the line, at its start and in a later block.
    std::vector<vec3> holes;
    for (int k = 0; k < 90; ++k) holes.push_back({static_cast<double>(k), (k % 5) * 0.3, 0.0});
    holes[3].x = nan;
    holes[40].z = nan;
    cases.push_back({"not_numbers_inside", holes});
    std::vector<vec3> nan_start = holes;
    nan_start[0].y = nan;
    cases.push_back({"not_a_number_first", nan_start});
    // Coordinates whose squares overflow beside ordinary ones.
    std::vector<vec3> huge{{0, 0, 0}, {1, 0, 0}, {1e200, 0, 0}, {1e200, 1e200, 0}, {2, 1, 0}, {3, 1, 0}};
    cases.push_back({"overflowing_squares", huge});
    cases.push_back({"two_points", {{0, 0, 0}, {1, 1, 1}}});
    return cases;
}

TEST(Seg3Geom, NearIndexGivesThePlainSearchAnswer) {
    const double nan = std::nan("");
    for (const near_index_case& c : near_index_cases()) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.points.size());
        const polyline_near_index ix = polyline_near_index_build(c.points.data(), n);
        std::vector<vec3> probes{{nan, 0, 0}, {0.5, nan, 0.5}};
        for (int k = 0; k + 1 < n; k += 3) {
            const vec3& a = c.points[static_cast<std::size_t>(k)];
            const vec3& b = c.points[static_cast<std::size_t>(k + 1)];
            const vec3 mid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
            probes.push_back(a);  // on a vertex: both of its segments are at distance 0
            probes.push_back({mid.x + 0.3, mid.y - 0.7, mid.z + 0.2});
            probes.push_back({mid.x + 50.0, mid.y + 80.0, mid.z - 5.0});
        }
        for (const vec3& p : probes) {
            vec3 expected{};
            int expected_index = -1;
            const double d = polyline_nearest_point(c.points.data(), n, &p, &expected, &expected_index);
            for (const int start : {0, 1, 2, n / 2, expected_index, n - 1, n, n + 5, -3}) {
                vec3 got{};
                int index = -1;
                const double e = polyline_near_index_nearest(ix, &p, start, &got, &index);
                EXPECT_EQ(index, expected_index) << "start " << start;
                EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "start " << start;
                EXPECT_EQ(std::memcmp(&e, &d, sizeof e), 0) << "start " << start;
            }
        }
    }
}

TEST(Seg3Geom, NearIndexOfFewerThanTwoPointsLeavesTheOutputs) {
    const vec3 one{1, 2, 3};
    for (const int count : {0, 1}) {
        const polyline_near_index ix = polyline_near_index_build(&one, count);
        const vec3 p{0, 0, 0};
        vec3 untouched{7, 7, 7};
        int index = 9;
        EXPECT_EQ(polyline_near_index_nearest(ix, &p, 1, &untouched, &index), 0.0);
        EXPECT_EQ(index, 9);
        expect_vec(untouched, {7, 7, 7});
    }
}

TEST(Seg3Geom, SkewSegmentsAndParallelFallback) {
    const vec3 a1{0, 0, 0}, a2{2, 0, 0}, b1{1, -1, 1}, b2{1, 1, 1};
    vec3 p, q;
    EXPECT_EQ(segment3_closest_points(&a1, &a2, &b1, &b2, &p, &q), 1);
    EXPECT_DOUBLE_EQ(seg3_seg3_dist(&a1, &a2, &b1, &b2, &p, &q), 1.0);
    expect_vec(p, {1, 0, 0});
    expect_vec(q, {1, 0, 1});

    // Parallel: no interior solution, the end-point candidates decide.
    const vec3 c1{1, 2, 0}, c2{5, 2, 0};
    EXPECT_EQ(segment3_closest_points(&a1, &a2, &c1, &c2, &p, &q), 0);
    EXPECT_DOUBLE_EQ(seg3_seg3_dist(&a1, &a2, &c1, &c2, &p, &q), 2.0);
    expect_vec(p, {1, 0, 0});
    expect_vec(q, c1);
    // Skew but the closest pair lies outside a segment: the end points decide as well.
    const vec3 d1{3, -1, 1}, d2{3, 1, 1};
    EXPECT_EQ(segment3_closest_points(&a1, &a2, &d1, &d2, &p, &q), 0);
    EXPECT_DOUBLE_EQ(seg3_seg3_dist(&a1, &a2, &d1, &d2, &p, &q), std::sqrt(2.0));
    expect_vec(p, a2);
    expect_vec(q, {3, 0, 1});
}

TEST(Seg3Geom, SegmentDistanceAgreesWithSampling) {
    std::mt19937 gen(99);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int round = 0; round < 50; ++round) {
        const vec3 a1{u(gen), u(gen), u(gen)}, a2{u(gen), u(gen), u(gen)};
        const vec3 b1{u(gen), u(gen), u(gen)}, b2{u(gen), u(gen), u(gen)};
        vec3 p, q;
        const double d = seg3_seg3_dist(&a1, &a2, &b1, &b2, &p, &q);
        EXPECT_NEAR(vec3_dist(&p, &q), d, 1e-9);
        double brute = 1e30;
        const int steps = 400;
        for (int i = 0; i <= steps; ++i) {
            const double s = static_cast<double>(i) / steps;
            const vec3 pa{a1.x + s * (a2.x - a1.x), a1.y + s * (a2.y - a1.y), a1.z + s * (a2.z - a1.z)};
            vec3 unused;
            brute = std::min(brute, seg3_point_dist(&b1, &b2, &pa, &unused));
        }
        EXPECT_LE(d, brute + 1e-9) << round;
        EXPECT_GE(d, brute - 0.02) << round;
    }
}

TEST(Seg3Geom, Planes) {
    const vec3 origin{0, 0, 0}, up{0, 0, 1}, east{1, 0, 0};
    vec3 at;
    const seg3 short_of{1, 1, -2, 1, 1, -0.000005};
    EXPECT_EQ(seg3_plane_intersect(&origin, &up, &short_of, &at), 1);
    expect_vec(at, {1, 1, 0});
    const seg3 too_short{1, 1, -2, 1, 1, -0.0001};
    EXPECT_EQ(seg3_plane_intersect(&origin, &up, &too_short, &at), 0);
    const seg3 flat{0, 0, 1, 5, 0, 1};
    EXPECT_EQ(seg3_plane_intersect(&origin, &up, &flat, &at), 0);

    vec3 point, dir;
    ASSERT_EQ(plane_plane_intersect(&origin, &up, &origin, &east, &point, &dir), 1);
    EXPECT_NEAR(std::fabs(dir.y), 1.0, 1e-12);
    EXPECT_EQ(point.y, 0.0);
    expect_vec(point, {0, 0, 0});
    // Shifted and slanted planes: the point lies on both.
    const vec3 p1{0, 0, 2}, n1{0, 1, 1}, p2{3, 0, 0}, n2{1, 0, 0};
    ASSERT_EQ(plane_plane_intersect(&p1, &n1, &p2, &n2, &point, &dir), 1);
    EXPECT_NEAR(n1.y * (point.y - p1.y) + n1.z * (point.z - p1.z), 0, 1e-12);
    EXPECT_NEAR(point.x, 3, 1e-12);
    const vec3 up2{0, 0, 3};
    EXPECT_EQ(plane_plane_intersect(&origin, &up, &p1, &up2, &point, &dir), 0);
}

TEST(Seg3Geom, LookupsFromEitherEnd) {
    plist_owner l(plist_new(8, 0));
    for (int i = 0; i < 5; ++i) {
        const vec3 p{static_cast<double>(i * 10), 0, 0};
        plist_append(l.get(), i, &p, 0, &p, 0);
    }
    vec3 out;
    EXPECT_EQ(plist_eval_forward(2.5, l.get(), &out), 2);
    expect_vec(out, {25, 0, 0});
    EXPECT_EQ(plist_eval_backward(2.5, l.get(), &out), 2);
    expect_vec(out, {25, 0, 0});
    // At a list point: forward gives the segment ending there, backward the one starting there.
    EXPECT_EQ(plist_eval_forward(3.0, l.get(), &out), 2);
    expect_vec(out, {30, 0, 0});
    EXPECT_EQ(plist_eval_backward(3.0, l.get(), &out), 3);
    expect_vec(out, {30, 0, 0});
    EXPECT_EQ(polyline_point_at_length(l.get(), 3.5, &out), 3);
    expect_vec(out, {35, 0, 0});
    EXPECT_EQ(polyline_point_at_length(l.get(), 0.5, &out), 0);
    expect_vec(out, {5, 0, 0});
    // Outside the range: the nearer end point.
    EXPECT_EQ(polyline_point_at_length(l.get(), -3, &out), 0);
    expect_vec(out, {0, 0, 0});
    EXPECT_EQ(polyline_point_at_length(l.get(), 9, &out), 3);
    expect_vec(out, {40, 0, 0});
    plist_owner empty(plist_new(1, 0));
    EXPECT_EQ(polyline_point_at_length(empty.get(), 0, &out), -1);
    EXPECT_EQ(plist_eval_backward(0, empty.get(), &out), -1);
}

TEST(Seg3Geom, MaxLineOffset) {
    const pt2 d{1, 0}, o{0, 0};
    const pt2 pts[3] = {{0, 2}, {5, -3}, {1, 3}};
    EXPECT_EQ(points_max_line_offset(&d, 2, &o, pts), -3.0);
    EXPECT_EQ(points_max_line_offset(&d, 3, &o, pts), -3.0);  // equal magnitude later: first stays
    EXPECT_EQ(points_max_line_offset(&d, 0, &o, pts), 0.0);
}

}  // namespace
}  // namespace tarnwick
