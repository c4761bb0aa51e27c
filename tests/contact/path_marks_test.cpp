// The collision marking of a path against a second model: every point where the tool meets
// the model becomes a break, free points stay, and with refinement a free point goes in next
// to each transition, on its free side, whichever way the path crosses it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "contact/path_marks.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

using testkit::make_tool;
using testkit::mesh_model;

// Points along x at the given height with up axes; the parameter is the length along the path.
plist_owner marks_line_path(const std::vector<double>& xs, double z) {
    plist_owner p{plist_new(static_cast<std::int32_t>(xs.size()), 1)};
    const vec3 up{0, 0, 1};
    double t = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (i > 0) t += std::fabs(xs[i] - xs[i - 1]);
        const vec3 pt{xs[i], 0.0, z};
        (void)plist_append(p.get(), t, &pt, 0, &up, 0);
    }
    return p;
}

int breaks_of(const point_list* p) {
    int n = 0;
    for (int i = 0; i < p->count; ++i) n += plist_type(p, i) == pt_type::break_point ? 1 : 0;
    return n;
}

TEST(CollisionMarks, CollidingPointsBecomeBreaksFreeOnesStay) {
    // A plane at z = 0; a unit ball centred 2 below it meets it, one centred 5 above does not.
    mesh_model mm(testkit::inclined_plane(0.0), make_tool(tool_type_ball, 1.0, 0));
    ASSERT_TRUE(mm.ok);
    struct row {
        const char* name;
        double z;
        int result;
        int breaks;
    };
    for (const row& w : {row{"below", -2.0, 1, 5}, row{"above", 5.0, 0, 1}}) {
        plist_owner p = marks_line_path({-4, -2, 0, 2, 4}, w.z);
        plist_set_type(p.get(), 2, pt_type::break_point);  // a break is never tested
        ASSERT_EQ(path_mark_collisions(p.get(), &mm.m, 0, 0), w.result) << w.name;
        EXPECT_EQ(p->count, 5) << w.name;
        EXPECT_EQ(breaks_of(p.get()), w.breaks) << w.name;
        EXPECT_EQ(plist_type(p.get(), 2), pt_type::break_point) << w.name;
    }
    // The tool looks along the path's own axes only when asked: 5 above the plane with axes
    // pointing down, the tool meets the plane along them.
    for (const int use_axes : {0, 1}) {
        plist_owner p = marks_line_path({-4, -2, 0, 2, 4}, 5.0);
        for (int i = 0; i < p->count; ++i) p->vectors[i] = vec3{0, 0, -1};
        EXPECT_EQ(path_mark_collisions(p.get(), &mm.m, 0, use_axes), use_axes) << use_axes;
        EXPECT_EQ(breaks_of(p.get()), use_axes != 0 ? 5 : 0) << use_axes;
    }
    EXPECT_EQ(path_mark_collisions(nullptr, &mm.m, 1, 0), -1);
    plist_owner p = marks_line_path({0, 1}, 0.0);
    EXPECT_EQ(path_mark_collisions(p.get(), nullptr, 1, 0), -1);
}

struct transition_case {
    const char* name;
    std::vector<double> xs;
    int inserted_at;  // index of the free point that refinement inserts
};

class CollisionMarksRefine : public ::testing::TestWithParam<transition_case> {};

// The plane covers x <= 0 only: a unit ball centred 0.5 below its height meets it while x < 1.
// Without refinement the three points over the plane become breaks; with it one free point
// comes in within step_min of x = 1, beyond it, and the breaks stay where they were.
TEST_P(CollisionMarksRefine, InsertsAFreePointAtTheTransition) {
    const transition_case& c = GetParam();
    mesh_model mm(testkit::height_mesh(-10, -10, 0, 10, 2, [](double, double) { return 0.0; }),
                  make_tool(tool_type_ball, 1.0, 0));
    ASSERT_TRUE(mm.ok);
    mm.m.step_min = 0.01;
    for (const int refine : {0, 1}) {
        SCOPED_TRACE(refine);
        plist_owner p = marks_line_path(c.xs, -0.5);
        ASSERT_EQ(path_mark_collisions(p.get(), &mm.m, refine, 0), 1);
        ASSERT_EQ(p->count, refine != 0 ? 6 : 5);
        EXPECT_EQ(breaks_of(p.get()), 3);
        for (int i = 0; i < p->count; ++i) {
            const bool over_plane = p->points[i].x < 1.0 - 1e-9;
            EXPECT_EQ(plist_type(p.get(), i) == pt_type::break_point, over_plane) << i;
        }
        if (refine == 0) continue;
        const vec3& q = p->points[c.inserted_at];
        EXPECT_EQ(plist_type(p.get(), c.inserted_at), pt_type::regular);
        EXPECT_GE(q.x, 1.0);
        EXPECT_LE(q.x, 1.0 + mm.m.step_min);
        EXPECT_EQ(q.z, -0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothWays, CollisionMarksRefine,
    ::testing::Values(transition_case{"IntoTheFree", {-3, -1.5, 0, 1.5, 3}, 3},
                      transition_case{"OutOfTheFree", {3, 1.5, 0, -1.5, -3}, 2}),
    [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace
}  // namespace tarnwick
