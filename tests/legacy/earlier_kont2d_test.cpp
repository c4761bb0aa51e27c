// The contour check as the earlier release does it (this test program is linked as that
// release): crossings within 0.001 of the ends of both segments do not count, and a contour that
// fails writes no problem file.
#include <gtest/gtest.h>

#include <cstdio>

#include "cycle/base/error.h"
#include "geom/kont2d.h"
#include "testkit/geom_kit.h"
#include "testkit/shapes.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

TEST(EarlierKont2dCheck, CoarserCrossingToleranceAndNoProblemFile) {
    testkit::scratch_dir dir;
    (void)testkit::debug_log_in(dir);
    // Two triangles meeting near (5, 5): the second visit passes 0.0003 below the apex, so two
    // pairs of segments cross about 0.0002 from the ends of both.
    kont2d_contour* pinch = testkit::polygon({{0, 0}, {5, 5}, {10, 0}, {10, 10}, {5, 4.9997}, {0, 10}});
    EXPECT_EQ(kont2d_self_intersect(pinch, nullptr, 0, kont2d_check_tol), 1);
    EXPECT_EQ(kont2d_self_intersect(pinch, nullptr, 0, 0.001), 0);
    EXPECT_EQ(kont2d_check(pinch, 3), 1);
    kont2d_free(pinch);

    // A crossing in the middle of both segments still fails, without a problem file.
    kont2d_contour* eight = testkit::polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    EXPECT_EQ(kont2d_check(eight, 3), kont2d_err_self_cross);
    EXPECT_EQ(std::fopen("problem.bnd", "r"), nullptr);
    kont2d_free(eight);
}

}  // namespace
}  // namespace tarnwick
