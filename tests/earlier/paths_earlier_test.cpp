// The earlier release's avoiding holder check: no shank tests for a tool whose taper is in
// use, and a free path is reduced even with the no-reduce switch on.
#include <gtest/gtest.h>

#include "contact/holder_check.h"
#include "contact/holder_state.h"
#include "paths/holder_path_check.h"
#include "testkit/holder_jobs.h"
#include "testkit/typed_paths.h"

namespace tarnwick {
namespace {

class EarlierHolderAvoid : public ::testing::Test {
protected:
    void SetUp() override { holder_state_reset(); }
    void TearDown() override { holder_state_reset(); }
};

TEST_F(EarlierHolderAvoid, TaperedToolSkipsTheShankTests) {
    testkit::plate_job job;
    ASSERT_TRUE(job.ok);
    plist_owner straight = testkit::typed_path("....................");
    EXPECT_EQ(holder_collision_check_avoid(&job.mm.m, &job.lp, straight.get(), 3, 0.0), 0)
        << "the shaft meets the plate";
    holder_state_reset();
    job.mm.tool.tapered = 1;
    job.mm.tool.taper_angle = 2;
    plist_owner tapered = testkit::typed_path("....................");
    EXPECT_EQ(holder_collision_check_avoid(&job.mm.m, &job.lp, tapered.get(), 3, 0.0), 1);
    EXPECT_EQ(testkit::types_of(tapered.get()).find('M'), std::string::npos);
}

TEST_F(EarlierHolderAvoid, FreePathIsReducedWhateverTheSwitch) {
    testkit::plate_job job;
    ASSERT_TRUE(job.ok);
    job.lp.reduce_tol_b = 100;
    job.lp.reduce_tol_a = 0.01;
    plist_owner p = testkit::typed_path("..........", 0.0);
    for (int i = 0; i < p->count; ++i) p->points[i].y = 100;  // far from the plate
    holder_check_no_reduce_set(1);
    EXPECT_EQ(holder_collision_check_avoid(&job.mm.m, &job.lp, p.get(), 0, 0.0), 1);
    holder_check_no_reduce_set(0);
    EXPECT_EQ(testkit::types_of(p.get()), ".DDDDDDDD.");
}

}  // namespace
}  // namespace tarnwick
