// Matrices in the row-vector convention, the frames A and B with their scale, and the torus
// formulas of the contact code. Frame tests change module-wide state; CTest runs each TEST in a
// process of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <numbers>

#include "testkit/geom_kit.h"
#include "geom/csys.h"
#include "geom/mat4.h"
#include "geom/torus.h"

namespace tarnwick {
namespace {

using testkit::expect_vec;

using std::numbers::pi;

vec3 mapped(vec3 p, const mat4& m) {
    mat4_apply(&p, &m, &p);
    return p;
}

TEST(Mat4, TranslationAndRotationMapPoints) {
    mat4 t, r;
    const vec3 shift{10, 20, 30};
    mat4_translation(&shift, &t);
    expect_vec(mapped({1, 2, 3}, t), {11, 22, 33});
    mat4_rotation(0, pi / 2, &r);
    expect_vec(mapped({1, 0, 0}, r), {0, 1, 0});
    mat4_rotation(1, pi / 2, &r);  // about X: Y goes to Z
    expect_vec(mapped({0, 1, 0}, r), {0, 0, 1});
    mat4_rotation(2, pi / 2, &r);  // about Y with m2 = S: X goes to Z
    expect_vec(mapped({1, 0, 0}, r), {0, 0, 1});
    mat4 id;
    mat4_identity(&id);
    EXPECT_EQ(mat4_rotation(7, 1.0, &r), -1);
    EXPECT_EQ(mat4_equal(&r, &id), 1);
}

TEST(Mat4, ProductMapsByFirstThenSecond) {
    mat4 t, r, tr, rt;
    const vec3 shift{1, 0, 0};
    mat4_translation(&shift, &t);
    mat4_rotation(0, pi / 2, &r);
    mat4_mul(&t, &r, &tr);
    mat4_mul(&r, &t, &rt);
    // (1, 0, 0) shifted to (2, 0, 0), then turned to (0, 2, 0).
    expect_vec(mapped({1, 0, 0}, tr), {0, 2, 0});
    // Turned to (0, 1, 0), then shifted to (1, 1, 0).
    expect_vec(mapped({1, 0, 0}, rt), {1, 1, 0});
    // In-place product gives the same as into a fresh record.
    mat4 in_place = t;
    mat4_mul(&in_place, &r, &in_place);
    EXPECT_EQ(mat4_equal(&in_place, &tr), 1);
}

TEST(Mat4, InvertPermutationAndRefusals) {
    // Zero first element: the pivot search adds a lower row.
    const mat4 perm{{0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 5, 6, 7, 1}};
    mat4 inv, prod, id;
    ASSERT_EQ(mat4_invert(&perm, &inv), 0);
    mat4_mul(&perm, &inv, &prod);
    mat4_identity(&id);
    EXPECT_EQ(mat4_equal(&prod, &id), 1);
    expect_vec(mapped(mapped({1, 2, 3}, perm), inv), {1, 2, 3});

    const mat4 zero{};
    EXPECT_EQ(mat4_invert(&zero, &inv), -1);
    // Invertible, but every pivot is below the absolute threshold.
    const mat4 tiny{{1e-6, 0, 0, 0, 0, 1e-6, 0, 0, 0, 0, 1e-6, 0, 0, 0, 0, 1}};
    EXPECT_EQ(mat4_invert(&tiny, &inv), -1);
    const mat4 small_ok{{2e-5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    ASSERT_EQ(mat4_invert(&small_ok, &inv), 0);
    EXPECT_NEAR(inv.m[0], 50000.0, 1e-6);
}

TEST(Mat4, EqualToleranceAndCrossUnit) {
    mat4 a, b;
    mat4_identity(&a);
    mat4_identity(&b);
    b.m[15] = 1.0 + 0.9e-5;
    EXPECT_EQ(mat4_equal(&a, &b), 1);
    b.m[3] = 1.1e-5;
    EXPECT_EQ(mat4_equal(&a, &b), 0);

    vec3 out;
    const vec3 x{2, 0, 0}, y{0, 3, 0};
    EXPECT_EQ(vec3_cross_unit(&x, &y, &out), 0);
    expect_vec(out, {0, 0, 1});
    const vec3 almost{2, 1e-6, 0};
    EXPECT_EQ(vec3_cross_unit(&x, &almost, &out), -1);
    expect_vec(out, {0, 0, 2e-6});  // the unnormalised product
}

TEST(Csys, IdentityAxesAtShiftedOrigin) {
    EXPECT_EQ(csys_ready(), 0);
    const vec3 o{1, 2, 3}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    csys_set_a(&o, &x, &y, &z);
    csys_set_b(&o, &x, &y, &z);
    ASSERT_EQ(csys_init(), 1);
    EXPECT_EQ(csys_ready(), 1);
    vec3 p{1, 2, 3};
    csys_to_a(&p);
    expect_vec(p, {0, 0, 0});
    vec3 q{4, -5, 6};
    csys_a_to_b(&q);
    expect_vec(q, {4, -5, 6});
    EXPECT_EQ(csys_same(), 1);
    EXPECT_EQ(csys_axes_differ(), 0);
}

// Frame A turned 90 degrees about Z at origin oa, B with the world's axes at ob, both set up and
// scaled by scale: csys_init's result.
int frames_turned_a(const vec3& oa, const vec3& ob, double scale) {
    const vec3 xa{0, 1, 0}, ya{-1, 0, 0}, za{0, 0, 1};
    const vec3 xb{1, 0, 0}, yb{0, 1, 0}, zb{0, 0, 1};
    csys_set_a(&oa, &xa, &ya, &za);
    csys_set_b(&ob, &xb, &yb, &zb);
    const int r = csys_init();
    csys_scale_by(scale);
    return r;
}

TEST(Csys, RoundTripsWithScaleAndTurnedFrames) {
    // A: origin (5, 0, 0), turned 90 degrees about Z. B: origin (0, 0, 10), axes as the world.
    ASSERT_EQ(frames_turned_a({5, 0, 0}, {0, 0, 10}, 10.0), 1);
    EXPECT_DOUBLE_EQ(csys_scale(), 10.0);

    // One unit along A's X axis is world (5, 1, 0) and A coordinates (10, 0, 0) when scaled.
    vec3 p{5, 1, 0};
    csys_to_a(&p);
    expect_vec(p, {10, 0, 0});
    csys_from_a(&p);
    expect_vec(p, {5, 1, 0});

    // A -> B: world (5, 1, 0) in B is (5, 1, -10); and back.
    vec3 q{10, 0, 0};
    csys_a_to_b(&q);
    expect_vec(q, {5, 1, -10});
    csys_b_to_a(&q);
    expect_vec(q, {10, 0, 0});
    vec3 w{5, 1, 0};
    csys_to_b(&w);
    expect_vec(w, {5, 1, -10});

    EXPECT_EQ(csys_same(), 0);
    EXPECT_EQ(csys_axes_differ(), 0);  // both Z axes are (0, 0, 1)
    vec3 axis;
    ASSERT_EQ(csys_axis_a_in_b(&axis), 1);
    expect_vec(axis, {0, 0, 1});

    // A second set-up resets the scale.
    ASSERT_EQ(csys_init(), 1);
    EXPECT_DOUBLE_EQ(csys_scale(), 1.0);
}

TEST(Csys, ShiftedFrameKeepsTheOutputAndRestoresExactly) {
    // A turned 90 degrees about Z at a far origin and scaled by 4; B as the world. Moving A's
    // origin to the A point d maps every world point to its old A coordinates less d, leaves
    // the A -> B mapping of the same world point unchanged, and the saved frames come back
    // bit for bit.
    ASSERT_EQ(frames_turned_a({660000, 4750000, 7}, {0, 0, 0}, 4.0), 1);
    const csys_frames saved = csys_save();
    const vec3 world{660123.25, 4750456.5, 800.0};
    vec3 before = world;
    csys_to_a(&before);
    const vec3 d{1824, -492, 0};
    ASSERT_EQ(csys_shift_a(&d), 1);
    vec3 after = world;
    csys_to_a(&after);
    expect_vec(after, {before.x - d.x, before.y - d.y, before.z - d.z}, 1e-7);
    // Near its new origin the point keeps a single-precision float's worth of digits.
    EXPECT_LT(std::fabs(after.x), 10.0);
    EXPECT_LT(std::fabs(after.y), 10.0);
    vec3 out = after;
    csys_a_to_b(&out);
    expect_vec(out, world, 1e-7);
    csys_restore(saved);
    vec3 again = world;
    csys_to_a(&again);
    EXPECT_EQ(again.x, before.x);
    EXPECT_EQ(again.y, before.y);
    EXPECT_EQ(again.z, before.z);
    EXPECT_DOUBLE_EQ(csys_scale(), 4.0);
    // Frames that are not ready are not moved.
    csys_run_start();
    EXPECT_EQ(csys_shift_a(&d), -1);
}

TEST(Csys, TiltedAxisAndSingularFrame) {
    const vec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    const vec3 ya{0, 0, 1}, za{0, -1, 0};  // A turned about X
    csys_set_a(&o, &x, &ya, &za);
    csys_set_b(&o, &x, &y, &z);
    ASSERT_EQ(csys_init(), 1);
    EXPECT_EQ(csys_axes_differ(), 1);
    vec3 axis;
    ASSERT_EQ(csys_axis_a_in_b(&axis), 1);
    expect_vec(axis, {0, -1, 0});

    // Linearly dependent axes: csys_init refuses and the frames are not ready.
    const vec3 dependent{1, 1, 0};
    csys_set_b(&o, &x, &y, &dependent);
    const vec3 sum{1, 1, 0};
    csys_set_a(&o, &x, &y, &sum);
    EXPECT_EQ(csys_init(), -1);
    EXPECT_EQ(csys_ready(), 0);
}

TEST(Torus, DropHeightAndSlopeSearch) {
    const double r = 1.0, big_r = 3.0;
    EXPECT_DOUBLE_EQ(torus_drop_height(0.0, r, big_r, big_r), -r);
    EXPECT_EQ(torus_drop_height(0.0, r, big_r, big_r + 1.5), 0.0);
    EXPECT_EQ(torus_drop_height(0.0, r, big_r, 1.0), 0.0);

    // The search runs from the tube centre's circle outwards, where the lower surface rises from
    // slope 0 towards vertical. The found position has the wanted slope, checked by a central
    // difference of the depth.
    const double h = 2.0;
    for (double slope : {0.0, 0.7, 2.0}) {
        double x = -1.0;
        ASSERT_EQ(torus_contact_solve(&x, r, big_r, h, slope), 0) << slope;
        const double e = 1e-7;
        const double numeric =
            (torus_drop_height(x + e, r, big_r, h) - torus_drop_height(x - e, r, big_r, h)) / (2 * e);
        EXPECT_NEAR(numeric, slope, 0.01) << slope;
    }
    double x = 42.0;
    EXPECT_EQ(torus_contact_solve(&x, r, big_r, h, -0.5), -1);
    // A line that misses the footprint has no position; it must not hang.
    EXPECT_EQ(torus_contact_solve(&x, r, big_r, big_r + r + 1.0, 0.3), -1);
    EXPECT_EQ(x, 42.0);
}

TEST(Torus, SlopeSearchFindsTheHighestRestAtEveryScale) {
    // A line of slope L at distance h from the axis: the torus rests on it where
    // L x - torus_drop_height(x) is largest over the outer half of the footprint (the flat
    // bottom inside it is never higher). The found x must hold that largest value, against a
    // dense sampling, for models in any unit, lines inside the ring, under the tube and through
    // the axis, and slopes from level to nearly vertical.
    for (const double s : {1e-3, 1.0, 1e3}) {
        const double r = 1.0 * s, big_r = 3.0 * s;
        for (const double h : {0.0, 2.0 * s, 3.5 * s}) {
            const double xa = h < big_r ? std::sqrt(big_r * big_r - h * h) : 0.0;
            const double xb = std::sqrt((big_r + r) * (big_r + r) - h * h);
            for (const double slope : {0.0, 0.05, 0.7, 2.0, 30.0, 1e4}) {
                const auto rest = [&](double x) {
                    return slope * x - torus_drop_height(x, r, big_r, h);
                };
                const std::string at = std::to_string(s) + " " + std::to_string(h) + " " +
                                       std::to_string(slope);
                double x = -1.0;
                ASSERT_EQ(torus_contact_solve(&x, r, big_r, h, slope), 0) << at;
                EXPECT_GE(x, xa * (1.0 - 1e-12)) << at;
                EXPECT_LE(x, xb) << at;
                double sampled = -1e300;
                constexpr int n = 200000;
                for (int i = 0; i <= n; ++i)
                    sampled = std::fmax(sampled, rest(xa + (xb - xa) * i / n));
                EXPECT_GE(rest(x), sampled - 1e-12 * s * (1.0 + slope)) << at;
            }
        }
    }
}

}  // namespace
}  // namespace tarnwick
