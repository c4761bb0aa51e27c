// Ramp and helix macros: the helix's rise and shortened last step, its point limit, the
// ramps out along a path and back (long runs, short runs, vertical, tilted axes, the floor),
// the closed ramp's full turns and the circle of the helix check.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cycle/base/error.h"
#include "cycle/base/owner.h"
#include "geom/plist.h"
#include "paths/macro.h"
#include "testkit/geom_kit.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::expect_point;
using std::numbers::pi;
constexpr double ramp_deg = pi / 180.0;
using ramp_path_owner = plist_owner;

// One path point for brace initialisation. A bare `{{x, y, z}}` gives a regular point with a
// vertical vector, so a test spells out a type or vector where it matters.
struct path_point {
    vec3 p;
    pt_type type = pt_type::regular;
    vec3 v{0, 0, 1};
};

// Builds a path in the order given, with capacity for exactly these points. The vectors reach the
// path when `with_vectors` is set; otherwise each `v` is ignored and null is appended, which is
// how the axis ramp test gets a path it must refuse.
ramp_path_owner ramp_path_of(const std::vector<path_point>& points, bool with_vectors = false) {
    ramp_path_owner l(plist_new(static_cast<std::int32_t>(points.size()), with_vectors ? 1 : 0));
    for (const path_point& q : points) {
        (void)plist_append(l.get(), 0, &q.p, pt_kind(q.type, 0), with_vectors ? &q.v : nullptr, 0);
    }
    return l;
}

// Points lie on the x axis from 0 to (n - 1) * spacing, so straight(21, 1.0) is 20 long, not 21.
ramp_path_owner straight(int n, double spacing) {
    std::vector<path_point> pts;
    for (int i = 0; i < n; ++i) pts.push_back({{i * spacing, 0, 0}});
    return ramp_path_of(pts);
}

// Sums the xy distances between neighbouring points and ignores z. This is the length that h / tan
// g refers to; a vertical move adds nothing, and a leg run out and back counts twice.
double plan_length(const link_macro* m) {
    double s = 0;
    for (int i = 1; i < m->count; ++i) {
        s += std::hypot(m->points[i].x - m->points[i - 1].x, m->points[i].y - m->points[i - 1].y);
    }
    return s;
}

// The expected rise per step is the chord 2 r sin(step / 2) times the tangent of the ramp angle,
// not the arc length. Here the chord is about 0.3486 and the rise about 0.0305, so a height of 5
// takes ceil(163.93) = 164 steps. The count of 167 adds the centre and the first circle point
// below, and the centre again at the top.
TEST(MacroHelix, RisesByTheChordSlopeAndEndsExactlyAtTheTop) {
    const vec3 s{1, 2, 3};
    link_macro_owner m(macro_helix(&s, 2, pi / 18, 0.0872665, 1, 5));
    ASSERT_NE(m, nullptr);
    const double rise = 2 * 2 * std::sin(pi / 36) * std::tan(0.0872665);
    const int steps = static_cast<int>(std::ceil(5 / rise));
    ASSERT_EQ(m->count, 2 + steps + 1);
    expect_point(m->points[0], 1, 2, 3);
    expect_point(m->points[1], 3, 2, 3);
    // Starts at the first raised point and leaves out the last one, which returns to the centre
    // and so is not at radius 2.
    for (int i = 2; i < m->count - 1; ++i) {
        const double dz = m->points[i].z - m->points[i - 1].z;
        // The final step on the circle is exempt from the full rise: 163 steps reach about 4.972,
        // leaving about 0.028 for the 164th.
        if (i < m->count - 2) {
            EXPECT_NEAR(dz, rise, 1e-12);
        }
        EXPECT_NEAR(std::hypot(m->points[i].x - 1, m->points[i].y - 2), 2, 1e-12);
    }
    EXPECT_LT(m->points[m->count - 2].z - m->points[m->count - 3].z, rise);
    // Compared exactly, because the top must be 3 + 5 itself and not a sum of 164 rounded rises.
    EXPECT_EQ(m->points[m->count - 2].z, 8);
    EXPECT_GT(m->points[2].y, 2);  // direction 1 turns counter-clockwise
    expect_point(m->points[m->count - 1], 1, 2, 8);
    EXPECT_EQ(m->arc.mark, macro_arc_helix);
    // The side has the opposite sense to the direction argument: direction 1 gives -1, direction 0
    // gives 1.
    EXPECT_EQ(m->arc.side, -1);
    EXPECT_EQ(m->arc.radius, 2);
    EXPECT_EQ(m->arc.ramp_angle, 0.0872665);
    // The arc record runs downwards, against the stored point order: it starts at the last circle
    // point at the top and ends at the first circle point at the bottom.
    expect_point(m->arc.start, m->points[m->count - 2].x, m->points[m->count - 2].y, 8);
    expect_point(m->arc.end, 3, 2, 3);
    expect_point(m->arc.centre, 1, 2, 3);
    link_macro_owner cw(macro_helix(&s, 2, pi / 18, 0.0872665, 0, 5));
    EXPECT_LT(cw->points[2].y, 2);
    EXPECT_EQ(cw->arc.side, 1);
}

TEST(MacroHelix, TooManyPointsGoesToTheErrorLog) {
    testkit::scratch_dir dir;
    const vec3 s{0, 0, 0};
    (void)error_reset();
    // At an angle of 0.0001 a step rises about 0.000035, so a height of 5 would need more than
    // 143000 steps. The refusal must leave standard output empty and show up in the error state,
    // which was reset beforehand so that the text checked below comes from this call.
    std::string out = testkit::capture_stdout([&] {
        EXPECT_EQ(macro_helix(&s, 2, pi / 18, 0.0001, 1, 5), nullptr);
    });
    EXPECT_EQ(out, "");
    EXPECT_STREQ(error_last_source(), "Zu viele Punkte");
    // A helix that never rises ends at the same limit.
    EXPECT_EQ(macro_helix(&s, 2, 0.0, 0.1, 1, 5), nullptr);
}

TEST(MacroHelix, RefusedWithoutAngleOrHeight) {
    const vec3 s{0, 0, 0};
    // Angle and height are each refused at one millionth, so the lower limit is a tolerance above
    // zero and not a test for zero itself.
    EXPECT_EQ(macro_helix(&s, 2, pi / 18, 0.000001, 1, 5), nullptr);
    EXPECT_EQ(macro_helix(&s, 2, pi / 18, 0.1, 1, 0.000001), nullptr);
    EXPECT_EQ(macro_helix(nullptr, 2, pi / 18, 0.1, 1, 5), nullptr);
}

TEST(MacroCircle, PointsOnTheCircleAndItsLimit) {
    macro_params p{};
    p.plunge_radius = 1.5;
    p.arc_step = 0.5;
    const vec3 c{1, 1, 4};
    link_macro_owner m(macro_circle(&c, &p));
    ASSERT_NE(m, nullptr);
    // 2 pi / 0.5 is 12.57, so 12 whole steps follow the first point. The last point lies at 6
    // radians and the circle is not closed back onto its start.
    ASSERT_EQ(m->count, 1 + 12);
    expect_point(m->points[0], 2.5, 1, 4);
    for (int i = 0; i < m->count; ++i) {
        EXPECT_NEAR(std::hypot(m->points[i].x - 1, m->points[i].y - 1), 1.5, 1e-12);
        EXPECT_EQ(m->points[i].z, 4);
        // atan2 answers within -pi to pi, so the expected angle is folded into the same range:
        // point 7 at 3.5 radians is compared as about -2.783.
        EXPECT_NEAR(std::atan2(m->points[i].y - 1, m->points[i].x - 1), std::remainder(0.5 * i, 2 * pi), 1e-9);
    }
    p.arc_step = 0.0001;  // 62831 further points
    EXPECT_EQ(macro_circle(&c, &p), nullptr);
    // The step is put back to a valid value so that the zero radius alone causes the refusal.
    p.arc_step = 0.5;
    p.plunge_radius = 0;
    EXPECT_EQ(macro_circle(&c, &p), nullptr);
}

// h = 2 at 30 degrees: the ramp runs h / tan g = 3.4641 in plan, half of it out and back.
constexpr double ramp_h = 2;
constexpr double ramp_g = 30 * ramp_deg;
const double ramp_run = ramp_h / std::tan(ramp_g);

// The half ramp of 1.732 fits easily into the 20 units of path, so a single turn is enough. It
// falls between the path points at x = 1 and x = 2, so the macro needs a point of its own there.
TEST(MacroPathRamp, LongStraightRunGoesOutAndBackOnTheSameLine) {
    const ramp_path_owner path = straight(21, 1.0);
    link_macro_owner m(macro_path_ramp(path.get(), 0, ramp_g, ramp_h));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, macro_kind_path_ramp);
    expect_point(m->points[0], 0, 0, 0);
    expect_point(m->points[m->count - 1], 0, 0, ramp_h);
    double far = 0;
    for (int i = 0; i < m->count; ++i) {
        EXPECT_EQ(m->points[i].y, 0);
        far = std::max(far, m->points[i].x);
    }
    EXPECT_NEAR(far, ramp_run / 2, 1e-12);
    EXPECT_NEAR(plan_length(m.get()), ramp_run, 1e-12);
    // Run backwards the tool descends steadily: z falls by tan g per plan length.
    for (int i = 1; i < m->count; ++i) {
        const double run = std::hypot(m->points[i].x - m->points[i - 1].x, 0);
        EXPECT_NEAR(m->points[i].z - m->points[i - 1].z, run * std::tan(ramp_g), 1e-12);
    }
    expect_point(m->tool_axis, 0, 0, 1);
    // The macro keeps ten free places behind its points; the vertical case below shows the same
    // margin with 2 points and a capacity of 12.
    EXPECT_EQ(m->capacity, m->count + 10);
}

// When the run is shorter than half the ramp, the tool reverses at its end and the plan length
// still comes out whole: 1 + 0.732 + 0.732 + 1 = 3.464. The slope therefore stays at the requested
// angle.
TEST(MacroPathRamp, ShortRunGoesBackAndForth) {
    // The run ends before the kept point at x = 2: one unit long against a half ramp of 1.73.
    const ramp_path_owner path = ramp_path_of({{{0, 0, 0}}, {{1, 0, 0}}, {{2, 0, 0}, pt_type::fixed}, {{3, 0, 0}}});
    link_macro_owner m(macro_path_ramp(path.get(), 0, ramp_g, ramp_h));
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < m->count; ++i) {
        EXPECT_GE(m->points[i].x, -1e-12);
        EXPECT_LE(m->points[i].x, 1 + 1e-12);
    }
    EXPECT_NEAR(plan_length(m.get()), ramp_run, 1e-12);
    expect_point(m->points[m->count - 1], 0, 0, ramp_h);
    // Out 1, back to 0.268 (the half), forward to 1, back to the start.
    ASSERT_EQ(m->count, 5);
    EXPECT_NEAR(m->points[2].x, 2 - ramp_run / 2, 1e-12);
    EXPECT_NEAR(m->points[2].z, ramp_h / 2, 1e-12);
}

// At 90 degrees the ramp has no plan length, so it becomes one straight lift of the full height
// above the chosen path point, here index 1.
TEST(MacroPathRamp, VerticalAtNinetyDegrees) {
    const ramp_path_owner path = straight(3, 1.0);
    link_macro_owner m(macro_path_ramp(path.get(), 1, pi / 2, 4));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->count, 2);
    EXPECT_EQ(m->capacity, 12);
    expect_point(m->points[0], 1, 0, 0);
    expect_point(m->points[1], 1, 0, 4);
}

TEST(MacroPathRamp, BreaksDeletedPointsAndRefusals) {
    // A deleted point is stepped over; a break ends the outgoing leg.
    const ramp_path_owner path = ramp_path_of({{{0, 0, 0}}, {{0.5, 3, 0}, pt_type::deleted}, {{1, 0, 0}},
                                     {{1.2, 0, 0}, pt_type::break_point}, {{5, 0, 0}}});
    link_macro_owner m(macro_path_ramp(path.get(), 0, ramp_g, ramp_h));
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < m->count; ++i) {
        // The deleted point is the one with y = 3, so any other y than 0 would show that it had
        // been used.
        EXPECT_EQ(m->points[i].y, 0);
        // The break point at x = 1.2 does not belong to the run either; the leg turns at the last
        // point before it, x = 1.
        EXPECT_LE(m->points[i].x, 1 + 1e-12);
    }
    const ramp_path_owner one = straight(3, 1.0);
    EXPECT_EQ(macro_path_ramp(one.get(), 2, ramp_g, ramp_h), nullptr);  // starts at the end
    EXPECT_EQ(macro_path_ramp(one.get(), 0, 0.000001, ramp_h), nullptr);
    EXPECT_EQ(macro_path_ramp(one.get(), 0, ramp_g, 0), nullptr);
    // Index 5 lies beyond the three points of the path and must be refused rather than read.
    EXPECT_EQ(macro_path_ramp(one.get(), 5, ramp_g, ramp_h), nullptr);
    EXPECT_EQ(macro_path_ramp(nullptr, 0, ramp_g, ramp_h), nullptr);
    // The break follows the start directly, which leaves a run of a single point and no direction
    // to ramp in.
    const ramp_path_owner broken = ramp_path_of({{{0, 0, 0}}, {{1, 0, 0}, pt_type::break_point}, {{2, 0, 0}}});
    EXPECT_EQ(macro_path_ramp(broken.get(), 0, ramp_g, ramp_h), nullptr);
    const ramp_path_owner kept = ramp_path_of({{{0, 0, 0}}, {{1, 0, 0}, pt_type::fixed}});
    EXPECT_EQ(macro_path_ramp(kept.get(), 0, ramp_g, ramp_h), nullptr);  // a run of one point
    const ramp_path_owner vertical = ramp_path_of({{{0, 0, 0}}, {{0, 0, 1}}});
    EXPECT_EQ(macro_path_ramp(vertical.get(), 0, ramp_g, ramp_h), nullptr);  // no plan length
}

// The ramp is 100 / tan 1° = 5729 long in plan, and its half would need about 28.6 million legs
// over a run of 0.0001.
TEST(MacroPathRamp, TinyRunAgainstALongRampIsRefused) {
    const ramp_path_owner path = ramp_path_of({{{0, 0, 0}}, {{0.0001, 0, 0}}});
    EXPECT_EQ(macro_path_ramp(path.get(), 0, 1 * ramp_deg, 100), nullptr);
}

TEST(MacroPathRamp, FloorOrOwnHeight) {
    // A run that falls by 1: the ramp stands on the lowest point, or on each point's own z.
    const ramp_path_owner path = ramp_path_of({{{0, 0, 1}}, {{4, 0, 0}}});
    link_macro_owner m(macro_path_ramp(path.get(), 0, ramp_g, ramp_h));
    // The macro starts at 0 although its path point has z = 1. The floor is the lowest point of
    // the whole run, at x = 4, even though the ramp turns back at x = 1.732.
    EXPECT_EQ(m->points[0].z, 0);
    EXPECT_NEAR(m->points[m->count - 1].z, ramp_h, 1e-12);
    // This setting outlives the call, so it is switched back right after the build and the plain
    // behaviour holds for the tests that follow.
    macro_keep_path_z_set(1);
    link_macro_owner k(macro_path_ramp(path.get(), 0, ramp_g, ramp_h));
    macro_keep_path_z_set(0);
    EXPECT_EQ(k->points[0].z, 1);
    EXPECT_NEAR(k->points[k->count - 1].z, 1 + ramp_h, 1e-12);
    // The path falls 0.25 per unit, so at x = 1.732 it lies at 0.567; with half the ramp height on
    // top the turn is at 1.567.
    const double turn_z = 1 - 1.0 / 4 * ramp_run / 2;  // the path's z at the turn
    EXPECT_NEAR(k->points[1].z, turn_z + ramp_h / 2, 1e-12);
}

// The axis ramp needs a vector at each path point and refuses a path without them. With vertical
// vectors it must match the path ramp point for point, which ties the two builders together.
TEST(MacroAxisRamp, LiftsAlongTheSecondVectors) {
    std::vector<path_point> pts;
    for (int i = 0; i < 10; ++i) pts.push_back({{double(i), 0, 0}});
    const ramp_path_owner plain = ramp_path_of(pts, false);
    const ramp_path_owner with_axes = ramp_path_of(pts, true);
    EXPECT_EQ(macro_axis_ramp(plain.get(), 0, ramp_g, ramp_h), nullptr);
    link_macro_owner a(macro_axis_ramp(with_axes.get(), 0, ramp_g, ramp_h));
    link_macro_owner r(macro_path_ramp(plain.get(), 0, ramp_g, ramp_h));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, macro_kind_axis_ramp);
    ASSERT_EQ(a->count, r->count);  // vertical axes on a flat run: the plain ramp
    for (int i = 0; i < a->count; ++i) {
        expect_point(a->points[i], r->points[i].x, r->points[i].y, r->points[i].z);
        expect_point(a->point_axes[i], 0, 0, 1);
    }
    // Tilted axes: the lift runs along them, and the path point itself stays point 0.
    const double c = std::sqrt(0.5);
    for (path_point& q : pts) q.v = {0, c, c};
    const ramp_path_owner tilted = ramp_path_of(pts, true);
    link_macro_owner t(macro_axis_ramp(tilted.get(), 0, ramp_g, ramp_h));
    ASSERT_NE(t, nullptr);
    expect_point(t->points[0], 0, 0, 0);
    // The height is measured along the axis, not along z: a lift of 2 along (0, 0.707, 0.707) adds
    // 1.414 to both y and z.
    expect_point(t->points[t->count - 1], 0, ramp_h * c, ramp_h * c);
    expect_point(t->tool_axis, 0, c, c);
}

// The ramp of 25 is split into two turns of 10 and a rest of 5, and that rest fixes where the
// macro's upper end lies on the square.
TEST(MacroClosedRamp, TwoFullTurnsAfterAFirstPartOfFive) {
    // A square of perimeter 10; h / tan g = 25.
    const double g = std::atan(0.1);
    const double h = 2.5;
    const ramp_path_owner square = ramp_path_of({{{0, 0, 1}}, {{2.5, 0, 1}}, {{2.5, 2.5, 1}}, {{0, 2.5, 1}}, {{0, 0, 1}}});
    link_macro_owner m(macro_closed_ramp(square.get(), g, h));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, macro_kind_path_ramp);
    EXPECT_NEAR(plan_length(m.get()), 25, 1e-9);
    expect_point(m->points[0], 0, 0, 1);
    expect_point(m->points[m->count - 1], 2.5, 2.5, 1 + h);  // 5 before the path's end
    // Corners passed: 1 (the first part) + 4 per turn, and the start point twice more.
    int at_start = 0;
    double run = 0;
    for (int i = 1; i < m->count; ++i) {
        run += std::hypot(m->points[i].x - m->points[i - 1].x, m->points[i].y - m->points[i - 1].y);
        // Height grows evenly with the plan distance covered, across corners and turns alike:
        // after one turn of 10 it is 1 + 2.5 * 10 / 25 = 2.
        EXPECT_NEAR(m->points[i].z, 1 + h * run / 25, 1e-9);
        if (std::hypot(m->points[i].x, m->points[i].y) < 1e-9) ++at_start;
    }
    // Counting begins at index 1, so the macro's own first point is left out and the two hits are
    // the passes after 10 and 20.
    EXPECT_EQ(at_start, 2);
}

// Without a closed path there are no turns to make, so the result must equal the path ramp from
// index 0 in count and in each point.
TEST(MacroClosedRamp, OpenPathIsThePathRampAndDegeneratePathsAreRefused) {
    const ramp_path_owner open = straight(21, 1.0);
    link_macro_owner c(macro_closed_ramp(open.get(), ramp_g, ramp_h));
    link_macro_owner r(macro_path_ramp(open.get(), 0, ramp_g, ramp_h));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->count, r->count);
    for (int i = 0; i < c->count; ++i) expect_point(c->points[i], r->points[i].x, r->points[i].y, r->points[i].z);

    const ramp_path_owner point = ramp_path_of({{{1, 1, 0}}, {{1, 1, 0}}, {{1, 1, 0.05}}});
    EXPECT_EQ(macro_closed_ramp(point.get(), ramp_g, ramp_h), nullptr);  // no plan length
    // The perimeter is about 0.0034, so a ramp of 5729 would take more than a million turns.
    const ramp_path_owner tiny = ramp_path_of({{{0, 0, 0}}, {{0.001, 0, 0}}, {{0, 0.001, 0}}, {{0, 0, 0}}});
    EXPECT_EQ(macro_closed_ramp(tiny.get(), 1 * ramp_deg, 100), nullptr);  // too many turns
    EXPECT_EQ(macro_closed_ramp(tiny.get(), ramp_g, -ramp_h), nullptr);
    const ramp_path_owner single = ramp_path_of({{{0, 0, 0}}});
    EXPECT_EQ(macro_closed_ramp(single.get(), ramp_g, ramp_h), nullptr);
}

TEST(MacroClosedRamp, OwnHeightsWithTheKeepFlag) {
    const ramp_path_owner square = ramp_path_of({{{0, 0, 0}}, {{2.5, 0, 1}}, {{2.5, 2.5, 2}}, {{0, 2.5, 1}}, {{0, 0, 0}}});
    macro_keep_path_z_set(1);
    link_macro_owner m(macro_closed_ramp(square.get(), std::atan(0.1), 0.5));  // ramp of 5
    // Reset before the ASSERT, which leaves the test on failure and would otherwise keep the
    // setting on for later tests.
    macro_keep_path_z_set(0);
    ASSERT_NE(m, nullptr);
    expect_point(m->points[0], 0, 0, 0);
    // A ramp of 5 is half the perimeter and ends over the corner (2.5, 2.5), where the path has z
    // = 2; the ramp height of 0.5 is added to that.
    expect_point(m->points[m->count - 1], 2.5, 2.5, 2.5);
}

TEST(MacroBuildRamps, DispatchCarriesTheDistanceWhateverItsSign) {
    const ramp_path_owner path = straight(21, 1.0);
    macro_params p{};
    p.approach_kind = macro_kind_path_ramp;
    p.approach_angle = ramp_g;
    p.plunge_height = ramp_h;
    p.approach_distance = -0.5;
    vec3 from{0, 0, 0}, to{1, 0, 0};
    link_macro_owner m(macro_build(link_macro_approach, &from, &to, &p, 1, path.get(), 0, nullptr));
    ASSERT_NE(m, nullptr);
    // The negative distance must arrive with its sign, not as an absolute value or clamped to 0.
    EXPECT_EQ(m->distance, -0.5);
    p.approach_kind = macro_kind_helix;
    p.approach_length = 1;
    p.plunge_radius = 1;
    p.arc_step = pi / 18;
    link_macro_owner h(macro_build(link_macro_approach, &from, &to, &p, 1, path.get(), 0, nullptr));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->kind, macro_kind_helix);
    // Retracts of the ramp kinds hold only their start point.
    p.retract_kind = macro_kind_path_ramp;
    // A retract takes its kind from `retract_kind`; `approach_kind` is still set to the helix here
    // and must have no influence.
    link_macro_owner r(macro_build(link_macro_retract, &from, &to, &p, 1, path.get(), 0, nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 1);
}

}  // namespace
}  // namespace tarnwick
