// 3D curves: growth, insertion order by parameter, the evaluation index rule, cutting with its
// kept parameter slots, building from profile curves, point lists and profile files, the
// nearest-place searches, thinning, and the copy of a point list without deleted points.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "curves/curve3.h"
#include "curves/pcurve.h"
#include "testkit/geom_kit.h"
#include "geom/plist.h"
#include "testkit/testkit.h"

namespace {

using namespace tarnwick;
using testkit::expect_vec;

// (0,0,0) - (10,0,0) - (10,10,0) with parameters 0, 10, 20.
curve3_owner ell() {
    // Both legs are 10 long and parallel to an axis, so a parameter reads directly as a place: 5
    // is (5, 0, 0) and 15 is (10, 5, 0).
    curve3_owner c(curve3_new(3));
    for (const vec3& p : {vec3{0, 0, 0}, vec3{10, 0, 0}, vec3{10, 10, 0}}) (void)curve3_append(c.get(), &p);
    return c;
}

TEST(Curve3Build, CapacityGrowsByHalfAtLeastOne) {
    curve3_owner c(curve3_new(0));
    ASSERT_NE(c, nullptr);
    // A requested capacity of 0 is raised to 1, because growing by half from nothing would never
    // make room.
    EXPECT_EQ(c->capacity, 1);
    std::vector<int> caps;
    for (int i = 0; i < 5; ++i) {
        const vec3 p{double(i), 0, 0};
        ASSERT_EQ(curve3_append(c.get(), &p), i);
        caps.push_back(c->capacity);
    }
    // Growth adds half the capacity in whole numbers, but at least one: 1 + 1, 2 + 1, 3 + 1, then
    // 4 + 2 = 6 for the fifth point.
    EXPECT_EQ(caps, (std::vector<int>{1, 2, 3, 4, 6}));
    EXPECT_EQ(c->params[4], 4.0);
    curve3_owner copy(curve3_copy(c.get()));
    // The copy takes over the spare room as well, 6 slots for 5 points.
    EXPECT_EQ(copy->capacity, 6);
    EXPECT_EQ(copy->count, 5);
    EXPECT_EQ(copy->params[3], 3.0);
    EXPECT_EQ(curve3_copy(nullptr), nullptr);
}

TEST(Curve3Build, DuplicateAppendLandsBeforeTheLastPoint) {
    curve3_owner c(curve3_new(1));
    const vec3 p{1, 2, 3}, q{4, 6, 3};
    EXPECT_EQ(curve3_append(c.get(), &p), 0);
    // The repeat also gets parameter 0. No stored parameter lies below that minus the tolerance,
    // so it takes index 0 and the first point moves up.
    EXPECT_EQ(curve3_append(c.get(), &p), 0);  // the second goes in front
    EXPECT_EQ(c->params[0], c->params[1]);
    // The step from p to q is (3, 4, 0), so q gets parameter 5 behind the two zeros.
    EXPECT_EQ(curve3_append(c.get(), &q), 2);
    EXPECT_EQ(curve3_append(c.get(), &q), 2);
    EXPECT_EQ(c->count, 4);
    EXPECT_EQ(c->params[2], 5.0);
    EXPECT_EQ(c->params[3], 5.0);
    // Insertion goes after the last parameter below t - tolerance.
    const vec3 r{9, 9, 9};
    // The parameters are 0, 0, 5, 5. The last one below 2.5 is at index 1, so the new point takes
    // index 2.
    EXPECT_EQ(curve3_insert(c.get(), 2.5, &r), 2);
    // A parameter before the start is accepted and becomes the new first entry.
    EXPECT_EQ(curve3_insert(c.get(), -1.0, &r), 0);
    EXPECT_EQ(curve3_insert(nullptr, 0, &r), -1);
}

// index is the expected return value: the start of the segment holding t, the point itself when t
// falls on one, or -1 outside the curve, where point is not compared.
struct eval_case {
    const char* name;
    double t;
    int index;
    vec3 point;
};
// Makes a failing case show its name instead of the raw bytes of the struct.
void PrintTo(const eval_case& c, std::ostream* os) { *os << c.name; }

class Curve3Eval : public ::testing::TestWithParam<eval_case> {};

TEST_P(Curve3Eval, IndexRule) {
    auto c = ell();
    vec3 p{-1, -1, -1};
    EXPECT_EQ(curve3_eval(c.get(), GetParam().t, &p), GetParam().index);
    // The tolerance has to cover parameters that count as a point without matching it exactly:
    // 9.999995 may evaluate 5e-6 short of the corner.
    if (GetParam().index >= 0) expect_vec(p, GetParam().point, 1e-4);
}

// The two ends behave differently: 5e-6 past the last parameter is still accepted, while 1e-9
// before the first is already refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Curve3Eval,
    ::testing::Values(eval_case{"First", 0.0, 0, {0, 0, 0}}, eval_case{"Inside", 5.0, 0, {5, 0, 0}},
                      eval_case{"InnerPoint", 10.0, 1, {10, 0, 0}},
                      eval_case{"JustBeforeInnerPoint", 9.999995, 1, {10, 0, 0}},
                      eval_case{"JustAfterInnerPoint", 10.000005, 1, {10, 0, 0}},
                      eval_case{"ShareNearOne", 19.99999, 2, {10, 10, 0}},
                      eval_case{"Last", 20.0, 2, {10, 10, 0}}, eval_case{"WithinToleranceAbove", 20.000005, 2, {10, 10, 0}},
                      eval_case{"Above", 20.0001, -1, {}}, eval_case{"BelowWithoutTolerance", -1e-9, -1, {}}),
    [](const ::testing::TestParamInfo<eval_case>& param_info) { return std::string(param_info.param.name); });

TEST(Curve3Eval, EmptyCurve) {
    curve3_owner c(curve3_new(2));
    vec3 p{};
    EXPECT_EQ(curve3_eval(c.get(), 0.0, &p), -1);
    EXPECT_EQ(curve3_eval(nullptr, 0.0, &p), -1);
}

TEST(Curve3Trim, InnerPointTwiceAtTheBackFirstAtTheFront) {
    auto back = ell();
    // The cut falls on index 1, and the cut point is written into the slot behind it. That slot
    // had held (10, 10, 0), so the count stays 3 and the corner appears twice.
    EXPECT_EQ(curve3_trim_back(back.get(), 10.0), 1);
    ASSERT_EQ(back->count, 3);
    expect_vec(back->points[1], {10, 0, 0});
    expect_vec(back->points[2], {10, 0, 0});
    EXPECT_EQ(back->params[2], 20.0);  // the slot keeps its parameter

    auto front = ell();
    EXPECT_EQ(curve3_trim_front(front.get(), 10.0), 1);
    ASSERT_EQ(front->count, 2);
    expect_vec(front->points[0], {10, 0, 0});
    // The points move down together with their parameters, so the shortened curve starts at 10,
    // not at 0.
    EXPECT_EQ(front->params[0], 10.0);

    auto mid = ell();
    EXPECT_EQ(curve3_trim_front(mid.get(), 5.0), 1);
    EXPECT_EQ(mid->count, 3);
    expect_vec(mid->points[0], {5, 0, 0});
    // A cut inside a segment overwrites the start point but not its parameter. From here on,
    // parameter differences no longer equal distances on the first leg.
    EXPECT_EQ(mid->params[0], 0.0);
    // The second cut works with the kept parameters: 15 is halfway between 10 and 20, which gives
    // (10, 5, 0).
    EXPECT_EQ(curve3_trim_back(mid.get(), 15.0), 1);
    EXPECT_EQ(mid->count, 3);
    expect_vec(mid->points[2], {10, 5, 0});

    auto end = ell();
    EXPECT_EQ(curve3_trim_back(end.get(), 20.0), 1);  // at the last point nothing changes
    EXPECT_EQ(end->count, 3);
    // Parameters outside the curve are refused, unlike the cut exactly at the last point above.
    EXPECT_EQ(curve3_trim_front(end.get(), 30.0), -1);
    EXPECT_EQ(curve3_trim_back(end.get(), -1.0), -1);
}

TEST(Curve3Build, FromPlistKeepsInnerDeletedPoints) {
    plist_owner list(plist_new(8, 0));
    // Only the entries of type 0, at 1 and 3, bound the result. Types 3 and 2 outside them are cut
    // off, and the type 3 entry between them stays.
    const int types[] = {3, 0, 3, 0, 2};
    for (int i = 0; i < 5; ++i) {
        const vec3 p{double(i), 0, 0};
        (void)plist_append(list.get(), 100.0 + i, &p, pt_kind(static_cast<pt_type>(types[i]), 7), nullptr, 0);
    }
    curve3_owner c(curve3_from_plist(list.get()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->count, 3);
    EXPECT_EQ(c->capacity, 10);
    EXPECT_EQ(c->points[0].x, 1.0);
    EXPECT_EQ(c->points[1].x, 2.0);  // deleted, but between the live ends
    // Parameters come from the list (101, 102, 103) and are not rebuilt from the point distances.
    EXPECT_EQ(c->params[2], 103.0);

    // Without a live point there are no ends to span, so the result is null, just as for a list
    // with no points.
    for (int i = 0; i < list->count; ++i) plist_set_type(list.get(), i, pt_type::deleted);
    EXPECT_EQ(curve3_from_plist(list.get()), nullptr);
    plist_owner empty(plist_new(1, 0));
    EXPECT_EQ(curve3_from_plist(empty.get()), nullptr);
}

TEST(Curve3Build, FromProfileDropsRepeatsAndUsesHeights) {
    pt2 pts[4] = {{0, 0}, {3, 4}, {3, 4}, {3, 4}};
    pcurve_owner p(pcurve_new(pts, 4, 'p'));
    double heights[4] = {0, 0, 0, 12};
    p->heights = heights;
    curve3_owner c(curve3_from_pcurve(p.get()));
    // Both arrays live on the stack. They are detached before the first assertion that can leave
    // the test, so releasing p cannot reach them.
    p->heights = nullptr;
    p->points = nullptr;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->capacity, 8);
    // The third point repeats the second in all coordinates and goes. The fourth has the same X
    // and Y but height 12, so it stays, at 5 + 12 = 17.
    ASSERT_EQ(c->count, 3);
    EXPECT_EQ(c->params[1], 5.0);
    EXPECT_EQ(c->params[2], 17.0);
    EXPECT_EQ(c->points[2].z, 12.0);
}

TEST(Curve3Build, ListFromProfileFile) {
    testkit::scratch_dir dir;
    testkit::write_file("two.prf", "*A\nX0 Y0 Z1\nX4 Y3 Z1\n**END\n*B\nX0 Y0\nX0 Y2\nX5 Y2\n**END\n");
    curve3_list_owner list(curve3_list_from_file("two.prf"));
    ASSERT_NE(list, nullptr);
    // Each profile in the file becomes one list node, in file order. The first has a step of (4,
    // 3) at constant Z, hence the parameter 5.
    ASSERT_NE(list->curve, nullptr);
    EXPECT_EQ(list->curve->count, 2);
    EXPECT_EQ(list->curve->params[1], 5.0);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->next->curve->count, 3);
    EXPECT_EQ(list->next->next, nullptr);
    EXPECT_EQ(curve3_list_from_file("absent.prf"), nullptr);

    // A node comes with its own curve, for which a capacity of 0 is raised to 1 as in curve3_new.
    curve3_list_owner node(curve3_list_new(0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->curve->capacity, 1);
}

TEST(Curve3Search, NearestPlacesAndTheirParameters) {
    curve3_owner c(curve3_new(4));
    for (const vec3& p : {vec3{0, 0, 0}, vec3{10, 0, 10}, vec3{10, 10, 10}}) (void)curve3_append(c.get(), &p);
    const double l1 = std::sqrt(200.0);
    double t = -1;
    vec3 q{};
    const vec3 above{5, 0, 10};
    // 3D: the foot on the slanted segment; XY: the point straight below in plan.
    const double d3 = curve3_nearest_3d(c.get(), &above, &t, &q);
    // Projecting (5, 0, 10) on the slanted leg gives the share (5 + 10) / 20 = 0.75, so the foot
    // is (7.5, 0, 7.5), off by 2.5 in both X and Z.
    EXPECT_NEAR(d3, std::sqrt(2.0) * 2.5, 1e-9);
    expect_vec(q, {7.5, 0, 7.5}, 1e-9);
    EXPECT_NEAR(t, 0.75 * l1, 1e-9);
    const double dxy = curve3_nearest_xy(c.get(), &above, &t, &q);
    EXPECT_NEAR(dxy, 0.0, 1e-12);
    // The distance is measured in plan, but the parameter is still the 3D length along the curve
    // and the returned point has the curve's own height.
    EXPECT_NEAR(t, 0.5 * l1, 1e-9);
    expect_vec(q, {5, 0, 5}, 1e-9);
    const vec3 side{12, 4, -3};
    // The Z of -3 plays no part: in plan the point is 2 beside the second leg and 4 along it.
    EXPECT_NEAR(curve3_nearest_xy(c.get(), &side, &t, &q), 2.0, 1e-12);
    EXPECT_NEAR(t, l1 + 4.0, 1e-9);

    curve3_owner single(curve3_new(1));
    const vec3 only{1, 1, 1};
    (void)curve3_append(single.get(), &only);
    // With a single point there is no segment to project on, so the distance to that point is
    // returned.
    EXPECT_NEAR(curve3_nearest_3d(single.get(), &above, &t, &q), vec3_dist(&only, &above), 1e-12);
    EXPECT_EQ(t, 0.0);
    curve3_owner empty(curve3_new(1));
    EXPECT_EQ(curve3_nearest_xy(empty.get(), &above, &t, &q), curve3_no_distance);
}

TEST(Curve3Search, NearestSegmentAndPlaneHit) {
    auto c = ell();
    const vec3 seg[2] = {{5, -3, 2}, {5, 3, 2}};
    double t = -1;
    vec3 on_seg{}, on_curve{};
    // The segment passes over the first leg at height 2, so the nearest places lie above each
    // other at X = 5.
    EXPECT_NEAR(curve3_nearest_segment(c.get(), seg, &t, &on_seg, &on_curve), 2.0, 1e-9);
    EXPECT_NEAR(t, 5.0, 1e-9);
    expect_vec(on_seg, {5, 0, 2}, 1e-9);
    expect_vec(on_curve, {5, 0, 0}, 1e-9);
    curve3_owner one(curve3_new(1));
    // The curve has room for one point but holds none, so there is nothing to measure against.
    EXPECT_EQ(curve3_nearest_segment(one.get(), seg, &t, &on_seg, &on_curve), curve3_no_distance);

    // The plane x = 7 meets the first segment once; y = 5 meets the second once; x = 20 never.
    const vec3 normal_x{1, 0, 0};
    vec3 hit{};
    // Only X matters for a plane with this normal; Y = 100 is far from the curve and must not
    // affect the hit.
    const vec3 px{7, 100, 0};
    EXPECT_EQ(curve3_first_hit(c.get(), &px, &normal_x, &hit), 1);
    expect_vec(hit, {7, 0, 0}, 1e-9);
    // A zigzag crossing y = 0 three times: the hit nearest to the plane point wins.
    curve3_owner zig(curve3_new(4));
    for (const vec3& p : {vec3{0, -1, 0}, vec3{2, 1, 0}, vec3{4, -1, 0}, vec3{6, 1, 0}}) (void)curve3_append(zig.get(), &p);
    const vec3 normal_y{0, 1, 0};
    const vec3 py{4.5, 0, 0};
    // The crossings are at X = 1, 3 and 5, which lie 3.5, 1.5 and 0.5 from the plane point. The
    // last one along the curve is therefore returned, despite the function's name.
    EXPECT_EQ(curve3_first_hit(zig.get(), &py, &normal_y, &hit), 1);
    expect_vec(hit, {5, 0, 0}, 1e-9);
    const vec3 far{20, 0, 0};
    EXPECT_EQ(curve3_first_hit(c.get(), &far, &normal_x, &hit), 0);
}

TEST(Curve3Reduce, CollinearPointsGoAndParametersAreRebuilt) {
    curve3_owner c(curve3_new(2));
    for (int i = 0; i <= 10; ++i) {
        const vec3 p{double(i), 0, 0};
        (void)curve3_append(c.get(), &p);
    }
    const vec3 corner{10, 5, 0};
    (void)curve3_append(c.get(), &corner);
    EXPECT_EQ(curve3_reduce(c.get(), 100.0, 0.01), 1);
    // Of twelve points only the start, the corner at (10, 0, 0) and the end remain; the nine
    // between the first two lie on their line.
    ASSERT_EQ(c->count, 3);
    expect_vec(c->points[1], {10, 0, 0});
    EXPECT_EQ(c->params[0], 0.0);
    EXPECT_EQ(c->params[1], 10.0);
    EXPECT_EQ(c->params[2], 15.0);
    EXPECT_EQ(curve3_reduce(nullptr, 1, 1), -1);
}

TEST(PlistCopyInto, DropsDeletedPointsAndTakesTheDirection) {
    plist_owner src(plist_new(6, 1));
    src->direction = -1;
    for (int i = 0; i < 4; ++i) {
        const vec3 p{double(i), 1, 2};
        const vec3 v{0, 0, double(i)};
        (void)plist_append(src.get(), i * 2.0, &p, pt_kind(i == 1 ? pt_type::deleted : pt_type::regular, 5), &v, i);
    }
    plist_owner dst(plist_new(3, 0));
    // This point must be gone after the copy, which replaces the contents of the target rather
    // than adding to them.
    const vec3 junk{9, 9, 9};
    (void)plist_append(dst.get(), 0, &junk, 0, nullptr, 0);
    ASSERT_EQ(plist_copy_into(src.get(), dst.get()), 1);
    // Entry 1 is deleted, so 0, 2 and 3 move together. Points, parameters, vectors and marks have
    // to shift alike, which is why each array is checked at a moved index.
    EXPECT_EQ(dst->count, 3);
    EXPECT_EQ(dst->capacity, 4);
    EXPECT_EQ(dst->direction, -1);
    // The target was created without the flag that the source has, so the copy itself must provide
    // the vectors.
    ASSERT_NE(dst->vectors, nullptr);
    EXPECT_EQ(dst->points[1].x, 2.0);
    EXPECT_EQ(dst->params[1], 4.0);
    EXPECT_EQ(dst->vectors[2].z, 3.0);
    EXPECT_EQ(dst->marks[2], 3);

    for (int i = 0; i < src->count; ++i) plist_set_type(src.get(), i, pt_type::deleted);
    // The direction differs from the -1 copied before, so the check below shows that it is taken
    // over even when no point is.
    src->direction = 1;
    plist_owner none(plist_new(2, 0));
    ASSERT_EQ(plist_copy_into(src.get(), none.get()), 1);
    EXPECT_EQ(none->count, 0);
    EXPECT_EQ(none->direction, 1);
    // The copy grows as usual afterwards.
    EXPECT_EQ(plist_append(none.get(), 0, &junk, 0, nullptr, 0), 0);
    EXPECT_EQ(plist_copy_into(src.get(), nullptr), -1);
    EXPECT_EQ(plist_copy_into(nullptr, none.get()), -1);
}

}  // namespace
