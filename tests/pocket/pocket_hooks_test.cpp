// The pocket runner's POF read-back hooks: points in reading order, arcs densified by the
// chord height *STEP_MIN, straight bulges, the move-kind and full-cut codes in the kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "geom/plist.h"
#include "pocket/cycle/pocket_hooks.h"

namespace tarnwick {
namespace {


// Makes a list the target of the hooks for the length of a test. The destructor body runs before
// the member is destroyed, so the hooks lose their pointer before the list is freed.
struct result_list {
    plist_owner list{plist_new(64, 1)};
    result_list() { pocketsub_result_set(list.get()); }
    ~result_list() { pocketsub_result_set(nullptr); }
};

TEST(PocketHooks, ArcOfRadiusFiveIsDensifiedByStepMin) {
    result_list r;
    ASSERT_EQ(pof_hook_point("", 2, vec3{5, 0, 0}), 0);
    // A counter-clockwise quarter circle about the origin: bulge tan(pi/8).
    ASSERT_EQ(pof_hook_arc("", 2, vec3{0, 5, -1}, std::tan(M_PI / 8)), 0);
    const point_list* l = r.list.get();
    // The chord height is 5 * (1 - cos(step/2)) = 5 * 0.002 = 0.01. A quarter circle holds about
    // 12.4 such steps, so there are 12 inner points and 14 in all; the last chord is the shorter
    // one.
    const double step = 2 * std::acos(1 - 0.002);  // about 0.126 radians
    const int inner = static_cast<int>(std::ceil((M_PI / 2) / step)) - 1;
    ASSERT_EQ(l->count, 1 + inner + 1);
    for (int i = 1; i <= inner; ++i) {
        const vec3& p = l->points[i];
        EXPECT_NEAR(std::hypot(p.x, p.y), 5.0, 1e-9);
        EXPECT_NEAR(std::atan2(p.y, p.x), i * step, 1e-9);
        EXPECT_EQ(p.z, -1.0);
        EXPECT_EQ(l->params[i], i);
    }
    // Exact comparison is right here: the end point is stored as given, not computed from the
    // angle.
    EXPECT_EQ(l->points[l->count - 1].x, 0.0);
    EXPECT_EQ(l->points[l->count - 1].y, 5.0);
    EXPECT_EQ(pocketsub_point_number(), l->count);
}

TEST(PocketHooks, StraightBulgeAndCoincidentPoints) {
    result_list r;
    (void)pof_hook_point("", 2, vec3{0, 0, 0});
    EXPECT_EQ(pof_hook_arc("", 2, vec3{1, 0, 0}, 0.0), 0);
    EXPECT_EQ(r.list->count, 2);
    // Start and end are both (1,0), so there is no chord to build an arc on. The hook returns -1
    // and adds no point.
    EXPECT_EQ(pof_hook_arc("", 2, vec3{1, 0, 0}, 0.5), -1);
    EXPECT_EQ(r.list->count, 2);
    pocket_bulge_arc arc{};
    // The sweep is four times the arc tangent of the bulge: -1 gives -pi, a clockwise half circle
    // on the chord from 0 to 2.
    EXPECT_EQ(arc_from_bulge(vec3{0, 0, 0}, vec3{2, 0, 0}, -1.0, &arc), 0);
    EXPECT_NEAR(arc.centre.x, 1.0, 1e-12);
    EXPECT_NEAR(arc.centre.y, 0.0, 1e-12);
    EXPECT_NEAR(arc.radius, 1.0, 1e-12);
    EXPECT_NEAR(arc.end_angle - arc.start_angle, -M_PI, 1e-12);
}

// A kind is the move code times 256 plus 1. The start mark puts 120 in place of the plunge code
// 101 for one point, after which 101 returns until another move kind clears it.
TEST(PocketHooks, KindsCarryMoveAndFullCodes) {
    result_list r;
    (void)pof_hook_point("", 2, vec3{0, 0, 0});
    (void)pof_hook_move_kind("plunge");
    (void)pof_hook_arc("", 2, vec3{1, 0, 0}, 0.0);
    (void)pof_hook_start_end("start");
    (void)pof_hook_arc("", 2, vec3{2, 0, 0}, 0.0);
    (void)pof_hook_arc("", 2, vec3{3, 0, 0}, 0.0);
    (void)pof_hook_move_kind("other");
    (void)pof_hook_arc("", 2, vec3{4, 0, 0}, 0.0);
    const point_list* l = r.list.get();
    ASSERT_EQ(l->count, 5);
    EXPECT_EQ(l->kinds[1], 101 * 256 + 1);
    EXPECT_EQ(l->kinds[2], 120 * 256 + 1);
    EXPECT_EQ(l->kinds[3], 101 * 256 + 1);
    EXPECT_EQ(l->kinds[4], 1);
    EXPECT_EQ(pocketsub_move_code(), 0);
}

}  // namespace
}  // namespace tarnwick
