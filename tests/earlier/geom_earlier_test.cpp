// The earlier release's geometry: point lists that are always taken as ascending and copies
// that insert by parameter, the reduction that keeps deletions of a run before and clears the
// mark bytes of its deletions, the hatch window that is never widened, the hatch predicates'
// distances and side test, the coarser self-intersection tolerance of the contour check, and
// the polygon triangulation that reports no error of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cycle/base/error.h"
#include "geom/kont2d.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "geom/seidel.h"
#include "geom/stellist.h"
#include "platform/platform.h"
#include "testkit/geom_kit.h"
#include "testkit/shapes.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::expect_vec;

// Every test below relies on this program linking the earlier release's switch.
TEST(EarlierRelease, ThisProgramIsTheEarlierRelease) { ASSERT_TRUE(earlier_release()); }

// Points (x, 0, 0) with the given parameters, appended in order.
plist_owner list_of(const std::vector<double>& params, int extras, int direction = 0) {
    plist_owner l(plist_new(4, extras));
    for (std::size_t i = 0; i < params.size(); ++i) {
        const vec3 p{static_cast<double>(i), 0, 0};
        const vec3 up{0, 0, 1};
        EXPECT_GE(plist_append(l.get(), params[i], &p, 0, &up, 1), 0);
    }
    l->direction = direction;
    return l;
}

std::vector<double> params_of(const point_list* l) { return {l->params, l->params + l->count}; }

TEST(EarlierPointList, SortedInsertTakesEveryListAsAscending) {
    // Descending parameters: the current release would put 2.5 between 3 and 2.
    plist_owner l = list_of({3, 2, 1}, 1);
    const vec3 p{9, 9, 9};
    EXPECT_EQ(plist_insert_sorted(l.get(), 2.5, &p, 0, &p, 1), 3);
    EXPECT_EQ(params_of(l.get()), (std::vector<double>{3, 2, 1, 2.5}));
}

TEST(EarlierPointList, CopyInsertsByParameterAndKeepsTheTargetsDirection) {
    plist_owner src = list_of({0, 2, 1}, 0, -1);  // no second vectors
    plist_owner dst(plist_new(2, 1));
    dst->direction = 1;
    ASSERT_EQ(plist_copy(dst.get(), src.get()), 1);
    EXPECT_EQ(dst->direction, 1);
    EXPECT_EQ(params_of(dst.get()), (std::vector<double>{0, 1, 2}));
    // Point 2 (parameter 1) now stands second; its second vector is the point itself.
    expect_vec(dst->points[1], {2, 0, 0});
    expect_vec(dst->vectors[1], {2, 0, 0});
    EXPECT_EQ(dst->marks[1], 0);
}

TEST(EarlierPointList, CopyRangeOfADescendingListComesOutAscending) {
    plist_owner src = list_of({3, 2, 1, 0}, 1, -1);
    plist_owner dst(plist_new(2, 1));
    ASSERT_EQ(plist_copy_range(dst.get(), src.get(), 0, 2), 1);
    EXPECT_EQ(dst->direction, 0);
    EXPECT_EQ(params_of(dst.get()), (std::vector<double>{1, 2, 3}));
    expect_vec(dst->points[0], {2, 0, 0});
    expect_vec(dst->points[2], {0, 0, 0});
}

// Five points on a line, marks 1.
plist_owner straight_path() {
    plist_owner l(plist_new(8, 1));
    for (int i = 0; i < 5; ++i) {
        const vec3 p{static_cast<double>(i), 0, 0};
        EXPECT_GE(plist_append(l.get(), i, &p, 0, &p, 1), 0);
    }
    return l;
}

TEST(EarlierReduction, DeletionsClearTheMarkBytes) {
    plist_owner l = straight_path();
    plist_reduce(l.get(), 100, 0.01);
    for (int i = 0; i < l->count; ++i) {
        const bool gone = plist_type(l.get(), i) == pt_type::deleted;
        EXPECT_EQ(gone, i > 0 && i < 4) << i;
        EXPECT_EQ(l->marks[i], gone ? 0 : 1) << i;
    }
}

TEST(EarlierReduction, KeepsTheDeletionsOfARunBefore) {
    // A zigzag that no reduction thins; point 2 was deleted by an earlier run.
    plist_owner l(plist_new(8, 1));
    for (int i = 0; i < 5; ++i) {
        const vec3 p{static_cast<double>(i), i % 2 == 0 ? 0.0 : 1.0, 0};
        EXPECT_GE(plist_append(l.get(), i, &p, 0, &p, 1), 0);
    }
    plist_set_type(l.get(), 2, pt_type::deleted);
    plist_reduce(l.get(), 100, 0.01);
    for (int i = 0; i < l->count; ++i)
        EXPECT_EQ(plist_type(l.get(), i) == pt_type::deleted, i == 2) << i;
}

TEST(EarlierReduction, RunsTheTwoPassMethodWhateverTheMode) {
    for (const int mode : {1, 2}) {
        plist_reduce_mode_set(mode);
        plist_owner l = straight_path();
        // The two-pass method answers the count (the windowed one count - 1) and leaves no
        // frozen points behind.
        EXPECT_EQ(plist_reduce(l.get(), 100, 0.01), 5) << mode;
        EXPECT_EQ(l->marks[2], 0) << mode;
        plist_reduce_mode_set(0);
    }
}

std::vector<seg2> horizontal_hatches(int n) {
    std::vector<seg2> out;
    for (int i = 0; i < n; ++i) out.push_back(seg2{0, double(i), 10, double(i)});
    return out;
}

TEST(EarlierHatches, WindowIsNeverWidenedToTheWholeList) {
    // Only horizontal hatches, one apart: the current release takes all ten as candidates.
    stellist_owner l(stellist_new(16));
    for (const seg2& s : horizontal_hatches(10)) ASSERT_EQ(stellist_append(l.get(), s), 1);
    l->window_flag = 1;
    stellist_window w{};
    w.wy = 1.0;
    const double box[4] = {2, 5, 3, 5};
    stellist_window_update(l.get(), &w, box);
    EXPECT_EQ(w.v_first, 0);
    EXPECT_EQ(w.v_end, 0);
    EXPECT_EQ(w.n_first, 4);
    EXPECT_EQ(w.n_end, 8);
}

TEST(EarlierHatches, RunPredicateHoldsTheFootToTheEndDistance) {
    // h starts beside a, on the far side from t, at the foot distance 0.4 (squared 0.16).
    const seg2 a{0, 0, 10, 0};
    EXPECT_EQ(stellist_covers_run(a, seg2{5, 0.4, 5, 3}, 1), 0);
    EXPECT_EQ(stellist_covers_run(a, seg2{5, 0.3, 5, 3}, 1), 1);  // squared 0.09
}

TEST(EarlierHatches, EdgePredicateTakesANearStartUnlessOppositeTheVector) {
    const seg2 a{0, 0, 10, 0};
    const seg2 near_start{5, 0.1, 5, 3};  // the end is far from a
    struct row {
        pt2 v;
        int want;
    };
    for (const row& r : {row{{5, -1}, 0}, row{{5, 1}, 1}, row{{5, 0}, 1}}) {
        EXPECT_EQ(stellist_covers_edge_side(a, near_start, 1, r.v), r.want) << r.v.y;
    }
    // A near end point counts whatever the vector.
    EXPECT_EQ(stellist_covers_edge_side(a, seg2{5, 3, 5, -0.1}, 1, pt2{5, 1}), 1);
}

// A pinched square: two corners 0.0012 apart whose edges cross 0.0006 from both corners.
kont2d_contour* pinched() {
    return testkit::polygon({{0, 0}, {10, 0}, {4.9994, 5}, {10, 10}, {0, 10}, {5.0006, 5}});
}

TEST(EarlierContourCheck, SelfIntersectionToleranceIsCoarser) {
    kont2d_contour* k = pinched();
    EXPECT_EQ(kont2d_self_intersect(k, nullptr, 0, kont2d_check_tol), 1);  // what the current one sees
    EXPECT_EQ(kont2d_check(k, 2), 1);
    kont2d_free(k);
    kont2d_contour* eight = testkit::polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    EXPECT_EQ(kont2d_check(eight, 2), -41);
    kont2d_free(eight);
}

TEST(EarlierContourCheck, NoProblemDumpEvenWithTheDebugSwitch) {
    testkit::scratch_dir dir;
    testkit::write_file("switch.info", "DEBUG 1\n");
    const std::string path = dir.path() + "/switch.info";
    setenv("TARNWICK_DEBUG_SWITCH", path.c_str(), 1);
    workdir_set(dir.path().c_str());
    if (debug_enabled() == 0) GTEST_SKIP() << "the debug switch was read earlier in this process";
    kont2d_contour* eight = testkit::polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    EXPECT_EQ(kont2d_check(eight, 3), -41);
    EXPECT_EQ(std::fopen("problem.bnd", "r"), nullptr);
    kont2d_free(eight);
}

TEST(EarlierTriangulation, PolygonFailureIsNotReportedHere) {
    ASSERT_EQ(tripoly2_tables_alloc(20), 0);
    const std::vector<pt2> points(12, pt2{0, 0});
    const std::int32_t short_ring[2] = {3, 2};  // a ring of two points
    std::vector<tripoly2_triple> out(16);
    (void)error_reset();
    EXPECT_EQ(triangulate_polygonm_seidel(2, short_ring, points, out), -1);
    EXPECT_EQ(error_last_code(), 0);
    tripoly2_tables_free();
}

}  // namespace
}  // namespace tarnwick
