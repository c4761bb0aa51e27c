// Vector tilts, rotations about axes and lines, line frames and the interpolation of tool axes
// along a path.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "testkit/geom_kit.h"
#include "geom/plist.h"
#include "geom/rotate.h"

namespace tarnwick {
namespace {

using testkit::expect_vec;

using std::numbers::pi;

double angle_between(const vec3& a, const vec3& b) {
    return acos_clamped((a.x * b.x + a.y * b.y + a.z * b.z) / (vec3_len(&a) * vec3_len(&b)));
}

TEST(Rotate, TiltTowardAndItsStop) {
    const vec3 x{1, 0, 0}, y{0, 1, 0};
    vec3 out;
    EXPECT_EQ(vec3_tilt_toward(&out, &x, &y, pi / 2), 0);
    expect_vec(out, {0, 1, 0});
    EXPECT_EQ(vec3_tilt_toward(&out, &x, &y, pi / 4), 0);
    expect_vec(out, {std::sqrt(0.5), std::sqrt(0.5), 0});
    // Tilting beyond the target goes on past it in the same plane.
    EXPECT_EQ(vec3_tilt_toward(&out, &x, &y, pi), 0);
    expect_vec(out, {-1, 0, 0});
    out = {9, 9, 9};
    EXPECT_EQ(vec3_tilt_toward(&out, &x, &x, 0.3), -1);
    expect_vec(out, x);
    const vec3 minus_x{-1, 0, 0};
    EXPECT_EQ(vec3_tilt_toward(&out, &x, &minus_x, 0.3), -1);

    EXPECT_EQ(vec3_tilt_toward_max(&out, &x, &y, 2.0), 1);
    expect_vec(out, y);
    EXPECT_EQ(vec3_tilt_toward_max(&out, &x, &y, 1.0), 0);
    expect_vec(out, {std::cos(1.0), std::sin(1.0), 0});
}

TEST(Rotate, TiltPolarCases) {
    vec3 out{7, 7, 7};
    const vec3 up{0, 0, 1}, x{1, 0, 0};
    EXPECT_EQ(vec3_tilt_polar(&out, &up, &x, 0.1), -1);  // vertical start
    expect_vec(out, {7, 7, 7});
    // Two axes 0.3 apart in polar angle with the same azimuth: 0.35 reaches the target.
    const vec3 v{std::sin(0.2), 0, std::cos(0.2)}, w{std::sin(0.5), 0, std::cos(0.5)};
    EXPECT_EQ(vec3_tilt_polar(&out, &v, &w, 0.35), 1);
    expect_vec(out, w);
    // Part of the way: the polar angle moves by the same fraction.
    EXPECT_EQ(vec3_tilt_polar(&out, &v, &w, 0.1), 0);
    expect_vec(out, {std::sin(0.3), 0, std::cos(0.3)});
    // Equal polar angle, turned azimuth: stays on the cone.
    const vec3 a{std::sin(0.4), 0, std::cos(0.4)}, b{0, std::sin(0.4), std::cos(0.4)};
    const double full = angle_between(a, b);
    EXPECT_EQ(vec3_tilt_polar(&out, &a, &b, full / 2), 0);
    EXPECT_NEAR(out.z, std::cos(0.4), 1e-12);
    EXPECT_NEAR(std::atan2(out.y, out.x), pi / 4, 1e-12);
    vec3 flat;
    EXPECT_EQ(vec3_unit_xy(&up, &flat), 0);
    expect_vec(flat, up);
    const vec3 slanted{3, 4, 9};
    EXPECT_EQ(vec3_unit_xy(&slanted, &flat), 1);
    expect_vec(flat, {0.6, 0.8, 0});
}

TEST(Rotate, PathAxisInterpolation) {
    plist_owner l(plist_new(8, 1));
    const vec3 start_axis{0, 0, 1}, end_axis{1, 0, 0}, none{0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        const vec3 p{static_cast<double>(i * i), 0, 0};  // unequal steps: 1, 3, 5, 7
        plist_append(l.get(), i, &p, 0, i == 0 ? &start_axis : i == 4 ? &end_axis : &none, 1);
    }
    const double total = pi / 2;
    // By index: A/4, A/2, 3A/4.
    ASSERT_EQ(path_axis_interpolate(l.get(), 0, 4, 0.0), 1);
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(angle_between(start_axis, l->vectors[i]), total * i / 4, 1e-12) << i;
    expect_vec(l->vectors[4], end_axis);
    // By length over x = 8: the axis turns over the first 8 length units, then stays.
    ASSERT_EQ(path_axis_interpolate(l.get(), 0, 4, 8.0), 1);
    EXPECT_NEAR(angle_between(start_axis, l->vectors[1]), total * 1 / 8, 1e-12);
    EXPECT_NEAR(angle_between(start_axis, l->vectors[2]), total * 4 / 8, 1e-12);
    EXPECT_NEAR(angle_between(start_axis, l->vectors[3]), total, 1e-12);
    // Neighbouring end points: nothing between them.
    l->vectors[2] = none;
    EXPECT_EQ(path_axis_interpolate(l.get(), 1, 2, 0.0), 1);
    expect_vec(l->vectors[2], none);
    EXPECT_EQ(path_axis_interpolate(l.get(), 0, 5, 0.0), -1);
    plist_owner bare(plist_new(2, 0));
    EXPECT_EQ(path_axis_interpolate(bare.get(), 0, 0, 0.0), -1);
}

TEST(Rotate, PathAxisSameHeightUsesPolarTilt) {
    plist_owner l(plist_new(8, 1));
    const vec3 a{std::sin(0.4), 0, std::cos(0.4)}, b{0, std::sin(0.4), std::cos(0.4)};
    for (int i = 0; i < 5; ++i) {
        const vec3 p{static_cast<double>(i), 0, 0};
        plist_append(l.get(), i, &p, 0, i == 4 ? &b : &a, 1);
    }
    ASSERT_EQ(path_axis_interpolate(l.get(), 0, 4, 0.0), 1);
    // Turns below 0.2 between axes of equal height go by azimuth and polar angle and stay on
    // the cone of the two ends; larger turns go through the plane of the two and rise above it.
    const double total = angle_between(a, b);
    ASSERT_LT(total / 4, 0.2);
    ASSERT_GT(total / 2, 0.2);
    EXPECT_NEAR(l->vectors[1].z, std::cos(0.4), 1e-12);
    EXPECT_NEAR(std::atan2(l->vectors[1].y, l->vectors[1].x), pi / 2 / 4, 1e-12);
    for (int i = 2; i < 4; ++i) {
        EXPECT_GT(l->vectors[i].z, std::cos(0.4) + 0.01) << i;
        EXPECT_NEAR(angle_between(a, l->vectors[i]), total * i / 4, 1e-12) << i;
    }
}

TEST(Rotate, PointsAboutAxisAndLine) {
    vec3 p{1, 0, 0};
    const vec3 z{0, 0, 1};
    EXPECT_EQ(vec3_rotate_about_axis(&p, nullptr, &z, pi / 2), 1);
    expect_vec(p, {0, 1, 0});
    vec3 on_axis{0, 0, 2};
    EXPECT_EQ(vec3_rotate_about_axis(&on_axis, nullptr, &z, 1.0), 0);
    expect_vec(on_axis, {0, 0, 2});
    // Right-handed about a tilted axis: the component along the axis stays.
    const vec3 diag{1 / std::sqrt(2.0), 0, 1 / std::sqrt(2.0)};
    vec3 q{1, 0, 0};
    EXPECT_EQ(vec3_rotate_about_axis(&q, nullptr, &diag, pi), 1);
    expect_vec(q, {0, 0, 1});

    vec3 r{2, 0, 0};
    const vec3 o{1, 0, 0};
    EXPECT_EQ(vec3_rotate_about_line(&r, &o, &z, pi), 1);
    expect_vec(r, {0, 0, 0});
    vec3 s{0, 1, 5};
    const vec3 origin{0, 0, 0}, x_dir{1, 0, 0};
    EXPECT_EQ(vec3_rotate_about_line(&s, &origin, &x_dir, pi / 2), 1);
    expect_vec(s, {0, -5, 1});
    const vec3 zero{0, 0, 0};
    EXPECT_EQ(vec3_rotate_about_line(&s, &origin, &zero, 1.0), -1);
}

TEST(Rotate, FrameFromAxis) {
    mat4 m, inv, id;
    mat4_identity(&id);
    const vec3 origin{0, 0, 0}, up{0, 0, 1}, up2{0, 0, 2};
    ASSERT_EQ(mat4_frame_from_axis(&origin, &up, &m, &inv), 1);
    EXPECT_EQ(mat4_equal(&m, &id), 1);
    EXPECT_EQ(mat4_equal(&inv, &id), 1);
    ASSERT_EQ(mat4_frame_from_axis(&origin, &up2, &m, &inv), 1);
    EXPECT_EQ(mat4_equal(&m, &id), 0);
    EXPECT_DOUBLE_EQ(m.m[10], 2.0);
    // A general line: its frame maps the local Z axis onto the line.
    const vec3 o{1, 2, 3}, d{1, 1, 0};
    ASSERT_EQ(mat4_frame_from_axis(&o, &d, &m, &inv), 1);
    vec3 p{0, 0, 1};
    mat4_apply(&p, &m, &p);
    expect_vec(p, {2, 3, 3});
    mat4_apply(&p, &inv, &p);
    expect_vec(p, {0, 0, 1});
    const vec3 zero{0, 0, 0};
    EXPECT_EQ(mat4_frame_from_axis(&o, &zero, &m, &inv), -1);
}

}  // namespace
}  // namespace tarnwick
