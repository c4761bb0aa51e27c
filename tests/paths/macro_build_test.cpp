// macro_build: refusals and rewrites of the parameters, and the geometry of the straight and
// arc kinds, checked by their defining properties (lengths, circles, planes, tangents).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "cycle/base/owner.h"
#include "geom/plist.h"
#include "paths/macro.h"
#include "testkit/geom_kit.h"

namespace tarnwick {
namespace {

using testkit::expect_point;
using std::numbers::pi;
// Radians per degree. The angles in macro_params are radians, so a test that wants 30 degrees
// writes 30 * build_deg, about 0.5236.
constexpr double build_deg = pi / 180.0;

// Gives both ends the same length and the same 30 degree angle, so one helper serves approach and
// retract tests. The 10 degree arc step is large enough that the arc kinds are not refused for it,
// and the distances of -1 leave the built record's distance at 0.
macro_params params_of(int approach_kind, int retract_kind, double length) {
    // Fields not listed below start at zero, among them retract_end_angle, which the kind 14 test
    // sets itself.
    macro_params p{};
    p.approach_kind = static_cast<std::int16_t>(approach_kind);
    p.retract_kind = static_cast<std::int16_t>(retract_kind);
    p.arc_step = 10 * build_deg;
    p.arc_incline = 25 * build_deg;
    p.approach_length = length;
    p.retract_length = length;
    p.approach_distance = -1;
    p.retract_distance = -1;
    p.plunge_height = 2;
    p.plunge_radius = 1;
    p.approach_angle = 30 * build_deg;
    p.retract_angle = 30 * build_deg;
    return p;
}

// The parameters come in by value, so whatever macro_build rewrites in them is lost with the copy.
// A test that has to see a rewrite must call macro_build with its own macro_params, as
// RewritesOfTheParameters does. The returned owner holds null when the build is refused.
link_macro_owner build(int type, vec3 from, vec3 to, macro_params p, int side = 1,
                       const point_list* path = nullptr, const vec3* target = nullptr) {
    return link_macro_owner(macro_build(type, &from, &to, &p, side, path, 0, target));
}

double dist(const vec3& a, const vec3& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }

vec3 sub(const vec3& a, const vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Right-handed: x cross y gives +z. Parallel vectors give zero, the case circle_centre cannot
// handle.
vec3 cross(const vec3& a, const vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Centre of the circle through three points.
vec3 circle_centre(const vec3& a, const vec3& b, const vec3& c) {
    // Taking c as the origin reduces the problem to two vectors, and n is the normal of their
    // plane, so the circle may lie in any plane, upright or level.
    const vec3 u = sub(a, c), v = sub(b, c);
    const vec3 n = cross(u, v);
    // The centre is c + ((|u|^2 v - |v|^2 u) x n) / (2 |n|^2). With a = (1,0,0), b = (0,1,0) and c
    // at the origin, w is (-1,1,0), n is (0,0,1), k is (1,1,0) and s is 2, which gives (0.5, 0.5,
    // 0).
    const vec3 w{dot(u, u) * v.x - dot(v, v) * u.x, dot(u, u) * v.y - dot(v, v) * u.y,
                 dot(u, u) * v.z - dot(v, v) * u.z};
    const vec3 k = cross(w, n);
    // Zero when the three points lie on one line or two of them coincide, and the division below
    // then yields no finite centre. Callers have to pass three distinct points of a real arc.
    const double s = 2 * dot(n, n);
    return {c.x + k.x / s, c.y + k.y / s, c.z + k.z / s};
}

using build_path_owner = plist_owner;

// The list is made for exactly the number of points given. The owner must outlive the build that
// gets its raw pointer, so tests keep it in a local rather than passing a temporary.
build_path_owner build_path_of(const std::vector<vec3>& points) {
    build_path_owner l(plist_new(static_cast<std::int32_t>(points.size()), 0));
    for (const vec3& p : points) (void)plist_append(l.get(), 0, &p, 0, nullptr, 0);
    return l;
}

TEST(MacroBuild, VerticalApproach) {
    auto m = build(link_macro_approach, {10, 0, 0}, {11, 0, 0}, params_of(0, 0, 3));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->count, 2);
    expect_point(m->points[0], 10, 0, 0);
    expect_point(m->points[1], 10, 0, 3);
    EXPECT_EQ(m->type, link_macro_approach);
    expect_point(m->tool_axis, 0, 0, 1);
    // The direction is the unit vector from `to` to `from`, here (10 - 11, 0, 0). It points out of
    // the path, the way a macro continues when it does not turn.
    expect_point(m->direction, -1, 0, 0);
    EXPECT_EQ(m->distance, 0);  // a negative carried distance is not taken
}

TEST(MacroBuild, ApproachOfLengthZeroIsRefusedExceptForTheExemptKinds) {
    // Path and target are both supplied so that a kind which needs one of them is not refused for
    // its absence; the zero length is then what decides the result.
    const build_path_owner path = build_path_of({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    const vec3 target{0, 5, 5};
    for (int kind = 0; kind <= 28; ++kind) {
        auto m = build(link_macro_approach, {0, 0, 0}, {5, 0, 0}, params_of(kind, 0, 0), 1, path.get(), &target);
        const bool exempt = kind == 8 || kind == 12 || kind == 13;
        EXPECT_EQ(m != nullptr, exempt) << "kind " << kind;
    }
}

// Unlike an approach, a kind 0 retract accepts length zero: the second point is built and falls on
// the first.
TEST(MacroBuild, RetractOfLengthZeroIsTwoEqualPoints) {
    auto m = build(link_macro_retract, {1, 2, 3}, {0, 2, 3}, params_of(0, 0, 0));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->count, 2);
    expect_point(m->points[1], 1, 2, 3);
}

TEST(MacroBuild, ArcKindsWithoutAnAngleStepAreRefused) {
    for (int kind : {1, 3, 10, 16, 21, 23, 26, 27}) {
        // 0.00001 is positive but still too small to count as a step. NaN is in the list because
        // it compares false with every number, so a plain "less than the limit" test would let it
        // through.
        for (double step : {0.0, -0.1, 0.00001, std::nan("")}) {
            macro_params p = params_of(kind, kind, 2);
            p.arc_step = step;
            EXPECT_EQ(build(link_macro_approach, {0, 0, 0}, {-1, 0, 0}, p), nullptr) << kind;
            EXPECT_EQ(build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, p), nullptr) << kind;
        }
    }
    // A zero step matters to the arc kinds alone; a kind 0 approach with the same parameters is
    // still built.
    macro_params p = params_of(0, 0, 2);
    p.arc_step = 0;
    EXPECT_NE(build(link_macro_approach, {0, 0, 0}, {-1, 0, 0}, p), nullptr);
}

TEST(MacroBuild, RewritesOfTheParameters) {
    // Neither end gets a target below, and that is what turns kinds 16 and 12 into kind 0 in the
    // caller's parameters.
    macro_params p = params_of(16, 12, 2);
    vec3 from{0, 0, 0}, to{-1, 0, 0};
    link_macro_owner a(macro_build(link_macro_approach, &from, &to, &p, 1, nullptr, 0, nullptr));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->count, 2);  // this build still gives the kind-12 point: from itself
    EXPECT_EQ(p.approach_kind, 0);
    link_macro_owner r(macro_build(link_macro_retract, &from, &to, &p, 1, nullptr, 0, nullptr));
    EXPECT_EQ(p.retract_kind, 0);

    // Kind 7 becomes kind 0 with the plunge height as its length, so the 4 replaces the approach
    // length of 1 and the point rises to z = 4.
    macro_params q = params_of(7, 0, 1);
    q.plunge_height = 4;
    link_macro_owner b(macro_build(link_macro_approach, &from, &to, &q, 1, nullptr, 0, nullptr));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(q.approach_kind, 0);
    EXPECT_EQ(q.approach_length, 4);
    EXPECT_EQ(b->kind, 0);
    expect_point(b->points[1], 0, 0, 4);
    // q now says kind 0 and length 4, so a second build from the rewritten parameters must give
    // the same point. A caller may therefore reuse its parameters after a build.
    link_macro_owner again(macro_build(link_macro_approach, &from, &to, &q, 1, nullptr, 0, nullptr));
    expect_point(again->points[1], 0, 0, 4);
}

TEST(MacroBuild, TangentPointKind2) {
    macro_params p = params_of(2, 2, 2);
    p.approach_angle = 0;
    // The tangent runs from (-1,0,-1) to the origin, so its unit vector is (1,0,1)/sqrt(2). At
    // angle 0 it is kept as it is and scaled by the length 2.
    auto m = build(link_macro_approach, {0, 0, 0}, {-1, 0, -1}, p);
    ASSERT_EQ(m->count, 2);
    expect_point(m->points[1], std::sqrt(2.0), 0, std::sqrt(2.0));  // the slope continues
    p.approach_angle = pi / 2;
    // A quarter turn upward takes the level tangent (1,0,0) to vertical, which puts the whole
    // length into z.
    m = build(link_macro_approach, {0, 0, 0}, {-1, 0, 0}, p);
    expect_point(m->points[1], 0, 0, 2);
    m = build(link_macro_approach, {0, 0, 0}, {0, 0, -1}, p);  // vertical tangent, turned: none
    EXPECT_EQ(m->count, 1);
    // Kind 9 levels the neighbour first: the slope is gone.
    p.approach_kind = 9;
    p.approach_angle = 0;
    m = build(link_macro_approach, {0, 0, 0}, {-1, 0, -1}, p);
    expect_point(m->points[1], 2, 0, 0);
}

// The length acts as the radius. Each chord turns 10 degrees further than the one before while
// keeping its length, and that is what puts the points on one circle.
TEST(MacroBuild, VerticalArcKind1LiesOnOneCircle) {
    auto m = build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, params_of(0, 1, 2));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->count, 8);  // seven chords at 0, 10, ..., 60 degrees
    // A chord across 10 degrees of a circle of radius R is 2 R sin(5 degrees), here about 0.349.
    const double chord = 2 * 2 * std::sin(5 * build_deg);
    for (int i = 1; i < m->count; ++i) {
        const vec3 d{m->points[i].x - m->points[i - 1].x, 0, m->points[i].z - m->points[i - 1].z};
        // The first chord runs along the tangent itself, not half a step above it. The circle's
        // centre is therefore not straight above the start but at about (0.174, 0, 1.992), which
        // is 2 sin 5 and 2 cos 5 degrees.
        EXPECT_NEAR(std::atan2(d.z, d.x), (i - 1) * 10 * build_deg, 1e-9);
        EXPECT_NEAR(dist(m->points[i], m->points[i - 1]), chord, 1e-9);
        EXPECT_EQ(m->points[i].y, 0);
    }
    // The centre is taken from the points because of that offset. Points 0, 3 and 7 lie far apart,
    // which keeps the computation well away from the collinear case.
    const vec3 c = circle_centre(m->points[0], m->points[3], m->points[7]);
    for (int i = 0; i < m->count; ++i) EXPECT_NEAR(dist(m->points[i], c), 2, 1e-9);
    // 36 equals a full turn of 360 degrees divided by the 10 degree step. The arc itself fills 8
    // of the 38 places.
    EXPECT_EQ(m->capacity, 2 + 36);
}

TEST(MacroBuild, VerticalArcWithoutHorizontalTangentContinuesStraight) {
    // With `to` straight below, the tangent has no horizontal part to bend from, so the macro goes
    // up by the length. When both points coincide there is no tangent at all and just the path end
    // remains.
    auto m = build(link_macro_retract, {0, 0, 0}, {0, 0, -1}, params_of(0, 1, 2));
    ASSERT_EQ(m->count, 2);
    expect_point(m->points[1], 0, 0, 2);
    m = build(link_macro_retract, {0, 0, 0}, {0, 0, 0}, params_of(0, 1, 2));
    EXPECT_EQ(m->count, 1);
}

TEST(MacroBuild, HorizontalArcKind3) {
    macro_params p = params_of(3, 3, 2);
    auto m = build(link_macro_retract, {0, 0, 5}, {-1, 0, 5}, p, 1);
    // Must hold before the next line, which needs points 0, 1 and the last one to be three
    // different points.
    ASSERT_GT(m->count, 2);
    const vec3 c = circle_centre(m->points[0], m->points[1], m->points[m->count - 1]);
    EXPECT_GT(c.y, 1.9);  // left of the path
    for (int i = 0; i < m->count; ++i) {
        EXPECT_EQ(m->points[i].z, 5);
        EXPECT_NEAR(dist(m->points[i], c), 2, 1e-9);
    }
    EXPECT_GT(m->points[1].y, 0);  // side 1 turns left
    EXPECT_EQ(m->arc.mark, macro_arc_circle);
    EXPECT_EQ(m->arc.side, 1);
    EXPECT_EQ(m->arc.radius, 2);
    // The recorded centre lies one radius to the left of the start: travel is along +x, left is
    // +y, so (0,0,5) moves to (0,2,5). The record holds this exact centre, while c is recomputed
    // from the points.
    expect_point(m->arc.centre, 0, 2, 5);
    expect_point(m->arc.end, m->points[m->count - 1].x, m->points[m->count - 1].y, 5);
    // An approach negates the side: the same path end turns right.
    p.approach_kind = 3;
    auto a = build(link_macro_approach, {0, 0, 5}, {-1, 0, 5}, p, 1);
    EXPECT_LT(a->points[1].y, 0);
    EXPECT_EQ(a->arc.side, -1);
    // Side 0 never turns: a straight line to the capacity.
    auto s = build(link_macro_retract, {0, 0, 5}, {-1, 0, 5}, p, 0);
    // Without a turn no end angle is reached, and the capacity is what stops the points.
    EXPECT_EQ(s->count, s->capacity);
    for (int i = 0; i < s->count; ++i) EXPECT_NEAR(s->points[i].y, 0, 1e-12);
    // No horizontal tangent: nothing after point 0 and no arc record.
    auto v = build(link_macro_retract, {0, 0, 5}, {0, 0, 4}, p, 1);
    EXPECT_EQ(v->count, 1);
    EXPECT_EQ(v->arc.mark, macro_arc_none);
}

// One row of the kind 11 table. Since `from` is the origin, the tangent is the opposite of `to`,
// and the length is 3 throughout.
struct side_step_case {
    const char* name;
    int type;
    vec3 to;  // from is the origin
    int side;
    double y;
};

class MacroSideStep : public ::testing::TestWithParam<side_step_case> {};

TEST_P(MacroSideStep, Kind11) {
    const side_step_case& c = GetParam();
    // The step goes along y whether the tangent lies along x or y. With the tangent along x, side
    // 1 gives +3 while 0 and -1 both give -3; an approach negates its side first, so 1 acts as -1.
    // With the tangent along +y the row with side -1 still gives +3.
    auto m = build(c.type, {0, 0, 0}, c.to, params_of(11, 11, 3), c.side);
    ASSERT_EQ(m->count, 2);
    expect_point(m->points[1], 0, c.y, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MacroSideStep,
    ::testing::Values(side_step_case{"RetractAlongXSide1", link_macro_retract, {-1, 0, 0}, 1, 3},
                      side_step_case{"RetractAlongXSideMinus1", link_macro_retract, {-1, 0, 0}, -1, -3},
                      side_step_case{"RetractAlongXSide0", link_macro_retract, {-1, 0, 0}, 0, -3},
                      side_step_case{"RetractAlongYAnySide", link_macro_retract, {0, -1, 0}, -1, 3},
                      side_step_case{"ApproachNegatesSide", link_macro_approach, {-1, 0, 0}, 1, -3}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(MacroBuild, SidewaysKinds4And14) {
    macro_params p = params_of(4, 4, 2);
    p.retract_angle = 90 * build_deg;
    // The tangent times the length is (sqrt 2, 0, sqrt 2). Its horizontal part, sqrt 2 long, is
    // turned 90 degrees to the left, and the height stays at the start's z = 1.
    auto m = build(link_macro_retract, {0, 0, 1}, {-1, 0, 0}, p, 1);
    expect_point(m->points[1], 0, std::sqrt(2.0), 1);  // the horizontal part of q, turned left
    p.retract_kind = 14;
    p.retract_end_angle = -90 * build_deg;
    p.retract_angle = 30 * build_deg;
    m = build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, p, 1);
    // For kind 14 the end angle turns the step in the horizontal plane, here to the right, and the
    // other angle sets the rise. The horizontal part keeps the full length 2, not 2 cos 30, and 2
    // sin 30 = 1 is added in z.
    expect_point(m->points[1], 0, -2, 2 * std::sin(30 * build_deg));
}

TEST(MacroBuild, TargetKind12) {
    const vec3 target{4, 4, 4};
    auto m = build(link_macro_approach, {0, 0, 0}, {-1, 0, 0}, params_of(12, 12, 0), 1, nullptr, &target);
    ASSERT_EQ(m->count, 2);
    expect_point(m->points[1], 4, 4, 4);
    // The setting outlives the build, so it goes back to 0 right after the call or later retracts
    // would be affected. While it is on, the kind 12 retract ignores the target and, with length
    // 0, stays at the path end.
    macro_retract_plain_set(1);
    m = build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, params_of(12, 12, 0), 1, nullptr, &target);
    macro_retract_plain_set(0);
    expect_point(m->points[1], 0, 0, 0);
}

// Pairs a kind 16 value with the radius it must lead to for the fixed target of the test below.
struct tangent_arc_case {
    const char* name;
    double value;
    double radius;
};

class MacroTangentArc : public ::testing::TestWithParam<tangent_arc_case> {};

// From the origin along +x toward the target (10, 4, 0): d = sqrt(116), h = 4.
TEST_P(MacroTangentArc, RadiusBoundsAndTangency) {
    const tangent_arc_case& c = GetParam();
    macro_kind16_value_set(c.value);
    macro_params p = params_of(16, 16, 2);
    p.arc_step = 5 * build_deg;
    const vec3 target{10, 4, 0};
    auto m = build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, p, 1, nullptr, &target);
    // Reset ahead of the first ASSERT, since a failing ASSERT leaves the test at once and the
    // value would carry over into the next one.
    macro_kind16_value_set(0);
    ASSERT_NE(m, nullptr);
    ASSERT_GE(m->count, 4);
    // Side and target are both to the left of +x, so the centre lies one radius along +y from the
    // start. The last point is left out of the loop because it is the target, which is off the
    // circle.
    const vec3 centre{0, c.radius, 0};
    for (int i = 0; i + 1 < m->count; ++i) EXPECT_NEAR(dist(m->points[i], centre), c.radius, 1e-9);
    expect_point(m->points[m->count - 1], 10, 4, 0);
    // The arc leaves along +x and its last point sees the target along the tangent.
    EXPECT_GT(m->points[1].x, 0);
    EXPECT_GT(m->points[1].y, 0);
    const vec3 touch = m->points[m->count - 2];
    // Dot product of the radius at the last arc point with the line on to the target. Zero means a
    // right angle, so the move leaves the circle without a corner.
    const double radial = (touch.x - centre.x) * (10 - touch.x) + (touch.y - centre.y) * (4 - touch.y);
    EXPECT_NEAR(radial, 0, 1e-9);
}

// A positive value is limited to 0.3 h: 5 becomes 1.2, while 1 stays. A negative value is used by
// its size and limited to half of d: -9 becomes about 5.39, while -2 gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, MacroTangentArc,
    ::testing::Values(tangent_arc_case{"PositiveBoundByTangentDistance", 5, 0.3 * 4},
                      tangent_arc_case{"PositiveBoundByValue", 1, 1},
                      tangent_arc_case{"NegativeBoundByHalfDistance", -9, 0.5 * std::sqrt(116.0)},
                      tangent_arc_case{"NegativeBoundByValue", -2, 2}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A target straight across from the tangent lies on the arc's circle: the arc is a half turn,
// a whole number of arc steps. The same macro moved, turned and scaled must keep its points
// (scaled), although the rounding of the moved coordinates puts the turn a hair either side of
// the half turn.
TEST(MacroBuild, TangentArcHalfTurnKeepsItsStepsWhenMovedAndScaled) {
    const vec3 from0{0, 0, 0}, to0{-1, 0, 0}, target0{0, 2, 0};
    auto half_turn = [&](const vec3& from, const vec3& to, const vec3& target, double scale) {
        // The value is a length and scales with the geometry. Its size of 9 exceeds half the
        // target distance, so that bound gives a radius of 1 at scale 1, and the centre is
        // (0,1,0).
        macro_kind16_value_set(-9 * scale);
        macro_params p = params_of(16, 16, 2 * scale);
        p.arc_step = 10 * build_deg;
        auto m = build(link_macro_retract, from, to, p, 1, nullptr, &target);
        macro_kind16_value_set(0);
        return m;
    };
    const auto reference = half_turn(from0, to0, target0, 1.0);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->count, 20);  // the path end, 18 steps of a half turn and the target
    const vec3 shift{12.3, -4.7, 7.1};
    for (const double scale : {1e-3, 0.0254, 1.0, 1e3}) {
        for (const double turn : {0.0, 0.3, 1.1, 2.5, 4.0}) {
            const double c = std::cos(turn), s = std::sin(turn);
            auto place = [&](const vec3& q) {
                // Turns about z, then shifts, then scales. Because the shift is scaled too,
                // dividing a distance by the scale returns it to the reference size.
                return vec3{(c * q.x - s * q.y + shift.x) * scale, (s * q.x + c * q.y + shift.y) * scale,
                            (q.z + shift.z) * scale};
            };
            const auto m = half_turn(place(from0), place(to0), place(target0), scale);
            ASSERT_NE(m, nullptr);
            // The count is the sensitive part: 180 / 10 may come out as 17.9999999 after the move,
            // and cutting that to 17 would lose a point.
            ASSERT_EQ(m->count, reference->count) << "scale " << scale << ", turn " << turn;
            for (int i = 0; i < m->count; ++i) {
                EXPECT_NEAR(dist(m->points[i], place(reference->points[i])) / scale, 0.0, 1e-6) << "point " << i;
            }
        }
    }
}

TEST(MacroBuild, TangentArcWithoutValueGoesToTheTarget) {
    const vec3 target{10, 4, 0};
    macro_kind16_value_set(0);
    auto m = build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, params_of(16, 16, 2), 1, nullptr, &target);
    ASSERT_EQ(m->count, 2);
    expect_point(m->points[1], 10, 4, 0);
    // The plain retract rises straight by the value, whatever its sign.
    macro_kind16_value_set(-3);
    macro_retract_plain_set(1);
    m = build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, params_of(16, 16, 2), 1, nullptr, &target);
    macro_retract_plain_set(0);
    macro_kind16_value_set(0);
    // The rise is the size of the value, 3, and not the length of 2 in the parameters.
    expect_point(m->points[1], 0, 0, 3);
}

TEST(MacroBuild, ArcOnOpenPathEqualsKind1AndOnClosedPathFollowsIt) {
    const build_path_owner open = build_path_of({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
    // Kind 1 serves as the reference for both path cases, as kind 10 starts from the same arc.
    auto plain = build(link_macro_approach, {0, 0, 0}, {4, 0, 0}, params_of(1, 0, 2));
    auto on_open = build(link_macro_approach, {0, 0, 0}, {4, 0, 0}, params_of(10, 0, 2), 1, open.get());
    ASSERT_EQ(on_open->count, plain->count);
    for (int i = 0; i < plain->count; ++i) {
        expect_point(on_open->points[i], plain->points[i].x, plain->points[i].y, plain->points[i].z);
    }
    // A closed square: the approach lies on the path's last side, walking backward from its end.
    const build_path_owner square = build_path_of({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}});
    auto laid = build(link_macro_approach, {0, 0, 0}, {4, 0, 0}, params_of(10, 0, 2), 1, square.get());
    ASSERT_EQ(laid->count, plain->count);
    for (int i = 1; i < laid->count; ++i) {
        EXPECT_NEAR(laid->points[i].x, 0, 1e-12);
        // The horizontal distance of a plain arc point from the start becomes its distance along
        // the path, and the height is kept. A point 1 away at height h is laid at (0, 1, h).
        EXPECT_NEAR(laid->points[i].y, std::hypot(plain->points[i].x, plain->points[i].y), 1e-9);
        EXPECT_EQ(laid->points[i].z, plain->points[i].z);
    }
}

TEST(MacroBuild, TiltedKinds) {
    // The tilted kinds receive the tool axis through the argument that other kinds use for the
    // target. It is passed here as a unit vector, so a step of length 2 ends at twice the axis.
    const vec3 axis{0, 0, 1};
    macro_params p = params_of(20, 20, 2);
    auto m = build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, p, 1, nullptr, &axis);
    expect_point(m->points[1], 0, 0, 2);
    const vec3 tilted{0, std::sqrt(0.5), std::sqrt(0.5)};
    m = build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, p, 1, nullptr, &tilted);
    expect_point(m->tool_axis, tilted.x, tilted.y, tilted.z);
    expect_point(m->points[1], 0, 2 * tilted.y, 2 * tilted.z);
    // Kind 21 turns from the tangent toward the axis on a circle of radius L.
    p.retract_kind = 21;
    m = build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, p, 1, nullptr, &tilted);
    ASSERT_GT(m->count, 3);
    for (int i = 1; i < m->count; ++i) {
        const vec3 d{m->points[i].x - m->points[i - 1].x, m->points[i].y - m->points[i - 1].y,
                     m->points[i].z - m->points[i - 1].z};
        // This is the x component of chord cross axis. If it is zero, the chord has no part
        // sideways out of the plane.
        EXPECT_NEAR(d.y * tilted.z - d.z * tilted.y, 0, 1e-9);  // in the plane of x and the axis
        EXPECT_NEAR(dist(m->points[i], m->points[i - 1]), 2 * 2 * std::sin(5 * build_deg), 1e-9);
    }
    // Kind 26 with a vertical axis turns the same way as kind 3.
    p.retract_kind = 26;
    m = build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, p, 1, nullptr, &axis);
    ASSERT_GT(m->count, 2);
    EXPECT_GT(m->points[1].y, 0);
    for (int i = 0; i < m->count; ++i) EXPECT_NEAR(m->points[i].z, 0, 1e-12);
    p.retract_kind = 26;
    m = build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, p, -1, nullptr, &axis);
    EXPECT_LT(m->points[1].y, 0);
}

TEST(MacroRecord, SmallOperations) {
    auto m = build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, params_of(3, 3, 2), 1);
    m->distance = 1.5;
    vec3 p{1, 1, 1};
    macro_shift_point(m.get(), &p);
    expect_point(p, 1, 1, 2.5);
    // Both components are so small that the axis counts as none, and the shift is skipped. p still
    // holds the 2.5 from the first shift, so an unchanged value is the expected result.
    m->tool_axis = vec3{0.000001, 0, -0.000001};
    macro_shift_point(m.get(), &p);
    expect_point(p, 1, 1, 2.5);
    // The macro starts at the origin and its direction is +x, so the extent along the direction is
    // the x of its last point.
    EXPECT_NEAR(macro_extent_along_direction(m.get()), m->points[m->count - 1].x, 1e-12);

    // Reversing works in place, so a copy is taken and m->arc stays as the reference. A circle
    // swaps its ends and negates its side; a helix keeps its side.
    macro_arc arc = m->arc;
    macro_arc_reverse(&arc);
    EXPECT_EQ(arc.side, -1);
    expect_point(arc.start, m->arc.end.x, m->arc.end.y, m->arc.end.z);
    expect_point(arc.end, 0, 0, 0);
    macro_arc helix{};
    helix.mark = macro_arc_helix;
    helix.side = 1;
    macro_arc_reverse(&helix);
    EXPECT_EQ(helix.side, 1);
    EXPECT_EQ(macro_free(nullptr), 0);

    link_context ctx;
    ctx.approach.kind = 5;
    ctx.retract.rise_allowed = 3;
    EXPECT_EQ(link_context_clear(&ctx), &ctx);
    EXPECT_EQ(ctx.approach.kind, 0);
    EXPECT_EQ(ctx.retract.rise_allowed, 0);
    link_curves_free();
}

TEST(MacroBuild, NoMemoryGivesNull) {
    for (int kind : {0, 1, 3, 16}) {
        // The armed number says which allocation fails: 1 is the record, 2 its points. Arming with
        // 0 switches the failure off again, and it must run after each build so that later
        // allocations succeed.
        for (int fault = 1; fault <= 2; ++fault) {
            alloc_fault_arm(fault);
            const vec3 target{5, 5, 0};
            EXPECT_EQ(build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, params_of(kind, kind, 2), 1, nullptr, &target),
                      nullptr);
            alloc_fault_arm(0);
        }
    }
}

TEST(MacroBuild, CarriedDistanceAndBadArguments) {
    macro_params p = params_of(0, 0, 1);
    // Zero or more is taken over as the carried distance, in contrast to the -1 that params_of
    // sets.
    p.retract_distance = 0.25;
    auto m = build(link_macro_retract, {0, 0, 0}, {-1, 0, 0}, p);
    EXPECT_EQ(m->distance, 0.25);
    vec3 a{0, 0, 0};
    // 3 is neither an approach nor a retract. A missing path end or missing parameters are refused
    // with null in the same way.
    EXPECT_EQ(macro_build(3, &a, &a, &p, 1, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(macro_build(1, nullptr, &a, &p, 1, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(macro_build(1, &a, &a, nullptr, 1, nullptr, 0, nullptr), nullptr);
}

}  // namespace
}  // namespace tarnwick
